// The trail table from arbitrary bytes, read as the game reads "BC.xml"
// (material references and parameter texts included), then every group made
// into a trail and run for a few frames: the group values reach the ring,
// the atlas and the ribbon arrays, whatever sizes the file claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bc_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"

namespace {

// Any material text gives a plain material, so groups reach the trail.
class CFuzzMaterials : public IMaterialFactory {
public:
    vertix::Ref<vertix::video::CMaterial> createMaterial(vertix::video::IVideoDriver*,
                                                         const std::string&, const char*) override {
        vertix::Ref<vertix::video::CMaterialRenderer> renderer(new vertix::video::CMaterialRenderer(
            std::vector<vertix::video::STechnique>(1), std::vector<uint8_t>{}, nullptr));
        return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(renderer, 0));
    }
};

// Two points far apart, so that every sample moves.
class CFuzzTracer : public CTracer {
public:
    bool GetVector(const FixedString128& key, vertix::core::vector3df& out) override {
        if (key != TracerKeyPos()) {
            return false;
        }
        out = vertix::core::vector3df(static_cast<float>(step * 7 + subTracerIndex),
                                      static_cast<float>(step % 5), 3.0f);
        return true;
    }
    bool GetInt(const FixedString128& key, int32_t& out) override {
        if (key != TracerKeyNumSubTracers()) {
            return false;
        }
        out = 1000;
        return true;
    }
    int32_t step = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    Ref<video::CNullDriver> driver(new video::CNullDriver(nullptr, 32, 32));
    Ref<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr));
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 20), core::vector3df(0, 0, 0)));
    scene->getRootSceneNode()->addChild(camera.get());
    scene->setCurrentCamera(camera.get());

    CFuzzMaterials materials;
    CParamGroupSet table;
    CMtlParamTypeProvider(driver.get(), &materials).RegisterTypes(table);
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "BC.xml", false));
    table.LoadFromXml(file.get());
    {
        CBCManager manager(scene.get(), 128);
        Ref<CFuzzTracer> tracer(new CFuzzTracer());
        for (const auto& [name, group] : table.Groups()) {
            manager.CreateTrail(name, tracer.get(), group);
        }
        for (int frame = 0; frame < 50; ++frame) {
            tracer->step = frame;
            manager.Update(16.0f);
            for (const auto& trail : manager.Trails()) {
                if (trail->node) {
                    trail->node->registerItem(0);
                }
            }
        }
        tracer->Stop(20.0f);
        for (int frame = 0; frame < 4; ++frame) {
            manager.Update(16.0f);
        }
    }
    camera->remove();
    return 0;
}
