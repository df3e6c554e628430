/*
 * Collects the parts of a material renderer under construction: techniques with their passes, the
 * parameters, and a slot for each bindable shader parameter. beginTechnique opens a technique,
 * addRenderPass fills it, and endTechnique stores it and can bind its slots automatically;
 * explicit binding calls take the stored technique. Every binding route ends in bindSlot, which
 * checks types and keeps each parameter's use count. Under a factory that generates variants,
 * shader descriptions are only stored until endTechnique, and a later binding reaches all variants
 * of a base technique. Failures are mostly logged and reported as false or null, and the state
 * remains usable.
 */
#include "vertix/video/material_renderer_creation.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "vertix/logger.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/shader_parameter_names.h"
#include "vertix/video/technique_modifiers.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

// Reporting explicit definitions with no modifiers keeps passes on the direct path: shaders are
// accepted as they are and descriptions are turned into passes at once.
class CNoModifiers final : public ITechniqueModifierFactory {
public:
    uint32_t getModifierCount() const override { return 0; }
    const char* getModifierName(uint32_t) const override { return nullptr; }
    bool isUsingExplicitDefinitions() const override { return true; }
};

bool isTextureKind(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}
// Covers a whole light as well as the subtypes 17 to 36, which read one part of it.
bool isLightKind(uint8_t type) {
    return type >= ESPT_LIGHT && type <= 36;
}
// Types in this range get no material parameter: addParameterImpl refuses them, bindSlot will not
// bind them, and endTechnique passes over them.
bool isAutomaticOrDerived(uint8_t type) {
    return type >= 48 && type <= 114;
}
// The three four-component colour forms count as one, since convertParameterValue can turn each
// into the others.
bool compatibleValueTypes(uint8_t a, uint8_t b) {
    if (a == b) {
        return true;
    }
    auto colourLike = [](uint8_t v) {
        return v == ESPVT_FLOAT4 || v == ESPVT_COLOR || v == ESPVT_COLORF;
    };
    return colourLike(a) && colourLike(b);
}

// Assembles the word from single bytes, lowest first, so neither alignment nor the host's byte
// order matters. Bytes 1, 2, 0, 0 give 513.
uint32_t readWord(const uint8_t* d, uint32_t word) {
    const uint8_t* p = d + 4 * word;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Moves `width` bits at `from` of `source` to `to` of `target`.
void moveBits(uint32_t& target, uint32_t to, uint32_t source, uint32_t from, uint32_t width) {
    // The width must stay below 32 for this shift to be defined. Bits are only ORed in, so the
    // target range has to be zero beforehand.
    const uint32_t mask = (1u << width) - 1u;
    target |= ((source >> from) & mask) << to;
}

}  // namespace

// One shared instance lives until the program ends, so callers must not delete it. SCreationState
// falls back to it when it is given no factory.
ITechniqueModifierFactory* getDefaultTechniqueModifierFactory() {
    static CNoModifiers factory;
    return &factory;
}

// Tries suffixes until `taken` rejects one: A to Z, then AA to AZ, then BAA to BAZ. The name grows
// by a letter each time its last letter passes Z. `out` is written only on success, and false
// means that the length limit was reached first.
bool makeLetterSuffixName(const std::string& base,
                          const std::function<bool(const std::string&)>& taken, std::string& out) {
    constexpr size_t kLimit = 1015;
    std::string candidate = base + "A";
    if (candidate.size() > kLimit) {
        return false;
    }
    const size_t suffixStart = base.size();
    while (taken(candidate)) {
        // Only the last letter moves in the usual case; the carry below is needed once it has
        // reached Z.
        if (candidate.back() != 'Z') {
            ++candidate.back();
            continue;
        }
        if (candidate.size() + 1 > kLimit) {
            return false;
        }
        candidate.push_back('A');
        // Odometer over the suffix letters before the new one.
        size_t i = candidate.size() - 1;
        // Carries into the earlier letters: for Z the new name is AA, and for AZ the Z turns to A
        // and the A before it to B, giving BAA. The base name in front of suffixStart is not
        // touched.
        while (i > suffixStart) {
            --i;
            if (candidate[i] == 'Z') {
                candidate[i] = 'A';
                continue;
            }
            ++candidate[i];
            break;
        }
    }
    out = std::move(candidate);
    return true;
}

// Packs a 64-byte description into the smaller SRenderState. Eight words are copied whole, and the
// bit fields of words 2 and 3 are regrouped into state words 1 and 2. Description words 1, 6 to 9
// and 15 are not read.
SRenderState convertRenderStateDescription(const uint8_t description[64]) {
    uint32_t d[16];
    for (uint32_t i = 0; i < 16; ++i) {
        d[i] = readWord(description, i);
    }
    // moveBits can only set bits, so the words it fills have to start at zero.
    uint32_t r[10] = {};
    r[0] = d[0];
    r[3] = d[4];
    r[4] = d[5];
    r[5] = d[10];
    r[6] = d[11];
    r[7] = d[12];
    r[8] = d[13];
    r[9] = d[14];
    // Each call names the target bit, the source word, the source bit and the width. Here bits 12
    // to 17 of word 2 land in bits 0 to 5, so 0x5000 becomes 5.
    moveBits(r[1], 0, d[2], 12, 6);
    moveBits(r[1], 6, d[3], 12, 3);
    moveBits(r[1], 9, d[2], 18, 3);
    moveBits(r[1], 12, d[2], 21, 3);
    moveBits(r[1], 15, d[2], 24, 3);
    moveBits(r[1], 18, d[2], 27, 3);
    moveBits(r[1], 21, d[2], 30, 2);
    moveBits(r[1], 23, d[3], 15, 2);
    moveBits(r[1], 25, d[3], 17, 2);
    moveBits(r[1], 27, d[3], 19, 5);
    moveBits(r[2], 0, d[3], 25, 7);
    // Guards the copy below: a change in the size of SRenderState stops the build instead of
    // leaving a state partly filled or overrun.
    static_assert(sizeof(SRenderState) == sizeof r);
    SRenderState state;
    std::memcpy(&state, r, sizeof r);
    return state;
}

CMaterialRendererManager::SCreationState::SCreationState(IVideoDriver* d, std::string name,
                                                         ITechniqueModifierFactory* f)
    : driver(d),
      rendererName(std::move(name)),
      factory(f != nullptr ? f : getDefaultTechniqueModifierFactory()) {
    const uint32_t n = factory->getModifierCount();
    // A generating factory makes 2^n techniques out of each base, so the bases are limited to keep
    // the total at 32. Three modifiers leave room for 32 >> 3 = 4 bases of eight variants; six or
    // more leave none.
    baseTechniqueLimit = factory->isUsingExplicitDefinitions() ? 32u : (n < 6 ? 32u >> n : 0u);
    if (n == 6 && !factory->isUsingExplicitDefinitions()) {
        baseTechniqueLimit = 0;
    }
}

CMaterialRendererManager::SCreationState::~SCreationState() = default;

void CMaterialRendererManager::SCreationStateDeleter::operator()(SCreationState* state) const {
    delete state;
}

// Only checks and picks the name and marks the technique as open; the technique object itself is
// created by endTechnique. A refused call leaves techniqueOpen false, so passes cannot be added
// after it.
bool CMaterialRendererManager::SCreationState::beginTechnique(const char* name, bool mustBeUnique) {
    if (techniqueOpen) {
        logf(ELL_ERROR, "creating renderer %s: %s", rendererName.c_str(),
             "trying to create a technique while already creating one");
        return false;
    }
    // A '|' in the name marks a variant spelled out by the caller. It has meaning only when the
    // factory takes explicit definitions and has modifiers at all.
    const bool explicitVariant = name != nullptr && factory->isUsingExplicitDefinitions() &&
                                 factory->getModifierCount() > 0 &&
                                 std::strchr(name, '|') != nullptr;
    // The name of the last base technique is handed over for the variant to refer to, so a base
    // has to be finished before its variants. The parsed modifier bits wait in openModifierBits
    // for endTechnique.
    if (explicitVariant &&
        !parseExplicitTechniqueName(rendererName.c_str(), name,
                                    lastBaseTechnique ? lastBaseTechnique->name.c_str() : nullptr,
                                    *factory, openModifierBits)) {
        return false;
    }
    // Explicit variants do not count towards the limit on base techniques.
    if (!explicitVariant && baseTechniqueCount >= baseTechniqueLimit) {
        logf(5,
             "creating renderer %s: can not add technique %s, maximum number of base techniques "
             "reached (%d)",
             rendererName.c_str(), name != nullptr ? name : "",
             static_cast<int>(baseTechniqueLimit));
        return false;
    }
    if (name != nullptr && name[0] == '\0') {
        logf(ELL_ERROR, "creating renderer %s: empty technique name", rendererName.c_str());
        return false;
    }
    if (mustBeUnique) {
        if (name != nullptr && findTechnique(name) != nullptr) {
            logf(ELL_ERROR, "creating renderer %s: technique name \"%s\" exists already",
                 rendererName.c_str(), name);
            return false;
        }
        openTechniqueName = name != nullptr ? name : "";
    } else {
        // Without mustBeUnique a clash is resolved instead of refused: repeated unnamed techniques
        // become Technique, TechniqueA and TechniqueB.
        const std::string base = name != nullptr ? name : "Technique";
        if (findTechnique(base.c_str()) == nullptr) {
            openTechniqueName = base;
        } else if (!makeLetterSuffixName(
                       base, [this](const std::string& n) { return findTechnique(n.c_str()); },
                       openTechniqueName)) {
            logf(ELL_ERROR,
                 "creating renderer %s: could not generate a unique technique name based on "
                 "\"%s\"",
                 rendererName.c_str(), base.c_str());
            return false;
        }
    }
    techniqueOpen = true;
    return true;
}

SCreationTechnique* CMaterialRendererManager::SCreationState::findTechnique(
    const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // A technique that is still open is not in this list, so it cannot be found before
    // endTechnique.
    for (const auto& t : techniques) {
        if (t->name == name) {
            return t.get();
        }
    }
    return nullptr;
}

// Reserves one empty slot for each bindable record of both sets, to be filled by bindSlot. The
// shader must not be null, as it is used without a test.
bool CMaterialRendererManager::SCreationState::addPass(Ref<IShader> shader,
                                                       const SRenderState& renderState) {
    SCreationPass pass;
    pass.shader = std::move(shader);
    pass.renderState = renderState;
    uint32_t bindable = 0;
    for (uint32_t set = 0; set < 2; ++set) {
        const SShaderStageParameters& stage = pass.shader->getStage(set);
        // Clamping keeps the first index from passing the end, as the unsigned difference below
        // would otherwise wrap to a huge slot count.
        pass.first[set] = stage.frontCount <= stage.count ? stage.frontCount : stage.count;
        pass.end[set] = stage.count;
        bindable += pass.end[set] - pass.first[set];
    }
    pass.slots.assign(bindable, SCreationSlot());
    // Unlike the slots, these flags cover the front records too: set 0 takes the first end[0]
    // flags and set 1 follows.
    pass.automatic.assign(static_cast<size_t>(pass.end[0]) + pass.end[1], false);
    // Keeps a running total over all passes, from which dropTechnique takes its share again.
    bindableTotal += bindable;
    openPasses.push_back(std::move(pass));
    return true;
}

bool CMaterialRendererManager::SCreationState::addRenderPass(IShader* shader,
                                                             const SRenderState& renderState) {
    // Generated variants are made from stored shader descriptions, which a finished shader cannot
    // provide.
    if (!factory->isUsingExplicitDefinitions()) {
        logf(ELL_ERROR,
             "adding pass to renderer/technique %s/%s: can not using direct shader with non "
             "explicit technique modifiers",
             rendererName.c_str(), openTechniqueName.c_str());
        return false;
    }
    if (!techniqueOpen) {
        logf(ELL_ERROR, "creating renderer %s: %s", rendererName.c_str(),
             "adding a renderpass outside of technique definition");
        return false;
    }
    if (shader == nullptr) {
        logf(ELL_ERROR, "creating renderer %s: Could not find shader, using pink wireframe...",
             rendererName.c_str());
        // The technique gets a diagnostic pass in place of the missing shader, but the call still
        // counts as failed.
        addDiagnosticPass(*this, SColor(0xFF7F4CCCu), true);
        return false;
    }
    return addPass(Ref<IShader>(shader), renderState);
}

namespace {

// " NAME=VALUE" for every macro, in name order.
std::string describeCode(const SShaderCodeDesc& code) {
    // Builds the text for log messages. A shader "lit" with options "fast" and macros FOG and
    // LIGHTS=2 reads "lit/fast, FOG LIGHTS=2"; empty parts are left out together with their
    // separators.
    std::string text = code.name != nullptr ? code.name : "";
    if (code.options != nullptr && code.options[0] != '\0') {
        text += "/";
        text += code.options;
    }
    if (!code.defines.empty()) {
        text += ",";
        for (const auto& [name, value] : code.defines) {
            text += " " + name;
            if (!value.empty()) {
                text += "=" + value;
            }
        }
    }
    return text;
}

}  // namespace

bool CMaterialRendererManager::SCreationState::addRenderPass(
    const SPassShaderDescription& description) {
    if (!techniqueOpen) {
        logf(ELL_ERROR, "creating renderer %s: %s", rendererName.c_str(),
             "adding a renderpass outside of technique definition");
        return false;
    }
    // True means only that the description has been stored. Its shaders are not created at this
    // point, so problems with them cannot show up here.
    if (!factory->isUsingExplicitDefinitions() && factory->getModifierCount() > 0) {
        storedDescriptions.push_back(description);
        return true;
    }
    return addDescriptionPassNow(description);
}

bool CMaterialRendererManager::SCreationState::addDescriptionPassNow(
    const SPassShaderDescription& description, bool diagnosticOnFailure) {
    Ref<IShader> shader;
    // The cast gives null when the driver has some other kind of shader manager. The shader then
    // stays null and the failure path below handles it, just as it does a shader that did not
    // complete.
    auto* manager = driver != nullptr
                        ? dynamic_cast<CProgrammableShaderManager*>(driver->getShaderManager())
                        : nullptr;
    if (manager != nullptr) {
        core::SConstStringArray varyings;
        core::SConstStringArray semantics;
        shader = manager->createShaderForCodes(description.codes, description.alphaTest,
                                               description.alphaFunc, false, varyings, semantics);
    }
    if (shader == nullptr || !shader->isComplete()) {
        logf(ELL_ERROR,
             "adding pass to renderer/technique %s/%s: failed to create shader from\n\tVertex - "
             "%s\n\tFragment - %s",
             rendererName.c_str(), openTechniqueName.c_str(),
             describeCode(description.codes[0]).c_str(),
             describeCode(description.codes[1]).c_str());
        // The caller chooses whether a failed pass is replaced by a diagnostic one or simply left
        // out; false is returned either way.
        if (diagnosticOnFailure) {
            addDiagnosticPass(*this, SColor(0xFF7F4CCCu), true);
        }
        return false;
    }
    return addPass(std::move(shader), description.renderState);
}

// Closes the open technique and returns it, or null when nothing was stored. With
// autoBindParameters set, a single slot that cannot be bound discards the whole technique.
SCreationTechnique* CMaterialRendererManager::SCreationState::endTechnique(
    bool autoBindParameters, uint8_t materialLightCount) {
    if (!techniqueOpen) {
        logf(ELL_ERROR, "creating renderer %s: %s", rendererName.c_str(),
             "ending a renderpass when none is begun");
        return nullptr;
    }
    // This has to come before techniqueOpen is cleared, as the generating path takes over while
    // the technique is still open.
    if (!storedDescriptions.empty()) {
        return endGeneratedTechnique(*this, autoBindParameters, materialLightCount);
    }
    techniqueOpen = false;
    // A technique without passes is dropped without a message, and its name and modifier bits are
    // cleared so that they do not leak into the next one.
    if (openPasses.empty()) {
        openTechniqueName.clear();
        openModifierBits = 0;
        return nullptr;
    }
    auto technique = std::make_unique<SCreationTechnique>();
    technique->name = std::move(openTechniqueName);
    technique->modifierBits = openModifierBits;
    technique->passes = std::move(openPasses);
    openPasses.clear();
    openTechniqueName.clear();
    openModifierBits = 0;
    // The list owns techniques through unique_ptr, so this raw pointer remains valid when the list
    // grows and until the technique is dropped.
    SCreationTechnique* t = technique.get();
    techniques.push_back(std::move(technique));
    // Explicit variants carry modifier bits. They neither use up the base limit nor replace the
    // base that later variants refer to.
    if (t->modifierBits == 0) {
        ++baseTechniqueCount;
        lastBaseTechnique = t;
    }
    if (autoBindParameters && factory->getModifierCount() <= 7) {
        for (SCreationPass& pass : t->passes) {
            // Lights are counted per pass, with both shader sets sharing the count, so a light
            // read in both is not counted twice.
            uint32_t lightNumber = 0;
            lightNames.clear();
            for (uint32_t set = 0; set < 2; ++set) {
                const SShaderStageParameters& stage = pass.shader->getStage(set);
                for (uint16_t i = pass.first[set]; i < pass.end[set]; ++i) {
                    if (isAutomaticOrDerived(stage.records[i].type)) {
                        continue;
                    }
                    // A slot bound while the technique was open (the
                    // diagnostic pass's colour) keeps its binding.
                    const uint32_t slotIndex =
                        (set == 1 ? pass.end[0] - pass.first[0] : 0u) + (i - pass.first[set]);
                    if (slotIndex < pass.slots.size() &&
                        (pass.slots[slotIndex].global || pass.slots[slotIndex].parameter)) {
                        continue;
                    }
                    bool automatic = false;
                    if (!autoBind(t, pass, set, i, lightNumber, materialLightCount, automatic)) {
                        logf(ELL_ERROR,
                             "creating renderer %s: auto parameter failed, technique "
                             "ignored",
                             rendererName.c_str());
                        // Slots bound so far give up their uses, while the parameters created for
                        // them stay in the parameter list.
                        dropTechnique(t);
                        return nullptr;
                    }
                }
            }
        }
    }
    return t;
}

void CMaterialRendererManager::SCreationState::dropTechnique(SCreationTechnique* technique) {
    for (auto it = techniques.begin(); it != techniques.end(); ++it) {
        if (it->get() != technique) {
            continue;
        }
        for (SCreationPass& pass : technique->passes) {
            // Releasing first brings down the use counts of the parameters, which outlive the
            // technique.
            for (SCreationSlot& slot : pass.slots) {
                releaseSlot(slot);
            }
            bindableTotal -= static_cast<uint32_t>(pass.slots.size());
        }
        // Explicit variants defined next have no base to refer to.
        lastBaseTechnique = nullptr;
        // Erasing destroys the technique, so the caller's pointer is dead from here on. The loop
        // iterator is invalid as well, hence the immediate return.
        techniques.erase(it);
        return;
    }
}

// Empties a slot. When the last use of a parameter goes, its index returns to 255, as it no longer
// stems from any record; the parameter itself is kept. Global slots carry no count here, and
// calling this on an empty slot does no harm.
void CMaterialRendererManager::SCreationState::releaseSlot(SCreationSlot& slot) {
    if (slot.parameter != nullptr) {
        if (slot.parameter->useCount > 0 && --slot.parameter->useCount == 0) {
            slot.parameter->index = 255;
        }
    }
    slot = SCreationSlot();
}

// ---- Parameters ----

SCreationParameter* CMaterialRendererManager::SCreationState::addParameter(const char* name,
                                                                           uint8_t type,
                                                                           uint8_t valueType,
                                                                           uint16_t arraySize) {
    // A repeated name is an error for callers of this method, whereas autoBind passes false to
    // share the existing parameter.
    return addParameterImpl(name, type, valueType, arraySize, true);
}

SCreationParameter* CMaterialRendererManager::SCreationState::findParameter(
    const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    auto it = parametersByName.find(name);
    return it != parametersByName.end() ? it->second : nullptr;
}

// Type 255, value type 255 and array size 0xFFFF mean "not decided yet". bindSlot accepts such
// open values without comparing them to the shader's.
SCreationParameter* CMaterialRendererManager::SCreationState::addParameterImpl(
    const char* name, uint8_t type, uint8_t valueType, uint16_t arraySize, bool reportDuplicate) {
    const char* r = rendererName.c_str();
    if (name == nullptr || name[0] == '\0') {
        logf(ELL_ERROR, "creating renderer %s: adding a parameter without a name", r);
        return nullptr;
    }
    // Texture types and sampler value types must come together. The check waits until both are
    // known.
    if (valueType != 255 && type != 255 && isSamplerValueType(valueType) != isTextureKind(type)) {
        logf(ELL_ERROR,
             "creating renderer %s: texture parameter \"%s\"'s type (%s) and value type (%s) "
             "mismatch",
             r, name, getShaderParameterTypeName(type), getShaderParameterValueTypeName(valueType));
        return nullptr;
    }
    if (type >= 17 && type <= 36) {
        logf(ELL_ERROR,
             "creating renderer %s: adding parameter \"%s\": light parameter subtypes not allowed "
             "in materials, only in shaders.",
             r, name);
        return nullptr;
    }
    if (type >= 65 && type <= 114) {
        logf(ELL_ERROR, "creating renderer %s: can not add automatic parameters to materials.", r);
        return nullptr;
    }
    if (type >= 48 && type <= 64) {
        logf(ELL_ERROR,
             "creating renderer %s: can not add automatically bound parameters to "
             "materials.",
             r);
        return nullptr;
    }
    // In the sharing case the existing parameter is returned without comparing its types with the
    // request; bindSlot does that against the shader record.
    if (SCreationParameter* existing = findParameter(name)) {
        if (reportDuplicate) {
            logf(ELL_ERROR, "creating renderer %s: duplicate parameter name: \"%s\"", r, name);
            return nullptr;
        }
        return existing;
    }
    auto p = std::make_unique<SCreationParameter>();
    p->name = name;
    p->type = type;
    p->valueType = valueType;
    p->arraySize = arraySize;
    p->typeOpen = type == 255;
    p->valueTypeOpen = valueType == 255;
    p->arraySizeOpen = arraySize == 0xFFFF;
    SCreationParameter* raw = p.get();
    // The parameter list owns the object and the map only points to it. As the object sits on the
    // heap, the pointer survives growth of the list.
    parametersByName[raw->name] = raw;
    parameters.push_back(std::move(p));
    return raw;
}

namespace {

// The index of the record named `name` among the set's bindable records,
// 0xFFFF when none.
uint16_t findRecord(const SCreationPass& pass, uint32_t set, const char* name) {
    if (name == nullptr || set > 1 || pass.shader == nullptr) {
        return 0xFFFF;
    }
    const SShaderStageParameters& stage = pass.shader->getStage(set);
    // The scan starts at record 0, so it can also return a front record, which bindSlot then
    // refuses by its range check.
    for (uint16_t i = 0; i < pass.end[set]; ++i) {
        if (stage.records[i].name && std::strcmp(stage.records[i].name.c_str(), name) == 0) {
            return i;
        }
    }
    return 0xFFFF;
}

}  // namespace

// Lists the techniques that a binding on this one must reach, the technique itself first. Explicit
// factories and techniques that are variants themselves yield just that one entry.
std::vector<SCreationTechnique*> CMaterialRendererManager::SCreationState::variantsOf(
    SCreationTechnique* technique) const {
    std::vector<SCreationTechnique*> out{technique};
    const uint32_t n = factory->getModifierCount();
    if (technique->modifierBits != 0 || factory->isUsingExplicitDefinitions() || n == 0 || n > 7) {
        return out;
    }
    for (size_t i = 0; i < techniques.size(); ++i) {
        if (techniques[i].get() != technique) {
            continue;
        }
        // Relies on generated variants being stored directly behind their base: with two modifiers
        // the next three entries are taken. Inserting or reordering techniques in between would
        // bind the wrong ones.
        for (size_t v = i + 1; v < techniques.size() && v < i + (size_t(1) << n); ++v) {
            out.push_back(techniques[v].get());
        }
        break;
    }
    return out;
}

bool CMaterialRendererManager::SCreationState::bindParameter(SCreationParameter* parameter,
                                                             uint8_t bindingType,
                                                             SCreationTechnique* technique,
                                                             uint32_t pass, const char* name,
                                                             uint32_t set) {
    if (parameter == nullptr || technique == nullptr) {
        return false;
    }
    if (pass >= technique->passes.size()) {
        logf(ELL_ERROR, "creating renderer %s: invalid pass (%u) in technique \"%s\"",
             rendererName.c_str(), pass, technique->name.c_str());
        return false;
    }
    // The global id 0 is only a filler, because bindSlot ignores it when a parameter is given.
    return bindInVariants(parameter, 0, bindingType, technique, pass, name, set,
                          parameter->name.c_str());
}

// Shared by own and global bindings; a null parameter means that globalId is to be used. Returns
// true once at least one technique has been bound, even if others failed.
bool CMaterialRendererManager::SCreationState::bindInVariants(
    SCreationParameter* parameter, uint16_t globalId, uint8_t bindingType,
    SCreationTechnique* technique, uint32_t pass, const char* name, uint32_t set,
    const char* parameterName) {
    // Under a generating factory the variants of a base technique bind too.
    bool found = false;
    bool bound = false;
    for (SCreationTechnique* t : variantsOf(technique)) {
        if (pass >= t->passes.size()) {
            continue;
        }
        SCreationPass& p = t->passes[pass];
        const uint16_t index = findRecord(p, set, name);
        // One variant lacking the record is no error, since its shader may not use it. Only when
        // no variant has it is a message logged.
        if (index == 0xFFFF) {
            continue;
        }
        found = true;
        // bindSlot stands first in the || so that it runs for each variant; with `bound` in front,
        // the variants after the first success would be skipped.
        bound =
            bindSlot(parameter, globalId, bindingType, t, p, index, set, parameterName) || bound;
    }
    if (!found) {
        logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": invalid shader parameter (%s)",
             rendererName.c_str(), technique->name.c_str(), parameterName,
             name != nullptr ? name : "");
    }
    return bound;
}

bool CMaterialRendererManager::SCreationState::hasGlobalBindingPass(
    const SCreationTechnique* technique, uint32_t pass) const {
    if (technique == nullptr) {
        logf(ELL_ERROR, "creating renderer %s: invalid technique on bind global parameter",
             rendererName.c_str());
        return false;
    }
    if (pass >= technique->passes.size()) {
        logf(ELL_ERROR,
             "creating renderer %s: invalid pass (%u) for technique \"%s\" on bind global "
             "parameter",
             rendererName.c_str(), pass, technique->name.c_str());
        return false;
    }
    return true;
}

bool CMaterialRendererManager::SCreationState::bindGlobalParameter(uint16_t globalId,
                                                                   uint8_t bindingType,
                                                                   SCreationTechnique* technique,
                                                                   uint32_t pass, const char* name,
                                                                   uint32_t set) {
    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalParameters() : nullptr;
    // The definition must be valid before its name and types are used below.
    if (globals == nullptr || !globals->getDefinition(globalId).isValid()) {
        logf(ELL_ERROR, "creating renderer %s: invalid global parameter: %u", rendererName.c_str(),
             static_cast<unsigned>(globalId));
        return false;
    }
    if (!hasGlobalBindingPass(technique, pass)) {
        return false;
    }
    const SShaderParameterDef& def = globals->getDefinition(globalId);
    return bindInVariants(nullptr, globalId, bindingType, technique, pass, name, set,
                          def.name.c_str());
}

bool CMaterialRendererManager::SCreationState::bindGlobalParameter(const char* globalName,
                                                                   uint8_t bindingType,
                                                                   SCreationTechnique* technique,
                                                                   uint32_t pass, const char* name,
                                                                   uint32_t set, bool create) {
    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalParameters() : nullptr;
    // Checked before the lookup so that a bad technique or pass cannot leave a newly created
    // global behind.
    if (!hasGlobalBindingPass(technique, pass)) {
        return false;
    }
    uint16_t id = globals != nullptr && globalName != nullptr ? globals->getId(globalName) : 0xFFFF;
    if (id == 0xFFFF) {
        if (!create || globals == nullptr || globalName == nullptr) {
            logf(ELL_ERROR,
                 "creating renderer %s: unknown global parameter (%s) source for binding",
                 rendererName.c_str(), globalName != nullptr ? globalName : "");
            return false;
        }
        // A missing global is modelled on the shader parameter it will feed, taken from the first
        // variant that has it.
        const SShaderParameter* found = nullptr;
        for (SCreationTechnique* t : variantsOf(technique)) {
            if (found == nullptr && pass < t->passes.size()) {
                const uint16_t index = findRecord(t->passes[pass], set, name);
                if (index != 0xFFFF) {
                    found = &t->passes[pass].shader->getStage(set).records[index];
                }
            }
        }
        if (found == nullptr) {
            logf(ELL_ERROR, "%s/%s: binding global parameter \"%s\": invalid shader parameter (%s)",
                 rendererName.c_str(), technique->name.c_str(), globalName,
                 name != nullptr ? name : "");
            return false;
        }
        const SShaderParameter& record = *found;
        uint8_t type = record.type;
        uint8_t valueType = record.valueType;
        // A record reading one part of a light, say type 20, needs a global that holds the whole
        // light, so both types are widened.
        if (type >= 17 && type <= 36) {
            type = ESPT_LIGHT;
            valueType = ESPVT_LIGHT;
        }
        // The result is cut to 16 bits, so a failure shows up as the same 0xFFFF that getId gives
        // for an unknown name.
        id = static_cast<uint16_t>(
            globals->addParameter(globalName, type, valueType, record.arraySize, record.subId) &
            0xFFFF);
        if (id == 0xFFFF) {
            return false;
        }
    }
    return bindGlobalParameter(id, bindingType, technique, pass, name, set);
}

// Checks one binding and writes it into the pass. A null parameter selects the global named by
// globalId. The checks go from index to type, value type and array size, and the slot and the
// parameter are changed only after the last of them has passed.
bool CMaterialRendererManager::SCreationState::bindSlot(SCreationParameter* parameter,
                                                        uint16_t globalId, uint8_t bindingType,
                                                        SCreationTechnique* technique,
                                                        SCreationPass& pass, uint16_t index,
                                                        uint32_t set, const char* parameterName) {
    const char* r = rendererName.c_str();
    const char* t = technique->name.c_str();
    if (set > 1 || index < pass.first[set] || index >= pass.end[set]) {
        logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": invalid shader parameter id (%u)", r, t,
             parameterName, static_cast<unsigned>(index));
        return false;
    }
    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalParameters() : nullptr;
    // From here on both kinds of source are reduced to a type, a value type and an array size,
    // with the "open" values where no definition exists.
    const SShaderParameterDef* globalDef =
        parameter == nullptr && globals != nullptr ? &globals->getDefinition(globalId) : nullptr;
    const uint8_t defType = parameter != nullptr   ? parameter->type
                            : globalDef != nullptr ? globalDef->type
                                                   : uint8_t(255);
    const uint8_t defValueType = parameter != nullptr   ? parameter->valueType
                                 : globalDef != nullptr ? globalDef->valueType
                                                        : uint8_t(255);
    const uint16_t defArraySize = parameter != nullptr   ? parameter->arraySize
                                  : globalDef != nullptr ? globalDef->arraySize
                                                         : uint16_t(0xFFFF);
    // The record's type may be rewritten below, hence the cast. The change is made in the shader
    // itself, so other passes using that shader see it too.
    SShaderParameter& record =
        const_cast<SShaderParameter&>(pass.shader->getStage(set).records[index]);
    const char* recordName = record.name ? record.name.c_str() : "";
    // A caller that names no type gets the record's own. If the definition is open as well, the
    // type stays 255 and the comparisons that need it are skipped.
    if (bindingType == 255) {
        bindingType = defType == 255 ? uint8_t(255) : record.type;
    }
    if (isTextureKind(record.type) && defType != 255 && !isTextureKind(defType)) {
        logf(ELL_ERROR,
             "%s/%s: binding parameter \"%s\": texture parameter type mismatch with shader "
             "parameter \"%s\"",
             r, t, parameterName, recordName);
        return false;
    }
    // Besides equal types, a whole light may feed a light subtype and one texture kind may stand
    // in for another. The light rule goes one way: a definition of type 20 cannot feed a whole
    // light.
    if (bindingType != 255 && defType != 255 && bindingType != defType &&
        !(defType == ESPT_LIGHT && bindingType >= 17 && bindingType <= 36) &&
        !(isTextureKind(defType) && isTextureKind(bindingType))) {
        logf(ELL_ERROR, "%s/%s: binding parameter \"%s\": type '%s' is not a subtype of '%s'", r, t,
             parameterName, getShaderParameterTypeName(bindingType),
             getShaderParameterTypeName(defType));
        return false;
    }
    // The second half covers an open definition, where bindingType may still be 255 and only the
    // record shows that the shader parameter is automatic.
    if ((bindingType != 255 && isAutomaticOrDerived(bindingType)) ||
        (defType == 255 && isAutomaticOrDerived(record.type))) {
        logf(ELL_ERROR,
             "%s/%s: binding parameter \"%s\": shader parameter \"%s\" is not bindable (type is "
             "'%s')",
             r, t, parameterName, recordName,
             getShaderParameterTypeName(bindingType != 255 ? bindingType : record.type));
        return false;
    }
    // A requested type may replace the record's only if the present type is what the record's name
    // alone leads to. A type that differs from the name's is kept and the binding refused.
    if (bindingType != 255 && bindingType != record.type &&
        !(isTextureKind(bindingType) && isTextureKind(record.type))) {
        const uint8_t byName = lookupShaderParameterType(recordName, 0);
        if (byName == record.type || (isTextureKind(byName) && isTextureKind(record.type))) {
            record.type = bindingType;
        } else {
            logf(ELL_ERROR,
                 "%s/%s: binding parameter \"%s\": subtype '%s' mismatches shader parameter "
                 "\"%s\"'s type ('%s')",
                 r, t, parameterName, getShaderParameterTypeName(bindingType), recordName,
                 getShaderParameterTypeName(record.type));
            return false;
        }
    }
    // Open value types fit everything. A float3 definition may feed a float2 record, but a float2
    // definition cannot feed a float3 one. Light records, subtypes included, accept a whole light.
    const bool valueOk = defValueType == 255 ||
                         (isLightKind(record.type) && defValueType == ESPVT_LIGHT) ||
                         compatibleValueTypes(defValueType, record.valueType) ||
                         (defValueType == ESPVT_FLOAT3 &&
                          (record.valueType == ESPVT_FLOAT2 || record.valueType == ESPVT_FLOAT3));
    if (!valueOk) {
        logf(ELL_ERROR,
             "%s/%s: binding parameter \"%s\": value type '%s' mismatches shader parameter "
             "\"%s\"'s value type ('%s')",
             r, t, parameterName, getShaderParameterValueTypeName(defValueType), recordName,
             getShaderParameterValueTypeName(record.valueType));
        return false;
    }
    bool reopenArray = false;
    if (defArraySize != 0xFFFF && defArraySize != record.arraySize) {
        // Differing array sizes are accepted only for per-instance records fed by the renderer's
        // own parameters. The parameter's size is then reopened instead of being held to either
        // number.
        if ((record.flags & SShaderParameter::kPerInstance) == 0) {
            logf(ELL_ERROR,
                 "%s/%s: binding parameter \"%s\": array size %u mismatches shader parameter "
                 "\"%s\"'s array size (%u)",
                 r, t, parameterName, static_cast<unsigned>(defArraySize), recordName,
                 static_cast<unsigned>(record.arraySize));
            return false;
        }
        if (parameter == nullptr) {
            logf(ELL_ERROR,
                 "%s/%s: binding parameter \"%s\": cannot bind the global parameter to a "
                 "instanciable shader parameter \"%s\"",
                 r, t, parameterName, recordName);
            return false;
        }
        reopenArray = true;
    }
    // Slots of set 1 follow those of set 0. With first 2 and end 5 in set 0 and first 1 in set 1,
    // record 3 of set 1 gets slot 3 + 2 = 5.
    const uint32_t slotIndex =
        (set == 1 ? pass.end[0] - pass.first[0] : 0u) + (index - pass.first[set]);
    if (slotIndex >= pass.slots.size()) {
        return false;
    }
    SCreationSlot& slot = pass.slots[slotIndex];
    // Gives up the previous binding before the new use is counted. Binding the same parameter
    // again takes its count from 1 to 0 and back to 1, and the index reset on the way is set again
    // below.
    releaseSlot(slot);
    if (parameter == nullptr) {
        // No use of the global is counted at this stage; the finished renderer acquires its
        // globals in setBindingTable.
        slot.global = true;
        slot.globalId = globalId;
        return true;
    }
    if (reopenArray) {
        parameter->arraySize = 0xFFFF;
        parameter->arraySizeOpen = true;
    }
    slot.parameter = parameter;
    ++parameter->useCount;
    // A parameter bound to several records keeps the index and extra data of the one bound last.
    parameter->index = record.subId;
    parameter->extra = record.extra;
    return true;
}

// Tries the sources for a record in a fixed order: a material light, a global parameter, leaving
// it to automatic handling, and last a parameter of the renderer's own. A false result makes
// endTechnique drop the technique.
bool CMaterialRendererManager::SCreationState::autoBind(SCreationTechnique* technique,
                                                        SCreationPass& pass, uint32_t set,
                                                        uint16_t index, uint32_t& lightNumber,
                                                        uint8_t materialLightCount,
                                                        bool& automatic) {
    automatic = false;
    const SShaderParameter& record = pass.shader->getStage(set).records[index];
    const char* recordName = record.name ? record.name.c_str() : "";
    if (isLightKind(record.type) && lightNumber < materialLightCount) {
        // The material light this parameter reads: "light" and the first run
        // of digits after it in the lower-cased name.
        std::string lower(recordName);
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // For "uLight2Color" the search finds "light" at 1 and then the digit 2, giving "light2";
        // "LightColor" has no digits and gives "light". A name without "light" in it is used
        // unchanged.
        std::string lightName = recordName;
        const size_t at = lower.find("light");
        if (at != std::string::npos) {
            lightName = "light";
            size_t i = at + 5;
            while (i < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[i]))) {
                ++i;
            }
            while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) {
                lightName += lower[i++];
            }
        }
        // Records that lead to the same light name share one parameter, so "light0Position" and
        // "light0Color" both resolve to "light0".
        SCreationParameter* light =
            addParameterImpl(lightName.c_str(), ESPT_LIGHT, ESPVT_LIGHT, 0xFFFF, false);
        if (light == nullptr) {
            return false;
        }
        // A light name raises lightNumber only the first time it appears in the pass; endTechnique
        // resets the count and the list together.
        bool seen = false;
        for (const std::string& n : lightNames) {
            seen = seen || n == lightName;
        }
        if (!seen) {
            lightNames.push_back(lightName);
            ++lightNumber;
        }
        return bindSlot(light, 0, 255, technique, pass, index, set, light->name.c_str());
    }
    uint16_t global = 0xFFFF;
    // Only records of set 0 are offered to the driver for a matching global; those of set 1 go
    // straight to the later choices.
    if (driver != nullptr && set == 0) {
        global = driver->getGlobalParameterID(pass.shader.get(), index, set, materialLightCount);
    }
    if (global != 0xFFFF) {
        CGlobalMaterialParameterManager* globals = driver->getGlobalParameters();
        const char* globalName =
            globals != nullptr ? globals->getDefinition(global).name.c_str() : "";
        return bindSlot(nullptr, global, 255, technique, pass, index, set, globalName);
    }
    // Types from ESPT_LIGHT to 47 that found no source above are marked instead of bound. Their
    // slot stays empty, and this still counts as success.
    if (record.type >= ESPT_LIGHT && record.type <= 47) {
        automatic = true;
        // Uses the layout set up by addPass: with end[0] at 5, record 2 of set 1 has flag 7.
        // Testing the flag first keeps automaticCount from counting a record twice.
        const size_t bit = static_cast<size_t>(set) * pass.end[0] + index;
        if (bit < pass.automatic.size() && !pass.automatic[bit]) {
            pass.automatic[bit] = true;
            ++pass.automaticCount;
        }
        return true;
    }
    // The parameter takes the record's name, so records of the same name in other passes or
    // techniques share it. Its array size is left open, which lets bindSlot accept records of any
    // size.
    SCreationParameter* parameter =
        addParameterImpl(recordName, record.type, record.valueType, 0xFFFF, false);
    if (parameter == nullptr) {
        return false;
    }
    return bindSlot(parameter, 0, 255, technique, pass, index, set, parameter->name.c_str());
}

}  // namespace vertix::video
