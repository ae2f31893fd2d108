#pragma once
// The station's handling of the process's heap around big card texts. A card text can be up to
// 16 MiB, and every output takes a copy of it for a moment; glibc's allocator would otherwise keep
// those megabytes in the process after the text is gone: it raises its threshold for mapping big
// blocks to the size of the last one freed, so the next big text lands on the heap, whose free
// space below live blocks is never handed back.

#include <cstddef>

namespace station {

// A text of at least this many bytes is big: memory is given back after it.
inline constexpr std::size_t kBigTextBytes = 1024 * 1024;

// Blocks of 256 KiB and more are mapped on their own and unmapped when freed, whatever came
// before. Process-wide, once; idempotent.
void keepBigBlocksOffTheHeap();

// Hands the heap's free memory back to the system: after a big text has been handled.
void returnFreeMemory();

} // namespace station
