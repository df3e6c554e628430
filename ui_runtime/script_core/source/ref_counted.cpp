/*
 * Destroying a counted object marks its weak proxy dead and drops the object's own count, so
 * remaining holders can still read the flag.
 */
#include "ui/script/ref_counted.h"

namespace swf {

void WeakProxy::freeProxy() {
    swfFree(this, sizeof(WeakProxy));
}

RefCounted::~RefCounted() {
    if (weakProxy_ != nullptr) {
        weakProxy_->alive = 0;
        weakProxy_->release();
        weakProxy_ = nullptr;
    }
}

WeakProxy* RefCounted::makeWeakProxy() {
    weakProxy_ = static_cast<WeakProxy*>(swfNew(sizeof(WeakProxy)));
    weakProxy_->count = 1;
    weakProxy_->alive = 1;
    return weakProxy_;
}

}  // namespace swf
