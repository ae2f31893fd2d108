#pragma once
// Page 0 of a Jet 4.0 file: the engine name, the format version, and a 128-byte region at 0x18
// masked with RC4 that holds the code page (1252), the database key (0: pages not encrypted), the
// password (empty), the "General" sort order (1033) and the creation date.

#include "store/jet/engine/page_file.h"

namespace store::jet {

struct HeaderInfo {
    std::uint16_t codePage = 0;
    std::uint32_t databaseKey = 0;
    std::uint32_t sortOrder = 0;
    double created = 0; // OLE date: days since 1899-12-30
};

Page buildHeaderPage(double created);
// Checks that the page is a Jet 4.0 header of a file this engine can read (not encrypted) and
// returns the unmasked fields. Throws JetError(NotJet) or JetError(Unsupported).
HeaderInfo readHeaderPage(const Page& page);

} // namespace store::jet
