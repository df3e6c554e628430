// What the boss tests share: the demo's boss graphs compiled by
// graph_compile's reader and writer into a test's memory file system, as the
// build compiles them for the game; a world for boss fights on the demo
// tables and settings; a boss model's clips and events read from its
// readable source and played back to the boss; and a fight's log compared
// with a golden text in tests/data (KQ_WRITE_GOLDEN=1 rewrites it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "animation_component.h"
#include "bosses/boss.h"
#include "recording_boss_hud.h"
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

// A boss model's clips and their events (times within the clip).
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

// The names of every node of a boss model's scenes, read from its readable
// source.
inline std::set<std::string> ModelNodeNames(const std::string& path) {
    kqtools::BdaeScene scene;
    std::string error;
    EXPECT_TRUE(kqtools::parseBdaeSource(ReadEnemySource(path), path, scene, &error)) << error;
    std::set<std::string> names;
    std::vector<const kqtools::BdaeNode*> open;
    for (const kqtools::BdaeVisualScene& visual : scene.visualScenes) {
        for (const kqtools::BdaeNode& node : visual.nodes) {
            open.push_back(&node);
        }
    }
    while (!open.empty()) {
        const kqtools::BdaeNode* node = open.back();
        open.pop_back();
        names.insert(node->name);
        for (const kqtools::BdaeNode& child : node->children) {
            open.push_back(&child);
        }
    }
    return names;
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

// The demo tables with the boss settings ("BossTempletData", "BossParams")
// and cast items, the hero at the origin, the game's randomness seeded and
// the HUD's record and the missing-key reports emptied.
class BossFightWorld : public DemoEnemyTables {
protected:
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
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        // The items borrow their records: they go before the table.
        castItems_.reset();
        DemoEnemyTables::TearDown();
    }
    // A boss of the class at a point with `hp` hit points (current and
    // maximum), a motion component and the animation component `clips`
    // makes for it, given its phase list, initialised, engaged and
    // registered.
    template <class Boss>
    Boss* MakeBoss(int32_t typeId, const Vec3& at, float hp,
                   const std::function<std::unique_ptr<CAnimationComponent>(CGameObject*)>& clips,
                   const CBossPhaseList* phases = nullptr) {
        auto made = std::make_unique<Boss>(typeId);
        made->id = nextId_++;
        made->position = at;
        auto combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
        combat->hp = hp;
        combat->maxHp = hp;
        combat->maxHitPoints = static_cast<int32_t>(hp);
        made->combat = std::move(combat);
        made->motion = std::make_unique<CMotionComponent>(made.get());
        made->animation = clips(made.get());
        if (phases != nullptr) {
            made->SetPhaseList(*phases);
        }
        made->Init();
        made->engaged = 1;
        return static_cast<Boss*>(world_.manager->RegisterObject(std::move(made)));
    }
    static CCharacterCombat& Combat(CGameObject& object) {
        return *static_cast<CCharacterCombat*>(object.combat.get());
    }
    // The cast items made since `firstId`, in order.
    std::vector<CSkillCastItem*> ItemsFrom(int32_t firstId) {
        std::vector<CSkillCastItem*> items;
        for (int32_t id = firstId; id < world_.manager->NextId(); ++id) {
            if (auto* item = dynamic_cast<CSkillCastItem*>(world_.manager->GetObject(id))) {
                items.push_back(item);
            }
        }
        return items;
    }

    ObjectWorld world_;
    CGameObject* hero_ = nullptr;
    std::unique_ptr<SkillCastItemTable> castItems_;
    int32_t nextId_ = 900001;
};

// A fight's log: per watched boss its skill, engagement and phase-mode
// changes (a boss's own lines come before or after them through its
// hooks), every new cast item with its delay and target, and the boss HUD's
// calls that the frame before did not make (the bar's percentage, which
// follows every hit, is left out).
class FightLog {
public:
    using Hook = std::function<void(int32_t t, FightLog& log)>;
    void Watch(const std::string& who, CBoss& boss, Hook before = {}, Hook after = {}) {
        watched_.push_back({who, &boss, {}, std::move(before), std::move(after)});
    }
    void Frame(int32_t t, ObjectWorld& world) {
        for (Watched& w : watched_) {
            const State now{w.boss->currentSkill, w.boss->engagement, w.boss->phaseMode};
            if (w.before) {
                w.before(t, *this);
            }
            if (now.skill != w.last.skill && now.skill >= 0) {
                Line(t, w.who + " skill " + std::to_string(now.skill));
            }
            if (now.engagement != w.last.engagement) {
                Line(t, w.who + " engagement " + std::to_string(now.engagement));
            }
            if (now.phaseMode != w.last.phaseMode) {
                Line(t, w.who + " phase mode " + std::to_string(now.phaseMode));
            }
            if (w.after) {
                w.after(t, *this);
            }
            w.last = now;
        }
        CObjectIterator all = world.manager->IterateAll();
        for (int32_t id : all.ids) {
            auto* item = dynamic_cast<CSkillCastItem*>(world.manager->GetObject(id));
            if (item != nullptr && seenItems_.insert(id).second) {
                char text[96];
                std::snprintf(text, sizeof(text), "cast item %d delay %d to (%.0f, %.0f)",
                              item->castId, item->appearDelay, item->targetPoint.x,
                              item->targetPoint.y);
                Line(t, text);
            }
        }
        std::vector<std::string>& hud = RecordingBossHud().log;
        std::set<std::string> frameCalls;
        for (; hudSeen_ < hud.size(); ++hudSeen_) {
            if (hud[hudSeen_].rfind("BossBar.Percent", 0) == 0) {
                continue;
            }
            if (frameCalls.insert(hud[hudSeen_]).second &&
                lastFrameCalls_.count(hud[hudSeen_]) == 0) {
                Line(t, "hud " + hud[hudSeen_]);
            }
        }
        lastFrameCalls_ = std::move(frameCalls);
    }
    void Line(int32_t t, const std::string& text) {
        if (lines_.size() < kMaxLines) {
            lines_.push_back(std::to_string(t) + " " + text);
        }
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) {
            text += line + "\n";
        }
        return text;
    }
    size_t Count(const std::string& part) const {
        return static_cast<size_t>(std::count_if(
            lines_.begin(), lines_.end(),
            [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    static constexpr size_t kMaxLines = 400;
    struct State {
        int32_t skill = -1;
        int32_t engagement = 1;
        int32_t phaseMode = 0;
    };
    struct Watched {
        std::string who;
        CBoss* boss;
        State last;
        Hook before;
        Hook after;
    };
    std::vector<Watched> watched_;
    std::set<int32_t> seenItems_;
    size_t hudSeen_ = 0;
    std::set<std::string> lastFrameCalls_;
    std::vector<std::string> lines_;
};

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

// A boss fight in the boss world (above) with the boss model's clips (its
// readable source) and the sound throttle on a clock of the test's own; the
// graphs come from the demo's readable sources.
class DemoBossFight : public BossFightWorld {
protected:
    explicit DemoBossFight(const std::string& modelPath) : clips_(ReadModelClips(modelPath)) {}
    void SetUp() override {
        BossFightWorld::SetUp();
        CSoundThrottle::Global().Clear();
        CSoundThrottle::Global().SetClock(&BossFightNow);
        gBossFightNowMs = 100000;
    }
    void TearDown() override {
        BossFightWorld::TearDown();
        CSoundThrottle::Global().SetClock(nullptr);
        CSoundThrottle::Global().Clear();
    }
    // A boss of the class at a point with 1000 hit points and event clips,
    // initialised and registered.
    template <class Boss>
    Boss* Make(int32_t typeId, const Vec3& at, const CBossPhaseList* phases = nullptr) {
        return MakeBoss<Boss>(
            typeId, at, 1000.0f,
            [this](CGameObject* owner) { return std::make_unique<EventClips>(owner, clips_); },
            phases);
    }
    static EventClips& Clips(CGameObject& object) {
        return *static_cast<EventClips*>(object.animation.get());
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
    // The hero strikes every 1.5 s for `damage`, landed as the game lands a
    // blow: through the boss's combat component, which takes the hit points,
    // sets the hurt kind and the target and hands the hit to its reaction.
    void StrikeNow(CBoss& boss, int32_t t, float damage) {
        if (t % 1504 == 0 && t > 0) {
            CHitInfo hit = Hit(4);
            hit.damage = damage;
            Combat(boss).ApplyHit(hit);
        }
    }

    CQuestService quests_;
    const ModelClips clips_;
    // The graphs a fight loads besides the template's and the boss's own,
    // the chase between its phases and where the boss starts.
    std::vector<std::string> extraGraphs_;
    std::string chaseGraph_ = "Enemy_Boss_Templet_Chase";
    Vec3 fightStart_{900.0f, 0.0f, 0.0f};
    CGraphState state_{nullptr};
};

// Compares a fight's log with tests/data/`name`; a difference leaves this
// run's log in the test's temporary folder.
inline void CompareWithGolden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(KQ_SOURCE_DIR) + "/src/Modules/characters/enemies/tests/data/" + name;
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
