#pragma once

#include <QString>
#include <QStringList>

namespace zol {

// Puts a set of table files in the place of the data folder's own so that, however the work is
// interrupted (a failure, a kill, a power cut), the data folder ends up holding either every old
// file or every new one, never a mix.
//
// The new files wait in a staging folder beside the data folder ("dati.ripristino/nuovi"). Once
// they are complete and checked, a marker naming them is written there; from that moment the
// swap counts as decided. Each file of the data folder that is replaced moves to
// "dati.ripristino/precedenti" (with a journal that lay beside it) and the new one takes its
// place. The old files are dropped only when every new file is in place. A swap that fails on
// the way is undone; one that was interrupted is completed by settle(), which the data module
// runs before it opens the archive, and the next restore runs before it starts.
class TableSwap
{
public:
    explicit TableSwap(const QString& dataFolder);

    QString stagingFolder() const { return m_staging; } // with a trailing separator
    QString newFolder() const { return m_staging + QStringLiteral("nuovi/"); }
    QString oldFolder() const { return m_staging + QStringLiteral("precedenti/"); }

    // Removes what an earlier, abandoned restore left in the staging folder and creates it empty.
    // Run settle() first: an interrupted swap must be completed, not thrown away.
    bool prepare(QString* error);

    // Decides the swap: names are file names of the data folder (bare, one per table), each
    // waiting in newFolder().
    bool begin(const QStringList& names, QString* error);

    // Moves the old files out and the new ones in. maxRenames >= 0 stops after that many
    // renames, as an interruption would.
    bool complete(QString* error, int maxRenames = -1);

    // Puts the old files back after a failed complete().
    bool undo(QString* error);

    // Forgets the swap: removes the marker, then the staging folder with the old files.
    bool discard(QString* error);

    // Completes a swap that was interrupted, or throws away a staging folder whose files never
    // began to replace anything. True when the data folder is settled (also when there was
    // nothing to do); otherwise error tells why.
    static bool settle(const QString& dataFolder, QString* error);

private:
    QString markerPath() const { return m_staging + QStringLiteral("RIPRISTINO.INF"); }
    bool readMarker(QStringList* names, QString* error) const;
    bool move(const QString& from, const QString& to, QString* error);

    QString m_data;    // with a trailing separator
    QString m_staging; // with a trailing separator
    QStringList m_names;
    int m_budget = -1;
};

// TableSwap::settle() on the data folder, telling the user when an interrupted restore cannot
// be completed. Run before the archive is opened.
void settleInterruptedRestore(const QString& dataFolder);

} // namespace zol
