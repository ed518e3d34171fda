/*
 * Gives each test its own archive in a new folder and seeds it. Rows are written straight with
 * SQL, and each helper returns the new row's id from lastInsertRowid, so that read must come right
 * after its own insert. The table views do not see those rows until refresh() reads them again. An
 * optional text left empty is bound as NULL, not stored as an empty string.
 */
#pragma once

#include "archive/Tdm.h"
#include "support/TestFolder.h"

#include <QVariantList>

namespace zol::test {

// A fresh archive with a few registry entries, written with SQL and read into the views.
struct RegistryArchive
{
    // Declared before dm because members are built in declaration order: the folder must exist
    // when dm is built from its path, and it is destroyed only after dm.
    TestFolder folder;
    Tdm dm{folder.path()};
    // DataModuleCreate opens the archive, so every helper below needs it to have run first, which
    // the constructor makes sure of.
    RegistryArchive() { dm.DataModuleCreate(); }
    bool exec(const QString& sql, const QVariantList& params = {}) { return dm.db().exec(sql, params); }
    qlonglong scalar(const QString& sql, const QVariantList& params = {})
    {
        return dm.db().scalar(sql, params).toLongLong();
    }
    qlonglong comuneId(const QString& codice)
    {
        return scalar(QStringLiteral("SELECT ID FROM COMUNI WHERE CODICE = ?"), {codice});
    }
    // Sex and birth date are fixed. An empty first name or code goes in as NULL, which the search
    // and list tests rely on, for example for a name made of the surname alone.
    qlonglong person(const QString& cognome, const QString& nome, const QString& cf = QString())
    {
        exec(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_COGNOME, PERS_NOME, PERS_CF, PERS_SESSO, "
                            "PERS_DNASCITA) VALUES ('P', ?, ?, ?, 'M', '1970-01-01')"),
             {cognome, nome.isEmpty() ? QVariant() : QVariant(nome), cf.isEmpty() ? QVariant() : QVariant(cf)});
        return dm.db().lastInsertRowid();
    }
    // A subject keeps its partita IVA in PERS_CF, the same column a person's code uses, so code
    // searches and the CF column cover both kinds.
    qlonglong subject(const QString& denominazione, const QString& piva = QString())
    {
        exec(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, AZ_DENOMINAZIONE, PERS_CF) VALUES ('A', ?, ?)"),
             {denominazione, piva.isEmpty() ? QVariant() : QVariant(piva)});
        return dm.db().lastInsertRowid();
    }
    qlonglong professional(const QString& cognome, const QString& nome, const QString& cf)
    {
        exec(QStringLiteral("INSERT INTO PROFESSIONISTI (COGNOME, NOME, CODICE_FISCALE, ALBO) VALUES (?, ?, ?, 2)"),
             {cognome, nome, cf});
        return dm.db().lastInsertRowid();
    }
    // An idComune of zero or less leaves the seat NULL, which gives the empty Sede and Prov. cells
    // the list tests expect.
    qlonglong company(const QString& denominazione, const QString& piva, qlonglong idComune = 0)
    {
        exec(QStringLiteral("INSERT INTO IMPRESE (DENOMINAZIONE, PARTITA_IVA, ID_COMUNE) VALUES (?, ?, ?)"),
             {denominazione, piva, idComune > 0 ? QVariant(idComune) : QVariant()});
        return dm.db().lastInsertRowid();
    }
    // Reads the four table views again, so rows written with exec() since the last read become
    // visible to the windows and the guards.
    void refresh()
    {
        for (Table* t : {&dm.ttRICHIEDENTI, &dm.ttPROFESSIONISTI, &dm.ttIMPRESE, &dm.ttDENUNCE})
            t->refresh();
    }
};

} // namespace zol::test
