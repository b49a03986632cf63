// Memory settings for programs that work through many inputs in turn.
#pragma once

namespace platform::memory {

// KeepFreedMemory makes the allocator keep memory that is freed for the
// next allocations instead of handing it back to the system: a program
// that parses and prints file after file then reuses the same pages
// rather than faulting in fresh ones for every file. The price is that
// resident memory no longer shrinks between files: each thread keeps what
// its largest file needed.
void KeepFreedMemory();

}  // namespace platform::memory
