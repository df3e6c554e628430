/*
 * Hands out byte ranges from a fixed array of equal pages and keeps its free lists inside the page
 * memory itself. A caller makes a region, a window of consecutive pages with one element stride,
 * then allocates ranges in it. Windows may overlap, but a page in use belongs to the one region
 * named in its header until it is wholly free again. AllocateRange tries the region's partly used
 * pages before fresh ones, and a range can be a chain of pieces. The used-page map, a region's
 * freeBytes and its partial list must stay in step, which FillPage and FreePiece see to.
 */
#include "range_pool.h"

#include <algorithm>
#include <cstring>

#include "kqf/assert.h"

// Page header words.
namespace {

constexpr uint32_t kHeadWord = 0;
constexpr uint32_t kRegionWord = 4;
// The page links hold byte offsets of page starts. Page 0 starts at offset 0, so these lists end
// with kNone, unlike the block lists.
constexpr uint32_t kNextPageWord = 8;
constexpr uint32_t kPrevPageWord = 12;
// Free block words, relative to the block.
constexpr uint32_t kBlockNext = 0;
// Block links are offsets within the page. Offset 0 is the page header and never a block, so 0
// ends the list in both directions.
constexpr uint32_t kBlockPrev = 4;
constexpr uint32_t kBlockSize = 8;
// A free block must hold its own three words, so no smaller block may be carved or left over.
constexpr uint32_t kMinBlock = 12;

uint32_t RoundUp4(uint32_t v) {
    return (v + 3u) & ~3u;
}

CBlockPool::SOptions PieceOptions() {
    CBlockPool::SOptions o;
    o.firstChunkBlocks = 32;
    return o;
}

}  // namespace

CRangePool::CRangePool(uint8_t* pages, uint32_t pageSize, uint32_t pageCount, Kind kind,
                       uint32_t seed)
    : pages_(pages),
      pageSize_(pageSize),
      pageCount_(pageCount),
      kind_(kind),
      pieceBlocks_(sizeof(RangePiece), PieceOptions()),
      random_(seed == 0 ? 1 : seed),
      seed_(seed) {
    // Block offsets share their words with flag bits, so each offset within a page must fit under
    // kOffsetMask.
    KQF_ASSERT(pageSize >= 64 && pageSize % 4 == 0 && pageSize <= CRangePool::kOffsetMask);
    // Offsets into the pool are 32-bit. The product is formed in 64 bits so that an oversized pool
    // cannot wrap and pass the check.
    KQF_ASSERT(uint64_t(pageSize) * pageCount <= 0xFFFFFFFFull);
    Reset();
}

// Offsets count from the start of the pool, not of a page. Copying with memcpy avoids reading the
// byte array through a uint32_t pointer.
uint32_t CRangePool::Read32(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, pages_ + offset, 4);
    return v;
}

void CRangePool::Write32(uint32_t offset, uint32_t value) {
    std::memcpy(pages_ + offset, &value, 4);
}

// Writes the state of an unused page: flag set, no region, no links, and one free block covering
// everything after the header. It overwrites the region word and the links, so whoever needs them
// must read them or unlink the page first.
void CRangePool::MakePageFresh(uint32_t page) {
    const uint32_t p = page * pageSize_;
    Write32(p + kHeadWord, kPageFreeFlag | kPageHeaderBytes);
    Write32(p + kRegionWord, kNone);
    Write32(p + kNextPageWord, kNone);
    Write32(p + kPrevPageWord, kNone);
    const uint32_t b = p + kPageHeaderBytes;
    Write32(b + kBlockNext, 0);
    Write32(b + kBlockPrev, 0);
    Write32(b + kBlockSize, pageSize_ - kPageHeaderBytes);
}

void CRangePool::SetUsed(uint32_t page, bool on) {
    if (on) {
        usedPages_[page >> 5] |= 1u << (page & 31);
    } else {
        usedPages_[page >> 5] &= ~(1u << (page & 31));
    }
}

// Rewrites every page header and forgets all regions and ranges, so region ids and pieces handed
// out earlier must not be used afterwards.
void CRangePool::Reset() {
    pageUse_.assign(pageCount_, 0);
    usedPages_.assign((pageCount_ + 31) / 32, 0);
    for (uint32_t p = 0; p < pageCount_; ++p) {
        MakePageFresh(p);
    }
    regions_.clear();
    freeRegionIds_.clear();
    pieceBlocks_.Purge();
    pieceBlocks_.SetNextChunkBlocks(32);
}

bool CRangePool::IsPageFresh(uint32_t page) const {
    return (Read32(page * pageSize_ + kHeadWord) & kPageFreeFlag) == kPageFreeFlag;
}

// Sums raw block sizes. PageFreeUsable gives less when alignment to the region's unit costs bytes.
uint32_t CRangePool::GetPageFreeBytes(uint32_t page) const {
    const uint32_t p = page * pageSize_;
    uint32_t sum = 0;
    for (uint32_t b = Read32(p + kHeadWord) & kOffsetMask; b != 0;
         b = Read32(p + b + kBlockNext) & kOffsetMask) {
        sum += Read32(p + b + kBlockSize);
    }
    return sum;
}

uint32_t CRangePool::GetPageFreeBlockCount(uint32_t page) const {
    const uint32_t p = page * pageSize_;
    uint32_t n = 0;
    for (uint32_t b = Read32(p + kHeadWord) & kOffsetMask; b != 0;
         b = Read32(p + b + kBlockNext) & kOffsetMask) {
        ++n;
    }
    return n;
}

// A unit of 0 marks a freed region record whose id waits for reuse; live regions have a unit of at
// least 4.
const PoolRegion* CRangePool::GetRegion(uint32_t regionId) const {
    if (regionId >= regions_.size() || regions_[regionId].unit == 0) {
        return nullptr;
    }
    return &regions_[regionId];
}

// Returns 0 for an unknown id, which is also the start of a region at page 0, so the result alone
// does not tell whether the region exists.
uint32_t CRangePool::GetRegionStart(uint32_t regionId) const {
    const PoolRegion* r = GetRegion(regionId);
    return r != nullptr ? r->firstPage * pageSize_ : 0;
}

// Counts pages in use by whichever region, since overlapping windows compete for the same pages.
uint32_t CRangePool::CountUsedPages(uint32_t first, uint32_t end) const {
    uint32_t n = 0;
    for (uint32_t p = first; p < end && p < pageCount_; ++p) {
        n += IsPageUsed(p) ? 1u : 0u;
    }
    return n;
}

uint32_t CRangePool::FindFreePage(uint32_t first, uint32_t end) const {
    end = std::min(end, pageCount_);
    for (uint32_t p = first; p < end;) {
        const uint32_t word = usedPages_[p >> 5];
        // A full word is skipped whole, but only from its first bit. The jump may pass `end`,
        // which the loop condition then catches.
        if ((p & 31) == 0 && word == 0xFFFFFFFFu) {
            p += 32;
            continue;
        }
        if (((word >> (p & 31)) & 1u) == 0) {
            return p;
        }
        ++p;
    }
    return kNone;
}

// Gives the longest window a stride allows, in pages. For vertices of stride 32 and 4096-byte
// pages, 32 x 65535 = 2097120 bytes make 511 whole pages. The result is then held to the pool's
// size and is at least 1.
uint32_t CRangePool::RegionLength(uint32_t stride) const {
    uint32_t length;
    if (kind_ == Kind::Vertex) {
        // Vertex numbers of a region must fit 16-bit indices.
        length = static_cast<uint32_t>(stride * 65535u) / pageSize_;
    } else {
        length = static_cast<uint32_t>((0x100000000ull - stride) / pageSize_);
    }
    return std::max<uint32_t>(1, std::min(length, pageCount_));
}

// Picks the window of pages with the lowest sum, the earliest one on a tie. With placeExactly the
// window has full length and avoids used pages; otherwise its length is random and it avoids pages
// that other regions cover. No page is claimed here, only the coverage counts rise.
uint32_t CRangePool::AllocateRegion(uint32_t stride, bool placeExactly) {
    const uint32_t unit = std::max<uint32_t>(4, stride);
    uint32_t length = RegionLength(stride);
    // Window sums over prefix sums: placeExactly counts used pages, the
    // normal case sums the regions already covering each page.
    std::vector<uint64_t> prefix(pageCount_ + 1, 0);
    if (!placeExactly) {
        const uint32_t half = length / 2;
        if (length - half > 0) {
            // Draws a length from half up to one below the full length: 100 pages give 50 to 99. A
            // length of 1 gives 0 here, which the next step lifts back to 1.
            length = half + static_cast<uint32_t>(random_() % (length - half));
        }
        length = std::max<uint32_t>(1, length);
    }
    for (uint32_t p = 0; p < pageCount_; ++p) {
        const uint64_t w = placeExactly ? (IsPageUsed(p) ? 1u : 0u) : pageUse_[p];
        prefix[p + 1] = prefix[p] + w;
    }
    uint32_t best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (uint32_t first = 0; first + length <= pageCount_; ++first) {
        const uint64_t sum = prefix[first + length] - prefix[first];
        if (sum < bestSum) {
            bestSum = sum;
            best = first;
            if (sum == 0) {
                break;
            }
        }
    }
    for (uint32_t p = best; p < best + length; ++p) {
        if (pageUse_[p] < 255) {
            ++pageUse_[p];
        }
    }
    PoolRegion region;
    region.unit = unit;
    region.firstPage = best;
    region.endPage = best + length;
    region.freeBytes = 0;
    // The creator holds the first use. Each successful AllocateRange adds one, so the region
    // outlives its creator's release while ranges remain.
    region.users = 1;
    region.partialPages = kNone;
    uint32_t id;
    if (!freeRegionIds_.empty()) {
        id = freeRegionIds_.front();
        freeRegionIds_.pop_front();
        regions_[id] = region;
    } else {
        id = static_cast<uint32_t>(regions_.size());
        regions_.push_back(region);
    }
    return id;
}

void CRangePool::ReleaseRegion(uint32_t regionId) {
    if (regionId >= regions_.size() || regions_[regionId].unit == 0) {
        return;
    }
    PoolRegion& r = regions_[regionId];
    if (r.users > 0 && --r.users == 0) {
        FreeRegion(regionId);
    }
}

// Takes the window out of the coverage counts and queues the id for reuse. The record stays in
// place because ids are indexes into regions_.
void CRangePool::FreeRegion(uint32_t regionId) {
    PoolRegion& r = regions_[regionId];
    for (uint32_t p = r.firstPage; p < r.endPage; ++p) {
        if (pageUse_[p] > 0) {
            --pageUse_[p];
        }
    }
    r.unit = 0;
    freeRegionIds_.push_back(regionId);
}

// Gives the bytes of a free block that can hold whole elements. Alignment is measured from the
// region's first byte after the first page header, not from the page. With unit 12 and 4096-byte
// pages, the first block of the second page lies at 4096, which is 4 past a multiple of 12, so
// lead is 8; a 100-byte block there leaves 92, of which 84 are usable.
uint32_t CRangePool::UsableBytes(const PoolRegion& region, uint32_t pageStart, uint32_t blockOffset,
                                 uint32_t blockSize) const {
    const uint32_t base = region.firstPage * pageSize_ + kPageHeaderBytes;
    const uint32_t at = pageStart + blockOffset;
    const uint32_t rel = at >= base ? at - base : 0;
    const uint32_t lead = (region.unit - rel % region.unit) % region.unit;
    if (lead >= blockSize) {
        return 0;
    }
    const uint32_t room = blockSize - lead;
    return room - room % region.unit;
}

uint32_t CRangePool::PageFreeUsable(const PoolRegion& region, uint32_t pageStart) const {
    uint32_t sum = 0;
    for (uint32_t b = Read32(pageStart + kHeadWord) & kOffsetMask; b != 0;
         b = Read32(pageStart + b + kBlockNext) & kOffsetMask) {
        sum += UsableBytes(region, pageStart, b, Read32(pageStart + b + kBlockSize));
    }
    return sum;
}

void CRangePool::LinkPartial(PoolRegion& region, uint32_t pageStart) {
    Write32(pageStart + kPrevPageWord, kNone);
    Write32(pageStart + kNextPageWord, region.partialPages);
    if (region.partialPages != kNone) {
        Write32(region.partialPages + kPrevPageWord, pageStart);
    }
    region.partialPages = pageStart;
}

// Links must still be intact when this runs. It resets them to kNone, so a loop over the list has
// to read the next page beforehand.
void CRangePool::UnlinkPartial(PoolRegion& region, uint32_t pageStart) {
    const uint32_t next = Read32(pageStart + kNextPageWord);
    const uint32_t prev = Read32(pageStart + kPrevPageWord);
    if (prev != kNone) {
        Write32(prev + kNextPageWord, next);
    } else if (region.partialPages == pageStart) {
        region.partialPages = next;
    }
    if (next != kNone) {
        Write32(next + kPrevPageWord, prev);
    }
    Write32(pageStart + kNextPageWord, kNone);
    Write32(pageStart + kPrevPageWord, kNone);
}

// Carves as much of the request as fits from one page, walking its free blocks in address order.
// `piece`, `remaining`, `source` and `first` carry the progress from page to page; true means the
// request is complete.
bool CRangePool::FillPage(uint32_t regionId, uint32_t pageStart, RangePiece*& piece,
                          uint32_t& remaining, const uint8_t*& source, RangePiece*& first) {
    PoolRegion& region = regions_[regionId];
    const uint32_t page = pageStart / pageSize_;
    const uint32_t head = Read32(pageStart + kHeadWord);
    const bool wasFresh = (head & kPageFreeFlag) == kPageFreeFlag;
    // A fresh page counts 0 because freeBytes covers only pages the region already uses.
    const uint32_t usableBefore = wasFresh ? 0 : PageFreeUsable(region, pageStart);
    Write32(pageStart + kRegionWord, regionId);
    Write32(pageStart + kHeadWord, head & kOffsetMask);

    const uint32_t base = region.firstPage * pageSize_ + kPageHeaderBytes;
    const uint32_t unit = region.unit;
    uint32_t block = head & kOffsetMask;
    while (block != 0 && remaining > 0) {
        const uint32_t blockSize = Read32(pageStart + block + kBlockSize);
        const uint32_t next = Read32(pageStart + block + kBlockNext) & kOffsetMask;
        const uint32_t prev = Read32(pageStart + block + kBlockPrev);
        const uint32_t at = pageStart + block;
        const uint32_t rel = at - base;
        const uint32_t lead = (unit - rel % unit) % unit;
        if (lead >= blockSize) {
            block = next;
            continue;
        }
        uint32_t take = std::min(lead + remaining, blockSize) - lead;
        // Whole elements are kept together while at least one remains; a shorter rest is placed as
        // it is. With unit 32, a 100-byte request in a large block takes 96 bytes, then a second
        // piece for the last 4.
        if (remaining >= unit) {
            take -= take % unit;
        }
        if (lead + take == 0) {
            block = next;
            continue;
        }
        uint32_t used = RoundUp4(std::max(kMinBlock, lead + take));
        // A rest too small for a block record or for one element is not split off but becomes the
        // piece's tail. With unit 32, a rest of 20 bytes goes to the tail.
        if (blockSize - used < std::max(kMinBlock, unit)) {
            used = blockSize;
        }
        // Carve from the start of the block; the rest stays free in its place.
        uint32_t replacement;
        if (used < blockSize) {
            replacement = block + used;
            Write32(pageStart + replacement + kBlockNext, next);
            Write32(pageStart + replacement + kBlockPrev, prev);
            Write32(pageStart + replacement + kBlockSize, blockSize - used);
            if (next != 0) {
                Write32(pageStart + next + kBlockPrev, replacement);
            }
        } else {
            replacement = next;
            if (next != 0) {
                Write32(pageStart + next + kBlockPrev, prev);
            }
        }
        if (prev == 0) {
            Write32(pageStart + kHeadWord, replacement);
        } else {
            const uint32_t prevNext = Read32(pageStart + prev + kBlockNext);
            Write32(pageStart + prev + kBlockNext, (prevNext & ~kOffsetMask) | replacement);
        }

        if (piece == nullptr) {
            piece = pieceBlocks_.New<RangePiece>();
            if (first == nullptr) {
                first = piece;
            }
        }
        piece->offset = at;
        piece->length = used;
        piece->lead = static_cast<uint16_t>(lead);
        piece->tail = static_cast<uint16_t>(used - (lead + take));
        if (source != nullptr && take > 0) {
            std::memcpy(pages_ + at + lead, source, take);
            source += take;
        }
        remaining -= take;
        // The next record is chained before its space is found, so a failed allocation can end in
        // a record that was never filled.
        if (remaining > 0) {
            RangePiece* chained = pieceBlocks_.New<RangePiece>();
            piece->next = chained;
            piece = chained;
        }
        block = used < blockSize ? replacement : next;
    }

    // Keep the region's free count and its list of partly used pages right.
    const uint32_t usableAfter = PageFreeUsable(region, pageStart);
    const bool hasFree = (Read32(pageStart + kHeadWord) & kOffsetMask) != 0;
    if (wasFresh) {
        SetUsed(page, true);
        if (hasFree) {
            LinkPartial(region, pageStart);
            region.freeBytes += static_cast<int32_t>(usableAfter);
        }
    } else {
        region.freeBytes += static_cast<int32_t>(usableAfter) - static_cast<int32_t>(usableBefore);
        if (!hasFree) {
            UnlinkPartial(region, pageStart);
        }
    }
    return remaining == 0;
}

// Returns the first piece of the range, or null for zero bytes, an unknown region or too little
// space. A null `source` reserves the space without copying.
RangePiece* CRangePool::AllocateRange(uint32_t regionId, uint32_t bytes, const uint8_t* source) {
    if (bytes == 0 || regionId >= regions_.size() || regions_[regionId].unit == 0) {
        return nullptr;
    }
    {
        // Quick refusal of hopeless requests, before any search.
        const PoolRegion& r = regions_[regionId];
        const int64_t f = int64_t(r.endPage - r.firstPage) - CountUsedPages(r.firstPage, r.endPage);
        // Estimates what a fresh page yields, less an allowance for alignment. With 4096-byte
        // pages and unit 12 this is 4064, so with 2 fresh pages and 100 free bytes, requests from
        // 8228 bytes on are refused; sizes with remainder 2 modulo 4 count one page fewer and are
        // refused from 4164 on.
        const int64_t c = int64_t(pageSize_) - 2 * int64_t(std::max<uint32_t>(4, r.unit)) - 8;
        const int64_t n = bytes;
        const int64_t free = r.freeBytes;
        if (n % 4 != 2) {
            if (n >= free && n >= c * f + free) {
                return nullptr;
            }
        } else {
            if (f <= 0) {
                return nullptr;
            }
            if ((n >= free || f == 1) && n >= c * (f - 1) + free) {
                return nullptr;
            }
        }
    }

    RangePiece* first = nullptr;
    RangePiece* piece = nullptr;
    uint32_t remaining = bytes;
    bool done = false;
    uint32_t page = regions_[regionId].partialPages;
    while (!done && page != kNone) {
        // Read before filling, since FillPage unlinks a page it uses up and clears this link.
        const uint32_t next = Read32(page + kNextPageWord);
        done = FillPage(regionId, page, piece, remaining, source, first);
        page = next;
    }
    while (!done) {
        const PoolRegion& r = regions_[regionId];
        const uint32_t fresh = FindFreePage(r.firstPage, r.endPage);
        if (fresh == kNone) {
            break;
        }
        done = FillPage(regionId, fresh * pageSize_, piece, remaining, source, first);
    }
    if (!done) {
        if (first == nullptr) {
            first = piece;
        }
        // Gives back the pieces carved so far but not a use of the region, because the use is
        // added only on success.
        FreeRange(first, false);
        return nullptr;
    }
    ++regions_[regionId].users;
    return first;
}

// Returns one piece, with its lead and tail, to its page's free list. The list stays in address
// order with no two adjacent free blocks, which lets a wholly free page show up as one block.
void CRangePool::FreePiece(const RangePiece& piece) {
    const uint32_t pageStart = piece.offset / pageSize_ * pageSize_;
    const uint32_t page = pageStart / pageSize_;
    const uint32_t regionId = Read32(pageStart + kRegionWord);
    PoolRegion* region =
        regionId < regions_.size() && regions_[regionId].unit != 0 ? &regions_[regionId] : nullptr;
    const uint32_t usableBefore = region != nullptr ? PageFreeUsable(*region, pageStart) : 0;
    const bool hadFree = (Read32(pageStart + kHeadWord) & kOffsetMask) != 0;

    // Insert in address order, merging with free neighbours.
    uint32_t offset = piece.offset - pageStart;
    uint32_t size = piece.length;
    uint32_t prev = 0;
    uint32_t next = Read32(pageStart + kHeadWord) & kOffsetMask;
    while (next != 0 && next < offset) {
        prev = next;
        next = Read32(pageStart + next + kBlockNext) & kOffsetMask;
    }
    // Merges with the following block first, so that the preceding one then absorbs both. Freeing
    // 140..160 between free blocks 100..140 and 160..200 leaves one block at 100 of size 100.
    if (next != 0 && offset + size == next) {
        size += Read32(pageStart + next + kBlockSize);
        next = Read32(pageStart + next + kBlockNext) & kOffsetMask;
    }
    if (prev != 0 && prev + Read32(pageStart + prev + kBlockSize) == offset) {
        offset = prev;
        size += Read32(pageStart + prev + kBlockSize);
        prev = Read32(pageStart + prev + kBlockPrev);
    }
    Write32(pageStart + offset + kBlockNext, next);
    Write32(pageStart + offset + kBlockPrev, prev);
    Write32(pageStart + offset + kBlockSize, size);
    if (next != 0) {
        Write32(pageStart + next + kBlockPrev, offset);
    }
    if (prev == 0) {
        Write32(pageStart + kHeadWord, offset);
    } else {
        Write32(pageStart + prev + kBlockNext, offset);
    }

    if (size == pageSize_ - kPageHeaderBytes) {
        // Wholly free again: it leaves the region's list and the used map.
        if (region != nullptr) {
            // Without earlier free space the piece filled the whole page, which was then neither
            // in the list nor counted in freeBytes.
            if (hadFree) {
                UnlinkPartial(*region, pageStart);
                region->freeBytes -= static_cast<int32_t>(usableBefore);
            }
        }
        MakePageFresh(page);
        SetUsed(page, false);
        return;
    }
    if (region != nullptr) {
        const uint32_t usableAfter = PageFreeUsable(*region, pageStart);
        region->freeBytes += static_cast<int32_t>(usableAfter) - static_cast<int32_t>(usableBefore);
        // A page with no free block is not in the partial list, so its first freed piece puts it
        // back for AllocateRange to find.
        if (!hadFree) {
            LinkPartial(*region, pageStart);
        }
    }
}

// Frees the whole chain and its records. With releaseRegion it also drops the range's use of the
// region, which may free the region itself.
void CRangePool::FreeRange(RangePiece* first, bool releaseRegion) {
    if (first == nullptr) {
        return;
    }
    uint32_t regionId = kNone;
    bool any = false;
    for (RangePiece* piece = first; piece != nullptr;) {
        RangePiece* next = piece->next;
        if (piece->length > 0) {
            if (!any) {
                // Must be read before the piece is freed: if the page becomes wholly free, its
                // region word is reset.
                regionId = Read32(piece->offset / pageSize_ * pageSize_ + kRegionWord);
            }
            any = true;
            FreePiece(*piece);
        }
        pieceBlocks_.Delete(piece);
        piece = next;
    }
    if (releaseRegion && any) {
        ReleaseRegion(regionId);
    }
}
