// The game's render layers and the small counted record through which a scene
// node chooses the layers it is drawn in.
#pragma once

#include <cstdint>

#include "vertix/scene/render_layer_info.h"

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

// Which layers and views a node is drawn in: SRenderLayerInfo, the counted
// record every scene node can hold (setRenderLayerInfo).
