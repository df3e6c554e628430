// The engine's intrusive reference count. Every create or open operation of
// the engine answers an object that already holds one reference for the
// caller (a `Ref`, or a raw pointer the caller must drop).
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace vertix {

class IRefCounted {
public:
    IRefCounted() = default;
    IRefCounted(const IRefCounted&) : refCount(0) {}
    IRefCounted& operator=(const IRefCounted&) { return *this; }

    void grab() const { refCount.fetch_add(1, std::memory_order_relaxed); }

    // Answers true when this released the last reference and the object is gone.
    bool drop() const {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return false;
        }
        IRefCounted* self = const_cast<IRefCounted*>(this);
        self->onLastRelease();
        delete self;
        return true;
    }

    int32_t getReferenceCount() const { return refCount.load(std::memory_order_relaxed); }

protected:
    virtual ~IRefCounted() = default;
    // Runs once, when the last reference goes, before the destructor.
    virtual void onLastRelease() {}

private:
    mutable std::atomic<int32_t> refCount{0};
};

inline void intrusive_ptr_add_ref(const IRefCounted* object) {
    object->grab();
}
inline void intrusive_ptr_release(const IRefCounted* object) {
    object->drop();
}

// A counted reference. `Ref<T>(p)` takes a new reference; `adopt(p)` takes over
// the one a create operation already gave.
template <class T>
using Ref = boost::intrusive_ptr<T>;

template <class T>
Ref<T> adopt(T* object) {
    return Ref<T>(object, false);
}

}  // namespace vertix
