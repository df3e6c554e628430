// The first mission's tutorial panels and picture popups. The tutorial
// panel (widget 55) darkens the HUD, points a finger at the control to use
// and tells the tutorial sequencer the next step while the player does what
// it asks; the alibi story (53) and the tutorial photo (54) stop the game's
// time over a picture and a text until the player taps. The HUD manager
// owns them; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control_btn.h"
#include "hud_widget.h"

class CSwfMovie;
class CTouchButton;

// What the tutorial widgets read of and tell the game. The game installs
// its implementations; unset, the sequencer hears nothing, every control
// and flag reads as idle, texts come from the text manager and the time
// scale and the pictures are left alone.
struct HudTutorialHooks {
    // The sequencer's step entry, its running step and its completed flags.
    void (*reportStep)(int32_t step) = nullptr;
    int32_t (*currentStep)() = nullptr;
    // The sequencer runs, and a move of its step (the camera's steps).
    bool (*running)() = nullptr;
    void (*setStep)(int32_t step) = nullptr;
    bool (*testFlags)(int32_t bits) = nullptr;
    // The player's touch-control layout (0 or 1).
    int32_t (*controlScheme)() = nullptr;
    // An in-game HUD control by its index, or none.
    CControlBtn* (*control)(int32_t index) = nullptr;
    // The virtual pad's deflection (0 while up).
    int32_t (*padDeflection)() = nullptr;
    // The top screen's input cool-down.
    int32_t (*inputCooldown)() = nullptr;
    // The popup manager's hold on its timed notices.
    void (*setHoldEvents)(bool hold) = nullptr;
    void (*setTimeScale)(int32_t percent, int32_t ms, int32_t mode) = nullptr;
    void (*resetTimeScale)() = nullptr;
    // Puts the texture `picture` in place of the movie's bitmap `bitmap`;
    // false when the picture is not found.
    bool (*replacePicture)(CSwfMovie* movie, const char* bitmap, const char* picture) = nullptr;
    // Texts by index and by section and id (null or empty when missing).
    const char* (*textByIndex)(int32_t index) = nullptr;
    const char* (*text)(const char* section, const char* id) = nullptr;
};
void SetHudTutorialHooks(const HudTutorialHooks& hooks);
const HudTutorialHooks& GetHudTutorialHooks();

class CHudTutorialWidget : public CHudWidget {
public:
    // No goal counts during a panel's first 600 ms.
    static constexpr int32_t kGraceMs = 600;

    ~CHudTutorialWidget() override;
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // The sequencer's only entry: shows or hides the panel of a bit.
    void Show(int32_t bit, bool show);

    int32_t GetCurrentPanel() const { return mCurrent; }
    int32_t GetElapsed() const { return mElapsed; }
    CControlBtn* TapArea() { return mTapArea.get(); }

    // The panel clip, finger clip and texts a bit selects for a control
    // scheme and sequencer step; false when it selects none.
    struct Selection {
        const char* panel = nullptr;
        const char* finger = nullptr;
        struct Text {
            const char* field;
            int32_t index;
            const char* section;
            const char* id;
        };
        std::vector<Text> texts;
        // A second clip shown and hidden with the panel.
        const char* companion = nullptr;
    };
    static bool Select(int32_t bit, int32_t scheme, int32_t step, Selection& out);

private:
    void SetField(const char* path, const std::string& text);
    void CheckGoals(int32_t ms);

    std::unique_ptr<CControlBtn> mTapArea;
    swf::CharacterHandle mMask;
    int32_t mScheme = 0;
    int32_t mCurrent = 0;
    int32_t mElapsed = 0;
};

class CHudTutorialAlibiWidget : public CHudWidget {
public:
    static constexpr int32_t kPageCount = 2;

    ~CHudTutorialAlibiWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    void AddPage(const char* section, const char* id);
    // A page already in words (tests, and callers with their own text).
    void AddPageText(const std::string& text) { mPages.push_back(text); }

    int32_t GetPage() const { return mPage; }
    size_t GetPageTextCount() const { return mPages.size(); }
    CTouchButton* Button() { return mButton.get(); }

private:
    void ShowPageText();

    swf::CharacterHandle mPicture;
    swf::CharacterHandle mText;
    std::unique_ptr<CTouchButton> mButton;
    std::vector<std::string> mPages;
    int32_t mPage = 0;
};

class CHudTutorialPhotoWidget : public CHudWidget {
public:
    static constexpr int32_t kKindCount = 7;

    ~CHudTutorialPhotoWidget() override;
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    // Kinds 0 to 6 pick the picture; any other only plays the sound.
    void ShowPhoto(int32_t kind, const std::string& text);
    static const char* PictureOf(int32_t kind);

    int32_t GetKind() const { return mKind; }

private:
    std::unique_ptr<CControlBtn> mTapArea;
    std::string mPlaceholder;
    int32_t mKind = 0;
};
