// A registry of counted objects by name and by 16-bit id, as the shader
// manager keeps shaders and shader codes. Ids are dense: a new entry takes the
// lowest free id. Entries leave only when the registry holds the last
// reference (or when forced).
//
// Any thread may look entries up while another inserts or removes: every
// operation runs under the registry's spin lock, and lookups answer counted
// references, so a rebuilt name index or a grown id table is never seen half
// done and an answered object cannot vanish under its reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kqf/lock.h"
#include "vertix/core/ided_collection.h"
#include "vertix/ref_counted.h"

namespace vertix::core::detail {

// The object registries: the collection template (ided_collection.h) with
// the object traits, its default for the last two parameters.
template <class T, class TId, bool kUnused, class TProperties, int N>
class SIDedCollection<T, TId, kUnused, TProperties, sidedcollection::SObjectTraits, N> {
public:
    static constexpr TId kInvalidId = static_cast<TId>(~TId(0));
    static constexpr uint32_t kInitialBuckets = 32;

    SIDedCollection() : buckets_(kInitialBuckets, nullptr) {}
    ~SIDedCollection() { clear(); }
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    // The hash of a registry name: each byte taken as a signed char, mixed in
    // 64-bit arithmetic; the low 32 bits are kept.
    static uint32_t hashName(const char* name) {
        uint64_t h = 0;
        for (const char* p = name; *p; ++p) {
            h ^= (h << 6) + (h >> 2) +
                 static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p))) +
                 0x9E3779B9u;
        }
        return static_cast<uint32_t>(h);
    }

    // Registers the value under a copy of name and answers its id; one
    // reference is taken. kInvalidId (and nothing registered) when every id is
    // taken or the value is null.
    TId insert(const char* name, T* value) {
        if (!value || !name) {
            return kInvalidId;
        }
        SEntry* entry = new SEntry;
        entry->value = Ref<T>(value);
        entry->name = name;
        entry->hash = hashName(name);
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        if (firstFree_ >= kInvalidId) {
            // The caller still holds the value, so this release destroys nothing.
            delete entry;
            return kInvalidId;
        }
        if (count_ >= buckets_.size()) {
            rehash(static_cast<uint32_t>(buckets_.size() * 2));
        }
        TId id = firstFree_;
        entry->id = id;
        if (id == ids_.size()) {
            ids_.push_back(entry);
        } else {
            ids_[id] = entry;
        }
        size_t next = size_t(id) + 1;
        while (next < ids_.size() && ids_[next] != nullptr) {
            ++next;
        }
        firstFree_ = static_cast<TId>(next);
        SEntry*& bucket = buckets_[entry->hash & (buckets_.size() - 1)];
        entry->next = bucket;
        bucket = entry;
        ++count_;
        return id;
    }

    TId getId(const char* name) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = findEntry(name);
        return entry ? entry->id : kInvalidId;
    }

    // The value registered under name (one reference for the caller), or null.
    Ref<T> find(const char* name) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        const SEntry* entry = findEntry(name);
        return entry ? entry->value : Ref<T>();
    }

    // The value of an id, or null (the registry's invalid value) for an id out
    // of range or empty.
    Ref<T> get(TId id) const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return id < ids_.size() && ids_[id] ? ids_[id]->value : Ref<T>();
    }

    // Removes the entry of id. Without force only while the registry holds
    // the value's last reference.
    bool remove(TId id, bool force) {
        Ref<T> value;
        TProperties properties;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            if (id >= ids_.size() || ids_[id] == nullptr) {
                return false;
            }
            SEntry* entry = ids_[id];
            if (!force && entry->value->getReferenceCount() != 1) {
                return false;
            }
            SEntry** link = &buckets_[entry->hash & (buckets_.size() - 1)];
            while (*link != entry) {
                link = &(*link)->next;
            }
            *link = entry->next;
            ids_[id] = nullptr;
            --count_;
            if (id < firstFree_) {
                firstFree_ = id;
            }
            // Trailing empty slots go, unless every slot is empty.
            size_t used = ids_.size();
            while (used > 0 && ids_[used - 1] == nullptr) {
                --used;
            }
            if (used > 0) {
                ids_.resize(used);
                if (firstFree_ > used) {
                    firstFree_ = static_cast<TId>(used);
                }
            }
            value = std::move(entry->value);
            properties = std::move(entry->properties);
            delete entry;
        }
        // The value and its properties are released outside the lock: their
        // destructors may reach other registries.
        return true;
    }

    TId getFirstFreeId() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return firstFree_;
    }
    uint32_t size() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return count_;
    }
    // Number of id slots, empty ones included: ids range below it.
    uint32_t getIdRange() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        return static_cast<uint32_t>(ids_.size());
    }

    // Runs f(properties&, value) on the entry of id under the lock; false when
    // the id has no entry. f must not call back into the registry.
    template <class F>
    bool withProperties(TId id, F&& f) {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        if (id >= ids_.size() || ids_[id] == nullptr) {
            return false;
        }
        f(ids_[id]->properties, ids_[id]->value.get());
        return true;
    }

    // Every value, with a reference each, in id order.
    std::vector<Ref<T>> snapshot() const {
        kqf::ScopedLock<kqf::SpinLock> guard(lock_);
        std::vector<Ref<T>> values;
        values.reserve(count_);
        for (SEntry* entry : ids_) {
            if (entry) {
                values.push_back(entry->value);
            }
        }
        return values;
    }

    // Releases every value and its properties.
    void clear() {
        std::vector<SEntry*> entries;
        {
            kqf::ScopedLock<kqf::SpinLock> guard(lock_);
            for (SEntry* entry : ids_) {
                if (entry) {
                    entries.push_back(entry);
                }
            }
            ids_.clear();
            std::fill(buckets_.begin(), buckets_.end(), nullptr);
            count_ = 0;
            firstFree_ = 0;
        }
        for (SEntry* entry : entries) {
            delete entry;
        }
    }

private:
    struct SEntry {
        Ref<T> value;
        std::string name;
        TId id = kInvalidId;
        uint32_t hash = 0;
        SEntry* next = nullptr;
        TProperties properties{};
    };

    const SEntry* findEntry(const char* name) const {
        if (!name) {
            return nullptr;
        }
        uint32_t hash = hashName(name);
        for (const SEntry* entry = buckets_[hash & (buckets_.size() - 1)]; entry;
             entry = entry->next) {
            if (entry->hash == hash && entry->name == name) {
                return entry;
            }
        }
        return nullptr;
    }

    void rehash(uint32_t bucketCount) {
        std::vector<SEntry*> grown(bucketCount, nullptr);
        for (SEntry* head : buckets_) {
            while (head) {
                SEntry* next = head->next;
                SEntry*& bucket = grown[head->hash & (bucketCount - 1)];
                head->next = bucket;
                bucket = head;
                head = next;
            }
        }
        buckets_.swap(grown);
    }

    mutable kqf::SpinLock lock_;
    std::vector<SEntry*> buckets_;
    std::vector<SEntry*> ids_;
    uint32_t count_ = 0;
    TId firstFree_ = 0;
};

}  // namespace vertix::core::detail
