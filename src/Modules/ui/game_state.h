// The base of every screen of the game: the loading screen, the menus and the
// in-game HUD are states of a state machine (state_machine.h), which enters,
// covers, uncovers, updates and finally deletes them. A state is also a
// framework event receiver in its own right; the machine never forwards
// events to it.
#pragma once

#include <cstdint>

#include "kqf/event.h"

class CStateMachine;

// Type ids answered by CGameState::IsType, one per kind of screen.
enum EGameStateType : int32_t {
    kStateLoadingScreen = 0,
    kStateMapScreen = 1,
    kStateMainMenu = 2,
    kStateHud = 3,
    kStateInGameMenu = 4,
    kStateOptionsMenu = 5,
    kStateShopMenu = 6,
    kStateSkillTreeMenu = 7,
    kStateLeaderboardArena = 8,
    kStateFriendsMailGifts = 9,
    kStateStoreOffer = 10,
    kStateDailyGoals = 11,
    kStateResults = 12,
    kStateTrophyList = 13,
    kStateRewardBox = 14,
    kStateEvents = 15,
    kStateBirthDateEntry = 17,
};

class CGameState : public kqf::EventReceiver {
public:
    CGameState() = default;
    ~CGameState() override = default;
    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;

    // Not consumed.
    bool OnEvent(kqf::CoreEvent& event) override {
        (void)event;
        return false;
    }
    // True for exactly one EGameStateType.
    virtual bool IsType(int32_t type) const = 0;
    // A negative answer refuses the state and clears its machine.
    virtual int32_t OnEnter() { return 0; }
    virtual void OnExit() {}
    virtual void Update(int32_t deltaMs) = 0;
    // Called by the game's render on the top state, never by the machine.
    virtual void Render() = 0;
    // Covered by a pushed state, and before every removal but a replace.
    virtual void OnPause() {}
    // After a successful enter, and when uncovered by a pop.
    virtual void OnResume() {}
    virtual void ReservedHook1() {}
    // The application's first framework hook reaches the top state here.
    virtual void ReservedHook2() {}
    // Called instead of Update while it answers true.
    virtual bool OnFirstUpdate() { return false; }

    // The top state when this one was pushed through the queue, else null.
    CGameState* GetParent() const { return mParent; }
    bool IsActive() const { return mActive; }
    bool IsFirstUpdatePending() const { return mFirstUpdatePending; }
    int32_t GetScreenId() const { return mScreenId; }
    void SetScreenId(int32_t id) { mScreenId = id; }

private:
    friend class CStateMachine;

    CGameState* mParent = nullptr;
    bool mFirstUpdatePending = false;
    bool mActive = false;
    int32_t mScreenId = -1;
};
