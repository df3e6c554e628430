// The in-game camera's HUD: the camera button with its hint (widget 47)
// and the photo widget (44) holding the camera panel (shutter, film
// counter, back button) and the review panel (save, delete, rating
// prompt). The hero and the in-game HUD state call them; the tutorial's
// camera steps advance through the photo widget's touches. The HUD manager
// owns them; main thread only.
#pragma once

#include <cstdint>

#include "hud_widget.h"

class CHudPhotoWidget : public CHudWidget {
public:
    void Init() override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    void EnterCameraMode(int32_t film);
    void UpdateFilm(int32_t change);
    void TakeShot();
    void ShowReview();
    void HideReview();
    void ExitCameraMode();
    void ReenterCameraMode() { EnterCameraMode(mFilm); }
    void SetDeleteDisabled(bool disabled);

    int32_t GetFilm() const { return mFilm; }

private:
    swf::CharacterHandle mCamera;
    swf::CharacterHandle mReview;
    int32_t mFilm = 0;
};

class CHudPhotoButtonWidget : public CHudWidget {
public:
    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;

    void RefreshEnabled();
    void StartHint();
    void StopHint();
    void ToggleShowHide();

private:
    swf::CharacterHandle mButton;
    swf::CharacterHandle mHint;
    swf::CharacterHandle mArrow;
};
