// The base of every full-screen menu of the game. A menu is a state of the
// game's global state machine that owns one movie screen (CSwfScreen,
// created by the concrete menu in its OnEnter); the base registers the two
// natives through which movies talk to the game ("FScommand",
// "LOGcommand"), hands framework touches to the movie (after the system
// popups had their chance), turns movie commands into OnCommand, and moves
// between screens only through ChangeScreen, PushScreen and PopScreen, which
// keep the screen trail in step with the machine and report each move to
// the store-state tracker.
//
// Main thread only: natives run while a movie advances or handles input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_state.h"
#include "kqf/event.h"
#include "ui/script/character_handle.h"

class CSwfScreen;
class CSwfMovie;
namespace swf {
struct FunctionCall;
}

// The framework event a movie's "FScommand" call becomes. Handed straight
// to the current state, never queued: the texts live for the call only.
struct FSCommandEvent : kqf::CoreEvent {
    const char* command;
    const char* argument;

    // The type id, registered under "FSCommandEvent" on first use; -1
    // while no application's event manager exists.
    static int32_t Type();
    static FSCommandEvent Make(const char* command, const char* argument);
};

class CMenuBase : public CGameState {
public:
    // Priority of the menus' framework-event registration.
    static constexpr int32_t kEventPriority = 200;
    // Store-tracking locations that never count as an outgoing override.
    static constexpr int32_t kStoreLocationA = 111828;
    static constexpr int32_t kStoreLocationB = 111830;

    CMenuBase();
    // Leaves the screen alone (OnExit unloads it) and leaves the trail.
    ~CMenuBase() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    // Registers the natives and the menu as an event receiver; 1.
    int32_t OnEnter() override;
    void OnExit() override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    void OnPause() override;
    void OnResume() override;

    virtual bool IsPaused() const { return mPaused; }
    virtual void SetNavTarget(int32_t target) { mNavTarget = target; }
    virtual int32_t GetNavTarget() const { return mNavTarget; }
    // Ignored by the base; menus that close with an animation override it.
    virtual void RequestScreenChange(CMenuBase* next) { (void)next; }
    // The base handles "transFormatNumber" ("clip.path|1234567").
    virtual void OnCommand(const char* command, const char* argument);
    virtual void ChangeScreen(CMenuBase* next, bool deleteCurrent);
    virtual void PushScreen(CMenuBase* next);
    virtual void PopScreen();
    virtual void OnCoinsChanged(int32_t coins) { (void)coins; }
    virtual void OnPromoNotification() {}
    // Called once from Update when the menu's movie did not load (a missing
    // or damaged file): the player would stay on a screen with nothing to
    // press. The base goes back to the menu below when there is one; menus
    // that open by replacing their opener go back their own way.
    virtual void OnMovieMissing();
    virtual void MarkCovered() { mCovered = true; }
    virtual void ClearCovered() { mCovered = false; }

    CSwfScreen* GetScreen() const { return mScreen; }
    // The screen's movie, or null.
    CSwfMovie* GetMovie() const;
    void ResetScreenInput();
    // Disables every clip that is neither on one of the dotted paths nor an
    // ancestor of one; the clips named keep their state. Nothing for an
    // empty list.
    void EnableOnly(const std::vector<std::string>& paths);
    // Enables the clip and every clip below it.
    static void EnableTree(swf::CharacterHandle& clip);

    bool IsCovered() const { return mCovered; }
    int32_t GetScreenType() const { return mScreenType; }
    int32_t GetEnteredFromType() const { return mEnteredFromType; }
    int32_t GetEntryOverride() const { return mEntryOverride; }
    void SetEntryOverride(int32_t location) { mEntryOverride = location; }
    int32_t GetInputCooldown() const { return mInputCooldown; }
    void SetInputCooldown(int32_t cooldown) { mInputCooldown = cooldown; }
    int64_t GetRunningTime() const { return mRunningTime; }

    // The navigation path; its last entry is the current menu.
    static std::vector<CMenuBase*>& ScreenTrail();

    // Where a store-state move is reported (the game's tracker by default);
    // tests record them.
    using StoreStateReporter = void (*)(int32_t from, int32_t to, bool flag);
    static void SetStoreStateReporter(StoreStateReporter reporter);
    // The event manager menus register with (the game's when null).
    static void SetEventManager(kqf::EventManager* events);
    // The running game's own tracker and event manager, which the game
    // hands over when it starts; the two above fall back to them.
    static void SetGameHooks(StoreStateReporter reporter, kqf::EventManager* (*events)());

protected:
    void SetScreen(CSwfScreen* screen) { mScreen = screen; }
    void SetScreenType(int32_t type) { mScreenType = type; }

private:
    CSwfScreen* mScreen = nullptr;
    int64_t mRunningTime = 0;
    bool mCovered = false;
    bool mPaused = false;
    bool mMovieMissingHandled = false;
    int32_t mScreenType = -1;
    int32_t mEnteredFromType = 0;
    int32_t mEntryOverride = -1;
    int32_t mNavTarget = -1;
    int32_t mInputCooldown = 0;
};

// The natives the base registers, reachable for tests and fuzzing: the
// arguments as the script passed them.
void FScommandCallback(swf::FunctionCall& call);
void LOGcommandCallback(swf::FunctionCall& call);
