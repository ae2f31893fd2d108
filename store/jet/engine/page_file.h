#pragma once
// Page I/O on a Jet 4.0 file: the file is a sequence of 4096-byte pages, page N at byte N * 4096.
// A PageFile holds the file open for one operation of the back end and an advisory lock on it
// (shared for reading, exclusive for writing), so two processes never interleave their writes.
// The lock is asked for without blocking and polled within a LockWait: a lock that another
// process never releases costs one bounded wait, never a hang.
//
// A file whose length is not a whole number of pages was cut short while a page was appended;
// `tornTailBytes` says so, and the engine decides whether that tail may be dropped.

#include "store/jet/engine/byte_order.h"
#include "store/lock_wait.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace store::jet {

inline constexpr std::size_t kPageSize = 4096;
using Page = std::array<std::uint8_t, kPageSize>;

// Called before every page write and every sync of any open file, with the file's path and the
// page number (sync: none). Tests of crash safety set it to fail a chosen write (throw) or to
// copy the file as a crash at that moment would leave it. Empty by default.
using WriteObserver = std::function<void(const std::string& path, std::optional<std::uint32_t> page)>;
void setWriteObserver(WriteObserver observer);

enum class OpenMode {
    Read,      // existing file, shared lock
    ReadWrite, // existing file, exclusive lock
    Create,    // new file (fails when the name exists), exclusive lock
};

class PageFile {
public:
    PageFile(const std::string& path, OpenMode mode, const LockWait& lockWait = {});
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Whole pages in the file (a torn tail does not count).
    std::uint32_t pageCount() const { return m_pageCount; }
    std::size_t tornTailBytes() const { return m_tornTail; }
    // Cuts a torn tail off; only for a tail that nothing links (see JetFile).
    void dropTornTail();

    void read(std::uint32_t pageNumber, Page& page) const;
    // Writes a page in place or at the end of the file (pageNumber == pageCount()); writing past
    // the end leaves a hole of zero pages, which nothing links until they are written.
    void write(std::uint32_t pageNumber, const Page& page);
    // Makes every write so far durable before the caller links what it wrote.
    void sync();
    bool writable() const { return m_mode != OpenMode::Read; }
    // What identifies the file's present state: device, inode, size and change time. Equal
    // stamps mean nobody has written the file in between.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t changed = 0; // ns
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    OpenMode m_mode;
    int m_fd = -1;
    std::uint32_t m_pageCount = 0;
    std::size_t m_tornTail = 0;
};

} // namespace store::jet
