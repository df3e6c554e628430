#include "block_pool.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kqf/assert.h"

// Each chunk ends with this trailer, so that the chunks form a list without
// any allocation besides the chunks themselves.
struct CBlockPool::SChunkTrailer {
    uint8_t* previous;
    uint64_t previousBytes;
};

namespace {

void*& NextOf(void* block) {
    return *static_cast<void**>(block);
}

}  // namespace

CBlockPool::CBlockPool(uint64_t recordSize, const SOptions& options)
    : blockSize_(std::max<uint64_t>(8, (recordSize + 7) & ~uint64_t(7))),
      nextChunkBlocks_(options.firstChunkBlocks ? options.firstChunkBlocks : 1),
      firstChunkBlocks_(nextChunkBlocks_),
      blockLimit_(options.blockLimit),
      addressOrdered_(options.addressOrdered),
      locked_(options.locked) {}

CBlockPool::~CBlockPool() {
    if (destroyHook_ != nullptr && liveCount_ > 0) {
        SortFreeList();
        void* nextFree = freeList_;
        // Walk every chunk's blocks in address order beside the sorted free
        // list: a block that is not the next free one is still taken. Chunks
        // are visited lowest address first so that the walk stays in step.
        std::vector<std::pair<uint8_t*, uint64_t>> chunks;
        uint8_t* chunk = chunkList_;
        uint64_t bytes = chunkBytes_;
        while (chunk != nullptr) {
            chunks.emplace_back(chunk, bytes);
            const SChunkTrailer* t =
                reinterpret_cast<const SChunkTrailer*>(chunk + bytes - sizeof(SChunkTrailer));
            chunk = t->previous;
            bytes = t->previousBytes;
        }
        std::sort(chunks.begin(), chunks.end());
        for (const auto& [start, size] : chunks) {
            const uint64_t blocks = (size - sizeof(SChunkTrailer)) / blockSize_;
            for (uint64_t i = 0; i < blocks; ++i) {
                uint8_t* block = start + i * blockSize_;
                if (block == nextFree) {
                    nextFree = NextOf(nextFree);
                } else {
                    destroyHook_(block);
                }
            }
        }
    }
    uint8_t* chunk = chunkList_;
    uint64_t bytes = chunkBytes_;
    while (chunk != nullptr) {
        const SChunkTrailer* t =
            reinterpret_cast<const SChunkTrailer*>(chunk + bytes - sizeof(SChunkTrailer));
        uint8_t* previous = t->previous;
        bytes = t->previousBytes;
        std::free(chunk);
        chunk = previous;
    }
}

void* CBlockPool::Take() {
    if (!locked_) {
        return TakeUnlocked();
    }
    kqf::ScopedLock<kqf::SpinLock> hold(lock_);
    return TakeUnlocked();
}

void CBlockPool::GiveBack(void* block) {
    if (block == nullptr) {
        return;
    }
    if (!locked_) {
        GiveBackUnlocked(block);
        return;
    }
    kqf::ScopedLock<kqf::SpinLock> hold(lock_);
    GiveBackUnlocked(block);
}

void* CBlockPool::TakeUnlocked() {
    if (freeList_ == nullptr) {
        CutChunk();
    }
    void* block = freeList_;
    freeList_ = NextOf(block);
    ++liveCount_;
    return block;
}

void CBlockPool::GiveBackUnlocked(void* block) {
    --liveCount_;
    if (!addressOrdered_ || freeList_ == nullptr || block < freeList_) {
        NextOf(block) = freeList_;
        freeList_ = block;
        return;
    }
    void* at = freeList_;
    while (NextOf(at) != nullptr && NextOf(at) < block) {
        at = NextOf(at);
    }
    NextOf(block) = NextOf(at);
    NextOf(at) = block;
}

void CBlockPool::CutChunk() {
    const uint64_t n = nextChunkBlocks_;
    const uint64_t bytes = n * blockSize_ + sizeof(SChunkTrailer);
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(bytes));
    KQF_ASSERT(chunk != nullptr);
    SChunkTrailer* trailer = reinterpret_cast<SChunkTrailer*>(chunk + n * blockSize_);
    trailer->previous = chunkList_;
    trailer->previousBytes = chunkBytes_;
    chunkList_ = chunk;
    chunkBytes_ = bytes;
    if (blockLimit_ == 0) {
        nextChunkBlocks_ = 2 * n;
    } else {
        nextChunkBlocks_ = std::max<uint64_t>(1, std::min(2 * n, blockLimit_ / blockSize_));
    }
    // Lowest address first; an address-ordered list gets the new blocks
    // merged at their place.
    void* head = nullptr;
    for (uint64_t i = n; i-- > 0;) {
        void* block = chunk + i * blockSize_;
        NextOf(block) = head;
        head = block;
    }
    if (!addressOrdered_ || freeList_ == nullptr) {
        NextOf(chunk + (n - 1) * blockSize_) = freeList_;
        freeList_ = head;
        return;
    }
    void* merged = nullptr;
    void** tail = &merged;
    void* a = freeList_;
    void* b = head;
    while (a != nullptr && b != nullptr) {
        void*& smaller = a < b ? a : b;
        *tail = smaller;
        tail = &NextOf(smaller);
        smaller = NextOf(smaller);
    }
    *tail = a != nullptr ? a : b;
    freeList_ = merged;
}

void CBlockPool::SortFreeList() {
    std::vector<void*> blocks;
    for (void* b = freeList_; b != nullptr; b = NextOf(b)) {
        blocks.push_back(b);
    }
    std::sort(blocks.begin(), blocks.end());
    freeList_ = nullptr;
    for (size_t i = blocks.size(); i-- > 0;) {
        NextOf(blocks[i]) = freeList_;
        freeList_ = blocks[i];
    }
}

void CBlockPool::Purge() {
    if (locked_) {
        lock_.Lock();
    }
    {
        if (!addressOrdered_) {
            SortFreeList();
        }
        uint8_t* chunk = chunkList_;
        uint64_t bytes = chunkBytes_;
        uint8_t* keptHead = nullptr;
        uint64_t keptHeadBytes = 0;
        uint8_t* keptTail = nullptr;  // last kept chunk, whose trailer links on
        uint64_t keptTailBytes = 0;
        while (chunk != nullptr) {
            SChunkTrailer* t =
                reinterpret_cast<SChunkTrailer*>(chunk + bytes - sizeof(SChunkTrailer));
            uint8_t* previous = t->previous;
            const uint64_t previousBytes = t->previousBytes;
            const uint64_t blocks = (bytes - sizeof(SChunkTrailer)) / blockSize_;
            uint8_t* end = chunk + blocks * blockSize_;
            // The chunk is wholly free when its blocks appear in order in the
            // sorted free list.
            void** link = &freeList_;
            while (*link != nullptr && static_cast<uint8_t*>(*link) < chunk) {
                link = &NextOf(*link);
            }
            uint64_t found = 0;
            void* scan = *link;
            while (scan != nullptr && static_cast<uint8_t*>(scan) < end &&
                   scan == chunk + found * blockSize_) {
                ++found;
                scan = NextOf(scan);
            }
            if (found == blocks) {
                *link = scan;
                std::free(chunk);
            } else {
                if (keptTail == nullptr) {
                    keptHead = chunk;
                    keptHeadBytes = bytes;
                } else {
                    SChunkTrailer* kt = reinterpret_cast<SChunkTrailer*>(keptTail + keptTailBytes -
                                                                         sizeof(SChunkTrailer));
                    kt->previous = chunk;
                    kt->previousBytes = bytes;
                }
                keptTail = chunk;
                keptTailBytes = bytes;
            }
            chunk = previous;
            bytes = previousBytes;
        }
        if (keptTail != nullptr) {
            SChunkTrailer* kt =
                reinterpret_cast<SChunkTrailer*>(keptTail + keptTailBytes - sizeof(SChunkTrailer));
            kt->previous = nullptr;
            kt->previousBytes = 0;
        }
        chunkList_ = keptHead;
        chunkBytes_ = keptHeadBytes;
    }
    nextChunkBlocks_ = firstChunkBlocks_;
    if (locked_) {
        lock_.Unlock();
    }
}

uint32_t CBlockPool::GetChunkCount() const {
    uint32_t n = 0;
    uint8_t* chunk = chunkList_;
    uint64_t bytes = chunkBytes_;
    while (chunk != nullptr) {
        ++n;
        const SChunkTrailer* t =
            reinterpret_cast<const SChunkTrailer*>(chunk + bytes - sizeof(SChunkTrailer));
        chunk = t->previous;
        bytes = t->previousBytes;
    }
    return n;
}
