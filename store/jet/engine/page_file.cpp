#include "store/jet/engine/page_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace store::jet {

namespace {

[[noreturn]] void throwIo(const std::string& what, const std::string& path) {
    throw JetError(JetErrorKind::Io, what + " " + path + ": " + std::strerror(errno));
}

// Jet files end at 2 GB (a page number has 24 bits in a row pointer, and the usage maps reach
// about 2 GB); a larger file is not ours.
constexpr std::uint64_t kMaxFileBytes = 0x7FFFF000ULL;

WriteObserver& writeObserver() {
    static WriteObserver observer;
    return observer;
}

} // namespace

void setWriteObserver(WriteObserver observer) {
    writeObserver() = std::move(observer);
}

PageFile::PageFile(const std::string& path, OpenMode mode, const LockWait& lockWait)
    : m_path(path), m_mode(mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::Create:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        throwIo("cannot open", path);
    }
    const int lockMode = (mode == OpenMode::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto waitStart = std::chrono::steady_clock::now();
    while (::flock(m_fd, lockMode) != 0) {
        const int saved = errno;
        if (saved == EINTR) {
            continue;
        }
        if (saved == EWOULDBLOCK && lockWait.mayWaitMore(std::chrono::steady_clock::now() - waitStart)) {
            std::this_thread::sleep_for(LockWait::kStep);
            continue;
        }
        lockWait.doneWaiting();
        ::close(m_fd);
        if (saved == EWOULDBLOCK) {
            throw JetError(JetErrorKind::Io, "cannot lock " + path + ": " + kLockedReason);
        }
        errno = saved;
        throwIo("cannot lock", path);
    }
    lockWait.doneWaiting();
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
        throwIo("cannot stat", path);
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(m_fd);
        throw JetError(JetErrorKind::NotJet, path + " is not a regular file of Jet size");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    m_pageCount = static_cast<std::uint32_t>(size / kPageSize);
    m_tornTail = static_cast<std::size_t>(size % kPageSize);
}

PageFile::~PageFile() {
    if (m_fd >= 0) {
        ::close(m_fd); // closing releases the lock
    }
}

void PageFile::dropTornTail() {
    if (m_tornTail == 0) {
        return;
    }
    if (::ftruncate(m_fd, static_cast<off_t>(m_pageCount) * static_cast<off_t>(kPageSize)) != 0) {
        throwIo("cannot truncate", m_path);
    }
    m_tornTail = 0;
}

void PageFile::read(std::uint32_t pageNumber, Page& page) const {
    if (pageNumber >= m_pageCount) {
        throw JetError(JetErrorKind::Corrupt,
                       "page " + std::to_string(pageNumber) + " lies past the end of " + m_path);
    }
    std::size_t done = 0;
    const off_t base = static_cast<off_t>(pageNumber) * static_cast<off_t>(kPageSize);
    while (done < kPageSize) {
        const ssize_t n =
            ::pread(m_fd, page.data() + done, kPageSize - done, base + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throwIo("cannot read", m_path);
        }
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::write(std::uint32_t pageNumber, const Page& page) {
    if (!writable()) {
        throw JetError(JetErrorKind::Io, "write to " + m_path + " opened for reading");
    }
    if (static_cast<std::uint64_t>(pageNumber + 1) * kPageSize > kMaxFileBytes) {
        throw JetError(JetErrorKind::Refused, m_path + " has reached the 2 GB limit of a Jet file");
    }
    if (writeObserver()) {
        writeObserver()(m_path, pageNumber);
    }
    std::size_t done = 0;
    const off_t base = static_cast<off_t>(pageNumber) * static_cast<off_t>(kPageSize);
    while (done < kPageSize) {
        const ssize_t n =
            ::pwrite(m_fd, page.data() + done, kPageSize - done, base + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throwIo("cannot write", m_path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (pageNumber >= m_pageCount) {
        m_pageCount = pageNumber + 1;
    }
}

PageFile::Stamp PageFile::stamp() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        throwIo("cannot stat", m_path);
    }
    Stamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

void PageFile::sync() {
    if (writeObserver()) {
        writeObserver()(m_path, std::nullopt);
    }
    if (::fdatasync(m_fd) != 0) {
        throwIo("cannot sync", m_path);
    }
}

} // namespace store::jet
