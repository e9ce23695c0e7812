#pragma once

namespace HeapTrim {

// Hands the C heap's free pages back to the system. A reload of a big catalogue frees as much
// as it allocates, often in another thread's arena, and those pages would otherwise stay
// resident. Takes milliseconds: call it off the UI thread.
void release();

} // namespace HeapTrim
