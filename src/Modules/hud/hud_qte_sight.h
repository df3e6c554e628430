// The sights quick-time panel of the HUD (widget 28): up to four sights
// follow objects of the world on the screen, and tapping every sight wins.
// A sight whose object is off screen hides until it returns; one whose
// object is gone stays where it was. The panel shows itself when bound and
// stays up until a run is won. The HUD manager owns it; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hud_widget.h"
#include "touch_button.h"

// Where the sights find their objects: the world position of an object by
// id (false when there is none) and its projection to integer screen
// pixels. The game installs its object manager and camera; unset, no
// object exists.
struct HudSightHooks {
    bool (*objectPosition)(int32_t id, float& x, float& y, float& z) = nullptr;
    void (*worldToScreen)(float x, float y, float z, int32_t& sx, int32_t& sy) = nullptr;
};
void SetHudSightHooks(const HudSightHooks& hooks);

class CHudQteSightWidget : public CHudQteWidget {
public:
    static constexpr int32_t kSightCount = 4;
    static constexpr int32_t kClipOffsetX = 567;
    static constexpr int32_t kClipOffsetY = 327;

    CHudQteSightWidget() : CHudQteWidget(15) {}

    void OnShow() override { CHudQteWidget::Reset(); }
    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;
    void Reset() override;

    // Follows a world object with the first sight no target uses; false
    // (and nothing changes) when all four are taken.
    bool AddTarget(int32_t objectId);
    size_t TargetCount() const { return mTargets.size(); }
    bool IsSightShown(int32_t sight) const { return mSights[sight & 3].shown; }
    bool IsSightHit(int32_t sight) const { return mSights[sight & 3].hit; }

private:
    struct Sight {
        swf::CharacterHandle clip;
        std::unique_ptr<CTouchButton> button;
        bool hit = false;
        bool shown = false;
    };
    struct Target {
        int32_t sight = 0;
        int32_t objectId = 0;
    };
    void UpdateSights();
    void HideSight(Sight& sight);

    std::array<Sight, kSightCount> mSights;
    std::vector<Target> mTargets;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
};
