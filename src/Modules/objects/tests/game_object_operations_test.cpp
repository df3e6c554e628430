// The base object's shared operations: box and segment tests in the frame of
// the node that gives the box, the screen rectangle's limits, the ground
// snap, effect texts, hanging models on nodes, carriers, after-image texts
// and the attack sequencer driven by the object's update.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "attribute_records.h"
#include "game_object.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "sequence_component.h"
#include "skill_manager.h"

using vertix::scene::ISceneNode;

namespace {

// A node whose box in its own frame is what the test says.
class OpsBoxNode : public vertix::scene::CEmptySceneNode {
public:
    // The box is copied into the node, so a test may pass a temporary.
    OpsBoxNode(const char* name, const vertix::core::aabbox3df& box)
        : CEmptySceneNode(0), mBox(box) {
        setName(name);
    }
    // Returns the stored box whatever the node's place or rotation; turning it into the world is
    // left to the code under test.
    const vertix::core::aabbox3df& getBoundingBox() const override { return mBox; }

private:
    vertix::core::aabbox3df mBox;
};

// Answers the player question through the virtual, so that a hero can stand in the world without
// the game's own player class.
class OpsPlayer : public CGameObject {
public:
    using CGameObject::CGameObject;
    bool IsPlayer() const override { return true; }
};

// Records the attacks the object launches.
class OpsCombat : public CCombat {
public:
    using CCombat::CCombat;
    // Nothing is passed on to CCombat, so no real attack starts. A null target is written as -1,
    // which lets a test tell "launched at nobody" from a launch at an object.
    void LaunchAttack(int32_t kind, CGameObject* target, const Vec3&) override {
        launched.push_back({kind, target != nullptr ? target->id : -1});
    }
    // Pairs of attack kind and target id in launch order. Nothing clears it, so an unchanged size
    // means that no further attack came.
    std::vector<std::pair<int32_t, int32_t>> launched;
};

// The test framework builds a fresh fixture for each test, so objects, log and service pointers
// set up in one test don't reach the next.
class ObjectOperationsTest : public ::testing::Test {
protected:
    // The factory goes in before a test body can create anything; an object made earlier would not
    // have been built by it.
    ObjectOperationsTest() {
        // The hero's type gives the class that reports itself as a player, and other type ids give
        // the plain base object with the id kept. The numbers 30000 to 30003 used below therefore
        // differ in id but not in class.
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObject> {
            if (typeId == object_type::kPlayer) {
                return std::make_unique<OpsPlayer>(typeId);
            }
            return std::make_unique<CGameObject>(typeId);
        });
    }
    // An object at the origin whose model's box is 400 long in x, 20 wide
    // in y and 100 high, turned to face `forward`.
    CGameObject* Beam(const Vec3& forward) {
        CGameObject* beam = world.Create(30000);
        // The origin of the box lies in the middle of its length and width but at its bottom in z,
        // so a turn about z swings the beam around its centre and leaves its height at 0 to 100.
        beam->SetSceneNode(SceneNodeRef(new OpsBoxNode(
            "beam", vertix::core::aabbox3df(Vec3(-200, -10, 0), Vec3(200, 10, 100)))));
        // A time of 0 turns the object at once; with a longer time the frame would still be on its
        // way when the test asks.
        beam->SetOrientation(forward, Vec3(0, 0, 1), 0);
        // The order matters: the object is turned first and its placement is then carried over to
        // the node, because the box is tested in the node's frame.
        beam->SyncSceneNode(true);
        return beam;
    }
    ObjectWorld world;
};

// The same moves are tried against both facings. A test that used the box without the node's
// rotation would give one answer for both and fail half of the pairs.
TEST_F(ObjectOperationsTest, SegmentAndHeroTestsTakeTheBoxInItsNodesFrame) {
    struct Case {
        const char* name;
        Vec3 forward;  // default -y keeps the beam along x; +x turns it along y
        Vec3 from;
        Vec3 to;
        bool crossed;
    };
    // Along x the beam covers x -200 to 200 and y -10 to 10, so the move at x = 150 from y -50 to
    // 50 goes through it. Turned along y it covers x -10 to 10 and y -200 to 200, and the same
    // move passes 140 to the side. The short move ends at y = -20, still 10 away from the face at
    // -10.
    const Case cases[] = {
        {"across the beam along x", {0, -1, 0}, {150, -50, 50}, {150, 50, 50}, true},
        {"same move, beam turned along y", {1, 0, 0}, {150, -50, 50}, {150, 50, 50}, false},
        {"across the beam along y", {1, 0, 0}, {-50, 150, 50}, {50, 150, 50}, true},
        {"same move, beam along x", {0, -1, 0}, {-50, 150, 50}, {50, 150, 50}, false},
        {"stops short of the box", {0, -1, 0}, {0, -100, 50}, {0, -20, 50}, false},
        {"ends inside the box", {0, -1, 0}, {0, -100, 50}, {0, 0, 50}, true},
        {"passes over it", {0, -1, 0}, {0, -100, 150}, {0, 100, 150}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObject* player = world.Create(object_type::kPlayer);
        CGameObject* beam = Beam(c.forward);
        // Both ends of the move are written straight into the fields, since the crossing test
        // works on the segment from the previous to the current position.
        player->position = c.to;
        player->previousPosition = c.from;
        EXPECT_EQ(beam->IsCrossedBy(*player), c.crossed);
        // No player is handed over here: the object has to find the hero in the world and reach
        // the same answer as the explicit call.
        EXPECT_EQ(beam->IsCrossedByHero(), c.crossed);
        // Empties the world so that the next round has a single hero to find. The pointers player
        // and beam are dead from here on.
        world.manager->DestroyAllObjects();
    }

    // The hero without a model stands in a 100 × 100 × 100 box over its
    // feet: at (0, 150, 0) it touches the beam only once the beam lies
    // along y.
    CGameObject* player = world.Create(object_type::kPlayer, Vec3(0, 150, 0));
    // The hero's box spans y 100 to 200. The beam along x ends at y = 10 and misses it; the one
    // along y reaches 200 and overlaps it.
    EXPECT_FALSE(Beam(Vec3(0, -1, 0))->IntersectsHero());
    EXPECT_TRUE(Beam(Vec3(1, 0, 0))->IntersectsHero());
    // The beam's top is at 100 and the hero's feet are now at 101, so height alone separates the
    // two boxes.
    player->SetPosition(Vec3(0, 150, 101));
    EXPECT_FALSE(Beam(Vec3(1, 0, 0))->IntersectsHero());
    // No model, no box: nothing intersects or is crossed.
    CGameObject* bare = world.Create(30000);
    EXPECT_FALSE(bare->IntersectsHero());
    EXPECT_FALSE(bare->IsCrossedByHero());
}

// Entry and exit are fractions of the segment, 0 at its start and 1 at its end. They mean
// something for a hit and are not compared for a miss.
struct SlabCase {
    const char* name;
    Vec3 start;
    Vec3 end;
    bool hits;
    float entry;
    float exit;
};

// Each axis narrows the range of the segment that is still inside, and the segment misses once the
// range is empty. Touching a face or an edge counts as a hit, with entry equal to exit when just
// one point touches.
TEST(IntersectSegmentBox, ClipsTheSegmentAgainstEachSlabInTurn) {
    const vertix::core::aabbox3df box(0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f);
    // Worked numbers: from x = -10 to 20 the length is 30, so the box is entered after 10/30 and
    // left after 20/30. Past the corner, x reaches 0 at 5/8 of the way while y has already dropped
    // below 0 at 3/8; entry lies after exit, so it is a miss although both axes overlap the box on
    // their own. A segment of no length inside the box keeps the full range 0 to 1.
    const SlabCase cases[] = {
        {"through, along x", {-10, 5, 5}, {20, 5, 5}, true, 1.0f / 3, 2.0f / 3},
        {"through, against x", {20, 5, 5}, {-10, 5, 5}, true, 1.0f / 3, 2.0f / 3},
        {"wholly inside", {2, 2, 2}, {8, 8, 8}, true, 0.0f, 1.0f},
        {"ending on the near face", {-10, 5, 5}, {0, 5, 5}, true, 1.0f, 1.0f},
        {"starting on the far face, leaving", {10, 5, 5}, {20, 5, 5}, true, 0.0f, 0.0f},
        {"parallel, inside the other slabs", {-5, 5, 5}, {15, 5, 5}, true, 0.25f, 0.75f},
        {"parallel, beside the box", {-5, 20, 5}, {15, 20, 5}, false, 0, 0},
        {"grazing the top edge", {-5, 0, 10}, {15, 0, 10}, true, 0.25f, 0.75f},
        {"behind: stops short", {-20, 5, 5}, {-1, 5, 5}, false, 0, 0},
        {"behind: flies away", {-1, 5, 5}, {-20, 5, 5}, false, 0, 0},
        {"past a corner", {-5, 3, 5}, {3, -5, 5}, false, 0, 0},
        {"a point inside", {5, 5, 5}, {5, 5, 5}, true, 0.0f, 1.0f},
        {"a point outside", {15, 5, 5}, {15, 5, 5}, false, 0, 0},
        {"diagonal through a corner region", {-5, -5, -5}, {15, 15, 15}, true, 0.25f, 0.75f},
    };
    for (const SlabCase& c : cases) {
        // Starts outside 0 to 1, so a hit that leaves one of the results unwritten fails the
        // comparison below.
        float entry = -7.0f;
        float exit = -7.0f;
        ASSERT_EQ(IntersectSegmentBox(box, c.start, c.end, entry, exit), c.hits) << c.name;
        if (c.hits) {
            EXPECT_NEAR(entry, c.entry, 1e-6f) << c.name;
            EXPECT_NEAR(exit, c.exit, 1e-6f) << c.name;
        }
    }
}

// Both limits belong to the visible side: exactly 60 degrees and exactly 10000 still give a
// rectangle, and a little more of either gives zeros.
TEST_F(ObjectOperationsTest, ScreenRectangleEndsBeyondTenThousandOrSixtyDegrees) {
    struct Case {
        const char* name;
        Vec3 position;
        bool onScreen;
    };
    // The camera at the origin looks along +x.
    const Case cases[] = {
        {"straight ahead", {1000, 0, 0}, true},
        {"60 degrees off", {1000, 1732.0508f, 0}, true},
        {"61 degrees off", {1000 * std::cos(1.0646508f), 1000 * std::sin(1.0646508f), 0}, false},
        {"behind", {-1000, 0, 0}, false},
        {"at 10000", {10000, 0, 0}, true},
        {"beyond 10000", {10000.5f, 0, 0}, false},
    };
    world.camera.position = Vec3(0, 0, 0);
    // The target lies 30 below the camera, yet the view counts as straight along x. With the slope
    // included, the object at 60 degrees would be about 65 degrees off and wrongly lose its
    // rectangle, so the angle is taken in the ground plane.
    world.camera.target = Vec3(50, 0, -30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObject* object = world.Create(30000, c.position);
        object->SetSceneNode(SceneNodeRef(
            new OpsBoxNode("box", vertix::core::aabbox3df(Vec3(-5, -7, 0), Vec3(5, 7, 20)))));
        // A leftover value, so that the off-screen cases prove the rectangle is reset and not
        // merely left at zero.
        object->screenRect[0] = 99;
        object->UpdateScreenRect();
        if (c.onScreen) {
            // The double projects x and y straight to pixels.
            EXPECT_EQ(object->screenRect[0], static_cast<int32_t>(c.position.x - 5));
            // Entry 0 is the smallest x and entry 3 the largest y. For the object at 60 degrees
            // that is 1000 - 5 = 995 and 1732.05 + 7, cut to 1739.
            EXPECT_EQ(object->screenRect[3], static_cast<int32_t>(c.position.y + 7));
        } else {
            for (const int32_t edge : object->screenRect) {
                EXPECT_EQ(edge, 0);
            }
        }
    }
}

// The ray starts at the object's own position and goes straight down, so a hit changes z and
// leaves x and y alone.
TEST_F(ObjectOperationsTest, GroundSnapCastsGroupAndMask55AndFallsBackTo530) {
    CGameObject* object = world.Create(30000, Vec3(10, 20, 300));
    world.collision.groundZ = 40.0f;
    // Creating the object may have logged something already; the ray has to be the first entry
    // after this point.
    world.log.clear();
    object->SnapToGround();
    EXPECT_EQ(object->position, Vec3(10, 20, 40));
    ASSERT_FALSE(world.log.empty());
    EXPECT_EQ(world.log.front(), "collision.RayTest (10,20,300) (10,20,-50000) 55 55");

    world.collision.hasGround = false;
    // The first snap left the object at z = 40. It goes back to 300 so that the fallback has a
    // visible height to replace.
    object->SetPosition(Vec3(10, 20, 300));
    object->SnapToGround();
    EXPECT_EQ(object->position, Vec3(10, 20, 530));
}

// The text is an effect name with an optional node name after a bar. The flags choose the list,
// whether the effect is attached or merely placed, and whether it loops; the expected counts show
// which spawned effects are remembered afterwards.
TEST_F(ObjectOperationsTest, EffectTextsDropEmptyFieldsAndRecordByList) {
    CGameObject* object = world.Create(30000, Vec3(1, 2, 3));
    SceneNodeRef body = MakeNode("body");
    SceneNodeRef hand = MakeNode("Hand");
    hand->setPosition(Vec3(7, 0, 0));
    body->addChild(hand.get());
    object->SetSceneNode(body);
    // The hand's absolute position is valid only once the tree's transforms are computed, so this
    // must come before it is read.
    body->recomputeAbsoluteTransform(true, true);
    const Vec3 handAt = hand->getSortPosition();
    // A null spawned text expects no effect at all. An empty one stands for a spawn at the hand,
    // whose position is worked out at run time and can't be written in the table.
    struct Case {
        const char* name;
        bool freeList;
        bool attach;
        bool loop;
        bool finished;
        const char* text;
        const char* spawned;
        size_t firstList;
        size_t secondList;
    };
    const std::string atHand = "at " + FormatVec(handAt);
    // A placed one-shot is remembered in the first list unless it is over as soon as it spawns; a
    // one-shot for the second list is spawned and not remembered, while a loop there is. The node
    // is called "Hand" and the texts say "hand", so the lookup ignores case.
    const Case cases[] = {
        {"free one-shot", true, false, false, false, "spark", "visual spark at (1,2,3)", 1, 0},
        {"free one-shot over at once", true, false, false, true, "spark", "visual spark at (1,2,3)",
         0, 0},
        {"node one-shot", false, false, false, false, "spark", "model spark at (1,2,3)", 0, 0},
        {"node loop", false, false, true, false, "spark", "model spark at (1,2,3) loop", 0, 1},
        {"at a node, empty field dropped", true, false, false, false, "spark||hand", "", 1, 0},
        {"attached to the model", true, true, false, false, "spark", "visual spark on body", 1, 0},
        {"attached at a node", false, true, true, false, "spark|hand", "model spark on Hand loop",
         0, 1},
        {"only bars", true, false, false, false, "||", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are totals, so both lists start empty for each case.
        object->effects.clear();
        object->modelEffects.clear();
        world.effects.finished = c.finished;
        world.log.clear();
        object->AttachEffects(c.freeList, c.attach, c.loop, c.text);
        if (c.spawned == nullptr) {
            EXPECT_TRUE(world.log.empty());
        } else if (*c.spawned == '\0') {
            EXPECT_EQ(world.log, TestLog{"effects.Spawn visual spark " + atHand});
        } else {
            EXPECT_EQ(world.log, TestLog{std::string("effects.Spawn ") + c.spawned});
        }
        EXPECT_EQ(object->effects.size(), c.firstList);
        EXPECT_EQ(object->modelEffects.size(), c.secondList);
    }
    // The last case left this false as well; setting it here keeps the loops below independent of
    // the table's order.
    world.effects.finished = false;

    // Removal takes every named effect of the chosen list.
    object->AttachEffects(true, false, true, "a");
    object->AttachEffects(true, false, true, "b");
    object->AttachEffects(false, false, true, "a");
    object->RemoveEffects(true, "a||b");
    EXPECT_TRUE(object->effects.empty());
    // The survivor is the "a" of the second list: the same name in the list that wasn't chosen
    // stays.
    EXPECT_EQ(object->modelEffects.size(), 1u);

    // An object without a model plays nothing.
    CGameObject* bare = world.Create(30000);
    world.log.clear();
    bare->AttachEffects(true, false, true, "spark");
    EXPECT_TRUE(world.log.empty());
}

// Hanging moves the hung object's model under a node of the holder's model and records the link in
// the holder; releasing undoes both and gives the hung object a new position of its own.
TEST_F(ObjectOperationsTest, HangingPutsTheHungNodeOnTheHoldersNode) {
    CGameObject* holder = world.Create(30000, Vec3(100, 0, 0));
    CGameObject* hung = world.Create(30001, Vec3(500, 500, 0));
    SceneNodeRef holderBody = MakeNode("holder");
    SceneNodeRef hand = MakeNode("hand");
    hand->setPosition(Vec3(10, 0, 50));
    holderBody->addChild(hand.get());
    holder->SetSceneNode(holderBody);
    SceneNodeRef hungBody = MakeNode("hung");
    SceneNodeRef grip = MakeNode("grip");
    grip->setPosition(Vec3(0, 0, 5));
    hungBody->addChild(grip.get());
    hung->SetSceneNode(hungBody);
    holderBody->recomputeAbsoluteTransform(true, true);

    // The node is named "hand", so upper case in the argument is accepted.
    EXPECT_EQ(CGameObject::HangOnNode(holder->id, hung->id, "HAND", "grip", 0.0f), 1);
    EXPECT_EQ(hungBody->getParent(), hand.get());
    EXPECT_EQ(holder->hungObjectId, hung->id);
    // The model has a new parent and offset, so the absolute matrices must be computed again
    // before they are compared. With the grip 5 above its model's origin, the model has to sit 5
    // below the hand.
    hungBody->recomputeAbsoluteTransform(true, true);
    // The grip lies on the hand.
    const Vec3 gripAt = grip->getAbsoluteMatrix().getTranslation();
    const Vec3 handAt = hand->getAbsoluteMatrix().getTranslation();
    EXPECT_NEAR(gripAt.getDistanceFrom(handAt), 0.0f, 1e-4f);

    // Released 100 ahead of the holder (facing -y), on the holder's level.
    EXPECT_EQ(CGameObject::ReleaseFromNode(holder->id, hung->id, "hand", "grip", false, 100.0f), 1);
    EXPECT_EQ(hungBody->getParent(), world.root.get());
    EXPECT_EQ(holder->hungObjectId, -1);
    // From the holder's (100, 0, 0), 100 along -y gives (100, -100, 0). The place (500, 500, 0)
    // the hung object had before is not restored.
    EXPECT_EQ(hung->position, Vec3(100, -100, 0));

    // Names the models lack: the hung model hangs on the holder's model,
    // lifted.
    CGameObject::HangOnNode(holder->id, hung->id, "none", "none", 30.0f);
    EXPECT_EQ(hungBody->getParent(), holderBody.get());
    EXPECT_EQ(hungBody->getPosition(), Vec3(0, 0, 30));
    // Hanging the holder on a node of the model that hangs on it would
    // make the scene a loop: refused, as is an object hung on itself.
    ISceneNode* holderParent = holderBody->getParent();
    // A refused call returns 1 just like a successful one, so the result can't tell them apart and
    // the test compares the parents instead.
    EXPECT_EQ(CGameObject::HangOnNode(hung->id, holder->id, "grip", "", 0.0f), 1);
    EXPECT_EQ(holderBody->getParent(), holderParent);
    EXPECT_EQ(CGameObject::HangOnNode(holder->id, holder->id, "hand", "", 0.0f), 1);
    EXPECT_EQ(holderBody->getParent(), holderParent);
    EXPECT_EQ(hungBody->getParent(), holderBody.get());
}

// Each argument adds one condition to the search, and a negative height range, combat value or
// radius leaves its condition out.
TEST_F(ObjectOperationsTest, ObjectSearchBuildsItsPredicatesFromTheArguments) {
    // The seeker at the origin faces -y and has no model of its own.
    CGameObject* seeker = world.Create(30000);
    struct Placed {
        const char* name;
        Vec3 position;
        bool model;
    };
    // Each object is placed to fail one particular condition: the angle, the missing model, the
    // radius or the height band.
    const Placed placed[] = {
        {"ahead", {0, -300, 0}, true},   {"behind", {0, 300, 0}, true},
        {"bare", {0, -100, 0}, false},   {"far", {0, -2000, 0}, true},
        {"above", {0, -300, 400}, true},
    };
    std::map<int32_t, std::string> names;
    for (const Placed& p : placed) {
        CGameObject* object = world.Create(30001, p.position);
        if (p.model) {
            object->SetSceneNode(MakeNode(p.name));
        }
        names[object->id] = p.name;
    }
    // Built without an owner and moved into the one object named "ahead". The names are unique, so
    // the move happens once.
    auto combat = std::make_unique<CCombat>(nullptr);
    combat->combatValue = 7;
    for (const auto& [id, name] : names) {
        if (name == "ahead") {
            world.manager->GetObject(id)->AttachComponent(std::move(combat));
        }
    }
    struct Case {
        float angle;
        float heightRange;
        int32_t combatValue;
        int32_t mode;
        float radius;
        std::set<std::string> found;
    };
    // A negative angle acts like 180. At 45 "above" is still found, although it is 53 degrees off
    // in space, so the angle ignores height. Mode 8 lifts the height band. The radius does count
    // height: "above" is 500 away (300 across, 400 up) and falls out at 450. "bare" has no model
    // and is never found.
    const Case cases[] = {
        {180, -1, -1, 0, -1, {"ahead", "behind", "far", "above"}},
        {-5, -1, -1, 0, -1, {"ahead", "behind", "far", "above"}},
        {45, -1, -1, 0, -1, {"ahead", "far", "above"}},
        {45, -1, -1, 0, 1000, {"ahead", "above"}},
        {45, 100, -1, 0, 1000, {"ahead"}},
        {45, 100, -1, 8, 1000, {"ahead", "above"}},
        {45, 100, -1, 8, 450, {"ahead"}},
        {180, -1, 7, 0, -1, {"ahead"}},
        {180, -1, 8, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "angle " << c.angle << " band " << c.heightRange << " combat "
                     << c.combatValue << " mode " << c.mode << " radius " << c.radius);
        // The list starts with the seeker in it. The search must replace that content, since a
        // leftover would show up as "seeker" in the names.
        std::vector<CGameObject*> out{seeker};
        seeker->FindObjectsAround(out, seeker->position, c.angle, c.heightRange, c.combatValue,
                                  c.mode, c.radius);
        std::set<std::string> found;
        for (CGameObject* object : out) {
            found.insert(names.count(object->id) != 0 ? names[object->id] : "seeker");
        }
        EXPECT_EQ(found, c.found);
    }
}

// A HUD whose tips widget logs its lines.
class OpsTipsHud : public RecordingHud, public IHudTipLines {
public:
    using RecordingHud::RecordingHud;
    // The HUD serves as its own widget, so the tip's calls land in the same log in their true
    // order.
    IHudTipLines* GetTipsWidget() override { return this; }
    void AddLine(int32_t slot, const std::string& name, const std::string& text, int32_t first,
                 int32_t second) override {
        log.push_back("tips.AddLine " + std::to_string(slot) + " " + name + " " + text + " " +
                      std::to_string(first) + " " + std::to_string(second));
    }
    void Skip() override { log.push_back("tips.Skip"); }
    void KeepOnlySlot(int32_t slot) override {
        log.push_back("tips.KeepOnlySlot " + std::to_string(slot));
    }
};

TEST_F(ObjectOperationsTest, CutsceneTipsGoToTheTipsWidget) {
    world.log.clear();
    // Runs against the world's own HUD, where a tip has nowhere to go and must pass without
    // effect.
    ShowCutsceneTip("no widget");
    EXPECT_TRUE(world.log.empty());
    OpsTipsHud hud(world.log);
    // The services keep a plain pointer to this local object, so the world's HUD has to be put
    // back before the test ends.
    world.manager->Services().hud = &hud;
    ShowCutsceneTip("Hello there");
    // The line is added first and the skip follows; the comparison covers the order as well as the
    // arguments.
    EXPECT_EQ(world.log, (TestLog{"tips.AddLine -2 CUTSCENE Hello there 1000000 0", "tips.Skip"}));
    world.manager->Services().hud = &world.hud;
}

// The link is kept on both sides, as the carrier's id in the rider and as the rider's id in the
// carrier's motion component. The two must change together.
TEST_F(ObjectOperationsTest, CarriersTopPointsAndLeavingACarrier) {
    CGameObject* rider = world.Create(30000, Vec3(0, 0, 100));
    CGameObject* first = world.Create(30001);
    CGameObject* second = world.Create(30002);
    CGameObject* plain = world.Create(30003);
    // The third object gets no motion component on purpose: it has nowhere to keep a list of
    // riders.
    first->AttachComponent(std::make_unique<CMotionComponent>(first));
    second->AttachComponent(std::make_unique<CMotionComponent>(second));
    rider->SetCarrier(first->id);
    EXPECT_EQ(rider->carrierId, first->id);
    EXPECT_EQ(first->motion->GetCarried(), std::vector<int32_t>{rider->id});
    rider->SetCarrier(second->id);
    // Changing carriers takes the rider off the old one's list; otherwise two carriers would both
    // claim it.
    EXPECT_TRUE(first->motion->GetCarried().empty());
    EXPECT_EQ(second->motion->GetCarried(), std::vector<int32_t>{rider->id});
    EXPECT_TRUE(rider->IsAttached());
    // A carrier without a motion component, or no object at all: none.
    rider->SetCarrier(plain->id);
    // A refused carrier doesn't leave the old link standing: the rider has no carrier now and the
    // second one's list is empty.
    EXPECT_EQ(rider->carrierId, -1);
    EXPECT_TRUE(second->motion->GetCarried().empty());
    rider->SetCarrier(123456);
    EXPECT_EQ(rider->carrierId, -1);

    // One body height above the position against the component's gravity.
    EXPECT_EQ(rider->GetTopPoint(), rider->position);
    rider->AttachComponent(std::make_unique<CMotionComponent>(rider));
    CMotionComponentRecord values;
    values.size = {40, 40, 180};
    rider->motion->SetClassRecord(&values);
    rider->motion->ApplyRecord(nullptr);
    // The body is 180 high, so 100 + 180 = 280. With gravity along +x below, up is -x and the same
    // 180 comes off x while z stays at 100.
    EXPECT_EQ(rider->GetTopPoint(), Vec3(0, 0, 280));
    rider->motion->SetGravityDirection(Vec3(1, 0, 0));
    EXPECT_EQ(rider->GetTopPoint(), Vec3(-180, 0, 100));

    // The carrier's lock keeps even a hero out of the collision world on it.
    CGameObject* hero = world.Create(object_type::kPlayer);
    hero->AttachComponent(std::make_unique<CMotionComponent>(hero));
    // Being out of the collision world is what would make the hero leave, so it is confirmed
    // before the lock is tested.
    ASSERT_FALSE(hero->motion->IsInWorld());
    hero->SetCarrier(first->id);
    first->motion->carryLock = true;
    EXPECT_FALSE(hero->ShouldLeaveCarrier(*first));
    first->motion->carryLock = false;
    EXPECT_TRUE(hero->ShouldLeaveCarrier(*first));
}

// Two or three fields make one copy right away, four set up the repeat without a copy, and other
// counts do neither.
TEST_F(ObjectOperationsTest, AfterImageTextsChooseByFieldCount) {
    CGameObject* object = world.Create(30000);
    object->SetSceneNode(MakeNode("body"));
    struct Case {
        const char* text;
        size_t copies;
        uint8_t repeat;
    };
    // The repeat is on before each text: copies leave it alone, other
    // counts switch it off.
    const Case cases[] = {
        {"300_1", 1, 1}, {"300_1_0.5", 1, 1}, {"300__1", 1, 1},    {"300_1_0.5_100", 0, 1},
        {"300", 0, 0},   {"", 0, 0},          {"1_2_3_4_5", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        object->afterimages.clear();
        // Switched on beforehand, so a 0 afterwards shows that the text itself turned the repeat
        // off.
        object->afterimageTimerOn = 1;
        object->SetAfterImage(c.text);
        EXPECT_EQ(object->afterimages.size(), c.copies);
        EXPECT_EQ(object->afterimageTimerOn, c.repeat);
    }
    object->SetAfterImage("300_1_0.5_100");
    // The fourth field is the interval; the first three are stored as the settings for the copies
    // to come.
    EXPECT_EQ(object->afterimagePeriod, 100);
    EXPECT_EQ(object->afterimageParam1, 300);
    EXPECT_FLOAT_EQ(object->afterimageParam2, 1.0f);
    EXPECT_FLOAT_EQ(object->afterimageParam3, 0.5f);
    // The repeat spawns a copy every interval.
    object->afterimages.clear();
    // 60 of the 100 ms have passed and nothing is due. The 40 that follow reach 100 exactly, which
    // is already enough for a copy.
    object->UpdateTimedNodes(60);
    EXPECT_TRUE(object->afterimages.empty());
    object->UpdateTimedNodes(40);
    EXPECT_EQ(object->afterimages.size(), 1u);
}

TEST_F(ObjectOperationsTest, SmallSettersKeepTheirRules) {
    CGameObject* object = world.Create(30000);
    // Alpha fades: clamped target, rate per ms, no movement below 1 ms.
    object->alphaCurrent = 1.0f;
    object->StartAlphaFade(100, 0.5f);
    EXPECT_EQ(object->alphaForced, 1);
    EXPECT_FLOAT_EQ(object->alphaSpeed, -0.005f);
    // The target is clamped to 0 to 1 before it is stored, and a duration of 0 or less gives rate
    // 0 in place of a division by it.
    object->StartAlphaFade(0, 1.7f);
    EXPECT_FLOAT_EQ(object->alphaTarget, 1.0f);
    EXPECT_FLOAT_EQ(object->alphaSpeed, 0.0f);
    object->StartAlphaFade(-3, -2.0f);
    EXPECT_FLOAT_EQ(object->alphaTarget, 0.0f);
    EXPECT_FLOAT_EQ(object->alphaSpeed, 0.0f);

    // Named values start at A rising or at B falling.
    object->SetNamedValue("door", Vec3(1, 2, 3), true, -4.0f, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(object->namedPoints["door"].current, 10.0f);
    EXPECT_FLOAT_EQ(object->namedPoints["door"].rate, 4.0f);
    object->SetNamedValue("door", Vec3(1, 2, 3), false, 4.0f, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(object->namedPoints["door"].current, 20.0f);
    EXPECT_FLOAT_EQ(object->namedPoints["door"].rate, -4.0f);
    object->RemoveNamedValue("door");
    // Removing a name that is already gone is allowed and changes nothing.
    object->RemoveNamedValue("door");
    EXPECT_TRUE(object->namedPoints.empty());

    // A quarter turn about z as a quaternion: forward is the image of +y.
    const float h = std::sqrt(0.5f);
    // The components come as x, y, z, w, with the turning time last. The quarter turn takes +y to
    // -x, hence the forward of (-1, 0, 0).
    object->SetOrientationFromQuaternion(0, 0, h, h, 0);
    EXPECT_NEAR(object->forward.x, -1.0f, 1e-5f);
    EXPECT_NEAR(object->forward.y, 0.0f, 1e-5f);
    EXPECT_NEAR(object->up.z, 1.0f, 1e-5f);

    // Axes during a timed turn change where the turn ends, not the frame.
    object->SetOrientation(Vec3(0, -1, 0), Vec3(0, 0, 1), 500);
    // Taken after the timed turn has begun, so the comparison shows that SetAxes left the running
    // frame alone. The axes are brought to length 1 on the way in: (3, 0, 0) is stored as (1, 0,
    // 0).
    const Vec3 before = object->forward;
    object->SetAxes(Vec3(3, 0, 0), Vec3(0, 0, 2));
    EXPECT_EQ(object->forward, before);
    EXPECT_EQ(object->blendTargetForward, Vec3(1, 0, 0));
    EXPECT_EQ(object->blendTargetUp, Vec3(0, 0, 1));
    // A turn in no time ends the blend, so the next SetAxes writes the frame itself.
    object->SetOrientation(Vec3(0, -1, 0), Vec3(0, 0, 1), 0);
    object->SetAxes(Vec3(0, 2, 0), Vec3(0, 0, 1));
    EXPECT_EQ(object->forward, Vec3(0, 1, 0));

    // Turning towards another object looks along the plane; none: nothing.
    CGameObject* other = world.Create(30001, Vec3(0, 0, 500));
    // The other object is 300 along x and 900 up. Height is left out of the direction, which gives
    // (1, 0, 0) and not a steep upward look.
    other->SetPosition(Vec3(300, 0, 900));
    object->TurnTowards(other);
    EXPECT_NEAR(object->forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(object->forward.z, 0.0f, 1e-6f);
    object->TurnTowards(nullptr);
    EXPECT_NEAR(object->forward.x, 1.0f, 1e-6f);

    // Default facing -y is the unrotated body.
    object->SetOrientation(Vec3(0, -1, 0), Vec3(0, 0, 1), 0);
    const vertix::core::quaternion q = object->GetFacingRotation();
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // Facing +x: a quarter turn about z, the rows (0, 1, 0), (-1, 0, 0),
    // (0, 0, 1).
    object->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    const vertix::core::quaternion turned = object->GetFacingRotation();
    // A quaternion holds half the angle, and for 90 degrees the sine and cosine of 45 are both the
    // root of one half.
    EXPECT_NEAR(turned.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(turned.w, std::sqrt(0.5f), 1e-6f);

    // A graph removal hides the model but leaves the effects alone.
    object->SetSceneNode(MakeNode("body"));
    object->SetVisible(true);
    object->AttachEffects(true, false, true, "glow");
    // Cleared after the effect has started, so the empty log at the end shows that the removal
    // itself touched no effect.
    world.log.clear();
    object->RemoveByScript();
    EXPECT_EQ(object->removedByScript, 1);
    EXPECT_FALSE(object->IsShown());
    EXPECT_EQ(object->sceneNode->getParent(), nullptr);
    EXPECT_TRUE(world.log.empty());
}

TEST_F(ObjectOperationsTest, ClipsFromAnotherFileLeaveTheObjectsOwnFile) {
    CGameObject* object = world.Create(30000);
    // Without an animation component there is nothing to play on, and the answer is an empty name.
    EXPECT_EQ(object->PlayClipFromFile("other.bdae", nullptr), "");
    auto record = std::make_unique<AnimationRecord>();
    record->modelFile = "own.bdae";
    auto component = std::make_unique<CAnimationComponent>(object);
    // The component takes the record over, and the object then takes the component; both local
    // pointers are empty afterwards.
    component->AdoptRecord(std::move(record));
    object->AddComponent(std::move(component));
    const std::string clip = "wave";
    EXPECT_EQ(object->PlayClipFromFile("other.bdae", &clip), "wave");
    EXPECT_EQ(object->lastClipName, "wave");
    // The other file serves for this one clip. The component's own file name must be unchanged, or
    // later clips would be looked up in the wrong file.
    EXPECT_EQ(object->animation->GetModelName(), "own.bdae");
}

// The sequence names a group and the group names the attacks. The object's update passes its time
// to the sequencer, which launches through the combat component.
TEST_F(ObjectOperationsTest, TheObjectsUpdateDrivesItsAttackPatterns) {
    CSkillManager tables;
    CGameObjectSkill& sequence = tables.objectSkills.emplace_back();
    // StartSequence below is given no sequence number: the sequence is found because the enemies
    // are created with this same type.
    sequence.sequenceId = 40500;
    sequence.startDelay = 30;
    sequence.skills[0] = 7;
    CGameObjectSkillGroup& group = tables.objectSkillGroups.emplace_back();
    group.groupId = 7;
    group.skills[0] = 5;
    group.skills[1] = 23;
    group.params[0] = 20;
    // The services point at a local table, so the pointer is cleared before the table goes away at
    // the end of the test.
    world.manager->Services().skillSequences = &tables;
    ObjectClassRecords records;
    // Gives the enemy the recording combat component at creation. The unarmed object is made
    // without these records and so has none.
    records.components = [](CGameObject& owner) {
        std::vector<std::unique_ptr<CObjectComponent>> made;
        made.push_back(std::make_unique<OpsCombat>(&owner));
        return made;
    };
    CGameObject* player = world.Create(object_type::kPlayer);
    CGameObject* enemy = world.Create(40500, Vec3(), records);
    CGameObject* unarmed = world.Create(40500);
    // Without combat no sequence starts and the result is 0; the armed enemy returns the number of
    // the group it chose, 7.
    EXPECT_EQ(unarmed->StartSequence(true, 0, 0), 0);
    EXPECT_EQ(enemy->StartSequence(true, 0, 0), 7);
    // The cast is valid because the component function above built this enemy's combat as an
    // OpsCombat.
    auto& launched = static_cast<OpsCombat*>(enemy->combat.get())->launched;
    // Three updates of 10 use up the start delay of 30 and launch nothing. The update of 20 after
    // them brings the total to 50, and the first attack goes out in it.
    for (int frame = 0; frame < 3; ++frame) {
        enemy->Update(10);
    }
    EXPECT_TRUE(launched.empty());
    enemy->Update(20);
    ASSERT_EQ(launched.size(), 1u);
    // The attack is the group's first skill, aimed at the player although the test never named a
    // target.
    EXPECT_EQ(launched[0], std::make_pair(5, player->id));
    enemy->StartSequence(false, 0, 0);
    // 200 ms without a launch, four times what the first attack needed, shows that the sequence
    // really stopped.
    for (int frame = 0; frame < 20; ++frame) {
        enemy->Update(10);
    }
    EXPECT_EQ(launched.size(), 1u);
    world.manager->Services().skillSequences = nullptr;
}

}  // namespace
