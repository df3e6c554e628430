// Building a material renderer step by step. `beginMaterialRenderer` opens a
// creation state in the caller's handle; between it and
// `endMaterialRenderer` the owner defines techniques (each one or more
// passes: a shader and a render state), material parameters and the bindings
// of shader parameters to material or global parameters. Shader parameters
// nobody binds are bound automatically at `endTechnique` and at
// `endMaterialRenderer`. A state belongs to one caller; nothing in it is
// locked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/render_state.h"
#include "vertix/video/shader.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video {

class IVideoDriver;

// A pass's shader as source descriptions: the vertex and fragment codes with
// their macros, the alpha test baked into the program, and the render state
// the pass draws with.
struct SPassShaderDescription {
    SShaderCodeDesc codes[2];
    bool alphaTest = false;
    uint8_t alphaFunc = ECF_ALWAYS;
    SRenderState renderState;
};

// How a renderer derives technique variants from its base techniques. A
// factory with n modifiers makes 2^n techniques of each base technique; one
// using explicit definitions lets the owner define the variants itself.
class ITechniqueModifierFactory {
public:
    virtual ~ITechniqueModifierFactory() = default;
    virtual uint32_t getModifierCount() const = 0;
    // Null for an index past the count.
    virtual const char* getModifierName(uint32_t index) const = 0;
    virtual bool isUsingExplicitDefinitions() const = 0;
    // Edits the working description of a pass of a base technique for a
    // modifier set (generating factories); false refuses the set.
    virtual bool applyModifiers(uint32_t baseTechnique, uint32_t pass, uint32_t modifierSet,
                                SPassShaderDescription& description) {
        (void)baseTechnique;
        (void)pass;
        (void)modifierSet;
        (void)description;
        return false;
    }
};

// The factory without modifiers (explicit definitions, no variants).
ITechniqueModifierFactory* getDefaultTechniqueModifierFactory();

// A material parameter while its renderer is built. 255 (types) and 0xFFFF
// (array size) mean "still open": finalisation deduces them from the shader
// parameters the parameter is bound to.
struct SCreationParameter {
    std::string name;
    uint8_t type = 255;
    uint8_t valueType = 255;
    // The index byte of the shader parameter last bound; 255 when unbound.
    uint8_t index = 255;
    uint16_t arraySize = 0xFFFF;
    // The binding slots that point to this parameter.
    uint32_t useCount = 0;
    bool typeOpen = false;
    bool valueTypeOpen = false;
    bool arraySizeOpen = false;
    // The last descriptor field of the shader parameter last bound.
    uint16_t extra = 0xFFFF;
    // Given at finalisation, with the offset in the value block.
    uint16_t id = 0xFFFF;
    uint32_t offset = 0;
};

// One binding slot of a pass: unbound (no parameter, not global), a global
// parameter id, or a material parameter.
struct SCreationSlot {
    bool global = false;
    uint16_t globalId = 0;
    SCreationParameter* parameter = nullptr;
};

struct SCreationPass {
    Ref<IShader> shader;
    SRenderState renderState;
    // Bindable parameters of each set: [first, end) of the set's records;
    // the slots hold the vertex set's then the fragment set's.
    uint16_t first[2] = {0, 0};
    uint16_t end[2] = {0, 0};
    std::vector<SCreationSlot> slots;
    // Shader parameters the automatic binding found to be supplied by the
    // driver (bit per record of both sets), and how many.
    std::vector<bool> automatic;
    uint32_t automaticCount = 0;
};

struct SCreationTechnique {
    std::string name;
    uint8_t modifierBits = 0;
    std::vector<SCreationPass> passes;
};

struct CMaterialRendererManager::SCreationState {
    SCreationState(IVideoDriver* driver, std::string name, ITechniqueModifierFactory* factory);
    ~SCreationState();
    SCreationState(const SCreationState&) = delete;
    SCreationState& operator=(const SCreationState&) = delete;

    // Techniques and passes.
    bool beginTechnique(const char* name, bool mustBeUnique);
    bool addRenderPass(IShader* shader, const SRenderState& renderState);
    bool addRenderPass(const SPassShaderDescription& description);
    // The finished technique, null when none was open, it had no pass or its
    // automatic binding failed (the technique is dropped then).
    SCreationTechnique* endTechnique(bool autoBind, uint8_t materialLightCount);
    SCreationTechnique* findTechnique(const char* name) const;
    IVideoDriver* getDriver() const { return driver; }
    bool isTechniqueOpen() const { return techniqueOpen; }

    // Material parameters and bindings; set 0 is the vertex set, 1 the
    // fragment set. Binding type 255 takes the definition's type.
    SCreationParameter* addParameter(const char* name, uint8_t type, uint8_t valueType,
                                     uint16_t arraySize);
    SCreationParameter* findParameter(const char* name) const;
    bool bindParameter(SCreationParameter* parameter, uint8_t bindingType,
                       SCreationTechnique* technique, uint32_t pass,
                       const char* shaderParameterName, uint32_t set);
    bool bindGlobalParameter(uint16_t globalId, uint8_t bindingType, SCreationTechnique* technique,
                             uint32_t pass, const char* shaderParameterName, uint32_t set);
    bool bindGlobalParameter(const char* globalName, uint8_t bindingType,
                             SCreationTechnique* technique, uint32_t pass,
                             const char* shaderParameterName, uint32_t set, bool create);

    // ---- Internal to the manager (the finalisation reads these). ----
    IVideoDriver* driver;
    std::string rendererName;
    ITechniqueModifierFactory* factory;
    bool techniqueOpen = false;
    std::string openTechniqueName;
    std::vector<std::unique_ptr<SCreationTechnique>> techniques;
    SCreationTechnique* lastBaseTechnique = nullptr;
    std::vector<SCreationPass> openPasses;
    uint32_t baseTechniqueLimit = 32;
    uint8_t baseTechniqueCount = 0;
    uint8_t openModifierBits = 0;
    SColor diagnosticColor{0xFFFFFFFFu};
    std::vector<std::unique_ptr<SCreationParameter>> parameters;  // in order added
    std::map<std::string, SCreationParameter*> parametersByName;
    uint32_t bindableTotal = 0;

    // Adds a parameter; `reportDuplicate` false answers an existing one.
    SCreationParameter* addParameterImpl(const char* name, uint8_t type, uint8_t valueType,
                                         uint16_t arraySize, bool reportDuplicate);
    // Binds record `index` of `set` in pass `pass` (a material parameter
    // when `parameter` is not null, else the global `globalId`).
    bool bindSlot(SCreationParameter* parameter, uint16_t globalId, uint8_t bindingType,
                  SCreationTechnique* technique, SCreationPass& pass, uint16_t index, uint32_t set,
                  const char* parameterName);
    // Binds the record `name` of `set` in pass `pass` of `technique` and of
    // each of its variants that has it, as bindSlot does; logs an error when
    // none has it. True when a binding was made.
    bool bindInVariants(SCreationParameter* parameter, uint16_t globalId, uint8_t bindingType,
                        SCreationTechnique* technique, uint32_t pass, const char* name,
                        uint32_t set, const char* parameterName);
    // Whether a global parameter can be bound in pass `pass` of `technique`;
    // logs the error when not.
    bool hasGlobalBindingPass(const SCreationTechnique* technique, uint32_t pass) const;
    // The automatic binding of one shader parameter; `automatic` tells
    // whether the driver supplies it.
    bool autoBind(SCreationTechnique* technique, SCreationPass& pass, uint32_t set, uint16_t index,
                  uint32_t& lightNumber, uint8_t materialLightCount, bool& automatic);
    bool addPass(Ref<IShader> shader, const SRenderState& renderState);
    // Makes the description's shader now and adds its pass; when it cannot
    // be made, logs it and (with the flag) adds the diagnostic pass.
    bool addDescriptionPassNow(const SPassShaderDescription& description,
                               bool diagnosticOnFailure = true);
    // Descriptions kept for the shader variants a generating factory makes
    // at endTechnique.
    std::vector<SPassShaderDescription> storedDescriptions;
    void dropTechnique(SCreationTechnique* technique);
    // The technique and, under a generating factory, the variants made
    // with it (they follow it in the list).
    std::vector<SCreationTechnique*> variantsOf(SCreationTechnique* technique) const;
    void releaseSlot(SCreationSlot& slot);
    // Material light names the automatic binding met in the current pass.
    std::vector<std::string> lightNames;
};

// base + "A", then the next letter suffix (A ... Z, AA ... AZ, BAA ...) while
// `taken` says the candidate is in use; false when the name would pass 1015
// characters.
bool makeLetterSuffixName(const std::string& base,
                          const std::function<bool(const std::string&)>& taken, std::string& out);

// The 40-byte render state of a pass from a 64-byte render-state description
// (sixteen little-endian 32-bit words) as scene files and diagnostic passes
// give it.
SRenderState convertRenderStateDescription(const uint8_t description[64]);

}  // namespace vertix::video
