// Feeds the world streaming set-up a level archive as an attacker would
// write it: the zip itself and every member inside it. A level that sets up
// is then streamed once around a camera that jumps into it, so that the
// archive's members meet each other (the grid's objects in the batch file's
// batches, the LOD table's objects in the grid's tables) as in the game.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "param_group_set.h"
#include "settings_manager.h"
#include "streaming/world_streaming.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/null_driver.h"

namespace {

// Answers every name with the fuzzer's bytes: the archive is whatever came in.
class CFuzzFileSystem : public vertix::io::CFileSystem {
public:
    CFuzzFileSystem(const uint8_t* data, size_t size)
        : CFileSystem(nullptr), mData(data, data + size) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        if (std::strcmp(name, "level_01.zip") != 0)
            return nullptr;
        return vertix::Ref<vertix::io::IReadFile>(
            new vertix::io::CMemoryReadFile(mData.data(), int64_t(mData.size()), name, false));
    }

private:
    std::string mData;
};

// Small pools and radii: the point is the readers, not the city's size.
const char kProfile[] =
    "<attributes><group name=\"Device\">"
    "<int name=\"Streaming_RadiusAdd\" value=\"1500\"/>"
    "<int name=\"Streaming_RadiusSafe\" value=\"2000\"/>"
    "<int name=\"Streaming_VertexBuffer\" value=\"1\"/>"
    "<int name=\"Streaming_IndexBuffer\" value=\"1\"/>"
    "<int name=\"Streaming_LOD0_Range\" value=\"1500\"/>"
    "<int name=\"Streaming_LOD1_Range\" value=\"3000\"/>"
    "<int name=\"Streaming_LOD0_Hysteresis\" value=\"100\"/>"
    "<int name=\"Streaming_LOD1_Hysteresis\" value=\"100\"/>"
    "</group></attributes>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSettingsManager* settings = [] {
        auto* manager = new CSettingsManager();
        vertix::Ref<vertix::io::IReadFile> profile(new vertix::io::CMemoryReadFile(
            kProfile, int64_t(sizeof(kProfile) - 1), "DeviceProfile.xml", false));
        auto set = std::make_unique<CParamGroupSet>();
        set->LoadFromXml(profile.get());
        manager->AdoptTable("DeviceProfile", std::move(set));
        return manager;
    }();
    (void)settings;
    vertix::Ref<CFuzzFileSystem> files(new CFuzzFileSystem(data, size));
    vertix::Ref<vertix::video::IVideoDriver> driver = vertix::video::createNullDriver(nullptr);
    vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(driver.get(), nullptr, nullptr));
    vertix::Ref<vertix::scene::CCameraSceneNode> camera(
        new vertix::scene::CCameraSceneNode(-1, {0, 0, 0}, {1, 0, 0}));
    scene->getRootSceneNode()->addChild(camera.get());
    scene->setCurrentCamera(camera.get());
    {
        CWorldStreaming::SServices services;
        services.fileSystem = files.get();
        services.driver = driver.get();
        services.scene = scene.get();
        CWorldStreaming streaming(services);
        std::string error;
        if (streaming.Init("level_01", &error)) {
            // The first tick from the origin is a jump: the update runs
            // inline and is committed at once.
            camera->setPosition({12000, 9000, 500});
            camera->recomputeAbsoluteTransform(false, true);
            streaming.Update({12000, 9000, 0}, false);
            camera->setPosition({1000, 1000, 500});
            camera->recomputeAbsoluteTransform(false, true);
            streaming.Update({1000, 1000, 0}, true);
        }
    }
    camera->remove();
    return 0;
}
