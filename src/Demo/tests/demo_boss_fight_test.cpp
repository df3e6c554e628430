// The boss-fight run's choice of boss: the level settings name a type, the
// run wakes the lowest-id boss of it and leaves every other boss asleep.
#include "demo_boss_fight.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bosses/boss.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "hud_control_driver.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/read_file.h"

namespace {

std::unique_ptr<CParamGroupSet> LevelSettingsOf(const std::string& xml) {
    auto table = std::make_unique<CParamGroupSet>();
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        xml.data(), static_cast<int64_t>(xml.size()), "LevelSettings.xml", false);
    table->LoadFromXml(file.get());
    return table;
}

class DemoBossFightTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto hero = std::make_unique<CGameObject>(70030);
        hero->id = kPlayerObjectId;
        hero->position = Vec3(100.0f, 200.0f, 0.0f);
        hero_ = objects_.RegisterObject(std::move(hero));
        ASSERT_NE(hero_, nullptr);
        // Two hunters and a charging boss, all placed asleep as the level
        // places them.
        for (const auto& [id, typeId] :
             {std::pair{309905, 40019}, std::pair{309901, 40027}, std::pair{309903, 40019}}) {
            auto boss = std::make_unique<CBoss>(typeId);
            boss->id = id;
            boss->active = 0;
            ASSERT_NE(objects_.RegisterObject(std::move(boss)), nullptr);
        }
    }
    void Choose(const char* typeId) {
        settings_.AdoptTable("LevelSettings",
                             LevelSettingsOf(std::string("<attributes><group name=\"BossArena\">"
                                                         "<int name=\"BossType\" value=\"") +
                                             typeId + "\"/></group></attributes>"));
    }
    const CGameObject& Boss(int32_t id) const { return *objects_.GetObject(id); }
    bool Awake(int32_t id) const {
        return Boss(id).active != 0 && Boss(id).HasFlags(object_flags::kRunGraph);
    }

    CSettingsManager settings_{nullptr};
    CGameObjectManager objects_;
    CGameObject* hero_ = nullptr;
};

TEST_F(DemoBossFightTest, TheSettingPicksTheLowestIdBossOfItsTypeAndOnlyItWakes) {
    Choose("40019");
    EXPECT_EQ(CDemoBossFight::ChosenBossType(), 40019);
    CDemoBossFight fight;
    fight.Start(objects_);
    EXPECT_TRUE(Awake(309903));
    EXPECT_FALSE(Awake(309905));
    EXPECT_FALSE(Awake(309901));
    EXPECT_EQ(hero_->position.x, CDemoBossFight::kGateX);
    EXPECT_EQ(hero_->position.y, CDemoBossFight::kGateY);

    Choose("40027");
    CDemoBossFight other;
    other.Start(objects_);
    EXPECT_TRUE(Awake(309901));
}

TEST_F(DemoBossFightTest, WithoutTheSettingTheHunterFights) {
    EXPECT_EQ(CDemoBossFight::ChosenBossType(), CDemoBossFight::kDefaultBossType);
    EXPECT_EQ(CDemoBossFight::FindBoss(objects_, CDemoBossFight::kDefaultBossType)->id, 309903);
}

// A type the level does not place makes no fight: the hero stays where it
// is, every boss sleeps on, and the frame's trace has nothing to follow.
TEST_F(DemoBossFightTest, ATypeTheLevelDoesNotPlaceWakesNothing) {
    Choose("40013");
    CDemoBossFight fight;
    fight.Start(objects_);
    fight.Update(objects_, 1);
    for (int32_t id : {309901, 309903, 309905}) {
        EXPECT_FALSE(Awake(id)) << id;
    }
    EXPECT_EQ(hero_->position.x, 100.0f);
    EXPECT_EQ(hero_->position.y, 200.0f);
}

// The in-game HUD's controls as the level's objects reach them through the
// menu service.
class HudControlMenus final : public IMenuService {
public:
    CControlBtn* GetIngameHudControlBtn(int32_t index) override {
        return controls.GetControl(index);
    }
    CHudControlDriver controls;
};

// The boss's swipe event reaches the hero's dodge check through the run's
// HUD: while the event lasts the in-game HUD's swipe area takes swipes and
// the boss's swipe direction is its attack direction.
TEST_F(DemoBossFightTest, ABossSwipeEventOpensTheHudsSwipeAreaInItsDirection) {
    HudControlMenus menus;
    objects_.Services().menus = &menus;
    CControlBtn* area = menus.GetIngameHudControlBtn(4);
    ASSERT_NE(area, nullptr);
    Choose("40019");
    CDemoBossFight fight;
    fight.Start(objects_);
    auto* boss = dynamic_cast<CBoss*>(objects_.GetObject(309903));
    ASSERT_NE(boss, nullptr);
    fight.Update(objects_, 1);
    EXPECT_EQ(area->shown, 0);
    EXPECT_EQ(boss->attackDirection, 4);
    boss->StartSwipeQte("VoidHint_R");
    fight.Update(objects_, 2);
    EXPECT_EQ(area->shown, 1);
    EXPECT_EQ(boss->attackDirection, 2);
    boss->EndSwipeQte(true);
    fight.Update(objects_, 3);
    EXPECT_EQ(area->shown, 0);
    EXPECT_EQ(boss->attackDirection, 4);
    objects_.Services().menus = nullptr;
}

}  // namespace
