// Two scripted fights run frame by frame through the object manager, each
// traced and compared with its golden trace in tests/data:
// - ring_spawn.log: the boss casts a ring of five ground projectiles around a
//   hero standing above the ground; the trace shows where each lands, when
//   its spawn delay lets its graph go on, and its hurts between its attack
//   events;
// - wave_counts.log: two waves of bystanders started, infected and ended by
//   level actions and the boss's chase-route action, with the energy bar's
//   calls and the counters after each step.
// The golden files change only by hand: on a difference the run's trace is
// written beside the test's temporary files for review.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "boss_fixture.h"
#include "game_random.h"

namespace {

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(KQ_BOSS_TEST_DATA "/") + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectGolden(const std::vector<std::string>& lines, const std::string& name) {
    std::string actual;
    for (const std::string& line : lines) {
        actual += line + "\n";
    }
    if (actual != ReadGolden(name)) {
        const std::string path = ::testing::TempDir() + name + ".actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The run differs from tests/data/" << name << "; its trace is in " << path;
    }
}

class BossScenarios : public BossWorld {
protected:
    // Moves the recorded calls into the trace under a heading.
    void Note(const std::string& heading) {
        trace.push_back(heading);
        for (const std::string& line : Take()) {
            trace.push_back("  " + line);
        }
    }

    void TimedFrame(int32_t dt) {
        Frame(dt);
        nowMs += dt;
    }

    std::vector<std::string> trace;
    int32_t nowMs = 0;
};

TEST_F(BossScenarios, RingSpawn) {
    hero->AttachComponent(std::make_unique<CMotionComponent>(hero));
    hero->position = Vec3(200.0f, -100.0f, 120.0f);  // in the air above the ground at 0
    CBossMurex* boss = MakeBoss(Vec3(200.0f, 900.0f, 0.0f));
    BossSkillRecord ring;
    ring.skillId = 96;
    ring.projectileCount = 5;
    ring.range = 1000;
    ring.launchValue = 400;
    ring.steps = {BossSkillStep{30, 0, 0.0f}};
    boss->legacySkills = {ring};
    boss->ResetActiveBehaviour();
    boss->currentSkillId = 96;
    Take();

    SeedGameRand(20);
    boss->CastSkill();
    Note("cast ring 96: 5 projectiles, range 1000");
    const std::vector<CBossMurexProjectile*> projectiles = Projectiles();
    for (CBossMurexProjectile* p : projectiles) {
        // The class library's placement record files the projectile class in
        // the grid; this manager has no class library.
        p->SetFlags(object_flags::kGridFiled, true);
        char line[160];
        std::snprintf(line, sizeof(line), "  projectile %d at %s delay %d interval %d damage %d",
                      p->id, FormatVec(p->position).c_str(), p->spawnDelay, p->attackInterval,
                      p->hit.damage);
        trace.push_back(line);
    }

    std::vector<bool> ready(projectiles.size(), false);
    const std::vector<CVariant> none;
    for (int32_t frame = 0; frame < 30; ++frame) {
        TimedFrame(50);
        for (size_t i = 0; i < projectiles.size(); ++i) {
            CBossMurexProjectile* p = projectiles[i];
            if (!ready[i] && p->EvaluateCondition(state, 326, none) != 0) {
                ready[i] = true;
                // The projectile's clip starts its attack once it has landed.
                p->OnAnimationEvent("attackstart");
                Take();
                trace.push_back("t=" + std::to_string(nowMs) + " projectile " +
                                std::to_string(p->id) + " landed");
            }
            if (ready[i] && nowMs == 1400) {
                p->OnAnimationEvent("attackend");
            }
        }
        Note("t=" + std::to_string(nowMs));
    }
    ExpectGolden(trace, "ring_spawn.log");
}

TEST_F(BossScenarios, WaveCounts) {
    CBossMurex* boss = MakeBoss();
    BossTemplateStep legOne;
    legOne.values[0] = 487;
    BossTemplateStep legTwo;
    legTwo.values[0] = 487;
    boss->ApplyTemplateRecord("Murex_Chase", {legOne, legTwo});
    CGameObject* level = world.Create(12345);
    Take();

    // Bystanders 10000004 to 10000008: timers in ms, the last one uncounted.
    const int32_t timers[] = {9000, 6000, 8000, 1000, 7000};
    std::vector<CInfectableBystander*> bystanders;
    for (size_t i = 0; i < 5; ++i) {
        auto* b = dynamic_cast<CInfectableBystander*>(world.Create(170000));
        b->ApplyBystanderRecord(i == 3 ? 1 : 0, timers[i], 4000, i == 0 ? "sick.png" : "");
        bystanders.push_back(b);
    }
    Take();
    const std::vector<CVariant> none;
    auto counters = [&](const std::string& step) {
        const CInfectionWave* wave = CInfectionWave::GetInstance();
        char line[200];
        std::snprintf(line, sizeof(line),
                      "%s: count %d infected %d infectedTotal %d savedTotal %d shortest %d "
                      "lost %d route %zu stage %d",
                      step.c_str(), wave->count, wave->infected, wave->infectedTotal,
                      wave->savedTotal, wave->shortestTimer,
                      boss->EvaluateCondition(state, 487, none), boss->templateSteps.size(),
                      boss->stageCounter);
        Note(line);
    };
    auto ids = [&](std::initializer_list<size_t> which, const char* separator) {
        std::string text;
        for (size_t index : which) {
            if (!text.empty()) {
                text += separator;
            }
            text += std::to_string(bystanders[index]->id);
        }
        return text;
    };

    level->ExecuteAction(nullptr, 675, 0, 0, 0, ids({0, 1}, ",,") + ", " + ids({2, 3}, ","));
    counters("wave 1 started");
    for (int32_t frame = 0; frame < 4; ++frame) {
        TimedFrame(500);
    }
    for (CInfectableBystander* b : bystanders) {
        trace.push_back("  bystander " + std::to_string(b->id) + " timer " +
                        std::to_string(b->infectionTimer) + " turned " +
                        std::to_string(b->EvaluateCondition(state, 483, none)));
    }
    bystanders[1]->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    counters("bystander 2 infected");
    bystanders[0]->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    counters("bystander 1 infected");
    bystanders[4]->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    counters("bystander 5 (not in the wave) infected");
    level->ExecuteAction(nullptr, 677, bystanders[0]->id, 0, 0, "");
    trace.push_back("  stamped wave number " + std::to_string(bystanders[0]->waveNumber));
    boss->ExecuteAction(nullptr, 684, 0, 0, 0, "");
    counters("route advanced");
    trace.push_back("  second timers " + std::to_string(bystanders[0]->secondTimer) + " " +
                    std::to_string(bystanders[2]->secondTimer) + " " +
                    std::to_string(bystanders[4]->secondTimer));

    level->ExecuteAction(nullptr, 675, 0, 0, 0, ids({2, 4}, ","));
    counters("wave 2 started");
    bystanders[2]->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    counters("bystander 3 infected");
    bystanders[4]->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    counters("bystander 5 infected");
    trace.push_back("  route condition " +
                    std::to_string(boss->EvaluateCondition(state, 327, none)));
    level->ExecuteAction(nullptr, 676, 0, 0, 0, "");
    counters("wave 2 ended");
    level->ExecuteAction(nullptr, 23, boss->id, 0, 0, "");
    Note("energy bar hidden by the level");
    world.manager->DestroyObject(boss->id);
    Note("boss gone");
    trace.push_back(std::string("tracker ") +
                    (CInfectionWave::GetInstance() == nullptr ? "deleted" : "kept"));

    ExpectGolden(trace, "wave_counts.log");
}

}  // namespace
