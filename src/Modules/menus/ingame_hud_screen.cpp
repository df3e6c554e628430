/*
 * Runs the in-game HUD as one screen over a movie, with a file-wide world pointer as its source of
 * game state. LoadOn prepares the clips, minimap, scratch point and controls, then creates the
 * widgets. Once SetControlsReady has been called, Update moves the controls, gathers a fresh set
 * of facts and passes them to ApplyHudControlRules, which switches controls and widgets on or off.
 * Touches take a separate path through OnEvent, which gathers its own facts. The position of a
 * control in the array is its identity throughout: the clip table, MakeControl and the rule switch
 * must agree on it.
 */
#include "ingame_hud_screen.h"

#include <cstring>

#include "hud_buttons.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "kqf/event.h"
#include "settings_manager.h"
#include "swf_movie.h"
#include "touch_button.h"
#include "ui/player/player.h"
#include "virtual_pad.h"

namespace {

// Borrowed, not owned: whoever installs a world must keep it alive until SetWorld replaces it or
// clears it with null.
IIngameHudWorld* gHudWorld = nullptr;
// The screen whose controls a drag off the jump button reaches.
CIngameHudScreen* gLoadedHudScreen = nullptr;

// The world when none is installed: no hero, nothing playing.
class CQuietHudWorld final : public IIngameHudWorld {
public:
    // Resetting to the defaults leaves hero false, so the rules see neither status nor ability
    // bits, and touches are not offered to a hero.
    void Gather(SHudRuleFacts& facts) override { facts = SHudRuleFacts(); }
};

// Callers get a usable world even before SetWorld or after it was given null, so none of them
// tests for one. The choice is made anew on each call.
IIngameHudWorld& HudWorld() {
    static CQuietHudWorld quiet;
    return gHudWorld != nullptr ? *gHudWorld : quiet;
}

// A missing movie or path is ignored, which lets the same code run on a movie that lacks some of
// the clips.
void SetClipVisible(CSwfMovie* movie, const char* path, bool visible) {
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

// Hidden once by LoadOn. A rebuild of the controls in OnResume does not touch these, so their
// state survives a change of control scheme.
constexpr const char* kLoadHidden[] = {
    "Arrow_Turning.Arrow_Turning0.Arrow_Left",
    "Arrow_Turning.Arrow_Turning1.Arrow_Left",
    "Skip",
    "NextCondition",
    "Note.IconShop",
    "Note.MiniTips_New",
    "Note.IconSkill",
    "RateBar",
    "BossBloodBud",
};

// Hidden by BuildControls each time it runs, before the controls are made, so a rebuild starts
// from the same picture as the first load.
constexpr const char* kControlClipsHidden[] = {
    "Dpad",
    "Rbt.jump",
    "Rbt.attack",
    "Rbt.Far",
    "Rbt.Near",
    "Rbt.Pull",
    "Rbt.Fire",
    "Rbt.Counter",
    "Rbt.Mutual",
    "Rbt.Survey.Icon",
    "Rbt.Manual.Icon",
    "Rbt.punsh.Icon",
    "Rbt.CatapultBack",
    "Rbt.Catapult",
    "Rbt.InteractCatapult.Icon",
};

// The clip each control binds; null for the two whole-screen areas.
constexpr const char* kControlClips[CIngameHudScreen::kControlCount] = {
    "Rbt.Mutual",
    "NextCondition",
    "Rbt.Survey.Icon",
    "Rbt.Manual.Icon",
    nullptr,
    "Rbt.Catapult",
    "Rbt.InteractCatapult.Icon",
    "Rbt.CatapultBack",
    "Dpad.move",
    "Rbt.Pull",
    "Rbt.attack",
    "Rbt.jump",
    "Rbt.Near",
    "Rbt.Far",
    "Rbt.Fire",
    "MiniMap.map.MiniMap",
    "Rbt.Counter",
    "",
    "Rbt.punsh.Icon",
    nullptr,
};

// The index is the control's slot in mControls. Changing a case here means changing the same entry
// of kControlClips and the same case in ApplyHudControlRules.
std::unique_ptr<CControlBtn> MakeControl(int32_t index, CSwfMovie* movie, int32_t width,
                                         int32_t height) {
    switch (index) {
        case 0:
            return std::make_unique<CMutualTouchButton>(movie);
        case 1:
            return std::make_unique<CNextConditionButton>(movie);
        case 4:
            return std::make_unique<CScreenTapZone>(width, height);
        case 8: {
            auto pad = std::make_unique<CVirtualPad>(movie);
            // The base shows only while a finger holds the pad.
            pad->showBaseWhenIdle = false;
            return pad;
        }
        case 11:
            return std::make_unique<CJumpTouchButton>(movie);
        case 16:
            return std::make_unique<CCounterButton>(movie);
        case 17:
            return std::make_unique<CTimerControlBtn>();
        case 9:
            return std::make_unique<CPullTouchButton>(movie);
        case 10:
            return std::make_unique<CAttackTouchButton>(movie);
        case 12:
            return std::make_unique<CNearTouchButton>(movie);
        case 13:
            return std::make_unique<CFarTouchButton>(movie);
        case 14:
            return std::make_unique<CFireTouchButton>(movie);
        case 15:
            return std::make_unique<CMiniMapButton>(movie);
        case 19:
            return std::make_unique<CScreenDragZone>(width, height);
        default:
            // 2, 3, 5, 6, 7 and 18: plain buttons sharing the type 20.
            return std::make_unique<CTouchButton>(movie);
    }
}

// A missing manager or widget counts as not visible, so prompts that were never created cannot
// hold a control back.
bool WidgetVisible(const CHudManager* widgets, int32_t index) {
    const CHudWidget* widget = widgets != nullptr ? widgets->GetWidget(index) : nullptr;
    return widget != nullptr && widget->IsVisible();
}

void ShowWidget(CHudManager* widgets, int32_t index, bool visible) {
    CHudWidget* widget = widgets != nullptr ? widgets->GetWidget(index) : nullptr;
    if (widget == nullptr) {
        return;
    }
    if (visible) {
        widget->Show();
    } else {
        widget->Hide();
    }
}

void SetMiniMap(CHudMiniMap* miniMap, bool on) {
    if (miniMap == nullptr) {
        return;
    }
    miniMap->SetActive(on);
    if (on) {
        miniMap->Show();
    } else {
        miniMap->Hide();
    }
}

// A finger dragged off the jump button presses the camera's drag area.
void HandJumpDragToCamera(TouchPoint screenPoint, int64_t id) {
    // Null once the screen is unloaded or destroyed; the drag is then dropped.
    if (gLoadedHudScreen == nullptr) {
        return;
    }
    // This runs from a touch, outside Update, and the screen keeps no facts between frames, so
    // they are gathered again here.
    SHudRuleFacts facts;
    HudWorld().Gather(facts);
    if (!facts.hero) {
        return;
    }
    // The same finger id is passed on, so the drag area begins its touch with the finger that left
    // the jump button.
    if (CControlBtn* drag = gLoadedHudScreen->GetControl(CIngameHudScreen::kCameraDrag)) {
        drag->OnTouchBegan(screenPoint, id);
    }
}

}  // namespace

// The area is anchored to the lower right corner, and the divisions come first and round down. At
// 1136 x 640, left is 1136 - 2 * 284 = 568 and top is 640 - 2 * 106 = 428, so the area is 568 wide
// and 212 high.
void CScratchTouchPoint::Layout(const IIngameHudWorld& world) {
    mPoint = mMovie != nullptr ? mMovie->FindCharacter("Point") : swf::CharacterHandle();
    int32_t w = 0;
    int32_t h = 0;
    world.GetScreenSize(w, h);
    mArea.left = w - 2 * (w / 4);
    mArea.top = h - 2 * (h / 6);
    mArea.right = w;
    mArea.bottom = h;
    mArea.circle = 0;
}

bool CScratchTouchPoint::OnTouch(const kqf::CoreEvent& event, IIngameHudWorld& world,
                                 bool heroInCombat) {
    // This test must stay ahead of the cast to TouchEvent below, which is valid only for touch
    // events.
    if (event.type != kqf::IET_TOUCHPAD_BEGAN && event.type != kqf::IET_TOUCHPAD_MOVED &&
        event.type != kqf::IET_TOUCHPAD_ENDED) {
        return false;
    }
    if (!heroInCombat) {
        return false;
    }
    const auto& touch = static_cast<const kqf::TouchEvent&>(event);
    const int32_t x = kqf::PositionX(touch.position);
    const int32_t y = kqf::PositionY(touch.position);
    if (!mArea.Contains(TouchPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)})) {
        return false;
    }
    // Keeps the low 32 bits of the id as the key that ties the begin, move and end of one trail
    // together; an id of -1 becomes 4294967295.
    const auto key = static_cast<uint32_t>(static_cast<uint64_t>(touch.touchId));
    if (event.type == kqf::IET_TOUCHPAD_BEGAN) {
        // The marker is placed only when a touch begins; later moves go to the world's trail and
        // leave the marker where it was.
        if (mPoint.isValid()) {
            mPoint.setVisible(true);
            mPoint.gotoAndPlay("show");
            mPoint.setX(static_cast<float>(x));
            mPoint.setY(static_cast<float>(y));
        }
        world.BeginScratch(x, y, key);
    } else if (event.type == kqf::IET_TOUCHPAD_MOVED) {
        world.MoveScratch(x, y, key);
    } else {
        world.EndScratch(x, y, key);
    }
    return true;
}

void CIngameHudScreen::SetWorld(IIngameHudWorld* world) {
    gHudWorld = world;
}

IIngameHudWorld* CIngameHudScreen::GetWorld() {
    return gHudWorld;
}

// The screen size is read only here, and the controls and arrows are placed from the stored copy.
// Install the world before constructing the screen, or the fallback size of 1136 x 640 is kept.
CIngameHudScreen::CIngameHudScreen(CMenuBase* owner) : CSwfScreen(owner) {
    mControlScheme = HudWorld().SavedControlScheme();
    HudWorld().GetScreenSize(mScreenWidth, mScreenHeight);
}

CIngameHudScreen::~CIngameHudScreen() {
    // Another screen may have loaded since, so the pointer is cleared only if it still names this
    // one.
    if (gLoadedHudScreen == this) {
        gLoadedHudScreen = nullptr;
    }
    DestroyControls();
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        // The widget manager is shared, so its widgets are destroyed only when they sit on this
        // screen's movie.
        if (widgets->GetMovie() == Movie()) {
            widgets->DestroyWidgets();
        }
    }
}

// A movie handed to LoadOn takes precedence over the screen's own. Code in this class should ask
// here rather than call GetMovie directly.
CSwfMovie* CIngameHudScreen::Movie() const {
    return mForeignMovie != nullptr ? mForeignMovie : GetMovie();
}

void CIngameHudScreen::Load() {
    // A movie that does not load still leaves a screen whose controls and
    // widgets exist, inert; the movie holder has said why.
    LoadMovie("%s_Ingame.swf");
    // Null means no foreign movie, so Movie() falls back to the one just loaded.
    LoadOn(nullptr);
}

void CIngameHudScreen::LoadOn(CSwfMovie* movie) {
    // Must be set before the first call to Movie() below, which reads it.
    mForeignMovie = movie;
    gLoadedHudScreen = this;
    // The callback is a plain function without a screen argument; it finds its target through
    // gLoadedHudScreen, set just above.
    CJumpTouchButton::SetHandOver(&HandJumpDragToCamera);
    CSwfMovie* hud = Movie();
    if (hud != nullptr) {
        // Two steps of 33 ms run the movie's first frames.
        hud->Update();
        hud->Update();
    }
    mMiniMap = std::make_unique<CHudMiniMap>();
    mMiniMap->Init(hud);
    mMiniMap->SetActive(false);
    mMiniMap->Hide();
    mScratch = std::make_unique<CScratchTouchPoint>(hud);
    mScratch->Layout(HudWorld());
    if (hud != nullptr) {
        mArrowRoot = hud->FindCharacter("Arrow_Turning");
        mArrowLeft = hud->FindCharacter("Arrow_Turning.Arrow_Turning0");
        mArrowRight = hud->FindCharacter("Arrow_Turning.Arrow_Turning1");
    }
    // The root stays visible and only its two halves are hidden, so PlaceTurningArrows can show an
    // arrow by switching one half.
    if (mArrowRoot.isValid()) {
        mArrowRoot.setVisible(true);
    }
    if (mArrowLeft.isValid()) {
        mArrowLeft.setVisible(false);
    }
    if (mArrowRight.isValid()) {
        mArrowRight.setVisible(false);
    }
    for (const char* path : kLoadHidden) {
        SetClipVisible(hud, path, false);
    }
    BuildControls();
    if (hud != nullptr && hud->GetPlayer() != nullptr) {
        if (vertix::video::ITexture* words = HudWorld().FineWordsTexture()) {
            hud->GetPlayer()->replaceBitmap("NA_FineWords.png", words, nullptr);
        }
    }
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        widgets->CreateWidgets(hud);
    }
}

// Called on load and again by OnResume when the control scheme has changed. Filling a slot frees
// the control that was in it.
void CIngameHudScreen::BuildControls() {
    CSwfMovie* hud = Movie();
    for (const char* path : kControlClipsHidden) {
        SetClipVisible(hud, path, false);
    }
    for (int32_t i = 0; i < kControlCount; ++i) {
        mControls[i] = MakeControl(i, hud, mScreenWidth, mScreenHeight);
        if (i == kTapArea) {
            mControls[i]->Layout();
            // The tap area has to start inactive: while it is active, the rules treat the HUD as
            // blocked and switch most of the other controls off.
            mControls[i]->SetActive(false);
        } else if (kControlClips[i] != nullptr) {
            mControls[i]->BindClip(kControlClips[i]);
        }
    }
    IIngameHudWorld& world = HudWorld();
    if (world.IsLayoutRecording()) {
        for (const std::unique_ptr<CControlBtn>& control : mControls) {
            TouchPoint entry;
            // The looked-up position is not used; the call only tests that the layout has an entry
            // for this type. The control's own centre, known once its clip is bound, is what gets
            // stored.
            if (world.FindLayoutEntry(control->GetType(), entry)) {
                world.StoreLayoutEntry(control->GetType(), control->centre);
            }
        }
        world.FinishLayoutRecording();
    }
}

// The slots stay in the array as null, which is why the loops over mControls and the callers of
// GetControl check for null.
void CIngameHudScreen::DestroyControls() {
    for (std::unique_ptr<CControlBtn>& control : mControls) {
        control.reset();
    }
}

// Lasts only until the next ApplyRules for controls whose rule can switch them on, such as the pad
// or jump.
void CIngameHudScreen::HideAllControls() {
    for (std::unique_ptr<CControlBtn>& control : mControls) {
        if (control != nullptr) {
            control->SetActive(false);
        }
    }
}

// Kinds 1 and 2 switch clips inside "Note", whose own visibility ApplyHudControlRules sets, so
// they can be on and still unseen during a cut-scene or tip. Unknown kinds do nothing.
void CIngameHudScreen::SetNoteVisible(int32_t kind, bool visible) {
    CSwfMovie* hud = Movie();
    switch (kind) {
        case 1:
            SetClipVisible(hud, "Note.IconShop", visible);
            SetClipVisible(hud, "Note.MiniTips_New", visible);
            break;
        case 2:
            SetClipVisible(hud, "Note.IconSkill", visible);
            break;
        case 3:
            SetClipVisible(hud, "Exclamation", visible);
            break;
        default:
            break;
    }
}

CControlBtn* CIngameHudScreen::GetControl(int32_t index) const {
    // The unsigned comparison rejects both ends at once: -1 turns into 4294967295, which is not
    // below 20.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kControlCount)) {
        return nullptr;
    }
    return mControls[index].get();
}

void CIngameHudScreen::Update(int32_t ms) {
    IIngameHudWorld& world = HudWorld();
    // Runs even before the controls are ready. FinishLayoutApply is called after all controls have
    // been placed, as it ends the pending request.
    if (world.IsLayoutApplyPending()) {
        for (const std::unique_ptr<CControlBtn>& control : mControls) {
            TouchPoint entry;
            if (control != nullptr && world.FindLayoutEntry(control->GetType(), entry)) {
                control->SetCenter(entry.x, entry.y);
            }
        }
        world.FinishLayoutApply();
    }
    if (mControlsReady) {
        // Kept current each frame, so OnResume compares against the scheme that was in force when
        // the HUD last ran.
        mControlScheme = world.SavedControlScheme();
        for (const std::unique_ptr<CControlBtn>& control : mControls) {
            if (control != nullptr && control->enabled) {
                control->Update(ms);
            }
        }
        if (mMiniMap != nullptr) {
            mMiniMap->Update(ms);
        }
        if (mScratch != nullptr) {
            mScratch->Update();
        }
        PlaceTurningArrows();
        SHudRuleFacts facts;
        world.Gather(facts);
        // Comes after the controls' own updates, so the rules see this frame's control state, and
        // before the widgets' update, so widgets shown or hidden here are updated in their new
        // state.
        ApplyRules(facts);
        if (CHudManager* widgets = CHudManager::GetInstance()) {
            widgets->Update(world.LastFrameTimeMs());
        }
    }
    // The world's clock may stand still (a tutorial tip freezes it) while
    // the widgets go on hiding and showing their clips, so the game says
    // what time the movie runs on.
    if (CSwfMovie* movie = Movie()) {
        movie->Advance(world.MovieFrameTimeMs());
    }
}

// Defined here because the header only forward-declares CSwfMovie.
int32_t IIngameHudWorld::MovieFrameTimeMs() const {
    return CSwfMovie::FrameTimeMs();
}

void CIngameHudScreen::PlaceTurningArrows() {
    if (!mArrowsEnabled || mArrowMode == 0) {
        // Forgetting the mode means that enabling the arrows later does not bring back an old one.
        // A mode set while they are disabled is lost at the next ready frame, so enable them first
        // or in the same frame.
        mArrowMode = 0;
        if (mArrowLeft.isValid()) {
            mArrowLeft.setVisible(false);
        }
        if (mArrowRight.isValid()) {
            mArrowRight.setVisible(false);
        }
        return;
    }
    const bool left = mArrowMode == 1;
    // Modes other than 0, 1 and 2 leave the arrows as they were.
    if (mArrowMode != 1 && mArrowMode != 2) {
        return;
    }
    if (mArrowRoot.isValid()) {
        // One fifth in from either side: at a width of 1136 the left arrow stands at x = 227 and
        // the right one at 4544 / 5 = 908.
        const int32_t x = left ? mScreenWidth / 5 : 4 * mScreenWidth / 5;
        mArrowRoot.setX(static_cast<float>(x));
        mArrowRoot.setY(static_cast<float>(mScreenHeight / 2));
    }
    if (mArrowLeft.isValid()) {
        mArrowLeft.setVisible(left);
    }
    if (mArrowRight.isValid()) {
        mArrowRight.setVisible(!left);
    }
}

// Collects raw pointers for this one call. The screen keeps ownership, and slots emptied by
// DestroyControls are passed as null.
void CIngameHudScreen::ApplyRules(const SHudRuleFacts& facts) {
    SHudRuleTargets targets;
    for (int32_t i = 0; i < kControlCount; ++i) {
        targets.controls[i] = mControls[i].get();
    }
    targets.activeControl = mActiveControl;
    targets.widgets = CHudManager::GetInstance();
    targets.miniMap = mMiniMap.get();
    targets.movie = Movie();
    ApplyHudControlRules(facts, targets, &HudWorld());
}

bool CIngameHudScreen::OnEvent(kqf::CoreEvent& event) {
    IIngameHudWorld& world = HudWorld();
    SHudRuleFacts facts;
    world.Gather(facts);
    if (mScratch != nullptr) {
        // The answer is ignored on purpose of the flow: a scratch does not consume the touch,
        // which goes on to the hero, the widgets and the controls.
        mScratch->OnTouch(event, world, facts.hero && (facts.status & kHudStatusInCombat) != 0);
    }
    if (facts.hero) {
        world.OfferTouchToHero(event);
    }
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        if (widgets->OnTouch(event)) {
            return true;
        }
    }
    // The widgets have had their turn by now, so they still receive touches under an open dialog
    // while the controls do not.
    if (facts.dialogOpen) {
        return false;
    }
    // Slot order is touch priority, and the first control to accept the event ends the search. The
    // tap area (4) is asked before the pad (8), and the camera drag (19) comes last and gets only
    // what the others left.
    for (const std::unique_ptr<CControlBtn>& control : mControls) {
        if (control != nullptr && control->enabled && control->OnTouchEvent(event)) {
            return true;
        }
    }
    return false;
}

void CIngameHudScreen::OnResume() {
    if (!mControlsReady) {
        return;
    }
    IIngameHudWorld& world = HudWorld();
    // With an unchanged scheme the controls are kept and only reset; otherwise they are all
    // rebuilt.
    if (world.SavedControlScheme() == mControlScheme) {
        for (const std::unique_ptr<CControlBtn>& control : mControls) {
            if (control != nullptr) {
                control->Reset();
            }
        }
    } else {
        mControlScheme = world.SavedControlScheme();
        DestroyControls();
        BuildControls();
    }
    if (world.IsLaunchPointReady()) {
        // Controls 5 and 7 have no rule in ApplyHudControlRules, so the per-frame rules would not
        // switch them on after the reset or rebuild above.
        mControls[7]->SetActive(true);
        mControls[5]->SetActive(true);
    }
}

void CIngameHudScreen::Unload() {
    if (gLoadedHudScreen == this) {
        gLoadedHudScreen = nullptr;
    }
    // Controls, minimap, scratch point and widgets were made on the movie, so they go before the
    // base class unloads.
    DestroyControls();
    mMiniMap.reset();
    mScratch.reset();
    if (CHudManager* widgets = CHudManager::GetInstance()) {
        widgets->DestroyWidgets();
    }
    // Only the pointer is dropped; a foreign movie is left to its caller.
    mForeignMovie = nullptr;
    CSwfScreen::Unload();
}

namespace {

void Activate(CControlBtn* control, bool on) {
    if (control != nullptr) {
        control->SetActive(on);
    }
}

bool IsActive(const CControlBtn* control) {
    return control != nullptr && control->active;
}

bool PressedEdge(const CControlBtn* control) {
    return control != nullptr && control->pressed;
}

}  // namespace

// Works in three stages: it derives the shared conditions, sets the widgets that depend on
// cut-scene, fade and tips, then walks the controls by slot. A null world only silences the
// sounds.
void ApplyHudControlRules(const SHudRuleFacts& f, SHudRuleTargets& t, IIngameHudWorld* world) {
    auto play = [world](const char* name) {
        if (world != nullptr) {
            world->PlaySound(name);
        }
    };
    CHudManager* w = t.widgets;
    std::array<CControlBtn*, CIngameHudScreen::kControlCount>& c = t.controls;
    // Sampled once before the loop, so every slot is judged by the same value even if the tap area
    // is switched off along the way.
    const bool tap = IsActive(c[CIngameHudScreen::kTapArea]);
    // Not every rule uses this set. Slots 1 and 12 leave out the tips, and slot 19 leaves out tips
    // and photo but adds the tutorial.
    const bool blocked = f.cutscene || f.tips || tap || f.photo;
    const bool alive = f.hero && f.health > 0.0f;
    // Without a hero no bit counts as set, whatever the field holds. A status of 9 means both in
    // combat (1) and interaction (8).
    auto status = [&f](uint32_t bit) { return f.hero && (f.status & bit) != 0; };
    auto ability = [&f](uint32_t bit) { return f.hero && (f.abilities & bit) != 0; };
    const bool failed = WidgetVisible(w, 40);
    const bool tapPrompt = WidgetVisible(w, 12);
    const bool swipePrompt = WidgetVisible(w, 11);
    const bool holdStep35 = f.tutorial && f.tutorialStep == 35;

    // Widgets 65, 71 and 73 are only hidden here; the end of the cut-scene does not show them
    // again. Widget 66 is driven both ways.
    if (f.cutscene) {
        ShowWidget(w, 65, false);
        ShowWidget(w, 73, false);
        ShowWidget(w, 71, false);
        ShowWidget(w, 66, f.cutsceneSkippable);
    } else {
        ShowWidget(w, 66, false);
    }
    if (f.fadeRunning || f.fadeDark) {
        ShowWidget(w, 47, false);
    }
    if (f.tips && WidgetVisible(w, 10)) {
        ShowWidget(w, 10, false);
    }

    // The control that the interaction status refers to, chosen through SetActiveControl. An index
    // out of range, such as -1, gives null and the interaction rule then has no effect.
    const int32_t k = t.activeControl;
    CControlBtn* activeControl =
        static_cast<uint32_t>(k) < static_cast<uint32_t>(CIngameHudScreen::kControlCount) ? c[k]
                                                                                          : nullptr;
    for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
        CControlBtn* control = c[i];
        switch (i) {
            case 0:
            case 2:
            case 18:
                if (PressedEdge(control)) {
                    play("ev_sfx_menu_select");
                }
                if (blocked) {
                    Activate(control, false);
                } else if (!status(kHudStatusInteraction)) {
                    // Outside the blocked case these three slots act on the active control, not on
                    // their own.
                    Activate(activeControl, false);
                } else if (k != 3 && activeControl != nullptr && !activeControl->active) {
                    // The check for inactive keeps the sound from repeating. With k = 2 and no
                    // dialog open, slot 0 activates control 2 and plays it, then slots 2 and 18
                    // find it already active.
                    play("ev_sfx_ui_interaction");
                    Activate(activeControl, true);
                }
                break;
            case 1:
                if (f.cutscene || tap || f.photo) {
                    // This rule only switches the control off; it never turns it on.
                    Activate(control, false);
                }
                break;
            case 3:
                if (PressedEdge(control)) {
                    play("ev_sfx_menu_select");
                }
                if (blocked) {
                    Activate(control, false);
                } else if (status(kHudStatusInteraction) && k == 3) {
                    if (control != nullptr && !control->active) {
                        play("ev_sfx_ui_interaction");
                        Activate(control, true);
                    }
                } else {
                    // Without an interaction on slot 3, the button follows the manual target,
                    // where -1 stands for none.
                    Activate(control, f.hero && f.manualTarget != -1);
                }
                break;
            case 6:
                if (PressedEdge(control)) {
                    play("ev_sfx_menu_select");
                }
                break;
            case 8:
                // Being in combat does not stop the pad, whereas it does stop the jump button in
                // slot 11.
                if (blocked || swipePrompt || failed || !ability(kHudAbilityMove) || !alive) {
                    Activate(control, false);
                } else {
                    Activate(control, !holdStep35);
                }
                break;
            case 9:
            case 14:
                Activate(control, false);
                break;
            case 10: {
                // The attack button is for a hero with engaged enemies who does not yet have the
                // in-combat status; slots 12, 13 and 16 take over once that bit is set.
                const bool off = blocked || !ability(kHudAbilityAttack) || failed ||
                                 status(kHudStatusInCombat) || !f.engagedEnemies;
                Activate(control, !off && alive);
                break;
            }
            case 11:
                if (blocked || status(kHudStatusInCombat) || failed || !ability(kHudAbilityJump) ||
                    !alive) {
                    Activate(control, false);
                } else {
                    Activate(control, !holdStep35);
                }
                break;
            case 12: {
                if (f.savedScheme == 1) {
                    Activate(control, false);
                } else if (f.savedScheme == 0) {
                    bool on = status(kHudStatusInCombat);
                    if (tapPrompt || status(kHudStatus128) || status(kHudStatus256) || failed) {
                        on = false;
                    }
                    // Exceptions by target type: 50008 always rules the button out, 40022 only
                    // above a height of 100 (exactly 100 still allows it), and 40013 until its
                    // stage A flag is set.
                    if (f.target) {
                        if (f.targetType == 50008 ||
                            (f.targetType == 40022 && f.targetHeight > 100.0f) ||
                            (f.targetType == 40013 && !f.bossStageA)) {
                            on = false;
                        }
                    }
                    Activate(control, on);
                }
                // Any other scheme keeps the last activity up to here.
                if (f.cutscene || tap || f.photo || !alive || f.encounterMode == 1) {
                    // Applies to every scheme, including those that skipped the branches above.
                    Activate(control, false);
                }
                break;
            }
            case 13: {
                bool on;
                if (blocked || !status(kHudStatusInCombat) || tapPrompt || status(kHudStatus128) ||
                    status(kHudStatus256) || failed) {
                    on = false;
                } else {
                    on = !f.farAttackBlocked && alive;
                }
                // Unlike slot 12, any scheme other than 0 switches this button off.
                if (f.savedScheme != 0) {
                    on = false;
                }
                if (f.target && f.targetType == 40013 && f.encounterMode == 1 &&
                    (f.bossStageA || f.tutorial)) {
                    on = false;
                }
                Activate(control, on);
                break;
            }
            case 15:
                if (blocked || f.fadeRunning || !f.playerCameraActive) {
                    Activate(control, false);
                    SetMiniMap(t.miniMap, false);
                } else if (failed) {
                    // Here only the button goes off; the minimap itself keeps the state it had.
                    Activate(control, false);
                } else {
                    Activate(control, alive);
                    SetMiniMap(t.miniMap, alive);
                }
                break;
            case 16: {
                const bool airTarget =
                    f.target && f.targetCombatant && !f.questHasChapter && f.targetInAir;
                bool on;
                if (blocked || !status(kHudStatusInCombat) || tapPrompt || status(kHudStatus128) ||
                    status(kHudStatus256) || failed || airTarget) {
                    on = false;
                } else {
                    on = alive && (f.firstMissionCondition || f.tutorialFlag4);
                }
                // Against type 40013 in encounter mode 1 the counter stays off until stage B, even
                // if the conditions above allowed it.
                if (f.target && f.targetType == 40013 && f.encounterMode == 1 && !f.bossStageB) {
                    on = false;
                }
                Activate(control, on);
                if (on) {
                    // The slots hold base pointers, so the cast also covers a null or a different
                    // control, which is skipped. The window is passed on only while the button is
                    // on.
                    if (auto* counter = dynamic_cast<CCounterButton*>(control)) {
                        counter->SetBrokenPending(f.counterWindow);
                    }
                }
                break;
            }
            case 19:
                if (f.cutscene || tap || f.tutorial) {
                    Activate(control, false);
                } else if (!ability(kHudAbilityCameraDrag) || swipePrompt || tapPrompt) {
                    Activate(control, false);
                } else {
                    // Health is not tested, so a hero with none left can still turn the camera
                    // until widget 40 shows.
                    Activate(control, !failed);
                }
                break;
            default:
                // 4, 5, 7 and 17 have no rule.
                break;
        }
        // Placed after the switch so that it overrides the rule just applied to this slot and also
        // reaches slots 4, 5, 7 and 17, which have none.
        if (f.dialogOpen) {
            Activate(control, false);
        }
    }

    if (w != nullptr) {
        if (CHudWidget* skillState = w->GetWidget(5)) {
            if (skillState->Clip().isValid()) {
                // Set both ways on each call, so the clip returns by itself when the cut-scene
                // ends.
                skillState->Clip().setVisible(!f.cutscene);
            }
        }
    }
    SetClipVisible(t.movie, "Note", !f.cutscene && !f.tips);
}

bool IsCutSceneSkippable(const char* cutsceneName) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    // Without settings, a name or an entry, the answer is that the cut-scene can be skipped.
    if (settings == nullptr || cutsceneName == nullptr) {
        return true;
    }
    std::string value;
    if (!settings->GetString("CutSceneSkipState", FixedString128(cutsceneName), value,
                             FixedString128("CutSceneConfig"))) {
        return true;
    }
    // The stored value has the opposite sense: "true" forbids skipping. The comparison is exact,
    // so "True" or "1" still allows it.
    return value != "true";
}
