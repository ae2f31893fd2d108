/*
 * Checks that the page document and the map-layer file are both among the compiled-in resources.
 */
#include "web/pages/web_pages.h"

#include <QFile>

namespace web::pages {

bool present() {
    return QFile::exists(QString::fromLatin1(kDocument)) && QFile::exists(QString::fromLatin1(kMapLayers));
}

} // namespace web::pages
