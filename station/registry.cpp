#include "station/registry.h"

#include "station/settings_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace station {

const QString Registry::kOrganisation = QStringLiteral("Tollaris Software");

namespace {

std::unique_ptr<QSettings> fileKey(const QString& sAppName) {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, Registry::kOrganisation,
                                       sAppName);
}

// What stands at `path`, without opening it: a FIFO would hold up whoever opens it until a writer
// comes, a device could be anything.
QString notASettingsFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {}; // missing or unreachable: the open says why
    }
    if (S_ISDIR(info.st_mode)) {
        return QStringLiteral("is a folder");
    }
    if (S_ISFIFO(info.st_mode)) {
        return QStringLiteral("is a FIFO, not a regular file");
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return QStringLiteral("is a device, not a regular file");
    }
    if (S_ISSOCK(info.st_mode)) {
        return QStringLiteral("is a socket, not a regular file");
    }
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("is not a regular file");
    }
    if (info.st_size > kMaxSettingsFileBytes) {
        return QStringLiteral("is %1 bytes, more than a settings file may hold (%2)")
            .arg(qint64(info.st_size))
            .arg(kMaxSettingsFileBytes);
    }
    return {};
}

// Whether the settings file may be handed to QSettings: it is absent or a regular file of a
// bounded size.
bool safeToOpen(const QString& sAppName) {
    return Registry::openProblem(sAppName).isEmpty();
}

// The stored value of `name`, or an invalid variant when the file is unreadable or the value absent.
QVariant queryValue(const QString& sAppName, const QString& name) {
    if (!safeToOpen(sAppName)) {
        return {};
    }
    const auto key = fileKey(sAppName);
    if (key->status() != QSettings::NoError) {
        return {};
    }
    return key->value(name);
}

bool storeValue(const QString& sAppName, const QString& name, const QVariant& value) {
    if (!safeToOpen(sAppName)) {
        return false;
    }
    const auto key = fileKey(sAppName);
    if (key->status() != QSettings::NoError || !key->isWritable()) {
        return false;
    }
    key->setValue(name, value);
    key->sync();
    return key->status() == QSettings::NoError;
}

} // namespace

std::int32_t Registry::ReadSetting(const QString& sAppName, const QString& name, std::int32_t def) {
    const QVariant value = queryValue(sAppName, name);
    if (value.typeId() == QMetaType::Int) {
        return value.toInt();
    }
    if (value.typeId() != QMetaType::QString) {
        return def;
    }
    // The INI file holds numbers as decimal text; anything else (a word, a fraction, a number
    // beyond 32 bits) is a malformed value.
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        return def;
    }
    return static_cast<std::int32_t>(number);
}

QString Registry::ReadSetting(const QString& sAppName, const QString& name, const QString& def) {
    const QVariant value = queryValue(sAppName, name);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        return def;
    }
    QString text = value.toString();
    // A text written with its terminating NUL reads back like one written without it.
    if (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return text.isEmpty() ? def : text;
}

bool Registry::WriteSetting(const QString& sAppName, const QString& name, std::int32_t value) {
    return storeValue(sAppName, name, QVariant(static_cast<int>(value)));
}

bool Registry::WriteSetting(const QString& sAppName, const QString& name, double value) {
    // std::nearbyint rounds halves to the even integer in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    return WriteSetting(sAppName, name, static_cast<std::int32_t>(rounded));
}

bool Registry::WriteSetting(const QString& sAppName, const QString& name, const QString& value) {
    return storeValue(sAppName, name, QVariant(value));
}

QString Registry::fileName(const QString& sAppName) {
    // QSettings reads its files as it is made, so the name is asked of one for a key no file holds
    // ("<config>/<probe>/<probe>.ini"): the settings file itself is not opened.
    const QString probe = QStringLiteral("zarvex-settings-path-probe");
    const QString probeFile = QSettings(QSettings::IniFormat, QSettings::UserScope, probe, probe).fileName();
    const QString folder = probeFile.left(probeFile.size() - (2 * probe.size() + 5));
    return folder + kOrganisation + QLatin1Char('/') + sAppName + QStringLiteral(".ini");
}

QString Registry::openProblem(const QString& sAppName) {
    return notASettingsFile(fileName(sAppName));
}

std::unique_ptr<QSettings> Registry::openKey(const QString& sAppName, QString* refused) {
    if (QString why = openProblem(sAppName); !why.isEmpty()) {
        if (refused != nullptr) {
            *refused = std::move(why);
        }
        // No file name: QSettings reads nothing and refuses every write.
        return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    }
    return fileKey(sAppName);
}

QString Registry::fileProblem(const QString& sAppName) {
    const QString path = fileName(sAppName);
    if (const QString what = notASettingsFile(path); !what.isEmpty()) {
        return what;
    }
    // Non-blocking, should a FIFO have taken the file's place since.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int number = errno;
        const QString why = QString::fromLocal8Bit(std::strerror(number));
        return number == ENOENT ? QStringLiteral("does not exist (%1)").arg(why)
                                : QStringLiteral("cannot be read (%1)").arg(why);
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) {
        return QStringLiteral("is not a regular file");
    }
    if (fileKey(sAppName)->status() == QSettings::FormatError) {
        return QStringLiteral("is not a settings file that can be read");
    }
    return {};
}

std::optional<QString> Registry::storedText(const QString& sAppName, const QString& name) {
    const QVariant value = queryValue(sAppName, name);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

} // namespace station
