/*
 * Builds a throwaway archive in a test folder and fills it with the data the request tests rely
 * on: two municipalities looked up by name, one open filing, two applicants, one professional and
 * two companies, one with a seat and one without. Their ids are kept in fields so tests can
 * compare link rows against them. The helper methods replay the filing window's "Nuova" and
 * "Modifica" steps inside a transaction and fill a complete request with its links. The results
 * can then be read back three ways: through the archive's own queries, through a second connection
 * to a single table file, and as hashes of the raw table files.
 */
#pragma once

// An archive with one open filing and a few registry entries, and the steps of the filing
// window around the request editor, for the tests of the request entry.

#include "archive/Connection.h"
#include "archive/Query.h"
#include "archive/Tdm.h"
#include "support/TestFolder.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

namespace zol::test {

// Members are built in declaration order, so folder must stay above dm, whose initializer reads
// folder.path().
struct RequestArchive
{
    TestFolder folder;
    Tdm dm{folder.path()};
    // Ids of ROMA and MILANO from COMUNI, each 0 when no row with that name and a PROV other than
    // 'EE' exists.
    qlonglong roma = 0;
    qlonglong milano = 0;
    // Registry entries.
    qlonglong persona = 0;    // RSSMRA80A01H501U, a person
    qlonglong societa = 0;    // 01234567890, another subject
    qlonglong professionista = 0; // VRDGPP70B02F205X
    qlonglong impresa = 0;    // 09876543210, seat in MILANO
    qlonglong impresaSenzaComune = 0; // 11111111111, no seat

    // The same codes as the entries above, as text, for typing into search fields and for
    // comparing.
    static constexpr const char* kPersona = "RSSMRA80A01H501U";
    static constexpr const char* kSocieta = "01234567890";
    static constexpr const char* kProfessionista = "VRDGPP70B02F205X";
    static constexpr const char* kImpresa = "09876543210";
    static constexpr const char* kImpresaSenzaComune = "11111111111";

    // DataModuleCreate runs before any table is touched, and roma and milano are read before the
    // registry entries because addRichiedente and addImpresa write them into rows.
    RequestArchive()
    {
        dm.DataModuleCreate();
        roma = comune(QStringLiteral("ROMA"));
        milano = comune(QStringLiteral("MILANO"));
        // One filing, year 2008 and number 1, with STATO "A".
        Table& d = dm.ttDENUNCE;
        d.append();
        d.setValue(QStringLiteral("ANNO"), 2008);
        d.setValue(QStringLiteral("PROGRESSIVO"), 1);
        d.setValue(QStringLiteral("DESCRIZIONE"), QStringLiteral("Denuncia n. 1 / 2008"));
        d.setValue(QStringLiteral("STATO"), QStringLiteral("A"));
        d.setValue(QStringLiteral("DATA_CREAZIONE"), QDate(2008, 1, 10));
        d.post();
        persona = addRichiedente(QStringLiteral("P"), QString::fromLatin1(kPersona), QStringLiteral("ROSSI"),
                                 QStringLiteral("MARIO"), QString());
        societa = addRichiedente(QStringLiteral("A"), QString::fromLatin1(kSocieta), QString(), QString(),
                                 QStringLiteral("EDILIZIA ROSSI SRL"));
        Table& p = dm.ttPROFESSIONISTI;
        p.append();
        p.setValue(QStringLiteral("CODICE_FISCALE"), QString::fromLatin1(kProfessionista));
        p.setValue(QStringLiteral("COGNOME"), QStringLiteral("VERDI"));
        p.setValue(QStringLiteral("NOME"), QStringLiteral("GIUSEPPE"));
        p.setValue(QStringLiteral("ALBO"), 2);
        p.post();
        // The id is read after post, from the row just stored.
        professionista = p.integer(QStringLiteral("ID_PROFESSIONISTA"));
        impresa = addImpresa(QString::fromLatin1(kImpresa), QStringLiteral("COSTRUZIONI BIANCHI SPA"), milano);
        // Passing 0 makes addImpresa leave ID_COMUNE unset, which gives the company without a seat
        // that the seat checks need.
        impresaSenzaComune = addImpresa(QString::fromLatin1(kImpresaSenzaComune), QStringLiteral("SCAVI SNC"), 0);
    }

    // Takes the first matching row's id, or 0 when the query returns nothing; rows with PROV 'EE'
    // are skipped even if the name matches.
    qlonglong comune(const QString& nome)
    {
        Query q(&dm, QStringLiteral("qComune"));
        q.setSql(QStringLiteral("SELECT ID FROM COMUNI WHERE NOME = :n AND PROV <> 'EE'"));
        q.setParam(QStringLiteral("n"), nome);
        q.open();
        return q.isEmpty() ? 0 : q.valueAt(0, 0).toLongLong();
    }

    // Type "P" gets the person fields: sex, a birth date and ID_COMUNE set to roma. Any other type
    // gets only ID_COMUNE_AZ, so both kinds have a municipality, and roma must already be set.
    // Empty name strings are still written. The new ID_RICHIEDENTE is returned.
    qlonglong addRichiedente(const QString& tipo, const QString& cf, const QString& cognome, const QString& nome,
                             const QString& denom)
    {
        Table& r = dm.ttRICHIEDENTI;
        r.append();
        r.setValue(QStringLiteral("TIPO_RICHIEDENTE"), tipo);
        r.setValue(QStringLiteral("PERS_CF"), cf);
        r.setValue(QStringLiteral("PERS_COGNOME"), cognome);
        r.setValue(QStringLiteral("PERS_NOME"), nome);
        r.setValue(QStringLiteral("AZ_DENOMINAZIONE"), denom);
        if (tipo == QLatin1String("P")) {
            r.setValue(QStringLiteral("PERS_SESSO"), QStringLiteral("M"));
            r.setValue(QStringLiteral("PERS_DNASCITA"), QDate(1980, 1, 1));
            r.setValue(QStringLiteral("ID_COMUNE"), roma);
        } else {
            r.setValue(QStringLiteral("ID_COMUNE_AZ"), roma);
        }
        r.post();
        return r.integer(QStringLiteral("ID_RICHIEDENTE"));
    }

    // An idComune of 0 or less writes no ID_COMUNE, so the field stays null; the returned id comes
    // from the row just posted.
    qlonglong addImpresa(const QString& pi, const QString& denom, qlonglong idComune)
    {
        Table& i = dm.ttIMPRESE;
        i.append();
        i.setValue(QStringLiteral("PARTITA_IVA"), pi);
        i.setValue(QStringLiteral("DENOMINAZIONE"), denom);
        if (idComune > 0)
            i.setValue(QStringLiteral("ID_COMUNE"), idComune);
        i.post();
        return i.integer(QStringLiteral("ID_IMPRESA"));
    }

    // "Nuova" of the filing window: a transaction, a new request of the type given, stored and
    // put back in edit.
    bool beginNewRequest(const QString& tipo)
    {
        Table& r = dm.ttRICHIESTE;
        // Either failure returns false before TIPO_REC is set.
        if (!dm.StartTransaction() || !r.append())
            return false;
        r.setValue(QStringLiteral("TIPO_REC"), tipo);
        // Posting stores the row and gives it its ID_RICHIESTA, and edit puts it back in edit
        // mode. The transaction stays open, and the caller must end it.
        return r.post() && r.edit();
    }

    // "Modifica" of the filing window on the current request.
    bool beginEdit() { return dm.StartTransaction() && dm.ttRICHIESTE.edit(); }

    // A complete request, committed, with one link of each kind and one unit.
    qlonglong addCompleteRequest(const QString& protocollo)
    {
        Table& r = dm.ttRICHIESTE;
        // A request of type "1"; 0 comes back if it cannot be started.
        if (!beginNewRequest(QStringLiteral("1")))
            return 0;
        r.setValue(QStringLiteral("ID_RICHIEDENTE"), persona);
        r.setValue(QStringLiteral("QUALIFICA_RICHIEDENTE"), QStringLiteral("1"));
        r.setValue(QStringLiteral("TIPOLOGIA_INTERVENTO"), QStringLiteral("2"));
        r.setValue(QStringLiteral("NUMERO_PROTOCOLLO"), protocollo);
        r.setValue(QStringLiteral("TIPOLOGIA_RICHIESTA"), QStringLiteral("0"));
        r.setValue(QStringLiteral("DATA_PRESENTAZIONE"), QDate(2008, 2, 1));
        r.setValue(QStringLiteral("DATA_INIZIO"), QDate(2008, 3, 1));
        r.setValue(QStringLiteral("INDIRIZZO"), QStringLiteral("VIA ROMA 1"));
        // The links are added while the request is still in edit and before its final post, inside
        // the same transaction.
        addLinks();
        // The id is read before the final post, which works because beginNewRequest has already
        // posted the row once. 0 is returned if post or Commit fails.
        const qlonglong id = r.integer(QStringLiteral("ID_RICHIESTA"));
        return r.post() && dm.Commit() ? id : 0;
    }

    // Adds one beneficiary (the second applicant with QUALIFICA "2"), one unit, one professional
    // link with QUALIFICA "0" and one company link seated in milano. ID_PROFESSIONISTA is written
    // as text, which matches the text read back in the item dialog tests.
    void addLinks()
    {
        Table& b = dm.ttBENEFICIARI;
        b.append();
        b.setValue(QStringLiteral("ID_RICHIEDENTE"), societa);
        b.setValue(QStringLiteral("QUALIFICA"), QStringLiteral("2"));
        b.post();
        addUnit(QStringLiteral("F"), QStringLiteral("12"), QStringLiteral("345"));
        Table& p = dm.ttMDPROF;
        p.append();
        p.setValue(QStringLiteral("ID_PROFESSIONISTA"), QString::number(professionista));
        p.setValue(QStringLiteral("QUALIFICA"), QStringLiteral("0"));
        p.post();
        Table& i = dm.ttMDIMPR;
        i.append();
        i.setValue(QStringLiteral("ID_IMPRESA"), impresa);
        i.setValue(QStringLiteral("ID_COMUNE"), milano);
        i.post();
    }

    // Appends and posts one cadastral unit of the given type, sheet and parcel.
    void addUnit(const QString& tipo, const QString& foglio, const QString& particella)
    {
        Table& c = dm.ttCATASTO;
        c.append();
        c.setValue(QStringLiteral("TIPO_UNITA"), tipo);
        c.setValue(QStringLiteral("FOGLIO"), foglio);
        c.setValue(QStringLiteral("PARTICELLA"), particella);
        c.post();
    }

    // Rows of a table as the archive holds them (a fresh read), one text per row.
    QStringList rows(const QString& sql)
    {
        Query q(&dm, QStringLiteral("qRows"));
        q.setSql(sql);
        // A failed open returns its error text as the only row, so a comparison against the
        // expected rows fails and shows the error.
        if (!q.open())
            return {q.errorString()};
        QStringList out;
        for (int i = 0; i < q.rowCount(); ++i) {
            QStringList cells;
            // Cells are joined with '|', so a row holding 12 and 3 reads as "12|3".
            for (int f = 0; f < q.fields().size(); ++f)
                cells << q.valueAt(i, f).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Rows as another program sees them in one table file: what is committed.
    QStringList committed(const QString& table, const QString& sql)
    {
        // A second, separate connection opened on just this table's file, so it reads only what
        // has been committed.
        Connection other;
        // An open failure returns the error text as the only row.
        if (!other.open(dm.tableFilePath(table), false, true))
            return {other.error().text};
        Statement s = other.prepare(sql);
        QStringList out;
        while (s.step()) {
            QStringList cells;
            for (int i = 0; i < s.columnCount(); ++i)
                cells << s.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The bytes of every table file, by name.
    QMap<QString, QByteArray> tableFiles() const
    {
        // Only files matching *.DAT in the data folder are taken, and a file that cannot be opened
        // is left out. Each value is the hex SHA-256 of the contents, so two maps are equal only
        // when every file matches byte for byte.
        QMap<QString, QByteArray> out;
        const QDir dir(folder.dataPath());
        for (const QString& f : dir.entryList({QStringLiteral("*.DAT")}, QDir::Files)) {
            QFile file(dir.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                out.insert(f, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        return out;
    }
};

} // namespace zol::test
