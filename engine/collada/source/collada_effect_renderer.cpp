/*
 * Turns an effect record of a loaded binary image into a material renderer held by the driver's
 * renderer manager. The requested effect and those its factory collects become one list. For each
 * entry in turn the code declares parameters, builds techniques and passes, and binds shader
 * parameters, so later effects add to what earlier ones set up. Default values are written once
 * the renderer is finished. While this runs, a modifier object records the passes made, because
 * the manager may ask it to derive modifier combinations from them. Records are read through
 * offsets into the image, so the databases and the effect list must outlive the build.
 */
#include "vertix/collada/collada_effect_renderer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effect_record_access.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_material.h"
#include "vertix/collada/effect_list.h"
#include "vertix/logger.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/render_state_pack.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

using namespace effect_records;
using video::CMaterialRendererManager;
using video::SCreationParameter;
using video::SCreationTechnique;
using video::SPassShaderDescription;

// Stage block of a programmable pass (40 bytes).
constexpr uint32_t kStageSize = 40;
// Offsets within one stage block. A pass starts with two such blocks, at 0 and 40, so the bindings
// of the second stage sit at 40 + 24 = 64.
constexpr uint32_t kStageShader = 0;
constexpr uint32_t kStageOptions = 8;
constexpr uint32_t kStageDefineCount = 16;
constexpr uint32_t kStageBindings = 24;
// Programmable pass fields.
constexpr uint32_t kPassRenderState = 80;
// The two stage blocks take bytes 0 to 79 and the render state takes 60 more from 80, which puts
// the flags at 140.
constexpr uint32_t kPassFlags = 140;
// Fixed-function pass fields.
constexpr uint32_t kFixedPassKey = 0;
constexpr uint32_t kFixedPassState = 4;
// As in the programmable layout, the block is 60 bytes long, so the bindings follow at 136 + 60 =
// 196.
constexpr uint32_t kFixedPassRenderState = 136;
constexpr uint32_t kFixedPassBindings = 196;
// Technique record fields.
constexpr uint32_t kTechRecName = 0;
constexpr uint32_t kTechRecPassCount = 8;
constexpr uint32_t kTechRecPasses = 12;
constexpr uint32_t kTechRecWord = 16;
// Modifier block fields (from its start) and variant records.
constexpr uint32_t kModifierCount = 0;
constexpr uint32_t kModifierNames = 4;
constexpr uint32_t kModifierDeferred = 8;
constexpr uint32_t kModifierDefaults = 12;
constexpr uint32_t kModifierVariantCount = 16;
// Masks are one byte per variant, while the variants array holds 4-byte offsets. Both share the
// variant count and are read with the same index.
constexpr uint32_t kModifierMasks = 20;
constexpr uint32_t kModifierVariants = 28;
constexpr uint32_t kVariantAmendmentSize = 24;
// Two 24-byte stage amendments fill bytes 0 to 47. One clear flag byte per stage follows, at 48
// and 49, and the packed render state runs from 52.
constexpr uint32_t kVariantClearFlags = 48;
constexpr uint32_t kVariantRenderState = 52;
// Defines and bindings: 16 bytes each.
constexpr uint32_t kEffectPairSize = 16;

// The 60-byte render-state block of a pass as the 64-byte description the
// material system converts (the last word is not stored).
video::SRenderState readPassRenderState(const uint8_t* block) {
    // The zero fill gives the converter a defined value for bytes 60 to 63. The caller must pass a
    // block with 60 readable bytes.
    uint8_t description[64] = {};
    std::memcpy(description, block, 60);
    return video::convertRenderStateDescription(description);
}

// Adds the defines of one record to those already in `code`. The array offset must lie four bytes
// after the count: a count at 16 means an array at 20, and one at 8 an array at 12.
void addStageDefines(const SBinaryImage& image, const uint8_t* record, uint32_t countField,
                     video::SShaderCodeDesc& code) {
    const int32_t count = recordI32(record, countField);
    const uint8_t* defines = recordArray(image, record, countField + 4, count, kEffectPairSize);
    // Each entry holds the name at byte 0 and the value at byte 8. A null array or a count of zero
    // or less adds nothing.
    for (int32_t i = 0; defines != nullptr && i < count; ++i) {
        const char* name = recordText(image, defines, i * kEffectPairSize);
        const char* value = recordText(image, defines, i * kEffectPairSize + 8);
        if (name != nullptr) {
            // A define named again replaces the value.
            code.defines[name] = value != nullptr ? value : "";
        }
    }
}

// The answers the renderer manager asks of the effect's modifier block; a
// deferred block completes each pass per modifier combination.
class CEffectModifiers final : public video::ITechniqueModifierFactory {
public:
    // Keeps references to the database and its image and pointers to names inside that image, so
    // all of them must stay in place while this object is used. The database must have an image,
    // as it is dereferenced here.
    CEffectModifiers(CColladaDatabase& db, const uint8_t* effect, const uint8_t* block,
                     bool programmable)
        : db_(db), image_(*db.getImage()), effect_(effect), block_(block) {
        // With fixed-function passes no names are read, so the object reports zero modifiers and
        // explicit definitions.
        if (!programmable || block == nullptr) {
            return;
        }
        const int32_t count = static_cast<int32_t>(recordU32(block, kModifierCount));
        const uint8_t* names = recordArray(image_, block, kModifierNames, count, 8);
        for (int32_t i = 0; names != nullptr && i < count; ++i) {
            const char* name = recordText(image_, names, 8 * i);
            // A modifier without a name still takes a slot, because its index is also its bit
            // number in a modifier set and its position in the defaults array.
            names_.push_back(name != nullptr ? name : "");
        }
        deferred_ = recordU32(block, kModifierDeferred) != 0;
    }

    uint32_t getModifierCount() const override { return static_cast<uint32_t>(names_.size()); }
    const char* getModifierName(uint32_t index) const override {
        return index < names_.size() ? names_[index] : nullptr;
    }
    bool isUsingExplicitDefinitions() const override { return names_.empty() || !deferred_; }

    // The pass records of each base technique, in the order they were begun.
    void beginTechnique(const uint8_t* technique) { techniques_.push_back({technique, {}, {}}); }
    // Each pass keeps the description it was made from: every modifier
    // combination starts from it.
    void addPass(const uint8_t* pass, const SPassShaderDescription* description) {
        // A pass belongs to the technique begun last, so beginTechnique has to come first; without
        // one the pass is ignored. The two vectors grow together and share one index.
        if (!techniques_.empty()) {
            techniques_.back().passes.push_back(pass);
            techniques_.back().descriptions.push_back(
                description != nullptr ? *description : SPassShaderDescription());
        }
    }
    // Undoes the last beginTechnique when the manager made no technique of it. Otherwise the
    // indices of later techniques would no longer agree with the base technique index that
    // applyModifiers receives.
    void dropTechnique() {
        if (!techniques_.empty()) {
            techniques_.pop_back();
        }
    }

    // Builds the description of one pass for the modifier bits in `set`: the kept description
    // first, then at most one variant, then the default of each bit the variant did not cover,
    // then the factory hook. An unknown technique or pass returns false and leaves `description`
    // untouched.
    bool applyModifiers(uint32_t baseTechnique, uint32_t pass, uint32_t set,
                        SPassShaderDescription& description) override {
        if (baseTechnique >= techniques_.size() ||
            pass >= techniques_[baseTechnique].passes.size()) {
            return false;
        }
        description = techniques_[baseTechnique].descriptions[pass];
        const int32_t count = recordI32(block_, kModifierVariantCount);
        const uint8_t* masks = recordArray(image_, block_, kModifierMasks, count, 1);
        const uint8_t* variants = recordArray(image_, block_, kModifierVariants, count, 4);
        uint32_t remaining = set;
        for (int32_t v = 0; masks != nullptr && variants != nullptr && v < count; ++v) {
            const uint32_t mask = masks[v];
            // A variant fits when its mask has no bit outside `set`, and the first fit ends the
            // search, so table order decides. With set 0b111, mask 0b1000 is passed over, while
            // mask 0b011 fits and leaves 0b100 for the defaults. A mask of 0 fits every set and
            // covers no bit.
            if ((mask & ~set) == 0) {
                apply(resolveBinaryOffset(image_, variants + 4 * v, kVariantRenderState),
                      description);
                remaining &= ~mask;
                break;
            }
        }
        const uint8_t* defaults =
            recordArray(image_, block_, kModifierDefaults, static_cast<int64_t>(names_.size()), 4);
        // Defaults are applied in rising bit order, so where two of them set the same define, the
        // higher bit's value stays.
        for (uint32_t bit = 0; defaults != nullptr && bit < names_.size(); ++bit) {
            if ((remaining >> bit) & 1u) {
                apply(resolveBinaryOffset(image_, defaults + 4 * bit, kVariantRenderState),
                      description);
            }
        }
        const STech& t = techniques_[baseTechnique];
        // The hook runs last, so it sees the amended description. The stored one stays unamended
        // and can serve the next combination.
        modifierFactory().onPassCreated(db_, effect_, t.record, t.passes[pass], &description);
        return true;
    }

private:
    struct STech {
        // The record points into the image. `passes` and `descriptions` are parallel, with one
        // entry for each pass that was added.
        const uint8_t* record;
        std::vector<const uint8_t*> passes;
        std::vector<SPassShaderDescription> descriptions;
    };

    CColladaFactory& modifierFactory() const {
        return db_.getFactory() != nullptr ? *db_.getFactory() : CColladaFactory::getDefault();
    }

    // Lays one variant over the description. A null variant, as from an offset that did not
    // resolve, changes nothing.
    void apply(const uint8_t* variant, SPassShaderDescription& description) const {
        if (variant == nullptr) {
            return;
        }
        for (uint32_t stage = 0; stage < 2; ++stage) {
            const uint8_t* amendment = variant + stage * kVariantAmendmentSize;
            const char* shader = recordText(image_, amendment, 0);
            // An empty or absent shader name keeps the stage's current shader, so a variant can
            // change defines alone.
            if (shader != nullptr && shader[0] != 0) {
                description.codes[stage].name = shader;
            }
            // Clearing has to come before the variant's own defines are added. With the flag set
            // they replace the stage's list; without it they are merged into it, and a repeated
            // name takes the new value.
            if (variant[kVariantClearFlags + stage] != 0) {
                description.codes[stage].defines.clear();
            }
            addStageDefines(image_, amendment, 8, description.codes[stage]);
        }
        // The variant record gives no length for its packed state, so the reader gets the bytes
        // left up to the end of the image as its limit.
        const uintptr_t end = reinterpret_cast<uintptr_t>(image_.image) + image_.imageSize();
        const uint8_t* packed = variant + kVariantRenderState;
        const video::CRenderStatePack pack(packed, end - reinterpret_cast<uintptr_t>(packed));
        pack.unpack(video::SRenderStateRef{&description.renderState}, &description.alphaTest,
                    &description.alphaFunc, nullptr);
    }

    CColladaDatabase& db_;
    const SBinaryImage& image_;
    const uint8_t* effect_;
    const uint8_t* block_;
    std::vector<const char*> names_;
    bool deferred_ = false;
    std::vector<STech> techniques_;
};

// Builds one renderer named "NULL" with a single technique and pass. Every effect loaded under the
// null driver gets it, whatever its record holds.
Ref<video::CMaterialRenderer> createNullDriverRenderer(CMaterialRendererManager& manager,
                                                       video::IVideoDriver* driver) {
    CMaterialRendererManager::CreationHandle handle;
    Ref<video::CMaterialRenderer> existing =
        manager.beginMaterialRenderer(handle, driver, "NULL", nullptr, true);
    // An empty handle means there is nothing to build, and the renderer returned by the begin call
    // is the result.
    if (!handle) {
        return existing;
    }
    if (handle->beginTechnique("NULL", true)) {
        Ref<video::IShader> shader = driver->getShaderManager() != nullptr
                                         ? driver->getShaderManager()->getNullShader("NULL")
                                         : nullptr;
        // Blend factors one/zero, the default state word, eight zero bytes,
        // then depth range, line width and polygon offset defaults.
        const uint32_t words[10] = {0xFF000101u, 0xC0000EC0u, 0, 0,           0,
                                    0x3F800000u, 0x3F800000u, 0, 0x3F800000u, 0x3F800000u};
        video::SRenderState state;
        // The words are copied in as raw bytes, so the state must be exactly ten 32-bit words, 40
        // bytes. 0x3F800000 is the bit pattern of the float 1.0.
        static_assert(sizeof state == sizeof words);
        std::memcpy(&state, words, sizeof words);
        handle->addRenderPass(shader.get(), state);
        handle->endTechnique(false, 0);
    }
    return manager.endMaterialRenderer(handle);
}

// One effect of the list while the renderer is built.
struct SBuildEffect {
    // `effect` and `profile` point into this database's image. `map` points into an entry of the
    // effect list, so that list must not grow or shrink while these are in use.
    CColladaDatabase db;
    const uint8_t* effect = nullptr;
    const uint8_t* profile = nullptr;
    STechniqueMapChoice* map = nullptr;
};

// The parameter set of the pass's shader that holds `name`: the stage's own
// when it does, else the other one (a linked GL program reports every uniform
// in one set, whichever stage declares it).
uint32_t setHolding(const video::IShader* shader, const char* name, uint32_t preferred) {
    if (shader == nullptr) {
        return preferred;
    }
    for (uint32_t attempt = 0; attempt < 2; ++attempt) {
        // `preferred` must be 0 or 1, as the other set is found by subtraction: 1 is tried first
        // and then 1 - 1 = 0.
        const uint32_t set = attempt == 0 ? preferred : 1u - preferred;
        const video::SShaderStageParameters& stage = shader->getStage(set);
        for (uint32_t i = 0; i < stage.count; ++i) {
            if (stage.records[i].name && std::strcmp(stage.records[i].name.c_str(), name) == 0) {
                return set;
            }
        }
    }
    // A name found in neither set keeps the preferred one, so the binding is still handed on.
    return preferred;
}

// Binds one stage's shader parameters from two tables in the block at `bindingsAt`. The effect's
// own parameters have their count at 0 and array at 4; global parameters have theirs at 8 and 12.
// `set` is the parameter set to prefer.
void bindEffectPass(CMaterialRendererManager::SCreationState& state, SCreationTechnique* technique,
                    uint32_t pass, const SBinaryImage& image, const uint8_t* bindingsAt,
                    uint32_t set, const std::vector<SCreationParameter*>& parameters) {
    // A pass number beyond the technique's passes gives a null shader, and setHolding then answers
    // with the preferred set.
    const video::IShader* shader =
        pass < technique->passes.size() ? technique->passes[pass].shader.get() : nullptr;
    const int32_t count = recordI32(bindingsAt, 0);
    const uint8_t* bindings = recordArray(image, bindingsAt, 4, count, kEffectPairSize);
    for (int32_t i = 0; bindings != nullptr && i < count; ++i) {
        const uint8_t* b = bindings + i * kEffectPairSize;
        const char* shaderParameter = recordText(image, b, 0);
        const uint16_t index = recordU16(b, 8);
        // The index counts records in the effect's parameter table, and `parameters` uses the same
        // numbering. A slot is null where the record had no name or lies past this effect's count,
        // and such a binding is skipped.
        if (shaderParameter == nullptr || index >= parameters.size() ||
            parameters[index] == nullptr) {
            continue;
        }
        // The binding takes the declared parameter's type (255); a light
        // parameter's value is resolved later and never typed here.
        const uint8_t type = 255;
        state.bindParameter(parameters[index], type, technique, pass, shaderParameter,
                            setHolding(shader, shaderParameter, set));
    }
    const int32_t globalCount = recordI32(bindingsAt, 8);
    const uint8_t* globals = recordArray(image, bindingsAt, 12, globalCount, kEffectPairSize);
    for (int32_t i = 0; globals != nullptr && i < globalCount; ++i) {
        const uint8_t* g = globals + i * kEffectPairSize;
        const char* shaderParameter = recordText(image, g, 0);
        const char* global = recordText(image, g, 8);
        if (shaderParameter != nullptr && global != nullptr) {
            state.bindGlobalParameter(global, 255, technique, pass, shaderParameter,
                                      setHolding(shader, shaderParameter, set), false);
        }
    }
}

// Tells whether at least one pass has an entry in either binding table, which lets the caller skip
// the binding step. A programmable pass is checked at bytes 24 and 64, a fixed-function pass at
// 196.
bool passesHaveBindings(const uint8_t* passes, uint32_t passCount, uint32_t passSize,
                        bool programmable) {
    for (uint32_t k = 0; k < passCount; ++k) {
        const uint8_t* pass = passes + k * passSize;
        const uint32_t sets = programmable ? 2u : 1u;
        for (uint32_t s = 0; s < sets; ++s) {
            const uint8_t* at =
                programmable ? pass + s * kStageSize + kStageBindings : pass + kFixedPassBindings;
            if (recordI32(at, 0) > 0 || recordI32(at, 8) > 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Returns the renderer for an effect, building it when its name is not known yet. The result is
// null without a renderer manager, for a driver type outside both groups, when no listed effect is
// usable, or when creation fails. A missing or out-of-range record gives the pink wireframe
// renderer instead.
Ref<video::CMaterialRenderer> createMaterialRendererFromEffect(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
    const char* effectName, const char* fileName, CRootSceneNode* root) {
    CMaterialRendererManager* manager =
        driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    if (manager == nullptr) {
        return nullptr;
    }
    // Tested before the record is looked at, so the null driver gets its shared renderer even for
    // a null or damaged effect.
    if (driver->getDriverType() == video::EDT_NULL) {
        return createNullDriverRenderer(*manager, driver);
    }
    const SBinaryImage* image = db.getImage();
    if (effectRecord == nullptr || image == nullptr ||
        !recordInImage(*image, effectRecord, kEffectRecordSize)) {
        return video::createPinkWireframeRenderer(*manager, driver, kPinkWireFrameRendererName);
    }
    CColladaFactory& factory =
        db.getFactory() != nullptr ? *db.getFactory() : CColladaFactory::getDefault();
    // The name is the key for reuse: two effects for which the factory returns the same name share
    // one renderer, and the second call stops here.
    const std::string name = factory.getMaterialRendererName(db, effectName, fileName);
    const int32_t known = manager->findRenderer(name.c_str());
    if (known >= 0) {
        return Ref<video::CMaterialRenderer>(manager->getRenderer(static_cast<uint32_t>(known)));
    }

    SEffectList list;
    // The requested effect is appended before the factory adds others. Order matters: the first
    // usable entry supplies the modifier block, and earlier entries win when names repeat.
    list.append(db, effectRecord);
    factory.collectEffects(db, effectRecord, list);

    const uint32_t type = driver->getDriverType();
    bool programmable;
    uint32_t profileOffset;
    // Driver types are tested as bits. One of the low three selects the fixed-function profile,
    // one of the next three the programmable profile. Type 0x10, for example, gives 0 with 0x07
    // and 0x10 with 0x38, so it is programmable.
    if (type & 0x07u) {
        programmable = false;
        profileOffset = kEffectFixedProfile;
    } else if (type & 0x38u) {
        programmable = true;
        profileOffset = kEffectProgrammableProfile;
    } else {
        return nullptr;
    }
    const uint32_t passSize = programmable ? kProgrammablePassRecordSize : kFixedPassRecordSize;

    // Each entry with its own database (entries may come from other files)
    // and its chosen technique map.
    std::vector<SBuildEffect> effects;
    uint32_t maxParameters = 0;
    for (SEffectListEntry& entry : list.entries) {
        SBuildEffect e;
        e.db = CColladaDatabase(entry.file.get(), entry.factory);
        const SBinaryImage* entryImage = e.db.getImage();
        // An entry without an image, or whose record does not fit in it, is left out, and the
        // others are still built.
        if (entryImage == nullptr || !recordInImage(*entryImage, entry.effect, kEffectRecordSize)) {
            continue;
        }
        e.effect = entry.effect;
        e.profile = entry.effect + profileOffset;
        CColladaFactory& f =
            e.db.getFactory() != nullptr ? *e.db.getFactory() : CColladaFactory::getDefault();
        // Each entry's own factory fills the map stored in the list entry, and the build below
        // reads it through the pointer kept in `map`.
        f.getTechniqueMap(e.db, e.effect, e.profile + kProfileTechniqueMap, entry.techniqueMap);
        e.map = &entry.techniqueMap;
        // Only a parameter table that lies in the image counts: a damaged
        // count must not size the slot array.
        const uint32_t parameterCount = recordU32(e.profile, kProfileParameterCount);
        if (recordArray(*entryImage, e.profile, kProfileParameters, parameterCount,
                        kEffectParameterSize) != nullptr) {
            // One slot array serves all effects in turn, so it takes the largest count: effects
            // with 3 and 7 parameters need 7 slots.
            maxParameters = std::max(maxParameters, parameterCount);
        }
        effects.push_back(std::move(e));
    }
    if (effects.empty()) {
        return nullptr;
    }

    // From here on `effects` must not be resized, since the modifier object refers to the first
    // element's database.
    CEffectModifiers modifiers(effects.front().db, effects.front().effect,
                               effects.front().profile + kProfileModifiers, programmable);
    CMaterialRendererManager::CreationHandle handle;
    Ref<video::CMaterialRenderer> renderer =
        manager->beginMaterialRenderer(handle, driver, name.c_str(), &modifiers, true);
    // An empty handle means the begin call has already settled the result, and both the build and
    // the defaults are skipped.
    if (handle) {
        std::vector<SCreationParameter*> parameters(maxParameters, nullptr);
        // True during the first effect only. Later effects look up names before declaring them, so
        // they extend the renderer without doubling its parameters or techniques.
        bool first = true;
        for (SBuildEffect& e : effects) {
            const SBinaryImage& im = *e.db.getImage();
            CColladaFactory& f =
                e.db.getFactory() != nullptr ? *e.db.getFactory() : CColladaFactory::getDefault();
            const char* fileLabel = e.db.getName();
            const char* effectLabel = recordText(im, e.effect, kEffectRecordName);
            if (effectLabel == nullptr) {
                effectLabel = "";
            }
            // a. Parameters.
            std::fill(parameters.begin(), parameters.end(), nullptr);
            const int64_t parameterCount = recordU32(e.profile, kProfileParameterCount);
            const uint8_t* records = recordArray(im, e.profile, kProfileParameters, parameterCount,
                                                 kEffectParameterSize);
            for (int64_t i = 0; records != nullptr && i < parameterCount; ++i) {
                const uint8_t* p = records + i * kEffectParameterSize;
                const char* pname = recordText(im, p, kEffectParameterName);
                if (pname == nullptr) {
                    continue;
                }
                const int32_t dimensions = recordI32(p, kEffectParameterDimensionCount);
                if (dimensions > 1) {
                    logf(ELL_WARNING, "%s/%s: multidimensional parameters not supported yet",
                         name.c_str(), pname);
                }
                // At most the first dimension is read. Without a size array the element count is
                // 0xFFFF, and larger stored sizes are cut to the same limit: 70000 becomes 65535.
                const uint8_t* sizes =
                    recordArray(im, p, kEffectParameterDimensions, std::min(dimensions, 1), 4);
                const uint32_t elements = sizes != nullptr ? recordU32(sizes, 0) : 0xFFFFu;
                const uint8_t valueType =
                    static_cast<uint8_t>(recordU32(p, kEffectParameterShaderType));
                // An effect after the first reuses a parameter already declared under the same
                // name, so both effects' passes are bound to one parameter.
                SCreationParameter* declared = first ? nullptr : handle->findParameter(pname);
                if (declared == nullptr) {
                    declared = handle->addParameter(
                        pname, 255, valueType, static_cast<uint16_t>(std::min(elements, 0xFFFFu)));
                }
                // Stored under the record's own index, not a running count, because the pass
                // bindings refer to records by that index.
                parameters[i] = declared;
            }
            // b. Techniques.
            const uint32_t techniqueCount = recordU32(e.profile, kProfileTechniqueCount);
            const uint8_t* techniques = recordArray(im, e.profile, kProfileTechniques,
                                                    techniqueCount, kTechniqueRecordSize);
            // A filled technique map decides which techniques are built and under which names; an
            // empty one takes all of them in order under their own names. If techniques[0] is 3,
            // the first technique is made from record 3 and named targetNames[0].
            const uint32_t targets = e.map->count > 0 ? e.map->count : techniqueCount;
            for (uint32_t i = 0; techniques != nullptr && i < targets; ++i) {
                const uint32_t number = e.map->count > 0 ? e.map->techniques[i] : i;
                if (number >= techniqueCount) {
                    continue;
                }
                const uint8_t* t = techniques + number * kTechniqueRecordSize;
                const char* tname =
                    e.map->count > 0 ? e.map->targetNames[i] : recordText(im, t, kTechRecName);
                if (tname == nullptr) {
                    continue;
                }
                // A technique name already present from an earlier effect is kept, and this
                // effect's technique of that name is not built.
                if (!first && handle->findTechnique(tname) != nullptr) {
                    continue;
                }
                if (!handle->beginTechnique(tname, true)) {
                    continue;
                }
                // Called only once the manager has accepted the technique, and before its passes
                // are added.
                modifiers.beginTechnique(t);
                // c. Passes.
                const uint32_t passCount = recordU32(t, kTechRecPassCount);
                const uint8_t* passes = recordArray(im, t, kTechRecPasses, passCount, passSize);
                for (uint32_t j = 0; passes != nullptr && j < passCount; ++j) {
                    const uint8_t* pass = passes + j * passSize;
                    bool added;
                    SPassShaderDescription unamended;
                    if (!programmable) {
                        video::SPixelStateRecord pixels;
                        std::memcpy(&pixels, pass + kFixedPassState, sizeof pixels);
                        // The cast is unchecked and relies on drivers of the fixed-function group
                        // having this kind of shader manager.
                        auto* shaders =
                            static_cast<video::CFixedGLShaderManager*>(driver->getShaderManager());
                        Ref<video::CFixedGLShader> shader =
                            shaders != nullptr
                                ? shaders->getShader("", recordU32(pass, kFixedPassKey), pixels)
                                : nullptr;
                        added =
                            shader != nullptr &&
                            handle->addRenderPass(
                                shader.get(), readPassRenderState(pass + kFixedPassRenderState));
                    } else {
                        SPassShaderDescription description;
                        for (uint32_t s = 0; s < 2; ++s) {
                            const uint8_t* stage = pass + s * kStageSize;
                            description.codes[s].name = recordText(im, stage, kStageShader);
                            description.codes[s].options = recordText(im, stage, kStageOptions);
                            addStageDefines(im, stage, kStageDefineCount, description.codes[s]);
                        }
                        description.renderState = readPassRenderState(pass + kPassRenderState);
                        // Bit 0 switches the alpha test and the high byte holds its function:
                        // 0x0401 gives a test that is on with function 4.
                        const uint16_t flags = recordU16(pass, kPassFlags);
                        description.alphaTest = (flags & 1u) != 0;
                        description.alphaFunc = static_cast<uint8_t>(flags >> 8);
                        // Copied before the factory hook runs. applyModifiers starts from this
                        // copy and calls a hook itself, so keeping the hooked description would
                        // apply such changes twice.
                        unamended = description;
                        f.onPassCreated(e.db, e.effect, t, pass, &description);
                        added = handle->addRenderPass(description);
                    }
                    // Only passes the manager accepted are recorded, so a failed one takes no
                    // index in the modifier object. The failure is logged and the remaining passes
                    // are still tried.
                    if (added) {
                        modifiers.addPass(pass, &unamended);
                    } else {
                        logf(ELL_ERROR, "%s/%s/%s/pass_%i: shader creation failed", fileLabel,
                             effectLabel, tname, static_cast<int>(j));
                    }
                }
                // d. End the technique.
                const bool flag = e.profile[kProfileTechniqueFlag] != 0;
                SCreationTechnique* made =
                    handle->endTechnique(flag, static_cast<uint8_t>(recordU16(t, kTechRecWord)));
                // No technique came out of this, so its record is taken back out of the modifier
                // object to keep the indices in step.
                if (made == nullptr) {
                    modifiers.dropTechnique();
                    continue;
                }
                // e. Bindings.
                if (passes == nullptr ||
                    !passesHaveBindings(passes, passCount, passSize, programmable)) {
                    continue;
                }
                const uint32_t madePasses = static_cast<uint32_t>(made->passes.size());
                for (uint32_t k = 0; k < passCount && k < madePasses; ++k) {
                    const uint8_t* pass = passes + k * passSize;
                    if (programmable) {
                        for (uint32_t s = 0; s < 2; ++s) {
                            // The stage number picks the binding block and is also the preferred
                            // parameter set. Fixed-function passes have one block and use set 0.
                            bindEffectPass(*handle, made, k, im,
                                           pass + s * kStageSize + kStageBindings, s, parameters);
                        }
                    } else {
                        bindEffectPass(*handle, made, k, im, pass + kFixedPassBindings, 0,
                                       parameters);
                    }
                }
            }
            first = false;
        }
        renderer = manager->endMaterialRenderer(handle);

        // 9. Defaults: one running index over the renderer's parameters and
        // the effects in order.
        if (renderer != nullptr) {
            // Suppose the definitions are x, y, z, and effect A declares x and y while B declares
            // y and z. A supplies x and y, then has no z, so the search moves on to B, which
            // supplies z. The default of y therefore comes from A, the earlier effect.
            const auto& definitions = renderer->getParameterDefinitions();
            size_t current = 0;
            for (SBuildEffect& e : effects) {
                const SBinaryImage& im = *e.db.getImage();
                const int64_t count = recordU32(e.profile, kProfileParameterCount);
                const uint8_t* records =
                    recordArray(im, e.profile, kProfileParameters, count, kEffectParameterSize);
                // The search restarts at the first record for each effect, while `current` carries
                // on from where the previous effect stopped.
                int64_t from = 0;
                while (records != nullptr && current < definitions.size()) {
                    int64_t match = -1;
                    for (int64_t r = from; r < count; ++r) {
                        const char* pname = recordText(im, records + r * kEffectParameterSize,
                                                       kEffectParameterName);
                        if (pname != nullptr && definitions[current].name == pname) {
                            match = r;
                            break;
                        }
                    }
                    if (match < 0) {
                        // This effect lacks the current definition. Leaving the loop without
                        // advancing `current` offers the same definition to the next effect.
                        break;
                    }
                    setRendererDefault(e.db, renderer.get(), static_cast<uint16_t>(current),
                                       records + match * kEffectParameterSize, root);
                    // Records before the match are not searched again, so this relies on the
                    // definitions following the order of the records.
                    from = match;
                    ++current;
                }
            }
        }
    }
    // Reached with null from either the begin or the end call, so both kinds of failure are logged
    // here.
    if (renderer == nullptr) {
        logf(ELL_ERROR, "failed to create material renderer %s", name.c_str());
    }
    return renderer;
}

}  // namespace vertix::collada
