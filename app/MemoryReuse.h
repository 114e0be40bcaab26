// Allocator settings for a batch over many large pictures. Every file needs buffers of a few
// bytes per pixel; left to the defaults, blocks that large are mapped afresh for each file and
// handed back to the system when it is done, so every file pays again for faulting in every
// page, which on some machines costs as much as inflating the whole picture. Kept in the
// process instead, the next file reuses pages that are already there.
#pragma once

// Called once at program start, before any large allocation.
void KeepLargeBuffersForReuse();
