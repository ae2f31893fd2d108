#pragma once
// Makes a file or folder unwritable for this process, root included. The tests run as root in CI,
// where permission bits stop nothing: read-only then means the file system's immutable
// attribute, which binds root too (a test skips where the file system or the process cannot set
// it).

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace e2e {

// Makes a file or folder unwritable for this process, root included: the immutable attribute when
// running as root, the permission bits otherwise. Undone when the guard goes.
class WriteProtection {
public:
    WriteProtection() = default;
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;
    ~WriteProtection() { undo(); }

    bool apply(const QString& path, QString* why) {
        m_path = path;
        if (geteuid() != 0) {
            m_permissions = QFile::permissions(path);
            m_applied = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            *why = QStringLiteral("cannot take write permission from %1").arg(path);
            return m_applied;
        }
        m_applied = setImmutable(true, why);
        return m_applied;
    }

    void undo() {
        if (!m_applied) {
            return;
        }
        m_applied = false;
        if (geteuid() != 0) {
            QFile::setPermissions(m_path, m_permissions);
        } else {
            QString ignored;
            setImmutable(false, &ignored);
        }
    }

private:
    bool setImmutable(bool on, QString* why) {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *why = QStringLiteral("open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok) {
            *why = QStringLiteral("running as root, and the immutable attribute cannot be set on %1 (%2), so "
                                  "nothing can make it read-only for this process")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_applied = false;
};

} // namespace e2e
