/*
 * Turns an in-memory effect pack into one byte vector. BuildEffectPack writes the effect records
 * into a data block first, noting where each effect starts, then writes a header whose name table
 * points into that block. Each system passes through WriteParticleSystemRecord, which hands its
 * parameters and affectors to the helpers above it. These functions share a BinaryWriter passed by
 * reference, so the order of the calls is the layout of the file. The pack version decides which
 * fields a record holds.
 */
#include "kqtools/effect_pack_writer.h"

#include <algorithm>

#include "effect_pack_format.h"
#include "kqtools/binary_writer.h"

namespace kqtools {

namespace {

// The input is red, green, blue, alpha; alpha moves to the top byte. {255, 0, 0, 128} becomes
// 0x80FF0000, which is negative as an int32_t, with the same bits. Each byte is widened to
// uint32_t first because a plain shift by 24 would work on a signed int and could reach its sign
// bit.
int32_t PackColor(const std::array<uint8_t, 4>& rgba) {
    const uint32_t argb = uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 |
                          uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]};
    return static_cast<int32_t>(argb);
}

// No count is written, so the reader has to know it from the layout or from an earlier field. The
// caller guarantees that values holds at least count floats.
void WriteFloats(BinaryWriter& out, const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out.Float(values[i]);
    }
}

void WriteParameters(BinaryWriter& out, const EffectPackSystem& system) {
    out.Int32(static_cast<int32_t>(system.parameters.size()));
    out.Int32(system.screenTextureMask);
    for (const EffectPackParameter& parameter : system.parameters) {
        out.StringRef(parameter.name);
        out.Int32(parameter.kind);
        out.Int32(parameter.valueType);
        // The kind is tested before the value type, so a texture parameter stores its texture name
        // whatever its valueType says. One payload follows each parameter header.
        if (parameter.kind == effect_pack::kTextureParameter) {
            out.StringRef(parameter.texture);
        } else if (parameter.valueType == effect_pack::kFloatValue) {
            out.Float(parameter.floatValue);
        } else {
            out.Int32(parameter.intValue);
        }
    }
}

// The kind goes out first because it tells the reader which of the layouts follows. The vector
// member serves three of the kinds, and attraction bounds its effect with float fractions where
// the others use integer percents.
void WriteAffector(BinaryWriter& out, const EffectPackAffector& affector) {
    out.Int32(affector.kind);
    switch (affector.kind) {
        case effect_pack::kAttractionAffector:
            WriteFloats(out, affector.vector.data(), 3);
            out.Float(affector.speed);
            out.U8(static_cast<uint8_t>(affector.attract));
            out.U8(static_cast<uint8_t>(affector.affectX));
            out.U8(static_cast<uint8_t>(affector.affectY));
            out.U8(static_cast<uint8_t>(affector.affectZ));
            out.Float(affector.startFraction);
            out.Float(affector.endFraction);
            break;
        case effect_pack::kForceAffector:
            WriteFloats(out, affector.vector.data(), 3);
            out.Int32(affector.startPercent);
            out.Int32(affector.endPercent);
            break;
        case effect_pack::kOrbitAffector:
            WriteFloats(out, affector.vector.data(), 3);
            WriteFloats(out, affector.minSpeed.data(), 3);
            WriteFloats(out, affector.maxSpeed.data(), 3);
            out.Int32(affector.startPercent);
            out.Int32(affector.endPercent);
            break;
        case effect_pack::kSpinAffector:
            out.Int32(affector.spinMin);
            out.Int32(affector.spinMax);
            out.Int32(affector.startPercent);
            out.Int32(affector.endPercent);
            break;
        default:
            // An unknown kind has no record the reader could skip.
            break;
    }
}

}  // namespace

// The record carries no tags or field lengths, so a field that moves, or is written for the wrong
// version, shifts everything after it. A new field needs its own version test to keep older
// layouts unchanged.
void WriteParticleSystemRecord(BinaryWriter& out, const EffectPackSystem& system,
                               uint32_t version) {
    using namespace effect_pack;
    out.String(system.name);
    out.String(system.materialPath);
    out.String(system.materialName);
    // At most one form of the technique is stored. The name is tested first and replaces the
    // index; a version below both thresholds stores neither.
    if (version >= kTechniqueNameVersion) {
        out.String(system.techniqueName);
    } else if (version >= kTechniqueIndexVersion) {
        out.Int32(system.techniqueIndex);
    }
    if (version < kParameterListVersion) {
        out.String(system.textureFile);
    } else {
        WriteParameters(out, system);
    }
    out.Int32(system.emitterType);
    // The range check also guards the index into kEmitterFloats. A type outside the range is
    // stored as a bare number with no shape values after it.
    if (system.emitterType >= kPointEmitter && system.emitterType <= kCylinderEmitter) {
        WriteFloats(out, system.emitter.data(), kEmitterFloats[system.emitterType]);
    }
    if (version >= kAttachedSceneVersion) {
        out.StringRef(system.attachedScene);
    }
    out.U8(static_cast<uint8_t>(system.worldSpace));
    WriteFloats(out, system.direction.data(), 3);
    out.Int32(system.speedVariation);
    out.Int32(system.minRate);
    out.Int32(system.maxRate);
    out.Int32(system.minDuration);
    out.Int32(system.maxDuration);
    out.Int32(system.minPause);
    out.Int32(system.maxPause);
    out.Int32(system.startDelay);
    // Spread goes out as Y, X, Z, unlike the other vectors here: X 1, Y 2, Z 3 is stored as 2, 1,
    // 3.
    out.Int32(system.spreadY);
    out.Int32(system.spreadX);
    out.Int32(system.spreadZ);
    out.U8(system.interpolate ? 1 : 0);
    out.U8(system.reserved ? 1 : 0);
    out.U8(static_cast<uint8_t>(system.billboardKind));
    out.Int32(system.billboardAxis);
    out.Float(system.width);
    out.Float(system.height);
    WriteFloats(out, system.billboardAngles.data(), 3);
    out.Int32(system.sizeVariation);
    out.Int32(PackColor(system.minColor));
    out.Int32(PackColor(system.maxColor));
    out.Int32(system.minLifetime);
    out.Int32(system.maxLifetime);
    out.Int32(system.minStartAngle);
    out.Int32(system.maxStartAngle);
    if (version >= kSpriteSheetVersion) {
        out.U8(static_cast<uint8_t>(system.spriteAnimated));
        out.U8(system.spriteColumns);
        out.U8(system.spriteRows);
        out.Int32(system.spriteCycle);
    }
    // Before the layer count existed every record held exactly one layer.
    size_t layers = 1;
    if (version >= kLayerCountVersion) {
        // The override replaces the stored count without adding layers. With two layers and an
        // override of 5, the record says 5 and two layers follow; a zero or negative override is
        // stored as it is and no layer follows.
        const int32_t count =
            system.layerCountOverride.value_or(static_cast<int32_t>(system.layers.size()));
        out.Int32(count);
        layers = count > 0 ? std::min<size_t>(static_cast<size_t>(count), system.layers.size()) : 0;
    }
    // Needed for versions without a layer count, where one layer must be written even if the
    // system has none. From kLayerCountVersion on, the minimum above keeps i inside system.layers.
    const EffectPackLayer fallback;
    for (size_t i = 0; i < layers; ++i) {
        const EffectPackLayer& layer = i < system.layers.size() ? system.layers[i] : fallback;
        WriteFloats(out, layer.coords.data(), 6);
        if (version >= kAtlasRegionVersion) {
            WriteFloats(out, layer.atlas.data(), 6);
        }
    }
    out.U8(system.alignToMotion ? 1 : 0);
    out.Int32(system.renderingLayer);
    out.StringRef(system.meshFile);
    if (version >= kCueVersion) {
        out.Int32(static_cast<int32_t>(system.cues.size()));
        for (const EffectPackCue& cue : system.cues) {
            out.StringRef(cue.name);
            for (int32_t value : cue.values) {
                out.Int32(value);
            }
            out.U8(cue.flag ? 1 : 0);
        }
    }
    // Each optional track starts with a presence byte. A track that is present but empty writes 1
    // and then a count of 0, which differs from an absent track's single 0.
    out.U8(system.colorTrack ? 1 : 0);
    if (system.colorTrack) {
        out.Int32(static_cast<int32_t>(system.colorTrack->size()));
        for (const EffectPackColorKey& key : *system.colorTrack) {
            out.Float(key.time);
            WriteFloats(out, key.rgba.data(), 4);
        }
    }
    out.U8(system.sizeTrack ? 1 : 0);
    if (system.sizeTrack) {
        out.Int32(static_cast<int32_t>(system.sizeTrack->size()));
        for (const EffectPackVectorKey& key : *system.sizeTrack) {
            out.Float(key.time);
            WriteFloats(out, key.value.data(), 2);
        }
        // This flag belongs to the size track, so it is left out along with it.
        out.U8(system.sizeAnchored ? 1 : 0);
    }
    out.U8(system.velocityTrack ? 1 : 0);
    if (system.velocityTrack) {
        out.Int32(static_cast<int32_t>(system.velocityTrack->size()));
        for (const EffectPackVectorKey& key : *system.velocityTrack) {
            out.Float(key.time);
            WriteFloats(out, key.value.data(), 3);
        }
    }
    // Unlike the layer count, this override does not limit the loop: with an override of 0 and two
    // affectors, the record says 0 and both affectors still follow.
    out.Int32(system.affectorCountOverride.value_or(static_cast<int32_t>(system.affectors.size())));
    for (const EffectPackAffector& affector : system.affectors) {
        WriteAffector(out, affector);
    }
    if (version >= kFollowTrackVersion) {
        // Follow channels have no presence byte; an empty channel is just a count of 0.
        for (const auto& channel : system.follow) {
            out.Int32(static_cast<int32_t>(channel.size()));
            for (const EffectPackScalarKey& key : channel) {
                out.Float(key.time);
                out.Float(key.value);
            }
        }
    }
}

std::vector<uint8_t> BuildEffectPack(const EffectPack& pack) {
    BinaryWriter data;
    data.BeginDictionary(false);
    std::vector<int32_t> offsets;
    for (const EffectPackEffect& effect : pack.effects) {
        // The offset counts from the start of the data block, not of the file, and points at the
        // effect's name. It is taken after BeginDictionary, so anything that call wrote is
        // included.
        offsets.push_back(static_cast<int32_t>(data.Size()));
        data.String(effect.name);
        data.Int32(
            effect.systemCountOverride.value_or(static_cast<int32_t>(effect.systems.size())));
        for (const EffectPackSystem& system : effect.systems) {
            WriteParticleSystemRecord(data, system, pack.version);
        }
    }
    // The dictionary is closed before the size is read below, so the stored length and the copied
    // bytes both cover the finished block.
    data.EndDictionary();

    BinaryWriter file;
    file.Int32(static_cast<int32_t>(pack.version));
    file.Int32(0);
    file.Int32(static_cast<int32_t>(pack.effects.size()));
    // offsets gained one entry per effect in this same order, so index i pairs a name with its own
    // record.
    for (size_t i = 0; i < pack.effects.size(); ++i) {
        file.LengthString(pack.effects[i].name);
        file.Int32(offsets[i]);
    }
    file.Int32(static_cast<int32_t>(data.Size()));
    file.Bytes(data.Data().data(), data.Size());
    return file.Take();
}

}  // namespace kqtools
