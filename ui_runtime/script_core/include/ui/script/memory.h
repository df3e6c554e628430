// The UI runtime's allocation hooks. Every block of the runtime (strings,
// containers, objects, weak proxies, pixels) comes from here, so that the
// game sees all of the runtime's memory under one tag.
#pragma once

#include <cstddef>

namespace swf {

// The game's tagged allocator with the tag "SwfAlloc"; blocks are zero-filled
// and never null (exhaustion ends the process).
void* SwfAlloc(size_t size);
void SwfFree(void* block);

void* swfMalloc(size_t size);
// The size is informative only.
void swfFree(void* block, size_t size);
// Allocates the new size, copies min(new, old) bytes and frees the old block.
void* swfRealloc(void* block, size_t newSize, size_t oldSize);
// Objects, weak proxies and string records.
void* swfNew(size_t size);
// The sound and bitmap loaders' pixel and sample blocks.
void* swfAllocSmall(size_t size);
// The runtime's quiet NaN, the result of every conversion that fails.
double swfNaN();

}  // namespace swf
