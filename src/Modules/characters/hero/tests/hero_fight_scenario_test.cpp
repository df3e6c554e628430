// A seeded headless fight of the hero against two target dummies, run frame
// by frame through the object manager with the demo's hero graph, the
// demo's combat table and the demo's clips (their lengths and event tags
// read from content/demo/hero.scene.xml): a player taps the attack button,
// the graph's fight nodes strike, the clips' "attack" tags land the hits,
// the player answers one wind-up of a dummy with a swipe (a dodge) and one
// with the counter button (a counter), and the beaten last dummy is
// finished. The hit-point trace, the states the hero went through, the
// trophy calls, the coins in the save and the sound events are compared
// with tests/data/hero_fight.trace.txt; scripts/update_fight_golden
// rewrites it after a deliberate change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "demo_hero_graph.h"
#include "fight_doubles.h"
#include "game_random.h"
#include "hero_tables.h"
#include "kqtools/table_compile.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "state_graph.h"
#include "states/hero_state.h"
#include "object_manager.h"
#include "save_game.h"
#include "target_dummy.h"
#include "time_scale.h"
#include "vertix/scene/empty_scene_node.h"

#include <json/json.h>

namespace {

constexpr int32_t kFrameMs = 16;
constexpr int32_t kFrames = 1500;
constexpr int32_t kAttackButton = 10;
constexpr int32_t kSwipeArea = 4;
constexpr int32_t kCounterButton = 16;
// How often the player taps while fighting: a strike's blow lands 320 ms
// into its clip, so a tap every 480 ms chains the strikes without cutting
// one off before its blow.
constexpr int32_t kTapEveryMs = 480;

std::string ReadSourceFile(const std::string& path) {
    std::ifstream in(std::string(KQ_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `name="..."` in one element's text.
std::string Attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const size_t begin = at + key.size();
    const size_t end = element.find('"', begin);
    return end == std::string::npos ? std::string() : element.substr(begin, end - begin);
}

// The demo hero's clips as its scene file times them: each clip's range on
// the file's timeline and the named events inside it. Time runs at the
// component's speed; events between the last update and this one reach
// the hero as the engine sends them. Event times are answered in the clip,
// as the fight states read them.
class ContentClips : public CAnimationComponent {
public:
    ContentClips(CGameObject* owner, const std::string& scene) : CAnimationComponent(owner) {
        for (size_t at = scene.find("<clip "); at != std::string::npos;
             at = scene.find("<clip ", at + 1)) {
            const std::string element = scene.substr(at, scene.find('>', at) - at);
            mClips[Attribute(element, "name")] = {std::atoi(Attribute(element, "start").c_str()),
                                                  std::atoi(Attribute(element, "end").c_str())};
        }
        for (size_t at = scene.find("<event "); at != std::string::npos;
             at = scene.find("<event ", at + 1)) {
            const std::string element = scene.substr(at, scene.find('>', at) - at);
            mEvents.emplace(std::atoi(Attribute(element, "time").c_str()), Attribute(element, "name"));
        }
    }
    size_t ClipCount() const { return mClips.size(); }

    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        if (!restart && clip == GetCurrentAnimationName() && mTime < Length()) {
            return;
        }
        CAnimationComponent::Play(clip, loop, restart, value);
        const auto found = mClips.find(clip);
        mRange = found != mClips.end() ? found->second : std::pair<int32_t, int32_t>{0, 0};
        mTime = 0.0f;
        played.push_back(clip);
    }
    void Update(int32_t dt) override {
        CAnimationComponent::Update(dt);
        const float before = mTime;
        mTime += static_cast<float>(dt) * GetSpeed();
        if (IsLooping() && Length() > 0) {
            while (mTime >= static_cast<float>(Length())) {
                mTime -= static_cast<float>(Length());
            }
            return;
        }
        const int32_t from = mRange.first + static_cast<int32_t>(before);
        const int32_t to = mRange.first + std::min(static_cast<int32_t>(mTime), Length());
        const std::string clip = GetCurrentAnimationName();
        for (auto it = mEvents.upper_bound(from); it != mEvents.end() && it->first <= to; ++it) {
            owner->OnAnimationEvent(it->second);
            if (GetCurrentAnimationName() != clip) {
                break;  // the tag changed the clip: the rest are not reached
            }
        }
    }
    bool IsAnimationDone() override { return !IsLooping() && mTime >= static_cast<float>(Length()); }
    bool HasAnimation(const std::string& clip) override { return mClips.count(clip) != 0; }
    int32_t GetTimeInClip() const override { return static_cast<int32_t>(mTime); }
    int32_t GetClipDuration() const override { return Length(); }
    int32_t GetEventTime(const std::string& event) override {
        for (auto it = mEvents.lower_bound(mRange.first);
             it != mEvents.end() && it->first <= mRange.second; ++it) {
            if (it->second == event) {
                return it->first - mRange.first;
            }
        }
        return -1;
    }

    std::vector<std::string> played;

private:
    int32_t Length() const { return mRange.second - mRange.first; }

    std::map<std::string, std::pair<int32_t, int32_t>> mClips;
    std::multimap<int32_t, std::string> mEvents;
    std::pair<int32_t, int32_t> mRange{0, 0};
    float mTime = 0.0f;
};

// A demo table written by table_compile's writer from its layout and rows.
bool ReadDemoTable(const std::string& name, std::vector<uint8_t>& bytes) {
    kqtools::TableLayout layout;
    std::string error;
    if (!kqtools::ParseTableLayout(
            ReadSourceFile("tools/table_compile/layouts/" + name + ".layout"), layout, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (!kqtools::CompileTable(layout, ReadSourceFile("content/demo/tables/" + name + ".table"),
                               bytes, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// The in-game HUD with its own clock: the game has run a while.
class ScenarioScreen : public TestHudScreen {
public:
    int64_t GetClockMs() const override { return clockMs; }
    int64_t clockMs = 20000;
};

std::string Hp(const CGameObject& object) {
    const auto& combat = static_cast<const CCharacterCombat&>(*object.combat);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", combat.hp);
    return text;
}

void TouchAt(CHudControlDriver& controls, uint16_t type, int32_t index, float dx, float dy) {
    ASSERT_NE(controls.GetControl(index), nullptr);
    controls.Touch(type, index, dx, dy);
}

TEST(HeroFightScenario, TwoDummiesFoughtToTheEndMatchTheGoldenTrace) {
    std::vector<std::string> trace;
    HeroWorld w;
    FightHud hud(trace);
    FightMenus menus(hud, trace);
    ScenarioScreen screen;
    menus.hud = &w.hud;
    menus.top = &screen;
    ObjectServices& services = w.world.manager->Services();
    services.menus = &menus;
    services.hud = &hud;
    CHudControlDriver& controls = w.hud.controls;
    controls.Activate(kAttackButton);
    ResetTimeScale();
    SeedGameRand(45);

    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "hero_fight_scenario";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSaveManager save(folder.string());
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 100;
    save.JsonSection().SetValue("_inventory", inventory);

    AdoptFightSettings(w.settings);

    // The dummies' blow: damage-info record 12, a 400-unit sphere of 15.
    ObjectDamageInfo blow;
    blow.columns = {0, -1, 400, 8, 1, 1, 15, 0, 4, 0, 12, 1, 0, 0};
    w.world.manager->DamageInfos().push_back(blow);

    auto* hero = static_cast<CMainCharacter*>(w.Fighter(object_type::kPlayer, Vec3(), 200.0f));
    CCharacterCombat& own = w.CombatOf(*hero);
    own.maxHp = 200.0f;
    own.team = 1;
    hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
    hero->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
    hero->SetFlags(object_flags::kVisible | 0xC0, true);
    hero->motion = std::make_unique<CMotionComponent>(hero);
    auto clips = std::make_unique<ContentClips>(hero, ReadSourceFile("content/demo/hero.scene.xml"));
    ContentClips& heroClips = *clips;
    ASSERT_GT(heroClips.ClipCount(), 30u);
    hero->animation = std::move(clips);
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadDemoTable("MCCombatInfo", bytes));
        MemStream stream(bytes);
        std::string error;
        ASSERT_TRUE(ReadCombatInfos(stream, "MCCombatInfo.bin", hero->combatInfos, error)) << error;
        bytes.clear();
        ASSERT_TRUE(ReadDemoTable("MCCombatHurtInfo", bytes));
        MemStream hurts(bytes);
        ASSERT_TRUE(ReadCombatHurtInfos(hurts, "MCCombatHurtInfo.bin", hero->combatHurtInfos, error))
            << error;
    }
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));

    CGameObject* dummies[2] = {};
    const Vec3 places[2] = {Vec3(0, 250, 0), Vec3(220, 300, 0)};
    for (int32_t i = 0; i < 2; ++i) {
        CGameObject* dummy = w.world.Create(CTargetDummy::kTypeId, places[i]);
        ASSERT_NE(dynamic_cast<CTargetDummy*>(dummy), nullptr);
        auto combat = std::make_unique<CCharacterCombat>(dummy, nullptr);
        // A sees two of its blows announced, B falls before its second.
        combat->hp = i == 0 ? 400.0f : 300.0f;
        combat->maxHp = combat->hp;
        combat->team = 2;
        dummy->combat = std::move(combat);
        // Hits find only objects that show a model.
        dummy->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
        dummy->SetFlags(object_flags::kVisible | 0xC0, true);
        dummies[i] = dummy;
    }
    const auto name = [&dummies](const CGameObject* object) -> std::string {
        return object == dummies[0] ? "A" : object == dummies[1] ? "B" : "-";
    };
    // The dummy whose blow is announced, with the kind of answer it takes.
    const auto windUp = [&dummies](uint64_t open) -> CGameObject* {
        for (CGameObject* dummy : dummies) {
            if ((static_cast<CEnemy*>(dummy)->stateFlags & open) != 0) {
                return dummy;
            }
        }
        return nullptr;
    };

    // The player: taps the attack button on a beat while a dummy stands;
    // answers the first swipe attack it sees during a strike with a swipe
    // down the screen and the first counter attack with the counter button.
    int32_t sinceTap = kTapEveryMs;
    int32_t answers = 0;
    bool swiped = false;
    bool countered = false;
    int32_t releaseAt = -1;
    int32_t releaseControl = -1;
    std::string lastState;
    std::string lastClip;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const int32_t t = frame * kFrameMs;
        const bool anyStanding = std::any_of(std::begin(dummies), std::end(dummies),
                                             [](const CGameObject* d) { return Hp(*d) != "0.0"; });
        const int32_t leaf = hero->CurrentLeafType();
        const bool striking = heroClips.GetCurrentAnimationName().rfind("combat_attack_", 0) == 0;
        CGameObject* swipeAttack = windUp(enemy_state::kSwipeOpen);
        CGameObject* counterAttack = windUp(enemy_state::kCounterOpen);
        sinceTap += kFrameMs;
        if (releaseAt == t) {
            TouchAt(controls, kqf::IET_TOUCHPAD_ENDED, releaseControl, 0.0f,
                    releaseControl == kSwipeArea ? 60.0f : 0.0f);
            releaseAt = -1;
        } else if (releaseAt < 0 && striking && !swiped && swipeAttack != nullptr) {
            TouchAt(controls, kqf::IET_TOUCHPAD_BEGAN, kSwipeArea, 0.0f, 0.0f);
            TouchAt(controls, kqf::IET_TOUCHPAD_MOVED, kSwipeArea, 0.0f, 60.0f);
            releaseControl = kSwipeArea;
            releaseAt = t + 5 * kFrameMs;
            swiped = true;
            ++answers;
            trace.push_back("t=" + std::to_string(t) + " swipe down at " + name(swipeAttack));
        } else if (releaseAt < 0 && striking && !countered && counterAttack != nullptr) {
            TouchAt(controls, kqf::IET_TOUCHPAD_BEGAN, kCounterButton, 0.0f, 0.0f);
            releaseControl = kCounterButton;
            releaseAt = t + 3 * kFrameMs;
            countered = true;
            ++answers;
            trace.push_back("t=" + std::to_string(t) + " counter button at " + name(counterAttack));
        } else if (releaseAt < 0 && anyStanding && sinceTap >= kTapEveryMs &&
                   (leaf == hero_state::kIdle || striking)) {
            TouchAt(controls, kqf::IET_TOUCHPAD_BEGAN, kAttackButton, 0.0f, 0.0f);
            releaseControl = kAttackButton;
            releaseAt = t + 2 * kFrameMs;
            sinceTap = 0;
            trace.push_back("t=" + std::to_string(t) + " attack tap");
        }
        controls.Update(kFrameMs);
        screen.clockMs += kFrameMs;
        w.world.manager->BeginFrame();
        w.world.manager->UpdateObjects(kFrameMs);
        w.world.manager->EndFrame();
        UpdateTimeScale(kFrameMs);

        // The fight's counts follow the HUD's combo counter, and the
        // counter's widget shows while it counts.
        hero->battleStats.battleStatB = hud.combo.hits;
        hero->battleStats.battleStatC = hud.combo.hits;
        hud.widgets[0].visible = hud.combo.visible ? 1 : 0;
        const std::string clip = heroClips.GetCurrentAnimationName();
        if (clip != lastClip) {
            trace.push_back("t=" + std::to_string(t) + " node " +
                            std::to_string(hero->CurrentLeafType()) + " plays " + clip);
            lastClip = clip;
        }
        const std::string state = "hero " + Hp(*hero) + " A " + Hp(*dummies[0]) + " B " +
                                  Hp(*dummies[1]) + " target " + name(hero->combat->GetTarget()) +
                                  ((hero->stateFlags & 0x1u) != 0 ? " fighting" : "");
        if (state != lastState) {
            trace.push_back("t=" + std::to_string(t) + " " + state);
            lastState = state;
        }
    }
    const Json::Value coins = save.JsonSection().GetValue("_inventory")["coins"];
    trace.push_back("save coins " + std::to_string(coins.asInt()));
    trace.push_back("defeated " + std::to_string(hero->defeatedCount));
    for (const std::string& line : w.world.log) {
        if (line.rfind("sound.", 0) == 0) {
            trace.push_back(line);
        }
    }

    std::string actual;
    for (const std::string& line : trace) {
        actual += line + "\n";
    }
    if (const char* out = std::getenv("KQ_WRITE_GOLDEN")) {
        std::ofstream(out, std::ios::binary) << actual;
    }
    std::ifstream in(KQ_PLAYER_TEST_DATA "/hero_fight.trace.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual != golden.str()) {
        const std::string path = ::testing::TempDir() + "hero_fight.trace.txt.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE()
            << "The fight differs from tests/data/hero_fight.trace.txt; the run's trace is "
            << path;
    }
    // Whatever the golden says, the graph's own fight nodes did the fight:
    // strikes, a dodge, a counter and all three finisher parts, and it ended
    // with both dummies down and the hero out of it.
    const auto played = [&heroClips](const std::string& prefix) {
        return std::any_of(heroClips.played.begin(), heroClips.played.end(),
                           [&prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(played("combat_attack_01"));
    EXPECT_TRUE(played("combat_attack_02"));
    EXPECT_TRUE(played("ground_fight_dodge_"));
    EXPECT_TRUE(played("ground_fight_counter01"));
    EXPECT_TRUE(played("finishmove01_a3"));
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(hero->defeatedCount, 2u);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0u);
    hero->graph.reset();
    ClearStateGraphCache();
    ResetTimeScale();
    std::filesystem::remove_all(folder);
}

}  // namespace
