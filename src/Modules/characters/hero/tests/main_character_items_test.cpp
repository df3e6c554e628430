// The hero's consumables and timed item effects, the carry-line watch with
// its countdown, the state flags with their owner, and the photo batteries.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "action_services.h"
#include "combat.h"
#include "crm/crm_manager.h"
#include "item_manager.h"
#include "main_character.h"
#include "object_manager.h"
#include "online_manager.h"
#include "quest_service.h"

namespace {

// The hero, recording the effect texts it spawns.
class TestHero : public CMainCharacter {
public:
    // The type number has to match the one the fixture's factory checks, so that creating object
    // 20000 yields this class and the cast in the fixture succeeds.
    TestHero() : CMainCharacter(20000) {}
    // The text is stored instead of being passed to the base class, so a test can compare which
    // effects were asked for and in what order.
    void SpawnEffect(const std::string& text) override { effects.push_back(text); }
    std::vector<std::string> effects;
};

// Widgets shown through the HUD and hidden through the menus share one set,
// as the two halves of the game's HUD do.
class ItemsHud : public IObjectHud {
public:
    bool IsWidgetShowing(int32_t widget) const override { return showing.count(widget) != 0; }
    void ShowWidget(int32_t widget, int32_t ms) override {
        // Only the latest duration is kept for a widget, and hiding the widget does not erase it.
        // Use showing to learn whether it is visible and shownFor only for the time it was last
        // given.
        showing.insert(widget);
        shownFor[widget] = ms;
    }
    // Both getters hand out addresses of members, so the hero's calls change the same ring and
    // gauge that the tests read afterwards.
    CHudBar* GetHitPointBar() override { return &ring; }
    CHudSuperGauge* GetSuperGauge() override { return &gauge; }
    std::set<int32_t> showing;
    std::map<int32_t, int32_t> shownFor;
    CHudBar ring;
    CHudSuperGauge gauge;
};

// It keeps no visible set of its own but writes to the one in ItemsHud, so a widget the hero
// showed through the HUD really disappears when it is hidden here.
class ItemsMenus : public IMenuService {
public:
    explicit ItemsMenus(ItemsHud& hud) : hud(hud) {}
    void ShowWidget(int32_t index, bool) override { hud.showing.insert(index); }
    void HideWidget(int32_t index, bool) override {
        // Erasing a widget that is not showing does nothing, but the call is still added to
        // hidden.
        hud.showing.erase(index);
        hidden.push_back(index);
    }
    ItemsHud& hud;
    std::vector<int32_t> hidden;
};

// Skills come from one map: a skill is owned when its key is present, even with a value of 0. A
// test that wants a skill unowned must leave the key out.
class ItemsSkills : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t index) const override { return values.count(index) != 0; }
    float GetSkillValue(int32_t index) const override {
        auto found = values.find(index);
        return found != values.end() ? found->second : 0.0f;
    }
    // A neutral factor keeps the expected hit points a plain percentage of the maximum of 200.
    float SuitHitPointFactor() const override { return 1.0f; }
    bool IsArenaEventActive() const override { return arena; }
    std::map<int32_t, float> values;
    bool arena = false;
};

// An item record of the item table with its effect's amount and seconds.
CItemData ItemRecord(const std::string& name, int32_t amount, int32_t seconds) {
    // The name is stored in both of the record's forms, and fields not set here keep their
    // defaults. The time is in seconds while the hero's timers run in milliseconds, so 12 here
    // reads back as 12000.
    CItemData item;
    item.name = FixedString128(name);
    item.nameText = name;
    item.num = amount;
    item.time = seconds;
    return item;
}

// The item table and the held counts are separate maps, so a test can hold an item that the table
// does not know, which the battery test relies on.
class ItemTable : public IItemManager {
public:
    const CItemData* FindItem(const std::string& name) const override {
        auto found = table.find(name);
        // The pointer refers to the map's own entry. Adding other items does not move it, so it
        // stays valid until that entry is erased.
        return found != table.end() ? &found->second : nullptr;
    }
    bool FindItemEntry(const std::string& name, int32_t& heldCount) const override {
        auto found = held.find(name);
        if (found == held.end()) {
            // The output count is left untouched when the item is not held, so a caller has to
            // look at the return value first.
            return false;
        }
        heldCount = found->second;
        return true;
    }
    void RefreshCollectibleMarkers() override { ++refreshes; }
    std::map<std::string, CItemData> table;
    std::map<std::string, int32_t> held;
    int32_t refreshes = 0;
};

// Only the saving of skills is counted; the other calls do nothing, and the counter query returns
// 0.
class SkillSaves : public IActionGame {
public:
    void PlayCutscene(const std::string&, int32_t) override {}
    void PlayCutsceneVariant(const std::string&, const std::string&, int32_t) override {}
    void SaveSkills() override { ++saves; }
    void ReleaseHeroFromBoss(CGameObject&) override {}
    int32_t FollowUpCounter(CGameObject&) override { return 0; }
    void HandleNamedEvent(CGameObject&, const std::string&) override {}
    int32_t saves = 0;
};

// The CRM manager the "use" pointcuts reach: the item names reported.
class RecordingCrm {
public:
    RecordingCrm() : crm_(std::make_shared<CrmManager>()) {
        // The manager is initialized with an empty JSON object and installed as the global
        // instance, since the hero's reports reach it that way and not through the services.
        crm_->Initialize(Json::Value(Json::objectValue));
        CrmManager::SetInstance(crm_);
    }
    // The instance is global and would outlive the test, so it is removed here before the next
    // fixture installs its own.
    ~RecordingCrm() { CrmManager::SetInstance(nullptr); }
    std::vector<std::string> Tracked() const {
        std::vector<std::string> items;
        const std::string use = "CrmManager.Trigger use ";
        for (const std::string& call : crm_->Record()) {
            Json::Value argument;
            // A recorded call is a fixed prefix followed by its argument as JSON. The prefix test
            // comes first because the substring is only meaningful for a matching call; other
            // calls and text that does not parse are skipped.
            if (call.rfind(use, 0) == 0 && Json::Reader().parse(call.substr(use.size()), argument))
                items.push_back(argument["item"].asString());
        }
        return items;
    }

private:
    std::shared_ptr<CrmManager> crm_;
};

// Every segment is blocked while `blocked` is set; records what it ignores.
class LineCollision : public ICollisionWorld {
public:
    bool RayTest(const Vec3&, const Vec3&, int32_t, int32_t, Vec3&, Vec3&) override {
        // The two output vectors are not written, even when the answer is blocked.
        return blocked;
    }
    bool SegmentHits(const Vec3&, const Vec3&, int32_t, int32_t) override { return blocked; }
    bool SegmentHitsIgnoring(const Vec3& from, const Vec3& to, int32_t, int32_t, const void*,
                             const void*) override {
        // Just the end points are kept, and the two objects to ignore are dropped. The test
        // counter lets a test prove that no line was checked at all.
        lastFrom = from;
        lastTo = to;
        ++tests;
        return blocked;
    }
    bool blocked = false;
    int32_t tests = 0;
    Vec3 lastFrom;
    Vec3 lastTo;
};

constexpr int32_t kWarnAfterMs = 1000;  // attribute number 13
constexpr int32_t kCountdownMs = 3000;  // attribute number 9

class HeroItems : public ::testing::Test {
protected:
    // The menus keep a reference to hud, so hud has to stay declared before menus in the fixture.
    // The other members are also built before this body runs, which lets the services point at
    // them.
    HeroItems() : menus(hud) {
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 20000) {
                return std::make_unique<TestHero>();
            }
            return std::make_unique<CGameObject>(typeId);
        });
        ObjectServices& services = manager.Services();
        // The services hold plain pointers to members of this fixture; nothing is handed over, so
        // each test sees the hero's calls directly in these members.
        services.hud = &hud;
        services.menus = &menus;
        services.combatSkills = &skills;
        services.items = &items;
        services.quests = &quests;
        services.collision = &collision;
        actions.game = &save;
        services.actions = &actions;
        // Attribute number 13 is how long the line may be blocked, 9 the
        // countdown after it.
        for (auto [key, value] : {std::pair{13, kWarnAfterMs}, std::pair{9, kCountdownMs}}) {
            ObjectNumber number;
            number.id = key;
            number.value = value;
            manager.Numbers().push_back(number);
        }
        hero = dynamic_cast<TestHero*>(manager.CreateObject(20000));
        auto combat = std::make_unique<CCharacterCombat>(hero, &record);
        combat->ReadRecord(nullptr);
        // The hit points are set after ReadRecord so that these figures stand. With a maximum of
        // 200, one percent is 2 hit points, so a heal of 30 percent adds 60 to the starting 20.
        combat->maxHp = 200.0f;
        combat->hp = 20.0f;
        // The raw pointer must be taken before the move, because the unique_ptr is empty
        // afterwards and the hero owns the combat object.
        fighter = combat.get();
        hero->combat = std::move(combat);
    }

    void Add(const char* name, int32_t amount, int32_t seconds) {
        items.table[name] = ItemRecord(name, amount, seconds);
    }

    CGameObjectManager manager;
    ItemsHud hud;
    ItemsMenus menus;
    ItemsSkills skills;
    ItemTable items;
    CQuestService quests;
    LineCollision collision;
    SkillSaves save;
    ActionServices actions;
    RecordingCrm session;
    CCombatRecord record;
    TestHero* hero = nullptr;
    CCharacterCombat* fighter = nullptr;
};

TEST_F(HeroItems, ConsumablesStartTheirEffects) {
    ASSERT_NE(hero, nullptr);
    struct Row {
        const char* name;
        int32_t amount;
        float booster;  // value of skill 4, 0: not owned
        int32_t kind;
        int32_t value;
        float hp;  // from 20 of 200
    };
    // Heals add a percentage of the maximum: 20 + 30% of 200 = 80. Kinds 3, 5 and 6 store twice
    // the amount, and the booster adds its percentage of the amount for the stimulants: 10 with 50
    // gives 20 + 5 = 25, and 10 with 30 gives 23. The gene's row shows the booster leaving kind 2
    // at 10.
    const Row rows[] = {
        {"Tarrow_Serum", 30, 0, 1, 30, 80},   {"Tarrow_gene", 10, 50, 2, 10, 40},
        {"Sense_Amplifier", 7, 0, 3, 14, 20}, {"Stimulant_Blue", 10, 30, 5, 23, 20},
        {"Stimulant_Red", 10, 0, 6, 20, 20},  {"Stimulant_Red", 10, 50, 6, 25, 20},
        {"Hyper_Potion", 5, 0, 4, 5, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " booster " + std::to_string(row.booster));
        skills.values.clear();
        if (row.booster > 0) {
            skills.values[4] = row.booster;
        }
        // Hit points are reset for every row because heals would add up: the second row would
        // otherwise start from 80 and not from 20. Effects of earlier rows stay on, and the second
        // red stimulant replaces the value 20 with 25.
        fighter->hp = 20.0f;
        hero->UseConsumable(ItemRecord(row.name, row.amount, 12), 1);
        EXPECT_TRUE(hero->IsItemEffectActive(row.kind));
        EXPECT_EQ(hero->GetItemEffectTimeLeft(row.kind), 12000);
        EXPECT_EQ(hero->GetItemEffectValue(row.kind), row.value);
        EXPECT_FLOAT_EQ(fighter->hp, row.hp);
    }
    // Heals wrote the skills section and played the ring once each.
    EXPECT_EQ(save.saves, 3);
    EXPECT_EQ(hud.ring.healAnimations, 3);
    // The potion's amount of 5 sets the heal and the effect value, yet the gauge ends full.
    EXPECT_EQ(hud.gauge.energy, 1000);
    EXPECT_EQ(items.refreshes, 1);
    EXPECT_EQ(hero->effects, (std::vector<std::string>{"l-f-dummy_head-spark-stimulant_blue_loop",
                                                       "l-f-dummy_head-spark-stimulant_red_loop",
                                                       "l-f-dummy_head-spark-stimulant_red_loop"}));
    EXPECT_EQ(session.Tracked().size(), 7u);
    // The counts are keyed by number, and key 6 holds the two red stimulant uses.
    EXPECT_EQ(quests.itemUseCounts[6], 2);
}

TEST_F(HeroItems, ReviveEndsWithTheShieldAndTheShieldEnds) {
    hero->UseConsumable(ItemRecord("Nano_Structure", 50, 10), 1);
    // 50 percent of 200 adds 100 to the starting 20. The one item starts two effects: kind 7 for
    // the item's own 10 seconds and kind 8, the shield, for 4 seconds.
    EXPECT_FLOAT_EQ(fighter->hp, 120.0f);
    EXPECT_TRUE(hero->IsItemEffectActive(7));
    EXPECT_TRUE(hero->IsItemEffectActive(8));
    EXPECT_EQ(hero->GetItemEffectTimeLeft(8), 4000);
    EXPECT_EQ(fighter->invulnerable, 1);
    EXPECT_EQ(hero->effects.back(), "f-dummy_head-spark-duruduver_revive");

    // One millisecond of the 4000 remains, so the shield must still hold; the next step brings it
    // to exactly 0, which ends it. Kind 7 then has 6000 left.
    hero->UpdateItemEffects(3999);
    EXPECT_EQ(fighter->invulnerable, 1);
    hero->UpdateItemEffects(1);
    EXPECT_FALSE(hero->IsItemEffectActive(8));
    EXPECT_EQ(fighter->invulnerable, 0);
    EXPECT_TRUE(hero->IsItemEffectActive(7));
}

TEST_F(HeroItems, UnknownItemsAreCountedAndReportedOnly) {
    hero->UseConsumable(ItemRecord("Battery", 5, 5), 3);
    for (int32_t kind = 0; kind < CMainCharacter::kItemEffectKinds; ++kind) {
        EXPECT_FALSE(hero->IsItemEffectActive(kind)) << kind;
    }
    // Three items were used in one call, but the report appears once: it is made per use and not
    // per item.
    EXPECT_EQ(session.Tracked(), (std::vector<std::string>{"Battery"}));
    EXPECT_TRUE(quests.itemUseCounts.empty());
    // Names match exactly.
    hero->UseConsumable(ItemRecord("tarrow_serum", 30, 5), 1);
    EXPECT_FALSE(hero->IsItemEffectActive(1));
}

TEST_F(HeroItems, EndingClearsTheValueAndAnOffEntryReadsZero) {
    hero->StartItemEffect(3, 5000, 10);
    EXPECT_EQ(hero->GetItemEffectValue(3), 20);
    // Only the switch is turned off, leaving the stored value and time in place. The getters must
    // therefore check the switch and not just return the table entry.
    hero->itemEffectOn[3] = 0;
    EXPECT_EQ(hero->GetItemEffectValue(3), 0);
    EXPECT_EQ(hero->GetItemEffectTimeLeft(3), 0);
    hero->itemEffectOn[3] = 1;
    hero->EndItemEffect(3);
    // The arrays are read directly here, because the getters return 0 for a switched-off kind
    // whether or not the entry was cleared.
    EXPECT_EQ(hero->itemEffectValue[3], 0);
    EXPECT_EQ(hero->itemEffectTimeLeft[3], 0);
    // Kinds outside 0 to 11 are refused, not written past the table.
    hero->StartItemEffect(12, 100, 1);
    hero->StartItemEffect(-1, 100, 1);
    hero->EndItemEffect(40);
    EXPECT_EQ(hero->GetItemEffectTimeLeft(12), 0);
    EXPECT_FALSE(hero->IsItemEffectActive(-1));
}

TEST_F(HeroItems, CountdownEndsEffectsAndDrivesTheRadar) {
    hero->StartItemEffect(3, 100, 1);
    hero->StartItemEffect(9, 100, 1);
    // The arena has to be on before the first update, since kind 9 is ended by any update outside
    // it, whatever time it has left.
    skills.arena = true;
    hero->UpdateItemEffects(60);
    EXPECT_EQ(hero->GetItemEffectTimeLeft(3), 40);
    EXPECT_EQ(hero->GetItemEffectTimeLeft(9), 100);  // the arena holds its time
    // Widget 64 follows kind 3: it shows while that effect has 40 of its 100 ms left and is gone
    // once the second step uses them up.
    EXPECT_TRUE(hud.showing.count(64) != 0);
    hero->UpdateItemEffects(40);
    EXPECT_FALSE(hero->IsItemEffectActive(3));
    EXPECT_TRUE(hud.showing.count(64) == 0);
    skills.arena = false;
    // A step of 0 ms shows that the end comes from leaving the arena and not from the clock, as
    // 100 ms were still left.
    hero->UpdateItemEffects(0);
    EXPECT_FALSE(hero->IsItemEffectActive(9));  // ends at once outside the arena
    EXPECT_EQ(hero->itemEffectOn[9], 0);
}

TEST_F(HeroItems, CarryLineWarnsThenEndsAndAClearFrameResets) {
    CGameObject* target = manager.CreateObject(30000);
    ASSERT_NE(target, nullptr);
    target->SetPosition(Vec3(100, 0, 0));
    // The hero keeps the target's id and not a pointer, so the target is looked up again and may
    // vanish in between.
    hero->carryTargetId = target->id;
    hero->carryLineActive = true;
    collision.blocked = true;

    hero->UpdateCarryLine(kWarnAfterMs);  // exactly L: nothing shows
    EXPECT_EQ(hero->carryLineBlockedMs, kWarnAfterMs);
    EXPECT_EQ(hud.showing.count(34), 0u);
    EXPECT_EQ(collision.lastTo.x, 100.0f);  // no model: the target's position
    // The limit must be exceeded, not just reached: at 1001 ms the countdown widget appears with
    // the full 3000 ms.
    hero->UpdateCarryLine(1);
    EXPECT_EQ(hud.showing.count(34), 1u);
    EXPECT_EQ(hud.shownFor[34], kCountdownMs);

    collision.blocked = false;  // one clear frame
    hero->UpdateCarryLine(16);
    // Blocked time does not add up across gaps, so a single clear frame drops the whole count and
    // the warning while the carry goes on.
    EXPECT_EQ(hero->carryLineBlockedMs, 0);
    EXPECT_EQ(hud.showing.count(34), 0u);
    EXPECT_TRUE(hero->carryLineActive);

    collision.blocked = true;
    // One long step may pass the warning limit and reach the end limit together. At 4000 ms the
    // widget shows and the carry lasts; at 4001 it ends, and both the count and the widget are
    // reset.
    hero->UpdateCarryLine(kWarnAfterMs + kCountdownMs);  // exactly L + M: still carried
    EXPECT_TRUE(hero->carryLineActive);
    EXPECT_EQ(hud.showing.count(34), 1u);
    hero->UpdateCarryLine(1);
    EXPECT_FALSE(hero->carryLineActive);
    EXPECT_EQ(hero->carryLineBlockedMs, 0);
    EXPECT_EQ(hud.showing.count(34), 0u);

    // Inactive: the count stays 0 and nothing is tested.
    const int32_t tests = collision.tests;
    hero->UpdateCarryLine(5000);
    EXPECT_EQ(collision.tests, tests);
    EXPECT_EQ(hero->carryLineBlockedMs, 0);
}

TEST_F(HeroItems, CarryLineEndsAtOnceWhenTheTargetIsGone) {
    hero->carryTargetId = 987654;
    hero->carryLineActive = true;
    // The widget is put up by hand to prove that the early end also hides a warning left on
    // screen, without a line test being made.
    hud.showing.insert(34);
    hero->UpdateCarryLine(16);
    EXPECT_FALSE(hero->carryLineActive);
    EXPECT_EQ(hud.showing.count(34), 0u);
    EXPECT_EQ(collision.tests, 0);
}

TEST_F(HeroItems, OwnedStateFlag) {
    struct Row {
        int32_t owner;  // owner before the clear
        int32_t clearBy;
        bool cleared;
    };
    // A clear works when the ids are equal or when it is made with -1, which overrides any owner.
    // An unowned flag is not free for everyone: owner -1 cleared by 5 stays set.
    const Row rows[] = {{7, 5, false}, {-1, 5, false}, {5, 5, true}, {7, -1, true}, {-1, -1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.owner) + " cleared by " + std::to_string(row.clearBy));
        hero->stateFlags = 0x1;
        hero->SetStateFlags(8, row.owner);
        EXPECT_EQ(hero->flagOwnerId, row.owner);
        hero->ClearStateFlags(8, row.clearBy);
        EXPECT_EQ((hero->stateFlags & 8) == 0, row.cleared);
        // The owner falls back to -1 only together with the flag; a refused clear leaves both as
        // they were.
        EXPECT_EQ(hero->flagOwnerId, row.cleared ? -1 : row.owner);
        EXPECT_EQ(hero->stateFlags & 1, 1u);
    }
    // The hero's flag test reads what the setter wrote, owner included.
    hero->SetStateFlags(8, 7);
    EXPECT_TRUE(hero->TestFlags(8, 7));
    // Testing with -1 accepts any owner, while a real id has to match the stored 7.
    EXPECT_TRUE(hero->TestFlags(8, -1));
    EXPECT_FALSE(hero->TestFlags(8, 5));
    // Other masks ignore the owner, also when they include bit 8.
    hero->SetStateFlags(0x400, 3);
    EXPECT_EQ(hero->flagOwnerId, 7);
    // 0x408 is 0x400 and 8 together. Id 5 could not clear 8 alone while 7 owns it, but the owner
    // check applies only when the mask is exactly 8.
    hero->ClearStateFlags(0x408, 5);
    EXPECT_EQ(hero->stateFlags & 0x408, 0u);
}

TEST_F(HeroItems, PhotoBatteries) {
    items.held["Battery"] = 4;
    EXPECT_EQ(hero->GetPhotoBatteryCount(), 0);  // no "Battery" item in the table
    Add("Battery", 1, 0);
    EXPECT_EQ(hero->GetPhotoBatteryCount(), 4);
    // Zero counts as a real override and hides the 4 held batteries, so the unset state must be
    // some other value.
    hero->photoBatteryOverride = 0;
    EXPECT_EQ(hero->GetPhotoBatteryCount(), 0);
    hero->photoBatteryOverride = 2;
    EXPECT_EQ(hero->GetPhotoBatteryCount(), 2);
}

}  // namespace

namespace {

// The super gauge as the hyper potion fills it: a hidden gauge restarts at
// the amount, a visible one adds, the total stops at 1000 and super status
// then ignores more energy.
TEST(HudSuperGauge, FillsUpToSuperStatus) {
    struct Step {
        bool visibleBefore;
        int32_t amount;
        int32_t energy;
        bool super;
    };
    const Step steps[] = {
        {false, 300, 300, false},  // hidden: restarts at the amount
        {true, 300, 600, false},
        {true, 500, 1000, true},  // capped, super status starts
        {true, 200, 1000, true},  // nothing while super status runs
    };
    // One gauge runs through all the steps, so their order matters: each starts from the energy
    // and visibility the step before left. The third would reach 600 + 500 = 1100 and is cut to
    // 1000.
    CHudSuperGauge gauge;
    gauge.energy = 900;  // a hidden gauge's old energy does not count
    for (const Step& step : steps) {
        SCOPED_TRACE(step.amount);
        EXPECT_EQ(gauge.visible, step.visibleBefore);
        gauge.AddEnergy(step.amount, 0);
        EXPECT_TRUE(gauge.visible);
        EXPECT_EQ(gauge.energy, step.energy);
        EXPECT_EQ(gauge.superActive, step.super);
    }
}

}  // namespace
