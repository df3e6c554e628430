// The particle-system record of the effect pack: what one system of an effect
// reads from the pack's stream. Fields come and go with the pack version
// (effect_pack_format.h). The pack is outside data: every count is checked
// against the bytes left and a kind the record cannot continue after
// refuses the record, so that the loader never reads on out of step.
#include "particle_system_node.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "effect_pack_format.h"
#include "mem_stream.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
using vertix::core::vector3df;

namespace {

// The smallest size on the stream of one entry of each counted list, which
// bounds a count by the bytes left before anything is read for it.
constexpr uint64_t kParameterEntryBytes = 16;  // name, kind, type, value
// The name counts as 4 bytes here, the three values as 12 and the flag as 1. A longer name only
// makes the entry larger, so passing the check does not prove that the whole list fits.
constexpr uint64_t kCueEntryBytes = 17;        // name, three values, flag
// 4 bytes of kind leave 16 for the smallest body. A new affector kind with a shorter record must
// lower this number, or valid lists near the end of the pack would be refused.
constexpr uint64_t kAffectorEntryBytes = 20;   // kind and the smallest record

// The screen image a parameter marked in the screen-texture mask receives.
constexpr const char* kScreenTexture = "Post_RTT_0";

// Logs the reason under the system's name, marks the stream as failed and answers false, so that a
// caller can leave with one return statement. Marking the stream matters because the position is
// no longer at a record boundary.
bool Refuse(MemStream& stream, const std::string& system, const char* what) {
    vertix::logf(vertix::ELL_ERROR, "effect pack: particle system \"%s\": %s", system.c_str(),
                 what);
    stream.MarkReadFailed();
    return false;
}

// A count read from the record: refused (false) when negative or when that
// many entries of at least `entryBytes` cannot follow.
bool ReadCount(MemStream& stream, uint64_t entryBytes, int32_t& count) {
    // `count` is written even when the answer is false, so callers must not use it after a
    // refusal.
    count = stream.ReadInt32();
    // The sign is tested before the cast, since a negative count would become a huge unsigned one.
    // The 64-bit product cannot overflow for a 32-bit count. With 20-byte entries a count of 5
    // needs 100 bytes left; 99 refuse it.
    return !stream.Failed() && count >= 0 &&
           static_cast<uint64_t>(count) * entryBytes <= stream.Remaining();
}

// Compares lengths first, then folds only A to Z. Other bytes must match exactly, whatever the
// locale.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Any character of `separators` ends a folder. "a\b.x" cut at the backslash gives "b.x", a path
// without a separator comes back whole, and one ending in a separator gives an empty string.
std::string AfterLast(const std::string& path, const char* separators) {
    const size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// 0xAARRGGBB to the bytes red, green, blue, alpha.
ParticleRGBA ColorFromArgb(int32_t value) {
    // For example 0x80FF4000 gives red 255, green 64, blue 0 and alpha 128, each cast keeping the
    // low byte of its shift.
    const uint32_t v = static_cast<uint32_t>(value);
    return ParticleRGBA{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)};
}

// Separate statements fix the read order as x, y, z. Reads written as arguments of a function call
// could run in any order and swap the components.
vector3df ReadVector(MemStream& stream) {
    const float x = stream.ReadFloat();
    const float y = stream.ReadFloat();
    const float z = stream.ReadFloat();
    return {x, y, z};
}

}  // namespace

// Reads the fields strictly in stream order and applies each through its setter as it goes.
// Nothing is rolled back: after false the node keeps what was set up to the refusal. The layout
// follows the static pack version, which must therefore be set before this call.
bool CParticleSystemSceneNode::Load(MemStream& stream, vertix::collada::CColladaFactory* factory) {
    const uint32_t version = GetPackVersion();
    vertix::scene::CSceneManager* scene = getSceneManager();
    // Without a scene manager or driver the record is still read to its end. Only the material,
    // the textures and the attached scene are skipped, so the stream position does not depend on
    // whether the node can draw.
    vertix::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;

    std::string name;
    stream.ReadString(name);
    setName(name);
    std::string materialPath;
    std::string materialName;
    stream.ReadString(materialPath);
    stream.ReadString(materialName);
    SetMaterialSourcePath(materialPath);

    // Material: an effect of a scene file, or a built-in renderer by name.
    if (driver != nullptr && !stream.Failed()) {
        // A path selects an effect by name from that scene file; an empty path means
        // `materialName` is a built-in renderer. When the lookup fails SetMaterial is not called,
        // and the node keeps the material it already had.
        if (!materialPath.empty()) {
            // Only the part after the last backslash is used to open the file, while the full path
            // stays stored as the material source path.
            const std::string file = AfterLast(materialPath, "\\");
            vertix::collada::CColladaDatabase db(file.c_str(), factory);
            const uint8_t* effect = db.isLoaded() ? db.findEffect(materialName.c_str()) : nullptr;
            if (effect != nullptr) {
                Ref<vertix::video::CMaterialRenderer> renderer =
                    vertix::collada::constructMaterialRendererFromRecord(db, driver, effect,
                                                                         nullptr);
                if (renderer != nullptr) {
                    SetMaterial(
                        Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(renderer, 0)));
                }
            }
        } else if (driver->getMaterialRendererManager() != nullptr) {
            const char* const* names = vertix::video::getBuiltInRendererNames();
            // The name list ends with a null entry, and the position of the match doubles as the
            // built-in type number passed on.
            for (uint32_t i = 0; names[i] != nullptr; ++i) {
                if (EqualsIgnoringCase(materialName, names[i])) {
                    Ref<vertix::video::CMaterial> material =
                        vertix::video::createBuiltInTypeMaterial(
                            *driver->getMaterialRendererManager(), driver, i);
                    if (material != nullptr) {
                        SetMaterial(material);
                    }
                    break;
                }
            }
        }
    }
    // Fetched after the lookup so that the technique and parameters below go to the material the
    // node now holds, be it new or earlier. Both pointers may be null from here on.
    vertix::video::CMaterial* material = GetMaterialPtr();
    const vertix::video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;

    int32_t technique = 0;
    if (version >= effect_pack::kTechniqueNameVersion) {
        std::string techniqueName;
        stream.ReadString(techniqueName);
        // The name can only be resolved by a renderer; 255 stands in when there is none. It is
        // stored on the node all the same, but reaches no material in that case.
        technique = renderer != nullptr ? renderer->getTechniqueIndex(techniqueName.c_str()) : 255;
    } else if (version >= effect_pack::kTechniqueIndexVersion) {
        // Keeps the low byte, the range the cast for setTechnique can carry: 258 becomes 2. Packs
        // older than both fields use technique 0.
        technique = stream.ReadInt32() & 0xFF;
    }
    SetTechniqueIndex(technique);
    if (material != nullptr) {
        material->setTechnique(static_cast<uint8_t>(technique));
    }

    vertix::video::CTextureManager* textures =
        driver != nullptr ? driver->getTextureManager() : nullptr;
    uint32_t screenMask = 0;
    // Older packs carry one texture file name instead of a parameter list. It goes to the first
    // parameter of texture kind, and the screen mask stays 0.
    if (version < effect_pack::kParameterListVersion) {
        std::string file;
        stream.ReadString(file);
        if (material != nullptr && renderer != nullptr && textures != nullptr && !file.empty()) {
            const uint16_t id = renderer->findParameterByKind(effect_pack::kTextureParameter, 0);
            material->setParameter(id, 0, textures->getTexture(file.c_str(), nullptr));
        }
    } else {
        int32_t count = 0;
        if (!ReadCount(stream, kParameterEntryBytes, count)) {
            return Refuse(stream, name, "parameter count does not fit the pack");
        }
        // Each bit marks one list position, so the mask has to be read before the entries.
        screenMask = static_cast<uint32_t>(stream.ReadInt32());
        for (int32_t i = 0; i < count && !stream.Failed(); ++i) {
            const std::string parameter = stream.ReadStringRef();
            const int32_t kind = stream.ReadInt32();
            const int32_t valueType = stream.ReadInt32();
            // The parameter is looked up by name in the material. Without a material the entry's
            // value is still read below, as skipping it would shift every later field.
            const uint16_t id = material != nullptr ? material->getParameterId(parameter.c_str())
                                                    : vertix::video::kInvalidParameterId;
            if (kind == effect_pack::kTextureParameter) {
                const std::string file = stream.ReadStringRef();
                boost::intrusive_ptr<vertix::video::ITexture> texture;
                // Bit i of the mask belongs to parameter i and repeats after 32. With mask 5
                // parameters 0 and 2 receive the screen image, and so do 32 and 34.
                if (textures != nullptr && (screenMask >> (i % 32) & 1u) != 0) {
                    texture = textures->getTexture(nullptr, kScreenTexture);
                } else if (textures != nullptr) {
                    // Folders are cut at either slash. The texture is requested by file name and
                    // by its name without extension: "fx/smoke.tga" asks for "smoke.tga" and
                    // "smoke". If either is empty no request is made.
                    const std::string withExtension = AfterLast(file, "/\\");
                    const std::string bare =
                        scene != nullptr && scene->getFileSystem() != nullptr
                            ? scene->getFileSystem()->getBaseName(withExtension, false)
                            : withExtension.substr(0, withExtension.find_last_of('.'));
                    if (!withExtension.empty() && !bare.empty()) {
                        texture = textures->getTexture(withExtension.c_str(), bare.c_str());
                    }
                }
                if (material != nullptr) {
                    // Also runs with a null texture, so a parameter whose texture was not found is
                    // set to none.
                    material->setParameter(id, 0, texture);
                }
            } else if (valueType == effect_pack::kIntValue) {
                const int32_t value = stream.ReadInt32();
                if (material != nullptr) {
                    material->setParameterCvt(id, 0, value);
                }
            } else if (valueType == effect_pack::kFloatValue) {
                const float value = stream.ReadFloat();
                if (material != nullptr) {
                    material->setParameterCvt(id, 0, value);
                }
            } else {
                // A value of another type still occupies 4 bytes, which are read and dropped to
                // reach the next entry.
                stream.ReadInt32();
            }
        }
    }
    SetScreenTextureMask(screenMask);

    // Emitter: the record cannot be followed past a shape it does not know.
    const int32_t emitterType = stream.ReadInt32();
    // This local hides the member of the same name; the node keeps its previous emitter until
    // SetEmitter below. An unknown shape therefore refuses the record without replacing it.
    Ref<CParticleEmitter> emitter;
    const vector3df zero(0.0f, 0.0f, 0.0f);
    switch (emitterType) {
        case effect_pack::kPointEmitter:
            emitter = new CPointEmitter(zero);
            break;
        case effect_pack::kBoxEmitter:
            emitter =
                new CBoxEmitter(vector3df(-10.0f, 0.0f, -10.0f), vector3df(5.0f, 30.0f, 10.0f));
            break;
        case effect_pack::kSphereEmitter:
            emitter = new CSphereEmitter(zero);
            break;
        case effect_pack::kRingEmitter:
            emitter = new CRingEmitter(zero);
            break;
        case effect_pack::kCylinderEmitter:
            emitter = new CCylinderEmitter(zero);
            break;
        default:
            return Refuse(stream, name, "unknown emitter type");
    }
    emitter->Load(stream);
    SetEmitter(emitter);

    if (version >= effect_pack::kAttachedSceneVersion) {
        const std::string sceneFile = stream.ReadStringRef();
        if (!sceneFile.empty()) {
            Ref<vertix::scene::ISceneNode> attached;
            if (driver != nullptr) {
                attached = vertix::collada::constructSceneFromFile(driver, sceneFile.c_str());
            }
            // The file name is kept only when the scene was built, so a stored name implies an
            // attached scene.
            AttachScene(attached, attached != nullptr ? sceneFile : std::string());
        }
    }

    // Only the value 1 switches this on. It must be known before the follow track at the end,
    // whose default for older packs depends on it.
    SetWorldSpace(stream.ReadS8() == 1);
    SetDirection(ReadVector(stream));
    SetSpeedVariation(static_cast<uint32_t>(stream.ReadInt32()));
    SetMinEmitRate(static_cast<uint32_t>(stream.ReadInt32()));
    SetMaxEmitRate(static_cast<uint32_t>(stream.ReadInt32()));
    SetMinDuration(stream.ReadInt32());
    SetMaxDuration(stream.ReadInt32());
    SetMinRepeatPause(stream.ReadInt32());
    SetMaxRepeatPause(stream.ReadInt32());
    SetStartDelay(stream.ReadInt32());
    // The stream holds the spreads in the order Y, X, Z.
    SetSpreadY(stream.ReadInt32());
    SetSpreadX(stream.ReadInt32());
    SetSpreadZ(stream.ReadInt32());
    SetInterpolateEmission(stream.ReadS8() == 1);
    SetReservedFlag(stream.ReadS8() == 1);
    const int32_t billboardKind = stream.ReadS8();
    // The byte is read as signed, so 255 arrives as -1 and is refused along with kinds above the
    // maximum.
    if (billboardKind < 0 || billboardKind > effect_pack::kMaxBillboardKind) {
        return Refuse(stream, name, "unknown billboard kind");
    }
    SetBillboardKind(billboardKind);
    SetBillboardAxis(stream.ReadInt32());
    SetWidth(stream.ReadFloat());
    SetHeight(stream.ReadFloat());
    const vector3df angles = ReadVector(stream);
    SetBillboardAngleX(angles.x);
    SetBillboardAngleY(angles.y);
    SetBillboardAngleZ(angles.z);
    SetSizeVariation(stream.ReadInt32());
    SetMinColor(ColorFromArgb(stream.ReadInt32()));
    SetMaxColor(ColorFromArgb(stream.ReadInt32()));
    SetMinLifetime(stream.ReadInt32());
    SetMaxLifetime(stream.ReadInt32());
    SetMinStartAngle(stream.ReadInt32());
    SetMaxStartAngle(stream.ReadInt32());

    bool animated = false;
    uint8_t columns = 1;
    uint8_t rows = 1;
    if (version >= effect_pack::kSpriteSheetVersion) {
        animated = stream.ReadS8() != 0;
        // The cast brings a signed byte back to 0..255: a stored 200 is read as -56 and becomes
        // 200 again.
        columns = static_cast<uint8_t>(stream.ReadS8());
        rows = static_cast<uint8_t>(stream.ReadS8());
        SetSpriteSheet(animated, columns, rows, stream.ReadInt32());
    }
    int32_t layers = 1;
    if (version >= effect_pack::kLayerCountVersion) {
        layers = stream.ReadInt32();
        if (layers < 0 || layers > effect_pack::kMaxLayers) {
            return Refuse(stream, name, "layer count outside 0..16");
        }
    }
    // Six floats of coordinates take 24 bytes, and six more of atlas region make 48. Three layers
    // thus need 72 or 144 bytes.
    const uint64_t layerBytes = version >= effect_pack::kAtlasRegionVersion ? 48 : 24;
    if (static_cast<uint64_t>(layers) * layerBytes > stream.Remaining()) {
        return Refuse(stream, name, "layers do not fit the pack");
    }
    // The particles draw their layer modulo the count: at least one is in use.
    SetLayerCount(std::max(layers, 1));
    // Runs over the count in the stream, not the raised one. A count of 0 reads nothing and leaves
    // layer 0 with the coordinates it had.
    for (int32_t i = 0; i < layers; ++i) {
        float coords[6];
        for (float& c : coords) {
            c = stream.ReadFloat();
        }
        // A system that uses the screen image in any parameter spans the whole 0..1 range in its
        // first four values, whatever the pack holds.
        if (screenMask != 0) {
            coords[0] = 0.0f;
            coords[1] = 1.0f;
            coords[2] = 1.0f;
            coords[3] = 0.0f;
        }
        if (animated) {
            // A sheet of no columns or rows counts as one cell, never a
            // division by 0.
            coords[0] = 0.0f;
            coords[3] = 0.0f;
            // The first cell of the grid: 4 columns and 2 rows give 0.25 and 0.5. This comes after
            // the screen case and so overrides it for animated sheets.
            coords[2] = 1.0f / static_cast<float>(std::max<uint8_t>(columns, 1));
            coords[1] = 1.0f / static_cast<float>(std::max<uint8_t>(rows, 1));
        }
        SetLayerCoords(i, coords);
        if (version >= effect_pack::kAtlasRegionVersion) {
            float atlas[6];
            for (float& a : atlas) {
                a = stream.ReadFloat();
            }
            SetLayerAtlas(i, atlas);
        }
    }
    if (animated && version >= effect_pack::kAtlasRegionVersion) {
        // Needs the sheet, the layer count and all atlas regions in place, hence after the loop.
        // It replaces the plain grid cells set above.
        UpdateFrameRects();
    }

    SetAlignedToMotion(stream.ReadS8() == 1);
    setRenderingLayer(stream.ReadInt32(), false);
    SetMeshFileName(stream.ReadStringRef());

    std::vector<SParticleCue>& cues = GetCues();
    // Cleared for every version, so that loading into a used node does not keep its old cues.
    cues.clear();
    if (version >= effect_pack::kCueVersion) {
        int32_t count = 0;
        if (!ReadCount(stream, kCueEntryBytes, count)) {
            return Refuse(stream, name, "cue count does not fit the pack");
        }
        for (int32_t i = 0; i < count; ++i) {
            SParticleCue& cue = cues.emplace_back();
            cue.name = stream.ReadStringRef();
            for (int32_t& value : cue.values) {
                value = stream.ReadInt32();
            }
            cue.flag = stream.ReadS8() != 0 ? 1 : 0;
        }
    }

    // Must follow the durations, pauses, rates and lifetimes read above, because it draws the
    // timeline and derives the particle limit from them.
    ResetTimelineAndLimit();
    // The tracks are optional, each behind a flag byte. Dropping the old ones first makes an
    // absent track null even when the node is loaded again.
    SetColorTrack(nullptr);
    SetSizeTrack(nullptr, false);
    SetVelocityTrack(nullptr);
    if (stream.ReadS8() == 1) {
        auto track = std::make_unique<CColorKeyTrack>();
        if (!track->Load(stream)) {
            return Refuse(stream, name, "colour track does not fit the pack");
        }
        SetColorTrack(std::move(track));
    }
    if (stream.ReadS8() == 1) {
        auto track = std::make_unique<CVector2KeyTrack>();
        if (!track->Load(stream)) {
            return Refuse(stream, name, "size track does not fit the pack");
        }
        // The anchor flag follows the track's own data and exists only when the track does.
        const bool anchored = stream.ReadS8() == 1;
        SetSizeTrack(std::move(track), anchored);
    }
    if (stream.ReadS8() == 1) {
        auto track = std::make_unique<CVector3KeyTrack>();
        if (!track->Load(stream)) {
            return Refuse(stream, name, "velocity track does not fit the pack");
        }
        SetVelocityTrack(std::move(track));
    }

    ClearAffectors();
    int32_t affectors = 0;
    if (!ReadCount(stream, kAffectorEntryBytes, affectors)) {
        return Refuse(stream, name, "affector count does not fit the pack");
    }
    for (int32_t i = 0; i < affectors; ++i) {
        Ref<CParticleAffector> affector;
        // The factory arguments are starting values; the affector's own Load then reads its
        // record. An unknown kind has no known length, so the entries behind it could not be
        // found.
        switch (stream.ReadInt32()) {
            case effect_pack::kAttractionAffector:
                affector = CreateAttractionAffector(zero, 1.0f, true, true, true, true);
                break;
            case effect_pack::kForceAffector:
                affector = CreateForceAffector(vector3df(0.0f, -0.03f, 0.0f), 0.0f, 1.0f);
                break;
            case effect_pack::kOrbitAffector:
                affector = CreateOrbitAffector(this, vector3df(5.0f, 5.0f, 5.0f),
                                               vector3df(5.0f, 5.0f, 5.0f), zero, 0.0f, 1.0f);
                break;
            case effect_pack::kSpinAffector:
                affector = CreateSpinAffector(0, 360, 0.0f, 1.0f);
                break;
            default:
                return Refuse(stream, name, "unknown affector kind");
        }
        if (!affector->Load(stream)) {
            return Refuse(stream, name, "affector does not fit the pack");
        }
        // Added only after its Load succeeded, so a refused affector never joins the list. Those
        // before it stay.
        AddAffector(affector);
    }

    auto follow = std::make_unique<CScalar3KeyTrack>();
    if (version >= effect_pack::kFollowTrackVersion) {
        if (!follow->Load(stream)) {
            return Refuse(stream, name, "follow track does not fit the pack");
        }
    } else {
        // Packs without this track get a constant for all three channels: 0 in world space, 1
        // otherwise.
        const float value = IsWorldSpace() ? 0.0f : 1.0f;
        for (int channel = 0; channel < 3; ++channel) {
            follow->SetChannelValue(channel, value);
        }
    }
    SetFollowTrack(std::move(follow));
    // Catches reads that ran past the end in the plain fields above, which are not tested one by
    // one.
    if (stream.Failed()) {
        return Refuse(stream, name, "record does not fit the pack");
    }
    return true;
}
