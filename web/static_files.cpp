/*
 * Answers requests outside the API with files from the resource folder. For two library prefixes
 * it falls back to the system library folder, and for names without a dot it falls back to
 * index.html. serve chooses the file, file reads it and sets type and caching, and addPageHeaders
 * puts the security headers on every answer, 404s included. The policy string is built in the
 * constructor and rebuilt by setTileOrigin.
 */
#include "web/static_files.h"

#include <QFile>
#include <QFileInfo>

namespace web {

namespace {

// Files larger than 16 MiB are answered as missing rather than read into memory.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

QByteArray contentType(const QString& fileName) {
    // The suffix is lowercased, so "LOGO.PNG" gets image/png.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    struct Type {
        const char* suffix;
        const char* type;
    };
    static constexpr Type kTypes[] = {
        {"html", "text/html; charset=utf-8"},  {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},          {"svg", "image/svg+xml"},
        {"png", "image/png"},                  {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},               {"txt", "text/plain; charset=utf-8"},
        {"map", "application/json"},
    };
    for (const Type& type : kTypes) {
        if (suffix == QLatin1String(type.suffix)) {
            return type.type;
        }
    }
    return "application/octet-stream";
}

// Only plain path parts: no "..", ".", empty parts or backslashes.
bool safePath(const QString& path) {
    if (!path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)) || path.size() > 1024) {
        return false;
    }
    const QStringList parts = path.mid(1).split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // An empty part is allowed only as the last one, for a trailing slash: "/" and "/js/"
        // pass, but "/js//app.js" does not.
        if (part == QStringLiteral("..") || part == QStringLiteral(".") || (part.isEmpty() && i + 1 < parts.size())) {
            return false;
        }
    }
    return true;
}

QByteArray policy(const QString& tileOrigin) {
    QByteArray images = "img-src 'self' data:";
    if (!tileOrigin.isEmpty()) {
        // The origin is added to img-src only; scripts, styles and connections stay limited to
        // this server.
        images += ' ' + tileOrigin.toLatin1();
    }
    return "default-src 'none'; script-src 'self'; style-src 'self'; " + images +
           "; font-src 'self'; connect-src 'self' ws: wss:; manifest-src 'self'; base-uri 'none'; "
           "form-action 'self'; frame-ancestors 'none'";
}

} // namespace

StaticFiles::StaticFiles(QString root, QString libraries)
    : m_root(std::move(root)), m_libraries(std::move(libraries)), m_policy(policy({})) {}

void StaticFiles::setTileOrigin(const QString& origin) {
    m_policy = policy(origin);
}

void StaticFiles::addPageHeaders(HttpResponse& response) const {
    response.headers.emplace_back("Content-Security-Policy", m_policy);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    response.headers.emplace_back("X-Frame-Options", "DENY");
}

HttpResponse StaticFiles::file(const QString& fileName, bool cacheable) const {
    QFile file(fileName);
    // A directory, a missing name, an oversized file and an unreadable file all get the same 404.
    if (!QFileInfo(fileName).isFile() || file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        HttpResponse missing = HttpResponse::error(404, QStringLiteral("no such page"));
        addPageHeaders(missing);
        return missing;
    }
    HttpResponse response;
    response.contentType = contentType(fileName);
    response.body = file.readAll();
    // Only library files from the system folder are cached for an hour; the pages' own files are
    // marked no-cache.
    response.headers.emplace_back("Cache-Control", cacheable ? "max-age=3600" : "no-cache");
    addPageHeaders(response);
    return response;
}

HttpResponse StaticFiles::serve(const QString& path) const {
    if (!safePath(path)) {
        HttpResponse refused = HttpResponse::error(404, QStringLiteral("no such page"));
        addPageHeaders(refused);
        return refused;
    }
    if (path == QStringLiteral("/")) {
        return file(m_root + QStringLiteral("/index.html"), false);
    }
    const QString fileName = m_root + path;
    // A resource file takes precedence over every fallback below, so the pages can bring their own
    // library copy under /lib/.
    if (QFileInfo(fileName).isFile()) {
        return file(fileName, false);
    }
    // The browser libraries, when the pages do not bring their own copy.
    static const QString kLibraries[] = {QStringLiteral("/lib/leaflet/"), QStringLiteral("/lib/chart.js/")};
    for (const QString& prefix : kLibraries) {
        if (path.startsWith(prefix)) {
            // mid(4) drops "/lib": "/lib/leaflet/leaflet.js" is read from m_libraries +
            // "/leaflet/leaflet.js".
            return file(m_libraries + path.mid(4), true);
        }
    }
    const QString last = path.section(u'/', -1);
    // A last part without a dot is a page route: "/aircraft/N842UA" and "/js/" both get
    // index.html.
    if (!last.contains(u'.')) {
        return file(m_root + QStringLiteral("/index.html"), false);
    }
    // Reached for a dotted name that is not a resource file, which file() answers with 404.
    return file(fileName, false);
}

} // namespace web
