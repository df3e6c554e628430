// Played effects of the visual manager: definitions, handles, binding, far
// hiding, hazards and sounds of spark effects, and the scene-file effects
// with their single animator, against recording doubles of the sound
// manager, the hero, the effect library and the scene-node factory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect_doubles.h"
#include "game_collada_factory.h"
#include "param_group_set.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "visual_manager.h"

namespace {

namespace scene = vertix::scene;
using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;

// A handle naming an emitter with no engine behind it: to the visual
// manager, a sound that plays.
class PlayingHandle : public sonmo::EmitterHandle {
public:
    // The id makes the handle count as non-empty, so stopping it is logged as "stop" and not as
    // "stop none".
    PlayingHandle() { id_ = 1; }
};

// Logs plays and stops in one list, so tests can compare their order as well as their number.
class RecordingSound : public IEffectSoundPlayer {
public:
    sonmo::EmitterHandle PlaySound(const std::string& name, const vector3df& position,
                                   const char* state, bool replace, bool culling) override {
        log.push_back("play " + name);
        lastPosition = position;
        // These checks sit in the double so that they cover the sounds of all tests here: no state
        // name, with replace and culling both on.
        EXPECT_EQ(state, nullptr);
        EXPECT_TRUE(replace);
        EXPECT_TRUE(culling);
        return PlayingHandle();
    }
    void StopSound(const sonmo::EmitterHandle& emitter) override {
        // An empty handle gets its own text, which shows a stop sent for an effect that never had
        // a sound.
        log.push_back(emitter.IsEmpty() ? "stop none" : "stop");
    }
    std::vector<std::string> log;
    vector3df lastPosition;
};

class RecordingHero : public IEffectHazardTarget {
public:
    bool GetHeroPosition(vector3df& p) const override {
        // The position is written even when there is no hero; the return value alone tells the
        // caller whether to use it.
        p = position;
        return exists;
    }
    int32_t GetBossBattle() const override { return bossBattle; }
    void ApplyHit(int32_t hitType, float damage) override {
        hits.push_back(hitType);
        // The damage is the same for all hits, so `hits` needs to keep only the type.
        EXPECT_EQ(damage, 10.0f);
    }
    bool exists = true;
    vector3df position;
    int32_t bossBattle = 0;
    std::vector<int32_t> hits;
};

using FakeSpark = effect_doubles::CNodeSpark;

// Creates effects only for the listed names. Any other name yields null, which is how tests make a
// spark play fail.
class FakeLibrary : public ISparkEffectLibrary {
public:
    void Load(int32_t level) override { loadedLevel = level; }
    void Clear() override { names.clear(); }
    std::shared_ptr<ISparkEffect> CreateEffect(const std::string& name) override {
        if (names.count(name) == 0) {
            return nullptr;
        }
        auto effect = std::make_shared<FakeSpark>(name);
        // Kept as a weak pointer so the library does not prolong the effect's life; `expired()`
        // then proves that the manager let go of it.
        made.push_back(effect);
        return effect;
    }
    // The returned pointer is not owned. It is valid only while the manager holds the effect, and
    // is null when nothing was made or the newest effect is gone.
    FakeSpark* Last() const { return made.empty() ? nullptr : made.back().lock().get(); }
    std::set<std::string> names{"smoke", "spark", "aura", "spark6"};
    std::vector<std::weak_ptr<FakeSpark>> made;
    // Differs from the levels the tests set, so the Init test can tell that `Load` ran.
    int32_t loadedLevel = -99;
};

using FakeController = effect_doubles::CRecordingController;
using FakeAnimator = effect_doubles::CStillAnimator;

// Scene files by name: "ring.bdae" has one animator with a controller;
// "two.bdae" two animators, "still.bdae" none, "bare.bdae" one without a
// controller; any other name does not load.
class FakeFactory : public ISceneNodeFactory {
public:
    Ref<scene::ISceneNode> createNode(vertix::video::IVideoDriver*, const char* file,
                                      uint32_t flags) override {
        // Recorded before the name is looked at, so tries that fail to load are checked for their
        // flags too.
        loadFlags.push_back(flags);
        const std::string name = file;
        int animators = 0;
        bool controlled = true;
        if (name == "ring.bdae" || name == "crack.bdae") {
            animators = 1;
        } else if (name == "two.bdae") {
            animators = 2;
        } else if (name == "bare.bdae") {
            animators = 1;
            controlled = false;
        } else if (name != "still.bdae") {
            // An empty reference stands for a file that does not load.
            return {};
        }
        Ref<scene::ISceneNode> root(new scene::CEmptySceneNode(-1));
        root->setName(name);
        // The child lets tests see whether culling and layer settings reach below the root of the
        // loaded scene.
        Ref<scene::ISceneNode> child(new scene::CEmptySceneNode(-1));
        root->addChild(child.get());
        for (int i = 0; i < animators; ++i) {
            Ref<FakeAnimator> animator(new FakeAnimator);
            if (controlled) {
                // Holds only the newest controller. A test that plays a second scene file must
                // first take its own reference to the earlier one.
                lastController = Ref<FakeController>(new FakeController);
                animator->setController(lastController.get());
            }
            root->addAnimator(animator.get());
        }
        return root;
    }
    Ref<scene::ISceneNodeAnimator> createAnimator(const char*) override { return {}; }
    std::vector<uint32_t> loadFlags;
    Ref<FakeController> lastController;
};

// Counts direct children only. Under the scene root a result of 1 means that just the fixture's
// camera is left.
size_t ChildCount(scene::ISceneNode* node) {
    size_t count = 0;
    for (scene::ISceneNode* child : node->getChildren()) {
        (void)child;
        ++count;
    }
    return count;
}

// Builds a real scene with a camera and connects a new manager to the doubles, so effects are
// judged by the nodes, sounds and hits they cause.
class VisualEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // The handle counter and the definitions belong to the class, not to one manager. Without
        // this reset the expected handle numbers would depend on which tests ran before.
        CVisualManager::SetLastEffectHandle(0);
        CVisualManager::GetEffectDefinitions().Groups().clear();
        scene_ = Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, nullptr));
        camera_ = Ref<scene::CCameraSceneNode>(
            new scene::CCameraSceneNode(1, vector3df(0, 0, 0), vector3df(0, 100, 0)));
        scene_->getRootSceneNode()->addChild(camera_.get());
        scene_->setCurrentCamera(camera_.get());
        CameraAt(vector3df(0, 0, 0));
        manager_ = std::make_unique<CVisualManager>();
        manager_->SetEffectScene(scene_.get(), &factory_);
        manager_->SetEffectLibrary(&library_);
        manager_->SetEffectSound(&sound_);
        manager_->SetHazardTarget(&hero_);
        // At setting 0 an effect without a definition can play, so tests need to define only the
        // keys they are about.
        manager_->SetRemoveLevel(0);
    }
    void TearDown() override {
        // The manager goes first, while the scene and the doubles still exist, because its
        // destruction stops sounds and detaches nodes through them.
        manager_.reset();
        camera_->remove();
        // A sink set by one test captures that test's locals, so it must not stay in place for the
        // next one.
        SetGameDebugLogSink({});
    }

    // No scene pass runs in these tests, so the absolute transform is recomputed here; otherwise
    // the distance checks could still see the old position.
    void CameraAt(const vector3df& p) {
        camera_->setPosition(p);
        camera_->recomputeAbsoluteTransform(false, true);
    }

    // Replaces the definitions with an "sp.xml" text.
    static void Definitions(const std::string& groups) {
        const std::string xml = "<attributes>" + groups + "</attributes>";
        // The file reads from the local string's buffer, so loading has to finish before this
        // function returns.
        Ref<vertix::io::IReadFile> file(
            new vertix::io::CMemoryReadFile(xml.data(), xml.size(), "sp.xml", false));
        CVisualManager::GetEffectDefinitions().LoadFromXml(file.get());
    }

    Ref<scene::CSceneManager> scene_;
    Ref<scene::CCameraSceneNode> camera_;
    FakeFactory factory_;
    FakeLibrary library_;
    RecordingSound sound_;
    RecordingHero hero_;
    std::unique_ptr<CVisualManager> manager_;
};

// The stored level is 3 minus RemoveLevel, and the distance is FarHide in metres times 100.
// RemoveLevel 2 gives level 1, and FarHide 12 gives 1200.
TEST(EffectDefinition, ReadsKeysAndConvertsLevelAndDistance) {
    CParamGroupSet set;
    CParamBlock& group = set.GetOrCreateGroup("fx");
    SEffectDefinition empty;
    ReadEffectDefinition(group, empty);
    // A group without keys is valid: a missing RemoveLevel counts as 0 and gives 3, and a missing
    // FarHide counts as 30 metres. The -1 values mean "not set".
    EXPECT_EQ(empty.level, 3);
    EXPECT_EQ(empty.farHideCm, 3000);
    EXPECT_EQ(empty.rangeType, -1);
    EXPECT_EQ(empty.damageType, -1);
    EXPECT_EQ(empty.soundActiveDistance, -1);

    group.SetInt(FixedString128("RemoveLevel"), 2);
    group.SetInt(FixedString128("FarHide"), 12);
    group.SetString(FixedString128("QJ_Sfx"), "boom");
    group.SetString(FixedString128("BindEffect"), "ring.bdae");
    group.SetBool(FixedString128("ClipOff"), true);
    SEffectDefinition read;
    ReadEffectDefinition(group, read);
    EXPECT_EQ(read.level, 1);
    EXPECT_EQ(read.farHideCm, 1200);
    EXPECT_EQ(read.soundName, "boom");
    EXPECT_EQ(read.bindEffect, "ring.bdae");
    EXPECT_TRUE(read.clipOff);

    // Metres beyond what centimetres hold saturate instead of wrapping.
    group.SetInt(FixedString128("FarHide"), 2000000000);
    // The smallest int32, written without a literal beyond int. Here 3 minus it would be
    // 2147483651, so the level stops at the int32 maximum as well.
    group.SetInt(FixedString128("RemoveLevel"), -2147483647 - 1);
    ReadEffectDefinition(group, read);
    EXPECT_EQ(read.farHideCm, 2147483647);
    EXPECT_EQ(read.level, 2147483647);
}

// The name must end in ".bdae" and have at least one character before it. "a.bdae" is the shortest
// kind that passes, ".bdae" alone does not, and "x.bdaex" shows that finding the text inside the
// name is not enough.
TEST(EffectDefinition, BindNameKinds) {
    struct Case {
        const char* name;
        bool bdae;
    };
    const Case cases[] = {
        {"ring.bdae", true}, {"sparks", false}, {"a.bdae", true},
        {".bdae", false},    {"", false},       {"x.bdaex", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBdaeEffectName(c.name), c.bdae) << c.name;
    }
}

// Sparks and scene-file effects draw from one counter. "smoke" gets 1 and its bound ring 2; the
// missing file takes nothing, so the next ring gets 3 and the spark 4.
TEST_F(VisualEffects, HandlesStartAtOneAreSharedAndAFailedPlayTakesNone) {
    Definitions(R"(<group name="smoke"><string name="BindEffect" value="ring.bdae"/></group>)");
    EXPECT_EQ(manager_->PlayEffect("nothing", vector3df(), false), -1);
    EXPECT_EQ(manager_->PlayEffect("smoke", vector3df(), false), 1);
    // The bound effect took the next handle before the caller got its own.
    EXPECT_EQ(manager_->GetBdaeEffectCount(), 1u);
    EXPECT_TRUE(manager_->GetBdaeEffectNode(2));
    EXPECT_EQ(manager_->PlayBdaeEffect("missing.bdae", vector3df(), 0), -1);
    EXPECT_EQ(manager_->PlayBdaeEffect("ring.bdae", vector3df(), 0), 3);
    EXPECT_EQ(manager_->PlayEffect("spark", vector3df(), false), 4);
}

TEST_F(VisualEffects, HandleCounterWrapsToOneAndSkipsLiveHandles) {
    // One below the int32 maximum: the next play gets the maximum itself, and the one after that
    // goes to 1, because 0 and negative numbers are not handed out.
    CVisualManager::SetLastEffectHandle(0x7FFFFFFE);
    EXPECT_EQ(manager_->PlayEffect("spark", vector3df(), true), 0x7FFFFFFF);
    EXPECT_EQ(manager_->PlayEffect("spark", vector3df(), true), 1);
    // Sets the counter back while 0x7FFFFFFF and 1 are still playing. Both are passed over, so the
    // new effect gets 2 and the two live handles stay unique.
    CVisualManager::SetLastEffectHandle(0x7FFFFFFE);
    EXPECT_EQ(manager_->PlayEffect("spark", vector3df(), true), 2);
}

// An effect plays when its level, 3 minus RemoveLevel, is at least the setting. "smoke" has level
// 1, so it fails at 2 and plays at 0; "spark" has level 2 and just passes at 2; "aura" has level 0
// and needs a setting of 0 or less.
TEST_F(VisualEffects, DetailLevelDecidesWhatPlays) {
    Definitions(R"(<group name="smoke"><int name="RemoveLevel" value="2"/></group>
                   <group name="spark"><int name="RemoveLevel" value="1"/></group>
                   <group name="aura"><int name="RemoveLevel" value="3"/></group>)");
    struct Case {
        int32_t setting;
        const char* name;
        bool plays;
    };
    const Case cases[] = {
        {2, "smoke", false}, {2, "spark", true}, {1, "aura", false},
        {0, "aura", true},   {0, "smoke", true}, {-1, "aura", true},
    };
    for (const Case& c : cases) {
        manager_->SetRemoveLevel(c.setting);
        EXPECT_EQ(manager_->PlayEffect(c.name, vector3df(), false) >= 1, c.plays)
            << c.name << " at " << c.setting;
    }
}

// With no definitions at all, the defaults are stricter than those of a group that merely lacks
// RemoveLevel: such a group reads as level 3, while here setting 1 already refuses the effect.
TEST_F(VisualEffects, EmptyTablePlaysWithDefaultsOnlyAtTheRichestLevel) {
    manager_->SetRemoveLevel(1);
    EXPECT_EQ(manager_->PlayEffect("smoke", vector3df(), true), -1);
    manager_->SetRemoveLevel(0);
    const int32_t handle = manager_->PlayEffect("smoke", vector3df(10, 20, 30), true);
    ASSERT_EQ(handle, 1);
    FakeSpark* spark = library_.Last();
    EXPECT_EQ(spark->box, aabbox3df(-80, -80, -80, 80, 80, 80));
    EXPECT_EQ(spark->node->getParent(), scene_->getRootSceneNode());
    EXPECT_EQ(spark->node->getPosition(), vector3df(10, 20, 30));
    // Far hiding at 30 units: the empty table's distance is not converted.
    CameraAt(vector3df(41, 20, 0));
    // The camera is 31 units away along X, just over the 30. The 30 units of height between the
    // two do not count for a spark.
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_FALSE(spark->visible);
}

// "hitfx" is not a name the library knows, so the play succeeds only if QJ_Name is used as the
// template. The definition is still found under the name that was asked for.
TEST_F(VisualEffects, TemplateNameLoopBoxAndRatioComeFromTheDefinition) {
    Definitions(R"(<group name="hitfx"><string name="QJ_Name" value="spark"/>
                   <int name="QJ_Loop" value="1"/>
                   <vector3d name="MinEdge" value="-1,-2,-3"/>
                   <vector3d name="MaxEdge" value="4,5,6"/></group>)");
    // The caller asks for no loop, but QJ_Loop in the definition turns looping on; the restart
    // checked below depends on it.
    const int32_t handle = manager_->PlayEffect("hitfx", vector3df(), false);
    ASSERT_GE(handle, 1);
    FakeSpark* spark = library_.Last();
    EXPECT_STREQ(spark->node->getName(), "spark");
    EXPECT_EQ(spark->box, aabbox3df(-1, -2, -3, 4, 5, 6));
    EXPECT_EQ(spark->emission, manager_->GetParticleRatio());
    // A looping effect that finishes is restarted by the update and keeps its handle, where a
    // one-shot would be removed.
    spark->finished = true;
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_EQ(spark->restarts, 1);
    EXPECT_FALSE(manager_->IsEffectDone(handle));
}

// The update is what notices the finished particles: it stops the sound, drops the effect and
// makes the handle count as done.
TEST_F(VisualEffects, FinishedOneShotEndsWithItsSound) {
    Definitions(R"(<group name="spark"><string name="QJ_Sfx" value="zap"/></group>)");
    const int32_t handle = manager_->PlayEffect("spark", vector3df(1, 2, 3), false);
    EXPECT_EQ(sound_.log, std::vector<std::string>{"play zap"});
    EXPECT_EQ(sound_.lastPosition, vector3df(1, 2, 3));
    EXPECT_TRUE(manager_->IsEffectOneShot(handle));
    library_.Last()->finished = true;
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_TRUE(manager_->IsEffectDone(handle));
    EXPECT_EQ(sound_.log.back(), "stop");
    // The manager held the last strong reference, so an expired pointer shows that the effect
    // itself is gone and not just its handle.
    EXPECT_TRUE(library_.made.back().expired());
    // A handle whose effect has ended still answers true here, so this call cannot be used to tell
    // whether an effect is alive.
    EXPECT_TRUE(manager_->IsEffectOneShot(handle));
}

TEST_F(VisualEffects, SparkFarHidingIsHorizontal) {
    Definitions(R"(<group name="smoke"><int name="FarHide" value="30"/></group>)");
    // FarHide 30 becomes 3000, exactly the distance to the camera. The limit itself still counts
    // as near; moving the camera half a unit further to 3000.5 hides the effect.
    const int32_t handle = manager_->PlayEffect("smoke", vector3df(3000, 0, 0), true);
    FakeSpark* spark = library_.Last();
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_TRUE(spark->visible);
    EXPECT_EQ(spark->node->getParent(), scene_->getRootSceneNode());
    // Height alone never hides.
    CameraAt(vector3df(0, 0, 100000));
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_TRUE(spark->visible);
    CameraAt(vector3df(-0.5f, 0, 0));
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_FALSE(spark->visible);
    EXPECT_TRUE(spark->paused);
    // Far hiding does three things: it hides the spark, pauses it and takes its node out of the
    // scene.
    EXPECT_EQ(spark->node->getParent(), nullptr);
    // Shown by hand while still far: visible and attached until the state
    // next changes.
    manager_->ShowEffect(handle, true);
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_TRUE(spark->visible);
    EXPECT_EQ(spark->node->getParent(), scene_->getRootSceneNode());
    // Hidden by hand, then brought near. The distance state changes from far to near, but that
    // must not override the caller's choice.
    manager_->ShowEffect(handle, false);
    CameraAt(vector3df(0, 0, 0));
    manager_->UpdateSparkEffects(16.0f);
    EXPECT_FALSE(spark->visible) << "a hidden effect is not shown by distance";
}

TEST_F(VisualEffects, SparkOnNodeHangsUnderTheHostAndScalesIt) {
    Ref<scene::CEmptySceneNode> host(new scene::CEmptySceneNode(-1));
    scene_->getRootSceneNode()->addChild(host.get());
    host->setPosition(vector3df(5, 0, 0));
    // Without a host there is nothing to hang the spark under, so the play fails and returns -1.
    EXPECT_EQ(manager_->PlaySparkOnNode("spark", nullptr, false), -1);
    const int32_t handle = manager_->PlaySparkOnNode("spark", host.get(), false);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(library_.Last()->node->getParent(), host.get());
    // For a spark on a node the scale is applied to the host, so whatever else hangs under that
    // host is scaled with it.
    manager_->SetEffectScale(handle, vector3df(2, 2, 2));
    EXPECT_EQ(host->getScale(), vector3df(2, 2, 2));
    manager_->SetEffectScaleWithParent(handle, true);
    EXPECT_TRUE(library_.Last()->scaleWithParent);
    host->remove();
}

// One cooldown is shared by all hazards. It starts out full, so entering a hazard hits in the
// first update.
TEST_F(VisualEffects, HazardHitsOnEntryThenOncePerCooldown) {
    Definitions(R"(<group name="aura"><int name="RangeType" value="1"/>
                   <int name="RangeRadius" value="130"/><int name="DamageType" value="7"/></group>
                   <group name="spark"><int name="RangeType" value="1"/>
                   <int name="RangeRadius" value="130"/><int name="DamageType" value="9"/></group>)");
    // The hero stands at the origin, 300 below the effect, and is still hit although RangeRadius
    // is 130: height is not measured against the radius.
    const int32_t inside = manager_->PlayEffect("aura", vector3df(0, 0, 300), true);
    manager_->UpdateSparkEffects(100.0f);
    EXPECT_EQ(hero_.hits, std::vector<int32_t>{7});
    // After this loop 50 updates of 100 ms have been counted, the hitting one included, which
    // makes 5000 ms. The next update is the first to find the cooldown full.
    for (int i = 2; i <= 50; ++i) {
        manager_->UpdateSparkEffects(100.0f);
    }
    EXPECT_EQ(hero_.hits.size(), 1u);
    manager_->UpdateSparkEffects(100.0f);  // the 51st update inside
    EXPECT_EQ(hero_.hits.size(), 2u);
    // Half a unit further is outside; one update there re-arms.
    manager_->StopEffect(inside);
    manager_->PlayEffect("aura", vector3df(0, 0, 300.5f), true);
    manager_->UpdateSparkEffects(100.0f);
    EXPECT_EQ(hero_.hits.size(), 2u);
    // The cooldown is back at its full value after a single update outside, so the next entry hits
    // at once instead of waiting out the rest.
    EXPECT_EQ(manager_->GetHazardCooldownMs(), 5000.0f);
    // Two overlapping hazards: one hit, with the later handle's type.
    manager_->PlayEffect("aura", vector3df(0, 0, 0), true);
    // Both hazards reach the hero in the same update, but the first hit uses up the shared
    // cooldown. The type is 9 from "spark" and not 7 from the older "aura".
    manager_->PlayEffect("spark", vector3df(0, 0, 0), true);
    manager_->UpdateSparkEffects(100.0f);
    EXPECT_EQ(hero_.hits, (std::vector<int32_t>{7, 7, 9}));
    // In a boss battle only boss hazards hurt; without a hero nothing does.
    manager_->UpdateSparkEffects(5000.0f);
    // The long update before this only fills the cooldown. A hit is now due, so the count staying
    // at 3 shows that the boss battle, and then the missing hero, held it back.
    hero_.bossBattle = 1;
    manager_->UpdateSparkEffects(100.0f);
    hero_.bossBattle = 0;
    hero_.exists = false;
    manager_->UpdateSparkEffects(100.0f);
    EXPECT_EQ(hero_.hits.size(), 3u);
}

// The spark owns what it binds: hiding or stopping it by its own handle must reach the scene-file
// effect too.
TEST_F(VisualEffects, StoppingASparkStopsItsBoundSceneFileEffectAndSound) {
    Definitions(R"(<group name="smoke"><string name="BindEffect" value="ring.bdae"/>
                   <int name="FarHide" value="40"/></group>
                   <group name="ring.bdae"><string name="QJ_Sfx" value="hum"/></group>)");
    const int32_t handle = manager_->PlayEffect("smoke", vector3df(), false);
    ASSERT_EQ(manager_->GetBdaeEffectCount(), 1u);
    // The bound effect loops.
    EXPECT_TRUE(factory_.lastController->looping);
    // A looping effect gets no end callback, so reaching the end of the clip never removes it. It
    // lives until the spark that bound it is stopped.
    EXPECT_EQ(factory_.lastController->function, nullptr);
    // The bound effect has the handle right after its owner's. The reference keeps the node valid
    // for the checks after it has left the scene.
    Ref<scene::ISceneNode> ring = manager_->GetBdaeEffectNode(handle + 1);
    manager_->ShowEffect(handle, false);
    EXPECT_EQ(ring->getParent(), nullptr);
    manager_->StopEffect(handle);
    EXPECT_EQ(manager_->GetBdaeEffectCount(), 0u);
    // The single "stop" belongs to the ring's sound; the spark has none and adds no entry.
    EXPECT_EQ(sound_.log, (std::vector<std::string>{"play hum", "stop"}));
}

// "smoke" binds "spark", which binds the ring, which names "smoke" again. The second "smoke" is
// not started, since following the names further would never end; that leaves two sparks and one
// scene-file effect.
TEST_F(VisualEffects, BindingCycleStopsWithAWarning) {
    Definitions(R"(<group name="smoke"><string name="BindEffect" value="spark"/></group>
                   <group name="spark"><string name="BindEffect" value="ring.bdae"/></group>
                   <group name="ring.bdae"><string name="BindEffect" value="smoke"/></group>)");
    EXPECT_EQ(manager_->PlayEffect("smoke", vector3df(), true), 1);
    EXPECT_EQ(manager_->GetSparkEffectCount(), 2u);
    EXPECT_EQ(manager_->GetBdaeEffectCount(), 1u);
    // Stopping the first effect runs down the whole chain, so nothing in it is left without an
    // owner.
    manager_->StopEffect(1);
    EXPECT_EQ(manager_->GetSparkEffectCount(), 0u);
    EXPECT_EQ(manager_->GetBdaeEffectCount(), 0u);
}

TEST_F(VisualEffects, ClearingStopsSoundsAndBoundEffects) {
    Definitions(R"(<group name="ring.bdae"><string name="BindEffect" value="smoke"/>
                   <string name="QJ_Sfx" value="hum"/></group>)");
    manager_->PlayBdaeEffect("ring.bdae", vector3df(), 1);
    ASSERT_EQ(manager_->GetSparkEffectCount(), 1u);
    // Clearing the scene-file effects must also end the spark they bound, although sparks are kept
    // and counted separately.
    manager_->ClearBdaeEffects();
    EXPECT_EQ(manager_->GetSparkEffectCount(), 0u);
    EXPECT_EQ(sound_.log.back(), "stop");
    manager_->PlayBdaeEffect("ring.bdae", vector3df(), 1);
    // Destroying the manager has to do the same cleanup by itself, with no call to clear
    // beforehand.
    manager_.reset();
    EXPECT_EQ(sound_.log.back(), "stop");
    EXPECT_TRUE(library_.made.back().expired());
    EXPECT_EQ(ChildCount(scene_->getRootSceneNode()), 1u);  // the camera
}

TEST_F(VisualEffects, SceneFileNeedsExactlyOneAnimatorWithAController) {
    // Four ways to fail: two animators, none, one without a controller, and a file that does not
    // load.
    for (const char* file : {"two.bdae", "still.bdae", "bare.bdae", "gone.bdae"}) {
        EXPECT_EQ(manager_->PlayBdaeEffect(file, vector3df(), 0), -1) << file;
    }
    // The rejected files had already produced nodes in three of the cases; none of them may stay
    // in the scene. The failed plays used no handle either, so the next one gets 1.
    EXPECT_EQ(ChildCount(scene_->getRootSceneNode()), 1u);
    const int32_t handle = manager_->PlayBdaeEffect("ring.bdae", vector3df(7, 8, 9), 0);
    EXPECT_EQ(handle, 1);
    for (uint32_t flags : factory_.loadFlags) {
        EXPECT_EQ(flags, 64u);
    }
    Ref<scene::ISceneNode> root = manager_->GetBdaeEffectNode(handle);
    EXPECT_EQ(root->getParent(), scene_->getRootSceneNode());
    EXPECT_EQ(root->getPosition(), vector3df(7, 8, 9));
    // Playing starts clip 0 on its own, exactly once.
    EXPECT_EQ(factory_.lastController->clips, std::vector<int32_t>{0});
    EXPECT_FALSE(factory_.lastController->looping);
}

TEST_F(VisualEffects, AnimationEndRemovesAOneShotInTheNextUpdate) {
    Definitions(R"(<group name="ring.bdae"><string name="QJ_Sfx" value="hum"/></group>)");
    const int32_t once = manager_->PlayBdaeEffect("ring.bdae", vector3df(), 0);
    // Taken now because the next play replaces `lastController`.
    Ref<FakeController> onceController = factory_.lastController;
    const int32_t looping = manager_->PlayBdaeEffect("ring.bdae", vector3df(), 1);
    EXPECT_EQ(factory_.lastController->function, nullptr);
    Ref<scene::ISceneNode> root = manager_->GetBdaeEffectNode(once);
    // The end of the animation only marks the effect. Removal waits for the update, so the effect
    // is not destroyed from inside its own controller's callback.
    onceController->End();
    EXPECT_FALSE(manager_->IsEffectDone(once));
    manager_->UpdateBdaeEffects(16.0f);
    EXPECT_TRUE(manager_->IsEffectDone(once));
    EXPECT_FALSE(manager_->IsEffectDone(looping));
    EXPECT_EQ(root->getParent(), nullptr);
    // Two sounds were started and one stopped: the looping effect keeps its own.
    EXPECT_EQ(sound_.log, (std::vector<std::string>{"play hum", "play hum", "stop"}));
    // The callback went with the instance; a late end reaches nothing.
    EXPECT_EQ(onceController->function, nullptr);
    onceController->End();
}

// The controller has two clips, so -1 and 2 are dropped without reaching it. The first 0 in the
// expected list comes from the play itself, followed by the accepted 1 and 0.
TEST_F(VisualEffects, ClipIndexOutOfRangeDoesNothing) {
    const int32_t handle = manager_->PlayBdaeEffect("ring.bdae", vector3df(), 1);
    for (int32_t index : {-1, 2, 1, 0}) {
        manager_->PlayBdaeClip(handle, index);
    }
    EXPECT_EQ(factory_.lastController->clips, (std::vector<int32_t>{0, 1, 0}));
}

// Here the distance is purely vertical, which would never hide a spark. FarHide 10 gives 1000, so
// the effect is shown at exactly 1000 and hidden at 1000.5.
TEST_F(VisualEffects, SceneFileFarHidingUsesTheFullDistance) {
    Definitions(R"(<group name="ring.bdae"><int name="FarHide" value="10"/></group>)");
    const int32_t handle = manager_->PlayBdaeEffect("ring.bdae", vector3df(0, 0, 1000), 1);
    Ref<scene::ISceneNode> root = manager_->GetBdaeEffectNode(handle);
    manager_->UpdateBdaeEffects(16.0f);
    EXPECT_EQ(root->getParent(), scene_->getRootSceneNode());
    CameraAt(vector3df(0, 0, -0.5f));
    manager_->UpdateBdaeEffects(16.0f);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_FALSE(root->isVisible());
    // Coming near again puts the same node back under the parent it had before.
    CameraAt(vector3df(0, 0, 500));
    manager_->UpdateBdaeEffects(16.0f);
    EXPECT_EQ(root->getParent(), scene_->getRootSceneNode());
}

TEST_F(VisualEffects, ClipOffOnAHostIsHeldUntilTheLastEffectOnItEnds) {
    Definitions(R"(<group name="ring.bdae"><bool name="ClipOff" value="true"/>
                   <int name="RenderLayer" value="5"/></group>
                   <group name="crack.bdae"><bool name="ClipOff" value="true"/></group>)");
    Ref<scene::CEmptySceneNode> host(new scene::CEmptySceneNode(-1));
    scene_->getRootSceneNode()->addChild(host.get());
    // A mode other than 0, so that turning culling off and restoring it later can both be seen.
    host->setAutomaticCulling(0, 1);
    const int32_t first = manager_->PlayEffectOnNode("ring.bdae", host.get(), 1);
    const int32_t second = manager_->PlayEffectOnNode("crack.bdae", host.get(), 1);
    Ref<scene::ISceneNode> root = manager_->GetBdaeEffectNode(first);
    EXPECT_EQ(root->getParent(), host.get());
    EXPECT_EQ(root->getAutomaticCulling(0), 0u);
    // ClipOff and RenderLayer are applied below the root as well, not just to the node the factory
    // returned.
    EXPECT_EQ(root->getFirstChild()->getAutomaticCulling(0), 0u);
    EXPECT_EQ(root->getFirstChild()->getRenderingLayer(), 5);
    EXPECT_EQ(host->getAutomaticCulling(0), 0u);
    // The host's mode may be restored only once no effect on it needs culling off. Restoring it
    // here would let the host be culled while the second effect still plays on it.
    manager_->StopBdaeEffect(first);
    EXPECT_EQ(host->getAutomaticCulling(0), 0u) << "the second effect still uses the host";
    manager_->StopBdaeEffect(second);
    EXPECT_EQ(host->getAutomaticCulling(0), 1u);
    // At a position only the effect's own nodes change.
    const uint32_t rootMode = scene_->getRootSceneNode()->getAutomaticCulling(0);
    // The effect hangs under the scene root, but the root is not a host, so its culling mode must
    // stay as it was.
    const int32_t placed = manager_->PlayBdaeEffect("ring.bdae", vector3df(), 1);
    EXPECT_EQ(scene_->getRootSceneNode()->getAutomaticCulling(0), rootMode);
    EXPECT_EQ(manager_->GetBdaeEffectNode(placed)->getAutomaticCulling(0), 0u);
    host->remove();
}

// "spark6" does not end in ".bdae", so it is played as a spark. It gets the handle after the
// ring's, and stopping the ring has to end it through that handle.
TEST_F(VisualEffects, SceneFileBindingASparkStoresAPlainHandle) {
    Definitions(R"(<group name="ring.bdae"><string name="BindEffect" value="spark6"/></group>)");
    const int32_t handle = manager_->PlayBdaeEffect("ring.bdae", vector3df(), 0);
    EXPECT_EQ(manager_->GetSparkEffectCount(), 1u);
    EXPECT_FALSE(manager_->IsEffectDone(handle + 1));
    manager_->StopBdaeEffect(handle);
    EXPECT_TRUE(manager_->IsEffectDone(handle + 1));
}

TEST_F(VisualEffects, TraceListsEffectsInTheGamesLog) {
    std::vector<std::string> lines;
    SetGameDebugLogSink([&lines](const std::string& line) { lines.push_back(line); });
    manager_->PlayEffect("smoke", vector3df(), true);
    manager_->PlayEffect("spark", vector3df(), false);
    manager_->PlayBdaeEffect("ring.bdae", vector3df(), 0);
    manager_->TraceEffectMemory();
    // The whole log is compared, so the plays themselves must write nothing. Sparks come first,
    // then scene-file effects, with the loop state taken from how they were played.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[VFX][TRACE] Memory SPARK List:", "\tsmoke : loop", "\tspark : noloop",
                         "[VFX][TRACE] Memory BDAE List:", "\tring.bdae : noloop"}));
}

TEST_F(VisualEffects, InitReadsDefinitionsAndLoadsTheLibrary) {
    manager_->SetDefinitionFileOpener([](const char* name) -> Ref<vertix::io::IReadFile> {
        EXPECT_STREQ(name, "sp.xml");
        // Static because the returned file still reads from this buffer after the opener has
        // returned.
        static const std::string xml =
            R"(<attributes><group name="smoke"><int name="RemoveLevel" value="3"/></group></attributes>)";
        return Ref<vertix::io::IReadFile>(
            new vertix::io::CMemoryReadFile(xml.data(), xml.size(), "sp.xml", false));
    });
    manager_->Init();
    // Compared with the manager's own level and not with the fixture's 0, so the test holds
    // whatever level is in force after Init.
    EXPECT_EQ(library_.loadedLevel, manager_->GetRemoveLevel());
    EXPECT_NE(CVisualManager::GetEffectDefinitions().FindGroup("smoke"), nullptr);
    manager_->UnloadEffects();
    // A cleared library knows no names, so creating "smoke" yields null and the play returns -1.
    EXPECT_EQ(manager_->PlayEffect("smoke", vector3df(), true), -1);
}

}  // namespace
