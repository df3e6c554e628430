// Thread-local slots with lazily created values, and the end-of-thread
// clean-up that also covers threads the framework did not start.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kqf/thread.h"
#include "thread_private.h"

namespace kqf {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "pthread_key_t must fit the key field");

namespace {

ThreadLocal* gSlots = nullptr;  // guarded by GlobalSlotMutex()

[[noreturn]] void OutOfMemory(uint32_t size) {
    std::fprintf(stderr, "[kqf] ThreadLocal: out of memory (%u bytes)\n", size);
    std::abort();
}

// Runs when an OS thread ends while it still holds thread-local values or a
// mirror object; framework threads have cleaned up by then and find nothing
// left to do. A C++ thread-local destructor is used rather than a key
// destructor because the C library clears every key's value before it calls
// any key destructor, and the clean-up must still see them.
struct ThreadEndCleanup {
    bool armed = false;
    bool done = false;
    ~ThreadEndCleanup() {
        done = true;
        if (armed) {
            armed = false;
            internal::OnOsThreadEnd();
        }
    }
};
thread_local ThreadEndCleanup tCleanup;

}  // namespace

namespace internal {

Mutex& GlobalSlotMutex() {
    // Never destroyed: slots with static storage may outlive any other object.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex(Mutex::kRecursive);
    return *mutex;
}

ThreadLocal& currentThreadSlot() {
    alignas(ThreadLocal) static unsigned char storage[sizeof(ThreadLocal)];
    static ThreadLocal* slot = new (storage) ThreadLocal(uint64_t{0});
    return *slot;
}

ThreadLocal& threadIndexSlot() {
    alignas(ThreadLocal) static unsigned char storage[sizeof(ThreadLocal)];
    static ThreadLocal* slot = new (storage) ThreadLocal(uint64_t{0});
    return *slot;
}

void ArmThreadEndCleanup() {
    // Values made during the clean-up itself go with their slots instead.
    if (!tCleanup.done) {
        tCleanup.armed = true;
    }
}

}  // namespace internal

ThreadLocal::ThreadLocal(uint32_t size, InitFn init, DestroyFn destroy)
    : size_(size), init_(init), destroy_(destroy) {
    Mutex& mutex = internal::GlobalSlotMutex();
    mutex.Lock();
    next_ = gSlots;
    gSlots = this;
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) == 0) {
        key_ = static_cast<uint32_t>(key);
        hasKey_ = true;
        pthread_setspecific(key, nullptr);
    } else {
        std::fprintf(stderr, "[kqf] ThreadLocal: no thread-specific key left\n");
    }
    mutex.Unlock();
}

ThreadLocal::ThreadLocal(uint64_t defaultData) : ThreadLocal(8, nullptr, nullptr) {
    defaultData_ = defaultData;
}

ThreadLocal::~ThreadLocal() {
    Mutex& mutex = internal::GlobalSlotMutex();
    mutex.Lock();
    if (hasKey_) {
        pthread_key_delete(static_cast<pthread_key_t>(key_));
        hasKey_ = false;
    }
    while (valueCount_ > 0) {
        void* value = values_[--valueCount_];
        if (destroy_ != nullptr) {
            destroy_(value);
        }
        std::free(value);
    }
    std::free(values_);
    values_ = nullptr;
    valueCapacity_ = 0;
    for (ThreadLocal** link = &gSlots; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
    mutex.Unlock();
}

void* ThreadLocal::Get(bool create) {
    if (!hasKey_) {
        return nullptr;
    }
    const pthread_key_t key = static_cast<pthread_key_t>(key_);
    void* value = pthread_getspecific(key);
    if (value != nullptr || !create) {
        return value;
    }
    Mutex& mutex = internal::GlobalSlotMutex();
    mutex.Lock();
    if (valueCount_ == valueCapacity_) {
        const uint32_t capacity = valueCapacity_ == 0 ? 8 : valueCapacity_ * 2;
        void* grown = std::realloc(values_, capacity * sizeof(void*));
        if (grown == nullptr) {
            OutOfMemory(capacity * static_cast<uint32_t>(sizeof(void*)));
        }
        values_ = static_cast<void**>(grown);
        valueCapacity_ = capacity;
    }
    const uint32_t bytes = size_ == 0 ? 1 : size_;
    value = std::calloc(1, bytes);
    if (value == nullptr) {
        OutOfMemory(bytes);
    }
    values_[valueCount_++] = value;
    if (init_ != nullptr) {
        init_(value);
    } else if (defaultData_ != 0) {
        std::memcpy(value, &defaultData_, size_ < 8 ? size_ : 8);
    }
    pthread_setspecific(key, value);
    mutex.Unlock();
    internal::ArmThreadEndCleanup();
    return value;
}

void ThreadLocal::Free() {
    if (!hasKey_) {
        return;
    }
    const pthread_key_t key = static_cast<pthread_key_t>(key_);
    void* value = pthread_getspecific(key);
    if (value == nullptr) {
        return;
    }
    Mutex& mutex = internal::GlobalSlotMutex();
    mutex.Lock();
    if (destroy_ != nullptr) {
        destroy_(value);
    }
    std::free(value);
    for (uint32_t i = 0; i < valueCount_; ++i) {
        if (values_[i] == value) {
            values_[i] = values_[--valueCount_];
            break;
        }
    }
    pthread_setspecific(key, nullptr);
    mutex.Unlock();
}

void ThreadLocal::FreeAll() {
    Mutex& mutex = internal::GlobalSlotMutex();
    mutex.Lock();
    for (ThreadLocal* slot = gSlots; slot != nullptr; slot = slot->next_) {
        slot->Free();
    }
    mutex.Unlock();
}

}  // namespace kqf
