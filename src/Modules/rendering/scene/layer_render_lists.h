// The draw lists of one render layer and the orders they are drawn in. A
// culled node registers its renderables into the lists of every layer its
// render-layer record names (game_scene_manager.h); a layer keeps skinned and
// static geometry apart because skinned geometry draws with another driver
// option. The lists belong to the game scene manager and keep their capacity
// from frame to frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vertix::scene {
class ISceneNode;
}
namespace vertix::video {
class CMaterial;
}

// The type code of the engine's skinned mesh node ("daes" read backwards).
constexpr uint32_t kSkinnedMeshNodeType = 0x73656164u;
// The parent of a layer that is drawn by itself.
constexpr int32_t kNoParentLayer = -1;

// One drawn renderable. Node and material are not counted: the lists live
// between a frame's culling and its drawing only.
struct SRenderEntry {
    vertix::scene::ISceneNode* node = nullptr;
    // Handed back to the node when it draws.
    uint64_t data = 0;
    vertix::video::CMaterial* material = nullptr;
    int32_t renderingLayer = 0;
    // Transparent lists only: sort bias + squared distance to the camera.
    float key = 0.0f;
};

struct SLightEntry {
    vertix::scene::ISceneNode* node = nullptr;
    uint64_t data = 0;
    // |p - c|^2 - 0.5 |extent|^2: near and large lights first.
    double key = 0.0;
};

struct SLayerRenderLists {
    std::vector<SRenderEntry> solidStatic;
    std::vector<SRenderEntry> solidSkinned;
    std::vector<SRenderEntry> pass5Static;
    std::vector<SRenderEntry> pass5Skinned;
    std::vector<SRenderEntry> transparentStatic;
    std::vector<SRenderEntry> transparentSkinned;
    std::vector<SLightEntry> lights;
    // Set by the layer file's "LinkLayer": a linked layer draws only through
    // its parent, straight after it, into the parent's target.
    int32_t parent = kNoParentLayer;
    std::vector<uint32_t> linked;

    // All seven lists empty.
    bool IsEmpty() const;
    // Empties the seven lists, keeping their capacity (links stay).
    void Clear();
};

// ---- Orders (each answers whether a draws before b) ----

// Higher rendering layer first; then by material (render-equivalent
// materials by the nodes' batch keys, others in the material order); null
// materials by address. `techniqueMap` is the driver's current technique map.
bool SolidEntryBefore(const SRenderEntry& a, const SRenderEntry& b, int32_t techniqueMap);
// Higher rendering layer, then farther (larger key) first, then as the solid
// order, then the lower data value.
bool TransparentEntryBefore(const SRenderEntry& a, const SRenderEntry& b, int32_t techniqueMap);
// Lower rendering layer (the node's own), then the smaller key.
bool LightEntryBefore(const SLightEntry& a, const SLightEntry& b);

// The three list sorts the layer draw uses.
void SortSolidEntries(std::vector<SRenderEntry>& list, int32_t techniqueMap);
void SortTransparentEntries(std::vector<SRenderEntry>& list, int32_t techniqueMap);
void SortLightEntries(std::vector<SLightEntry>& list);
