#include "base/uAllocator.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ConfigureAllocator()
{
#if defined(__GLIBC__)
    // Every block from the heap: a freed one is reused by the next block of its size
    // instead of being unmapped.
    mallopt(M_MMAP_MAX, 0);
    // Free memory at the top of the heap is kept up to a gigabyte, more than one step of
    // an open of its full room drops, so the steps reuse it; past that it goes back, so an
    // editor that closed a heavy scene does not hold its peak for good.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The heap grows in steps of 64 MB (untouched pages cost nothing) and keeps as much
    // when it gives memory back.
    mallopt(M_TOP_PAD, 64 << 20);
    // Huge pages are not asked for the heap: on the virtual machines measured, their
    // first touch cost more system time than they saved in user time.
#endif
}
