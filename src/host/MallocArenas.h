#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Called first in main, before any thread exists. A first pull parses pages on one thread and frees
// them on the database worker; with glibc's default of an arena per thread, about 35 MB of freed
// pages stayed resident after it. Two arenas keep that memory reusable at no measurable cost.
inline void limitMallocArenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}
