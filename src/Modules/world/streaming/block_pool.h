// Fixed-size record pool of the streaming code: trie nodes, batch and object
// records, range pieces, bounding boxes and LOD groups all come from pools of
// this kind, so that streaming an object costs no general allocation. Blocks
// are cut from chunks that double in size; chunks go back to the system only
// when the pool is purged or destroyed. The pool owns its chunks; a block is
// owned by whoever took it until it is given back.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "kqf/lock.h"

class CBlockPool {
public:
    struct SOptions {
        // Blocks of the first chunk (and of the next one after a purge).
        uint64_t firstChunkBlocks = 32;
        // 0 = chunks keep doubling; else the bytes of records one chunk may hold.
        uint64_t blockLimit = 0;
        // The free list stays sorted by address, which lets Purge find chunks
        // whose every block is free (the bounding-box pool).
        bool addressOrdered = false;
        // Take and give back under the pool's spin lock (pools whose blocks
        // are given back by another thread than the one that takes them).
        bool locked = false;
    };

    CBlockPool(uint64_t recordSize, const SOptions& options);
    // Frees every chunk. With a destroy hook, the hook runs first on every
    // block that is still taken.
    ~CBlockPool();
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    // A block of at least the record size, 8-aligned, contents undefined.
    void* Take();
    void GiveBack(void* block);
    // Frees every chunk all of whose blocks are free, then starts again at
    // the first chunk size. Other pools have their free list sorted first.
    void Purge();
    // Blocks of the next chunk.
    void SetNextChunkBlocks(uint64_t blocks) { nextChunkBlocks_ = blocks ? blocks : 1; }
    // Run on every block still taken when the pool is destroyed.
    void SetDestroyHook(void (*hook)(void* block)) { destroyHook_ = hook; }

    template <typename T, typename... Args>
    T* New(Args&&... args) {
        return new (Take()) T(std::forward<Args>(args)...);
    }
    template <typename T>
    void Delete(T* record) {
        if (record != nullptr) {
            record->~T();
            GiveBack(record);
        }
    }

    uint64_t GetBlockSize() const { return blockSize_; }
    // Blocks taken and not given back.
    int64_t GetLiveCount() const { return liveCount_; }
    // Chunks held (for tests of Purge).
    uint32_t GetChunkCount() const;

private:
    struct SChunkTrailer;

    void* TakeUnlocked();
    void GiveBackUnlocked(void* block);
    void CutChunk();
    void SortFreeList();

    void* freeList_ = nullptr;
    uint8_t* chunkList_ = nullptr;
    uint64_t chunkBytes_ = 0;
    uint64_t blockSize_;
    uint64_t nextChunkBlocks_;
    uint64_t firstChunkBlocks_;
    uint64_t blockLimit_;
    int64_t liveCount_ = 0;
    bool addressOrdered_;
    bool locked_;
    void (*destroyHook_)(void*) = nullptr;
    kqf::SpinLock lock_;
};
