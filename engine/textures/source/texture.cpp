#include "vertix/video/texture.h"

#include "vertix/video/texture_manager.h"

namespace vertix::video {

bool ITexture::drop() const {
    for (;;) {
        int32_t count = refCount_.load(std::memory_order_acquire);
        if (count == 2 && id_ != kInvalidTextureId && manager_ != nullptr) {
            // The manager's reference goes with the entry; the loop then
            // sees the count that the removal left.
            if (manager_->removeTextureIfUnreferenced(const_cast<ITexture*>(this))) {
                continue;
            }
            count = refCount_.load(std::memory_order_acquire);
        }
        if (count == 1) {
            refCount_.store(0, std::memory_order_release);
            delete this;
            return true;
        }
        if (refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return false;
        }
    }
}

}  // namespace vertix::video
