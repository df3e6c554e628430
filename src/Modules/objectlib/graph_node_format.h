// The layout of a behaviour graph's node records, shared by the record
// classes that read them and the writer in tools/graph_writer.
#pragma once

#include <cstdint>

namespace graph_node_format {

inline constexpr int32_t kFirstNodeType = 1;
inline constexpr int32_t kLastNodeType = 66;

// The node type that ends a sub-graph (the runtime's value 16 tests for it).
inline constexpr int32_t kEndNodeType = 2;

// The int32 values a node type stores after the common body.
constexpr int32_t ExtraValueCount(int32_t type) {
    switch (type) {
        case 28:
        case 39:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
        case 50:
        case 52:
        case 53:
        case 58:
        case 59:
        case 61:
            return 1;
        case 40:
        case 51:
            return 2;
        case 7:
        case 57:
            return 3;
        case 66:
            return 4;
        case 18:
        case 20:
        case 32:
        case 38:
        case 60:
            return 5;
        case 21:
            return 6;
        default:
            return 0;
    }
}

// Whether a length string follows the extra values.
constexpr bool HasExtraText(int32_t type) {
    return type == 18 || type == 32 || type == 38;
}

// Sub-graph kinds of a node.
enum SubGraphKind : int32_t {
    kNoSubGraph = 0,
    kRestartStackedGraph = 1,
    kResumeStackedGraph = 2,
    kOwnSubGraph = 3,
};

// Words of a condition program (prefix order).
enum ProgramWord : int32_t {
    kWordCall = 2,
    kWordText = 3,  // only as a call argument: the next word indexes the string table
    kWordInteger = 4,
    kWordNot = 5,
    kWordAnd = 6,
    kWordOr = 7,
    kWordXor = 8,
    kWordLess = 9,
    kWordLessEqual = 10,
    kWordGreater = 11,
    kWordGreaterEqual = 12,
    kWordEqual = 13,
    kWordNotEqual = 14,
};

// Value ids the graph runtime answers itself.
inline constexpr int32_t kValueConstantBase = 489;  // 489 + k is the constant k
inline constexpr int32_t kValueMsInState = 18;
inline constexpr int32_t kValueSecondsInState = 19;
inline constexpr int32_t kValueRandomPercent = 20;
inline constexpr int32_t kValueSubGraphEnded = 16;
inline constexpr int32_t kValueVariableFirst = 24;
inline constexpr int32_t kValueVariableLast = 31;

// Entry actions 2, 3 and 4 are the host's variable operations 28, 29 and 30.
inline constexpr int32_t kVariableOpGet = 24;
inline constexpr int32_t kVariableOpEqualsConstant = 26;
inline constexpr int32_t kVariableOpSet = 28;
inline constexpr int32_t kVariableOpCopy = 29;
inline constexpr int32_t kVariableOpAdd = 30;

}  // namespace graph_node_format
