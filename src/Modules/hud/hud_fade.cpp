/*
 * Fades the screen by drawing a black rectangle over it whose alpha changes with time. HudFadeIn
 * and HudFadeOut record the command and start the fade, Update moves the alpha and packs it into a
 * colour, and Render draws that colour. The recorder and the photo mode query are plain function
 * pointers shared by the whole file, and either may be unset.
 */
#include "hud_fade.h"

#include <cstdio>

#include "kqf/app.h"
#include "game_state.h"
#include "state_machine.h"
#include "vertix/video/video_driver.h"

namespace {

CHudFade* sHudFade = nullptr;
bool (*sPhotoModeQuery)() = nullptr;

void (*sCommandRecorder)(const char* text) = nullptr;

void RecordCommand(const char* format, int32_t ms) {
    // The text lives on the stack, so a recorder that wants to keep it has to copy it.
    char text[256] = {};
    std::snprintf(text, sizeof(text), format, ms);
    if (sCommandRecorder != nullptr) {
        sCommandRecorder(text);
    }
}

}  // namespace

CHudFade::CHudFade() {
    sHudFade = this;
}

CHudFade::~CHudFade() {
    // A fade that is no longer the published one must not clear the pointer of its successor.
    if (sHudFade == this) {
        sHudFade = nullptr;
    }
}

CHudFade* CHudFade::GetInstance() {
    return sHudFade;
}

void CHudFade::SetCommandRecorder(void (*recorder)(const char* text)) {
    sCommandRecorder = recorder;
}

void CHudFade::SetPhotoModeQuery(bool (*query)()) {
    sPhotoModeQuery = query;
}

void CHudFade::ReadScreenSize() {
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(mScreenWidth, mScreenHeight, 0);
    }
}

// The duration must be above 0 because Update divides by it; HudFadeIn checks that. The colour is
// set here too, so a Render before the next Update already draws full black. A fade still under
// way is dropped, and the alpha jumps to the new start.
void CHudFade::StartFadeIn(int32_t ms) {
    mRunning = true;
    mFadingIn = true;
    mMaxAlpha = 255;
    mMinAlpha = 0;
    mFadeInMs = ms;
    mFadeOutMs = -1;
    mAlpha = 255.0f;
    mColor = 0xFF000000u;
}

void CHudFade::StartFadeOut(int32_t ms) {
    mRunning = true;
    mFadingIn = false;
    mMaxAlpha = 255;
    mMinAlpha = 0;
    mFadeInMs = -1;
    mFadeOutMs = ms;
    mAlpha = 0.0f;
    mColor = 0x00000000u;
}

void CHudFade::Update(int32_t ms) {
    if (!mRunning) {
        return;
    }
    const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if ((top != nullptr && top->IsType(kStateInGameMenu)) ||
        (sPhotoModeQuery != nullptr && sPhotoModeQuery())) {
        return;
    }
    // A 500 ms fade updated with 16 ms moves the alpha by 255 * 16 / 500, about 8.2. The fade ends
    // when the alpha passes its limit, not when it just meets it.
    const float step = static_cast<float>(mMaxAlpha - mMinAlpha) * static_cast<float>(ms);
    if (mFadingIn) {
        mAlpha -= step / static_cast<float>(mFadeInMs);
        if (mAlpha < static_cast<float>(mMinAlpha)) {
            mAlpha = static_cast<float>(mMinAlpha);
            mRunning = false;
        }
    } else {
        mAlpha += step / static_cast<float>(mFadeOutMs);
        if (mAlpha > static_cast<float>(mMaxAlpha)) {
            mAlpha = static_cast<float>(mMaxAlpha);
            mRunning = false;
        }
    }
    // Truncated: the alpha stays within 0..255, so the byte holds it.
    mColor = static_cast<uint32_t>(static_cast<int32_t>(mAlpha)) << 24;
}

void CHudFade::Render(vertix::video::IVideoDriver* driver) {
    const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    // Tested before enter2DMode, so that each entered 2D mode is also left. mRunning is not asked,
    // which is why a finished fade-out stays black.
    if (driver == nullptr || top == nullptr || !top->IsType(kStateHud)) {
        return;
    }
    driver->enter2DMode();
    // The rectangle is drawn through the 2D drawer's untextured material,
    // which has to be current.
    if (vertix::video::CMaterial* material = driver->get2DMaterial(nullptr, false)) {
        driver->setMaterial(material);
    }
    driver->draw2DRectangle(vertix::video::SColor(mColor),
                            vertix::core::rect<int32_t>(0, 0, mScreenWidth, mScreenHeight),
                            nullptr);
    driver->leave2DMode();
}

void HudFadeIn(CHudFade* fade, int32_t ms) {
    RecordCommand("FadeIn:%d\n", ms);
    if (fade != nullptr && ms > 0) {
        fade->StartFadeIn(ms);
    }
}

void HudFadeOut(CHudFade* fade, int32_t ms) {
    RecordCommand("FadeOut:%d\n", ms);
    if (fade != nullptr && ms > 0) {
        fade->StartFadeOut(ms);
    }
}
