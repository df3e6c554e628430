/*
 * Adds steps around the engine's scene manager and leaves the registering and drawing itself to
 * the base class. Each draw a node registers passes through its material's updater, and each frame
 * is drawn between two optional hooks that share one user pointer.
 */
#include "game_scene_manager.h"

#include "material_updater.h"

CGameSceneManager::CGameSceneManager(vertix::video::IVideoDriver* driver,
                                     vertix::io::CFileSystem* fileSystem,
                                     vertix::scene::ISceneGraphCuller* culler)
    : vertix::scene::CSceneManager(driver, fileSystem, culler) {}

bool CGameSceneManager::addToRenderPass(vertix::scene::ISceneNode* node, void* context,
                                        const vertix::Ref<vertix::video::CMaterial>& material,
                                        uint64_t data, int32_t pass,
                                        const vertix::core::vector3df* position, int32_t layer) {
    // Must come before the base call, so that the base sees the material as the updater left it. A
    // null material, or one without an updater, goes on unchanged.
    RunMaterialUpdater(material.get());
    return vertix::scene::CSceneManager::addToRenderPass(node, context, material, data, pass,
                                                         position, layer);
}

void CGameSceneManager::drawFrame(vertix::scene::ISceneNode* root, bool skipCulling,
                                  bool clearLists) {
    // The hooks may outlive a frame's change of them; take them once.
    const SFrameHooks hooks = mFrameHooks;
    if (hooks.before != nullptr) {
        hooks.before(getVideoDriver(), hooks.user);
    }
    vertix::scene::CSceneManager::drawFrame(root, skipCulling, clearLists);
    if (hooks.after != nullptr) {
        hooks.after(getVideoDriver(), hooks.user);
    }
}
