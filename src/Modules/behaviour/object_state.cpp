/*
 * Chooses the state object for a graph node and applies the entry work in a node's record to its
 * host. A maker registered for a node type is asked before the built-in classes, so it affects
 * only states created after its registration. Entry work reaches the host through INodeEntryTarget
 * alone.
 */
#include "object_state.h"

#include <array>

namespace {

using namespace graph_node_format;

// Node types run from 1 to 66.
std::array<ObjectStateMaker, 67> sStateMakers{};

}  // namespace

void SetObjectStateMaker(int32_t nodeType, ObjectStateMaker maker) {
    if (nodeType >= 0 && static_cast<size_t>(nodeType) < sStateMakers.size()) {
        sStateMakers[static_cast<size_t>(nodeType)] = maker;
    }
}

// A record that is not a CGraphNodeCommon gives 0 for every index, so the flag reads as unset and
// the range as 0.
int32_t CObjectStateMoveTo::value(int32_t index) const {
    const auto* common = dynamic_cast<const CGraphNodeCommon*>(node);
    return common != nullptr ? common->ExtraValue(index) : 0;
}

std::unique_ptr<CGraphState> CreateObjectState(const CGraphNodeData& node) {
    if (node.nodeType >= 0 && static_cast<size_t>(node.nodeType) < sStateMakers.size()) {
        if (ObjectStateMaker maker = sStateMakers[static_cast<size_t>(node.nodeType)]) {
            return maker(node);
        }
    }
    switch (node.nodeType) {
        case kEndNodeType:
            return std::make_unique<CObjectStateEnd>(&node);
        case 66:
            return std::make_unique<CObjectStateMoveTo>(&node);
        default:
            return std::make_unique<CObjectState>(&node);
    }
}

void ApplyNodeEntry(const CGraphNodeData& node, CGraphState* state, INodeEntryTarget& target) {
    const auto* body = dynamic_cast<const CGraphNodeCommon*>(&node);
    if (body == nullptr) {
        return;
    }
    if (body->speed >= 0.0f) {
        target.SetSpeed(body->speed);
    }
    // Action 3, for example, becomes kVariableOpSet + 1. The text goes last because the set, copy
    // and add operations read their names from the last argument.
    if (body->actionId >= 2 && body->actionId <= 4) {
        std::vector<CVariant> arguments(4);
        arguments[0].SetInt(body->actionParam1);
        arguments[1].SetInt(body->actionParam2);
        arguments[2].SetInt(body->actionParam3);
        arguments[3].SetStringRef(body->actionText.c_str());
        target.VariableOp(state, kVariableOpSet + (body->actionId - 2), arguments);
    } else if (body->actionId != -1) {
        target.ExecuteAction(body->actionId, body->actionParam1, body->actionParam2,
                             body->actionParam3, body->actionText);
    }
    if (!body->animation.empty()) {
        target.PlayAnimation(body->animation, body->loop != 0, body->forceRestart != 0,
                             body->blendTimeMs);
    }
}
