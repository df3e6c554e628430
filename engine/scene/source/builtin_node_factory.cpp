/*
 * Builds scene nodes with default settings from a type code or a type name. createNodeByName turns
 * the name into a code through the type table and hands it to createNode, which makes the node,
 * attaches it to the parent if there is one and returns it, or returns null for a code it has no
 * case for. The table also serves listing by index and finding the name of a code. Creating a
 * camera has a side effect: it is set as the manager's current camera.
 */
#include "vertix/scene/builtin_node_factory.h"

#include <cstring>

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/geometry_creator.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/sky_box_scene_node.h"
#include "vertix/scene/terrain_scene_node.h"
#include "vertix/scene/text_scene_node.h"

namespace vertix::scene {

namespace {

// The shapes hold their data in client memory only.
constexpr uint32_t kShapeUsage = video::EBU_NONE;

// The mesh type passes null here, so its node starts without geometry.
Ref<ISceneNode> meshNode(IMesh* mesh) {
    return Ref<ISceneNode>(new CMeshSceneNode(mesh, 0, core::vector3df(0.0f, 0.0f, 0.0f),
                                              core::quaternion(),
                                              core::vector3df(1.0f, 1.0f, 1.0f)));
}

}  // namespace

// The order of this table is the index order of getTypeCode and getTypeName: index 0 is the cube.
// An entry inserted in the middle shifts all later indices.
CBuiltinNodeFactory::CBuiltinNodeFactory(CSceneManager* manager, io::CFileSystem* fileSystem)
    : manager_(manager),
      fileSystem_(fileSystem),
      types_{{kTypeCube, "cube"},
             {kTypeSphere, "sphere"},
             {kTypeText, "text"},
             {kTypeTerrain, "terrain"},
             {kTypeSkyBox, "skyBox"},
             {kTypeShadowVolume, "shadowVolume"},
             {makeTypeCode('m', 'e', 's', 'h'), "mesh"},
             {makeTypeCode('l', 'g', 'h', 't'), "light"},
             {kTypeEmpty, "empty"},
             {kTypeCamera, "camera"},
             {kTypeBillboard, "billBoard"}} {}

Ref<ISceneNode> CBuiltinNodeFactory::createNode(uint32_t typeCode, ISceneNode* parent) {
    video::IVideoDriver* driver = manager_ != nullptr ? manager_->getVideoDriver() : nullptr;
    const video::SColor white(0xFFFFFFFFu);
    Ref<ISceneNode> node;
    switch (typeCode) {
        // The braces give the local mesh a scope of its own; without them the later case labels
        // would jump past its initialisation, which C++ rejects.
        case kTypeCube: {
            Ref<CMesh> mesh =
                buildCubeMesh(kGeometryAttributeMask, driver, core::vector3df(1.0f, 1.0f, 1.0f),
                              core::vector3df(0.0f, 0.0f, 0.0f), white, kShapeUsage);
            node = meshNode(mesh.get());
            break;
        }
        case kTypeSphere: {
            Ref<CMesh> mesh = buildSphereMesh(kGeometryAttributeMask, driver, 16, 16, kShapeUsage,
                                              core::vector3df(0.0f, 0.0f, 0.0f), white, 5.0f);
            node = meshNode(mesh.get());
            break;
        }
        case makeTypeCode('m', 'e', 's', 'h'):
            node = meshNode(nullptr);
            break;
        case makeTypeCode('l', 'g', 'h', 't'):
            node = Ref<ISceneNode>(new CLightSceneNode);
            break;
        case kTypeEmpty:
            node = Ref<ISceneNode>(new CEmptySceneNode(0));
            break;
        case kTypeCamera: {
            Ref<CCameraSceneNode> camera(new CCameraSceneNode(
                -1, core::vector3df(0.0f, 0.0f, 0.0f), core::vector3df(0.0f, 0.0f, 100.0f), false));
            // The new camera takes over at once, before it is attached to the parent, so after
            // several cameras are created the last one is current.
            if (manager_ != nullptr) {
                manager_->setCurrentCamera(camera.get());
            }
            node = camera;
            break;
        }
        case kTypeTerrain:
            node = Ref<ISceneNode>(new CTerrainSceneNode(
                fileSystem_.get(), -1, 4, 17, 17, core::vector3df(0.0f, 0.0f, 0.0f),
                core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), core::vector3df(1.0f, 1.0f, 1.0f)));
            break;
        case kTypeSkyBox:
            node = Ref<ISceneNode>(new CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, 0));
            break;
        case kTypeText:
            // No font: the node registers every frame but draws nothing
            // until one is given.
            node = Ref<ISceneNode>(new CTextSceneNode(
                -1, nullptr, manager_ != nullptr ? manager_->getCollisionQueries() : nullptr,
                core::vector3df(0.0f, 0.0f, 0.0f), L"example", video::SColor(0x64FFFFFFu)));
            break;
        default:
            // Shadow volumes and billboards are listed but never made.
            return nullptr;
    }
    // The default case has already returned, so the parent is not touched for a code that makes no
    // node.
    if (parent != nullptr) {
        parent->addChild(node.get());
    }
    return node;
}

Ref<ISceneNode> CBuiltinNodeFactory::createNodeByName(const char* typeName, ISceneNode* parent) {
    // A null or unlisted name keeps kTypeUnknown, for which createNode has no case, so the answer
    // is null. Names must match in case too: "skyBox" is found, "skybox" is not.
    uint32_t code = kTypeUnknown;
    if (typeName != nullptr) {
        for (const SType& t : types_) {
            if (t.name == typeName) {
                code = t.code;
                break;
            }
        }
    }
    return createNode(code, parent);
}

// Past the end this gives kTypeUnknown and getTypeName gives null, so a caller can walk the table
// from 0 until then.
uint32_t CBuiltinNodeFactory::getTypeCode(uint32_t index) const {
    return index < types_.size() ? types_[index].code : kTypeUnknown;
}

// The pointer refers to the factory's own string and must not outlive the factory.
const char* CBuiltinNodeFactory::getTypeName(uint32_t index) const {
    return index < types_.size() ? types_[index].name.c_str() : nullptr;
}

const char* CBuiltinNodeFactory::getTypeNameOfCode(uint32_t typeCode) const {
    for (const SType& t : types_) {
        if (t.code == typeCode) {
            return t.name.c_str();
        }
    }
    return nullptr;
}

}  // namespace vertix::scene
