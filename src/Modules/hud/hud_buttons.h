// The HUD's buttons with behaviour of their own: the counter-attack button
// (control 16), whose icon runs while a counter is possible and which plays
// a broken effect when a counter window ends; the jump button (control 11),
// which hands a finger that drags away from it to the camera's drag area;
// and two tappable widgets, the side-mission mail notifier (widget 70) and
// the skill tip (widget 37). The in-game screen owns the buttons, the HUD
// manager the widgets.
#pragma once

#include <cstdint>
#include <memory>

#include "hud_widget.h"
#include "touch_button.h"

class CCounterButton : public CTouchButton {
public:
    // The hero's counter-window test; the game installs it, none is false.
    static void SetCounterWindowTest(bool (*test)());

    explicit CCounterButton(CSwfMovie* movie);
    int32_t GetType() const override { return 16; }
    // Binds the root at the path and the button on its ".Rbt_Counter".
    void BindClip(const char* path) override;
    void Update(int32_t ms) override;
    void SetActive(bool on) override;
    bool OnTouchBegan(TouchPoint p, int64_t id) override;
    bool OnTouchEnded(TouchPoint p, int64_t id) override;

    // A counter window is open: the hero's hurt reaction fires the broken
    // effect while it is.
    void SetBrokenPending(bool pending) { mBrokenPending = pending; }
    bool IsBrokenPending() const { return mBrokenPending; }
    void ShowBroken();
    bool IsIconPending() const { return mIconPending; }

    swf::CharacterHandle& Root() { return mRoot; }
    swf::CharacterHandle& Icon() { return mIcon; }
    swf::CharacterHandle& Broken() { return mBroken; }
    swf::CharacterHandle& Out() { return mOut; }

private:
    swf::CharacterHandle mRoot;
    swf::CharacterHandle mShutter;
    swf::CharacterHandle mIcon;
    swf::CharacterHandle mOut;
    swf::CharacterHandle mBroken;
    bool mIconPending = false;
    bool mBrokenPending = false;
};

class CJumpTouchButton : public CTouchButton {
public:
    // Squared pixels a finger may drag before the camera takes it.
    static constexpr int32_t kDragLimitSquare = 900;
    // Starts a press of the camera's drag area at a screen point; the
    // in-game screen installs it (and answers nothing without a hero).
    using HandOver = void (*)(TouchPoint screenPoint, int64_t id);
    static void SetHandOver(HandOver handOver);

    explicit CJumpTouchButton(CSwfMovie* movie);
    int32_t GetType() const override { return 11; }
    int32_t GetControlIndex() const { return 11; }
    bool OnTouchMoved(TouchPoint p, int64_t id) override;
};

// What the HUD's tappable widgets ask of the play; the game installs them.
struct HudPlayHooks {
    // A cut-scene plays (none: never).
    bool (*cutscenePlaying)() = nullptr;
    // The HUD state opens the skill tree at a skill.
    void (*openSkillTree)(int32_t skillId, int32_t skillType) = nullptr;

    // The item bag's play (none: no hero, nothing owned, nothing asked).
    bool (*heroExists)() = nullptr;
    // The HUD state shows a popup or holds its input.
    bool (*inputLocked)() = nullptr;
    int32_t (*ownedCount)(const char* item) = nullptr;
    // The HUD state's purchase prompt for the item.
    void (*promptPurchase)(const char* item) = nullptr;
    // The item manager's use of one unit; its answer comes to
    // CHudItemBagWidget::OnUseResult.
    void (*useItem)(const char* item) = nullptr;
    // A use succeeded: the hero applies the item, and the store reports it
    // when its quantity ran out.
    void (*itemUsed)(const char* item, int32_t amount) = nullptr;
    void (*hideWaiting)() = nullptr;
    // A use failed: the "UI" text of the id in the confirm box.
    void (*showError)(const char* textId) = nullptr;
    // The global state machine has a current state.
    bool (*stateRunning)() = nullptr;
};
void SetHudPlayHooks(const HudPlayHooks& hooks);

// Widget 70: tapping it opens the side-mission mail panel (widget 69) and
// hides the notifier; it cannot be tapped while a cut-scene plays.
class CHudSideMailWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    CTouchButton* Button() { return mButton.get(); }

private:
    std::unique_ptr<CTouchButton> mButton;
};

// Widget 71: the quick-use button of one consumable, "Hyper_Potion", with
// its owned count. A tap uses one unit; with none owned it opens the
// purchase prompt and uses the item as soon as one is owned. The answer of a
// use finds the widget again through the HUD manager, so one arriving after
// the HUD went is dropped.
class CHudItemBagWidget : public CHudWidget {
public:
    static constexpr const char* kItem = "Hyper_Potion";

    void Init() override;
    void OnShow() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void RefreshCount();
    void UseItem();
    // The item manager's answer; 0 success, -20004 server error.
    static int32_t OnUseResult(int32_t result, int32_t amount);
    bool IsUsePending() const { return mUsePending; }
    CTouchButton* Button() { return mButton.get(); }

private:
    std::unique_ptr<CTouchButton> mButton;
    swf::CharacterHandle mCount;
    swf::CharacterHandle mAddIcon;
    swf::CharacterHandle mUseEffect;
    bool mUsePending = false;
};

// Widget 37: a skill icon with a text tip; tapping it opens the skill tree
// at that skill.
class CHudSkillTipWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    // Changes nothing while the tip shows.
    void SetTip(const char* text, int32_t skillId, int32_t skillType);
    void Close();
    bool WasTapped() const { return mTapped; }
    CTouchButton* Button() { return mButton.get(); }

private:
    std::unique_ptr<CTouchButton> mButton;
    bool mTapped = false;
    int32_t mSkillId = 0;
    int32_t mSkillType = 0;
};
