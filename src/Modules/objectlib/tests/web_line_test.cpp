// Web lines made through the object manager from a written class library,
// with their line models and clips from scene files compiled by our writer:
// the life of a line (start, idle with the tension sound, end, finished),
// its release by the hero or the loss of its owner, the suit's model and the
// stretch of the model from the hand to the end point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animated_scene_fixture.h"
#include "kqtools/objlib_source.h"
#include "main_character.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "web_line.h"

namespace {

// The line model: 50 long along +z, clips "start", "idle" and "end".
std::string LineSource(const char* endZ) {
    return std::string(R"(<bdae>
  <visual_scene id="s">
    <node id="line" name="line">
      <node id="beginPoint" name="beginPoint"/>
      <node id="endPoint" name="endPoint" position="0 0 )") +
           endZ + R"("/>
    </node>
  </visual_scene>
  <clip_library start="0" end="900">
    <clip name="start" start="0" end="300"/>
    <clip name="idle" start="300" end="600"/>
    <clip name="end" start="600" end="900"/>
  </clip_library>
  <animation>
    <channel target="#line" type="position">
      <key time="0" value="0 0 0"/>
      <key time="900" value="0 0 0"/>
    </channel>
  </animation>
</bdae>
)";
}

// The line's class plays its clips through the cross-fading component.
const char* const kWebLineLibrary = R"(
class WebLine 40002
  attribute CModelRecord class {
    modelName: Silk.bdae skipModelLoad: false alternativeModels: [] randomModel: false
  }
  attribute CAnimationComponentRecord class { Silk.bdae idle 1 }
end
)";

class WebLineTest : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        addScene("Silk.bdae", LineSource("50"));
        // A suit's line whose two points coincide.
        addScene("SilkFlat.bdae", LineSource("0"));
        kqtools::ObjlibSource source;
        std::string error;
        ASSERT_TRUE(kqtools::ParseObjlibSource(kWebLineLibrary, source, error)) << error;
        fileSystem_->add("gol.bin", kqtools::WriteClassLibrary(source));
        MemStream::SetFileSystem(fileSystem_.get());
        world_.manager->LoadClassLibrary();
        hand_ = MakeNode("hand");
        world_.root->addChild(hand_.get());
        hand_->setPosition(Vec3(100.0f, 0.0f, 0.0f));
        hand_->recomputeAbsoluteTransform(true, false);
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        world_.root->removeAll();
        MemStream::SetFileSystem(nullptr);
        AnimatedSceneFileTest::TearDown();
    }
    CMainCharacter* makeHero(bool grounded = true) {
        auto* hero = dynamic_cast<CMainCharacter*>(world_.Create(20000));
        EXPECT_NE(hero, nullptr);
        hero->handNodes[1] = hand_;
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->motion->ground.hit = grounded;
        return hero;
    }
    // Plays the line's clips for `ms` and runs its update.
    void run(CWebLine& line, int32_t ms) {
        line.scaledFrameTime = ms;
        line.sceneNode->advanceAnimation(float(ms));
        line.Update(ms);
    }
    bool logged(const std::string& text) const {
        return std::any_of(world_.log.begin(), world_.log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    ObjectWorld world_;
    SceneNodeRef hand_;
};

TEST_F(WebLineTest, ALineLivesThroughStartIdleAndEndAfterTheHeroLetsGo) {
    EXPECT_EQ(CreateWebLine(1, 0), nullptr);  // no hero yet
    CMainCharacter* hero = makeHero();
    CWebLine* line = CreateWebLine(1, 0);
    ASSERT_NE(line, nullptr);
    hero->leftHandLine = line;
    EXPECT_EQ(line->typeId, CWebLine::kTypeId);
    EXPECT_EQ(line->ownerId, kPlayerObjectId);
    EXPECT_EQ(line->hand, 1);
    EXPECT_EQ(line->modelFileName, "Silk.bdae");
    ASSERT_NE(line->animation, nullptr);
    EXPECT_EQ(line->animation->GetCurrentAnimationName(), "start");
    EXPECT_TRUE(line->IsAttached());

    run(*line, 100);
    EXPECT_EQ(line->phase, CWebLine::kStarting);
    EXPECT_FALSE(logged("ev_mc_web_tension"));
    run(*line, 250);
    EXPECT_EQ(line->phase, CWebLine::kHolding);
    EXPECT_EQ(line->animation->GetCurrentAnimationName(), "idle");
    EXPECT_TRUE(line->animation->IsLooping());
    EXPECT_TRUE(logged("ev_mc_web_tension"));
    run(*line, 1000);
    EXPECT_EQ(line->phase, CWebLine::kHolding);

    hero->leftHandLine = nullptr;
    run(*line, 10);
    EXPECT_EQ(line->phase, CWebLine::kEnding);
    EXPECT_EQ(line->animation->GetCurrentAnimationName(), "end");
    EXPECT_EQ(line->timeBeforeSleep, -1);
    run(*line, 400);
    EXPECT_EQ(line->phase, CWebLine::kFinished);
    EXPECT_EQ(line->timeBeforeSleep, 0);

    // The manager removes it at the end of the frame.
    const int32_t id = line->id;
    world_.manager->FlushDeadObjects();
    EXPECT_EQ(world_.manager->GetObject(id), nullptr);
}

TEST_F(WebLineTest, AReleaseDuringTheStartIsNoticedAfterTheStartClip) {
    CMainCharacter* hero = makeHero(false);
    CWebLine* line = CreateWebLine(1, 0);
    ASSERT_NE(line, nullptr);
    hero->rightHandLine = line;
    run(*line, 100);
    hero->rightHandLine = nullptr;
    run(*line, 250);
    EXPECT_EQ(line->phase, CWebLine::kHolding);
    // The hero stood on nothing: no tension sound.
    EXPECT_FALSE(logged("ev_mc_web_tension"));
    run(*line, 10);
    EXPECT_EQ(line->phase, CWebLine::kEnding);
}

TEST_F(WebLineTest, ALineWhoseOwnerIsGoneEnds) {
    CGameObject* crate = world_.Create(70010, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(CreateWebLine(0, 12345), nullptr);
    CWebLine* line = CreateWebLine(0, crate->id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ownerId, crate->id);
    run(*line, 350);
    EXPECT_EQ(line->phase, CWebLine::kHolding);
    world_.manager->DestroyObject(crate->id);
    world_.manager->FlushDeadObjects();
    run(*line, 10);
    EXPECT_EQ(line->phase, CWebLine::kEnding);
    run(*line, 400);
    EXPECT_EQ(line->phase, CWebLine::kFinished);
}

TEST_F(WebLineTest, TheModelStretchesFromTheHandToTheEndPoint) {
    makeHero();
    CWebLine* line = CreateWebLine(1, 0);
    ASSERT_NE(line, nullptr);
    struct Case {
        Vec3 end;
        float scaleZ;
    };
    // The hand is at (100, 0, 0); the model is 50 long.
    const Case cases[] = {
        {Vec3(100.0f, 0.0f, 200.0f), 4.0f},
        {Vec3(400.0f, 0.0f, 0.0f), 6.0f},
        {Vec3(100.0f, -25.0f, 0.0f), 0.5f},
        {Vec3(100.0f, 0.0f, -100.0f), 2.0f},
    };
    for (const Case& c : cases) {
        line->endPoint = c.end;
        run(*line, 16);
        EXPECT_EQ(line->position, Vec3(100.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(line->modelLength, 50.0f);
        EXPECT_NEAR(line->scale.z, c.scaleZ, 1e-5f);
        EXPECT_EQ(line->scale.x, 1.0f);
        // The model's own end point lands on the line's end.
        const Vec3 tip = line->sceneNode->getAbsoluteMatrix().transformVect(Vec3(0, 0, 50));
        EXPECT_NEAR(tip.x, c.end.x, 1e-3f);
        EXPECT_NEAR(tip.y, c.end.y, 1e-3f);
        EXPECT_NEAR(tip.z, c.end.z, 1e-3f);
    }

    // An end node wins over the stored point; a hand that is neither
    // first nor second stops the placement.
    SceneNodeRef target = MakeNode("target");
    world_.root->addChild(target.get());
    target->setPosition(Vec3(100.0f, 300.0f, 0.0f));
    target->recomputeAbsoluteTransform(true, false);
    line->SetEndNode(target.get());
    run(*line, 16);
    EXPECT_EQ(line->endPoint, Vec3(100.0f, 300.0f, 0.0f));
    EXPECT_NEAR(line->scale.z, 6.0f, 1e-5f);
    line->hand = 2;
    line->endPoint = Vec3();
    run(*line, 16);
    EXPECT_NEAR(line->scale.z, 6.0f, 1e-5f);
}

TEST_F(WebLineTest, AHerosLineFixedToANodeEndsThere) {
    makeHero();
    CWebLine* line = CreateWebLine(1, 0);
    ASSERT_NE(line, nullptr);
    SceneNodeRef target = MakeNode("target");
    world_.root->addChild(target.get());
    target->setPosition(Vec3(100.0f, 0.0f, 150.0f));
    target->recomputeAbsoluteTransform(true, false);
    // As the web-line action does: placed at the node, the node its begin.
    line->PlaceAt(Vec3(100.0f, 0.0f, 150.0f));
    line->SetBeginNode(target.get());
    run(*line, 16);
    EXPECT_EQ(line->beginNode, hand_);
    EXPECT_EQ(line->endNode, target);
    EXPECT_EQ(line->position, Vec3(100.0f, 0.0f, 0.0f));
    EXPECT_NEAR(line->scale.z, 3.0f, 1e-5f);
}

TEST_F(WebLineTest, TheSuitsRecordPicksTheModelAndAFlatModelKeepsItsSize) {
    CMainCharacter* hero = makeHero();
    world_.player.hasSuitRecord = true;
    world_.player.suitLineSuffix = "Flat";
    CWebLine* line = CreateWebLine(1, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->modelFileName, "SilkFlat.bdae");
    EXPECT_EQ(line->animation->GetModelName(), "SilkFlat.bdae");
    EXPECT_TRUE(line->IsVisible());
    EXPECT_EQ(line->animation->GetCurrentAnimationName(), "start");
    line->endPoint = Vec3(100.0f, 0.0f, 500.0f);
    run(*line, 16);
    EXPECT_EQ(line->modelLength, 0.0f);
    EXPECT_EQ(line->scale, Vec3(1.0f, 1.0f, 1.0f));

    // Destroying a line the hero still holds clears the hero's slot.
    hero->leftHandLine = line;
    world_.manager->DestroyObject(line->id);
    world_.manager->FlushDeadObjects();
    EXPECT_EQ(hero->leftHandLine, nullptr);
}

TEST_F(WebLineTest, ExpiringEndsTheLifetime) {
    ExpireObject(nullptr);
    CGameObject* crate = world_.Create(70010);
    ASSERT_NE(crate, nullptr);
    ExpireObject(crate);
    EXPECT_EQ(crate->timeBeforeSleep, 0);
}

}  // namespace
