/*
 * Pins movie sights to world objects and ends the event once the sight of each target has been
 * pressed. AddTarget pairs an object with a free sight; each Update projects the objects through
 * the shared hooks, moves clips and touch areas together, and then reads the buttons. OnTouch
 * passes events to the buttons, whose presses Update turns into hits. Init must run before targets
 * are added, as it creates the buttons the other methods use.
 */
#include "hud_qte_sight.h"

#include <string>

#include "hud_qte_swipe.h"

namespace {

HudSightHooks gSightHooks;

// Moves a bound button's touch area by a distance in movie units, so that
// it stays on the clip that moved.
void ShiftButton(CTouchButton& button, float dx, float dy) {
    const TouchPoint shift = ToTouchPoint(dx, dy);
    button.left = static_cast<int16_t>(button.left + shift.x);
    button.right = static_cast<int16_t>(button.right + shift.x);
    button.top = static_cast<int16_t>(button.top + shift.y);
    button.bottom = static_cast<int16_t>(button.bottom + shift.y);
    button.centre.x = static_cast<int16_t>(button.centre.x + shift.x);
    button.centre.y = static_cast<int16_t>(button.centre.y + shift.y);
}

}  // namespace

void SetHudSightHooks(const HudSightHooks& hooks) {
    gSightHooks = hooks;
}

void CHudQteSightWidget::Init() {
    mClip = Find("QTE.QTE_15");
    for (int32_t i = 0; i < kSightCount; ++i) {
        const std::string path = "QTE.QTE_15.Sight_" + std::to_string(i);
        Sight& sight = mSights[i];
        sight.clip = Find(path.c_str());
        sight.button = std::make_unique<CTouchButton>(mMovie);
        sight.button->BindClip(path.c_str());
        if (sight.clip.isValid()) {
            sight.clip.setVisible(false);
        }
        sight.button->SetActive(false);
        sight.hit = false;
    }
    HudQteScreenSize(mScreenWidth, mScreenHeight);
    Show();
}

void CHudQteSightWidget::HideSight(Sight& sight) {
    if (sight.clip.isValid()) {
        sight.clip.setVisible(false);
    }
    sight.button->SetActive(false);
    sight.shown = false;
}

void CHudQteSightWidget::Reset() {
    CHudQteWidget::Reset();
    mTargets.clear();
    for (Sight& sight : mSights) {
        if (sight.button != nullptr) {
            HideSight(sight);
        }
        sight.hit = false;
    }
}

// Takes the lowest sight no target uses, so that two targets never share a button: with 0 and 1 in
// use the object gets 2. Returns false once the sights run out.
bool CHudQteSightWidget::AddTarget(int32_t objectId) {
    for (int32_t i = 0; i < kSightCount; ++i) {
        bool used = false;
        for (const Target& target : mTargets) {
            used = used || target.sight == i;
        }
        if (!used) {
            mTargets.push_back({i, objectId});
            mSights[i].hit = false;
            return true;
        }
    }
    return false;
}

void CHudQteSightWidget::UpdateSights() {
    for (const Target& target : mTargets) {
        Sight& sight = mSights[target.sight];
        if (sight.hit) {
            HideSight(sight);
            continue;
        }
        float x = 0;
        float y = 0;
        float z = 0;
        if (gSightHooks.objectPosition == nullptr ||
            !gSightHooks.objectPosition(target.objectId, x, y, z)) {
            // A position that cannot be had leaves the sight as it stands, shown or hidden.
            continue;
        }
        // With no worldToScreen hook these zeros stand, and the border test below hides the sight.
        int32_t sx = 0;
        int32_t sy = 0;
        if (gSightHooks.worldToScreen != nullptr) {
            gSightHooks.worldToScreen(x, y, z, sx, sy);
        }
        // A point off screen projects onto the border.
        if (sx == 0 || sy == 0 || sx == mScreenWidth || sy == mScreenHeight) {
            HideSight(sight);
            continue;
        }
        if (!sight.shown) {
            if (sight.clip.isValid()) {
                sight.clip.setVisible(true);
            }
            sight.button->SetActive(true);
            sight.shown = true;
        }
        if (sight.clip.isValid()) {
            // Read before the clip moves, since the button is shifted by the difference: from 100
            // to 130 it moves by 30 movie units.
            const swf::Point before = sight.clip.getPosition();
            const float nx = static_cast<float>(sx - kClipOffsetX);
            const float ny = static_cast<float>(sy - kClipOffsetY);
            sight.clip.setPosition(nx, ny);
            ShiftButton(*sight.button, nx - before.x, ny - before.y);
        }
    }
}

void CHudQteSightWidget::Update(int32_t ms) {
    if (mFinished) {
        Hide();
        return;
    }
    if (mTargets.empty()) {
        return;
    }
    UpdateSights();
    bool allHit = true;
    for (const Target& target : mTargets) {
        Sight& sight = mSights[target.sight];
        // Taken before this Update's press is read, so the last hit ends the run one Update later,
        // after UpdateSights has hidden its sight, and the panel hides in the Update after that.
        allHit = allHit && sight.hit;
        if (sight.shown) {
            sight.button->Update(ms);
            if (sight.button->pressed) {
                sight.hit = true;
            }
        }
    }
    if (allHit) {
        mSucceeded = true;
        mFinished = true;
    }
}

bool CHudQteSightWidget::OnTouch(const kqf::CoreEvent& event) {
    bool taken = false;
    for (const Target& target : mTargets) {
        // The first target in adding order that takes the event keeps it; the others are not
        // offered it, so one event cannot press two overlapping sights.
        if (!taken && mSights[target.sight].button->OnTouchEvent(event)) {
            taken = true;
        }
    }
    return taken;
}
