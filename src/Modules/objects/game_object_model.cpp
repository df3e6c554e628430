// Model set-up and material parameters: loading the object's model, its
// special nodes, and the per-draw material callback. (The least the object
// needs until written in full.)
#include "game_object.h"

void CGameObject::LoadModel(const ModelRecord&) {}

void CGameObject::SetSceneNode(const SceneNodeRef& node) {
    sceneNode = node;
    SetupModel();
}

void CGameObject::SetupModel() {}

void CGameObject::AttachNodeToScene() {
    vertix::scene::ISceneNode* root = Services().sceneRoot;
    if (sceneNode != nullptr && sceneNode->getParent() == nullptr && root != nullptr) {
        root->addChild(sceneNode.get());
    }
}

void CGameObject::DetachNodeIfAttached() {
    if (sceneNode != nullptr && sceneNode->getParent() != nullptr) {
        sceneNode->remove();
    }
}

void CGameObject::SpawnModelEffects(vertix::scene::ISceneNode*, const std::string&) {}

void CGameObject::UpdateMaterialParameters(vertix::video::CMaterial&, int32_t, const std::string&) {
}

void CGameObject::SetupSunOcclusion() {}

bool CGameObject::IsShadowDisabled() const {
    return true;
}

int32_t CGameObject::GetLightNodeData() const {
    return 0;
}

void CGameObject::SetTextureOverride(const std::string&, const std::string&, const std::string&) {}
