#include "ui/script/ref_counted.h"

namespace swf {

void WeakProxy::release() {
    if (count == kSaturated) {
        return;
    }
    if (--count == 0) {
        swfFree(this, sizeof(WeakProxy));
    }
}

RefCounted::~RefCounted() {
    if (weakProxy_ != nullptr) {
        weakProxy_->alive = 0;
        weakProxy_->release();
        weakProxy_ = nullptr;
    }
}

WeakProxy* RefCounted::getWeakProxy() {
    if (weakProxy_ == nullptr) {
        weakProxy_ = static_cast<WeakProxy*>(swfNew(sizeof(WeakProxy)));
        weakProxy_->count = 1;
        weakProxy_->alive = 1;
    }
    return weakProxy_;
}

}  // namespace swf
