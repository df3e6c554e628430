// The graph actions that change single objects: flags and values,
// silhouette and alpha, effects on chosen objects, spawning and removal,
// including removal by an object's own running graph.
#include <gtest/gtest.h>

#include "enemy_objects.h"
#include "graph_node_format.h"
#include "kqtools/graph_writer.h"
#include "mission_doubles.h"
#include "object_manager.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

// Drops the graph cache once the objects that use it are gone.
struct GraphCacheGuard {
    ~GraphCacheGuard() { ClearStateGraphCache(); }
};

class LookActions : public ::testing::Test {
protected:
    LookActions() { w.world.log.clear(); }
    GraphCacheGuard cacheGuard;
    GraphFiles files;
    // The log lines of the effect manager alone.
    Calls EffectCalls() const {
        Calls calls;
        for (const std::string& line : w.world.log) {
            if (line.rfind("effects.", 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }
    MissionWorld w;
};

TEST_F(LookActions, SilhouetteColourFromTheText) {
    struct Case {
        const char* text;
        int32_t p2;
        uint8_t on;
        uint32_t colour;
    };
    const Case cases[] = {
        {"10|20|30", 1, 1, 0xFF1E140Au},
        {"255|0|128|7", 1, 1, 0xFF8000FFu},
        {"10|20", 1, 1, 0xFF000000u},  // fewer than three fields: black
        {"", 1, 1, 0xFF000000u},
        {"10|20|30", 0, 0, 0xFF000000u},  // off keeps the last colour
    };
    for (const Case& c : cases) {
        w.Act(361, kOtherId, c.p2, 0, c.text);
        EXPECT_EQ(w.other->silhouetteOn, c.on) << c.text;
        EXPECT_EQ(w.other->silhouetteColour, c.colour) << c.text;
        EXPECT_EQ(w.other->silhouetteSize, 5.0f);
    }
}

TEST_F(LookActions, ConfiguredSilhouetteSizeDefaultsToFive) {
    w.Act(362, kOtherId, 1, -3, "Red");
    w.Act(363, 0, 0, 8, "Blue");
    EXPECT_EQ(w.world.log, (Calls{"missions.SetObjectSilhouette 10000002 1 Red 5",
                                  "missions.SetQuestTargetSilhouette  0 Blue 8"}));
}

TEST_F(LookActions, AlphaFadeWithoutDurationDoesNotMove) {
    w.other->alphaCurrent = 1.0f;
    w.Act(588, kOtherId, 50, 0);
    EXPECT_EQ(w.other->alphaForced, 1);
    EXPECT_FLOAT_EQ(w.other->alphaTarget, 0.5f);
    EXPECT_EQ(w.other->alphaSpeed, 0.0f);
    w.Act(588, kOtherId, 250, 1000);
    EXPECT_FLOAT_EQ(w.other->alphaTarget, 1.0f);
    w.Act(588, kOtherId, 0, 500);
    EXPECT_FLOAT_EQ(w.other->alphaSpeed, -1.0f / 500.0f);
}

TEST_F(LookActions, StoredFlagsAndValues) {
    w.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        return std::make_unique<CEnemy>(typeId);
    });
    auto* enemy = dynamic_cast<CEnemy*>(w.Make(Vec3(), 40200));
    ASSERT_NE(enemy, nullptr);
    w.Act(322, enemy->id);
    EXPECT_EQ(enemy->enemyFlags, 0x20u);
    w.Act(323, kOtherId);
    w.Act(324, kOtherId);
    EXPECT_EQ(w.other->wayPointFlagA + w.other->wayPointFlagB, 2);
    w.Act(325, kOtherId, 0);
    EXPECT_EQ(w.other->classFlagA + w.other->classFlagC, 2);
    w.Act(325, kOtherId, -1);
    EXPECT_EQ(w.other->classFlagA + w.other->classFlagC, 0);
    w.Act(398, 17, 0, 0, "10000002,1");
    EXPECT_EQ(w.other->scriptInt, 17);
    EXPECT_EQ(w.hero->scriptInt, 17);
    w.Act(439, 250, 0, 0, "0, 10000002");
    EXPECT_EQ(w.self->timeBeforeSleep, 250);
    EXPECT_EQ(w.other->timeBeforeSleep, 250);
    w.Act(357, 6, kOtherId);
    EXPECT_EQ(w.other->combat->scriptCounter, 6);
    w.Act(466, kOtherId, 3);
    EXPECT_EQ(w.other->defeated, 1);
    w.Act(526, -1, 0, 0, "Gold");
    EXPECT_EQ(w.hero->renderVariantName, "Gold");
    EXPECT_EQ(w.hero->renderVariantIndex, 254);
    w.Act(657, kOtherId, -12);
    EXPECT_EQ(w.other->scriptFloat, -12.0f);

    // A random quest's target takes the place of p1 (654) and of p2 (357).
    QuestState& quest = w.JoinQuest("Q", true);
    quest.targetId = kHeroId;
    w.Act(654, kOtherId, 1);
    EXPECT_EQ(w.hero->scriptFlagE, 1);
    EXPECT_EQ(w.other->scriptFlagE, 0);
    quest.targetId = -1;
    w.Act(654, kOtherId, 1);
    EXPECT_EQ(w.other->scriptFlagE, 1);
}

TEST_F(LookActions, SpawnsAtAnObjectAndHidesIt) {
    w.JoinQuest("Q", false);
    w.other->SetVisible(true);
    w.Act(562, 0, kOtherId);
    CGameObject* spawned = nullptr;
    for (const auto& [id, object] : w.world.manager->Grid().objects) {
        if (object->typeId == 140020) {
            spawned = object.get();
        }
    }
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(FormatVec(spawned->position), "(50,0,0)");
    EXPECT_EQ(std::string(spawned->names[0].c_str()), "Q");
    EXPECT_TRUE(spawned->HasFlags(object_flags::kVisible));
    EXPECT_FALSE(w.other->HasFlags(object_flags::kVisible));
}

TEST_F(LookActions, DestroysOnlyWhenNoListedObjectLives) {
    CGameObject* doomed = w.Make();
    const int32_t id = doomed->id;
    w.other->combat->combatValue = 5;
    w.Act(476, id, 0, 0, "10000002, 777777");
    EXPECT_NE(w.world.manager->GetObject(id), nullptr);
    w.other->combat->combatValue = 0;
    w.Act(476, id, 0, 0, "10000002, 777777");
    EXPECT_EQ(w.world.manager->GetObject(id), nullptr);
    // An empty list destroys at once.
    CGameObject* next = w.Make();
    const int32_t nextId = next->id;
    w.Act(476, nextId, 0, 0, "");
    EXPECT_EQ(w.world.manager->GetObject(nextId), nullptr);
}

// An object whose own graph removes it: the removal is immediate, the
// graph runs no further node on it, and it is freed only once its update
// has returned (ASan reports the use otherwise).
TEST_F(LookActions, OwnGraphRemovesItsObject) {
    CGameObject* doomed = w.Make(Vec3(10, 0, 0), 99001);
    const int32_t id = doomed->id;
    // The own sub-graph of node 0 removes the object; the graph's next node
    // would mark the hero if it ran.
    kqtools::GraphSource sub;
    sub.nodes.resize(1);
    sub.nodes[0].actionId = 476;
    sub.nodes[0].actionParams[0] = id;
    kqtools::GraphSource main;
    main.nodes.resize(2);
    main.nodes[0].subGraphKind = graph_node_format::kOwnSubGraph;
    main.nodes[0].subGraphFile = "remove_sub.graphml";
    main.nodes[0].transitions.push_back({{1}, 1});
    main.nodes[1].actionId = 402;
    main.nodes[1].actionParams[0] = kHeroId;
    files.Add("remove_sub.graphml", kqtools::WriteGraphFile(sub));
    files.Add("remove_main.graphml", kqtools::WriteGraphFile(main));

    doomed->LoadGraph("remove_main.graphml");
    doomed->SetFlags(object_flags::kRunGraph, true);
    CGameObjectManager& manager = *w.world.manager;
    for (int frame = 0; frame < 3; ++frame) {
        manager.BeginFrame();
        manager.UpdateObjects(16);
        manager.EndFrame();
    }
    EXPECT_EQ(manager.GetObject(id), nullptr);
    EXPECT_EQ(w.hero->classFlagB, 0);

    // Outside a frame the object is kept until its graph is done as well.
    CGameObject* other = w.other;
    const int32_t otherId = other->id;
    sub.nodes[0].actionParams[0] = otherId;
    files.Add("remove_other.graphml", kqtools::WriteGraphFile(sub));
    other->LoadGraph("remove_other.graphml");
    other->SetFlags(object_flags::kRunGraph, true);
    other->UpdateGraph(16);
    EXPECT_EQ(manager.GetObject(otherId), nullptr);
}

// A removal during the frame takes effect at once: the objects the frame
// visits later are skipped.
TEST_F(LookActions, FrameSkipsAnObjectRemovedEarlierInIt) {
    CGameObject* victim = w.Make(Vec3(20, 20, 0));
    const int32_t victimId = victim->id;
    kqtools::GraphSource graph;
    graph.nodes.resize(1);
    graph.nodes[0].actionId = 476;
    graph.nodes[0].actionParams[0] = victimId;
    files.Add("remove_victim.graphml", kqtools::WriteGraphFile(graph));
    kqtools::GraphSource counting;
    counting.nodes.resize(1);
    counting.nodes[0].actionId = 402;
    counting.nodes[0].actionParams[0] = kHeroId;
    files.Add("victim.graphml", kqtools::WriteGraphFile(counting));
    // The victim's graph would set the hero's flag if its update ran.
    victim->LoadGraph("victim.graphml");
    victim->SetFlags(object_flags::kRunGraph, true);
    // The hero runs first in every frame.
    w.hero->LoadGraph("remove_victim.graphml");
    w.hero->SetFlags(object_flags::kRunGraph, true);
    CGameObjectManager& manager = *w.world.manager;
    manager.BeginFrame();
    manager.UpdateObjects(16);
    EXPECT_EQ(manager.GetObject(victimId), nullptr);
    manager.EndFrame();
    EXPECT_EQ(w.hero->classFlagB, 0);
}

TEST_F(LookActions, AttachedEffectTargetsOfARandomQuest) {
    QuestState& quest = w.JoinQuest("Q", true);
    CGameObject* spot = w.Make(Vec3(1, 0, 0));
    CGameObject* local = w.Make(Vec3(2, 0, 0));
    CGameObject* destination = w.Make(Vec3(3, 0, 0));
    quest.spotObjectId = spot->id;
    w.quests.Mission("Q").objectCodes[12002] = local->id;
    quest.destinationObjectId = destination->id;
    quest.targetId = kOtherId;
    struct Case {
        int32_t p3;
        CGameObject* target;
    };
    const Case cases[] = {
        {2, spot},         {12002, local}, {0, destination},
        {-1, destination}, {1, w.other},   {kHeroId, w.hero},
    };
    for (const Case& c : cases) {
        w.world.log.clear();
        w.Act(600, 1, 0, c.p3, "Spark");
        EXPECT_EQ(EffectCalls(),
                  Calls{"effects.Spawn visual Spark at " + FormatVec(c.target->position) + " loop"})
            << c.p3;
        EXPECT_TRUE(c.target->HasEffect("Spark")) << c.p3;
    }
    // 601's own map: 0 the destination, 1 the spot, 12014 this object,
    // anything else the target.
    const Case removals[] = {{0, destination}, {1, spot}, {12014, w.self}, {7, w.other}};
    w.self->AttachEffect("Spark", false, std::string(), true, Vec3());
    for (const Case& c : removals) {
        ASSERT_TRUE(c.target->HasEffect("Spark")) << c.p3;
        w.Act(601, kHeroId, 0, c.p3, "Spark");
        EXPECT_FALSE(c.target->HasEffect("Spark")) << c.p3;
    }
}

TEST_F(LookActions, AttachedEffectOutsideARandomQuest) {
    // p3 below 1: on this object, unattached.
    w.Act(600, 0, 0, 0, "Glow");
    EXPECT_EQ(EffectCalls(), Calls{"effects.Spawn visual Glow at (10,20,30)"});
    // p3 names an object: a free effect at its position, kept by this object.
    w.world.log.clear();
    w.Act(600, 1, 0, kOtherId, "Smoke");
    EXPECT_EQ(EffectCalls(), Calls{"effects.Spawn visual Smoke at (50,0,0) loop"});
    ASSERT_EQ(w.self->worldEffects.size(), 1u);
    EXPECT_EQ(w.self->worldEffects.begin()->second.effectName, "Smoke");
    EXPECT_EQ(w.self->worldEffects.begin()->second.nodeName, "_NONE_");
    // A one-shot that is already over is not kept.
    w.world.effects.finished = true;
    w.Act(600, 0, 0, kOtherId, "Puff");
    w.Act(602, 0, 0, 0, "Flash");
    EXPECT_EQ(w.self->worldEffects.size(), 1u);
    w.world.effects.finished = false;
    w.Act(602, 0, 0, 0, "Flash");
    EXPECT_EQ(w.self->worldEffects.size(), 2u);
    // They are hidden with the object, beside its attached "Glow".
    w.world.log.clear();
    w.self->SetVisible(false);
    EXPECT_EQ(EffectCalls().size(), 3u);
    // 601 outside a random quest removes from obj(p1).
    w.other->AttachEffect("Smoke", false, std::string(), true, Vec3());
    w.Act(601, kOtherId, 0, 1, "Smoke");
    EXPECT_FALSE(w.other->HasEffect("Smoke"));
}

TEST_F(LookActions, StandZonesTakeTheRandomQuestTarget) {
    w.Act(580, kOtherId);
    QuestState& quest = w.JoinQuest("Q", true);
    quest.targetId = kHeroId;
    w.Act(581, kOtherId);
    EXPECT_EQ(w.world.log, (Calls{"zones.AssignZone 10000002", "zones.ReleaseZone 10000000"}));
}

}  // namespace
