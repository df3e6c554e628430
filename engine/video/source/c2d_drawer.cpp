/*
 * Draws 2D images and rectangles through three shared materials: one untextured and two textured,
 * chosen by whether the caller wants texture alpha. The driver's draw2D calls record the draw with
 * record2D and then forward it to the device's drawer, which picks a material, gives it the
 * texture, makes it current on the driver and ends in draw2DImage. The materials rest on built-in
 * renderers, which installBuiltIn2DRenderers supplies for ES 2 and ES 3. They are made on first
 * use and reused, so they keep naming the last texture until releaseTextures clears it.
 */
#include "vertix/video/c2d_drawer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vertix/core/saturating_cast.h"
#include "vertix/idevice.h"
#include "vertix/io/read_file.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video {

namespace {
// White leaves a texture's colours as they are, because the fragment shader multiplies the texel
// by the vertex colour.
const SColor kDrawerWhite(0xFFFFFFFFu);

// The codes of the built-in 2D renderers: screen positions through the
// projection, the vertex colour, and for the textured ones the texture.
constexpr const char* kDrawerColorVertex =
    "attribute highp vec4 Position;\n"
    "attribute lowp vec4 diffuse;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "void main(void)\n"
    "{\n"
    "    vColor = diffuse;\n"
    "    gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
constexpr const char* kDrawerColorFragment =
    "varying lowp vec4 vColor;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = vColor;\n"
    "}\n";
constexpr const char* kDrawerTextureVertex =
    "attribute highp vec4 Position;\n"
    "attribute lowp vec4 diffuse;\n"
    "attribute mediump vec2 coord0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main(void)\n"
    "{\n"
    "    vColor = diffuse;\n"
    "    vTexCoord = coord0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
constexpr const char* kDrawerTextureFragment =
    "uniform sampler2D Texture;\n"
    "varying lowp vec4 vColor;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = texture2D(Texture, vTexCoord) * vColor;\n"
    "}\n";

// Wraps the two source strings as memory files, since createShader reads its code from files. The
// result is empty if either file can't be made, and callers must check it.
Ref<IShader> makeDrawerShader(CProgrammableShaderManager* manager, const char* name,
                              const char* vertexName, const char* vertex, const char* fragmentName,
                              const char* fragment) {
    Ref<io::IReadFile> files[2] = {
        io::createMemoryReadFile(vertex, static_cast<int64_t>(std::strlen(vertex)), vertexName,
                                 false),
        io::createMemoryReadFile(fragment, static_cast<int64_t>(std::strlen(fragment)),
                                 fragmentName, false)};
    if (!files[0] || !files[1]) {
        return {};
    }
    SShaderCodeDesc descs[2];
    descs[0].name = vertexName;
    descs[1].name = fragmentName;
    // The references in files keep both objects alive while createShader works through these raw
    // pointers.
    io::IReadFile* const raw[2] = {files[0].get(), files[1].get()};
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    return manager->createShader(name, descs, false, ECF_ALWAYS, false, varyings, semantics, raw,
                                 nullptr, nullptr, nullptr);
}

// One technique over the shader with alpha blending and no depth test; the
// second technique (a texture with a linked alpha texture) draws the same.
Ref<CMaterialRenderer> makeDrawerRenderer(IVideoDriver* driver, Ref<IShader> shader, bool textured,
                                          bool culling) {
    STechnique technique;
    technique.passes.resize(1);
    SRenderPass& pass = technique.passes[0];
    pass.shader = std::move(shader);
    pass.renderState.setBlend(true);
    // Ordinary transparency: a source alpha of 0.25 gives a quarter of the new colour over three
    // quarters of what is already there.
    pass.renderState.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    // With neither depth test nor depth write, 2D draws cover each other in the order they are
    // issued.
    pass.renderState.setDepthTest(false);
    pass.renderState.setDepthWrite(false);
    pass.renderState.setCull(culling);
    std::vector<SShaderParameterDef> definitions;
    std::vector<uint8_t> types;
    // definitions and types run in parallel, one entry for each parameter. The untextured renderer
    // has no parameters, so both stay empty.
    if (textured) {
        SShaderParameterDef texture;
        // This is the name of the sampler in kDrawerTextureFragment; change the two together.
        texture.name = "Texture";
        texture.type = ESPT_TEXTURE;
        texture.valueType = ESPVT_SAMPLER2D;
        texture.arraySize = 1;
        texture.offset = 0;
        definitions.push_back(texture);
        types.push_back(ESPT_TEXTURE);
    }
    // Reads the definitions, so it has to come before they are moved into the renderer.
    buildPassBindings(pass, definitions, driver->getGlobalParameters());
    // The same technique is listed twice so that index 1 exists when selectAlphaTechnique picks
    // it.
    Ref<CMaterialRenderer> renderer(
        new CMaterialRenderer({technique, technique}, std::move(types), nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    // A shift of 0 puts the alpha choice in bit 0 of the technique number: 0 without an alpha
    // texture, 1 with one.
    renderer->setTechniqueShift(0);
    return renderer;
}
}  // namespace

// Returns true when all three renderers are in place, whether made now or earlier, so repeated
// calls are cheap. It returns false for a driver that is not ES 2 or ES 3, for a missing manager
// and for a shader that could not be created.
bool installBuiltIn2DRenderers(IVideoDriver* driver) {
    if (driver == nullptr || (driver->getDriverType() & (EDT_OGLES2 | EDT_OGLES3)) == 0) {
        return false;
    }
    CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    // The downcast relies on the driver type tested above, so keep that test first.
    auto* shaders = static_cast<CProgrammableShaderManager*>(driver->getShaderManager());
    if (renderers == nullptr || shaders == nullptr) {
        return false;
    }
    // If even one of the three is missing, all of them are built and set again.
    if (renderers->getBuiltInRenderer(CMaterialRendererManager::kUntextured2D) != nullptr &&
        renderers->getBuiltInRenderer(CMaterialRendererManager::kTextured2D) != nullptr &&
        renderers->getBuiltInRenderer(CMaterialRendererManager::kTextureAlpha2D) != nullptr) {
        return true;
    }
    Ref<IShader> color =
        makeDrawerShader(shaders, "Unlit 2D Color", "Unlit2DColorVS.glsl", kDrawerColorVertex,
                         "Unlit2DColorFS.glsl", kDrawerColorFragment);
    Ref<IShader> texture =
        makeDrawerShader(shaders, "Unlit 2D Texture", "Unlit2DTextureVS.glsl", kDrawerTextureVertex,
                         "Unlit2DTextureFS.glsl", kDrawerTextureFragment);
    // Both shaders are checked before the first renderer is set, so a failure leaves the manager's
    // renderers as they were.
    if (!color || !texture) {
        return false;
    }
    renderers->setBuiltInRenderer(CMaterialRendererManager::kUntextured2D,
                                  makeDrawerRenderer(driver, color, false, true));
    // The two textured renderers share one shader and differ in culling alone.
    renderers->setBuiltInRenderer(CMaterialRendererManager::kTextured2D,
                                  makeDrawerRenderer(driver, texture, true, true));
    renderers->setBuiltInRenderer(CMaterialRendererManager::kTextureAlpha2D,
                                  makeDrawerRenderer(driver, texture, true, false));
    return true;
}

// No materials are made here; the first getMaterial call does that, when the renderers are needed.
C2DDrawer::C2DDrawer(IVideoDriver* driver) : driver_(driver) {}

C2DDrawer::~C2DDrawer() {
    // The materials let go of the textures they name.
    untexturedMaterial_ = nullptr;
    textureAlphaMaterial_ = nullptr;
    textureMaterial_ = nullptr;
    driver_ = nullptr;
}

void C2DDrawer::createMaterials() {
    CMaterialRendererManager* manager =
        driver_ != nullptr ? driver_->getMaterialRendererManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    // The ES 1.1 driver has no GLSL for installBuiltIn2DRenderers: its 2D
    // renderers are the fixed-function profiles of the built-in effects,
    // loaded here on first use (a missing effects file gives the pink
    // stand-ins). Without them 2D draws would have no material and show nothing.
    if (driver_->getDriverType() == EDT_OGLES1) {
        for (const uint32_t id :
             {CMaterialRendererManager::kUntextured2D, CMaterialRendererManager::kTextured2D,
              CMaterialRendererManager::kTextureAlpha2D}) {
            if (manager->getBuiltInRenderer(id) == nullptr) {
                getBuiltInMaterialRenderer(*manager, driver_.get(), id);
            }
        }
    }
    // Each material is built over the renderer of the same id, which has to be registered by now.
    untexturedMaterial_ = manager->createBuiltInMaterial(CMaterialRendererManager::kUntextured2D);
    textureAlphaMaterial_ =
        manager->createBuiltInMaterial(CMaterialRendererManager::kTextureAlpha2D);
    textureMaterial_ = manager->createBuiltInMaterial(CMaterialRendererManager::kTextured2D);
    // Unless all three exist, materialsReady_ stays false; the current draw is dropped and the
    // next getMaterial call tries again.
    if (!untexturedMaterial_ || !textureAlphaMaterial_ || !textureMaterial_) {
        return;
    }
    // The ids are looked up once and kept, because every textured draw sets its texture through
    // them.
    textureAlphaParameter_ =
        textureAlphaMaterial_->getRenderer()->findParameterByKind(ESPT_TEXTURE, 0);
    textureParameter_ = textureMaterial_->getRenderer()->findParameterByKind(ESPT_TEXTURE, 0);
    materialsReady_ = true;
}

// Sets or clears one bit of the technique number and leaves the others alone. With a shift of 2
// the bit is 4, so technique 3 becomes 7 when on and goes back to 3 when off. A shift of 8 or more
// has no bit in the 8-bit number, and the material is left unchanged.
void C2DDrawer::selectAlphaTechnique(CMaterial* material, bool on) {
    const uint8_t shift = material->getRenderer()->getTechniqueShift();
    if (shift >= 8) {
        return;
    }
    const uint8_t bit = static_cast<uint8_t>(1u << shift);
    material->setTechnique(static_cast<uint8_t>(on ? material->getTechnique() | bit
                                                   : material->getTechnique() & ~bit));
}

void C2DDrawer::setTexture(CMaterial* material, uint16_t parameter, ITexture* texture) {
    // A renderer without a texture parameter yields the invalid id, and its material is then left
    // alone. The value passed is the pointer itself, so a null texture clears the parameter.
    if (parameter != kInvalidParameterId) {
        material->setParameter(parameter, 0, &texture, sizeof texture);
    }
}

// Besides returning the material, this makes it the driver's current one, so a draw must follow
// before another call changes it. The drawer keeps ownership. Null means that the materials could
// not be made, and the drawing methods then draw nothing.
CMaterial* C2DDrawer::getMaterial(ITexture* texture, bool useTextureAlpha) {
    if (!materialsReady_) {
        createMaterials();
        if (!materialsReady_) {
            return nullptr;
        }
    }
    // Without a texture the untextured material is used and useTextureAlpha has no effect.
    CMaterial* material = untexturedMaterial_.get();
    if (texture != nullptr) {
        if (useTextureAlpha) {
            material = textureAlphaMaterial_.get();
            setTexture(material, textureAlphaParameter_, texture);
        } else {
            material = textureMaterial_.get();
            setTexture(material, textureParameter_, texture);
        }
    }
    // Set on every call, in both directions, because the material is shared and still carries the
    // choice made for the previous texture.
    selectAlphaTechnique(material, texture != nullptr && texture->hasState() &&
                                       texture->getState().alphaTexture != nullptr);
    // The driver's current map serves the renderer it was made for only:
    // another renderer's passes read other inputs (a textured material
    // drawn through the untextured one's map lost its texture coordinates).
    // Without one the driver takes the streams' own order.
    CMaterialVertexAttributeMap* map = driver_->getCurrentAttributeMap();
    if (map != nullptr && map->getRenderer() != material->getRenderer()) {
        map = nullptr;
    }
    Ref<CMaterial> current(material);
    driver_->setMaterial(current, map);
    return material;
}

// Draws the source part at its own size, with one colour for all four corners. The destination is
// derived from the source, so nothing is scaled.
void C2DDrawer::drawImage(ITexture* texture, const core::vector2d<int32_t>& position,
                          const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                          SColor color, bool useTextureAlpha) {
    if (getMaterial(texture, useTextureAlpha) == nullptr) {
        return;
    }
    // Wide and saturated: positions and sources come from font files.
    const int64_t width = std::abs(int64_t(source.lowerRightCorner.x) - source.upperLeftCorner.x);
    // The absolute value keeps the destination upright when the source corners are swapped: 10 to
    // 2 is 8 pixels, not -8. The subtraction is done in 64 bits, where the distance between any
    // two 32-bit coordinates fits.
    const int64_t height = std::abs(int64_t(source.lowerRightCorner.y) - source.upperLeftCorner.y);
    const core::rect<int32_t> destination(position.x, position.y,
                                          core::saturateToInt32(position.x + width),
                                          core::saturateToInt32(position.y + height));
    // draw2DImage takes one colour for each corner.
    const SColor colors[4] = {color, color, color, color};
    driver_->draw2DImage(destination, source, colors, clip);
}

// Source and destination are independent here, so the image is stretched to fit. Null colours mean
// untinted; otherwise colors must point to four entries.
void C2DDrawer::drawImageRect(ITexture* texture, const core::rect<int32_t>& destination,
                              const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                              const SColor* colors, bool useTextureAlpha) {
    if (getMaterial(texture, useTextureAlpha) == nullptr) {
        return;
    }
    const SColor white[4] = {kDrawerWhite, kDrawerWhite, kDrawerWhite, kDrawerWhite};
    driver_->draw2DImage(destination, source, colors != nullptr ? colors : white, clip);
}

void C2DDrawer::drawRectangle(SColor color, const core::rect<int32_t>& rectangle,
                              const core::rect<int32_t>* clip) {
    // A plain rectangle is a gradient with four equal corners, so both take the same path.
    drawRectangleGradient(rectangle, color, color, color, color, clip);
}

void C2DDrawer::drawRectangleGradient(const core::rect<int32_t>& rectangle, SColor topLeft,
                                      SColor bottomLeft, SColor bottomRight, SColor topRight,
                                      const core::rect<int32_t>* clip) {
    if (getMaterial(nullptr, false) == nullptr) {
        return;
    }
    // The corners go round from the top left down the left side and back up the right one;
    // swapping two entries would twist the gradient.
    const SColor colors[4] = {topLeft, bottomLeft, bottomRight, topRight};
    // The source is empty because the untextured shader reads no texture coordinates.
    driver_->draw2DImage(rectangle, core::rect<int32_t>(0, 0, 0, 0), colors, clip);
}

// Makes the drawer let go of the textures it drew last, so that they can be freed. The materials
// themselves stay ready, and the next getMaterial call sets a texture again.
void C2DDrawer::releaseTextures() {
    // Inside a scene the driver is flushed first, while the materials still name their textures;
    // clearing the parameters before that would change them too early.
    if (driver_ != nullptr && (driver_->getFlags() & EDFL_IN_SCENE) != 0) {
        driver_->flush(1);
    }
    // The materials may not exist yet if nothing has been drawn, hence the tests. The alpha
    // technique is switched off along with the texture whose alpha texture it was chosen for.
    if (textureAlphaMaterial_) {
        setTexture(textureAlphaMaterial_.get(), textureAlphaParameter_, nullptr);
        selectAlphaTechnique(textureAlphaMaterial_.get(), false);
    }
    if (textureMaterial_) {
        setTexture(textureMaterial_.get(), textureParameter_, nullptr);
        selectAlphaTechnique(textureMaterial_.get(), false);
    }
}

// ---- The driver's forwarders to the device's drawer ----

namespace {
// Null if there is no device or the device has no drawer; the forwarders below then draw nothing.
C2DDrawer* deviceDrawer(IDevice* device) {
    return device != nullptr ? device->get2DDrawer() : nullptr;
}
}  // namespace

// Like the drawer's getMaterial, this also changes the driver's current material, so it is more
// than a query.
CMaterial* IVideoDriver::get2DMaterial(ITexture* texture, bool useTextureAlpha) {
    C2DDrawer* drawer = deviceDrawer(device);
    return drawer != nullptr ? drawer->getMaterial(texture, useTextureAlpha) : nullptr;
}

// Draws the whole texture unscaled and untinted. A null texture is ignored before anything is
// recorded.
void IVideoDriver::draw2DTextureAt(ITexture* texture, const core::vector2d<int32_t>& position) {
    if (texture != nullptr) {
        const core::rect<int32_t> whole(0, 0, static_cast<int32_t>(texture->getWidth()),
                                        static_cast<int32_t>(texture->getHeight()));
        draw2DTexturePart(texture, position, whole, nullptr, kDrawerWhite, false);
    }
}

void IVideoDriver::draw2DTexturePart(ITexture* texture, const core::vector2d<int32_t>& position,
                                     const core::rect<int32_t>& source,
                                     const core::rect<int32_t>* clip, SColor color,
                                     bool useTextureAlpha) {
    // Widened before subtracting, so extreme coordinates can't overflow. The sum saturates as
    // well: x = 2147483640 with a width of 20 ends at 2147483647 instead of wrapping to a negative
    // edge.
    const int64_t width = int64_t(source.lowerRightCorner.x) - source.upperLeftCorner.x;
    const int64_t height = int64_t(source.lowerRightCorner.y) - source.upperLeftCorner.y;
    // Recorded before the drawer is looked up, so the draw is noted even when there is no drawer
    // to carry it out.
    record2D({S2DDraw::TEXTURE_PART,
              texture,
              core::rect<int32_t>(position.x, position.y, core::saturateToInt32(position.x + width),
                                  core::saturateToInt32(position.y + height)),
              source,
              clip,
              {color, color, color, color},
              useTextureAlpha});
    if (C2DDrawer* drawer = deviceDrawer(device)) {
        drawer->drawImage(texture, position, source, clip, color, useTextureAlpha);
    }
}

void IVideoDriver::draw2DTexture(ITexture* texture, const core::rect<int32_t>& destination,
                                 const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                                 const SColor* colors, bool useTextureAlpha) {
    S2DDraw draw{S2DDraw::TEXTURE, texture, destination, source, clip, {}, useTextureAlpha};
    // The record holds its four colours by value, so a null array is replaced with white here. The
    // drawer receives the original pointer and makes the same substitution itself.
    for (int i = 0; i < 4; ++i) {
        draw.colors[i] = colors != nullptr ? colors[i] : kDrawerWhite;
    }
    record2D(draw);
    if (C2DDrawer* drawer = deviceDrawer(device)) {
        drawer->drawImageRect(texture, destination, source, clip, colors, useTextureAlpha);
    }
}

void IVideoDriver::draw2DRectangle(SColor color, const core::rect<int32_t>& rectangle,
                                   const core::rect<int32_t>* clip) {
    // The colour is repeated for the four corners, so plain rectangles and gradients are recorded
    // in the same form.
    record2D({S2DDraw::RECTANGLE, nullptr, rectangle, {}, clip, {color, color, color, color}});
    if (C2DDrawer* drawer = deviceDrawer(device)) {
        drawer->drawRectangle(color, rectangle, clip);
    }
}

void IVideoDriver::draw2DRectangleGradient(const core::rect<int32_t>& rectangle, SColor topLeft,
                                           SColor bottomLeft, SColor bottomRight, SColor topRight,
                                           const core::rect<int32_t>* clip) {
    // The colours are recorded in the corner order that the drawer passes to draw2DImage, so both
    // describe the same picture.
    record2D({S2DDraw::GRADIENT,
              nullptr,
              rectangle,
              {},
              clip,
              {topLeft, bottomLeft, bottomRight, topRight}});
    if (C2DDrawer* drawer = deviceDrawer(device)) {
        drawer->drawRectangleGradient(rectangle, topLeft, bottomLeft, bottomRight, topRight, clip);
    }
}

}  // namespace vertix::video
