// Feeds an object's effect texts what content (or an attacker editing it)
// could write: the input is split into an effect text and an animation-event
// name, run against an object whose model has a few named nodes, with
// effect and HUD services that accept everything. Whatever is recorded must
// name the effect the text names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effect_text.h"
#include "game_object.h"
#include "object_manager.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

class CAcceptingEffects : public IVisualEffectManager {
public:
    EffectHandle Spawn(EffectFamily, const std::string&, vertix::scene::ISceneNode*, const Vec3&,
                       bool) override {
        return next++;
    }
    void Stop(EffectFamily, EffectHandle) override {}
    bool IsFinished(EffectFamily, EffectHandle) const override { return false; }
    void SetVisible(EffectFamily, EffectHandle, bool) override {}
    int32_t GetVariantCount(EffectHandle) const override { return 0; }
    void SetVariant(EffectHandle, int32_t) override {}
    void SetScale(EffectFamily, EffectHandle, float) override {}
    void SetRotation(EffectHandle, const Vec3&) override {}
    void SetPosition(EffectHandle, const Vec3&) override {}
    vertix::scene::ISceneNode* GetSceneNode(EffectHandle) const override { return nullptr; }
    void SetValue(EffectHandle, float) override {}
    EffectHandle next = 1;
};

class CAcceptingHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t) const override { return false; }
    void ShowWidget(int32_t, int32_t) override {}
};

SceneNodeRef node(const char* name, vertix::scene::ISceneNode* parent) {
    SceneNodeRef n(new vertix::scene::CEmptySceneNode(0));
    n->setName(name);
    if (parent != nullptr) {
        parent->addChild(n.get());
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string text = input.substr(0, split);
    const std::string event = split == std::string::npos ? std::string() : input.substr(split + 1);

    static CAcceptingEffects effects;
    static CAcceptingHud hud;
    ObjectServices services;
    services.effects = &effects;
    services.hud = &hud;
    CGameObjectManager manager(services);
    CGameObject object(70001);
    object.sceneNode = node("model", nullptr);
    node("hand_l", object.sceneNode.get());
    node("hand_r", object.sceneNode.get());
    node("Point001", node("body", object.sceneNode.get()).get());

    object.SpawnEffect(text);
    const SEffectText parsed = ParseEffectText(text);
    for (const auto* list : {&object.effects, &object.modelEffects}) {
        for (const auto& [handle, entry] : *list) {
            if (entry.effectName != parsed.effectName || !parsed.loop) {
                std::abort();
            }
        }
    }
    object.OnAnimationEvent(event);
    if (object.lastAnimationEvent != event) {
        std::abort();
    }
    object.sceneNode->removeAll();
    return 0;
}
