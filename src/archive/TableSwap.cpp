/*
 * Carries out the file moves that make a table swap all-or-nothing. prepare() empties the staging
 * folder and recreates its two subfolders; begin() checks the staged files and writes the marker
 * that decides the swap; complete() moves each old file (and its journal) aside and the new one
 * in; undo() reverses those moves, last name first; discard() drops the marker, then the staging
 * folder. Every rename goes through move(), which counts it against m_budget so that complete()
 * can stop midway as an interruption would. settle() builds a fresh TableSwap for the folder and,
 * from the marker alone, either finishes the swap or throws the staging away.
 */
#include "archive/TableSwap.h"

#include "archive/Platform.h"
#include "archive/Schema.h"
#include "interaction/Interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zol {

namespace {

// First line of every marker; readMarker() refuses a file whose first line differs, so a foreign
// file is never taken for a decided swap.
const char* const kMarkerHeading = "ZOL ripristino dell'archivio: tabelle da sostituire";

// Turns native separators into '/' and ensures exactly one trailing '/', so paths can be built by
// concatenation: "C:\dati" gives "C:/dati/".
QString withSlash(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A name the marker may hold: the bare file name of one of the archive's tables.
bool isTableFileName(const QString& name)
{
    // A separator or drive colon is refused outright, so no marker line can make a move reach
    // outside the data and staging folders.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    for (const TableDef& t : Schema::tables())
        if (name.compare(t.fileName(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The journal lies beside its table file under the same name plus "-journal", and moves with it.
QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

} // namespace

// cleanPath drops the trailing '/' before the suffix: "/x/dati/" becomes "/x/dati" and then
// "/x/dati.ripristino/".
TableSwap::TableSwap(const QString& dataFolder)
    : m_data(withSlash(QFileInfo(dataFolder).absoluteFilePath())),
      // Beside the data folder, never inside it: "…/dati" gives "…/dati.ripristino".
      m_staging(withSlash(QDir::cleanPath(m_data) + QStringLiteral(".ripristino")))
{
}

// m_budget below zero means no limit; a positive budget counts down; at zero the move is refused
// with an empty error, as if the process had stopped. With maxRenames 2, the third move fails.
bool TableSwap::move(const QString& from, const QString& to, QString* error)
{
    if (m_budget == 0) {
        error->clear();
        return false;
    }
    if (m_budget > 0)
        --m_budget;
    QString why;
    if (platform::replaceFile(from, to, &why))
        return true;
    *error = QStringLiteral("impossibile spostare %1 in %2 (%3)")
                 .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), why);
    return false;
}

bool TableSwap::prepare(QString* error)
{
    // The marker goes first, so a later settle() cannot take a half-built staging folder for a
    // decided swap.
    QFile::remove(markerPath());
    QDir staging(m_staging);
    if (staging.exists() && !staging.removeRecursively()) {
        *error = QStringLiteral("impossibile svuotare la cartella %1").arg(QDir::toNativeSeparators(m_staging));
        return false;
    }
    if (!QDir().mkpath(newFolder()) || !QDir().mkpath(oldFolder())) {
        *error = QStringLiteral("impossibile creare la cartella %1").arg(QDir::toNativeSeparators(m_staging));
        return false;
    }
    return true;
}

bool TableSwap::begin(const QStringList& names, QString* error)
{
    // Every name is checked before anything is written: one missing staged file leaves no marker,
    // and nothing is decided.
    for (const QString& n : names) {
        if (!isTableFileName(n) || !QFileInfo(newFolder() + n).isFile()) {
            *error = QStringLiteral("la tabella %1 non è pronta per la sostituzione").arg(n);
            return false;
        }
    }
    m_names = names;
    // Written whole under another name, then renamed: the marker is either complete or absent.
    const QString pending = markerPath() + QStringLiteral(".nuovo");
    QSaveFile f(pending);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    f.write(QByteArray(kMarkerHeading) + "\n");
    for (const QString& n : names)
        f.write(n.toUtf8() + "\n");
    QString why;
    // The error text prefers the rename's reason; when the save itself failed, why is empty and
    // the save file's own error is shown.
    if (!f.commit() || !platform::replaceFile(pending, markerPath(), &why)) {
        *error = QStringLiteral("impossibile scrivere %1 (%2)")
                     .arg(QDir::toNativeSeparators(markerPath()), why.isEmpty() ? f.errorString() : why);
        QFile::remove(pending);
        return false;
    }
    return true;
}

bool TableSwap::readMarker(QStringList* names, QString* error) const
{
    QFile f(markerPath());
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // Marker lines end in '\n', so the last element is empty and is skipped below; trimmed() also
    // drops a '\r'.
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kMarkerHeading) {
        *error = QStringLiteral("il file %1 non è leggibile").arg(QDir::toNativeSeparators(markerPath()));
        return false;
    }
    names->clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QString n = QString::fromUtf8(lines.at(i)).trimmed();
        if (n.isEmpty())
            continue;
        if (!isTableFileName(n)) {
            *error = QStringLiteral("il file %1 nomina \"%2\", che non è una tabella dell'archivio")
                         .arg(QDir::toNativeSeparators(markerPath()), n);
            return false;
        }
        names->append(n);
    }
    return true;
}

bool TableSwap::complete(QString* error, int maxRenames)
{
    m_budget = maxRenames;
    for (const QString& n : std::as_const(m_names)) {
        const QString live = m_data + n;
        const QString old = oldFolder() + n;
        const QString fresh = newFolder() + n;
        if (!QFileInfo::exists(fresh))
            continue; // already in place
        // A table absent from the data folder simply receives the new file. With maxRenames 1,
        // live moves to old and then the next move fails, leaving that table absent until settle()
        // or undo().
        if (QFileInfo::exists(live)) {
            if (QFileInfo::exists(old)) {
                // Never arises from this class's own steps: the file in place may be the only copy.
                *error = QStringLiteral("stato incoerente della tabella %1").arg(n);
                return false;
            }
            if (!move(live, old, error))
                return false;
        }
        // A journal of the old file must not be played back onto the new one.
        if (QFileInfo::exists(journalOf(live)) && !move(journalOf(live), journalOf(old), error))
            return false;
        if (!move(fresh, live, error))
            return false;
    }
    // Back to unlimited, so that undo() or later moves are never cut short.
    m_budget = -1;
    return true;
}

bool TableSwap::undo(QString* error)
{
    m_budget = -1;
    bool ok = true;
    for (auto it = m_names.crbegin(); it != m_names.crend(); ++it) {
        const QString live = m_data + *it;
        const QString old = oldFolder() + *it;
        const QString fresh = newFolder() + *it;
        // A new file in place goes back to the staging folder; the old one returns to its place.
        if (!QFileInfo::exists(fresh) && QFileInfo::exists(live) && !move(live, fresh, error)) {
            ok = false;
            continue;
        }
        if (QFileInfo::exists(old) && !QFileInfo::exists(live) && !move(old, live, error))
            ok = false;
        if (QFileInfo::exists(journalOf(old)) && !QFileInfo::exists(journalOf(live)) &&
            !move(journalOf(old), journalOf(live), error))
            ok = false;
    }
    // ok is false if any move failed; error holds the reason of the last failure.
    return ok;
}

bool TableSwap::discard(QString* error)
{
    // Marker before folder: if removing the folder stops halfway, no marker remains and the next
    // settle() only discards again.
    if (QFileInfo::exists(markerPath()) && !QFile::remove(markerPath())) {
        *error = QStringLiteral("impossibile eliminare %1").arg(QDir::toNativeSeparators(markerPath()));
        return false;
    }
    QDir staging(m_staging);
    if (staging.exists() && !staging.removeRecursively()) {
        *error = QStringLiteral("impossibile eliminare la cartella %1").arg(QDir::toNativeSeparators(m_staging));
        return false;
    }
    return true;
}

bool TableSwap::settle(const QString& dataFolder, QString* error)
{
    TableSwap swap(dataFolder);
    if (!QFileInfo(swap.m_staging).isDir())
        return true;
    if (!QFileInfo::exists(swap.markerPath()))
        return swap.discard(error); // the old files were never touched
    // On failure the marker and staging folder stay, so the next settle() retries the completion.
    if (!swap.readMarker(&swap.m_names, error) || !swap.complete(error))
        return false;
    return swap.discard(error);
}

void settleInterruptedRestore(const QString& dataFolder)
{
    QString error;
    // Only reports the failure; the caller carries on either way.
    if (!TableSwap::settle(dataFolder, &error))
        ui().error(
            QStringLiteral("Il ripristino dell'archivio rimasto interrotto non è stato completato: %1.").arg(error));
}

} // namespace zol
