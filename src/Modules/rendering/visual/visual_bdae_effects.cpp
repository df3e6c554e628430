// The visual manager's scene-file (BDAE) effects: a fresh node tree with one
// animator per play request, ended by its animation, by a stop or by leaving
// the level.
#include <cmath>
#include <cstdint>
#include <vector>

#include "game_collada_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "visual_manager.h"

namespace core = vertix::core;
namespace scene = vertix::scene;

namespace {

constexpr uint32_t kLoadWithAnimator = 64;
// Applied to each axis separately, in scene units, so only a point practically at (0, 0, 0)
// counts.
constexpr float kBdaeNearOrigin = 1e-6f;

// UpdateBdaeEffects takes a position at the origin as a sign that the absolute transform may not
// have been computed yet. An effect really placed there only costs an extra recompute.
bool BdaeNearOrigin(const core::vector3df& p) {
    return std::fabs(p.x) <= kBdaeNearOrigin && std::fabs(p.y) <= kBdaeNearOrigin &&
           std::fabs(p.z) <= kBdaeNearOrigin;
}

// Covers the node itself and its whole subtree, since the culling mode is set node by node.
void SwitchCullingOffBelow(scene::ISceneNode* node) {
    node->setAutomaticCulling(0, scene::EAC_OFF);
    for (scene::ISceneNode* child : node->getChildren()) {
        SwitchCullingOffBelow(child);
    }
}

// The end callback carries the handle, not the instance: a controller that
// outlives its effect (a caller still holding the tree) then finds nothing.
void* HandleKey(int32_t handle) {
    // The cast through uint32_t avoids sign extension on 64-bit platforms. OnBdaeAnimationEnd
    // reverses it, so handle 7 travels as the pointer value 7 and must never be dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
}

}  // namespace

// Only marks the effect as done. The node tree and controller are torn down by the next
// UpdateBdaeEffects, so nothing is destroyed while the controller is still inside its own
// callback.
void CVisualManager::OnBdaeAnimationEnd(scene::IPlaybackController* /*controller*/, void* user) {
    CVisualManager* self = GetInstance();
    if (self == nullptr) {
        return;
    }
    const int32_t handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(user));
    auto it = self->mBdaes.find(handle);
    if (it != self->mBdaes.end()) {
        it->second.done = true;
    }
}

int32_t CVisualManager::PlayBdaeEffect(const std::string& file, const core::vector3df& position,
                                       int32_t loop) {
    return PlayBdae(file, nullptr, position, loop);
}

// The effect takes its place from the host, so the position passed on is a zero vector that
// PlayBdae doesn't apply to the root. Without a host the request fails with -1.
int32_t CVisualManager::PlayEffectOnNode(const std::string& file, scene::ISceneNode* node,
                                         int32_t loop) {
    if (node == nullptr) {
        return -1;
    }
    return PlayBdae(file, node, core::vector3df(), loop);
}

// Checks the definition, builds the node tree, attaches it, registers the instance and last plays
// the bound effect. Returns a positive handle, or -1 on failure, in which case no instance is
// registered.
int32_t CVisualManager::PlayBdae(const std::string& file, scene::ISceneNode* node,
                                 const core::vector3df& position, int32_t loop) {
    // The name stays on the chain while the bound effect is played further down, which lets
    // BindEffect detect loops and excessive depth. SPop removes it on every return path.
    mBindChain.push_back(file);
    struct SPop {
        std::vector<std::string>& chain;
        ~SPop() { chain.pop_back(); }
    } pop{mBindChain};

    SEffectDefinition definition;
    std::string unusedName;
    bool unusedLoop = false;
    core::aabbox3df unusedBox;
    if (!ReadDefinition(file, false, definition, unusedName, unusedLoop, unusedBox)) {
        return -1;
    }
    if (mNodeFactory == nullptr) {
        return -1;
    }
    // The manager's own driver comes first; the scene's driver is the fallback.
    vertix::video::IVideoDriver* driver = mDriver;
    if (driver == nullptr && mScene != nullptr) {
        driver = mScene->getVideoDriver();
    }
    NodeRef root = mNodeFactory->createNode(driver, file.c_str(), kLoadWithAnimator);
    if (!root) {
        return -1;
    }
    // Exactly one animator is accepted, because its controller alone drives the clip and reports
    // the end. A tree with none or several is removed again and the request fails.
    const auto& animators = root->getAnimators();
    if (animators.size() != 1) {
        root->remove();
        return -1;
    }
    vertix::Ref<scene::IPlaybackController> controller = animators[0]->getController();
    if (!controller) {
        root->remove();
        return -1;
    }
    // With a host, the root keeps the local transform it was created with; only a free effect is
    // moved to the requested position under the scene root.
    scene::ISceneNode* parent = node != nullptr ? node : SceneRoot();
    if (node == nullptr) {
        root->setPosition(position);
    }
    if (parent != nullptr) {
        parent->addChild(root.get());
    }
    controller->setClip(0);
    controller->setLooping(loop != 0);

    SBdaeInstance instance;
    instance.root = root;
    instance.loop = static_cast<uint8_t>(static_cast<uint32_t>(loop) & 0xFFu);
    instance.done = false;
    instance.farState = 0;
    instance.parent = NodeRef(parent);
    instance.controller = controller;
    if (!definition.soundName.empty()) {
        instance.soundName = definition.soundName;
        // An active distance below 1 counts as not set and leaves the instance's default in place.
        if (definition.soundActiveDistance >= 1) {
            instance.soundActiveDistance = definition.soundActiveDistance;
        }
        instance.emitter = PlayEffectSound(
            definition.soundName, node != nullptr ? node->getSortPosition() : position);
    }
    if (definition.clipOff) {
        SwitchCullingOffBelow(root.get());
        // The host's culling is shared by every effect on it: it is switched
        // off by the first and given back by the last.
        if (node != nullptr && node != SceneRoot()) {
            // Example: two effects on one host raise users to 2, and savedMode is read only for
            // the first. Reading it again for the second would save EAC_OFF and lose the host's
            // own mode.
            SHostClip& clip = mHostClips[node];
            if (clip.users == 0) {
                clip.node = NodeRef(node);
                clip.savedMode = node->getAutomaticCulling(0);
                node->setAutomaticCulling(0, scene::EAC_OFF);
            }
            ++clip.users;
            instance.hostClipOff = true;
        }
    }
    if (definition.renderLayer != 0) {
        root->setRenderingLayer(definition.renderLayer, true);
    }
    instance.farHideCm = definition.farHideCm;
    // The counter is stored before BindEffect runs, so the bound effect gets a later handle. If
    // the last handle was 6, this effect becomes 7 and its bound effect 8; GetLastEffectHandle
    // then gives 8 while this call returns 7.
    const int32_t handle = NextEffectHandle();
    SetLastEffectHandle(handle);
    const bool once = (static_cast<uint32_t>(loop) & 1u) == 0;
    // A non-zero endKey records that an end callback is installed, which DestroyBdae must clear.
    instance.endKey = once ? static_cast<uint32_t>(handle) : 0;
    mBdaes.emplace(handle, std::move(instance));
    // Installed after the instance is in the map, because the callback finds the effect by its
    // handle. The local controller reference is still valid after the instance has been moved.
    if (once) {
        controller->setEndCallback(&CVisualManager::OnBdaeAnimationEnd, HandleKey(handle));
    }

    int32_t boundHandle = 0;
    BindEffect(definition.bindEffect, node, position, definition.farHideCm, boundHandle);
    // Playing the bound effect can add entries to the same map, so the instance is looked up again
    // instead of keeping a reference across the call.
    auto it = mBdaes.find(handle);
    if (it != mBdaes.end()) {
        it->second.boundHandle = boundHandle;
    }
    return handle;
}

// Drops one user from the host and restores the saved culling mode when the last one leaves. A
// host without an entry is ignored.
void CVisualManager::ReleaseHostClip(scene::ISceneNode* host) {
    auto it = mHostClips.find(host);
    if (it == mHostClips.end()) {
        return;
    }
    if (--it->second.users <= 0) {
        it->second.node->setAutomaticCulling(0, it->second.savedMode);
        mHostClips.erase(it);
    }
}

// Releases what the instance holds but doesn't stop its sound or its bound effect; StopBdaeEffect
// handles both around this call.
void CVisualManager::DestroyBdae(SBdaeInstance& instance) {
    if (instance.root) {
        instance.root->remove();
        instance.root.reset();
    }
    instance.loop = 0;
    instance.done = true;
    instance.farHideCm = 0;
    instance.farState = 0;
    // The callback must be cleared while the controller reference is still held, as others may
    // keep the controller alive.
    if (instance.endKey != 0 && instance.controller) {
        instance.controller->setEndCallback(nullptr, nullptr);
        instance.endKey = 0;
    }
    // Must come before parent is reset, since the parent pointer is the key into mHostClips.
    if (instance.hostClipOff && instance.parent) {
        ReleaseHostClip(instance.parent.get());
        instance.hostClipOff = false;
    }
    instance.parent.reset();
    instance.controller.reset();
    instance.boundHandle = 0;
    instance.emitter = sonmo::EmitterHandle();
    instance.soundName.clear();
}

// The instance leaves the map before anything is torn down, so nested stops can change the map
// freely. An unknown or already stopped handle does nothing.
void CVisualManager::StopBdaeEffect(int32_t handle) {
    auto it = mBdaes.find(handle);
    if (it == mBdaes.end()) {
        return;
    }
    SBdaeInstance instance = std::move(it->second);
    mBdaes.erase(it);
    if (!instance.soundName.empty()) {
        StopEffectSound(instance.emitter);
    }
    // Copied first, because DestroyBdae sets boundHandle to 0.
    const int32_t bound = instance.boundHandle;
    DestroyBdae(instance);
    StopBoundEffect(bound);
}

// Hiding also detaches the tree from the scene. instance.root keeps it alive, and showing hangs it
// back under the stored parent. The bound effect follows the same switch.
void CVisualManager::ShowBdaeEffect(int32_t handle, bool show) {
    auto it = mBdaes.find(handle);
    if (it == mBdaes.end()) {
        return;
    }
    SBdaeInstance& instance = it->second;
    instance.shown = show;
    if (instance.root) {
        instance.root->setVisible(show);
        if (!show) {
            instance.root->remove();
        } else if (instance.parent) {
            instance.parent->addChild(instance.root.get());
        }
    }
    ShowBoundEffect(instance.boundHandle, show);
}

void CVisualManager::PlayBdaeClip(int32_t handle, int32_t index) {
    auto it = mBdaes.find(handle);
    if (it == mBdaes.end() || !it->second.controller) {
        return;
    }
    // An index outside the controller's clips is ignored and the current clip goes on.
    if (index >= 0 && index < it->second.controller->getClipCount()) {
        it->second.controller->setClip(index);
    }
}

void CVisualManager::SetBdaeEffectPosition(int32_t handle, const core::vector3df& position) {
    auto it = mBdaes.find(handle);
    if (it != mBdaes.end() && it->second.root) {
        it->second.root->setPosition(position);
    }
}

void CVisualManager::SetBdaeEffectRotation(int32_t handle, const core::quaternion& rotation) {
    auto it = mBdaes.find(handle);
    if (it != mBdaes.end() && it->second.root) {
        it->second.root->setRotation(rotation);
    }
}

void CVisualManager::SetBdaeEffectScale(int32_t handle, const core::vector3df& scale) {
    auto it = mBdaes.find(handle);
    if (it != mBdaes.end() && it->second.root) {
        it->second.root->setScale(scale);
    }
}

// Returns an empty reference for an unknown handle.
CVisualManager::NodeRef CVisualManager::GetBdaeEffectNode(int32_t handle) const {
    auto it = mBdaes.find(handle);
    return it != mBdaes.end() ? it->second.root : NodeRef();
}

// First removes the effects whose animation has ended, then updates sound and distance hiding
// against the active camera. Without a camera only the removal happens.
void CVisualManager::UpdateBdaeEffects(float /*elapsedMs*/) {
    // Handles are collected first because StopBdaeEffect erases from the map being walked. One
    // that has meanwhile gone along with another effect is simply not found.
    std::vector<int32_t> ended;
    for (const auto& [handle, instance] : mBdaes) {
        if (instance.done) {
            ended.push_back(handle);
        }
    }
    for (int32_t handle : ended) {
        StopBdaeEffect(handle);
    }

    scene::ICameraSceneNode* camera = mScene != nullptr ? mScene->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return;
    }
    const core::vector3df c = camera->getSortPosition();
    for (auto& [handle, instance] : mBdaes) {
        // Distance hiding applies to looping effects with a limit of at least 1 cm; one-shots run
        // to their end at any distance.
        const bool farHides = instance.loop != 0 && instance.farHideCm >= 1 && instance.root;
        if ((instance.soundName.empty() && !farHides) || !instance.root) {
            continue;
        }
        core::vector3df p = instance.root->getSortPosition();
        // The root's transform is recomputed first. If the position is still at the origin, the
        // parent's transform is recomputed too and the position is read once more.
        if (BdaeNearOrigin(p)) {
            instance.root->recomputeAbsoluteTransform(true, true);
            p = instance.root->getSortPosition();
            if (BdaeNearOrigin(p) && instance.parent) {
                instance.parent->recomputeAbsoluteTransform(true, true);
                p = instance.root->getSortPosition();
            }
        }
        const float d = p.getDistanceFrom(c);
        if (!instance.soundName.empty()) {
            UpdateEffectSound(instance.soundName, instance.shown, d, instance.soundActiveDistance,
                              p, instance.emitter);
        }
        if (farHides) {
            // farState is 0 before the first decision, -1 when hidden by distance and 1 when
            // shown, so the tree is changed only on a transition. With a limit of 2500, a distance
            // of 2600 hides the effect and exactly 2500 keeps it.
            if (d > static_cast<float>(instance.farHideCm)) {
                if (instance.farState != -1) {
                    instance.farState = -1;
                    instance.root->setVisible(false);
                    instance.root->remove();
                }
            } else if (instance.farState != 1 && instance.shown) {
                instance.farState = 1;
                instance.root->setVisible(true);
                if (instance.parent) {
                    instance.parent->addChild(instance.root.get());
                }
            }
        }
    }
}

// Stops each effect as StopBdaeEffect would: its sound and bound effect go
// with it instead of playing on after the level is left.
void CVisualManager::ClearBdaeEffects() {
    // Starts again from the first entry each time, because stopping one effect may erase its bound
    // effect from the same map.
    while (!mBdaes.empty()) {
        StopBdaeEffect(mBdaes.begin()->first);
    }
}
