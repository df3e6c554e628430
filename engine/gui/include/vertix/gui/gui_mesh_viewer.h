// A 3D mesh drawn inside a sunken one-pixel frame. The viewer has no camera
// or light of its own: the view and projection current in the driver when
// the GUI is drawn decide what the mesh looks like. Neither the mesh nor the
// material is stored in GUI files. Owned by its parent's child list (the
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

private:
    Ref<video::CMaterial> material_;
    Ref<scene::IMesh> mesh_;
};

}  // namespace vertix
