#pragma once
// The web pages compiled into the program: every file below the Qt resource prefix ":/web/",
// served by the web server at the same path below "/". The page files of this folder are built in
// by the web module; library zarvex_web_pages adds what is made at build time (lib/, data/).
// index.html is the one document; its script picks the page from the address, so every page route
// answers with it. Linking the library is enough: its resources register themselves at start-up.

#include <QString>

namespace web::pages {

inline constexpr char kDocument[] = ":/web/index.html";
inline constexpr char kMapLayers[] = ":/web/data/coastline.json";

// True when the pages and what is made for them at build time are in the program.
bool present();

} // namespace web::pages
