#pragma once
// The allocator set up for the large arrays a modifier stack builds and drops at every
// step. By default glibc's malloc maps a block past its threshold (at most 32 MB) fresh and
// unmaps it when it is freed, and gives memory at the top of its heap back to the system,
// so every step faults its output in again: on a virtual machine the first write to a
// fresh page costs microseconds, and opening a stack of such steps spent a sixth of its
// time in the kernel. Here large blocks come from the heap and freed memory stays with
// the process, so the next step (and the next edit) writes into pages it already has.

// Called once, first thing in the program, before any large block is allocated. Does
// nothing where malloc is not glibc's (a sanitizer's allocator ignores it too).
void ConfigureAllocator();
