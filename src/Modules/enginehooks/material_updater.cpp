#include "material_updater.h"

#include <memory>

CCustomMaterialUpdater* GetMaterialUpdater(const vertix::video::CMaterial* material) {
    return material != nullptr
               ? dynamic_cast<CCustomMaterialUpdater*>(material->getAttachedObject())
               : nullptr;
}

bool RunMaterialUpdater(vertix::video::CMaterial* material) {
    const CCustomMaterialUpdater* updater = GetMaterialUpdater(material);
    if (updater == nullptr || !updater->HasUpdate()) {
        return false;
    }
    // The update may switch techniques and set values that release textures;
    // the material stays alive through it whoever else lets it go.
    vertix::Ref<vertix::video::CMaterial> keep(material);
    updater->Update(*material);
    return true;
}

void SetMaterialUpdateFunction(vertix::video::CMaterial& material, MaterialUpdateFunction function,
                               void* userData) {
    // A material that already has an updater may be switched to another
    // technique right now; the one it was built with is the one the first
    // updater recorded, so the updater is changed in place.
    if (CCustomMaterialUpdater* old = GetMaterialUpdater(&material)) {
        if (function == nullptr && old->Group().update == nullptr) {
            material.setAttachedObject(nullptr);
        } else {
            old->SetFunction(function, userData);
        }
        return;
    }
    if (function != nullptr) {
        material.setAttachedObject(std::make_unique<CCustomMaterialUpdater>(
            function, userData, material.getTechnique()));
    }
}

namespace {

int setUpdatersBelow(vertix::scene::ISceneNode* node, MaterialUpdateFunction function,
                     void* userData) {
    int touched = 0;
    const uint32_t count = node->getMaterialCount();
    for (uint32_t i = 0; i < count; ++i) {
        vertix::Ref<vertix::video::CMaterial> material = node->getMaterial(i);
        if (material == nullptr) {
            continue;
        }
        SetMaterialUpdateFunction(*material, function, userData);
        ++touched;
    }
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        touched += setUpdatersBelow(child, function, userData);
    }
    return touched;
}

}  // namespace

int SetMaterialUpdaters(vertix::scene::ISceneNode* root, MaterialUpdateFunction function,
                        void* userData) {
    return root != nullptr ? setUpdatersBelow(root, function, userData) : 0;
}
