#pragma once

#include "upgrade/RequestMigration.h"

#include <functional>

namespace zol {

// The windows of the migration when nobody is there to answer them (zolctl server importa, a
// backup of an older version restored into the server archive): the notice is a line, and a
// municipality name that the upgrade cannot resolve by itself is left without a municipality, as
// when the chooser is closed in the program. Each line goes to say.
class UnattendedMigrationDialogs : public MigrationDialogs
{
public:
    explicit UnattendedMigrationDialogs(std::function<void(const QString& line)> say) : m_say(std::move(say)) {}
    void showNotice() override;
    qlonglong chooseComune(const QString& name, const QList<Comune>& sameName) override;

private:
    std::function<void(const QString& line)> m_say;
};

} // namespace zol
