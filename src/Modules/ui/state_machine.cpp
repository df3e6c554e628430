/*
 * Runs a stack of game states in a fixed order: an update applies one requested pop, enters one
 * queued state, deletes the states that have left, then drives the top state. PopState and
 * PushState only leave a mark (a flag, a queue entry), while ChangeState and PopAll act at once.
 * States come off the stack through Remove, which runs their exit hooks and can put them on the
 * delete list, so a state may remove itself from inside its own Update and still return into a
 * living object. Machines enlist themselves in a registry that the frame walks.
 */
#include "state_machine.h"

#include <algorithm>

#include "kqf/console.h"

namespace {

std::vector<IStateMachineUpdatable*>& Registry() {
    // A function-local static is built on first use, so a machine constructed during static
    // initialisation already finds its registry.
    static std::vector<IStateMachineUpdatable*> machines;
    return machines;
}

CStateMachine* gGlobalMachine = nullptr;

}  // namespace

IStateMachineUpdatable::IStateMachineUpdatable() {
    Registry().push_back(this);
}

IStateMachineUpdatable::~IStateMachineUpdatable() {
    std::vector<IStateMachineUpdatable*>& machines = Registry();
    machines.erase(std::remove(machines.begin(), machines.end(), this), machines.end());
}

const std::vector<IStateMachineUpdatable*>& StateMachineRegistry() {
    return Registry();
}

void UpdateAllStateMachines(int32_t deltaMs) {
    // By index: a state may create or destroy a machine while it updates.
    std::vector<IStateMachineUpdatable*>& machines = Registry();
    // The size is read again on each pass, so a machine built during the walk gets its first
    // update in the same frame.
    for (size_t i = 0; i < machines.size(); ++i) {
        machines[i]->Update(deltaMs);
    }
}

CStateMachine::~CStateMachine() {
    DeleteRemoved();
}

void CStateMachine::PushState(CGameState* state) {
    mPending.push_back(state);
}

void CStateMachine::PopState() {
    if (mTop >= 0) {
        // A flag, not a count: two calls before the next update still remove one state.
        mPopPending = true;
    }
}

void CStateMachine::ChangeState(CGameState* state, bool deleteOld) {
    // The replace works on the top slot; without one, or without a new state,
    // there is nothing to replace.
    if (state == nullptr || mTop < 0) {
        return;
    }
    mLeaving = mStack[mTop];
    Remove(false, deleteOld);
    // Remove lowered mTop by one, so the new state takes the slot just freed: with mTop 2 it drops
    // to 1 and slot 2 is filled again. The depth cannot grow here, which is why no capacity check
    // is needed.
    mStack[++mTop] = state;
    if (state->OnEnter() >= 0) {
        state->OnResume();
    } else {
        // A negative OnEnter clears the whole stack, including the state just placed and those
        // beneath it.
        ExitAll();
    }
}

void CStateMachine::PopAll() {
    ExitAll();
}

void CStateMachine::Update(int32_t deltaMs) {
    if (mPopPending) {
        // Cleared before the hooks run, so a PopState called from OnExit or OnResume is kept for
        // the next update.
        mPopPending = false;
        if (mTop >= 0) {
            Remove(true, true);
            if (mTop >= 0) {
                mStack[mTop]->OnResume();
            }
        }
    }
    ApplyPush();
    DeleteRemoved();

    CGameState* top = GetCurrentState();
    if (top == nullptr) {
        return;
    }
    // Read after the push was applied, so a state entered in this update gets OnFirstUpdate at
    // once. OnFirstUpdate is repeated each update while it returns true; the regular Update starts
    // on the update after it returns false.
    if (top->mFirstUpdatePending) {
        top->mFirstUpdatePending = top->OnFirstUpdate();
    } else {
        top->Update(deltaMs);
    }
}

void CStateMachine::ApplyPush() {
    if (mPending.empty()) {
        return;
    }
    CGameState* state = mPending.front();
    mPending.pop_front();
    if (state == nullptr) {
        ExitAll();
        return;
    }
    // With mTop 10 the state goes into slot 11, the last one; with mTop 11 it is refused.
    if (mTop + 1 >= kCapacity) {
        // The stack is a fixed array: a state that does not fit is refused,
        // never entered, and deleted like any state that left the machine.
        kqf::Console::Println("[game] state machine full (%d states): pushed state refused",
                              kCapacity);
        ScheduleDelete(state);
        return;
    }
    CGameState* parent = GetCurrentState();
    if (parent != nullptr) {
        parent->OnPause();
    }
    state->mParent = parent;
    mStack[++mTop] = state;
    if (state->OnEnter() >= 0) {
        state->mActive = true;
        state->OnResume();
        state->mFirstUpdatePending = true;
    } else {
        ExitAll();
    }
}

void CStateMachine::Remove(bool pause, bool deleteLater) {
    CGameState* state = mStack[mTop];
    if (pause) {
        state->OnPause();
    }
    state->OnExit();
    state->mActive = false;
    // The slot is cleared only after both hooks, so GetCurrentState still answers the leaving
    // state while they run.
    mStack[mTop] = nullptr;
    --mTop;
    if (deleteLater) {
        ScheduleDelete(state);
    }
}

void CStateMachine::ExitAll() {
    while (mTop >= 0) {
        Remove(true, true);
    }
    // Queued states were handed over too: they are never entered, but they
    // are deleted rather than lost.
    for (CGameState* state : mPending) {
        if (state != nullptr) {
            ScheduleDelete(state);
        }
    }
    mPending.clear();
    mPopPending = false;
}

void CStateMachine::ScheduleDelete(CGameState* state) {
    if (mDeleteCount < kCapacity) {
        mDeleteList[mDeleteCount++] = state;
    } else {
        mSpill.push_back(state);
    }
}

void CStateMachine::DeleteRemoved() {
    // Last removed first. Taken off the lists before deletion: a state's
    // destructor may reach the machine.
    while (!mSpill.empty()) {
        CGameState* state = mSpill.back();
        mSpill.pop_back();
        delete state;
    }
    while (mDeleteCount > 0) {
        CGameState* state = mDeleteList[--mDeleteCount];
        mDeleteList[mDeleteCount] = nullptr;
        delete state;
    }
}

bool CStateMachine::HasState(int32_t type) const {
    for (int32_t i = 0; i <= mTop; ++i) {
        if (mStack[i]->IsType(type)) {
            return true;
        }
    }
    return false;
}

CGameState* CStateMachine::FindState(int32_t type) const {
    for (int32_t i = mTop; i >= 0; --i) {
        if (mStack[i]->IsType(type)) {
            return mStack[i];
        }
    }
    return nullptr;
}

CStateMachine& CStateMachine::GetGlobal() {
    if (gGlobalMachine == nullptr) {
        gGlobalMachine = new CStateMachine();
    }
    return *gGlobalMachine;
}

void CStateMachine::DestroyGlobal() {
    CStateMachine* machine = gGlobalMachine;
    if (machine == nullptr) {
        return;
    }
    gGlobalMachine = nullptr;
    // PopAll only schedules the states; the destructor's DeleteRemoved is what frees them.
    machine->PopAll();
    delete machine;
}
