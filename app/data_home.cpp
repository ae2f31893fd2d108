#include "app/data_home.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

std::optional<QString> dataHomeFolder(const QString& xdgDataHome, const QString& home) {
    if (QDir::isAbsolutePath(xdgDataHome)) {
        return QDir::cleanPath(xdgDataHome + QStringLiteral("/zarvex"));
    }
    if (QDir::isAbsolutePath(home)) {
        return QDir::cleanPath(home + QStringLiteral("/.local/share/zarvex"));
    }
    return std::nullopt;
}

bool enterDataHome(QString* folder, QString* error) {
    const std::optional<QString> path =
        dataHomeFolder(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    if (!path) {
        *error = QStringLiteral("neither XDG_DATA_HOME nor HOME names an absolute folder");
        return false;
    }
    *folder = *path;
    // Each missing folder on the way is made 0700: the base folder of a user's data is theirs.
    const QStringList parts = path->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString made;
    for (const QString& part : parts) {
        made += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(made);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("%1: %2").arg(made, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (::chdir(QFile::encodeName(*path).constData()) != 0) {
        *error = QStringLiteral("%1: %2").arg(*path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace app
