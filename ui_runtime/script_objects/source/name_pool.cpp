#include "ui/script_objects/name_pool.h"

#include <cstring>

#include "ui/script/memory.h"

namespace swf {

void* BlockArena::alloc(size_t size) {
    // 64-bit arithmetic: a size near 4 GB must not wrap when rounded.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 3u) & ~uint64_t{3};
    if (rounded > 0xFFFFFFFCu) {
        return nullptr;
    }
    const uint32_t need = static_cast<uint32_t>(rounded);
    Block* target = nullptr;
    // Older blocks count as full: searching every block would make each
    // allocation slower as the arena grows.
    const int32_t first = blocks_.size() > 3 ? blocks_.size() - 3 : 0;
    for (int32_t i = first; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (static_cast<uint64_t>(b.used) + need <= blockSize_ &&
            static_cast<uint64_t>(b.used) + need <= b.capacity) {
            target = &b;
            break;
        }
    }
    if (target == nullptr) {
        const uint32_t capacity = need > blockSize_ ? need : blockSize_;
        Block b{static_cast<uint8_t*>(swfMalloc(capacity == 0 ? 4 : capacity)), 0, capacity, 0};
        if (b.data == nullptr) {
            return nullptr;
        }
        blocks_.push_back(b);
        target = &blocks_.back();
    }
    uint8_t* out = target->data + target->used;
    std::memset(out, 0, need);
    target->used += need;
    total_ += need;
    return out;
}

void BlockArena::clear() {
    for (Block& b : blocks_) {
        if (!b.fixed) {
            swfFree(b.data, b.capacity);
        }
    }
    blocks_.clear();
    total_ = 0;
}

const SwfString* NamePool::intern(const SwfString& name) {
    if (name.isInterned()) {
        return &name;
    }
    const SwfString* key = &name;
    if (const SwfString* const* found = table_.find(key)) {
        return *found;
    }
    const int32_t length = name.length();
    // Longer names sit right behind their record in the same allocation.
    const size_t textBytes = length > SwfString::kMaxInline ? static_cast<size_t>(length) + 1 : 0;
    // The arena rounds to 4 bytes, enough for a record on a 32-bit device;
    // a record holds a pointer, so on 64-bit ones every allocation of the
    // pool is rounded to the record's alignment to keep the next aligned.
    constexpr size_t kAlign = alignof(SwfString);
    const size_t bytes = (sizeof(SwfString) + textBytes + kAlign - 1) & ~(kAlign - 1);
    void* memory = arena_.alloc(bytes);
    if (memory == nullptr) {
        return nullptr;
    }
    char* text = textBytes ? static_cast<char*>(memory) + sizeof(SwfString) : nullptr;
    const SwfString* record = SwfString::placeInterned(memory, text, name.c_str(), length);
    table_.insert(record, record);
    return record;
}

const SwfString* NamePool::intern(const char* text) {
    return intern(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

const SwfString* NamePool::intern(const char* text, int32_t length) {
    const SwfString name(text, length);
    return intern(name);
}

void NamePool::clear() {
    noteInternedStringsReleased();
    // The records live in the arena and own nothing: they are not destroyed
    // one by one.
    table_.resize(0);
    arena_.clear();
}

NamePool& globalNamePool() {
    // Made on first use and never destroyed, so that names interned by
    // static objects stay valid while the program exits.
    static NamePool* pool = new NamePool();
    return *pool;
}

const SwfString* internGlobalName(const SwfString& name) {
    return globalNamePool().intern(name);
}

const SwfString* internGlobalName(const char* text) {
    return globalNamePool().intern(text);
}

}  // namespace swf
