#pragma once

namespace zol {

class Tdm;

// Keeps the archive closed while a maintenance function works on its files (backup, restore,
// repair) and opens it again when the function ends, however it ends (also through an
// exception): the connection and every table are closed on construction and reopened on
// destruction, after any interrupted restore has been settled. A failure to reopen is shown.
class ArchiveClosed
{
public:
    explicit ArchiveClosed(Tdm& dm);
    ~ArchiveClosed();
    ArchiveClosed(const ArchiveClosed&) = delete;
    ArchiveClosed& operator=(const ArchiveClosed&) = delete;

private:
    Tdm& m_dm;
};

} // namespace zol
