/*
 * Builds flat-coloured diagnostic renderers and hands out the built-in renderers by type, building
 * them when their slot in the manager is still empty. A request goes from
 * getBuiltInMaterialRenderer to an effect database opened through a factory or, if none opens, to
 * createDiagnosticRenderer, which needs only the small shader held here as text. That path begins
 * a renderer with the manager, adds one technique with one pass, and ends it. Finished built-in
 * renderers are kept by the manager; the only changing state held here is the atomic default
 * factory pointer.
 */
#include "vertix/video/builtin_renderers.h"

#include <atomic>
#include <cstring>

#include "vertix/io/memory_read_file.h"
#include "vertix/logger.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/shader.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

const char kPinkBadShaderVertexName[] = "PinkBadShaderVS.glsl";
const char kPinkBadShaderVertexCode[] =
    "attribute highp   vec4 Vertex;\n"
    "uniform   mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "}\n";
const char kPinkBadShaderFragmentName[] = "PinkBadShaderFS.glsl";
// The uniform must keep the name "color": findColorParameter looks it up by that string, and
// without a match the pass is added but no colour is bound to it.
const char kPinkBadShaderFragmentCode[] =
    "uniform highp vec4 color;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = color;\n"
    "}\n";

namespace {

// A plain pointer that is never deleted here, so whoever sets it must keep the factory alive for
// as long as it can still be loaded.
std::atomic<IEffectDatabaseFactory*> gDefaultEffectDatabaseFactory{nullptr};

// Polygon modes (two 2-bit fields, front and back) of the description's
// word 3 set to lines.
constexpr uint32_t kDiagnosticWord3Filled = 0x01C03007u;
// Bits 15 and 17 are clear in the filled word, so OR-ing them in is enough: 0x01C03007 becomes
// 0x01C2B007.
constexpr uint32_t kDiagnosticWireframeBits = (1u << 15) | (1u << 17);

// Stores the low byte first by shifting, so the layout does not depend on the machine's byte
// order: 0xFF000101 at index 0 is written as 01 01 00 FF.
void putWord(uint8_t* out, uint32_t index, uint32_t word) {
    for (uint32_t b = 0; b < 4; ++b) {
        out[index * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
    }
}

// Copies the float's bits through memcpy, which avoids an aliasing cast; 1.0f becomes the word
// 0x3F800000.
void putFloat(uint8_t* out, uint32_t index, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    putWord(out, index, word);
}

// Wraps the two source texts in memory files, so the manager compiles them without touching the
// disk. The sizes are one less than sizeof to leave out the terminating zero.
Ref<IShader> makeProgrammablePinkShader(CProgrammableShaderManager* manager) {
    Ref<io::IReadFile> files[2] = {
        io::createMemoryReadFile(kPinkBadShaderVertexCode, sizeof kPinkBadShaderVertexCode - 1,
                                 kPinkBadShaderVertexName, false),
        io::createMemoryReadFile(kPinkBadShaderFragmentCode, sizeof kPinkBadShaderFragmentCode - 1,
                                 kPinkBadShaderFragmentName, false)};
    if (!files[0] || !files[1]) {
        return nullptr;
    }
    SShaderCodeDesc descs[2];
    descs[0].name = kPinkBadShaderVertexName;
    descs[1].name = kPinkBadShaderFragmentName;
    // Borrowed pointers: the files array holds the references and outlives the createShader call.
    io::IReadFile* const raw[2] = {files[0].get(), files[1].get()};
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    return manager->createShader(kPinkBadShaderName, descs, false, ECF_ALWAYS, false, varyings,
                                 semantics, raw);
}

// The shader parameter the diagnostic colour goes to, as (set, record);
// false when the shader has none.
bool findColorParameter(const IShader& shader, bool fixedFunction, uint32_t& set, uint16_t& index) {
    // A fixed-function shader is searched in set 0 only, by parameter type; a programmable one in
    // sets 0 and 1, by name, and the first hit wins. The loop counter is the output itself, so
    // after a failure set holds the limit (1 or 2) and must not be used.
    for (set = 0; set < (fixedFunction ? 1u : 2u); ++set) {
        index = fixedFunction ? shader.getParameterIndexByType(ESPT_DIFFUSE_COLOR, 0)
                              : shader.getParameterIndex("color", set);
        if (index != IShader::kNotFound && index < shader.getStage(set).count) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Writes all sixteen words, so the caller may pass an uninitialised array. The wireframe flag
// affects word 3 alone.
void getDiagnosticRenderStateDescription(bool wireframe, uint8_t out[64]) {
    putWord(out, 0, 0xFF000101u);
    putWord(out, 1, 0xFFFF00FFu);
    putWord(out, 2, 0x001C0F00u);
    putWord(out, 3, kDiagnosticWord3Filled | (wireframe ? kDiagnosticWireframeBits : 0u));
    putWord(out, 4, 0);
    putWord(out, 5, 0);
    putWord(out, 6, 0);
    putFloat(out, 7, 0.0f);
    for (uint32_t i = 8; i <= 11; ++i) {
        putFloat(out, i, 1.0f);
    }
    putWord(out, 12, 0);
    putFloat(out, 13, 1.0f);
    putFloat(out, 14, 1.0f);
    putWord(out, 15, 0);
}

// Looks the shader up by name before building, and returns null without a driver or shader
// manager.
Ref<IShader> getPinkBadShader(IVideoDriver* driver) {
    CShaderManager* shaders = driver != nullptr ? driver->getShaderManager() : nullptr;
    if (shaders == nullptr) {
        return nullptr;
    }
    if (Ref<IShader> made = shaders->findShader(kPinkBadShaderName)) {
        return made;
    }
    const uint32_t type = driver->getDriverType();
    // The driver type bits decide which manager class the static_casts assume, so these masks must
    // agree with the manager the driver really creates. Bits 3 to 5 are tested before bits 0 to 2;
    // a type with none of the six gets the null shader.
    if (type & 0x38u) {
        return makeProgrammablePinkShader(static_cast<CProgrammableShaderManager*>(shaders));
    }
    if (type & 0x07u) {
        // The fixed-function default description: untextured, unlit, eight
        // stages in their default state.
        auto* fixed = static_cast<CFixedGLShaderManager*>(shaders);
        SPixelStateRecord pixels;
        for (STexEnvRecord& stage : pixels.texEnv) {
            setDefaultTexEnv(stage);
        }
        return fixed->getShader(kPinkBadShaderName, 0, pixels);
    }
    return shaders->getNullShader(kPinkBadShaderName);
}

void setDefaultEffectDatabaseFactory(IEffectDatabaseFactory* factory) {
    // Pairs with the acquire load in the getter: a thread that sees the new pointer also sees the
    // factory's construction, provided it was finished before this call.
    gDefaultEffectDatabaseFactory.store(factory, std::memory_order_release);
}

IEffectDatabaseFactory* getDefaultEffectDatabaseFactory() {
    return gDefaultEffectDatabaseFactory.load(std::memory_order_acquire);
}

// Needs a technique to be open in the state, since the pass is added to it and the binding refers
// to openPasses.back(). A missing shader or colour parameter ends the work early without reporting
// it to the caller.
void addDiagnosticPass(CMaterialRendererManager::SCreationState& state, SColor color,
                       bool wireframe) {
    IVideoDriver* driver = state.getDriver();
    Ref<IShader> shader = getPinkBadShader(driver);
    uint8_t description[64];
    getDiagnosticRenderStateDescription(wireframe, description);
    const SRenderState renderState = convertRenderStateDescription(description);
    state.diagnosticColor = color;
    // Must succeed before the binding below, which takes the last open pass to be the one just
    // added.
    if (shader == nullptr || !state.addPass(shader, renderState)) {
        return;
    }
    const bool fixedFunction = driver != nullptr && (driver->getDriverType() & 0x07u) != 0;
    uint32_t set = 0;
    uint16_t index = 0;
    if (!findColorParameter(*shader, fixedFunction, set, index)) {
        return;
    }
    // Every diagnostic pass of a renderer shares the one colour parameter.
    SCreationParameter* parameter = state.findParameter(kDiagnosticColorParameter);
    // Only the first pass creates the parameter; later passes find it and just add a binding of
    // their own.
    if (parameter == nullptr) {
        parameter = fixedFunction
                        ? state.addParameter(kDiagnosticColorParameter, 255, 255, 1)
                        : state.addParameter(kDiagnosticColorParameter, ESPT_COLOR, ESPVT_COLOR, 1);
    }
    if (parameter == nullptr) {
        return;
    }
    // The pass belongs to the technique still open: it is bound now, under
    // that technique's name, rather than after endTechnique made it.
    SCreationTechnique open;
    open.name = state.openTechniqueName;
    state.bindSlot(parameter, 0, 255, &open, state.openPasses.back(), index, set,
                   kDiagnosticColorParameter);
}

Ref<CMaterialRenderer> createDiagnosticRenderer(CMaterialRendererManager& manager,
                                                IVideoDriver* driver, const char* name,
                                                SColor color, bool wireframe) {
    CMaterialRendererManager::CreationHandle handle;
    Ref<CMaterialRenderer> existing =
        manager.beginMaterialRenderer(handle, driver, name, nullptr, true);
    // No handle means there is nothing to build, so whatever the manager returned, possibly null,
    // is the answer.
    if (!handle) {
        return existing;
    }
    // Without the diagnostic shader the renderer would end without passes,
    // and its invalid-renderer replacement would ask for this very renderer
    // again: give up here instead.
    if (getPinkBadShader(driver) == nullptr) {
        // A null name is replaced by an empty string because passing null for %s is undefined.
        logf(ELL_ERROR, "creating renderer %s: the diagnostic shader \"%s\" cannot be made",
             name != nullptr ? name : "", kPinkBadShaderName);
        return nullptr;
    }
    if (handle->beginTechnique("diagnostic", true)) {
        addDiagnosticPass(*handle, color, wireframe);
        handle->endTechnique(false, 0);
    }
    return manager.endMaterialRenderer(handle);
}

Ref<CMaterialRenderer> createPinkWireframeRenderer(CMaterialRendererManager& manager,
                                                   IVideoDriver* driver, const char* name) {
    return createDiagnosticRenderer(manager, driver, name, kDiagnosticPink, true);
}

// Returns the recorded renderer if the slot is filled. Otherwise the two diagnostic types are
// built directly, without opening a database, and the rest come from the effect file. Null means
// an out-of-range type or a failed build.
Ref<CMaterialRenderer> getBuiltInMaterialRenderer(CMaterialRendererManager& manager,
                                                  IVideoDriver* driver, uint32_t type,
                                                  IEffectDatabaseFactory* factory,
                                                  bool oneAtATime) {
    if (type >= EBMT_COUNT) {
        return nullptr;
    }
    if (CMaterialRenderer* known = manager.getBuiltInRenderer(type)) {
        return Ref<CMaterialRenderer>(known);
    }
    const char* const* names = getBuiltInRendererNames();
    if (type == EBMT_INVALID || type == EBMT_MISSING_VERTEX_ATTRIBUTE_BINDINGS) {
        const SColor color = type == EBMT_INVALID ? kDiagnosticPink : kDiagnosticGreen;
        Ref<CMaterialRenderer> made =
            createDiagnosticRenderer(manager, driver, names[type], color, true);
        // The slot is read again after building: if it has been filled in the meantime, that
        // renderer is returned and the recorded one is not replaced.
        if (CMaterialRenderer* raced = manager.getBuiltInRenderer(type)) {
            return Ref<CMaterialRenderer>(raced);
        }
        if (made != nullptr) {
            manager.setBuiltInRenderer(type, made);
        }
        return made;
    }
    // A factory passed by the caller takes precedence over the default; with neither, database
    // stays null and build takes the wireframe path.
    if (factory == nullptr) {
        factory = getDefaultEffectDatabaseFactory();
    }
    Ref<IEffectDatabase> database =
        factory != nullptr ? factory->open(driver, kDefaultEffectsFileName) : nullptr;
    // Without the file every effect is missing: each built-in renderer is a
    // pink wireframe renderer of its name, recorded so the file is not
    // searched again.
    auto build = [&](uint32_t t) {
        Ref<CMaterialRenderer> made;
        if (database != nullptr) {
            made = database->constructMaterialRenderer(driver, names[t]);
        } else {
            logf(ELL_ERROR, "Effect \"%s\" not found in databease \"%s\", using pink wireframe.",
                 names[t], kDefaultEffectsFileName);
            made = createPinkWireframeRenderer(manager, driver, names[t]);
        }
        // A null result is not recorded, so the slot stays empty and a later request tries again.
        if (made != nullptr) {
            manager.setBuiltInRenderer(t, made);
        }
    };
    if (type >= EBMT_FORCE_COMMIT_TEXTURE_1D || oneAtATime) {
        build(type);
    } else {
        // One request for an ordinary type fills every empty slot of this range, so the file is
        // opened once for the whole batch. Filled slots are skipped, which keeps renderers already
        // handed out in place.
        for (uint32_t t = 0; t <= EBMT_UNLIT_MULTI_TEXTURED_BLEND; ++t) {
            if (manager.getBuiltInRenderer(t) == nullptr) {
                build(t);
            }
        }
    }
    // Read back from the manager because build returns nothing; this is null when the requested
    // type could not be made.
    CMaterialRenderer* result = manager.getBuiltInRenderer(type);
    return Ref<CMaterialRenderer>(result);
}

// Each call makes a new material, while the renderer beneath it is shared through the manager's
// slot. Returns null if no renderer can be had.
Ref<CMaterial> createBuiltInTypeMaterial(CMaterialRendererManager& manager, IVideoDriver* driver,
                                         uint32_t type, IEffectDatabaseFactory* factory,
                                         const char* materialName) {
    (void)materialName;
    Ref<CMaterialRenderer> renderer = getBuiltInMaterialRenderer(manager, driver, type, factory);
    return renderer != nullptr ? Ref<CMaterial>(new CMaterial(renderer, 0)) : nullptr;
}

}  // namespace vertix::video
