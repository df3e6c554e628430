// Screen-space images and rectangles without a material of the caller's: the
// drawer keeps three materials of the built-in 2D renderers (untextured,
// textured, textured with the texture's alpha) and draws through the
// driver's draw2DImage with the one that fits. The engine device makes one
// right after the video driver and keeps it for the driver's life.
#pragma once

#include <cstdint>

#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

class C2DDrawer : public IRefCounted {
public:
    // Holds a reference to the driver.
    explicit C2DDrawer(IVideoDriver* driver);
    ~C2DDrawer() override;

    // The material for a draw, made current with the driver's current
    // attribute map: untextured without a texture, else the textured one
    // (with the texture's alpha when asked) holding the texture. Its first
    // technique-selection bit tells whether the texture has an alpha
    // texture. Null when the built-in 2D renderers are not installed.
    CMaterial* getMaterial(ITexture* texture, bool useTextureAlpha);

    // `source` at (x, y), its size kept (a reversed source still covers
    // |width| × |height|); one colour on every corner.
    void drawImage(ITexture* texture, const core::vector2d<int32_t>& position,
                   const core::rect<int32_t>& source, const core::rect<int32_t>* clip, SColor color,
                   bool useTextureAlpha);
    // `source` stretched over `destination`; corner colours top-left,
    // bottom-left, bottom-right, top-right (null: white).
    void drawImageRect(ITexture* texture, const core::rect<int32_t>& destination,
                       const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                       const SColor* colors, bool useTextureAlpha);
    void drawRectangle(SColor color, const core::rect<int32_t>& rectangle,
                       const core::rect<int32_t>* clip);
    void drawRectangleGradient(const core::rect<int32_t>& rectangle, SColor topLeft,
                               SColor bottomLeft, SColor bottomRight, SColor topRight,
                               const core::rect<int32_t>* clip);
    // Lets go of the textures the textured materials hold (a pending 2D
    // batch is drawn first while a scene is open).
    void releaseTextures();

    bool areMaterialsReady() const { return materialsReady_; }

private:
    void createMaterials();
    // Sets or clears the material's first technique-selection bit.
    static void selectAlphaTechnique(CMaterial* material, bool on);
    // The material holds a counted reference while it names the texture.
    static void setTexture(CMaterial* material, uint16_t parameter, ITexture* texture);

    Ref<IVideoDriver> driver_;
    Ref<CMaterial> untexturedMaterial_;
    Ref<CMaterial> textureAlphaMaterial_;
    Ref<CMaterial> textureMaterial_;
    uint16_t textureAlphaParameter_ = kInvalidParameterId;
    uint16_t textureParameter_ = kInvalidParameterId;
    bool materialsReady_ = false;
};

// Makes the built-in 2D renderers the drawer uses (4, 7 and 10 of the
// material renderer manager) from their own GLSL codes and installs them,
// unless installed already. Programmable drivers only; false when a shader
// does not build or the driver has no shader manager.
bool installBuiltIn2DRenderers(IVideoDriver* driver);

}  // namespace vertix::video
