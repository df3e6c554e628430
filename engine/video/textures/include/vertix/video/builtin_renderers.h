// The renderers the engine needs without any scene file naming them: plain
// unlit renderers, the texture-commit renderers, and the diagnostic renderers
// that make a failure visible on screen (a flat pink or green "Pink Bad
// Shader" pass) instead of drawing nothing.
//
// The unlit and texture-commit renderers are the effects of the effects file
// "./DefaultEffects.bdae", read through an effect database; while none can be
// opened each of them is a pink wireframe renderer under its name, recorded
// like a real one so the file is not searched again.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/material_renderer_manager.h"

namespace vertix::video {

class IShader;
class IVideoDriver;

enum E_BUILTIN_MATERIAL_TYPE : uint32_t {
    EBMT_UNLIT_NON_TEXTURED = 0,
    EBMT_UNLIT_NON_TEXTURED_BLEND,
    EBMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR,
    EBMT_UNLIT_NON_TEXTURED_NO_DEPTH,
    EBMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
    EBMT_UNLIT_TEXTURED,
    EBMT_UNLIT_TEXTURED_BLEND,
    EBMT_UNLIT_TEXTURED_BLEND_NO_DEPTH,
    EBMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING,
    EBMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
    EBMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
    EBMT_UNLIT_TEXTURED_NO_DEPTH,
    EBMT_UNLIT_TEXTURED_ON_FAR,
    EBMT_UNLIT_CUBE_MAP_ON_FAR,
    EBMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER,
    EBMT_UNLIT_MULTI_TEXTURED_BLEND,
    EBMT_FORCE_COMMIT_TEXTURE_1D,
    EBMT_FORCE_COMMIT_TEXTURE_2D,
    EBMT_FORCE_COMMIT_TEXTURE_3D,
    EBMT_FORCE_COMMIT_TEXTURE_CUBEMAP,
    EBMT_FORCE_COMMIT_TEXTURE_RECT,
    EBMT_INVALID,
    EBMT_MISSING_VERTEX_ATTRIBUTE_BINDINGS,
    EBMT_COUNT
};

inline constexpr SColor kDiagnosticPink{0xFF7F4CCCu};
inline constexpr SColor kDiagnosticGreen{0xFF00FF00u};
inline constexpr const char* kPinkBadShaderName = "Pink Bad Shader";
inline constexpr const char* kDiagnosticColorParameter = "Diag Shader Color";
inline constexpr const char* kDefaultEffectsFileName = "./DefaultEffects.bdae";

// The GLSL codes of the diagnostic shader: a flat colour from the uniform
// "color" over positions from attribute "Vertex".
extern const char kPinkBadShaderVertexName[];
extern const char kPinkBadShaderVertexCode[];
extern const char kPinkBadShaderFragmentName[];
extern const char kPinkBadShaderFragmentCode[];

// The 64-byte render-state description (sixteen little-endian words) of the
// diagnostic pass, filled or wireframe.
void getDiagnosticRenderStateDescription(bool wireframe, uint8_t out[64]);

// The diagnostic shader of the driver's kind, made on first request and then
// handed out by the driver's shader manager under its name; null when the
// driver cannot make it.
Ref<IShader> getPinkBadShader(IVideoDriver* driver);

// An effects file opened for the built-in renderers: the scene-file reader
// implements it.
class IEffectDatabase : public IRefCounted {
public:
    // The renderer of the named effect, registered in the driver's manager;
    // a missing effect gives a pink wireframe renderer of that name.
    virtual Ref<CMaterialRenderer> constructMaterialRenderer(IVideoDriver* driver,
                                                             const char* effectName) = 0;
};

class IEffectDatabaseFactory {
public:
    virtual ~IEffectDatabaseFactory() = default;
    // Null when the file cannot be opened.
    virtual Ref<IEffectDatabase> open(IVideoDriver* driver, const char* fileName) = 0;
};

// The effect database factory used when a request names none; a program sets
// it once the scene-file reader is in (null: no effects file can be read).
void setDefaultEffectDatabaseFactory(IEffectDatabaseFactory* factory);
IEffectDatabaseFactory* getDefaultEffectDatabaseFactory();

// Adds the diagnostic pass to the technique open in `state`: the shared
// "Pink Bad Shader" with the diagnostic render state, and (at endTechnique)
// the binding of its colour to the material parameter "Diag Shader Color".
// The state's diagnostic colour becomes `color` even when the shader cannot
// be made; then no pass is added.
void addDiagnosticPass(CMaterialRendererManager::SCreationState& state, SColor color,
                       bool wireframe);

// A renderer of one technique "diagnostic" made of the diagnostic pass; an
// existing renderer of that name is answered unchanged.
Ref<CMaterialRenderer> createDiagnosticRenderer(CMaterialRendererManager& manager,
                                                IVideoDriver* driver, const char* name,
                                                SColor color, bool wireframe);
// The pink wireframe renderer that stands in for a missing effect.
Ref<CMaterialRenderer> createPinkWireframeRenderer(CMaterialRendererManager& manager,
                                                   IVideoDriver* driver, const char* name);

// The built-in renderer of a type (E_BUILTIN_MATERIAL_TYPE), loaded on first
// request. A request for one of the unlit types builds every unlit type not
// yet loaded in one pass over the effects file, unless `oneAtATime`. A null
// factory means the default one. Null for a type past the last.
Ref<CMaterialRenderer> getBuiltInMaterialRenderer(CMaterialRendererManager& manager,
                                                  IVideoDriver* driver, uint32_t type,
                                                  IEffectDatabaseFactory* factory = nullptr,
                                                  bool oneAtATime = false);

// A new material of the built-in renderer of a type (base technique 0, the
// renderer's default values); null when the renderer cannot be had. The
// name is what the material will report once materials carry names.
Ref<CMaterial> createBuiltInTypeMaterial(CMaterialRendererManager& manager, IVideoDriver* driver,
                                         uint32_t type, IEffectDatabaseFactory* factory = nullptr,
                                         const char* materialName = nullptr);

}  // namespace vertix::video
