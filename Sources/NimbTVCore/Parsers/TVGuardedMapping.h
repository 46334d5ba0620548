#pragma once
// TVGuardedMapping: a regular file mapped read-only, read in place by several
// threads at once, that survives being cut short by another process meanwhile.
//
// A plain mapping ends the process with SIGBUS when a reader reaches a page
// past the file's new end. Here a process-wide SIGBUS handler (installed once,
// handing every other fault on to the handler that was there before) looks up
// the faulting address among the live guarded mappings; when it is theirs, the
// pages from the fault to the mapping's end are replaced by zero pages, the
// mapping is marked cut, and the reader goes on. A reader of a cut mapping has
// read zeros where the file's end went: the caller checks wasCut() after the
// readers are done and reads the file again some other way.
//
// Mapping a file that is already in the page cache costs page-table entries
// only; reading it whole into fresh memory costs a copy and a zero-filled page
// per 4 KiB, which for a large playlist is more than the parse itself.
//
// Threading: construct and destroy on one thread; bytes() may be read from any
// thread while the object lives. Readers must be done before destruction.
// Ownership: owns the mapping; at most 64 guarded mappings live at once (a
// 65th is not mapped and reports !isOpen()).
// Error contract: !isOpen() for anything that is not a regular file or cannot
// be mapped; nothing throws.

#include <QString>

#include <string_view>

class TVGuardedMapping
{
public:
    explicit TVGuardedMapping(const QString &path);
    ~TVGuardedMapping();
    TVGuardedMapping(const TVGuardedMapping &) = delete;
    TVGuardedMapping &operator=(const TVGuardedMapping &) = delete;

    bool isOpen() const { return m_open; }
    std::string_view bytes() const { return std::string_view(m_data ? m_data : "", m_size); }
    // True once a reader met the file's new end: what was read is not the file.
    bool wasCut() const;

private:
    const char *m_data = nullptr;
    size_t m_size = 0;
    int m_slot = -1;
    bool m_open = false;
};
