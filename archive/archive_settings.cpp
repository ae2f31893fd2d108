#include "archive/archive_settings.h"

#include <QSettings>

namespace archive {

ArchiveSettings readArchiveSettings(QSettings& settings) {
    static_cast<void>(settings);
    return {};
}

} // namespace archive
