// The driver interface's material side: making a material current and
// committing its first pass, the batching hash, parameter copies and
// comparisons, the warm-up of materials and textures, and the global
// parameters the driver feeds itself (dynamic lights, ambient light, colour
// matrix, fogs, framebuffer copies).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/task_threads.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/transform_feedback.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// Parameter types 12 "bone_matrices" and 13 "weight_mask" never take part in
// the batching hash: they change per draw, not per material.
constexpr uint64_t kDefaultHashExclusion = 0x3000;

// Runs a material warm-up on the main thread, holding the material and the
// driver until then. A queue that runs the task at once on the posting thread
// gets no warm-up: posting again from there would never end, and warming up
// is only ever an optimisation.
class CMaterialWarmUpTask final : public kqf::Task {
public:
    // Takes a counted reference to the material and to the driver, so both outlive the caller
    // while the task waits in the queue.
    explicit CMaterialWarmUpTask(Ref<CMaterial> material, IVideoDriver* driver)
        : kqf::Task(true), material_(std::move(material)), driver_(driver) {}
    void Run() override {
        if (kqf::Thread::IsMainThread()) {
            driver_->warmUpMaterial(material_);
        }
    }

private:
    Ref<CMaterial> material_;
    Ref<IVideoDriver> driver_;
};

// Texture counterpart of the material task: same references, same silence when run off the main
// thread. On the main thread it re-enters warmUpTexture, which then gets past its thread check and
// does the drawing.
class CTextureWarmUpTask final : public kqf::Task {
public:
    explicit CTextureWarmUpTask(Ref<ITexture> texture, IVideoDriver* driver)
        : kqf::Task(true), texture_(std::move(texture)), driver_(driver) {}
    void Run() override {
        if (kqf::Thread::IsMainThread()) {
            driver_->warmUpTexture(texture_);
        }
    }

private:
    Ref<ITexture> texture_;
    Ref<IVideoDriver> driver_;
};

// Null at any step (no material, no renderer, no such pass) comes back as null, so callers need
// one test only. The pass belongs to the renderer, not to the caller.
const SRenderPass* firstPass(const CMaterial* material, uint8_t technique) {
    const CMaterialRenderer* r = material != nullptr ? material->getRenderer() : nullptr;
    return r != nullptr ? r->getPass(technique, 0) : nullptr;
}

// Yields 0 when the material, its renderer or the technique is missing. Callers differ in what
// they accept: commitMaterialPass takes its short way for 0 or 1, while updateMaterialHash wants
// exactly 1.
uint32_t passCount(const CMaterial* material, uint8_t technique) {
    const CMaterialRenderer* r = material != nullptr ? material->getRenderer() : nullptr;
    const STechnique* t = r != nullptr ? r->getTechnique(technique) : nullptr;
    return t != nullptr ? static_cast<uint32_t>(t->passes.size()) : 0;
}

// The element size both parameters share, 0 when they cannot be copied or
// compared element by element.
uint32_t elementSize(uint32_t valueType) {
    // A result of 0 makes copyParameter copy nothing and compareParameter report equality once the
    // definitions agree.
    if (valueType <= ESPVT_UBYTE4 || valueType == ESPVT_FLOAT2X2 || valueType == ESPVT_FLOAT3X3) {
        return 0;
    }
    return getShaderParameterValueTypeSize(valueType);
}

// Whether the shader's captured outputs are the capture's: the same semantic
// list (a shared object, by identity) and the same output types.
bool checkTransformFeedbackOutputs(const IShader* shader, const ITransformFeedback* feedback) {
    const auto& shaderTypes = shader->getOutputTypes();
    const Ref<CTransformFeedbackVaryingSet>& varyings = feedback->getVaryingSet();
    const uint32_t typeCount = shaderTypes.size();
    // A capture without a varying set counts as one with no outputs, so it matches only a shader
    // with no output types. The count is settled first: with 2 shader types against 3 varyings the
    // loop below never runs, which also keeps it from reading past the shorter list or through a
    // null set.
    bool typesDiffer = varyings == nullptr ? typeCount != 0 : varyings->getCount() != typeCount;
    for (uint32_t i = 0; !typesDiffer && i < typeCount; ++i) {
        typesDiffer = static_cast<uint32_t>(shaderTypes.data()[i]) != varyings->valueTypes[i];
    }
    const bool semanticsDiffer = !(shader->getOutputSemantics() == feedback->getNames());
    if (!typesDiffer && !semanticsDiffer) {
        return true;
    }
    logf(ELL_INFORMATION, "Shader transform feedback output %s mismatch, ignore material change.",
         typesDiffer && semanticsDiffer ? "types and semantics"
                                        : (typesDiffer ? "types" : "semantics"));
    log("  Shader output:", ELL_INFORMATION);
    const core::SConstStringArray& semantics = shader->getOutputSemantics();
    // The name list may be shorter than the type list or hold empty entries; such outputs are
    // still logged, with an empty name.
    for (uint32_t i = 0; i < typeCount; ++i) {
        const char* name =
            i < semantics.size() && semantics.data()[i] ? semantics.data()[i].c_str() : "";
        logf(ELL_INFORMATION, "    Semantic: %s, Type: %d", name,
             static_cast<int>(shaderTypes.data()[i]));
    }
    log("  Transform Feedback structure output:", ELL_INFORMATION);
    const core::SConstStringArray& names = feedback->getNames();
    const uint32_t outputs = varyings != nullptr ? varyings->getCount() : 0;
    for (uint32_t i = 0; i < outputs; ++i) {
        const char* name = i < names.size() && names.data()[i] ? names.data()[i].c_str() : "";
        logf(ELL_INFORMATION, "    Semantic: %s, Type: %d", name,
             static_cast<int>(varyings->valueTypes[i]));
    }
    return false;
}

}  // namespace

// ---- The material binding ----

void IVideoDriver::releaseMaterialBinding() {
    // The committed material is a plain pointer that leans on committedHold or currentMaterial for
    // its lifetime, so it is cleared before either of them is released. Technique 255 stands for
    // none.
    committedMaterial = nullptr;
    committedHold = nullptr;
    currentMaterial = nullptr;
    currentAttributeMap = nullptr;
    currentShader = nullptr;
    committedTechnique = 255;
    currentTechnique = 255;
}

// Changes material with no attribute map and with the capture already active. When the error
// material steps in, the caller is not told and keeps its own pointer; the Ref overload below
// hands the substitute back. False means the capture refused the shader.
bool IVideoDriver::setMaterial(CMaterial* material) {
    // Reference counts are atomic, so the caller's pointer is held only where
    // the change itself may drop a reference the driver has on it: the
    // batcher's material goes, and batching may flush and swap materials.
    // Elsewhere every reference the driver keeps is taken before any other
    // is dropped.
    Ref<CMaterial> held;
    if (material != nullptr && ((options & EDO_BATCH_2D) != 0 || material == batchMaterial.get())) {
        held = material;
    }
    // Keeps the error material alive until applyMaterial has returned, by which time the driver
    // holds what it needs.
    Ref<CMaterial> substitute;
    return applyMaterial(material, nullptr, activeTransformFeedback, substitute);
}

bool IVideoDriver::setMaterial(Ref<CMaterial>& material, CMaterialVertexAttributeMap* attributeMap,
                               ITransformFeedback* feedback) {
    Ref<CMaterial> substitute;
    const bool done = applyMaterial(material.get(), attributeMap, feedback, substitute);
    // The substitute is written back even when the change was refused, because applyMaterial picks
    // it before it checks the capture outputs. From then on the caller's reference names the error
    // material.
    if (substitute != nullptr) {
        material = substitute;
    }
    return done;
}

// Resolves the technique, swaps in the error material if the shader is unusable, checks the
// capture, and only then touches the binding. A refusal therefore leaves the current material as
// it was. After that the change goes one of two ways: committed at once, or handed to the batcher.
bool IVideoDriver::applyMaterial(CMaterial* material, CMaterialVertexAttributeMap* attributeMap,
                                 ITransformFeedback* feedback, Ref<CMaterial>& substitute) {
    uint8_t technique = 255;
    if (material != nullptr) {
        // The technique is resolved through the active technique map, so the index may differ from
        // the one the material itself would give.
        technique = material->getTechniqueIndex(activeTechniqueMap);
        const SRenderPass* pass = firstPass(material, technique);
        IShader* shader = pass != nullptr ? pass->shader.get() : nullptr;
        if (shader == nullptr || !shader->isComplete()) {
            // A shader that did not build never reaches GL: the caller draws
            // with the error material from now on, when there is one.
            Ref<CMaterial> error =
                materialRendererManager != nullptr
                    ? createBuiltInTypeMaterial(*materialRendererManager, this, EBMT_INVALID)
                    : nullptr;
            if (error != nullptr) {
                substitute = error;
                material = error.get();
                technique = 0;
            }
        }
        // Looked up again, since the material and technique may just have been replaced by the
        // error material. A pass with no shader skips the capture check and goes on to the commit.
        const SRenderPass* used = firstPass(material, technique);
        if (feedback != nullptr && used != nullptr && used->shader != nullptr &&
            !checkTransformFeedbackOutputs(used->shader.get(), feedback)) {
            return false;
        }
    }
    // The map lives for the whole change even when the caller's reference
    // was its last one.
    Ref<CMaterialVertexAttributeMap> map(attributeMap);
    // Without 2D batching nothing may stay queued under another material: the batcher is let go
    // first, then the change takes effect immediately.
    if (!(options & EDO_BATCH_2D)) {
        releaseBatcher();
        if (material != nullptr) {
            commitMaterialPass(material, technique, map.get());
        } else {
            setCurrentMaterial(nullptr, 255, map.get());
        }
        return true;
    }
    if (material != nullptr) {
        const STechnique* t = material->getRenderer() != nullptr
                                  ? material->getRenderer()->getTechnique(technique)
                                  : nullptr;
        // A technique that cannot be batched interrupts the batch. The flush has to come before
        // the commit, while the earlier material is still the current one; outside a scene there
        // is no flush, only the release.
        if (t == nullptr || !t->batchable) {
            if (flags & EDFL_IN_SCENE) {
                flush(1);
            }
            releaseBatcher();
            commitMaterialPass(material, technique, map.get());
            return true;
        }
    }
    // Reached by batchable materials and, while batching is on, by a null material as well.
    selectBatchMaterial(material, technique, map.get());
    return true;
}

void IVideoDriver::selectBatchMaterial(CMaterial* material, uint8_t technique,
                                       CMaterialVertexAttributeMap* attributeMap) {
    chooseBatchMaterial(material, technique, attributeMap);
}

// Makes the material current and applies its first pass: render state, shader, hash. Committing
// the same single-pass material again is the frequent case and is cut short when its parameters
// have not changed. The caller must hold a reference on the material for the whole call.
void IVideoDriver::commitMaterialPass(CMaterial* material, uint8_t technique,
                                      CMaterialVertexAttributeMap* attributeMap) {
    // Compared by identity only. Every path below commits `material`, which
    // becomes the current material, so nothing needs to hold the previous
    // one from here on: were it to go while the current material changes,
    // it cannot be `material`, which the caller holds.
    const CMaterial* previous = committedMaterial;
    // Cleared before the switch so that setCurrentMaterial finds no committed material and does
    // not park the outgoing one in committedHold.
    committedMaterial = nullptr;
    committedHold = nullptr;
    setCurrentMaterial(material, technique, attributeMap);
    // Stored without a count: currentMaterial holds the same object now, and setCurrentMaterial
    // moves that reference to committedHold if the current material later changes without a
    // commit.
    committedMaterial = material;
    const SRenderPass* pass = firstPass(material, technique);
    if (pass == nullptr) {
        // A technique without passes draws nothing: no shader stays current.
        committedTechnique = technique;
        return;
    }
    bool copyState = true;
    // The short way is for single-pass techniques only. With several passes, the state left from
    // the last draw need not be that of pass 0, so everything is applied again.
    if (previous == material && committedTechnique == technique &&
        passCount(material, technique) <= 1) {
        if (!material->isHashDirty(material->getTechniqueIndex())) {
            // A clean hash means no parameter was touched, so the shader stays as applied. The
            // render state can still have been edited on the pass, and its own flag reports that.
            if (pass->renderStateChanged) {
                renderState = pass->renderState;
                renderStateDirty = true;
                pass->renderStateChanged = 0;
            }
            return;
        }
        // Parameters changed on the same material: the shader is applied again below, but the
        // render state is copied only if the pass flagged a change, which avoids marking it dirty
        // for nothing.
        copyState = pass->renderStateChanged != 0;
    }
    if (copyState) {
        renderState = pass->renderState;
        renderStateDirty = true;
        pass->renderStateChanged = 0;
    }
    applyPass0Shader();
    // Clears the dirty mark, so it has to follow the check above that reads it. The next commit of
    // the same unchanged material can then return early.
    updateMaterialHash(material, technique);
    committedTechnique = technique;
}

// With a material, only the current side changes and the committed fields stay, so
// commitMaterialPass can be run later. With null, the whole binding is torn down and the technique
// and map arguments are ignored.
void IVideoDriver::setCurrentMaterial(CMaterial* material, uint8_t technique,
                                      CMaterialVertexAttributeMap* attributeMap) {
    if (material != nullptr) {
        // An assignment of what is held already still costs two atomic
        // count changes.
        if (currentMaterial.get() != material) {
            // The committed pointer is uncounted and currentMaterial was what kept it alive.
            // Taking over that reference before the assignment stops the committed material from
            // being destroyed while it is still recorded.
            if (committedMaterial != nullptr && committedMaterial == currentMaterial.get()) {
                committedHold = currentMaterial;
            }
            currentMaterial = material;
        }
        currentTechnique = technique;
        if (currentAttributeMap.get() != attributeMap) {
            currentAttributeMap = attributeMap;
        }
        return;
    }
    // Runs before any field is reset, so the handler still finds the old material, shader and
    // technique in place.
    onClearMaterial();
    currentAttributeMap = nullptr;
    committedMaterial = nullptr;
    committedHold = nullptr;
    committedTechnique = 255;
    currentShader = nullptr;
    currentMaterial = nullptr;
    currentTechnique = 255;
}

void IVideoDriver::updateMaterialHash(CMaterial* material, uint8_t technique) {
    if (material == nullptr || !material->isHashDirty(technique)) {
        return;
    }
    // The mark is cleared before the tests below, so a material that uses no hash, or has several
    // passes, does not stay dirty and still profits from the short way in commitMaterialPass.
    material->setHashDirty(technique, false);
    if (!material->isHashUsed(technique) ||
        passCount(material, material->getTechniqueIndex()) != 1) {
        return;
    }
    // Without a material-system extension that names its own exclusions, the
    // per-draw skinning parameters are left out.
    const uint64_t excluded = kDefaultHashExclusion;
    // The mask has one bit for each parameter type: 1 << 12 is 0x1000 and 1 << 13 is 0x2000,
    // together 0x3000.
    material->recomputeHash(technique, excluded);
}

// Needs the device's file system and the renderer manager. Failure of any kind returns false, and
// only a file that cannot be opened is logged here.
bool IVideoDriver::loadTechniqueMaps(const char* fileName) {
    io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    if (fileName == nullptr || files == nullptr || materialRendererManager == nullptr) {
        return false;
    }
    Ref<io::IReadFile> file = files->createAndOpenFile(fileName);
    if (file == nullptr) {
        logf(ELL_ERROR, "technique maps file %s could not be opened", fileName);
        return false;
    }
    // A file that fails to load leaves the loaded maps, and the map in use,
    // as they are.
    if (!materialRendererManager->loadTechniqueMaps(file.get())) {
        return false;
    }
    // The old index pointed into the maps just replaced, so it is dropped; -1 means that no map is
    // active.
    activeTechniqueMap = -1;
    return true;
}

// Copies by value between two materials whose parameters may differ in type but must agree in
// element size. The result is true on every path, so it does not tell whether anything was copied.
bool IVideoDriver::copyParameter(CMaterial* destination, uint16_t destinationIndex,
                                 const CMaterial* source, uint16_t sourceIndex) {
    if (destination == nullptr || source == nullptr) {
        return true;
    }
    const SShaderParameterDef* to = destination->getDefinition(destinationIndex);
    const SShaderParameterDef* from = source->getDefinition(sourceIndex);
    uint8_t* out = destination->getValue(destinationIndex);
    const uint8_t* in = source->getValue(sourceIndex);
    if (to == nullptr || from == nullptr || out == nullptr || in == nullptr) {
        return true;
    }
    const uint32_t size = elementSize(from->valueType);
    // The typed setter of the source's type refuses a parameter of another
    // size: nothing is copied then.
    if (size == 0 || size != getShaderParameterValueTypeSize(to->valueType)) {
        return true;
    }
    // Element by element through the destination's setter, so that textures
    // and lights are counted and matrices get blocks of their own.
    const uint32_t count = to->arraySize < from->arraySize ? to->arraySize : from->arraySize;
    // The step between stored elements is not the size of the value: a matrix parameter stores a
    // handle to a pooled block, whereas the setter wants the full matrix of `size` bytes.
    const uint32_t stored = getShaderParameterElementSize(from->valueType);
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* element = in + static_cast<size_t>(e) * stored;
        // The matrix is read out of its pooled block into a local first, since the stored bytes
        // are not the matrix itself.
        if (from->valueType == ESPVT_FLOAT4X4) {
            const core::CMatrix4<float> m = detail::readMatrixElement(element);
            destination->setParameter(destinationIndex, e, m.pointer(), size);
        } else {
            destination->setParameter(destinationIndex, e, element, size);
        }
    }
    // Without this mark a recommit of the destination would take the short way in
    // commitMaterialPass and the shader would not be applied with the new values.
    destination->setHashDirty(destination->getTechniqueIndex(), true);
    return true;
}

// Two missing parameters are equal, one missing is not. Unlike copyParameter, which is content
// with equal element sizes, this demands the same type and the same array size before it looks at
// any value.
bool IVideoDriver::compareParameter(const CMaterial* a, uint16_t indexA, const CMaterial* b,
                                    uint16_t indexB) {
    const SShaderParameterDef* da = a != nullptr ? a->getDefinition(indexA) : nullptr;
    const SShaderParameterDef* db = b != nullptr ? b->getDefinition(indexB) : nullptr;
    if (da == nullptr || db == nullptr) {
        return da == db;
    }
    if (da->arraySize != db->arraySize || da->valueType != db->valueType) {
        return false;
    }
    if (da->arraySize == 0) {
        return true;
    }
    const uint32_t size = elementSize(da->valueType);
    const uint8_t* va = a->getValue(indexA);
    const uint8_t* vb = b->getValue(indexB);
    // With matching definitions, a type that elementSize turns down or a parameter without storage
    // counts as equal, as there are no values to set against each other.
    if (size == 0 || va == nullptr || vb == nullptr) {
        return true;
    }
    // Colours get a tolerance per channel: 0.5 and 0.5000005 are equal, 0.5 and 0.50001 are not.
    // An array of 3 colours gives 12 floats to check. A NaN channel passes, since its difference
    // is not greater than the limit.
    if (da->valueType == ESPVT_COLORF) {
        const uint32_t n = da->arraySize * 4u;
        for (uint32_t i = 0; i < n; ++i) {
            float x;
            float y;
            // Copied out with memcpy because the value block is raw bytes with no promise of float
            // alignment.
            std::memcpy(&x, va + i * 4, 4);
            std::memcpy(&y, vb + i * 4, 4);
            if (std::fabs(x - y) > 0.000001f) {
                return false;
            }
        }
        return true;
    }
    // This has to come before the general float range below, which includes the matrix type but
    // would compare the stored handles. Two matrices in different blocks with the same contents
    // must be equal.
    if (da->valueType == ESPVT_FLOAT4X4) {
        // Pooled blocks, an empty one reading as the identity.
        const uint32_t stored = getShaderParameterElementSize(ESPVT_FLOAT4X4);
        for (uint32_t e = 0; e < da->arraySize; ++e) {
            const core::CMatrix4<float> x =
                detail::readMatrixElement(va + static_cast<size_t>(e) * stored);
            const core::CMatrix4<float> y =
                detail::readMatrixElement(vb + static_cast<size_t>(e) * stored);
            for (uint32_t i = 0; i < 16; ++i) {
                // Written as a negated equality so that NaN makes the matrices differ, even when
                // both sides hold it.
                if (!(x.pointer()[i] == y.pointer()[i])) {
                    return false;
                }
            }
        }
        return true;
    }
    if (da->valueType >= ESPVT_FLOAT && da->valueType <= ESPVT_FLOAT4X4) {
        // Exact equality, component by component (0.0 equals -0.0).
        const uint32_t n = size / 4u * da->arraySize;
        // The count is in floats: a three-float type with an array of 2 gives 12 / 4 * 2 = 6.
        for (uint32_t i = 0; i < n; ++i) {
            float x;
            float y;
            std::memcpy(&x, va + i * 4, 4);
            std::memcpy(&y, vb + i * 4, 4);
            if (!(x == y)) {
                return false;
            }
        }
        return true;
    }
    // Integers, colours and the identities of textures and lights.
    return std::memcmp(va, vb, static_cast<size_t>(size) * da->arraySize) == 0;
}

// ---- Warm-up ----

void IVideoDriver::warmUpMaterial(const Ref<CMaterial>& material) {
    // Draws a tiny triangle with each usable technique, so the cost of first use is paid here and
    // not during a frame. It does nothing unless the feature and the option are both on, and the
    // null driver has nothing to warm up.
    if (material == nullptr || !features.test(EDF_START_OPTION_256) ||
        !(options & EDO_MATERIAL_WARM_UP) || getDriverType() == EDT_NULL) {
        return;
    }
    // The posted task calls this method again on the main thread, so all the conditions above are
    // tested a second time, against the options in force by then.
    if (!kqf::Thread::IsMainThread()) {
        PostEngineTask(new CMaterialWarmUpTask(material, this), true);
        return;
    }
    CMaterialRenderer* renderer = material->getRenderer();
    if (renderer == nullptr) {
        return;
    }
    const uint32_t savedOptions = options;
    // With batching off, setMaterial commits at once, and each triangle is drawn with the
    // technique just chosen.
    if (options & EDO_BATCH_2D) {
        setOption(EDO_BATCH_2D, false);
    }
    const int32_t savedMap = activeTechniqueMap;
    const uint8_t savedTechnique = material->getTechnique();
    flags |= EDFL_MATERIAL_WARM_UP;
    // No map may redirect a technique here: the loop wants exactly the one it sets on the
    // material.
    activeTechniqueMap = -1;
    // The technique byte carries the technique number above `shift` low variant bits. With a shift
    // of 2 there are 4 variants, and technique 3 with variant 1 gives (3 << 2) | 1 = 13. A shift
    // above 7 leaves no room for variants, so the number is used as it is.
    const uint8_t shift = renderer->getTechniqueShift();
    const uint32_t variants = shift <= 7 ? (1u << shift) : 1u;
    for (uint32_t n = 0; n < renderer->getTechniqueCount(); ++n) {
        for (uint32_t v = 0; v < variants; ++v) {
            const uint32_t byte = shift <= 7 ? ((n << shift) | v) : n;
            // Keeps the value within the byte setTechnique takes. With a shift of 6, technique 3
            // covers 192 to 255 and technique 4 would start at 256.
            if (byte > 255) {
                break;
            }
            material->setTechnique(static_cast<uint8_t>(byte));
            const SRenderPass* pass = firstPass(material.get(), material->getTechniqueIndex());
            const IShader* shader = pass != nullptr ? pass->shader.get() : nullptr;
            // Shaders with neither flag set are passed over, so the warm-up does not go on to
            // build programs that were never linked or used.
            if (shader == nullptr ||
                (shader->getFlags() & (IShader::kLinked | IShader::kUsed)) == 0) {
                continue;
            }
            // A copy, because setMaterial may write the error material into the reference it is
            // given.
            Ref<CMaterial> held = material;
            setMaterial(held, nullptr, activeTransformFeedback);
            drawWarmUpTriangle();
        }
    }
    // Leaves the driver with no current material; whatever was current before the call is not
    // brought back, so callers must set their material again.
    Ref<CMaterial> none;
    setMaterial(none, nullptr, activeTransformFeedback);
    // The technique, the map and the warm-up flag are restored before batching comes back on, so
    // the batcher never works with the temporary values.
    material->setTechnique(savedTechnique);
    activeTechniqueMap = savedMap;
    flags &= ~EDFL_MATERIAL_WARM_UP;
    // Only the batching bit is compared, so setOption is called just when this method had switched
    // it off.
    if ((options & EDO_BATCH_2D) != (savedOptions & EDO_BATCH_2D)) {
        setOption(EDO_BATCH_2D, (savedOptions & EDO_BATCH_2D) != 0);
    }
}

// Draws a single point with a shared built-in material that samples the texture, then puts the
// previous material back.
void IVideoDriver::warmUpTexture(const Ref<ITexture>& texture) {
    if (texture == nullptr || !(options & EDO_TEXTURE_WARM_UP)) {
        return;
    }
    const uint32_t type = texture->getType();
    // The type is used below both as an offset to the built-in material and as an index into
    // warmUpTextureParameters, so only 0 to 4 may pass.
    if (type > 4) {
        return;
    }
    if (!kqf::Thread::IsMainThread()) {
        PostEngineTask(new CTextureWarmUpTask(texture, this), true);
        return;
    }
    if (materialRendererManager == nullptr) {
        return;
    }
    const uint32_t savedOptions = options;
    if (options & EDO_BATCH_2D) {
        setOption(EDO_BATCH_2D, false);
    }
    CMaterial* shared = materialRendererManager->getSharedBuiltInMaterial(
        CMaterialRendererManager::kFirstBuiltIn + type);
    if (shared != nullptr) {
        Ref<CMaterial> sharedRef(shared);
        // Built on first use and kept for later textures: one vertex of three zero floats, 12
        // bytes in all. If the buffer cannot be created the streams stay null, no point is drawn,
        // and the next call tries again.
        if (warmUpStreams == nullptr) {
            IBuffer::SDescription d;
            d.type = EBT_VERTEX;
            d.usage = EBU_STATIC_DRAW;
            d.size = 12;
            d.clientData = new uint8_t[12]();
            d.ownsData = true;
            Ref<IBuffer> buffer = createBuffer(d);
            if (buffer != nullptr) {
                warmUpStreams = CVertexStreams::allocate(0, 0);
                SVertexStream& s = warmUpStreams->getStream(0);
                s.buffer = buffer;
                s.attribute = EVA_POSITION;
                s.type = EVVT_FLOAT;
                s.count = 3;
                s.stride = 12;
                warmUpStreams->setVertexCount(1);
            }
        }
        // 0xFFFF means both not looked up yet and not found, so a successful search is done once
        // per texture type and a failed one is repeated on the next call.
        if (warmUpTextureParameters[type] == 0xFFFF) {
            warmUpTextureParameters[type] =
                shared->getRenderer()->findParameterByKind(ESPT_TEXTURE, 0);
        }
        const uint16_t parameter = warmUpTextureParameters[type];
        ITexture* raw = texture.get();
        if (parameter != 0xFFFF && warmUpStreams != nullptr &&
            shared->setParameter(parameter, 0, &raw, sizeof raw)) {
            // Counted copies, since the commit below replaces the driver's references and these
            // could be the last ones.
            Ref<CMaterial> savedMaterial = currentMaterial;
            Ref<CMaterialVertexAttributeMap> savedMap = currentAttributeMap;
            const uint8_t savedTechnique = currentTechnique;
            // Goes straight to the commit and not through setMaterial, so no capture check or
            // error material can get in the way.
            commitMaterialPass(shared, 0, nullptr);
            CPrimitiveStream points(nullptr, EIT_16BIT, EPT_POINTS);
            points.setVertexRange(0, 1, 1);
            drawPrimitives(warmUpStreams.get(), points);
            ITexture* none = nullptr;
            // The material is shared and long-lived: left set, the parameter would go on referring
            // to this texture after the warm-up.
            shared->setParameter(parameter, 0, &none, sizeof none);
            // The earlier material gets a full commit, because the shared one has replaced its
            // shader and render state. If there was none, the null call clears the binding and
            // ignores the other two arguments.
            if (savedMaterial != nullptr) {
                commitMaterialPass(savedMaterial.get(), savedTechnique, savedMap.get());
            } else {
                setCurrentMaterial(nullptr, savedTechnique, savedMap.get());
            }
        }
    }
    if ((options & EDO_BATCH_2D) != (savedOptions & EDO_BATCH_2D)) {
        setOption(EDO_BATCH_2D, (savedOptions & EDO_BATCH_2D) != 0);
    }
}

Ref<ITexture> IVideoDriver::getTextureForRendering(ITexture* texture) const {
    // Textures the driver made for itself (render targets, built-ins) have no
    // loading record; the loader answers those with one look-up.
    CTextureLoader* loader = textureManager != nullptr ? textureManager->getLoader() : nullptr;
    if (texture == nullptr || loader == nullptr) {
        return Ref<ITexture>(texture);
    }
    return loader->getTextureForRendering(texture);
}

// Picks what a sampler really gets: the texture's rendering version, or a placeholder fitting the
// sampler type when the texture is null or has failed. The result is null without a texture
// manager in those two cases.
Ref<ITexture> IVideoDriver::getTextureToBind(ITexture* texture, uint32_t samplerType) {
    // The failure is asked for only when the texture has a state at all.
    const bool failed = texture != nullptr && texture->hasState() && texture->hasFailed();
    if (texture == nullptr || failed) {
        if (textureManager == nullptr) {
            return nullptr;
        }
        const Ref<ITexture> placeholder = textureManager->getPlaceholderTexture(
            failed ? EDT_BIND_FAILED : EDT_NOT_FOUND, samplerType);
        // The placeholder goes through the loader as well, like any other texture.
        return getTextureForRendering(placeholder.get());
    }
    return getTextureForRendering(texture);
}

// ---- Global parameters and dynamic lights ----

void IVideoDriver::registerGlobalParameters() {
    // Registers the driver's own parameters once and keeps only the first id of each family. Every
    // later look-up is that id plus an offset, so the ids must come out consecutively and the
    // order of the addParameter calls is part of the layout.
    if (globalParameters == nullptr || globalParametersRegistered) {
        return;
    }
    globalParametersRegistered = true;
    CGlobalMaterialParameterManager& g = *globalParameters;
    char name[64];
    CLight* light = defaultLight.get();
    for (uint32_t i = 0; i < limits.dynamicLightCount; ++i) {
        std::snprintf(name, sizeof name, "%s%u", "DynamicLight", i);
        // The result carries the id in its low 16 bits and a created bit beside it, hence the
        // casts. Defaults are written only when this call created the parameter, so a value
        // already set on an existing one survives.
        const uint32_t id =
            g.addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 1, static_cast<uint8_t>(i));
        if (firstDynamicLightParameter == 0xFFFF) {
            firstDynamicLightParameter = static_cast<uint16_t>(id);
        }
        // Each acquire here is matched by one release in unregisterGlobalParameters.
        g.acquireParameter(static_cast<uint16_t>(id));
        if (id & CGlobalMaterialParameterManager::kCreatedBit) {
            g.setParameter(static_cast<uint16_t>(id), 0, &light, sizeof light);
        }
    }
    sceneAmbientLightParameter = static_cast<uint16_t>(
        g.addParameter("SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255));
    g.acquireParameter(sceneAmbientLightParameter);
    colorMatrixParameter = static_cast<uint16_t>(
        g.addParameter("ColorMatrix", ESPT_COLOR_MATRIX, ESPVT_FLOAT4X4, 1, 255));
    g.acquireParameter(colorMatrixParameter);
    // Each fog takes three ids in the order colour, density, start-end: fog 1 sits at offsets 3, 4
    // and 5 from the first, and the four fogs fill 12 ids.
    for (uint32_t f = 0; f < 4; ++f) {
        std::snprintf(name, sizeof name, "FogColor%u", f);
        uint32_t id = g.addParameter(name, ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
        if (firstFogParameter == 0xFFFF) {
            firstFogParameter = static_cast<uint16_t>(id);
        }
        g.acquireParameter(static_cast<uint16_t>(id));
        if (id & CGlobalMaterialParameterManager::kCreatedBit) {
            const uint8_t color[4] = {0, 128, 255, 255};
            g.setParameter(static_cast<uint16_t>(id), 0, color, sizeof color);
        }
        std::snprintf(name, sizeof name, "FogDensity%u", f);
        id = g.addParameter(name, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
        g.acquireParameter(static_cast<uint16_t>(id));
        if (id & CGlobalMaterialParameterManager::kCreatedBit) {
            const float density = 1.0f;
            g.setParameter(static_cast<uint16_t>(id), 0, &density, sizeof density);
        }
        std::snprintf(name, sizeof name, "FogStartEnd%u", f);
        id = g.addParameter(name, ESPT_FOG_START_END, ESPVT_FLOAT3, 1, 255);
        g.acquireParameter(static_cast<uint16_t>(id));
        if (id & CGlobalMaterialParameterManager::kCreatedBit) {
            const float startEnd[3] = {0.0f, 1.0f, 1.0f};
            g.setParameter(static_cast<uint16_t>(id), 0, startEnd, sizeof startEnd);
        }
    }
    // Colour and depth alternate, two ids per index: FramebufferColor1 is at offset 2 and
    // FramebufferDepth1 at offset 3. No initial texture is set.
    for (uint32_t i = 0; i < limits.framebufferParameterCount; ++i) {
        std::snprintf(name, sizeof name, "FramebufferColor%u", i);
        uint32_t id = g.addParameter(name, ESPT_FRAMEBUFFER_COLOR, ESPVT_SAMPLER2D, 1, 255);
        if (firstFramebufferParameter == 0xFFFF) {
            firstFramebufferParameter = static_cast<uint16_t>(id);
        }
        g.acquireParameter(static_cast<uint16_t>(id));
        std::snprintf(name, sizeof name, "FramebufferDepth%u", i);
        id = g.addParameter(name, ESPT_FRAMEBUFFER_DEPTH, ESPVT_SAMPLER2D, 1, 255);
        g.acquireParameter(static_cast<uint16_t>(id));
    }
}

void IVideoDriver::unregisterGlobalParameters() {
    if (globalParameters == nullptr || !globalParametersRegistered) {
        return;
    }
    globalParametersRegistered = false;
    CGlobalMaterialParameterManager& g = *globalParameters;
    // The parameters keep plain light pointers: none may outlive the lights
    // this driver held for them.
    CLight* none = nullptr;
    // Takes 32 bits so that a sum past the 16-bit range is ignored and does not wrap round to
    // another parameter's id. 0xFFFF, meaning never registered, is ignored too.
    auto drop = [&g](uint32_t id) {
        if (id < 0xFFFF) {
            g.releaseParameter(static_cast<uint16_t>(id));
        }
    };
    if (firstDynamicLightParameter != 0xFFFF) {
        for (uint32_t i = 0; i < limits.dynamicLightCount; ++i) {
            // Cleared before the release, as the parameter may live on through someone else's
            // acquire.
            g.setParameter(static_cast<uint16_t>(firstDynamicLightParameter + i), 0, &none,
                           sizeof none);
            drop(firstDynamicLightParameter + i);
        }
    }
    // The counted references go only now, after the plain pointers in the parameters have been
    // cleared.
    boundDynamicLights.clear();
    boundDynamicLightCount = 0;
    drop(sceneAmbientLightParameter);
    drop(colorMatrixParameter);
    if (firstFogParameter != 0xFFFF) {
        // Four fogs with three parameters each, as laid out at registration.
        for (uint32_t i = 0; i < 12; ++i) {
            drop(firstFogParameter + i);
        }
    }
    if (firstFramebufferParameter != 0xFFFF) {
        for (uint32_t i = 0; i < 2u * limits.framebufferParameterCount; ++i) {
            drop(firstFramebufferParameter + i);
        }
    }
    // Registration stores a first id only where it finds 0xFFFF, so without this reset a second
    // registration would keep the old bases.
    firstDynamicLightParameter = 0xFFFF;
    sceneAmbientLightParameter = 0xFFFF;
    colorMatrixParameter = 0xFFFF;
    firstFogParameter = 0xFFFF;
    firstFramebufferParameter = 0xFFFF;
}

// Maps a parameter record of the shader's stage 0 to the id of the global parameter that feeds it,
// or 0xFFFF if there is none. Set 0 reads the ordinary records, any other set the extra ones.
// lightBase is the number of lights the material supplies itself; dynamic lights start after them.
uint16_t IVideoDriver::getGlobalParameterID(const IShader* shader, uint16_t index, uint32_t set,
                                            uint8_t lightBase) {
    if (shader == nullptr) {
        return 0xFFFF;
    }
    const SShaderStageParameters& stage = shader->getStage(0);
    const SShaderParameter* records = set == 0 ? stage.records : stage.extraRecords;
    const uint16_t count = set == 0 ? stage.count : stage.extraCount;
    if (records == nullptr || index >= count) {
        return 0xFFFF;
    }
    const SShaderParameter& d = records[index];
    const uint8_t type = d.type;
    if (type >= ESPT_LIGHT && type <= ESPT_LIGHT_TYPE) {
        if (firstDynamicLightParameter == 0xFFFF) {
            return 0xFFFF;
        }
        // Light numbers are taken relative to the shader's lowest one. With subId 5, lowest 2 and
        // lightBase 1, r is 3 and n is 2, which selects the third dynamic light.
        const uint8_t r = static_cast<uint8_t>(d.subId - shader->getLowestLightIndex());
        if (r >= lightBase) {
            const uint8_t n = static_cast<uint8_t>(r - lightBase);
            // A light beyond the registered ones reads none.
            return n < limits.dynamicLightCount
                       ? static_cast<uint16_t>(firstDynamicLightParameter + n)
                       : uint16_t(0xFFFF);
        }
        logf(ELL_WARNING, "%s: %s",
             "binding dynamic light with ID value less than IDs of lights in material instance",
             d.name ? d.name.c_str() : "");
        // A light that falls among the material's own is still bound, to the first dynamic light,
        // after the warning.
        return firstDynamicLightParameter;
    }
    if (type >= ESPT_FOG_COLOR && type <= ESPT_FOG_START_END) {
        if (firstFogParameter == 0xFFFF || d.subId > 3) {
            return 0xFFFF;
        }
        // Relies on the three fog types following each other in registration order. The density of
        // fog 2 gives 1 + 3 * 2, offset 7.
        return static_cast<uint16_t>(firstFogParameter + (type - ESPT_FOG_COLOR) + 3 * d.subId);
    }
    if (type == ESPT_COLOR_MATRIX) {
        return colorMatrixParameter;
    }
    if (type == ESPT_SCENE_AMBIENT_LIGHT) {
        return sceneAmbientLightParameter;
    }
    if (type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH) {
        if (firstFramebufferParameter == 0xFFFF || d.subId >= limits.framebufferParameterCount) {
            return 0xFFFF;
        }
        // Two ids per index, colour then depth: the depth of index 1 gives 1 + 2 * 1, offset 3.
        return static_cast<uint16_t>(firstFramebufferParameter + (type - ESPT_FRAMEBUFFER_COLOR) +
                                     2 * d.subId);
    }
    const char* name = d.name ? d.name.c_str() : "";
    // Other parameters become global by name: "global_Wind" is registered, or found, as "Wind"
    // with the record's own type and size. The mask below strips the created bit from the id.
    if (globalParameters != nullptr && std::strncmp(name, "global_", 7) == 0) {
        const uint32_t id =
            globalParameters->addParameter(name + 7, type, d.valueType, d.arraySize, d.subId);
        return static_cast<uint16_t>(id & 0xFFFF);
    }
    return 0xFFFF;
}

// Puts the default light back into the slots in use and starts counting from zero. The parameters
// are rewritten before the references are dropped, as they hold plain pointers to those lights.
void IVideoDriver::resetDynamicLights() {
    if (globalParameters != nullptr && firstDynamicLightParameter != 0xFFFF) {
        CLight* light = defaultLight.get();
        for (uint32_t i = 0; i < boundDynamicLightCount; ++i) {
            globalParameters->setParameter(static_cast<uint16_t>(firstDynamicLightParameter + i), 0,
                                           &light, sizeof light);
        }
    }
    boundDynamicLights.clear();
    boundDynamicLightCount = 0;
}

// Fills the next free slot. Lights beyond the limit are dropped without notice, and so is any
// light added before registration.
void IVideoDriver::addDynamicLight(CLight* light) {
    if (globalParameters == nullptr || firstDynamicLightParameter == 0xFFFF ||
        boundDynamicLightCount >= limits.dynamicLightCount) {
        return;
    }
    // A null light binds the default one: a parameter never holds nothing.
    CLight* value = light != nullptr ? light : defaultLight.get();
    if (globalParameters->setParameter(
            static_cast<uint16_t>(firstDynamicLightParameter + boundDynamicLightCount), 0, &value,
            sizeof value)) {
        // This reference keeps the light alive for the parameter's plain pointer until the next
        // reset. A slot counts as used only if the manager accepted the value, so a refused light
        // leaves no gap.
        boundDynamicLights.emplace_back(value);
        ++boundDynamicLightCount;
    }
}

// Writes 18 floats: 12 of basis, then position at 12 and colour at 15. Without a provider the
// block is left untouched, so the caller must have filled it beforehand.
void IVideoDriver::computeGlobalIllumination(float* block) const {
    if (block == nullptr || globalIlluminationProvider == nullptr) {
        return;
    }
    // Zeroed first, so whatever the provider does not write reaches the block as 0.
    float basis[12] = {};
    float position[3] = {};
    float color[3] = {};
    globalIlluminationProvider->evaluate(currentBoundingBox, basis, position, color);
    std::memcpy(block, basis, sizeof basis);
    std::memcpy(block + 12, position, sizeof position);
    std::memcpy(block + 15, color, sizeof color);
}

// Created on first request and kept. Other driver types get null, and if the factory returns null
// it is asked again next time.
IVideoDriver::IIrradianceSource* IVideoDriver::getIrradianceSource() {
    if (irradianceSource == nullptr && irradianceSourceFactory != nullptr) {
        const uint32_t type = getDriverType();
        if (type == EDT_NULL || type == EDT_OGLES2 || type == EDT_OGLES3) {
            irradianceSource = irradianceSourceFactory(this);
        }
    }
    return irradianceSource.get();
}

void IVideoDriver::computeIrradiance(float* block) {
    // A null block is ruled out first, so such a call does not create the source.
    IIrradianceSource* source = block != nullptr ? getIrradianceSource() : nullptr;
    if (source == nullptr) {
        return;
    }
    // Irradiance is sampled at one point, the middle of the current bounding box: edges (0, 0, 0)
    // and (2, 4, 6) give (1, 2, 3).
    const core::vector3df centre = (currentBoundingBox.minEdge + currentBoundingBox.maxEdge) * 0.5f;
    source->evaluate(centre, block);
}

}  // namespace vertix::video
