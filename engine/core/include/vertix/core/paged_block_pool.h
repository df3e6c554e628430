// A region of caller-owned memory cut into equal pages; each page keeps its
// own address-ordered list of free blocks that merge on release. The pool
// gives the page format and the primitive operations only: its users decide
// which page serves a request, how blocks are aligned and which page list
// holds a page.
//
// Page header, four 32-bit words at the start of every page:
//   0: bits 28-31 0xF while the whole page is free; bits 0-27 the offset of
//      the first free block (0: none)
//   1: owner index (−1 until a user stores one)
//   2, 3: byte offsets from the pool's base of the next and previous page in a
//      page list (−1: none)
// Free block, three 32-bit words: offset of the next free block (0: end),
// offset of the previous one (0: the page header heads the list), size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vertix::core {

struct SPagedBlockPool {
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kFreeBlockSize = 12;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kFreeFlags = 0xF0000000u;
    static constexpr uint32_t kOffsetMask = 0x0FFFFFFFu;

    uint8_t* base = nullptr;
    uint32_t pageSize = 0;
    uint32_t pageCount = 0;

    // Zero-fills the region and gives every page a header and one free block
    // spanning the page. Answers false (and touches nothing) when a page
    // cannot hold a header and a free block, or its offsets do not fit 28 bits.
    bool init(void* memory, uint32_t pageSize, uint32_t pageCount);

    uint8_t* getPage(uint32_t page) const {
        return base + static_cast<std::size_t>(page) * pageSize;
    }
    uint32_t getPageOffset(uint32_t page) const { return page * pageSize; }

    // Header word access (0 to 3).
    uint32_t getHeaderWord(uint32_t page, uint32_t word) const;
    void setHeaderWord(uint32_t page, uint32_t word, uint32_t value);
    uint32_t getFirstFree(uint32_t page) const { return getHeaderWord(page, 0) & kOffsetMask; }
    bool isPageFree(uint32_t page) const { return (getHeaderWord(page, 0) & kFreeFlags) != 0; }
    uint32_t getOwner(uint32_t page) const { return getHeaderWord(page, 1); }
    void setOwner(uint32_t page, uint32_t owner) { setHeaderWord(page, 1, owner); }

    // (offset, size) of the free block at that offset.
    std::pair<uint32_t, uint32_t> getFreeBlock(uint32_t page, uint32_t offset) const;

    // Takes `size` bytes from the start of the free block at `offset`; answers
    // the bytes left in the block.
    uint32_t carve(uint32_t page, uint32_t offset, uint32_t size);

    // Walks the list from `start` (0: the header) and answers (last free block
    // before `offset`, or `start`; first free block at or after it, 0: none).
    std::pair<uint32_t, uint32_t> findFreeNeighbours(uint32_t page, uint32_t offset,
                                                     uint32_t start) const;

    // Gives [offset, offset + size) back, merging with free neighbours; answers
    // (previous free block found by the walk, offset of the merged block).
    std::pair<uint32_t, uint32_t> release(uint32_t page, uint32_t offset, uint32_t size,
                                          uint32_t start);

    // Page lists: `head` points at the address of the list's first page (null
    // when the list is empty).
    void pushPage(uint32_t page, uint8_t** head);
    void removePage(uint32_t page, uint8_t** head);

private:
    uint32_t readWord(uint32_t page, uint32_t byteOffset) const;
    void writeWord(uint32_t page, uint32_t byteOffset, uint32_t value);
    void setNextLink(uint32_t page, uint32_t block, uint32_t next);
    void setPrevLink(uint32_t page, uint32_t block, uint32_t prev);
    uint32_t pageIndexOf(const uint8_t* pageStart) const;
};

}  // namespace vertix::core
