// Block arenas and interned name pools. Member names are compared and hashed
// on every script access, so each distinct name is stored once as a
// permanent SwfString that tables and values point at. A pool owns its
// names through its arena: nothing is freed before the pool is cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/swf_string.h"

namespace swf {

// A growable list of blocks handed out by bumping a used mark. Allocations
// are zeroed and rounded up to a multiple of 4 bytes; only the last three
// blocks are searched for room, and an allocation larger than the block size
// gets a block of its own size.
class BlockArena {
public:
    static constexpr uint32_t kDefaultBlockSize = 65536;

    struct Block {
        uint8_t* data;
        uint32_t used;
        uint32_t capacity;
        int32_t fixed;  // storage that belongs to someone else: never freed
    };

    explicit BlockArena(uint32_t blockSize = kDefaultBlockSize) : blockSize_(blockSize) {}
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;
    ~BlockArena() { clear(); }

    // Null only when the size cannot be represented (above 4 GB - 4) or the
    // allocator fails.
    void* alloc(size_t size);
    // Frees every block; the arena can be used again.
    void clear();

    uint32_t blockSize() const { return blockSize_; }
    int32_t blockCount() const { return blocks_.size(); }
    const Block& block(int32_t i) const { return blocks_[i]; }
    // Bytes handed out since the last clear.
    uint64_t totalBytes() const { return total_; }

private:
    SwfArray<Block> blocks_;
    uint64_t total_ = 0;
    uint32_t blockSize_;
};

inline void* arenaAlloc(BlockArena& arena, size_t size) {
    return arena.alloc(size);
}

// Interned names: the same text (byte for byte) gives the same record;
// texts that differ only in letter case are two records, found under one
// case-folded hash.
class NamePool {
public:
    explicit NamePool(uint32_t blockSize = BlockArena::kDefaultBlockSize) : arena_(blockSize) {}
    NamePool(const NamePool&) = delete;
    NamePool& operator=(const NamePool&) = delete;
    ~NamePool() { clear(); }

    // The interned record equal to `name`, made on first use. An interned
    // name is returned as it is.
    const SwfString* intern(const SwfString& name);
    const SwfString* intern(const char* text);
    const SwfString* intern(const char* text, int32_t length);
    // Releases the table and every block; the pool can be used again.
    void clear();

    int32_t count() const { return table_.count(); }
    const BlockArena& arena() const { return arena_; }

private:
    // Keyed by the record's address; hashed by the case-folded name hash
    // cached in the record and compared byte for byte.
    struct Key {
        static uint32_t hash(const SwfString* const& s) { return s->hash(); }
        static bool equal(const SwfString* const& a, const SwfString* const& b) {
            return a == b || *a == *b;
        }
    };
    SwfHash<const SwfString*, const SwfString*, Key> table_;
    BlockArena arena_;
};

inline const SwfString* internName(NamePool& pool, const SwfString& name) {
    return pool.intern(name);
}
inline void poolClear(NamePool& pool) {
    pool.clear();
}

// The runtime-wide pool, for names of objects without a player and of the
// built-in registries. Emptied at runtime shutdown.
NamePool& globalNamePool();
const SwfString* internGlobalName(const SwfString& name);
const SwfString* internGlobalName(const char* text);

}  // namespace swf
