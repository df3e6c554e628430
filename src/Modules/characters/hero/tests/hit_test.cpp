// Hits between combat components on a world of recording services: the
// filter's order, the area's arc and shapes, the order of a hit's
// application, the hero's defences and bonuses, damage-info hits, the kind-35
// burst, the hero's two hit hooks and the target dummy.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "combat.h"
#include "enemy_objects.h"
#include "hero_doubles.h"
#include "hit_info.h"
#include "main_character.h"
#include "object_tables.h"
#include "object_type_table.h"
#include "target_dummy.h"

namespace {

// The fixture's factory maps these three ids to the recording classes below, and any other id goes
// to MakeObjectOfType. The effect-table cases also tie the class name Thug to the enemy id.
constexpr int32_t kEnemyType = 80001;
constexpr int32_t kPropType = 70015;
constexpr int32_t kBossType = 40013;

// Points at the running case's log and is null outside a case. SetUp and TearDown switch it,
// because the hooks below belong to objects that know nothing of the fixture.
TestLog* gHitLog = nullptr;
// An object a recording enemy's reaction removes from the world (-1 none).
int32_t gRemoveOnHurt = -1;

// Drops the line when no log is set, so a hook that runs outside a case does no harm.
void Note(const std::string& line) {
    if (gHitLog != nullptr) {
        gHitLog->push_back(line);
    }
}

// The object must carry a combat component of type CCharacterCombat: the pointer is dereferenced
// and cast with no check.
float HpOf(const CGameObject& object) {
    return static_cast<const CCharacterCombat&>(*object.combat).hp;
}

// An enemy whose hooks write what they see into the log.
class RecordingEnemy : public CEnemy {
public:
    using CEnemy::CEnemy;
    // Logs the victim's hit points and hit flags as they stand at the moment of the call. That is
    // what lets a case prove the attacker is told before the damage is taken: a first hit of 10 on
    // 100 reads "hp 100 flags 0".
    void OnHitDealt(const CHitInfo& hit, CGameObject* victim) override {
        Note("dealt " + std::to_string(id) + " -> " + std::to_string(victim->id) + " hp " +
             std::to_string(static_cast<int>(HpOf(*victim))) + " flags " +
             std::to_string(static_cast<const CCharacterCombat&>(*victim->combat).hitFlags) +
             " kind " + std::to_string(hit.kind));
    }
    using CGameObject::OnHurt;
    // Logs the victim's own state as the reaction finds it, so the line shows the hit points
    // already reduced and the target already changed.
    void OnHurt(const CHitInfo& hit) override {
        const auto& own = static_cast<const CCharacterCombat&>(*combat);
        Note("hurt " + std::to_string(id) + " hp " + std::to_string(static_cast<int>(own.hp)) +
             " target " + std::to_string(own.targetId) + " kind " + std::to_string(hit.kind));
        // The id is swapped for -1 before the object is destroyed, so one setting removes one
        // object even if the removal leads to another hurt.
        if (gRemoveOnHurt != -1) {
            CGameObjectManager::GetInstance()->DestroyObject(std::exchange(gRemoveOnHurt, -1));
        }
    }
    // Writes the effect's text to the log and spawns nothing, so the effect lines sit in order
    // among the hurt and dealt lines.
    void SpawnEffect(const std::string& text) override { Note("effect " + text); }
};

// A prop that fights (not an enemy).
class RecordingProp : public CGameObject {
public:
    using CGameObject::CGameObject;
    using CGameObject::OnHurt;
    // Being a plain CGameObject, the prop lets the cases tell what depends on being an enemy from
    // what holds for anything that has a combat component.
    void OnHurt(const CHitInfo&) override { Note("hurt " + std::to_string(id)); }
};

// Sets the damage and nothing else, so each other field of a boss's hit shows what the preparation
// left there.
class BossWithHit : public CBoss {
public:
    using CBoss::CBoss;
    void FillHit(CHitInfo& hit) const override { hit.damage = 77.0f; }
};

// Skills with values, the suit's factors and the arena switch.
class ValuedSkills : public ICombatSkills {
public:
    // Ownership and value are kept apart: a skill may have a value without being owned. The attack
    // bonuses rely on this, as some ask for ownership and others go by the value alone.
    bool IsSkillOwned(int32_t index) const override { return owned.count(index) != 0; }
    // A skill with no entry is worth 0, so a case needs to list only the skills it is about.
    float GetSkillValue(int32_t index) const override {
        auto found = values.find(index);
        return found != values.end() ? found->second : 0.0f;
    }
    // Fixed at 1, so no suit scales the hit points the cases count with.
    float SuitHitPointFactor() const override { return 1.0f; }
    bool IsArenaEventActive() const override { return arena; }
    int32_t CurrentSuitId() const override { return suit; }
    float SuitAttackFactor() const override { return attack; }
    float SuitWebFactor() const override { return web; }
    float SuitReactionFactor() const override { return reaction; }
    float SuitDamageReduction() const override { return reduction; }

    std::set<int32_t> owned;
    std::map<int32_t, float> values;
    bool arena = false;
    int32_t suit = 0;
    // The factors start at 1 and the reduction at 0, so the suit changes no damage until a case
    // sets them.
    float attack = 1.0f;
    float web = 1.0f;
    float reaction = 1.0f;
    float reduction = 0.0f;
};

// The combo counter, the super gauge and the widgets shown.
class CombatHud : public WidgetHud {
public:
    // Keeps the widget's index and drops the second argument.
    void ShowWidget(int32_t widget, int32_t) override { shown.push_back(widget); }
    CHudCombo* GetCombo() override { return hasCombo ? &combo : nullptr; }
    class Combo : public CHudCombo {
    public:
        // Records the count and then passes it on, so the real counter keeps working while the
        // cases read the calls in order.
        void AddHits(int32_t count) override {
            added.push_back(count);
            CHudCombo::AddHits(count);
        }
        void ShowHitNumber(int32_t number) override {
            numbers.push_back(number);
            CHudCombo::ShowHitNumber(number);
        }
        std::vector<int32_t> added;
        std::vector<int32_t> numbers;
    };
    Combo combo;
    bool hasCombo = true;
    std::vector<int32_t> shown;
};

// The cases' lambdas reach the fixture's members, so they are public.
// The in-game HUD's controls as the hero reads them by index.
class ControlMenus : public TestMenus {
public:
    // Sends the hero's lookup by index to the button accessor, so the button the hero changes is
    // the one a case reads back.
    CControlBtn* GetIngameHudControl(int32_t index) override {
        return GetIngameHudControlBtn(index);
    }
};

// Each case starts with a hero of team 1 at the origin, with 1000 hit points, facing +x and
// without attack records. The cases add opponents with Fighter, usually of team 2, and either call
// one step of the hit directly or run the whole strike through HitArea or Attack.
class HitTest : public ::testing::Test {
public:
    void SetUp() override {
        gHitLog = &log;
        // Must be in place before the first Fighter call, since object creation goes through it.
        // The hero and the target dummy come from the default branch and are the real classes.
        w.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            switch (typeId) {
                case kEnemyType:
                    return std::make_unique<RecordingEnemy>(typeId);
                case kPropType:
                    return std::make_unique<RecordingProp>(typeId);
                case kBossType:
                    return std::make_unique<BossWithHit>(typeId);
                default:
                    return MakeObjectOfType(typeId);
            }
        });
        // The manager keeps plain pointers to the fixture's own members, so a case can change a
        // skill or a factor at any time and the next hit sees it.
        ObjectServices& services = w.world.manager->Services();
        services.combatSkills = &skills;
        services.hud = &hud;
        menus.hud = &w.hud;
        menus.top = &w.hud;
        services.menus = &menus;
        // The cast is unchecked and relies on the default branch of the factory making a
        // CMainCharacter for the player's type.
        hero = static_cast<CMainCharacter*>(Fighter(object_type::kPlayer, Vec3(), 1, 1000.0f));
        // Leaves only records the case adds itself. This matters because an unknown attack id
        // falls back to the first record, and several cases address combatInfos[0].
        hero->combatInfos.clear();
        w.world.log.clear();
    }
    // Members are destroyed in reverse order, so log goes before w. Without this reset, a hook
    // that ran while the world's objects are torn down would write to a dead vector.
    void TearDown() override { gHitLog = nullptr; }

    // A fighter of a team, can be hit by anything, showing a model, facing +x.
    CGameObject* Fighter(int32_t typeId, const Vec3& where, int32_t team, float hp = 100.0f) {
        CGameObject* object = w.world.Create(typeId, where);
        // Replaces whatever component the object's class made for itself, so fighters of each type
        // start from the same state. The caller gets a plain pointer and does not own the object.
        auto combat = std::make_unique<CCharacterCombat>(object, nullptr);
        combat->maxHp = hp;
        combat->hp = hp;
        combat->team = team;
        object->combat = std::move(combat);
        // Two of these flags decide whether the filter lets a hit through: without kPlayerTarget
        // nothing lands, and without kInitialised an ordinary attack such as 77 is refused.
        object->flags |= object_flags::kVisible | object_flags::kPlayerTarget |
                         object_flags::kInitialised;
        object->sceneNode = MakeNode("model");
        object->forward = Vec3(1.0f, 0.0f, 0.0f);
        return object;
    }
    CCharacterCombat& C(CGameObject& object) { return w.CombatOf(object); }
    // A hit of team 2 on `victim` alone.
    CHitInfo HitOn(const CGameObject& victim, int32_t attackerId = -1) const {
        // The range, arc and height stay at their defaults and the hit stays single-target, so
        // only the object named by targetId can take it. A case that wants an area clears
        // singleTarget.
        CHitInfo hit;
        hit.kind = hit_kind::kPrepared;
        hit.team = 2;
        hit.targetId = victim.id;
        hit.attackerId = attackerId;
        hit.damage = 10.0f;
        return hit;
    }
    // The order of the calls matters: the first record is the one an unknown id falls back to.
    void AddDamageInfo(std::array<int32_t, 14> columns) {
        ObjectDamageInfo info;
        info.columns = columns;
        w.world.manager->DamageInfos().push_back(info);
    }
    void AddNumber(int32_t key, int32_t value) {
        ObjectNumber number;
        number.id = key;
        number.value = value;
        w.world.manager->Numbers().push_back(number);
    }
    // Adds the record and makes it the hero's attack in progress. The reference points into a
    // vector, so it must not be used after another record is added, which may move the elements.
    MCCombatInfo& Attack(int32_t combatId) {
        MCCombatInfo info;
        info.combatId = combatId;
        hero->combatInfos.push_back(info);
        hero->currentCombatInfoId = combatId;
        return hero->combatInfos.back();
    }

    HeroWorld w;
    TestLog log;
    ValuedSkills skills;
    CombatHud hud;
    ControlMenus menus;
    CMainCharacter* hero = nullptr;
};

// --- Which objects a hit may reach ---

struct FilterCase {
    const char* name;
    // Runs after the pair and the hit are complete, so it can override anything. Each case thus
    // differs from a hit that lands by just what its lambda changes.
    std::function<void(HitTest&, CGameObject& attacker, CGameObject& victim, CHitInfo&)> change;
    bool lands;
};

TEST_F(HitTest, TheFilterTestsInItsOrder) {
    // The first entry is the baseline that lands. The refusals come in pairs with a near neighbour
    // that passes, such as kinds 3 and 34 on an invulnerable victim, or attacks 77 and 78 without
    // the flag.
    const FilterCase cases[] = {
        {"plain hit between teams 2 and 1", [](auto&, auto&, auto&, auto&) {}, true},
        {"equal teams", [](HitTest& t, auto&, CGameObject& v, auto&) { t.C(v).team = 2; }, false},
        {"hit of team 0", [](auto&, auto&, auto&, CHitInfo& h) { h.team = 0; }, false},
        {"victim of team 0", [](HitTest& t, auto&, CGameObject& v, auto&) { t.C(v).team = 0; },
         false},
        {"kind 0", [](auto&, auto&, auto&, CHitInfo& h) { h.kind = 0; }, false},
        {"invulnerable, kind 3",
         [](HitTest& t, auto&, CGameObject& v, auto&) { t.C(v).invulnerable = 1; }, false},
        {"invulnerable, kind 34",
         [](HitTest& t, auto&, CGameObject& v, CHitInfo& h) {
             // Invulnerability stops kind 3 in the case above but not kind 34. On the hero a
             // further condition applies, tested separately below.
             t.C(v).invulnerable = 1;
             h.kind = 34;
         },
         true},
        {"no can-be-hit flag",
         [](auto&, auto&, CGameObject& v, auto&) { v.flags &= ~object_flags::kPlayerTarget; },
         false},
        {"no any-attack flag, attack 77",
         [](auto&, auto&, CGameObject& v, CHitInfo& h) {
             v.flags &= ~object_flags::kInitialised;
             h.attackId = 77;
         },
         false},
        {"no any-attack flag, the web ball 78",
         [](auto&, auto&, CGameObject& v, CHitInfo& h) {
             // Same victim as in the case above, one attack id higher: 78 is exempt from the
             // any-attack flag, 77 is not.
             v.flags &= ~object_flags::kInitialised;
             h.attackId = 78;
         },
         true},
        {"kind filter 5 against kind 3",
         [](HitTest& t, CGameObject& a, auto&, auto&) { t.C(a).hitKindFilter = 5; }, false},
        {"kind filter 5 against kind 5",
         [](HitTest& t, CGameObject& a, auto&, CHitInfo& h) {
             // The filter belongs to the attacker and names the one kind it may land: 5 refuses
             // the default kind 3 and passes 5.
             t.C(a).hitKindFilter = 5;
             h.kind = 5;
         },
         true},
        {"single target -1", [](auto&, auto&, auto&, CHitInfo& h) { h.targetId = -1; }, false},
        {"area hit on anyone",
         [](auto&, auto&, auto&, CHitInfo& h) {
             // With singleTarget cleared the target id no longer matters, whereas the same -1 on a
             // single-target hit matches nobody.
             h.targetId = -1;
             h.singleTarget = 0;
         },
         true},
        {"no combat component", [](auto&, auto&, CGameObject& v, auto&) { v.combat.reset(); },
         false},
    };
    // Each case gets a fresh pair. The pairs of earlier cases stay in the world without harm,
    // because CanHit judges only the victim it is given.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObject* attacker = Fighter(kEnemyType, Vec3(), 2);
        CGameObject* victim = Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 1);
        CHitInfo hit = HitOn(*victim, attacker->id);
        c.change(*this, *attacker, *victim, hit);
        EXPECT_EQ(C(*attacker).CanHit(victim, hit), c.lands);
    }
    // A null victim is refused before anything is read from it.
    EXPECT_FALSE(C(*hero).CanHit(nullptr, CHitInfo()));
}

// The prop is of the opposing team and named as the target, so only its not being an enemy can
// refuse it.
TEST_F(HitTest, TheHeroHitsOnlyEnemiesAndIsPiercedOnlyDuringAttack50) {
    CGameObject* prop = Fighter(kPropType, Vec3(10.0f, 0.0f, 0.0f), 2);
    CGameObject* enemy = Fighter(kEnemyType, Vec3(20.0f, 0.0f, 0.0f), 2);
    CHitInfo fromHero = HitOn(*prop, hero->id);
    // HitOn makes hits of team 2, which would fail the team test against these two victims.
    fromHero.team = 1;
    EXPECT_FALSE(C(*hero).CanHit(prop, fromHero));
    // The hit is single-target, so it must be aimed anew before the enemy can take it.
    fromHero.targetId = enemy->id;
    EXPECT_TRUE(C(*hero).CanHit(enemy, fromHero));

    C(*hero).invulnerable = 1;
    CHitInfo pierce = HitOn(*hero, enemy->id);
    pierce.kind = hit_kind::kPierceGuard;
    // A piercing hit passes an invulnerable enemy at any time, but an invulnerable hero only while
    // his attack is 50. Neighbouring 49 shows that the exact id counts.
    hero->currentCombatInfoId = 49;
    EXPECT_FALSE(C(*enemy).CanHit(hero, pierce));
    hero->currentCombatInfoId = 50;
    EXPECT_TRUE(C(*enemy).CanHit(hero, pierce));
}

// --- The area ---

struct AreaCase {
    const char* name;
    Vec3 offset;  // from the attacker, which faces +x
    // In arc, range and height alike, -1 means no limit.
    float arc;
    float range;
    float height;
    // Shape 7 is an upright cylinder, with range measured across the ground and height apart.
    // Shape 8 is a sphere, with range measured in space and the height ignored.
    int32_t shape;
    bool inside;
};

TEST_F(HitTest, TheAreaFollowsArcRangeHeightAndShape) {
    // At 80 degrees both points lie well outside arc 30, yet the one 15 away is inside and the one
    // 25 away is not. Close by, the arc does not apply, and straight behind the attacker it
    // already applies at 15.
    const float c80 = std::cos(80.0f * 3.14159265f / 180.0f);
    const float s80 = std::sin(80.0f * 3.14159265f / 180.0f);
    // The point (300,100) is about 18 degrees off the facing and inside arc 30, so the arc counts
    // to either side and is not the full width. (99,0,40) is about 107 away in space but 99 across
    // the ground, which is why it is inside a cylinder of range 100. A distance of exactly 100 is
    // outside.
    const AreaCase cases[] = {
        {"5 behind, arc 30", Vec3(-5, 0, 0), 30, -1, -1, 7, true},
        {"15 behind, arc 30", Vec3(-15, 0, 0), 30, -1, -1, 7, false},
        {"15 away at 80 degrees", Vec3(15 * c80, 15 * s80, 0), 30, -1, -1, 7, true},
        {"25 away at 80 degrees", Vec3(25 * c80, 25 * s80, 0), 30, -1, -1, 7, false},
        {"ahead inside arc 30", Vec3(300, 100, 0), 30, -1, -1, 7, true},
        {"arc 180 is no limit", Vec3(-300, 0, 0), 180, -1, -1, 7, true},
        {"arc 179.5 truncates to 179", Vec3(-300, 0, 0), 179.5f, -1, -1, 7, false},
        {"sphere: 90 up within range 100", Vec3(0, 0, 90), -1, 100, 10, 8, true},
        {"sphere: 101 away", Vec3(0, 0, 101), -1, 100, 10, 8, false},
        {"cylinder: 90 up over height 50", Vec3(0, 0, 90), -1, 100, 50, 7, false},
        {"cylinder: 99 across, 40 up", Vec3(99, 0, 40), -1, 100, 50, 7, true},
        {"cylinder: 100 across", Vec3(100, 0, 0), -1, 100, 50, 7, false},
        {"no limits at all", Vec3(-5000, 900, 700), -1, -1, -1, 7, true},
    };
    // Away from the world's origin, so an area measured from there instead of from the hit's
    // position would fail the cases.
    const Vec3 origin(1000.0f, 1000.0f, 0.0f);
    CGameObject* attacker = Fighter(kEnemyType, origin, 2);
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameObject* victim = Fighter(kPropType, origin + c.offset, 1);
        CHitInfo hit;
        hit.kind = hit_kind::kPrepared;
        hit.team = 2;
        // Aims at the case's own victim. Without it the hero, who is also of team 1 and stands in
        // the unlimited areas, could make CanHitAny true by himself.
        hit.targetId = victim->id;
        hit.position = origin;
        hit.arc = c.arc;
        hit.range = c.range;
        hit.height = c.height;
        hit.rangeShape = c.shape;
        std::vector<CGameObject*> found;
        // Collects by area alone and leaves the filter to CanHitAny, which is why both are checked
        // below.
        C(*attacker).CollectHitCandidates(hit, found);
        const bool inside = std::find(found.begin(), found.end(), victim) != found.end();
        EXPECT_EQ(inside, c.inside);
        // Candidates pass the filter as well (the attacker, a candidate of its
        // own area, fails the team test).
        EXPECT_EQ(C(*attacker).CanHitAny(hit), c.inside);
        // Destroying only marks the victim, as far as the sweep is concerned, until the flush;
        // both calls together keep it from becoming a candidate in the next case.
        w.world.manager->DestroyObject(victim->id);
        w.world.manager->FlushDeadObjects();
    }
}

// --- Applying a hit ---

TEST_F(HitTest, ApplicationRunsHookBookkeepingDamageTargetThenReaction) {
    CGameObject* attacker = Fighter(kEnemyType, Vec3(), 2);
    CGameObject* victim = Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 1);
    // Gives the victim another target first, so the log can show that the hit turns it to its
    // attacker before the reaction runs.
    C(*victim).SetTarget(hero->id);
    // Applied on the victim's component, straight past the filter and the area.
    C(*victim).ApplyHit(HitOn(*victim, attacker->id));
    const std::string a = std::to_string(attacker->id);
    const std::string v = std::to_string(victim->id);
    // The attacker hears before the victim changes; the reaction sees it all.
    EXPECT_EQ(log, (TestLog{"dealt " + a + " -> " + v + " hp 100 flags 0 kind 3",
                            "hurt " + v + " hp 90 target " + a + " kind 3"}));
    EXPECT_EQ(C(*victim).hitFlags, 1);
    EXPECT_EQ(C(*victim).lastHitKind, 3);

    // A gone attacker: no hook, but the hit lands and the target is cleared.
    log.clear();
    // The target becomes -1, not the old attacker: the hit's attacker is taken over even when
    // there is none.
    C(*victim).ApplyHit(HitOn(*victim, -1));
    EXPECT_EQ(log, (TestLog{"hurt " + v + " hp 80 target -1 kind 3"}));
}

TEST_F(HitTest, IgnoredAndUnrecordedHits) {
    CGameObject* attacker = Fighter(kEnemyType, Vec3(), 2);
    CGameObject* victim = Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 1);
    // The flag stops the application right after the attacker's hook: no damage, no flags, no new
    // target and no reaction.
    static_cast<CEnemy*>(victim)->hitIgnore = 1;
    C(*victim).ApplyHit(HitOn(*victim, attacker->id));
    EXPECT_EQ(log.size(), 1u);  // only the attacker's hook
    EXPECT_EQ(HpOf(*victim), 100.0f);
    EXPECT_EQ(C(*victim).hitFlags, 0);
    EXPECT_EQ(C(*victim).targetId, -1);

    static_cast<CEnemy*>(victim)->hitIgnore = 0;
    CHitInfo unrecorded = HitOn(*victim, attacker->id);
    // This kind takes hit points like any other, 100 to 90, but leaves the hit flags and the last
    // kind as they were.
    unrecorded.kind = hit_kind::kUnrecorded;
    C(*victim).ApplyHit(unrecorded);
    EXPECT_EQ(HpOf(*victim), 90.0f);
    EXPECT_EQ(C(*victim).hitFlags, 0);
    EXPECT_EQ(C(*victim).lastHitKind, 0);

    // Item effect 11 keeps the hero's bookkeeping too, but not its damage.
    hero->itemEffectOn[11] = 1;
    hero->itemEffectTimeLeft[11] = 1000;
    // A value no hit here carries, so an overwritten field would show.
    C(*hero).lastHitKind = 7;
    C(*hero).ApplyHit(HitOn(*hero, attacker->id));
    EXPECT_EQ(HpOf(*hero), 990.0f);
    EXPECT_EQ(C(*hero).hitFlags, 0);
    EXPECT_EQ(C(*hero).lastHitKind, 7);
}

// The filter lets a piercing hit through and the damage step then withholds the loss. The hit
// still counts as landed: HitArea returns true and the flags and the kind are recorded.
TEST_F(HitTest, AnInvulnerableEnemyTakesAPiercingHitWithoutLosingHitPoints) {
    CGameObject* attacker = Fighter(kEnemyType, Vec3(), 2);
    CGameObject* victim = Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 1);
    C(*victim).invulnerable = 1;
    CHitInfo pierce = HitOn(*victim, attacker->id);
    pierce.kind = hit_kind::kPierceGuard;
    // Asserted, since the checks below would mean nothing if the filter had refused the hit.
    ASSERT_TRUE(C(*attacker).HitArea(pierce));
    EXPECT_EQ(HpOf(*victim), 100.0f);
    EXPECT_EQ(C(*victim).hitFlags, 1);
    EXPECT_EQ(C(*victim).lastHitKind, 34);
}

struct DamageCase {
    const char* name;
    std::function<void(HitTest&, CHitInfo&)> change;
    // What ComputeDamage returns for a hit of 100 on a hero with 1000 hit points, unless the case
    // changes either.
    float expected;
};

TEST_F(HitTest, TheHerosDefencesInTheirOrder) {
    const DamageCase cases[] = {
        {"category 0: the suit alone", [](HitTest&, CHitInfo&) {}, 90.0f},
        {"skill 1 at 20 and suit 0.1", [](HitTest&, CHitInfo& h) { h.category = 1; }, 72.0f},
        {"with item effect 10 at 50",
         [](HitTest& t, CHitInfo& h) {
             // The reductions multiply, they do not add up: 100 x 0.8 x 0.5 x 0.9 = 36.
             h.category = 1;
             t.hero->itemEffectOn[10] = 1;
             t.hero->itemEffectTimeLeft[10] = 500;
             t.hero->itemEffectValue[10] = 50;
         },
         36.0f},
        {"and the arena",
         [](HitTest& t, CHitInfo& h) {
             // The arena takes a further tenth off the case above: 36 x 0.9 = 32.4.
             h.category = 1;
             t.hero->itemEffectOn[10] = 1;
             t.hero->itemEffectTimeLeft[10] = 500;
             t.hero->itemEffectValue[10] = 50;
             t.skills.arena = true;
         },
         32.4f},
        {"category 3 uses skill 2 at 50", [](HitTest&, CHitInfo& h) { h.category = 3; }, 45.0f},
        {"category 4 uses none", [](HitTest&, CHitInfo& h) { h.category = 4; }, 90.0f},
        {"doubled", [](HitTest&, CHitInfo& h) { h.doubleDamage = 1; }, 180.0f},
        {"lethal on 37.5", [](HitTest& t, CHitInfo& h) {
             // A lethal hit is worth exactly the hit points left. Neither the doubling nor the
             // suit's reduction shows in the result, which stays 37.5.
             h.lethal = 1;
             h.doubleDamage = 1;
             t.C(*t.hero).hp = 37.5f;
         }, 37.5f},
        {"negative damage", [](HitTest&, CHitInfo& h) { h.damage = -40.0f; }, 0.0f},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change the hero and the skills, so all of it is set back here. Clearing
        // itemEffectOn is enough to end the effect: its time and value stay behind and have no
        // influence.
        skills.values = {{1, 20.0f}, {2, 50.0f}};
        skills.reduction = 0.1f;
        skills.arena = false;
        hero->itemEffectOn[10] = 0;
        C(*hero).hp = 1000.0f;
        // Starts at 5, not 0, so the check can tell adding to the sum from overwriting it.
        hero->battleStats.battleDamageTaken = 5.0f;
        CHitInfo hit;
        hit.damage = 100.0f;
        c.change(*this, hit);
        // Not a pure calculation: each call on the hero adds its result to battleDamageTaken, so
        // one hit must be computed once.
        EXPECT_FLOAT_EQ(C(*hero).ComputeDamage(hit), c.expected);
        EXPECT_FLOAT_EQ(hero->battleStats.battleDamageTaken, 5.0f + c.expected);
    }
    // Other victims take no defences.
    CGameObject* enemy = Fighter(kEnemyType, Vec3(), 2);
    CHitInfo hit;
    hit.damage = 100.0f;
    hit.category = 1;
    EXPECT_FLOAT_EQ(C(*enemy).ComputeDamage(hit), 100.0f);
}

TEST_F(HitTest, ABurstHitsEveryoneAroundTheAttackerButTheVictim) {
    // Record 0: 25 damage of kind 3 on everything within 500 units.
    AddDamageInfo({0, -1, 500, 7, 0, 0, 25, 0, 3, 0, 0, 0, 0, 0});
    CGameObject* attacker = Fighter(kEnemyType, Vec3(), 2);
    CGameObject* victim = Fighter(kEnemyType, Vec3(100.0f, 0.0f, 0.0f), 1);
    // Not the hit's target, so what it loses can only come from the burst.
    CGameObject* bystander = Fighter(kEnemyType, Vec3(200.0f, 0.0f, 0.0f), 1);
    CHitInfo hit = HitOn(*victim, attacker->id);
    hit.kind = hit_kind::kBurst;
    ASSERT_TRUE(C(*attacker).HitArea(hit));
    // The victim loses the hit's own 10 and is spared the burst's 25, the bystander the reverse.
    // The attacker is inside the radius too, but of the burst's own team.
    EXPECT_EQ(HpOf(*victim), 90.0f);
    EXPECT_EQ(HpOf(*bystander), 75.0f);
    EXPECT_EQ(HpOf(*attacker), 100.0f);
    // Being spared must not leave the victim invulnerable for later hits.
    EXPECT_EQ(C(*victim).invulnerable, 0);

    // A record 0 that bursts again does not burst for ever: each object takes
    // the one burst.
    w.world.manager->DamageInfos()[0].columns[8] = hit_kind::kBurst;
    // One more round of the same sums: 90 - 10 = 80 and 75 - 25 = 50. A burst that started further
    // bursts would take more than that.
    C(*victim).ApplyHit(hit);
    EXPECT_EQ(HpOf(*victim), 80.0f);
    EXPECT_EQ(HpOf(*bystander), 50.0f);
}

TEST_F(HitTest, AReactionThatRemovesAnotherCandidateDoesNotDisturbTheSweep) {
    // Far from the hero at the origin, so the area of 100 reaches only the two victims and the log
    // holds nothing of him.
    CGameObject* attacker = Fighter(kEnemyType, Vec3(3000.0f, 0.0f, 0.0f), 2);
    CGameObject* first = Fighter(kEnemyType, Vec3(3010.0f, 0.0f, 0.0f), 1);
    CGameObject* second = Fighter(kEnemyType, Vec3(3020.0f, 0.0f, 0.0f), 1);
    CHitInfo hit = HitOn(*first, attacker->id);
    hit.position = attacker->position;
    // Opens the hit to all in range; otherwise the second could never be struck and its removal
    // would prove nothing.
    hit.singleTarget = 0;
    hit.range = 100.0f;
    // The first one hit removes the second (freed at once outside a frame).
    const int32_t secondId = second->id;
    gRemoveOnHurt = secondId;
    ASSERT_TRUE(C(*attacker).HitArea(hit));
    // The variable is global, so a value the reaction did not consume would remove an object in a
    // later case.
    gRemoveOnHurt = -1;
    // The log ends after the first victim: the removed one is neither reported as struck nor gets
    // a reaction. The sweep therefore has to look its candidates up again instead of trusting the
    // pointers it gathered.
    EXPECT_EQ(log, (TestLog{"dealt " + std::to_string(attacker->id) + " -> " +
                                std::to_string(first->id) + " hp 100 flags 0 kind 3",
                            "hurt " + std::to_string(first->id) + " hp 90 target " +
                                std::to_string(attacker->id) + " kind 3"}));
    EXPECT_EQ(w.world.manager->GetObject(secondId), nullptr);
}

// --- Preparing a hit ---

TEST_F(HitTest, TheHerosAttackWithItsBonuses) {
    MCCombatInfo& rec = Attack(12);
    rec.damage = 100;
    rec.hitKind = 5;
    rec.attackClass = 0;
    skills.attack = 1.2f;
    skills.web = 3.0f;
    // Prepares a new hit on each call, so no bonus carries over from the measurement before.
    const auto damage = [&] {
        CHitInfo hit;
        C(*hero).PrepareHit(hit, false);
        return hit.damage;
    };
    // The suit's attack factor alone: 100 x 1.2.
    EXPECT_FLOAT_EQ(damage(), 120.0f);
    // The arena multiplies on top of the suit: 100 x 1.2 x 2.5 = 300.
    skills.arena = true;
    EXPECT_FLOAT_EQ(damage(), 300.0f);
    skills.arena = false;
    // A web hit takes the suit's web factor in place of the attack factor: 100 x 3 = 300, where
    // both together would give 360.
    hero->combatInfos[0].hitKind = hit_kind::kWeb;
    EXPECT_FLOAT_EQ(damage(), 300.0f);
    hero->combatInfos[0].hitKind = 5;
    skills.attack = 1.0f;

    // Super status with skill 7 at 20, before the suit factor.
    hero->stateFlags = 0x800;
    skills.owned = {7};
    skills.values = {{7, 20.0f}};
    EXPECT_FLOAT_EQ(damage(), 120.0f);
    hero->stateFlags = 0;

    // Skill 9 at 10: full health only, from 99 % on.
    skills.owned = {9};
    skills.values = {{9, 10.0f}};
    // 990 of 1000 is exactly 99 % and still counts as full health; 980 does not.
    C(*hero).hp = 990.0f;
    EXPECT_FLOAT_EQ(damage(), 110.0f);
    C(*hero).hp = 980.0f;
    EXPECT_FLOAT_EQ(damage(), 100.0f);

    // Suit 2 doubles below 40 %, not at it.
    skills.owned.clear();
    skills.suit = 2;
    // 399 of 1000 is just under 40 % and doubles the damage, 400 does not. The comparison is
    // strict here, while the full-health one above includes its limit.
    C(*hero).hp = 399.0f;
    EXPECT_FLOAT_EQ(damage(), 200.0f);
    C(*hero).hp = 400.0f;
    EXPECT_FLOAT_EQ(damage(), 100.0f);
    skills.suit = 0;

    // Rage with skill 10 at 30: x 0.8; item effect 9 at 25: + 25 %; an
    // attack of class 1 to 3 with skill 8 at 10: + 10 %.
    C(*hero).hp = 500.0f;
    // No skill is owned at this point, so these two work by their value alone, unlike skills 7 and
    // 9, which the case marks as owned.
    skills.values = {{10, 30.0f}, {8, 10.0f}};
    hero->stateFlags = 0x2;
    EXPECT_FLOAT_EQ(damage(), 80.0f);
    hero->stateFlags = 0;
    hero->itemEffectOn[9] = 1;
    hero->itemEffectTimeLeft[9] = 100;
    hero->itemEffectValue[9] = 25;
    EXPECT_FLOAT_EQ(damage(), 125.0f);
    hero->itemEffectOn[9] = 0;
    // Class 2 gets the tenth of skill 8 and class 4 does not. The class 0 used so far did not
    // either, which is why the item effect above gave a plain 125.
    hero->combatInfos[0].attackClass = 2;
    EXPECT_FLOAT_EQ(damage(), 110.0f);
    hero->combatInfos[0].attackClass = 4;
    EXPECT_FLOAT_EQ(damage(), 100.0f);

    // Scales the finished damage without any other bonus active: 100 x 0.5.
    C(*hero).damageMultiplier = 0.5f;
    EXPECT_FLOAT_EQ(damage(), 50.0f);
}

TEST_F(HitTest, TheHerosAttackRecordFillsTheHit) {
    // The fields get values that differ from one another wherever possible, so a column copied
    // into the wrong field of the hit would show.
    MCCombatInfo& rec = Attack(31);
    rec.damage = 10;
    rec.hitKind = 7;
    rec.rangeShape = 8;
    rec.arc = 45;
    rec.height = 120;
    rec.range = 350;
    rec.singleTarget = 0;
    rec.reactionCode = 2;
    rec.hurtDistance = 90;
    // Arrives in the hit as reactionValueB.
    rec.approachDistance = 33;
    rec.soundClass = 6;
    rec.reactionFactor = 7;
    skills.reaction = 1.5f;
    hero->position = Vec3(5.0f, 6.0f, 7.0f);
    // Neither level nor of length 1, to show that the hit's direction is flattened to the ground
    // and normalised: (0,2,1) becomes (0,1,0).
    hero->forward = Vec3(0.0f, 2.0f, 1.0f);
    C(*hero).team = 1;
    // No object has this id. It is copied into the hit as it is, and whether the target exists is
    // left to later steps.
    C(*hero).targetId = 444;
    // Item effect 0 marks the hit as double. The doubling itself happens when the victim computes
    // its damage.
    hero->itemEffectOn[0] = 1;
    hero->itemEffectTimeLeft[0] = 100;
    CHitInfo hit;
    C(*hero).PrepareHit(hit, true);
    EXPECT_EQ(hit.kind, 7);
    EXPECT_EQ(hit.rangeShape, 8);
    EXPECT_EQ(hit.arc, 45.0f);
    EXPECT_EQ(hit.height, 120.0f);
    EXPECT_EQ(hit.range, 350.0f);
    EXPECT_EQ(hit.singleTarget, 0);
    EXPECT_EQ(hit.reactionCode, 2);
    EXPECT_EQ(hit.hurtDistance, 90.0f);
    EXPECT_EQ(hit.reactionValueB, 33.0f);
    EXPECT_EQ(hit.attackId, 31);
    EXPECT_EQ(hit.soundClass, 6);
    EXPECT_EQ(hit.reactionAmount, 10);  // 7 x 1.5 = 10.5, truncated
    EXPECT_EQ(hit.targetId, 444);
    EXPECT_EQ(hit.team, 1);
    EXPECT_EQ(hit.attackerId, hero->id);
    EXPECT_EQ(hit.doubleDamage, 1);
    EXPECT_EQ(FormatVec(hit.position), "(5,6,7)");
    EXPECT_EQ(FormatVec(hit.direction), "(0,1,0)");

    // Without an attack in progress: the switch's kind and no damage.
    hero->currentCombatInfoId = -1;
    CHitInfo idle;
    C(*hero).PrepareHit(idle, false);
    EXPECT_EQ(idle.kind, hit_kind::kPrepared);
    EXPECT_EQ(idle.damage, 0.0f);
    EXPECT_EQ(idle.attackId, -1);
}

TEST_F(HitTest, EnemiesBossesAndOtherOwnersFillTheirOwnHits) {
    auto* enemy = static_cast<CEnemy*>(Fighter(kEnemyType, Vec3(), 2));
    // By index: 0 arc, 1 height, 5 range, 6 category, 7 the fallback kind and 9 the reaction code.
    // Columns 2, 3 and 4 serve the scripted attack below as its reach, kind and damage.
    enemy->hitColumns = {15, 80, 222, 9, 60, 400, 3, 12, 1, 4};
    // The ordinary hit's damage comes from here and not from a column.
    enemy->SetAttackPower(25);
    C(*enemy).SetTarget(hero->id);
    CHitInfo hit;
    C(*enemy).PrepareHit(hit, true);
    EXPECT_EQ(hit.kind, 12);  // no current attack kind: the fallback
    EXPECT_EQ(hit.damage, 25.0f);
    EXPECT_EQ(hit.singleTarget, 0);
    EXPECT_EQ(hit.arc, 15.0f);
    EXPECT_EQ(hit.height, 80.0f);
    EXPECT_EQ(hit.range, 400.0f);
    EXPECT_EQ(hit.category, 3);
    EXPECT_EQ(hit.reactionCode, 4);
    EXPECT_EQ(hit.targetId, hero->id);

    // Switches to the scripted columns: the one reach of 222 serves as both height and range, the
    // arc becomes a full 360, and the hit is for a single target.
    enemy->attackFlags = CEnemy::kScriptedAttack;
    CHitInfo scripted;
    C(*enemy).PrepareHit(scripted, true);
    EXPECT_EQ(scripted.kind, 9);
    EXPECT_EQ(scripted.damage, 60.0f);
    EXPECT_EQ(scripted.arc, 360.0f);
    EXPECT_EQ(scripted.height, 222.0f);
    EXPECT_EQ(scripted.range, 222.0f);
    EXPECT_EQ(scripted.singleTarget, 1);

    // A boss's hit is filled by its own FillHit, which here sets only the damage, so the target
    // stays at -1.
    CGameObject* boss = Fighter(kBossType, Vec3(), 2);
    CHitInfo bossHit;
    C(*boss).PrepareHit(bossHit, true);
    EXPECT_EQ(bossHit.damage, 77.0f);
    EXPECT_EQ(bossHit.targetId, -1);

    // Any other owner uses defaults nothing sets: a hit of kind 0.
    CGameObject* prop = Fighter(kPropType, Vec3(), 2);
    CHitInfo propHit;
    C(*prop).PrepareHit(propHit, true);
    // The filter refuses kind 0, so such an owner can attack but never land anything, as the last
    // check shows.
    EXPECT_EQ(propHit.kind, 0);
    EXPECT_EQ(propHit.hurtDistance, 250.0f);
    EXPECT_EQ(propHit.reactionValueB, 250.0f);
    EXPECT_FALSE(C(*prop).Attack());
}

// The whole strike, from the enemy's own hit to the hero's hit points: the
// damage is the enemy's attack power, never the unused damage field.
TEST_F(HitTest, AnEnemysStrikeTakesItsAttackPowerFromTheHero) {
    // Stands 50 behind the origin and faces +x, so the hero is straight ahead and well inside the
    // range of 400.
    auto* enemy = static_cast<CEnemy*>(Fighter(kEnemyType, Vec3(-50.0f, 0.0f, 0.0f), 2));
    // Arc 360, height 200, range 400 and kind 3. Category 4 uses none of the hero's defence
    // skills, which keeps the sum plain.
    enemy->hitColumns = {360, 200, 0, 0, 0, 400, 4, 3, 0, 0};
    // A decoy: if this field were used, the hero would be left with 995 and not 960.
    enemy->attackDamage = 5;
    C(*enemy).SetTarget(hero->id);
    enemy->SetAttackPower(40);
    EXPECT_TRUE(C(*enemy).Attack());
    EXPECT_FLOAT_EQ(HpOf(*hero), 960.0f);
    // Without a power (no override, no enemy record) the strike lands but
    // takes nothing.
    enemy->SetAttackPower(0);
    // Still true: whether a strike lands is decided by the filter and the area, not by the damage
    // it does.
    EXPECT_TRUE(C(*enemy).Attack());
    EXPECT_FLOAT_EQ(HpOf(*hero), 960.0f);
}

TEST_F(HitTest, DamageInfoHits) {
    // Columns: -, height, arc and range, shape, sound, category, damage,
    // reaction, kind, hurt distance, id, single, lethal, reaction amount.
    AddDamageInfo({0, 50, 90, 7, 3, 1, 100, 5, 29, 60, 4, 1, 0, 9});
    AddDamageInfo({0, 50, 200, 8, 3, 1, 100, 5, 3, 60, 6, 0, 1, 0});
    // All the bonuses are on from the start, so the enemy's plain 100 below shows that they belong
    // to the hero.
    skills.attack = 1.5f;
    skills.web = 2.0f;
    skills.reaction = 0.5f;
    skills.arena = true;
    CGameObject* enemy = Fighter(kEnemyType, Vec3(), 2);
    CHitInfo plain;
    C(*enemy).PrepareDamageInfoHit(4, plain);
    EXPECT_EQ(plain.arc, 90.0f);
    EXPECT_EQ(plain.range, 90.0f);
    EXPECT_EQ(plain.height, 50.0f);
    EXPECT_EQ(plain.kind, 29);
    EXPECT_EQ(plain.damage, 100.0f);  // no hero bonuses
    // 9 x 0.5 = 4.5, truncated to 4.
    EXPECT_EQ(plain.reactionAmount, 4);  // the suit's factor whatever the owner
    EXPECT_EQ(plain.attackId, -1);

    CHitInfo unknown;
    // No record has id 99. The arc of 90 identifies the first record, since the second one has
    // 200.
    C(*enemy).PrepareDamageInfoHit(99, unknown);
    EXPECT_EQ(unknown.arc, 90.0f);  // the first record

    // The hero's: web factor for kind 29, never the arena's 2.5 nor the
    // damage multiplier.
    Attack(3);
    // Would triple the damage if it were applied; the results below stay at 200 and 150.
    C(*hero).damageMultiplier = 3.0f;
    CHitInfo web;
    C(*hero).PrepareDamageInfoHit(4, web);
    // Kind 29 takes the web factor: 100 x 2. The other record is of kind 3 and takes the attack
    // factor: 100 x 1.5 = 150.
    EXPECT_FLOAT_EQ(web.damage, 200.0f);
    EXPECT_EQ(web.attackId, 3);
    CHitInfo other;
    C(*hero).PrepareDamageInfoHit(6, other);
    EXPECT_FLOAT_EQ(other.damage, 150.0f);
    EXPECT_EQ(other.lethal, 1);
    EXPECT_EQ(other.rangeShape, 8);

    // With no first record to fall back to, the hit keeps its defaults. Its kind of 0 then makes
    // the filter refuse it.
    w.world.manager->DamageInfos().clear();
    CHitInfo none;
    C(*hero).PrepareDamageInfoHit(4, none);
    EXPECT_EQ(none.kind, 0);
}

// --- The hero's hooks ---

TEST_F(HitTest, TheHerosHitsCreditComboAndGauge) {
    CGameObject* enemy = Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 2);
    MCCombatInfo& ball = Attack(78);
    ball.comboHits = 3;
    ball.superEnergy = 40;
    MCCombatInfo guardBreaker;
    guardBreaker.combatId = 5;
    guardBreaker.comboHits = 2;
    guardBreaker.superEnergy = 10;
    guardBreaker.breaksGuard = 1;
    // May move the records, so the reference to the first one is not used past this line.
    hero->combatInfos.push_back(guardBreaker);
    CHitInfo hit = HitOn(*enemy, hero->id);
    hit.attackId = 78;

    // In super status the same attack credits 7 hits and shows the number 15, where the normal
    // status gives 3 and 3.
    hero->stateFlags = 0x800;
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added, std::vector<int32_t>{7});
    EXPECT_EQ(hud.combo.numbers, std::vector<int32_t>{15});
    hero->stateFlags = 0;
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added, (std::vector<int32_t>{7, 3}));
    EXPECT_EQ(hud.combo.numbers, (std::vector<int32_t>{15, 3}));
    // Two hits of 40: the gauge is filled in super status as well.
    EXPECT_EQ(hud.superGauge.energy, 80);

    // A guard break with skill 12 owned credits exactly 10.
    static_cast<CEnemy*>(enemy)->guardFlags = 0x40;
    skills.owned = {12};
    hit.attackId = 5;
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added.back(), 10);
    EXPECT_EQ(hud.combo.numbers.back(), 10);
    skills.owned.clear();
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added.back(), 2);

    // Web hits of other attacks credit nothing.
    const size_t credits = hud.combo.added.size();
    hit.kind = hit_kind::kWeb;
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added.size(), credits);
    // The two guard-breaking hits brought 80 to 100, and the web hit added nothing.
    EXPECT_EQ(hud.superGauge.energy, 100);

    // The hook enters the enemy's id on a hit, whatever its health: this one still has all its hit
    // points. Repeated hits leave a single entry.
    EXPECT_EQ(hero->defeatedEnemyIds, std::set<int32_t>{enemy->id});
    EXPECT_TRUE(hero->hitLanded);
    EXPECT_EQ(hero->lastHitAttackId, 5);

    // Hits of others, of no attack, or without a victim are ignored.
    hero->hitLanded = false;
    hit.attackId = -1;
    hero->OnHitDealt(hit, enemy);
    hit.attackId = 5;
    hero->OnHitDealt(hit, nullptr);
    hit.attackerId = enemy->id;
    hero->OnHitDealt(hit, enemy);
    EXPECT_FALSE(hero->hitLanded);

    // An unknown attack takes the first record (the web ball's 3 hits); an
    // empty table does nothing.
    hit.attackerId = hero->id;
    hit.kind = hit_kind::kPrepared;
    hit.attackId = 999;
    hero->OnHitDealt(hit, enemy);
    EXPECT_EQ(hud.combo.added.back(), 3);
    hero->hitLanded = false;
    hero->combatInfos.clear();
    hero->OnHitDealt(hit, enemy);
    EXPECT_FALSE(hero->hitLanded);
}

TEST_F(HitTest, CameraAndImpactSoundFollowTheAttackAndTheVictimsMaterial) {
    // Unguarded to begin with, so the first hit uses the record's own shake although the attack
    // can break a guard.
    auto* enemy = static_cast<CEnemy*>(Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 2));
    MCCombatInfo& rec = Attack(5);
    rec.shakeOnHit = 1;
    rec.shakeTimeMs = 300;
    rec.shakeStrength1 = 11;
    rec.shakeStrength2 = 12;
    rec.breaksGuard = 1;
    // Settings by key: 41 to 43 are the time and the two strengths of the guard-break shake, 44 is
    // how long the time scale lasts in milliseconds and 45 is its percentage.
    for (auto [key, value] : {std::pair{41, 500}, {42, 21}, {43, 22}, {44, 800}, {45, 30}}) {
        AddNumber(key, value);
    }
    std::vector<std::pair<int32_t, int32_t>> scales;
    // A static can be used in a lambda without being captured, so the hook below gets by with no
    // captures and still reaches this case's list.
    static std::vector<std::pair<int32_t, int32_t>>* sScales = nullptr;
    sScales = &scales;
    w.world.manager->Services().setGlobalTimeScale = [](int32_t percent, int32_t ms) {
        sScales->emplace_back(percent, ms);
    };
    CHitInfo hit = HitOn(*enemy, hero->id);
    hit.attackId = 5;
    hit.soundClass = 6;
    hero->OnHitDealt(hit, enemy);
    // From here on each hit breaks a guard: the shake of 500 replaces the record's 300, and time
    // slows to 30 % for 800 ms.
    enemy->guardFlags = 0x04;
    enemy->hitMaterial = 1;
    hit.soundClass = 4;
    hero->OnHitDealt(hit, enemy);
    // Neither this material nor, below, sound class 9 on material 0 has an impact sound, so those
    // two hits leave only their shake in the log.
    enemy->hitMaterial = 2;
    hero->OnHitDealt(hit, enemy);
    enemy->hitMaterial = 0;
    hit.soundClass = 9;
    hero->OnHitDealt(hit, enemy);
    // The hook writes to a local list, so it must not outlive the case.
    w.world.manager->Services().setGlobalTimeScale = nullptr;

    TestLog shakesAndSounds;
    for (const std::string& line : w.world.log) {
        // A search limited to position 0 tests for a prefix. The other lines the world logged are
        // left out, and the order of shakes and sounds is kept.
        if (line.rfind("camera.Shake", 0) == 0 || line.rfind("sound.Play", 0) == 0) {
            shakesAndSounds.push_back(line);
        }
    }
    EXPECT_EQ(shakesAndSounds,
              (TestLog{"camera.Shake 300 11 12", "sound.Play ev_sfx_mc_kick_med at (0,0,0) event '' 1 1",
                       "camera.Shake 500 21 22",
                       "sound.Play ev_sfx_mc_punch_metal_super at (0,0,0) event '' 1 1",
                       "camera.Shake 500 21 22", "camera.Shake 500 21 22"}));
    EXPECT_EQ(scales, (std::vector<std::pair<int32_t, int32_t>>{{30, 800}, {30, 800}, {30, 800}}));
}

TEST_F(HitTest, HurtEffectColumnsByKind) {
    // The rows of the effect table go by class name while the search goes by type id; this entry
    // joins the two.
    w.world.manager->Library().names["Thug"] = kEnemyType;
    // A row of another class placed first: if the search took the first row without comparing, its
    // text would turn up below.
    MCHurtEnemyEffect other;
    other.className = "Nobody";
    other.effects.fill("xxother");
    hero->hurtEnemyEffects.push_back(other);
    MCHurtEnemyEffect thug;
    thug.className = "Thug";
    for (size_t i = 0; i < MCHurtEnemyEffect::kEffectCount; ++i) {
        // Each text names its own column, counted from 1, so a result tells directly which column
        // was chosen.
        thug.effects[i] = "c" + std::to_string(i + 1);
    }
    thug.effects[7] = "";  // column 8, kind 58
    hero->hurtEnemyEffects.push_back(thug);
    const std::pair<int32_t, const char*> selected[] = {
        {0, "c29"}, {3, "c31"}, {9, "c46"}, {24, "c9"}, {29, "c47"}, {32, "c45"}, {40, "c1"},
        {47, "c34"}, {56, "c43"}};
    for (auto [kind, text] : selected) {
        const std::string* found = hero->FindHurtEnemyEffect(kEnemyType, kind);
        ASSERT_NE(found, nullptr) << kind;
        EXPECT_EQ(*found, text) << kind;
    }
    // Kinds without a column, including values below and above the range, give null. Kind 58 has a
    // column, but its text is empty, which counts as none.
    for (int32_t kind : {-1, 1, 2, 11, 26, 27, 28, 33, 36, 39, 57, 58, 59, 1000}) {
        EXPECT_EQ(hero->FindHurtEnemyEffect(kEnemyType, kind), nullptr) << kind;
    }
    // A known type without a row of its own gives null; it does not fall back to another class's
    // row.
    EXPECT_EQ(hero->FindHurtEnemyEffect(kPropType, 0), nullptr);
}

TEST_F(HitTest, TheHitEffectsSuffixes) {
    w.world.manager->Library().names["Thug"] = kEnemyType;
    MCHurtEnemyEffect thug;
    thug.className = "Thug";
    // Entries are separated by bars and empty ones are dropped, which leaves three: belly, head
    // and the lone E. The pick wraps around them, so 3 selects the belly again, and the leading
    // two characters are cut off.
    thug.effects[28] = "E_f-belly-spark|E_f-head-spark||E";  // kind 0
    hero->hurtEnemyEffects.push_back(thug);
    // Ends the plain and the super names, but not those of the shield and the guard break.
    w.world.player.suitSuffix = "_suit3";
    auto* enemy = static_cast<CEnemy*>(Fighter(kEnemyType, Vec3(10.0f, 0.0f, 0.0f), 2));
    MCCombatInfo rec;
    rec.hitKind = 0;
    CHitInfo hit;
    hit.attackId = 4;
    struct SuffixCase {
        const char* name;
        bool shield;
        bool guardBreak;
        bool super;
        uint32_t pick;
        const char* effect;
    };
    const SuffixCase cases[] = {
        {"plain", false, false, false, 0, "f-belly-spark_suit3"},
        {"second entry", false, false, false, 1, "f-head-spark_suit3"},
        {"super status", false, false, true, 3, "f-belly-spark_super_status_suit3"},
        {"guard break over super", false, true, true, 0, "f-belly-spark_break_attack"},
        {"shield over guard break", true, true, true, 0, "f-belly-spark_shield"},
        {"a name shorter than its prefix", false, false, false, 2, ""},
    };
    for (const SuffixCase& c : cases) {
        SCOPED_TRACE(c.name);
        enemy->shieldOn = c.shield ? 1 : 0;
        hero->stateFlags = c.super ? 0x800 : 0;
        // The shield wins over the guard break and that over the super status, so at most one of
        // these suffixes is added.
        EXPECT_EQ(hero->ComposeHitEffect(hit, rec, *enemy, c.guardBreak, c.pick), c.effect);
    }
    // The web ball has one fixed effect: pick 2 would otherwise give an empty name. Only the
    // suit's suffix is still added.
    hit.attackId = 78;
    EXPECT_EQ(hero->ComposeHitEffect(hit, rec, *enemy, false, 2),
              "E_f-dummy_hurtpoint_belly-spark-ground_fight_hold_web_weball_hit_suit3");
    // The kind is taken from the attack's record. Kind 1 has no column, and this empties the
    // result even for the web ball, so the table is consulted first.
    rec.hitKind = 1;
    EXPECT_EQ(hero->ComposeHitEffect(hit, rec, *enemy, false, 0), "");
}

TEST_F(HitTest, AHurtHeroHidesItsComboFlashesAndTurns) {
    CGameObject* enemy = Fighter(kEnemyType, Vec3(0.0f, 300.0f, 0.0f), 2);
    hud.combo.visible = true;
    hud.superGauge.visible = true;
    // The same button the hero finds by index; it is put in its shuttered state to show that a
    // hurt releases and shows it again.
    CControlBtn* counter = hero->GetHudControlButton(16);
    ASSERT_NE(counter, nullptr);
    counter->shutter = 1;
    CHitInfo hit = HitOn(*hero, enemy->id);
    hit.kind = hit_kind::kElectric;
    hit.reactionCode = 2;
    // Two bits are set so the result of 2 shows that the reaction clears only the lowest one.
    C(*hero).hitFlags = 3;
    hero->OnHurt(hit);
    EXPECT_FALSE(hud.combo.visible);
    EXPECT_FALSE(hud.superGauge.visible);
    // The only widget shown is 2, the flash.
    EXPECT_EQ(hud.shown, std::vector<int32_t>{2});
    EXPECT_EQ(counter->shutter, 0);
    EXPECT_EQ(counter->shownCount, 1);
    // The enemy stands on the +y side, and the hero, who faced +x, now has his facing target
    // there.
    EXPECT_EQ(FormatVec(hero->GetFacingTarget()), "(0,1,0)");
    EXPECT_NE(hero->stateFlags & 0x400, 0u);
    EXPECT_NE(hero->stateFlags & 0x1, 0u);  // the hurt entered combat
    EXPECT_EQ(C(*hero).hitFlags, 2);
    TestLog sounds;
    for (const std::string& line : w.world.log) {
        if (line.rfind("sound.Play", 0) == 0) {
            sounds.push_back(line);
        }
    }
    EXPECT_EQ(sounds, (TestLog{"sound.Play ev_enemy_punch_impact at (0,0,0) event '' 1 1",
                               "sound.Play EV_VO_DURUDUVER_HURT_ONELINER at (0,0,0) event '' 1 1",
                               "sound.Play EV_VO_DURUDUVER_HURT at (0,0,0) event '' 1 1"}));
}

TEST_F(HitTest, AHurtEntersCombatOnlyWhereFightingIsAllowed) {
    CGameObject* enemy = Fighter(kEnemyType, Vec3(0.0f, 300.0f, 0.0f), 2);
    // Every ability but bit 0x400. Without that bit the hurt does not enter combat; the same hurt
    // with all bits set does.
    hero->abilityMask = ~0x400u;
    hero->OnHurt(HitOn(*hero, enemy->id));
    EXPECT_EQ(hero->stateFlags & 0x1, 0u);
    hero->abilityMask = 0xFFFFFFFFu;
    hero->OnHurt(HitOn(*hero, enemy->id));
    EXPECT_NE(hero->stateFlags & 0x1, 0u);
}

struct TurnCase {
    const char* name;
    int32_t kind;
    bool attackerGone;
    bool hold;
    // The facing target after the hurt, with the hero starting each case toward +x.
    const char* facing;
    size_t sounds;
};

TEST_F(HitTest, WhenTheHurtHeroTurns) {
    const TurnCase cases[] = {
        {"toward the attacker", 3, false, false, "(-1,0,0)", 3},
        {"kind 38 does not turn", 38, false, false, "(1,0,0)", 3},
        {"kind 0 does not turn", 0, false, false, "(1,0,0)", 3},
        {"a gone attacker: against its facing", 3, true, false, "(0,-1,0)", 3},
        {"held by a script: no turn, no voice", 3, false, true, "(1,0,0)", 1},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A turn outlasts its case, so the facing is set back each time.
        hero->SetOrientation(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 0);
        hero->scriptHold = c.hold ? 1 : 0;
        CGameObject* enemy = Fighter(kEnemyType, Vec3(-300.0f, 0.0f, 0.0f), 2);
        CHitInfo hit = HitOn(*hero, enemy->id);
        hit.kind = c.kind;
        // Counts only when the attacker is gone: the hero then turns against it, to (0,-1,0). In
        // the other cases it must leave no trace.
        hit.direction = Vec3(0.0f, 1.0f, 0.0f);
        // The hit is built before the attacker is destroyed, so it carries the id of an object
        // that can no longer be found.
        if (c.attackerGone) {
            w.world.manager->DestroyObject(enemy->id);
            w.world.manager->FlushDeadObjects();
        }
        // Leaves only the sounds of the hurt itself to be counted.
        w.world.log.clear();
        hero->OnHurt(hit);
        EXPECT_EQ(FormatVec(hero->GetFacingTarget()), c.facing);
        // The impact and two voice lines make 3. A hero held by a script keeps the impact and
        // stays silent, which makes 1.
        EXPECT_EQ(std::count_if(w.world.log.begin(), w.world.log.end(),
                                [](const std::string& l) { return l.rfind("sound.Play", 0) == 0; }),
                  static_cast<long>(c.sounds));
    }
}

// --- The target dummy ---

TEST_F(HitTest, TheDummyLosesItsGuardAndStrikesBack) {
    // The dummy's blow comes from the second record, the one with 40 damage. This first one has 0
    // damage, so a blow prepared from it would leave the hero's hit points unchanged.
    AddDamageInfo({10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    AddDamageInfo({0, 200, 250, 7, 1, 1, 40, 0, 3, 100, 12, 1, 0, 0});
    auto* dummy = static_cast<CTargetDummy*>(Fighter(CTargetDummy::kTypeId,
                                                     Vec3(100.0f, 0.0f, 0.0f), 2, 1000.0f));
    EXPECT_NE(dummy->guardFlags & CEnemy::kGuardBits, 0);
    MCCombatInfo& punch = Attack(1);
    punch.damage = 50;
    punch.hitKind = 3;
    punch.range = 200;
    punch.arc = 90;
    punch.height = 100;
    // An area attack, so the hero needs no target; the dummy is 100 ahead of him, inside the range
    // of 200.
    punch.singleTarget = 0;
    hero->forward = Vec3(1.0f, 0.0f, 0.0f);
    // Nothing has struck the dummy yet: it stands still.
    dummy->Update(3000);
    EXPECT_EQ(HpOf(*hero), 1000.0f);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(C(*hero).Attack());
    }
    // Three hits of 50 take full effect from 1000, although the dummy began with its guard up.
    EXPECT_EQ(HpOf(*dummy), 850.0f);
    EXPECT_EQ(dummy->guardFlags, 0);
    // Being struck gives the dummy its target, which is what starts its clock.
    EXPECT_EQ(C(*dummy).targetId, hero->id);
    // The blow falls 2500 ms after the dummy has a target: 2499 is not enough and one more is. The
    // 3000 ms that passed before it was struck count for nothing.
    dummy->Update(2499);
    EXPECT_EQ(HpOf(*hero), 1000.0f);
    dummy->Update(1);
    EXPECT_EQ(HpOf(*hero), 960.0f);
    EXPECT_EQ(dummy->blowsDealt, 1);
    // The hero's target follows whoever struck him last.
    EXPECT_EQ(C(*hero).targetId, dummy->id);
}

// Each blow is announced for its wind-up: first to a swipe in any direction
// (with the HUD's swipe area shown), then to the counter button (the area
// hidden), and so on; a counter breaks the blow off, and the wind-up closes
// when the blow lands or the dummy falls.
TEST_F(HitTest, TheDummyAnnouncesItsBlowsAndACounterBreaksOneOff) {
    AddDamageInfo({10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    AddDamageInfo({0, 200, 250, 7, 1, 1, 40, 0, 3, 100, 12, 1, 0, 0});
    auto* dummy = static_cast<CTargetDummy*>(Fighter(CTargetDummy::kTypeId,
                                                     Vec3(100.0f, 0.0f, 0.0f), 2, 1000.0f));
    // Gives the dummy its target directly, so its time starts without the hero's having to strike
    // it.
    C(*dummy).SetTarget(hero);
    CControlBtn* area = w.hud.controls.GetControl(4);
    ASSERT_NE(area, nullptr);
    // Hidden by hand, so that showing it can only be the dummy's doing.
    area->shown = 0;
    const uint64_t open = enemy_state::kCounterOpen | enemy_state::kSwipeOpen;
    struct Step {
        // Time added by this step, not the total; the expected values are those after it.
        int32_t ms;
        uint64_t flags;
        int32_t direction;
        uint8_t shown;
        float heroHp;
    };
    // The wind-up opens at 1800 and the blow falls at 2500. Direction 5 stands for a swipe any way
    // and 4 for none asked. The swipe area stays shown after the blow and is hidden only when the
    // next wind-up asks for the button.
    const Step steps[] = {
        {1799, 0, 4, 0, 1000.0f},                               // not yet
        {1, enemy_state::kSwipeOpen, 5, 1, 1000.0f},            // 700 before the blow
        {700, 0, 4, 1, 960.0f},                                 // the blow lands
        {1800, enemy_state::kCounterOpen, 4, 0, 960.0f},        // the next, to the button
    };
    for (const Step& step : steps) {
        dummy->Update(step.ms);
        EXPECT_EQ(dummy->stateFlags & open, step.flags) << step.ms;
        EXPECT_EQ(dummy->attackDirection, step.direction) << step.ms;
        EXPECT_EQ(area->shown, step.shown) << step.ms;
        EXPECT_EQ(HpOf(*hero), step.heroHp) << step.ms;
    }
    // Countered: the wind-up closes and starts over; no blow at its time.
    dummy->ShowFailedAttackEffect();
    EXPECT_EQ(dummy->stateFlags & open, 0u);
    EXPECT_EQ(dummy->blowsBroken, 1);
    // Exactly the time at which the blow would have fallen had it not been broken off.
    dummy->Update(700);
    EXPECT_EQ(HpOf(*hero), 960.0f);
    EXPECT_EQ(dummy->blowsDealt, 1);
    // A fallen dummy's wind-up closes.
    dummy->Update(1100);
    // 700 + 1100 = 1800 ms since the counter, so a new wind-up opens. It asks for a swipe again:
    // the broken blow took its turn in the alternation.
    EXPECT_EQ(dummy->stateFlags & open, enemy_state::kSwipeOpen);
    // Set directly, without a hit, so the next update has to notice the fall by itself.
    C(*dummy).hp = 0.0f;
    dummy->Update(16);
    EXPECT_EQ(dummy->stateFlags & open, 0u);
    EXPECT_FALSE(dummy->attackPromptShown);
}

}  // namespace
