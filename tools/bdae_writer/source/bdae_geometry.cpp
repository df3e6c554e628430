/*
 * Packs geometries into on-demand blocks and enters them in the geometry table. For each geometry,
 * writeGeometries checks the input, stores the vertex streams through writeVertexData, stores one
 * index block per group, and then builds a mesh-data block that refers to the other blocks by the
 * numbers the builder returned, so those must be added first. The positions inside the mesh data
 * are worked out before its first byte is written, so the layout arithmetic and the writing order
 * have to change together. The table comes last, once every geometry has passed.
 */
#include "kqtools/bdae_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kqtools {

namespace {

// Positions in the mesh data count from this size, so the fields from the first zeros to the
// bounding box must fill exactly 120 bytes.
constexpr uint32_t kMeshDataHeader = 120;
// The fields written per group must add up to this, or the material names no longer sit at the
// positions stored in symbolAt.
constexpr uint32_t kGroupSize = 88;

uint32_t align4(uint32_t value) {
    return (value + 3u) & ~3u;
}

uint32_t align8(uint32_t value) {
    return (value + 7u) & ~7u;
}

// Always returns false, so a check can report and leave in one statement. A null error drops the
// text.
bool geometryFail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

uint32_t componentSize(BdaeComponentType type) {
    switch (type) {
        case BdaeComponentType::Byte:
        case BdaeComponentType::UByte:
            return 1;
        case BdaeComponentType::Short:
        case BdaeComponentType::UShort:
            return 2;
        default:
            return 4;
    }
}

// The integer range of a quantised type.
void typeRange(BdaeComponentType type, double& lo, double& hi) {
    switch (type) {
        case BdaeComponentType::Byte:
            lo = -128.0, hi = 127.0;
            return;
        case BdaeComponentType::UByte:
            lo = 0.0, hi = 255.0;
            return;
        case BdaeComponentType::Short:
            lo = -32768.0, hi = 32767.0;
            return;
        case BdaeComponentType::UShort:
            lo = 0.0, hi = 65535.0;
            return;
        case BdaeComponentType::Int:
            lo = -2147483648.0, hi = 2147483647.0;
            return;
        // Float would land here too and get an integer range, so callers test for Float first.
        default:
            lo = 0.0, hi = 4294967295.0;
            return;
    }
}

// Positions and texture coordinates carry a dequantisation record; the other
// semantics are normalised by the driver.
bool takesRecord(uint32_t semantic) {
    return semantic == 0 || (semantic >= 4 && semantic <= 16);
}

// One stream as it will be stored.
struct SStoredStream {
    BdaeComponentType type = BdaeComponentType::Float;
    uint32_t stride = 0;
    uint32_t start = 0;
    bool hasRecord = false;
    // A stored number n reads back as n * scale + offset, one pair per component for the first
    // three. The defaults leave a component unchanged.
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
};

void putComponent(BdaeOnDemandBlock& block, BdaeComponentType type, double value) {
    if (type == BdaeComponentType::Float) {
        block.f32(static_cast<float>(value));
        return;
    }
    double lo = 0.0;
    double hi = 0.0;
    typeRange(type, lo, hi);
    // A value slightly outside the range, such as 255.7 in a UByte, rounds to 256 and is then held
    // at 255 instead of wrapping to 0.
    const double rounded = std::clamp(std::nearbyint(value), lo, hi);
    switch (componentSize(type)) {
        case 1:
            // The step through int64_t keeps negative values defined: casting a negative double
            // straight to an unsigned type is undefined, while -1 as int64_t becomes 0xFF here.
            block.u8(static_cast<uint8_t>(static_cast<int64_t>(rounded)));
            break;
        case 2:
            block.u16(static_cast<uint16_t>(static_cast<int64_t>(rounded)));
            break;
        default:
            block.u32(static_cast<uint32_t>(static_cast<int64_t>(rounded)));
            break;
    }
}

// Lays out the vertex-data block and fills `stored`.
BdaeOnDemandBlock writeVertexData(const BdaeGeometry& geometry, uint32_t vertexCount,
                                  bool quantized, std::vector<SStoredStream>& stored) {
    BdaeOnDemandBlock block;
    block.compressed = geometry.compressed;
    stored.assign(geometry.streams.size(), {});
    // Streams lie one after another, not interleaved: all vertices of one stream are written
    // before the next begins.
    for (size_t s = 0; s < geometry.streams.size(); ++s) {
        const BdaeVertexStream& stream = geometry.streams[s];
        SStoredStream& out = stored[s];
        out.type = quantized ? stream.quantizedType : BdaeComponentType::Float;
        // Three Short components take 6 bytes and get a stride of 8; the missing 2 bytes are
        // filled in after each vertex.
        out.stride = align4(stream.components * componentSize(out.type));
        block.align(4);
        out.start = static_cast<uint32_t>(block.size());
        double lo = 0.0;
        double hi = 0.0;
        const bool quantize = out.type != BdaeComponentType::Float;
        if (quantize) {
            typeRange(out.type, lo, hi);
        }
        out.hasRecord = quantize && takesRecord(stream.semantic);
        if (out.hasRecord) {
            // A fourth component is never fitted; it is stored further down without scale or
            // offset.
            for (uint32_t k = 0; k < 3 && k < stream.components; ++k) {
                float minimum = std::numeric_limits<float>::max();
                float maximum = std::numeric_limits<float>::lowest();
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    const float value = stream.values[v * stream.components + k];
                    minimum = std::min(minimum, value);
                    maximum = std::max(maximum, value);
                }
                // A constant component would give scale 0 and a division by zero below. With scale
                // 1 and the value as offset it is stored as 0 and reads back exactly.
                if (vertexCount == 0 || maximum <= minimum) {
                    out.scale[k] = 1.0f;
                    out.offset[k] = vertexCount == 0 ? 0.0f : minimum;
                } else {
                    // Maps minimum to lo and maximum to hi. A UByte component from 10 to 520 gets
                    // scale 510 / 255 = 2 and offset 10, so 520 is stored as 255. For a Short from
                    // 0 to 65535 the scale is 1 and the offset 32768, so 0 is stored as -32768.
                    out.scale[k] = static_cast<float>((double(maximum) - minimum) / (hi - lo));
                    out.offset[k] = static_cast<float>(minimum - lo * out.scale[k]);
                }
            }
        }
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const size_t begin = block.size();
            for (uint32_t k = 0; k < stream.components; ++k) {
                const double value = stream.values[v * stream.components + k];
                if (!quantize) {
                    putComponent(block, out.type, value);
                } else if (out.hasRecord && k < 3) {
                    putComponent(block, out.type, (value - out.offset[k]) / out.scale[k]);
                } else if (out.hasRecord) {
                    putComponent(block, out.type, value);
                } else {
                    // Normalised: the type's largest value stands for 1.
                    putComponent(block, out.type, value * hi);
                }
            }
            block.zeros(begin + out.stride - block.size());
        }
    }
    block.align(4);
    return block;
}

struct SGroupLayout {
    // Smallest and largest vertex index used; both stay 0 for a group without indices.
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t indexBlock = 0;
    std::vector<uint32_t> inputs;
    // Byte positions inside the mesh-data block of the input list and of the material name.
    uint32_t inputsAt = 0;
    uint32_t symbolAt = 0;
};

}  // namespace

// Returns false at the first geometry that breaks a rule. No table record has been bound by then,
// but blocks already handed to the builder are not withdrawn.
bool writeGeometries(BdaeSceneWriter& writer, const std::vector<BdaeGeometry>& geometries,
                     bool quantized, std::string* error) {
    BdaeBuilder& builder = writer.builder();
    std::vector<uint32_t> meshBlocks;
    for (const BdaeGeometry& geometry : geometries) {
        if (geometry.name.empty()) {
            return geometryFail(error, "a geometry has no name");
        }
        // hasRecord finds names that were bound before this loop; the count finds duplicates
        // within the list, whose records are bound only after the loop.
        if (writer.hasRecord(BdaeFamily::Geometry, geometry.name) ||
            std::count_if(geometries.begin(), geometries.end(), [&](const BdaeGeometry& other) {
                return other.name == geometry.name;
            }) > 1) {
            return geometryFail(error, "geometry \"" + geometry.name + "\" is written twice");
        }
        uint32_t vertexCount = 0;
        for (size_t s = 0; s < geometry.streams.size(); ++s) {
            const BdaeVertexStream& stream = geometry.streams[s];
            if (stream.components < 1 || stream.components > 4 ||
                stream.values.size() % stream.components != 0 || stream.semantic > 0x7F) {
                return geometryFail(error, "geometry \"" + geometry.name + "\": bad stream");
            }
            const auto count = static_cast<uint32_t>(stream.values.size() / stream.components);
            // The first stream sets the count and the others must match it, because one vertex
            // count serves all streams. Without streams it stays 0.
            if (s != 0 && count != vertexCount) {
                return geometryFail(error, "geometry \"" + geometry.name +
                                               "\": streams of different vertex counts");
            }
            vertexCount = count;
        }

        // Vertex data, then the groups' index data.
        std::vector<SStoredStream> stored;
        const uint32_t vertexBlock =
            builder.addOnDemandBlock(writeVertexData(geometry, vertexCount, quantized, stored));
        std::vector<SGroupLayout> groups(geometry.groups.size());
        for (size_t g = 0; g < geometry.groups.size(); ++g) {
            const BdaePrimitiveGroup& group = geometry.groups[g];
            SGroupLayout& layout = groups[g];
            if (group.primitive > 5) {
                return geometryFail(error, "geometry \"" + geometry.name + "\": bad primitive");
            }
            if (!group.indices.empty()) {
                layout.first = *std::min_element(group.indices.begin(), group.indices.end());
                layout.last = *std::max_element(group.indices.begin(), group.indices.end());
            }
            // An empty group is let through: its last is 0, which would fail this test in a
            // geometry without vertices.
            if (!group.indices.empty() && layout.last >= vertexCount) {
                return geometryFail(error,
                                    "geometry \"" + geometry.name + "\": index past the vertices");
            }
            for (uint32_t input : group.inputs) {
                if (input >= geometry.streams.size()) {
                    return geometryFail(error, "geometry \"" + geometry.name + "\": bad input");
                }
            }
            layout.inputs = group.inputs;
            if (layout.inputs.empty()) {
                for (uint32_t s = 0; s < geometry.streams.size(); ++s) {
                    layout.inputs.push_back(s);
                }
            }
            BdaeOnDemandBlock indices;
            indices.compressed = geometry.compressed;
            // Indices are stored relative to first, so the width depends on the span and not on
            // the highest index. First 100 and last 65634 span 65535 vertices and use 16 bits;
            // last 65635 makes 65536 and switches to 32.
            const bool wide = layout.last - layout.first + 1 >= 65536;
            for (uint32_t index : group.indices) {
                if (wide) {
                    indices.u32(index - layout.first);
                } else {
                    indices.u16(static_cast<uint16_t>(index - layout.first));
                }
            }
            indices.align(4);
            layout.indexBlock = builder.addOnDemandBlock(std::move(indices));
        }

        // Mesh data: header, the five stream tables, dequantisation
        // records, inputs, groups, material symbols.
        const auto streamCount = static_cast<uint32_t>(geometry.streams.size());
        const uint32_t tables = kMeshDataHeader;
        // Each table holds one u32 per stream. Example with three streams, two of them with
        // records, and one group with three inputs: tables at 120, records at 180, inputs at 228,
        // groups at 256 after rounding up 252, material name at 344.
        uint32_t at = tables + 5 * 4 * streamCount;
        const uint32_t records = at;
        for (const SStoredStream& s : stored) {
            at += s.hasRecord ? 24 : 0;
        }
        for (SGroupLayout& layout : groups) {
            layout.inputsAt = at;
            at += 8 * static_cast<uint32_t>(layout.inputs.size());
        }
        const uint32_t groupsAt = align8(at);
        at = groupsAt + kGroupSize * static_cast<uint32_t>(groups.size());
        for (size_t g = 0; g < groups.size(); ++g) {
            groups[g].symbolAt = at;
            // Counts the terminating zero and the padding that the writing loop adds: a name of
            // four letters takes 8 bytes.
            at += align4(static_cast<uint32_t>(geometry.groups[g].material.size()) + 1);
        }

        BdaeOnDemandBlock mesh;
        mesh.compressed = geometry.compressed;
        // Offsets count from the field itself, so rel reads the size before the field is appended.
        // The first one sits at byte 12 and points to 120, which stores 108. Moving a call changes
        // the number it writes.
        auto rel = [&mesh](uint32_t target) {
            mesh.u32(static_cast<uint32_t>(int64_t(target) - int64_t(mesh.size())));
        };
        mesh.zeros(12);
        rel(tables);  // strides
        mesh.zeros(4);
        rel(tables + 4 * streamCount);  // start offsets
        mesh.zeros(4);
        rel(tables + 8 * streamCount);  // component types
        mesh.zeros(4);
        rel(tables + 12 * streamCount);  // component counts
        mesh.zeros(4);
        rel(tables + 16 * streamCount);  // dequantisation records
        mesh.descriptor(vertexBlock);
        mesh.zeros(8);
        mesh.u32(static_cast<uint32_t>(groups.size()));
        rel(groupsAt);
        // Minimum in the first three places, maximum in the last three, taken from the source
        // values before quantisation and from the first position stream only.
        float box[6] = {0, 0, 0, 0, 0, 0};
        for (const BdaeVertexStream& stream : geometry.streams) {
            if (stream.semantic != 0) {
                continue;
            }
            for (uint32_t k = 0; k < 3; ++k) {
                box[k] = std::numeric_limits<float>::max();
                box[3 + k] = std::numeric_limits<float>::lowest();
            }
            for (uint32_t v = 0; v < vertexCount; ++v) {
                for (uint32_t k = 0; k < 3 && k < stream.components; ++k) {
                    const float value = stream.values[v * stream.components + k];
                    box[k] = std::min(box[k], value);
                    box[3 + k] = std::max(box[3 + k], value);
                }
            }
            // Without vertices the reversed limits would remain, so the box goes back to zero.
            if (vertexCount == 0) {
                std::fill(box, box + 6, 0.0f);
            }
            break;
        }
        for (float value : box) {
            mesh.f32(value);
        }
        for (const SStoredStream& s : stored) {
            mesh.u32(s.stride);
        }
        for (const SStoredStream& s : stored) {
            mesh.u32(s.start);
        }
        for (const SStoredStream& s : stored) {
            mesh.u32(static_cast<uint32_t>(s.type));
        }
        for (const BdaeVertexStream& stream : geometry.streams) {
            mesh.u32(stream.components);
        }
        // Walks through the records in the order the next loop writes them; a stream without one
        // gets 0 instead of an offset.
        uint32_t record = records;
        for (const SStoredStream& s : stored) {
            if (s.hasRecord) {
                rel(record);
                record += 24;
            } else {
                mesh.u32(0);
            }
        }
        for (const SStoredStream& s : stored) {
            if (!s.hasRecord) {
                continue;
            }
            for (float value : s.scale) {
                mesh.f32(value);
            }
            for (float value : s.offset) {
                mesh.f32(value);
            }
        }
        for (const SGroupLayout& layout : groups) {
            for (uint32_t input : layout.inputs) {
                const BdaeVertexStream& stream = geometry.streams[input];
                mesh.u32(stream.semantic);
                // The low bits hold the stream index and bit 7 marks it disabled: stream 2 becomes
                // 0x82 when disabled.
                mesh.u8(static_cast<uint8_t>(input | (stream.disabled ? 0x80u : 0u)));
                mesh.zeros(3);
            }
        }
        // Matches align8 in the layout above; without it the groups could start before groupsAt.
        mesh.align(8);
        for (size_t g = 0; g < groups.size(); ++g) {
            const BdaePrimitiveGroup& group = geometry.groups[g];
            const SGroupLayout& layout = groups[g];
            mesh.u32(group.primitive);
            mesh.zeros(4);
            mesh.pointer(layout.symbolAt);
            mesh.zeros(4);
            mesh.u32(static_cast<uint32_t>(layout.inputs.size()));
            rel(layout.inputsAt);
            // The stored indices are relative to first, so it has to be added to get the vertex
            // number again.
            mesh.u32(layout.first);
            mesh.u32(layout.last);
            mesh.u32(static_cast<uint32_t>(group.indices.size()));
            mesh.descriptor(layout.indexBlock);
            mesh.zeros(16);
        }
        for (const BdaePrimitiveGroup& group : geometry.groups) {
            mesh.bytes(group.material.c_str(), group.material.size() + 1);
            mesh.align(4);
        }
        mesh.align(8);
        meshBlocks.push_back(builder.addOnDemandBlock(std::move(mesh)));
    }

    if (geometries.empty()) {
        return true;
    }
    // The geometry table, then the mesh-data descriptors it names.
    builder.align(8);
    std::vector<BdaeBuilder::Label> descriptors;
    BdaeBuilder::Label first = BdaeBuilder::kNoLabel;
    for (const BdaeGeometry& geometry : geometries) {
        const BdaeBuilder::Label label = writer.bindRecord(BdaeFamily::Geometry, geometry.name);
        if (first == BdaeBuilder::kNoLabel) {
            first = label;
        }
        builder.stringPointer(geometry.name);
        builder.zeros(8);
        builder.u32(geometry.kind);
        descriptors.push_back(builder.newLabel());
        builder.rel32(descriptors.back());
    }
    // The descriptors wait for a second loop so that the table records stay next to each other.
    // meshBlocks and descriptors both follow the order of geometries.
    for (size_t i = 0; i < geometries.size(); ++i) {
        builder.align(8);
        builder.bind(descriptors[i]);
        builder.onDemandDescriptor(meshBlocks[i]);
    }
    writer.setTable(kBdaeRootGeometries, static_cast<uint32_t>(geometries.size()), first);
    return true;
}

}  // namespace kqtools
