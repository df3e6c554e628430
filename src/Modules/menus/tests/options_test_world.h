// An options world that records what the options screen asks of it, with
// group volumes, control settings and online state a test sets, for the
// options screen's tests and its fuzz target.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "options_menu.h"
#include "state_machine.h"

namespace optionstest {

// Stands in for the game around the options screen. Queries answer from public fields a test sets
// beforehand, setters write into the same fields so a later query sees the change, and actions
// append a line to one shared log, whose order is the order of the calls. A queued login or redeem
// is logged and then left unanswered, unless failAtOnce makes the world send a failure back into
// COptionsMenu before the queue call returns. The stub screens carry little more than a type
// number, so that a change of screen can be recognised by the type on top of the state machine.
class StubScreen final : public CMenuBase {
public:
    explicit StubScreen(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

struct OptionsWorld final : IOptionsWorld {
    std::vector<std::string> log;
    std::map<std::string, float> groups{{"SFX", 0.8f}, {"MUSIC", 0.5f}, {"VO", 1.0f}};
    float master = 1.0f;
    // Starts at a value that no ordinary volume has, so a test can tell that SetVehicleVolume was
    // never called; the interface calls here offer no getter for it.
    float vehicle = -1.0f;
    float camera = 0.5f;
    OptionsControls controls;
    // Stays -1 until SaveLanguage stores an index, which keeps "nothing saved" apart from saving
    // language 0.
    int32_t savedLanguage = -1;
    bool messaging = true;
    bool arena = false;
    int32_t chapter = 1;
    bool resetBusy = false;
    bool resetSucceeded = true;
    bool internet = true;
    bool gameCenter = false;
    bool facebook = false;
    std::string uid = "1234";
    std::string credential = "facebook:1234";
    bool online = true;
    std::string clientLanguage;
    int32_t wallet = 0;
    // The items a redeemed code may give that the store grants.
    std::set<std::string> grantable = {"Iron_suit"};
    bool socialInProgress = false;
    // The requests fail before they return, as a client without a
    // connection answers.
    bool failAtOnce = false;

    OptionsWorld() {
        const int32_t ids[5] = {16, 11, 10, 12, 13};
        for (int32_t i = 0; i < 5; ++i) {
            // The first four values are multiples of the index, so a swapped record or member
            // shows up. Record 2 is {20, 40, 60, 80, 10}; record 0 has zeros before its id 16.
            controls.records[static_cast<size_t>(i)] = {i * 10, i * 20, i * 30, i * 40, ids[i]};
        }
    }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    void PlayAtListener(const char* name) override {
        log.push_back(std::string("listener ") + name);
    }
    void StopGroup(const char* group) override { log.push_back(std::string("stop ") + group); }
    // A group missing from the map is inserted with volume 0 and reads as silent, so a misspelt
    // name gives 0 and not an error.
    float GetGroupVolume(const char* group) override { return groups[group]; }
    void SetGroupVolume(const char* group, float volume) override {
        groups[group] = volume;
        // The text is cut to four characters, not rounded: 0.8 logs as "volume SFX 0.80" and 0.999
        // as "0.99". Expected lines must be written in that form.
        log.push_back(std::string("volume ") + group + " " + std::to_string(volume).substr(0, 4));
    }
    float GetMasterVolume() override { return master; }
    void SetMasterVolume(float volume) override { master = volume; }
    void SetVehicleVolume(float volume) override { vehicle = volume; }
    float GetCameraSensitivity() override { return camera; }
    void SetCameraSensitivity(float value) override {
        camera = value;
        log.push_back("camera " + std::to_string(value).substr(0, 4));
    }
    // Hands out the world's own record by reference, so edits by the screen show in controls at
    // once. WriteControls only logs that a save was asked for and copies nothing.
    OptionsControls& Controls() override { return controls; }
    void WriteControls() override { log.push_back("write controls"); }
    void SaveLanguage(int32_t index) override { savedLanguage = index; }
    void ResetFriendsRefreshTime() override { log.push_back("friends refresh 0"); }
    bool MessagingEnabled() override { return messaging; }
    void SetMessagingEnabled(bool on) override { messaging = on; }
    bool IsArenaRunning() override { return arena; }
    int32_t GetChapter() override { return chapter; }
    vertix::video::ITexture* FindTexture(const char* name) override {
        log.push_back(std::string("texture ") + name);
        return nullptr;
    }
    // Points and item are handled apart, and the item is logged even when the store does not grant
    // it. With 50 points and an item outside grantable, the wallet rises by 50, both lines are
    // logged and the answer is true; with 0 points the same item gives false.
    bool GrantRedeemed(int32_t points, const std::string& item, const std::string& code) override {
        if (points > 0) {
            log.push_back("wallet " + std::to_string(points) + " for " + code);
            wallet += points;
        }
        if (!item.empty())
            log.push_back("grant " + item + " for " + code);
        return points > 0 || grantable.count(item) != 0;
    }
    void RequestHardReset() override {
        log.push_back("hard reset");
        // Nothing in this world ends the reset. The test sets resetBusy back to false when it
        // should finish, and picks the outcome through resetSucceeded.
        resetBusy = true;
    }
    bool HardResetBusy() override { return resetBusy; }
    bool HardResetSucceeded() override { return resetSucceeded; }
    void AfterHardReset() override { log.push_back("after reset"); }
    void ArmTextRefresh() override { log.push_back("text refresh"); }
    bool IsInternetReachable() override { return internet; }
    void OpenTerms() override { log.push_back("terms"); }
    void OpenPrivacy() override { log.push_back("privacy"); }
    void OpenForum() override { log.push_back("forum"); }
    void OpenCustomerCare() override { log.push_back("customer care"); }
    bool IsGameCenterLoggedIn() override { return gameCenter; }
    bool IsFacebookLoggedIn() override { return facebook; }
    std::string FacebookUid() override { return uid; }
    std::string FacebookCredential() override { return credential; }
    bool OnlineReady() override { return online; }
    void SetClientLanguage(const char* iso) override { clientLanguage = iso; }
    void RefreshCrm() override { log.push_back("crm refresh"); }
    void QueueFacebookLogin() override {
        log.push_back("login");
        // Runs after the log line, so "login" is recorded before anything the failure makes the
        // screen log.
        FailNow(OptionsSocialAnswer::kLogin);
    }
    void QueueFacebookLogout() override { log.push_back("logout"); }
    void QueueRedeem(const std::string& code) override {
        log.push_back("redeem " + code);
        FailNow(OptionsSocialAnswer::kRedeem);
    }
    // Calls the screen's completion handler from inside the queue call, so the screen must cope
    // with an answer that arrives before its own request code has resumed. Without failAtOnce it
    // does nothing and the test sends the answer itself.
    void FailNow(int32_t opcode) {
        if (failAtOnce) {
            OptionsSocialAnswer answer;
            answer.opcode = opcode;
            answer.result = -1;
            COptionsMenu::OnSocialRequestDone(answer);
        }
    }
    void SetSocialRequestInProgress(bool on) override { socialInProgress = on; }
    void ClearConnected() override { log.push_back("not connected"); }
    void LogOutForReload() override { log.push_back("log out for reload"); }
    void RestartFromLoadingScreen() override { log.push_back("restart"); }
    // Each call allocates a new stub and keeps no pointer to it, so ownership goes to the caller.
    // Type 2 marks the main menu and type 1 the loading screen.
    CMenuBase* MakeMainMenu() override { return new StubScreen(2); }
    CMenuBase* MakeLoadingScreen() override { return new StubScreen(1); }
    // As the game's: the play and every screen leave, then the loading screen.
    void LeavePlayFor(CMenuBase* loading) override {
        log.push_back("leave play");
        // The stack is emptied before the push; the other way round, the loading screen would be
        // popped along with the rest.
        CStateMachine::GetGlobal().PopAll();
        CStateMachine::GetGlobal().PushState(loading);
    }
};

}  // namespace optionstest
