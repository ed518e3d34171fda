#pragma once

#include "upgrade/RequestMigration.h"

#include <memory>

namespace zol {

class TdlgComuneManuale;
class Tdm;

// The windows of the migration in the program: the notice TdlgNotifica1 and the chooser
// TdlgComuneManuale, over the window of the moment (the splash at start).
class UpgradeWindows : public MigrationDialogs
{
public:
    explicit UpgradeWindows(Tdm& dm);
    ~UpgradeWindows() override;
    void showNotice() override;
    void createChooser() override;
    void freeChooser() override;
    qlonglong chooseComune(const QString& name, const QList<Comune>& sameName) override;

private:
    Tdm& m_dm;
    std::unique_ptr<TdlgComuneManuale> m_chooser;
};

// installUpgrade() with the program's windows.
void installUpgradeWithWindows(Tdm& dm);

} // namespace zol
