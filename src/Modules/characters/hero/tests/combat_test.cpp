// The combat component: hit points with their floors and HUD bar, regeneration,
// the hero's maximum following skills, suit and arena, targets and the
// formation walk, and the slots the component factory fills.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "combat.h"
#include "game_object.h"
#include "mem_stream.h"
#include "object_component_factory.h"
#include "object_manager.h"

namespace {

// An object that answers as the hero.
class HeroObject : public CGameObject {
public:
    // Apart from its type id, this differs from the plain objects of the tests in IsPlayer alone,
    // so the hero-only behaviour below hangs on that answer.
    HeroObject() : CGameObject(20000) {}
    bool IsPlayer() const override { return true; }
};

// The HUD with its hit-point bar; records every percentage it is given.
class RecordingBar : public CHudBar {
public:
    void SetPercent(int32_t percent, int32_t newFullLength) override {
        calls.push_back(percent);
        // The call is passed on to the base so that the bar's own state still changes while the
        // percentages are recorded.
        CHudBar::SetPercent(percent, newFullLength);
    }
    std::vector<int32_t> calls;
};

class CombatRecordingHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t) const override { return false; }
    void ShowWidget(int32_t, int32_t) override {}
    CHudBar* GetHitPointBar() override { return &bar; }
    RecordingBar bar;
};

// Index 11 is the one skill this answers for. The defaults are neutral: not owned, value 0, factor
// 1 and no arena, so tests that set nothing here get no bonus.
class FixedSkills : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t index) const override { return owned && index == 11; }
    // The value is returned whether or not the skill is owned, so the component has to ask about
    // ownership separately.
    float GetSkillValue(int32_t index) const override { return index == 11 ? value : 0.0f; }
    float SuitHitPointFactor() const override { return suitFactor; }
    bool IsArenaEventActive() const override { return arena; }
    bool owned = false;
    float value = 0.0f;
    float suitFactor = 1.0f;
    bool arena = false;
};

// A formation whose token holders the test chooses; counts its walks.
class ListedFormation : public IBattleForm {
public:
    void GetAttackers(std::vector<CGameObject*>& out) const override {
        ++walks;
        // Attackers are appended and whatever the caller's vector already holds is kept.
        out.insert(out.end(), attackers.begin(), attackers.end());
    }
    std::vector<CGameObject*> attackers;
    // Mutable because GetAttackers is const and still has to count.
    mutable int32_t walks = 0;
};

// The record's bytes as an instance stream carries them: four little-endian
// int32 (maximum hit points, team, group, alert radius) and one byte.
std::vector<uint8_t> CombatRecordBytes(int32_t maxHp, int32_t team, int32_t group, int32_t radius,
                                       int8_t hittable) {
    std::vector<uint8_t> out;
    for (int32_t value : {maxHp, team, group, radius}) {
        // The cast to unsigned comes before the shifts so that negative values split predictably:
        // a group of -1 becomes four bytes of 0xFF.
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            // The cast keeps the low eight bits of each shift, lowest byte first, so 75 is written
            // as 4B 00 00 00.
            out.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
    out.push_back(static_cast<uint8_t>(hittable));
    return out;
}

class CombatTest : public ::testing::Test {
protected:
    CombatTest() {
        // Any type id yields a plain CGameObject, so ids such as 12345 in the tests need no class
        // of their own.
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            return std::make_unique<CGameObject>(typeId);
        });
        manager.Services().hud = &hud;
        manager.Services().combatSkills = &skills;
        // The class record in the order of the stream: maximum 200, team 1, group 3, alert radius
        // 500. The flag makes its object a valid player target.
        record.values = {200, 1, 3, 500};
        record.flag = true;
    }

    // A component on `owner` with `hp` of `maxHp`.
    static CCharacterCombat& Give(CGameObject& owner, const CCombatRecord& classRecord, float hp) {
        auto combat = std::make_unique<CCharacterCombat>(&owner, &classRecord);
        // With no stream the component takes the class record and starts at full hit points, so hp
        // can be set only after this call. The record must outlive the component, which keeps a
        // pointer to it.
        combat->ReadRecord(nullptr);
        combat->hp = hp;
        // Taken before the move. Moving the unique_ptr hands over ownership but leaves the
        // component where it is, so the reference stays valid while the owner keeps it.
        CCharacterCombat& out = *combat;
        owner.combat = std::move(combat);
        return out;
    }

    CGameObjectManager manager;
    CombatRecordingHud hud;
    FixedSkills skills;
    CCombatRecord record;
};

TEST_F(CombatTest, AddHpKeepsTheBoundsFloorsAndInvulnerability) {
    struct Row {
        const char* name;
        float maxHp, hp, amount;
        uint8_t invulnerable;
        int32_t minHpPercent, minHp;
        float expectHp, expectPrevHp;
        int32_t expectBar;  // -1: no bar call
    };
    // The bar is set before the floors apply. In the 30 percent row 100 - 80 leaves 20, the bar
    // shows 20 of 200 as 10, and only then does the floor lift hp to 60. In the rounding row 0.5
    // of 300 is about 0.17 percent and shows as 1. A floor above the maximum is ignored, so the
    // last row stays at 0 despite a minimum of 5.
    const Row rows[] = {
        {"invulnerable blocks damage, prevHp too", 200, 100, -50, 1, 0, 0, 100, 7, -1},
        {"invulnerable still heals", 200, 100, 50, 1, 0, 0, 150, 100, 75},
        {"damage stops at 0", 200, 200, -1000, 0, 0, 0, 0, 200, 0},
        {"healing stops at the maximum", 200, 100, 1000, 0, 0, 0, 200, 100, 100},
        {"percent floor lifts after the bar", 200, 100, -80, 0, 30, 0, 60, 100, 10},
        {"percent floor above 100 ignored", 200, 100, -80, 0, 150, 0, 20, 100, 10},
        {"absolute floor above maxHp ignored", 200, 100, -90, 0, 0, 500, 10, 100, 5},
        {"absolute floor", 200, 100, -90, 0, 0, 50, 50, 100, 5},
        {"bar rounds up", 300, 300, -299.5f, 0, 0, 0, 0.5f, 300, 1},
        {"maxHp 0 shows 0 percent", 0, 0, -10, 0, 30, 0, 0, 0, 0},
        {"maxHp 0 healing stays 0", 0, 0, 10, 0, 30, 5, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeroObject hero;
        CCharacterCombat& combat = Give(hero, record, row.hp);
        // Set after Give, because reading the record has just put 200 here.
        combat.maxHp = row.maxHp;
        // No row starts with 7 hit points, so a 7 left afterwards proves that blocked damage
        // returned before the previous value was saved.
        combat.prevHp = 7;
        combat.invulnerable = row.invulnerable;
        combat.minHpPercent = row.minHpPercent;
        combat.minHp = row.minHp;
        // Cleared after the set-up so that the check for exactly one call counts AddHp's alone.
        hud.bar.calls.clear();
        combat.AddHp(row.amount);
        EXPECT_FLOAT_EQ(combat.hp, row.expectHp);
        EXPECT_FALSE(std::isnan(combat.hp));
        EXPECT_FLOAT_EQ(combat.prevHp, row.expectPrevHp);
        if (row.expectBar < 0) {
            EXPECT_TRUE(hud.bar.calls.empty());
        } else {
            ASSERT_EQ(hud.bar.calls.size(), 1u);
            EXPECT_EQ(hud.bar.calls[0], row.expectBar);
        }
        // The integer view rounds up as well: 0.5 hit points read as 1, so an object that still
        // has some left does not read as 0.
        EXPECT_EQ(combat.GetCombatValue(), static_cast<int32_t>(std::ceil(row.expectHp)));
    }
}

TEST_F(CombatTest, OnlyTheHeroSetsTheHudBar) {
    // The HUD is installed as in the other tests, so the missing bar call comes from the owner not
    // being the player.
    CGameObject prop(70010);
    CCharacterCombat& combat = Give(prop, record, 100);
    combat.AddHp(-10.0f);
    EXPECT_FLOAT_EQ(combat.hp, 90.0f);
    EXPECT_TRUE(hud.bar.calls.empty());
}

TEST_F(CombatTest, RegenerationNeedsEnabledAndAMeaningfulRate) {
    struct Row {
        float rate;
        uint8_t enabled;
        uint8_t invulnerable;
        float expectHp;
    };
    // A rate of 5 per second over 100 ms adds 0.5. The rate 0.001 would add 0.0001, which is more
    // than the float comparison tolerates at 100, so the row does show that tiny rates are
    // skipped. A negative rate drains nothing, and invulnerability does not stop healing.
    const Row rows[] = {
        {0.001f, 1, 0, 100.0f}, {5.0f, 1, 0, 100.5f},  {5.0f, 0, 0, 100.0f},
        {5.0f, 1, 1, 100.5f},   {-5.0f, 1, 0, 100.0f},
    };
    for (const Row& row : rows) {
        CGameObject prop(70010);
        CCharacterCombat& combat = Give(prop, record, 100);
        combat.hpRegenPerSec = row.rate;
        combat.SetFlag(row.enabled);
        combat.invulnerable = row.invulnerable;
        combat.Update(100);
        EXPECT_FLOAT_EQ(combat.hp, row.expectHp) << row.rate << " " << int(row.enabled);
    }
}

TEST_F(CombatTest, InitTakesTheOwnRecordOverTheClassAndSetsTheHitFlag) {
    CGameObject prop(70010);
    // Set beforehand so that the record's zero byte has something to clear.
    prop.SetFlags(object_flags::kPlayerTarget, true);
    const std::vector<uint8_t> bytes = CombatRecordBytes(75, 2, -1, 900, 0);
    MemStream stream(bytes);
    CCharacterCombat combat(&prop, &record);
    combat.ReadRecord(&stream);
    // Four int32 and one byte make 17. Reading more or less would shift whatever follows the
    // record in an instance stream.
    EXPECT_EQ(stream.Position(), 17u);
    EXPECT_FLOAT_EQ(combat.baseMaxHp, 75.0f);
    EXPECT_FLOAT_EQ(combat.maxHp, 75.0f);
    EXPECT_FLOAT_EQ(combat.hp, 75.0f);
    EXPECT_EQ(combat.team, 2);
    EXPECT_EQ(combat.group, -1);
    EXPECT_EQ(combat.alertRadius, 900);
    EXPECT_FALSE(prop.HasFlags(object_flags::kPlayerTarget));
    // Values from a stream go into a record of the component's own, so the class record that other
    // objects share is left alone.
    EXPECT_NE(combat.Record(), &record);

    // The first component cleared the flag on this same prop, so finding it set below proves that
    // the class record turned it on again.
    CCharacterCombat fromClass(&prop, &record);
    fromClass.ReadRecord(nullptr);
    EXPECT_EQ(fromClass.Record(), &record);
    EXPECT_FLOAT_EQ(fromClass.hp, 200.0f);
    EXPECT_EQ(fromClass.team, 1);
    EXPECT_TRUE(prop.HasFlags(object_flags::kPlayerTarget));
    // The constructor's values the record does not touch.
    EXPECT_EQ(fromClass.targetId, -1);
    EXPECT_EQ(fromClass.lastTargetId, -1);
    EXPECT_EQ(fromClass.hitKindFilter, 37);
    EXPECT_FLOAT_EQ(fromClass.damageMultiplier, 1.0f);
}

TEST_F(CombatTest, HeroMaximumFollowsSkillSuitAndArena) {
    HeroObject hero;
    CCharacterCombat& combat = Give(hero, record, 100);  // 50 % of 200
    skills.owned = true;
    skills.value = 50.0f;
    skills.suitFactor = 2.0f;
    hud.bar.calls.clear();
    // The skill's 50 counts as a percentage of the record's 200, which gives the extra 100. Hit
    // points keep their share of the maximum: 100 of 200 becomes 300 of 600, so the bar stays at
    // 50.
    combat.Init();
    EXPECT_FLOAT_EQ(combat.maxHp, 600.0f);  // (200 + 100) x 2
    EXPECT_FLOAT_EQ(combat.hp, 300.0f);
    EXPECT_EQ(hud.bar.calls, std::vector<int32_t>{50});

    skills.arena = true;
    combat.RecomputeMaxHp();
    EXPECT_FLOAT_EQ(combat.maxHp, 500.0f);
    // The share is kept on the way down too: 300 of 600 becomes 250 of 500.
    EXPECT_FLOAT_EQ(combat.hp, 250.0f);

    // A prop's set-up leaves its maximum alone.
    CGameObject prop(70010);
    CCharacterCombat& propCombat = Give(prop, record, 100);
    // The skill, the suit factor and the arena are still switched on here, so the unchanged 200
    // shows that they are not applied to a prop.
    propCombat.Init();
    EXPECT_FLOAT_EQ(propCombat.maxHp, 200.0f);
}

TEST_F(CombatTest, RecomputeWithMaxHpZeroKeepsZeroInsteadOfNan) {
    HeroObject hero;
    CCombatRecord empty;
    CCharacterCombat& combat = Give(hero, empty, 0);
    skills.suitFactor = 1.5f;
    hud.bar.calls.clear();
    // Keeping the share of a zero maximum would compute 0 / 0, which is NaN as a float and would
    // spread to hp and the bar.
    combat.RecomputeMaxHp();
    EXPECT_FLOAT_EQ(combat.maxHp, 0.0f);
    EXPECT_FLOAT_EQ(combat.hp, 0.0f);
    EXPECT_EQ(hud.bar.calls, std::vector<int32_t>{0});
}

TEST_F(CombatTest, SetTargetWalksTheFormationOnlyForANewIdAndMarksSpentAttackers) {
    HeroObject hero;
    auto formation = std::make_unique<ListedFormation>();
    // Keeps access to the walk counter after the hero has taken ownership of the formation.
    ListedFormation& form = *formation;
    hero.formation = std::move(formation);
    CCharacterCombat& combat = Give(hero, record, 100);

    // Made through the manager because targets are stored as ids, and GetTarget has to find the
    // object again by its id.
    CGameObject* spent = manager.CreateObject(12345);
    CGameObject* alive = manager.CreateObject(12345);
    CGameObject* spentTarget = manager.CreateObject(12345);
    Give(*spent, record, 0);
    Give(*alive, record, 5);
    Give(*spentTarget, record, 0);
    // The new target is itself among the attackers and has no hit points left, so the check that
    // it is spared is a real one.
    form.attackers = {spent, alive, spentTarget};

    combat.SetTarget(spentTarget->id);
    EXPECT_EQ(form.walks, 1);
    EXPECT_EQ(spent->defeated, 1);
    EXPECT_EQ(alive->defeated, 0);
    EXPECT_EQ(spentTarget->defeated, 0);  // the new target itself is spared
    EXPECT_EQ(combat.targetId, spentTarget->id);
    EXPECT_EQ(combat.lastTargetId, spentTarget->id);
    EXPECT_EQ(combat.GetTarget(), spentTarget);

    // The same id again: ids rewritten, the formation not walked.
    combat.targetId = -1;
    // targetId was just reset to -1 and still no walk follows, so a new id cannot be recognised by
    // comparing with targetId. lastTargetId still holds the old one.
    combat.SetTarget(spentTarget->id);
    EXPECT_EQ(form.walks, 1);
    EXPECT_EQ(combat.targetId, spentTarget->id);

    // A prop never walks a formation.
    CGameObject prop(70010);
    prop.formation = std::make_unique<ListedFormation>();
    CCharacterCombat& propCombat = Give(prop, record, 100);
    propCombat.SetTarget(alive->id);
    EXPECT_EQ(static_cast<ListedFormation&>(*prop.formation).walks, 0);
    // A prop skips the formation but records both ids as the hero does.
    EXPECT_EQ(propCombat.lastTargetId, alive->id);
}

TEST_F(CombatTest, GetTargetForgetsAGoneObjectLazily) {
    CGameObject prop(70010);
    CCharacterCombat& combat = Give(prop, record, 100);
    EXPECT_EQ(combat.GetTarget(), nullptr);
    CGameObject* target = manager.CreateObject(12345);
    // Copied now, because the pointer must not be used once the object has been destroyed.
    const int32_t id = target->id;
    combat.SetTarget(id);
    EXPECT_EQ(combat.GetTarget(), target);
    manager.DestroyObject(id);
    EXPECT_EQ(combat.targetId, id);  // nothing noticed yet
    EXPECT_EQ(combat.GetTarget(), nullptr);
    EXPECT_EQ(combat.targetId, -1);
    // Only the current target is forgotten; the last id survives the lookup that failed.
    EXPECT_EQ(combat.lastTargetId, id);
}

TEST_F(CombatTest, AHitMakesTheAttackerTheTarget) {
    CGameObject* attacker = manager.CreateObject(12345);
    CGameObject prop(70010);
    CCharacterCombat& combat = Give(prop, record, 100);
    HitRecord hit;
    hit.damage = 30;
    hit.attackerId = attacker->id;
    // One call does both jobs: it takes 30 from 100 and turns the attacker's id into the target.
    combat.ApplyHit(hit);
    EXPECT_FLOAT_EQ(combat.hp, 70.0f);
    EXPECT_EQ(combat.targetId, attacker->id);
    EXPECT_EQ(combat.GetTarget(), attacker);
}

TEST_F(CombatTest, ScriptsSettingHitPointsOutrightReachTheComponent) {
    CGameObject prop(70010);
    CCharacterCombat& combat = Give(prop, record, 100);
    // Invulnerability and a floor of 50 would both keep AddHp from reaching 0. SetHitPoints has to
    // ignore them.
    combat.invulnerable = 1;
    combat.minHp = 50;
    // The call goes through the base type, so the value has to arrive in the derived component's
    // hp and not just in the base's own field.
    CCombat& slot = combat;
    slot.SetHitPoints(0);
    EXPECT_FLOAT_EQ(combat.hp, 0.0f);
    EXPECT_EQ(slot.GetCombatValue(), 0);
    EXPECT_EQ(slot.combatValue, 0);
}

// Found by fuzzing: INT32_MAX hit points become 2^31 as a float, which the
// integer view must saturate rather than overflow.
TEST_F(CombatTest, TheLargestRecordMaximumSaturatesTheIntegerView) {
    CGameObject prop(70010);
    // A float holds 24 significant bits, so 2147483647 rounds to 2147483648, one more than an
    // int32 can hold. Converting that back without a limit is undefined behaviour.
    const std::vector<uint8_t> bytes = CombatRecordBytes(INT32_MAX, 1, 0, 0, 1);
    MemStream stream(bytes);
    CCharacterCombat combat(&prop, &record);
    combat.ReadRecord(&stream);
    EXPECT_EQ(combat.GetCombatValue(), INT32_MAX);
    EXPECT_EQ(combat.maxHitPoints, INT32_MAX);
    // Floats just below 2^31 are 128 apart, so taking 1 away rounds back to 2^31 and the integer
    // view still has to saturate.
    combat.AddHp(-1.0f);
    EXPECT_EQ(combat.combatValue, INT32_MAX);
}

TEST(ComponentFactory, EachTypeIdFillsItsSlotAndAnUnknownIdNone) {
    struct Row {
        int32_t typeId;
        bool made;
    };
    // The last id has an attribute record but no component, so the factory must return false and
    // leave all four slots empty.
    const Row rows[] = {{231030292, true},
                        {257920253, true},
                        {397182239, true},
                        {916440941, true},
                        {1362553, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typeId);
        // Declared before the object so that it is destroyed after it, since the combat component
        // keeps a raw pointer to this record.
        std::unique_ptr<CAttributeRecord> classRecord = NewAttributeRecord(row.typeId);
        ASSERT_NE(classRecord, nullptr);
        CGameObject object(70010);
        EXPECT_EQ(CreateObjectComponent(row.typeId, object, classRecord.get(), nullptr), row.made);
        // All four slots are compared for each id, so a component placed in the wrong slot fails
        // twice: once where it is missing and once where it appeared.
        EXPECT_EQ(object.combat != nullptr, row.typeId == 231030292);
        EXPECT_EQ(object.animation != nullptr, row.typeId == 257920253);
        EXPECT_EQ(object.cutscene != nullptr, row.typeId == 397182239);
        EXPECT_EQ(object.motion != nullptr, row.typeId == 916440941);
        if (object.combat != nullptr) {
            auto* combat = dynamic_cast<CCharacterCombat*>(object.combat.get());
            ASSERT_NE(combat, nullptr);
            EXPECT_EQ(combat->defaultRecord, classRecord.get());
        }
    }
}

}  // namespace
