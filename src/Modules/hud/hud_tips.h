// HUD widget 1, the voice tips: mission conversations one subtitled, voiced
// line at a time in the clip "Tips", the speaker's name beside it. Graph
// actions queue lines (the first shows at once), the quest flow begins and
// ends conversations, and a tap anywhere on the screen shows the next line
// at the following update; the tap after the last line ends the
// conversation. While one runs the minimap is off and the in-game screen
// hides its controls (it asks IsIdle). Owned by the HUD manager.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "control_btn.h"
#include "hud_widget.h"

// What the tips read of the texts, the hero and the sounds; the game
// installs them (none: no texts, no hero, no voices).
struct HudTipsHooks {
    // The text of an id in a section, empty when there is none.
    std::string (*text)(const char* section, const char* id) = nullptr;
    // A text by its index across all sections (the speaker's name).
    std::string (*textByIndex)(int32_t index) = nullptr;
    // The current language is Arabic.
    bool (*rightToLeft)() = nullptr;
    bool (*heroExists)() = nullptr;
    // The voice event at the hero without distance culling; its handle.
    int64_t (*playVoice)(const char* event) = nullptr;
    void (*stopVoice)(int64_t voice) = nullptr;
    // The minimap's own active flag.
    void (*setMiniMapActive)(bool active) = nullptr;
    void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
};
void SetHudTipsHooks(const HudTipsHooks& hooks);

struct TipLine {
    std::string section;
    std::string id;
    // A text index across all sections.
    int32_t speaker = 0;
};

class CHudTipsWidget : public CHudWidget {
public:
    // No voice is held.
    static constexpr int64_t kNoVoice = -1;

    void Init() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    void Enqueue(const std::string& section, const std::string& id, int32_t speaker);
    void BeginConversation();
    void EndConversation();
    bool IsIdle() const { return !mActive; }
    // The graph action that queues a line clears a pending advance first.
    void ClearAdvanceRequest() { mAdvance = false; }
    bool IsAdvanceRequested() const { return mAdvance; }
    size_t QueuedLines() const { return mQueue.size(); }
    int64_t Voice() const { return mVoice; }
    CControlBtn* TapArea() const { return mTapArea.get(); }

private:
    void ShowLine(const TipLine& line);
    void SetMiniMap(bool on);

    std::deque<TipLine> mQueue;
    bool mAdvance = false;
    bool mActive = false;
    int64_t mVoice = kNoVoice;
    std::unique_ptr<CControlBtn> mTapArea;
    swf::CharacterHandle mText;
    swf::CharacterHandle mName;
};
