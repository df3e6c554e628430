// The game's render layers and the small counted record through which a scene
// node chooses the layers it is drawn in.
#pragma once

#include <atomic>
#include <cstdint>

// The layers in drawing order. The names are the group names of the layer
// file and the tokens of its "LinkLayer" key.
enum E_SCENE_NODE_LAYER : uint32_t {
    ESNL_REFLECTION = 0,
    ESNL_REFRACTION = 1,
    ESNL_MASK_0 = 2,
    ESNL_MASK_1 = 3,
    ESNL_MASK_2 = 4,
    ESNL_MASK_3 = 5,
    // Where a node goes when it names no layer.
    ESNL_GENERIC = 6,
    ESNL_UI = 7,
    ESNL_COUNT = 8,
};

// What layerIndexFromName answers for a text that names no layer.
constexpr uint32_t kNoRenderLayer = 9;

// The layer of a name, 0 to 7, or kNoRenderLayer. The text is compared by its
// interned 128-bit key, so a null text reads as the empty one.
uint32_t layerIndexFromName(const char* text);

// Which layers and views a node is drawn in. A node holds one reference; the
// record frees itself when the last one goes.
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
