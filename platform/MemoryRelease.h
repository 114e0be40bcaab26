// Handing memory that is no longer in use back to the system, for a process that goes on
// running but will not need it soon (a window waiting for the next batch).
#pragma once

// Frees the pixel buffers kept for reuse and asks the C library's allocator to return the free
// pages it holds, so the resident size falls back to what is in use.
void ReleaseFreeMemory();
