// Writes particle effect packs ("effects.bin"): the header, the table of
// effect names with the true offset of each effect record in the data block,
// and the data block, a binary stream with a narrow string dictionary that
// holds every effect record back to back. Any pack version the game reads can
// be written; a field that does not exist at the chosen version is left out,
// as the game's own packs of that version did.
//
// The `...Override` members write a count that differs from the data that
// follows; they exist to make damaged packs for the reader's tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kqtools {

struct EffectPackParameter {
    std::string name;
    int32_t kind = 2;       // 2: texture
    int32_t valueType = 0;  // 4: int32, 8: float32, else one skipped int32
    std::string texture;    // kind 2
    int32_t intValue = 0;   // value type 4 (and the skipped int32)
    float floatValue = 0.0f;
};

struct EffectPackCue {
    std::string name;
    std::array<int32_t, 3> values{};
    bool flag = false;
};

struct EffectPackAffector {
    int32_t kind = 2;  // 1 attraction, 2 force, 3 orbit, 4 spin
    // Attraction point, force, or orbit pivot.
    std::array<float, 3> vector{0.0f, -0.03f, 0.0f};
    float speed = 1.0f;  // attraction
    int8_t attract = 1, affectX = 1, affectY = 1, affectZ = 1;
    float startFraction = 0.0f, endFraction = 1.0f;   // attraction's window
    std::array<float, 3> minSpeed{5.0f, 5.0f, 5.0f};  // orbit
    std::array<float, 3> maxSpeed{5.0f, 5.0f, 5.0f};
    int32_t spinMin = 0, spinMax = 360;          // spin, degrees per second
    int32_t startPercent = 0, endPercent = 100;  // the other kinds' window
};

struct EffectPackColorKey {
    float time = 0.0f;
    std::array<float, 4> rgba{};
};
struct EffectPackVectorKey {
    float time = 0.0f;
    std::array<float, 3> value{};  // size keys use the first two
};
struct EffectPackScalarKey {
    float time = 0.0f;
    float value = 0.0f;
};

struct EffectPackLayer {
    std::array<float, 6> coords{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    std::array<float, 6> atlas{0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f};
};

struct EffectPackSystem {
    std::string name;
    std::string materialPath;
    std::string materialName = "Unlit Textured Blend";
    int32_t techniqueIndex = 0;  // written as an int32 at 0x2000F..0x20012
    std::string techniqueName;   // written from 0x20013 on
    std::string textureFile;     // the single texture of packs before 0x20009
    std::vector<EffectPackParameter> parameters;
    int32_t screenTextureMask = 0;

    int32_t emitterType = 0;
    // The shape's record; as many leading floats are written as the shape has.
    std::array<float, 8> emitter{};
    std::string attachedScene;

    // Flag bytes as written: the reader takes world space only for 1 and an
    // animated sprite sheet for anything but 0.
    int8_t worldSpace = 1;
    std::array<float, 3> direction{0.0f, 0.0f, 0.2f};
    int32_t speedVariation = 0;
    int32_t minRate = 10, maxRate = 12;
    int32_t minDuration = -1, maxDuration = -1, minPause = -1, maxPause = -1, startDelay = 0;
    int32_t spreadX = 0, spreadY = 0, spreadZ = 0;  // written Y, X, Z
    bool interpolate = false;
    bool reserved = false;
    int8_t billboardKind = 1;
    int32_t billboardAxis = 1;
    float width = 1.0f, height = 1.0f;
    std::array<float, 3> billboardAngles{};
    int32_t sizeVariation = 0;
    // Bytes red, green, blue, alpha; stored as 0xAARRGGBB.
    std::array<uint8_t, 4> minColor{255, 0, 0, 255}, maxColor{255, 255, 0, 255};
    int32_t minLifetime = 2000, maxLifetime = 2500;
    int32_t minStartAngle = 0, maxStartAngle = 0;
    int8_t spriteAnimated = 0;
    uint8_t spriteColumns = 1, spriteRows = 1;
    int32_t spriteCycle = 1;
    std::vector<EffectPackLayer> layers{EffectPackLayer{}};
    bool alignToMotion = true;
    int32_t renderingLayer = 0;
    std::string meshFile;
    std::vector<EffectPackCue> cues;
    std::optional<std::vector<EffectPackColorKey>> colorTrack;
    std::optional<std::vector<EffectPackVectorKey>> sizeTrack;
    bool sizeAnchored = false;
    std::optional<std::vector<EffectPackVectorKey>> velocityTrack;
    std::vector<EffectPackAffector> affectors;
    // The follow track's three channels; an empty channel is written as a
    // count of 0.
    std::array<std::vector<EffectPackScalarKey>, 3> follow{
        std::vector<EffectPackScalarKey>{{0.0f, 0.0f}},
        std::vector<EffectPackScalarKey>{{0.0f, 0.0f}},
        std::vector<EffectPackScalarKey>{{0.0f, 0.0f}}};

    std::optional<int32_t> layerCountOverride;
    std::optional<int32_t> affectorCountOverride;
};

struct EffectPackEffect {
    std::string name;
    std::vector<EffectPackSystem> systems;
    std::optional<int32_t> systemCountOverride;
};

struct EffectPack {
    uint32_t version = 0x20015;
    std::vector<EffectPackEffect> effects;
};

// Writes one particle-system record at `version` into `out`, which must be in
// its dictionary form (strings and string references become indexes).
class BinaryWriter;
void WriteParticleSystemRecord(BinaryWriter& out, const EffectPackSystem& system, uint32_t version);

// The whole pack file.
std::vector<uint8_t> BuildEffectPack(const EffectPack& pack);

}  // namespace kqtools
