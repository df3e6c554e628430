/*
 * Shows the tutorial panels, the alibi story and the tutorial photo, and tells the game when the
 * player has done what a panel asks. For the panels, Select maps a bit, control scheme and step to
 * clips and texts, Show applies that choice and records the bit in mCurrent, and after a grace
 * time Update lets CheckGoals test that bit's goal and report a step. The story and the photo work
 * by themselves: they freeze the time while shown and close on a touch. The game is reached
 * through one shared set of hooks, and a hook that is not installed counts as no answer.
 */
#include "hud_tutorials.h"

#include "hud_buttons.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_qte_swipe.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "touch_button.h"

namespace {

HudTutorialHooks gTutorialHooks;

// An installed hook has the only say: if it returns null the result is empty, and the text manager
// is not asked. TutorialString follows the same rule.
std::string TutorialText(int32_t index) {
    const char* text = nullptr;
    if (gTutorialHooks.textByIndex != nullptr) {
        text = gTutorialHooks.textByIndex(index);
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        text = texts->GetStringByIndex(index);
    }
    return text != nullptr ? text : "";
}

std::string TutorialString(const char* section, const char* id) {
    const char* text = nullptr;
    if (gTutorialHooks.text != nullptr) {
        text = gTutorialHooks.text(section, id);
    } else if (CTextManager* texts = CTextManager::GetInstance()) {
        text = texts->GetString(section, id);
    }
    return text != nullptr ? text : "";
}

void TutorialReport(int32_t step) {
    if (gTutorialHooks.reportStep != nullptr) {
        gTutorialHooks.reportStep(step);
    }
}

CControlBtn* TutorialControl(int32_t index) {
    return gTutorialHooks.control != nullptr ? gTutorialHooks.control(index) : nullptr;
}

bool TutorialControlHeld(int32_t index) {
    const CControlBtn* control = TutorialControl(index);
    return control != nullptr && control->held;
}

void TutorialHoldEvents(bool hold) {
    if (gTutorialHooks.setHoldEvents != nullptr) {
        gTutorialHooks.setHoldEvents(hold);
    }
}

// A widget that calls this in OnShow has to call UnfreezeTime in OnHide; the two calls belong
// together.
void FreezeTime() {
    if (gTutorialHooks.setTimeScale != nullptr) {
        gTutorialHooks.setTimeScale(0, 10000000, 0);
    }
}

void UnfreezeTime() {
    if (gTutorialHooks.resetTimeScale != nullptr) {
        gTutorialHooks.resetTimeScale();
    }
}

// False also when no hook is installed, so callers can tell whether the picture really changed.
bool TutorialPicture(CSwfMovie* movie, const char* bitmap, const char* picture) {
    return gTutorialHooks.replacePicture != nullptr &&
           gTutorialHooks.replacePicture(movie, bitmap, picture);
}

std::unique_ptr<CControlBtn> FullScreenTapArea() {
    int32_t width = 0;
    int32_t height = 0;
    HudQteScreenSize(width, height);
    // Built empty and then given its edges directly, because the screen size must first be turned
    // into touch coordinates by ToTouchPoint.
    auto area = std::make_unique<CControlBtn>(0, 0, 0, 0);
    area->left = 0;
    area->top = 0;
    area->right = ToTouchPoint(width, height).x;
    area->bottom = ToTouchPoint(width, height).y;
    area->radius = 0;
    area->SetActive(true);
    return area;
}

// The panels' texts set once at Init: a text index, a fixed text (index
// -1) or none (both empty).
struct InitialText {
    const char* panel;
    int32_t index;
    const char* fixed;
    // Section and id name a text instead of an index; Init uses them only when index is negative
    // and fixed is null.
    const char* section;
    const char* id;
    // Path of the text field below the panel; null stands for the usual ".Tips._txt".
    const char* field;
};
// Init also takes from this table the panels it hides, so a row without any text still has a
// purpose. A new panel left out here would need its own hiding, as Tutorial_21 has.
constexpr InitialText kInitialTexts[] = {
    {"Tutorial.Tutorial_0", 3944, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_1", 3945, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_2", -1, " ", nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_3", 3946, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_4", 3947, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_5", 3976, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_6", 3948, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_7", 3949, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_8", -1, " ", nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_9", 3950, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_10", 3975, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_11", 3946, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_13", -1, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_14", 3950, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_15", -1, "", nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_16", 3946, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_17", -1, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_18", 4024, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_19", -1, nullptr, "UI", "UI_TUTO_SKILL3", nullptr},
    {"Tutorial.Tutorial_bosscoming", -1, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_bosscoming1", 4023, nullptr, nullptr, nullptr, ".Tips._txt2"},
    {"Tutorial.Tutorial_Photo1", -1, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_Photo2", -1, nullptr, nullptr, nullptr, nullptr},
    {"Tutorial.Tutorial_Skill", -1, nullptr, nullptr, nullptr, nullptr},
};

// The kind is the index, so the order must not change: kind 3 is the crate picture. Entry 0 is
// also the name that the photo widget's Init takes as its placeholder.
constexpr const char* kPhotoPictures[CHudTutorialPhotoWidget::kKindCount] = {
    "NA_Tutorials_Undercover.png", "NA_Tutorials_DailyLantern.png",   "NA_Tutorials_Roundbomb.png",
    "NA_Tutorials_Crate.png",      "NA_Tutorials_QuillionusBall.png", "NA_Tutorials_Brimlarbox.png",
    "NA_Tutorials_GreyMoth.png",
};

}  // namespace

void SetHudTutorialHooks(const HudTutorialHooks& hooks) {
    gTutorialHooks = hooks;
}

const HudTutorialHooks& GetHudTutorialHooks() {
    return gTutorialHooks;
}

// --- The tutorial panel ---

CHudTutorialWidget::~CHudTutorialWidget() = default;

// Decides only what to show and writes nothing but `out`, which is emptied first. False means that
// there is no panel for this bit, or none for this scheme or step, and Show then leaves the panels
// alone.
bool CHudTutorialWidget::Select(int32_t bit, int32_t scheme, int32_t step, Selection& out) {
    out = Selection();
    auto panel = [&out](const char* clip, bool finger, int32_t text = -1) {
        out.panel = clip;
        if (finger) {
            out.finger = "Finger";
        }
        // Without a text index the field keeps what it already holds, such as the text from Init.
        if (text >= 0) {
            out.texts.push_back({".Tips._txt", text, nullptr, nullptr});
        }
        return true;
    };
    const bool known = scheme == 0 || scheme == 1;
    switch (bit) {
        case 1:
            return panel("Tutorial.Tutorial_0", true);
        case 2:
            if (!known) {
                return false;
            }
            return panel(scheme == 1 ? "Tutorial.Tutorial_9" : "Tutorial.Tutorial_14", true);
        case 4:
            if (!known) {
                return false;
            }
            if (scheme == 1) {
                return panel("Tutorial.Tutorial_1", true);
            }
            // This panel has four text fields, so the list is filled by hand; the helper could add
            // only one.
            panel("Tutorial.Tutorial_21", false);
            out.texts = {{".Tips._txt", 3953, nullptr, nullptr},
                         {".Tips1._txt", 3952, nullptr, nullptr},
                         {".Tips2._txt", 3954, nullptr, nullptr},
                         {".Tips3._txt", 3944, nullptr, nullptr}};
            return true;
        case 8:
            if (!known) {
                return false;
            }
            // In scheme 0 the panel Tutorial_10 gets text 3958 in place of the 3975 that Init
            // wrote. Bit 262144 uses the same panel with 3946, so each of them must pass its own
            // text.
            return scheme == 1 ? panel("Tutorial.Tutorial_11", true)
                               : panel("Tutorial.Tutorial_10", true, 3958);
        case 16:
            if (!known) {
                return false;
            }
            // Scheme 0 uses Tutorial_15 for this bit and for the next, and only the text differs:
            // 3948 here, 3949 there.
            return panel(scheme == 1 ? "Tutorial.Tutorial_1" : "Tutorial.Tutorial_15", true, 3948);
        case 32:
            if (!known) {
                return false;
            }
            return panel(scheme == 1 ? "Tutorial.Tutorial_2" : "Tutorial.Tutorial_15", true, 3949);
        case 64:
            return panel("Tutorial.Tutorial_19", true);
        // Three bits share one panel and look the same; CheckGoals tells them apart by mCurrent
        // and reports 52, 19 and 36 for them.
        case 128:
        case 256:
        case 16384:
            return panel("Tutorial.Tutorial_5", true);
        // Here the step picks the panel, two steps for each. Show selects again when it hides, so
        // the step at that moment decides which clip is taken away.
        case 2048: {
            const char* clip = nullptr;
            const char* id = nullptr;
            if (step == 25 || step == 26) {
                clip = "Tutorial.Tutorial_17";
                id = "UI_TUTO_CameraMission";
            } else if (step == 27 || step == 28) {
                clip = "Tutorial.Tutorial_Photo1";
                id = "UI_Camera_Zoom_Out";
            } else if (step == 29 || step == 30) {
                clip = "Tutorial.Tutorial_Photo2";
                id = "UI_Camera_Zoom_In";
            } else {
                return false;
            }
            panel(clip, false);
            out.texts.push_back({".Tips._txt", -1, "UI", id});
            return true;
        }
        case 4096:
            return panel("Tutorial.Tutorial_bosscoming1", false);
        case 8192:
            // The helper knows only the clip "Finger", so the moving one is set by hand after it.
            panel("Tutorial.Tutorial_18", false);
            out.finger = "FingerMove";
            return true;
        case 32768:
            return panel("Tutorial.Tutorial_4", true, 4156);
        case 65536:
            panel("Tutorial.Tutorial_13", false);
            out.companion = "Tutorial.Tutorial_8";
            // The empty field name sends the text to the companion: Show writes 3959 to
            // "Tutorial.Tutorial_8.Tips._txt" and not to the panel itself.
            out.texts.push_back({"", 3959, nullptr, nullptr});
            return true;
        case 131072:
            return panel("Tutorial.Tutorial_14", true, 3945);
        case 262144:
            return panel("Tutorial.Tutorial_10", true, 3946);
        default:
            return false;
    }
}

void CHudTutorialWidget::SetField(const char* path, const std::string& text) {
    if (swf::CharacterHandle field = Find(path); field.isValid()) {
        field.setText(text.c_str());
    }
}

void CHudTutorialWidget::Init() {
    mMask = Find("BlackMask");
    mClip = Find("Tutorial");
    for (const InitialText& entry : kInitialTexts) {
        const std::string field =
            std::string(entry.panel) + (entry.field != nullptr ? entry.field : ".Tips._txt");
        // The index goes before the fixed text, and that before the named one. Tutorial_2 has
        // index -1 and so gets its fixed blank, while Tutorial_13 has none of the three and its
        // field is not touched.
        if (entry.index >= 0) {
            SetField(field.c_str(), TutorialText(entry.index));
        } else if (entry.fixed != nullptr) {
            SetField(field.c_str(), entry.fixed);
        } else if (entry.section != nullptr) {
            SetField(field.c_str(), TutorialString(entry.section, entry.id));
        }
    }
    // A second pass hides the panels after their texts are in, so they start hidden until Show
    // asks for one.
    for (const InitialText& entry : kInitialTexts) {
        if (swf::CharacterHandle clip = Find(entry.panel); clip.isValid()) {
            clip.setVisible(false);
        }
    }
    // Not in the table, because its four texts are set each time it is shown.
    if (swf::CharacterHandle clip = Find("Tutorial.Tutorial_21"); clip.isValid()) {
        clip.setVisible(false);
    }
}

void CHudTutorialWidget::Show(int32_t bit, bool show) {
    if (mMask.isValid()) {
        mMask.setVisible(show);
    }
    // Read again at each call, so a change of the control scheme counts from the next panel on.
    // Hiding selects by the scheme of that moment too.
    mScheme = gTutorialHooks.controlScheme != nullptr ? gTutorialHooks.controlScheme() : 0;
    const int32_t step = gTutorialHooks.currentStep != nullptr ? gTutorialHooks.currentStep() : 0;
    Selection selection;
    if (!Select(bit, mScheme, step, selection)) {
        return;
    }
    const std::string panelPath = selection.panel;
    swf::CharacterHandle panel = Find(selection.panel);
    for (const Selection::Text& text : selection.texts) {
        const std::string owner = selection.companion != nullptr && text.field[0] == '\0'
                                      ? std::string(selection.companion) + ".Tips._txt"
                                      : panelPath + text.field;
        SetField(owner.c_str(), text.index >= 0 ? TutorialText(text.index)
                                                : TutorialString(text.section, text.id));
    }
    // The companion carries the text for this bit, so the panel's own field is hidden.
    if (bit == 65536) {
        if (swf::CharacterHandle own = Find((panelPath + ".Tips._txt").c_str()); own.isValid()) {
            own.setVisible(false);
        }
    }
    if (bit == 4096 && show) {
        // The hold lasts through the grace time: CheckGoals lets the events go when it first runs
        // for this panel.
        TutorialHoldEvents(true);
        if (panel.isValid()) {
            panel.setVisible(true);
        }
    }
    if (bit == 4096 || bit == 32768) {
        if (show) {
            // A new area for each showing, so no touch state of an earlier panel can count as this
            // one's tap.
            mTapArea = FullScreenTapArea();
        } else {
            mTapArea.reset();
        }
    }
    swf::CharacterHandle companion =
        selection.companion != nullptr ? Find(selection.companion) : swf::CharacterHandle();
    if (show) {
        CHudWidget::Show();
        // Restarts the grace time, so a touch already under way when the panel appears does not
        // fulfil it at once.
        mElapsed = 0;
        PlayHudSound("ev_sfx_ui_tutorial_popup");
        mCurrent = bit;
        if (panel.isValid()) {
            panel.setVisible(true);
            panel.gotoAndPlay("show");
        }
        if (companion.isValid()) {
            companion.setVisible(true);
        }
    } else {
        CHudWidget::Hide();
        // No test in CheckGoals matches -1, so reports end here. This happens whichever bit is
        // being hidden, even if another panel was the current one.
        mCurrent = -1;
        if (panel.isValid()) {
            panel.setVisible(false);
            panel.gotoAndStop(0);
        }
        if (companion.isValid()) {
            companion.setVisible(false);
        }
    }
    // The finger clip lies inside the panel, for example "Tutorial.Tutorial_18.FingerMove". It
    // plays from the start on showing and is set back and stopped on hiding.
    if (selection.finger != nullptr) {
        if (swf::CharacterHandle finger = Find((panelPath + "." + selection.finger).c_str());
            finger.isValid()) {
            if (show) {
                finger.gotoAndPlay(0);
            } else {
                finger.gotoAndStop(0);
            }
        }
    }
}

bool CHudTutorialWidget::OnTouch(const kqf::CoreEvent& event) {
    if ((mCurrent == 4096 || mCurrent == 32768 || mCurrent == 65536) && mTapArea != nullptr) {
        return mTapArea->OnTouchEvent(event);
    }
    return false;
}

void CHudTutorialWidget::Update(int32_t ms) {
    if (mElapsed < kGraceMs) {
        // Added in 64 bits and capped, so a long frame cannot overflow the counter; a negative
        // time counts as none. The update that completes the grace time still returns, and the
        // goals are tested from the next one.
        const int64_t elapsed = int64_t{mElapsed} + (ms > 0 ? ms : 0);
        mElapsed = static_cast<int32_t>(elapsed < kGraceMs ? elapsed : kGraceMs);
        return;
    }
    CheckGoals(ms);
}

// The tests are separate ifs in a fixed order, not a chain, so a panel that a report brings up can
// be tested further down in the same call.
void CHudTutorialWidget::CheckGoals(int32_t ms) {
    // A report may make the sequencer show or hide a panel at once, so each
    // test reads the current panel afresh and never keeps the tap area.
    if (mCurrent == 4096) {
        bool released = false;
        if (mTapArea != nullptr) {
            mTapArea->Update(ms);
            // Copied before the report, since hiding this panel from inside the report destroys
            // the tap area.
            released = mTapArea->released;
        }
        if (released) {
            TutorialReport(32);
        }
        // Runs after the report and whether or not there was a tap, so events are let go even if
        // the report has already changed the panel.
        TutorialHoldEvents(false);
    }
    if (mCurrent == 32768 && mTapArea != nullptr) {
        mTapArea->Update(ms);
        if (mTapArea->IsDragging()) {
            TutorialReport(62);
        }
    }
    // Skipped once the game has this flag set; without the hook the flag counts as not set.
    if (mCurrent == 65536 &&
        !(gTutorialHooks.testFlags != nullptr && gTutorialHooks.testFlags(65536))) {
        if (const CControlBtn* far = TutorialControl(13);
            far != nullptr && far->WasPressedRecently()) {
            TutorialReport(64);
            // Looked up by its path, so the companion goes away whatever panel the report has made
            // current.
            if (swf::CharacterHandle clip = Find("Tutorial.Tutorial_8"); clip.isValid()) {
                clip.setVisible(false);
            }
        }
    }
    // Without the hook this goal cannot be reached, as there is no deflection to read.
    if (mCurrent == 8192 && gTutorialHooks.padDeflection != nullptr &&
        gTutorialHooks.padDeflection() >= 1) {
        TutorialReport(34);
    }
    // This reads a held state and not a single press, so the report comes again at each update
    // until the sequencer changes the panel. The other held tests below work the same way.
    if (mCurrent == 256 && TutorialControlHeld(15)) {
        TutorialReport(19);
    }
    if (mCurrent == 16384 && TutorialControlHeld(15)) {
        TutorialReport(36);
    }
    if (mCurrent == 64) {
        CHudManager* hud = CHudManager::GetInstance();
        // The tap is read from another widget. The cast gives null when slot 37 holds a different
        // type, and the goal then simply waits.
        auto* skill =
            hud != nullptr ? dynamic_cast<CHudSkillTipWidget*>(hud->GetWidget(37)) : nullptr;
        if (skill != nullptr && skill->WasTapped()) {
            TutorialReport(44);
        }
    }
    if (mCurrent == 128 && TutorialControlHeld(15)) {
        TutorialReport(52);
    }
    if (mCurrent == 2) {
        if (const CControlBtn* attack = TutorialControl(10);
            attack != nullptr && attack->WasTappedRecently()) {
            TutorialReport(3);
        }
    }
    if (mCurrent == 4) {
        const int32_t cooldown =
            gTutorialHooks.inputCooldown != nullptr ? gTutorialHooks.inputCooldown() : 0;
        // A control held during the input cooldown does not count. With no hook the cooldown is 0,
        // so either control is accepted at once.
        if (cooldown < 1 && (TutorialControlHeld(13) || TutorialControlHeld(12))) {
            TutorialReport(5);
        }
    }
    if (mCurrent == 8 && TutorialControlHeld(16)) {
        TutorialReport(7);
    }
    if (mCurrent == 131072 && TutorialControlHeld(10)) {
        TutorialReport(13);
    }
}

// --- The alibi story ---

CHudTutorialAlibiWidget::~CHudTutorialAlibiWidget() = default;

void CHudTutorialAlibiWidget::Init() {
    mClip = Find("TutorialsAlib");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mPicture = Find("TutorialsAlib.Tutorials_alib.alibphtot");
    mText = Find("TutorialsAlib.TutorialsAlib_txt._txt");
    mButton = std::make_unique<CTouchButton>(mMovie);
    mButton->BindClip("TutorialsAlib.Tutorials_alib.arrows");
    mButton->SetActive(true);
}

// Pages are added before the widget is shown, because OnShow draws page 0 from this list. OnHide
// empties it, so each showing needs its pages added again.
void CHudTutorialAlibiWidget::AddPage(const char* section, const char* id) {
    mPages.push_back(TutorialString(section, id));
}

void CHudTutorialAlibiWidget::ShowPageText() {
    // A page that has no text leaves the previous one standing instead of reading past the end of
    // the list.
    if (mText.isValid() && static_cast<size_t>(mPage) < mPages.size()) {
        mText.setText(mPages[static_cast<size_t>(mPage)].c_str());
    }
}

void CHudTutorialAlibiWidget::OnShow() {
    // Set before ShowPageText, which reads it; otherwise a second showing would begin at the page
    // where the first one ended.
    mPage = 0;
    if (mPicture.isValid()) {
        mPicture.gotoAndStop(0);
    }
    ShowPageText();
    FreezeTime();
}

void CHudTutorialAlibiWidget::OnHide() {
    UnfreezeTime();
    mPages.clear();
}

bool CHudTutorialAlibiWidget::OnTouch(const kqf::CoreEvent& event) {
    return mButton != nullptr && mButton->OnTouchEvent(event);
}

void CHudTutorialAlibiWidget::Update(int32_t ms) {
    if (mButton == nullptr) {
        return;
    }
    mButton->Update(ms);
    // The touch is taken in OnTouch, but the page turns here, one page for an update that finds
    // the button released.
    if (!mButton->released) {
        return;
    }
    ++mPage;
    // The end is set by kPageCount and not by the number of texts added. It is tested before the
    // page is used, so no picture or text past the last one is asked for.
    if (mPage >= kPageCount) {
        Hide();
        return;
    }
    if (mPage == 1) {
        // The second page's picture is the first one's bitmap replaced; the
        // picture clip stays where it is.
        TutorialPicture(mMovie, "NA_Tutorials_alibi2.png", "NA_Tutorials_alibi1.png");
    } else if (mPicture.isValid()) {
        mPicture.gotoAndStop(mPage);
    }
    ShowPageText();
}

// --- The tutorial photo ---

CHudTutorialPhotoWidget::~CHudTutorialPhotoWidget() = default;

const char* CHudTutorialPhotoWidget::PictureOf(int32_t kind) {
    // The unsigned cast covers both ends with one test: -1 becomes 4294967295 and fails like any
    // kind that is too large. Null means there is no such picture.
    return static_cast<uint32_t>(kind) < static_cast<uint32_t>(kKindCount) ? kPhotoPictures[kind]
                                                                           : nullptr;
}

void CHudTutorialPhotoWidget::Init() {
    mClip = Find("TutorialsPhoto");
    if (mClip.isValid()) {
        mClip.setVisible(false);
    }
    mTapArea = FullScreenTapArea();
    mPlaceholder = "NA_Tutorials_Undercover.png";
    mKind = 0;
}

void CHudTutorialPhotoWidget::ShowPhoto(int32_t kind, const std::string& text) {
    PlayHudSound("ev_sfx_ui_tutorial_popup");
    const char* picture = PictureOf(kind);
    if (picture == nullptr) {
        return;
    }
    // The bitmap is named by the placeholder at each call, not by the picture shown last, so
    // mPlaceholder stays as Init set it.
    if (TutorialPicture(mMovie, mPlaceholder.c_str(), picture)) {
        if (swf::CharacterHandle field = Find("TutorialsPhoto.TutorialsPhtot_txt._txt");
            field.isValid()) {
            field.setText(text.c_str());
        }
        // Text and kind change only together with the picture, so mKind tells which one is really
        // in place. If the replacement fails, the widget still opens with what it had.
        mKind = kind;
    }
    Show();
}

void CHudTutorialPhotoWidget::OnShow() {
    FreezeTime();
}

void CHudTutorialPhotoWidget::OnHide() {
    UnfreezeTime();
}

bool CHudTutorialPhotoWidget::OnTouch(const kqf::CoreEvent& event) {
    return mTapArea != nullptr && mTapArea->OnTouchEvent(event);
}

void CHudTutorialPhotoWidget::Update(int32_t ms) {
    if (mTapArea == nullptr) {
        return;
    }
    mTapArea->Update(ms);
    // Closes on the release and not on the press, so the finger is already up when OnHide lets the
    // time run again.
    if (mTapArea->released) {
        Hide();
    }
}
