/*
 * Keeps a queue of lines and steps through it with taps. Enqueue shows a line at once if none is
 * waiting, BeginConversation drops that shown line from the queue, and Update takes out one more
 * line for each tap until none is left and EndConversation runs. With lines A, B and C, A is up at
 * the start, the first tap shows B, the second C, and the third ends it. Texts, voices and the
 * minimap are reached through one shared set of hooks, each tested before use.
 */
#include "hud_tips.h"

#include "hud_countdown.h"
#include "kqf/event.h"

namespace {

HudTipsHooks gTipsHooks;

std::string Text(const char* section, const std::string& id) {
    return gTipsHooks.text != nullptr ? gTipsHooks.text(section, id.c_str()) : std::string();
}

}  // namespace

void SetHudTipsHooks(const HudTipsHooks& hooks) {
    gTipsHooks = hooks;
}

void CHudTipsWidget::Init() {
    mClip = Find("Tips");
    mText = Find("Tips.tips._txt");
    mName = Find("Tips.tips.txt_name");
    int32_t width = 1136;
    int32_t height = 640;
    if (gTipsHooks.screenSize != nullptr) {
        gTipsHooks.screenSize(width, height);
    }
    // The whole screen, (0, 0) to its size, tested as a rectangle.
    mTapArea = std::make_unique<CControlBtn>(width / 2, height / 2, width, height);
    mTapArea->radius = 0;
    mTapArea->SetActive(true);
}

void CHudTipsWidget::Enqueue(const std::string& section, const std::string& id, int32_t speaker) {
    TipLine line{section, id, speaker};
    if (mQueue.empty()) {
        ShowLine(line);
    }
    // The shown line stays at the front until the conversation begins or
    // the next advance removes it.
    mQueue.push_back(std::move(line));
}

void CHudTipsWidget::ShowLine(const TipLine& line) {
    if (mText.isValid()) {
        mText.setText(Text(line.section.c_str(), line.id).c_str());
    }
    if (gTipsHooks.heroExists != nullptr && gTipsHooks.heroExists() &&
        gTipsHooks.playVoice != nullptr) {
        // The previous line's voice is left to end by itself.
        mVoice = gTipsHooks.playVoice(Text("VOICE", line.id).c_str());
    }
    std::string name =
        gTipsHooks.textByIndex != nullptr ? gTipsHooks.textByIndex(line.speaker) : std::string();
    if (gTipsHooks.rightToLeft != nullptr && gTipsHooks.rightToLeft()) {
        if (mName.isValid()) {
            mName.setX(-60.0f);
        }
        // The direction is given as markup, which is why the name goes in by setHtmlText and not
        // as plain text.
        name = "<span dir='rtl'>" + name + "</span>";
    }
    if (mName.isValid()) {
        mName.setHtmlText(name.c_str());
    }
}

void CHudTipsWidget::SetMiniMap(bool on) {
    // The minimap is switched in two places, its own flag and its clip in the movie, and both have
    // to agree.
    if (gTipsHooks.setMiniMapActive != nullptr) {
        gTipsHooks.setMiniMapActive(on);
    }
    swf::CharacterHandle map = Find("MiniMap.map");
    if (map.isValid()) {
        map.setVisible(on);
    }
}

void CHudTipsWidget::BeginConversation() {
    if (mTapArea != nullptr) {
        mTapArea->Reset();
    }
    mActive = true;
    // The front line is the one already on screen.
    if (!mQueue.empty()) {
        mQueue.pop_front();
    }
    SetVisible(true, true);
    SetMiniMap(false);
}

void CHudTipsWidget::EndConversation() {
    mActive = false;
    if (mVoice != kNoVoice && gTipsHooks.stopVoice != nullptr) {
        gTipsHooks.stopVoice(mVoice);
    }
    // Forgotten after the stop, so a later call does not stop the same handle again.
    mVoice = kNoVoice;
    mQueue.clear();
    SetVisible(false, true);
    SetMiniMap(true);
}

void CHudTipsWidget::Update(int32_t ms) {
    if (mTapArea == nullptr) {
        return;
    }
    mTapArea->Update(ms);
    // A request is served before the new press is read below, so a tap takes effect one update
    // later. It stays set when the conversation ends; ClearAdvanceRequest takes it back before new
    // lines are queued.
    if (mAdvance) {
        if (mQueue.empty()) {
            EndConversation();
        }
        if (!mQueue.empty()) {
            mAdvance = false;
            // Copied, since pop_front destroys the element that a reference would point to.
            const TipLine line = mQueue.front();
            mQueue.pop_front();
            ShowLine(line);
        }
    }
    if (mActive && mTapArea->pressed) {
        PlayHudSound("ev_sfx_dialog_skip");
        mAdvance = true;
    }
}

bool CHudTipsWidget::OnTouch(const kqf::CoreEvent& event) {
    return mTapArea != nullptr && mTapArea->OnTouchEvent(event);
}
