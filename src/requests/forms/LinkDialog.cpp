/*
 * Builds the frame shared by the item dialogs and runs their search and save flow, leaving the
 * parts specific to each link to pure virtual hooks. Enter in the search field runs autosearch: it
 * checks the length, looks up the registry, calls createEntry when nothing is found, then calls
 * takeEntry and showLink. The find button calls chooseFromList and then the same two hooks.
 * "Salva" calls storePending and then problems, and accepts only when both pass. A subclass must
 * fill fieldsGrid() and then call finishLayout().
 */
#include "requests/forms/LinkDialog.h"

#include "archive/Tdm.h"
#include "forms/FormLayout.h"
#include "forms/Keyboard.h"
#include "forms/UpperCaseEdit.h"
#include "interaction/Interaction.h"
#include "requests/forms/RequestFormKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zol {

LinkDialog::LinkDialog(Tdm& dm, Table& link, QuickSearchKind kind, const Texts& texts, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_link(link), m_kind(kind)
{
    setObjectName(texts.objectName);
    setWindowTitle(texts.caption);
    setModal(true);

    auto* heading = new QLabel(texts.heading);
    heading->setObjectName(QStringLiteral("lTitolo"));
    QFont bold = heading->font();
    bold.setBold(true);
    // The heading font is 15% larger than the label's own font.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);

    m_search = new UpperCaseEdit(texts.searchLength);
    m_search->setObjectName(texts.searchName);
    const QFontMetrics fm(font());
    // The field gets room for the length plus two widths of "M"; for example, 16 characters give
    // 18 M widths.
    m_search->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("M")) * (texts.searchLength + 2));
    auto* note = new QLabel(QStringLiteral("INVIO per la ricerca automatica"));
    note->setObjectName(QStringLiteral("lNotaRicerca"));
    QFont small = note->font();
    small.setItalic(true);
    note->setFont(small);
    m_find = new QPushButton(texts.findText);
    m_find->setObjectName(texts.findName);
    connect(m_find, &QPushButton::clicked, this, [this] { findClick(); });
    onEnter(m_search, [this] {
        // Focus moves on only when the search succeeded and finishLayout has set a target.
        if (autosearch() && m_afterSearch)
            m_afterSearch->setFocus(Qt::TabFocusReason);
    });

    auto* searchRow = new QGridLayout;
    searchRow->addWidget(fieldLabel(texts.searchLabel, m_search), 0, 0);
    searchRow->addWidget(m_search, 0, 1);
    searchRow->addWidget(m_find, 0, 2);
    searchRow->addWidget(note, 1, 1, 1, 2);
    searchRow->setColumnStretch(3, 1);

    m_fields = new QGridLayout;
    m_fields->setVerticalSpacing(4);

    bSalva = new QPushButton(QStringLiteral("&Salva"));
    bSalva->setObjectName(QStringLiteral("AdvGlowButton1"));
    bAnnulla = new QPushButton(QStringLiteral("A&nnulla"));
    bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
    for (QPushButton* b : {bSalva, bAnnulla})
        b->setMinimumWidth(100);
    connect(bSalva, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSalva);
    buttons->addWidget(bAnnulla);

    auto* top = new QVBoxLayout(this);
    top->addWidget(heading);
    top->addSpacing(6);
    top->addLayout(searchRow);
    top->addSpacing(6);
    top->addLayout(m_fields);
    top->addStretch();
    top->addSpacing(8);
    top->addLayout(buttons);
    setMinimumWidth(560);

    setDefaultButton(bSalva);
    setEnterMovesOn(this);
}

void LinkDialog::finishLayout(QWidget* firstFieldAfterSearch)
{
    m_afterSearch = firstFieldAfterSearch;
    setTabOrder(m_search, m_find);
    // The tab order runs from the search field to the find button and then to the subclass's first
    // field.
    setTabOrder(m_find, firstFieldAfterSearch);
}

void LinkDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show started by the program resets the dialog. A spontaneous show from the window
    // system, such as restoring a minimized window, keeps what is on screen.
    if (!event->spontaneous())
        FormShow();
}

void LinkDialog::FormShow()
{
    // The search field is emptied and the link shown again each time the dialog is opened for a
    // link.
    m_search->clear();
    showLink();
    m_search->setFocus(Qt::OtherFocusReason);
}

bool LinkDialog::autosearch()
{
    const QString typed = m_search->text();
    if (!quickSearchLengthAccepted(m_kind, typed)) {
        // A code of a wrong length leaves the link unchanged; the warning uses the dialog's title.
        ui().warning(quickSearchInvalidMessage(m_kind), windowTitle());
        m_search->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The code without the blanks around it: a blank typed by mistake must neither hide the
    // entry nor become part of a new one.
    const QString code = typed.trimmed();
    const RegistryMatch found = findRegistryEntry(m_dm, m_kind, code);
    if (!found.error.isEmpty()) {
        // An archive error is shown and the link is left unchanged.
        ui().error(found.error, windowTitle());
        return false;
    }
    qlonglong id = found.id;
    qlonglong idComune = found.idComune;
    if (!found.found) {
        // If nothing is found, the entry is created through the registry's editor; for a company,
        // createEntry also fills idComune.
        id = createEntry(code, &idComune);
        // A result of 0 or less means the creation was abandoned: no message is shown, and focus
        // goes back to the search field.
        if (id <= 0) {
            m_search->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // takeEntry runs before showLink so that the fields shown belong to the new entry.
    takeEntry(id, idComune);
    showLink();
    return true;
}

void LinkDialog::findClick()
{
    qlonglong idComune = 0;
    const qlonglong id = chooseFromList(&idComune);
    // A result of 0 means the list was cancelled, and the link stays as it was.
    if (id > 0) {
        takeEntry(id, idComune);
        showLink();
    }
}

void LinkDialog::AdvGlowButton1Click()
{
    // When storePending refuses, it has already shown its reason, so nothing more is said here.
    if (!storePending())
        return;
    const QStringList lines = problems();
    if (!lines.isEmpty()) {
        // When there are problems, they are listed and the dialog stays open for corrections.
        showProblems(QStringLiteral("Sono stati rilevati i seguenti problemi:"), lines, windowTitle());
        return;
    }
    // Accepting only closes the dialog; the row is posted or discarded by the request editor.
    QDialog::accept();
}

void LinkDialog::reject()
{
    // If the user declines to leave, the dialog stays open and the row is kept.
    if (asksBeforeLeaving() && !confirmLeaveWithoutSaving())
        return;
    QDialog::reject();
}

} // namespace zol
