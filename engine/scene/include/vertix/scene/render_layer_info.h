// Which render layers and views a scene node is drawn in: a small counted
// record the node holds one reference to. The game fills it from its layer
// file and reads it when nodes register for drawing; the engine only keeps
// and releases it.
#pragma once

#include <atomic>
#include <cstdint>

struct SRenderLayerInfo {
    // Bit i: the node belongs to layer i; only bits 0 to 7 are read.
    uint32_t layerBits = 0;
    uint32_t secondBits = 0;
    // Bit 0: drawn in the view; bit 1: drawn in a second view.
    uint32_t viewBits = 1;
    // A node registers only when viewBits and viewMask share a bit.
    uint32_t viewMask = 0xFFFFFFFFu;
    uint32_t flags = 14;
    uint32_t lastWord = 0;

    void grab() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this call freed the record.
    bool drop() {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    int32_t getReferenceCount() const { return mRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> mRefCount{0};
};

// Counted references (vertix::Ref) to the record.
inline void intrusive_ptr_add_ref(SRenderLayerInfo* info) {
    info->grab();
}
inline void intrusive_ptr_release(SRenderLayerInfo* info) {
    info->drop();
}
