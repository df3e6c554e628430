/*
 * Maps enumeration names to engine values by a linear search of one constant table, with no state
 * that changes. Value and Contains share the same exact, case-sensitive lookup.
 */
#include "render_target_enums.h"

#include <algorithm>
#include <iterator>

namespace {

struct SEnumRow {
    std::string_view name;
    int32_t value;
};

// The values are the engine's own enumerators and are passed on unchanged.
constexpr SEnumRow kRows[] = {
    {"ETC_REPEAT", 0},
    {"ETC_CLAMP_TO_EDGE", 2},
    {"ETC_UNKNOWN", 255},
    {"ETFT_NEAREST", 0},
    {"ETFT_LINEAR", 1},
    {"ETFT_UNKNOWN", 255},
    {"EPF_R8G8B8", 10},
    {"EPF_R8G8B8A8", 15},
    {"EPF_R5G6B5", 4},
    {"EPF_DEPTH24", 65},
    {"EPF_DEPTH16", 63},
    {"EPF_UNKNOWN", 72},
    {"ERTAT_RENDER_BUFFER", 0},
    {"ERTAT_TEXTURE", 1},
    {"ERTAT_UNKNOWN", 3},
    {"EAA_NONE", 0},
    {"EAA_2X", 1},
    {"EAA_4X", 2},
    {"EAA_4XR", 3},
    {"EAA_8X", 4},
    {"EAA_16X", 5},
    {"EAA_INHERITED", 6},
};

// Returns a pointer into the constant table, or null for an unknown name.
const SEnumRow* Find(std::string_view name) {
    const auto* row = std::find_if(std::begin(kRows), std::end(kRows),
                                   [&](const SEnumRow& r) { return r.name == name; });
    return row != std::end(kRows) ? row : nullptr;
}

}  // namespace

namespace RenderTargetEnumTable {

int32_t Value(std::string_view name) {
    const SEnumRow* row = Find(name);
    // 0 is also a real value, for example of ETC_REPEAT and EAA_NONE, so a caller that must tell
    // an unknown name from these asks Contains.
    return row != nullptr ? row->value : 0;
}

bool Contains(std::string_view name) {
    return Find(name) != nullptr;
}

}  // namespace RenderTargetEnumTable
