// The HUD's mission-text widget (widget 4): briefings, mission lines, the
// next objective and short notices shown one after another in five layouts
// of the HUD movie, each for its time or until closed. The HUD manager owns
// it; the quest flow and the behaviour graphs send it messages; main thread
// only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "hud_widget.h"

// What the widget reads and switches above the HUD: the tutorial
// sequencer's step (the minimap is left alone before step 12) and the
// minimap's active flag. Unset: step 0, no minimap.
struct HudMissionTextHooks {
    int32_t (*tutorialStep)() = nullptr;
    void (*setMiniMapActive)(bool on) = nullptr;
};
void SetHudMissionTextHooks(const HudMissionTextHooks& hooks);

class CHudMissionText : public CHudWidget {
public:
    using Callback = void (*)(void* user);
    static constexpr int32_t kMiniMapTutorialStep = 12;

    struct Entry {
        std::string text;
        // Milliseconds left; below 1: until closed.
        int32_t duration = 0;
        int32_t layout = 0;
        Callback callback = nullptr;
        void* user = nullptr;
        bool started = false;
    };

    using CHudWidget::Show;
    void Init() override;
    void Update(int32_t ms) override;

    // Queues a message (`text` already localised); shown at once when the
    // widget is hidden.
    void Show(const std::string& text, int32_t duration, int32_t layout,
              Callback callback = nullptr, void* user = nullptr);
    // Removes the message on screen without its callback; hides the widget
    // when none is left.
    void Close();

    size_t QueuedCount() const { return mMessages.size(); }
    // The message on screen (the queue's first); empty when none.
    std::string CurrentText() const {
        return mMessages.empty() ? std::string() : mMessages.front().text;
    }

private:
    void Present(Entry& entry);

    std::deque<Entry> mMessages;
    swf::CharacterHandle mBriefing;
    // The backgrounds' heights as the screen draws them, before any text.
    std::map<std::string, double> mBackgroundHeight;
};
