// Animation events, effect texts, the object's two effect lists and camera
// effects of game objects.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "effect_text.h"
#include "game_object.h"
#include "game_random.h"
#include "settings_manager.h"

using vertix::scene::ISceneNode;

namespace {

// Stored as the node name of a listed effect that hangs on no node, so that an entry always has a
// name to compare.
constexpr const char* kNoNode = "_NONE_";
// How far a scale may lie from 1, or an angle from 0, and still count as untouched.
constexpr float kTransformEpsilon = 1e-6f;

// The player's special move during which "switchend" keeps the window open.
constexpr int32_t kSwitchHoldingMove = 77;
// Quick-time events and the HUD widgets they show.
constexpr int32_t kQteLong = 14;
constexpr int32_t kQteLongWidget = 27;
constexpr int32_t kQteLongDisplayMs = 10000;
constexpr int32_t kQteShort = 3;
constexpr int32_t kQteShortWidget = 31;

// Ties an animation event to the two setting keys that hold its time factor and its timer. The
// numbers are looked up when the event fires, not when the table is built.
struct SSlowMotion {
    const char* event;
    const char* factorKey;
    const char* timerKey;
};
// The "smslow" entry must stay first, because "smslowrandom" starts it by index 0. The names are
// compared whole and with case.
constexpr SSlowMotion kSlowMotions[] = {
    {"smslow", "smSlowFactor", "smSlowTimer"},
    {"airpreattackSlow", "airpreattackSlowFactor", "airpreattackSlowTimer"},
    {"bigslow", "bigSlowFactor", "bigSlowTimer"},
    {"sealslow", "sealSlowFactor", "sealSlowTimer"},
    {"borax01_slowmotion", "boraxSlowFactor", "boraxSlowTimer"},
    {"korrin02_slowmotion", "korrinSlowFactor", "korrinSlowTimer"},
    {"midslow", "midSlowFactor", "midSlowTimer"},
};

// Reads one number from the SlowMotion settings; without a settings manager the result is 0.
int32_t combatSetting(const char* key) {
    int32_t value = 0;
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetInt("SlowMotion", FixedString128(key), value,
                         FixedString128("MCCombatSettings"));
    }
    return value;
}

void startSlowMotion(const SSlowMotion& slow) {
    const int32_t factor = combatSetting(slow.factorKey);
    const int32_t timer = combatSetting(slow.timerKey);
    // The time scale hook is optional. Without it the event has no effect, though the settings are
    // still read.
    if (CGameObject::Services().setGlobalTimeScale != nullptr) {
        CGameObject::Services().setGlobalTimeScale(factor, timer);
    }
}

// `percent` % of `size` in whole pixels; content can write any number, so
// the result is held inside 32 bits.
int32_t percentOf(int32_t percent, int32_t size) {
    // The product is formed in double because percent times size can exceed 32 bits. For example,
    // 25 % of 1285 is 321.25, which the final cast cuts to 321.
    const double pixels = static_cast<double>(percent) * 0.01 * static_cast<double>(size);
    // Both limits are tested before the cast, since converting a double that is out of range to
    // int32_t is undefined behaviour.
    if (pixels >= 2147483647.0) {
        return 2147483647;
    }
    if (pixels <= -2147483648.0) {
        // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest
        // value has no plain int literal.
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(pixels);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix just compares unequal and needs
    // no check of its own.
    return text.substr(0, prefix.size()) == prefix;
}

// Every node below `node` (not the node itself), depth first.
template <class Visit>
void visitDescendants(ISceneNode* node, Visit&& visit) {
    for (ISceneNode* child : node->getChildren()) {
        visit(child);
        visitDescendants(child, visit);
    }
}

// The first node of the subtree (the root included) whose name equals `name`
// ignoring case.
ISceneNode* findNodeNamed(ISceneNode* root, const char* name) {
    // A node is tested before its children, so a parent wins over a descendant of the same name.
    // strcasecmp needs real strings, so neither name may be null.
    if (strcasecmp(root->getName(), name) == 0) {
        return root;
    }
    for (ISceneNode* child : root->getChildren()) {
        if (ISceneNode* found = findNodeNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Returns a reference, so that changes made through it land in the object's own map.
std::map<EffectHandle, EffectEntry>& listOf(CGameObject& object, EffectFamily family) {
    return family == EffectFamily::kVisual ? object.effects : object.modelEffects;
}

// Stops and forgets the entries of one effect. A null `nodeName` matches the effect on any node;
// otherwise the recorded node name must be equal, case included.
void removeByName(std::map<EffectHandle, EffectEntry>& list, EffectFamily family,
                  const std::string& effect, const std::string* nodeName) {
    IVisualEffectManager* manager = CGameObject::Services().effects;
    for (auto it = list.begin(); it != list.end();) {
        if (it->second.effectName == effect &&
            (nodeName == nullptr || it->second.nodeName == *nodeName)) {
            // The entry is erased even when there is no manager to stop the effect.
            if (manager != nullptr) {
                manager->Stop(family, it->first);
            }
            // erase hands back the next valid iterator, so only the other branch steps forward.
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// Runs the first branch that fits the event: whole names come before prefixes, and the text after
// a prefix is passed on as the argument. An unknown event does nothing except become the last
// event.
void CGameObject::OnAnimationEvent(const std::string& name) {
    std::string_view event = name;
    IPlayerState* player = Services().player;
    const SSlowMotion* slow = nullptr;
    for (const SSlowMotion& candidate : kSlowMotions) {
        if (event == candidate.event) {
            slow = &candidate;
        }
    }
    if (event == "switch") {
        switchWindow = 1;
        nodeEntered = 1;
    } else if (event == "switchend") {
        // For the player in the holding move, "switchend" leaves the window as it is. In all other
        // cases the window closes.
        if (!(IsPlayer() && player != nullptr && player->SpecialMoveId() == kSwitchHoldingMove)) {
            switchWindow = 0;
        }
    } else if (slow != nullptr) {
        startSlowMotion(*slow);
    } else if (event == "smslowrandom") {
        // The setting is the chance in percent.
        if (GameRand() % 100 < combatSetting("smSlowRandomNumFactor")) {
            startSlowMotion(kSlowMotions[0]);
        }
    } else if (hasPrefix(event, "qtestart")) {
        const std::optional<int32_t> number = ParseQteStartNumber(event);
        IObjectHud* hud = Services().hud;
        if (number.has_value() && hud != nullptr) {
            // A widget that is already showing is left alone, so a repeated event does not show it
            // again. Numbers other than the two known ones are ignored.
            if (*number == kQteLong && !hud->IsWidgetShowing(kQteLongWidget)) {
                hud->ShowWidget(kQteLongWidget, kQteLongDisplayMs);
            } else if (*number == kQteShort && !hud->IsWidgetShowing(kQteShortWidget)) {
                hud->ShowWidget(kQteShortWidget, 0);
            }
        }
    } else if (hasPrefix(event, "E_")) {
        const std::string effect(event.substr(2));
        // During a special move, any id but -1, the player's suit suffix is added at the very end
        // of the effect text, before that text is parsed.
        if (IsPlayer() && player != nullptr && player->SpecialMoveId() != -1) {
            SpawnEffect(effect + player->SuitEffectSuffix());
        } else {
            SpawnEffect(effect);
        }
    } else if (hasPrefix(event, "S_")) {
        PlaySound(std::string(event.substr(2)));
    } else if (hasPrefix(event, "C_")) {
        PlayCameraEffect(std::string(event.substr(2)));
    } else if (hasPrefix(event, "SpawnGhost_")) {
        SpawnGhost(std::string(event.substr(11)));
    } else if (hasPrefix(event, "dialog_")) {
        OnDialogEvent(std::string(event.substr(7)));
    }
    // Set last, so the handlers called above still see the previous event here.
    lastAnimationEvent = name;
}

// Parses the text, collects the nodes it names, then either removes listed effects or spawns one
// effect per node found. Text that yields no family is ignored.
void CGameObject::SpawnEffect(const std::string& text) {
    const SEffectText e = ParseEffectText(text);
    if (e.family == EEffectFamily::kNone) {
        return;
    }
    // kNone has already returned, so whatever is not visual is a model effect.
    const EffectFamily family =
        e.family == EEffectFamily::kVisual ? EffectFamily::kVisual : EffectFamily::kModel;
    std::map<EffectHandle, EffectEntry>& list = listOf(*this, family);
    Vec3 at = position;
    std::vector<ISceneNode*> nodes;
    if (!e.nodeName.empty() && sceneNode != nullptr) {
        visitDescendants(sceneNode.get(), [&](ISceneNode* node) {
            // Matching is by prefix and respects case, so "hand" finds both "hand_l" and "hand_r".
            // The root node itself is not considered.
            if (hasPrefix(node->getName(), e.nodeName)) {
                nodes.push_back(node);
            }
        });
        if (nodes.size() == 1) {
            at = nodes[0]->getSortPosition();
        }
    }
    // Removal comes before the manager check, so the list is cleaned up even when there is no
    // manager.
    if (e.remove) {
        removeByName(list, family, e.effectName, e.nodeName.empty() ? nullptr : &e.nodeName);
        return;
    }
    IVisualEffectManager* manager = Services().effects;
    if (manager == nullptr) {
        return;
    }
    // Reached when the text names no node and also when no node matches; the effect then appears
    // at the object's position.
    if (nodes.empty()) {
        const EffectHandle handle = manager->Spawn(family, e.effectName, nullptr, at, e.loop);
        // Only looping effects are listed here, so a one-shot cannot be found by name later.
        if (e.loop) {
            list[handle] = EffectEntry{kNoNode, e.effectName};
        }
        return;
    }
    for (ISceneNode* node : nodes) {
        // A following effect is given the node and is listed under that node's full name.
        // Otherwise the node only supplies the starting position, and the entry carries the
        // no-node name.
        if (e.follow) {
            const EffectHandle handle =
                manager->Spawn(family, e.effectName, node, node->getSortPosition(), e.loop);
            if (e.loop) {
                list[handle] = EffectEntry{node->getName(), e.effectName};
            }
        } else {
            const EffectHandle handle =
                manager->Spawn(family, e.effectName, nullptr, node->getSortPosition(), e.loop);
            if (e.loop) {
                list[handle] = EffectEntry{kNoNode, e.effectName};
            }
        }
    }
}

// A shake takes three values. A blur takes four: the strength, the centre as percentages of the
// viewport width and height, and a factor in thousandths. Other kinds do nothing.
void CGameObject::PlayCameraEffect(const std::string& text) {
    const SCameraEffectText c = ParseCameraEffectText(text);
    if (c.kind == SCameraEffectText::EKind::kShake) {
        if (Services().camera != nullptr) {
            Services().camera->Shake(c.values[0], c.values[1], c.values[2]);
        }
    } else if (c.kind == SCameraEffectText::EKind::kBlur) {
        IVisualEffectManager* manager = Services().effects;
        if (manager == nullptr) {
            return;
        }
        int32_t width = 0;
        int32_t height = 0;
        manager->GetViewportSize(width, height);
        manager->EnableRadialBlur(true, static_cast<float>(c.values[0]));
        // The percentages become pixels of the current viewport: 50 and 50 at 1280 by 720 give 640
        // and 360.
        manager->SetRadialBlurCenter(percentOf(c.values[1], width), percentOf(c.values[2], height));
        // The text holds whole numbers, so 250 stands for a factor of 0.25.
        manager->SetRadialBlurFactor(static_cast<float>(c.values[3]) * 0.001f);
    }
}

namespace {

// Shared by both attach methods. Returns the manager's handle, or 0 when there is no manager or
// when attaching is asked for without a scene node. `offset` counts only for effects that are not
// attached.
EffectHandle attachTo(CGameObject& object, EffectFamily family, const std::string& effect,
                      bool attach, const std::string& nodeName, bool loop, const Vec3& offset) {
    IVisualEffectManager* manager = CGameObject::Services().effects;
    if (manager == nullptr) {
        return 0;
    }
    Vec3 at = object.position;
    ISceneNode* reference = nullptr;
    if (!nodeName.empty() && object.sceneNode != nullptr) {
        // Unlike the prefix search in SpawnEffect, this needs the whole name, ignores case and may
        // return the root. If nothing is found, the object's position stays in use.
        reference = findNodeNamed(object.sceneNode.get(), nodeName.c_str());
        if (reference != nullptr) {
            at = reference->getSortPosition();
        }
    }
    EffectHandle handle;
    std::string recordedNode = kNoNode;
    if (attach) {
        if (object.sceneNode == nullptr) {
            return 0;
        }
        // An unknown or empty node name falls back to the root, so attaching still succeeds.
        if (reference == nullptr) {
            reference = object.sceneNode.get();
        }
        handle = manager->Spawn(family, effect, reference, at, loop);
        recordedNode = reference->getName();
    } else {
        handle = manager->Spawn(family, effect, nullptr, at + offset, loop);
    }
    // A one-shot is listed too while it is still running, which lets it be found, hidden or
    // removed by name. One that has already finished leaves no entry behind.
    if (loop || !manager->IsFinished(family, handle)) {
        listOf(object, family)[handle] = EffectEntry{recordedNode, effect};
    }
    return handle;
}

}  // namespace

EffectHandle CGameObject::AttachEffect(const std::string& effect, bool attach,
                                       const std::string& nodeName, bool loop, const Vec3& offset) {
    return attachTo(*this, EffectFamily::kVisual, effect, attach, nodeName, loop, offset);
}

EffectHandle CGameObject::AttachModelEffect(const std::string& effect, bool attach,
                                            const std::string& nodeName, bool loop,
                                            const Vec3& offset) {
    return attachTo(*this, EffectFamily::kModel, effect, attach, nodeName, loop, offset);
}

// Looks only at the visual list. The map is keyed by handle, so finding a name means walking it.
bool CGameObject::HasEffect(const std::string& effect) const {
    for (const auto& [handle, entry] : effects) {
        if (entry.effectName == effect) {
            return true;
        }
    }
    return false;
}

void CGameObject::RemoveEffect(const std::string& effect) {
    removeByName(effects, EffectFamily::kVisual, effect, nullptr);
}

void CGameObject::RemoveModelEffect(const std::string& effect) {
    removeByName(modelEffects, EffectFamily::kModel, effect, nullptr);
}

// Hangs the object's ambient effects on its root node and passes on the object's scale and
// rotation. With no effect named or no manager it returns early, leaving `currentEffect` as it
// was.
void CGameObject::StartAmbientEffects(bool loop) {
    IVisualEffectManager* manager = Services().effects;
    if ((firstAmbientEffect.empty() && secondAmbientEffect.empty()) || manager == nullptr) {
        return;
    }
    ISceneNode* node = sceneNode.get();
    const std::string nodeName = node != nullptr ? node->getName() : kNoNode;
    EffectHandle current = -1;
    EffectFamily currentFamily = EffectFamily::kVisual;
    if (!firstAmbientEffect.empty()) {
        const EffectHandle handle =
            manager->Spawn(EffectFamily::kVisual, firstAmbientEffect, node, position, loop);
        if (loop || !manager->IsFinished(EffectFamily::kVisual, handle)) {
            effects[handle] = EffectEntry{nodeName, firstAmbientEffect};
        }
        current = handle;
    }
    if (!secondAmbientEffect.empty()) {
        const EffectHandle handle =
            manager->Spawn(EffectFamily::kModel, secondAmbientEffect, node, position, loop);
        if (loop) {
            modelEffects[handle] = EffectEntry{nodeName, secondAmbientEffect};
        }
        current = handle;
        currentFamily = EffectFamily::kModel;
    }
    // The effect that sizes and turns with the object: the second when it
    // is named, else the first.
    currentEffect = current;
    // At least one effect was spawned by now, so `current` holds its handle. Only the x scale is
    // handed on: an object scaled (2, 2, 2) sizes the effect by 2.
    if (std::fabs(scale.x - 1.0f) > kTransformEpsilon ||
        std::fabs(scale.y - 1.0f) > kTransformEpsilon ||
        std::fabs(scale.z - 1.0f) > kTransformEpsilon) {
        manager->SetScale(currentFamily, current, scale.x);
    }
    if (std::fabs(rotation.x) > kTransformEpsilon || std::fabs(rotation.y) > kTransformEpsilon ||
        std::fabs(rotation.z) > kTransformEpsilon) {
        manager->SetRotation(current, rotation);
    }
}

// Reaches only the effects in the two lists; one-shots that were not listed keep their state.
void CGameObject::SetEffectsVisible(bool visible) {
    IVisualEffectManager* manager = Services().effects;
    if (manager == nullptr) {
        return;
    }
    for (const auto& [handle, entry] : effects) {
        manager->SetVisible(EffectFamily::kVisual, handle, visible);
    }
    for (const auto& [handle, entry] : modelEffects) {
        manager->SetVisible(EffectFamily::kModel, handle, visible);
    }
}

void CGameObject::SetEffectVariant(EffectHandle handle, int32_t index) {
    IVisualEffectManager* manager = Services().effects;
    if (manager == nullptr) {
        return;
    }
    // -1 selects the effect chosen by StartAmbientEffects.
    if (handle == -1) {
        handle = currentEffect;
    }
    // With three variants the indices 0 to 2 are accepted; any other index leaves the effect
    // unchanged.
    if (index >= 0 && index < manager->GetVariantCount(handle)) {
        manager->SetVariant(handle, index);
    }
}

// For handles of visual effects; model effects go through SetModelEffectScale. The handle is
// passed on as given, so -1 does not select the current effect here.
void CGameObject::SetEffectScale(EffectHandle handle, float value) {
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetScale(EffectFamily::kVisual, handle, value);
    }
}

void CGameObject::SetEffectRotation(EffectHandle handle, const Vec3& degrees) {
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetRotation(handle, degrees);
    }
}

void CGameObject::SetEffectPosition(EffectHandle handle, const Vec3& where) {
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetPosition(handle, where);
    }
}

// Null when there is no effect manager, so callers must check the result.
vertix::scene::ISceneNode* CGameObject::GetEffectSceneNode(EffectHandle handle) const {
    IVisualEffectManager* manager = Services().effects;
    return manager != nullptr ? manager->GetSceneNode(handle) : nullptr;
}

void CGameObject::SetModelEffectValue(EffectHandle handle, float value) {
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetValue(handle, value);
    }
}

void CGameObject::SetModelEffectScale(EffectHandle handle, float value) {
    if (IVisualEffectManager* manager = Services().effects) {
        manager->SetScale(EffectFamily::kModel, handle, value);
    }
}
