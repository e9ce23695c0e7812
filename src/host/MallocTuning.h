#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Called first in main, before any thread exists.
// - A first pull parses pages on one thread and frees them on the database worker; with glibc's default
//   of an arena per thread, about 35 MB of freed pages stayed resident after it. Two arenas keep that
//   memory reusable at no measurable cost.
// - Blocks of a megabyte and more (the catalogue's tables and index, read again while a pull runs) get
//   pages of their own, given back when freed. By default glibc raises that limit to 32 MB after the
//   first such block is freed; the later tables then filled the arenas, and one start in four or five
//   ended 40 MB larger with the same memory in use.
inline void tuneMalloc()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
