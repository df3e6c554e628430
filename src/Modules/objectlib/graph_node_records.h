// The node records of a behaviour graph: one class per node type 1 to 66.
// Every record starts with the header the graph runtime reads, then the
// common body applied on entry (clip, action, speed), then the extra values
// of its type. Code that holds a record tests its class to learn its type, so
// two types with the same fields are still two classes. The loaded graph owns
// its records; they never change after loading.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph_node_format.h"
#include "mem_stream.h"

// The header: what the graph runtime reads of every node.
class CGraphNodeData {
public:
    virtual ~CGraphNodeData() = default;

    // Reads the header fields. False when the stream ran out or a count is
    // impossible for the bytes left.
    bool ReadHeader(MemStream& stream);
    // Reads the whole record of the class (header, body, extras).
    virtual bool Read(MemStream& stream) { return ReadHeader(stream); }

    int32_t nodeType = 0;
    int32_t subGraphKind = 0;
    std::string subGraphFile;
    std::string label;
    std::string subGraphVariable;
    // Each transition: its condition program, then the target node (-1 none) last.
    std::vector<std::vector<int32_t>> transitions;
};

// The common body, and the record class of node type 1.
class CGraphNodeCommon : public CGraphNodeData {
public:
    bool Read(MemStream& stream) override;

    // The extra values of the node type (none here).
    virtual int32_t ExtraValueCount() const { return 0; }
    virtual int32_t ExtraValue(int32_t /*index*/) const { return 0; }
    virtual const std::string* ExtraText() const { return nullptr; }

    std::string animation;
    int32_t blendTimeMs = 0;
    int32_t forceRestart = 0;
    int32_t loop = 0;
    int32_t actionParam1 = 0;
    int32_t actionParam2 = 0;
    int32_t actionParam3 = 0;
    int32_t actionId = -1;
    float speed = -1.0f;
    std::string actionText;

protected:
    // Reads what follows the common body.
    virtual bool ReadExtra(MemStream& /*stream*/) { return true; }
};

template <int32_t kType>
class CGraphNodeType;

namespace graph_node_detail {
// Types 18 and 38 carry the fields of type 32 and derive from it.
template <int32_t kType>
struct BaseOf {
    using type = CGraphNodeCommon;
};
template <>
struct BaseOf<18> {
    using type = CGraphNodeType<32>;
};
template <>
struct BaseOf<38> {
    using type = CGraphNodeType<32>;
};
constexpr int32_t OwnValues(int32_t type) {
    return type == 18 || type == 38 ? 0 : graph_node_format::ExtraValueCount(type);
}
constexpr bool OwnText(int32_t type) {
    return type == 32;
}
}  // namespace graph_node_detail

// The record class of node type kType (2 to 66).
template <int32_t kType>
class CGraphNodeType : public graph_node_detail::BaseOf<kType>::type {
    using Base = typename graph_node_detail::BaseOf<kType>::type;
    static constexpr int32_t kOwnValues = graph_node_detail::OwnValues(kType);

public:
    int32_t ExtraValueCount() const override { return graph_node_format::ExtraValueCount(kType); }
    int32_t ExtraValue(int32_t index) const override {
        if constexpr (kOwnValues > 0) {
            return index >= 0 && index < kOwnValues ? values[index] : 0;
        } else {
            return Base::ExtraValue(index);
        }
    }
    const std::string* ExtraText() const override {
        if constexpr (graph_node_detail::OwnText(kType)) {
            return &text;
        } else {
            return Base::ExtraText();
        }
    }

    std::array<int32_t, kOwnValues> values{};
    // Only type 32 (and through it 18 and 38) reads it; empty elsewhere.
    std::string text;

protected:
    bool ReadExtra(MemStream& stream) override {
        if constexpr (kOwnValues == 0 && !graph_node_detail::OwnText(kType)) {
            return Base::ReadExtra(stream);
        } else {
            for (int32_t& value : values) {
                value = stream.ReadInt32();
            }
            if constexpr (graph_node_detail::OwnText(kType)) {
                stream.ReadLengthString(text);
            }
            return !stream.ReadFailed();
        }
    }
};

using CGraphNodeType2 = CGraphNodeType<2>;
using CGraphNodeType18 = CGraphNodeType<18>;
using CGraphNodeType21 = CGraphNodeType<21>;
using CGraphNodeType32 = CGraphNodeType<32>;
using CGraphNodeType38 = CGraphNodeType<38>;
using CGraphNodeType66 = CGraphNodeType<66>;

// The node factory: a new record of the class of `type`, read from the
// stream's position (the type word included). Null, with nothing read, for a
// type outside 1 to 66; null as well when the record runs past the data.
std::unique_ptr<CGraphNodeData> CreateGraphNodeRecord(int32_t type, MemStream& stream);
