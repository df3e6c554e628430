// What the boss and wave tests share: the recording object world with a hero
// and the web boss, a clip player whose current clip, event times and clip
// times a test sets, and a combat component that logs the attacks it makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boss_murex.h"
#include "graph_instance.h"
#include "infection_wave.h"
#include "main_character.h"
#include "object_doubles.h"
#include "sound_throttle.h"

// A clip player without a running clock: Update does nothing, so the clip named by the last Play
// stays current and its times stay as the test set them. That lets a test put a hit at an exact
// moment of a clip.
class ScriptedClips : public CAnimationComponent {
public:
    ScriptedClips(CGameObject* owner, TestLog& log) : CAnimationComponent(owner), log(log) {}
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        log.push_back("anim.Play " + clip + (loop ? " loop" : "") + (restart ? " restart" : "") +
                      " " + std::to_string(value));
        current = clip;
    }
    void Update(int32_t) override {}
    std::string GetCurrentAnimationName() const override { return current; }
    // An event the test has not entered answers -1, which keeps it apart from an event at 0 ms.
    int32_t GetEventTime(const std::string& event) override {
        const auto found = eventTimes.find(event);
        return found != eventTimes.end() ? found->second : -1;
    }
    int32_t GetClipDuration() const override { return durationMs; }
    int32_t GetTimeInClip() const override { return timeInClipMs; }

    TestLog& log;
    std::string current;
    std::map<std::string, int32_t> eventTimes;
    int32_t durationMs = 0;
    int32_t timeInClipMs = 0;
};

// Both attack calls only write to the log and report success, so no target loses health and a test
// reads the attacks from the log alone.
class LoggingCombat : public CCombat {
public:
    LoggingCombat(CGameObject* owner, TestLog& log) : CCombat(owner), log(log) {}
    bool PerformAttack() override {
        log.push_back("combat.PerformAttack");
        return true;
    }
    bool ApplyAttack(const HitRecord& record) override {
        log.push_back("combat.ApplyAttack at " + FormatVec(record.origin) + " damage " +
                      std::to_string(record.damage));
        return true;
    }
    TestLog& log;
};

// The throttle's clock in the tests.
inline int64_t gBossTestNowMs = 0;
inline int64_t BossTestClock() {
    return gBossTestNowMs;
}

class BossWorld : public testing::Test {
protected:
    BossWorld() {
        gBossTestNowMs = 0;
        // The throttle is global to the process, so play times left by an earlier test would
        // silence sounds in this one.
        CSoundThrottle::Global().Clear();
        CSoundThrottle::Global().SetClock(&BossTestClock);
        hero = dynamic_cast<CMainCharacter*>(world.Create(object_type::kPlayer));
        auto heroCombat = std::make_unique<LoggingCombat>(hero, world.log);
        // The raw pointer is taken before the move, because the hero owns the component afterwards
        // and the local pointer is empty.
        heroCombatPtr = heroCombat.get();
        hero->AttachComponent(std::move(heroCombat));
    }
    ~BossWorld() override {
        // The objects go while the fixture's members still exist, since their components hold
        // references to the log in the world.
        world.manager->DestroyAllObjects();
        CSoundThrottle::Global().SetClock(nullptr);
        CSoundThrottle::Global().Clear();
    }

    // A web boss at a position, with a clip player and a combat component.
    CBossMurex* MakeBoss(const Vec3& where = Vec3(1000.0f, 0.0f, 0.0f)) {
        auto* boss = dynamic_cast<CBossMurex*>(world.Create(30006, where));
        // A function that returns a value cannot use the ASSERT macros, so a failed creation is
        // only recorded here and the lines below still run.
        EXPECT_NE(boss, nullptr);
        auto clipPlayer = std::make_unique<ScriptedClips>(boss, world.log);
        // The fixture keeps one pointer of each kind, so a second MakeBoss points clips and
        // bossCombatPtr at the newer boss.
        clips = clipPlayer.get();
        boss->AttachComponent(std::move(clipPlayer));
        auto bossCombat = std::make_unique<LoggingCombat>(boss, world.log);
        bossCombatPtr = bossCombat.get();
        boss->AttachComponent(std::move(bossCombat));
        return boss;
    }

    // The boss's ground projectiles, oldest first.
    std::vector<CBossMurexProjectile*> Projectiles() const {
        std::vector<CBossMurexProjectile*> found;
        for (const int32_t objectId : world.manager->IterateAll().ids) {
            if (auto* p = dynamic_cast<CBossMurexProjectile*>(world.manager->GetObject(objectId))) {
                found.push_back(p);
            }
        }
        // Oldest first relies on ids that rise with creation; the sort makes the result
        // independent of the manager's own order.
        std::sort(found.begin(), found.end(),
                  [](const CGameObject* a, const CGameObject* b) { return a->id < b->id; });
        return found;
    }

    // One frame of the object manager.
    void Frame(int32_t dt) {
        world.manager->BeginFrame();
        world.manager->UpdateObjects(dt);
        world.manager->EndFrame();
    }

    // Swapping empties the log, so each call returns only what was recorded since the one before.
    TestLog Take() {
        TestLog taken;
        taken.swap(world.log);
        return taken;
    }

    ObjectWorld world;
    CMainCharacter* hero = nullptr;
    LoggingCombat* heroCombatPtr = nullptr;
    ScriptedClips* clips = nullptr;
    LoggingCombat* bossCombatPtr = nullptr;
    CGraphState state{nullptr};
};
