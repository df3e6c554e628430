// The single owner of the loaded level's streamed city: reads the streaming
// settings from the device profile, opens the level archive, builds the batch
// streamer, the two streamers and the city node from its members, hangs the
// node into the scene and runs the main-thread streaming tick.
#pragma once

#include <memory>
#include <string>

#include "streaming/stream_tick.h"
#include "streaming/streaming_settings.h"
#include "streaming/world_streamer.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {
class CColladaFactory;
}
namespace vertix::io {
class CFileSystem;
}
namespace vertix::scene {
class CSceneManager;
}
namespace vertix::video {
class IVideoDriver;
}

namespace kqgame::streaming {
class CLodRangeSet;
}

class CBatchStreamer;
class CBihStreamer;
class CLodStreamer;
class CStreamedCityNode;

// What the light manager does for the level: set up before the city and
// told where the sky box goes each tick. Optional.
class IStreamingLightHooks {
public:
    virtual ~IStreamingLightHooks() = default;
    virtual void SetupSkyBox() = 0;
    virtual void SetupSunLight() = 0;
    virtual void CreateShadowMap(int32_t size) = 0;
    virtual void SetSkyBoxPosition(const vertix::core::vector3df& point) = 0;
};

// The streaming objects of the loaded level.
struct SStreamSet {
    vertix::Ref<CBatchStreamer> batches;
    vertix::Ref<CStreamedCityNode> city;
    std::shared_ptr<CBihStreamer> bih;
    // Absent when the archive lacks its files.
    std::shared_ptr<CLodStreamer> lod;
};

class CWorldStreaming {
public:
    struct SServices {
        vertix::io::CFileSystem* fileSystem = nullptr;
        vertix::video::IVideoDriver* driver = nullptr;
        vertix::scene::CSceneManager* scene = nullptr;
        // Handed through to the material database.
        vertix::collada::CColladaFactory* pipelineContext = nullptr;
        IStreamingLightHooks* lights = nullptr;
    };

    // Publishes the instance.
    explicit CWorldStreaming(const SServices& services);
    // Waits for the update task, releases the stream set and clears the instance.
    virtual ~CWorldStreaming();
    CWorldStreaming(const CWorldStreaming&) = delete;
    CWorldStreaming& operator=(const CWorldStreaming&) = delete;

    static CWorldStreaming* GetInstance();

    virtual void OnBatchLoaded(uint32_t /*batchIndex*/) {}
    virtual void OnObjectUnloaded(uint32_t /*batchIndex*/) {}

    // Reads the settings, opens "<levelName>.zip" and wires the streamers.
    // True once set up (a second call answers true at once); false with
    // `error` when the archive, a required member or the settings are
    // unusable, and the level then streams nothing.
    bool Init(const char* levelName, std::string* error = nullptr);
    // The streaming tick, then the sky box follows `skyPoint` in the plane.
    // Nothing before a successful Init.
    void Update(const vertix::core::vector3df& skyPoint, bool normalFrame);
    kqgame::streaming::CStreamTick::Result StreamAroundCamera(bool normalFrame);

    bool IsInitialised() const { return mInitialised; }
    const SStreamSet& GetStreamSet() const { return mStreamSet; }
    const kqgame::streaming::SStreamingSettings& GetSettings() const { return mSettings; }
    float GetRadiusAdd() const { return mSettings.radiusAdd; }
    float GetRadiusSafe() const { return mSettings.radiusSafe; }
    const kqgame::streaming::CStreamTick& GetTick() const { return mTick; }

private:
    class CTickTarget;
    class CBatchEventForwarder;

    bool LoadLevelArchive(const std::string& levelName, std::string* error);

    SServices mServices;
    SStreamSet mStreamSet;
    kqgame::streaming::SStreamingSettings mSettings;
    kqgame::streaming::CStreamTick mTick;
    // The LOD streamer's selector factory.
    std::unique_ptr<kqgame::streaming::CLodRangeSet> mLodRanges;
    std::unique_ptr<CBatchEventForwarder> mBatchLoadedForwarder;
    std::unique_ptr<CBatchEventForwarder> mObjectUnloadedForwarder;
    bool mInitialised = false;
    bool mNotYetInitialised = true;
};
