// Sound texts dispatched to the sound manager, the object's map of named
// sounds and its per-frame upkeep, against a recording sound manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "animation_component.h"
#include "capturing_logger.h"
#include "game_object.h"
#include "object_doubles.h"
#include "settings_manager.h"

namespace {

// An animation component whose current clip the test sets.
class ScriptedClips : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    std::string GetCurrentAnimationName() const override { return current; }
    std::string current;
};

class ObjectSounds : public testing::Test {
protected:
    // Builds the scene the tests start from: a settings table keyed by model file name, a player
    // at the origin and a visible object at (100,0,0), the position that most expected play calls
    // carry.
    ObjectSounds() {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& meshKeys = table->GetOrCreateGroup("meshKey");
        meshKeys.SetString(FixedString128("crate.bdae"), "12_metal");
        meshKeys.SetString(FixedString128("ball.bdae"), "1_rubber");
        meshKeys.SetString(FixedString128("plain.bdae"), "wood");
        settings.AdoptTable("SoundSettings", std::move(table));
        player = world.Create(object_type::kPlayer, Vec3(0, 0, 0));
        object = world.Create(70001, Vec3(100, 0, 0));
        object->SetFlags(object_flags::kVisible, true);
        auto clips = std::make_unique<ScriptedClips>(object);
        // The raw pointer is taken before the component moves into the object, which owns it from
        // then on; the tests script the current clip through it.
        animation = clips.get();
        object->AttachComponent(std::move(clips));
        // Calls logged during the set-up are dropped, so the first Take() of a test sees just its
        // own.
        world.log.clear();
    }

    // The calls since the last look.
    TestLog Take() {
        TestLog calls;
        calls.swap(world.log);
        return calls;
    }

    // Declared ahead of the world, so the settings are built before it and destroyed after it.
    CSettingsManager settings;
    ObjectWorld world;
    CGameObject* player = nullptr;
    CGameObject* object = nullptr;
    ScriptedClips* animation = nullptr;
};

TEST_F(ObjectSounds, TextsDispatchByCategoryModeAndForm) {
    animation->current = "walk";
    // The cases share one object and run in order. The first plays number their emitters 1, 2 and
    // 3 (ev_hit, ev_loop, ev_engine), so the -T- text that follows reaches emitter 3 and audio-s
    // stops that same one. Mode p ends its play call in 1, pb in 0. Music without an event plays
    // at the origin, music with one at the object, and talk ignores the -T- suffix.
    struct Case {
        const char* text;
        TestLog calls;
    } const cases[] = {
        {"audio-p-ev_hit", {"sound.Play ev_hit at (100,0,0) event '' 1 1"}},
        {"audio-pb-ev_loop", {"sound.Play ev_loop at (100,0,0) event '' 1 0"}},
        {"audio-pb-ev_engine-V-start", {"sound.Play ev_engine at (100,0,0) event 'start' 1 0"}},
        {"audio-p-ev_engine-T-fast", {"sound.SendState 3 fast"}},
        {"audio-s-ev_engine", {"sound.Stop 3"}},
        {"music-p-m_theme", {"sound.Play m_theme at (0,0,0) event '' 1 1"}},
        {"music-p-m_fight-V-intro", {"sound.Play m_fight at (100,0,0) event 'intro' 1 1"}},
        {"music-p-m_fight-T-calm", {"sound.SetMusicState calm"}},
        {"music-s-m_fight", {"sound.StopMusic"}},
        {"talk-p-vo_hello", {"sound.Play vo_hello at (100,0,0) event '' 1 1"}},
        {"talk-p-vo_hello-T-x", {"sound.Play vo_hello at (100,0,0) event '' 1 1"}},
        {"talk-s-vo_hello", {}},
        {"noise-p-ev_hit", {}},
        {"audio-p", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        object->PlaySound(c.text);
        EXPECT_EQ(Take(), c.calls);
    }
    // The bound sound and the event sound are kept; the one-shot is not.
    EXPECT_EQ(object->sounds.count("ev_hit"), 0u);
    // Indexing the map would insert a missing entry, so the count is asserted before the binding
    // is read.
    ASSERT_EQ(object->sounds.count("ev_loop"), 1u);
    EXPECT_EQ(object->sounds["ev_loop"].binding, "walk");
    EXPECT_EQ(object->sounds.count("ev_engine"), 0u);  // stopped and removed
}

TEST_F(ObjectSounds, TypeAndNumberComeFromTheModelsSoundSettings) {
    // "12_metal" holds a count and a type: [T] becomes metal and [N] is drawn from 01 to 12.
    // "1_rubber" leaves 01 as the single choice.
    struct Case {
        const char* model;
        std::set<std::string> names;
    } const cases[] = {
        {"crate.bdae",
         {"metal_01", "metal_02", "metal_03", "metal_04", "metal_05", "metal_06", "metal_07",
          "metal_08", "metal_09", "metal_10", "metal_11", "metal_12"}},
        {"ball.bdae", {"rubber_01"}},
        {"plain.bdae", {"_"}},  // a text without "_": both values empty for good
        {"absent.bdae", {"_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::set<std::string> names;
        std::srand(1);
        for (int i = 0; i < 400; ++i) {
            // Each draw needs a fresh object, since an object keeps the type and number it read
            // first. The fixed seed makes the 400 draws repeatable, and that many practically
            // cannot miss one of twelve numbers.
            CGameObject* prop = world.Create(70001, Vec3(1, 2, 3));
            prop->modelFileName = c.model;
            world.log.clear();
            prop->PlaySound("audio-p-[T]_[N]");
            ASSERT_EQ(world.log.size(), 1u);
            const std::string& call = world.log[0];
            // "sound.Play " is 11 characters long, so the name runs from index 11 up to " at ".
            // For metal_07 the marker stands at 19 and 8 characters are cut out.
            names.insert(call.substr(11, call.find(" at ") - 11));
            prop->PlaySound("audio-p-[T]");  // the values are read once
            EXPECT_EQ(world.log.back().substr(11, prop->soundType.size()), prop->soundType);
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ObjectSounds, FormWithoutCategoryIsRefusedAndLoggedOnce) {
    // The only test that sends such texts: the warning is once per process.
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    // The first text has T where a sound name would stand; the second ends in V with no event
    // after it.
    object->PlaySound("audio-p-T-open");
    object->PlaySound("x-p-ev_hit-V");
    vertix::setLogger(nullptr);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(logger.lines().size(), 1u);
    EXPECT_NE(logger.lines()[0].find("audio-p-T-open"), std::string::npos);
    EXPECT_EQ(object->soundType, "def");  // refused before anything was read
}

TEST_F(ObjectSounds, OutroDropsTheEntryWhileItsEmitterPlaysOn) {
    object->PlaySoundEvent("ev_door", "open", 0, "", -1.0f);
    // A copy of the handle, because the map entry it comes from is erased further down while the
    // emitter is still looked up.
    const SoundEmitterHandle first = object->sounds["ev_door"].emitter;
    object->PlaySoundEvent("ev_door", "open", 0, "", -1.0f);  // already playing
    object->SetSoundState("ev_door", "open");                 // the stored event: nothing sent
    EXPECT_EQ(Take(), (TestLog{"sound.Play ev_door at (100,0,0) event 'open' 1 0"}));
    object->SetSoundState("ev_door", "outro_close");
    EXPECT_EQ(Take(), (TestLog{"sound.SendState 1 outro_close"}));
    EXPECT_EQ(object->sounds.count("ev_door"), 0u);
    EXPECT_TRUE(world.sound.IsValid(first));
    object->PlaySoundEvent("ev_door", "open", 0, "", -1.0f);
    EXPECT_NE(object->sounds["ev_door"].emitter.id, first.id);
}

TEST_F(ObjectSounds, StopLeavesOneShotsAndDeadEmitters) {
    object->PlaySound("audio-p-ev_hit");
    Take();
    object->StopSound("ev_hit");
    EXPECT_TRUE(Take().empty());
    object->sounds["ev_gone"] = ObjectSoundEntry();  // invalid emitter
    // Stopping a playing sound removes its entry, as audio-s does above; an entry whose emitter is
    // invalid is left in the map.
    object->StopSound("ev_gone");
    EXPECT_EQ(object->sounds.count("ev_gone"), 1u);
}

TEST_F(ObjectSounds, RangedEntriesStopBeyondTheRangeAndRestartWithin) {
    object->PlaySoundEvent("ev_fan", "spin", 1, "", 3000.0f);
    Take();
    player->position = Vec3(3100, 0, 0);  // 3000 away: in range
    object->UpdateObjectSounds();
    EXPECT_TRUE(Take().empty());
    player->position = Vec3(3101, 0, 0);
    object->UpdateObjectSounds();
    EXPECT_EQ(Take(), (TestLog{"sound.Stop 1"}));
    EXPECT_FALSE(object->sounds["ev_fan"].emitter.IsValid());
    // The entry stays in the map with an invalid handle, so a second update out of range has
    // nothing left to stop.
    object->UpdateObjectSounds();
    EXPECT_TRUE(Take().empty());
    player->position = Vec3(0, 0, 0);
    // The restart takes the object's present position and gets a new emitter, number 2, which the
    // later position call names.
    object->position = Vec3(150, 0, 0);
    object->UpdateObjectSounds();
    EXPECT_EQ(Take(), (TestLog{"sound.Play ev_fan at (150,0,0) event 'spin' 1 0"}));
    // A following emitter moves once the object is more than 100 units away.
    object->position = Vec3(250, 0, 0);
    object->UpdateObjectSounds();
    EXPECT_TRUE(Take().empty());
    // The emitter started at x = 150, so 250 was exactly 100 away and left it in place; 250.5
    // moves it.
    object->position = Vec3(250.5f, 0, 0);
    object->UpdateObjectSounds();
    EXPECT_EQ(Take(), (TestLog{"sound.SetPosition 2 (250.5,0,0)"}));
    // Nothing happens while the object is hidden or without a player.
    object->SetFlags(object_flags::kVisible, false);
    // Far beyond the range of 3000, so the update would have stopped the sound had the object been
    // visible.
    player->position = Vec3(9000, 0, 0);
    object->UpdateObjectSounds();
    EXPECT_TRUE(Take().empty());
}

TEST_F(ObjectSounds, BoundSoundStopsWhenAnotherAnimationIsCurrent) {
    animation->current = "run";
    object->PlaySound("audio-pb-ev_steps");
    Take();
    object->UpdateObjectSounds();
    EXPECT_TRUE(Take().empty());
    // The clip no longer matches the "run" stored as binding. Unlike a ranged entry, a bound one
    // is erased with the stop, so the upkeep has nothing to restart.
    animation->current = "jump";
    object->UpdateObjectSounds();
    EXPECT_EQ(Take(), (TestLog{"sound.Stop 1"}));
    EXPECT_TRUE(object->sounds.empty());
}

}  // namespace
