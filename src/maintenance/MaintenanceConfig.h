#pragma once

#include <QString>

// The addresses of the maker's services, in one place: the release information file that the
// update check reads, and the support desk that "Scrivici" writes to.
namespace zol::config {

// The program's version, as the update check compares it and the support message quotes it.
inline QString programVersion()
{
    return QStringLiteral(ZOL_VERSION);
}

// The release information file on the update server (format: see UpdateCheck.h). An https
// address: the file names the setup and its SHA-256, so it must come from the maker unaltered.
// The domains below are reserved placeholders (".example" never resolves) until the maker's own
// server and mailbox are set here.
inline QString updateInfoUrl()
{
    return QStringLiteral("https://aggiornamenti.zol.example/zol/release.inf");
}

// The support desk.
inline QString supportAddress()
{
    return QStringLiteral("assistenza@zol.example");
}
inline QString supportName()
{
    return QStringLiteral("Assistenza ZOL");
}

} // namespace zol::config
