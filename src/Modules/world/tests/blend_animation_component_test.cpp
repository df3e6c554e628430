// The cross-fading animation component on a scene file compiled by our
// writer from a readable source and played by the engine's animators: the
// two tracks on the object's node, the weights of a cross-fade, the pose the
// node shows half-way, the hero's blend times from the settings, timed
// speeds, and the event-time lookup on event blocks of every key encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animated_scene_fixture.h"
#include "blend_animation_component.h"
#include "game_object.h"
#include "kqtools/bdae_animation_sets.h"
#include "settings_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/scene/scene_manager.h"

namespace {

using vertix::Ref;

// The body stands at x = 0 in "idle" (0 to 1000 ms) and at x = 100 in "run"
// (1000 to 2000 ms).
const char* const kRunnerSource = R"(<bdae>
  <visual_scene id="s">
    <node id="body" name="body"/>
  </visual_scene>
  <clip_library start="0" end="2000">
    <clip name="idle" start="0" end="1000"/>
    <clip name="run" start="1000" end="2000"/>
  </clip_library>
  <animation>
    <channel target="#body" type="position" interpolation="step">
      <key time="0" value="0 0 0"/>
      <key time="999" value="0 0 0"/>
      <key time="1000" value="100 0 0"/>
      <key time="2000" value="100 0 0"/>
    </channel>
  </animation>
</bdae>
)";

// An object that may be the hero and keeps what it is told.
class CRunner : public CGameObject {
public:
    explicit CRunner(bool hero) : CGameObject(70001), hero(hero) {}
    bool IsPlayer() const override { return hero; }
    void OnAnimationChange(const std::string& previous, const std::string& next) override {
        changes.push_back(previous + ">" + next);
    }
    void OnAnimationEvent(const std::string& name) override { events.push_back(name); }
    bool hero;
    std::vector<std::string> changes;
    std::vector<std::string> events;
};

vertix::scene::ISceneNode* findNode(vertix::scene::ISceneNode* root, const char* name) {
    return FindChildNodeNoCase(root, name);
}

class BlendComponent : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        addScene("runner.bdae", kRunnerSource);
        sceneManager_ = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        objects_.clear();
        sceneManager_->getRootSceneNode()->removeAll();
        sceneManager_ = nullptr;
        AnimatedSceneFileTest::TearDown();
    }

    // An object showing the runner's model with a component over its file.
    CBlendAnimationComponent& make(bool hero = false, const char* clip = "idle") {
        objects_.push_back(std::make_unique<CRunner>(hero));
        CRunner& object = *objects_.back();
        ModelRecord model;
        model.fileName = "runner.bdae";
        object.ApplyModelRecord(model);
        EXPECT_NE(object.sceneNode, nullptr);
        auto record = std::make_unique<AnimationRecord>();
        record->modelFile = "runner.bdae";
        record->clipName = clip;
        record->kind = 1;
        auto component = std::make_unique<CBlendAnimationComponent>(&object);
        component->AdoptRecord(std::move(record));
        CBlendAnimationComponent& made = *component;
        object.animation = std::move(component);
        made.Init();
        return made;
    }
    CRunner& object() { return *objects_.back(); }
    // Runs the node's animators for `ms` of the object's time.
    void animate(int32_t ms) {
        object().scaledFrameTime = ms;
        object().sceneNode->advanceAnimation(float(ms));
    }
    float bodyX() { return findNode(object().sceneNode.get(), "body")->getPosition().x; }
    static std::pair<float, float> weights(const CBlendAnimationComponent& c) {
        return {c.GetAnimatorSet()->getWeight(0), c.GetAnimatorSet()->getWeight(1)};
    }

    Ref<vertix::scene::CSceneManager> sceneManager_;
    std::vector<std::unique_ptr<CRunner>> objects_;
};

TEST_F(BlendComponent, CreateHangsATwoTrackSetOnTheNodeAndPlaysTheRecordsClip) {
    CBlendAnimationComponent& component = make();
    ASSERT_NE(component.GetAnimatorSet(), nullptr);
    EXPECT_EQ(component.GetAnimatorSet()->getChildCount(), 2);
    // Beside the model's own animator, the set behind the owner's frame
    // skipper.
    const size_t animators = object().sceneNode->getAnimators().size();
    int32_t sets = 0;
    for (const auto& animator : object().sceneNode->getAnimators()) {
        auto* skipper = dynamic_cast<CFrameSkipAnimator*>(animator.get());
        sets += skipper != nullptr && skipper->GetInner() == component.GetAnimatorSet() ? 1 : 0;
    }
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(component.GetCurrentAnimationName(), "idle");
    EXPECT_TRUE(component.IsLooping());
    // Clip 0 was already current and looping: no fade was started.
    EXPECT_EQ(component.GetBlendTime(), -1);
    EXPECT_EQ(component.Query11(), 1);
    EXPECT_TRUE(component.HasAnimation("RUN"));
    EXPECT_FALSE(component.HasAnimation("jump"));

    // The component goes and takes its animators off the node.
    objects_.back()->animation.reset();
    EXPECT_EQ(object().sceneNode->getAnimators().size(), animators - 1);
}

TEST_F(BlendComponent, AMissingFileLeavesNoAnimators) {
    objects_.push_back(std::make_unique<CRunner>(false));
    auto record = std::make_unique<AnimationRecord>();
    record->modelFile = "absent.bdae";
    CBlendAnimationComponent component(objects_.back().get());
    component.AdoptRecord(std::move(record));
    component.Init();
    EXPECT_EQ(component.GetAnimatorSet(), nullptr);
    component.Play("run", true, false, 100);
    component.Update(50);
    EXPECT_TRUE(component.IsAnimationDone());
    EXPECT_EQ(component.GetCurrentAnimationName(), "");
    EXPECT_EQ(component.GetEventTime("hit"), 0);
}

// An enemy's guard break plays a clip from another file; when that file is
// missing the component is left without animators, and the event lookup
// must not read the event track of the player it let go.
TEST_F(BlendComponent, AClipFromAMissingFileLeavesNoEventTrackBehind) {
    CBlendAnimationComponent& component = make(false, "run");
    EXPECT_EQ(component.GetEventTime("hit"), -1);
    const std::string clip = "combat_guard_break";
    object().PlayClipFromFile("absent.bdae", &clip);
    EXPECT_EQ(component.GetAnimatorSet(), nullptr);
    EXPECT_EQ(component.GetEventsCallback(), nullptr);
    EXPECT_EQ(component.GetEventTime("hit"), 0);
    component.Play("idle", false, true, 0);
    EXPECT_EQ(component.GetEventTime("hit"), 0);
    // The object's own file brings the animators and their events back.
    component.Init();
    EXPECT_EQ(component.GetCurrentAnimationName(), "run");
    EXPECT_EQ(component.GetEventTime("hit"), -1);
}

TEST_F(BlendComponent, WeightsMoveFromThePreviousClipToTheNewOverTheBlendTime) {
    CBlendAnimationComponent& component = make();
    component.Update(16);
    EXPECT_EQ(weights(component), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(component.GetAnimatorSet()->getActiveCount(), 1);

    component.Play("run", true, false, 200);
    EXPECT_EQ(component.GetCurrentAnimationName(), "run");
    component.Update(50);
    EXPECT_EQ(weights(component), std::make_pair(0.75f, 0.25f));
    EXPECT_EQ(component.GetAnimatorSet()->getActiveCount(), 2);
    component.Update(50);
    EXPECT_EQ(weights(component), std::make_pair(0.5f, 0.5f));
    component.Update(100);
    EXPECT_EQ(weights(component), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(component.GetAnimatorSet()->getActiveCount(), 1);

    // A blend of 0 switches at the next step.
    component.Play("idle", true, false, 0);
    component.Update(1);
    EXPECT_EQ(weights(component), std::make_pair(0.0f, 1.0f));
}

TEST_F(BlendComponent, HalfWayTheNodeShowsHalfOfEachPose) {
    CBlendAnimationComponent& component = make();
    component.Update(16);
    animate(300);
    EXPECT_FLOAT_EQ(bodyX(), 0.0f);
    component.Play("run", true, false, 200);
    component.Update(100);
    // The previous pose is frozen where it stood; the new clip starts.
    vertix::scene::IPlaybackController* frozen = component.GetPackage()->getTimeline();
    EXPECT_STREQ(frozen->getClipName(frozen->getCurrentClip()), "idle");
    EXPECT_FLOAT_EQ(frozen->getTime(), 300.0f);
    EXPECT_EQ(frozen->getSpeed(), 0.0f);
    animate(0);
    EXPECT_NEAR(bodyX(), 50.0f, 1e-3f);
    component.Update(100);
    animate(10);
    EXPECT_NEAR(bodyX(), 100.0f, 1e-3f);
}

TEST_F(BlendComponent, TheSameClipWithoutForceChangesNothingWhileItLoops) {
    CBlendAnimationComponent& component = make(false, "run");
    component.Update(16);
    animate(400);
    component.Play("run", true, false, 200);
    EXPECT_EQ(component.GetBlendTime(), 0);
    EXPECT_EQ(component.GetTimeInClip(), 400);

    // With force it starts again and fades from itself.
    component.Play("run", true, true, 200);
    EXPECT_EQ(component.GetBlendTime(), 200);
    EXPECT_EQ(component.GetTimeInClip(), 0);
    component.Update(100);
    EXPECT_EQ(weights(component), std::make_pair(0.5f, 0.5f));
}

TEST_F(BlendComponent, AClipOnceRunsToItsEndWithoutAFade) {
    CBlendAnimationComponent& component = make();
    component.ShowAnimationEnd("run");
    EXPECT_EQ(component.GetBlendTime(), 0);
    EXPECT_FALSE(component.IsLooping());
    EXPECT_FALSE(component.IsAnimationDone());
    EXPECT_EQ(component.GetRemainingTime(), 1000);
    component.Update(16);
    animate(600);
    EXPECT_EQ(component.GetCurrentTime(), 1600);
    EXPECT_EQ(component.GetRemainingTime(), 400);
    animate(600);
    EXPECT_TRUE(component.IsAnimationDone());

    // A clip the file lacks plays clip 0.
    component.Play("jump", false, false, 0);
    EXPECT_EQ(component.GetCurrentAnimationName(), "idle");
}

TEST_F(BlendComponent, TheHerosBlendComesFromTheSettingsAndTheHeroHearsOfEveryChange) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("Blend").SetInt(FixedString128("run"), 80);
    settings.AdoptTable("MCSettings", std::move(table));

    CBlendAnimationComponent& hero = make(true);
    hero.Play("run", true, false, 300);
    EXPECT_EQ(hero.GetBlendTime(), 80);
    // A clip without an entry keeps the caller's time.
    hero.Play("idle", true, false, 300);
    EXPECT_EQ(hero.GetBlendTime(), 300);
    EXPECT_EQ(object().changes, (std::vector<std::string>{"idle>idle", "idle>run", "run>idle"}));

    // Others keep the caller's time whatever the settings say.
    CBlendAnimationComponent& other = make(false);
    other.Play("run", true, false, 300);
    EXPECT_EQ(other.GetBlendTime(), 300);
    EXPECT_TRUE(object().changes.empty());
}

TEST_F(BlendComponent, APendingPlacementLandsFirstAndCancelsTheFade) {
    CBlendAnimationComponent& component = make();
    component.SetPendingMove(Vec3(5.0f, 6.0f, 7.0f));
    component.Play("run", true, false, 300);
    EXPECT_EQ(object().position, Vec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(component.GetBlendTime(), 0);
}

TEST_F(BlendComponent, ATimedSpeedReturnsToTheSpeedBeforeIt) {
    CBlendAnimationComponent& component = make();
    component.SetTemporarySpeed(1000, 2.0f);
    EXPECT_EQ(component.GetTimeline()->getSpeed(), 2.0f);
    component.Update(600);
    EXPECT_EQ(component.GetSpeed(), 2.0f);
    component.Update(400);
    EXPECT_EQ(component.GetSpeed(), 1.0f);
    EXPECT_EQ(component.GetTimeline()->getSpeed(), 1.0f);
    EXPECT_EQ(component.GetTemporarySpeedTime(), 0);

    component.SetSpeed(3.0f);
    component.ResetSpeedAlias();
    EXPECT_EQ(component.GetTimeline()->getSpeed(), 1.0f);
}

TEST_F(BlendComponent, EventsReachTheOwnerAndUnhandledOnesAreLogged) {
    CBlendAnimationComponent& component = make();
    Ref<vertix::collada::CSceneNodeAnimatorPlayer> player = component.GetCurrentAnimator();
    vertix::collada::SAnimationEvent event;
    event.name = "footstep";
    player->getEventsCallback()(&event, player->getEventsUserData(), 0.0f);
    EXPECT_EQ(object().events, (std::vector<std::string>{"footstep"}));

    CBlendEventsCallback unhandled(nullptr, nullptr);
    unhandled.InstallOn(*player);
    player->getEventsCallback()(&event, player->getEventsUserData(), 0.0f);
    const std::vector<std::string> lines = linesAt(vertix::ELL_WARNING);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("Warning - Event not handled"), std::string::npos);
    EXPECT_EQ(lines.back(), "footstep");
    EXPECT_EQ(object().events.size(), 1u);
    // The component's window for the hero is the clip's; others keep none.
    EXPECT_EQ(component.GetEventsCallback()->GetWindowStart(), -1);
}

// ---- Event time lookup ----

class BlendEvents : public vertix::collada::test::SceneFileTest {
protected:
    void TearDown() override {
        track_.reset();
        db_ = vertix::collada::CColladaDatabase();
        file_.reset();
        SceneFileTest::TearDown();
    }
    // The block written into a file and accepted by an events table.
    const uint8_t* load(const kqtools::BdaeEventBlock& block) {
        kqtools::BdaeSceneWriter writer;
        const uint32_t at = kqtools::writeAnimationEvents(writer, block);
        const std::string name = "events" + std::to_string(files_++) + ".bdae";
        fileSystem_->add(name, build(writer));
        file_ = manager_->load(name.c_str(), vertix::collada::kLoadDefault);
        EXPECT_TRUE(file_);
        db_ = vertix::collada::CColladaDatabase(file_.get());
        track_ =
            Ref<vertix::collada::CAnimationEventTrack>(new vertix::collada::CAnimationEventTrack());
        EXPECT_TRUE(track_->setEventBlock(db_, db_.getRoot() + kqtools::kBdaeRecordsFromRoot + at));
        return track_->getEventBlock();
    }

    Ref<vertix::collada::CBinaryResourceFile> file_;
    vertix::collada::CColladaDatabase db_;
    Ref<vertix::collada::CAnimationEventTrack> track_;
    int files_ = 0;
};

TEST_F(BlendEvents, TheFirstKeyInsideTheWindowAnswersInMilliseconds) {
    struct Case {
        uint32_t encoding;
        int32_t windowStart;
        int32_t windowEnd;
        const char* name;
        int32_t expected;
    };
    // Keys 3, 30 and 45: frames for kinds 1 and 3, ms for kind 4. "step"
    // sits on the first two keys, "hit" on the last.
    const Case cases[] = {
        {1, 0, 2000, "step", 100},  // 3 frames × 33.333332
        {3, 0, 2000, "step", 100},   {4, 0, 2000, "step", 3},
        {1, 101, 2000, "step", 999},  // 30 frames
        {1, 0, 99, "step", -1},      {1, 0, 2000, "hit", 1500},
        {4, 0, 2000, "hit", 45},     {4, 0, 44, "hit", -1},
        {4, 0, 2000, "jump", -1},    {2, 0, 2000, "step", -1},  // no keys in this encoding
    };
    for (const Case& c : cases) {
        kqtools::BdaeEventBlock block;
        block.encoding = c.encoding;
        block.keys = {{3, {"step"}}, {30, {"land", "step"}}, {45, {"hit"}}};
        const uint8_t* at = load(block);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(FindEventTimeInWindow(at, c.name, c.windowStart, c.windowEnd), c.expected)
            << "encoding " << c.encoding << " window " << c.windowStart << "-" << c.windowEnd << " "
            << c.name;
    }
    EXPECT_EQ(FindEventTimeInWindow(nullptr, "step", 0, 2000), -1);
}

}  // namespace
