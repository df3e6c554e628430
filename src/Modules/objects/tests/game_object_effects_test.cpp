/*
 * Checks how a game object turns effect texts, camera texts and animation event names into calls
 * on the effect, camera, HUD and dialog services. The effects double writes to the same log as the
 * other doubles of the object world, so a test compares one ordered list of lines with the calls
 * it expects. Looping or still running effects are also kept in two maps on the object, one for
 * visual and one for model effects, keyed by handle. The fixture builds a small node tree for
 * effects to follow or be placed at, and points the shared services at its own double until it is
 * torn down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_doubles.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

using vertix::Ref;

// The effects double, with the screen-compose calls and a choice of which
// effects report themselves finished.
class BlurRecordingEffects : public RecordingEffects {
public:
    using RecordingEffects::RecordingEffects;
    // The family is ignored: a handle counts as finished when a test has put it in the set, even
    // before the effect with that number is spawned.
    bool IsFinished(EffectFamily, EffectHandle handle) const override {
        return finished.count(handle) != 0;
    }
    void EnableRadialBlur(bool on, float strength) override {
        // The strength is cut to a whole number for the log, so 60.0 is written as "60".
        log.push_back(std::string("effects.EnableRadialBlur ") + (on ? "on " : "off ") +
                      std::to_string(static_cast<int>(strength)));
    }
    void SetRadialBlurCenter(int32_t x, int32_t y) override {
        log.push_back("effects.SetRadialBlurCenter " + std::to_string(x) + " " + std::to_string(y));
    }
    void SetRadialBlurFactor(float factor) override {
        char text[64];
        // %g drops trailing zeros, which is why the expected lines read 0.3 and 1 and not 0.300000
        // and 1.000000.
        std::snprintf(text, sizeof text, "effects.SetRadialBlurFactor %g", factor);
        log.push_back(text);
    }
    void GetViewportSize(int32_t& width, int32_t& height) const override {
        // A fixed size makes the percentages in blur texts easy to follow: 50 and 50 give the
        // centre 320 240, 0 and 100 give 0 480.
        width = 640;
        height = 480;
    }
    std::set<EffectHandle> finished;
};

class CEffectsOwner : public CGameObject {
public:
    CEffectsOwner() : CGameObject(70001) {}
    bool IsPlayer() const override { return player; }
    bool player = false;
};

class ObjectEffects : public testing::Test {
protected:
    void SetUp() override {
        // The object reaches effects through the services, so the pointer has to be swapped before
        // a test spawns anything.
        world.manager->Services().effects = &effects;
        object.position = Vec3(1, 2, 3);
        object.sceneNode = MakeNode("model");
        hand_l = add(object.sceneNode.get(), "hand_l", Vec3(10, 0, 0));
        hand_r = add(object.sceneNode.get(), "hand_r", Vec3(-10, 0, 0));
        // The head hangs under hand_l, one level deeper than the hands, so finding it proves that
        // the node search goes below the root's direct children.
        head = add(hand_l.get(), "head", Vec3(0, 0, 5));
        // Effects placed at a node use its absolute position, which is only up to date after this
        // pass. The root stays at the origin: the object's own position (1,2,3) is not added, and
        // hand_l reads as (10,0,0).
        object.sceneNode->recomputeAbsoluteTransform(true, true);
        world.log.clear();
    }
    void TearDown() override {
        // The double is declared after the world and so is destroyed before it. Putting the
        // world's own effects back keeps the services from holding a dead pointer in between.
        world.manager->Services().effects = &world.effects;
        object.sceneNode->removeAll();
    }
    static SceneNodeRef add(vertix::scene::ISceneNode* parent, const char* name, Vec3 at) {
        SceneNodeRef node = MakeNode(name);
        node->setPosition(at);
        parent->addChild(node.get());
        return node;
    }
    // Gives one line "handle node effect" for each entry. The map is ordered by handle, so the
    // lines come in the order of the handles and not of insertion.
    std::vector<std::string> entries(const std::map<EffectHandle, EffectEntry>& list) {
        std::vector<std::string> out;
        for (const auto& [handle, entry] : list) {
            out.push_back(std::to_string(handle) + " " + entry.nodeName + " " + entry.effectName);
        }
        return out;
    }

    ObjectWorld world;
    BlurRecordingEffects effects{world.log};
    CEffectsOwner object;
    SceneNodeRef hand_l, hand_r, head;
};

TEST_F(ObjectEffects, EffectTextsTable) {
    // In "f-hand-l-spark-fire" the f means follow the node, "hand" matches both hand_l and hand_r,
    // and the l before "spark" means loop. With nf the effect is placed at the node's position and
    // recorded under _NONE_, and a node that is not found falls back to the object's position.
    // Only the looping rows leave an entry behind; "bdae" in place of "spark" picks the model
    // family.
    struct Row {
        const char* text;
        std::vector<std::string> calls;
        std::vector<std::string> visual;
        std::vector<std::string> model;
    } rows[] = {
        {"fire", {}, {}, {}},
        {"spark-fire", {"effects.Spawn visual fire at (1,2,3)"}, {}, {}},
        {"l-spark-fire", {"effects.Spawn visual fire at (1,2,3) loop"}, {"100 _NONE_ fire"}, {}},
        {"l-bdae-crate", {"effects.Spawn model crate at (1,2,3) loop"}, {}, {"100 _NONE_ crate"}},
        {"f-hand-l-spark-fire",
         {"effects.Spawn visual fire on hand_l loop", "effects.Spawn visual fire on hand_r loop"},
         {"100 hand_l fire", "101 hand_r fire"},
         {}},
        {"nf-hand-l-spark-fire",
         {"effects.Spawn visual fire at (10,0,0) loop",
          "effects.Spawn visual fire at (-10,0,0) loop"},
         {"100 _NONE_ fire", "101 _NONE_ fire"},
         {}},
        // Exactly one node: its position, even for a node deeper down.
        {"f-he-spark-fire", {"effects.Spawn visual fire on head"}, {}, {}},
        {"nf-missing-spark-fire", {"effects.Spawn visual fire at (1,2,3)"}, {}, {}},
        {"f-Point001-spark-car_explosive_smoke", {}, {}, {}},
        {"x-spark", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Each row gets a fresh tree and an empty log. The test framework has run SetUp once
        // already and runs TearDown once more after the last row, so both have to bear being
        // repeated.
        SetUp();
        // The object outlives the rows and SetUp leaves its maps alone, so entries of an earlier
        // row would show up in the next one.
        object.effects.clear();
        object.modelEffects.clear();
        // Restarting the count keeps the handles in the table at 100 and 101 whichever rows ran
        // before.
        effects.nextHandle = 100;
        object.SpawnEffect(row.text);
        EXPECT_EQ(world.log, row.calls);
        EXPECT_EQ(entries(object.effects), row.visual);
        EXPECT_EQ(entries(object.modelEffects), row.model);
        TearDown();
    }
}

TEST_F(ObjectEffects, DeleteStopsRecordedEffectsByNameAndNode) {
    object.effects[1] = EffectEntry{"hand_l", "fire"};
    object.effects[2] = EffectEntry{"hand_r", "fire"};
    object.effects[3] = EffectEntry{"_NONE_", "smoke"};
    object.modelEffects[4] = EffectEntry{"hand_l", "fire"};
    // Name and node both have to match, so entry 2 on the other hand stays. Entry 4 matches in
    // both and stays too, because "spark" addresses visual effects and not model effects.
    object.SpawnEffect("d-hand_l-spark-fire");
    EXPECT_EQ(world.log, (TestLog{"effects.Stop visual 1"}));
    EXPECT_EQ(entries(object.effects),
              (std::vector<std::string>{"2 hand_r fire", "3 _NONE_ smoke"}));
    world.log.clear();
    // Without a node the name alone decides: "fire" is stopped on hand_r, while "smoke" and the
    // model entry remain.
    object.SpawnEffect("d-spark-fire");
    EXPECT_EQ(world.log, (TestLog{"effects.Stop visual 2"}));
    EXPECT_EQ(entries(object.modelEffects), (std::vector<std::string>{"4 hand_l fire"}));
    EXPECT_TRUE(object.HasEffect("smoke"));
    // A model effect named "fire" is still recorded here, so the false answer shows that HasEffect
    // looks at the visual map.
    EXPECT_FALSE(object.HasEffect("fire"));
    object.RemoveModelEffect("fire");
    object.RemoveEffect("smoke");
    EXPECT_TRUE(object.effects.empty());
    EXPECT_TRUE(object.modelEffects.empty());
}

TEST_F(ObjectEffects, CameraTextsTable) {
    // The blur numbers are strength, centre x and y in percent of the viewport, and the factor in
    // thousandths: 300 gives 0.3. Both kinds need their exact count of numbers, so one too few or
    // one too many makes no call at all.
    struct Row {
        const char* text;
        std::vector<std::string> calls;
    } rows[] = {
        {"shake-500-800-10", {"camera.Shake 500 800 10"}},
        {"blur-60-50-50-300",
         {"effects.EnableRadialBlur on 60", "effects.SetRadialBlurCenter 320 240",
          "effects.SetRadialBlurFactor 0.3"}},
        {"blur-10-0-100-1000",
         {"effects.EnableRadialBlur on 10", "effects.SetRadialBlurCenter 0 480",
          "effects.SetRadialBlurFactor 1"}},
        {"shake-500-800", {}},
        {"blur-60-50-50-300-1", {}},
        {"zoom-1-2-3", {}},
    };
    for (const Row& row : rows) {
        world.log.clear();
        object.PlayCameraEffect(row.text);
        EXPECT_EQ(world.log, row.calls) << row.text;
    }
}

TEST_F(ObjectEffects, AnimationEventsTable) {
    world.player.specialMove = -1;
    struct Row {
        const char* event;
        std::vector<std::string> calls;
    } rows[] = {
        {"E_fire", {}},
        {"E_spark-fire", {"effects.Spawn visual fire at (1,2,3)"}},
        {"C_shake-1-2-3", {"camera.Shake 1 2 3"}},
        {"qtestart_14", {"hud.Show 27 10000"}},
        {"qtestart_14", {}},  // already showing
        {"qtestart_3", {"hud.Show 31 0"}},
        {"qtestart_7", {}},
        {"qtestart_", {}},
        {"qtestart", {}},
        {"dialog_open_shop", {"dialog.Open shop"}},
        {"dialog_close", {"dialog.Close"}},
        {"footstep", {}},
    };
    // The order of the rows matters. Clearing the log does not reset the HUD double, so the second
    // "qtestart_14" finds its message still showing and logs nothing.
    for (const Row& row : rows) {
        world.log.clear();
        object.OnAnimationEvent(row.event);
        EXPECT_EQ(world.log, row.calls) << row.event;
        // The name is stored for events without any action as well, such as "footstep".
        EXPECT_EQ(object.lastAnimationEvent, row.event);
    }
}

TEST_F(ObjectEffects, SwitchWindowAndThePlayersSuit) {
    object.switchWindow = 0;
    object.nodeEntered = 0;
    object.OnAnimationEvent("switch");
    EXPECT_EQ(object.switchWindow, 1);
    EXPECT_EQ(object.nodeEntered, 1);
    object.OnAnimationEvent("switchend");
    EXPECT_EQ(object.switchWindow, 0);

    // The player's special move 77 holds the window open.
    object.player = true;
    world.player.specialMove = 77;
    object.switchWindow = 1;
    object.OnAnimationEvent("switchend");
    EXPECT_EQ(object.switchWindow, 1);
    // 76 lies right beside 77 and does not hold the window, so it is the particular move that
    // counts and not being in a move.
    world.player.specialMove = 76;
    object.OnAnimationEvent("switchend");
    EXPECT_EQ(object.switchWindow, 0);

    // During a special move the player's effects take its suit's suffix.
    world.player.suitSuffix = "_gold";
    world.log.clear();
    object.OnAnimationEvent("E_spark-fire");
    EXPECT_EQ(world.log, (TestLog{"effects.Spawn visual fire_gold at (1,2,3)"}));
    // The object is still the player and the suffix is still set. Only the end of the special move
    // brings back the plain effect name.
    world.player.specialMove = -1;
    world.log.clear();
    object.OnAnimationEvent("E_spark-fire");
    EXPECT_EQ(world.log, (TestLog{"effects.Spawn visual fire at (1,2,3)"}));
}

// The hook is a plain function and cannot reach a test's locals, so it leaves its arguments here.
// -1 stands for "not called".
int32_t sScalePercent = -1;
int32_t sScaleMs = -1;
void recordTimeScale(int32_t percent, int32_t ms) {
    sScalePercent = percent;
    sScaleMs = ms;
}

TEST_F(ObjectEffects, SlowMotionEventsReadTheirSettings) {
    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& slow = table->GetOrCreateGroup("SlowMotion");
    slow.SetInt(FixedString128("bigSlowFactor"), 30);
    slow.SetInt(FixedString128("bigSlowTimer"), 1500);
    slow.SetInt(FixedString128("smSlowFactor"), 50);
    slow.SetInt(FixedString128("smSlowTimer"), 200);
    slow.SetInt(FixedString128("smSlowRandomNumFactor"), 100);
    // The table is handed over to the settings manager, so the later change to the chance goes
    // through FindTable.
    settings.AdoptTable("MCCombatSettings", std::move(table));
    world.manager->Services().setGlobalTimeScale = &recordTimeScale;
    object.OnAnimationEvent("bigslow");
    EXPECT_EQ(sScalePercent, 30);
    EXPECT_EQ(sScaleMs, 1500);
    // A missing key reads 0.
    object.OnAnimationEvent("midslow");
    // The values were 30 and 1500 before, so the zeros prove that the hook was called with them
    // and not skipped.
    EXPECT_EQ(sScalePercent, 0);
    EXPECT_EQ(sScaleMs, 0);
    // A certain chance always slows as "smslow"; none never does.
    object.OnAnimationEvent("smslowrandom");
    EXPECT_EQ(sScalePercent, 50);
    EXPECT_EQ(sScaleMs, 200);
    settings.FindTable(FixedString128("MCCombatSettings"))
        ->GetOrCreateGroup("SlowMotion")
        .SetInt(FixedString128("smSlowRandomNumFactor"), 0);
    // Set back to -1 so that the check below can tell a call with any settings from no call.
    sScalePercent = -1;
    object.OnAnimationEvent("smslowrandom");
    EXPECT_EQ(sScalePercent, -1);
    world.manager->Services().setGlobalTimeScale = nullptr;
}

TEST_F(ObjectEffects, AttachEffectRecordsWhatKeepsRunning) {
    // Handles run 10, 11, 12, which lets the third effect be marked finished before it is spawned.
    effects.nextHandle = 10;
    // Attached without a node name: on the model's root.
    EXPECT_EQ(object.AttachEffect("glow", true, "", false, Vec3()), 10);
    // On a named node, looping.
    EXPECT_EQ(object.AttachModelEffect("aura", true, "HAND_R", true, Vec3()), 11);
    // Placed at a node's position plus the offset, finished at once: not kept.
    effects.finished.insert(12);
    EXPECT_EQ(object.AttachEffect("puff", false, "hand_l", false, Vec3(0, 0, 1)), 12);
    EXPECT_EQ(world.log, (TestLog{"effects.Spawn visual glow on model",
                                  "effects.Spawn model aura on hand_r loop",
                                  "effects.Spawn visual puff at (10,0,1)"}));
    // "glow" does not loop but is kept, since it had not finished when it was started. "puff" was
    // finished at once and leaves no entry.
    EXPECT_EQ(entries(object.effects), (std::vector<std::string>{"10 model glow"}));
    EXPECT_EQ(entries(object.modelEffects), (std::vector<std::string>{"11 hand_r aura"}));

    // Attaching needs a scene node.
    object.sceneNode = nullptr;
    world.log.clear();
    EXPECT_EQ(object.AttachEffect("glow", true, "", true, Vec3()), 0);
    EXPECT_TRUE(world.log.empty());
    // TearDown calls removeAll through this pointer, so a node has to be back in place before the
    // test ends.
    object.sceneNode = MakeNode("model");
}

TEST_F(ObjectEffects, AmbientEffectsTakeTheObjectsScaleAndTurn) {
    effects.nextHandle = 20;
    object.firstAmbientEffect = "glow";
    object.secondAmbientEffect = "aura";
    object.scale = Vec3(2, 2, 2);
    object.rotation = Vec3(0, 0, 90);
    // Handles 20 and 21 are given out in order. Scale and rotation go to the second, a model
    // effect; the first gets neither.
    object.StartAmbientEffects(false);
    EXPECT_EQ(world.log,
              (TestLog{"effects.Spawn visual glow on model", "effects.Spawn model aura on model",
                       "effects.SetScale model 21 2.000000", "effects.SetRotation 21 (0,0,90)"}));
    EXPECT_EQ(entries(object.effects), (std::vector<std::string>{"20 model glow"}));
    EXPECT_TRUE(object.modelEffects.empty());  // the second is kept only when looping
    EXPECT_EQ(object.currentEffect, 21);

    effects.variantCount = 3;
    world.log.clear();
    // A handle of -1 means the current effect, here 21. Variants count from 0, so with three of
    // them 2 is accepted, while 3 and -1 are dropped without a call.
    object.SetEffectVariant(-1, 2);
    object.SetEffectVariant(7, 3);
    object.SetEffectVariant(7, -1);
    EXPECT_EQ(world.log, (TestLog{"effects.SetVariant 21 2"}));

    // Nothing named: nothing started.
    object.firstAmbientEffect.clear();
    object.secondAmbientEffect.clear();
    world.log.clear();
    object.StartAmbientEffects(true);
    EXPECT_TRUE(world.log.empty());
}

}  // namespace
