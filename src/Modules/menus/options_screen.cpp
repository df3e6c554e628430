/*
 * Loads the options movie, looks up its fixed panels once and turns the menu's requests into
 * handle changes or calls to script functions on the movie's root. Load has to run first, since
 * the panel handles are empty until then. Calls that need the movie fetch it afresh and do nothing
 * when it is absent.
 */
#include "options_menu.h"

#include <cstdio>

#include "swf_host.h"
#include "swf_movie.h"
#include "ui/player/player.h"

// Layout 0 picks the root "Option" and any other value picks "Option_1"; the button paths in Load
// are built on that name.
COptionsScreen::COptionsScreen(CMenuBase* owner, int32_t layout)
    : CSwfScreen(owner), m_layout(layout), m_rootName(layout == 0 ? "Option" : "Option_1") {}

void COptionsScreen::Load() {
    LoadMovie("%s_Option.swf");
    CSwfMovie* movie = GetMovie();
    // Without a movie the handles stay unset and the menu is left to deal with it.
    if (movie == nullptr) {
        return;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "%s.ControlBar.btnDefault", m_rootName.c_str());
    m_defaultButton = movie->FindCharacter(path);
    if (m_defaultButton.isValid()) {
        m_defaultButton.setVisible(false);
    }
    std::snprintf(path, sizeof(path), "%s.ControlBar.btnClassic", m_rootName.c_str());
    m_classicButton = movie->FindCharacter(path);
    m_infoPanel = movie->FindCharacter("Info");
    m_languageBar = movie->FindCharacter("Language");
    m_confirmBox = movie->FindCharacter("ConfirmBox");
    m_codeEntry = movie->FindCharacter("Enter");
    m_codeField = movie->FindCharacter("Enter.bg._txt");
}

// Clears the typed text as well, so the panel opens empty the next time.
void COptionsScreen::HideCodeEntry() {
    m_codeEntry.setVisible(false);
    if (m_codeField.isValid()) {
        m_codeField.setText("");
    }
}

// A missing field reads as an empty string, the same as a field with nothing typed in it.
std::string COptionsScreen::GetEnteredCode() {
    return m_codeField.isValid() ? std::string(m_codeField.getText().c_str()) : std::string();
}

void COptionsScreen::SetHelp(bool visible) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle help = movie->FindCharacter("Help");
        if (help.isValid()) {
            help.setVisible(visible);
        }
    }
}

void COptionsScreen::CallRoot(const char* function, const swf::ASValue* args, int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args, count);
    }
}

void COptionsScreen::SetLanguageButton(const char* code) {
    swf::ASValue arg = swf::ASValue::string(code != nullptr ? code : "");
    CallRoot("QJ_SetLanguageBtn", &arg, 1);
    // The string argument is released only after the call has used it; number arguments need no
    // such release.
    arg.dropRefs();
}

void COptionsScreen::SetVolume(int32_t bar, int32_t value) {
    swf::ASValue args[3] = {swf::ASValue::string(m_rootName.c_str()), swf::ASValue::number(bar),
                            swf::ASValue::number(value)};
    CallRoot("QJ_SetVolume", args, 3);
    args[0].dropRefs();
}

void COptionsScreen::ShowInfo(const char* text) {
    swf::ASValue arg = swf::ASValue::string(text != nullptr ? text : "");
    CallRoot("QJ_ShowInfo", &arg, 1);
    arg.dropRefs();
}

void COptionsScreen::HideInfoPanel() {
    CallRoot("QJ_HideInfo", nullptr, 0);
}

void COptionsScreen::SyncButtonInitialPositions(const OptionsControls& controls) {
    // One script call per record, keyed by the control's id, so the order of the records does not
    // matter to the caller.
    for (const OptionsControl& c : controls.records) {
        const swf::ASValue args[3] = {swf::ASValue::number(c.id), swf::ASValue::number(c.defaultX),
                                      swf::ASValue::number(c.defaultY)};
        CallRoot("SyncBtnInitPos", args, 3);
    }
}

void COptionsScreen::SyncButtonPositions(const OptionsControls& controls) {
    for (const OptionsControl& c : controls.records) {
        const swf::ASValue args[3] = {swf::ASValue::number(c.id), swf::ASValue::number(c.x),
                                      swf::ASValue::number(c.y)};
        CallRoot("SyncBtnPos", args, 3);
    }
}
