// An object's model and animation from a real scene file, compiled by our
// writer from a readable source and loaded through the engine's
// resource-file manager: the model's special nodes, its materials' callback
// and the animation component's animator, clips and frame skipper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animated_scene_fixture.h"
#include "creation_context.h"
#include "game_collada_factory.h"
#include "material_updater.h"
#include "object_doubles.h"
#include "vertix/scene/scene_manager.h"

using vertix::scene::ISceneNode;

namespace {

using vertix::Ref;

// A body that walks along x during "walk" (1000 to 2000 ms) and stands
// during "idle", a collision box and a hit helper.
const char* const kHeroSource = R"(<bdae>
  <visual_scene id="s">
    <node id="body" name="body"/>
    <node id="collide_box" name="collide_box"/>
    <node id="dummy_hit_block_1" name="dummy_hit_block_1"/>
  </visual_scene>
  <clip_library start="0" end="2000">
    <clip name="idle" start="0" end="1000"/>
    <clip name="walk" start="1000" end="2000"/>
  </clip_library>
  <animation>
    <channel target="#body" type="position">
      <key time="0" value="0 0 0"/>
      <key time="1000" value="0 0 0"/>
      <key time="2000" value="100 0 0"/>
    </channel>
  </animation>
</bdae>
)";

class ObjectSceneFile : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        addScene("hero.bdae", kHeroSource);
        sceneManager_ = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
        world_.manager->Services().sceneRoot = sceneManager_->getRootSceneNode();
    }
    void TearDown() override {
        world_.manager->Services().sceneRoot = world_.root.get();
        sceneManager_->getRootSceneNode()->removeAll();
        sceneManager_ = nullptr;
        AnimatedSceneFileTest::TearDown();
    }

    ObjectWorld world_;
    Ref<vertix::scene::CSceneManager> sceneManager_;
};

vertix::scene::ISceneNode* childNamed(vertix::scene::ISceneNode* root, const char* name) {
    for (vertix::scene::ISceneNode* child : root->getChildren()) {
        if (std::string(child->getName()) == name) {
            return child;
        }
        if (vertix::scene::ISceneNode* found = childNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

TEST_F(ObjectSceneFile, ModelAndClipsComeFromTheFile) {
    CGameObject object(70001);
    object.id = 7;
    ModelRecord model;
    model.fileName = "hero.bdae";
    object.ApplyModelRecord(model);
    ASSERT_NE(object.sceneNode, nullptr);
    object.SetupModel();
    EXPECT_EQ(object.sceneNode->getID(), 7);
    vertix::scene::ISceneNode* body = childNamed(object.sceneNode.get(), "body");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(object.collideNode, nullptr);
    EXPECT_STREQ(object.collideNode->getName(), "collide_box");
    EXPECT_FALSE(object.collideNode->isVisible());
    EXPECT_FALSE(childNamed(object.sceneNode.get(), "dummy_hit_block_1")->isVisible());

    AnimationRecord record;
    record.modelFile = "hero.bdae";
    record.clipName = "walk";
    auto component = std::make_unique<CClipAnimationComponent>(&object, &record);
    component->ReadRecord(nullptr);
    component->Init();
    ASSERT_NE(component->GetAnimator(), nullptr);
    EXPECT_EQ(component->GetCurrentAnimationName(), "walk");
    EXPECT_TRUE(component->HasAnimation("idle"));
    EXPECT_FALSE(component->HasAnimation("run"));
    component->Play("walk", false, true, 0);
    EXPECT_EQ(component->GetClipDuration(), 1000);

    // The frame's step reaches the animator through its frame skipper: a
    // quarter into the walk the body has come a quarter of the way.
    object.scaledFrameTime = 250;
    object.sceneNode->advanceAnimation(250.0f);
    EXPECT_EQ(component->GetTimeInClip(), 250);
    EXPECT_NEAR(body->getPosition().x, 25.0f, 1e-3f);
    EXPECT_FALSE(component->IsAnimationDone());
    object.scaledFrameTime = 800;
    object.sceneNode->advanceAnimation(800.0f);
    EXPECT_TRUE(component->IsAnimationDone());

    // The component leaves the node as it found it.
    const size_t animators = object.sceneNode->getAnimators().size();
    component.reset();
    EXPECT_EQ(object.sceneNode->getAnimators().size(), animators - 1);
}

TEST_F(ObjectSceneFile, AnAnimationFileMissingBesideALoadedModel) {
    CGameObject object(70001);
    ModelRecord model;
    model.fileName = "hero.bdae";
    object.ApplyModelRecord(model);
    ASSERT_NE(object.sceneNode, nullptr);
    const size_t animators = object.sceneNode->getAnimators().size();

    AnimationRecord record;
    record.modelFile = "hero_anims.bdae";
    record.clipName = "walk";
    CClipAnimationComponent component(&object, &record);
    component.ReadRecord(nullptr);
    component.Init();
    EXPECT_EQ(component.GetAnimator(), nullptr);
    EXPECT_EQ(object.sceneNode->getAnimators().size(), animators);
    component.SetSpeed(2.0f);
    component.Play("walk", true, true, 0);
    EXPECT_TRUE(component.IsAnimationDone());
    EXPECT_FALSE(component.HasAnimation("walk"));
    EXPECT_EQ(component.GetTimeInClip(), 0);
}

// An after-image copies the model beside it with an animator of its own,
// started where the object's clip is and running at the copy's speed.
TEST_F(ObjectSceneFile, AfterImagesPlayOnFromTheObjectsClipTime) {
    CGameObject* object = world_.Create(30000);
    ModelRecord model;
    model.fileName = "hero.bdae";
    object->ApplyModelRecord(model);
    object->SetupModel();
    ASSERT_NE(object->sceneNode, nullptr);
    object->AttachNodeToScene();
    auto record = std::make_unique<AnimationRecord>();
    record->modelFile = "hero.bdae";
    record->clipName = "walk";
    auto component = std::make_unique<CClipAnimationComponent>(object, nullptr);
    component->AdoptRecord(std::move(record));
    component->Init();
    CClipAnimationComponent* clips = component.get();
    object->AddComponent(std::move(component));
    clips->Play("walk", false, true, 0);
    object->scaledFrameTime = 250;
    object->sceneNode->advanceAnimation(250.0f);
    ASSERT_EQ(clips->GetTimeInClip(), 250);

    object->SpawnAfterimage(300, 2.0f, 1.0f);
    ASSERT_EQ(object->afterimages.size(), 1u);
    ISceneNode* copy = object->afterimages[0].node.get();
    EXPECT_EQ(copy->getParent(), object->sceneNode->getParent());
    // Only the copy's own animator moves it: the object's was not cloned.
    ASSERT_EQ(copy->getAnimators().size(), 1u);
    object->scaledFrameTime = 100;
    copy->advanceAnimation(100.0f);
    // 250 into the walk, then 100 ms at twice the speed: 450 of 1000.
    EXPECT_NEAR(childNamed(copy, "body")->getPosition().x, 45.0f, 1e-3f);
    EXPECT_NEAR(childNamed(object->sceneNode.get(), "body")->getPosition().x, 25.0f, 1e-3f);

    // Another file's clip plays once; the object's own file comes back.
    const std::string idle = "idle";
    EXPECT_EQ(object->PlayClipFromFile("hero.bdae", &idle), "idle");
    EXPECT_EQ(clips->GetModelName(), "hero.bdae");
    // The object goes while the scene manager its nodes know still lives.
    world_.manager->DestroyAllObjects();
    world_.manager->FlushDeadObjects();
}

TEST_F(ObjectSceneFile, ReplacingTheModelTakesTheOldOneOutOfTheScene) {
    CGameObject* object = world_.Create(30000);
    object->SetSceneNode(MakeNode("placeholder"));
    object->AttachNodeToScene();
    const SceneNodeRef old = object->sceneNode;
    ISceneNode* root = old->getParent();
    ASSERT_NE(root, nullptr);
    object->ReplaceSceneNode("hero.bdae");
    EXPECT_EQ(old->getParent(), nullptr);
    ASSERT_NE(object->sceneNode, nullptr);
    EXPECT_NE(object->sceneNode, old);
    // The visible object's new model takes the old one's place in the
    // scene; a hidden object's stays out until it shows.
    EXPECT_EQ(object->sceneNode->getParent(), root);
    object->SetFlags(object_flags::kVisible, false);
    object->ReplaceSceneNode("hero.bdae");
    EXPECT_EQ(object->sceneNode->getParent(), nullptr);
    object->SetFlags(object_flags::kVisible, true);
    EXPECT_EQ(object->sceneNode->getParent(), root);
    EXPECT_EQ(object->modelFileName, "hero.bdae");
    // Set up as a model: its collision box found, its node numbered.
    ASSERT_NE(object->collideNode, nullptr);
    EXPECT_STREQ(object->collideNode->getName(), "collide_box");
    EXPECT_EQ(object->sceneNode->getID(), object->id);
    world_.manager->DestroyAllObjects();
}

TEST_F(ObjectSceneFile, AMissingFileLeavesNoModelAndNoAnimator) {
    CGameObject object(70001);
    ModelRecord model;
    model.fileName = "absent.bdae";
    object.ApplyModelRecord(model);
    EXPECT_EQ(object.sceneNode, nullptr);
    object.SetupModel();

    AnimationRecord record;
    record.modelFile = "absent.bdae";
    CClipAnimationComponent component(&object, &record);
    component.ReadRecord(nullptr);
    component.Init();
    EXPECT_EQ(component.GetAnimator(), nullptr);
    component.Play("walk", false, false, 0);
    EXPECT_TRUE(component.IsAnimationDone());
    EXPECT_EQ(component.GetCurrentAnimationName(), "");
}

}  // namespace

// With the game's factory alive every model is its build: rooted in the
// game's root node (culling 2, a layer record), built under the thread's
// context with the object's shadow switch on top, and the switch gone again
// afterwards. Type 40032 never casts a shadow whatever its record says.
TEST_F(ObjectSceneFile, ModelIsBuiltByTheGameFactoryWithTheObjectsShadowSwitch) {
    CGameColladaFactory factory(fileSystem_.get());
    CParamBlock shadowed;
    shadowed.Merge(CParamBlockStack::Top());
    shadowed.SetInt(FixedString128("Shadow"), 1);
    CParamBlockScope scope(shadowed);
    const struct {
        int32_t typeId;
        uint8_t castShadow;
        bool marked;
    } rows[] = {{70001, 1, true}, {70001, 0, false}, {object_type::kNoShadowEnemy, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.typeId) + " cast " + std::to_string(row.castShadow));
        CGameObject object(row.typeId);
        object.castShadow = row.castShadow;
        ModelRecord model;
        model.fileName = "Hero.BDAE";
        object.ApplyModelRecord(model);
        ASSERT_NE(object.sceneNode, nullptr);
        auto* root = dynamic_cast<CGameRootSceneNode*>(object.sceneNode.get());
        ASSERT_NE(root, nullptr) << "the model did not come through the game's factory";
        EXPECT_EQ(root->getAutomaticCulling(0), 2u);
        EXPECT_NE(root->getRenderLayerInfo(), nullptr);
        ISceneNode* body = childNamed(root, "body");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ((body->getFlags() & vertix::scene::ESNF_CASTS_SHADOW) != 0, row.marked);
        int32_t leftOver = 0;
        EXPECT_FALSE(CParamBlockStack::Top().GetInt(FixedString128("CastShadow"), leftOver) &&
                     leftOver != 0);
    }
}
