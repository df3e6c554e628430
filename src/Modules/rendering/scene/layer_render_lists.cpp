/*
 * Tests, empties and orders the draw lists of one layer. The sorts hand the comparisons below to a
 * heap sort, which does not keep ties in their order, so entries a comparison leaves tied may come
 * out either way round. Solid and transparent entries share the material comparison; the
 * transparent order asks it after the distance, since blending needs far surfaces first.
 */
#include "layer_render_lists.h"

#include <functional>

#include "vertix/core/heap_sort.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/material.h"

namespace {

// The material part of the solid order: negative when a draws first, 0 when
// the order leaves them tied.
int CompareByMaterial(const SRenderEntry& a, const SRenderEntry& b, int32_t techniqueMap) {
    // A null material cannot be asked for its technique, so a pair with one is settled here by
    // address; two null materials fall back to their nodes' addresses.
    if (a.material == nullptr || b.material == nullptr) {
        if (a.material == b.material) {
            if (a.node == b.node) {
                return 0;
            }
            // std::less orders unrelated pointers, which a bare < does not guarantee.
            return std::less<const void*>()(a.node, b.node) ? -1 : 1;
        }
        return std::less<const void*>()(a.material, b.material) ? -1 : 1;
    }
    const uint8_t ta = a.material->getTechnique(techniqueMap);
    const uint8_t tb = b.material->getTechnique(techniqueMap);
    // Render-equivalent materials can share a batch: the nodes' batch keys
    // keep each batch's draws together.
    if (a.material->canBatchWith(ta, *b.material, tb, 0x3000, false)) {
        const int32_t keyA = a.node != nullptr ? a.node->getRenderSortKey(a.data) : 0;
        const int32_t keyB = b.node != nullptr ? b.node->getRenderSortKey(b.data) : 0;
        if (keyA == keyB) {
            return 0;
        }
        // Compared, not subtracted: INT32_MIN - 1 would overflow.
        return keyA < keyB ? -1 : 1;
    }
    // The material order answers yes or no, so it is asked both ways round; no twice is a tie.
    if (a.material->lessForRendering(*b.material)) {
        return -1;
    }
    if (b.material->lessForRendering(*a.material)) {
        return 1;
    }
    return 0;
}

}  // namespace

bool SLayerRenderLists::IsEmpty() const {
    return solidStatic.empty() && solidSkinned.empty() && pass5Static.empty() &&
           pass5Skinned.empty() && transparentStatic.empty() && transparentSkinned.empty() &&
           lights.empty();
}

void SLayerRenderLists::Clear() {
    solidStatic.clear();
    solidSkinned.clear();
    pass5Static.clear();
    pass5Skinned.clear();
    transparentStatic.clear();
    transparentSkinned.clear();
    lights.clear();
}

bool SolidEntryBefore(const SRenderEntry& a, const SRenderEntry& b, int32_t techniqueMap) {
    if (a.renderingLayer != b.renderingLayer) {
        return a.renderingLayer > b.renderingLayer;
    }
    return CompareByMaterial(a, b, techniqueMap) < 0;
}

bool TransparentEntryBefore(const SRenderEntry& a, const SRenderEntry& b, int32_t techniqueMap) {
    if (a.renderingLayer != b.renderingLayer) {
        return a.renderingLayer > b.renderingLayer;
    }
    if (a.key != b.key) {
        return a.key > b.key;
    }
    const int order = CompareByMaterial(a, b, techniqueMap);
    if (order != 0) {
        return order < 0;
    }
    // Separates renderables of one node that share a material and a key.
    return a.data < b.data;
}

bool LightEntryBefore(const SLightEntry& a, const SLightEntry& b) {
    // A light entry carries no layer, so its node is asked; no node counts as layer 0.
    const int32_t layerA = a.node != nullptr ? a.node->getRenderingLayer() : 0;
    const int32_t layerB = b.node != nullptr ? b.node->getRenderingLayer() : 0;
    if (layerA != layerB) {
        return layerA < layerB;
    }
    // Squared distance 100 and squared extent 40 give key 80, ahead of a light with key 90.
    return a.key < b.key;
}

void SortSolidEntries(std::vector<SRenderEntry>& list, int32_t techniqueMap) {
    vertix::core::heapSort(list, [techniqueMap](const SRenderEntry& a, const SRenderEntry& b) {
        return SolidEntryBefore(a, b, techniqueMap);
    });
}

void SortTransparentEntries(std::vector<SRenderEntry>& list, int32_t techniqueMap) {
    vertix::core::heapSort(list, [techniqueMap](const SRenderEntry& a, const SRenderEntry& b) {
        return TransparentEntryBefore(a, b, techniqueMap);
    });
}

void SortLightEntries(std::vector<SLightEntry>& list) {
    vertix::core::heapSort(list, LightEntryBefore);
}
