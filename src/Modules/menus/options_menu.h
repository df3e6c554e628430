// The options screen (state type 5): the sound, music and voice volumes and
// the master mute, the camera sensitivity, the language, the custom
// controls' layout, a hard reset behind three confirmations, the credits,
// help, the trophies, the support pages and the connectivity panel (the
// Facebook login, the Game Center row, the messaging switch and code
// redeeming). One movie, "<device class>_Option.swf", in two layouts: the
// main menu's (root "Option") and the game's (root "Option_1"). It leaves
// toward the screen it came from (2 main menu, 3 the HUD, 4 the pause
// menu), to the trophy list or, after a reset or a login that asks for it,
// to the loading screen. Everything it asks of the sound, the save, the
// store and the online services goes through IOptionsWorld. Main thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "menu_base.h"
#include "swf_screen.h"
#include "ui/script/character_handle.h"

class COptionsMenu;

namespace vertix::video {
class ITexture;
}  // namespace vertix::video

// One custom control's record of the save's control settings.
struct OptionsControl {
    int32_t x = 0;
    int32_t y = 0;
    int32_t defaultX = 0;
    int32_t defaultY = 0;
    int32_t id = 0;
    bool operator==(const OptionsControl&) const = default;
};

struct OptionsControls {
    bool rightHanded = false;
    std::array<OptionsControl, 5> records{};
    bool operator==(const OptionsControls&) const = default;
};

// The completion of a request the connectivity panel started.
struct OptionsSocialAnswer {
    static constexpr int32_t kRedeem = 76;
    static constexpr int32_t kLogout = 77;
    static constexpr int32_t kLogin = 96;
    int32_t opcode = 0;
    // 0 on success.
    int32_t result = 0;
    // The server's answer object (null unless it sent one).
    Json::Value response;
    // A redeem's code, as it was sent.
    std::string code;
};

// The "UI" text a failed redeem shows: a spent code (410) says so, a code the
// server refused says that, and any answer that was lost says the code may
// already have been used.
const char* RedeemFailureText(int32_t result);

class IOptionsWorld {
public:
    virtual ~IOptionsWorld() = default;

    // --- Sound ---
    virtual void PlaySound(const char* name) = 0;
    virtual void PlayAtListener(const char* name) = 0;
    virtual void StopGroup(const char* group) = 0;
    virtual float GetGroupVolume(const char* group) = 0;
    // Saved with the options.
    virtual void SetGroupVolume(const char* group, float volume) = 0;
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual void SetVehicleVolume(float volume) = 0;

    // --- The save's settings ---
    virtual float GetCameraSensitivity() = 0;
    // Stores it in the control settings and writes them.
    virtual void SetCameraSensitivity(float value) = 0;
    virtual OptionsControls& Controls() = 0;
    // Writes the control settings, and tells the HUD to move its controls.
    virtual void WriteControls() = 0;
    virtual void SaveLanguage(int32_t index) = 0;
    virtual void ResetFriendsRefreshTime() = 0;
    // The messaging registration's switch.
    virtual bool MessagingEnabled() = 0;
    virtual void SetMessagingEnabled(bool on) = 0;

    // --- The game ---
    virtual bool IsArenaRunning() = 0;
    virtual int32_t GetChapter() = 0;
    virtual vertix::video::ITexture* FindTexture(const char* name) {
        (void)name;
        return nullptr;
    }
    // Grants what a redeemed code gives, its points (0: none) into the
    // wallet that the coin skill does not raise and its item (empty: none)
    // through the store, with the code kept in the same save write; false
    // when nothing was granted (an item the device cannot grant and no
    // points, a code granted before).
    virtual bool GrantRedeemed(int32_t points, const std::string& item,
                               const std::string& code) = 0;
    // The hard reset: started, busy until both flags clear, and its result.
    virtual void RequestHardReset() = 0;
    virtual bool HardResetBusy() = 0;
    virtual bool HardResetSucceeded() = 0;
    // After a reset: the language tracking event, the store catalogue and
    // the movie loader's one-time text refresh.
    virtual void AfterHardReset() = 0;
    virtual void ArmTextRefresh() = 0;

    // --- The device and the online services ---
    virtual bool IsInternetReachable() = 0;
    virtual void OpenTerms() = 0;
    virtual void OpenPrivacy() = 0;
    virtual void OpenForum() = 0;
    virtual void OpenCustomerCare() = 0;
    virtual bool IsGameCenterLoggedIn() = 0;
    virtual bool IsFacebookLoggedIn() = 0;
    virtual std::string FacebookUid() = 0;
    // The credential text: its type name, ":" and the user id.
    virtual std::string FacebookCredential() = 0;
    // Whether the online client is set up; the client's language, the CRM
    // profile refresh and resume, the store's refresh flag.
    virtual bool OnlineReady() = 0;
    virtual void SetClientLanguage(const char* iso) = 0;
    virtual void RefreshCrm() = 0;
    // The requests: each answer comes to COptionsMenu::OnSocialRequestDone.
    virtual void QueueFacebookLogin() = 0;
    virtual void QueueFacebookLogout() = 0;
    virtual void QueueRedeem(const std::string& code) = 0;
    virtual void SetSocialRequestInProgress(bool on) = 0;
    virtual void ClearConnected() = 0;
    // After a login that asks for a reload: logs out of the online services,
    // marks the save's reload-after-login and asks for a save sync.
    virtual void LogOutForReload() = 0;
    virtual void RestartFromLoadingScreen() = 0;

    // --- Screens ---
    virtual CMenuBase* MakeMainMenu() = 0;
    virtual CMenuBase* MakeLoadingScreen() = 0;
    // A hard reset from the play: every screen and the play under them
    // leave, as for a return to the main menu, and `loading` starts.
    virtual void LeavePlayFor(CMenuBase* loading) = 0;
};

// The options movie's holder: the handles on its fixed panels and the
// script functions the options screen calls. Owned by the menu.
class COptionsScreen final : public CSwfScreen {
public:
    COptionsScreen(CMenuBase* owner, int32_t layout);
    void Load() override;

    const std::string& RootName() const { return m_rootName; }
    int32_t Layout() const { return m_layout; }
    void ShowLanguageBar() { m_languageBar.setVisible(true); }
    void HideLanguageBar() { m_languageBar.setVisible(false); }
    void HideInfo() { m_infoPanel.setVisible(false); }
    void ShowCodeEntry() { m_codeEntry.setVisible(true); }
    void HideCodeEntry();
    std::string GetEnteredCode();
    void ShowHelp() { SetHelp(true); }
    void HideHelp() { SetHelp(false); }

    void SetLanguageButton(const char* code);
    void SetVolume(int32_t bar, int32_t value);
    void ShowInfo(const char* text);
    void HideInfoPanel();
    void SyncButtonInitialPositions(const OptionsControls& controls);
    void SyncButtonPositions(const OptionsControls& controls);

private:
    void SetHelp(bool visible);
    void CallRoot(const char* function, const swf::ASValue* args, int32_t count);

    swf::CharacterHandle m_defaultButton;
    swf::CharacterHandle m_classicButton;
    int32_t m_layout;
    std::string m_rootName;
    swf::CharacterHandle m_infoPanel;
    swf::CharacterHandle m_languageBar;
    swf::CharacterHandle m_confirmBox;
    swf::CharacterHandle m_codeEntry;
    swf::CharacterHandle m_codeField;
};

class COptionsMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 5;
    static constexpr int32_t kActionTrophies = 15;
    static constexpr int32_t kActionRestart = 20;
    static constexpr int32_t kActionBack = 21;
    static constexpr const char* kVersion = "1.3.1e";

    COptionsMenu(int32_t openedFrom, int32_t layout, int32_t openCredits);
    ~COptionsMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override {
        CMenuBase::OnEvent(event);
        return false;
    }
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    // Without its movie the menu goes back to where it was opened from.
    void OnMovieMissing() override { m_pendingAction = kActionBack; }
    void OnPause() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    // The connectivity panel.
    void OpenConnectivity();
    void FacebookButton();
    void SetMessaging(bool on);
    void Redeem();
    // Every answer of the panel's requests, on the main thread.
    static void OnSocialRequestDone(const OptionsSocialAnswer& answer);

    int32_t PendingAction() const { return m_pendingAction; }
    int32_t HardResetStep() const { return m_hardResetStep; }
    bool HardResetRunning() const { return m_hardResetRunning; }
    int32_t WaitingCount() const { return m_waitingCount; }
    COptionsScreen* GetOptionsScreen() const;

    // The credits page's text: string 262, 263 with the version and 266 to
    // 405, without the strings that are a single space.
    static std::string CreditsText();
    // The language index of a movie's language code ("sc" and "es" read as
    // "cn" and "sp"); -1 for a code outside the table.
    static int32_t LanguageIndexOf(const char* code);
    static const char* IsoCodeOf(int32_t index);
    // The Facebook picture's texture name for a credential, or empty when
    // its user id is not plain letters, digits, "_" and "-".
    static std::string PictureName(const std::string& credential, const std::string& uid);

    static void SetWorld(IOptionsWorld* world);
    static IOptionsWorld* World();

private:
    bool HandleByArgument(const std::string& command, const std::string& argument);
    void HandleGeneral(const std::string& command, const std::string& argument);
    void MoveBar(const std::string& bar, int32_t step);
    void SetMute(bool soundOn);
    void ShowMuteState(bool soundOn);
    void ChangeLanguage(const char* code);
    void CloseLanguageBar();
    void ShowCredits();
    void UpdateGameCenterRow();
    void UpdateHardReset();
    void CarryOutPending();
    void ShowFacebookState(bool loggedIn);
    void ShowPicture();
    void OnAnswer(const OptionsSocialAnswer& answer);
    // Shows the redeem's info panel once the options screen is on top; a
    // code credited under another screen leaves it pending.
    void ShowPendingInfo(bool given = false);
    void ShowMessage(const char* id);
    void SetVisible(const char* path, bool visible);
    // Stops the clip at the label or frame, with or without input.
    void SetButton(const char* path, const char* label, bool input);
    static void OnHardResetAnswer(int32_t result, void* user);

    int32_t m_pendingAction = 0;
    int32_t m_queuedAction = 0;
    int32_t m_openedFrom;
    int32_t m_layout;
    swf::CharacterHandle m_rootClip;
    swf::CharacterHandle m_connectivityPanel;
    swf::CharacterHandle m_creditsPanel;
    swf::CharacterHandle m_creditsText;
    int32_t m_hardResetStep = 0;
    bool m_hardResetRunning = false;
    int32_t m_waitingCount = 0;
    bool m_infoPending = false;
    int32_t m_openCredits;
};
