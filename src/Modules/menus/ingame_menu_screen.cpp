#include "ingame_menu_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud_boss_coming.h"
#include "ingame_menu_world.h"
#include "swf_movie.h"

namespace {

// The map picture's size in pixels; single precision as the map's
// conversions are.
constexpr float kMapWidth = 1136.0f;
constexpr float kMapHeight = 1841.15f;

const char* const kCountdownTexts[3] = {"igm.btnEvents.txt._txt", "igm.btnLab.txt._txt",
                                        "igm.btnSkill.txt._txt"};
const char* const kCountdownLabels[3] = {"igm.btnEvents.txt.STR_UI_UI_Button_Event",
                                         "igm.btnLab.txt.STR_UI_UI_Button_Shop",
                                         "igm.btnSkill.txt.STR_UI_UI_Button_Skill"};

void SetY(swf::CharacterHandle& clip, double y) {
    if (clip.isValid()) {
        clip.setMember(swf::SwfString("y"), swf::ASValue::number(y));
    }
}

}  // namespace

CIngameMenuScreen::CIngameMenuScreen(CMenuBase* owner) : CSwfScreen(owner) {}

CIngameMenuScreen::~CIngameMenuScreen() = default;

swf::CharacterHandle CIngameMenuScreen::Find(const char* path) const {
    CSwfMovie* movie = GetMovie();
    return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
}

void CIngameMenuScreen::Load() {
    LoadMovie("%s_Igm.swf");
    for (const char* bar : {"igm.IapBar", "igm.IapBar2", "igm.IapBar3"}) {
        swf::CharacterHandle clip = Find(bar);
        if (clip.isValid()) {
            clip.setVisible(false);
        }
    }
    mBossComing = std::make_unique<CIgmBossComingGauge>(GetMovie());
    for (int32_t i = 0; i < 3; ++i) {
        CountdownState& countdown = mCountdowns[i];
        countdown.text = Find(kCountdownTexts[i]);
        countdown.label = Find(kCountdownLabels[i]);
        if (countdown.text.isValid()) {
            countdown.text.setText(i == kEventsCountdown ? "--:--:--:--" : "");
        }
        if (i != kEventsCountdown) {
            SetY(countdown.label, -19.0);
        }
    }
}

void CIngameMenuScreen::Update(int32_t deltaMs) {
    if (mBossComing) {
        mBossComing->Refresh();
    }
    for (int32_t i = 0; i < 3; ++i) {
        CountdownState& countdown = mCountdowns[i];
        if (countdown.remainingMs > 0) {
            countdown.remainingMs -= deltaMs;
        }
        const int32_t seconds = countdown.remainingMs / 1000;
        if (seconds == countdown.secondsShown) {
            continue;
        }
        countdown.secondsShown = seconds;
        if (countdown.text.isValid()) {
            countdown.text.setText(FormatCountdown(seconds).c_str());
        }
        if (i != kEventsCountdown) {
            SetY(countdown.label, -33.0);
        }
    }
    CSwfScreen::Update(deltaMs);
}

void CIngameMenuScreen::SetCountdown(int32_t which, int32_t seconds) {
    // A countdown of 0 or less is none: it must not count or write a
    // negative time. Seconds beyond 24 days saturate instead of wrapping.
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    mCountdowns[which].remainingMs = ms <= 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

std::string CIngameMenuScreen::FormatCountdown(int32_t seconds) {
    const int32_t parts[4] = {seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60,
                              seconds % 60};
    char text[4][16];
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(text[i], sizeof(text[i]), parts[i] < 10 ? "0%d" : "%d", parts[i]);
    }
    char joined[80];
    std::snprintf(joined, sizeof(joined), "%s:%s:%s:%s", text[0], text[1], text[2], text[3]);
    return joined;
}

void CIngameMenuScreen::SetWorldRect(float leftUpX, float leftUpY, float rightDownX,
                                     float rightDownY) {
    mWorldLeftUpX = leftUpX;
    mWorldLeftUpY = leftUpY;
    mWorldRightDownX = rightDownX;
    mWorldRightDownY = rightDownY;
}

void CIngameMenuScreen::CreateTracePoint(float x, float y) {
    IIngameMenuWorld& world = IngameMenuWorld();
    world.RemoveMapMarker();
    const float wx = (mViewOffsetX + x) * std::fabs(mWorldLeftUpX - mWorldRightDownX) / kMapWidth +
                     mWorldLeftUpX;
    const float wy = mWorldLeftUpY -
                     (mViewOffsetY + y) * std::fabs(mWorldLeftUpY - mWorldRightDownY) / kMapHeight;
    mTracePointId = world.SpawnMapMarker(wx, wy);
    swf::CharacterHandle point = Find("igm.map.TracePoint");
    if (point.isValid()) {
        point.setVisible(mTracePointId >= 0);
    }
}

void CIngameMenuScreen::RemoveTracePoint() {
    IngameMenuWorld().RemoveMapMarker();
    mTracePointId = -1;
    swf::CharacterHandle point = Find("igm.map.TracePoint");
    if (point.isValid()) {
        point.setVisible(false);
    }
}

void CIngameMenuScreen::ShowGoBar(const char* name) {
    if (name == nullptr || std::strncmp(name, "TargetMinor31_", 14) != 0) {
        return;
    }
    swf::CharacterHandle marker = Find((std::string("igm.map.") + name).c_str());
    if (!marker.isValid() || !marker.isVisible()) {
        return;
    }
    const bool arena = IngameMenuWorld().IsArenaRunning();
    swf::CharacterHandle go = Find("igm.IapBar3.IapBar3_Ani.btnGo");
    if (go.isValid()) {
        go.setEnabled(arena ? 0 : 1);
        go.gotoAndStop(arena ? "disabled" : "idle");
    }
    swf::CharacterHandle bar = Find("igm.IapBar3");
    if (bar.isValid()) {
        bar.setVisible(true);
        bar.gotoAndPlay("show");
    }
    mGoBarShown = true;
}

void CIngameMenuScreen::HideGoBar() {
    if (!mGoBarShown) {
        return;
    }
    mGoBarShown = false;
    swf::CharacterHandle bar = Find("igm.IapBar3");
    if (bar.isValid() && bar.isVisible()) {
        bar.gotoAndPlay("hide");
    }
}

void CIngameMenuScreen::SetRetryCallbacks(std::function<void()> retry,
                                          std::function<void()> abandon) {
    mOnRetry = std::move(retry);
    mOnAbandon = std::move(abandon);
}

void CIngameMenuScreen::OnRetryPressed() {
    if (mOnRetry) {
        mOnRetry();
    }
}

void CIngameMenuScreen::OnAbandonPressed() {
    if (mOnAbandon) {
        mOnAbandon();
    }
}

void CIngameMenuScreen::SetBossComingProgress(int32_t percent, int32_t style) {
    if (mBossComing) {
        mBossComing->Show(percent, style);
    }
}

void CIngameMenuScreen::SetBossComingMarker(bool visible, int32_t percent) {
    if (mBossComing) {
        mBossComing->SetMarker(visible, percent);
    }
}

void CIngameMenuScreen::ShowPanel(const char* root, const char* text) {
    swf::CharacterHandle tips = Find((std::string(root) + ".Tips._txt").c_str());
    if (tips.isValid()) {
        tips.setText(text != nullptr ? text : "");
    }
    swf::CharacterHandle panel = Find(root);
    if (panel.isValid()) {
        panel.setVisible(true);
    }
}

void CIngameMenuScreen::HidePanel(const char* root) {
    swf::CharacterHandle panel = Find(root);
    if (panel.isValid()) {
        panel.setVisible(false);
    }
}

void CIngameMenuScreen::ShowTutorial3(const char* /*text*/) {
    ShowPanel("Tutorial_3", "");
}
