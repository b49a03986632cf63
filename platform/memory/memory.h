// Memory settings for programs that work through many inputs in turn.
#pragma once

#include <cstddef>

namespace platform::memory {

// KeepFreedMemory makes the allocator keep memory that is freed for the
// next allocations instead of handing it back to the system: a program
// that parses and prints file after file then reuses the same pages
// rather than faulting in fresh ones for every file. The price is that
// resident memory no longer shrinks between files: each thread keeps what
// its largest file needed.
void KeepFreedMemory();

// ReserveHeap readies the calling thread's heap for inputs that need up to
// bytes at once, after KeepFreedMemory: the allocator takes that much room
// in one step and keeps it, rather than growing the heap a few pages at a
// time, each a call into the kernel. The room is asked to be backed by
// huge pages where the system offers them on request, so that the pages
// the inputs touch come in a few faults rather than one per 4 KiB page;
// resident memory then grows in steps of a huge page. The heap's room
// before its first huge page boundary (under 2 MiB) is set aside for good,
// so that allocations start at that boundary. Nothing is touched here
// beyond a word, so untouched room costs no memory. A reserve that cannot
// be had is not an error: the heap then grows as it would.
void ReserveHeap(size_t bytes);

}  // namespace platform::memory
