/*
 * Keeps a table of material renderers addressed by index and searchable by name, and turns a
 * finished creation context into a registered renderer. beginMaterialRenderer picks a name and
 * opens the context; endMaterialRenderer consumes it, settles parameter types, builds the binding
 * table and per-pass lists, and hands the result to registerRenderer. The index of a slot serves
 * as the renderer's id, so releasing a renderer empties its slot and does not shift the ones after
 * it. Each slot can also carry a default material and a scratch material, which are created on
 * first request. The table is guarded by lock_, and reference counts decide what the release
 * methods may drop.
 */
#include "vertix/video/material_renderer_manager.h"

#include <cstring>
#include <map>

#include "vertix/core/text_utils.h"
#include "vertix/logger.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

// Name test and insert are one step for every manager of the process.
kqf::SpinLock& registrationLock() {
    // Built on the first call, which C++ guarantees to be thread-safe, so it does not depend on
    // the order in which static objects are initialised.
    static kqf::SpinLock lock;
    return lock;
}

// Holds a lock for the length of a scope, so early returns release it too. It keeps only a
// reference, so the lock must outlive the guard.
class CLockGuard {
public:
    explicit CLockGuard(kqf::SpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~CLockGuard() { lock_.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    kqf::SpinLock& lock_;
};

// These three types count as interchangeable during type deduction, and a binding to any of them
// supplies the texture for its unit.
bool isTextureKindType(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}

// Whether a bound material parameter depends on the textures of the draw.
bool isTextureDependent(uint8_t type, uint8_t recordIndex) {
    if (isTextureKindType(type) || type == ESPT_LIGHT || (type >= 48 && type <= 64)) {
        return true;
    }
    // These types depend on a texture only when the record names an index. With
    // ESPT_TEXTURE_MATRIX, index 0 gives true, while 255 means no index and gives false, which
    // puts the binding in the plain group.
    return (type == ESPT_TEXTURE_MATRIX || (type >= ESPT_TEXCOORD_SCALE_OFFSET && type <= 46)) &&
           recordIndex != 255;
}

}  // namespace

// Others may still hold references to these renderers after the table is gone, so each one loses
// its driver pointer here and cannot reach the driver through it later.
CMaterialRendererManager::~CMaterialRendererManager() {
    CLockGuard guard(lock_);
    for (Entry& entry : renderers_) {
        if (entry.renderer != nullptr) {
            entry.renderer->setDriver(nullptr);
        }
    }
}

// Appends without looking for a duplicate name or setting the renderer's id, unlike
// registerRenderer. If a name occurs twice, name lookups find the lower index and the later one is
// reachable by index only.
uint32_t CMaterialRendererManager::addRenderer(const char* name, CMaterialRenderer* renderer) {
    CLockGuard guard(lock_);
    Entry entry;
    entry.name = name != nullptr ? name : "";
    entry.renderer = renderer;
    renderers_.push_back(std::move(entry));
    return static_cast<uint32_t>(renderers_.size() - 1);
}

// Gives null both for an index past the end and for a slot whose renderer was released. The raw
// pointer carries no reference of its own, so a caller that keeps it should wrap it in a Ref.
CMaterialRenderer* CMaterialRendererManager::getRenderer(uint32_t index) const {
    CLockGuard guard(lock_);
    return index < renderers_.size() ? renderers_[index].renderer.get() : nullptr;
}

int32_t CMaterialRendererManager::findRenderer(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    CLockGuard guard(lock_);
    for (size_t i = 0; i < renderers_.size(); ++i) {
        // An emptied slot keeps its old name, so the renderer test comes first. Without it a
        // released renderer would still be found and its name could not be used again.
        if (renderers_[i].renderer && renderers_[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Narrows the index to 16 bits, with 0xFFFF reserved for "not found". The largest id it can return
// is therefore 65534; a renderer at a higher index is reported as not found.
uint16_t CMaterialRendererManager::getRendererId(const char* name) const {
    const int32_t index = findRenderer(name);
    return index >= 0 && index < 0xFFFF ? static_cast<uint16_t>(index) : uint16_t(0xFFFF);
}

// Takes no lock itself: the caller must hold lock_ and keep it while using the result, because a
// push_back on renderers_ can move the entries and leave the pointer dangling.
CMaterialRendererManager::Entry* CMaterialRendererManager::findEntry(const char* name) {
    for (Entry& entry : renderers_) {
        if (entry.renderer && entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Searches by identity, not by name. Like findEntry it expects lock_ to be held. The null test
// keeps a null argument from matching an emptied slot.
CMaterialRendererManager::Entry* CMaterialRendererManager::entryOf(
    const CMaterialRenderer* renderer) {
    for (Entry& entry : renderers_) {
        if (renderer != nullptr && entry.renderer.get() == renderer) {
            return &entry;
        }
    }
    return nullptr;
}

void CMaterialRendererManager::releaseResources() {
    CLockGuard guard(lock_);
    for (Entry& entry : renderers_) {
        // A count of 1 means the table holds the last reference. Materials made from the renderer
        // raise the count, so to free as much as possible call releaseIdleScratchMaterials first,
        // then releaseIdleRenderers, then this.
        if (entry.renderer && entry.renderer->getReferenceCount() == 1) {
            entry.renderer.reset();
            entry.defaultMaterial.reset();
            entry.scratchMaterial.reset();
        }
    }
}

// ---- Default and scratch materials ----

Ref<CMaterial> CMaterialRendererManager::getMaterialInstance(uint16_t id, bool reset) {
    // All callers for one id share the same material, so a reset is seen by everyone who already
    // holds it. Creation happens under the lock, so two threads cannot each make one.
    CLockGuard guard(lock_);
    if (id >= renderers_.size() || renderers_[id].renderer == nullptr) {
        return nullptr;
    }
    Entry& entry = renderers_[id];
    // A new material is already in its initial state, so the reset flag matters only for one that
    // exists.
    if (entry.defaultMaterial == nullptr) {
        entry.defaultMaterial = Ref<CMaterial>(new CMaterial(entry.renderer, 0));
    } else if (reset) {
        entry.defaultMaterial->reset();
    }
    return entry.defaultMaterial;
}

// Returns a working copy of the given material. There is one per renderer, and each call
// overwrites it, so a result is good only until the next call for a material with the same
// renderer. A renderer that is not in this table yields null.
Ref<CMaterial> CMaterialRendererManager::getScratchMaterial(CMaterial* material) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    CLockGuard guard(lock_);
    Entry* entry = entryOf(material->getRenderer());
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry->scratchMaterial == nullptr) {
        entry->scratchMaterial =
            Ref<CMaterial>(new CMaterial(Ref<CMaterialRenderer>(material->getRenderer()), 0));
    }
    entry->scratchMaterial->copyFrom(*material);
    return entry->scratchMaterial;
}

void CMaterialRendererManager::releaseIdleScratchMaterials() {
    CLockGuard guard(lock_);
    for (Entry& entry : renderers_) {
        // A count of 1 is the table's own reference. A scratch material that a caller still holds
        // stays in place.
        if (entry.scratchMaterial != nullptr && entry.scratchMaterial->getReferenceCount() == 1) {
            entry.scratchMaterial.reset();
        }
    }
}

void CMaterialRendererManager::releaseIdleRenderers() {
    const uint32_t count = getRendererCount();
    // The lock is taken anew for each id, not held across the loop. The bound of 0xFFFF keeps the
    // cast to 16 bits from wrapping round to low ids.
    for (uint32_t id = 0; id < count && id < 0xFFFF; ++id) {
        releaseDefaultMaterialIfIdle(static_cast<uint16_t>(id));
    }
}

void CMaterialRendererManager::releaseDefaultMaterialIfIdle(uint16_t id) {
    CLockGuard guard(lock_);
    if (id >= renderers_.size()) {
        return;
    }
    Entry& entry = renderers_[id];
    // The two renderer references expected here are the table's and the default material's. Any
    // further one, such as that of a scratch material, keeps the default material alive. Once it
    // is dropped the renderer's count falls to 1, the value releaseResources looks for.
    if (entry.renderer != nullptr && entry.defaultMaterial != nullptr &&
        entry.renderer->getReferenceCount() == 2 &&
        entry.defaultMaterial->getReferenceCount() == 1) {
        entry.defaultMaterial.reset();
    }
}

// Appends an underscore and random text until no live renderer has the name. The name is not
// reserved, so it is known to be free only at the moment of the check.
std::string CMaterialRendererManager::makeUniqueName(const char* base) const {
    for (;;) {
        std::string name = base != nullptr ? base : "";
        name += "_";
        name += core::makeRandomString(10);
        if (findRenderer(name.c_str()) < 0) {
            return name;
        }
    }
}

// ---- Creation ----

Ref<CMaterialRenderer> CMaterialRendererManager::beginMaterialRenderer(
    CreationHandle& handle, IVideoDriver* driver, const char* name,
    ITechniqueModifierFactory* factory, bool mustBeUnique) {
    // The return value alone does not tell the outcome. A non-null result is an existing renderer,
    // with the handle left empty. A null result means creation has started if the handle is set,
    // and has failed if it is empty.
    if (handle != nullptr) {
        logf(ELL_WARNING, "trying to create renderer %s: context in use, will be invalidated",
             name != nullptr ? name : "");
        handle.reset();
    }
    if (factory != nullptr) {
        if (factory->getModifierCount() > 7) {
            logf(ELL_ERROR,
                 "creating renderer \"%s\": factory has too many modifiers; a maximum of 7 is "
                 "supported",
                 name != nullptr ? name : "");
        } else if (factory->getModifierCount() == 0 && !factory->isUsingExplicitDefinitions()) {
            logf(ELL_ERROR,
                 "creating renderer \"%s\": factory sanity check failed: if there are no "
                 "modifiers, isUsingExplicitDefinitions() should return true",
                 name != nullptr ? name : "");
            return nullptr;
        }
    }
    std::string chosen;
    // With mustBeUnique a taken name means the renderer is shared, not built again. Otherwise a
    // taken name is varied, and creation fails only if no free variant is found.
    if (mustBeUnique) {
        const int32_t existing = findRenderer(name != nullptr ? name : "");
        if (existing >= 0) {
            logf(ELL_INFORMATION, "creating renderer: name \"%s\" exists already",
                 name != nullptr ? name : "");
            return Ref<CMaterialRenderer>(getRenderer(static_cast<uint32_t>(existing)));
        }
        chosen = name != nullptr ? name : "";
    } else {
        const std::string base = name != nullptr ? name : "MaterialRenderer";
        if (findRenderer(base.c_str()) < 0) {
            chosen = base;
        } else if (!makeLetterSuffixName(
                       base, [this](const std::string& n) { return findRenderer(n.c_str()) >= 0; },
                       chosen)) {
            logf(ELL_ERROR,
                 "CMaterialRendererManager::beginMaterialRenderer: could not generate a unique "
                 "material name based on \"%s\"",
                 base.c_str());
            return nullptr;
        }
    }
    handle.reset(new SCreationState(driver, std::move(chosen), factory));
    return nullptr;
}

Ref<CMaterialRenderer> CMaterialRendererManager::endMaterialRenderer(CreationHandle& handle) {
    if (handle == nullptr) {
        log("CMaterialRendererManager::endMaterialRenderer: invalid context", ELL_INFORMATION);
        return nullptr;
    }
    // The handle is left untouched in this case, so the caller can end the technique and call
    // again.
    if (handle->isTechniqueOpen()) {
        logf(ELL_ERROR, "finalizing renderer %s: pending technique", handle->rendererName.c_str());
        return nullptr;
    }
    // From here on the caller's handle is empty, whatever the outcome. The pointer r points into
    // the context's name and must not be used after owned is reset.
    CreationHandle owned = std::move(handle);
    SCreationState& state = *owned;
    const char* r = state.rendererName.c_str();
    IVideoDriver* driver = state.driver;
    if (state.techniques.empty()) {
        // A renderer written for shaders only has nothing a fixed-function
        // driver (OpenGL ES 1.1) can draw with: that is the driver's limit,
        // not a fault of the content, which a programmable driver's empty
        // list is.
        const bool fixedFunction = driver != nullptr && (driver->getDriverType() & EDT_OGLES1) != 0;
        logf(fixedFunction ? ELL_INFORMATION : ELL_ERROR,
             "finalizing renderer %s: empty technique list", r);
        // Gives the renderer one technique with a diagnostic pass, so that the steps below have
        // something to build from.
        if (state.beginTechnique("**invalid**", true)) {
            addDiagnosticPass(state, SColor(0xFF7F4CCCu), true);
            state.endTechnique(false, 0);
        }
    }

    // Check every bindable shader parameter and deduce open parameter types.
    struct SAssigned {
        bool type = false;
        bool valueType = false;
        bool arraySize = false;
    };
    std::map<SCreationParameter*, SAssigned> assigned;
    for (auto& technique : state.techniques) {
        for (SCreationPass& pass : technique->passes) {
            // Slots of both stages lie in one flat list, stage 0 first. With first = {2, 1} and
            // end = {5, 4}, record 3 of stage 0 uses slot 1, and record 2 of stage 1 uses slot 3 +
            // 1 = 4.
            uint32_t slotBase = 0;
            for (uint32_t set = 0; set < 2; ++set) {
                const SShaderStageParameters& stage = pass.shader->getStage(set);
                for (uint16_t i = pass.first[set]; i < pass.end[set]; ++i) {
                    const SShaderParameter& record = stage.records[i];
                    const char* recordName = record.name ? record.name.c_str() : "";
                    // These take their binding from the texture with the same subId further down,
                    // so they need no parameter of their own.
                    if (record.type >= 48 && record.type <= 64) {
                        continue;
                    }
                    SCreationSlot* slot = &pass.slots[slotBase + (i - pass.first[set])];
                    if (slot->global) {
                        continue;
                    }
                    if (slot->parameter == nullptr) {
                        // Information: the automatic binding below gives
                        // it a value. The pass names the shader (a
                        // fixed-function shader's name is two addresses).
                        if (!(record.type >= ESPT_LIGHT && record.type <= 47) &&
                            std::strncmp(recordName, "global_", 7) != 0) {
                            logf(ELL_INFORMATION,
                                 "finalizing renderer %s: unbound parameter \"%s\" in pass %u of "
                                 "technique \"%s\"",
                                 r, recordName,
                                 static_cast<unsigned>(&pass - technique->passes.data()),
                                 technique->name.c_str());
                        }
                        uint32_t lightNumber = 0;
                        bool automatic = false;
                        if (!state.autoBind(technique.get(), pass, set, i, lightNumber, 0,
                                            automatic)) {
                            logf(ELL_ERROR,
                                 "finalizing renderer %s: failed to auto bind parameter \"%s\" "
                                 "for shader \"%s\" in technique \"%s\", bailing out",
                                 r, recordName, pass.shader->getName(), technique->name.c_str());
                            // The name is copied before the context goes, since both r and state
                            // refer to memory that the reset frees.
                            const std::string name = state.rendererName;
                            owned.reset();
                            return createDiagnosticRenderer(*this, driver, name.c_str(),
                                                            SColor(0xFF7F4CCCu), true);
                        }
                        // Automatic binding can settle a slot without a material parameter. Only a
                        // slot that now has one goes on to type deduction.
                        if (automatic || slot->global || slot->parameter == nullptr) {
                            continue;
                        }
                    }
                    SCreationParameter* p = slot->parameter;
                    SAssigned& a = assigned[p];
                    if (p->typeOpen) {
                        if (!a.type) {
                            p->type = record.type;
                            // A mismatch only warns, and the first type stays. A parameter first
                            // seen as ESPT_TEXTURE and then as ESPT_FRAMEBUFFER_COLOR stays
                            // ESPT_TEXTURE without a warning, as both are texture kinds.
                            a.type = true;
                        } else if (p->type != record.type && !(isTextureKindType(p->type) &&
                                                               isTextureKindType(record.type))) {
                            logf(ELL_WARNING,
                                 "finalizing renderer %s: type deduction ambiguous for parameter "
                                 "\"%s\" (was assigned '%s', now want '%s')",
                                 r, p->name.c_str(), getShaderParameterTypeName(p->type),
                                 getShaderParameterTypeName(record.type));
                        }
                    }
                    if (p->valueTypeOpen) {
                        // Relies on the type having been deduced just above, so the two blocks
                        // must keep this order. A light's value type is fixed and is not taken
                        // from the record.
                        if (p->type == ESPT_LIGHT) {
                            p->valueType = ESPVT_LIGHT;
                        } else if (!a.valueType) {
                            p->valueType = record.valueType;
                            a.valueType = true;
                        } else if (p->valueType != record.valueType) {
                            logf(ELL_WARNING,
                                 "finalizing renderer %s: value type deduction ambiguous for "
                                 "parameter \"%s\" (was assigned '%s', now want '%s')",
                                 r, p->name.c_str(), getShaderParameterValueTypeName(p->valueType),
                                 getShaderParameterValueTypeName(record.valueType));
                        }
                    }
                    if (p->arraySizeOpen) {
                        // If one record has size 4 and a later one has 8, the parameter keeps 4
                        // and the second record causes a warning.
                        if (!a.arraySize) {
                            p->arraySize = record.arraySize;
                            a.arraySize = true;
                        } else if (p->arraySize != record.arraySize) {
                            logf(ELL_WARNING,
                                 "finalizing renderer %s: parameter %s array size deduction "
                                 "ambiguous (was assigned %u, now want %u)",
                                 r, p->name.c_str(), static_cast<unsigned>(p->arraySize),
                                 static_cast<unsigned>(record.arraySize));
                        }
                    }
                }
                slotBase += pass.end[set] - pass.first[set];
            }
        }
    }

    // Number the parameters that are bound and lay out their values.
    std::vector<SShaderParameterDef> definitions;
    // Runs parallel to definitions, so a parameter id indexes both. They must be extended
    // together.
    std::vector<uint8_t> types;
    uint32_t offset = 0;
    for (auto& p : state.parameters) {
        if (p->useCount == 0) {
            logf(ELL_INFORMATION, "finalizing renderer %s: unused parameter: %s", r,
                 p->name.c_str());
            continue;
        }
        // Ids end at 0x7FFE, which leaves the top bit free to mark global parameters in the
        // binding table.
        if (definitions.size() >= 0x7FFF) {
            break;
        }
        p->id = static_cast<uint16_t>(definitions.size());
        p->offset = offset;
        SShaderParameterDef d;
        d.name = p->name;
        d.type = p->type;
        d.valueType = p->valueType;
        d.index = p->index;
        // A size of 0xFFFF is stored as 0 and takes no space. Values are packed one after another:
        // a 16-byte element with size 1 followed by a 64-byte element with size 2 get offsets 0
        // and 16, and the next parameter starts at 144.
        d.arraySize = p->arraySize == 0xFFFF ? 0 : p->arraySize;
        d.offset = offset;
        offset += getShaderParameterElementSize(p->valueType) * d.arraySize;
        definitions.push_back(std::move(d));
        types.push_back(p->type);
    }

    // The binding table and the driver's per-pass lists.
    std::vector<uint16_t> table;
    table.reserve(state.bindableTotal);
    std::vector<STechnique> techniques;
    std::vector<std::string> names;
    for (auto& technique : state.techniques) {
        STechnique out;
        for (SCreationPass& pass : technique->passes) {
            SRenderPass rp;
            rp.shader = pass.shader;
            rp.renderState = pass.renderState;
            // All passes share one table, and each records where its slots begin. If the first
            // pass has 3 slots and the second has 2, their offsets are 0 and 3.
            rp.bindingOffset = static_cast<uint32_t>(table.size());
            rp.bindingCount = static_cast<uint32_t>(pass.slots.size());
            rp.automaticCount = pass.automaticCount;
            for (const SCreationSlot& slot : pass.slots) {
                // 0xFFFF marks a slot with neither a global nor a material parameter; it ends up
                // in the automatic list below.
                uint16_t entry = 0xFFFF;
                if (slot.global) {
                    entry = static_cast<uint16_t>(slot.globalId | kGlobalParameterBit);
                } else if (slot.parameter != nullptr && slot.parameter->id != 0xFFFF) {
                    entry = slot.parameter->id;
                }
                table.push_back(entry);
            }
            // Texture-derived parameters read the texture bound at their unit.
            std::map<uint8_t, uint16_t> textures;
            uint32_t slotBase = 0;
            for (uint32_t set = 0; set < 2; ++set) {
                const SShaderStageParameters& stage = pass.shader->getStage(set);
                for (uint16_t i = pass.first[set]; i < pass.end[set]; ++i) {
                    const uint16_t entry =
                        table[rp.bindingOffset + slotBase + (i - pass.first[set])];
                    // The first bound texture of a unit wins, with stage 0 searched before stage
                    // 1. The entry may be a global one, in which case the parameters derived from
                    // it become global too.
                    if (isTextureKindType(stage.records[i].type) && entry != 0xFFFF &&
                        !textures.count(stage.records[i].subId)) {
                        textures[stage.records[i].subId] = entry;
                    }
                }
                slotBase += pass.end[set] - pass.first[set];
            }
            // Needs a second walk, because a parameter in stage 0 may depend on a texture that is
            // bound only in stage 1. If stage 1 binds entry 5 with subId 2, a type 50 record with
            // subId 2 in stage 0 gets entry 5 as well. Without a matching texture the entry stays
            // as it was.
            slotBase = 0;
            for (uint32_t set = 0; set < 2; ++set) {
                const SShaderStageParameters& stage = pass.shader->getStage(set);
                for (uint16_t i = pass.first[set]; i < pass.end[set]; ++i) {
                    const uint8_t type = stage.records[i].type;
                    auto it = textures.find(stage.records[i].subId);
                    if (type >= 48 && type <= 64 && it != textures.end()) {
                        table[rp.bindingOffset + slotBase + (i - pass.first[set])] = it->second;
                    }
                }
                slotBase += pass.end[set] - pass.first[set];
            }
            // Automatic, then bound in three groups: plain material
            // parameters, texture-dependent ones, global ones.
            std::vector<SShaderParameterBinding> plain;
            std::vector<SShaderParameterBinding> textured;
            std::vector<SShaderParameterBinding> global;
            slotBase = 0;
            for (uint32_t set = 0; set < 2; ++set) {
                const SShaderStageParameters& stage = pass.shader->getStage(set);
                // A reference packs the record index with the stage in bit 0x4000: record 3 is
                // 0x0003 in stage 0 and 0x4003 in stage 1. Indexes must therefore stay below
                // 0x4000.
                const uint16_t stageBit = set == 0 ? 0 : 0x4000;
                // Records before first have no slot in the binding table, so they go straight to
                // the automatic list.
                for (uint16_t i = 0; i < pass.first[set]; ++i) {
                    rp.automaticParameters.push_back(static_cast<uint16_t>(i + stageBit));
                }
                for (uint16_t i = pass.first[set]; i < pass.end[set]; ++i) {
                    const uint16_t entry =
                        table[rp.bindingOffset + slotBase + (i - pass.first[set])];
                    const uint16_t reference = static_cast<uint16_t>(i + stageBit);
                    // Must be tested before the global bit, because 0xFFFF has that bit set as
                    // well and would otherwise pass for a global parameter.
                    if (entry == 0xFFFF) {
                        rp.automaticParameters.push_back(reference);
                    } else if (entry & kGlobalParameterBit) {
                        global.push_back({reference, static_cast<uint16_t>(entry & 0x7FFF)});
                    } else if (entry < types.size() &&
                               isTextureDependent(types[entry], stage.records[i].subId)) {
                        textured.push_back({reference, entry});
                    } else {
                        plain.push_back({reference, entry});
                    }
                }
                slotBase += pass.end[set] - pass.first[set];
            }
            // The counts are taken before plain is moved from, and they mark the group borders in
            // the joined list. With 4 plain, 2 textured and 1 global binding they are 4 and 2, and
            // the global part starts at index 6.
            rp.perPassCount = static_cast<uint16_t>(plain.size());
            rp.perDrawCount = static_cast<uint16_t>(textured.size());
            rp.bindings = std::move(plain);
            rp.bindings.insert(rp.bindings.end(), textured.begin(), textured.end());
            rp.bindings.insert(rp.bindings.end(), global.begin(), global.end());
            out.passes.push_back(std::move(rp));
        }
        names.push_back(technique->name);
        techniques.push_back(std::move(out));
    }

    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalParameters() : nullptr;
    Ref<CMaterialRenderer> renderer(
        new CMaterialRenderer(std::move(techniques), std::move(types), nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    renderer->setName(state.rendererName);
    renderer->setTechniqueNames(std::move(names));
    std::vector<std::string> modifiers;
    const uint32_t modifierCount = state.factory->getModifierCount();
    // Names past the seventh are left out. A null name becomes an empty string, so each position
    // still equals the modifier's index.
    for (uint32_t m = 0; m < modifierCount && m < 7; ++m) {
        const char* n = state.factory->getModifierName(m);
        modifiers.emplace_back(n != nullptr ? n : "");
    }
    renderer->setModifierNames(std::move(modifiers));
    // Every variant is a technique of its own: the material's technique byte
    // indexes the list directly.
    renderer->setTechniqueShift(0);
    renderer->setDriver(driver);
    renderer->setBindingTable(std::move(table), globals);
    // The colour and the name are copied out because the context that holds them is destroyed two
    // lines further on.
    const SColor diagnostic = state.diagnosticColor;
    const std::string name = state.rendererName;
    owned.reset();
    if (renderer->getTechniqueCount() == 0) {
        logf(ELL_ERROR, "MaterialRenderer \"%s\" is not valid, using pink wireframe.",
             name.c_str());
        return createDiagnosticRenderer(*this, driver, name.c_str(), SColor(0xFF7F4CCCu), true);
    }
    return registerRenderer(std::move(renderer), diagnostic);
}

// Adds the renderer unless a live one has the same name. In that case the caller gets the existing
// renderer, and the new one is dropped without an id, diagnostic colour or technique maps.
Ref<CMaterialRenderer> CMaterialRendererManager::registerRenderer(Ref<CMaterialRenderer> renderer,
                                                                  SColor diagnostic) {
    {
        // The process-wide lock is taken before the table's own. Code that needs both must keep
        // this order, or two threads could each wait for the other. Both are released at the end
        // of this block, before the remaining setup.
        CLockGuard global(registrationLock());
        CLockGuard guard(lock_);
        if (Entry* existing = findEntry(renderer->getName())) {
            return existing->renderer;
        }
        Entry entry;
        entry.name = renderer->getName();
        entry.renderer = renderer;
        renderers_.push_back(std::move(entry));
        // The id is the index of the slot just added, so it must be read while the lock is still
        // held; another insert would change the size.
        renderer->setId(static_cast<uint16_t>(renderers_.size() - 1));
    }
    const uint16_t diag = renderer->getParameterID("Diag Shader Color");
    renderer->setDefaultParameter(diag, diagnostic);
    applyTechniqueMaps(renderer.get());
    return renderer;
}

}  // namespace vertix::video
