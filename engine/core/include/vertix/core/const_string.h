// Interned, reference-counted constant strings and arrays. Equal contents
// share one heap entry, so copying a name is one atomic increment and
// comparing two names is one pointer comparison. Each element type has its own
// process-wide pool, set up by initHeap and torn down by exitHeap (the engine's
// start-up and shutdown do both); handles must not outlive exitHeap.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "kqf/assert.h"
#include "kqf/lock.h"
#include "kqf/memory.h"

namespace vertix::core {

// Per-element hash of the default array pools: the value itself for integers
// and enumerations (names have their own overload below).
template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T> uint64_t constArrayElementHash(const T& value) {
    return static_cast<uint64_t>(value);
}

// Arrays hash by combining the element hashes, seeded with the count, and
// compare element by element.
struct TDefaultConstArrayTraits {
    static constexpr int32_t kMemFlags = 0x2000;
    static constexpr bool kZeroTerminated = false;

    template <class T>
    static uint64_t hash(uint32_t count, const T* values) {
        uint64_t d = count;
        for (uint32_t i = 0; i < count; ++i) {
            d ^= constArrayElementHash(values[i]) + 0x9E3779B9u + (d << 6) + (d >> 2);
        }
        return d;
    }

    template <class T>
    static bool equal(const T* a, const T* b, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!(a[i] == b[i])) {
                return false;
            }
        }
        return true;
    }
};

// One pool of interned arrays of T and the handle type that refers to them.
template <class T, class Traits>
class SConstArray {
public:
    struct SLink {
        SLink* next;
    };

    // One block per interned array: this header, then the elements.
    class CHeapEntry : public SLink {
    public:
        uint64_t hash;
        std::atomic<uint32_t> refCount;
        // Elements; for zero-terminated pools the byte count with the
        // terminator (0 only for the empty-text sentinel).
        uint32_t length;

        T* elements() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kHeader); }
        const T* elements() const {
            return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kHeader);
        }
        uint32_t size() const {
            if constexpr (Traits::kZeroTerminated) {
                return length ? length - 1 : 0;
            } else {
                return length;
            }
        }

        void grab() { refCount.fetch_add(1, std::memory_order_relaxed); }
        void drop() {
            if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                release(this);
            }
        }

        // The entry for these contents with the caller's reference taken, or
        // null when it is missing and `create` is false.
        static CHeapEntry* get(uint32_t length, const T* elements, bool create);
        // Called when a drop brought the count to 0: removes and frees the entry
        // unless it has been taken again meanwhile.
        static void release(CHeapEntry* entry);
    };

    static void initHeap();
    static void exitHeap();
    // For diagnostics and tests.
    static uint32_t getEntryCount() { return internal().EntriesStorage.count; }
    static uint32_t getBucketCount() { return internal().EntriesStorage.bucketCount; }
    static CHeapEntry* getEmptyEntry() { return &internal().EmptyArray.entry; }

    // The handle.
    SConstArray() = default;
    SConstArray(const T* values, uint32_t count) : entry(CHeapEntry::get(count, values, true)) {}
    SConstArray(const SConstArray& other) : entry(other.entry) {
        if (entry) {
            entry->grab();
        }
    }
    SConstArray(SConstArray&& other) noexcept : entry(other.entry) { other.entry = nullptr; }
    ~SConstArray() {
        if (entry) {
            entry->drop();
        }
    }
    SConstArray& operator=(SConstArray other) noexcept {
        CHeapEntry* mine = entry;
        entry = other.entry;
        other.entry = mine;
        return *this;
    }
    // The interned array with these contents, or a null handle when it was
    // never interned.
    static SConstArray find(const T* values, uint32_t count) {
        SConstArray result;
        result.entry = CHeapEntry::get(count, values, false);
        return result;
    }

    explicit operator bool() const { return entry != nullptr; }
    bool operator==(const SConstArray& other) const { return entry == other.entry; }
    uint32_t size() const { return entry ? entry->size() : 0; }
    const T* data() const { return entry ? entry->elements() : nullptr; }
    const T& operator[](uint32_t i) const { return entry->elements()[i]; }
    CHeapEntry* getEntry() const { return entry; }

private:
    static constexpr size_t kHeader =
        (sizeof(CHeapEntry) + alignof(T) - 1) / alignof(T) * alignof(T);
    static_assert(alignof(T) <= 8, "elements follow the 8-byte aligned header");

    // The static empty entry, never freed and never in a bucket.
    struct SEmptyEntry {
        CHeapEntry entry;
        alignas(T) unsigned char storage[sizeof(T)];
    };

    // The hash set of live entries: chained buckets, a power of two of them.
    struct SEntrySet {
        SLink* buckets = nullptr;
        uint32_t count = 0;
        uint32_t bucketCount = 0;
    };

    struct SInternal {
        SEntrySet EntriesStorage;
        kqf::SpinLock HeapLock;
        SEmptyEntry EmptyArray{};
        SInternal() {
            EmptyArray.entry.next = nullptr;
            EmptyArray.entry.hash = 0;
            EmptyArray.entry.refCount.store(1, std::memory_order_relaxed);
            EmptyArray.entry.length = 0;
        }
    };

    static SInternal& internal() {
        // Never destroyed: handles in static storage may be dropped late.
        alignas(SInternal) static unsigned char storage[sizeof(SInternal)];
        static SInternal* pool = new (storage) SInternal;
        return *pool;
    }

    static SLink* newBuckets(uint32_t n) {
        auto* buckets = static_cast<SLink*>(kqf::MemAlloc(uint64_t(n) * sizeof(SLink), 0));
        for (uint32_t i = 0; i < n; ++i) {
            buckets[i].next = &buckets[i];
        }
        return buckets;
    }

    static void grow(SInternal& pool) {
        uint32_t grown = pool.EntriesStorage.bucketCount * 2;
        SLink* buckets = newBuckets(grown);
        for (uint32_t b = 0; b < pool.EntriesStorage.bucketCount; ++b) {
            SLink* bucket = &pool.EntriesStorage.buckets[b];
            for (SLink* link = bucket->next; link != bucket;) {
                SLink* next = link->next;
                SLink* target =
                    &buckets[static_cast<uint32_t>(static_cast<CHeapEntry*>(link)->hash) &
                             (grown - 1)];
                link->next = target->next;
                target->next = link;
                link = next;
            }
        }
        kqf::MemFree(pool.EntriesStorage.buckets);
        pool.EntriesStorage.buckets = buckets;
        pool.EntriesStorage.bucketCount = grown;
    }

    static void unlink(SInternal& pool, CHeapEntry* entry) {
        SLink* bucket = &pool.EntriesStorage.buckets[static_cast<uint32_t>(entry->hash) &
                                                     (pool.EntriesStorage.bucketCount - 1)];
        for (SLink* link = bucket; link->next != bucket; link = link->next) {
            if (link->next == entry) {
                link->next = entry->next;
                break;
            }
        }
        entry->next = nullptr;
        --pool.EntriesStorage.count;
    }

    static void destroy(CHeapEntry* entry) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            T* elements = entry->elements();
            for (uint32_t i = 0; i < entry->length; ++i) {
                elements[i].~T();
            }
        }
        entry->~CHeapEntry();
        kqf::MemFree(entry);
    }

    static bool isEmpty(uint32_t length) {
        if constexpr (Traits::kZeroTerminated) {
            return length <= 1;
        } else {
            return length == 0;
        }
    }

    CHeapEntry* entry = nullptr;
};

template <class T, class Traits>
typename SConstArray<T, Traits>::CHeapEntry* SConstArray<T, Traits>::CHeapEntry::get(
    uint32_t length, const T* elements, bool create) {
    SInternal& pool = internal();
    if (isEmpty(length)) {
        pool.EmptyArray.entry.grab();
        return &pool.EmptyArray.entry;
    }
    uint64_t hash = Traits::hash(length, elements);
    kqf::ScopedLock<kqf::SpinLock> guard(pool.HeapLock);
    if (!KQF_ASSERT(pool.EntriesStorage.buckets != nullptr)) {
        return nullptr;  // used before initHeap or after exitHeap
    }
    if (create && pool.EntriesStorage.count >= pool.EntriesStorage.bucketCount) {
        grow(pool);
    }
    SLink* bucket =
        &pool.EntriesStorage
             .buckets[static_cast<uint32_t>(hash) & (pool.EntriesStorage.bucketCount - 1)];
    for (SLink* link = bucket->next; link != bucket;) {
        auto* candidate = static_cast<CHeapEntry*>(link);
        link = link->next;
        if (candidate->hash != hash || candidate->length != length ||
            !Traits::equal(candidate->elements(), elements, length)) {
            continue;
        }
        // Handles drop their references without the lock, so the reference is
        // taken only while the count is not 0. An entry at 0 has lost its last
        // handle and its release is on the way: taking it again would let that
        // release and a later one both free it. It leaves the table now and its
        // pending release frees it.
        uint32_t count = candidate->refCount.load(std::memory_order_acquire);
        while (count != 0 && !candidate->refCount.compare_exchange_weak(
                                 count, count + 1, std::memory_order_acq_rel)) {
        }
        if (count == 0) {
            unlink(pool, candidate);
            break;
        }
        return candidate;
    }
    if (!create) {
        return nullptr;
    }
    void* block = kqf::MemAlloc(kHeader + uint64_t(length) * sizeof(T), Traits::kMemFlags);
    auto* entry = new (block) CHeapEntry;
    entry->hash = hash;
    entry->refCount.store(1, std::memory_order_relaxed);
    entry->length = length;
    T* target = entry->elements();
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(static_cast<void*>(target), elements, length * sizeof(T));
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            new (&target[i]) T(elements[i]);
        }
    }
    entry->next = bucket->next;
    bucket->next = entry;
    ++pool.EntriesStorage.count;
    return entry;
}

template <class T, class Traits>
void SConstArray<T, Traits>::CHeapEntry::release(CHeapEntry* entry) {
    SInternal& pool = internal();
    if (entry == &pool.EmptyArray.entry) {
        return;
    }
    {
        kqf::ScopedLock<kqf::SpinLock> guard(pool.HeapLock);
        if (entry->next != nullptr) {
            if (entry->refCount.load(std::memory_order_acquire) != 0) {
                return;  // taken again meanwhile
            }
            unlink(pool, entry);
        }
        // An entry already taken out of the table by get is freed here.
    }
    destroy(entry);
}

template <class T, class Traits>
void SConstArray<T, Traits>::initHeap() {
    SInternal& pool = internal();
    kqf::ScopedLock<kqf::SpinLock> guard(pool.HeapLock);
    if (pool.EntriesStorage.buckets) {
        return;
    }
    pool.EntriesStorage.bucketCount = 32;
    pool.EntriesStorage.count = 0;
    pool.EntriesStorage.buckets = newBuckets(pool.EntriesStorage.bucketCount);
}

template <class T, class Traits>
void SConstArray<T, Traits>::exitHeap() {
    SInternal& pool = internal();
    SLink* buckets;
    uint32_t bucketCount;
    {
        kqf::ScopedLock<kqf::SpinLock> guard(pool.HeapLock);
        buckets = pool.EntriesStorage.buckets;
        bucketCount = pool.EntriesStorage.bucketCount;
        pool.EntriesStorage.buckets = nullptr;
        pool.EntriesStorage.bucketCount = 0;
        pool.EntriesStorage.count = 0;
    }
    // Freed outside the lock: an array entry drops its names, which may take
    // the lock of another pool.
    for (uint32_t b = 0; b < bucketCount; ++b) {
        SLink* bucket = &buckets[b];
        for (SLink* link = bucket->next; link != bucket;) {
            SLink* next = link->next;
            link->next = nullptr;
            destroy(static_cast<CHeapEntry*>(link));
            link = next;
        }
    }
    kqf::MemFree(buckets);
}

// An interned engine name. A null handle (no name) differs from the empty name.
class SConstString {
public:
    struct TTraits {
        static constexpr int32_t kMemFlags = 0x1000;
        static constexpr bool kZeroTerminated = true;
        // Over every byte, the terminator included, seeded with the length.
        static uint64_t hash(uint32_t length, const char* bytes) {
            uint64_t h = length;
            for (uint32_t i = 0; i < length; ++i) {
                uint64_t k = static_cast<uint64_t>(
                                 static_cast<int64_t>(static_cast<signed char>(bytes[i]))) +
                             0x9E3779B9u;
                // Each step waits on the one before, so the byte's part is
                // summed first, off that chain; the compiler would otherwise
                // add it to the shifted halves one term at a time. The empty
                // statement only hides k's origin; the value is the same.
#if defined(__GNUC__)
                __asm__("" : "+r"(k));
#endif
                h ^= ((h << 6) + (h >> 2)) + k;
            }
            return h;
        }
        static bool equal(const char* a, const char* b, uint32_t length) {
            return std::memcmp(a, b, length) == 0;
        }
    };
    using TPool = SConstArray<char, TTraits>;
    using CHeapEntry = TPool::CHeapEntry;

    SConstString() = default;
    // Interns the text; a null text gives a null handle.
    explicit SConstString(const char* text) : entry(text ? getEntry(text, true) : nullptr) {}
    SConstString(const SConstString& other) : entry(other.entry) {
        if (entry) {
            entry->grab();
        }
    }
    SConstString(SConstString&& other) noexcept : entry(other.entry) {
        other.entry = nullptr;
    }
    ~SConstString() {
        if (entry) {
            entry->drop();
        }
    }
    SConstString& operator=(SConstString other) noexcept {
        CHeapEntry* mine = entry;
        entry = other.entry;
        other.entry = mine;
        return *this;
    }

    // The interned name of this text, or a null handle when it was never interned.
    static SConstString find(const char* text) {
        SConstString result;
        result.entry = text ? getEntry(text, false) : nullptr;
        return result;
    }

    explicit operator bool() const {
        return entry != nullptr;
    }
    bool operator==(const SConstString& other) const {
        return entry == other.entry;
    }
    // Null for a null handle.
    const char* c_str() const {
        return entry ? entry->elements() : nullptr;
    }
    uint32_t size() const {
        return entry ? entry->size() : 0;
    }
    bool empty() const {
        return size() == 0;
    }
    CHeapEntry* getEntry() const {
        return entry;
    }

private:
    static CHeapEntry* getEntry(const char* text, bool create) {
        size_t length = std::strlen(text) + 1;
        if (!KQF_ASSERT(length <= UINT32_MAX)) {
            return nullptr;
        }
        return CHeapEntry::get(static_cast<uint32_t>(length), text, create);
    }

    CHeapEntry* entry = nullptr;
};

// A name inside an array: absent and empty names hash alike, every other name
// by its characters (without the terminator) from a seed of 0.
inline uint64_t constArrayElementHash(const SConstString& name) {
    uint64_t h = 0;
    const char* text = name.c_str();
    for (uint32_t i = 0, n = name.size(); i < n; ++i) {
        h ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(text[i]))) +
             0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

// Interned arrays of names.
using SConstStringArray = SConstArray<SConstString, TDefaultConstArrayTraits>;

}  // namespace vertix::core
