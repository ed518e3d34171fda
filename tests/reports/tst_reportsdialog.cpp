// The report dialog "Stampa rapporto", driven as the user drives it, over the sample archive and
// a filing of 2015: the choices, the variables and rows handed to the templates, Delete clearing
// a drop-down, the years offered. PDFs of the prints go into <build>/pictures/.
#include "ArchiveProbe.h"
#include "FormChecks.h"
#include "SampleArchive.h"
#include "ScriptedInteraction.h"
#include "TestFolder.h"

#include "archive/Tdm.h"
#include "filings/FilingYears.h"
#include "reports/ReportEngine.h"
#include "reports/forms/TdlgReports.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace zol;
using namespace zol::test;

namespace {

// Adds a 2015 filing (id 3) to the sample archive, with one request (id 5) and a beneficiary and a
// professional for it, so that tests can reach a year the sample data lacks. The four inserts run
// in order, and && stops at the first one that fails, returning false. ID_PROFESSIONISTA is
// written as the text '1'. The "professional (id kept as text)" row still expects request 5 among
// that professional's requests.
bool addLaterFiling(Tdm& dm)
{
    Connection& db = dm.db();
    return execGivingKeys(
               db, QStringLiteral("insert into DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, "
                                  "STATO) values (3, 2015, 1, 'Denuncia n. 1 / 2015', '2015-03-01', 'A')")) &&
           execGivingKeys(
               db,
               QStringLiteral(
                   "insert into RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, TIPO_REC, ID_RICHIEDENTE, QUALIFICA_RICHIEDENTE, "
                   "TIPOLOGIA_INTERVENTO, NUMERO_PROTOCOLLO, TIPOLOGIA_RICHIESTA, DATA_PRESENTAZIONE, DATA_INIZIO, "
                   "INDIRIZZO, NUM_TRASM, PADRE) values (5, 3, '1', 1, '1', '5', '2015/0007', '0', '2015-02-20', "
                   "'2015-04-01', 'VIA VENETO 9', 1, 0)")) &&
           db.exec(QStringLiteral(
               "insert into BENEFICIARI (ID_RICHIESTA, QUALIFICA, ID_RICHIEDENTE) values (5, '1', 3)")) &&
           db.exec(
               QStringLiteral("insert into MDPROF (ID_RICHIESTA, ID_PROFESSIONISTA, QUALIFICA) values (5, '1', '2')"));
}

// Reads ID_RICHIESTA from each row in row order; the caller sorts the list before comparing.
QList<qlonglong> idsOf(Dataset& ds)
{
    QList<qlonglong> ids;
    for (int i = 0; i < ds.rowCount(); ++i)
        ids << ds.valueAt(i, QStringLiteral("ID_RICHIESTA")).toLongLong();
    return ids;
}

// An empty text leaves the drop-down untouched. A text not in the list fails the test with that
// text as the message. A failing QVERIFY2 returns only from this helper, so the caller carries on
// with the test already marked failed.
void choose(QComboBox* combo, const QString& text)
{
    if (text.isEmpty())
        return;
    const int i = combo->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
}

} // namespace

class TestReportsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void esegui_data();
    void esegui();
    void yearsOfferedReachTheLastYearButton();
    void showingResetsAllButTheRole();
    void professionalFirstName();
    void keyboardAndNames();

private:
    // cleanup releases the data module first, then the folder it was created on.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<Tdm> m_dm;
    // Ends with a slash so that file names can be appended directly.
    QString m_pictures;
};

void TestReportsDialog::initTestCase()
{
    // Built once and created up front, so that every test can save pictures and PDFs into it.
    m_pictures = qEnvironmentVariable("ZOL_BINARY_DIR") + QStringLiteral("/pictures/");
    QVERIFY(QDir().mkpath(m_pictures));
}

// Each test starts from a new archive: the sample data plus the 2015 filing, and the authority
// name that the ENTE variable must carry.
void TestReportsDialog::init()
{
    m_folder = std::make_unique<TestFolder>();
    m_dm = std::make_unique<Tdm>(m_folder->path());
    m_dm->DataModuleCreate();
    m_dm->EnteSettings.DENOMINAZIONE = QStringLiteral("COMUNE DI ABANO TERME");
    QString error;
    QVERIFY2(fillSampleArchive(*m_dm, &error), qPrintable(error));
    QVERIFY(addLaterFiling(*m_dm));
}

void TestReportsDialog::cleanup()
{
    m_dm.reset();
    m_folder.reset();
}

// Each row sets the choices in the dialog. These are the report type (D for detail, otherwise
// list), the year (0 for all), the request kind as an index into three radio buttons, the
// participants and the beneficiary role. The row then gives the variables the template must
// receive and the sorted request ids in the master dataset. Ids 1 to 4 come from the sample
// archive and 5 from addLaterFiling.
void TestReportsDialog::esegui_data()
{
    QTest::addColumn<QChar>("tipoReport");
    QTest::addColumn<int>("anno");
    QTest::addColumn<int>("tipoRichieste");
    QTest::addColumn<QString>("richiedente");
    QTest::addColumn<bool>("beneficiario");
    QTest::addColumn<QString>("professionista");
    QTest::addColumn<QString>("impresa");
    QTest::addColumn<bool>("clearWithDelete"); // Delete pressed on each drop-down before Esegui
    QTest::addColumn<QString>("annualita");
    QTest::addColumn<QString>("tipodoc");
    QTest::addColumn<QString>("criteri");
    QTest::addColumn<QList<qlonglong>>("requests");
    QTest::addColumn<QString>("pdf"); // a name to save the print under; empty for none

    // These are the TIPODOC labels for request kinds 1 and 2.
    const QString permessi = "Permessi a costruire, altro...";
    const QString dia = "Denuncia Inizio Attività";
    using L = QList<qlonglong>;
    QTest::newRow("everything") << QChar('E') << 0 << 0 << "" << false << "" << "" << false << "TUTTE" << "TUTTI"
                                << "" << L{1, 2, 3, 4, 5} << "richieste-elenco-tutte";
    QTest::newRow("year 2008") << QChar('E') << 2008 << 0 << "" << false << "" << "" << false << "2008" << "TUTTI"
                               << "" << L{1, 2} << "";
    // 2015 is not a year of the sample archive, so only the request added by addLaterFiling
    // qualifies.
    QTest::newRow("year 2015, beyond the old list")
        << QChar('E') << 2015 << 0 << "" << false << "" << "" << false << "2015" << "TUTTI" << "" << L{5} << "";
    // A year without filings gives an empty master, yet exactly one print request is still made,
    // without render errors.
    QTest::newRow("year 2018, nothing") << QChar('D') << 2018 << 0 << "" << false << "" << "" << false << "2018"
                                        << "TUTTI" << "" << L{} << "";
    QTest::newRow("Permessi") << QChar('E') << 0 << 1 << "" << false << "" << "" << false << "TUTTE" << permessi << ""
                              << L{1, 3, 5} << "";
    QTest::newRow("DIA") << QChar('E') << 0 << 2 << "" << false << "" << "" << false << "TUTTE" << dia << ""
                         << L{2, 4} << "";
    // CRITERI holds one parenthesised phrase per chosen participant, each followed by a space, in
    // the order applicant, professional, company; the "every filter" row shows all three.
    QTest::newRow("applicant") << QChar('E') << 0 << 0 << "ROSSI MARIO" << false << "" << "" << false << "TUTTE"
                               << "TUTTI" << "(Ha come richiedente ROSSI MARIO) " << L{1, 5} << "";
    // Choosing the beneficiary role makes the same person select requests 1 and 4 instead of 1 and
    // 5.
    QTest::newRow("beneficiary, whoever the applicant")
        << QChar('E') << 0 << 0 << "ROSSI MARIO" << true << "" << "" << false << "TUTTE" << "TUTTI"
        << "(Ha ROSSI MARIO tra i beneficiari) " << L{1, 4} << "";
    // The apostrophe must pass through both the filter and the criteria text; request 3 is the
    // only match.
    QTest::newRow("beneficiary with an apostrophe")
        << QChar('E') << 0 << 0 << QStringLiteral("D'ANGELO NICOLÒ") << true << "" << "" << false << "TUTTE"
        << "TUTTI" << QStringLiteral("(Ha D'ANGELO NICOLÒ tra i beneficiari) ") << L{3} << "";
    // The professional is picked by surname alone, while CRITERI shows the surname and the first
    // name.
    QTest::newRow("professional (id kept as text)")
        << QChar('E') << 0 << 0 << "" << false << "VERDI" << "" << false << "TUTTE" << "TUTTI"
        << "(Ha VERDI LUCA tra i professionisti) " << L{1, 2, 5} << "";
    QTest::newRow("company") << QChar('E') << 0 << 0 << "" << false << "" << QStringLiteral("IMPIANTI GAMMA SNC - QUALITÀ")
                             << false << "TUTTE" << "TUTTI"
                             << QStringLiteral("(Ha IMPIANTI GAMMA SNC - QUALITÀ tra le imprese esecutrici) ")
                             << L{2, 4} << "";
    QTest::newRow("applicant and company")
        << QChar('E') << 0 << 0 << "ROSSI MARIO" << false << "" << "COSTRUZIONI BETA SPA" << false << "TUTTE"
        << "TUTTI" << "(Ha come richiedente ROSSI MARIO) (Ha COSTRUZIONI BETA SPA tra le imprese esecutrici) "
        << L{1} << "";
    QTest::newRow("every filter, in detail")
        << QChar('D') << 2008 << 2 << "EDILIZIA ALFA SRL" << false << "NERI" << QStringLiteral("IMPIANTI GAMMA SNC - QUALITÀ")
        << false << "2008" << dia
        << QStringLiteral("(Ha come richiedente EDILIZIA ALFA SRL) (Ha NERI PAOLA tra i professionisti) (Ha IMPIANTI "
                          "GAMMA SNC - QUALITÀ tra le imprese esecutrici) ")
        << L{2} << "richieste-dettaglio-filtri";
    QTest::newRow("list with filters") << QChar('E') << 0 << 0 << "" << false << "VERDI" << "" << false << "TUTTE"
                                       << "TUTTI" << "(Ha VERDI LUCA tra i professionisti) " << L{1, 2, 5}
                                       << "richieste-elenco-filtri";
    // Everything is chosen and then cleared with Delete, so the result equals the "everything" row
    // with an empty CRITERI. The beneficiary role alone adds no criterion.
    QTest::newRow("Delete clears the three") << QChar('E') << 0 << 0 << "ROSSI MARIO" << true << "VERDI"
                                             << "COSTRUZIONI BETA SPA" << true << "TUTTE" << "TUTTI" << ""
                                             << L{1, 2, 3, 4, 5} << "";
}

// Sets up the dialog as the row says, clicks Esegui, and inspects the single ReportRequest that
// the dialog hands to the interaction seam.
void TestReportsDialog::esegui()
{
    QFETCH(QChar, tipoReport);
    QFETCH(int, anno);
    QFETCH(int, tipoRichieste);
    QFETCH(QString, richiedente);
    QFETCH(bool, beneficiario);
    QFETCH(QString, professionista);
    QFETCH(QString, impresa);
    QFETCH(bool, clearWithDelete);
    QFETCH(QString, annualita);
    QFETCH(QString, tipodoc);
    QFETCH(QString, criteri);
    QFETCH(QList<qlonglong>, requests);
    QFETCH(QString, pdf);

    ScriptedInteraction ui;
    QList<QList<qlonglong>> rows;
    QString renderError;
    // The report is prepared by the engine as the preview would, and saved when asked.
    ui.reportRenderer = [&](const ReportRequest& r) {
        rows << idsOf(*r.master);
        const QString path = pdf.isEmpty() ? m_folder->path() + "out.pdf" : m_pictures + pdf + ".pdf";
        return renderReportToPdf(r, path, &renderError);
    };
    TdlgReports dlg(*m_dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    dlg.findChild<QRadioButton*>(tipoReport == 'D' ? "rbDettaglio" : "rbElenco")->setChecked(true);
    auto* year = dlg.findChild<QComboBox*>("cbAnno");
    // The year is found by its item data, 0 being Tutti; the comparison fails if the year is not
    // offered at all.
    year->setCurrentIndex(year->findData(anno));
    QCOMPARE(year->currentData().toInt(), anno);
    // 0 selects rbTutte, 1 rbPermessi and 2 rbZol.
    dlg.findChild<QRadioButton*>(QStringList{"rbTutte", "rbPermessi", "rbZol"}.at(tipoRichieste))->setChecked(true);
    auto* cbRich = dlg.findChild<QComboBox*>("cbRichiedente");
    auto* cbProf = dlg.findChild<QComboBox*>("cbProfessionista");
    auto* cbImpr = dlg.findChild<QComboBox*>("cbImpresa");
    choose(cbRich, richiedente);
    dlg.findChild<QRadioButton*>(beneficiario ? "rbComeBeneficiario" : "rbComeRichiedente")->setChecked(true);
    choose(cbProf, professionista);
    choose(cbImpr, impresa);
    // Delete on a focused drop-down must leave no selection and no text, and clearing the
    // professional also empties the first-name field.
    if (clearWithDelete) {
        for (QComboBox* c : {cbRich, cbProf, cbImpr}) {
            c->setFocus();
            QTest::keyClick(c, Qt::Key_Delete);
            QCOMPARE(c->currentIndex(), -1);
            QCOMPARE(c->currentText(), QString());
        }
        QCOMPARE(dlg.findChild<QLineEdit*>("eNomeProfessionista")->text(), QString());
    }

    QTest::mouseClick(dlg.findChild<QPushButton*>("bEsegui"), Qt::LeftButton);

    QCOMPARE(ui.reports.size(), 1);
    const ReportRequest& r = ui.reports.first();
    QVERIFY2(renderError.isEmpty(), qPrintable(renderError));
    // The template is the data module folder plus the file for the chosen report type.
    QCOMPARE(r.templatePath, m_folder->path() + (tipoReport == 'D' ? "richieste_dettaglio.frf" : "richieste_elenco.frf"));
    // Exactly these four variables, compared in alphabetical key order.
    QCOMPARE(r.variables.keys(), (QStringList{"ANNUALITA", "CRITERI", "ENTE", "TIPODOC"}));
    QCOMPARE(r.variables.value("ENTE").toString(), QStringLiteral("COMUNE DI ABANO TERME"));
    QCOMPARE(r.variables.value("ANNUALITA").toString(), annualita);
    QCOMPARE(r.variables.value("TIPODOC").toString(), tipodoc);
    QCOMPARE(r.variables.value("CRITERI").toString(), criteri);
    // The master must be the data module's own Q1, not a copy.
    QCOMPARE(r.master, static_cast<Dataset*>(&m_dm->Q1));
    // Sorting makes the check independent of the order of the query rows.
    std::sort(rows.first().begin(), rows.first().end());
    QCOMPARE(rows.first(), requests);
    QVERIFY(dlg.isVisible()); // stays open for the next print
    QCOMPARE(ui.texts(), QStringList());
}

// The dialog is never shown here, so the items must exist from construction. Each item is compared
// as text=data: Tutti=0, then one Solo anno item per year from FilingYears::first to
// FilingYears::last, which must end at 2018.
void TestReportsDialog::yearsOfferedReachTheLastYearButton()
{
    TdlgReports dlg(*m_dm);
    auto* year = dlg.findChild<QComboBox*>("cbAnno");
    QStringList items;
    for (int i = 0; i < year->count(); ++i)
        items << year->itemText(i) + '=' + year->itemData(i).toString();
    QStringList expected{"Tutti=0"};
    for (int y = FilingYears::first; y <= FilingYears::last; ++y)
        expected << QStringLiteral("Solo anno %1=%1").arg(y);
    QCOMPARE(items, expected);
    QCOMPARE(items.last(), QStringLiteral("Solo anno 2018=2018"));
}

// Every choice is changed and the dialog is hidden and shown again. Report type, year, request
// kind and the three participants return to their defaults, and the first name is emptied. The
// beneficiary role chosen last is kept.
void TestReportsDialog::showingResetsAllButTheRole()
{
    ScriptedInteraction ui;
    TdlgReports dlg(*m_dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.findChild<QRadioButton*>("rbComeRichiedente")->isChecked());
    dlg.findChild<QRadioButton*>("rbDettaglio")->setChecked(true);
    // Index 3 is just a year other than Tutti, which is at index 0.
    dlg.findChild<QComboBox*>("cbAnno")->setCurrentIndex(3);
    dlg.findChild<QRadioButton*>("rbZol")->setChecked(true);
    choose(dlg.findChild<QComboBox*>("cbRichiedente"), "ROSSI MARIO");
    choose(dlg.findChild<QComboBox*>("cbProfessionista"), "NERI");
    choose(dlg.findChild<QComboBox*>("cbImpresa"), "COSTRUZIONI BETA SPA");
    dlg.findChild<QRadioButton*>("rbComeBeneficiario")->setChecked(true);
    dlg.hide();
    dlg.show();
    const RequestsReportChoices c = dlg.choices();
    QCOMPARE(c.tipoReport, QChar('E'));
    QCOMPARE(c.anno, 0);
    QCOMPARE(c.tipoRichieste, 0);
    QVERIFY(!c.richiedenteChosen && !c.professionistaChosen && !c.impresaChosen);
    QVERIFY(c.ruoloBeneficiario);
    QCOMPARE(dlg.findChild<QLineEdit*>("eNomeProfessionista")->text(), QString());
}

// The read-only first-name field follows the professional drop-down: each choice shows that
// professional's first name, and no selection empties it.
void TestReportsDialog::professionalFirstName()
{
    TdlgReports dlg(*m_dm);
    dlg.show();
    auto* prof = dlg.findChild<QComboBox*>("cbProfessionista");
    auto* nome = dlg.findChild<QLineEdit*>("eNomeProfessionista");
    QVERIFY(nome->isReadOnly());
    choose(prof, "NERI");
    QCOMPARE(nome->text(), QStringLiteral("PAOLA"));
    choose(prof, "VERDI");
    QCOMPARE(nome->text(), QStringLiteral("LUCA"));
    prof->setCurrentIndex(-1);
    QCOMPARE(nome->text(), QString());
}

// Checks accessibility, the title and a picture with a professional chosen. It then checks that
// Return in a field prints through the default button and that Escape closes the dialog.
void TestReportsDialog::keyboardAndNames()
{
    ScriptedInteraction ui;
    TdlgReports dlg(*m_dm);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(accessibilityProblems(&dlg).join('\n'), QString());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Stampa rapporto"));
    choose(dlg.findChild<QComboBox*>("cbProfessionista"), "VERDI");
    QVERIFY(dlg.grab().save(m_pictures + "stampa-rapporto.png"));
    dlg.findChild<QComboBox*>("cbProfessionista")->setCurrentIndex(-1);
    // Enter on a field prints (the marked default button), and the dialog stays.
    dlg.findChild<QComboBox*>("cbAnno")->setFocus();
    QTest::keyClick(dlg.findChild<QComboBox*>("cbAnno"), Qt::Key_Return);
    QCOMPARE(ui.reports.size(), 1);
    QVERIFY(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
}

QTEST_MAIN(TestReportsDialog)
#include "tst_reportsdialog.moc"
