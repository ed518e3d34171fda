/*
 * Builds the fixed definitions that RegistryListModel receives for the three registry windows.
 * Each gives the table, its key column, the columns in display order with their headers, and the
 * field the list opens sorted by. An empty expression means the column is the table field of that
 * name. Only the companies' list uses expressions, so the seat's columns are computed for the rows
 * shown.
 */
#include "registries/RegistryLists.h"

namespace zol::RegistryLists {

Definition applicants()
{
    // The last value should name one of the columns' fields: the window looks it up with columnOf
    // to choose the column the list first opens sorted by.
    return {QStringLiteral("RICHIEDENTI"),
            QStringLiteral("ID_RICHIEDENTE"),
            {{QStringLiteral("PERS_CF"), QStringLiteral("Codice Fiscale"), {}},
             {QStringLiteral("PERS_COGNOME"), QStringLiteral("Cognome"), {}},
             {QStringLiteral("PERS_NOME"), QStringLiteral("Nome"), {}},
             {QStringLiteral("AZ_DENOMINAZIONE"), QStringLiteral("Persona non fisica"), {}}},
            QStringLiteral("PERS_CF")};
}

Definition professionals()
{
    return {QStringLiteral("PROFESSIONISTI"),
            QStringLiteral("ID_PROFESSIONISTA"),
            {{QStringLiteral("COGNOME"), QStringLiteral("Cognome"), {}},
             {QStringLiteral("NOME"), QStringLiteral("Nome"), {}},
             {QStringLiteral("CODICE_FISCALE"), QStringLiteral("Cod.Fis."), {}},
             {QStringLiteral("ALBO"), QStringLiteral("Albo"), {}},
             {QStringLiteral("PROVINCIA_ALBO"), QStringLiteral("Pr.albo"), {}},
             {QStringLiteral("NUMERO_ISCRIZIONE"), QStringLiteral("N.Iscrizione"), {}}},
            QStringLiteral("COGNOME")};
}

// A company whose ID_COMUNE matches no row of COMUNI gets a missing seat and province, because a
// scalar subquery that finds no row yields NULL.
Definition companies()
{
    // The seat as the data module's lookups lkCOMUNE and lkPROV give it (the name cut to 35
    // characters), read with the rows shown.
    return {QStringLiteral("IMPRESE"),
            QStringLiteral("ID_IMPRESA"),
            {{QStringLiteral("DENOMINAZIONE"), QStringLiteral("Denominazione"), {}},
             {QStringLiteral("PARTITA_IVA"), QStringLiteral("P.Iva"), {}},
             {QStringLiteral("lkCOMUNE"), QStringLiteral("Sede"),
              QStringLiteral("(SELECT SUBSTR(C.NOME, 1, 35) FROM COMUNI C WHERE C.ID = IMPRESE.ID_COMUNE)")},
             {QStringLiteral("lkPROV"), QStringLiteral("Prov."),
              QStringLiteral("(SELECT C.PROV FROM COMUNI C WHERE C.ID = IMPRESE.ID_COMUNE)")}},
            QStringLiteral("PARTITA_IVA")};
}

} // namespace zol::RegistryLists
