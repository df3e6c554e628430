// The UI effects file, the material slots and blend modes of the engine
// render handler.
#include "ui/render/engine_render_handler.h"

#include <string>

#include "ui/render/engine_batch.h"
#include "ui/script/host.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace swf {

using vertix::Ref;
using vertix::video::CMaterial;
using vertix::video::CMaterialRenderer;

namespace {

// Builds the materials the batch draws with and prepares one before a draw. loadEffects turns the
// techniques of one effects file into entries of the batch's slot table, where a slot holds a
// material plus the parameter ids and technique indices looked up for it. setBlendMode picks the
// slot from the blend mode and the current render target, and applyMaterial then fills that slot's
// material from the batch's textures, effect values and mask mode and makes it current. Slots are
// shared by many draws and keep their values, so state left by one draw has to be overwritten for
// the next. The effects must be loaded after the batch exists and released while the driver is
// still held.
constexpr const char* kEffectsFile = "uiswf_effects.bdae";

struct SlotTechnique {
    int32_t slot;
    const char* technique;
};

// Slots of the content effect, in the order they are configured; every
// other blend mode draws with slot 0's material. Drawing into a render
// target (15), the bitmap-masked draw (23) and the copy of a pooled target
// into a bitmap (24) have techniques of their own, so that a cached picture
// composites as its content drawn directly would.
constexpr SlotTechnique kContentSlots[] = {{0, "default"},      {1, "default"},     {3, "multiply"},
                                           {4, "screen"},       {13, "overlay"},    {8, "add"},
                                           {25, "default"},     {26, "default"},    {15, "target"},
                                           {23, "bitmap-mask"}, {24, "target-copy"}};
// These slots are built from the separate video renderer, so they can be present or empty
// independently of the content slots.
constexpr SlotTechnique kVideoSlots[] = {
    {27, "default"}, {28, "multiply"}, {29, "screen"}, {30, "overlay"}};

constexpr int32_t kMaskWriteSlot = 25;
constexpr int32_t kAlternateSlot = 26;
constexpr int32_t kTargetNormalSlot = 15;
// Modes up to this value come from SWF content; a larger number passed as a mode names an internal
// slot directly and is never redirected to the target material.
constexpr int32_t kLastSwfBlendMode = 14;

vertix::video::SColorf colorOf(const float v[4]) {
    return vertix::video::SColorf{v[0], v[1], v[2], v[3]};
}

}  // namespace

// Without a driver nothing is loaded and the slots stay as they were. If a renderer cannot be
// built, configureSlot ignores the null pointer, its slots stay empty, and drawing falls back
// through drawingSlot.
void EngineBatch::loadEffects(HostInterface* host) {
    if (driver == nullptr) {
        return;
    }
    // The host's scene-file factory is the engine's collada factory of the
    // game (the runtime only passes it on); none means the default one.
    auto* factory =
        host != nullptr
            ? reinterpret_cast<vertix::collada::CColladaFactory*>(host->getSceneFactory())
            : nullptr;
    vertix::collada::CColladaDatabase database(kEffectsFile, factory);
    Ref<CMaterialRenderer> content =
        vertix::collada::constructMaterialRenderer(database, driver, "uiswf-fx", nullptr);
    for (const SlotTechnique& s : kContentSlots) {
        configureSlot(content.get(), s.slot, s.technique);
    }
    Ref<CMaterialRenderer> video =
        vertix::collada::constructMaterialRenderer(database, driver, "uiswf-video-fx", nullptr);
    for (const SlotTechnique& s : kVideoSlots) {
        configureSlot(video.get(), s.slot, s.technique);
    }
}

// Fills one slot from a named technique. A null renderer or an index outside the table leaves the
// slot untouched, while a valid call replaces everything the slot held. Each slot gets a material
// of its own over the shared renderer, so parameters set for one blend mode do not leak into
// another slot.
void EngineBatch::configureSlot(CMaterialRenderer* renderer, int32_t index, const char* name) {
    if (renderer == nullptr || index < 0 || index >= kSlotCount) {
        return;
    }
    Ref<CMaterial> material(new CMaterial(Ref<CMaterialRenderer>(renderer), 0));
    const uint8_t shift = renderer->getTechniqueShift();
    uint8_t technique = renderer->getTechniqueIndex(name);
    // 255 is the not-found answer. The slot then keeps the technique the new material starts with,
    // so it still draws, and the variant names below are built from that technique's real name,
    // not from the requested one.
    if (technique == 255) {
        logMessage("unsupported blend mode technique: %s\n", name);
        technique = material->getTechniqueIndex();
    } else {
        // The material takes the index shifted by the renderer's technique shift: with a shift of
        // 2, technique 3 is passed as 12. The slot stores the unshifted index, which is what
        // applyMaterial compares.
        material->setTechnique(static_cast<uint8_t>(technique << shift));
    }
    MaterialSlot& slot = slots[index];
    slot = MaterialSlot{};
    slot.renderer = renderer;
    slot.material = material;
    slot.textureParam = renderer->findParameterByKind(vertix::video::ESPT_TEXTURE, 0);
    slot.cbParam = renderer->getParameterID("texture-cb", 1);
    slot.crParam = renderer->getParameterID("texture-cr", 1);
    slot.channelMaskParam = renderer->findParameterByKind(vertix::video::ESPT_DIFFUSE_COLOR, 0);
    slot.additiveColorParam = renderer->getParameterID("additive-color", 1);
    slot.blurSizeParam = renderer->getParameterID("blur-size", 1);
    slot.colorMatrixParam = renderer->getParameterID("color-matrix", 1);
    slot.colorMatrix2Param = renderer->getParameterID("color-matrix2", 1);
    slot.textureMapParam = renderer->getParameterID("texture-map", 1);
    slot.componentParam = renderer->getParameterID("component", 1);
    slot.scaleParam = renderer->getParameterID("scale", 1);
    slot.mapPointParam = renderer->getParameterID("map-point", 1);
    slot.mapScaleParam = renderer->getParameterID("map-scale", 1);
    slot.uvMatrixParam = renderer->getParameterID("uv-matrix", 0);
    slot.technique = technique;
    // Variants are found by name suffix: "multiply" looks for "multiply-split" and
    // "multiply-premultiplied". A missing variant falls back to the base technique, so
    // applyMaterial can use these fields without checking them.
    const std::string split = std::string(renderer->getTechniqueName(technique)) + "-split";
    const uint8_t splitIndex = renderer->getTechniqueIndex(split.c_str());
    slot.splitTechnique = splitIndex != 255 ? splitIndex : technique;
    const std::string premultiplied =
        std::string(renderer->getTechniqueName(technique)) + "-premultiplied";
    const uint8_t premultipliedIndex = renderer->getTechniqueIndex(premultiplied.c_str());
    slot.premultipliedTechnique = premultipliedIndex != 255 ? premultipliedIndex : technique;
}

void EngineBatch::releaseSlots() {
    for (MaterialSlot& slot : slots) {
        // The driver has to let go of a current material before the slot drops its reference, or
        // it would go on naming a material of the released set.
        if (slot.material != nullptr && driver != nullptr &&
            driver->getCurrentMaterial() == slot.material.get()) {
            driver->setMaterial(static_cast<CMaterial*>(nullptr));
        }
        slot = MaterialSlot{};
    }
}

// Picks the slot to draw with; the alternate flag wins over the selected slot. An empty or
// out-of-range choice falls back to slot 0: with currentSlot 5, which loadEffects does not fill,
// slot 0's material is used. Slot 0 may itself be empty, so the caller still has to check the
// material.
MaterialSlot& EngineBatch::drawingSlot() {
    const int32_t index = alternateMaterial != 0 ? kAlternateSlot : currentSlot;
    if (index >= 0 && index < kSlotCount && slots[index].material != nullptr) {
        return slots[index];
    }
    return slots[0];
}

// Returns false, with the driver untouched, when even the fallback slot has no material. Otherwise
// the order matters: the technique is chosen first, then parameters and pass states are written,
// and the material is made current last.
bool EngineBatch::applyMaterial() {
    MaterialSlot& slot = drawingSlot();
    CMaterial* material = slot.material.get();
    if (material == nullptr) {
        return false;
    }
    vertix::video::ITexture* drawn = alternateMaterial != 0 ? whiteTexture.get() : texture.get();
    material->setParameter(slot.textureParam, 0, drawn);

    // A texture loaded as colour and alpha parts needs the technique that
    // reads both, and a render target's picture (drawn into with its colour
    // premultiplied) the one that divides it out; states set on one
    // technique carry over to the other.
    const bool split =
        drawn != nullptr && drawn->hasState() && drawn->getState().alphaTexture != nullptr;
    const bool premultiplied = drawn != nullptr && drawn->hasState() && drawn->isRenderTarget();
    // Premultiplied wins when a texture qualifies for both variants.
    const uint8_t wanted = premultiplied ? slot.premultipliedTechnique
                           : split       ? slot.splitTechnique
                                         : slot.technique;
    const uint8_t current = material->getTechniqueIndex();
    if (wanted != current) {
        // The pass is fetched on both sides of the switch because it may differ per technique.
        // Copying its state across keeps what setPassStates does not write in every branch, such
        // as the line width.
        const vertix::video::SRenderPass* before = material->getPass(0);
        material->setTechnique(
            static_cast<uint8_t>(wanted << material->getRenderer()->getTechniqueShift()));
        const vertix::video::SRenderPass* after = material->getPass(0);
        if (before != nullptr && after != nullptr && before != after &&
            !(before->renderState == after->renderState)) {
            const_cast<vertix::video::SRenderPass*>(after)->renderState = before->renderState;
            after->renderStateChanged = 1;
        }
    }

    // 0xFFFF marks a parameter the effect does not have. Both planes and both parameters must be
    // present, otherwise neither texture is set.
    if (cbTexture != nullptr && crTexture != nullptr && slot.cbParam != 0xFFFF &&
        slot.crParam != 0xFFFF) {
        material->setParameter(slot.cbParam, 0, cbTexture.get());
        material->setParameter(slot.crParam, 0, crTexture.get());
    }
    const bool alphaOnly = isAlphaOnly(drawn);
    // An alpha-only texture gets the mask 1, 1, 1, 0 and any other 0, 0, 0, 0. It is written on
    // every call because the material still holds the value of its previous draw.
    const float mask[4] = {alphaOnly ? 1.0f : 0.0f, alphaOnly ? 1.0f : 0.0f,
                           alphaOnly ? 1.0f : 0.0f, 0.0f};
    material->setParameterCvt(slot.channelMaskParam, 0, colorOf(mask));
    const float none[4] = {0, 0, 0, 0};
    // Zero is written when the additive colour does not apply, which clears what an earlier draw
    // left. Alpha-only pictures and the plain white texture never take it.
    const bool additive =
        effects.additiveOn && !alphaOnly && drawn != nullptr && drawn != whiteTexture.get();
    material->setParameterCvt(slot.additiveColorParam, 0,
                              colorOf(additive ? effects.additiveColor : none));

    // The per-pass values of the post-process slots.
    const float width = drawn != nullptr && drawn->getWidth() > 0 ? float(drawn->getWidth()) : 1;
    const float height = drawn != nullptr && drawn->getHeight() > 0 ? float(drawn->getHeight()) : 1;
    // The alternate material maps to -1, which matches no case, so a pending effect pass cannot
    // write its values into it.
    switch (alternateMaterial != 0 ? -1 : currentSlot) {
        case 17:
            // The blur size becomes a fraction of the texture: 4 over a width of 256 gives
            // 0.015625. Slot 17 divides by the width and slot 18 by the height.
            material->setParameterCvt(slot.blurSizeParam, 0, effects.blurSize / width);
            break;
        case 18:
            material->setParameterCvt(slot.blurSizeParam, 0, effects.blurSize / height);
            break;
        case 19:
            material->setParameter(slot.colorMatrixParam, 0, effects.colorMatrix);
            material->setParameterCvt(slot.colorMatrix2Param, 0,
                                      colorOf(effects.colorMatrixOffset));
            break;
        case 20:
            material->setParameter(slot.textureMapParam, 0, effects.mapTexture);
            material->setParameter(
                slot.componentParam, 0,
                vertix::core::vector2d<int32_t>(effects.component[0], effects.component[1]));
            material->setParameter(
                slot.scaleParam, 0,
                vertix::core::vector2d<float>(effects.scale[0], effects.scale[1]));
            material->setParameter(
                slot.mapPointParam, 0,
                vertix::core::vector2d<float>(effects.mapPoint[0], effects.mapPoint[1]));
            material->setParameter(
                slot.mapScaleParam, 0,
                vertix::core::vector2d<float>(effects.mapScale[0], effects.mapScale[1]));
            break;
        case 21:
            // This replaces the channel mask written above, so it must stay after it. The map
            // point is divided by the texture size, so 8 on a 256 wide texture becomes 0.03125.
            material->setParameterCvt(slot.channelMaskParam, 0, colorOf(effects.filterColor));
            material->setParameter(slot.mapPointParam, 0,
                                   vertix::core::vector2d<float>(effects.mapPoint[0] / width,
                                                                 effects.mapPoint[1] / height));
            break;
        case 22:
            material->setParameter(
                slot.scaleParam, 0,
                vertix::core::vector2d<float>(effects.scale[0], effects.scale[1]));
            break;
        case 23:
            material->setParameter(slot.textureMapParam, 0, effects.mapTexture);
            material->setParameter(slot.uvMatrixParam, 0, effects.uvMatrix);
            break;
        default:
            break;
    }
    setPassStates(material);
    // The driver skips a material that is already current, and with it the
    // parameters changed above (a glyph page's channel mask after a colour
    // bitmap drew with the same material): make it current anew.
    if (driver->getCurrentMaterial() == material) {
        driver->setMaterial(static_cast<CMaterial*>(nullptr));
    }
    driver->setMaterial(material);
    return true;
}

// Writes depth, blend and colour-write state for the next draw into the material's current pass,
// so it has to run after any technique switch. Masks live in the depth buffer: a mask write stores
// depth without colour, and a mask test then passes only fragments whose depth equals the stored
// one.
void EngineBatch::setPassStates(CMaterial* material) {
    const vertix::video::SRenderPass* pass = material->getPass(0);
    if (pass == nullptr) {
        return;
    }
    vertix::video::SRenderState& state = const_cast<vertix::video::SRenderPass*>(pass)->renderState;
    const vertix::video::SRenderState before = state;
    bool colorWrites = true;
    // Checked before the mask mode, so alternate drawing ignores masks and keeps colour writes on.
    // Flag 1 blends; any other nonzero flag draws unblended with the other polygon mode.
    if (alternateMaterial != 0) {
        const bool blended = alternateMaterial == 1;
        state.lineWidth = 1.0f;
        state.setBlend(blended);
        state.setDepthTest(false);
        state.setPolygonMode(blended ? 0 : 1);
        state.setPackedExtra(blended ? 0 : 1);
    } else if (maskMode == kMaskWrite) {
        state.setDepthTest(true);
        state.setDepthFunc(vertix::video::ECF_LEQUAL);
        state.setDepthWrite(true);
        state.setBlend(false);
        colorWrites = false;
    } else if (maskMode == kMaskTest) {
        state.setDepthTest(true);
        state.setDepthFunc(vertix::video::ECF_EQUAL);
        state.setDepthWrite(false);
        state.setBlend(true);
    } else {
        state.setDepthTest(false);
        state.setDepthWrite(false);
        state.setBlend(true);
    }
    // The pass is flagged only on a real difference, so repeated draws in the same mode cause no
    // state update.
    if (!(before == state)) {
        pass->renderStateChanged = 1;
    }
    // The colour mask belongs to the driver's framebuffer state, not to the pass, so it outlives
    // the material. The first draw after a mask write brings it back from 0 to 0xF here.
    vertix::video::SFramebufferState& framebuffer = driver->getFramebufferState();
    const uint32_t mask = colorWrites ? 0xFu : 0u;
    if (framebuffer.getColorMask() != mask) {
        framebuffer.setColorMask(mask);
        driver->setFramebufferStateDirty();
    }
}

// Needs the batch to exist already, which is why the constructor calls initBatching first.
void EngineRenderHandler::initEffects() {
    batch_->loadEffects(host_);
}

void EngineRenderHandler::releaseEffects() {
    if (batch_ != nullptr) {
        batch_->releaseSlots();
    }
}

// Chooses the slot for a blend mode. Outside a render target the mode number is the slot number;
// an out-of-range mode becomes 0, though blendMode_ keeps the value as given. While the mask slot
// is selected the call changes nothing, not even blendMode_.
void EngineRenderHandler::setBlendMode(int32_t mode) {
    // A mask is drawn with its own material whatever its blend mode says.
    if (batch_->currentSlot == kMaskWriteSlot) {
        return;
    }
    blendMode_ = mode;
    int32_t slot = mode;
    if (slot < 0 || slot >= EngineBatch::kSlotCount) {
        slot = 0;
    }
    // Inside a target every mode that draws as normal (normal itself and the
    // SWF modes without a material of their own) takes the target's
    // material, which leaves the coverage in the target's alpha.
    const bool drawsAsNormal =
        slot <= kLastSwfBlendMode && (slot <= 1 || batch_->slots[slot].material == nullptr);
    if (drawsAsNormal && driver_ != nullptr &&
        driver_->getCurrentRenderTarget() != driver_->getScreenRenderTarget(0)) {
        slot = kTargetNormalSlot;
    }
    batch_->selectSlot(slot);
}

// 0 returns to the selected slot, 1 is the blended alternate and other values the unblended one.
// The selected slot is kept meanwhile, so clearing the flag needs no new setBlendMode call.
void EngineRenderHandler::setBatchFlag(int32_t flag) {
    batch_->alternateMaterial = flag;
}

}  // namespace swf
