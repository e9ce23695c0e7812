#include "core/utils/HeapTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapTrim::release()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
