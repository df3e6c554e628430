// The state machine over scripted call sequences: every call a state receives
// is written to one trace, which each case compares as a whole.
#include "state_machine.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sstream>
#include <string>
#include <vector>

#include "kqf/console.h"

namespace {

// Shared by every TraceState, whose destructor writes here too. It outlives a single case, so code
// that compares it clears it before the calls of interest, and cleanup is followed by another
// clear.
std::vector<std::string> gStateTrace;

// A state named by a letter: enter answers `enterResult`, OnFirstUpdate
// answers true `firstUpdates` times, then false.
class TraceState final : public CGameState {
public:
    TraceState(char name, int32_t enterResult, int32_t firstUpdates, int32_t type)
        : mName(name), mEnterResult(enterResult), mFirstUpdates(firstUpdates), mType(type) {}
    // Logging from the destructor puts the moment of deletion in the trace, so a state deleted too
    // early, too late or not at all changes the compared string.
    ~TraceState() override { Log("delete"); }

    char Name() const { return mName; }
    bool IsType(int32_t type) const override { return type == mType; }
    int32_t OnEnter() override {
        Log("enter");
        return mEnterResult;
    }
    void OnExit() override { Log("exit"); }
    void Update(int32_t deltaMs) override { Log("update" + std::to_string(deltaMs)); }
    void Render() override {}
    void OnPause() override { Log("pause"); }
    void OnResume() override { Log("resume"); }
    // The post-decrement compares the old value. With mFirstUpdates 2 the answers are true, true,
    // false, so "first" is logged three times before the machine goes on to Update. With 0 it is
    // logged once.
    bool OnFirstUpdate() override {
        Log("first");
        return mFirstUpdates-- > 0;
    }

private:
    // Each entry is the letter, a dot and the call, such as "A.enter" or "A.update16". An entry
    // holds no spaces, so the joined trace splits back into calls unambiguously.
    void Log(const std::string& what) const {
        gStateTrace.push_back(std::string(1, mName) + "." + what);
    }

    char mName;
    int32_t mEnterResult;
    int32_t mFirstUpdates;
    int32_t mType;
};

std::string JoinStateTrace(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// Runs a script of calls: "push A" (options after the letter: "-" enter
// answers -1, digits = first updates answering true), "null" (push null),
// "pop", "change A del" / "change A keep", "popall", "update". The trace
// of the whole script, then "|" and the stack from the bottom.
struct ScriptRun {
    std::string trace;
    std::string stack;
};

// The machine lives in an inner block so that it is destroyed before the kept states are deleted.
// The result is copied out before cleanup, so what cleanup logs never reaches the comparison.
ScriptRun RunScript(const std::string& script) {
    gStateTrace.clear();
    std::vector<TraceState*> kept;
    ScriptRun result;
    {
        CStateMachine machine;
        std::istringstream in(script);
        std::string op;
        // Turns a spec into a state. "A2" gives letter A, type 0, enter result 0 and two true
        // first updates; "B-" gives type 1 and enter result -1. The spec needs at least its
        // letter, as substr(1) throws on an empty string.
        auto make = [&](const std::string& spec) {
            int32_t enter = 0;
            int32_t firsts = 0;
            for (char c : spec.substr(1)) {
                if (c == '-') {
                    enter = -1;
                } else {
                    // Digits build up a decimal number, so "A12" means twelve true answers: 1,
                    // then 1 * 10 + 2.
                    firsts = firsts * 10 + (c - '0');
                }
            }
            return new TraceState(spec[0], enter, firsts, spec[0] - 'A');
        };
        while (in >> op) {
            if (op == "push") {
                std::string spec;
                in >> spec;
                machine.PushState(make(spec));
            } else if (op == "null") {
                machine.PushState(nullptr);
            } else if (op == "pop") {
                machine.PopState();
            } else if (op == "change") {
                std::string spec;
                std::string mode;
                in >> spec >> mode;
                // Read before the change, because afterwards the current state is the new one and
                // a kept old state could no longer be reached through this call.
                CGameState* old = machine.GetCurrentState();
                TraceState* state = make(spec);
                machine.ChangeState(state, mode == "del");
                // With no current state the machine does not take the new one, so it is deleted
                // here. That delete is the "A.delete" expected by ChangeOnEmptyStackDoesNothing.
                if (old == nullptr) {
                    // Nothing to replace: the state stayed with the caller.
                    delete state;
                } else if (mode == "keep") {
                    // With "keep" the machine does not delete the replaced state, so ownership
                    // passes to this list. The cast holds because the script pushes only states
                    // built by make, or null.
                    kept.push_back(static_cast<TraceState*>(old));
                }
            } else if (op == "popall") {
                machine.PopAll();
            } else if (op == "update") {
                machine.Update(16);
            } else {
                ADD_FAILURE() << "unknown op " << op;
            }
        }
        // Index 0 is the bottom, so A with B on top reads "AB". States still waiting in the queue
        // are not on the stack and do not appear.
        for (int32_t i = 0; i < machine.GetDepth(); ++i) {
            result.stack += static_cast<TraceState*>(machine.GetStateAt(i))->Name();
        }
        // Taken before the cleanup below, which would otherwise add exits and deletes to the
        // trace.
        result.trace = JoinStateTrace(gStateTrace);
        gStateTrace.clear();
        // Whatever is left is cleared so that nothing leaks.
        machine.PopAll();
    }
    // These deletes log as well, hence the last clear after the loop.
    for (TraceState* state : kept) {
        delete state;
    }
    gStateTrace.clear();
    return result;
}

struct Case {
    const char* name;
    const char* script;
    const char* trace;
    const char* stack;
};

// Read together, the rows fix the timing. Pushes and pops wait for an update, and one update
// applies a single push: after "push A push B" the first update enters A and the second enters B.
// A pop and a push can share an update, with B.delete falling after C.resume but before C.first. A
// change runs OnExit and OnEnter at once, without a pause, and its new state goes straight to
// Update with no OnFirstUpdate.
const Case kCases[] = {
    {"PushIsAppliedAtTheNextUpdate", "push A", "", ""},
    {"FirstUpdateOfAPushedState", "push A update update", "A.enter A.resume A.first A.update16",
     "A"},
    {"TwoPushesBeforeOneUpdate", "push A push B update update update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.update16", "AB"},
    {"PopThenPushInOneUpdate", "push A update push B update pop push C update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.pause B.exit A.resume A.pause "
     "C.enter C.resume B.delete C.first",
     "AC"},
    {"FirstUpdatesUntilFalse", "push A2 update update update update",
     "A.enter A.resume A.first A.first A.first A.update16", "A"},
    {"NullEntryClearsTheMachine", "push A update push B update null update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.pause B.exit A.pause A.exit "
     "A.delete B.delete",
     ""},
    {"RefusedEnterClearsAndDropsTheQueue", "push A update push B- push C update update",
     "A.enter A.resume A.first A.pause B.enter B.pause B.exit A.pause A.exit C.delete A.delete "
     "B.delete",
     ""},
    {"DoublePopPopsOnce", "push A push B update update pop pop update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.pause B.exit A.resume B.delete "
     "A.update16",
     "A"},
    {"PopOnEmptyStackDoesNothing", "pop update push A update", "A.enter A.resume A.first", "A"},
    {"UpdateOnEmptyStackDoesNothing", "update update", "", ""},
    {"ChangeDeletesTheOldStateAtTheNextUpdate", "push A update change B del update update",
     "A.enter A.resume A.first A.exit B.enter B.resume A.delete B.update16 B.update16", "B"},
    {"ChangeKeepsTheOldStateForTheCaller", "push A update change B keep update",
     "A.enter A.resume A.first A.exit B.enter B.resume B.update16", "B"},
    {"ChangeRefusedClearsTheMachine", "push A push B update update change C- del update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.exit C.enter C.pause C.exit "
     "A.pause A.exit A.delete C.delete B.delete",
     ""},
    {"ChangeOnEmptyStackDoesNothing", "change A del update", "A.delete", ""},
    {"PopAllExitsTopDownAndDropsPushes", "push A push B update update push C pop popall update",
     "A.enter A.resume A.first A.pause B.enter B.resume B.first B.pause B.exit A.pause A.exit "
     "C.delete A.delete B.delete",
     ""},
};

class StateMachineScript : public ::testing::TestWithParam<Case> {};

TEST_P(StateMachineScript, RunsInTheMachinesOrder) {
    const Case& c = GetParam();
    const ScriptRun run = RunScript(c.script);
    EXPECT_EQ(run.trace, c.trace) << c.script;
    EXPECT_EQ(run.stack, c.stack) << c.script;
}

// The lambda makes the case name part of the test name, so names in kCases must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, StateMachineScript, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Twelve states fill the stack; the thirteenth push is refused with a
// message, deleted unentered, and the stack is untouched.
TEST(StateMachine, AThirteenthStateIsRefused) {
    gStateTrace.clear();
    CStateMachine machine;
    // One update per push, since an update applies only one. The states are 'a' to 'l' with types
    // 0 to 11, and each uses up its single first update here.
    for (int32_t i = 0; i < CStateMachine::kCapacity; ++i) {
        machine.PushState(new TraceState(static_cast<char>('a' + i), 0, 0, i));
        machine.Update(16);
    }
    ASSERT_EQ(machine.GetDepth(), CStateMachine::kCapacity);
    CGameState* top = machine.GetCurrentState();
    gStateTrace.clear();

    // The console is pointed at stdout and switched on so that gtest's capture sees the message.
    // Both earlier settings are put back before the checks, so a failing check cannot leave them
    // changed for later tests.
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    const bool wasEnabled = kqf::Console::SetEnabled(true);
    ::testing::internal::CaptureStdout();
    // Type 99 lies outside the 0 to 11 in use, so HasState(99) could be true only if this state
    // had got in.
    machine.PushState(new TraceState('M', 0, 0, 99));
    machine.Update(16);
    const std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetEnabled(wasEnabled);
    kqf::Console::SetOutputStream(previous);

    EXPECT_NE(out.find("state machine full (12 states): pushed state refused"), std::string::npos)
        << out;
    // The refused state is deleted within the same update, and the top state 'l' still receives
    // its normal Update, with no pause or resume around it.
    EXPECT_EQ(JoinStateTrace(gStateTrace), "M.delete l.update16");
    EXPECT_EQ(machine.GetDepth(), CStateMachine::kCapacity);
    EXPECT_EQ(machine.GetCurrentState(), top);
    EXPECT_FALSE(machine.HasState(99));
    machine.PopAll();
    machine.Update(16);
    EXPECT_EQ(machine.GetDeleteCount(), 0);
    gStateTrace.clear();
}

// More replaces between two updates than the delete list holds: every
// replaced state is still deleted, last replaced first, none twice.
TEST(StateMachine, ReplacesPastTheDeleteListCapacityLoseNoState) {
    gStateTrace.clear();
    CStateMachine machine;
    machine.PushState(new TraceState('a', 0, 0, 0));
    machine.Update(16);
    // With a capacity of 12 this makes 15 replaces, so the states run from 'a' to 'p'.
    const int32_t replaces = CStateMachine::kCapacity + 3;
    for (int32_t i = 1; i <= replaces; ++i) {
        // No update is needed between the changes, because each one takes effect at once and only
        // the deletion of the old state waits.
        machine.ChangeState(new TraceState(static_cast<char>('a' + i), 0, 0, i), true);
    }
    EXPECT_EQ(machine.GetDeleteCount(), replaces);
    gStateTrace.clear();
    machine.Update(16);
    std::vector<std::string> expected;
    // Starts at replaces - 1 because the last state, 'p', was never replaced. The expected order
    // is 'o' down to 'a', followed by "p.update16".
    for (int32_t i = replaces - 1; i >= 0; --i) {
        expected.push_back(std::string(1, static_cast<char>('a' + i)) + ".delete");
    }
    expected.push_back(std::string(1, static_cast<char>('a' + replaces)) + ".update16");
    EXPECT_EQ(JoinStateTrace(gStateTrace), JoinStateTrace(expected));
    EXPECT_EQ(machine.GetDeleteCount(), 0);
    machine.PopAll();
    machine.Update(16);
    gStateTrace.clear();
}

TEST(StateMachine, FindStateAnswersTheUpperOfTwoOfOneType) {
    CStateMachine machine;
    auto* lower = new TraceState('a', 0, 0, kStateMainMenu);
    auto* upper = new TraceState('b', 0, 0, kStateMainMenu);
    machine.PushState(lower);
    machine.PushState(new TraceState('c', 0, 0, kStateHud));
    machine.PushState(upper);
    // Three pushes are queued and each needs its own update, leaving 'a', 'c' and 'b' from the
    // bottom up.
    for (int i = 0; i < 3; ++i) {
        machine.Update(16);
    }
    EXPECT_EQ(machine.FindState(kStateMainMenu), upper);
    EXPECT_TRUE(machine.HasState(kStateMainMenu));
    EXPECT_TRUE(machine.HasState(kStateHud));
    EXPECT_FALSE(machine.HasState(kStateResults));
    EXPECT_EQ(machine.FindState(kStateResults), nullptr);
    // The parent is the state directly below: 'c' at index 1 for the upper state, and null for the
    // bottom one.
    EXPECT_EQ(upper->GetParent(), machine.GetStateAt(1));
    EXPECT_EQ(lower->GetParent(), nullptr);
    EXPECT_TRUE(upper->IsActive());
    machine.PopAll();
    // Reading upper is still valid here, as PopAll empties the stack at once but leaves the
    // deletion to the next Update.
    EXPECT_FALSE(upper->IsActive());
    EXPECT_EQ(machine.GetCurrentState(), nullptr);
    machine.Update(16);
    gStateTrace.clear();
}

// A machine the frame updates, recording the order of the calls.
class CountingMachine final : public IStateMachineUpdatable {
public:
    // The vector is borrowed, not owned, and must outlive the machine.
    explicit CountingMachine(std::vector<int32_t>* calls, int32_t id) : mCalls(calls), mId(id) {}
    // Packs machine and time into one number: id 2 with 33 ms gives 2033. The two stay
    // distinguishable while deltaMs is below 1000.
    void Update(int32_t deltaMs) override { mCalls->push_back(mId * 1000 + deltaMs); }

private:
    std::vector<int32_t>* mCalls;
    int32_t mId;
};

TEST(StateMachineRegistry, UpdatesEveryMachineInOrderOfConstruction) {
    // Other machines may already be registered, so sizes are compared with this starting value
    // rather than with zero.
    const size_t before = StateMachineRegistry().size();
    std::vector<int32_t> calls;
    {
        CountingMachine first(&calls, 1);
        {
            CountingMachine second(&calls, 2);
            EXPECT_EQ(StateMachineRegistry().size(), before + 2);
            UpdateAllStateMachines(33);
        }
        // The inner block has destroyed the second machine, which took it off the registry, so the
        // 7 ms update reaches only the first and records 1007.
        EXPECT_EQ(StateMachineRegistry().size(), before + 1);
        UpdateAllStateMachines(7);
    }
    EXPECT_EQ(StateMachineRegistry().size(), before);
    EXPECT_EQ(calls, (std::vector<int32_t>{1033, 2033, 1007}));
}

// The game-flow machine runs the whole session and is cleared and deleted at
// shutdown, taking its states with it.
TEST(StateMachineGlobal, IsMadeOnceAndShutDownWithItsStates) {
    gStateTrace.clear();
    CStateMachine& global = CStateMachine::GetGlobal();
    EXPECT_EQ(&CStateMachine::GetGlobal(), &global);
    global.PushState(new TraceState('L', 0, 0, kStateLoadingScreen));
    // The global machine is reached through the registry like the others; this update enters L.
    UpdateAllStateMachines(16);
    // Q is left in the queue on purpose: shutdown must delete it without entering it, which is why
    // the trace holds only "Q.delete" for it.
    global.PushState(new TraceState('Q', 0, 0, kStateMainMenu));
    // Exits and deletes happen inside this call, with no further update. The reference taken above
    // must not be used afterwards.
    CStateMachine::DestroyGlobal();
    EXPECT_EQ(JoinStateTrace(gStateTrace),
              "L.enter L.resume L.first L.pause L.exit Q.delete L.delete");
    gStateTrace.clear();
    // A second shutdown finds no machine and must log nothing.
    CStateMachine::DestroyGlobal();
    EXPECT_TRUE(gStateTrace.empty());
}

}  // namespace
