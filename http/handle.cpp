/*
 * Gives reference-counted objects 32-bit ids and turns an id back into its object through a slot
 * table guarded by a mutex. A handle works from its id and looks the object up again for each use,
 * so an unregistered id yields null instead of an old pointer. Handles add and drop references
 * through that lookup, but a count of zero deletes nothing here; CanDelete only reports it. An
 * object must be registered before a handle is built from its id, or the handle comes out empty.
 */
#include "kqwebtools/handle.h"

#include <atomic>

#include "kqwebtools/result.h"

namespace kqwebtools {

// --- RefCountedObject ---

bool RefCountedObject::CanDelete() {
    ScopedMutex lock(refMutex_);
    return refCount_ <= 0;
}

int32_t RefCountedObject::AddRef() {
    ScopedMutex lock(refMutex_);
    return ++refCount_;
}

int32_t RefCountedObject::Release() {
    ScopedMutex lock(refMutex_);
    // The count stops at zero, so a surplus release cannot make it negative and swallow a later
    // AddRef.
    if (refCount_ > 0) {
        --refCount_;
    }
    return refCount_;
}

int32_t RefCountedObject::GetRefCount() {
    ScopedMutex lock(refMutex_);
    return refCount_;
}

// --- HandleManager ---

namespace {

std::atomic<uint32_t> g_typeCounter{1};
std::atomic<uint32_t> g_serialCounter{0};
std::atomic<uint32_t> g_connectionType{0};
std::atomic<uint32_t> g_requestType{0};
Mutex& TypeMutex() {
    static Mutex mutex;
    return mutex;
}

}  // namespace

HandleManager& HandleManager::Get() {
    // Kept until the process ends: handles may be dropped by static objects.
    static HandleManager* manager = new HandleManager;
    return *manager;
}

uint32_t HandleManager::RegisterType() {
    uint32_t type = g_typeCounter.load();
    // A failed exchange reloads type, so the bound is checked again on each try. Types start at 1,
    // which leaves 0 free to mean that none is left.
    while (type <= static_cast<uint32_t>(kMaxTypes)) {
        if (g_typeCounter.compare_exchange_weak(type, type + 1)) {
            return type;
        }
    }
    return 0;
}

uint32_t HandleManager::NextSerial() {
    return g_serialCounter.fetch_add(1) + 1;
}

int32_t HandleManager::RegisterLibraryTypes() {
    // Makes each check and store one step, so concurrent calls cannot register a type twice. If
    // only the second registration fails, a later call keeps the first type and retries the other.
    ScopedMutex lock(TypeMutex());
    if (g_connectionType.load() == 0) {
        const uint32_t type = RegisterType();
        if (type == 0) {
            Log(2, "Too many type registered (max = %d)", kMaxTypes);
            return kResultTooManyTypes;
        }
        g_connectionType.store(type);
    }
    if (g_requestType.load() == 0) {
        const uint32_t type = RegisterType();
        if (type == 0) {
            Log(2, "Too many type registered (max = %d)", kMaxTypes);
            return kResultTooManyTypes;
        }
        g_requestType.store(type);
    }
    return kResultOk;
}

uint32_t HandleManager::ConnectionType() {
    return g_connectionType.load();
}

uint32_t HandleManager::RequestType() {
    return g_requestType.load();
}

bool HandleManager::Register(uint32_t type, uint32_t serial, RefCountedObject* object,
                             uint32_t* id) {
    ScopedMutex lock(mutex_);
    // The type fills bits 0 to 6, the slot index bits 7 to 22 and the serial's low 9 bits the
    // rest. Type 2, serial 1 and slot 3 give 8388608 + 384 + 2 = 8388994.
    const uint32_t base = (serial << 23) | (type & 0x7Fu);
    if (freeHead_ != kNoSlot && freeHead_ < slots_.size()) {
        Slot& slot = slots_[freeHead_];
        if (slot.free) {
            const uint32_t newId = base | (freeHead_ << 7);
            const uint32_t next = slot.nextFree;
            slot = Slot{newId, false, object, kNoSlot};
            freeHead_ = next;
            *id = newId;
            return true;
        }
        freeHead_ = kNoSlot;
    }
    if (slots_.size() < kMaxSlots) {
        const auto index = static_cast<uint32_t>(slots_.size());
        const uint32_t newId = base | ((index & 0xFFFFu) << 7);
        freeHead_ = kNoSlot;
        slots_.push_back(Slot{newId, false, object, kNoSlot});
        *id = newId;
        return true;
    }
    return false;
}

RefCountedObject* HandleManager::Lookup(uint32_t id) {
    if (id == 0) {
        return nullptr;
    }
    ScopedMutex lock(mutex_);
    const uint32_t index = (id >> 7) & 0xFFFFu;
    // The whole id must match, not just the index: a reused slot carries another serial or type,
    // which tells an old id from the new one.
    if (index < slots_.size() && slots_[index].id == id && !slots_[index].free) {
        return slots_[index].object;
    }
    return nullptr;
}

void HandleManager::Unregister(uint32_t id) {
    ScopedMutex lock(mutex_);
    const uint32_t index = (id >> 7) & 0xFFFFu;
    if (index < slots_.size() && slots_[index].id == id) {
        // The freed slot becomes the head of the free list, so the next Register takes it before
        // the table grows.
        slots_[index] = Slot{0, true, nullptr, freeHead_};
        freeHead_ = index;
    }
}

size_t HandleManager::SlotCount() {
    ScopedMutex lock(mutex_);
    return slots_.size();
}

// --- HandleBase ---

HandleBase::HandleBase(uint32_t id) : id_(id) {
    if (RefCountedObject* object = Object()) {
        object->AddRef();
    } else {
        id_ = 0;
    }
}

HandleBase::HandleBase(const HandleBase& other) : HandleBase(other.id_) {}

HandleBase::~HandleBase() {
    Release();
}

RefCountedObject* HandleBase::Object() const {
    return HandleManager::Get().Lookup(id_);
}

int32_t HandleBase::Release() {
    RefCountedObject* object = Object();
    // With the id cleared, the destructor after an explicit Release finds no object and drops no
    // second reference.
    id_ = 0;
    if (object == nullptr) {
        return kResultInvalidHandle;
    }
    object->Release();
    return kResultOk;
}

bool HandleBase::IsHandleValid() const {
    return Object() != nullptr;
}

void HandleBase::Assign(const HandleBase& other) {
    if (this == &other) {
        return;
    }
    // Take the new reference first: the other handle may share our object.
    const uint32_t id = other.id_;
    RefCountedObject* incoming = HandleManager::Get().Lookup(id);
    if (incoming != nullptr) {
        incoming->AddRef();
    }
    Release();
    // Assigning from a handle whose id no longer resolves leaves this one empty, with its former
    // reference already dropped.
    id_ = incoming != nullptr ? id : 0;
}

}  // namespace kqwebtools
