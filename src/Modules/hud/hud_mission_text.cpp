/*
 * Shows queued mission messages one at a time, laying each out in the HUD movie by its layout
 * number. Show appends to the queue, Update presents the front message and counts it down, and
 * Close removes it by hand. Both ways of removal leave the next message to a later Update, and an
 * empty queue hides the widget. The front entry's started flag ties the three together: it tells a
 * message that has been laid out from one that still waits.
 */
#include "hud_mission_text.h"

#include <algorithm>

#include "hud_countdown.h"

namespace {

HudMissionTextHooks gMissionHooks;

// With no hook the step is 0, below kMiniMapTutorialStep, so neither Present nor Close touches the
// minimap.
int32_t TutorialStep() {
    return gMissionHooks.tutorialStep != nullptr ? gMissionHooks.tutorialStep() : 0;
}

}  // namespace

void SetHudMissionTextHooks(const HudMissionTextHooks& hooks) {
    gMissionHooks = hooks;
}

void CHudMissionText::Init() {
    mClip = Find("Briefing");
    mBriefing = Find("txt_mission.Briefing");
}

// HideAnimated runs first, while mClip still names the previous message's layout. Each case then
// points mClip at its own clip and turns the other layouts' clips off before CHudWidget::Show
// brings the widget up.
void CHudMissionText::Present(Entry& entry) {
    HideAnimated(false);
    auto setVisible = [this](const char* path, bool on) {
        if (swf::CharacterHandle clip = Find(path); clip.isValid()) {
            clip.setVisible(on);
        }
    };
    auto setText = [this](const char* path, const std::string& text) {
        if (swf::CharacterHandle field = Find(path); field.isValid()) {
            field.setText(text.c_str());
        }
    };
    // The background follows the text's width with a fifth to spare, and
    // grows with a line that wraps onto a second one (a one-line text keeps
    // the background's own height).
    auto fitBackground = [this](const char* textPath, const char* backgroundPath) {
        swf::CharacterHandle field = Find(textPath);
        swf::CharacterHandle background = Find(backgroundPath);
        if (field.isValid() && background.isValid()) {
            const double width = field.getMember(swf::SwfString("textWidth")).toNumber();
            // A text 200 wide gets a background 240 wide.
            background.setMember(swf::SwfString("width"), swf::ASValue::number(width * 1.2));
            // The height is read once per background, before the first write below changes it.
            // Read again later, it would be the height fitted to an earlier text, and the
            // background could never shrink back.
            if (mBackgroundHeight.count(backgroundPath) == 0) {
                mBackgroundHeight[backgroundPath] =
                    background.getMember(swf::SwfString("height")).toNumber();
            }
            const double height = field.getMember(swf::SwfString("textHeight")).toNumber();
            const double own = mBackgroundHeight[backgroundPath];
            // With an own height of 60, a text 30 high asks for 52 and the background stays at 60;
            // a text 50 high makes it 72.
            background.setMember(swf::SwfString("height"),
                                 swf::ASValue::number(std::max(own, height + 22)));
        }
    };
    bool miniMapOff = false;
    switch (entry.layout) {
        case 0:
            mClip = mBriefing;
            // This layout's clip lies inside txt_mission, so the parent has to be visible while
            // its mission line and that line's background are hidden.
            setVisible("txt_mission", true);
            for (const char* path : {"NextSteps", "Briefing", "txt_mission.mission_txt._txt",
                                     "txt_mission.mission_txt.livingBG"}) {
                setVisible(path, false);
            }
            setText("txt_mission.Briefing.Briefing_txt._txt", entry.text);
            fitBackground("txt_mission.Briefing.Briefing_txt._txt",
                          "txt_mission.Briefing.briefingBG.Bgbox_mc");
            break;
        case 1:
        case 2:
            mClip = Find("txt_mission");
            for (const char* path : {"NextSteps", "Briefing", "txt_mission.Briefing"}) {
                setVisible(path, false);
            }
            setVisible("txt_mission.mission_txt._txt", true);
            setVisible("txt_mission.mission_txt.livingBG", true);
            setText("txt_mission.mission_txt._txt", entry.text);
            fitBackground("txt_mission.mission_txt._txt", "txt_mission.mission_txt.livingBG");
            miniMapOff = true;
            // Layouts 1 and 2 differ in this sound alone.
            if (entry.layout == 1) {
                PlayHudSound("sfx_ui_mission_complete_score");
            }
            break;
        case 3:
            mClip = Find("NextSteps");
            setVisible("txt_mission", false);
            setVisible("Briefing", false);
            for (const char* path :
                 {"NextSteps.txt._txt", "NextSteps.txt1._txt", "NextSteps.txt2._txt"}) {
                setText(path, entry.text);
            }
            miniMapOff = true;
            break;
        case 4:
            mClip = Find("Briefing");
            setVisible("txt_mission", false);
            setVisible("NextSteps", false);
            setText("Briefing.Briefing_txt._txt", entry.text);
            fitBackground("Briefing.Briefing_txt._txt", "Briefing.briefingBG.Bgbox_mc");
            break;
        // A layout outside 0..4 changes no clip and no text; the widget is still shown with the
        // clip it had.
        default:
            break;
    }
    // Layouts 1 to 3 ask for the minimap to go. The flag and the clip are switched together here,
    // and Close switches both back.
    if (miniMapOff && TutorialStep() >= kMiniMapTutorialStep) {
        if (gMissionHooks.setMiniMapActive != nullptr) {
            gMissionHooks.setMiniMapActive(false);
        }
        setVisible("MiniMap.map", false);
    }
    CHudWidget::Show();
}

void CHudMissionText::Show(const std::string& text, int32_t duration, int32_t layout,
                           Callback callback, void* user) {
    PlayHudSound("ev_sfx_mission_text_appear");
    mMessages.push_back({text, duration, layout, callback, user, false});
    // While the widget is up the new message just waits; Update reaches it when those before it
    // are gone.
    if (IsVisible()) {
        return;
    }
    // The oldest message is shown, which need not be the one just added. If it had already started
    // when the widget was hidden, it comes back without a new layout and keeps its remaining time.
    Entry& front = mMessages.front();
    if (!front.started) {
        front.started = true;
        Present(front);
    } else {
        CHudWidget::Show();
    }
}

void CHudMissionText::Close() {
    PlayHudSound("ev_sfx_mission_text_disappear");
    // A front message that has not started was never on screen, so it stays. If the callback of an
    // expired message calls Close while another waits, that waiting message survives.
    if (!mMessages.empty() && mMessages.front().started) {
        mMessages.pop_front();
    }
    if (!mMessages.empty()) {
        return;
    }
    Hide();
    if (TutorialStep() >= kMiniMapTutorialStep) {
        if (gMissionHooks.setMiniMapActive != nullptr) {
            gMissionHooks.setMiniMapActive(true);
        }
        if (swf::CharacterHandle map = Find("MiniMap.map"); map.isValid()) {
            map.setVisible(true);
        }
    }
}

void CHudMissionText::Update(int32_t ms) {
    if (mMessages.empty()) {
        return;
    }
    Entry& front = mMessages.front();
    // Presenting takes this whole update, so the message loses none of its time to the frame that
    // brings it up.
    if (!front.started) {
        front.started = true;
        Present(front);
        return;
    }
    if (front.duration < 1) {
        return;
    }
    // A duration of 1000 with updates of 400 ms goes to 600, 200 and -200, so the message ends at
    // the third.
    front.duration -= ms;
    if (front.duration > 0) {
        return;
    }
    // Both are copied out because front refers into the queue and dangles after pop_front.
    const Callback callback = front.callback;
    void* user = front.user;
    // Removed before its callback runs: a callback that closes the panel
    // would otherwise drop the message queued behind this one.
    mMessages.pop_front();
    if (callback != nullptr) {
        callback(user);
    }
    // The callback may have queued a follow-up with Show. The widget then stays up and the next
    // Update presents it; otherwise Close hides the widget and brings the minimap back.
    if (mMessages.empty()) {
        Close();
    }
}
