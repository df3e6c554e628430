// Paged sub-allocator of a GPU buffer's host copy: one instance for the
// streamed city's vertices, one for its 16-bit indices. A batch reserves a
// region of pages; each of its objects gets a range inside that region,
// written with the object's bytes while it is placed. The bookkeeping of a
// page (its free blocks and its place in its region's list of partly used
// pages) lives inside the page itself, in the host copy, so the pool needs
// no table per page besides two bytes of counters. Used by the streaming
// worker only, under the batch streamer's lock; the host copy is owned by
// the caller.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "block_pool.h"

// One contiguous piece of a range; a range is a chain of pieces.
struct RangePiece {
    // Byte offset of the piece's block in the host copy.
    uint32_t offset = 0;
    // Bytes taken from the free block.
    uint32_t length = 0;
    // Bytes skipped so that the data is unit-aligned relative to the region.
    uint16_t lead = 0;
    // Bytes of the block after the data.
    uint16_t tail = 0;
    RangePiece* next = nullptr;

    uint32_t DataOffset() const { return offset + lead; }
    uint32_t DataBytes() const { return length - lead - tail; }
};

// The pages reserved for one batch in one pool.
struct PoolRegion {
    // Allocation unit: the batch's vertex stride, at least 4. 0 = a free id.
    uint32_t unit = 0;
    uint32_t firstPage = 0;
    uint32_t endPage = 0;
    // Usable bytes still free in the region's partly used pages.
    int32_t freeBytes = 0;
    // 1 for the batch plus 1 per live range; freed at 0.
    uint32_t users = 0;
    // Byte offset of the first partly used page, 0xFFFFFFFF = none.
    uint32_t partialPages = 0xFFFFFFFFu;
};

class CRangePool {
public:
    enum class Kind : uint8_t { Vertex, Index };

    static constexpr uint32_t kPageHeaderBytes = 16;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kPageFreeFlag = 0xF0000000u;
    static constexpr uint32_t kOffsetMask = 0x0FFFFFFFu;

    // `pages` holds pageSize x pageCount bytes. pageSize is a multiple of 4
    // and at least 64; the pool's region lengths come from its own generator
    // seeded with `seed`, so that the placement of one pool never depends on
    // what else in the process draws random numbers.
    CRangePool(uint8_t* pages, uint32_t pageSize, uint32_t pageCount, Kind kind, uint32_t seed = 1);
    CRangePool(const CRangePool&) = delete;
    CRangePool& operator=(const CRangePool&) = delete;

    // Every page fresh, no regions; the piece pool purged.
    void Reset();
    // A new region for `stride`-byte elements; never fails.
    uint32_t AllocateRegion(uint32_t stride, bool placeExactly);
    // Drops one user of the region; at 0 the region is freed and its id
    // queued for reuse.
    void ReleaseRegion(uint32_t regionId);
    // A range of `bytes` bytes in the region with `source` copied in (null
    // copies nothing), or null when it does not fit (nothing then changes).
    RangePiece* AllocateRange(uint32_t regionId, uint32_t bytes, const uint8_t* source);
    // Gives every piece back; with `releaseRegion` the range's use of its
    // region is dropped too.
    void FreeRange(RangePiece* first, bool releaseRegion);

    // Set bits of the used-page map in [first, end).
    uint32_t CountUsedPages(uint32_t first, uint32_t end) const;
    // First clear bit in [first, end), or kNone.
    uint32_t FindFreePage(uint32_t first, uint32_t end) const;

    uint8_t* GetHostCopy() const { return pages_; }
    uint32_t GetPageSize() const { return pageSize_; }
    uint32_t GetPageCount() const { return pageCount_; }
    uint64_t GetByteSize() const { return uint64_t(pageSize_) * pageCount_; }
    Kind GetKind() const { return kind_; }
    // Null for an id that names no live region.
    const PoolRegion* GetRegion(uint32_t regionId) const;
    uint32_t GetRegionCount() const { return static_cast<uint32_t>(regions_.size()); }
    // Byte offset of the region's first page.
    uint32_t GetRegionStart(uint32_t regionId) const;
    uint8_t GetPageUse(uint32_t page) const { return pageUse_[page]; }
    bool IsPageUsed(uint32_t page) const { return (usedPages_[page >> 5] >> (page & 31)) & 1u; }
    // Whether the page is wholly free (header flag).
    bool IsPageFresh(uint32_t page) const;
    // Sum of the free block sizes of the page (walks its free list).
    uint32_t GetPageFreeBytes(uint32_t page) const;
    // Number of free blocks of the page.
    uint32_t GetPageFreeBlockCount(uint32_t page) const;
    int64_t GetLivePieceCount() const { return pieceBlocks_.GetLiveCount(); }

private:
    uint32_t Read32(uint32_t offset) const;
    void Write32(uint32_t offset, uint32_t value);
    void MakePageFresh(uint32_t page);
    void SetUsed(uint32_t page, bool on);
    uint32_t RegionLength(uint32_t stride) const;
    uint32_t UsableBytes(const PoolRegion& region, uint32_t pageStart, uint32_t blockOffset,
                         uint32_t blockSize) const;
    uint32_t PageFreeUsable(const PoolRegion& region, uint32_t pageStart) const;
    void LinkPartial(PoolRegion& region, uint32_t pageStart);
    void UnlinkPartial(PoolRegion& region, uint32_t pageStart);
    bool FillPage(uint32_t regionId, uint32_t pageStart, RangePiece*& piece, uint32_t& remaining,
                  const uint8_t*& source, RangePiece*& first);
    void FreePiece(const RangePiece& piece);
    void FreeRegion(uint32_t regionId);

    uint8_t* pages_;
    uint32_t pageSize_;
    uint32_t pageCount_;
    Kind kind_;
    std::vector<PoolRegion> regions_;
    std::deque<uint32_t> freeRegionIds_;
    std::vector<uint8_t> pageUse_;
    std::vector<uint32_t> usedPages_;
    CBlockPool pieceBlocks_;
    std::minstd_rand random_;
    uint32_t seed_;
};
