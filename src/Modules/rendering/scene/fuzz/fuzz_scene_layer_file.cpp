// The scene manager's layer file from arbitrary bytes, then what a frame asks
// of it: every layer's target, technique map and clear colour (read and
// written back through its stored type), and a frame through the layers with
// one node in every layer, so that links, forced clears and linked draws run
// on whatever the file made of them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "game_scene_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/material.h"
#include "vertix/video/null_driver.h"

namespace {

// An empty node that registers itself as a solid draw.
class CFuzzLayerNode : public vertix::scene::CEmptySceneNode {
public:
    CFuzzLayerNode() : CEmptySceneNode(0) {}
    bool registerItem(uint32_t) override {
        getSceneManager()->addToRenderPass(this, nullptr, nullptr, 1,
                                           vertix::scene::ESNRP_SOLID);
        return true;
    }
    void acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) override {
        visitor.visit(this, 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    vertix::Ref<CGameSceneManager> manager(new CGameSceneManager(
        driver.get(), nullptr, new vertix::scene::CSceneGraphTraversalBasedCuller()));
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        data, static_cast<int64_t>(size), "SceneManager.xml", false));
    manager->loadLayerSettings(nullptr, file.get());
    for (uint32_t layer = 0; layer < ESNL_COUNT; ++layer) {
        manager->getLayerRenderTarget(layer);
        manager->getLayerTechniqueMap(layer);
        const std::array<float, 4> colour = manager->getLayerClearColor(layer);
        manager->setLayerClearColor(layer, colour);
    }
    vertix::Ref<vertix::scene::CCameraSceneNode> camera(new vertix::scene::CCameraSceneNode(
        -1, vertix::core::vector3df(0, 0, 10), vertix::core::vector3df(0, 0, 0)));
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setCurrentCamera(camera.get());
    for (uint32_t layer = 0; layer < ESNL_COUNT; ++layer) {
        vertix::Ref<CFuzzLayerNode> node(new CFuzzLayerNode());
        vertix::Ref<SRenderLayerInfo> info(new SRenderLayerInfo());
        info->layerBits = 1u << layer;
        node->setRenderLayerInfo(info.get());
        manager->getRootSceneNode()->addChild(node.get());
    }
    manager->drawAll(nullptr, 0);
    manager->drawAll(nullptr, 0);
    manager->getRootSceneNode()->removeAllNow();
    return 0;
}
