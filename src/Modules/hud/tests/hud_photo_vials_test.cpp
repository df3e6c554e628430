// The potion vials and the camera widgets on the demo's compiled HUD movie:
// the vial's count, its drink, purchase offer and server errors, an answer
// that outlives the HUD; the film counter, the review panel by language,
// the tutorial's camera steps and the camera button's looks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_state.h"
#include "hud_countdown.h"
#include "hud_item_vials.h"
#include "hud_manager.h"
#include "hud_photo.h"
#include "hud_popups.h"
#include "hud_screen_movie.h"
#include "hud_tutorials.h"
#include "item_doubles.h"
#include "kqf/event.h"
#include "later_managers.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

// Taps potion vials and works the camera widgets on a loaded HUD movie, then checks the clips, the
// item requests and a shared log. The hooks write what the widgets ask for into that log and
// answer their questions from the globals below, which a test sets beforehand. Drinking takes two
// stages: a tap followed by widget updates leaves a request pending in the item manager, and the
// manager's own Update delivers the answer to the vial. The camera widgets are mostly called
// directly, with the film count, language and tutorial step deciding what they show. TearDown puts
// the globals back to their starting values.
std::vector<std::string> gCameraLog;
// Half of the maximum of 500 that the hook reports, so by default the hero is hurt enough to
// drink.
float gCameraHp = 250.0f;
bool gCameraBlocked = false;
int32_t gCameraLanguage = 0;
int32_t gCameraStep = 0;
bool gCameraTutorial = false;
int32_t gCameraFilm = 0;

// A state that does nothing, there so that the global state machine has one to hold while the
// widgets run.
struct CameraTestState final : CGameState {
    bool IsType(int32_t) const override { return false; }
    void Update(int32_t) override {}
    void Render() override {}
};

void CameraLog(const std::string& line) {
    gCameraLog.push_back(line);
}

class HudPhotoVialsTest : public ::testing::Test {
protected:
    // The hooks and the state are in place before the movie is loaded and the widgets are created,
    // so nothing the widgets ask for meanwhile goes unanswered.
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 100; };
        CSwfMovie::SetEnvironment(environment);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { CameraLog(std::string("sound ") + name); };
        SetHudSoundHooks(sounds);
        HudPopupHooks hooks;
        hooks.showWaiting = [](bool shown) { CameraLog(shown ? "waiting" : "waiting off"); };
        hooks.showMessage = [](const char* id) { CameraLog(std::string("message ") + id); };
        hooks.useConsumable = [](const char* item, int32_t amount) {
            CameraLog(std::string("use ") + item + " " + std::to_string(amount));
        };
        hooks.heroHitPoints = [](float& hp, float& maximum) {
            hp = gCameraHp;
            maximum = 500.0f;
            return true;
        };
        hooks.hudBlocked = [] { return gCameraBlocked; };
        hooks.offerPotionPurchase = [](const char* item) {
            CameraLog(std::string("offer ") + item);
        };
        hooks.trackResourceEmpty = [](const char* item) {
            CameraLog(std::string("empty ") + item);
        };
        hooks.setTargetGuide = [](bool on) { CameraLog(on ? "guide on" : "guide off"); };
        hooks.film = [] { return gCameraFilm; };
        hooks.language = [] { return gCameraLanguage; };
        SetHudPopupHooks(hooks);
        HudTutorialHooks tutorial;
        tutorial.running = [] { return gCameraTutorial; };
        tutorial.currentStep = [] { return gCameraStep; };
        // Stores the step as well as logging it, so the next currentStep call sees the advance and
        // several steps can follow from one touch.
        tutorial.setStep = [](int32_t step) {
            gCameraStep = step;
            CameraLog("step " + std::to_string(step));
        };
        SetHudTutorialHooks(tutorial);
        // The fixture keeps no pointer to this state; TearDown destroys the whole global machine
        // instead.
        CStateMachine::GetGlobal().PushState(new CameraTestState());
        CStateMachine::GetGlobal().Update(0);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        shop.Catalogue({"Tarrow_gene", "Tarrow_Serum"});
        vial = dynamic_cast<CHudItemVialWidget*>(widgets.GetWidget(73));
        serum = dynamic_cast<CHudItemVialWidget*>(widgets.GetWidget(65));
        photo = dynamic_cast<CHudPhotoWidget*>(widgets.GetWidget(44));
        photoButton = dynamic_cast<CHudPhotoButtonWidget*>(widgets.GetWidget(47));
        ASSERT_NE(vial, nullptr);
        ASSERT_NE(serum, nullptr);
        ASSERT_NE(photo, nullptr);
        ASSERT_NE(photoButton, nullptr);
        // Drops whatever set-up logged, so a test's first Take returns its own events.
        gCameraLog.clear();
    }
    void TearDown() override {
        // The widgets go first, while the movie and the hooks they use are still there. The item
        // manager is a member and lives on past this function.
        widgets.DestroyWidgets();
        movie.Unload();
        CStateMachine::DestroyGlobal();
        SetHudTutorialHooks(HudTutorialHooks());
        SetHudPopupHooks(HudPopupHooks());
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gCameraLog.clear();
        gCameraHp = 250.0f;
        gCameraBlocked = false;
        gCameraLanguage = 0;
        gCameraStep = 0;
        gCameraTutorial = false;
        gCameraFilm = 0;
    }
    // Returns the log and leaves it empty, so two calls in a row split the events between them.
    // Calling it without using the result discards what came before.
    std::vector<std::string> Take() {
        std::vector<std::string> log;
        log.swap(gCameraLog);
        return log;
    }
    // Goes straight to one widget, not through the manager, so the result tells whether that
    // widget itself took the touch.
    bool Touch(CHudWidget* widget, uint16_t type, int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return widget->OnTouchIfVisible(event);
    }
    // A tap on the vial of widget 73 (100..170 x 96..186), one update with
    // the finger down, one after.
    void TapVial(int64_t id, bool taken = true) {
        // The expected result is for the finger going down; what the release returns is not
        // checked. The button acts during the updates, so both are needed before looking at the
        // log.
        EXPECT_EQ(Touch(vial, kqf::IET_TOUCHPAD_BEGAN, 135, 141, id), taken);
        widgets.Update(16);
        Touch(vial, kqf::IET_TOUCHPAD_ENDED, 135, 141, id);
        widgets.Update(16);
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    std::string Text(const std::string& path) {
        swf::CharacterHandle field = At(path);
        return field.isValid() ? std::string(field.getText().c_str()) : "<none>";
    }
    bool OnLabel(const std::string& path, const char* label) {
        swf::CharacterHandle clip = At(path);
        return clip.isValid() && clip.getCurrentFrame() == clip.getFrameOfLabel(label);
    }

    // Members are built in this order and destroyed in reverse: the shop double holds on to the
    // item manager and so must come after it, and the widgets go before the movie.
    CItemManager items;
    CItemShopDouble shop{items};
    CSwfMovie movie;
    CHudManager widgets;
    CHudItemVialWidget* vial = nullptr;
    CHudItemVialWidget* serum = nullptr;
    CHudPhotoWidget* photo = nullptr;
    CHudPhotoButtonWidget* photoButton = nullptr;
};

TEST_F(HudPhotoVialsTest, AVialShowsItsCountUpToNinePlusAndAPlusWhenNoneIsLeft) {
    EXPECT_EQ(vial->GetItem(), "Tarrow_gene");
    EXPECT_EQ(serum->GetItem(), "Tarrow_Serum");
    // Both vials use the same clip layout and differ in the icon's frame, 0 for widget 73 and 1
    // for widget 65.
    EXPECT_EQ(At("RedVial_1.Red_Vial.RedVial_Ani.icon").getCurrentFrame(), 0);
    EXPECT_EQ(At("RedVial.Red_Vial.RedVial_Ani.icon").getCurrentFrame(), 1);
    vial->Show();
    struct Case {
        int32_t owned;
        const char* text;  // null: the plus icon instead
    };
    // The limit lies between 9, shown as it is, and 10, shown as "9+". At 0 the number is hidden
    // and the plus icon takes its place.
    for (const Case& c :
         {Case{12, "9+"}, Case{10, "9+"}, Case{9, "9"}, Case{1, "1"}, Case{0, nullptr}}) {
        shop.Own("Tarrow_gene", c.owned);
        // The vial picks up a changed count on its update, not when the stock changes.
        widgets.Update(16);
        EXPECT_EQ(At("RedVial_1.Red_Vial._txt").isVisible(), c.text != nullptr) << c.owned;
        EXPECT_EQ(At("RedVial_1.Red_Vial.addicon").isVisible(), c.text == nullptr) << c.owned;
        if (c.text != nullptr) {
            EXPECT_EQ(Text("RedVial_1.Red_Vial._txt"), c.text);
        }
    }
}

TEST_F(HudPhotoVialsTest, ATapDrinksOnlyWhenHurtAndAFullHeroKeepsItsPotion) {
    shop.Own("Tarrow_gene", 2);
    vial->Show();
    widgets.Update(16);
    // At 495 of 500 the hero counts as full: the tap still plays its sound and animation, but no
    // request is made and the button stays enabled.
    gCameraHp = 495.0f;
    Take();
    TapVial(1);
    // The tap's two updates may already have moved the clip past the label's frame, so a later
    // frame is accepted too.
    EXPECT_TRUE(OnLabel("RedVial_1.Red_Vial", "Ani") ||
                At("RedVial_1.Red_Vial").getCurrentFrame() > 1);
    EXPECT_EQ(Take(), std::vector<std::string>{"sound ev_sfx_menu_select"});
    EXPECT_TRUE(vial->Button()->enabled);
    EXPECT_EQ(items.PendingCount(), 0u);
    gCameraHp = 250.0f;
    // At 250 the tap makes a request, and the button stays disabled until the answer arrives.
    TapVial(2);
    EXPECT_FALSE(vial->Button()->enabled);
    EXPECT_EQ(items.PendingCount(), 1u);
    // Disabled until the answer: another tap asks for nothing more.
    TapVial(3, false);
    EXPECT_EQ(items.PendingCount(), 1u);
    Take();
    // Delivers the answer. The waiting sign goes off before the potion's effect is asked for, and
    // one of the two potions is left.
    items.Update();
    EXPECT_TRUE(vial->Button()->enabled);
    EXPECT_TRUE(At("RedVial_1.Red_Vial.RedVial_Ani").isVisible());
    EXPECT_EQ(Take(), (std::vector<std::string>{"waiting off", "use Tarrow_gene 1"}));
    // The last one drunk reports the empty resource.
    TapVial(4);
    Take();
    items.Update();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"waiting off", "empty Tarrow_gene", "use Tarrow_gene 1"}));
}

TEST_F(HudPhotoVialsTest, WithNoneOwnedAHurtHeroDrinksTheBoughtPotionWithoutAnotherTap) {
    vial->Show();
    // At 250 the bought potion is to be drunk on arrival; at 500 it is not. The full hero comes
    // second, so a mark left over from the first round would show up.
    for (const float hp : {250.0f, 500.0f}) {
        SCOPED_TRACE(hp);
        gCameraHp = hp;
        Take();
        TapVial(1);
        EXPECT_EQ(Take(),
                  (std::vector<std::string>{"sound ev_sfx_menu_select", "offer Tarrow_gene"}));
        EXPECT_TRUE(vial->Button()->enabled);
        EXPECT_EQ(vial->IsUseAfterPurchase(), hp < 495.0f);
        // Stands for the finished purchase. The next widget update alone makes the request for the
        // hurt hero, with no second tap.
        shop.Own("Tarrow_gene", 1);
        widgets.Update(16);
        EXPECT_EQ(items.PendingCount(), hp < 495.0f ? 1u : 0u);
        items.Update();
        // Empties the stock again, since the full hero did not drink and the next round must begin
        // with none.
        shop.Own("Tarrow_gene", 0);
    }
}

TEST_F(HudPhotoVialsTest, AFailedUseKeepsThePotionAndALateAnswerFindsNoWidget) {
    shop.Own("Tarrow_gene", 3);
    vial->Show();
    // An answer that is not the server's refusal reads as a time-out and
    // keeps the potions.
    CHudItemVialWidget::OnUseResult(CItemManager::kNotSold, "Tarrow_gene", 1,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(73)));
    EXPECT_EQ(Take(), (std::vector<std::string>{"waiting off", "message UI_Request_TimeOut"}));
    EXPECT_TRUE(vial->Button()->enabled);
    EXPECT_EQ(items.GetOwnedCount(FixedString128("Tarrow_gene")), 3);
    // The stock has none left though the store still counts three: the use
    // is refused as the server refuses it, and the store's count follows
    // the stock.
    shop.SetStock("Tarrow_gene", 0);
    // The store still counts three, so the tap makes its request; the refusal comes with the
    // answer. The button is then enabled again.
    TapVial(2);
    Take();
    items.Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"waiting off", "message UI_ServerError"}));
    EXPECT_TRUE(vial->Button()->enabled);
    EXPECT_EQ(items.GetOwnedCount(FixedString128("Tarrow_gene")), 0);
    shop.Own("Tarrow_gene", 3);
    // Refused while a HUD popup or the camera is up.
    gCameraBlocked = true;
    // The finger going down is itself refused, so no tap begins.
    EXPECT_FALSE(Touch(vial, kqf::IET_TOUCHPAD_BEGAN, 135, 141, 9));
    gCameraBlocked = false;
    // The HUD goes away before the server answers: nothing is touched.
    TapVial(10);
    // Without a pending request the empty log below would prove nothing, so the test stops here if
    // there is none.
    ASSERT_EQ(items.PendingCount(), 1u);
    widgets.DestroyWidgets();
    Take();
    items.Update();
    // Not even "waiting off" is logged once the vial is gone.
    EXPECT_TRUE(Take().empty());
}

TEST_F(HudPhotoVialsTest, TheCameraCountsItsFilmAndShowsTheReviewWithItsPromptInEnglishOnly) {
    photo->EnterCameraMode(3);
    EXPECT_TRUE(photo->IsVisible());
    EXPECT_TRUE(At("Photo1").isVisible());
    EXPECT_FALSE(At("Photo0").isVisible());
    EXPECT_EQ(Text("Photo1.Film.Reduce._txt"), "x 3");
    // Entering the camera turns the target guide off, and leaving it turns the guide back on.
    EXPECT_EQ(Take(), std::vector<std::string>{"guide off"});
    // A shot uses one film, 3 to 2, restarts the counter's animation, and swaps the viewfinder
    // clip Photo1 for the review clip Photo0.
    photo->TakeShot();
    EXPECT_EQ(Text("Photo1.Film.Reduce._txt"), "x 2");
    EXPECT_TRUE(OnLabel("Photo1.Film.Reduce", "_start"));
    EXPECT_FALSE(At("Photo1").isVisible());
    EXPECT_TRUE(At("Photo0").isVisible());
    EXPECT_TRUE(At("Photo0.Rate").isVisible());
    photo->SetDeleteDisabled(true);
    EXPECT_TRUE(OnLabel("Photo0.btnDelete", "disabled"));
    photo->HideReview();
    photo->ExitCameraMode();
    EXPECT_FALSE(At("Photo0").isVisible());
    EXPECT_EQ(Take(), std::vector<std::string>{"guide on"});
    gCameraLanguage = 2;
    // Coming back takes no count: the film goes on from the 2 that was left.
    photo->ReenterCameraMode();
    EXPECT_EQ(Text("Photo1.Film.Reduce._txt"), "x 2");
    photo->TakeShot();
    // The review shows its Rate clip with language 0 and hides it with language 2.
    EXPECT_FALSE(At("Photo0.Rate").isVisible());
}

TEST_F(HudPhotoVialsTest, TheTutorialsCameraStepsAdvanceByTheCameraAndItsTouches) {
    gCameraTutorial = true;
    gCameraStep = 26;
    photo->EnterCameraMode(5);
    EXPECT_EQ(gCameraStep, 27);
    EXPECT_FALSE(At("Photo1.btnPhotoBack").isVisible());
    // Discards "guide off" and "step 27", so the next Take holds the steps made by touches alone.
    Take();
    EXPECT_FALSE(Touch(photo, kqf::IET_TOUCHPAD_MOVED, 500, 300, 1));
    // A moving finger is not taken and advances nothing. The first finger down advances two steps,
    // 27 to 29, the second one step to 30, and a third is no longer taken.
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_BEGAN, 500, 300, 1));
    EXPECT_EQ(Take(), (std::vector<std::string>{"step 28", "step 29"}));
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_BEGAN, 500, 300, 2));
    EXPECT_EQ(gCameraStep, 30);
    EXPECT_FALSE(Touch(photo, kqf::IET_TOUCHPAD_BEGAN, 500, 300, 3));
    // Without the tutorial the camera keeps its back button.
    gCameraTutorial = false;
    // The step is again the one that advanced before, so its staying at 26 is due to the tutorial
    // not running.
    gCameraStep = 26;
    photo->ExitCameraMode();
    photo->EnterCameraMode(5);
    EXPECT_EQ(gCameraStep, 26);
    EXPECT_TRUE(At("Photo1.btnPhotoBack").isVisible());
}

TEST_F(HudPhotoVialsTest, TheCameraButtonIsGreyWithoutFilmAndItsToggleWaitsForItsAnimation) {
    gCameraFilm = 0;
    photoButton->Show();
    EXPECT_TRUE(At("PhotoBtn.btnPhoto").isVisible());
    EXPECT_TRUE(OnLabel("PhotoBtn.btnPhoto", "disabled"));
    // New film does not change the button by itself here; RefreshEnabled is called to bring it
    // from "disabled" to "idle".
    gCameraFilm = 2;
    photoButton->RefreshEnabled();
    EXPECT_TRUE(OnLabel("PhotoBtn.btnPhoto", "idle"));
    photoButton->StartHint();
    EXPECT_TRUE(At("PhotoBtn.btnPhoto.btPhoto_An").isVisible());
    photoButton->StopHint();
    EXPECT_FALSE(At("PhotoBtn.btnPhoto.btPhoto_An").isVisible());
    // The show animation still plays: a toggle does nothing.
    swf::CharacterHandle root = At("PhotoBtn");
    // The check needs an animation in progress, so the test stops here if the clip is at rest.
    ASSERT_TRUE(root.isPlaying());
    const int32_t frame = root.getCurrentFrame();
    photoButton->ToggleShowHide();
    EXPECT_EQ(root.getCurrentFrame(), frame);
    // Steps the movie itself to let the animation finish. The limit of 10 keeps a clip that never
    // stops from hanging the test, and the assertion below reports it.
    for (int32_t i = 0; i < 10 && root.isPlaying(); ++i) {
        movie.Update();
    }
    ASSERT_FALSE(root.isPlaying());
    // With the clip at rest the same call now works and starts the animation at "hide".
    photoButton->ToggleShowHide();
    EXPECT_TRUE(root.isPlaying());
    EXPECT_TRUE(OnLabel("PhotoBtn", "hide"));
}

}  // namespace
