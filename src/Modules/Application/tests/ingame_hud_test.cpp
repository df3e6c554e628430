// The game's side of the in-game HUD: the state on the demo's compiled HUD
// movie with touches reaching the hero and the pad, the item uses and quest
// records the HUD's widgets and state ask for, the facts its control rules
// read, the state's menus and social requests, and the graphs' HUD actions on
// the screen fade and the voice tips.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>

#include "action_services.h"
#include "combat.h"
#include "extra_object_manager.h"
#include "game_action_hud.h"
#include "game_arrow_services.h"
#include "worlds/game_hud_world.h"
#include "game_object_hud.h"
#include "game_quest_actions.h"
#include "worlds/game_quest_world.h"
#include "hero_conditions.h"
#include "hud_buttons.h"
#include "hud_combat_hooks.h"
#include "hud_combat_world.h"
#include "hud_control_driver.h"
#include "hud_fade.h"
#include "hud_item_vials.h"
#include "hud_manager.h"
#include "hud_minimap.h"
#include "hud_qte_bar.h"
#include "hud_qte_panels.h"
#include "hud_sights.h"
#include "hud_super_gauge.h"
#include "hud_tips.h"
#include "item_doubles.h"
#include "kqf/event.h"
#include "kqf/kqf_file_system.h"
#include "kqf/macro_player.h"
#include "kqf/platform.h"
#include "later_screens.h"
#include "main_character.h"
#include "mission_world.h"
#include "object_manager.h"
#include "online_doubles.h"
#include "progress_service.h"
#include "quest.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "random_quest_generator.h"
#include "server_online_manager.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "temp_sandbox.h"
#include "text_manager.h"
#include "time_scale.h"
#include "touch_button.h"
#include "virtual_pad.h"
#include "visual_manager.h"

namespace {

// The button timings as the demo's settings give them.
void AdoptHudSettings(CSettingsManager& settings) {
    auto timings = std::make_unique<CParamGroupSet>();
    CParamBlock& group = timings->GetOrCreateGroup("ControlBtn");
    group.SetInt(FixedString128("BtnHoldingCheckTimer"), 350);
    group.SetInt(FixedString128("BtnDragCheckDisSquare"), 400);
    group.SetInt(FixedString128("BtnRecentReleasedCheckTimer"), 200);
    settings.AdoptTable("MCCombatSettings", std::move(timings));
}

// A 1024 x 768 landscape screen for the macro's fractions.
class LandscapeContext : public kqf::EventContext {
public:
    bool SetOrientation(int32_t) override { return true; }
    int32_t GetDeviceIndex(const kqf::InputDevice*) override { return 0; }
    kqf::InputDevice* GetDevice(uint16_t, int32_t) override { return nullptr; }
    void NormalizePoint(uint32_t, float* x, float* y) override { *x = *y = 0.0f; }
    uint32_t DenormalizePoint(float x, float y) override {
        return kqf::PackPosition(static_cast<int16_t>(x * 1024.0f),
                                 static_cast<int16_t>(y * 768.0f));
    }
};

void StageScreen(int32_t& width, int32_t& height) {
    width = CDemoHudMovie::kScreenWidth;
    height = CDemoHudMovie::kScreenHeight;
}

// The in-game HUD state loading the demo's compiled HUD movie, entered on
// the global state machine over the fixture's event manager, with the game's
// HUD worlds and a live hero that may move, so the screen's rules give the
// hero the pad.
class IngameHudState : public ::testing::Test {
protected:
    void SetUp() override {
        hadPopups = CSystemPopupManager::GetInstance() != nullptr;
        CMenuBase::SetEventManager(&events);
        AdoptHudSettings(settings);
        manager.Services().menus = &CGameMenuService::Get();
        hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        auto combat = std::make_unique<CCharacterCombat>(hero, nullptr);
        combat->hp = 100.0f;
        combat->maxHp = 100.0f;
        hero->combat = std::move(combat);
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::SetEventManager(nullptr);
        UninstallGameHud();
        manager.DestroyAllObjects();
        manager.FlushDeadObjects();
        // The first menu made the popup manager; the next suite expects none.
        if (!hadPopups) {
            delete CSystemPopupManager::GetInstance();
        }
    }
    CIngameHudMenu* Enter() {
        InstallGameHud();
        // The device's screen is the movie's stage.
        CVirtualPad::Environment pad;
        pad.screenSize = &StageScreen;
        CVirtualPad::SetEnvironment(pad);
        auto* state = new CIngameHudMenu();
        CStateMachine::GetGlobal().PushState(state);
        CStateMachine::GetGlobal().Update(0);
        return state;
    }

    CSettingsManager settings;
    // Serves the movie the state loads.
    CDemoHudMovie movie;
    kqf::EventManager events;
    CGameObjectManager manager;
    CMainCharacter* hero = nullptr;
    bool hadPopups = false;
};

TEST_F(IngameHudState, TheServiceHandsOutTheHudStatesControlsWhileItLives) {
    CGameMenuService& service = CGameMenuService::Get();
    EXPECT_EQ(service.GetIngameHudControlBtn(8), nullptr);
    EXPECT_EQ(service.GetIngameHudScreen(), nullptr);
    CIngameHudMenu* hud = Enter();
    CControlBtn* pad = hud->GetControlBtn(8);
    ASSERT_NE(pad, nullptr);
    EXPECT_NE(dynamic_cast<CVirtualPad*>(pad), nullptr);
    EXPECT_EQ(service.GetIngameHudControlBtn(8), pad);
    EXPECT_EQ(GetIngameHudControlBtn(8), pad);
    EXPECT_EQ(service.GetIngameHudControlBtn(20), nullptr);
    EXPECT_EQ(service.GetIngameHudScreen(), &hud->screenFlags);
    CStateMachine::DestroyGlobal();
    EXPECT_EQ(service.GetIngameHudControlBtn(8), nullptr);
    EXPECT_EQ(service.GetIngameHudScreen(), nullptr);
}

// The state hands every touch to the hero before its controls; the pad the
// rules gave the hero takes a finger on it and steers by the knob.
TEST_F(IngameHudState, EveryTouchReachesTheHeroBeforeThePadTheRulesGaveIt) {
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CControlBtn* pad = GetIngameHudControlBtn(8);
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->active);
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    touch.touchId = 1;
    touch.position = kqf::PackPosition(160, 560);
    EXPECT_TRUE(hud->OnEvent(touch));
    EXPECT_EQ(hero->touchBeganPos[0], 160);
    EXPECT_EQ(hero->touchBeganPos[1], 560);
    EXPECT_EQ(pad->held, 1);
    touch.type = kqf::IET_TOUCHPAD_MOVED;
    touch.position = kqf::PackPosition(160, static_cast<int16_t>(560 - pad->radius));
    EXPECT_TRUE(hud->OnEvent(touch));
    hud->Update(16);
    EXPECT_EQ(pad->pressed, 1);
    float x = 9.0f;
    float y = 9.0f;
    ASSERT_TRUE(pad->GetStickDirection(x, y));
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // A touch outside every control still reaches the hero.
    touch.type = kqf::IET_TOUCHPAD_ENDED;
    touch.touchId = 9;
    touch.position = kqf::PackPosition(900, -20);
    EXPECT_FALSE(hud->OnEvent(touch));
    EXPECT_EQ(hero->touchEndedPos[0], 900);
    EXPECT_EQ(hero->touchEndedPos[1], -20);
    EXPECT_EQ(pad->held, 1);
}

// The framework's macro player sends recorded touches to the receivers; the
// HUD state is one, so a macro presses, deflects and lets go of the pad.
TEST_F(IngameHudState, AMacroReplayedByTheFrameworkDrivesThePad) {
    const std::string root = platform::testing::MakeTempFolder("kq-hud-macro");
    std::filesystem::create_directories(root + "/Documents");
    kqf::FileSystem files;
    files.SetRoot1(root + "/Documents");
    LandscapeContext context;
    events.SetContext(&context);
    kqf::Platform platform(&events);
    // The state hears the events as every menu does, from its entry on.
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    // On the pad, then 120 pixels (its radius) up, then let go.
    std::ofstream(root + "/Documents/pad.txt") << "down 216 none 0 0 0 5 0.15625 0.7291667\n"
                                                  "next 94\n"
                                                  "up 217 none 0 0 0 5 0.15625 0.5729167\n"
                                                  "next 94\n"
                                                  "off 218 none 0 0 0 5 0.15625 0.5729167\n";
    kqf::MacroPlayer player(&events, "pad.txt", true, 0x400);
    player.Start();
    const auto frame = [&] {
        platform.Update();
        events.DispatchEvents();
        hud->Update(16);
    };
    CControlBtn& pad = *hud->GetControlBtn(8);
    ASSERT_EQ(pad.radius, 120);
    frame();
    EXPECT_EQ(pad.pressed, 1);
    EXPECT_EQ(pad.held, 1);
    frame();
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(pad.GetStickDirection(x, y));
    EXPECT_NEAR(x, 0.0f, 0.01f);
    EXPECT_NEAR(y, 1.0f, 0.01f);
    frame();
    EXPECT_EQ(pad.released, 1);
    EXPECT_EQ(pad.held, 0);
    std::filesystem::remove_all(root);
}

// What the widgets ask of the play through their hooks: a conversation
// switches the screen's minimap off and on, the speaker's name runs right to
// left in Arabic, the skill tip's tap becomes the state's skill-tree request
// and a popup panel or the photo mode locks the HUD's input.
TEST_F(IngameHudState, TheWidgetsHooksReachTheMiniMapTheLanguageAndTheStatesRequests) {
    CTextManager texts;
    texts.SetLanguage(12);
    // The game's HUD manager, whose widgets the screen builds on its movie.
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CHudManager* widgets = CHudManager::GetInstance();
    ASSERT_EQ(widgets, &own);
    auto* tips = dynamic_cast<CHudTipsWidget*>(widgets->GetWidget(1));
    ASSERT_NE(tips, nullptr);
    CHudMiniMap* map = hud->GetHudScreen()->GetMiniMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->IsActive());
    tips->Enqueue("MainMission001", "MainMission001_Line1", 3);
    tips->BeginConversation();
    EXPECT_FALSE(map->IsActive());
    swf::CharacterHandle name = tips->Movie()->FindCharacter("Tips.tips.txt_name");
    ASSERT_TRUE(name.isValid());
    EXPECT_FLOAT_EQ(name.getPosition().x, -60.0f);
    tips->EndConversation();
    EXPECT_TRUE(map->IsActive());

    EXPECT_FALSE(IsGameHudInputLocked());
    hud->SetModalPanelOpen(true);
    EXPECT_TRUE(IsGameHudInputLocked());
    hud->SetModalPanelOpen(false);
    EXPECT_FALSE(IsGameHudInputLocked());

    auto* skill = dynamic_cast<CHudSkillTipWidget*>(widgets->GetWidget(37));
    ASSERT_NE(skill, nullptr);
    skill->SetTip("tip", 13, 2);
    // A finger on the tip's icon: its press edge at the next update.
    skill->Button()->held = 1;
    skill->Update(0);
    EXPECT_EQ(hud->PendingRequest(), hud::kRequestSkillTree);
    CStateMachine::DestroyGlobal();
}

// The hero's view of the item manager's stock, without the store manager.
class HeldItems final : public IItemManager {
public:
    const CItemData* FindItem(const std::string& name) const override {
        return CItemManager::GetInstance()->FindItem(FixedString128(name.c_str()));
    }
    bool FindItemEntry(const std::string& name, int32_t& heldCount) const override {
        heldCount = CItemManager::GetInstance()->GetOwnedCount(FixedString128(name.c_str()));
        return true;
    }
    void RefreshCollectibleMarkers() override {}
};

// The HUD's camera is the hero's: the photo button opens it, the free
// photos count down to -1 (from then on the Battery items count), the
// shutter takes one shot however often it is pressed and the hero's capture
// answers it at the next update. Once the free photos are used up each shot
// spends exactly one Battery, counted once for the running quest, and with
// none left the server's error ends the shot and frees the shutter.
TEST_F(IngameHudState, ThePhotoButtonOpensTheHerosCameraAndEachShotIsPaidOnce) {
    CTextManager texts;
    CItemManager items;
    CItemShopDouble shop(items);
    shop.Catalogue({"Battery"});
    shop.Own("Battery", 1);
    HeldItems held;
    manager.Services().items = &held;
    CQuestManager quests;
    CQuest* quest = quests.GetQuest("Q_Photos");
    ASSERT_NE(quest, nullptr);
    quest->objectives["Battery"].targetCount = 3;
    quest->running = true;
    quests.ActivateQuest(*quest);
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    hero->photoBatteryOverride = 1;

    hud->OnCommand("btnPhotoPressed", "PhotoBtn");
    EXPECT_TRUE(hero->photoModeOn);
    EXPECT_TRUE(hud->IsPhotoMode());
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    EXPECT_EQ(hero->photoBatteryOverride, -1) << "the last free photo leaves -1, not 0";
    EXPECT_TRUE(hud->IsPhotoTaken());
    EXPECT_EQ(hero->photoAngle, -1) << "nothing is captured before the frame is drawn";
    hud->Update(16);
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_EQ(hero->photoAngle, 0) << "the hero's capture judged the shot: no subject";
    EXPECT_EQ(shop.GetOwnedCount("Battery"), 1) << "a free photo costs no Battery";
    hud->OnCommand("FadeOut", "Photo1");
    // One Battery left: deleting the shot goes back to the camera.
    hud->OnCommand("btnDeletePressed", "Photo0");
    EXPECT_EQ(hero->photoAngle, -1) << "the shot was discarded";
    EXPECT_TRUE(hero->photoModeOn);

    // The next shot spends a Battery; its answer comes with the item
    // manager's next update and is delivered once.
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    EXPECT_TRUE(hud->IsPhotoInProgress());
    EXPECT_FALSE(hud->IsPhotoTaken()) << "the purchase has not answered yet";
    items.Update();
    items.Update();
    EXPECT_TRUE(hud->IsPhotoTaken());
    EXPECT_EQ(shop.GetOwnedCount("Battery"), 0);
    EXPECT_EQ(quest->GetObjective("Battery")->counter, 1) << "the bought Battery counts once";
    hud->Update(16);
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_EQ(hero->photoAngle, 0);
    hud->OnCommand("FadeOut", "Photo1");

    // None left: the shot ends with an error box, the shutter is free.
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    items.Update();
    EXPECT_FALSE(hud->IsPhotoInProgress());
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_EQ(quest->GetObjective("Battery")->counter, 1);
    // Deleting with no photos left closes the camera.
    hud->OnCommand("btnDeletePressed", "Photo0");
    EXPECT_FALSE(hero->photoModeOn);
    EXPECT_FALSE(hud->IsPhotoMode());
    manager.Services().items = nullptr;
    CStateMachine::DestroyGlobal();
}

// The HUD movie's camera button and shutter send their commands: a tap on
// each opens the hero's camera and takes a shot, which a logged-out player
// is asked to log in to share.
TEST_F(IngameHudState, TappingTheCameraButtonAndTheShutterTakesTheHerosShot) {
    CTextManager texts;
    CHudManager own;
    // The objects' HUD opens the camera page the hero asks for.
    CGameObjectHud objectHud;
    manager.Services().hud = &objectHud;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    hero->photoBatteryOverride = 2;
    CHudWidget* button = own.GetWidget(47);
    ASSERT_NE(button, nullptr);
    button->Show();
    hud->Update(16);
    const auto tap = [&](int16_t x, int16_t y) {
        kqf::TouchEvent touch{};
        touch.type = kqf::IET_TOUCHPAD_BEGAN;
        touch.touchId = 3;
        touch.position = kqf::PackPosition(x, y);
        hud->OnEvent(touch);
        hud->Update(16);
        touch.type = kqf::IET_TOUCHPAD_ENDED;
        hud->OnEvent(touch);
        hud->Update(16);
        SyncGameObjectHuds();
    };
    tap(1070, 460);
    EXPECT_TRUE(hero->photoModeOn);
    ASSERT_TRUE(hud->IsPhotoMode());
    tap(1050, 330);
    hud->Update(16);
    EXPECT_EQ(hero->photoBatteryOverride, 1);
    EXPECT_EQ(hero->photoAngle, 0) << "the shot was captured and judged";
    // Sharing it while logged out asks for the log-in first.
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    ASSERT_NE(popups, nullptr);
    EXPECT_FALSE(popups->IsLogInShown());
    hud->OnCommand("btnSharePressed", "Photo0");
    EXPECT_TRUE(popups->IsLogInShown());
    popups->CloseLogIn(1);
    CStateMachine::DestroyGlobal();
    manager.Services().hud = nullptr;
}

// Without "Battery" in the item table the purchase is answered at once, so
// the waiting popup does not stay up and the shutter stays free; a new play
// drops a capture request an earlier one left.
TEST_F(IngameHudState, AShotWithoutABatteryInTheItemTableEndsAtOnce) {
    CTextManager texts;
    CItemManager items;
    CHudManager own;
    // A request a state left mid-shot is not carried into the next play.
    CGameHudStateWorld().SetCaptureRequest(true);
    CIngameHudMenu* hud = Enter();
    EXPECT_FALSE(CGameHudStateWorld().HasCapturedImage());
    hud->Update(16);
    hud->OnCommand("btnPhotoPressed", "PhotoBtn");
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    EXPECT_FALSE(hud->IsPhotoInProgress());
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_EQ(items.PendingCount(), 0u);
    CStateMachine::DestroyGlobal();
}

// A Battery's answer that comes while another menu covers the HUD is kept:
// once the HUD is on top again the shot is taken and the waiting popup is
// gone, so the one Battery spent paid for one shot.
TEST_F(IngameHudState, ABatteryAnsweredUnderAnotherMenuTakesItsShotWhenTheHudIsBack) {
    class OtherMenu final : public CGameState {
    public:
        bool IsType(int32_t type) const override { return type == kStateInGameMenu; }
        void Update(int32_t) override {}
        void Render() override {}
    };
    CTextManager texts;
    CItemManager items;
    CItemShopDouble shop(items);
    shop.Catalogue({"Battery"});
    shop.Own("Battery", 2);
    HeldItems held;
    manager.Services().items = &held;
    CHudManager own;
    CStateMachine& machine = CStateMachine::GetGlobal();
    CIngameHudMenu* hud = Enter();
    machine.Update(16);
    hero->photoBatteryOverride = -1;
    hud->OnCommand("btnPhotoPressed", "PhotoBtn");
    hud->OnCommand("btnPhotographyPressed", "Photo1");
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    ASSERT_NE(popups, nullptr);
    EXPECT_TRUE(popups->IsWaitingShown());

    machine.PushState(new OtherMenu());
    machine.Update(16);
    ASSERT_NE(machine.GetCurrentState(), hud);
    items.Update();
    EXPECT_EQ(shop.GetOwnedCount("Battery"), 1);
    EXPECT_FALSE(popups->IsWaitingShown()) << "the purchase is over";
    EXPECT_FALSE(hud->IsPhotoTaken()) << "no shot while the HUD is covered";
    EXPECT_EQ(hero->photoAngle, -1);

    machine.PopState();
    machine.Update(16);
    ASSERT_EQ(machine.GetCurrentState(), hud);
    EXPECT_TRUE(hud->IsPhotoTaken()) << "the kept answer grants the shot";
    EXPECT_EQ(hero->photoAngle, -1) << "captured only after a frame is drawn";
    machine.Update(16);
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_EQ(hero->photoAngle, 0) << "the hero's capture judged the shot";
    EXPECT_FALSE(popups->IsWaitingShown());
    // The answer is acted on once: later updates spend and shoot nothing.
    items.Update();
    machine.Update(16);
    EXPECT_EQ(shop.GetOwnedCount("Battery"), 1);
    EXPECT_FALSE(hud->IsPhotoTaken());
    EXPECT_TRUE(hud->IsPhotoInProgress()) << "the review is up, the shutter waits for it";
    manager.Services().items = nullptr;
    CStateMachine::DestroyGlobal();
}

// The finisher's prompt as the objects' HUD table holds it, the gauge's
// copy of the super state and the menu service's widget calls all reach the
// HUD manager's widgets.
TEST(IngameHud, TheFinishersPromptTheGaugeAndTheMenuServiceReachTheWidgets) {
    CHudManager widgets;
    widgets.CreateWidgets(nullptr);
    CHudWidget* prompt = widgets.GetWidget(12);
    ASSERT_NE(prompt, nullptr);
    CHudFinishMeterBridge meter;
    // The hero's action shows it; the next frame's sync carries it out.
    meter.state.visible = 1;
    SyncHudCombatBridges();
    EXPECT_TRUE(prompt->IsVisible());
    EXPECT_EQ(meter.state.visible, 1);
    EXPECT_EQ(meter.state.gaugeValue, 0);
    // Hidden by another caller (the finisher's last part, through the menu
    // service): the state follows and the prompt is not shown again.
    CGameMenuService::Get().HideWidget(12, false);
    SyncHudCombatBridges();
    EXPECT_FALSE(prompt->IsVisible());
    EXPECT_EQ(meter.state.visible, 0);
    SyncHudCombatBridges();
    EXPECT_FALSE(prompt->IsVisible());
    // Shown and hidden by the state's byte alone.
    meter.state.visible = 1;
    SyncHudCombatBridges();
    ASSERT_TRUE(prompt->IsVisible());
    meter.state.visible = 0;
    SyncHudCombatBridges();
    EXPECT_FALSE(prompt->IsVisible());

    CGameMenuService::Get().ShowWidget(7, true);
    EXPECT_TRUE(widgets.GetWidget(7)->IsVisible());
    CGameMenuService::Get().ShowWidget(99, true);  // no such widget: nothing

    // The hero's frame shows the vials without animation every frame: the
    // vial's own show brings its button alive when it comes up (with only
    // the visibility it stayed dead to taps), and a tap that disabled it is
    // not undone by the next frame's show.
    auto* vial = dynamic_cast<CHudItemVialWidget*>(widgets.GetWidget(73));
    ASSERT_NE(vial, nullptr);
    CGameMenuService::Get().ShowWidget(73, false);
    ASSERT_TRUE(vial->IsVisible());
    EXPECT_TRUE(vial->Button()->active);
    EXPECT_TRUE(vial->Button()->enabled);
    vial->Button()->SetEnabled(false);
    CGameMenuService::Get().ShowWidget(73, false);
    EXPECT_FALSE(vial->Button()->enabled);
    CGameMenuService::Get().HideWidget(73, false);
    EXPECT_FALSE(vial->IsVisible());
    EXPECT_FALSE(vial->Button()->active);

    // A full gauge starts the super state; a hide ends it, and the frame's
    // sync lets the hero's condition see that.
    CHudGaugeBridge gauge;
    gauge.AddEnergy(CHudSuperGauge::kFull, 0);
    ASSERT_TRUE(gauge.superActive);
    widgets.GetWidget(6)->SetVisible(false, false);
    SyncHudCombatBridges();
    EXPECT_FALSE(gauge.superActive);
    EXPECT_EQ(gauge.energy, 0);

    // The sight is up from its Init on; untapped, its flag stays down.
    CHudSightBridge sight;
    sight.state.widgetFlagA = 1;
    SyncHudCombatBridges();
    EXPECT_EQ(sight.state.visible, 1);
    EXPECT_EQ(sight.state.widgetFlagA, 0);
    widgets.DestroyWidgets();
    SyncHudCombatBridges();
    EXPECT_EQ(sight.state.visible, 0);
}

// What the HUD's item bag and photo shots ask of the item manager: a use is
// answered once, at the next frame, and only an owned unit is used.
struct ItemAnswers {
    std::vector<std::string> log;
    static void Use(const char* item, void* user) {
        CItemManager::GetInstance()->UseItem(
            FixedString128(item), 1,
            [](int32_t result, const FixedString128& name, int32_t amount, void* self) {
                Done(result, name.c_str(), amount, self);
            },
            user);
    }
    static void Done(int32_t result, const std::string& item, int32_t amount, void* user) {
        auto* self = static_cast<ItemAnswers*>(user);
        self->log.push_back(item + " " + std::to_string(amount) + " -> " + std::to_string(result));
        // A use asked for by an answer waits for the next frame.
        if (item == "Battery" && result == 0) {
            Use("Battery", user);
        }
    }
};

TEST(HudItemUses, EachUseIsAnsweredOnceAtTheNextFrame) {
    CItemManager items;
    CItemShopDouble shop(items);
    shop.Catalogue({"Hyper_Potion", "Battery"});
    shop.Own("Hyper_Potion", 2);
    shop.Own("Battery", 1);
    ItemAnswers answers;
    ItemAnswers::Use("Hyper_Potion", &answers);
    ItemAnswers::Use("Unknown", &answers);
    ItemAnswers::Use("Battery", &answers);
    EXPECT_TRUE(answers.log.empty()) << "nothing is answered before the frame";
    items.Update();
    EXPECT_EQ(answers.log, (std::vector<std::string>{"Hyper_Potion 1 -> 0", "Unknown 1 -> -9999",
                                                     "Battery 1 -> 0"}));
    EXPECT_EQ(items.GetOwnedCount(FixedString128("Hyper_Potion")), 1);
    EXPECT_EQ(items.GetOwnedCount(FixedString128("Battery")), 0);
    EXPECT_EQ(items.PendingCount(), 1u);
    answers.log.clear();
    items.Update();
    EXPECT_EQ(answers.log, (std::vector<std::string>{"Battery 1 -> -20004"}));
    answers.log.clear();
    items.Update();
    EXPECT_TRUE(answers.log.empty()) << "no request is answered twice";
}

// The super state's host reaches the game's own objects: the hero's status
// flag the combo counter reads, the world's time scale and the tone blend of
// the visual manager, which goes back to the pair it started from.
TEST(IngameHud, TheSuperStatesHostReachesTheHeroTheTimeScaleAndTheTone) {
    CSettingsManager settings;
    ObjectServices services;
    CGameObjectManager manager(services);
    auto* hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    CVisualManager visual;
    CGameHudSuperHost host;
    host.RaiseHeroFlags(CHudSuperGaugeWidget::kSuperFlag);
    EXPECT_TRUE(hero->HasFlags(CHudSuperGaugeWidget::kSuperFlag));
    host.ClearHeroFlags(CHudSuperGaugeWidget::kSuperFlag);
    EXPECT_FALSE(hero->HasFlags(CHudSuperGaugeWidget::kSuperFlag));
    host.SetTimeScale(30, 1000, 0);
    EXPECT_EQ(GetTimeScalePercent(), 30);
    ResetTimeScale();
    const uint32_t sky = visual.GetToneTarget(0);
    const uint32_t near = visual.GetToneTarget(1);
    host.StartColorBlend(0xff876496u, 0xffff8000u, 3000);
    EXPECT_EQ(visual.GetToneTarget(0), 0xff876496u);
    EXPECT_EQ(visual.GetToneTarget(1), 0xffff8000u);
    host.StartTimedBlend(3000, 1);
    EXPECT_EQ(visual.GetToneTarget(0), sky);
    EXPECT_EQ(visual.GetToneTarget(1), near);
    manager.DestroyAllObjects();
    manager.FlushDeadObjects();
}

// Each frame the panels' outcomes reach the objects' HUD, whose widget
// states the graph conditions read; without a HUD nothing is written.
TEST(IngameHud, EachFrameThePanelsOutcomesReachTheObjectsHudStates) {
    struct PanelStates final : IObjectHud {
        bool IsWidgetShowing(int32_t) const override { return false; }
        void ShowWidget(int32_t, int32_t) override {}
        HudWidgetState* GetWidgetByIndex(int32_t index) override {
            return index >= 0 && index < kWidgetCount ? &states[static_cast<size_t>(index)]
                                                      : nullptr;
        }
        std::array<HudWidgetState, kWidgetCount> states{};
    } hud;
    ObjectServices services;
    services.hud = &hud;
    CGameObjectManager manager(services);
    UpdateGameHudPanels();
    EXPECT_EQ(hud.states[16].qteDone, 0);
    {
        CHudManager widgets;
        widgets.CreateWidgets(nullptr);
        auto* tap = dynamic_cast<CHudTapQteWidget*>(widgets.GetWidget(16));
        ASSERT_NE(tap, nullptr);
        tap->Show();
        widgets.Update(5000);
        UpdateGameHudPanels();
        EXPECT_EQ(hud.states[16].qteDone, 1);
        EXPECT_EQ(hud.states[16].qteFlag, 1);
        EXPECT_EQ(hud.states[16].qteResult, 0);
        widgets.DestroyWidgets();
    }
}

// A mission's end (the flow's touch-control request) lets go of the HUD
// control a graph made active.
TEST_F(IngameHudState, AMissionsEndClearsTheActiveTouchControl) {
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CIngameHudScreen* screen = hud->GetHudScreen();
    ASSERT_NE(screen, nullptr);
    CQuestManager quests;
    InstallMissionWorld(quests);
    CGameActionHud::Get().SetActiveHudControl(3);
    ASSERT_EQ(screen->GetActiveControl(), 3);
    quests.MissionWorld().ClearTouchControl();
    EXPECT_EQ(screen->GetActiveControl(), 0);
    quests.SetMissionWorld(nullptr);
}

// Back to free roaming the screen's minimap lets go of the mission's guide
// target and search zones, and a failure's refresh drops at once the
// markers of objects that are gone.
TEST_F(IngameHudState, FreeRoamingClearsTheMiniMapsGuideAndZones) {
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CHudMiniMap* map = hud->GetHudScreen()->GetMiniMap();
    ASSERT_NE(map, nullptr);
    CQuestManager quests;
    InstallMissionWorld(quests);
    map->SetGuideTarget(77, 1, 0);
    map->ShowCircleMask(vertix::core::vector3df(0.0f, 0.0f, 0.0f), 500);
    map->ShowBoxMask(vertix::core::vector3df(0.0f, 0.0f, 0.0f), 400, 300);
    quests.MissionWorld().ResetMissionWidgets();
    EXPECT_EQ(map->GetGuideId(), -1);
    EXPECT_FALSE(map->IsCircleMaskShown());
    EXPECT_FALSE(map->IsBoxMaskShown());

    map->SetTarget(987654, 29, "", "", 0);  // names no object
    ASSERT_EQ(map->GetTargets(29).size(), 1u);
    quests.MissionWorld().RefreshMiniMap();
    EXPECT_TRUE(map->GetTargets(29).empty());
    quests.SetMissionWorld(nullptr);
}

TEST(HudQuestRecords, QuestsAreMadeOnceAndABoughtItemCountsTowardTheRunningQuest) {
    CQuestManager quests;
    EXPECT_FALSE(quests.HasChapter());
    quests.chapter = -1;
    EXPECT_TRUE(quests.HasChapter()) << "the prologue's chapter is a chapter";
    CQuest* quest = quests.GetQuest("Q_Docks");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quests.GetQuest("Q_Docks"), quest);
    EXPECT_EQ(quest->GetObjective("Hyper_Potion"), nullptr);
    quest->objectives["Hyper_Potion"].targetCount = 3;
    quests.ReportItemBought(2, "Hyper_Potion");
    EXPECT_EQ(quest->GetObjective("Hyper_Potion")->counter, 0) << "the quest is not running";
    quest->running = true;
    quests.ActivateQuest(*quest);
    quests.ReportItemBought(2, "Hyper_Potion");
    quests.ReportItemBought(-5, "Hyper_Potion");
    quests.ReportItemBought(1, "Battery");
    EXPECT_EQ(quest->GetObjective("Hyper_Potion")->counter, 2);
    EXPECT_FALSE(quest->GetObjective("Hyper_Potion")->IsComplete());
    quests.ReportItemBought(INT32_MAX, "Hyper_Potion");
    EXPECT_EQ(quest->GetObjective("Hyper_Potion")->counter, INT32_MAX);
    EXPECT_EQ(quest->objectives.count("Battery"), 0u);
}

TEST(HudQuestRecords, TheRandomQuestDirectorIsMadeOnceTheObjectsExist) {
    CQuestManager quests;
    quests.Update(16);
    EXPECT_EQ(quests.randomQuestDirectorId, -1);
    CGameObjectManager objects;
    quests.Update(16);
    const int32_t id = quests.randomQuestDirectorId;
    ASSERT_GE(id, 0);
    ASSERT_NE(objects.GetObject(id), nullptr);
    EXPECT_EQ(objects.GetObject(id)->typeId, 140015);
    quests.MakeRandomQuestDirector();
    quests.Update(16);
    EXPECT_EQ(quests.randomQuestDirectorId, id);
    EXPECT_EQ(objects.RandomQuestObjects().size(), 1u);
}

// What the HUD's control rules see of the play, and the hero and objects as
// the minimap finds them.
TEST(GameHudWorld, TheRulesSeeTheHeroItsMasksAndTheStory) {
    CGameHudWorld world;
    SHudRuleFacts facts;
    facts.hero = true;
    facts.tips = true;
    world.Gather(facts);
    EXPECT_FALSE(facts.hero) << "no hero";
    EXPECT_FALSE(facts.tips) << "every fact is gathered anew";
    EXPECT_EQ(world.HeroId(), -1);

    CQuestManager quests;
    quests.chapter = 2;
    ObjectServices services;
    CGameObjectManager manager(services);
    auto* hero = dynamic_cast<CMainCharacter*>(manager.CreateObject(object_type::kPlayer));
    ASSERT_NE(hero, nullptr);
    hero->stateFlags = kHudStatusInCombat | kHudStatusInteraction;
    hero->abilityMask = ~uint32_t{kHudAbilityJump};
    world.Gather(facts);
    EXPECT_TRUE(facts.hero);
    EXPECT_TRUE(facts.questHasChapter);
    EXPECT_EQ(facts.status, uint32_t{kHudStatusInCombat | kHudStatusInteraction});
    EXPECT_EQ(facts.abilities,
              uint32_t{kHudAbilityCameraDrag | kHudAbilityMove | kHudAbilityAttack});
    EXPECT_EQ(facts.health, CombatHitPoints(*hero));
    EXPECT_FALSE(facts.engagedEnemies);

    EXPECT_EQ(world.HeroId(), hero->id);
    IMiniMapWorld::Object seen;
    hero->SetPosition(Vec3(120.0f, -40.0f, 5.0f));
    ASSERT_TRUE(world.FindObject(hero->id, seen));
    EXPECT_TRUE(seen.hero);
    EXPECT_FALSE(seen.enemy);
    EXPECT_FLOAT_EQ(seen.position.x, 120.0f);
    EXPECT_FLOAT_EQ(seen.position.y, -40.0f);
    EXPECT_FALSE(world.FindObject(hero->id + 1000, seen));
    manager.DestroyAllObjects();
    manager.FlushDeadObjects();
}

// The counter button's gate: the first mission with its bridge fight won
// or a chapter counted, or the tutorial's flag 4; looking never makes the
// quest.
TEST(GameHudWorld, TheCounterWaitsForTheFirstMissionsBridgeFightOrTheTutorial) {
    struct Case {
        bool quest;
        int32_t fights;
        int32_t chapter;
        uint32_t tutorialFlags;
        bool firstMission;
        bool tutorialFlag4;
    };
    const Case cases[] = {
        {false, 0, 0, 0, false, false},
        {false, 0, 3, 0, false, false},  // a chapter without the first mission
        {true, 0, 0, 0, false, false},   // the bridge fight not yet won
        {true, 1, 0, 0, true, false},
        {true, 0, 3, 0, true, false},
        {false, 0, 0, 4, false, true},
        {false, 0, 0, 3, false, false},
    };
    for (const Case& c : cases) {
        CQuestService quests;
        quests.chapter = c.chapter;
        if (c.quest) {
            quests.GetQuest("MainMission001")
                ->objectives["MainMission001_FightOnBridge"]
                .targetCount = 1;
            quests.GetQuest("MainMission001")->objectives["MainMission001_FightOnBridge"].counter =
                c.fights;
        }
        CGameProgressService progress;
        progress.tutorialFlags = c.tutorialFlags;
        ObjectServices services;
        services.quests = &quests;
        services.progress = &progress;
        CGameObjectManager manager(services);
        ASSERT_NE(manager.CreateObject(object_type::kPlayer), nullptr);
        CGameHudWorld world;
        SHudRuleFacts facts;
        world.Gather(facts);
        const std::string row = std::to_string(&c - cases);
        EXPECT_EQ(facts.firstMissionCondition, c.firstMission) << row;
        EXPECT_EQ(facts.tutorialFlag4, c.tutorialFlag4) << row;
        EXPECT_EQ(quests.FindQuest("MainMission001") != nullptr, c.quest) << row;
        manager.DestroyAllObjects();
        manager.FlushDeadObjects();
    }
}

TEST(GameHudWorld, TheStatesMenusGoBackToThePlayAndUnknownRequestsHaveNone) {
    CGameHudStateWorld world;
    hud::SHudMenuRequest request;
    for (int32_t kind : {3, 4, 6, 8, 10, 11, 13, 19}) {
        request.request = kind;
        std::unique_ptr<CMenuBase> menu(world.MakeMenu(request));
        EXPECT_NE(menu, nullptr) << kind;
    }
    request.request = 7;
    EXPECT_EQ(world.MakeMenu(request), nullptr);
    std::unique_ptr<CMenuBase> results(world.MakeResultsMenu(hud::SHudResults()));
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->IsType(12));
    CEconomy economy;
    economy.SetCoins(77);
    EXPECT_EQ(world.Coins(), 77);
    // Entering the play and its frames make the random-quest director once.
    CQuestManager quests;
    ObjectServices services;
    CGameObjectManager objects(services);
    world.OnEnterPlay();
    const int32_t director = quests.randomQuestDirectorId;
    EXPECT_GE(director, 0);
    world.UpdatePlay(16);
    EXPECT_EQ(quests.randomQuestDirectorId, director);
    EXPECT_EQ(objects.RandomQuestObjects().size(), 1u);
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
    EXPECT_EQ(world.Text("UI", "UI_NoSuchText"), "UI_NoSuchText");
}

TEST(GameHudWorld, SocialRequestsGoToTheOnlineSessionAndOnlyTrueFlagsCount) {
    CGameHudStateWorld world;
    {
        // The program's manager without a server queues them; its worker
        // answers each offline.
        CServerOnlineManager offline(nullptr, CServerOnlineManager::BackEnds{});
        EXPECT_EQ(world.SendPhotoShare({1, 2, 3}), 0);
        EXPECT_EQ(world.SendSocialLogIn(), 0);
        EXPECT_EQ(offline.PendingCount(), 2u);
        world.TrackPause();
        world.TrackNotEnoughResources("coin", "Hyper_Potion");
        EXPECT_EQ(offline.PauseTracks(), 1);
        EXPECT_EQ(offline.ShortageTracks(), (std::vector<std::string>{"coin Hyper_Potion"}));
    }
    EXPECT_EQ(world.SendSocialLogIn(), ONLINE_RESULT_OFFLINE) << "no session at all";
    CScriptedOnlineManager online;
    EXPECT_EQ(world.SendPhotoShare({1, 2, 3}), 0);
    EXPECT_EQ(world.SendSocialLogIn(), 0);
    online.refuseSocial = ONLINE_RESULT_TOO_LONG;
    EXPECT_EQ(world.SendPhotoShare(std::vector<uint8_t>(10)), ONLINE_RESULT_TOO_LONG);
    ASSERT_EQ(online.socialRequests.size(), 2u);
    EXPECT_EQ(online.socialRequests[0].kind, COnlineManager::kRequestPhotoShare);
    EXPECT_EQ(online.socialRequests[0].network, 4);
    EXPECT_EQ(online.socialRequests[0].photo, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(online.socialRequests[1].kind, COnlineManager::kRequestSocialLogIn);
    // Without the HUD state the answers change nothing, but they are taken.
    EXPECT_TRUE(online.AnswerSocialRequest(0, Json::Value(Json::objectValue)));
    EXPECT_TRUE(online.AnswerSocialRequest(-40004, Json::Value()));
    EXPECT_FALSE(online.AnswerSocialRequest(0, Json::Value()));

    Json::Value answer(Json::objectValue);
    answer["isFirst"] = true;
    answer["isReward"] = "true";
    answer["isNeedReload"] = 1;
    const hud::SHudSocialResult result = SocialResultOf(hud::SHudSocialResult::LogIn, 0, answer);
    EXPECT_EQ(result.kind, hud::SHudSocialResult::LogIn);
    EXPECT_TRUE(result.isFirst);
    EXPECT_FALSE(result.isReward) << "a text is no boolean";
    EXPECT_FALSE(result.isNeedReload) << "a number is no boolean";
    Json::Value list(Json::arrayValue);
    list.append(true);
    const hud::SHudSocialResult none = SocialResultOf(hud::SHudSocialResult::PhotoShare, -9, list);
    EXPECT_EQ(none.code, -9);
    EXPECT_FALSE(none.isFirst || none.isReward || none.isNeedReload);
}

// The random street missions' world reaches the game: the loaded HUD's
// minimap lights up, shows the search circle and points the guide, and the
// set-ups' objects take their counts, markers and tags.
TEST_F(IngameHudState, TheRandomQuestsWorldReachesTheMiniMapAndTheObjects) {
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CQuestManager quests;
    LoadLevelRandomQuests(quests);
    IRandomQuestWorld& world = quests.RandomQuests().World();
    CHudMiniMap* map = hud->GetHudScreen()->GetMiniMap();
    ASSERT_NE(map, nullptr);
    auto* tips = dynamic_cast<CHudTipsWidget*>(CHudManager::GetInstance()->GetWidget(1));
    ASSERT_NE(tips, nullptr);
    swf::CharacterHandle light = tips->Movie()->FindCharacter("MiniMap.map.MiniMap.Light");
    ASSERT_TRUE(light.isValid());
    map->HideLight();
    ASSERT_FALSE(light.isVisible());
    world.LightMiniMap();
    EXPECT_TRUE(light.isVisible());
    world.SetGuideTarget(hero->id);
    EXPECT_EQ(map->GetGuideId(), hero->id);
    world.SetGuideTarget(-1);
    EXPECT_EQ(map->GetGuideId(), -1);
    EXPECT_EQ(world.HeroId(), hero->id);

    auto owned = std::make_unique<CGameObject>(130002);
    owned->id = 4242;
    CGameObject* marker = manager.RegisterObject(std::move(owned));
    EXPECT_EQ(world.ObjectType(4242), 130002);
    EXPECT_EQ(world.ObjectType(4243), 0);
    world.SetCountsForQuest(4242, 0);
    EXPECT_EQ(marker->countsForObjective, 0);
    world.SetCountsForQuest(4242, 1);
    EXPECT_EQ(marker->countsForObjective, 1);
    world.SetMarkerValues(4242, 7, "RandomQuest1_DefeatEnemy", "DefeatEnemy");
    EXPECT_EQ(marker->markerKind, 7);
    EXPECT_EQ(marker->names[0], FixedString("RandomQuest1_DefeatEnemy"));
    EXPECT_EQ(marker->names[1], FixedString("DefeatEnemy"));
    world.DestroyObject(4242);
    manager.FlushDeadObjects();
    EXPECT_EQ(world.ObjectType(4242), 0);
    // Ids that name nothing change nothing.
    world.SetCountsForQuest(4243, 0);
    world.DestroyObject(-1);
    CStateMachine::DestroyGlobal();
}

// The graphs' minimap markers (a quest objective's, a group's members')
// reach the loaded HUD's minimap with their names; without a HUD screen
// they are dropped.
TEST_F(IngameHudState, TheGraphsMiniMapMarkersReachTheLoadedMiniMap) {
    CGameActionMiniMap::Get().SetObjectMarker(hero->id, 7, "q", "o", 0);
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CHudMiniMap* map = hud->GetHudScreen()->GetMiniMap();
    ASSERT_NE(map, nullptr);
    const size_t before = map->GetTargets(7).size();
    CGameActionMiniMap::Get().SetObjectMarker(hero->id, 7, "RandomQuest1_DefeatEnemy",
                                              "DefeatEnemy", 0);
    ASSERT_EQ(map->GetTargets(7).size(), before + 1);
    EXPECT_EQ(map->GetTargets(7).back().id, hero->id);
    EXPECT_EQ(map->GetTargets(7).back().name, "RandomQuest1_DefeatEnemy");
    EXPECT_EQ(map->GetTargets(7).back().text, "DefeatEnemy");
    CStateMachine::DestroyGlobal();
}

// Actions 299 and 300 switch the interaction control (HUD control 1) on
// and, for the quest that armed it only, off.
TEST_F(IngameHudState, TheInteractionSwitchesHudControlOne) {
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    CControlBtn* control = hud->GetHudControl(1);
    ASSERT_NE(control, nullptr);
    control->SetEnabled(false);
    IActionQuests& actions = GameActionQuests();
    actions.SetEscortTarget("MainMission001", hero->id);
    EXPECT_TRUE(control->enabled);
    actions.ClearEscortTarget("Other");
    EXPECT_TRUE(control->enabled) << "another quest leaves it on";
    actions.ClearEscortTarget("MainMission001");
    EXPECT_FALSE(control->enabled);
    CStateMachine::DestroyGlobal();
}

// The bomb panel (action 293) shows the bar in the defuse mode, the middle
// speed whatever the bar was set to before, and hides it again.
TEST_F(IngameHudState, TheBombPanelShowsTheBarAtItsMiddleSpeed) {
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    auto* bar = dynamic_cast<CHudQteBarWidget*>(CHudManager::GetInstance()->GetWidget(24));
    ASSERT_NE(bar, nullptr);
    bar->Configure(1, 1);
    ASSERT_EQ(std::abs(bar->GetSpeed()), 20);
    IActionQuests& actions = GameActionQuests();
    actions.PlayScriptCue(true);
    EXPECT_EQ(std::abs(bar->GetSpeed()), 10);
    EXPECT_TRUE(bar->IsVisible());
    actions.PlayScriptCue(false);
    EXPECT_FALSE(bar->IsVisible());
    CStateMachine::DestroyGlobal();
}

// The quest talk (action 245) stops and empties the voice tips while a
// cut-scene holds a flagged object, and leaves them otherwise.
TEST_F(IngameHudState, TheQuestTalkClearsTheVoiceTipsOnlyUnderAFlaggedHolder) {
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    auto* tips = dynamic_cast<CHudTipsWidget*>(CHudManager::GetInstance()->GetWidget(1));
    ASSERT_NE(tips, nullptr);
    CQuestManager quests;
    CLevelQuestRecord record;
    record.name = "Talk01";
    record.kind = 1;
    auto owned = std::make_unique<CQuest>();
    owned->Setup(record);
    quests.ActivateQuest(*quests.AdoptQuest(std::move(owned)));
    CGameProgressService progress;
    manager.Services().progress = &progress;
    IActionQuests& actions = GameActionQuests();
    for (const bool flagged : {false, true}) {
        tips->Enqueue("MainMission001", "MainMission001_Line1", 3);
        tips->Enqueue("MainMission001", "MainMission001_Line2", 3);
        tips->BeginConversation();
        ASSERT_FALSE(tips->IsIdle());
        progress.holdingObject = flagged;
        progress.holderFlagged = flagged;
        actions.FaceHeroAndTarget("Talk01", false);
        EXPECT_EQ(tips->IsIdle(), flagged) << (flagged ? "flagged" : "not flagged");
        EXPECT_EQ(tips->QueuedLines() == 0, flagged);
        tips->EndConversation();
    }
    manager.Services().progress = nullptr;
    CStateMachine::DestroyGlobal();
}

}  // namespace

// The graphs' fades start the published screen fade (a duration of 0 only
// records the command), and their mission line is queued on the voice tips.
TEST(GameActionHud, FadesReachTheScreenFadeAndTheDialogueLineTheVoiceTips) {
    CGameActionHud& hud = CGameActionHud::Get();
    hud.FadeIn(500);  // no fade published: nothing to start, no crash
    {
        CHudFade fade;
        fade.SetScreenSize(1136, 640);
        hud.FadeOut(0);
        EXPECT_FALSE(fade.IsRunning());
        hud.FadeOut(400);
        EXPECT_TRUE(fade.IsRunning());
        EXPECT_FALSE(fade.IsFadingIn());
        hud.FadeIn(300);
        EXPECT_TRUE(fade.IsRunning());
        EXPECT_TRUE(fade.IsFadingIn());
        EXPECT_FLOAT_EQ(fade.GetAlpha(), 255.0f);
    }

    hud.ShowDialogueLine("MainMission001", "MainMission001_Line1", 2);  // no HUD: nothing
    CHudManager widgets;
    widgets.CreateWidgets(nullptr);
    auto* tips = dynamic_cast<CHudTipsWidget*>(widgets.GetWidget(1));
    ASSERT_NE(tips, nullptr);
    hud.ShowDialogueLine("MainMission001", "MainMission001_Line1", 2);
    hud.ShowDialogueLine("MainMission001", "MainMission001_Line2", 3);
    EXPECT_EQ(tips->QueuedLines(), 2u);
    EXPECT_FALSE(tips->IsAdvanceRequested());
    widgets.DestroyWidgets();
}

// Whether the in-game HUD state is anywhere on the stack, not only on top.
// The mission flow's fades and screen effects reach the HUD's fade and the
// visual manager, and the finish tint leaves with the compose's reset.
TEST(GameMissionWorld, FadesAndScreenEffectsReachTheHudFadeAndTheVisualManager) {
    CQuestManager quests;
    InstallMissionWorld(quests);
    IMissionWorld& world = quests.MissionWorld();
    world.FadeHud(false, 1000);  // no fade published: nothing to start, no crash
    world.SetSaturation(1.0f);   // nor without a visual manager
    {
        CHudFade fade;
        fade.SetScreenSize(1136, 640);
        world.FadeHud(false, 1000);
        EXPECT_TRUE(fade.IsRunning());
        EXPECT_FALSE(fade.IsFadingIn());
        world.FadeHud(true, 2000);
        EXPECT_TRUE(fade.IsFadingIn());
    }
    CVisualManager visual;
    world.SetSaturation(1.0f);
    EXPECT_TRUE(visual.IsSaturationLocked());
    EXPECT_FLOAT_EQ(visual.GetSaturation(), 1.0f);
    world.RestoreSaturation();
    EXPECT_FALSE(visual.IsSaturationLocked());
    // Pure red at full strength, opaque.
    world.ShowFinishEffect(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(visual.GetVignettingColor(), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(visual.GetVignettingIntensity(), 1.0f);
    world.SetSaturation(1.0f);
    world.ResetScreenCompose();
    EXPECT_FALSE(visual.IsSaturationLocked());
}

TEST(GameActionHud, TheHudStateIsFoundUnderAnotherState) {
    class Plain : public CGameState {
    public:
        explicit Plain(int32_t type) : mType(type) {}
        bool IsType(int32_t type) const override { return type == mType; }
        void Update(int32_t) override {}
        void Render() override {}

    private:
        int32_t mType;
    };
    CGameActionHud& hud = CGameActionHud::Get();
    EXPECT_FALSE(hud.IsInGameHudOnStack());
    CStateMachine::GetGlobal().PushState(new Plain(kStateHud));
    CStateMachine::GetGlobal().Update(0);
    CStateMachine::GetGlobal().PushState(new Plain(kStateHud + 1));
    CStateMachine::GetGlobal().Update(0);
    ASSERT_FALSE(CStateMachine::GetGlobal().GetCurrentState()->IsType(kStateHud));
    EXPECT_TRUE(hud.IsInGameHudOnStack());
    CStateMachine::DestroyGlobal();
    EXPECT_FALSE(hud.IsInGameHudOnStack());
}

namespace {

// A grapple point in front of the hero, free or on a vehicle.
class SightDockWorld final : public IHudCombatWorld {
public:
    bool GetDockTarget(float position[3], int32_t& ownerId) override {
        position[0] = position[1] = position[2] = 0.0f;
        ownerId = vehicle;
        return aiming;
    }
    bool ObjectExists(int32_t id) override { return id == vehicle && id != -1; }
    bool IsVehicle(int32_t id) override { return id == vehicle && id != -1; }
    bool aiming = false;
    int32_t vehicle = -1;
};

// A screen over the play that is not the HUD.
class OtherScreenState final : public CGameState {
public:
    bool IsType(int32_t type) const override { return type == kStateInGameMenu; }
    void Update(int32_t) override {}
    void Render() override {}
};

}  // namespace

// The guide arrow's answers from the play: the running quest's target and
// icon as the in-game screen on top holds them, the quests' own graph
// objects (from -100 on) and the grapple sight holding the target marker
// back while either of its clips shows.
TEST_F(IngameHudState, TheGuideArrowReadsTheScreensQuestTargetTheGraphObjectsAndTheSight) {
    CHudManager own;
    CIngameHudMenu* hud = Enter();
    hud->Update(16);
    IQuestArrowServices& services = GameArrowServices();
    CIngameHudScreen* screen = hud->GetHudScreen();
    ASSERT_NE(screen, nullptr);

    CQuestManager quests;
    int32_t target = 0;
    int32_t icon = 7;
    PublishQuestTargetToHud();
    ASSERT_TRUE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(target, -1) << "no quest runs";
    EXPECT_EQ(icon, 0);
    CQuest* story = quests.GetQuest("MainMission001");
    story->targetId = hero->id;
    story->running = true;
    quests.ActivateQuest(*story);
    PublishQuestTargetToHud();
    ASSERT_TRUE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(target, hero->id);
    EXPECT_EQ(icon, 0);
    story->running = false;
    CQuest* side = quests.GetQuest("SideMission067");
    side->kind = 1;
    side->targetId = 4321;
    side->running = true;
    quests.ActivateQuest(*side);
    PublishQuestTargetToHud();
    ASSERT_TRUE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(target, 4321);
    EXPECT_EQ(icon, 1) << "a side mission's icon";
    side->running = false;
    PublishQuestTargetToHud();
    ASSERT_TRUE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(target, -1) << "the quest ended";

    // Another screen on top holds no quest target; the last one written
    // stays on the HUD's screen.
    screen->questTargetId = 55;
    CStateMachine::GetGlobal().PushState(new OtherScreenState());
    CStateMachine::GetGlobal().Update(0);
    PublishQuestTargetToHud();
    EXPECT_FALSE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(screen->questTargetId, 55);
    CStateMachine::GetGlobal().PopState();
    CStateMachine::GetGlobal().Update(0);

    // The quests' own targets are the graph objects, the first of them -100.
    Vec3 where;
    EXPECT_FALSE(services.GetQuestTargetPosition(-100, where)) << "no manager";
    CExtraObjectManager extra;
    const int32_t first = extra.CreateGraphObject({}, CExtraObjectManager::kModeIngameHud);
    ASSERT_EQ(first, -100);
    extra.FindObject(first)->position = Vec3(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(services.GetQuestTargetPosition(first, where));
    EXPECT_EQ(where, Vec3(10.0f, 20.0f, 30.0f));
    EXPECT_FALSE(services.GetQuestTargetPosition(-101, where));
    EXPECT_FALSE(services.GetQuestTargetPosition(hero->id, where)) << "not a graph object";

    // A running quest names the graph object as its target: an unpinned
    // arrow follows it there through the screen.
    InstallGameArrowServices();
    auto* arrow = dynamic_cast<CQuestGuideArrow*>(manager.CreateObject(CQuestGuideArrow::kTypeId));
    ASSERT_NE(arrow, nullptr);
    CQuest* guided = quests.GetQuest("SideMission075");
    guided->kind = 1;
    guided->targetId = first;
    guided->running = true;
    quests.ActivateQuest(*guided);
    PublishQuestTargetToHud();
    ASSERT_TRUE(services.GetQuestTarget(target, icon));
    EXPECT_EQ(target, first);
    EXPECT_EQ(icon, 1);
    // Without a camera a found target moves nothing; one not found hides
    // the arrow.
    arrow->SetVisible(true);
    arrow->UpdateOverlay(16);
    EXPECT_EQ(arrow->icon, 1) << "the screen's icon";
    EXPECT_EQ(arrow->pinned, 0);
    EXPECT_TRUE(arrow->HasFlags(object_flags::kVisible)) << "the graph object was found";
    extra.ReleaseObject(first);
    extra.Update(16, kStateHud);
    PublishQuestTargetToHud();
    arrow->UpdateOverlay(16);
    EXPECT_FALSE(arrow->HasFlags(object_flags::kVisible)) << "the quest's target is gone";
    guided->running = false;
    UninstallGameArrowServices();

    // The sight's two shown flags, one a byte.
    SightDockWorld dock;
    SetHudCombatWorld(&dock);
    CHudWidget* sight = own.GetWidget(17);
    ASSERT_NE(sight, nullptr);
    sight->Update(16);
    EXPECT_EQ(services.MarkerSuppression(), 0);
    dock.aiming = true;
    sight->Update(16);
    EXPECT_EQ(services.MarkerSuppression(), 0x0001) << "the plain sight";
    dock.vehicle = 777;
    sight->Update(16);
    EXPECT_EQ(services.MarkerSuppression(), 0x0100) << "the vehicle's sight";
    dock.aiming = false;
    sight->Update(16);
    EXPECT_EQ(services.MarkerSuppression(), 0);
    SetHudCombatWorld(nullptr);
    CStateMachine::DestroyGlobal();
}
