// The runtime's containers: a growable array, a fixed array with an owner
// flag, a growable byte buffer and an open-addressing hash table whose
// collision chains live inside the table. All of them allocate through the
// runtime hooks (ui/script/memory.h).
//
// Elements are moved by copying their bytes when storage grows: every type
// kept in them (numbers, pointers, SwfString, ASValue, handles) holds no
// pointer into itself.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "ui/script/memory.h"

namespace swf {

// Growable array. A fixed array uses storage that belongs to someone else and
// never reallocates or frees it.
template <class T>
class SwfArray {
public:
    SwfArray() = default;
    SwfArray(const SwfArray& other) { *this = other; }
    SwfArray& operator=(const SwfArray& other) {
        if (this == &other) {
            return *this;
        }
        resize(0);
        reserveFor(other.size_);
        for (int32_t i = 0; i < other.size_; ++i) {
            push_back(other.data_[i]);
        }
        return *this;
    }
    ~SwfArray() { clear(); }

    // Uses `count` elements of `storage` in place: never reallocated or freed.
    void setFixedBuffer(T* storage, int32_t capacity) {
        clear();
        data_ = storage;
        capacity_ = capacity;
        fixed_ = 1;
    }

    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    bool isFixed() const { return fixed_ != 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // Appends; when full, capacity = (size + 1) + (size + 1) / 2. A full
    // fixed array takes nothing and answers false.
    // Always inline: the interpreters push several values per action, and
    // the growing path lives out of line.
    [[gnu::always_inline]] bool push_back(const T& value) {
        if (size_ < capacity_) {
            new (&data_[size_]) T(value);
            ++size_;
            return true;
        }
        return pushBackGrowing(T(value));
    }
    [[gnu::always_inline]] bool push_back(T&& value) {
        if (size_ < capacity_) {
            new (&data_[size_]) T(std::move(value));
            ++size_;
            return true;
        }
        return pushBackGrowing(std::move(value));
    }

    // Makes room for `count` more elements without constructing them: false
    // when a fixed array has no such room. Elements the caller then builds
    // in place past the end (at end()) join the array by adoptConstructed.
    bool reserveMore(int32_t count) {
        const int64_t wanted = int64_t{size_} + (count > 0 ? count : 0);
        if (wanted <= capacity_) {
            return true;
        }
        if (fixed_ || wanted > INT32_MAX / 2) {
            return false;
        }
        const int32_t n = static_cast<int32_t>(wanted);
        setCapacity(n + n / 2);
        return true;
    }
    void adoptConstructed(int32_t count) { size_ += count; }
    // Forgets the elements past n without destroying them: the caller has
    // relocated their bytes into another array, which now owns them.
    void forgetPast(int32_t n) {
        if (n >= 0 && n < size_) {
            size_ = n;
        }
    }
    // Appends `count` default elements, as resize(size() + count) does,
    // without a call when there is room: the interpreters grow their frames
    // on every call.
    [[gnu::always_inline]] void appendDefaults(int32_t count) {
        if (count > 0 && count <= capacity_ - size_) {
            for (int32_t i = 0; i < count; ++i) {
                new (&data_[size_ + i]) T();
            }
            size_ += count;
            return;
        }
        const int64_t n = int64_t{size_} + (count > 0 ? count : 0);
        resize(n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
    }
    // Destroys the elements past n, as resize(n) does for n <= size(),
    // without a call.
    [[gnu::always_inline]] void truncate(int32_t n) {
        if (n < 0) {
            n = 0;
        }
        destroyRange(n, size_);
        if (n < size_) {
            size_ = n;
        }
    }

    void pop_back() {
        if (size_ > 0) {
            --size_;
            data_[size_].~T();
        }
    }
    // pop_back without a call, for the interpreters' operand stacks, which
    // pop after nearly every action.
    [[gnu::always_inline]] void popBackInline() {
        if (size_ > 0) {
            --size_;
            data_[size_].~T();
        }
    }

    // Elements past n are destroyed; growing past the capacity makes it
    // n + n/2 (a fixed array is not grown past its storage); new elements are
    // default constructed. Shrinking never releases storage.
    void resize(int32_t n) {
        if (n < 0) {
            n = 0;
        }
        destroyRange(n, size_);
        if (n > capacity_) {
            if (fixed_) {
                n = capacity_;
            } else {
                setCapacity(n + n / 2);
            }
        }
        if (n > size_) {
            constructRange(size_, n);
        }
        size_ = n;
    }

    // Destroys every element; unless fixed the storage is freed.
    void clear() {
        destroyRange(0, size_);
        size_ = 0;
        if (!fixed_ && data_ != nullptr) {
            swfFree(data_, static_cast<size_t>(capacity_) * sizeof(T));
            data_ = nullptr;
            capacity_ = 0;
        }
    }

    // Exchanges the contents of two growable arrays (no element is copied).
    void swap(SwfArray& other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(fixed_, other.fixed_);
    }

    void remove(int32_t index) {
        if (index < 0 || index >= size_) {
            return;
        }
        data_[index].~T();
        std::memmove(static_cast<void*>(data_ + index), data_ + index + 1,
                     static_cast<size_t>(size_ - index - 1) * sizeof(T));
        --size_;
    }

    void insert(int32_t index, const T& value) {
        if (index < 0 || index > size_) {
            return;
        }
        T copy(value);
        if (!push_back(copy)) {
            return;
        }
        data_[size_ - 1].~T();
        std::memmove(static_cast<void*>(data_ + index + 1), data_ + index,
                     static_cast<size_t>(size_ - 1 - index) * sizeof(T));
        new (&data_[index]) T(std::move(copy));
    }

private:
    // Numbers, pointers and enumerations need no destructor and default to
    // zero bytes: their ranges are skipped or filled at once. An
    // instrumented build keeps a loop over every element even where its
    // body does nothing, and the runtime empties and regrows byte arrays
    // of up to a megabyte.
    void destroyRange(int32_t from, int32_t to) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = from; i < to; ++i) {
                data_[i].~T();
            }
        }
    }
    void constructRange(int32_t from, int32_t to) {
        if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>) {
            std::memset(static_cast<void*>(data_ + from), 0,
                        static_cast<size_t>(to - from) * sizeof(T));
        } else {
            for (int32_t i = from; i < to; ++i) {
                new (&data_[i]) T();
            }
        }
    }
    // The value is a copy of its own (the caller's may live inside this
    // array, which the growth moves).
    [[gnu::noinline]] bool pushBackGrowing(T&& value) {
        if (fixed_) {
            return false;
        }
        const int32_t n = size_ + 1;
        T moved(std::move(value));
        setCapacity(n + n / 2);
        new (&data_[size_]) T(std::move(moved));
        ++size_;
        return true;
    }
    void reserveFor(int32_t n) {
        if (n > capacity_ && !fixed_) {
            setCapacity(n);
        }
    }
    void setCapacity(int32_t capacity) {
        if (capacity == 0) {
            swfFree(data_, 0);
            data_ = nullptr;
        } else {
            data_ = static_cast<T*>(swfRealloc(data_, static_cast<size_t>(capacity) * sizeof(T),
                                               static_cast<size_t>(size_) * sizeof(T)));
        }
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t fixed_ = 0;
};

// Fixed array of the AS3 bytecode tables: allocated once for its count and
// freed only when it owns the storage (low 24 bits count, high 8 bits owner).
template <class T>
class SwfFixedArray {
public:
    SwfFixedArray() = default;
    SwfFixedArray(const SwfFixedArray&) = delete;
    SwfFixedArray& operator=(const SwfFixedArray&) = delete;
    ~SwfFixedArray() { release(); }

    // Allocates `count` default elements (count below 2^24).
    void allocate(int32_t count) {
        release();
        if (count <= 0 || count > 0xFFFFFF) {
            return;
        }
        data_ = static_cast<T*>(swfMalloc(static_cast<size_t>(count) * sizeof(T)));
        for (int32_t i = 0; i < count; ++i) {
            new (&data_[i]) T();
        }
        word_ = static_cast<uint32_t>(count) | 0x01000000u;
    }
    // Borrows storage that someone else frees.
    void borrow(T* storage, int32_t count) {
        release();
        data_ = storage;
        word_ = static_cast<uint32_t>(count) & 0xFFFFFFu;
    }
    int32_t size() const { return static_cast<int32_t>(word_ & 0xFFFFFFu); }
    bool ownsStorage() const { return (word_ >> 24) != 0; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }

private:
    void release() {
        if (ownsStorage()) {
            for (int32_t i = 0; i < size(); ++i) {
                data_[i].~T();
            }
            swfFree(data_, 0);
        }
        data_ = nullptr;
        word_ = 0;
    }
    T* data_ = nullptr;
    uint32_t word_ = 0;
};

// Growable byte buffer; capacities grow to multiples of 256.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint8_t& operator[](int32_t i) { return data_[i]; }

    void append(uint8_t byte);
    void append(const void* bytes, int32_t count);
    // Reallocates only when the capacity grows.
    void reserve(int32_t capacity);
    // Sets the size (growing the capacity as needed); new bytes are zero.
    void resize(int32_t size);
    // Borrows bytes that belong to someone else; they are never freed here.
    void setReadOnly(uint8_t* bytes, int32_t size);

private:
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
    int32_t readOnly_ = 0;
};

// Fixed-size keys (integers, pointers used as integers): h = 5381, then
// h = h * 65599 + byte over the key's little-endian bytes, last to first.
template <class K>
struct SwfHashBytes {
    static uint32_t hash(const K& key) {
        uint8_t bytes[sizeof(K)];
        std::memcpy(bytes, &key, sizeof(K));
        uint32_t h = 5381;
        for (size_t i = sizeof(K); i-- > 0;) {
            h = h * 65599u + bytes[i];
        }
        return h;
    }
    static bool equal(const K& a, const K& b) { return a == b; }
};

// Open-addressing hash table in one allocation: a header and a power-of-two
// number of entries whose chains link through their `next` indexes. A new key
// whose home slot is held by a stranger evicts it, so keys stay at home when
// they can. Traits give hash(key) and equal(a, b).
template <class K, class V, class Traits = SwfHashBytes<K>>
class SwfHash {
public:
    struct Entry {
        int32_t next;   // -2 empty, -1 end of chain, else the next index
        uint64_t hash;  // a 32-bit value
        K key;
        V value;
    };

    SwfHash() = default;
    SwfHash(const SwfHash&) = delete;
    SwfHash& operator=(const SwfHash&) = delete;
    ~SwfHash() { resize(0); }

    int32_t count() const { return table_ ? table_->count : 0; }
    // Entries allocated (0 without a table).
    int32_t slots() const { return table_ ? table_->mask + 1 : 0; }
    // Raw view of an entry, for tests and iteration; null when out of range.
    const Entry* entryAt(int32_t i) const {
        return (table_ && i >= 0 && i <= table_->mask) ? &entries()[i] : nullptr;
    }
    Entry* entryAt(int32_t i) {
        return (table_ && i >= 0 && i <= table_->mask) ? &entries()[i] : nullptr;
    }
    // The entry index of a key, -1 when absent.
    int32_t indexOf(const K& key) const { return findIndex(key); }

    V* find(const K& key) {
        const int32_t i = findIndex(key);
        return i < 0 ? nullptr : &entries()[i].value;
    }
    const V* find(const K& key) const { return const_cast<SwfHash*>(this)->find(key); }
    // The key as stored (its first spelling, for keys that compare loosely).
    const K* findKey(const K& key) const {
        const int32_t i = findIndex(key);
        return i < 0 ? nullptr : &entries()[i].key;
    }

    // Overwrites the value of a present key, else inserts.
    void set(const K& key, const V& value) {
        const int32_t i = findIndex(key);
        if (i >= 0) {
            entries()[i].value = value;
        } else {
            insert(key, value);
        }
    }

    // Inserts a key known to be absent.
    void insert(const K& key, const V& value) {
        if (table_ == nullptr) {
            resize(8);
        } else if (table_->count * 3 > (table_->mask + 1) * 2) {
            resize((table_->mask + 1) * 2);
        }
        place(Traits::hash(key), key, value);
    }

    // Removes a key; false when it is absent. A chain's head is replaced by
    // the chain's second entry, moved into the home slot, so every chain
    // still starts at home; any other entry is unlinked from its
    // predecessor. The freed slot is marked empty.
    bool remove(const K& key) {
        const int32_t i = findIndex(key);
        if (i < 0) {
            return false;
        }
        Entry* e = entries();
        const int32_t mask = table_->mask;
        const int32_t home =
            static_cast<int32_t>(static_cast<uint32_t>(e[i].hash) & static_cast<uint32_t>(mask));
        e[i].key.~K();
        e[i].value.~V();
        if (i == home) {
            const int32_t second = e[i].next;
            if (second >= 0) {
                std::memcpy(static_cast<void*>(&e[i]), &e[second], sizeof(Entry));
                e[second].next = -2;
                markFree(second);
            } else {
                e[i].next = -2;
                markFree(i);
            }
        } else {
            int32_t prev = home;
            while (e[prev].next != i) {
                prev = e[prev].next;
            }
            e[prev].next = e[i].next;
            e[i].next = -2;
            markFree(i);
        }
        --table_->count;
        return true;
    }

    // n <= 0 frees the table; otherwise the smallest power of two >= n (at
    // least 4) entries, keeping every entry. A size too small for the
    // entries held grows to the smallest that keeps a free slot: a full table
    // would leave an insert probing for ever.
    void resize(int32_t n) {
        if (n <= 0) {
            if (table_) {
                Entry* e = entries();
                for (int32_t i = 0; i <= table_->mask; ++i) {
                    if (e[i].next != -2) {
                        e[i].key.~K();
                        e[i].value.~V();
                    }
                }
                swfFree(table_, 0);
                table_ = nullptr;
            }
            return;
        }
        int32_t size = 4;
        while ((size < n || size <= count()) && size < (1 << 30)) {
            size *= 2;
        }
        if (table_ && table_->mask + 1 == size) {
            return;
        }
        Header* old = table_;
        const size_t words = (static_cast<size_t>(size) + 63) / 64;
        table_ = static_cast<Header*>(swfMalloc(
            sizeof(Header) + static_cast<size_t>(size) * sizeof(Entry) + words * sizeof(uint64_t)));
        table_->count = 0;
        table_->mask = size - 1;
        Entry* fresh = entries();
        for (int32_t i = 0; i < size; ++i) {
            fresh[i].next = -2;
        }
        std::memset(used(), 0, words * sizeof(uint64_t));
        if (old) {
            Entry* e = reinterpret_cast<Entry*>(old + 1);
            for (int32_t i = 0; i <= old->mask; ++i) {
                if (e[i].next != -2) {
                    place(static_cast<uint32_t>(e[i].hash), e[i].key, e[i].value);
                    e[i].key.~K();
                    e[i].value.~V();
                }
            }
            swfFree(old, 0);
        }
    }

    // After bulk building: when count * 3 <= mask, resize to count * 3 / 2.
    void shrink() {
        if (table_ && table_->count * 3 <= table_->mask) {
            resize(table_->count * 3 / 2);
        }
    }

    template <class F>
    void forEach(F&& f) {
        if (!table_) {
            return;
        }
        Entry* e = entries();
        for (int32_t i = 0; i <= table_->mask; ++i) {
            if (e[i].next != -2) {
                f(e[i].key, e[i].value);
            }
        }
    }

private:
    struct Header {
        int32_t count;
        int32_t mask;
        int32_t pad[2];  // keeps the entries 16-byte aligned
    };
    Entry* entries() const { return reinterpret_cast<Entry*>(table_ + 1); }
    // One bit an entry after the entries, set while the entry is held: the
    // probe for a free entry reads 64 entries a step, where walking a long
    // run of held entries one by one made filling a table of clustered keys
    // quadratic. It finds the same entry the walk would.
    uint64_t* used() const { return reinterpret_cast<uint64_t*>(entries() + table_->mask + 1); }
    void markUsed(int32_t i) { used()[i >> 6] |= uint64_t{1} << (i & 63); }
    void markFree(int32_t i) { used()[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
    // The first free entry at or after `start`, wrapping; the table always
    // keeps one.
    int32_t firstFreeFrom(int32_t start) const {
        const uint32_t size = static_cast<uint32_t>(table_->mask) + 1;
        const uint32_t words = (size + 63) / 64;
        const uint64_t* bits = used();
        const uint64_t inTable = size < 64 ? (uint64_t{1} << size) - 1 : ~uint64_t{0};
        uint32_t word = static_cast<uint32_t>(start) >> 6;
        uint64_t free = ~bits[word] & inTable & (~uint64_t{0} << (start & 63));
        while (free == 0) {
            word = word + 1 == words ? 0 : word + 1;
            free = ~bits[word] & inTable;
        }
        return static_cast<int32_t>(word * 64 + static_cast<uint32_t>(__builtin_ctzll(free)));
    }

    int32_t findIndex(const K& key) const {
        if (table_ == nullptr) {
            return -1;
        }
        const uint32_t h = Traits::hash(key);
        const uint32_t mask = static_cast<uint32_t>(table_->mask);
        int32_t i = static_cast<int32_t>(h & mask);
        const Entry* e = entries();
        if (e[i].next == -2 ||
            (static_cast<uint32_t>(e[i].hash) & mask) != static_cast<uint32_t>(i)) {
            return -1;
        }
        for (;;) {
            if (static_cast<uint32_t>(e[i].hash) == h && Traits::equal(e[i].key, key)) {
                return i;
            }
            if (e[i].next < 0) {
                return -1;
            }
            i = e[i].next;
        }
    }

    void construct(Entry& slot, int32_t next, uint32_t hash, const K& key, const V& value) {
        slot.next = next;
        slot.hash = hash;
        new (&slot.key) K(key);
        new (&slot.value) V(value);
    }

    // Places an entry without any growth check (the caller made room).
    void place(uint32_t hash, const K& key, const V& value) {
        const int32_t mask = table_->mask;
        ++table_->count;
        Entry* e = entries();
        const int32_t i = static_cast<int32_t>(hash & static_cast<uint32_t>(mask));
        if (e[i].next == -2) {
            construct(e[i], -1, hash, key, value);
            markUsed(i);
            return;
        }
        const int32_t f = firstFreeFrom((i + 1) & mask);
        markUsed(f);
        const int32_t home = static_cast<int32_t>(static_cast<uint32_t>(e[i].hash) & mask);
        if (home == i) {
            // The occupant heads its own chain: it moves, the new key heads it.
            std::memcpy(static_cast<void*>(&e[f]), &e[i], sizeof(Entry));
            construct(e[i], f, hash, key, value);
            return;
        }
        // A stranger of another chain: relink its predecessor to its new slot.
        int32_t prev = home;
        while (e[prev].next != i) {
            prev = e[prev].next;
        }
        std::memcpy(static_cast<void*>(&e[f]), &e[i], sizeof(Entry));
        e[prev].next = f;
        construct(e[i], -1, hash, key, value);
    }

    Header* table_ = nullptr;
};

}  // namespace swf
