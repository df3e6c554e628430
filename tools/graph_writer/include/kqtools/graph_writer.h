// Writes behaviour graphs: node records (header, common body, the extra
// values of their type) and whole ".graphml" files (node count, records, an
// optional string table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"

namespace kqtools {

struct GraphTransitionSource {
    std::vector<int32_t> program;  // prefix words of the condition
    int32_t target = -1;           // node index, -1 for none
};

struct GraphNodeSource {
    int32_t type = 1;
    int32_t subGraphKind = 0;
    std::string subGraphFile;
    std::string label;
    std::string subGraphVariable;
    std::vector<GraphTransitionSource> transitions;
    // The common body.
    std::string animation;
    int32_t blendTimeMs = 0;
    int32_t forceRestart = 0;
    int32_t loop = 0;
    int32_t actionParams[3] = {0, 0, 0};
    int32_t actionId = -1;
    float speed = -1.0f;
    std::string actionText;
    // The type's extra values; written padded or cut to the type's count.
    std::vector<int32_t> extraValues;
    std::string extraText;
};

struct GraphSource {
    std::vector<GraphNodeSource> nodes;
    std::vector<std::string> strings;
    // Without strings the table is left out unless this asks for a zero count.
    bool writeEmptyStringTable = false;
};

// One node record as the node factory reads it.
void WriteGraphNode(BinaryWriter& out, const GraphNodeSource& node);
// A whole graph file.
std::vector<uint8_t> WriteGraphFile(const GraphSource& graph);

}  // namespace kqtools
