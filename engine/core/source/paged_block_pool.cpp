/*
 * Divides caller-supplied memory into pages and keeps all bookkeeping inside them. The first
 * header word of a page joins the offset of its first free block with the free flags, and each
 * free block stores its next offset, previous offset and size. carve takes space from the front of
 * a free block, and release returns it and merges it with its neighbours. Offset 0 is the header,
 * so it can serve as both the start and the end of the free list.
 */
#include "vertix/core/paged_block_pool.h"

#include <cstring>

#include "kqf/assert.h"

namespace vertix::core {

// A page must hold the header and one free-block record, and its size must fit kOffsetMask because
// offsets share a word with the flags. A count of 0 is accepted even with null memory.
bool SPagedBlockPool::init(void* memory, uint32_t size, uint32_t count) {
    if (!KQF_ASSERT(memory != nullptr || count == 0) ||
        !KQF_ASSERT(size >= kHeaderSize + kFreeBlockSize && size <= kOffsetMask)) {
        return false;
    }
    base = static_cast<uint8_t*>(memory);
    pageSize = size;
    pageCount = count;
    if (count == 0) {
        return true;
    }
    std::memset(base, 0, static_cast<size_t>(size) * count);
    for (uint32_t p = 0; p < count; ++p) {
        // A fresh page has one free block covering everything behind the header, with 0 as both
        // links.
        writeWord(p, 0, kFreeFlags | kHeaderSize);
        writeWord(p, 4, kNone);
        writeWord(p, kHeaderSize + 0, 0);
        writeWord(p, kHeaderSize + 4, 0);
        writeWord(p, kHeaderSize + 8, size - kHeaderSize);
    }
    return true;
}

// Offsets are in bytes. Copying keeps the access valid whatever the alignment of the address.
uint32_t SPagedBlockPool::readWord(uint32_t page, uint32_t byteOffset) const {
    uint32_t v;
    std::memcpy(&v, getPage(page) + byteOffset, sizeof v);
    return v;
}

void SPagedBlockPool::writeWord(uint32_t page, uint32_t byteOffset, uint32_t value) {
    std::memcpy(getPage(page) + byteOffset, &value, sizeof value);
}

uint32_t SPagedBlockPool::getHeaderWord(uint32_t page, uint32_t word) const {
    return readWord(page, word * 4);
}

void SPagedBlockPool::setHeaderWord(uint32_t page, uint32_t word, uint32_t value) {
    writeWord(page, word * 4, value);
}

// The forward link of a block, or the first-free offset of the header when the
// block is 0; the header's free flags are kept as they are.
void SPagedBlockPool::setNextLink(uint32_t page, uint32_t block, uint32_t next) {
    if (block == 0) {
        const uint32_t flags = readWord(page, 0) & kFreeFlags;
        writeWord(page, 0, flags | (next & kOffsetMask));
    } else {
        writeWord(page, block, next);
    }
}

// The back link of a block. The end of the list (0) has no back link: writing
// one there would land on the header's owner word.
void SPagedBlockPool::setPrevLink(uint32_t page, uint32_t block, uint32_t prev) {
    if (block != 0) {
        writeWord(page, block + 4, prev);
    }
}

std::pair<uint32_t, uint32_t> SPagedBlockPool::getFreeBlock(uint32_t page, uint32_t offset) const {
    return {offset, readWord(page, offset + 8)};
}

// Returns the bytes left over from the block, or its full size with nothing changed when the
// request is refused. The offset must be the start of a free block. Carving 96 bytes from a
// 256-byte block at 64 leaves 160 bytes free at offset 160.
uint32_t SPagedBlockPool::carve(uint32_t page, uint32_t offset, uint32_t size) {
    const uint32_t next = readWord(page, offset);
    const uint32_t prev = readWord(page, offset + 4);
    const uint32_t blockSize = readWord(page, offset + 8);
    // A remainder too small for a free-block record would spill into the
    // memory behind the block.
    if (!KQF_ASSERT(size <= blockSize) ||
        !KQF_ASSERT(size == blockSize || blockSize - size >= kFreeBlockSize)) {
        return blockSize;
    }
    if (blockSize == size) {
        setNextLink(page, prev, next);
        setPrevLink(page, next, prev);
    } else {
        // The remainder takes over the links of the old block, so the list stays in address order.
        const uint32_t rest = offset + size;
        writeWord(page, rest, next);
        writeWord(page, rest + 4, prev);
        writeWord(page, rest + 8, blockSize - size);
        setNextLink(page, prev, rest);
        setPrevLink(page, next, rest);
    }
    // The free flags stand for a wholly free page, so they go with the first carve.
    writeWord(page, 0, readWord(page, 0) & kOffsetMask);
    return blockSize - size;
}

// Returns the last free block before offset and the first one at or after it, with 0 for none. The
// start must be 0 or a free block below offset, since the walk only goes forward.
std::pair<uint32_t, uint32_t> SPagedBlockPool::findFreeNeighbours(uint32_t page, uint32_t offset,
                                                                  uint32_t start) const {
    uint32_t c = start;
    uint32_t n = readWord(page, c) & kOffsetMask;
    while (n != 0 && n < offset) {
        c = n;
        n = readWord(page, c) & kOffsetMask;
    }
    return {c, n};
}

// Returns the free predecessor and the start of the resulting block. With free blocks of 32 bytes
// at 64 and 40 bytes at 160, releasing 64 bytes at 96 touches both: the result starts at 64 and
// has 32 + 64 + 40 = 136 bytes. The range must not overlap a free block.
std::pair<uint32_t, uint32_t> SPagedBlockPool::release(uint32_t page, uint32_t offset,
                                                       uint32_t size, uint32_t start) {
    const auto [c, n] = findFreeNeighbours(page, offset, start);
    uint32_t merged;
    uint32_t mergedSize;
    if (c != 0 && c + readWord(page, c + 8) == offset) {
        merged = c;
        mergedSize = readWord(page, c + 8) + size;
    } else {
        merged = offset;
        mergedSize = size;
        writeWord(page, merged + 4, c);
        setNextLink(page, c, merged);
    }
    if (n != 0 && offset + size == n) {
        const uint32_t after = readWord(page, n);
        mergedSize += readWord(page, n + 8);
        writeWord(page, merged, after);
        setPrevLink(page, after, merged);
    } else {
        writeWord(page, merged, n);
        setPrevLink(page, n, merged);
    }
    writeWord(page, merged + 8, mergedSize);
    const uint32_t word0 = readWord(page, 0) & kOffsetMask;
    // Once a single block spans everything behind the header, the flags return to the state init
    // gave them.
    writeWord(page, 0, mergedSize == pageSize - kHeaderSize ? (word0 | kFreeFlags) : word0);
    return {c, merged};
}

uint32_t SPagedBlockPool::pageIndexOf(const uint8_t* pageStart) const {
    return static_cast<uint32_t>((pageStart - base) / pageSize);
}

// Header word 2 links forward and word 3 back, as byte offsets from base; the new page becomes the
// head.
void SPagedBlockPool::pushPage(uint32_t page, uint8_t** head) {
    if (*head != nullptr) {
        const uint32_t headPage = pageIndexOf(*head);
        setHeaderWord(page, 2, getPageOffset(headPage));
        setHeaderWord(page, 3, kNone);
        setHeaderWord(headPage, 3, getPageOffset(page));
    } else {
        setHeaderWord(page, 2, kNone);
        setHeaderWord(page, 3, kNone);
    }
    *head = getPage(page);
}

// Dividing a link by the page size gives the page index: 8192 / 4096 is page 2. The removed page
// keeps its old links until pushPage overwrites both.
void SPagedBlockPool::removePage(uint32_t page, uint8_t** head) {
    const uint32_t next = getHeaderWord(page, 2);
    const uint32_t prev = getHeaderWord(page, 3);
    if (*head == getPage(page)) {
        if (next == kNone) {
            *head = nullptr;
        } else {
            *head = base + next;
            setHeaderWord(next / pageSize, 3, kNone);
        }
        return;
    }
    // A page at either end of the list has no neighbour on that side to update.
    if (next != kNone) {
        setHeaderWord(next / pageSize, 3, prev);
    }
    if (prev != kNone) {
        setHeaderWord(prev / pageSize, 2, next);
    }
}

}  // namespace vertix::core
