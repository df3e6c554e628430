/*
 * Fills the options movie with the current volumes, mute state and language, turns its button
 * commands into settings changes, and leads on to other screens. OnCommand offers a command first
 * to HandleByArgument, which goes mostly by the panel named in the argument, then to
 * HandleGeneral. These handlers do not change screens themselves: they set m_pendingAction, or
 * m_queuedAction until the movie sends FadeOut, and Update carries the action out as its last
 * step. The hard reset also runs from Update, as a step counter that popup answers move on. The
 * shared IOptionsWorld pointer may be null and is tested before use.
 */
#include "options_menu.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ingame_menu.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "trophy_menu.h"
#include "ui/classlib/runtime.h"
#include "ui/player/player.h"

namespace {

// Not owned: nothing here deletes it. While it is null the screen still opens, with the bars at 0
// and the sound shown as on, and the volume commands do nothing.
IOptionsWorld* gOptionsWorld = nullptr;

// The position is the language number used with the text manager, so the order matters, and
// kOptionsIsoCodes must list the same languages in the same order. Number 3 is "sp" here and "es"
// there, number 5 "br" here and "pt" there.
constexpr const char* kOptionsShortCodes[] = {"en", "fr", "de", "sp", "it", "br", "jp", "kr",
                                              "cn", "ru", "tr", "th", "ar", "id", "tc"};
constexpr const char* kOptionsIsoCodes[] = {"en", "fr", "de", "es", "it", "pt", "ja", "ko",
                                            "zh", "ru", "tr", "th", "ar", "id", "tc"};
// Bounds the index into both tables, so it must equal their length.
constexpr int32_t kOptionsLanguageCount = 15;
// The position of "tr" in both tables.
constexpr int32_t kOptionsTurkish = 10;

// Falls back to the id itself, so a missing text appears on the screen as its key and not as a
// blank. The id must not be null.
std::string OptionsText(const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

// Falls back to an empty string, unlike OptionsText: an index has no name worth showing.
std::string OptionsString(int32_t index) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
    return text != nullptr ? text : "";
}

// A decimal number from its leading digits with an optional sign, held to
// 32 bits; false without digits.
bool OptionsDecimal(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    const size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that the negative end stays reachable: "-9999999999"
        // is held at 2147483648 and negated to INT32_MIN, while the same digits without the sign
        // end as INT32_MAX below. Capping after each digit also keeps the 64-bit value from
        // overflowing on a long text.
        if (v > int64_t{INT32_MAX} + 1) {
            v = int64_t{INT32_MAX} + 1;
        }
    }
    // A lone sign, or a text that starts with some other character, has no digits, and value keeps
    // what the caller put there. Digits followed by something else still count: "12px" gives 12.
    if (i == first) {
        return false;
    }
    v = negative ? -v : v;
    value = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    return true;
}

// Turns a volume factor into whole percent and cuts off the fraction, so 0.5 becomes 50. The
// result is not held to 0..100 here; MoveBar does that when it changes a level.
int32_t OptionsPercent(float volume) {
    const float scaled = volume * 100.0f;
    // The comparison is negated so that NaN, for which it is false, also ends here. Casting NaN or
    // a value outside the 32-bit range to int32_t would be undefined.
    if (!(scaled > -2147483648.0f)) {
        return 0;
    }
    // As a float the limit rounds to 2147483648, so a value below it fits the cast.
    return scaled >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(scaled);
}

// Indexed by bar number, 0 to 2. Bar 3 is the camera sensitivity, which is no sound group and is
// handled apart.
const char* const kOptionsBarGroups[] = {"SFX", "MUSIC", "VO"};

}  // namespace

// The caller keeps ownership and must keep the object alive until it sets another one or null.
void COptionsMenu::SetWorld(IOptionsWorld* world) {
    gOptionsWorld = world;
}

IOptionsWorld* COptionsMenu::World() {
    return gOptionsWorld;
}

// Returns the language number of a short code, or -1 for null or an unknown code. Two aliases are
// rewritten first: "es" becomes "sp" and gives 3, "sc" becomes "cn" and gives 8. The match is
// exact, so "EN" and "pt" give -1.
int32_t COptionsMenu::LanguageIndexOf(const char* code) {
    if (code == nullptr) {
        return -1;
    }
    std::string c = code;
    if (c == "sc") {
        c = "cn";
    } else if (c == "es") {
        c = "sp";
    }
    for (int32_t i = 0; i < kOptionsLanguageCount; ++i) {
        if (c == kOptionsShortCodes[i]) {
            return i;
        }
    }
    return -1;
}

// An index outside the table gives "en", so the result can be used without a check.
const char* COptionsMenu::IsoCodeOf(int32_t index) {
    return index >= 0 && index < kOptionsLanguageCount ? kOptionsIsoCodes[index] : "en";
}

// Joins numbered strings: 262, then 263 with the version filled in, then 266 to 405. The numbers
// are positions in the text data, so a shift there changes what the credits show.
std::string COptionsMenu::CreditsText() {
    std::string text = OptionsString(262);
    // The translation is a format; the checked formatter shows one that
    // asks for more than the version as it is.
    char line[1024];
    FormatLocalisedText(line, sizeof(line), OptionsString(263).c_str(), "s", kVersion);
    text += line;
    for (int32_t index = 266; index <= 405; ++index) {
        const std::string part = OptionsString(index);
        // A string that is just one space is left out; a missing one comes back empty and adds
        // nothing.
        if (part != " ") {
            text += part;
        }
    }
    return text;
}

// openedFrom decides where the back action leads, see CarryOutPending. A layout of 1 uses the clip
// Option_1 as the root, other values use Option. With openCredits at 1 the first enter goes
// straight to the credits.
COptionsMenu::COptionsMenu(int32_t openedFrom, int32_t layout, int32_t openCredits)
    : m_openedFrom(openedFrom), m_layout(layout), m_openCredits(openCredits) {
    SetScreenType(kScreenType);
}

COptionsMenu::~COptionsMenu() = default;

// The cast is unchecked and relies on OnEnter having installed a COptionsScreen. Callers test the
// result for null.
COptionsScreen* COptionsMenu::GetOptionsScreen() const {
    return static_cast<COptionsScreen*>(GetScreen());
}

// A missing movie or clip is passed over silently, so a misspelt path shows up only as a clip that
// does not change.
void COptionsMenu::SetVisible(const char* path, bool visible) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.setVisible(visible);
        }
    }
}

// The label picks the frame, null meaning frame 0, and input decides whether the button reacts.
// On/off pairs use both: the button of the current state is put on "disabled" without input and
// its partner on frame 0 with input, so only a change to the other state can be pressed.
void COptionsMenu::SetButton(const char* path, const char* label, bool input) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (!clip.isValid()) {
        return;
    }
    if (label != nullptr) {
        clip.gotoAndStop(label);
    } else {
        clip.gotoAndStop(0);
    }
    clip.setEnabled(input ? 1 : 0);
}

// Takes a key of the "UI" texts, not the text itself. No callback is passed, so nothing here
// learns when the box is closed.
void COptionsMenu::ShowMessage(const char* id) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(OptionsText(id).c_str(), CSystemPopupManager::ButtonsOk, nullptr,
                               nullptr);
    }
}

// Builds a new screen on each enter and loads it before the clips are looked up, because the
// handles and button states below refer to its movie. A missing movie, world or text manager is
// tolerated and the result is still 1.
int32_t COptionsMenu::OnEnter() {
    m_pendingAction = 0;
    auto* screen = new COptionsScreen(this, m_layout);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    IOptionsWorld* world = gOptionsWorld;
    CSwfMovie* movie = GetMovie();
    CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = texts != nullptr ? texts->GetLanguage() : 0;
    if (language == kOptionsTurkish && movie != nullptr) {
        swf::CharacterHandle tip =
            movie->FindCharacter("connectivity.blackBar.STR_UI_UI_OPTIONS_Connectivity_Tip");
        if (tip.isValid()) {
            tip.setMember(swf::SwfString("y"), swf::ASValue::number(-3));
        }
    }
    if (movie != nullptr) {
        m_connectivityPanel = movie->FindCharacter("connectivity");
    }
    // Each page carries a button for itself; it is made dead here, while the other page's button
    // stays live to switch between the two.
    for (const char* path :
         {"connectivity.btnexcalmatory", "Option.btnOption", "Option_1.btnOption"}) {
        SetButton(path, "disabled", false);
    }
    if (movie != nullptr) {
        m_creditsPanel = movie->FindCharacter("OpitonAbout");
        m_creditsText = movie->FindCharacter("OpitonAbout.txt.txt_language");
    }
    // The movie holds both root clips, so the one that is not used has to be hidden explicitly.
    if (m_layout == 1) {
        if (movie != nullptr) {
            m_rootClip = movie->FindCharacter("Option_1");
        }
        SetVisible("Option", false);
        const bool arena = world != nullptr && world->IsArenaRunning();
        SetVisible("Option_1.bg2", arena);
        SetVisible("Option_1.bg", !arena);
        SetVisible("Option_1.bg1", !arena);
        // arena is true only with a world, so the pointer needs no second test here.
        if (arena) {
            vertix::video::ITexture* texture = world->FindTexture("NA_QuillionusBG.png");
            if (texture != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
                movie->GetPlayer()->replaceBitmap("NA_LeaderBoard_bg.png", texture, nullptr);
            }
        }
        // btnCustom opens the panel for placing the control buttons; it takes input only once the
        // chapter is above 0.
        const bool chapter = world != nullptr && world->GetChapter() > 0;
        SetButton("Option_1.redeembar.btnCustom", chapter ? "idle" : "disabled", chapter);
    } else {
        if (movie != nullptr) {
            m_rootClip = movie->FindCharacter("Option");
        }
        SetVisible("Option_1", false);
        SetVisible("Option.btBar", false);
        SetVisible("Option.btBar2", true);
    }
    screen->SetLanguageButton(
        language >= 0 && language < kOptionsLanguageCount ? kOptionsShortCodes[language] : "en");
    for (int32_t bar = 0; bar < 3; ++bar) {
        screen->SetVolume(bar, world != nullptr
                                   ? OptionsPercent(world->GetGroupVolume(kOptionsBarGroups[bar]))
                                   : 0);
    }
    // Only this layout sets the camera sensitivity bar, number 3.
    if (m_layout == 1) {
        screen->SetVolume(3, world != nullptr ? OptionsPercent(world->GetCameraSensitivity()) : 0);
    }
    // Without a world the sound counts as on, which leaves the volume buttons enabled.
    if (m_layout == 0 || m_layout == 1) {
        ShowMuteState(world == nullptr || world->GetMasterVolume() != 0.0f);
    }
    if (m_rootClip.isValid()) {
        m_rootClip.setVisible(true);
        m_rootClip.gotoAndPlay("show");
    }
    // Cleared before use, so entering the same menu again shows the options and not the credits.
    // It comes after the root clip was shown, because ShowCredits hides that clip again.
    if (m_openCredits == 1) {
        m_openCredits = 0;
        ShowCredits();
    }
    return 1;
}

// The handles refer to clips of this visit's movie, so they are emptied here and OnEnter looks
// them up afresh. The voice group is stopped so that a sample started by the voice bar does not
// play on after the screen is gone.
void COptionsMenu::OnExit() {
    m_rootClip = swf::CharacterHandle();
    CMenuBase::OnExit();
    if (gOptionsWorld != nullptr) {
        gOptionsWorld->StopGroup("VO");
    }
    m_connectivityPanel = swf::CharacterHandle();
    m_creditsPanel = swf::CharacterHandle();
    m_creditsText = swf::CharacterHandle();
}

// As on exit, a voice sample from the bar must not go on under the screen that now covers this
// one.
void COptionsMenu::OnPause() {
    CMenuBase::OnPause();
    if (gOptionsWorld != nullptr) {
        gOptionsWorld->StopGroup("VO");
    }
}

// Changes only what is shown; SetMute changes the volumes. With the sound off, the plus and minus
// buttons of the three sound bars are disabled and their "white" clips hidden. The camera bar is
// left alone, since muting does not concern it.
void COptionsMenu::ShowMuteState(bool soundOn) {
    const bool layout1 = m_layout == 1;
    const char* on = layout1 ? "Option_1.OptionMute.btnON" : "Option.Adjust.OptionMute.btnON";
    const char* off = layout1 ? "Option_1.OptionMute.btnOff" : "Option.Adjust.OptionMute.btnOff";
    SetButton(soundOn ? on : off, "disabled", false);
    SetButton(soundOn ? off : on, nullptr, true);
    // The longest path, "Option_1.Adjust_0.AdjustBar_0.btnMinus", has 38 characters, so 64 leaves
    // room. A longer clip name would be cut off and the clip not found.
    char path[64];
    for (int32_t bar = 0; bar < 3; ++bar) {
        for (const char* part : {"btnAdd", "btnMinus"}) {
            if (layout1) {
                std::snprintf(path, sizeof(path), "Option_1.Adjust_%d.AdjustBar_%d.%s", bar, bar,
                              part);
            } else {
                std::snprintf(path, sizeof(path), "Option.Adjust.AdjustBar_%d.%s", bar, part);
            }
            SetButton(path, soundOn ? "idle" : "disabled", soundOn);
        }
        if (layout1) {
            std::snprintf(path, sizeof(path), "Option_1.Adjust_%d.AdjustBar_%d.white", bar, bar);
        } else {
            std::snprintf(path, sizeof(path), "Option.Adjust.AdjustBar_%d.white", bar);
        }
        SetVisible(path, soundOn);
    }
}

// Muting works on the master volume and leaves the group volumes as they are, so the bars keep
// their levels and unmuting brings them back.
void COptionsMenu::SetMute(bool soundOn) {
    IOptionsWorld* world = gOptionsWorld;
    if (world == nullptr) {
        return;
    }
    if (soundOn) {
        world->PlaySound("ev_sfx_menu_select");
    }
    ShowMuteState(soundOn);
    world->SetMasterVolume(soundOn ? 1.0f : 0.0f);
    // The vehicle volume is set apart from the master volume, so it has to be silenced here and
    // afterwards restored from the SFX level it follows.
    world->SetVehicleVolume(soundOn ? world->GetGroupVolume("SFX") : 0.0f);
}

// Moves one bar by step percent, starting from the world's current level and not from the number
// on the screen. The bar is named by its clip, "AdjustBar_0" to "AdjustBar_3".
void COptionsMenu::MoveBar(const std::string& bar, int32_t step) {
    IOptionsWorld* world = gOptionsWorld;
    COptionsScreen* screen = GetOptionsScreen();
    if (world == nullptr || screen == nullptr) {
        return;
    }
    int32_t index = -1;
    for (int32_t i = 0; i < 4; ++i) {
        if (bar == "AdjustBar_" + std::to_string(i)) {
            index = i;
        }
    }
    int32_t current = 0;
    if (index >= 0 && index < 3) {
        current = OptionsPercent(world->GetGroupVolume(kOptionsBarGroups[index]));
    } else if (index == 3) {
        current = OptionsPercent(world->GetCameraSensitivity());
    }
    // Added in 64 bits because OptionsPercent may return INT32_MAX, to which 10 could not be added
    // in 32 bits.
    int64_t value = int64_t{current} + step;
    // The camera sensitivity stops at 10 percent so that the camera can still be turned. A step of
    // -10 from 15 gives 5 and is raised to 10, while a sound bar at 5 goes to 0; 95 plus 10 is
    // held at 100 for both.
    const int32_t low = index == 3 ? 10 : 0;
    value = value < low ? low : value > 100 ? 100 : value;
    const float level = static_cast<float>(value) * 0.01f;
    switch (index) {
        // This bar stands for several groups: the vehicle, ambient and cutscene levels are set
        // with it and have no bars of their own.
        case 0:
            world->SetGroupVolume("SFX", level);
            world->SetVehicleVolume(level);
            world->SetGroupVolume("AMB", level);
            world->SetGroupVolume("SFX_CUTSCENE", level);
            break;
        case 1:
            world->SetGroupVolume("MUSIC_CUTSCENE", level);
            world->SetGroupVolume("MUSIC", level);
            break;
        case 2:
            world->SetGroupVolume("VO", level);
            // Played after the new level is set, so the player hears the voice at the volume just
            // chosen.
            world->PlayAtListener("EV_VO_VOLUME_SLIDER");
            break;
        case 3:
            world->SetCameraSensitivity(level);
            break;
        default:
            break;
    }
    screen->SetVolume(index < 0 ? 0 : index, static_cast<int32_t>(value));
}

// Switches the texts, the open screens and the saved setting together, or none of them. The two
// checks must stay ahead of the first change, or a refused code would leave these out of step.
void COptionsMenu::ChangeLanguage(const char* code) {
    // A code outside the table changes nothing: the texts, the saved
    // language and the other screens stay as they are.
    const int32_t index = LanguageIndexOf(code);
    if (index < 0) {
        return;
    }
    CTextManager* texts = CTextManager::GetInstance();
    // So does a language whose texts the game does not have.
    if (texts != nullptr && index > 0 && !texts->HasLanguage(index)) {
        return;
    }
    if (texts != nullptr) {
        texts->SetLanguage(index);
    }
    // The new language is set first, then the cached texts are dropped, then the screens are
    // localised; in another order the screens could be filled again from texts of the old
    // language.
    swf::flushTextCaches();
    if (COptionsScreen* screen = GetOptionsScreen()) {
        screen->SetLanguageButton(code);
    }
    CSwfMovie::LocaliseScreens(true);
    if (gOptionsWorld != nullptr) {
        gOptionsWorld->SaveLanguage(index);
    }
}

// Closing the bar also leaves the options screen. The language itself was already applied by
// ChangeLanguage when it was picked; what remains is to tell the online side.
void COptionsMenu::CloseLanguageBar() {
    IOptionsWorld* world = gOptionsWorld;
    if (COptionsScreen* screen = GetOptionsScreen()) {
        screen->HideLanguageBar();
    }
    // Offline this part is skipped and the screen still goes back, so the choice holds locally
    // either way.
    if (world != nullptr && world->OnlineReady() && world->IsInternetReachable()) {
        CTextManager* texts = CTextManager::GetInstance();
        // The online client gets the ISO code and not the short one, for example "ja" where the
        // game uses "jp".
        world->SetClientLanguage(IsoCodeOf(texts != nullptr ? texts->GetLanguage() : 0));
        world->RefreshCrm();
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowWaiting(11);
        }
    }
    m_pendingAction = kActionBack;
}

// Swaps the root clip for the credits panel. The text is put in before the movie's initAbout is
// called. Closing the panel, under "OpitonAbout" in HandleByArgument, reverses the swap.
void COptionsMenu::ShowCredits() {
    const std::string text = CreditsText();
    if (m_creditsText.isValid()) {
        m_creditsText.setHtmlText(text.c_str());
    }
    if (m_rootClip.isValid()) {
        m_rootClip.setVisible(false);
    }
    if (m_creditsPanel.isValid()) {
        m_creditsPanel.setVisible(true);
    }
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot("initAbout", nullptr, 0);
    }
}

// Entry point for what the movie sends. A null command is ignored and a null argument becomes an
// empty text, so the handlers can compare strings freely.
void COptionsMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string cmd = command;
    const std::string arg = argument != nullptr ? argument : "";
    IOptionsWorld* world = gOptionsWorld;
    // The two volume buttons are excepted because they act on the press itself: HandleGeneral
    // moves the bar on these very names.
    if (cmd.size() > 1 && cmd[0] == '_' && cmd != "_btnAddPressed" && cmd != "_btnMinusPressed") {
        // A button's press feedback only plays its sound.
        static const char* const kSelect[] = {"_btnAboutPressed", "_btnCustMPressed"};
        static const char* const kBack[] = {
            "_btnXPressed",     "_btnLanguagePressed", "_btnTermsPressed", "_btnPrivacyPressed",
            "_btnResetPressed", "_btnForumsPressed",   "_btnHelpPressed"};
        const char* sound = nullptr;
        for (const char* name : kSelect) {
            sound = cmd == name ? "ev_sfx_menu_select" : sound;
        }
        for (const char* name : kBack) {
            sound = cmd == name ? "ev_sfx_menu_back" : sound;
        }
        // These names are shared by several panels, so the argument decides whether there is a
        // sound.
        if (cmd == "_btnONPressed" && arg == "OptionMute") {
            sound = "ev_sfx_menu_select";
        }
        if ((cmd == "_btnYesPressed" || cmd == "_btnNoPressed") && arg == "Info") {
            sound = "ev_sfx_menu_back";
        }
        if (sound != nullptr && world != nullptr) {
            world->PlaySound(sound);
        }
        return;
    }
    if (!HandleByArgument(cmd, arg)) {
        HandleGeneral(cmd, arg);
    }
}

// Returns true when the command is used up; false passes it on to HandleGeneral. The same command
// name comes from different panels, btnXPressed above all, so the argument has to be looked at
// before the name.
bool COptionsMenu::HandleByArgument(const std::string& cmd, const std::string& arg) {
    IOptionsWorld* world = gOptionsWorld;
    COptionsScreen* screen = GetOptionsScreen();
    if (cmd == "btnParentsInfoPressed") {
        SetVisible("Warning1", true);
        return true;
    }
    if (arg == "Help" && cmd == "btnXPressed") {
        if (screen != nullptr) {
            screen->HideHelp();
        }
        m_pendingAction = kActionBack;
        return true;
    }
    if (arg == "LanguageBar") {
        if (cmd != "btnXPressed") {
            return false;
        }
        CloseLanguageBar();
        return true;
    }
    // Panel for placing the control buttons. Save, cancel and the hand switch are carried out here
    // and still return false, which is harmless because HandleGeneral has no case for those names.
    if (arg == "Hud") {
        if (world != nullptr && screen != nullptr) {
            if (cmd == "btnResetPressed") {
                ResetScreenInput();
                screen->SyncButtonInitialPositions(world->Controls());
                // Reset has to end here: HandleGeneral takes the same btnResetPressed as the start
                // of the hard reset that erases the game.
                return true;
            }
            if (cmd == "btnSavePressed") {
                ResetScreenInput();
                if (CSwfMovie* movie = GetMovie()) {
                    // Only asks the movie to save. The values come in through the SyncCustomSave
                    // commands, and DoCustomSaveBtn writes them, all in HandleGeneral.
                    movie->CallRoot("DoCustomSave", nullptr, 0);
                }
                world->PlaySound("ev_sfx_menu_select");
            } else if (cmd == "btnCancelPressed") {
                SetVisible("Option_1", true);
                if (CSwfMovie* movie = GetMovie()) {
                    swf::CharacterHandle root = movie->FindCharacter("Option_1");
                    if (root.isValid()) {
                        root.gotoAndPlay("show");
                    }
                }
                SetVisible("Hud", false);
                world->PlaySound("ev_sfx_menu_back");
            } else if (cmd == "btnL_RPressed") {
                ResetScreenInput();
                if (CSwfMovie* movie = GetMovie()) {
                    movie->CallRoot("SyncControlHand", nullptr, 0);
                }
                screen->SyncButtonInitialPositions(world->Controls());
                world->PlaySound("ev_sfx_menu_select");
            }
        }
        return false;
    }
    if (arg == "connectivity") {
        if (cmd == "btnXPressed") {
            m_pendingAction = kActionBack;
        } else if (cmd == "btnlogoutPressed" || cmd == "btnFacebookPressed") {
            FacebookButton();
        } else if (cmd == "btnOptionPressed") {
            // The reverse of OpenConnectivity: back to the options page without leaving the
            // screen.
            if (m_rootClip.isValid()) {
                m_rootClip.setVisible(true);
            }
            if (m_connectivityPanel.isValid()) {
                m_connectivityPanel.setVisible(false);
            }
        }
        return true;
    }
    if (arg == "bg") {
        if (cmd == "btnXPressed") {
            if (world != nullptr) {
                world->PlaySound("ev_sfx_menu_back");
            }
            if (screen != nullptr) {
                screen->HideCodeEntry();
            }
            // Set directly, so the screen goes back at the next Update without playing the root
            // clip's hide animation.
            m_pendingAction = kActionBack;
        } else if (cmd == "btnRedeemPressed") {
            Redeem();
        }
        return true;
    }
    if (arg == "OptionMute") {
        if (cmd == "btnONPressed" || cmd == "btnOffPressed") {
            SetMute(cmd == "btnONPressed");
        }
        return true;
    }
    if (arg == "Bar_0") {
        if (cmd == "btnONPressed" || cmd == "btnOffPressed") {
            SetMessaging(cmd == "btnONPressed");
        }
        return true;
    }
    if (arg == "OpitonAbout") {
        if (cmd == "btnXPressed") {
            if (m_rootClip.isValid()) {
                m_rootClip.setVisible(true);
            }
            if (m_creditsPanel.isValid()) {
                m_creditsPanel.setVisible(false);
            }
            m_pendingAction = kActionBack;
        }
        return true;
    }
    if (arg == "ConfirmBox") {
        if (cmd == "btnOkPressed" && screen != nullptr) {
            screen->HideInfoPanel();
        }
        return true;
    }
    if (arg == "Warning1") {
        if (cmd == "btnOkPressed") {
            m_pendingAction = kActionBack;
        }
        return true;
    }
    return false;
}

// Handles the commands that HandleByArgument did not use up, mostly by name alone. Unknown names
// are ignored.
void COptionsMenu::HandleGeneral(const std::string& cmd, const std::string& arg) {
    IOptionsWorld* world = gOptionsWorld;
    COptionsScreen* screen = GetOptionsScreen();
    auto sound = [world](const char* name) {
        if (world != nullptr) {
            world->PlaySound(name);
        }
    };
    // Opens one of the world's outside pages, given as a member function, or shows a message when
    // there is no internet. With resetFirst the input is reset only if the page really opens;
    // terms and privacy reset it themselves beforehand, with or without internet.
    auto link = [this, world](void (IOptionsWorld::*open)(), bool resetFirst) {
        if (world == nullptr) {
            return;
        }
        if (!world->IsInternetReachable()) {
            ShowMessage("UI_No_Internet");
            return;
        }
        if (resetFirst) {
            ResetScreenInput();
        }
        (world->*open)();
    };
    // Queues the action and starts the hide animation. Nothing happens until the movie sends
    // FadeOut, so the root clip is not cut off in the middle of it.
    auto hideRoot = [this](int32_t action) {
        m_queuedAction = action;
        if (m_rootClip.isValid()) {
            m_rootClip.gotoAndPlay("hide");
        }
    };
    // The queue is emptied so that a later FadeOut does not repeat the action.
    if (cmd == "FadeOut") {
        m_pendingAction = m_queuedAction;
        m_queuedAction = 0;
    } else if (cmd == "languageBtnPressed") {
        sound("ev_sfx_menu_select");
        ChangeLanguage(arg.c_str());
    } else if (cmd == "btnLanguagePressed") {
        if (screen != nullptr) {
            screen->ShowLanguageBar();
        }
        ResetScreenInput();
    } else if (cmd == "_btnAddPressed" || cmd == "_btnMinusPressed") {
        sound("ev_sfx_menu_back");
        MoveBar(arg, cmd == "_btnAddPressed" ? 10 : -10);
        ResetScreenInput();
    } else if (cmd == "SyncCustomSaveControlRight") {
        int32_t value = 0;
        if (world != nullptr) {
            // Any number other than 0 means right-handed; "0" and a text without digits mean
            // left-handed.
            world->Controls().rightHanded = OptionsDecimal(arg, value) && value != 0;
        }
    } else if (cmd == "SyncCustomSaveBtn") {
        // The argument is id, x and y joined by underscores: "3_120_-45" splits into 3, 120 and
        // -45. Starting with one empty part keeps back() valid from the first character, and an
        // empty argument gives a single part and is dropped below.
        std::vector<std::string> parts(1);
        for (char c : arg) {
            if (c == '_') {
                parts.emplace_back();
            } else {
                parts.back().push_back(c);
            }
        }
        if (world == nullptr || parts.size() < 3) {
            return;
        }
        int32_t id = 0;
        int32_t x = 0;
        int32_t y = 0;
        // The results need no check: a part without digits leaves its number at 0.
        OptionsDecimal(parts[0], id);
        OptionsDecimal(parts[1], x);
        OptionsDecimal(parts[2], y);
        OptionsControls& controls = world->Controls();
        OptionsControl* record = &controls.records[0];
        for (OptionsControl& r : controls.records) {
            if (r.id == id) {
                record = &r;
                break;
            }
        }
        record->x = x;
        record->y = y;
    } else if (cmd == "DoCustomSaveBtn") {
        if (world != nullptr) {
            // The Sync commands above change the records in memory only; this is the step that
            // stores them.
            world->WriteControls();
        }
    } else if (cmd == "btnEnterPressed") {
        sound("ev_sfx_menu_select");
        if (screen != nullptr) {
            screen->ShowCodeEntry();
        }
    } else if (cmd == "btnAboutPressed") {
        ShowCredits();
    } else if (cmd == "btnTermsPressed") {
        ResetScreenInput();
        link(&IOptionsWorld::OpenTerms, false);
    } else if (cmd == "btnPrivacyPressed") {
        ResetScreenInput();
        link(&IOptionsWorld::OpenPrivacy, false);
    } else if (cmd == "btnexcalmatoryPressed") {
        OpenConnectivity();
    } else if (cmd == "btnTrophyPressed") {
        sound("ev_sfx_menu_select");
        hideRoot(kActionTrophies);
    } else if (cmd == "btnCustomPressed") {
        sound("ev_sfx_menu_select");
        SetVisible("Option_1", false);
        SetVisible("Hud", true);
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle hud = movie->FindCharacter("Hud");
            if (hud.isValid()) {
                hud.gotoAndPlay("show");
            }
        }
        if (screen != nullptr && world != nullptr) {
            screen->SyncButtonPositions(world->Controls());
        }
    } else if (cmd == "btnResetPressed") {
        // Only starts a reset when none is being asked for, so pressing again does not throw the
        // player back to the first question.
        if (m_hardResetStep == 0) {
            m_hardResetStep = 1;
        }
    } else if (cmd == "btnForumsPressed") {
        link(&IOptionsWorld::OpenForum, true);
    } else if (cmd == "btnHelpPressed") {
        if (screen != nullptr) {
            screen->ShowHelp();
        }
    } else if (cmd == "btnCustMPressed") {
        link(&IOptionsWorld::OpenCustomerCare, false);
    } else if ((cmd == "btnYesPressed" || cmd == "btnNoPressed") && arg == "Info") {
        if (screen != nullptr) {
            screen->HideInfo();
        }
    } else if (cmd == "btnXPressed" && arg != "Info") {
        hideRoot(kActionBack);
    }
}

// The order matters: a reset that finishes in UpdateHardReset sets the restart action, which
// CarryOutPending then performs in the same update. CarryOutPending stays last because it may
// replace this screen, and nothing here should use the object after that.
void COptionsMenu::Update(int32_t deltaMs) {
    CMenuBase::Update(deltaMs);
    UpdateGameCenterRow();
    UpdateHardReset();
    ShowPendingInfo();
    CarryOutPending();
}

// The login state is asked on each update, so the row follows a login or logout made while the
// screen is open. Frame 0 is the logged-in look, frame 1 the other, and the note shows only while
// logged out.
void COptionsMenu::UpdateGameCenterRow() {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle row = movie->FindCharacter("connectivity.GameCenter");
    swf::CharacterHandle note = movie->FindCharacter("connectivity.Connect_txt");
    if (!row.isValid() || !note.isValid()) {
        return;
    }
    const bool loggedIn = gOptionsWorld != nullptr && gOptionsWorld->IsGameCenterLoggedIn();
    row.gotoAndStop(loggedIn ? 0 : 1);
    note.setVisible(!loggedIn);
}

// A static callback without a user pointer, so it finds the menu as the current state. If another
// screen is on top the answer is dropped, and the type test must come before the cast.
void COptionsMenu::OnHardResetAnswer(int32_t result, void*) {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr || !top->IsType(kScreenType)) {
        return;
    }
    auto* options = static_cast<COptionsMenu*>(top);
    // Result 0 is the yes button and moves on to the next question; another result ends the whole
    // sequence.
    options->m_hardResetStep = result == 0 ? options->m_hardResetStep + 1 : 0;
}

// Steps 1 to 3 are three questions in a row, "UI_HardReset1" to "UI_HardReset3", and three yes
// answers bring the counter to 4, which sends the request. After that m_hardResetRunning takes
// over and the world is polled until it is no longer busy.
void COptionsMenu::UpdateHardReset() {
    IOptionsWorld* world = gOptionsWorld;
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (world == nullptr) {
        return;
    }
    if (m_hardResetRunning) {
        if (world->HardResetBusy()) {
            return;
        }
        if (popups != nullptr) {
            popups->HideWaiting(0);
        }
        m_hardResetRunning = false;
        if (world->HardResetSucceeded()) {
            world->AfterHardReset();
            m_pendingAction = kActionRestart;
        } else {
            ShowMessage("UI_Request_TimeOut");
        }
        return;
    }
    if (m_hardResetStep >= 1 && m_hardResetStep <= 3) {
        // This runs on each update, so without the test the same question would be opened again
        // while the player is still reading it. It also waits for other popups to go.
        if (popups != nullptr && !popups->IsShowing()) {
            char id[24];
            std::snprintf(id, sizeof(id), "UI_HardReset%d", m_hardResetStep);
            popups->ShowConfirmBox(OptionsText(id).c_str(), CSystemPopupManager::ButtonsYesNo,
                                   &COptionsMenu::OnHardResetAnswer, nullptr);
        }
    } else if (m_hardResetStep == 4) {
        world->RequestHardReset();
        m_hardResetRunning = true;
        if (popups != nullptr) {
            popups->ShowWaiting(0);
        }
        world->ArmTextRefresh();
        // Back to 0 at once, so the request is sent a single time and the button can start a new
        // attempt if this one fails.
        m_hardResetStep = 0;
    }
}

// Performs the one pending action, if there is one. It is cleared before the screen changes, so it
// runs once and no member has to be written afterwards.
void COptionsMenu::CarryOutPending() {
    IOptionsWorld* world = gOptionsWorld;
    if (m_pendingAction != 0 && world != nullptr) {
        world->StopGroup("VO");
    }
    switch (m_pendingAction) {
        case kActionTrophies:
            m_pendingAction = 0;
            ChangeScreen(new CTrophyMenu(m_openedFrom, m_layout), true);
            break;
        case kActionRestart:
            m_pendingAction = 0;
            if (world != nullptr) {
                if (CMenuBase* loading = world->MakeLoadingScreen()) {
                    // Over the play the reset leaves it first: the erased
                    // game's HUD would stay under the new one, and a game
                    // without the boot would find no scene to go back to.
                    if (m_openedFrom == 3 || m_openedFrom == 4) {
                        world->LeavePlayFor(loading);
                    } else {
                        ChangeScreen(loading, true);
                    }
                }
            }
            break;
        case kActionBack:
            m_pendingAction = 0;
            // From 4 a new in-game menu replaces this screen, from 3 the screen is popped to show
            // the one beneath, and from 2 the world supplies the main menu. For another value the
            // action is just cleared and the screen stays.
            if (m_openedFrom == 4) {
                ChangeScreen(new CIngameMenu(), true);
            } else if (m_openedFrom == 3) {
                PopScreen();
            } else if (m_openedFrom == 2 && world != nullptr) {
                if (CMenuBase* menu = world->MakeMainMenu()) {
                    ChangeScreen(menu, true);
                }
            }
            break;
        default:
            break;
    }
}
