// The boss screen effects reach the visual manager through the services the
// level hands its objects: the twist switches the compose chain, the tint
// blends the near tone offset and its end blends it back to the base.
#include <gtest/gtest.h>

#include <memory>

#include "effect_doubles.h"
#include "game_collada_factory.h"
#include "material_params_manager.h"
#include "param_group_set.h"
#include "vertix/scene/scene_manager.h"
#include "visual_manager.h"
#include "visual_services.h"

TEST(VisualEffectServices, BossScreenEffectsReachTheVisualManager) {
    auto materials = std::make_unique<CMaterialParamsManager>();
    auto visual = std::make_unique<CVisualManager>();
    CVisualEffectServices services;
    IVisualEffectManager& effects = services;

    effects.EnableTwist("PP_Twisted1", 1.0f, 512);
    EXPECT_EQ(visual->GetComposeTechnique(), "Compose_Twisted");

    const uint32_t base = visual->GetToneBase(5);
    effects.StartColorBlend(0x80402010u, 300.0f);
    EXPECT_EQ(visual->GetToneTarget(5), 0x80402010u);
    effects.StartTimedBlendB(200);
    EXPECT_EQ(visual->GetToneTarget(5), base);

    effects.SetVignettingIntensity(0.7f);
    EXPECT_FLOAT_EQ(visual->GetVignettingIntensity(), 0.7f);

    // The poison's end fades the twist out and lands on the normal chain.
    effects.RestoreNormalCompose(0);
    visual->UpdateCompose(16);
    EXPECT_EQ(visual->GetComposeTechnique(), "Compose_Normal");
}

namespace {

// Effect copies by any name but "none"; scene files with one animator.
class CAnyEffects : public ISparkEffectLibrary {
public:
    void Load(int32_t) override {}
    void Clear() override {}
    std::shared_ptr<ISparkEffect> CreateEffect(const std::string& name) override {
        return name == "none" ? nullptr : std::make_shared<effect_doubles::CNodeSpark>(name);
    }
};

class COneAnimatorFiles : public ISceneNodeFactory {
public:
    vertix::Ref<vertix::scene::ISceneNode> createNode(vertix::video::IVideoDriver*, const char*,
                                                      uint32_t) override {
        vertix::Ref<vertix::scene::ISceneNode> root(new vertix::scene::CEmptySceneNode(-1));
        vertix::Ref<effect_doubles::CStillAnimator> animator(new effect_doubles::CStillAnimator);
        vertix::Ref<effect_doubles::CRecordingController> controller(
            new effect_doubles::CRecordingController);
        animator->setController(controller.get());
        root->addAnimator(animator.get());
        return root;
    }
    vertix::Ref<vertix::scene::ISceneNodeAnimator> createAnimator(const char*) override {
        return {};
    }
};

}  // namespace

// Objects name scene-file effects by their file in either family; a handle
// reaches whichever kind of effect holds it.
TEST(VisualEffectServices, ObjectsPlayEffectsThroughTheVisualManager) {
    CVisualManager::SetLastEffectHandle(0);
    CVisualManager::GetEffectDefinitions().Groups().clear();
    vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
    CAnyEffects library;
    COneAnimatorFiles files;
    auto visual = std::make_unique<CVisualManager>();
    visual->SetEffectScene(scene.get(), &files);
    visual->SetEffectLibrary(&library);
    CVisualEffectServices services;
    IVisualEffectManager& effects = services;

    const vertix::core::vector3df at(10, 20, 30);
    EXPECT_EQ(effects.Spawn(EffectFamily::kVisual, "ring.bdae", nullptr, at, true), 1);
    EXPECT_EQ(effects.Spawn(EffectFamily::kVisual, "smoke", nullptr, at, false), 2);
    EXPECT_EQ(effects.Spawn(EffectFamily::kModel, "shock", nullptr, at, false), 3);
    EXPECT_EQ(effects.Spawn(EffectFamily::kVisual, "none", nullptr, at, false), -1);
    EXPECT_EQ(visual->GetBdaeEffectCount(), 2u);
    EXPECT_EQ(visual->GetSparkEffectCount(), 1u);

    vertix::scene::ISceneNode* ring = effects.GetSceneNode(1);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getPosition(), at);
    effects.SetVisible(EffectFamily::kVisual, 1, false);
    EXPECT_EQ(ring->getParent(), nullptr);
    effects.SetRotation(3, vertix::core::vector3df(0, 0, 90));
    const vertix::core::quaternion turned = effects.GetSceneNode(3)->getRotation();
    EXPECT_NEAR(turned.z, 0.70710677f, 1e-6f);
    EXPECT_NEAR(turned.w, 0.70710677f, 1e-6f);

    effects.Stop(EffectFamily::kModel, 2);
    EXPECT_TRUE(effects.IsFinished(EffectFamily::kVisual, 2));
    EXPECT_FALSE(effects.IsFinished(EffectFamily::kModel, 1));
    effects.Stop(EffectFamily::kVisual, 1);
    EXPECT_EQ(visual->GetBdaeEffectCount(), 1u);
}
