/*
 * Builds technique names of the form base|modifier|modifier, expands one technique description
 * into its modifier variants, and copies chosen techniques of one renderer into a smaller one. A
 * modifier set is a bit mask in which bit k stands for the factory's modifier k, and only the
 * first eight modifiers are considered. The name builder and the parser both follow the factory's
 * modifier order, so a generated name can be parsed back into its mask. Variant generation and
 * subset copying both work through the shared creation state, opening a technique, adding its
 * passes and then ending it.
 */
#include "vertix/video/technique_modifiers.h"

#include <cstring>

#include "vertix/logger.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/material_renderer_creation.h"

namespace vertix::video {

// Appends modifiers in ascending bit order, which is the order parseExplicitTechniqueName demands.
// With base "lit" and modifiers fog, skin, shadow, set 5 (bits 0 and 2) gives "lit|fog|shadow",
// and set 0 gives just "lit".
std::string makeTechniqueVariantName(const char* base, uint32_t modifierSet,
                                     const ITechniqueModifierFactory& factory) {
    std::string name = base != nullptr ? base : "";
    const uint32_t count = factory.getModifierCount();
    for (uint32_t k = 0; k < count && k < 8; ++k) {
        if (modifierSet & (1u << k)) {
            const char* modifier = factory.getModifierName(k);
            name += "|";
            name += modifier != nullptr ? modifier : "";
        }
    }
    return name;
}

// Empty tokens are kept: "lit|fog" gives two tokens, "lit|" gives "lit" and an empty one, and an
// empty name gives a single empty token. Only a null name gives no tokens at all.
std::vector<std::string> splitTechniqueName(const char* name) {
    std::vector<std::string> tokens;
    if (name == nullptr) {
        return tokens;
    }
    const char* start = name;
    // The terminator is handled as a separator first and as the end second, so the last token is
    // stored before the loop leaves.
    for (const char* p = name;; ++p) {
        if (*p == '|' || *p == '\0') {
            tokens.emplace_back(start, static_cast<size_t>(p - start));
            if (*p == '\0') {
                break;
            }
            start = p + 1;
        }
    }
    return tokens;
}

// Turns an explicitly written variant name into its modifier mask. The first token must equal the
// base technique defined before it. On failure modifierBits may hold the bits found so far, so it
// means something only when the result is true.
bool parseExplicitTechniqueName(const char* rendererName, const char* name, const char* lastBase,
                                const ITechniqueModifierFactory& factory, uint8_t& modifierBits) {
    modifierBits = 0;
    const char* renderer = rendererName != nullptr ? rendererName : "";
    if (lastBase == nullptr) {
        logf(ELL_ERROR,
             "creating renderer \"%s\": bad technique definition order using explicitly defined "
             "technique modifiers; there are no base technique for \"%s\"",
             renderer, name);
        return false;
    }
    const std::vector<std::string> tokens = splitTechniqueName(name);
    if (tokens.empty() || tokens[0] != lastBase) {
        logf(ELL_ERROR,
             "creating renderer \"%s\": bad technique definition order using explicitly defined "
             "technique modifiers; base technique mismatch for \"%s\" (previous base is \"%s\"",
             renderer, name, lastBase);
        return false;
    }
    const uint32_t count = factory.getModifierCount();
    uint32_t from = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        // The search resumes from the previous match instead of from zero, which enforces the
        // factory's order. With modifiers fog and skin, "lit|fog|skin" yields 3, while
        // "lit|skin|fog" fails because the search for fog starts at index 1.
        uint32_t k = from;
        for (; k < count && k < 8; ++k) {
            const char* modifier = factory.getModifierName(k);
            if (modifier != nullptr && tokens[i] == modifier) {
                break;
            }
        }
        if (k >= count || k >= 8) {
            logf(ELL_ERROR,
                 "creating renderer \"%s\": unknown technique modifier \"%s\" inside modified "
                 "technique name \"%s\", or wrong relative order",
                 renderer, tokens[i].c_str(), name);
            return false;
        }
        modifierBits = static_cast<uint8_t>(modifierBits | (1u << k));
        from = k;
    }
    return true;
}

// Closes the open technique and, when descriptions were stored for it, adds one further technique
// per non-zero modifier set. The result is the unmodified base technique, or null if that one
// could not be ended, in which case no variants are made.
SCreationTechnique* endGeneratedTechnique(CMaterialRendererManager::SCreationState& state,
                                          bool autoBind, uint8_t materialLightCount) {
    std::vector<SPassShaderDescription> stored = std::move(state.storedDescriptions);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly before the state
    // is used again.
    state.storedDescriptions.clear();
    if (!state.techniqueOpen || stored.empty()) {
        return state.endTechnique(autoBind, materialLightCount);
    }
    const ITechniqueModifierFactory& factory = *state.factory;
    const uint32_t count = factory.getModifierCount();
    // Three modifiers give 8 sets, numbered 0 to 7. With eight or more only set 0, the base
    // itself, is built.
    const uint32_t sets = count < 8 ? 1u << count : 1u;
    // Copied because the loop below overwrites openTechniqueName, and each variant name must grow
    // from the base name, not from the previous variant's.
    const std::string baseName = state.openTechniqueName;
    const uint32_t baseIndex = state.baseTechniqueCount;

    // Modifier set 0: the descriptions as given.
    for (const SPassShaderDescription& description : stored) {
        state.addDescriptionPassNow(description);
    }
    SCreationTechnique* base = state.endTechnique(autoBind, materialLightCount);
    if (base == nullptr) {
        return nullptr;
    }
    // Each description keeps one working copy across the sets, so set m
    // starts from what the factory left for set m - 1.
    std::vector<SPassShaderDescription> working = stored;
    for (uint32_t set = 1; set < sets; ++set) {
        state.techniqueOpen = true;
        state.openTechniqueName = makeTechniqueVariantName(baseName.c_str(), set, factory);
        state.openModifierBits = static_cast<uint8_t>(set);
        for (uint32_t pass = 0; pass < working.size(); ++pass) {
            // A pass the factory rejects is replaced by a diagnostic one instead of being dropped,
            // so the passes after it keep their positions in the variant.
            if (!state.factory->applyModifiers(baseIndex, pass, set, working[pass])) {
                addDiagnosticPass(state, kDiagnosticPink, true);
                continue;
            }
            if (!state.addDescriptionPassNow(working[pass], false)) {
                logf(ELL_ERROR, "\twhile generating modifier set 0x%02x", set);
                addDiagnosticPass(state, kDiagnosticPink, true);
            }
        }
        state.endTechnique(autoBind, materialLightCount);
    }
    return base;
}

namespace {

// The modifiers a subset renderer keeps: the source's, of the mask's bits.
class CSubsetModifierFactory final : public ITechniqueModifierFactory {
public:
    // Kept names are packed together, so bit positions change: mask 5 over three names keeps names
    // 0 and 2, which become modifiers 0 and 1 of the subset.
    CSubsetModifierFactory(const CMaterialRenderer& source, uint8_t mask) {
        const std::vector<std::string>& names = source.getModifierNames();
        for (uint32_t k = 0; k < names.size() && k < 8; ++k) {
            if (mask & (1u << k)) {
                names_.push_back(names[k]);
            }
        }
    }
    uint32_t getModifierCount() const override { return static_cast<uint32_t>(names_.size()); }
    const char* getModifierName(uint32_t index) const override {
        return index < names_.size() ? names_[index].c_str() : nullptr;
    }
    // Explicit, because copySubsetTechnique hands over each variant separately under its full
    // source name.
    bool isUsingExplicitDefinitions() const override { return true; }

private:
    std::vector<std::string> names_;
};

bool isTextureDerivedType(uint8_t type) {
    return type >= 48 && type <= 64;
}

// Copies source technique `t` as the next technique of the subset.
void copySubsetTechnique(CMaterialRendererManager::SCreationState& state,
                         const CMaterialRenderer& source, uint8_t t) {
    // Only pass 0 is carried over; the bindings and the light count below are read from that pass
    // too.
    const SRenderPass* pass = source.getPass(t, 0);
    const char* techniqueName = source.getTechniqueName(t);
    if (!state.beginTechnique(techniqueName, true)) {
        return;
    }
    if (pass != nullptr && pass->shader != nullptr) {
        state.addRenderPass(pass->shader.get(), pass->renderState);
    }
    // The pass's bindable parameters in binding-table order: the vertex
    // set's, then the fragment set's, each after the set's automatic front.
    struct SBound {
        uint32_t set;
        // Borrowed from the source shader's record, so it is valid only while the source pass
        // keeps that shader.
        const char* shaderParameter;
        uint16_t entry;
    };
    std::vector<SBound> bound;
    if (pass != nullptr && pass->shader != nullptr) {
        // The slot runs on across both sets and also advances for skipped entries, since it
        // indexes the source's binding table. If the vertex set has 5 records with 2 in front, it
        // uses slots 0 to 2 and the fragment set starts at 3.
        uint32_t slot = 0;
        for (uint32_t set = 0; set < 2; ++set) {
            const SShaderStageParameters& stage = pass->shader->getStage(set);
            const uint16_t first = stage.frontCount <= stage.count ? stage.frontCount : stage.count;
            for (uint16_t i = first; i < stage.count; ++i, ++slot) {
                const uint16_t entry = source.getBinding(t, 0, slot);
                if (entry == kInvalidParameterId || isTextureDerivedType(stage.records[i].type)) {
                    continue;
                }
                bound.push_back({set, stage.records[i].name.c_str(), entry});
            }
        }
    }
    // The material parameters the pass binds, added once per renderer.
    const std::vector<SShaderParameterDef>& definitions = source.getParameterDefinitions();
    for (const SBound& b : bound) {
        // Global bindings carry a flag bit and are no index into the definitions, so they need no
        // parameter of their own here.
        if ((b.entry & kGlobalParameterBit) || b.entry >= definitions.size()) {
            continue;
        }
        const SShaderParameterDef& d = definitions[b.entry];
        if (state.findParameter(d.name.c_str()) == nullptr) {
            state.addParameter(d.name.c_str(), d.type, d.valueType, d.arraySize);
        }
    }
    const uint32_t lights = source.countPassLights(t, 0);
    SCreationTechnique* technique =
        state.endTechnique(false, static_cast<uint8_t>(lights < 255 ? lights : 255));
    // Binding has to wait until the technique is ended, because the bind calls take the finished
    // technique as their target.
    for (const SBound& b : bound) {
        if (technique == nullptr || technique->passes.empty()) {
            logf(ELL_ERROR, "creating renderer %s: invalid pass (%u) in technique \"%s\"",
                 state.rendererName.c_str(), 0u, techniqueName);
            break;
        }
        if (b.entry & kGlobalParameterBit) {
            state.bindGlobalParameter(static_cast<uint16_t>(b.entry & ~kGlobalParameterBit), 255,
                                      technique, 0, b.shaderParameter, b.set);
        } else if (b.entry < definitions.size()) {
            SCreationParameter* parameter = state.findParameter(definitions[b.entry].name.c_str());
            if (parameter != nullptr) {
                state.bindParameter(parameter, 255, technique, 0, b.shaderParameter, b.set);
            }
        }
    }
}

}  // namespace

// The meaning of bases depends on the effective mask: with a zero mask they are technique indices
// of the source, otherwise base indices that are expanded over the kept modifiers.
Ref<CMaterialRenderer> createSubsetRenderer(CMaterialRendererManager& manager,
                                            CMaterialRenderer* source, const uint8_t* bases,
                                            uint32_t baseCount, const char* name,
                                            uint8_t modifierMask) {
    if (source == nullptr || (bases == nullptr && baseCount > 0)) {
        return nullptr;
    }
    const uint32_t n = source->getModifierCount();
    // Drops mask bits for modifiers the source lacks: with n = 3 the limit is 7, so 0xFF becomes
    // 7.
    const uint8_t mask = static_cast<uint8_t>(modifierMask & ((n < 8 ? 1u << n : 256u) - 1u));
    CSubsetModifierFactory factory(*source, mask);
    CMaterialRendererManager::CreationHandle handle;
    Ref<CMaterialRenderer> existing = manager.beginMaterialRenderer(
        handle, source->getDriver(), name != nullptr ? name : source->getName(), &factory,
        name != nullptr);
    // Without a handle there is nothing to fill, and whatever beginMaterialRenderer returned is
    // passed on.
    if (!handle) {
        return existing;
    }
    const uint32_t techniqueCount = source->getTechniqueCount();
    for (uint32_t i = 0; i < baseCount; ++i) {
        const uint32_t b = bases[i];
        if (mask == 0) {
            // Technique indices are checked against the source's list.
            if (b < techniqueCount) {
                copySubsetTechnique(*handle, *source, static_cast<uint8_t>(b));
            }
            continue;
        }
        // Skips variants that use a dropped modifier. With n = 3, mask 5 and base 2, m takes 0, 1,
        // 4 and 5, which copies techniques 16, 17, 20 and 21. Ascending m also matches the packed
        // order of CSubsetModifierFactory, where these become sets 0 to 3.
        for (uint32_t m = 0; m < (1u << n); ++m) {
            const uint32_t t = (b << n) + m;
            if ((m & ~static_cast<uint32_t>(mask)) != 0 || t >= techniqueCount) {
                continue;
            }
            copySubsetTechnique(*handle, *source, static_cast<uint8_t>(t));
        }
    }
    return manager.endMaterialRenderer(handle);
}

}  // namespace vertix::video
