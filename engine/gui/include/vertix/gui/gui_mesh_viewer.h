// A 3D mesh drawn inside a sunken one-pixel frame. The viewer has no light
// of its own, and unless the program gives it a camera (`setCamera`) the
// view and projection current in the driver when the GUI is drawn (the 2D
// mode's, in which a model in its own units is a pixel or less) decide what
// the mesh looks like. Neither the mesh, the material nor the camera is
// stored in GUI files. Owned by its parent's child list (the
// environment's addMeshViewer).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_element.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/material.h"

namespace vertix {

class CGUIMeshViewer : public CGUIElement {
public:
    CGUIMeshViewer(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
                   const core::rect<int32_t>& rectangle);
    ~CGUIMeshViewer() override;

    // The frame, then every buffer of the mesh with the one material and an
    // identity world transform in the frame's inside, then the children.
    void draw() override;

    virtual void setMesh(scene::IMesh* mesh);
    virtual Ref<scene::IMesh> getMesh() const { return mesh_; }
    virtual void setMaterial(video::CMaterial* material);
    virtual Ref<video::CMaterial> getMaterial() const { return material_; }
    // A view and projection the buffers draw with, the driver's own given
    // back afterwards; `clearCamera` returns to the driver's.
    void setCamera(const core::CMatrix4<float>& view, const core::CMatrix4<float>& projection);
    void clearCamera() { hasCamera_ = false; }
    bool hasCamera() const { return hasCamera_; }

private:
    core::CMatrix4<float> view_;
    core::CMatrix4<float> projection_;
    bool hasCamera_ = false;
    Ref<video::CMaterial> material_;
    Ref<scene::IMesh> mesh_;
};

}  // namespace vertix
