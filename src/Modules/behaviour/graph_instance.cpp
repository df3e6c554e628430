/*
 * Steps behaviour graphs through their nodes for a script host. Load binds a graph and has the
 * host make the state objects, Start marks node 0 as pending, and Update enters it, tests its
 * transitions in order and either switches or updates the current state. Conditions are word
 * programs in prefix order, read recursively through a shared cursor, whose values come from the
 * instance itself or from the host. A state with a sub-graph passes entry, update and exit on to
 * that nested instance, which keeps its own clock. CreateChildGraphs has to run after the stack
 * changes, because states hold plain pointers to the child graph.
 */
#include "graph_instance.h"

#include <cstdlib>

#include "game_random.h"
#include "mem_stream.h"
#include "script_host.h"
#include "state_graph.h"
#include "vertix/logger.h"

namespace {

using namespace graph_node_format;

// The clock and entry times wrap like the 32-bit counters they are instead of
// overflowing after 24 days of play.
int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// The difference stays right when the clock has wrapped between the two times: entered at
// 2147483640 and read 16 ms later at -2147483640, it still gives 16.
int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

const std::vector<CVariant>& NoArguments() {
    static const std::vector<CVariant> none;
    return none;
}

}  // namespace

// Kinds 1 and 2 only borrow the child graph, which the instance deletes itself, so deleting it
// here as well would free it twice.
CGraphState::~CGraphState() {
    if (node != nullptr && node->subGraphKind == kOwnSubGraph) {
        delete subGraph;
    }
}

CStateGraphInstance::CStateGraphInstance(IScriptHost& host, CStateGraphInstance* parent)
    : host(&host) {
    if (parent != nullptr) {
        AttachToParent(parent);
    }
}

// An instance without a parent exits the states of its whole stack, which calls the host, so the
// host must outlive it. An attached instance only unlinks itself.
CStateGraphInstance::~CStateGraphInstance() {
    if (parent != nullptr) {
        DetachFromParent(parent);
    } else {
        ExitAll();
    }
    // The states go before the graph is released, because their destructors still read the node's
    // sub-graph kind.
    states.clear();
    // The child still has its parent set, so its destructor takes the detach branch and does not
    // exit its states a second time.
    delete child;
    child = nullptr;
    ReleaseStateGraph(graph);
}

bool CStateGraphInstance::Load(const std::string& name) {
    states.clear();
    stateCount = 0;
    // Both pointed into the states just destroyed.
    currentState = nextState = nullptr;
    pending = false;
    ReleaseStateGraph(graph);
    fileName = name;
    graph = BindStateGraph(name, *host);
    if (graph == nullptr) {
        return false;
    }
    states.reserve(static_cast<size_t>(graph->nodeCount));
    for (int32_t i = 0; i < graph->nodeCount; ++i) {
        std::unique_ptr<CGraphState> state = host->CreateState(*graph->nodes[i]);
        if (!state) {
            vertix::logf(3, "Behaviour graph %s: the host has no state for node %d", name.c_str(),
                         i);
            states.clear();
            ReleaseStateGraph(graph);
            graph = nullptr;
            return false;
        }
        // SaveState writes this index and LoadState looks the state up by it.
        state->nodeIndex = i;
        states.push_back(std::move(state));
    }
    // Set only once all states exist, so after a failed load State() returns null for any index
    // and the instance cannot start.
    stateCount = graph->nodeCount;
    return true;
}

// Points the nodes of kinds 1 and 2 at the current child, or at null when there is none, in which
// case they run as plain nodes. Kind 3 is emptied, since EnterState loads its graph.
void CStateGraphInstance::CreateChildGraphs() {
    for (auto& state : states) {
        const int32_t kind = state->node->subGraphKind;
        if (kind == kRestartStackedGraph || kind == kResumeStackedGraph) {
            state->subGraph = child;
        } else if (kind == kOwnSubGraph) {
            delete state->subGraph;
            state->subGraph = nullptr;
        }
    }
    if (child != nullptr) {
        child->CreateChildGraphs();
    }
}

int32_t CStateGraphInstance::StackHeight() const {
    int32_t height = 0;
    for (const CStateGraphInstance* instance = this; instance != nullptr;
         instance = instance->child) {
        ++height;
    }
    return height;
}

// A restart only marks node 0 as pending; the next Update enters it, and the old current state is
// dropped without an exit. Without restart the current state is entered again as not new, which
// keeps its entry time.
void CStateGraphInstance::Start(bool restart) {
    if (restart) {
        currentState = nullptr;
        nextState = State(0);
        pending = true;
        elapsedMs = 0;
    } else if (currentState != nullptr) {
        EnterState(currentState, false);
    }
}

// Switches can chain within one call until a state is entered twice at the same clock value. If A
// and B lead to each other unconditionally, the call enters A, B and A again, then leaves the
// switch to B pending for the next call instead of looping for ever.
void CStateGraphInstance::Update(int32_t dt) {
    bool chain = true;
    bool doSwitch = pending;
    for (;;) {
        if (doSwitch) {
            if (currentState != nullptr) {
                ExitState(currentState, false);
            }
            currentState = nextState;
            pending = false;
            if (currentState != nullptr) {
                // Must be read before EnterState, which overwrites the entry time with the clock.
                chain = currentState->enteredAt != elapsedMs;
                EnterState(currentState, true);
            }
        }
        if (currentState != nullptr) {
            bool fired = false;
            for (const std::vector<int32_t>& words : currentState->node->transitions) {
                const int32_t* cursor = words.data();
                if (EvaluateCondition(currentState, cursor, true) != 0) {
                    // The last word is the target node, not part of the condition. A target
                    // outside the node range, such as -1, gives null, so the graph stops running
                    // at the switch.
                    nextState = State(words.back());
                    pending = true;
                    fired = true;
                    break;
                }
            }
            if (!fired) {
                UpdateState(currentState, dt);
            }
        }
        if (!(chain && pending)) {
            break;
        }
        doSwitch = true;
    }
    // The clock moves last, so a state entered in this call tests its transitions with 0 ms in
    // state.
    elapsedMs = WrapAdd(elapsedMs, dt);
}

void CStateGraphInstance::clearRunState() {
    for (CStateGraphInstance* instance = this; instance != nullptr; instance = instance->child) {
        instance->currentState = nullptr;
        instance->nextState = nullptr;
        instance->pending = false;
        instance->randomPercent = 0;
        instance->elapsedMs = 0;
    }
}

void CStateGraphInstance::Stop() {
    host->OnGraphStopped();
    if (currentState != nullptr) {
        ExitState(currentState, true);
    }
    clearRunState();
}

// Exiting a kind 1 node also clears the child's current state, so the walk skips that level. A
// kind 2 node leaves its child running, and the walk then exits it here.
void CStateGraphInstance::ExitAll() {
    for (CStateGraphInstance* instance = this; instance != nullptr; instance = instance->child) {
        if (instance->currentState != nullptr) {
            instance->nextState = nullptr;
            instance->ExitState(instance->currentState, true);
            instance->currentState = instance->nextState;
        }
    }
}

// Returns null when the innermost sub-graph has no current state, even if the levels above are
// running.
CGraphState* CStateGraphInstance::GetCurrentLeafState() const {
    CGraphState* state = currentState;
    while (state != nullptr && state->subGraph != nullptr) {
        state = state->subGraph->currentState;
    }
    return state;
}

int32_t CStateGraphInstance::GetCurrentLeafType() const {
    const CGraphState* state = GetCurrentLeafState();
    return state != nullptr ? state->node->nodeType : -1;
}

// Uses the clock of the innermost instance, since entry times are only comparable with the clock
// of their own instance.
int32_t CStateGraphInstance::GetLeafStateTime() const {
    const CStateGraphInstance* instance = this;
    while (instance->currentState != nullptr && instance->currentState->subGraph != nullptr) {
        instance = instance->currentState->subGraph;
    }
    return instance->currentState != nullptr
               ? WrapSub(instance->elapsedMs, instance->currentState->enteredAt)
               : 0;
}

// The parent now owns this instance and deletes it in its destructor. State pointers are not
// relinked here; CreateChildGraphs does that.
void CStateGraphInstance::AttachToParent(CStateGraphInstance* newParent) {
    newParent->child = this;
    newParent->childCount = 1;
    parent = newParent;
}

void CStateGraphInstance::DetachFromParent(CStateGraphInstance* oldParent) {
    // The parent may have been given another child since, and that link must stay.
    if (oldParent->child == this) {
        oldParent->child = nullptr;
        oldParent->childCount = 0;
    }
    parent = nullptr;
}

// Writes a count and then one node index per running level; clocks and the random percentage are
// not saved. Node 2 with its sub-graph on node 5 is stored as 2, 2, 5. The count is known only
// after the walk, so it is patched in and the stream put back behind the 12 bytes.
void CStateGraphInstance::SaveState(MemStream& stream) {
    const uint64_t start = stream.Position();
    stream.WriteInt32(0);
    int32_t count = 0;
    for (CStateGraphInstance* instance = this;
         instance != nullptr && instance->currentState != nullptr;
         instance = instance->currentState->subGraph) {
        stream.WriteInt32(instance->currentState->nodeIndex);
        ++count;
    }
    stream.Seek(start);
    stream.WriteInt32(count);
    stream.Seek(start + 4 + 4 * static_cast<uint64_t>(count));
}

void CStateGraphInstance::LoadState(MemStream& stream) {
    const int32_t count = stream.ReadInt32();
    int32_t read = 0;
    for (CStateGraphInstance* instance = this; instance != nullptr && read < count;) {
        const int32_t index = stream.ReadInt32();
        ++read;
        instance->nextState = instance->State(index);
        instance->pending = true;
        // Makes the state current without running any exit or entry.
        instance->ApplyPending();
        if (instance->currentState == nullptr) {
            break;
        }
        instance = instance->currentState->subGraph;
    }
    // Levels the graphs no longer have are skipped so the next record lines up.
    while (read < count && !stream.ReadFailed()) {
        stream.ReadInt32();
        ++read;
    }
}

void CStateGraphInstance::EnterState(CGraphState* state, bool isNew) {
    const CGraphNodeData& node = *state->node;
    if (node.subGraphKind == kOwnSubGraph) {
        // The old sub-graph is replaced on each entry, also when the state is only entered again.
        delete state->subGraph;
        state->subGraph = nullptr;
        std::string name = node.subGraphFile;
        if (name.empty() && !node.subGraphVariable.empty()) {
            name = host->GetVariableText(ScriptVarName(node.subGraphVariable.c_str()));
        }
        if (!name.empty()) {
            if (subGraphDepth >= kMaxSubGraphDepth) {
                vertix::logf(3, "Behaviour graph %s: sub-graph %s nested too deep, not loaded",
                             fileName.c_str(), name.c_str());
            } else {
                auto* sub = new CStateGraphInstance(*host, nullptr);
                // Has to be set before the sub-graph starts, as its own entries test it. The top
                // graph has depth 0, and an instance at depth 8 loads no further one.
                sub->subGraphDepth = subGraphDepth + 1;
                if (sub->Load(name)) {
                    state->subGraph = sub;
                } else {
                    delete sub;
                }
            }
        }
    }
    // Entering a state again repeats its action only if the clock has not moved since it was
    // entered. The host runs before the new entry time is stored below.
    if (isNew || state->enteredAt == elapsedMs) {
        host->ExecuteNode(*state, true);
    }
    // Rolled once per entry, so that conditions tested in later frames of the same state compare
    // against one value.
    randomPercent = GameRand() % 100;
    if (isNew) {
        state->enteredAt = elapsedMs;
    }
    if (CStateGraphInstance* sub = state->subGraph) {
        // Kind 2 continues where its graph stood, while kind 1 starts over on a new entry. A kind
        // 3 graph was just loaded, has no current state and so starts too.
        if (sub->currentState == nullptr || (node.subGraphKind != kResumeStackedGraph && isNew)) {
            sub->Start(true);
        } else {
            sub->EnterState(sub->currentState, false);
        }
        // Enters the sub-graph's pending first node at once, with no time passing on its clock.
        sub->Update(0);
    }
}

void CStateGraphInstance::UpdateState(CGraphState* state, int32_t dt) {
    if (state->subGraph != nullptr) {
        // A sub-graph that has stopped is not updated, and the host gets no update for the node
        // either.
        if (state->subGraph->currentState != nullptr) {
            state->subGraph->Update(dt);
        }
        return;
    }
    host->UpdateState(*state, dt);
}

// An entry time of 0 left from an earlier run would equal the clock after Start(true), and Update
// would take the first entry for a repeated one and stop chaining.
void CStateGraphInstance::resetEntryTimes() {
    for (auto& state : states) {
        state->enteredAt = -1;
    }
}

void CStateGraphInstance::ExitState(CGraphState* state, bool clearTimes) {
    const int32_t kind = state->node->subGraphKind;
    CStateGraphInstance* sub = state->subGraph;
    if (kind != kResumeStackedGraph && sub != nullptr && sub->currentState != nullptr) {
        sub->ExitState(sub->currentState, true);
        // The exited state is no longer current, so that destroying a kind-3
        // sub-graph (or popping the graph below) does not exit it a second time.
        sub->currentState = sub->nextState = nullptr;
        sub->pending = false;
    }
    // The inner state has already been exited, but a kind 3 sub-graph still exists while the host
    // handles the exit.
    host->ExitState(*state, clearTimes);
    if (kind == kOwnSubGraph) {
        delete state->subGraph;
        state->subGraph = nullptr;
    }
    if (clearTimes) {
        if (state->subGraph != nullptr) {
            state->subGraph->resetEntryTimes();
        }
        state->enteredAt = -1;
    }
}

// With execute false the words are still walked, so the cursor ends behind the expression, but no
// value is fetched and 1 stands in for it.
int32_t CStateGraphInstance::EvaluateCondition(CGraphState* state, const int32_t*& cursor,
                                               bool execute) {
    const int32_t op = *cursor++;
    switch (op) {
        case kWordNot:
            return EvaluateCondition(state, cursor, execute) == 0 ? 1 : 0;
        case kWordInteger:
            return *cursor++;
        case kWordCall: {
            const int32_t id = *cursor++;
            const int32_t count = *cursor++;
            if (count == 0) {
                return execute ? GetValue(state, id, NoArguments()) : 1;
            }
            std::vector<CVariant> arguments(static_cast<size_t>(count));
            for (CVariant& argument : arguments) {
                // Text is recognised only as a call argument; elsewhere the same word would be
                // taken for a value id.
                if (*cursor == kWordText) {
                    const int32_t index = cursor[1];
                    cursor += 2;
                    argument.SetStringRef(graph->strings[index].c_str());
                } else {
                    argument.SetInt(EvaluateCondition(state, cursor, execute));
                }
            }
            return execute ? GetValue(state, id, arguments) : 1;
        }
        default:
            break;
    }
    // Relies on the operator words being contiguous; one in this range without its own case below
    // is evaluated as not equal.
    if (op >= kWordAnd && op <= kWordNotEqual) {
        const int32_t a = EvaluateCondition(state, cursor, execute);
        const bool skip = (op == kWordAnd && a == 0) || (op == kWordOr && a != 0);
        // If the left side of an "and" is 0, or that of an "or" is not, the right side is only
        // skipped over: the host is not asked, yet the cursor still passes its words.
        const int32_t b = EvaluateCondition(state, cursor, skip ? false : execute);
        switch (op) {
            case kWordAnd:
                return a != 0 && b != 0;
            case kWordOr:
                return a != 0 || b != 0;
            case kWordXor:
                return (a != 0) != (b != 0);
            case kWordLess:
                return a < b;
            case kWordLessEqual:
                return a <= b;
            case kWordGreater:
                return a > b;
            case kWordGreaterEqual:
                return a >= b;
            case kWordEqual:
                return a == b;
            default:
                return a != b;
        }
    }
    return execute ? GetValue(state, op, NoArguments()) : 1;
}

// Literals are packed into the ids at both ends: kValueConstantBase + 5 yields 5, and -7 yields
// -5. Variables come next, then the values the instance knows itself, and what remains goes to the
// host.
int32_t CStateGraphInstance::GetValue(CGraphState* state, int32_t id,
                                      const std::vector<CVariant>& arguments) {
    if (id >= kValueConstantBase) {
        return id - kValueConstantBase;
    }
    if (id <= -2) {
        return id + 2;
    }
    if (id >= kValueVariableFirst && id <= kValueVariableLast) {
        return host->VariableOp(state, id, arguments).ToInt();
    }
    const CStateGraphInstance* sub = state != nullptr ? state->subGraph : nullptr;
    switch (id) {
        case -1:
            // Fires at once on a node without a sub-graph, otherwise waits until the sub-graph has
            // ended.
            return sub == nullptr ? 1 : GetValue(state, kValueSubGraphEnded, arguments);
        case 0:
        case 22:
            return 0;
        case 1:
        case 15:
            return 1;
        case kValueSubGraphEnded:
            if (sub == nullptr || sub->currentState == nullptr) {
                return 1;
            }
            return sub->currentState->node->nodeType == kEndNodeType ? 1 : 0;
        case kValueMsInState:
            return state != nullptr ? WrapSub(elapsedMs, state->enteredAt) : 0;
        case kValueSecondsInState:
            return state != nullptr ? WrapSub(elapsedMs, state->enteredAt) / 1000 : 0;
        case kValueRandomPercent:
            return randomPercent;
        case 21:
            // The same roll in tenths of a percent, so it moves in steps of ten: 37 becomes 370.
            return randomPercent * 10;
        default:
            break;
    }
    // The host call takes a state by reference, so without one the answer is 0.
    if (state == nullptr) {
        return 0;
    }
    return host->EvaluateCondition(*state, id, arguments);
}

void CStateGraphInstance::ApplyPending() {
    if (pending) {
        currentState = nextState;
        pending = false;
    }
}
