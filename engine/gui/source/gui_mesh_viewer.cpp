/*
 * Draws a mesh inside a one-pixel frame as a GUI element. The setters only store the mesh,
 * material and camera; draw() reads them, narrows the current render target's viewport to the
 * inside of the frame, submits the mesh buffers and puts the viewport back. View and projection
 * are replaced only once a camera has been set; until then the mesh is drawn with whatever
 * matrices the driver holds.
 */
#include "vertix/gui/gui_mesh_viewer.h"

#include <algorithm>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace vertix {

CGUIMeshViewer::CGUIMeshViewer(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                               const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_MESH_VIEWER, environment, parent, id, rectangle) {}

CGUIMeshViewer::~CGUIMeshViewer() {
    mesh_ = nullptr;
    material_ = nullptr;
}

// Null is accepted: draw() tests mesh_ and then paints just the frame.
void CGUIMeshViewer::setMesh(scene::IMesh* mesh) {
    Ref<scene::IMesh> next(mesh);
    mesh_ = next;
}

void CGUIMeshViewer::setMaterial(video::CMaterial* material) {
    Ref<video::CMaterial> next(material);
    material_ = next;
}

void CGUIMeshViewer::setCamera(const core::CMatrix4<float>& view,
                               const core::CMatrix4<float>& projection) {
    view_ = view;
    projection_ = projection;
    hasCamera_ = true;
}

void CGUIMeshViewer::draw() {
    if (!isVisible()) {
        return;
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    video::IVideoDriver* driver =
        environment_ != nullptr ? environment_->getVideoDriver() : nullptr;
    if (!skin || driver == nullptr) {
        CGUIElement::draw();
        return;
    }
    const int32_t x1 = absoluteRect_.upperLeftCorner.x;
    const int32_t y1 = absoluteRect_.upperLeftCorner.y;
    const int32_t x2 = absoluteRect_.lowerRightCorner.x;
    const int32_t y2 = absoluteRect_.lowerRightCorner.y;
    const video::SColor shadow = skin->getColor(EGDC_3D_SHADOW);
    const video::SColor light = skin->getColor(EGDC_3D_HIGH_LIGHT);
    skin->draw2DRectangle(this, shadow, {x1, y1, x2, y1 + 1}, &absoluteClipRect_);
    skin->draw2DRectangle(this, shadow, {x1, y1, x1 + 1, y2}, &absoluteClipRect_);
    // The light edges come after the dark ones and so take the two corner pixels they share, upper
    // right and lower left.
    skin->draw2DRectangle(this, light, {x2 - 1, y1, x2, y2}, &absoluteClipRect_);
    skin->draw2DRectangle(this, light, {x1, y2 - 1, x2, y2}, &absoluteClipRect_);

    video::IRenderTarget* target = driver->getCurrentRenderTarget();
    if (mesh_ && target != nullptr) {
        // The inside of the frame, cut to the clipping rectangle; an element
        // clipped away entirely keeps a viewport of no width or height.
        const core::rect<int32_t>& c = absoluteClipRect_;
        core::rect<int32_t> inside;
        // The lower right is settled first because the upper left is capped by it. An element at
        // (10,10)-(110,90) clipped to (10,10)-(60,90) gives (11,11)-(60,89): the frame pixel is
        // dropped on three sides and the clip edge wins on the right.
        inside.lowerRightCorner.x = std::min(c.lowerRightCorner.x, x2 - 1);
        inside.lowerRightCorner.y = std::min(c.lowerRightCorner.y, y2 - 1);
        inside.upperLeftCorner.x =
            std::min(inside.lowerRightCorner.x, std::max(x1 + 1, c.upperLeftCorner.x));
        inside.upperLeftCorner.y =
            std::min(inside.lowerRightCorner.y, std::max(y1 + 1, c.upperLeftCorner.y));
        core::rect<int32_t> saved = target->getViewport();
        target->setViewport(inside);
        // These are copies because the setTransform calls below overwrite the driver's matrices.
        const core::CMatrix4<float> savedView = driver->getTransform(video::ETS_VIEW);
        const core::CMatrix4<float> savedProjection = driver->getTransform(video::ETS_PROJECTION);
        if (hasCamera_) {
            driver->setTransform(video::ETS_VIEW, view_, 0);
            driver->setTransform(video::ETS_PROJECTION, projection_, 0);
        }
        // An identity world matrix means the mesh's own coordinates are taken as world
        // coordinates.
        driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>(), 0);
        driver->setMaterial(material_.get());
        const uint32_t count = mesh_->getBufferCount();
        for (uint32_t i = 0; i < count; ++i) {
            driver->drawMeshBuffer(mesh_->getBuffer(i));
        }
        if (hasCamera_) {
            driver->setTransform(video::ETS_VIEW, savedView, 0);
            driver->setTransform(video::ETS_PROJECTION, savedProjection, 0);
        }
        // This has to happen before the base draw, which would otherwise run inside the reduced
        // viewport.
        target->setViewport(saved);
    }
    CGUIElement::draw();
}

}  // namespace vertix
