// Web pellets and projectile requests: the suit's effect names, where a
// pellet starts and how it is aimed, its speed, the hit it carries through
// to the victim, the fixed hit of a shot at a remembered object, and the
// projectile kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "extra_object_manager.h"
#include "hero_tags_doubles.h"
#include "projectile.h"
#include "quest_manager.h"
#include "skill_projectile.h"

namespace {

// The name has to match in full. The suffix goes in before the extension, so with suit 3
// vfx_mccombat_web_fly.bdae becomes vfx_mccombat_web_fly_gold.bdae, while suit 0, the longer _hand
// name and a name without an extension come back as given.
TEST(WebEffectForSuit, OnlyTheTwoWebFilesTakeTheSuitsSuffix) {
    struct Case {
        const char* effect;
        int32_t suit;
        bool webBallToo;
        const char* expected;
    };
    const Case cases[] = {
        {"vfx_mccombat_web_fly.bdae", 0, true, "vfx_mccombat_web_fly.bdae"},
        {"vfx_mccombat_web_fly.bdae", 3, true, "vfx_mccombat_web_fly_gold.bdae"},
        {"vfx_mccombat_web_fly.bdae", 3, false, "vfx_mccombat_web_fly_gold.bdae"},
        {"vfx_ground_fight_hold_web_weball.bdae", 3, true,
         "vfx_ground_fight_hold_web_weball_gold.bdae"},
        // A shot at a remembered object restyles only the flying web.
        {"vfx_ground_fight_hold_web_weball.bdae", 3, false,
         "vfx_ground_fight_hold_web_weball.bdae"},
        {"vfx_ground_fight_hold_web_weball_hand.bdae", 3, true,
         "vfx_ground_fight_hold_web_weball_hand.bdae"},
        {"block.bdae", 3, true, "block.bdae"},
        {"vfx_mccombat_web_fly", 3, true, "vfx_mccombat_web_fly"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebEffectForSuit(c.effect, c.suit, "_gold", c.webBallToo), c.expected)
            << c.effect << " suit " << c.suit;
    }
}

// ShootWeb is called here for its effect on the world, so the tests look a shot up among the
// manager's objects instead of taking it from the call.
class CombatShotTest : public ::testing::Test {
protected:
    CCharacterCombat& HeroCombat() { return w.CombatOf(*w.hero); }
    // The pointers stay owned by the manager and the list is a snapshot, so it is fetched again
    // after a shot. It keeps the order of IterateAll, and the speed test relies on the newest
    // pellet coming last.
    std::vector<CLineShot*> Pellets() {
        std::vector<CLineShot*> out;
        for (const int32_t id : w.world.manager->IterateAll().ids) {
            if (auto* pellet = dynamic_cast<CLineShot*>(w.world.manager->GetObject(id))) {
                out.push_back(pellet);
            }
        }
        return out;
    }
    TagWorld w;
};

TEST_F(CombatShotTest, APelletFliesFromTheHandAtTheBodyWithTheDefaultSpeedForBadValues) {
    SceneNodeRef model(new vertix::scene::CEmptySceneNode(0));
    SceneNodeRef hand(new vertix::scene::CEmptySceneNode(0));
    hand->setName("Bip001_L_Hand");
    // The hand sits 100 above the hero's origin, so a pellet that started at the hero's own
    // position would fail the homePosition check below.
    hand->setPosition(Vec3(0, 0, 100));
    model->addChild(hand.get());
    w.hero->SetSceneNode(model);
    CGameObject* enemy = w.Enemy(Vec3(0, 400, 0), 80.0f, {"Bip001"});
    w.Target(enemy);
    struct Case {
        float speed;
        float expected;
    };
    // Negative and NaN speeds fall back to 10000. Zero is a valid speed and stays 0, so a test for
    // "not positive" would be wrong here.
    const Case cases[] = {{-1.0f, 10000.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 10000.0f},
                          {1000.0f, 1000.0f},
                          {0.0f, 0.0f}};
    for (const Case& c : cases) {
        // Emptied on each pass so that the sound check at the end sees this shot's line and not
        // one left by the shot before.
        w.world.log.clear();
        HeroCombat().ShootWeb("Bip001_L_Hand", "vfx_mccombat_web_fly.bdae", c.speed);
        CLineShot* pellet = Pellets().back();
        ASSERT_NE(pellet->motion, nullptr);
        EXPECT_EQ(pellet->motion->GetSpeed(), c.expected) << c.speed;
        EXPECT_EQ(pellet->motion->GetMaxSpeed(), c.expected == 0.0f ? 0.0f : c.expected);
        EXPECT_EQ(pellet->homePosition, Vec3(0, 0, 100));
        // The expected direction is level, although the enemy's own position lies 100 lower than
        // the hand, so aiming from the hand at that position would fail.
        EXPECT_EQ(pellet->motion->GetMoveDirection(), Vec3(0, 1, 0));
        EXPECT_EQ(pellet->forward, Vec3(0, 1, 0));
        EXPECT_TRUE(pellet->carriesHeroHit);
        // This test sets no current move, and the hit then carries kPrepared. With a current move
        // the kind comes from the move, as the test of the landing hit shows.
        EXPECT_EQ(pellet->heroHit.kind, hit_kind::kPrepared);
        EXPECT_EQ(pellet->heroHit.team, 1);
        EXPECT_TRUE(w.Logged("sound.Play ev_mc_web_pellet_shot at (0,0,0) event '' 1 1"));
    }
}

TEST_F(CombatShotTest, NoTargetOrAGoneOneShootsNothingAndForgetsTheStaleId) {
    HeroCombat().ShootWeb("Bip001_L_Hand", "vfx_mccombat_web_fly.bdae", -1.0f);
    EXPECT_TRUE(Pellets().empty());
    CGameObject* enemy = w.Enemy(Vec3(0, 400, 0), 80.0f);
    w.Target(enemy);
    const int32_t id = enemy->id;
    w.world.manager->DestroyObject(id);
    w.world.manager->FlushDeadObjects();
    // Written after the flush, so the component holds an id that no longer resolves whatever the
    // destruction did to its target.
    HeroCombat().targetId = id;
    HeroCombat().ShootWeb("Bip001_L_Hand", "vfx_mccombat_web_fly.bdae", -1.0f);
    EXPECT_TRUE(Pellets().empty());
    EXPECT_EQ(HeroCombat().targetId, -1);
}

TEST_F(CombatShotTest, ATargetAtTheStartPointGivesTheZeroDirection) {
    // The enemy stands where the pellet starts, so the aim vector has length zero, and dividing by
    // that length would give NaN in all three components.
    CGameObject* enemy = w.Enemy(Vec3(0, 0, 0), 80.0f);
    w.Target(enemy);
    HeroCombat().ShootWeb("none", "block.bdae", 500.0f);
    ASSERT_EQ(Pellets().size(), 1u);
    // The motion keeps its direction for a zero vector; the facing is not
    // turned to a NaN either.
    const Vec3 d = Pellets()[0]->motion->GetMoveDirection();
    EXPECT_FALSE(std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z));
    EXPECT_EQ(Pellets()[0]->homePosition, Vec3(0, 0, 0));
}

TEST_F(CombatShotTest, ThePelletsPreparedHitLandsThroughTheVictimsCombat) {
    CGameObject* enemy = w.Enemy(Vec3(0, 400, 0), 80.0f);
    w.Target(enemy);
    // The move brings damage 25 and kind 29 under id 21. The hit is prepared when the pellet is
    // fired, so the move has to be current before ShootWeb.
    w.AddMove(21, 25, 29);
    w.hero->currentCombatInfoId = 21;
    HeroCombat().ShootWeb("Bip001_L_Hand", "vfx_mccombat_web_fly.bdae", -1.0f);
    CLineShot* pellet = Pellets().at(0);
    EXPECT_EQ(pellet->heroHit.kind, 29);
    EXPECT_EQ(pellet->heroHit.damage, 25.0f);
    // No frames run in this test, so the struck object is set by hand before the hit action that
    // would otherwise follow a collision.
    pellet->hitObjectId = enemy->id;
    pellet->ExecuteAction(nullptr, CLineShot::kHitAction, -1, -1, -1, "");
    // The enemy started with 80 hit points and the move takes 25, which leaves 55.
    EXPECT_EQ(w.CombatOf(*enemy).hp, 55.0f);
    // The same team is never hit.
    w.CombatOf(*enemy).team = 1;
    pellet->ExecuteAction(nullptr, CLineShot::kHitAction, -1, -1, -1, "");
    EXPECT_EQ(w.CombatOf(*enemy).hp, 55.0f);
}

TEST_F(CombatShotTest, AShotAtARememberedObjectCarriesTheFixedWebHitAndIsSilent) {
    HeroCombat().ShootWebAt(-1, "Bip001_R_Hand", "vfx_mccombat_web_fly.bdae", -1.0f);
    HeroCombat().ShootWebAt(987654, "Bip001_R_Hand", "vfx_mccombat_web_fly.bdae", -1.0f);
    EXPECT_TRUE(Pellets().empty());
    CGameObject* carried = w.Enemy(Vec3(0, 300, 50), 80.0f);
    // The facing is a unit vector that does not point at the object at (0,300,50), so the
    // direction check below can tell the hero's facing from the line of aim.
    w.hero->SetOrientation(Vec3(0.6f, 0.8f, 0.0f), Vec3(0, 0, 1), 0);
    w.world.log.clear();
    HeroCombat().ShootWebAt(carried->id, "Bip001_R_Hand", "vfx_mccombat_web_fly.bdae",
                            std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(Pellets().size(), 1u);
    const CLineShot& pellet = *Pellets()[0];
    // A bad speed falls back to 8000 here, not to the 10000 of ShootWeb.
    EXPECT_EQ(pellet.motion->GetSpeed(), 8000.0f);
    const CHitInfo& hit = pellet.heroHit;
    EXPECT_EQ(hit.kind, 2);
    // Team 2 differs from the team 1 of the prepared hit, which would spare a victim on team 1.
    EXPECT_EQ(hit.team, 2);
    EXPECT_EQ(hit.damage, 1.0f);
    EXPECT_EQ(hit.range, 700.0f);
    EXPECT_EQ(hit.arc, 180.0f);
    EXPECT_EQ(hit.height, 200.0f);
    EXPECT_EQ(hit.singleTarget, 1);
    EXPECT_EQ(hit.targetId, carried->id);
    EXPECT_EQ(hit.attackerId, w.hero->id);
    EXPECT_EQ(hit.direction, w.hero->forward);
    // The object is passed by id, and shooting at it must not make it the hero's target.
    EXPECT_EQ(HeroCombat().targetId, -1);
    EXPECT_FALSE(w.Logged("sound.Play ev_mc_web_pellet_shot at (0,0,0) event '' 1 1"));
}

TEST_F(CombatShotTest, TheBlockActionShootsAtTheTargetOnly) {
    w.hero->ExecuteAction(nullptr, 563, -1, -1, -1, "");
    EXPECT_TRUE(Pellets().empty());
    w.Target(w.Enemy(Vec3(0, 400, 0), 80.0f));
    // The same call as before. The action names no target itself, so the one set on the combat
    // component makes the difference.
    w.hero->ExecuteAction(nullptr, 563, -1, -1, -1, "");
    ASSERT_EQ(Pellets().size(), 1u);
    EXPECT_EQ(Pellets()[0]->motion->GetSpeed(), 10000.0f);
}

TEST_F(CombatShotTest, ProjectileKindsMakeTheirObjectsOrNothing) {
    float aim[3] = {1, 2, 3};
    // Without a bullet in flight the retuning kinds make nothing.
    HeroCombat().FireProjectile(19, nullptr, aim);
    HeroCombat().FireProjectile(20, nullptr, aim);
    EXPECT_EQ(w.Count(CSkillProjectile::kTypeId), 0);
    HeroCombat().FireProjectile(4, nullptr, aim);
    EXPECT_EQ(w.Count(CSkillProjectile::kTypeId), 1);
    // The aim array is passed as writable memory, so this checks that the caller's first value
    // survives the shot.
    EXPECT_EQ(aim[0], 1.0f);
}

// The lightning chase belongs to the quests: an attack or a shot of kind 15
// hands it to the quest manager, which runs its bolt's host among the graph
// objects, once per request; an attack of another kind makes nothing.
TEST_F(CombatShotTest, KindFifteenStartsTheQuestsLightningChase) {
    // Neither manager is handed to the combat component. Constructing them is what puts them
    // within its reach, so both must exist before the first attack.
    CExtraObjectManager extra;
    CQuestManager quests;
    HeroCombat().LaunchAttack(4, nullptr, Vec3());
    EXPECT_EQ(extra.Count(), 0u);
    EXPECT_EQ(w.Count(CSkillProjectile::kTypeId), 0);
    HeroCombat().LaunchAttack(15, nullptr, Vec3(1, 2, 3));
    ASSERT_EQ(extra.Count(), 1u);
    EXPECT_EQ(w.Count(20017), 1);
    float aim[3] = {0, 0, 0};
    // A second request adds a chase beside the running one, so both counts go from 1 to 2 instead
    // of staying at 1.
    HeroCombat().FireProjectile(15, nullptr, aim);
    EXPECT_EQ(extra.Count(), 2u);
    EXPECT_EQ(w.Count(20017), 2);
    EXPECT_EQ(w.Count(CSkillProjectile::kTypeId), 0) << "the chase fires no shot of its own";
}

}  // namespace
