// The quest speech bubble (widget 18): lines queued per speaker (a quest
// character's object id, the scripted conversation or the hero), each shown
// in a bubble sized to its text with its voice, cleared after its show time
// and followed by a pause before that speaker's next line. A character's
// lines show only while the hero is near it and no scripted conversation
// runs. The HUD manager owns it; graph actions, the quest flow and the
// sound manager call it; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "hud_widget.h"

// What the bubble asks of the game. Unset: no hero, no objects, no voice,
// no cutscene, the built-in range.
struct HudQuestDialogHooks {
    // The hero exists and its status flag 1 is set.
    bool (*heroFlag1)() = nullptr;
    // The hero's talk state (2: talking); -1 without a hero.
    int32_t (*heroTalkState)() = nullptr;
    bool (*cutsceneActive)() = nullptr;
    // A live object's distance to the hero in world units (centimetres);
    // false when the object or the hero is gone.
    bool (*objectDistance)(int32_t id, float& distance) = nullptr;
    // The hero's position; false without a hero.
    bool (*heroPosition)(float position[3]) = nullptr;
    // Plays a voice at a point; its handle (0: nothing plays).
    int64_t (*playVoice)(const char* name, const float position[3]) = nullptr;
    void (*stopVoice)(int64_t voice) = nullptr;
    // The range setting in metres; false when it is absent.
    bool (*rangeSetting)(int32_t& metres) = nullptr;
};
void SetHudQuestDialogHooks(const HudQuestDialogHooks& hooks);

class CHudQuestDialog : public CHudWidget {
public:
    static constexpr int32_t kScriptedKey = -2;
    static constexpr int32_t kHeroKey = -3;
    static constexpr int32_t kDefaultRange = 30;

    struct Line {
        std::string section;
        std::string textId;
        int32_t showMs = 0;
        int32_t pauseMs = 0;
    };
    struct Speaker {
        bool active = false;
        std::deque<Line> lines;
    };
    struct Timer {
        bool running = false;
        bool shown = false;
        int32_t showMs = 0;
        int32_t pauseMs = 0;
    };

    void Init() override;
    void Update(int32_t ms) override;

    // Enables the bubble and shows it animated.
    void Show();
    void AddLine(int32_t key, const char* section, const char* textId, int32_t showMs,
                 int32_t pauseMs);
    void AddScriptedLine(const char* section, const char* textId, int32_t showMs, int32_t pauseMs) {
        AddLine(kScriptedKey, section, textId, showMs, pauseMs);
    }
    void AddHeroLine(const char* section, const char* textId, int32_t showMs, int32_t pauseMs) {
        AddLine(kHeroKey, section, textId, showMs, pauseMs);
    }
    void StartScripted();
    bool IsScriptedIdle() const;
    bool IsAnySpeakerActive() const;
    void KeepOnlySpeaker(int32_t key);
    void ClearAll();
    void ClearText();
    void ShowLine(const Line& line);

    const std::map<int32_t, Speaker>& Speakers() const { return mSpeakers; }
    const std::map<int32_t, Timer>& Timers() const { return mTimers; }
    int32_t CurrentSpeaker() const { return mCurrentSpeaker; }
    int32_t Range() const { return mRange; }
    bool IsEnabled() const { return mEnabled; }

private:
    bool InRange(int32_t key) const;
    bool ScriptedActive() const;

    std::map<int32_t, Speaker> mSpeakers;
    std::map<int32_t, Timer> mTimers;
    int32_t mCurrentSpeaker = -1;
    int32_t mRange = kDefaultRange;
    bool mEnabled = false;
    int64_t mVoice = 0;
    swf::CharacterHandle mText;
    swf::CharacterHandle mBackground;
};
