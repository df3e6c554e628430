/*
 * Finds a layer's index by comparing the hashed text with a table of hashed names, built on the
 * first call.
 */
#include "render_layer.h"

#include "fixed_string128.h"

namespace {

// Must follow the enum's order, as the position found is the answer: "ESNL_MASK_0" stands third
// and gives 2.
const char* const kLayerNames[ESNL_COUNT] = {
    "ESNL_REFLECTION", "ESNL_REFRACTION", "ESNL_MASK_0",  "ESNL_MASK_1",
    "ESNL_MASK_2",     "ESNL_MASK_3",     "ESNL_GENERIC", "ESNL_UI",
};

}  // namespace

uint32_t layerIndexFromName(const char* text) {
    // Hashed once: the layer-file loader asks for every group and token.
    static const struct SKeys {
        FixedString128 keys[ESNL_COUNT];
        SKeys() {
            for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
                keys[i] = FixedString128(kLayerNames[i]);
            }
        }
    } table;
    const FixedString128 key(text);
    for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
        if (table.keys[i] == key) {
            return i;
        }
    }
    return kNoRenderLayer;
}
