/*
 * Steps a queue of speech lines for each speaker through one shared bubble. AddLine queues, Update
 * starts speakers and counts their lines down, ShowLine fills the bubble and plays the voice, and
 * ClearText empties it. Speakers and timers are separate maps under the same keys, so a timer can
 * outlive its speaker's queue. Each active speaker's time runs whether or not its line is the one
 * on screen.
 */
#include "hud_quest_dialog.h"

#include <cstdlib>

#include "text_manager.h"

namespace {

HudQuestDialogHooks gDialogHooks;

// A voice length above this is taken for a wrong entry, not a real voice.
constexpr int32_t kMaxVoiceSeconds = 39;

const char* LookUp(const char* section, const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString(section, id) : nullptr;
}

bool HeroFlag1() {
    return gDialogHooks.heroFlag1 != nullptr && gDialogHooks.heroFlag1();
}

}  // namespace

void SetHudQuestDialogHooks(const HudQuestDialogHooks& hooks) {
    gDialogHooks = hooks;
}

void CHudQuestDialog::Init() {
    mClip = Find("txt_living");
    mText = Find("txt_living._txt");
    mBackground = Find("txt_living.livingBG");
    // The range is read here and not again, so a later change of the setting takes effect at the
    // next Init.
    int32_t metres = 0;
    if (gDialogHooks.rangeSetting != nullptr && gDialogHooks.rangeSetting(metres)) {
        mRange = metres;
    }
    ClearText();
    mEnabled = true;
    SetVisible(true, true);
}

void CHudQuestDialog::Show() {
    mEnabled = true;
    SetVisible(true, true);
}

// Queues without showing anything; a new key starts inactive and waits for Update or
// StartScripted. Null names become empty strings.
void CHudQuestDialog::AddLine(int32_t key, const char* section, const char* textId, int32_t showMs,
                              int32_t pauseMs) {
    Line line;
    line.section = section != nullptr ? section : "";
    line.textId = textId != nullptr ? textId : "";
    line.showMs = showMs;
    line.pauseMs = pauseMs;
    // A recorded voice decides how long its line stays; a length outside
    // 1..39 s (or none) keeps the caller's time.
    if (const char* voice = LookUp("VOICE", line.textId.c_str())) {
        if (const char* length = LookUp("VOICE_LEN", voice)) {
            const int32_t seconds = std::atoi(length);
            if (seconds >= 1 && seconds <= kMaxVoiceSeconds) {
                line.showMs = seconds * 1000;
            }
        }
    }
    mSpeakers[key].lines.push_back(std::move(line));
}

// Does nothing when no scripted line is queued, so the lines must be added first.
void CHudQuestDialog::StartScripted() {
    auto it = mSpeakers.find(kScriptedKey);
    if (it != mSpeakers.end()) {
        it->second.active = true;
    }
}

// Also true while scripted lines are queued but not yet started.
bool CHudQuestDialog::IsScriptedIdle() const {
    return !ScriptedActive();
}

bool CHudQuestDialog::ScriptedActive() const {
    auto it = mSpeakers.find(kScriptedKey);
    return it != mSpeakers.end() && it->second.active;
}

bool CHudQuestDialog::IsAnySpeakerActive() const {
    for (const auto& [key, speaker] : mSpeakers) {
        if (speaker.active) {
            return true;
        }
    }
    return false;
}

bool CHudQuestDialog::InRange(int32_t key) const {
    float distance = 0;
    if (gDialogHooks.objectDistance == nullptr || !gDialogHooks.objectDistance(key, distance)) {
        return false;
    }
    // World units are centimetres; the truncation keeps 30.9 m within 30.
    return static_cast<int32_t>(distance * 0.01f) <= mRange;
}

void CHudQuestDialog::Update(int32_t ms) {
    const bool talking = gDialogHooks.heroTalkState != nullptr && gDialogHooks.heroTalkState() == 2;
    const bool cutscene = gDialogHooks.cutsceneActive != nullptr && gDialogHooks.cutsceneActive();
    // Runs even while the bubble is disabled, and drops the queued lines of all speakers but the
    // hero, scripted ones included.
    if (HeroFlag1() && !talking && !cutscene) {
        KeepOnlySpeaker(kHeroKey);
    }
    if (!mEnabled || mSpeakers.empty()) {
        return;
    }
    mCurrentSpeaker = -1;
    // The map is ordered by key, so the lowest key in range is chosen, not the nearest object:
    // with 12 and 40 both in range, 12 gets the bubble.
    for (const auto& [key, speaker] : mSpeakers) {
        if (InRange(key)) {
            mCurrentSpeaker = key;
            break;
        }
    }
    for (auto it = mSpeakers.begin(); it != mSpeakers.end();) {
        const int32_t key = it->first;
        Speaker& speaker = it->second;
        if (!speaker.active) {
            // The scripted conversation names no object: only StartScripted
            // starts it.
            const bool start = key == kHeroKey ? HeroFlag1() : InRange(key);
            if (!start) {
                ++it;
                continue;
            }
            // Once started, a speaker stays active when the hero walks away; range then affects
            // just whether its next line is shown.
            speaker.active = true;
        }
        if (speaker.lines.empty()) {
            // The timer stays: a speaker queued again resumes from it.
            it = mSpeakers.erase(it);
            continue;
        }
        auto timerAt = mTimers.find(key);
        if (timerAt == mTimers.end()) {
            // A new speaker's first line starts on the next frame.
            mTimers.emplace(key, Timer());
            ++it;
            continue;
        }
        Timer& timer = timerAt->second;
        const Line& line = speaker.lines.front();
        // One step per update: start, count the show time, count the pause. With 100 ms shown, a
        // 50 ms pause and updates of 40 ms, the show time goes 60, 20, -20, then the pause 10,
        // -30, and the line is dropped. Overshoot is not carried over.
        if (!timer.running) {
            timer.running = true;
            timer.showMs = line.showMs;
            timer.pauseMs = line.pauseMs;
            // Decided once, as the line starts: coming into range halfway through does not bring
            // it up, and leaving does not take it down.
            const bool shows = (key == mCurrentSpeaker && !ScriptedActive()) ||
                               key == kScriptedKey || key == kHeroKey;
            if (shows) {
                ShowLine(line);
                timer.shown = true;
            }
        } else if (timer.showMs > 0) {
            timer.showMs -= ms;
        } else {
            timer.pauseMs -= ms;
            // Without this test, a speaker whose line was never shown would blank the line of
            // another.
            if (timer.shown) {
                ClearText();
                timer.shown = false;
            }
            if (timer.pauseMs <= 0) {
                timer.running = false;
                // The reference line points into this queue, so nothing may read it after this.
                speaker.lines.pop_front();
            }
        }
        ++it;
    }
}

void CHudQuestDialog::ShowLine(const Line& line) {
    if (mBackground.isValid()) {
        mBackground.setVisible(true);
    }
    const char* text = LookUp(line.section.c_str(), line.textId.c_str());
    if (mText.isValid()) {
        // The text has to be set before its width and height are read below.
        mText.setText(text != nullptr ? text : "");
    }
    float position[3] = {0, 0, 0};
    const char* voice = LookUp("VOICE", line.textId.c_str());
    if (voice != nullptr && gDialogHooks.playVoice != nullptr &&
        gDialogHooks.heroPosition != nullptr && gDialogHooks.heroPosition(position)) {
        // One handle is kept, that of the latest voice, and it is the one ClearAll can stop.
        mVoice = gDialogHooks.playVoice(voice, position);
    }
    if (mText.isValid() && mBackground.isValid()) {
        // A text measuring 200 by 50 gets a bubble of 240 by 60.
        const double width = mText.getMember(swf::SwfString("textWidth")).toNumber();
        const double height = mText.getMember(swf::SwfString("textHeight")).toNumber();
        // The bubble grows about its own centre, which the screen places
        // under the middle of the text's field.
        mBackground.setMember(swf::SwfString("width"), swf::ASValue::number(width * 1.2));
        mBackground.setMember(swf::SwfString("height"), swf::ASValue::number(height * 1.2));
    }
}

void CHudQuestDialog::KeepOnlySpeaker(int32_t key) {
    // Update calls this every frame while the hero's flag is set; without the early return,
    // ClearText would wipe the hero's own line each time.
    if (mSpeakers.size() == 1 && mSpeakers.begin()->first == key) {
        return;
    }
    std::erase_if(mSpeakers, [key](const auto& entry) { return entry.first != key; });
    std::erase_if(mTimers, [key](const auto& entry) { return entry.first != key; });
    ClearText();
}

void CHudQuestDialog::ClearAll() {
    mSpeakers.clear();
    mTimers.clear();
    if (gDialogHooks.stopVoice != nullptr && mVoice != 0) {
        gDialogHooks.stopVoice(mVoice);
    }
    // Zeroed so that a second call does not stop the same handle again.
    mVoice = 0;
    ClearText();
}

void CHudQuestDialog::ClearText() {
    if (mText.isValid()) {
        mText.setText("");
    }
    if (mBackground.isValid()) {
        mBackground.setVisible(false);
    }
}
