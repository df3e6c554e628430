// What the application delegate asks of the game: its pause state, its
// tracking state, its texts and the promotion, gift and social services. The
// delegate sits below the game, so the game hands it an implementation at
// start-up; until then (and in tests that install none) each call gives the
// answer of a game that has not started: nothing paused, state 0, no texts,
// no gang war, and URLs not handled. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class IGameDelegateHost {
public:
    virtual ~IGameDelegateHost() = default;

    // The screen state the tracking reports name (0 when unknown).
    virtual int32_t GetTrackingStateId() { return 0; }
    virtual bool IsGamePaused() { return false; }
    virtual void PauseGame() {}
    virtual void ResumeGame() {}

    // A promotion push: `atLaunch` when it came with the launch options.
    virtual void NotifyPromotionPush(bool /*atLaunch*/, const std::string& /*promoType*/,
                                     const std::string& /*itemName*/) {}
    // A gift is waiting to be fetched (the delegate's pending-gift flag rose).
    virtual void OnGiftPending() {}
    virtual void SetGangWarNotified() {}
    virtual bool IsGangWarAvailable() { return false; }

    // Whether the game's text manager exists, and a text of it by group and key.
    virtual bool HasTextManager() { return false; }
    virtual std::string GetString(const char* /*group*/, const char* key) { return key; }

    // The game's save folder (empty: the documents folder), the device
    // language's index (-1 for none) and the customer-care page.
    virtual std::string GetSaveFolder() { return std::string(); }
    virtual int32_t GetDeviceLanguageIndex() { return -1; }
    virtual void OpenCustomerCare() {}

    // Creates the in-app purchase manager, which registers itself.
    virtual void CreateIAPManager() {}
    // Opens the promotion redirect link of `type` with a category source.
    virtual void OpenPromotionRedirect(int32_t /*type*/, const std::string& /*source*/) {}
    // Sends the promotion game info (on each return to the foreground).
    virtual void SendPromotionGameInfo(bool /*foreground*/) {}
    // The social library's URL handler for `network`.
    virtual bool HandleSocialUrl(int32_t /*network*/, const std::string& /*url*/,
                                 const std::string& /*sourceApplication*/) {
        return false;
    }
};

// The game's host; a host of defaults while none is set. Not owned.
void SetGameDelegateHost(IGameDelegateHost* host);
IGameDelegateHost& GetGameDelegateHost();
