/*
 * Builds the backup and restore dialog as a stack of two pages, shows the page chosen by mode each
 * time it opens, and runs backUpArchive() or restoreArchive() synchronously on the window thread.
 * While the work runs, setWorking() disables the page and the buttons, and closeEvent() and
 * reject() refuse to close. The log and the progress bar are fed through an observer that keeps
 * the window repainting. The outcome is kept in m_succeeded for succeeded().
 */
#include "maintenance/forms/TdlgBckRstBox.h"

#include "interaction/EventPump.h"
#include "interaction/Interaction.h"
#include "maintenance/ArchiveBackup.h"
#include "maintenance/ArchiveRestore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace zol {

namespace {

// The log is read-only, and Tab moves focus onward instead of being typed, so the keyboard does
// not get stuck in it.
QPlainTextEdit* logMemo(const char* name, const QString& accessibleName)
{
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setTabChangesFocus(true);
    memo->setAccessibleName(accessibleName);
    memo->setMinimumHeight(150);
    return memo;
}

// The range is 0..100 because the observer passes percentages straight to setValue().
QProgressBar* progressBar(const char* name, const QString& accessibleName)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    bar->setAccessibleName(accessibleName);
    return bar;
}

QPushButton* button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The log and the bar of a page while the work runs; the window repaints as they move.
MaintenanceObserver observerOf(QPlainTextEdit* memo, QProgressBar* bar)
{
    // The pump is held by a shared pointer so that every copy of the progress callback calls the
    // same pump.
    auto pump = std::make_shared<EventPump>();
    MaintenanceObserver o;
    o.log = [memo](const QString& line) {
        memo->appendPlainText(line);
        // Each log line is shown at once, even though the archive work runs on the window thread.
        ui().processEvents();
    };
    o.progress = [bar, pump](int percent) {
        bar->setValue(percent);
        (*pump)();
    };
    return o;
}

} // namespace

// floppy is read once here; showEvent() uses it to enable or disable the floppy check box each
// time the dialog opens.
TdlgBckRstBox::TdlgBckRstBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgBckRstBox"));
    setWindowTitle(QStringLiteral("Utilità"));
    floppy = floppyDrive();

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The pages must be built first: they create bsalva and bRipristina, which the bottom row
    // below places.
    m_backupPage = buildBackupPage();
    m_restorePage = buildRestorePage();
    m_pages->addWidget(m_backupPage);
    m_pages->addWidget(m_restorePage);

    m_close = button(QStringLiteral("&Chiudi"), "bChiudi");
    // It is not auto-default, so Enter in the name field goes to the page's default button set in
    // showEvent(), not to Chiudi.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The page's own button ("Salva" or "Ripristina") beside "Chiudi", under the page.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bsalva);
    bottom->addWidget(bRipristina);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(bottom);
    // One chain through both pages; the controls of the hidden page are skipped.
    const QList<QWidget*> chain = {txtToFile,   bSfoglia,  ceFloppy,   ceIncludiData, meEsitoBck, bsalva,
                                   txtFromFile, bSfoglia2, meEsitoRst, bRipristina,   m_close};
    // Each neighbouring pair is linked, so the order of the list is the Tab order.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
    resize(560, 400);
}

QWidget* TdlgBckRstBox::buildBackupPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsBackup"));
    auto* label = new QLabel(QStringLiteral("&Nome del file che conterrà i dati salvati:"));
    txtToFile = new QLineEdit;
    txtToFile->setObjectName(QStringLiteral("txtToFile"));
    txtToFile->setAccessibleName(QStringLiteral("Nome del file che conterrà i dati salvati"));
    label->setBuddy(txtToFile);
    bSfoglia = button(QStringLiteral("S&foglia..."), "bSfoglia");
    bSfoglia->setAccessibleName(QStringLiteral("Sfoglia per il file di salvataggio"));
    bsalva = button(QStringLiteral("&Salva"), "bsalva");
    ceFloppy = new QCheckBox(QStringLiteral("Salva su flo&ppy"));
    ceFloppy->setObjectName(QStringLiteral("ceFloppy"));
    ceIncludiData = new QCheckBox(QStringLiteral("&Includi informazioni della data nel nome del file"));
    ceIncludiData->setObjectName(QStringLiteral("ceIncludiData"));
    meEsitoBck = logMemo("meEsitoBck", QStringLiteral("Esito del salvataggio"));
    pbBck = progressBar("pbBck", QStringLiteral("Avanzamento del salvataggio"));

    connect(bSfoglia, &QPushButton::clicked, this, &TdlgBckRstBox::bSfogliaClick);
    connect(bsalva, &QPushButton::clicked, this, &TdlgBckRstBox::bsalvaClick);
    connect(ceFloppy, &QCheckBox::toggled, this, &TdlgBckRstBox::proposeName);
    connect(ceIncludiData, &QCheckBox::toggled, this, &TdlgBckRstBox::proposeName);

    auto* name = new QHBoxLayout;
    name->addWidget(txtToFile, 1);
    name->addWidget(bSfoglia);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    l->addLayout(name);
    l->addWidget(ceFloppy);
    l->addWidget(ceIncludiData);
    l->addWidget(meEsitoBck, 1);
    l->addWidget(pbBck);
    return page;
}

QWidget* TdlgBckRstBox::buildRestorePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsRestore"));
    auto* label = new QLabel(QStringLiteral("&Apri archivio di ripristino:"));
    txtFromFile = new QLineEdit;
    txtFromFile->setObjectName(QStringLiteral("txtFromFile"));
    txtFromFile->setAccessibleName(QStringLiteral("Apri archivio di ripristino"));
    label->setBuddy(txtFromFile);
    bSfoglia2 = button(QStringLiteral("S&foglia..."), "bSfoglia2");
    bSfoglia2->setAccessibleName(QStringLiteral("Sfoglia per l'archivio di ripristino"));
    bRipristina = button(QStringLiteral("&Ripristina"), "bRipristina");
    meEsitoRst = logMemo("meEsitoRst", QStringLiteral("Esito del ripristino"));
    pbrst = progressBar("pbrst", QStringLiteral("Avanzamento del ripristino"));

    connect(bSfoglia2, &QPushButton::clicked, this, &TdlgBckRstBox::bSfoglia2Click);
    connect(bRipristina, &QPushButton::clicked, this, &TdlgBckRstBox::bRipristinaClick);

    auto* name = new QHBoxLayout;
    name->addWidget(txtFromFile, 1);
    name->addWidget(bSfoglia2);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    l->addLayout(name);
    l->addWidget(meEsitoRst, 1);
    l->addWidget(pbrst);
    return page;
}

// Every opening resets the dialog: the page and action button follow mode, the logs are emptied,
// the bars hidden, the floppy box set by whether a drive exists, and a fresh name is proposed.
void TdlgBckRstBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pages->setCurrentIndex(mode == Restore ? 1 : 0);
    bsalva->setVisible(mode != Restore);
    bRipristina->setVisible(mode == Restore);
    meEsitoBck->clear();
    meEsitoRst->clear();
    pbBck->hide();
    pbrst->hide();
    if (floppy.isEmpty()) {
        ceFloppy->setEnabled(false);
        ceFloppy->setToolTip(QStringLiteral("Questo computer non ha un'unità floppy (A:)."));
    } else {
        ceFloppy->setEnabled(true);
        ceFloppy->setToolTip(QStringLiteral("Salva l'archivio sul dischetto dell'unità %1").arg(floppy));
    }
    {
        // Signals are blocked so that the two setChecked() calls do not each run proposeName(); it
        // runs once below, with both values set.
        const QSignalBlocker a(ceFloppy), b(ceIncludiData);
        ceFloppy->setChecked(false);
        ceIncludiData->setChecked(true);
    }
    proposeName();
    // One default button per dialog: the one of the page shown.
    (mode == Restore ? bRipristina : bsalva)->setDefault(true);
    (mode == Restore ? txtFromFile : txtToFile)->setFocus();
}

// Closing the window is ignored while a backup or restore runs.
void TdlgBckRstBox::closeEvent(QCloseEvent* event)
{
    if (m_working)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TdlgBckRstBox::reject()
{
    // The work runs to its end: a half-made backup or restore is never abandoned by a keystroke.
    if (!m_working)
        QDialog::reject();
}

void TdlgBckRstBox::proposeName()
{
    // The floppy drive is used only when it is ticked and present; otherwise targetFolder is used.
    // Any name the user typed is replaced.
    const QString folder = ceFloppy->isChecked() && !floppy.isEmpty() ? floppy : targetFolder;
    txtToFile->setText(QDir::toNativeSeparators(
        proposedBackupName(folder, namePrefix, extension, ceIncludiData->isChecked(), today())));
}

QString TdlgBckRstBox::programFolder() const
{
    QString folder = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(dataFolder))).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// With extension "ZIP" this gives "Backup files (*.ZIP *.zip)".
QString TdlgBckRstBox::filter() const
{
    // Both cases of the extension: the office's older backups are named either way, and not every
    // file system ignores the case of a name.
    return QStringLiteral("Backup files (*.%1 *.%2)").arg(extension.toUpper(), extension.toLower());
}

void TdlgBckRstBox::bSfogliaClick()
{
    // Only the file name of the current text is kept, so the save dialog always opens in
    // targetFolder.
    const QString start = QDir::toNativeSeparators(targetFolder + QFileInfo(txtToFile->text()).fileName());
    const QString chosen = ui().saveFileName(QStringLiteral("Salvataggio dei dati"), start, filter());
    if (!chosen.isEmpty())
        txtToFile->setText(QDir::toNativeSeparators(chosen));
}

void TdlgBckRstBox::bSfoglia2Click()
{
    // The open dialog starts in the Salvataggi folder beside the data folder when it exists, and
    // otherwise in the program folder itself.
    const QString backups = programFolder() + QStringLiteral("Salvataggi");
    const QString start = QFileInfo(backups).isDir() ? backups : programFolder();
    const QString chosen =
        ui().openFileName(QStringLiteral("Apri archivio di ripristino"), QDir::toNativeSeparators(start), filter());
    if (!chosen.isEmpty())
        txtFromFile->setText(QDir::toNativeSeparators(chosen));
}

// Both operations share this. With working true it locks the page, both action buttons and Chiudi,
// and shows a zeroed bar; with false it unlocks them and hides the bar again.
void TdlgBckRstBox::setWorking(QWidget* page, QProgressBar* bar, bool working)
{
    m_working = working;
    page->setEnabled(!working);
    bsalva->setEnabled(!working);
    bRipristina->setEnabled(!working);
    m_close->setEnabled(!working);
    bar->reset();
    bar->setValue(0);
    bar->setVisible(working);
}

void TdlgBckRstBox::bsalvaClick()
{
    // A second click while the work runs is ignored; m_working is also what closeEvent() and
    // reject() check.
    if (m_working)
        return;
    BusyCursor busy;
    meEsitoBck->clear();
    setWorking(m_backupPage, pbBck, true);
    // The destructor restores the dialog, so the page is unlocked and the bar hidden however
    // backUpArchive() leaves the function, including by an exception. busy is declared earlier and
    // so outlives it.
    struct Done
    {
        TdlgBckRstBox* d;
        ~Done() { d->setWorking(d->m_backupPage, d->pbBck, false); }
    } done{this};
    // The server parameters are passed only when they are set; otherwise null is passed, and the
    // archive in dataFolder is saved.
    m_succeeded = backUpArchive(dataFolder, txtToFile->text(), observerOf(meEsitoBck, pbBck), nullptr,
                                server ? &*server : nullptr);
}

void TdlgBckRstBox::bRipristinaClick()
{
    if (m_working)
        return;
    // The warning names the server when there is one, since the data that gets replaced is then on
    // the server rather than in the local archive.
    const QString question =
        server ? QStringLiteral("Attenzione tutti i dati dell'archivio sul server\n(%1)\n"
                                "saranno sostituiti con i dati di backup.\n"
                                "Continuare con l'operazione di ripristino?")
                     .arg(server->describe())
               : QStringLiteral("Attenzione tutti i dati dell'archivio\n"
                                "corrente saranno sostituiti con i dati di backup.\n"
                                "Continuare con l'operazione di ripristino?");
    // No is the default button, so Enter alone does not start a restore; any answer but Yes
    // returns before anything changes.
    const int answer = ui().message(QStringLiteral("Ripristino archivio di Backup"), question,
                                    Interaction::Icon::Warning, Interaction::Yes | Interaction::No, Interaction::No);
    if (answer != Interaction::Yes)
        return;
    BusyCursor busy;
    meEsitoRst->clear();
    setWorking(m_restorePage, pbrst, true);
    struct Done
    {
        TdlgBckRstBox* d;
        ~Done() { d->setWorking(d->m_restorePage, d->pbrst, false); }
    } done{this};
    // Surrounding spaces are stripped from the archive path here; the backup target path is passed
    // as typed.
    m_succeeded = restoreArchive(dataFolder, txtFromFile->text().trimmed(), observerOf(meEsitoRst, pbrst), nullptr,
                                 server ? &*server : nullptr);
}

} // namespace zol
