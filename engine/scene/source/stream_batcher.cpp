/*
 * Copies the geometry of one drawable into the shared buffers of a batch, converting it on the
 * way. batchIndices turns a range of primitives into a plain triangle list, and batch rewrites the
 * vertices stream by stream, asking getTextureMatrix for the transform to bake into texture
 * coordinates. The two calls keep no common state, so the caller has to make them agree: source
 * vertex i lands at i - source.firstVertex + target.firstVertex, and the indices need the matching
 * offset. Ranges are checked against the buffers before anything is written to them.
 */
#include "vertix/core/stream_batcher.h"

#include <cstring>
#include <utility>

#include "vertix/core/transform_by_matrix.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/unpack_triangles.h"

namespace vertix::core {

using video::CVertexStreams;
using video::IBuffer;
using video::SVertexStream;

namespace {

// Serves the log messages only; an attribute outside the name table must not be used to index it.
const char* attributeName(uint32_t attribute) {
    return attribute < video::EVA_COUNT ? video::VertexAttributeNames[attribute] : "unknown";
}

// Triangles that one primitive of the type becomes.
uint32_t trianglesPerPrimitive(uint32_t primitiveType) {
    switch (primitiveType) {
        case video::EPT_TRIANGLE_STRIP:
        case video::EPT_TRIANGLE_FAN:
        case video::EPT_TRIANGLES:
            // In a strip or fan, each primitive after the first adds a single vertex, yet it still
            // unpacks to one full triangle.
            return 1;
        case video::EPT_QUAD_STRIP:
        case video::EPT_QUADS:
            return 2;
        default:
            // Other types, such as lines, hold no triangles, so batchIndices sizes their output at
            // 0 bytes.
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Indices

uint32_t CStreamBatcher::batchIndices(const video::CPrimitiveStream& source, uint32_t first,
                                      uint32_t end, const video::CPrimitiveStream& target,
                                      uint32_t targetFirstTriangle, int32_t vertexOffset) {
    // The result is the number of bytes written, with 0 for failure. The target's index type
    // decides the output width, independently of the width the source uses.
    const uint32_t targetType = target.getIndexType();
    if (targetType != video::EIT_16BIT && targetType != video::EIT_32BIT) {
        logf(ELL_ERROR, "Trying to batch object with not supported/corrupted index type: %d.",
             static_cast<int>(targetType));
        return 0;
    }
    // Three indices of 2 or 4 bytes each.
    const uint64_t triangleSize = targetType == video::EIT_16BIT ? 6 : 12;
    const uint32_t primitiveType = source.getPrimitiveType();
    // `end` is exclusive. A reversed range counts as empty instead of wrapping to a huge unsigned
    // number.
    const uint64_t primitives = end > first ? end - first : 0;
    // Quads become two triangles each, so the range is sized by what the
    // conversion really writes.
    const uint64_t outputBytes = primitives * trianglesPerPrimitive(primitiveType) * triangleSize;
    // The position in the target is counted in triangles, not in indices or source primitives:
    // triangle 10 of a 16-bit buffer starts at byte 60.
    const uint64_t outputOffset = targetFirstTriangle * triangleSize;

    IBuffer* output = target.getIndexBuffer();
    // The sum is made in 64 bits, so it cannot wrap. Passing this test is also what makes the
    // narrowing casts in the map call below lossless.
    if (output == nullptr || outputOffset + outputBytes > output->getSize()) {
        logf(ELL_ERROR,
             "Cannot batch %llu bytes of indices at byte %llu: the target index buffer holds %u.",
             static_cast<unsigned long long>(outputBytes),
             static_cast<unsigned long long>(outputOffset), output ? output->getSize() : 0u);
        return 0;
    }
    // Only the range to be written is mapped, so `out` already points at the first target triangle
    // and no offset is added later.
    void* out = output->map(video::EBMA_WRITE, static_cast<uint32_t>(outputOffset),
                            static_cast<uint32_t>(outputBytes), 0);
    // A null pointer is accepted for an empty range. Such a call goes on without writing and ends
    // with 0 bytes.
    if (out == nullptr && outputBytes != 0) {
        logf(ELL_ERROR, "Cannot map output buffer for primitive.");
        return 0;
    }

    const uint32_t stride = static_cast<uint32_t>(triangleSize);
    // A negative offset turns into a large unsigned value, and adding that still subtracts modulo
    // 2^32: -10 becomes 4294967286, and 30 plus it gives 20.
    const uint32_t base = static_cast<uint32_t>(vertexOffset);
    void* written = out;
    bool sourceFailed = false;
    if (IBuffer* input = source.getIndexBuffer()) {
        // The conversion reads the stream from its first index up to the
        // last primitive of the range.
        const uint32_t indexType = source.getIndexType();
        const uint64_t inputBytes =
            video::getIndexCount(primitiveType, end) * video::getIndexTypeSize(indexType);
        const void* indices = nullptr;
        // A range larger than the buffer leaves `indices` null and so ends in the same error
        // branch as a failed map.
        if (inputBytes <= input->getSize()) {
            indices = input->map(video::EBMA_READ, 0, static_cast<uint32_t>(inputBytes), 0);
        }
        if (indices == nullptr) {
            log("Cannot map input buffer for primitive.", ELL_ERROR);
            sourceFailed = true;
        } else {
            if (out != nullptr) {
                written = targetType == video::EIT_16BIT
                              ? static_cast<void*>(video::unpackTriangles(
                                    primitiveType, first, end, indexType, indices,
                                    static_cast<uint16_t*>(out), stride, base))
                              : static_cast<void*>(video::unpackTriangles(
                                    primitiveType, first, end, indexType, indices,
                                    static_cast<uint32_t*>(out), stride, base));
            }
            // The input is released here whether or not there was anything to write; the error
            // branch above has no mapping to release.
            input->unmap();
        }
    } else if (out != nullptr) {
        // Without an index buffer the vertices are taken in their natural order, so this overload
        // receives no source indices.
        written = targetType == video::EIT_16BIT
                      ? static_cast<void*>(video::unpackTriangles(
                            primitiveType, first, end, static_cast<uint16_t*>(out), stride, base))
                      : static_cast<void*>(video::unpackTriangles(
                            primitiveType, first, end, static_cast<uint32_t*>(out), stride, base));
    }

    // unpackTriangles returns the position after its last write, so the distance from `out` is the
    // number of bytes really produced.
    const uint32_t bytes =
        out ? static_cast<uint32_t>(static_cast<uint8_t*>(written) - static_cast<uint8_t*>(out))
            : 0u;
    // A source that could not be mapped has been reported already, so it does not cause this
    // second message.
    if (!sourceFailed && bytes == 0) {
        log("There was an error with triangles unpacking.", ELL_ERROR);
    }
    if (out != nullptr) {
        // This also runs after a source failure, since the output was mapped before the source was
        // looked at.
        output->unmap();
    }
    return sourceFailed ? 0 : bytes;
}

// ---------------------------------------------------------------------------
// Texture matrices

namespace {

// Reads a float2 or float3 value as three numbers; `z` stays as given for a
// float2.
bool readFloat3(const video::detail::IMaterialParameterReader& parameters, uint16_t id,
                uint8_t valueType, float& x, float& y, float& z) {
    // The value is fetched with the type the record declares. The outputs change only on success,
    // so the zeros that callers put in survive a failed read or another type.
    if (valueType == video::ESPVT_FLOAT2) {
        vector2d<float> v;
        if (!parameters.getParameter(id, 0, v)) {
            return false;
        }
        x = v.x;
        y = v.y;
        return true;
    }
    if (valueType == video::ESPVT_FLOAT3) {
        vector3d<float> v;
        if (!parameters.getParameter(id, 0, v)) {
            return false;
        }
        x = v.x;
        y = v.y;
        z = v.z;
        return true;
    }
    return false;
}

}  // namespace

// Combines the parameters that feed one pass input, in record order, into a single matrix for its
// coordinates. Unsupported records give up the whole result and return identity rather than a
// partly built matrix. `texture` is optional and receives the last texture found, or null.
CMatrix4<float> CStreamBatcher::getTextureMatrix(
    const video::detail::IMaterialParameterReader* material, const video::SRenderPass& pass,
    uint32_t componentCount, uint32_t input, boost::intrusive_ptr<video::ITexture>* texture) {
    // A default-constructed matrix serves as the identity here, as `identity` does in batch, so an
    // input without parameters leaves its coordinates unchanged.
    CMatrix4<float> accumulated;
    boost::intrusive_ptr<video::ITexture> lastTexture;
    bool textureScaleTaken = false;
    bool skipOffset = false;

    const video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer() : nullptr;
    const video::detail::IMaterialParameterReader* globals =
        renderer ? renderer->getGlobalParameters() : nullptr;

    uint32_t begin = 0;
    uint32_t end = 0;
    pass.getInputParameters(input, begin, end);
    for (uint32_t r = begin; r < end; ++r) {
        const video::SShaderParameterRecord& record = pass.parameters[r];
        // This test comes before the skip and lookup steps below, so a matrix of a wrong type ends
        // the call even if its parameter is not present in the material.
        if (record.semantic == video::ESPT_TEXTURE_MATRIX &&
            record.valueType != video::ESPVT_FLOAT3X3 &&
            record.valueType != video::ESPVT_FLOAT4X4) {
            logf(ELL_ERROR,
                 "Unsupported texture matrix: %d. Only matrix 3X3 and 4X4 are supported.",
                 static_cast<int>(record.valueType));
            if (texture) {
                texture->reset();
            }
            return CMatrix4<float>();
        }
        // An offset already folded into the scale before it is not applied twice.
        if (skipOffset) {
            skipOffset = false;
            continue;
        }
        const uint16_t id = pass.getParameterId(r);
        if (id == video::kInvalidParameterId) {
            continue;
        }
        // One bit of the id tells whether the value lives in the renderer's global parameters or
        // in the material. It has to be masked off before the id is used for a lookup.
        const video::detail::IMaterialParameterReader* parameters =
            (id & video::kGlobalParameterBit) ? globals : material;
        const uint16_t parameterId = static_cast<uint16_t>(id & ~video::kGlobalParameterBit);
        if (parameters == nullptr) {
            continue;
        }

        // Starts as identity for each record, so a record whose case sets nothing leaves the
        // accumulated transform as it was.
        CMatrix4<float> p;
        switch (record.semantic) {
            case video::ESPT_TEXTURE_MATRIX:
                if (record.valueType == video::ESPVT_FLOAT3X3) {
                    CMatrix3<float> m;
                    if (parameters->getParameter(parameterId, 0, m)) {
                        for (int row = 0; row < 3; ++row) {
                            for (int col = 0; col < 3; ++col) {
                                // The 3x3 matrix fills the upper left corner, which puts its third
                                // row in elements 8 and 9, where batch reads the offset of a
                                // two-component coordinate.
                                p(row, col) = m(row, col);
                            }
                        }
                    }
                } else {
                    parameters->getParameter(parameterId, 0, p);
                }
                break;
            case video::ESPT_TEXTURE: {
                boost::intrusive_ptr<video::ITexture> t;
                if (parameters->getParameter(parameterId, 0, t) && t) {
                    // Only the first texture contributes its scale and offset. Later ones merely
                    // replace lastTexture, so the scale and the returned texture can come from
                    // different records.
                    if (!textureScaleTaken) {
                        float scale[3];
                        float offset[2];
                        t->getTextureCoordinateScaleOffset(scale, offset);
                        p[0] = scale[0];
                        p[5] = scale[1];
                        p[8] = offset[0];
                        p[9] = offset[1];
                        textureScaleTaken = true;
                    }
                    lastTexture = std::move(t);
                }
                break;
            }
            case video::ESPT_TEXCOORD_SCALE_OFFSET: {
                vector4d<float> v;
                if (parameters->getParameter(parameterId, 0, v)) {
                    // x and y scale, z and w shift: (2, 2, 0.5, 0) maps u = 0.25 to 0.25 * 2 + 0.5
                    // = 1.0.
                    p[0] = v.x;
                    p[5] = v.y;
                    p[8] = v.z;
                    p[9] = v.w;
                }
                break;
            }
            case video::ESPT_TEXCOORD_SCALE:
            case video::ESPT_TEXCOORD_OFFSET: {
                if (componentCount != 2 && componentCount != 3) {
                    // For other component counts the record adds nothing. Leaving before the
                    // look-ahead below also means that a following offset is not marked as
                    // consumed.
                    break;
                }
                const bool isScale = record.semantic == video::ESPT_TEXCOORD_SCALE;
                // A float2 value has no third component: it counts as 0, for
                // a scale as for an offset.
                float x = 0.0f, y = 0.0f, z = 0.0f;
                if (readFloat3(*parameters, parameterId, record.valueType, x, y, z)) {
                    if (isScale) {
                        p[0] = x;
                        p[5] = y;
                        p[10] = z;
                    } else {
                        // Two-component coordinates find their offset in elements 8 and 9, while
                        // 12 to 14 are the matrix's ordinary translation and are filled for both
                        // counts.
                        if (componentCount == 2) {
                            p[8] = x;
                            p[9] = y;
                        }
                        p[12] = x;
                        p[13] = y;
                        p[14] = z;
                    }
                }
                // A scale followed by the offset of the same coordinate set
                // forms one transform.
                if (isScale && r + 1 < end &&
                    pass.parameters[r + 1].semantic == video::ESPT_TEXCOORD_OFFSET &&
                    pass.parameters[r + 1].texcoordId == record.texcoordId) {
                    // The flag is set before the offset is read, so an offset that cannot be read
                    // is still skipped and counts as zero. With scale 4 and offset 0.5, u = 0.25
                    // becomes 1.5.
                    skipOffset = true;
                    const uint16_t offsetId = pass.getParameterId(r + 1);
                    const video::detail::IMaterialParameterReader* offsetParameters =
                        (offsetId & video::kGlobalParameterBit) ? globals : material;
                    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
                    if (offsetId != video::kInvalidParameterId && offsetParameters &&
                        readFloat3(*offsetParameters,
                                   static_cast<uint16_t>(offsetId & ~video::kGlobalParameterBit),
                                   pass.parameters[r + 1].valueType, ox, oy, oz)) {
                        if (componentCount == 2) {
                            p[8] = ox;
                            p[9] = oy;
                        }
                        p[12] = ox;
                        p[13] = oy;
                        p[14] = oz;
                    }
                }
                break;
            }
            default:
                logf(ELL_ERROR, "Unsupported parameter type: %d.",
                     static_cast<int>(record.semantic));
                if (texture) {
                    texture->reset();
                }
                return CMatrix4<float>();
        }
        // The new transform is the first argument and the accumulated one the second. Matrix
        // products do not commute, so swapping them would change the result for inputs with
        // several records.
        accumulated = TransformByMatrix4x3(p, accumulated);
    }
    // batch passes null because it needs just the matrix.
    if (texture) {
        *texture = std::move(lastTexture);
    }
    return accumulated;
}

// ---------------------------------------------------------------------------
// Vertices

namespace {

// Entry in an attribute map for an attribute that has no stream.
constexpr uint8_t kAbsent = 255;

// The kind of conversion an attribute needs. It fixes the bytes written per vertex, the source
// types that can be read and the default for a drawable without the attribute.
enum class Rule { kPosition, kTexcoord, kDirection, kColor, kInstanceId, kNone };

Rule ruleFor(uint32_t attribute) {
    if (attribute == video::EVA_POSITION) {
        return Rule::kPosition;
    }
    // The range tests here and below rely on the numbering of the attribute enumeration:
    // reordering it would silently change the rule of an attribute.
    if (attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD13) {
        return Rule::kTexcoord;
    }
    if (attribute == video::EVA_NORMAL ||
        (attribute >= video::EVA_TANGENT0 && attribute < video::EVA_BINORMAL0 + 4)) {
        return Rule::kDirection;
    }
    if (attribute == video::EVA_COLOR0 || attribute == video::EVA_COLOR1) {
        return Rule::kColor;
    }
    if (attribute == video::EVA_INSTANCE_ID) {
        return Rule::kInstanceId;
    }
    return Rule::kNone;
}

// Bytes a rule writes per target element.
uint32_t outputSize(Rule rule) {
    // These are fixed layouts: three floats, two floats, a packed colour or one byte. The target
    // stream's declared type is not consulted, so a batch has to be laid out to match.
    switch (rule) {
        case Rule::kPosition:
        case Rule::kDirection:
            return 12;
        case Rule::kTexcoord:
            return 8;
        case Rule::kColor:
            return 4;
        case Rule::kInstanceId:
            return 1;
        case Rule::kNone:
            break;
    }
    return 0;
}

// Bytes a rule reads per source element of the value type; 0 when the rule
// does not read that type (nothing is written then).
uint32_t inputSize(Rule rule, uint32_t type) {
    // Shorts take half the space of floats, so a position is 3 * 2 = 6 bytes. Colours and instance
    // ids are copied as raw bytes, which is why their type is not looked at.
    switch (rule) {
        case Rule::kPosition:
            return type == video::EVVT_FLOAT ? 12 : type == video::EVVT_SHORT ? 6 : 0;
        case Rule::kTexcoord:
            return type == video::EVVT_FLOAT ? 8 : type == video::EVVT_SHORT ? 4 : 0;
        case Rule::kDirection:
            return type == video::EVVT_FLOAT   ? 12
                   : type == video::EVVT_SHORT ? 6
                   : type == video::EVVT_BYTE  ? 3
                                               : 0;
        case Rule::kColor:
            return 4;
        case Rule::kInstanceId:
            return 1;
        case Rule::kNone:
            break;
    }
    return 0;
}

// True when `count` elements of `size` bytes, `stride` apart from element
// `first` of the stream, lie inside the buffer.
bool fitsBuffer(const SVertexStream& stream, uint64_t first, uint64_t count, uint32_t size) {
    // With a count of 0, the `first + count - 1` below could wrap below zero.
    if (count == 0) {
        return true;
    }
    // Measures to the end of the last element, so no padding is required after it. Offset 8,
    // stride 20, 24 elements from 0 and size 12 give 8 + 23 * 20 + 12 = 480 bytes.
    const uint64_t last = stream.offset + (first + count - 1) * stream.stride + size;
    return last <= stream.buffer->getSize();
}

// Integer values are divided by `range`, so that the end of the range is
// exactly 1.0.
void readFloats(const uint8_t* element, uint32_t type, float* out, int n, float range) {
    for (int i = 0; i < n; ++i) {
        if (type == video::EVVT_FLOAT) {
            // Copied bytewise because an offset or stride need not keep the element aligned for a
            // float; the short below is read the same way.
            std::memcpy(&out[i], element + 4 * i, 4);
        } else if (type == video::EVVT_SHORT) {
            int16_t value;
            std::memcpy(&value, element + 2 * i, 2);
            out[i] = static_cast<float>(value) / range;
        } else {
            // The cast to a signed byte matters: 0xFF has to read as -1 and not as 255.
            out[i] = static_cast<float>(static_cast<int8_t>(element[i])) / range;
        }
    }
}

void writeFloats(uint8_t* element, const float* values, int n) {
    std::memcpy(element, values, static_cast<size_t>(n) * 4);
}

// The buffers of one call, each mapped at most once per access however many
// streams share it, all unmapped at the end (after an error too).
class Mappings {
public:
    // Running in the destructor lets batch return from any point without unmapping by hand.
    ~Mappings() {
        for (uint32_t i = 0; i < count_; ++i) {
            entries_[i].buffer->unmap();
        }
    }

    // The whole buffer mapped with `access`; null when it cannot be mapped.
    uint8_t* map(IBuffer* buffer, video::E_BUFFER_MAP_ACCESS access) {
        // Buffer and access together form the key, so a buffer that is both read and written takes
        // two entries.
        for (uint32_t i = 0; i < count_; ++i) {
            if (entries_[i].buffer == buffer && entries_[i].access == access) {
                return entries_[i].pointer;
            }
        }
        if (count_ == kCapacity) {
            return nullptr;
        }
        void* pointer = buffer->map(access, 0, buffer->getSize(), 0);
        // A failed map is not recorded, so the destructor unmaps nothing that was never mapped.
        if (pointer == nullptr) {
            return nullptr;
        }
        entries_[count_++] = {buffer, access, static_cast<uint8_t*>(pointer)};
        return static_cast<uint8_t*>(pointer);
    }

private:
    struct Entry {
        // A plain pointer that keeps nothing alive: the streams have to hold their buffers until
        // the Mappings object is gone.
        IBuffer* buffer;
        video::E_BUFFER_MAP_ACCESS access;
        uint8_t* pointer;
    };
    // Every source and every target stream once.
    static constexpr uint32_t kCapacity = 2 * video::EVA_COUNT;
    Entry entries_[kCapacity] = {};
    uint32_t count_ = 0;
};

// Folds dequantisation (p · scale + offset) into the position transform.
CMatrix4<float> foldDequantization(const CMatrix4<float>& m, const float* table) {
    // The table starts with three scales followed by three offsets. Folding them in saves a
    // separate step per vertex: with scale 0.01, offset 5 and an identity matrix, a stored 300
    // comes out as 8.
    CMatrix4<float> folded = m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            folded(row, col) = table[row] * m(row, col);
        }
    }
    // The offset is sent through the matrix and added to its translation, because dequantisation
    // happens before the transform. Column 3 of this row keeps the value it had in m.
    for (int col = 0; col < 3; ++col) {
        folded(3, col) =
            table[3] * m(0, col) + table[4] * m(1, col) + table[5] * m(2, col) + m(3, col);
    }
    return folded;
}

}  // namespace

// Writes the drawable's vertices into the batch at target.firstVertex, for the inputs its own pass
// reads. A false result does not undo anything: streams handled before the failing one have
// already been written.
bool CStreamBatcher::batch(const SBatchSource& source, const SBatchTarget& target,
                           const scene::ISceneNode* node, bool transformPositions,
                           bool transformDirections, bool applyTextureMatrices) {
    if (source.attributeMap == nullptr || source.streams == nullptr ||
        target.attributeMap == nullptr || target.streams == nullptr) {
        log("Cannot batch a drawable without vertex streams.", ELL_ERROR);
        return false;
    }
    const video::CMaterialRenderer* renderer =
        source.material ? source.material->getMaterialRenderer() : nullptr;
    // Only the technique's first pass is used, so its inputs decide which attributes are
    // processed. A non-null pass also proves that the material and renderer exist, which later
    // steps rely on.
    const video::SRenderPass* pass = renderer ? renderer->getPass(source.technique, 0) : nullptr;
    if (pass == nullptr) {
        logf(ELL_ERROR, "Cannot batch a drawable whose material has no technique %d.",
             static_cast<int>(source.technique));
        return false;
    }
    // Has to be tested before the cast to uint64_t below, where -1 would turn into an enormous
    // position.
    if (target.firstVertex < 0) {
        logf(ELL_ERROR, "Cannot batch vertices at negative position %d.",
             static_cast<int>(target.firstVertex));
        return false;
    }

    const CVertexStreams& in = *source.streams;
    CVertexStreams& out = *target.streams;
    const uint64_t vertexCount =
        source.endVertex > source.firstVertex ? source.endVertex - source.firstVertex : 0;
    const uint64_t sourceFirst = source.firstVertex;
    const uint64_t targetFirst = static_cast<uint64_t>(target.firstVertex);

    // The two references below may bind to this object, so it has to live as long as they do.
    const CMatrix4<float> identity;
    const CMatrix4<float>* nodeMatrix = node ? &node->getAbsoluteMatrix() : nullptr;
    // An explicit transform wins over both flags. Otherwise the node's matrix is used if the flag
    // asks for it and a node is given, and identity in the remaining cases.
    const CMatrix4<float>& positionMatrix = source.explicitTransform ? *source.explicitTransform
                                            : (transformPositions && nodeMatrix) ? *nodeMatrix
                                                                                 : identity;
    const CMatrix4<float>& directionMatrix = source.explicitTransform ? *source.explicitTransform
                                             : (transformDirections && nodeMatrix) ? *nodeMatrix
                                                                                   : identity;

    bool colorLooked = false;
    uint32_t diffuseColor = 0xFFFFFFFFu;
    // Buffers stay mapped until the function returns, so interleaved streams in one buffer share a
    // single mapping.
    Mappings maps;

    for (uint32_t inputIndex = 0; inputIndex < pass->inputs.size(); ++inputIndex) {
        const uint32_t attribute = pass->inputs[inputIndex].attribute;
        if (attribute >= video::EVA_COUNT) {
            continue;
        }
        const uint8_t t = target.attributeMap[attribute];
        const uint8_t s = source.attributeMap[attribute];
        // The batch has no stream for this attribute, so the drawable's data for it is dropped
        // without an error.
        if (t == kAbsent || t >= out.getStreamCount()) {
            continue;
        }
        SVertexStream& targetStream = out.getStream(t);
        // Shifting a 32-bit value by 32 or more is undefined, so such attributes get an empty mask
        // and are skipped by the next test.
        const uint32_t targetBit = targetStream.attribute < 32 ? 1u << targetStream.attribute : 0u;
        if ((target.updateMask & targetBit) == 0 || (out.getAttributeMask() & targetBit) == 0) {
            continue;
        }
        const Rule rule = ruleFor(attribute);
        const char* name = attributeName(attribute);
        const char* targetName = attributeName(targetStream.attribute);

        // A source stream that is declared but has no buffer is treated like a missing one, and
        // the batch gets a default value.
        const bool fromInput =
            s != kAbsent && s < in.getStreamCount() && in.getStream(s).buffer != nullptr;
        if (fromInput) {
            const SVertexStream& sourceStream = in.getStream(s);
            if (targetStream.buffer == nullptr) {
                logf(ELL_ERROR, "[input] There is no output buffer for stream %s (remapped to %s).",
                     name, targetName);
                return false;
            }
            if (rule == Rule::kNone) {
                logf(ELL_ERROR, "[input] No rule to batch stream %s.", name);
                return false;
            }
            const uint32_t readSize = inputSize(rule, sourceStream.type);
            if (readSize == 0 || vertexCount == 0) {
                continue;  // a value type the rule does not read: nothing written
            }
            // Both range checks come before the pointers are advanced, so the loops below stay
            // inside the mapped memory.
            if (!fitsBuffer(targetStream, targetFirst, vertexCount, outputSize(rule))) {
                logf(ELL_ERROR, "[input] The batch is too small for stream %s (remapped to %s).",
                     name, targetName);
                return false;
            }
            if (!fitsBuffer(sourceStream, sourceFirst, vertexCount, readSize)) {
                logf(ELL_ERROR,
                     "[input] The vertex range lies outside the buffer of stream %s "
                     "(remapped to %s).",
                     name, attributeName(sourceStream.attribute));
                return false;
            }
            uint8_t* dst = maps.map(targetStream.buffer.get(), video::EBMA_WRITE);
            if (dst == nullptr) {
                logf(ELL_ERROR,
                     "[input] Cannot map output buffer for batching stream %s (remapped to %s).",
                     name, targetName);
                return false;
            }
            const uint8_t* src = maps.map(sourceStream.buffer.get(), video::EBMA_READ);
            if (src == nullptr) {
                logf(ELL_ERROR,
                     "[input] Cannot map input buffer for batching stream %s (remapped to %s).",
                     name, attributeName(sourceStream.attribute));
                return false;
            }
            // The mapping covers the whole buffer, so the stream offset and the first vertex are
            // added here.
            dst += targetStream.offset + targetFirst * targetStream.stride;
            src += sourceStream.offset + sourceFirst * sourceStream.stride;
            const uint32_t type = sourceStream.type;

            switch (rule) {
                case Rule::kPosition: {
                    // Quantised positions are read as raw numbers, with a divisor of 1, because
                    // the folded matrix already carries their scale and offset.
                    const CMatrix4<float> m =
                        (in.getFlags() & CVertexStreams::kQuantizedPosition)
                            ? foldDequantization(positionMatrix, in.getDequantization())
                            : positionMatrix;
                    for (uint64_t v = 0; v < vertexCount; ++v) {
                        float p[3];
                        readFloats(src, type, p, 3, 1.0f);
                        // Vectors are rows multiplied from the left, with the translation in 12 to
                        // 14: a translation of (10, 0, 0) moves (1, 2, 3) to (11, 2, 3).
                        const float r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                                            p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                                            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
                        writeFloats(dst, r, 3);
                        src += sourceStream.stride;
                        dst += targetStream.stride;
                    }
                    break;
                }
                case Rule::kTexcoord: {
                    CMatrix4<float> m;
                    if (applyTextureMatrices) {
                        // Looked up per input, since several texture coordinate inputs of one pass
                        // can have different transforms.
                        m = getTextureMatrix(source.material, *pass, targetStream.count, inputIndex,
                                             nullptr);
                    }
                    // The stream's own set decides whether it is quantised.
                    const uint32_t set = sourceStream.attribute - 1u;
                    if (sourceStream.attribute >= video::EVA_TEXCOORD0 &&
                        sourceStream.attribute <= video::EVA_TEXCOORD13 &&
                        set < in.getTexcoordSetCount() &&
                        (in.getFlags() & CVertexStreams::quantizedTexcoordFlag(set))) {
                        // Six floats for the position come first, then six per set. Set 1
                        // therefore starts at float 12, with its scales at 12 and 13 and its
                        // offsets at 15 and 16.
                        const float* entry = in.getDequantization() + 6 + 6 * set;
                        CMatrix4<float> dequantize;
                        dequantize[0] = entry[0];
                        dequantize[5] = entry[1];
                        dequantize[8] = entry[3];
                        dequantize[9] = entry[4];
                        // Dequantisation takes the second place here, as the accumulated transform
                        // does in getTextureMatrix; the texture matrix expects coordinates that
                        // are already unpacked.
                        m = TransformByMatrix4x3(m, dequantize);
                    }
                    for (uint64_t v = 0; v < vertexCount; ++v) {
                        float uv[2];
                        readFloats(src, type, uv, 2, 1.0f);
                        const float r[2] = {m[8] + m[0] * uv[0] + m[4] * uv[1],
                                            m[9] + m[1] * uv[0] + m[5] * uv[1]};
                        writeFloats(dst, r, 2);
                        src += sourceStream.stride;
                        dst += targetStream.stride;
                    }
                    break;
                }
                case Rule::kDirection: {
                    // Maps the largest stored integer to 1.0, so a short normal (0, 32767, 0) is
                    // read as (0, 1, 0).
                    const float range = type == video::EVVT_SHORT  ? 32767.0f
                                        : type == video::EVVT_BYTE ? 127.0f
                                                                   : 1.0f;
                    const CMatrix4<float>& m = directionMatrix;
                    for (uint64_t v = 0; v < vertexCount; ++v) {
                        float d[3];
                        readFloats(src, type, d, 3, range);
                        // Directions ignore the translation in 12 to 14. They keep the length the
                        // matrix gives them, as no normalisation follows.
                        const float r[3] = {d[0] * m[0] + d[1] * m[4] + d[2] * m[8],
                                            d[0] * m[1] + d[1] * m[5] + d[2] * m[9],
                                            d[0] * m[2] + d[1] * m[6] + d[2] * m[10]};
                        writeFloats(dst, r, 3);
                        src += sourceStream.stride;
                        dst += targetStream.stride;
                    }
                    break;
                }
                case Rule::kColor:
                case Rule::kInstanceId: {
                    const uint32_t size = rule == Rule::kColor ? 4 : 1;
                    for (uint64_t v = 0; v < vertexCount; ++v) {
                        // memmove permits overlap, which can occur when source and target streams
                        // lie in the same buffer.
                        std::memmove(dst, src, size);
                        src += sourceStream.stride;
                        dst += targetStream.stride;
                    }
                    break;
                }
                case Rule::kNone:
                    break;
            }
            continue;
        }

        // The drawable lacks the attribute: the batch gets its default.
        if (targetStream.buffer == nullptr) {
            // Unlike the branch above, a missing target buffer is no error here, because no data
            // of the drawable is lost.
            continue;
        }
        if (rule == Rule::kNone) {
            logf(ELL_ERROR, "[constant] No rule to batch stream %s.", name);
            return false;
        }
        // There is no sensible default for a position, so the target's bytes stay as they are.
        if (rule == Rule::kPosition || vertexCount == 0) {
            continue;
        }
        if (!fitsBuffer(targetStream, targetFirst, vertexCount, outputSize(rule))) {
            logf(ELL_ERROR, "[constant] The batch is too small for stream %s (remapped to %s).",
                 name, targetName);
            return false;
        }
        uint8_t* dst = maps.map(targetStream.buffer.get(), video::EBMA_WRITE);
        if (dst == nullptr) {
            logf(ELL_ERROR,
                 "[constant] Cannot map output buffer for batching stream %s (remapped to %s).",
                 name, targetName);
            return false;
        }
        dst += targetStream.offset + targetFirst * targetStream.stride;

        // Twelve bytes are enough for the largest output, a direction of three floats.
        uint8_t value[12];
        uint32_t size = outputSize(rule);
        switch (rule) {
            case Rule::kTexcoord: {
                const float zero[2] = {0.0f, 0.0f};
                std::memcpy(value, zero, 8);
                break;
            }
            case Rule::kDirection: {
                // The default is written as it stands and is not turned by directionMatrix.
                const float up[3] = {0.0f, 1.0f, 0.0f};
                std::memcpy(value, up, 12);
                break;
            }
            case Rule::kColor:
                // The material is asked at most once per call, so both colour attributes get the
                // same value. Without a readable diffuse colour, it stays opaque white.
                if (!colorLooked) {
                    colorLooked = true;
                    const uint16_t id = renderer->findParameterByKind(video::ESPT_DIFFUSE_COLOR, 0);
                    video::SColor color;
                    if (id != video::kInvalidParameterId &&
                        source.material->getParameter(id, 0, color)) {
                        diffuseColor = color.color;
                    }
                }
                std::memcpy(value, &diffuseColor, 4);
                break;
            case Rule::kInstanceId:
                // The instance id given by the caller is used only here; a drawable with its own
                // id stream has those ids copied instead.
                value[0] = source.instanceId;
                break;
            default:
                // The rules that end up here have already left the loop above; size 0 makes the
                // copy below write nothing.
                size = 0;
                break;
        }
        for (uint64_t v = 0; v < vertexCount; ++v) {
            // Copies just the attribute's own bytes and then steps a full stride, so neighbouring
            // attributes in an interleaved buffer are left alone.
            std::memcpy(dst, value, size);
            dst += targetStream.stride;
        }
    }
    return true;
}

}  // namespace vertix::core
