// A collection of named values, each reachable by its name and by a small
// integer id. Ids are dense and handed out smallest-first, so they can index
// side tables directly; the engine's named resources (textures, material
// renderers, global parameters, shaders) are held this way.
//
// Names live in a hash index of circular singly-linked chains whose bucket
// count doubles whenever the number of linked entries reaches it. A second
// value inserted under a name already present gets an id but stays
// unreachable by name.
//
// Threads: insert, remove and every lookup hold the collection's spin lock,
// so a lookup never walks chains that an insert is relinking or an id table
// that an insert is growing, and a removal cannot drop a value that a lookup
// is handing out. The values themselves are released after the lock is let
// go, so that a value's destructor may use the collection again.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kqf/lock.h"

namespace vertix::core::detail {

// Entry properties of a collection of objects that keeps nothing beside the
// value (the shader registries).
struct SNoIDedProperties {};

namespace sidedcollection {

// The traits of the object registries (shader_ided_collection.h): T is the
// object type and the collection holds a counted reference to each.
struct SObjectTraits {};

// Properties of a collection without extra data.
struct SEmptyProperties {
    struct SEntry {};
    struct SCollection {};
};

// How the collection sees its values: the reference count (for values held
// through a counted reference) and the value answered for a free id.
struct SValueTraits {
    template <typename T>
    static int32_t getReferenceCount(const T& value) {
        return value ? static_cast<int32_t>(value->getReferenceCount()) : 0;
    }
    template <typename T>
    static T invalidValue() {
        return T();
    }
};

// The name hash: 64-bit mixing of the signed bytes, low 32 bits kept.
inline uint32_t hashName(const char* name) {
    uint64_t h = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        const int64_t c = static_cast<signed char>(*p);
        h ^= static_cast<uint64_t>(c) + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return static_cast<uint32_t>(h);
}

}  // namespace sidedcollection

// T: the value; TId: the id type (an unsigned 16-bit type); TProperties:
// a type with the nested types SEntry (per entry, default-constructed at
// insert) and SCollection (per collection); TTraits: the value traits; N:
// the reference count of a stored value at which the collection's own
// references are the only ones.
template <typename T, typename TId = uint16_t, bool Flag = false,
          typename TProperties = SNoIDedProperties,
          typename TTraits = sidedcollection::SObjectTraits, int N = 1>
class SIDedCollection {
public:
    static constexpr TId kInvalidId = static_cast<TId>(~TId(0));
    static constexpr uint32_t kInitialBucketCount = 32;
    using SEntryProperties = typename TProperties::SEntry;
    using SCollectionProperties = typename TProperties::SCollection;

    SIDedCollection() : buckets_(kInitialBucketCount) {
        for (SLink& head : buckets_) {
            head.next = &head;
        }
    }
    ~SIDedCollection() {
        std::vector<SEntry*> entries;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            for (SEntry* entry : ids_) {
                if (entry != nullptr) {
                    entries.push_back(entry);
                }
            }
            ids_.clear();
        }
        for (SEntry* entry : entries) {
            freeEntry(entry);
        }
    }
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    // Stores a copy of `value` under `name` (required) and answers its id,
    // kInvalidId when every id is taken. With `ownsName` the collection
    // frees the name (allocated with new[]) with the entry; otherwise the
    // caller keeps the text alive while the entry exists.
    TId insert(const char* name, const T& value, bool ownsName) {
        if (name == nullptr) {
            return kInvalidId;
        }
        SEntry* entry = new SEntry;
        entry->hash = sidedcollection::hashName(name);
        entry->value = value;
        entry->name = name;
        entry->ownsName = ownsName;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            if (nextId_ != kInvalidId) {
                link(entry, nextId_);
                return entry->id;
            }
        }
        // Every id is taken: the name stays the caller's.
        entry->ownsName = false;
        freeEntry(entry);
        return kInvalidId;
    }

    // The id linked under `name`, kInvalidId when none.
    TId getId(const char* name) const {
        if (name == nullptr) {
            return kInvalidId;
        }
        const uint32_t hash = sidedcollection::hashName(name);
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = findInChain(buckets_[hash & (buckets_.size() - 1)], hash, name);
        return entry ? entry->id : kInvalidId;
    }

    // A copy of the value stored under `id` (a counted reference takes its
    // reference before a removal can let go of the entry); the invalid value
    // for a free id.
    T get(TId id) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = entryAt(id);
        return entry ? entry->value : TTraits::template invalidValue<T>();
    }

    // The value linked under `name`, with the id in `outId` when given.
    T find(const char* name, TId* outId = nullptr) const {
        const uint32_t hash = name ? sidedcollection::hashName(name) : 0;
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry =
            name ? findInChain(buckets_[hash & (buckets_.size() - 1)], hash, name) : nullptr;
        if (outId != nullptr) {
            *outId = entry ? entry->id : kInvalidId;
        }
        return entry ? entry->value : TTraits::template invalidValue<T>();
    }

    // The name of the entry, null for a free id. Valid while the entry
    // exists.
    const char* getName(TId id) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = entryAt(id);
        return entry ? entry->name : nullptr;
    }

    // The entry's properties, null for a free id. The record stays where it
    // is while the entry exists; the caller serialises its own writes.
    SEntryProperties* getProperties(TId id) {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        SEntry* entry = entryAt(id);
        return entry ? &entry->properties : nullptr;
    }
    const SEntryProperties* getProperties(TId id) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = entryAt(id);
        return entry ? &entry->properties : nullptr;
    }
    SCollectionProperties& getCollectionProperties() { return collectionProperties_; }

    // Removes the entry: fails for a free id and, unless `force`, when
    // someone outside the collection still holds the value (its count is
    // not N). The count is read under the lock, so a lookup cannot hand the
    // value out between the test and the removal.
    bool remove(TId id, bool force) {
        return removeIf(id, force, nullptr, [](const T&) { return true; });
    }

    // `remove` for an entry whose value `matches` (tested under the lock).
    // With `taken` the value is moved out into it rather than released, so
    // that the caller decides when the collection's reference goes.
    template <typename Match>
    bool removeIf(TId id, bool force, T* taken, Match matches) {
        SEntry* entry = nullptr;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            entry = entryAt(id);
            if (entry == nullptr || !matches(static_cast<const T&>(entry->value)) ||
                (!force && TTraits::getReferenceCount(entry->value) != int32_t(N))) {
                return false;
            }
            unlink(entry);
        }
        if (taken != nullptr) {
            *taken = std::move(entry->value);
        }
        freeEntry(entry);
        return true;
    }

    // Puts a new value under the id of a stored entry, linked under `name`
    // (which no other entry may be linked under); the old value is moved
    // into `taken`. False, nothing changed, for a free id or a taken name.
    bool replace(TId id, const char* name, const T& value, bool ownsName, T& taken) {
        if (name == nullptr) {
            return false;
        }
        SEntry* fresh = new SEntry;
        fresh->hash = sidedcollection::hashName(name);
        fresh->value = value;
        fresh->name = name;
        fresh->ownsName = ownsName;
        SEntry* old = nullptr;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            old = entryAt(id);
            const SEntry* holder =
                old ? findInChain(buckets_[fresh->hash & (buckets_.size() - 1)], fresh->hash, name)
                    : nullptr;
            if (old != nullptr && (holder == nullptr || holder == old)) {
                unlink(old);
                link(fresh, id);
            } else {
                old = nullptr;
            }
        }
        if (old == nullptr) {
            fresh->ownsName = false;
            freeEntry(fresh);
            return false;
        }
        taken = std::move(old->value);
        freeEntry(old);
        return true;
    }

    // Removes every entry `remove` allows; answers how many went.
    TId removeAll(bool force) {
        TId removed = 0;
        for (TId id : getIds()) {
            if (remove(id, force)) {
                ++removed;
            }
        }
        return removed;
    }

    // The ids in use, in ascending order.
    std::vector<TId> getIds() const {
        std::vector<TId> ids;
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        for (const SEntry* entry : ids_) {
            if (entry != nullptr) {
                ids.push_back(entry->id);
            }
        }
        return ids;
    }

    uint32_t getEntryCount() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        uint32_t count = 0;
        for (const SEntry* entry : ids_) {
            count += entry != nullptr ? 1u : 0u;
        }
        return count;
    }
    // Entries reachable by name.
    uint32_t getLinkedCount() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return linked_;
    }
    uint32_t getBucketCount() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return static_cast<uint32_t>(buckets_.size());
    }
    // Slots of the id table, free ones below the highest id included.
    uint32_t getIdTableSize() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return static_cast<uint32_t>(ids_.size());
    }

    // The lock insert, remove and the lookups hold, for callers that keep
    // several steps together. It does not nest: call no member while
    // holding it.
    kqf::SpinLock& getLock() const { return lock_; }

private:
    struct SLink {
        SLink* next = nullptr;
    };
    // The entry is its own hash-chain link.
    struct SEntry : SLink {
        uint32_t hash = 0;
        SEntryProperties properties{};
        T value{};
        const char* name = nullptr;
        bool ownsName = false;
        bool linked = false;
        TId id = kInvalidId;
    };

    static SEntry* entryOf(SLink* link) { return static_cast<SEntry*>(link); }
    static const SEntry* entryOf(const SLink* link) { return static_cast<const SEntry*>(link); }

    SEntry* entryAt(TId id) const { return id < ids_.size() ? ids_[id] : nullptr; }

    static const SEntry* findInChain(const SLink& head, uint32_t hash, const char* name) {
        for (const SLink* link = head.next; link != &head; link = link->next) {
            const SEntry* entry = entryOf(link);
            if (entry->hash == hash && std::strcmp(entry->name, name) == 0) {
                return entry;
            }
        }
        return nullptr;
    }

    // Puts the entry at the free id `id` and links it by name unless the
    // name is present already. Runs under the lock.
    void link(SEntry* entry, TId id) {
        if (linked_ >= buckets_.size()) {
            grow();
        }
        entry->id = id;
        SLink& head = buckets_[entry->hash & (buckets_.size() - 1)];
        if (findInChain(head, entry->hash, entry->name) == nullptr) {
            entry->next = head.next;
            head.next = entry;
            entry->linked = true;
            ++linked_;
        }
        if (id >= ids_.size()) {
            ids_.resize(size_t(id) + 1, nullptr);
        }
        ids_[id] = entry;
        if (id == nextId_) {
            size_t next = size_t(id) + 1;
            while (next < ids_.size() && ids_[next] != nullptr) {
                ++next;
            }
            nextId_ = static_cast<TId>(next);
        }
    }

    // Doubles the bucket count and relinks every entry.
    void grow() {
        std::vector<SLink> buckets(buckets_.size() * 2);
        for (SLink& head : buckets) {
            head.next = &head;
        }
        const size_t mask = buckets.size() - 1;
        for (SLink& oldHead : buckets_) {
            SLink* link = oldHead.next;
            while (link != &oldHead) {
                SLink* next = link->next;
                SLink& head = buckets[entryOf(link)->hash & mask];
                link->next = head.next;
                head.next = link;
                link = next;
            }
        }
        // The heads are sentinels: chains that end at an old head now end
        // at the new one, fixed by the relinking above (every link was
        // rewritten); empty new heads already point at themselves.
        buckets_.swap(buckets);
    }

    void unlink(SEntry* entry) {
        if (entry->linked) {
            SLink& head = buckets_[entry->hash & (buckets_.size() - 1)];
            SLink* previous = &head;
            while (previous->next != entry) {
                previous = previous->next;
            }
            previous->next = entry->next;
            entry->linked = false;
            --linked_;
        }
        ids_[entry->id] = nullptr;
        if (entry->id < nextId_) {
            nextId_ = entry->id;
        }
        while (!ids_.empty() && ids_.back() == nullptr) {
            ids_.pop_back();
        }
    }

    static void freeEntry(SEntry* entry) {
        if (entry->ownsName) {
            delete[] entry->name;
        }
        delete entry;
    }

    mutable kqf::SpinLock lock_;
    // Bucket heads; a chain runs from its head back to it.
    std::vector<SLink> buckets_;
    uint32_t linked_ = 0;
    std::vector<SEntry*> ids_;
    // No id below it is free.
    TId nextId_ = 0;
    SCollectionProperties collectionProperties_{};
    static_assert(sizeof(TId) == 2, "ids are 16-bit");
    static_assert(!Flag, "the flag has no meaning yet");
};

}  // namespace vertix::core::detail
