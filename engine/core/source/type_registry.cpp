/*
 * Gives each pair of type name and scope name a small integer id, kept in one table built on first
 * use. getInstance creates that table under gCreating; getTypeId then searches and extends the map
 * under the spin lock in SImpl, which also covers the counter.
 */
#include "vertix/core/type_registry.h"

#include <map>
#include <new>
#include <string>
#include <utility>

#include "kqf/lock.h"
#include "kqf/memory.h"
#include "kqf/thread.h"

namespace vertix::core {

namespace {

// Key texts are owned copies from the memory front.
template <class T>
struct SFrontAllocator {
    using value_type = T;
    SFrontAllocator() = default;
    template <class U>
    SFrontAllocator(const SFrontAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(kqf::MemAlloc(n * sizeof(T), 0)); }
    void deallocate(T* p, size_t) { kqf::MemFree(p); }
    template <class U>
    bool operator==(const SFrontAllocator<U>&) const {
        return true;
    }
};

// Byte-wise comparison as unsigned characters, a shorter text before a longer
// one that it begins: exactly what char_traits<char> does.
using FrontString = std::basic_string<char, std::char_traits<char>, SFrontAllocator<char>>;
using Key = std::pair<FrontString, FrontString>;
using EntryMap =
    std::map<Key, STypeId, std::less<Key>, SFrontAllocator<std::pair<const Key, STypeId>>>;

std::atomic<CTypeRegistry*> gInstance{nullptr};
std::atomic<int32_t> gCreating{0};

}  // namespace

struct CTypeRegistry::SImpl {
    EntryMap entries;
    uint32_t nextId = 0;
    kqf::SpinLock lock;
};

CTypeRegistry::CTypeRegistry() {
    impl = new (kqf::MemAlloc(sizeof(SImpl), 0)) SImpl;
}

// The acquire load lets a thread that sees the pointer also see the finished object, so gCreating
// is taken only while the pointer is null.
CTypeRegistry* CTypeRegistry::getInstance() {
    if (CTypeRegistry* instance = gInstance.load(std::memory_order_acquire)) {
        return instance;
    }
    int32_t expected = 0;
    while (!gCreating.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange stores the 1 it found in expected; left so, the next try would match 1
        // and enter beside the creating thread.
        expected = 0;
        kqf::Thread::Sleep(1);
    }
    // Another thread may have built the instance during the wait.
    CTypeRegistry* instance = gInstance.load(std::memory_order_acquire);
    if (!instance) {
        // Never destroyed: ids are asked for until the process ends.
        instance = new (kqf::MemAlloc(sizeof(CTypeRegistry), 0)) CTypeRegistry;
        gInstance.store(instance, std::memory_order_seq_cst);
    }
    gCreating.store(0, std::memory_order_release);
    return instance;
}

// A null name counts as an empty one. The first new pair gets 0, the next 1, and asking for the
// first again returns 0. With create false, an unknown pair yields a default STypeId and uses up
// no number.
STypeId CTypeRegistry::getTypeId(const char* typeName, const char* scopeName, bool create) {
    Key key(FrontString(typeName ? typeName : ""), FrontString(scopeName ? scopeName : ""));
    kqf::ScopedLock<kqf::SpinLock> guard(impl->lock);
    auto found = impl->entries.find(key);
    if (found != impl->entries.end()) {
        return found->second;
    }
    if (!create) {
        return STypeId();
    }
    STypeId id(static_cast<int32_t>(impl->nextId++));
    impl->entries.emplace(std::move(key), id);
    return id;
}

}  // namespace vertix::core
