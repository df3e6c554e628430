/*
 * Writes the particle part of a BDAE file, namely emitters, forces, programs and systems, and
 * offers lists of the field names their settings accept. The four writers share
 * writeParticleTable, which binds fixed-size records one after the other and registers the table;
 * data of other sizes is noted by label during that pass and written behind the table. Emitter,
 * renderer and force settings arrive as named numbers, which placeFields puts into a zeroed byte
 * block by means of offset tables. Those tables, the block sizes and the switches over kinds
 * depend on one another and have to be changed together.
 */
#include "kqtools/bdae_particles.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

// Size of an emitter record, followed by the offsets that writeEmitters fills itself.
// kEmitterFields leaves these slots free, and since two pointers occupy bytes 0 to 15, its first
// field is at 16.
constexpr uint32_t kEmitterRecordSize = 480;
constexpr uint32_t kEmitterShapeKind = 64;
constexpr uint32_t kEmitterShapeData = 68;
constexpr uint32_t kEmitterRendererKind = 104;
constexpr uint32_t kEmitterRendererData = 108;
constexpr uint32_t kEmitterSystemName = 384;
constexpr uint32_t kEmitterTrimmingFile = 472;
constexpr uint32_t kForceRecordSize = 24;
constexpr uint32_t kProgramRecordSize = 24;
constexpr uint32_t kSystemRecordSize = 48;
constexpr uint32_t kOverrideSize = 32;
// An override of this type that names an image refers to the image's record instead of carrying
// its own bytes; writeParticleSystems makes that choice.
constexpr uint32_t kImageValueType = 25;

// Both branches write 8 bytes, which the record sizes and the cursor in writeEmitters count on.
void particleText(BdaeBuilder& b, const std::string& text) {
    if (text.empty()) {
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        b.stringPointer(text);
    }
}

// Binds one record per item, consecutive, and sets the table.
template <class Item, class WriteOne>
void writeParticleTable(BdaeSceneWriter& writer, const std::vector<Item>& items, const char* prefix,
                        uint32_t rootOffset, WriteOne&& writeOne) {
    // An empty list writes nothing and leaves the root entry unset.
    if (items.empty()) {
        return;
    }
    BdaeBuilder& b = writer.builder();
    b.align(8);
    Label table = BdaeBuilder::kNoLabel;
    for (const Item& item : items) {
        // The four tables share the family Other, and the prefix keeps their ids apart: an emitter
        // and a force both called smoke become emitter:smoke and force:smoke.
        const Label record = writer.bindRecord(BdaeFamily::Other, prefix + item.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        // writeOne must write one record of the fixed size and nothing more. The next record
        // starts right behind it and the table holds just the count and the first position, so
        // further data has to be queued by the caller.
        writeOne(b, item);
    }
    writer.setTable(rootOffset, static_cast<uint32_t>(items.size()), table);
}

// How an emitter field's numbers are stored.
enum class EmitterValue : uint8_t { Byte, U16, U32, I32, F32 };

// Where a named setting goes in a block: byte offset, storage type and number of consecutive
// values. placeFields relies on the offset plus count times width fitting its buffer. fixedBounds,
// for example, takes six floats at 444 and ends at 468, where trimming starts.
struct EmitterFieldSpec {
    const char* name;
    uint16_t offset;
    EmitterValue type;
    uint8_t count;
};

// The record's settings by name (the names of the particle library's
// settings), in record order. Bytes take 0..255 or -128..-1.
constexpr EmitterFieldSpec kEmitterFields[] = {
    {"skipInvisible", 16, EmitterValue::Byte, 1},
    {"scaleSizes", 17, EmitterValue::Byte, 1},
    {"scaleVelocity", 18, EmitterValue::Byte, 1},
    {"variationMode", 19, EmitterValue::Byte, 1},
    {"baseColor", 20, EmitterValue::Byte, 4},
    {"colorVariation", 24, EmitterValue::F32, 4},
    {"colorVariationFrequency", 40, EmitterValue::F32, 4},
    {"maxParticles", 56, EmitterValue::I32, 1},
    {"seed", 60, EmitterValue::U32, 1},
    {"rate", 72, EmitterValue::F32, 1},
    {"rateVariation", 76, EmitterValue::F32, 1},
    {"rateVariationFrequency", 80, EmitterValue::F32, 1},
    {"rateTrackMode", 84, EmitterValue::U32, 1},
    {"mode", 88, EmitterValue::Byte, 1},
    {"lifeTime", 92, EmitterValue::F32, 1},
    {"lifeVariation", 96, EmitterValue::F32, 1},
    {"lifeVariationFrequency", 100, EmitterValue::F32, 1},
    {"localSpace", 105, EmitterValue::Byte, 1},
    {"size", 112, EmitterValue::F32, 3},
    {"sizeVariation", 124, EmitterValue::F32, 3},
    {"sizeVariationFrequency", 136, EmitterValue::F32, 3},
    {"initialSizeFactor", 148, EmitterValue::F32, 3},
    {"uniformVariation", 160, EmitterValue::Byte, 1},
    {"sizeTrackUse", 161, EmitterValue::Byte, 1},
    {"speed", 164, EmitterValue::F32, 1},
    {"speedVariation", 168, EmitterValue::F32, 1},
    {"speedVariationFrequency", 172, EmitterValue::F32, 1},
    {"speedScale", 176, EmitterValue::F32, 1},
    {"speedScaleTrackUse", 180, EmitterValue::Byte, 1},
    {"direction", 184, EmitterValue::F32, 3},
    {"directionVariation", 196, EmitterValue::F32, 3},
    {"directionVariationFrequency", 208, EmitterValue::F32, 3},
    {"directionInWorld", 220, EmitterValue::Byte, 1},
    {"inheritFactors", 224, EmitterValue::F32, 3},
    {"inheritInLocalSpace", 236, EmitterValue::Byte, 1},
    {"angleMode", 240, EmitterValue::Byte, 1},
    {"velocityAlign", 241, EmitterValue::Byte, 1},
    {"angle", 244, EmitterValue::F32, 1},
    {"angleVariation", 248, EmitterValue::F32, 1},
    {"angleVariationFrequency", 252, EmitterValue::F32, 1},
    {"spin", 256, EmitterValue::F32, 1},
    {"spinVariation", 260, EmitterValue::F32, 1},
    {"spinVariationFrequency", 264, EmitterValue::F32, 1},
    {"spinScale", 268, EmitterValue::F32, 1},
    {"spinScaleTrackUse", 272, EmitterValue::Byte, 1},
    {"axisToWorld", 277, EmitterValue::Byte, 1},
    {"axis", 280, EmitterValue::F32, 3},
    {"axisVariation", 292, EmitterValue::F32, 3},
    {"axisVariationFrequency", 304, EmitterValue::F32, 3},
    {"pivot", 316, EmitterValue::F32, 3},
    {"pivotRelative", 328, EmitterValue::Byte, 1},
    {"flipU", 332, EmitterValue::Byte, 1},
    {"flipV", 333, EmitterValue::Byte, 1},
    {"motionRandomMagnitude", 336, EmitterValue::F32, 1},
    {"motionRandomMagnitudeVariation", 340, EmitterValue::F32, 1},
    {"motionRandomScale", 344, EmitterValue::F32, 1},
    {"changeTime", 348, EmitterValue::F32, 1},
    {"randomness", 352, EmitterValue::F32, 1},
    {"motionRandomScaleTrackUse", 356, EmitterValue::Byte, 1},
    {"tileColumns", 360, EmitterValue::Byte, 1},
    {"tileRows", 361, EmitterValue::Byte, 1},
    {"tileMode", 362, EmitterValue::Byte, 1},
    {"fadeNearZero", 364, EmitterValue::F32, 1},
    {"fadeNearFull", 368, EmitterValue::F32, 1},
    {"fadeFarFull", 372, EmitterValue::F32, 1},
    {"fadeFarZero", 376, EmitterValue::F32, 1},
    {"customAttributeVertices", 392, EmitterValue::Byte, 1},
    {"customAttribute", 396, EmitterValue::U32, 4},
    {"customAttributeTrackUse", 412, EmitterValue::Byte, 1},
    {"colorPeriod", 416, EmitterValue::F32, 1},
    {"uvPeriod", 420, EmitterValue::F32, 1},
    {"sortMode", 424, EmitterValue::Byte, 1},
    {"lod", 428, EmitterValue::F32, 2},
    {"placementMode", 436, EmitterValue::Byte, 1},
    {"useFixedBounds", 440, EmitterValue::Byte, 1},
    {"fixedBounds", 444, EmitterValue::F32, 6},
    {"trimming", 468, EmitterValue::Byte, 1},
};

// Offsets count from the start of the renderer block, not of the emitter record. The last field
// has three floats at 16 and so ends at 28, the size below.
constexpr EmitterFieldSpec kQuadFields[] = {
    {"orientationMode", 0, EmitterValue::Byte, 1},  {"keepOrientation", 1, EmitterValue::Byte, 1},
    {"axesInLocalSpace", 2, EmitterValue::Byte, 1}, {"centreVertex", 3, EmitterValue::Byte, 1},
    {"orientationAxisA", 4, EmitterValue::F32, 3},  {"orientationAxisB", 16, EmitterValue::F32, 3},
};
constexpr uint32_t kQuadDataSize = 28;

// Names shared with kQuadFields lie at other offsets, orientationMode at 3 instead of 0 for
// example, so a block must be filled from the table of its own renderer kind. Three floats at 8
// give the size of 20.
constexpr EmitterFieldSpec kRibbonFields[] = {
    {"spareCount", 0, EmitterValue::U16, 1},        {"spareFlag", 2, EmitterValue::Byte, 1},
    {"orientationMode", 3, EmitterValue::Byte, 1},  {"keepOrientation", 4, EmitterValue::Byte, 1},
    {"axesInLocalSpace", 5, EmitterValue::Byte, 1}, {"orientationAxisA", 8, EmitterValue::F32, 3},
};
constexpr uint32_t kRibbonDataSize = 20;

// The force kinds' parameter blocks.
constexpr EmitterFieldSpec kGravityFields[] = {
    {"strength", 0, EmitterValue::F32, 1},
    {"decay", 4, EmitterValue::F32, 1},
    {"shape", 8, EmitterValue::I32, 1},
};
// Starts with the same three fields as gravity and adds three floats, which takes the block from
// 12 to 24 bytes.
constexpr EmitterFieldSpec kWindFields[] = {
    {"strength", 0, EmitterValue::F32, 1},   {"decay", 4, EmitterValue::F32, 1},
    {"shape", 8, EmitterValue::I32, 1},      {"turbulence", 12, EmitterValue::F32, 1},
    {"frequency", 16, EmitterValue::F32, 1}, {"spare20", 20, EmitterValue::F32, 1},
};
constexpr EmitterFieldSpec kDeflectorFields[] = {
    {"bounce", 0, EmitterValue::F32, 1},
    {"bounceVariation", 4, EmitterValue::F32, 1},
    {"chaos", 8, EmitterValue::F32, 1},
    {"friction", 12, EmitterValue::F32, 1},
    {"inheritVelocity", 16, EmitterValue::F32, 1},
    {"width", 20, EmitterValue::F32, 1},
    {"length", 24, EmitterValue::F32, 1},
};
constexpr EmitterFieldSpec kVortexFields[] = {
    {"axialDrop", 0, EmitterValue::F32, 1},     {"spare4", 4, EmitterValue::F32, 2},
    {"damping", 12, EmitterValue::F32, 1},      {"orbitalSpeed", 16, EmitterValue::F32, 1},
    {"orbitalRange", 20, EmitterValue::F32, 1}, {"spare24", 24, EmitterValue::F32, 2},
    {"radialPull", 32, EmitterValue::F32, 1},   {"radialRange", 36, EmitterValue::F32, 1},
    {"spare40", 40, EmitterValue::F32, 2},      {"radialMode", 48, EmitterValue::Byte, 1},
    {"reverse", 49, EmitterValue::Byte, 1},     {"spareFlag", 50, EmitterValue::Byte, 1},
};
// Indexed by force kind: gravity, wind, deflector, vortex. The first three sizes are where the
// last field ends; the vortex fields end at 51 and are rounded up to 52.
constexpr uint32_t kForceBlockSizes[] = {12, 24, 28, 52};

template <size_t N>
std::vector<std::pair<std::string, uint32_t>> fieldNames(const EmitterFieldSpec (&specs)[N]) {
    // The array length is deduced from the table, so a field added there shows up in its name list
    // without further change.
    std::vector<std::pair<std::string, uint32_t>> names;
    for (const EmitterFieldSpec& spec : specs) {
        names.emplace_back(spec.name, spec.count);
    }
    return names;
}

// Writes the fields given into `out` at their offsets; names it does not
// know, or a wrong count of values, are the caller's fault (bdae_compile
// checks them against the name lists first) and are skipped.
// Integers from the source's numbers without an out-of-range conversion
// (NaN gives 0); each field keeps the bits its width holds.
int64_t integerOf(double v) {
    // NaN is the one value that does not equal itself.
    if (!(v == v)) {
        return 0;
    }
    // The limits lie just inside the int64 range, which ends near 9.22e18, so the cast is reached
    // with values that fit. It drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    return v >= 9.0e18 ? INT64_MAX : v <= -9.0e18 ? INT64_MIN : static_cast<int64_t>(v);
}

template <size_t N>
void placeFields(uint8_t* out, const EmitterFieldSpec (&specs)[N],
                 const std::vector<BdaeEmitterField>& fields) {
    // Fields that are not given keep the bytes already in out, which are zero for the callers
    // here. If a name is given twice, the later one overwrites the earlier.
    for (const BdaeEmitterField& field : fields) {
        for (const EmitterFieldSpec& spec : specs) {
            // The count has to match as well, which keeps the writes within the slot the table
            // reserves. A baseColor with three values instead of four is passed over as a whole.
            if (field.name != spec.name || field.values.size() != spec.count) {
                continue;
            }
            uint8_t* at = out + spec.offset;
            for (size_t i = 0; i < field.values.size(); ++i) {
                const double v = field.values[i];
                switch (spec.type) {
                    case EmitterValue::Byte:
                        // Keeps the low 8 bits, so -1 and 255 are both stored as 255, and 300
                        // would become 44.
                        at[i] = static_cast<uint8_t>(integerOf(v));
                        break;
                    case EmitterValue::U16: {
                        const auto half = static_cast<uint16_t>(integerOf(v));
                        // Copied bytewise because the address inside the byte block need not suit
                        // the wider type. Consecutive values are spaced by their width.
                        std::memcpy(at + 2 * i, &half, 2);
                        break;
                    }
                    case EmitterValue::U32: {
                        const auto word = static_cast<uint32_t>(integerOf(v));
                        std::memcpy(at + 4 * i, &word, 4);
                        break;
                    }
                    case EmitterValue::I32: {
                        const auto word = static_cast<int32_t>(integerOf(v));
                        std::memcpy(at + 4 * i, &word, 4);
                        break;
                    }
                    case EmitterValue::F32: {
                        const auto f = static_cast<float>(v);
                        std::memcpy(at + 4 * i, &f, 4);
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace

const std::vector<std::pair<std::string, uint32_t>>& bdaeEmitterFieldNames() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // later use.
    static const auto names = fieldNames(kEmitterFields);
    return names;
}

const std::vector<std::pair<std::string, uint32_t>>& bdaeForceFieldNames(uint8_t kind) {
    // The position in this array is the force kind, so the order must match kForceBlockSizes and
    // the cases in writeForces. Kinds of 4 and above get the empty list instead of an access past
    // the end.
    static const std::vector<std::pair<std::string, uint32_t>> names[] = {
        fieldNames(kGravityFields), fieldNames(kWindFields), fieldNames(kDeflectorFields),
        fieldNames(kVortexFields)};
    static const std::vector<std::pair<std::string, uint32_t>> none;
    return kind < 4 ? names[kind] : none;
}

const std::vector<std::pair<std::string, uint32_t>>& bdaeEmitterRendererFieldNames(
    uint8_t rendererKind) {
    static const auto quads = fieldNames(kQuadFields);
    static const auto ribbons = fieldNames(kRibbonFields);
    static const std::vector<std::pair<std::string, uint32_t>> none;
    // Kind 1 falls to the empty list because it takes a mesh name and no named settings, as
    // writeEmitters shows.
    return rendererKind == 0 ? quads : rendererKind == 2 ? ribbons : none;
}

void writeEmitters(BdaeSceneWriter& writer, const std::vector<BdaeEmitter>& emitters) {
    // What follows the table: shape data, renderer data and mesh names.
    struct Pending {
        Label label;
        // Held by address, so the emitters passed in must stay in place until the loops at the end
        // have run.
        const BdaeEmitter* emitter;
    };
    std::vector<Pending> shapes, renderers;
    writeParticleTable(writer, emitters, "emitter:", kBdaeRootParticleEmitters,
                       [&](BdaeBuilder& b, const BdaeEmitter& e) {
                           // The record is first assembled in memory and then sent out in pieces,
                           // because the settings lie around slots that need the builder. Starting
                           // from zeros makes unset fields and gaps zero.
                           uint8_t record[kEmitterRecordSize] = {};
                           placeFields(record, kEmitterFields, e.fields);
                           // The two kinds are members of the emitter and not named fields, so
                           // they are put in separately, at offsets that no entry of
                           // kEmitterFields covers.
                           std::memcpy(record + kEmitterShapeKind, &e.shapeKind, 4);
                           record[kEmitterRendererKind] = e.rendererKind;
                           // Pointer and offset fields are the builder's; the bytes between
                           // come from the record.
                           size_t at = 0;
                           // at counts the record bytes already sent or replaced. Offsets must
                           // rise from call to call, since offset - at is unsigned. After a field
                           // from the builder, at moves on by its width, 4 for a rel and 8 for a
                           // pointer, so the zeros held for it in the buffer are left out.
                           auto bytesTo = [&](size_t offset) {
                               b.bytes(record + at, offset - at);
                               at = offset;
                           };
                           particleText(b, e.id);
                           particleText(b, e.name);
                           // The two pointers took bytes 0 to 15. From here come 52 bytes up to
                           // 68, a rel, 36 bytes up to 108, a rel, 272 bytes up to 384, a pointer,
                           // 80 bytes up to 472 and a last pointer, which makes 480.
                           at = 16;
                           bytesTo(kEmitterShapeData);
                           // A mesh shape gets a block even without shape values, since its block
                           // holds the pointer to the mesh source. Other shapes need at least one
                           // value.
                           const bool hasShape =
                               e.shapeKind == kBdaeEmitterShapeMesh || !e.shapeValues.empty();
                           if (hasShape) {
                               const Label shape = b.newLabel();
                               b.rel32(shape);
                               shapes.push_back({shape, &e});
                           } else {
                               // The zero takes the same 4 bytes as a rel, so the record keeps its
                               // length.
                               b.u32(0);
                           }
                           at += 4;
                           bytesTo(kEmitterRendererData);
                           // Kind 1 needs a mesh name, kinds 0 and 2 need at least one setting,
                           // and other kinds get no block. The loop over renderers relies on this
                           // when it treats whatever is neither 1 nor 0 as a ribbon.
                           const bool hasRenderer =
                               e.rendererKind == 1 ? !e.rendererMesh.empty()
                                                   : (e.rendererKind == 0 || e.rendererKind == 2) &&
                                                         !e.renderer.empty();
                           if (hasRenderer) {
                               const Label data = b.newLabel();
                               b.rel32(data);
                               renderers.push_back({data, &e});
                           } else {
                               b.u32(0);
                           }
                           at += 4;
                           bytesTo(kEmitterSystemName);
                           particleText(b, e.systemName);
                           at += 8;
                           bytesTo(kEmitterTrimmingFile);
                           particleText(b, e.trimmingFile);
                           at += 8;
                           bytesTo(kEmitterRecordSize);
                       });
    BdaeBuilder& b = writer.builder();
    // Shape and renderer blocks wait until the table is finished, so that the 480-byte records
    // stay adjacent.
    for (const Pending& p : shapes) {
        b.align(8);
        b.bind(p.label);
        if (p.emitter->shapeKind == kBdaeEmitterShapeMesh) {
            particleText(b, p.emitter->meshSource);
        } else {
            for (float v : p.emitter->shapeValues) {
                b.f32(v);
            }
        }
    }
    for (const Pending& p : renderers) {
        b.align(8);
        b.bind(p.label);
        const BdaeEmitter& e = *p.emitter;
        if (e.rendererKind == 1) {
            // The whole block is one pointer to a # reference. The name cannot be empty here,
            // because hasRenderer has tested it.
            particleText(b, "#" + e.rendererMesh);
        } else if (e.rendererKind == 0) {
            // The full 28 bytes are written even if a single setting was given; the others stay
            // zero.
            uint8_t data[kQuadDataSize] = {};
            placeFields(data, kQuadFields, e.renderer);
            b.bytes(data, sizeof(data));
        } else {
            uint8_t data[kRibbonDataSize] = {};
            placeFields(data, kRibbonFields, e.renderer);
            b.bytes(data, sizeof(data));
        }
    }
}

void writeForces(BdaeSceneWriter& writer, const std::vector<BdaeForce>& forces) {
    // Parameter blocks follow the table.
    std::vector<std::pair<Label, const BdaeForce*>> blocks;
    writeParticleTable(writer, forces, "force:", kBdaeRootForces,
                       [&blocks](BdaeBuilder& b, const BdaeForce& f) {
                           const size_t start = b.size();
                           particleText(b, f.id);
                           particleText(b, f.name);
                           b.u8(f.kind);
                           b.u8(f.isAbsolute ? 1 : 0);
                           b.zeros(2);
                           // Kinds 0 to 3 get a parameter block even without values, and it is
                           // then zero throughout. Other kinds store 0 and are not queued, which
                           // keeps the lookup in kForceBlockSizes in range.
                           if (f.kind < 4) {
                               const Label block = b.newLabel();
                               b.rel32(block);
                               blocks.emplace_back(block, &f);
                           } else {
                               b.u32(0);
                           }
                           // Two pointers, two flag bytes, two zeros and the rel already make 24,
                           // so this adds nothing unless a field is removed.
                           b.zeros(kForceRecordSize - (b.size() - start));
                       });
    BdaeBuilder& b = writer.builder();
    for (const auto& [label, force] : blocks) {
        // As long as the largest entry of kForceBlockSizes. Shorter kinds send just the first
        // part, 12 bytes for gravity.
        uint8_t block[52] = {};
        switch (force->kind) {
            case 0:
                placeFields(block, kGravityFields, force->values);
                break;
            case 1:
                placeFields(block, kWindFields, force->values);
                break;
            case 2:
                placeFields(block, kDeflectorFields, force->values);
                break;
            // Reached by kind 3 alone, since kinds of 4 and above were not queued.
            default:
                placeFields(block, kVortexFields, force->values);
                break;
        }
        b.align(4);
        b.bind(label);
        b.bytes(block, kForceBlockSizes[force->kind]);
    }
}

void writeParticlePrograms(BdaeSceneWriter& writer,
                           const std::vector<BdaeParticleProgram>& programs) {
    writeParticleTable(writer, programs, "program:", kBdaeRootParticlePrograms,
                       [](BdaeBuilder& b, const BdaeParticleProgram& p) {
                           // Two pointers take 16 bytes and 8 zeros follow. A program has no data
                           // behind the table, so no labels are collected.
                           const size_t start = b.size();
                           particleText(b, p.id);
                           particleText(b, p.registryName);
                           b.zeros(kProgramRecordSize - (b.size() - start));
                       });
}

void writeParticleSystems(BdaeSceneWriter& writer, const std::vector<BdaeParticleSystem>& systems) {
    // Filled by the callback with one label per system, in order, so that index i below belongs to
    // systems[i].
    std::vector<Label> overrides;
    writeParticleTable(writer, systems, "psystem:", kBdaeRootParticleSystems,
                       [&overrides](BdaeBuilder& b, const BdaeParticleSystem& s) {
                           const Label list =
                               s.overrides.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
                           // Pushed even when it is kNoLabel; otherwise the labels of the systems
                           // behind it would shift.
                           overrides.push_back(list);
                           const size_t start = b.size();
                           particleText(b, s.id);
                           b.zeros(8);
                           // The embedded program record.
                           b.zeros(8);
                           // The second pointer of the embedded program record, the first being
                           // null. The # is added to a real name only, so a system without a
                           // program gets a null pointer and not a lone #.
                           particleText(b, s.program.empty() ? std::string() : "#" + s.program);
                           b.i32(static_cast<int32_t>(s.overrides.size()));
                           b.rel32(list);
                           // The fields above take 40 bytes, so 8 zeros complete the record.
                           b.zeros(kSystemRecordSize - (b.size() - start));
                       });
    BdaeBuilder& b = writer.builder();
    for (size_t i = 0; i < systems.size(); ++i) {
        if (overrides[i] == BdaeBuilder::kNoLabel) {
            continue;
        }
        b.align(8);
        b.bind(overrides[i]);
        std::vector<Label> values;
        for (const BdaeParticleOverride& o : systems[i].overrides) {
            // Three cases follow: an image override refers to that image's record, one with bytes
            // gets a label for them, and one with neither refers to nothing. An image type without
            // an image name falls back to its bytes.
            const bool image = o.type == kImageValueType && !o.image.empty();
            const Label value = image ? writer.recordLabel(BdaeFamily::Image, o.image)
                                      : (o.value.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
            // The image's label is left out because the loop below would bind it to this
            // override's bytes. kNoLabel in its place keeps values parallel to the overrides.
            values.push_back(image ? BdaeBuilder::kNoLabel : value);
            const size_t start = b.size();
            particleText(b, o.name);
            b.zeros(8);
            b.u32(o.type);
            b.zeros(8);
            b.rel32(value);
            b.zeros(kOverrideSize - (b.size() - start));
        }
        // Value bytes come after the complete list, since the 32-byte entries are found by count
        // and start. They are copied as given, and their number is not stored in the entry.
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k] == BdaeBuilder::kNoLabel) {
                continue;
            }
            b.align(4);
            b.bind(values[k]);
            for (uint8_t byte : systems[i].overrides[k].value) {
                b.u8(byte);
            }
        }
    }
}

}  // namespace kqtools
