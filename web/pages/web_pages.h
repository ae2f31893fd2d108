#pragma once
// The web pages compiled into the program (library zarvex_web_pages): every file below the Qt
// resource prefix ":/web/", served by the web server at the same path below "/". index.html is
// the one document; its script picks the page from the address, so every page route answers with
// it. Linking the library is enough: its resources register themselves at start-up.

#include <QString>

namespace web::pages {

inline constexpr char kResourceRoot[] = ":/web";
inline constexpr char kDocument[] = ":/web/index.html";

// True when the pages are in the program (the resources registered and index.html found).
bool present();

} // namespace web::pages
