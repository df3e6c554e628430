/*
 * Holds the common state of a shader, namely its vertex attributes, the parameter records of two
 * stages and a packed flag word, and moves it to and from an attribute tree. The constructor fills
 * the flag word from the alpha test and the feedback outputs, and updateFlags later derives the
 * skinning and irradiance bits from the attribute mask and the vertex parameters. The writer and
 * the reader must agree on group names and nesting. Reading only edits attributes and records that
 * already exist; it creates none, and part of what is written is not read back.
 */
#include "vertix/video/shader.h"

#include "vertix/io/attributes.h"

namespace vertix::video {

namespace {

// Written in place of a value outside its enumeration, so that no index runs past a name table.
constexpr int32_t kEnumNone = -1;

// The enumeration readers and writers walk a name table up to its null entry.
const char* const* semanticNames() {
    // Built once, on the first call, and static so that the returned pointer stays valid. The
    // table has one entry more than there are names, and the zero initialisation leaves that last
    // one null as the end mark.
    static const auto names = [] {
        struct STable {
            const char* names[EVA_COUNT + 1];
        } table{};
        for (uint32_t i = 0; i < EVA_COUNT; ++i) {
            table.names[i] = VertexAttributeNames[i];
        }
        return table;
    }();
    return names.names;
}

// The name is the group's key, so a record without one is skipped here and in the reader alike.
// "Instanciable" and "Inactive" repeat single bits of "Flags" in readable form.
void writeParameterRecords(io::IAttributes* out, const SShaderParameter* records, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const SShaderParameter& p = records[i];
        if (!p.name) {
            continue;
        }
        out->beginGroup(p.name.c_str());
        out->addEnum("Type", p.type < ESPT_COUNT ? int32_t(p.type) : kEnumNone,
                     ShaderParameterTypeNames, false);
        out->addEnum("ValueType", p.valueType < ESPVT_COUNT ? int32_t(p.valueType) : kEnumNone,
                     ShaderParameterValueTypeNames, false);
        out->addInt("Flags", p.flags, false);
        out->addInt("SubID", p.subId, false);
        out->addInt("Extra", p.extra, false);
        out->addInt("ArraySize", p.arraySize, false);
        out->addInt("Index", static_cast<int32_t>(p.index), false);
        out->addBool("Instanciable", (p.flags & SShaderParameter::kPerInstance) != 0, false);
        out->addBool("Inactive", (p.flags & SShaderParameter::kInactive) != 0, false);
        out->endGroup();
    }
}

// Reads the group of each existing record that has a name. A value missing
// from the tree leaves the record's field unchanged.
void readParameterRecords(io::IAttributes* in, SShaderParameter* records, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        SShaderParameter& p = records[i];
        if (!p.name) {
            continue;
        }
        in->beginGroup(p.name.c_str());
        // A negative index means no usable name was found, including one written as kEnumNone, and
        // the old type stays. Of the values written for a record, just the type, SubID and Extra
        // are taken back.
        int32_t type = in->getEnumIndex("Type", ShaderParameterTypeNames);
        if (type >= 0) {
            p.type = static_cast<uint8_t>(type);
        }
        if (in->hasAttribute("SubID")) {
            // The cast keeps the low 8 bits, so 300 would be stored as 44.
            p.subId = static_cast<uint8_t>(in->getInt("SubID"));
        }
        if (in->hasAttribute("Extra")) {
            p.extra = static_cast<uint16_t>(in->getInt("Extra"));
        }
        in->endGroup();
    }
}

}  // namespace

// Takes over the contents of both string arrays and leaves the caller's arrays empty. A null name
// becomes an empty string. func counts only with alphaTest set; otherwise the compare function is
// ECF_ALWAYS and neither the discard nor the alpha test bit is set.
IShader::IShader(uint16_t id, const char* name, IVideoDriver* driver, bool alphaTest, uint8_t func,
                 bool interleaved, core::SConstStringArray& outputNames,
                 core::SConstStringArray& outputSemantics)
    : driver_(driver),
      name_(name ? name : ""),
      outputNames_(std::move(outputNames)),
      outputSemantics_(std::move(outputSemantics)),
      id_(id) {
    outputNames = core::SConstStringArray();
    outputSemantics = core::SConstStringArray();
    flags_ = alphaTest
                 ? static_cast<uint16_t>((func & kAlphaFuncMask) | kHasDiscard | kHasAlphaTest)
                 : static_cast<uint16_t>(ECF_ALWAYS);
    uint32_t outputs = outputNames_.size();
    // A single output counts as interleaved whatever the caller asked for.
    if (outputs != 0 && (interleaved || outputs == 1)) {
        flags_ |= kInterleavedOutput;
    }
}

IShader::~IShader() = default;

// Reads the attribute mask and the vertex stage's records, so it has to run after both are set.
// Skinning needs a bone matrix parameter and at least one of the two skin attributes; a skinned
// shader never keeps kNoIrradiance, whatever its parameters are.
void IShader::updateFlags() {
    const SShaderStageParameters& vertex = stages_[0];
    uint32_t skinBits = (1u << EVA_SKIN_WEIGHTS) | (1u << EVA_SKIN_INDICES);
    if ((vertexAttributeMask_ & skinBits) != 0 &&
        getParameterIndexByType(ESPT_BONE_MATRICES, 0) != kNotFound) {
        flags_ = static_cast<uint16_t>((flags_ | kSkinned) & ~kNoIrradiance);
        return;
    }
    flags_ &= static_cast<uint16_t>(~kSkinned);
    bool irradiance = false;
    for (uint16_t i = 0; i < vertex.count && !irradiance; ++i) {
        uint8_t type = vertex.records[i].type;
        // A range test, so it depends on the irradiance and GI types staying together in the
        // enumeration. A new type placed between the two ends would count as irradiance too.
        irradiance = type >= ESPT_IRRADIANCE_CAR && type <= ESPT_GI_HOTSPOT_COLOR;
    }
    if (irradiance) {
        flags_ &= static_cast<uint16_t>(~kNoIrradiance);
    } else {
        flags_ |= kNoIrradiance;
    }
}

// Searches the stage's main records from start onward and leaves the extra records out. Just the
// lowest bit of stage is used, so 2 means stage 0. A start at or past the count gives kNotFound.
uint16_t IShader::getParameterIndex(const char* name, uint32_t stage, uint16_t start) const {
    // Looked up without interning: a name nobody interned names no parameter.
    core::SConstString key = core::SConstString::find(name);
    if (!key) {
        return kNotFound;
    }
    const SShaderStageParameters& s = stages_[stage & 1];
    for (uint16_t i = start; i < s.count; ++i) {
        if (s.records[i].name == key) {
            return i;
        }
    }
    return kNotFound;
}

// To visit every match, call again with start one past the last hit. If records 1 and 2 share a
// type, start 0 gives 1, start 2 gives 2 and start 3 gives kNotFound.
uint16_t IShader::getParameterIndexByType(uint8_t type, uint32_t stage, uint16_t start) const {
    const SShaderStageParameters& s = stages_[stage & 1];
    for (uint16_t i = start; i < s.count; ++i) {
        if (s.records[i].type == type) {
            return i;
        }
    }
    return kNotFound;
}

// Every beginGroup needs its endGroup on the same path, or later values would land in the wrong
// group. The early return for a shader without outputs comes after all earlier groups are closed.
void IShader::serializeAttributes(io::IAttributes* out) const {
    out->addString("Name", name_.c_str(), false);
    out->addInt("ShaderId", id_, false);
    out->beginGroup("Vertex Attributes");
    for (uint8_t i = 0; i < vertexAttributeCount_; ++i) {
        const SShaderVertexAttribute& a = vertexAttributes_[i];
        out->beginGroup(a.name ? a.name.c_str() : "");
        out->addEnum("Type", a.semantic < EVA_COUNT ? int32_t(a.semantic) : kEnumNone,
                     semanticNames(), false);
        out->addEnum("ValueType", a.valueType < EVVT_COUNT ? int32_t(a.valueType) : kEnumNone,
                     ShaderAttributeValueTypeNames, false);
        out->addInt("ArraySize", a.arraySize, false);
        out->addInt("Index", a.index, false);
        out->addInt("ParameterLink", a.parameterLink, false);
        out->endGroup();
    }
    out->endGroup();
    // Passes through a signed integer, so a mask with bit 31 set is written as a negative number;
    // the reader's cast back restores the same bits.
    out->addInt("VertexAttributeMask", static_cast<int32_t>(vertexAttributeMask_), false);
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const SShaderStageParameters& s = stages_[stage];
        out->beginGroup(stage == 0 ? "Stage 0" : "Stage 1");
        out->addInt("ParameterCount", s.count, false);
        out->beginGroup("Parameters");
        writeParameterRecords(out, s.records, s.count);
        out->endGroup();
        if (s.extraCount != 0) {
            out->addInt("ExtraParameterCount", s.extraCount, false);
            out->beginGroup("Extra Parameters");
            writeParameterRecords(out, s.extraRecords, s.extraCount);
            out->endGroup();
        }
        out->endGroup();
    }
    out->addBool("HasDiscard", (flags_ & kHasDiscard) != 0, false);
    out->addBool("HasAlphaTest", (flags_ & kHasAlphaTest) != 0, false);
    out->addEnum("AlphaFunc", getAlphaFunc(), CompareFuncNames, false);
    out->addBool("IsLinked", (flags_ & kLinked) != 0, false);
    out->addBool("IsUsed", (flags_ & kUsed) != 0, false);
    uint32_t outputs = outputNames_.size();
    if (outputs == 0) {
        return;
    }
    out->beginGroup("TransformFeedback");
    out->addBool("InterleavedTransformFeedbackOutput", (flags_ & kInterleavedOutput) != 0, false);
    for (uint32_t i = 0; i < outputs; ++i) {
        const char* outputName = outputNames_[i].c_str();
        out->beginGroup(outputName ? outputName : "");
        // The semantics and types may be shorter than the list of names; an output without an
        // entry gets an empty semantic or kEnumNone.
        const char* semantic = i < outputSemantics_.size() ? outputSemantics_[i].c_str() : nullptr;
        out->addString("Semantic", semantic ? semantic : "", false);
        int32_t type = i < outputTypes_.size() && outputTypes_[i] < ETFOT_COUNT
                           ? int32_t(outputTypes_[i])
                           : kEnumNone;
        out->addEnum("Type", type, TransformFeedbackOutputTypeNames, false);
        out->endGroup();
    }
    out->endGroup();
}

// Applies a tree on top of the present state: a missing value or unknown enumeration name keeps
// what is there. Attributes are matched by name, and their number does not change.
void IShader::deserializeAttributes(io::IAttributes* in) {
    if (in->hasAttribute("Name")) {
        name_ = in->getString("Name");
    }
    in->beginGroup("Vertex Attributes");
    uint32_t mask = 0;
    for (uint8_t i = 0; i < vertexAttributeCount_; ++i) {
        SShaderVertexAttribute& a = vertexAttributes_[i];
        in->beginGroup(a.name ? a.name.c_str() : "");
        int32_t semantic = in->getEnumIndex("Type", semanticNames());
        if (semantic >= 0) {
            a.semantic = static_cast<uint8_t>(semantic);
        }
        int32_t valueType = in->getEnumIndex("ValueType", ShaderAttributeValueTypeNames);
        if (valueType >= 0) {
            a.valueType = static_cast<uint8_t>(valueType);
        }
        if (in->hasAttribute("ArraySize")) {
            a.arraySize = static_cast<uint8_t>(in->getInt("ArraySize"));
        }
        if (in->hasAttribute("Index")) {
            a.index = static_cast<uint16_t>(in->getInt("Index"));
        }
        if (in->hasAttribute("ParameterLink")) {
            a.parameterLink = static_cast<uint16_t>(in->getInt("ParameterLink"));
        }
        in->endGroup();
        // A semantic beyond the mask's width would shift past 32 bits.
        if (a.semantic < 32) {
            // The mask is rebuilt from the semantics in effect after reading; semantics 0, 2 and 3
            // give 1 + 4 + 8 = 13.
            mask |= 1u << a.semantic;
        }
    }
    in->endGroup();
    vertexAttributeMask_ = mask;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SShaderStageParameters& s = stages_[stage];
        in->beginGroup(stage == 0 ? "Stage 0" : "Stage 1");
        if (stages_[0].records != nullptr) {
            in->beginGroup("Parameters");
            readParameterRecords(in, s.records, s.count);
            in->endGroup();
            if (s.extraCount != 0) {
                in->beginGroup("Extra Parameters");
                readParameterRecords(in, s.extraRecords, s.extraCount);
                in->endGroup();
            }
        }
        in->endGroup();
    }
    // Comes after the rebuild on purpose of order: a mask stored in the tree overrides the one
    // derived from the semantics.
    if (in->hasAttribute("VertexAttributeMask")) {
        vertexAttributeMask_ = static_cast<uint32_t>(in->getInt("VertexAttributeMask"));
    }
    auto setFlag = [this](uint16_t bit, bool on) {
        flags_ = on ? static_cast<uint16_t>(flags_ | bit) : static_cast<uint16_t>(flags_ & ~bit);
    };
    if (in->hasAttribute("HasDiscard")) {
        setFlag(kHasDiscard, in->getBool("HasDiscard"));
    }
    if (in->hasAttribute("HasAlphaTest")) {
        setFlag(kHasAlphaTest, in->getBool("HasAlphaTest"));
    }
    int32_t func = in->getEnumIndex("AlphaFunc", CompareFuncNames);
    if (func >= 0) {
        // Clears the old compare function before setting the new one, since OR alone would mix
        // their bits. The other flags are kept.
        flags_ = static_cast<uint16_t>((flags_ & ~kAlphaFuncMask) | (func & kAlphaFuncMask));
    }
}

// The type is stored whole, without masking, and a null name becomes an empty string.
IShaderCode::IShaderCode(uint32_t type, const char* name)
    : name_(name ? name : ""), typeAndFlags_(type) {}

}  // namespace vertix::video
