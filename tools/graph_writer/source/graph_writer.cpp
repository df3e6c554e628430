/*
 * Writes a graph as a plain sequence of fields with no names or padding, so the order of the calls
 * is the format. WriteGraphFile writes the node count, passes one writer through WriteGraphNode
 * for each node, and may add the string table. Node order matters, since transition targets are
 * node indexes.
 */
#include "kqtools/graph_writer.h"

#include "graph_node_format.h"

namespace kqtools {

void WriteGraphNode(BinaryWriter& out, const GraphNodeSource& node) {
    out.Int32(node.type);
    out.Int32(node.subGraphKind);
    out.LengthString(node.subGraphFile);
    out.LengthString(node.label);
    out.LengthString(node.subGraphVariable);
    out.Int32(static_cast<int32_t>(node.transitions.size()));
    for (const GraphTransitionSource& transition : node.transitions) {
        // The count includes the target: words 12, 19, 4, 2 with target 1 are written as 5, 12,
        // 19, 4, 2, 1.
        out.Int32(static_cast<int32_t>(transition.program.size() + 1));
        for (int32_t word : transition.program) {
            out.Int32(word);
        }
        out.Int32(transition.target);
    }
    out.LengthString(node.animation);
    out.Int32(node.blendTimeMs);
    out.Int32(node.forceRestart);
    out.Int32(node.loop);
    for (int32_t param : node.actionParams) {
        out.Int32(param);
    }
    out.Int32(node.actionId);
    out.Float(node.speed);
    out.LengthString(node.actionText);
    const int32_t count = graph_node_format::ExtraValueCount(node.type);
    for (int32_t i = 0; i < count; ++i) {
        out.Int32(i < static_cast<int32_t>(node.extraValues.size()) ? node.extraValues[i] : 0);
    }
    // For a type without extra text, a text set in the node is left out of the record.
    if (graph_node_format::HasExtraText(node.type)) {
        out.LengthString(node.extraText);
    }
}

std::vector<uint8_t> WriteGraphFile(const GraphSource& graph) {
    BinaryWriter out;
    out.Int32(static_cast<int32_t>(graph.nodes.size()));
    for (const GraphNodeSource& node : graph.nodes) {
        WriteGraphNode(out, node);
    }
    if (!graph.strings.empty() || graph.writeEmptyStringTable) {
        out.Int32(static_cast<int32_t>(graph.strings.size()));
        for (const std::string& text : graph.strings) {
            out.LengthString(text);
        }
    }
    return out.Take();
}

}  // namespace kqtools
