#include "station/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace station {

void keepBigBlocksOffTheHeap() {
#if defined(__GLIBC__)
    // Setting the threshold fixes it: glibc no longer moves it up as big blocks are freed.
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1; }();
    static_cast<void>(once);
#endif
}

void returnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace station
