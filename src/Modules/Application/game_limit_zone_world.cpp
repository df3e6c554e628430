/*
 * Gives the limit zones their access to the game: a host creates and finds objects, measures and
 * scales their motion shapes, and makes empty or model scene nodes. A missing manager, motion or
 * scene leads to null, false or no action. InstallLimitZones registers the single host.
 */
#include "game_limit_zone_world.h"

#include <algorithm>

#include "game_collada_factory.h"
#include "game_object.h"
#include "limit_zone.h"
#include "lod_group_set.h"
#include "motion_component.h"
#include "object_manager.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

class CGameLimitZoneHost final : public ILimitZoneHost {
public:
    CGameObject* CreateObject(int32_t typeId) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        return manager != nullptr ? manager->CreateObject(typeId) : nullptr;
    }
    CGameObject* FindObject(int32_t id) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        return manager != nullptr ? manager->GetObject(id) : nullptr;
    }
    bool MotionSize(const CGameObject& object, float& size) override {
        if (object.motion == nullptr) {
            return false;
        }
        const Vec3& extent = object.motion->GetSize();
        // Takes the larger horizontal extent and ignores z: (2, 5, 9) gives 5. Without a motion
        // the size is left untouched.
        size = std::max(extent.x, extent.y);
        return true;
    }
    void ScaleShapes(CGameObject& object, const Vec3& scale) override {
        if (object.motion != nullptr) {
            object.motion->SetShapeScale(scale);
        }
    }
    SceneNodeRef CreateEmptyNode(const std::string& name) override {
        SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
        node->setName(name);
        return node;
    }
    SceneNodeRef CreateModelNode(const std::string& name) override {
        // The loader builds one file into a node. It needs the scene root's manager and its video
        // driver, and returns null while either is absent.
        return CLodGroupSet::Get().LoadModel(
            [](const std::string& file) -> SceneNodeRef {
                vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
                vertix::scene::CSceneManager* scene =
                    root != nullptr ? root->getSceneManager() : nullptr;
                if (scene == nullptr || scene->getVideoDriver() == nullptr) {
                    return nullptr;
                }
                SGameSceneBuild how;
                how.logLabel = "[props] limit zone visual";
                return BuildGameScene(scene->getVideoDriver(), file.c_str(), how);
            },
            name);
    }
};

}  // namespace

ILimitZoneHost& GameLimitZoneHost() {
    // Made on the first call and kept until the program ends, so the pointer given to
    // SetLimitZoneHost stays valid.
    static CGameLimitZoneHost host;
    return host;
}

void InstallLimitZones() {
    SetLimitZoneHost(&GameLimitZoneHost());
}
