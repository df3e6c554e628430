// The demo's boss graphs compiled by graph_compile's reader and writer into
// a test's memory file system, as the build compiles them for the game; and
// what the bosses' seeded fights share: a boss built on the demo's tables
// and settings, the boss model's clips and events read from its readable
// source, and the comparison of a fight's log with its golden text in
// tests/data (KQ_WRITE_GOLDEN=1 rewrites it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "animation_component.h"
#include "bosses/boss.h"
#include "bosses/boss_hud.h"
#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "enemy_table_fixture.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hit_info.h"
#include "kqtools/bdae_source.h"
#include "kqtools/graph_source.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "quest_service.h"
#include "sound_throttle.h"

inline void AddDemoGraph(vertix::collada::test::CMemoryFileSystem& files, const char* name) {
    kqtools::GraphSource graph;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(
        ReadEnemySource(std::string("content/demo/graphs/") + name + ".graph"), graph, error))
        << name << ": " << error;
    files.add(std::string(name) + ".graphml", kqtools::WriteGraphFile(graph));
}

// Every node name of a model's node tree.
inline void CollectNodeNames(const std::vector<kqtools::BdaeNode>& nodes,
                             std::set<std::string>& out) {
    for (const kqtools::BdaeNode& node : nodes) {
        out.insert(node.name);
        CollectNodeNames(node.children, out);
    }
}

// The sound throttle's clock in a boss fight (ms).
inline int64_t gBossFightNowMs = 0;
inline int64_t BossFightNow() {
    return gBossFightNowMs;
}

// The boss model's clips and their events (times within the clip), read from
// the model's readable source as the build compiles it.
struct ModelClip {
    int32_t length = 0;
    std::vector<std::pair<std::string, int32_t>> events;
};
using ModelClips = std::map<std::string, ModelClip>;

inline ModelClips ReadModelClips(const std::string& path) {
    kqtools::BdaeScene scene;
    std::string error;
    EXPECT_TRUE(kqtools::parseBdaeSource(ReadEnemySource(path), path, scene, &error)) << error;
    ModelClips clips;
    for (const kqtools::BdaeClip& clip : scene.clips) {
        ModelClip& entry = clips[clip.name];
        entry.length = clip.end - clip.start;
        for (const kqtools::BdaeEventKey& key : scene.events.keys) {
            if (key.time >= clip.start && key.time < clip.end) {
                for (const std::string& event : key.events) {
                    entry.events.emplace_back(event, key.time - clip.start);
                }
            }
        }
    }
    return clips;
}

// Clips of the boss model that end on their own unless looping, sending
// their events to the owner as the animation passes them; a clip the model
// lacks lasts 300 ms without events.
class EventClips : public CAnimationComponent {
public:
    EventClips(CGameObject* owner, const ModelClips& clips)
        : CAnimationComponent(owner), owner_(owner), clips_(clips) {}
    // A clip that starts tells its owner, as the engine's clip player does.
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        const bool starts = clip != current || restart;
        if (starts) {
            elapsed = 0;
        }
        current = clip;
        looping = loop;
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
        if (starts) {
            owner_->OnHurtAnimation(clip);
        }
    }
    void Update(int32_t ms) override {
        const int32_t before = elapsed;
        elapsed += ms;
        const std::string playing = current;
        for (const auto& [name, at] : Current().events) {
            // An event may start another clip: the rest belong to the old one.
            if (before < at && elapsed >= at && current == playing) {
                owner_->OnAnimationEvent(name);
            }
        }
    }
    bool IsAnimationDone() override { return !looping && elapsed >= Current().length; }
    std::string GetCurrentAnimationName() const override { return current; }
    int32_t GetClipDuration() const override { return Current().length; }
    int32_t GetTimeInClip() const override { return elapsed; }
    int32_t GetEventTime(const std::string& name) override {
        for (const auto& [event, at] : Current().events) {
            if (event == name) {
                return at;
            }
        }
        return -1;
    }
    const ModelClip& Current() const {
        static const ModelClip kMissing{300, {}};
        const auto found = clips_.find(current);
        return found != clips_.end() ? found->second : kMissing;
    }

    CGameObject* owner_;
    const ModelClips& clips_;
    std::string current;
    bool looping = false;
    int32_t elapsed = 0;
    std::vector<std::string> played;
};

inline void CompareWithGolden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(KQ_SOURCE_DIR) + "/src/Modules/enemies/tests/data/" + name;
    if (std::getenv("KQ_WRITE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual != golden.str()) {
        const std::string out = ::testing::TempDir() + name + ".actual";
        std::ofstream(out, std::ios::binary) << actual;
        ADD_FAILURE() << "The fight differs from tests/data/" << name << "; this run's log is "
                      << out;
    }
}

// The boss HUD's calls of one frame that the frame before did not make: the
// HUD is refreshed every frame, so a fight's log keeps what changes. The
// bar's percentage follows every hit and is left out; its style and the
// widgets are what a fight shows.
class HudCallsPerFrame {
public:
    std::vector<std::string> Next() {
        const std::vector<std::string>& hud = RecordingBossHud().log;
        std::vector<std::string> fresh;
        std::set<std::string> frame;
        for (; seen_ < hud.size(); ++seen_) {
            if (hud[seen_].rfind("BossBar.Percent", 0) == 0) {
                continue;
            }
            if (frame.insert(hud[seen_]).second && last_.count(hud[seen_]) == 0) {
                fresh.push_back(hud[seen_]);
            }
        }
        last_ = std::move(frame);
        return fresh;
    }

private:
    size_t seen_ = 0;
    std::set<std::string> last_;
};

// A boss fight on the demo's tables, "BossTempletData", "BossParams", cast
// items and the boss model's clips (its readable source), against a hero at
// the origin; the graphs come from the demo's readable sources.
class DemoBossFight : public DemoEnemyTables {
protected:
    explicit DemoBossFight(const std::string& modelPath) : clips_(ReadModelClips(modelPath)) {}
    void SetUp() override {
        DemoEnemyTables::SetUp();
        settings_.LoadTable("BossTempletData", false);
        settings_.LoadTable("BossParams", false);
        castItems_ = std::make_unique<SkillCastItemTable>();
        MemStream stream(WriteEnemyTable("SkillCastItems"));
        std::string error;
        ASSERT_TRUE(ReadSkillCastItems(stream, castItems_->records, error)) << error;
        hero_ = world_.Create(object_type::kPlayer, Vec3(0, 0, 0));
        ASSERT_NE(hero_, nullptr);
        SeedGameRand(11);
        CBoss::ResetMissingKeyReports();
        RecordingBossHud().log.clear();
        CSoundThrottle::Global().Clear();
        CSoundThrottle::Global().SetClock(&BossFightNow);
        gBossFightNowMs = 100000;
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        castItems_.reset();
        CSoundThrottle::Global().SetClock(nullptr);
        CSoundThrottle::Global().Clear();
        DemoEnemyTables::TearDown();
    }
    // A boss of the class at a point with 1000 hit points and event clips,
    // initialised and registered.
    template <class Boss>
    Boss* Make(int32_t typeId, const Vec3& at, const CBossPhaseList* phases = nullptr) {
        auto made = std::make_unique<Boss>(typeId);
        made->id = nextId_++;
        made->position = at;
        auto combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
        combat->hp = 1000.0f;
        combat->maxHp = 1000.0f;
        combat->maxHitPoints = 1000;
        made->combat = std::move(combat);
        made->motion = std::make_unique<CMotionComponent>(made.get());
        made->animation = std::make_unique<EventClips>(made.get(), clips_);
        if (phases != nullptr) {
            made->SetPhaseList(*phases);
        }
        made->Init();
        made->engaged = 1;
        return static_cast<Boss*>(world_.manager->RegisterObject(std::move(made)));
    }
    static EventClips& Clips(CGameObject& object) {
        return *static_cast<EventClips*>(object.animation.get());
    }
    static CCharacterCombat& Combat(CGameObject& boss) {
        return *static_cast<CCharacterCombat*>(boss.combat.get());
    }
    CBossSkillRecord& SkillRow(int32_t typeId, int32_t skillId) {
        for (CBossSkillRecord& row : tables_->bossSkills) {
            if (row.BossTypeId() == typeId && row.SkillId() == skillId) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for skill " << skillId;
        return tables_->bossSkills.front();
    }
    std::vector<CSkillCastItem*> CastItems() {
        std::vector<CSkillCastItem*> items;
        CObjectIterator all = world_.manager->IterateAll();
        for (int32_t id : all.ids) {
            if (auto* item = dynamic_cast<CSkillCastItem*>(world_.manager->GetObject(id))) {
                items.push_back(item);
            }
        }
        return items;
    }
    CHitInfo Hit(int32_t kind) const {
        CHitInfo hit;
        hit.kind = kind;
        hit.attackerId = hero_->id;
        return hit;
    }
    static bool HudSaid(const std::string& line) {
        const std::vector<std::string>& log = RecordingBossHud().log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    int32_t VoiceLines(const std::string& name) {
        return static_cast<int32_t>(std::count_if(
            world_.log.begin(), world_.log.end(),
            [&](const std::string& line) { return line.find("sound.Play " + name) == 0; }));
    }
    // A boss of the class on the template's control graph, its sub-graphs,
    // its own choose-skill graph and `extraGraphs_`, whose phase ends below
    // `breakBelow` % of its hit points and whose chase is `chaseGraph_`; the
    // next phase never ends.
    template <class Boss>
    Boss* StartFight(int32_t typeId, const char* chooseSkillGraph, int32_t breakBelow) {
        for (const char* name : {"Enemy_Boss_Templet_AI_Control", "Enemy_Boss_Templet_Chase",
                                 "Enemy_Boss_Templet_Skill_Move", "Enemy_Boss_Templet_Skill_Steps",
                                 "Enemy_Boss_Templet_Skill_Recover", chooseSkillGraph}) {
            AddDemoGraph(*files_, name);
        }
        for (const std::string& name : extraGraphs_) {
            AddDemoGraph(*files_, name.c_str());
        }
        if (chaseGraph_ != "Enemy_Boss_Templet_Chase") {
            AddDemoGraph(*files_, chaseGraph_.c_str());
        }
        CBossPhaseList phases;
        phases.chaseGraph = chaseGraph_ + ".graphml";
        PhaseEntry low;
        low.hpBelow = breakBelow;
        phases.entries = {low, PhaseEntry{}};
        Boss* boss = Make<Boss>(typeId, fightStart_, &phases);
        EXPECT_NE(boss->graph, nullptr);
        boss->flags |= object_flags::kRunGraph;
        return boss;
    }
    // The hero strikes every 1.5 s, taking `damage` hit points.
    void StrikeNow(CBoss& boss, int32_t t, float damage) {
        if (t % 1504 == 0 && t > 0) {
            Combat(boss).hp -= damage;
            boss.OnHurt(Hit(4));
        }
    }

    CQuestService quests_;
    const ModelClips clips_;
    // The graphs a fight loads besides the template's and the boss's own,
    // the chase between its phases and where the boss starts.
    std::vector<std::string> extraGraphs_;
    std::string chaseGraph_ = "Enemy_Boss_Templet_Chase";
    Vec3 fightStart_{900.0f, 0.0f, 0.0f};
    ObjectWorld world_;
    CGameObject* hero_ = nullptr;
    std::unique_ptr<SkillCastItemTable> castItems_;
    int32_t nextId_ = 900001;
    CGraphState state_{nullptr};
};

