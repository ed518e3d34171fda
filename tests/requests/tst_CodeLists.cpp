/*
 * Checks the code lists behind the request drop-downs. For each list, entries must give a fixed,
 * ordered sequence of codes and labels. No code or label may repeat, and codeOf and labelOf must
 * map each to the other. isValid must accept only exact codes, and the TipoRec entries carry a
 * caption separate from their label.
 */
#include "requests/CodeLists.h"

#include <QSet>
#include <QTest>

using namespace zol;
using namespace zol::CodeLists;

// Registers List as a metatype so it can be used as a QTest data column.
Q_DECLARE_METATYPE(zol::CodeLists::List)

namespace {

// The ten lists the uniqueness test walks; a list missing from here goes unchecked.
const QList<List> kAllLists{List::TipoRec,
                            List::QualificaRichiedente,
                            List::TipologiaIntervento,
                            List::TipologiaRichiesta,
                            List::QualificaProfessionista,
                            List::TipoUnita,
                            List::TipoParticella,
                            List::TipoRichiedente,
                            List::Sesso,
                            List::Albo};

} // namespace

class TestCodeLists : public QObject
{
    Q_OBJECT
private slots:
    void offeredInOrder_data();
    void offeredInOrder();
    void everyCodeAndLabelOnce();
    void validity_data();
    void validity();
    void lookups();
};

// Each row holds one list's codes and labels in the order entries returns them, which is the order
// a drop-down shows.
void TestCodeLists::offeredInOrder_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("TIPO_REC") << List::TipoRec << QStringList{"1", "2"}
                              << QStringList{"Permesso di costruire / Certificato di Agibilità",
                                             "Denuncia di inizio attività (ZOL)"};
    QTest::newRow("QUALIFICA_RICHIEDENTE")
        << List::QualificaRichiedente << QStringList{"1", "2", "3", "4"}
        << QStringList{"1- Proprietario", "2- Usufruttuario", "3- Titolare di altro diritto sull'immobile",
                       "4- Rappresentante legale o volontario di uno degli aventi titolo"};
    QTest::newRow("TIPOLOGIA_INTERVENTO")
        << List::TipologiaIntervento << QStringList{"1", "2", "3", "4", "5", "6", "7"}
        << QStringList{
               "1- Interventi di manutenzione ordinaria (art. 3, comma 1, lett. a) DPR 380/2001",
               "2- Interventi di manutenzione straordinaria (art. 3, comma 1, lett. b) DPR 380/2001",
               "3- Interventi di restauro e di risanamento conservativo (art. 3, comma 1, lett. c) DPR 380/2001",
               "4- Interventi di ristrutturazione edilizia (art. 3, comma 1, lett. d) DPR 380/2001",
               "5- Interventi di nuova costruzione (art. 3, comma 1, lett. e) DPR 380/2001",
               "6- Interventi di ristrutturazione urbanistica (art. 3, comma 1, lett. f) DPR 380/2001",
               "7- Altro"};
    QTest::newRow("TIPOLOGIA_RICHIESTA") << List::TipologiaRichiesta << QStringList{"0", "1"}
                                         << QStringList{"0- Rilascio", "1- Cessazione"};
    QTest::newRow("QUALIFICA of a professional")
        << List::QualificaProfessionista << QStringList{"0", "1", "2"}
        << QStringList{"0- Progettista", "1- Direttore dei lavori", "2- Progettista e direttore dei lavori"};
    QTest::newRow("TIPO_UNITA") << List::TipoUnita << QStringList{"F", "T"} << QStringList{"Fabbricati", "Terreni"};
    // TipoParticella opens with an empty code and an empty label, so a blank value is a choice of
    // its own.
    QTest::newRow("TIPO_PARTICELLA, its first entry empty")
        << List::TipoParticella << QStringList{"", "F", "E"} << QStringList{"", "Fondiario", "Edificiale"};
    QTest::newRow("TIPO_RICHIEDENTE") << List::TipoRichiedente << QStringList{"P", "A"}
                                      << QStringList{"Persona Fisica", "Persona non fisica"};
    QTest::newRow("PERS_SESSO") << List::Sesso << QStringList{"M", "F"} << QStringList{"Maschile", "Femminile"};
    QTest::newRow("ALBO") << List::Albo << QStringList{"1", "2", "3", "4", "5", "6"}
                          << QStringList{"Agronomo", "Architetto", "Geometra", "Ingegnere", "Perito", "Altro"};
}

void TestCodeLists::offeredInOrder()
{
    QFETCH(List, list);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, labels);
    QStringList gotCodes, gotLabels;
    // Codes and labels are gathered separately and compared as whole lists, so a wrong order, a
    // missing entry or an extra entry all fail.
    for (const Entry& e : entries(list)) {
        gotCodes << e.code;
        gotLabels << e.label;
    }
    QCOMPARE(gotCodes, codes);
    QCOMPARE(gotLabels, labels);
}

// A drop-down maps a label to one code and back: no list may repeat a code or a label.
void TestCodeLists::everyCodeAndLabelOnce()
{
    for (List list : kAllLists) {
        QSet<QString> codes, labels;
        for (const Entry& e : entries(list)) {
            // When a repeat is found, the offending code or label is printed.
            QVERIFY2(!codes.contains(e.code), qPrintable(e.code));
            QVERIFY2(!labels.contains(e.label), qPrintable(e.label));
            codes << e.code;
            labels << e.label;
            // Round trip: each entry's label must lead back to its code, and its code back to its
            // label.
            QCOMPARE(codeOf(list, e.label), std::optional<QString>(e.code));
            QCOMPARE(labelOf(list, e.code), std::optional<QString>(e.label));
        }
    }
}

void TestCodeLists::validity_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    // Cases at the edges: the last and one-past-last codes, 0 in a list starting at 1 and in lists
    // starting at 0, an empty code, letter case, a trailing blank and a two-digit code.
    QTest::newRow("7 is Altro") << List::TipologiaIntervento << "7" << true;
    QTest::newRow("no eighth kind of works") << List::TipologiaIntervento << "8" << false;
    QTest::newRow("0 is not a title of the applicant") << List::QualificaRichiedente << "0" << false;
    QTest::newRow("0 is Progettista") << List::QualificaProfessionista << "0" << true;
    QTest::newRow("0 is Rilascio") << List::TipologiaRichiesta << "0" << true;
    QTest::newRow("empty QUALIFICA") << List::QualificaRichiedente << "" << false;
    QTest::newRow("empty TIPO_PARTICELLA") << List::TipoParticella << "" << true;
    QTest::newRow("codes keep their case") << List::TipoUnita << "f" << false;
    QTest::newRow("no blank around a code") << List::Sesso << "M " << false;
    // "12" begins with the valid code "1", so only a whole-string match rejects it.
    QTest::newRow("ALBO of 12") << List::Albo << "12" << false;
}

void TestCodeLists::validity()
{
    QFETCH(List, list);
    QFETCH(QString, code);
    QFETCH(bool, valid);
    QCOMPARE(isValid(list, code), valid);
}

void TestCodeLists::lookups()
{
    // codeOf needs the full label with its number prefix; the bare word "Altro" finds nothing.
    QCOMPARE(codeOf(List::TipologiaIntervento, "7- Altro"), std::optional<QString>("7"));
    QCOMPARE(codeOf(List::TipologiaIntervento, "Altro"), std::nullopt);
    // The empty code maps to the empty label, while an unknown code gives nullopt.
    QCOMPARE(labelOf(List::TipoParticella, ""), std::optional<QString>(""));
    QCOMPARE(labelOf(List::TipoUnita, "X"), std::nullopt);
    // The caption differs from the label: capitals on Inizio and Costruire, and no "(ZOL)" suffix.
    QCOMPARE(entries(List::TipoRec).at(1).caption, QStringLiteral("Denuncia di Inizio Attività"));
    QCOMPARE(entries(List::TipoRec).at(0).caption, QStringLiteral("Permesso di Costruire / Certificato di Agibilità"));
}

// Needs no widgets, so the test runs on a core application.
QTEST_GUILESS_MAIN(TestCodeLists)
#include "tst_CodeLists.moc"
