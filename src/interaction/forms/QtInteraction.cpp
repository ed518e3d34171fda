/*
 * Answers the interaction seam with Qt dialogs, each placed over dialogParent(). message builds
 * its buttons from the requested flags through a fixed table and maps the clicked button back to
 * its flag. The message and password boxes replace a busy hourglass with the arrow while they
 * wait. The progress window is one dialog held through a QPointer: beginProgress makes it, and
 * endProgress or the destructor destroys it. previewReport hands the work to the reportPreviewer
 * callback and turns its exceptions into an error box.
 */
#include "interaction/forms/QtInteraction.h"

#include "interaction/forms/DialogParent.h"
#include "interaction/forms/TDlgDPDbOnProgress.h"
#include "interaction/forms/TdlgPassword.h"
#include "interaction/forms/TdlgScelta.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <exception>
#include <new>

namespace zol {

QtInteraction::QtInteraction() = default;

QtInteraction::~QtInteraction()
{
    delete m_progress;
}

QWidget* QtInteraction::parentWidget() const
{
    return dialogParent();
}

int QtInteraction::message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton)
{
    QMessageBox box(parentWidget());
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("ZOL") : title);
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    struct Choice
    {
        int button;
        const char* text;
        QMessageBox::ButtonRole role;
    };
    // Buttons are added to the box in the order of this table, whatever order the flags are given
    // in.
    static const Choice choices[] = {
        {Yes, "&Sì", QMessageBox::YesRole},
        {No, "&No", QMessageBox::NoRole},
        {Ok, "OK", QMessageBox::AcceptRole},
        {Cancel, "&Annulla", QMessageBox::RejectRole},
        {Abort, "&Interrompi", QMessageBox::RejectRole},
        {Retry, "&Riprova", QMessageBox::AcceptRole},
        {Ignore, "I&gnora", QMessageBox::AcceptRole},
        {Quit, "&Chiudi il programma", QMessageBox::DestructiveRole},
    };
    QList<QPair<QAbstractButton*, int>> added;
    for (const Choice& c : choices) {
        if (!(buttons & c.button))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
        added.append({b, c.button});
        if (c.button == defaultButton)
            box.setDefaultButton(b);
        // When several of No, Cancel and Quit are asked for, the last one in the table becomes the
        // Escape button: No|Cancel gives Cancel.
        if (c.button == No || c.button == Cancel || c.button == Quit)
            box.setEscapeButton(b);
    }
    // When buttons holds no known flag, a lone OK is shown so the box can still be closed; it
    // reports Ok.
    if (added.isEmpty())
        added.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), Ok});
    // A busy override cursor would keep the hourglass over the box. An arrow is pushed onto the
    // cursor stack and popped afterwards, which leaves the hourglass in place.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    // When no added button matches clickedButton, the default button is returned.
    for (const auto& a : added)
        if (a.first == box.clickedButton())
            return a.second;
    return defaultButton;
}

bool QtInteraction::inputBox(const QString& title, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString v = QInputDialog::getText(parentWidget(), title, prompt, QLineEdit::Normal, value, &ok);
    // On entry value holds the proposed text, and it changes only on OK.
    if (ok)
        value = v;
    return ok;
}

bool QtInteraction::passwordBox(const QString& title, const QString& prompt, QString& value)
{
    TdlgPassword dlg(title, prompt, parentWidget());
    // Asked while the hourglass shows (a connection being tried): the arrow for the box.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (busy)
        QApplication::restoreOverrideCursor();
    if (ok)
        value = dlg.password();
    return ok;
}

int QtInteraction::choose(const QString& title, const QString& prompt, const QStringList& items)
{
    // The position, not the text: two items may read the same.
    TdlgScelta dlg(title, prompt, items, parentWidget());
    return dlg.exec() == QDialog::Accepted ? dlg.chosen() : -1;
}

QString QtInteraction::openFileName(const QString& title, const QString& start, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWidget(), title, start, filter);
}

QString QtInteraction::saveFileName(const QString& title, const QString& start, const QString& filter)
{
    // The callers ask their own question about an existing file, in the office's words.
    return QFileDialog::getSaveFileName(parentWidget(), title, start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtInteraction::folderName(const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parentWidget(), title, start);
}

void QtInteraction::setBusy(bool busy)
{
    // Each busy call pushes an override cursor and each end pops one, so the calls nest as Qt's
    // cursor stack does.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtInteraction::beginProgress(const QString& caption, const QString& label)
{
    // Over the window that started the work (the splash at start-up), never behind it.
    if (!m_progress)
        m_progress = new TDlgDPDbOnProgress(parentWidget());
    m_progress->setCaption(caption);
    m_progress->setInfo(label);
    m_progress->setPercent(0);
    m_progress->show();
}

void QtInteraction::setProgress(const QString& label, int percent)
{
    // Progress reported without beginProgress is ignored.
    if (!m_progress)
        return;
    m_progress->setInfo(label);
    m_progress->setPercent(percent);
}

void QtInteraction::endProgress()
{
    // Deleting through the QPointer clears it, so a second endProgress or the destructor deletes
    // nothing.
    delete m_progress;
}

void QtInteraction::processEvents()
{
    QCoreApplication::processEvents();
}

bool QtInteraction::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtInteraction::previewReport(const ReportRequest& request)
{
    // Without a previewer the user is told, and false is returned, just as for a report that could
    // not be prepared.
    if (!reportPreviewer) {
        message(QString(), QStringLiteral("L'anteprima di stampa non è disponibile."), Icon::Warning, Ok, Ok);
        return false;
    }
    // The preview only reads: an error that escapes it is told, and the program goes on.
    QString escaped;
    try {
        return reportPreviewer(request);
    } catch (const std::bad_alloc&) {
        escaped = QStringLiteral("Memoria insufficiente per preparare la stampa.");
    } catch (const std::exception& e) {
        // The text of what() is read in the local 8-bit encoding.
        escaped = QString::fromLocal8Bit(e.what());
    } catch (...) {
        escaped = QStringLiteral("Errore imprevisto.");
    }
    message(QString(), escaped, Icon::Error, Ok, Ok);
    return false;
}

} // namespace zol
