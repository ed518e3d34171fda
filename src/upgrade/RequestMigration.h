#pragma once

#include "archive/Comuni.h"

#include <QHash>
#include <QList>
#include <QString>

namespace zol {

class Tdm;

// The windows the migration shows: the notice before it starts and the chooser of a
// municipality for a typed name. The program shows TdlgNotifica1 and TdlgComuneManuale
// (upgrade/forms); the tests and the benchmark answer in their own way.
class MigrationDialogs
{
public:
    virtual ~MigrationDialogs() = default;
    // The notice "Notifica di Aggiornamento", modal; the migration goes on however it is closed.
    virtual void showNotice() = 0;
    // The chooser exists from the start of the walk to its end.
    virtual void createChooser() {}
    virtual void freeChooser() {}
    // Asks which municipality a typed name stands for. sameName: the municipalities that share
    // exactly that name (SAMONE in Trentino and in Piedmont); empty for a name not found. The
    // COMUNI.ID chosen, or 0 when the chooser was closed without a choice.
    virtual qlonglong chooseComune(const QString& name, const QList<Comune>& sameName) = 0;
};

// Turns a municipality name typed in an older version into a COMUNI.ID (ResolveComune). A name
// that one municipality bears, in any letter case and without the blanks around it, is that
// municipality; a name that no municipality bears, or that several bear, is asked of the user
// once per migration (mtRicorda remembers the answers, in any letter case); a blank name is 0.
class ComuneResolver
{
public:
    ComuneResolver(Tdm& dm, MigrationDialogs& dialogs);
    // Reads COMUNI; false (with the reason) when it cannot be read.
    bool load(QString* error);
    qlonglong ResolveComune(const QString& name);
    int questionsAsked() const { return m_asked; }

private:
    static QString keyOf(const QString& name);
    Tdm& m_dm;
    MigrationDialogs& m_dialogs;
    QHash<QString, QList<Comune>> m_byName; // COMUNI by upper-case name
    QHash<QString, qlonglong> m_remembered; // mtRicorda, by upper-case name
    int m_asked = 0;
};

// Carries the cadastral unit, professional and company that requests of the oldest layout held in
// their own columns into CATASTO, MDPROF and MDIMPR (and the applicant into BENEFICIARI), and
// resolves the typed municipality names of the registries into COMUNI ids, when DENUNCE is at
// exactly 1.0. Shows the notice, then works inside one transaction with a progress window; the
// requests carried bear PADRE 9999. The stamp of DENUNCE goes to 1.1 in the same transaction,
// so that a kill at any point leaves either nothing done or everything. True when it ran to the
// end; on a failure the user is told, everything is rolled back and it runs again at the next
// start. Opens the tables and closes them again.
bool MigrateRequestLayout(Tdm& dm, MigrationDialogs& dialogs);

// Texts of the migration, as the user sees them.
namespace MigrationText {
inline const QString kFailed =
    QStringLiteral("Si è avuto un problema in fase di aggiornamento. L'operazione è stata annullata");
inline const QString kProgressCaption = QStringLiteral("Aggiornamento dell'archivio");
inline const QString kSaving = QStringLiteral("Registrazione dei dati aggiornati...");
// "Richieste aggiornate: %1 di %2"
QString requestsDone(int done, int total);
QString registryDone(const QString& table, int done, int total);
} // namespace MigrationText

} // namespace zol
