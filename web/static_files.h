#pragma once
// StaticFiles: the web pages, served from the program's own resources. The contract for the pages:
//
//   - every page file under web/pages/ in the source tree (.html .css .js .mjs .json .svg .png
//     .ico .woff2 .txt; not under web/pages/tools/) is built into the program under the resource
//     prefix ":/web/" (web/pages/js/app.js is ":/web/js/app.js"), and so is anything else a build
//     step adds under that prefix; each is served at the same path ("/js/app.js"); "/" serves
//     ":/web/index.html";
//   - a path that names no file and whose last part has no dot ("/search", "/aircraft/N842UA",
//     "/map", "/stats", "/alerts", "/login") is a page route: it is answered with index.html,
//     and the page's own code reads location.pathname; a missing file with a dot is a 404;
//   - "/lib/leaflet/..." and "/lib/chart.js/..." not found among the resources are served from
//     the libraries Debian ships under /usr/share/javascript (only these two);
//   - every answer carries a strict Content-Security-Policy: scripts, styles, images, fonts and
//     connections from this server only (plus data: images, the live socket, and the images of
//     the one map tile origin when WebMapTiles names one), no inline scripts or event handlers, no
//     frames; and X-Content-Type-Options: nosniff;
//   - the content type follows the file's extension (.html .js .mjs .css .json .svg .png .ico
//     .woff2 .txt .map); others are application/octet-stream.
//
// Pages need no login to load (the login page is one of them); everything they fetch from /api
// does.

#include "web/http_adapter.h"

#include <QString>

namespace web {

class StaticFiles {
public:
    // `root` is the resource folder (":/web"); `libraries` the folder of Debian's JavaScript
    // libraries (/usr/share/javascript).
    explicit StaticFiles(QString root = QStringLiteral(":/web"),
                         QString libraries = QStringLiteral("/usr/share/javascript"));

    // The answer for a GET or HEAD of `path` outside /api.
    [[nodiscard]] HttpResponse serve(const QString& path) const;

    // Lets the pages load images (map tiles) from this origin as well ("https://tiles.example",
    // as parseMapTiles gives it; "" : none).
    void setTileOrigin(const QString& origin);
    [[nodiscard]] const QByteArray& contentSecurityPolicy() const { return m_policy; }

    // Adds the headers every page answer carries.
    void addPageHeaders(HttpResponse& response) const;

private:
    [[nodiscard]] HttpResponse file(const QString& fileName, bool cacheable) const;

    QString m_root;
    QString m_libraries;
    QByteArray m_policy;
};

} // namespace web
