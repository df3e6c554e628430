#include "vertix/particles/particle_emitter_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vertix/collada/collada_database.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

namespace vertix::particles {

namespace {

// How a record field lands in its setting.
enum class EField : uint8_t {
    Flag,      // bool: the byte is not 0
    Byte,      // the setting's lowest byte only
    ByteBool,  // a byte into a bool setting, which can hold only 0 or 1
    U8,        // zero-extended
    Unit,      // int8 that is -1, 0 or 1, any other value giving 0
    Words,     // `count` 32-bit values copied (floats and integers alike)
    Color,     // four bytes in reversed order
    Text,      // a pointer to a text copied into a string setting
};

struct SField {
    uint16_t offset;
    int16_t id;
    EField kind;
    uint8_t count;
};

// The record's settings in record order (the setting names in comments).
constexpr SField kFields[] = {
    {16, 4, EField::Flag, 1},        // skipInvisible
    {17, 6, EField::Flag, 1},        // scaleSizes
    {18, 7, EField::Flag, 1},        // scaleVelocity
    {19, 32, EField::Byte, 1},       // variationMode
    {20, 29, EField::Color, 1},      // baseColor
    {24, 30, EField::Words, 4},      // colorVariation
    {40, 31, EField::Words, 4},      // colorVariationFrequency
    {56, 14, EField::Words, 1},      // maxParticles
    {64, 42, EField::Words, 1},      // shapeType
    {72, 8, EField::Words, 1},       // rate
    {76, 12, EField::Words, 1},      // rateVariation
    {80, 13, EField::Words, 1},      // rateVariationFrequency
    {84, 10, EField::Words, 1},      // rateTrackMode
    {88, 16, EField::Byte, 1},       // mode
    {92, 79, EField::Words, 1},      // lifeTime
    {96, 80, EField::Words, 1},      // lifeVariation
    {100, 81, EField::Words, 1},     // lifeVariationFrequency
    {104, 3, EField::Byte, 1},       // rendererKind
    {105, 5, EField::Flag, 1},       // localSpace
    {112, 17, EField::Words, 3},     // size
    {124, 20, EField::Words, 3},     // sizeVariation
    {136, 21, EField::Words, 3},     // sizeVariationFrequency
    {148, 22, EField::Words, 3},     // initialSizeFactor
    {160, 19, EField::ByteBool, 1},  // uniformVariation
    {161, 24, EField::Byte, 1},      // sizeTrackUse
    {164, 54, EField::Words, 1},     // speed
    {168, 55, EField::Words, 1},     // speedVariation
    {172, 56, EField::Words, 1},     // speedVariationFrequency
    {176, 57, EField::Words, 1},     // speedScale
    {180, 59, EField::Byte, 1},      // speedScaleTrackUse
    {184, 50, EField::Words, 3},     // direction
    {196, 51, EField::Words, 3},     // directionVariation
    {208, 52, EField::Words, 3},     // directionVariationFrequency
    {220, 53, EField::Flag, 1},      // directionInWorld
    {224, 60, EField::Words, 3},     // inheritFactors
    {236, 61, EField::ByteBool, 1},  // inheritInLocalSpace
    {240, 69, EField::U8, 1},        // angleMode
    {241, 76, EField::Byte, 1},      // velocityAlign
    {244, 68, EField::Words, 1},     // angle
    {248, 70, EField::Words, 1},     // angleVariation
    {252, 71, EField::Words, 1},     // angleVariationFrequency
    {256, 62, EField::Words, 1},     // spin
    {260, 63, EField::Words, 1},     // spinVariation
    {264, 64, EField::Words, 1},     // spinVariationFrequency
    {268, 65, EField::Words, 1},     // spinScale
    {272, 67, EField::Byte, 1},      // spinScaleTrackUse
    {277, 75, EField::Byte, 1},      // axisToWorld
    {280, 72, EField::Words, 3},     // axis
    {292, 73, EField::Words, 3},     // axisVariation
    {304, 74, EField::Words, 3},     // axisVariationFrequency
    {316, 77, EField::Words, 3},     // pivot
    {328, 78, EField::Flag, 1},      // pivotRelative
    {332, 39, EField::Unit, 1},      // flipU
    {333, 40, EField::Unit, 1},      // flipV
    {336, 82, EField::Words, 1},     // motionRandomMagnitude
    {340, 83, EField::Words, 1},     // motionRandomMagnitudeVariation
    {344, 84, EField::Words, 1},     // motionRandomScale
    {348, 87, EField::Words, 1},     // changeTime
    {352, 90, EField::Words, 1},     // randomness
    {356, 86, EField::Byte, 1},      // motionRandomScaleTrackUse
    {360, 36, EField::U8, 1},        // tileColumns
    {361, 37, EField::U8, 1},        // tileRows
    {362, 38, EField::Unit, 1},      // tileMode
    {364, 102, EField::Words, 1},    // fadeNearZero
    {368, 103, EField::Words, 1},    // fadeNearFull
    {372, 104, EField::Words, 1},    // fadeFarFull
    {376, 105, EField::Words, 1},    // fadeFarZero
    {384, 41, EField::Text, 1},      // name
    {396, 33, EField::Words, 4},     // customAttribute
    {412, 35, EField::Flag, 1},      // customAttributeTrackUse, as 1 or 0
    {416, 28, EField::Words, 1},     // colorPeriod
    {420, 26, EField::Words, 1},     // uvPeriod
    {424, 2, EField::Byte, 1},       // sortMode
    {428, 106, EField::Words, 2},    // lodNear, lodFar
    {436, 47, EField::Byte, 1},      // placementMode
    {440, 48, EField::Flag, 1},      // useFixedBounds
    {444, 49, EField::Words, 6},     // fixedBounds
    {468, 100, EField::Flag, 1},     // trimming
};

// The renderer data of quads (28 bytes) and ribbons (20 bytes).
constexpr SField kQuadFields[] = {
    {0, 111, EField::Byte, 1},    // orientationMode
    {1, 112, EField::Flag, 1},    // keepOrientation
    {2, 113, EField::Flag, 1},    // axesInLocalSpace
    {4, 114, EField::Words, 3},   // orientationAxisA
    {16, 115, EField::Words, 3},  // orientationAxisB
};
constexpr uint32_t kQuadDataSize = 28;
constexpr SField kRibbonFields[] = {
    {0, 117, EField::Words, 0},     // spareCount: its lowest 16 bits (below)
    {2, 116, EField::ByteBool, 1},  // spareFlag
    {3, 111, EField::Byte, 1},      // orientationMode
    {4, 112, EField::Flag, 1},      // keepOrientation
    {5, 113, EField::Flag, 1},      // axesInLocalSpace
    {8, 114, EField::Words, 3},     // orientationAxisA
};
constexpr uint32_t kRibbonDataSize = 20;

// The shape dimensions (ids 43, 44, 45) each shape kind stores, in file
// order; -1 ends a list.
constexpr int16_t kShapeValues[7][3] = {
    {43, 44, 45},  // box
    {43, -1, -1},  // sphere
    {43, 45, -1},  // cylinder
    {-1, -1, -1},  // point
    {43, -1, -1},  // gaussian point
    {44, 45, 43},  // cone
    {43, -1, -1},  // line
};

// The file and the emitter whose record is applied, for what its checks say.
struct SRecordOf {
    const collada::CColladaDatabase& database;
    const char* emitter;
};

// The word settings that hold integers; every other word is a float.
bool holdsIntegers(int16_t id) {
    return id == kParamMaxParticles || id == 42 || id == kParamRateTrackMode || id == 33;
}

// Words from a file are checked once, here: a float that is not finite is 0
// (noise positions, rates and sizes derived from it would have no meaning)
// and a particle limit above what a system can hold is that most.
void checkWords(const SRecordOf& of, void* target, const SField& field) {
    if (field.id == kParamMaxParticles) {
        int32_t value;
        std::memcpy(&value, target, sizeof(value));
        if (value > kMaxSystemParticles) {
            logf(ELL_WARNING, "%s: emitter \"%s\": maxParticles %d above %d, using %d.",
                 of.database.getName(), of.emitter, value, kMaxSystemParticles,
                 kMaxSystemParticles);
            value = kMaxSystemParticles;
            std::memcpy(target, &value, sizeof(value));
        }
        return;
    }
    if (holdsIntegers(field.id)) {
        return;
    }
    auto* words = static_cast<uint8_t*>(target);
    for (uint32_t i = 0; i < field.count; ++i) {
        float value;
        std::memcpy(&value, words + 4 * i, sizeof(value));
        if (!std::isfinite(value)) {
            logf(ELL_WARNING, "%s: emitter \"%s\": setting %d is not a finite number, using 0.",
                 of.database.getName(), of.emitter, static_cast<int>(field.id));
            value = 0.0f;
            std::memcpy(words + 4 * i, &value, sizeof(value));
        }
    }
}

void applyField(CParticleSystem& system, const SRecordOf& of, const uint8_t* base,
                const SField& field) {
    const collada::CColladaDatabase& database = of.database;
    void* target = system.getParameterPointer(field.id);
    if (target == nullptr) {
        return;
    }
    const uint8_t* at = base + field.offset;
    switch (field.kind) {
        case EField::Flag:
            if (field.id == 35) {
                *static_cast<uint8_t*>(target) = at[0] != 0 ? 1 : 0;
            } else {
                *static_cast<bool*>(target) = at[0] != 0;
            }
            break;
        case EField::Byte:
            *static_cast<uint8_t*>(target) = at[0];
            break;
        case EField::ByteBool:
            *static_cast<bool*>(target) = at[0] != 0;
            break;
        case EField::U8: {
            const int32_t value = at[0];
            std::memcpy(target, &value, sizeof(value));
            break;
        }
        case EField::Unit: {
            const auto byte = static_cast<int8_t>(at[0]);
            const int32_t value = byte >= -1 && byte <= 1 ? byte : 0;
            std::memcpy(target, &value, sizeof(value));
            break;
        }
        case EField::Words:
            std::memcpy(target, at, size_t{4} * field.count);
            checkWords(of, target, field);
            break;
        case EField::Color: {
            auto* color = static_cast<uint8_t*>(target);
            for (int i = 0; i < 4; ++i) {
                color[i] = at[3 - i];
            }
            break;
        }
        case EField::Text: {
            const char* text = database.getText(at);
            *static_cast<std::string*>(target) = text != nullptr ? text : "";
            break;
        }
    }
}

uint32_t readU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

}  // namespace

uint32_t applyEmitterRecord(CParticleSystem& system, const collada::CColladaDatabase& database,
                            const uint8_t* record) {
    uint32_t seed = readU32(record + kEmitterRecordSeed);
    if (seed == 0) {
        seed = static_cast<uint32_t>(std::rand()) + 1u;
    }
    system.randomSeed = seed;
    system.seedRandom(seed);

    // The emitter's id names it in what the checks of its settings say.
    const char* uid = database.getText(record + kEmitterRecordUID);
    const SRecordOf of{database, uid != nullptr ? uid : ""};
    for (const SField& field : kFields) {
        applyField(system, of, record, field);
    }

    const uint32_t shapeKind = readU32(record + kEmitterRecordShapeKind);
    if (shapeKind < kEmitterShapeMeshKind) {
        const int16_t* ids = kShapeValues[shapeKind];
        const uint32_t count = ids[0] < 0 ? 0 : ids[1] < 0 ? 1 : ids[2] < 0 ? 2 : 3;
        const uint8_t* data =
            count > 0 ? database.resolve(record + kEmitterRecordShapeData, 4 * count) : nullptr;
        for (uint32_t i = 0; data != nullptr && i < count; ++i) {
            applyField(system, of, data, SField{uint16_t(4 * i), ids[i], EField::Words, 1});
        }
    }

    const uint8_t rendererKind = record[kEmitterRecordRendererKind];
    if (rendererKind == 0) {
        if (const uint8_t* data =
                database.resolve(record + kEmitterRecordRendererData, kQuadDataSize)) {
            for (const SField& field : kQuadFields) {
                applyField(system, of, data, field);
            }
        }
    } else if (rendererKind == 2) {
        if (const uint8_t* data =
                database.resolve(record + kEmitterRecordRendererData, kRibbonDataSize)) {
            for (const SField& field : kRibbonFields) {
                if (field.id == 117) {
                    if (void* target = system.getParameterPointer(117)) {
                        std::memcpy(target, data, 2);  // the lowest 16 bits
                    }
                    continue;
                }
                applyField(system, of, data, field);
            }
        }
    }
    return seed;
}

uint32_t emitterVertexFormat(const collada::CColladaDatabase& database, const uint8_t* record) {
    if (record[kEmitterRecordRendererKind] != 0) {
        return 0x10003u;
    }
    const uint8_t* data = database.resolve(record + kEmitterRecordRendererData, kQuadDataSize);
    return data != nullptr && data[3] != 0 ? 0x18003u : 0x10003u;
}

std::vector<std::string> readForceNameList(const collada::CColladaDatabase& database,
                                           const uint8_t* list) {
    std::vector<std::string> names;
    if (list == nullptr) {
        return names;
    }
    const uint32_t count = readU32(list);
    const uint64_t bytes = uint64_t{count} * 8;
    // The count is outside data: the whole array must lie in the image
    // before anything is reserved for it.
    const uint8_t* pointers =
        count > 0 && bytes <= UINT32_MAX ? database.resolve(list + 4, uint32_t(bytes)) : nullptr;
    if (pointers == nullptr) {
        return names;
    }
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = database.getText(pointers + 8 * uint64_t{i});
        names.emplace_back(text != nullptr && text[0] != '\0' ? text + 1 : "");
    }
    return names;
}

std::string resolveTrimmingFile(const char* text, const char* sceneFile,
                                const io::CFileSystem* fileSystem) {
    if (text == nullptr || text[0] == '\0' || text[1] == ':' || fileSystem == nullptr) {
        return text != nullptr ? text : "";
    }
    const std::string directory =
        fileSystem->getDirectoryPart(sceneFile != nullptr ? sceneFile : "");
    return fileSystem->getAbsolutePath(directory + "/" + text);
}

}  // namespace vertix::particles
