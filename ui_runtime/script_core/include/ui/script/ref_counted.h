// Ownership of the runtime's long-lived objects: an intrusive strong count
// that destroys the object when the last reference goes, and a shared weak
// proxy through which any number of weak holders learn that it died.
// Single-threaded: counts and flags are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/script/memory.h"

namespace swf {

// Shared by an object and its weak holders. The object holds one count while
// it lives; the proxy is freed when the count reaches 0.
struct WeakProxy {
    static constexpr uint16_t kSaturated = 0xFFFF;

    uint16_t count;
    uint8_t alive;

    // A count that reached 65535 stays there: the proxy is then kept for
    // ever (leaked) instead of wrapping to 0 and being freed while holders
    // still point at it.
    void addRef() {
        if (count != kSaturated) {
            ++count;
        }
    }
    // Drops one count; frees the proxy at 0.
    void release() {
        if (count != kSaturated && --count == 0) {
            freeProxy();
        }
    }

private:
    void freeProxy();
};

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted();

    // Every object lives in runtime memory.
    static void* operator new(size_t size) { return swfNew(size); }
    static void operator delete(void* block) { swfFree(block, 0); }

    void addRef() { ++refCount_; }
    // Destroys the object inside the call when the count reaches 0.
    void dropRef() {
        if (--refCount_ == 0) {
            delete this;
        }
    }
    int32_t refCount() const { return refCount_; }
    // Made on first use with count 1 (the object's own) and alive 1.
    WeakProxy* getWeakProxy() { return weakProxy_ != nullptr ? weakProxy_ : makeWeakProxy(); }
    // The proxy when one was made, without making it.
    WeakProxy* weakProxyIfAny() const { return weakProxy_; }

private:
    WeakProxy* makeWeakProxy();

    int32_t refCount_ = 0;
    WeakProxy* weakProxy_ = nullptr;
};

// A weak holder: the object's proxy (counted) and the object, meaningful
// only while the proxy says it is alive.
template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* object) { *this = object; }  // NOLINT: implicit like a pointer
    WeakPtr(const WeakPtr& other) { *this = other; }
    ~WeakPtr() { reset(); }

    WeakPtr& operator=(T* object) {
        if (object == nullptr) {
            reset();
            return *this;
        }
        WeakProxy* proxy = object->getWeakProxy();
        if (proxy != proxy_) {
            reset();
            proxy_ = proxy;
            proxy_->addRef();
        }
        pointer_ = object;
        return *this;
    }
    WeakPtr& operator=(const WeakPtr& other) {
        if (this != &other) {
            if (other.proxy_ == nullptr || !other.proxy_->alive) {
                reset();
            } else {
                *this = other.pointer_;
            }
        }
        return *this;
    }

    // The object, or null once it died (the proxy is let go on the spot).
    T* get() {
        if (pointer_ != nullptr && !proxy_->alive) {
            reset();
        }
        return pointer_;
    }
    // Whether a link is held at all, without testing it.
    bool isSet() const { return pointer_ != nullptr; }
    WeakProxy* proxy() const { return proxy_; }

    void reset() {
        if (proxy_ != nullptr) {
            proxy_->release();
        }
        proxy_ = nullptr;
        pointer_ = nullptr;
    }

private:
    WeakProxy* proxy_ = nullptr;
    T* pointer_ = nullptr;
};

// A strong holder: one reference for as long as it holds the object.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : object_(object) {  // NOLINT: implicit like a pointer
        if (object_) {
            object_->addRef();
        }
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    ~RefPtr() { reset(); }
    RefPtr& operator=(T* object) {
        if (object) {
            object->addRef();
        }
        T* old = object_;
        object_ = object;
        if (old) {
            old->dropRef();
        }
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other.object_; }
    void reset() { *this = nullptr; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace swf
