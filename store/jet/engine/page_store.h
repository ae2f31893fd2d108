#pragma once
// What the structures that span pages (usage maps, long values, indexes) need of the open file.

#include "store/jet/engine/page_file.h"

namespace store::jet {

class PageStore {
public:
    virtual ~PageStore() = default;
    virtual void readPage(std::uint32_t pageNumber, Page& page) = 0;
    virtual void writePage(std::uint32_t pageNumber, const Page& page) = 0;
    // A page number past the end of the file for a page the caller writes next; it belongs to
    // nobody until the caller links it after writing it (see JetFile::commitNewPages).
    virtual std::uint32_t reservePage() = 0;
};

} // namespace store::jet
