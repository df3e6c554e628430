// Reference-counted library objects and the process-wide table of checked
// 32-bit ids that clients hold instead of pointers: an id whose object is gone
// fails its lookup, so a stale handle gives an error instead of touching
// freed memory.
#pragma once

#include <cstdint>
#include <vector>

#include "kqwebtools/thread.h"

namespace kqwebtools {

// The base of the instance, connection and request objects. Objects start
// with no reference; the library instance destroys them once CanDelete holds.
class RefCountedObject {
public:
    RefCountedObject() = default;
    virtual ~RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    virtual bool CanDelete();
    virtual int32_t AddRef();
    // Leaves a count of 0 or less unchanged.
    virtual int32_t Release();
    int32_t GetRefCount();

protected:
    Mutex refMutex_;
    int32_t refCount_ = 0;
};

// Id layout: type in bits 0-6, slot in bits 7-22, the low 9 bits of the
// registration serial in bits 23-31. Id 0 names nothing.
class HandleManager {
public:
    static constexpr uint32_t kMaxSlots = 65536;
    static constexpr int32_t kMaxTypes = 127;

    static HandleManager& Get();

    bool Register(uint32_t type, uint32_t serial, RefCountedObject* object, uint32_t* id);
    RefCountedObject* Lookup(uint32_t id);
    void Unregister(uint32_t id);

    // A new type number (1 to 127), or 0 when none is left.
    static uint32_t RegisterType();
    // The next registration serial (counted from 1).
    static uint32_t NextSerial();
    // The types of the library's connections and requests, registered once
    // per process; kResultTooManyTypes when no number is left.
    static int32_t RegisterLibraryTypes();
    static uint32_t ConnectionType();
    static uint32_t RequestType();

    size_t SlotCount();

private:
    struct Slot {
        uint32_t id;
        bool free;
        RefCountedObject* object;
        uint32_t nextFree;
    };
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    std::vector<Slot> slots_;
    uint32_t freeHead_ = kNoSlot;
    Mutex mutex_;
};

// What the three handle classes share: one id and one reference on the
// object it names.
class HandleBase {
public:
    HandleBase() = default;
    virtual ~HandleBase();
    HandleBase(const HandleBase& other);

    // -100001 when the id named no object, else 0; the handle is empty after.
    int32_t Release();
    bool IsHandleValid() const;
    uint32_t GetId() const { return id_; }

protected:
    // Takes a reference on the object `id` names.
    explicit HandleBase(uint32_t id);
    void Assign(const HandleBase& other);
    RefCountedObject* Object() const;

    uint32_t id_ = 0;
};

}  // namespace kqwebtools
