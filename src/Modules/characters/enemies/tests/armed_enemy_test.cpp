// The enemy weapons table (written by table_compile from the demo source and
// damaged by hand), the weapons enemies hang on their hands, and the armed
// enemy: its sight, its shot, its conditions and the open-point search cast
// through the game's collision queries in a Bullet world.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "enemy_table_fixture.h"
#include "enemy_weapons.h"
#include "graph_instance.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "navigation_mesh.h"
#include "object_doubles.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "variant.h"
#include "vertix/io/file_system.h"
#include "world.h"

namespace {

// Little-endian bytes of a weapons file, row by row.
class WeaponBytes {
public:
    WeaponBytes& Int(int32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
        return *this;
    }
    WeaponBytes& Row(int32_t radius, const std::string& model, int32_t id) {
        Int(radius).Int(1000).Int(2000).Int(static_cast<int32_t>(model.size()));
        bytes.insert(bytes.end(), model.begin(), model.end());
        return Int(7).Int(8).Int(id);
    }
    std::vector<uint8_t> bytes;
};

struct WeaponFileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    std::vector<int32_t> ids;
};

std::vector<WeaponFileCase> WeaponFileCases() {
    std::vector<WeaponFileCase> cases;
    cases.push_back({"two rows", WeaponBytes().Int(2).Row(10, "a.bdae", 1).Row(20, "", 2).bytes,
                     true, {1, 2}});
    cases.push_back({"count 0", WeaponBytes().Int(0).bytes, true, {}});
    cases.push_back({"negative count", WeaponBytes().Int(-5).Row(1, "x", 1).bytes, true, {}});
    cases.push_back({"empty file", {}, false, {}});
    // The second row's model length runs past the end: the first row stays,
    // nothing is built from the missing bytes.
    std::vector<uint8_t> cut =
        WeaponBytes().Int(2).Row(10, "aaaaaaaaaa", 1).Row(20, std::string(20, 'b'), 2).bytes;
    cut.resize(cut.size() - 15);
    cases.push_back({"second row cut inside its model", cut, false, {1}});
    cases.push_back({"a count far beyond the bytes",
                     WeaponBytes().Int(0x7FFFFFFF).Row(10, "a", 1).bytes, false, {}});
    // A model length larger than the file is refused, not allocated.
    cases.push_back({"huge model length",
                     WeaponBytes().Int(1).Int(1).Int(2).Int(3).Int(0x7FFFFFF0).Int(0).Int(0).Int(0)
                         .bytes,
                     false, {}});
    return cases;
}

class EnemyWeapons : public EnemyTableFiles {
protected:
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        EnemyTableFiles::TearDown();
    }
    ObjectWorld world_;
};

TEST_F(EnemyWeapons, ReadsWholeRecordsAndRefusesWhatTheBytesCannotHold) {
    for (const WeaponFileCase& c : WeaponFileCases()) {
        CEnemyWeaponTable table;
        MemStream stream(c.bytes);
        std::string error;
        EXPECT_EQ(table.Read(stream, error), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_NE(error.find("EnemyWeapons.bin"), std::string::npos) << c.name;
        }
        std::vector<int32_t> ids;
        for (const EnemyWeaponRecord& record : table.Records()) {
            ids.push_back(record.weaponId);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST_F(EnemyWeapons, TheDemoTableLoadsAndTheLaterOfTwoEqualIdsWins) {
    files_->add("EnemyWeapons.bin", WriteEnemyTable("EnemyWeapons"));
    CEnemyWeaponTable table;
    EXPECT_EQ(CEnemyWeaponTable::Instance(), &table);
    ASSERT_TRUE(table.Load());
    ASSERT_FALSE(table.Records().empty());
    EnemyWeaponRecord pistol;
    ASSERT_TRUE(CEnemyWeaponTable::Find(&table, pistol, 1));
    EXPECT_EQ(pistol.model, "enemy_pistol.bdae");
    EXPECT_EQ(pistol.speed, 1500);

    // Two records of id 5: the later one, every field copied.
    MemStream stream(WeaponBytes().Int(2).Row(10, "first", 5).Row(20, "second", 5).bytes);
    std::string error;
    ASSERT_TRUE(table.Read(stream, error)) << error;
    EnemyWeaponRecord found;
    ASSERT_TRUE(CEnemyWeaponTable::Find(&table, found, 5));
    EXPECT_EQ(found.model, "second");
    EXPECT_EQ(found.blastRadius, 20);
    EXPECT_EQ(found.lifeTime, 2000);
    EXPECT_EQ(found.reserved1, 7);
    EXPECT_EQ(found.reserved2, 8);

    // No record, or no table: the caller's record is left as it was.
    EnemyWeaponRecord kept;
    kept.model = "mine";
    kept.weaponId = 77;
    EXPECT_FALSE(CEnemyWeaponTable::Find(&table, kept, 6));
    EXPECT_FALSE(CEnemyWeaponTable::Find(nullptr, kept, 5));
    EXPECT_EQ(kept.model, "mine");
    EXPECT_EQ(kept.weaponId, 77);
}

TEST_F(EnemyWeapons, AMissingFileLeavesAnEmptyTableAndTheDestructorClearsTheGlobal) {
    {
        CEnemyWeaponTable table;
        EXPECT_FALSE(table.Load());
        EXPECT_TRUE(table.Records().empty());
        EXPECT_TRUE(Logged("EnemyWeapons.bin cannot be opened"));
    }
    EXPECT_EQ(CEnemyWeaponTable::Instance(), nullptr);
}

TEST_F(EnemyWeapons, AnEnemyHangsAWeaponObjectOnEachSlotWhoseNodeExists) {
    CEnemyWeaponTable table;
    MemStream stream(WeaponBytes().Int(2).Row(0, "", 1).Row(0, "nowhere.bdae", 2).bytes);
    std::string error;
    ASSERT_TRUE(table.Read(stream, error)) << error;

    auto* enemy = dynamic_cast<CEnemy*>(world_.Create(40000));
    ASSERT_NE(enemy, nullptr);
    enemy->sceneNode = MakeNode("model");
    enemy->sceneNode->addChild(MakeNode("Bip001_R_Hand").get());
    enemy->ApplyAttachmentsRecord("bip001_r_hand", 1, "Bip001_L_Hand", 2);
    enemy->armed = false;
    enemy->AttachWeapons();

    ASSERT_GE(enemy->weaponObjectIds[0], 0);
    CGameObject* weapon = world_.manager->GetObject(enemy->weaponObjectIds[0]);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->typeId, CEnemyWeapon::kType);
    // An empty model name gives a weapon without a model.
    EXPECT_EQ(weapon->sceneNode, nullptr);
    // The left hand is not in the model: nothing is made for it.
    EXPECT_EQ(enemy->weaponObjectIds[1], -1);
    EXPECT_TRUE(enemy->armed);

    // A second call makes no second weapon for a filled slot.
    const int32_t first = enemy->weaponObjectIds[0];
    enemy->AttachWeapons();
    EXPECT_EQ(enemy->weaponObjectIds[0], first);

    // A weapon id no record has, and a model file that does not exist,
    // leave the object without a model.
    auto* bare = dynamic_cast<CEnemyWeapon*>(world_.Create(CEnemyWeapon::kType));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(CEnemyWeapon::Setup(*bare, 99));
    EXPECT_FALSE(CEnemyWeapon::Setup(*bare, 2));
    EXPECT_EQ(bare->sceneNode, nullptr);
}

// The armed enemy against a target, on the recording services.
class ArmedEnemy : public ::testing::Test {
protected:
    void SetUp() override { CGunEnemy::ResetSharedSearch(); }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
    }
    CGunEnemy* Gunner(int32_t typeId, const Vec3& where) {
        auto* gunner = dynamic_cast<CGunEnemy*>(world_.Create(typeId, where));
        if (gunner != nullptr) {
            gunner->combat = std::make_unique<CCharacterCombat>(gunner, nullptr);
            gunner->sceneNode = MakeNode("model");
        }
        return gunner;
    }
    CGameObject* Target(const Vec3& where) {
        CGameObject* target = world_.Create(40000, where);
        target->combat = std::make_unique<CCharacterCombat>(target, nullptr);
        return target;
    }
    int32_t Count(const std::string& prefix) const {
        int32_t n = 0;
        for (const std::string& line : world_.log) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    ObjectWorld world_;
    CGraphState* noState_ = nullptr;
};

TEST_F(ArmedEnemy, EachTypeHasItsSightAndShotSounds) {
    struct Row {
        int32_t type;
        const char* sight;
        const char* close;
        const char* tail;
    };
    const Row rows[] = {
        {150002, "vfx_handgun_infrared.bdae", "ev_sfx_npc_handgun_1_close",
         "ev_sfx_npc_handgun_1_tail"},
        {150003, "vfx_handgun_infrared_flicker.bdae", "ev_sfx_npc_sniper_close",
         "ev_sfx_npc_sniper_tail"},
        {150008, "vfx_handgun_infrared.bdae", "ev_sfx_npc_tasergun_close",
         "ev_sfx_npc_tasergun_tail"},
    };
    for (const Row& row : rows) {
        CGunEnemy* gunner = Gunner(row.type, Vec3());
        ASSERT_NE(gunner, nullptr) << row.type;
        EXPECT_STREQ(CGunEnemy::SightEffectOf(row.type), row.sight);
        gunner->ExecuteAction(noState_, 220, 0, 0, 0, std::string());
        EXPECT_EQ(world_.log.size() > 0 &&
                      std::find_if(world_.log.begin(), world_.log.end(),
                                   [&](const std::string& l) {
                                       return l.find(std::string("effects.Spawn visual ") +
                                                     row.sight) == 0;
                                   }) != world_.log.end(),
                  true)
            << row.type;
        gunner->combat->SetTarget(Target(Vec3(500.0f, 0.0f, 0.0f)));
        world_.log.clear();
        gunner->OnAnimationEvent("attack");
        EXPECT_EQ(Count(std::string("sound.Play ") + row.close), 1) << row.type;
        EXPECT_EQ(Count(std::string("sound.Play ") + row.tail), 1) << row.type;
        // The shot drops the sight.
        EXPECT_LT(gunner->sightEffect, 0);
    }
}

TEST_F(ArmedEnemy, TakingAimTwiceStartsOneSightThatHidesWithin300) {
    CGunEnemy* gunner = Gunner(150002, Vec3());
    CGameObject* target = Target(Vec3(250.0f, 0.0f, 0.0f));
    gunner->combat->SetTarget(target);
    gunner->ExecuteAction(noState_, 220, 0, 0, 0, std::string());
    gunner->ExecuteAction(noState_, 220, 0, 0, 0, std::string());
    EXPECT_EQ(Count("effects.Spawn visual vfx_handgun_infrared.bdae"), 1);
    const EffectHandle sight = gunner->sightEffect;
    ASSERT_GE(sight, 0);

    gunner->targetVisible = true;
    world_.log.clear();
    gunner->UpdateSight();
    EXPECT_FALSE(gunner->sightShown);
    EXPECT_EQ(Count("effects.SetVisible visual " + std::to_string(sight) + " on"), 0);

    target->SetPosition(Vec3(350.0f, 0.0f, 0.0f));
    gunner->UpdateSight();
    EXPECT_TRUE(gunner->sightShown);
    EXPECT_EQ(Count("effects.SetVisible visual " + std::to_string(sight) + " on"), 1);
    EXPECT_EQ(Count("effects.SetPosition " + std::to_string(sight)), 1);

    // Back within 300: hidden again, the effect kept.
    target->SetPosition(Vec3(100.0f, 0.0f, 0.0f));
    gunner->UpdateSight();
    EXPECT_FALSE(gunner->sightShown);
    EXPECT_EQ(Count("effects.SetVisible visual " + std::to_string(sight) + " off"), 1);
    EXPECT_EQ(gunner->sightEffect, sight);

    // Out of sight: the effect goes.
    gunner->targetVisible = false;
    gunner->UpdateSight();
    EXPECT_EQ(gunner->sightEffect, -1);
}

TEST_F(ArmedEnemy, WithoutATargetTheAttackEventDoesNothingAtAll) {
    CGunEnemy* gunner = Gunner(150008, Vec3());
    world_.log.clear();
    gunner->OnAnimationEvent("attack");
    gunner->OnAnimationEvent("movestart");
    EXPECT_EQ(Count("sound."), 0);
    EXPECT_EQ(gunner->shotsFired, 0);
}

TEST_F(ArmedEnemy, TheRangeConditionsReadTheCloseRangeAndTheBindBit) {
    CGunEnemy* gunner = Gunner(150002, Vec3());
    CGraphState state{nullptr};
    const std::vector<CVariant> none;
    // No target: far, not close.
    EXPECT_EQ(gunner->EvaluateCondition(state, 161, none), 1);
    EXPECT_EQ(gunner->EvaluateCondition(state, 156, none), 0);

    CGameObject* target = Target(Vec3(850.0f, 0.0f, 0.0f));
    gunner->combat->SetTarget(target);
    gunner->lastSeenTargetPosition = Vec3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(gunner->EvaluateCondition(state, 161, none), 0);
    EXPECT_EQ(gunner->lastSeenTargetPosition, Vec3(1.0f, 2.0f, 3.0f));
    target->SetPosition(Vec3(950.0f, 0.0f, 0.0f));
    EXPECT_EQ(gunner->EvaluateCondition(state, 161, none), 1);
    EXPECT_EQ(gunner->lastSeenTargetPosition, Vec3(950.0f, 0.0f, 0.0f));

    target->SetPosition(Vec3(399.0f, 0.0f, 0.0f));
    EXPECT_EQ(gunner->EvaluateCondition(state, 156, none), 1);
    // A bound enemy is never "close".
    gunner->stateFlags |= enemy_state::kBound;
    EXPECT_EQ(gunner->EvaluateCondition(state, 156, none), 0);
}

TEST_F(ArmedEnemy, GivingUpTheTargetClearsItAndHolds) {
    CGunEnemy* gunner = Gunner(150002, Vec3());
    gunner->combat->SetTarget(Target(Vec3(500.0f, 0.0f, 0.0f)));
    gunner->battleRole = 2;
    gunner->ExecuteAction(noState_, 221, 0, 0, 0, std::string());
    EXPECT_EQ(gunner->combat->GetTarget(), nullptr);
    EXPECT_EQ(gunner->battleRole, 0);
    EXPECT_NE(gunner->flags & 64u, 0u);

    gunner->keyPointMoveState = 3;
    gunner->ExecuteAction(noState_, 215, 0, 0, 0, std::string());
    EXPECT_EQ(gunner->previousMoveState, 3);
    EXPECT_EQ(gunner->keyPointMoveState, 1);
}


// The hits a combat component was given.
class HitLog : public CCombat {
public:
    using CCombat::CCombat;
    void ApplyHit(const HitRecord& hit) override { hits.push_back(hit); }
    std::vector<HitRecord> hits;
};

class Gunners : public ArmedEnemy {
protected:
    void SetUp() override {
        ArmedEnemy::SetUp();
        hero_ = world_.Create(object_type::kPlayer, Vec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(hero_, nullptr);
        ASSERT_EQ(hero_->id, kPlayerObjectId);
        hero_->combat = std::make_unique<HitLog>(hero_);
        hero_->motion = std::make_unique<CMotionComponent>(hero_);
        hero_->sceneNode = MakeNode("hero");
        hero_->sceneNode->addChild(MakeNode("dummy_chest").get());
        gunner_ = dynamic_cast<CGunner*>(world_.Create(20018, Vec3(2000.0f, 0.0f, 0.0f)));
        ASSERT_NE(gunner_, nullptr);
        gunner_->combat = std::make_unique<CCharacterCombat>(gunner_, nullptr);
    }
    const std::vector<HitRecord>& HeroHits() {
        return static_cast<HitLog*>(hero_->combat.get())->hits;
    }
    CGameObject* hero_ = nullptr;
    CGunner* gunner_ = nullptr;
};

TEST_F(Gunners, TheHitGoesToTheReferencedTargetWithTheAirKindAfter101Ms) {
    CGameObject* other = world_.Create(40000, Vec3(100.0f, 0.0f, 0.0f));
    other->combat = std::make_unique<HitLog>(other);
    gunner_->combat->SetTarget(other);
    struct Row {
        int32_t reference;
        int32_t airMs;
        bool onHero;
        int32_t kind;
    };
    const Row rows[] = {{-1, 0, false, 39},
                        {kPlayerObjectId, 0, true, 39},
                        {kPlayerObjectId, 100, true, 39},
                        {kPlayerObjectId, 101, true, 38}};
    for (const Row& row : rows) {
        hero_->motion->fallTimeMs = row.airMs;
        auto* log = static_cast<HitLog*>((row.onHero ? hero_ : other)->combat.get());
        const size_t before = log->hits.size();
        gunner_->ExecuteAction(noState_, 167, 5, row.reference, 0, std::string());
        ASSERT_EQ(log->hits.size(), before + 1) << row.reference;
        const HitRecord& hit = log->hits.back();
        EXPECT_EQ(hit.hitKind, row.kind) << row.airMs;
        EXPECT_EQ(hit.damage, 20);
        EXPECT_EQ(hit.sourceValue, 5);
        EXPECT_EQ(hit.attackerId, gunner_->id);
        EXPECT_EQ(hit.targetId, row.onHero ? kPlayerObjectId : other->id);
    }
    // An id no object has hits nobody.
    gunner_->ExecuteAction(noState_, 167, 5, 123456, 0, std::string());
    EXPECT_EQ(HeroHits().size(), 3u);
}

TEST_F(Gunners, TheSightAndTheHerosLockOnStartOnceAndStopTogether) {
    gunner_->ExecuteAction(noState_, 220, 1, 0, 0, std::string());
    gunner_->ExecuteAction(noState_, 220, 1, 0, 0, std::string());
    EXPECT_EQ(Count("effects.Spawn visual vfx_handgun_infrared_flicker.bdae"), 1);
    EXPECT_EQ(Count("effects.Spawn visual tobrek_chase_lockon.bdae"), 1);
    EXPECT_TRUE(hero_->HasEffect("tobrek_chase_lockon.bdae"));
    gunner_->ExecuteAction(noState_, 220, 0, 0, 0, std::string());
    EXPECT_EQ(gunner_->sightEffect, -1);
    EXPECT_FALSE(hero_->HasEffect("tobrek_chase_lockon.bdae"));
    EXPECT_FALSE(gunner_->HasEffect("vfx_handgun_infrared_flicker.bdae"));
}

TEST_F(Gunners, ABulletStarts100BeforeTheChestFliesAndLandsWithItsEffect) {
    world_.collision.hasGround = false;
    world_.log.clear();
    auto* bullet = dynamic_cast<CBullet*>(gunner_->FireBullet(1));
    ASSERT_NE(bullet, nullptr);
    // One ray, in the shooters' group and mask.
    ASSERT_EQ(Count("collision.RayTest"), 1);
    for (const std::string& line : world_.log) {
        if (line.rfind("collision.RayTest", 0) == 0) {
            EXPECT_NE(line.find(" 55 55"), std::string::npos) << line;
        }
    }
    // Nothing hit: the shot runs 20000 past the muzzle, toward -x.
    EXPECT_NEAR(bullet->position.x, 100.0f, 0.01f);
    EXPECT_NEAR(bullet->targetPoint.x, 2000.0f - 20000.0f, 0.5f);
    EXPECT_EQ(bullet->impactEffect, "mchurt_bullet");
    EXPECT_EQ(bullet->speed, 20000.0f);

    // 50 ms at 20000 per second: 1000 units on.
    bullet->targetPoint = Vec3(-1900.0f, 0.0f, 0.0f);
    bullet->Update(50);
    EXPECT_NEAR(bullet->position.x, -900.0f, 0.5f);
    EXPECT_FALSE(bullet->landed);
    // A frame longer than the rest of the way lands on the point at once.
    world_.log.clear();
    bullet->Update(500);
    EXPECT_NEAR(bullet->position.x, -1900.0f, 0.01f);
    EXPECT_TRUE(bullet->landed);
    EXPECT_EQ(Count("effects.Spawn visual mchurt_bullet at"), 1);

    // Not aimed at the hero: the explosion; a target within 1 lands at once.
    auto* second = dynamic_cast<CBullet*>(gunner_->FireBullet(0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->impactEffect, "combat_machine_explosive");
    second->targetPoint = second->position + Vec3(0.5f, 0.0f, 0.0f);
    second->Update(1);
    EXPECT_TRUE(second->landed);
}

// The game draws a shot's trails: the gun hands the hook the new bullet and
// itself, the bullet holds the line's tracer and ends it, fading over
// 800 ms, when it is destroyed; without a hook a shot has no trail.
std::vector<std::pair<int32_t, int32_t>> gTrailShots;
vertix::Ref<CTracer> RecordShotTrails(const CGameObject& bullet, const CGameObject& gun) {
    gTrailShots.emplace_back(bullet.id, gun.id);
    return vertix::Ref<CTracer>(new CTwoPointTracer());
}

TEST_F(Gunners, ABulletHoldsItsTrailLineAndEndsItWhenDestroyed) {
    world_.collision.hasGround = false;
    auto* plain = dynamic_cast<CBullet*>(gunner_->FireBullet(1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->trailAnchor, nullptr);

    gTrailShots.clear();
    CGunner::SetShotTrails(RecordShotTrails);
    auto* bullet = dynamic_cast<CBullet*>(gunner_->FireBullet(1));
    CGunner::SetShotTrails(nullptr);
    ASSERT_NE(bullet, nullptr);
    ASSERT_EQ(gTrailShots.size(), 1u);
    EXPECT_EQ(gTrailShots[0], std::make_pair(bullet->id, gunner_->id));
    vertix::Ref<CTracer> line = bullet->trailAnchor;
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->stopping);
    world_.manager->DestroyObject(bullet->id);
    world_.manager->FlushDeadObjects();
    EXPECT_EQ(world_.manager->GetObject(gTrailShots[0].first), nullptr);
    EXPECT_TRUE(line->stopping);
    EXPECT_EQ(line->stopDurationMs, 800.0f);
    EXPECT_EQ(line->remainingStopTimeMs, 800.0f);
}

// The armed enemy in a Bullet world: a floor whose top is at z 0 and, on
// demand, a wall across the way.
class ArmedEnemyInBullet : public ArmedEnemy {
protected:
    void SetUp() override {
        ArmedEnemy::SetUp();
        queries_ = std::make_unique<CWorldCollisionQueries>(world);
        world_.manager->Services().collision = queries_.get();
    }
    void TearDown() override {
        for (CPhysicsRigidBody* body : bodies_) {
            world.GetCollisionWorld()->RemoveBody(body);
        }
        ArmedEnemy::TearDown();
    }
    void Box(const Vec3& centre, const Vec3& size) {
        CPhysicsFactory* factory = world.GetPhysicsFactory();
        CPhysicsRigidBody* body =
            factory->CreateRigidBody(factory->CreateShape(0, 0, size.x, size.y, size.z));
        body->SetPosition(centre);
        body->SetCollisionFilter(2, 0xFFFF);
        world.GetCollisionWorld()->AddBody(body);
        bodies_.push_back(body);
    }
    void Floor() { Box(Vec3(0.0f, 0.0f, -50.0f), Vec3(20000.0f, 20000.0f, 100.0f)); }
    // From x 450 to 550, y -400 to 400, z 0 to 400.
    void Wall() { Box(Vec3(500.0f, 0.0f, 200.0f), Vec3(100.0f, 800.0f, 400.0f)); }
    CGunEnemy* Placed() {
        CGunEnemy* gunner = Gunner(150002, Vec3());
        gunner->halfWidth = 30.0f;
        gunner->homePosition = Vec3();
        return gunner;
    }
    static float AngleOf(const Vec3& p) {
        return std::atan2(p.y, p.x) * 180.0f / 3.14159265f;
    }

    CSettingsManager settings;
    CWorld world;
    std::unique_ptr<CWorldCollisionQueries> queries_;
    std::vector<CPhysicsRigidBody*> bodies_;
};

TEST_F(ArmedEnemyInBullet, TheOpenPointSearchTurnsPastAWallInStepsOfEightDegrees) {
    Floor();
    CGunEnemy* gunner = Placed();
    Vec3 point;
    ASSERT_TRUE(gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_NEAR(point.x, 1000.0f, 0.01f);
    EXPECT_NEAR(point.y, 0.0f, 0.01f);

    // With the wall, 40 degrees still grazes it; 48 (to the + side first)
    // is the first clear candidate.
    Wall();
    point = Vec3();
    ASSERT_TRUE(gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_NEAR(AngleOf(point), 48.0f, 0.01f);

    // A previous point behind: 48 degrees turns back against it (dot
    // -0.67), 56 is the first within the limit (dot -0.56).
    point = Vec3(-1000.0f, 0.0f, 0.0f);
    ASSERT_TRUE(gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_NEAR(AngleOf(point), 56.0f, 0.01f);

    // Heading away from a previous point ahead, on open ground: the
    // straight way back is refused up to 48 degrees, +56 is taken.
    point = Vec3(1000.0f, 0.0f, 0.0f);
    ASSERT_TRUE(gunner->FindOpenPoint(Vec3(), Vec3(-1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_NEAR(AngleOf(point), -124.0f, 0.01f);
}

TEST_F(ArmedEnemyInBullet, TheSearchFailsWithoutGroundOrOutsideTheLeashAndKeepsThePoint) {
    CGunEnemy* gunner = Placed();
    Vec3 point(5.0f, 6.0f, 7.0f);
    EXPECT_FALSE(gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_EQ(point, Vec3(5.0f, 6.0f, 7.0f));

    Floor();
    gunner->leashRange = 900;
    point = Vec3();
    EXPECT_FALSE(gunner->FindOpenPoint(Vec3(), Vec3(1.0f, 0.0f, 0.0f), point, 1000.0f));
    EXPECT_EQ(point, Vec3());
}

TEST_F(ArmedEnemyInBullet, LineOfSightIsCutByAWallAndRecordsWhereTheTargetWasSeen) {
    Floor();
    Wall();
    CGunEnemy* gunner = Placed();
    CGameObject* target = Target(Vec3(1000.0f, 0.0f, 100.0f));
    gunner->combat->SetTarget(target);
    gunner->SetPosition(Vec3(0.0f, 0.0f, 100.0f));
    EXPECT_FALSE(gunner->CheckTargetVisible());
    EXPECT_FALSE(gunner->HasClearShot());
    EXPECT_EQ(gunner->lastSeenTargetPosition, Vec3());

    target->SetPosition(Vec3(1000.0f, 1000.0f, 100.0f));
    EXPECT_TRUE(gunner->CheckTargetVisible());
    EXPECT_TRUE(gunner->HasClearShot());
    EXPECT_EQ(gunner->lastSeenTargetPosition, Vec3(1000.0f, 1000.0f, 100.0f));
}

// The demo city's navigation mesh as navmesh_compile writes it, loaded as the
// loading screen loads it: a gunner in a street finds its way to a target at
// the next crossing, and without a target it finds none.
TEST_F(ArmedEnemy, FindsAPathToItsTargetThroughTheDemoCitysStreets) {
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(KQ_NAVMESH_DIR, false, false);
    MemStream::SetFileSystem(files.get());
    ASSERT_TRUE(CNavMesh::GetInstance()->Load("level_01_NavMesh.xml"))
        << CNavMesh::GetInstance()->LastError();
    MemStream::SetFileSystem(nullptr);

    CGunEnemy* gunner = Gunner(150002, Vec3(150.0f, 150.0f, 0.0f));
    std::vector<Vec3> points{Vec3(1.0f, 2.0f, 3.0f)};
    EXPECT_FALSE(gunner->FindPathToTarget(points));
    EXPECT_TRUE(points.empty());

    gunner->combat->SetTarget(Target(Vec3(8000.0f, 8000.0f, 0.0f)));
    ASSERT_TRUE(gunner->FindPathToTarget(points));
    ASSERT_GE(points.size(), 3u);
    // On the mesh's surface, a little above the street.
    EXPECT_LT(points.front().getDistanceFrom(gunner->position), 30.0f);
    EXPECT_LT(points.back().getDistanceFrom(Vec3(8000.0f, 8000.0f, 0.0f)), 30.0f);
    // Around the blocks, never through them: every leg is longer than none.
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        length += points[i].getDistanceFrom(points[i - 1]);
    }
    EXPECT_GT(length, Vec3(7850.0f, 7850.0f, 0.0f).getLength());
    CNavMesh::DeleteInstance();
}

}  // namespace
