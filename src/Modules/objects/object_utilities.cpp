/*
 * Switches render-pass bits on the mesh nodes below an object's scene node, collects nodes by
 * technique or name, and passes cutscene captions to the HUD. The velocity-map methods each build
 * one request and walk the node tree with it; ApplyRenderPassRequest then checks node type and
 * materials before it changes the mask in the node's user-object slot. Both methods write the same
 * passBits, so the order of their calls matters.
 */
#include "object_utilities.h"

#include "game_object.h"
#include "object_services.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/core/quaternion_from_matrix.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

using vertix::scene::ISceneNode;

// --- Render-pass masks ---

void CRenderPassMask::Merge(const CRenderPassMask& other) {
    // Merging a mask with itself would otherwise copy its own bits B into bits C.
    if (&other == this) {
        return;
    }
    passBits |= other.passBits;
    bitsB |= other.bitsB;
    // Bits B of the other mask go into bits C, as masks have always merged.
    bitsC |= other.bitsB;
    // These two are overwritten, not combined, so after several merges the last mask decides them;
    // value4 is never merged.
    value6 = other.value6;
    kind = other.kind;
}

CRenderPassMask* GetRenderPassMask(const ISceneNode& node) {
    // A user object of another type gives null, just like an empty slot.
    return dynamic_cast<CRenderPassMask*>(node.getUserObject());
}

void SetRenderPassMask(ISceneNode& node, CRenderPassMask* mask) {
    node.setUserObject(mask);
}

bool IsColladaMeshNode(const ISceneNode& node) {
    const uint32_t type = node.getType();
    return type == vertix::collada::kTypeColladaMesh ||
           type == vertix::collada::kTypeColladaSkinnedMesh;
}

bool NodeMaterialsHaveTechnique(const std::string& techniqueName, ISceneNode* node) {
    if (node == nullptr || !IsColladaMeshNode(*node)) {
        return false;
    }
    const uint32_t count = node->getMaterialCount();
    for (uint32_t i = 0; i < count; ++i) {
        vertix::Ref<vertix::video::CMaterial> material = node->getMaterial(i);
        const vertix::video::CMaterialRenderer* renderer =
            material != nullptr ? material->getRenderer() : nullptr;
        // One failing material rejects the whole node. An index of 255 counts as not having the
        // technique, and an empty name fails at the first material.
        if (techniqueName.empty() || renderer == nullptr ||
            renderer->getTechniqueIndex(techniqueName.c_str()) == 255) {
            return false;
        }
    }
    return true;
}

void ApplyRenderPassRequest(const RenderPassRequest& request, ISceneNode* node) {
    if (node == nullptr || !IsColladaMeshNode(*node)) {
        return;
    }
    CRenderPassMask* mask = GetRenderPassMask(*node);
    // The mask is installed before the technique check, so a mesh node ends up with one even when
    // the request is then turned down.
    if (mask == nullptr) {
        mask = CRenderPassMask::Create();
        SetRenderPassMask(*node, mask);
        // Gives up the reference from Create; the node's own reference keeps the mask alive for
        // the lines below.
        mask->Drop();
    }
    if (!NodeMaterialsHaveTechnique(request.techniqueName, node)) {
        return;
    }
    // Must come before the shift path, since 9 also passes the range check there. The value is
    // stored whole, without the cut to 8 bits.
    if (request.setBit == 9 && request.clearBit == 9) {
        mask->passBits = request.value;
        return;
    }
    // Bits past 31 would be undefined shifts; such a request changes nothing.
    if (request.setBit < 0 || request.setBit > 30 || request.clearBit < 0 ||
        request.clearBit > 30) {
        return;
    }
    // Setting comes first, so clearing wins when both name the same bit. With passBits 64, set 2
    // and clear 6: 64 | 4 = 68, then 68 & ~64 = 4.
    mask->passBits = (mask->passBits | (1 << request.setBit)) & 255;
    mask->passBits = mask->passBits & ~(1 << request.clearBit) & 255;
}

void CollectNodesWithTechnique(SceneNodeCollector& collector, ISceneNode* node) {
    if (NodeMaterialsHaveTechnique(collector.key, node)) {
        collector.nodes.emplace_back(node);
    }
}

int32_t CollectNodesByNamePrefix(SceneNodeCollector& collector, ISceneNode* root) {
    const std::string& prefix = collector.key;
    // Matches are appended to what the collector already holds, and the result counts visited
    // nodes, not matches.
    return ForEachNodeDepthFirst(root, [&](ISceneNode* node) {
        const char* name = node->getName();
        if (!prefix.empty() && name != nullptr &&
            std::string_view(name).substr(0, prefix.size()) == prefix) {
            collector.nodes.emplace_back(node);
        }
    });
}

// --- Rotations ---

vertix::core::quaternion QuaternionFromMatrix(const vertix::core::matrix4& m) {
    // The engine's conversion already gives the conjugate the objects use.
    return vertix::core::QuaternionFromMatrix(m);
}

// --- The object base's commands ---

void CGameObject::PlayCutsceneCaptions(const std::string& text) {
    IObjectHud* hud = Services().hud;
    IHudTipLines* tips = hud != nullptr ? hud->GetTipsWidget() : nullptr;
    if (tips == nullptr) {
        return;
    }
    static constexpr std::string_view kOpen = "open_";
    static constexpr std::string_view kClose = "close";
    // Only the beginning is compared: "open_intro" adds the line "intro", "close" with anything
    // after it still closes, and other text does nothing.
    if (text.compare(0, kOpen.size(), kOpen) == 0) {
        tips->AddLine(-2, "CUTSCENE", text.substr(kOpen.size()), 1000000, 0);
        tips->Skip();
    } else if (text.compare(0, kClose.size(), kClose) == 0) {
        tips->KeepOnlySlot(-3);
    }
}

void CGameObject::SetVelocityMapPass(bool on) {
    // On sets bit 2 and clears bit 6, off does the reverse, so the two bits swap and the other low
    // bits stay.
    const RenderPassRequest request{on ? 2 : 6, on ? 6 : 2, 0, "VelMap"};
    ForEachNodeDepthFirst(sceneNode.get(),
                          [&](ISceneNode* node) { ApplyRenderPassRequest(request, node); });
}

void CGameObject::SetVelocityMapMask(bool on) {
    // The 9/9 form replaces all pass bits: on leaves just bits 3 and 6 (8 + 64 = 72), off leaves
    // none, whatever SetVelocityMapPass had set on those nodes.
    const RenderPassRequest request{9, 9, on ? 72 : 0, "VelMapMask"};
    ForEachNodeDepthFirst(sceneNode.get(),
                          [&](ISceneNode* node) { ApplyRenderPassRequest(request, node); });
}
