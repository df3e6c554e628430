// A level's occluder file from arbitrary bytes, with or without the stream's
// dictionary header: loaded into the occlusion manager, selected for a fixed
// camera three frames running and asked about a box behind the origin.
#include <cstddef>
#include <cstdint>

#include "dynamic_occlusion.h"
#include "mem_stream.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::scene::CSceneManager* scene = [] {
        auto* manager = new vertix::scene::CSceneManager(nullptr, nullptr, nullptr);
        manager->grab();
        auto* camera = new vertix::scene::CCameraSceneNode(
            1, vertix::core::vector3df(0, -50, 0), vertix::core::vector3df(0, 0, 0));
        manager->getRootSceneNode()->addChild(camera);
        manager->setCurrentCamera(camera);
        camera->setUpVector(vertix::core::vector3df(0, 0, 1));
        camera->recomputeAbsoluteTransform(false, true);
        camera->updateView();
        return manager;
    }();
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    CDynamicOcclusionManager manager;
    manager.setOwner(scene);
    manager.setSizeThreshold(0.0f);
    if (!manager.load(stream, "fuzz.docc")) {
        return 0;
    }
    for (int frame = 0; frame < 3; ++frame) {
        manager.update();
    }
    volatile bool hidden = manager.isBoxOccluded(vertix::core::aabbox3df(
        vertix::core::vector3df(-1, 10, -1), vertix::core::vector3df(1, 12, 1)));
    (void)hidden;
    return 0;
}
