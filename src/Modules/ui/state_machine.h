// The game's stack of screens. The top state is the one updated; pushes and
// pops are requested at any time and applied at the machine's next update
// (at most one of each per update, so a frame's cost stays bounded), a
// replace happens at once, and states that leave the stack wait in a delete
// list until the next update deletes them at a safe point.
//
// Ownership: a pushed state belongs to the machine, which deletes it after it
// has left the stack; a state replaced with deleteOld false goes back to the
// caller. Every machine registers itself, and the application's frame
// updates all of them once per frame (UpdateAllStateMachines).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "game_state.h"

// A machine the frame updates; constructing one registers it, destroying it
// removes it from the registry.
class IStateMachineUpdatable {
public:
    IStateMachineUpdatable();
    virtual ~IStateMachineUpdatable();
    IStateMachineUpdatable(const IStateMachineUpdatable&) = delete;
    IStateMachineUpdatable& operator=(const IStateMachineUpdatable&) = delete;

    virtual void Update(int32_t deltaMs) = 0;
};

// The registered machines, in order of construction.
const std::vector<IStateMachineUpdatable*>& StateMachineRegistry();
// Updates every registered machine with the frame delta, first registered first.
void UpdateAllStateMachines(int32_t deltaMs);

class CStateMachine final : public IStateMachineUpdatable {
public:
    // The stack and the delete list hold this many states.
    static constexpr int32_t kCapacity = 12;

    CStateMachine() = default;
    // Frees the queue; deletes the states still waiting in the delete list
    // (they have left the stack and nobody else holds them), never a stacked
    // or queued one.
    ~CStateMachine() override;

    // Queues the state; it is entered at a later update. A null entry asks
    // for the whole machine to be cleared when the update reaches it.
    void PushState(CGameState* state);
    // Pops the current top at the next update; nothing with an empty stack.
    void PopState();
    // Replaces the top state at once. Nothing happens with an empty stack or
    // a null state (the state then stays with the caller).
    void ChangeState(CGameState* state, bool deleteOld);
    // Removes every state at once; the queued pushes are dropped without
    // being entered and deleted at the next update.
    void PopAll();
    // The pending pop, one queued push, the delete list, then the top state.
    void Update(int32_t deltaMs) override;

    CGameState* GetCurrentState() const { return mTop >= 0 ? mStack[mTop] : nullptr; }
    // The stacked state at `index` (0 the bottom), null outside the stack.
    CGameState* GetStateAt(int32_t index) const {
        return index >= 0 && index <= mTop ? mStack[index] : nullptr;
    }
    bool HasState(int32_t type) const;
    // The topmost stacked state of the type, or null.
    CGameState* FindState(int32_t type) const;
    // The state ChangeState removed last; meaningful only when deleteOld was
    // false (the state then stays with the caller).
    CGameState* GetLeavingState() const { return mLeaving; }
    int32_t GetDepth() const { return mTop + 1; }
    size_t GetPendingPushCount() const { return mPending.size(); }
    int32_t GetDeleteCount() const { return mDeleteCount + static_cast<int32_t>(mSpill.size()); }

    // The game-flow machine, created on first use.
    static CStateMachine& GetGlobal();
    // Clears the game-flow machine and deletes it (shutdown); the next
    // GetGlobal makes a new one.
    static void DestroyGlobal();

private:
    // Takes the top state off: OnPause (unless replacing), OnExit, active
    // cleared; into the delete list when deleteLater is set.
    void Remove(bool pause, bool deleteLater);
    void ExitAll();
    void ScheduleDelete(CGameState* state);
    void DeleteRemoved();
    void ApplyPush();

    std::deque<CGameState*> mPending;
    bool mPopPending = false;
    CGameState* mStack[kCapacity] = {};
    CGameState* mLeaving = nullptr;
    int32_t mTop = -1;
    CGameState* mDeleteList[kCapacity] = {};
    int32_t mDeleteCount = 0;
    // Removed states past the delete list's capacity (many replaces between
    // two updates); deleted with it.
    std::vector<CGameState*> mSpill;
};
