/*
 * Builds the streaming objects of a level and drives them from the main thread. Init reads the
 * settings, LoadLevelArchive creates and connects the batch streamer, the cell-grid streamer, the
 * optional LOD streamer and the city node, and Init then attaches listeners and hangs the node
 * into the scene. After that each Update runs the tick, which reaches the stream set through
 * CTickTarget. The streamers are connected by raw pointers, so mStreamSet keeps them alive
 * together and the destructor takes them down in a fixed order.
 */
#include "streaming/world_streaming.h"

#include <atomic>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "streaming/batch_streamer.h"
#include "streaming/bih_streamer.h"
#include "streaming/level_archive.h"
#include "streaming/lod_range_set.h"
#include "streaming/lod_streamer.h"
#include "streaming/streamed_city_node.h"
#include "streaming/texture_distance_tracker.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/buffer.h"
#include "vertix/video/video_driver.h"

namespace ks = kqgame::streaming;

namespace {

// Written with release and read with acquire, so a thread that gets the pointer also sees the
// members set up before it was published.
std::atomic<CWorldStreaming*> g_worldStreaming{nullptr};

// The city node's index buffers: usage 3 and 32 KiB, as the node builds its
// per-frame index lists into them. The batch streamer makes its vertex
// buffers with usage 3 itself.
constexpr uint32_t kNodeIndexUsage = 3;
constexpr uint32_t kNodeIndexBytes = 0x8000;
constexpr int32_t kShadowMapSize = 1024;

// Returns false in every case, so a failing function can report and leave in one statement. A null
// `error` discards the text.
bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Forwards one of the batch streamer's events to the world streaming object.
class CWorldStreaming::CBatchEventForwarder : public IBatchEventListener {
public:
    // `loaded` picks the one event this instance passes on. Init makes one of each kind for the
    // batch streamer's two listener slots, so neither forwards the other's event.
    CBatchEventForwarder(CWorldStreaming& owner, bool loaded) : mOwner(owner), mLoaded(loaded) {}
    void OnBatchLoaded(uint32_t batchIndex, vertix::video::CMaterial*) override {
        if (mLoaded) mOwner.OnBatchLoaded(batchIndex);
    }
    void OnObjectUnloaded(uint32_t batchIndex) override {
        if (!mLoaded) mOwner.OnObjectUnloaded(batchIndex);
    }

private:
    CWorldStreaming& mOwner;
    bool mLoaded;
};

// The tick's view of the stream set.
class CWorldStreaming::CTickTarget : public ks::IStreamTickTarget {
public:
    explicit CTickTarget(CWorldStreaming& owner) : mOwner(owner) {}

    // Looked up afresh on each call, so a change of active camera takes effect at once. Null
    // without a scene.
    vertix::scene::ICameraSceneNode* Camera() {
        return mOwner.mServices.scene ? mOwner.mServices.scene->getActiveCamera() : nullptr;
    }
    // The other methods use the camera and the batch streamer unchecked, so this must hold before
    // they are called. It need not test the cell-grid streamer, which LoadLevelArchive stores
    // together with the batches.
    bool CanStream() override { return Camera() != nullptr && mOwner.mStreamSet.batches; }
    vertix::core::vector3df CameraPoint() override { return Camera()->getSortPosition(); }
    void RunPendingLoadAll() override { mOwner.mStreamSet.batches->LoadAllBatches(); }
    int32_t PendingUpdateCount() override {
        return mOwner.mStreamSet.batches->PendingUpdates().load(std::memory_order_acquire);
    }
    void StartUpdate(const vertix::core::vector3df& focus, bool runNow) override {
        SStreamSet& set = mOwner.mStreamSet;
        // The focus and the LOD camera are set before the task exists, so the pass it runs starts
        // from this tick's position.
        set.bih->SetFocus(focus.x, focus.y, focus.z, mOwner.mSettings.radiusAdd,
                          mOwner.mSettings.radiusSafe);
        if (set.lod) set.lod->SetCamera(Camera());
        // Counted before the task can start, so that PendingUpdateCount never misses one that is
        // already running.
        set.batches->PendingUpdates().fetch_add(1, std::memory_order_acq_rel);
        kqf::Task* task = set.batches->CreateUpdateTask();
        if (runNow) {
            task->Execute();
            // A task run directly never passes through the task manager, so an auto-delete task
            // has to be freed here.
            if (task->IsAutoDelete()) delete task;
        } else {
            task->JoinCurrentGroup();
            PushTaskOrRun(task);
        }
    }
    void CommitLodChanges() override {
        if (mOwner.mStreamSet.lod) mOwner.mStreamSet.lod->TryCommit();
    }
    void CommitUploads() override { mOwner.mStreamSet.batches->CommitUploads(); }
    void SetRunInline(bool inlineRun) override {
        kqf::TaskManager::GetInstance<kqf::CPU_TASK>()->SetRunInline(inlineRun);
    }
    void SleepOneMillisecond() override { kqf::Thread::Sleep(1); }

private:
    CWorldStreaming& mOwner;
};

CWorldStreaming::CWorldStreaming(const SServices& services) : mServices(services) {
    // The instance is visible from here on, but its stream set stays empty until Init succeeds.
    g_worldStreaming.store(this, std::memory_order_release);
}

CWorldStreaming::~CWorldStreaming() {
    // Takes the node out of the scene first, so that it is no longer drawn while the streamers
    // behind it go away.
    if (mStreamSet.city) mStreamSet.city->remove();
    // The batch streamer waits for its update task before it goes; the
    // streamers it runs must outlive that wait.
    mStreamSet.batches.reset();
    mStreamSet.city.reset();
    mStreamSet.lod.reset();
    mStreamSet.bih.reset();
    CWorldStreaming* self = this;
    // Clears the pointer only if it still names this object; an instance published later stays in
    // place.
    g_worldStreaming.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

CWorldStreaming* CWorldStreaming::GetInstance() {
    return g_worldStreaming.load(std::memory_order_acquire);
}

bool CWorldStreaming::Init(const char* levelName, std::string* error) {
    // Only success is remembered, so Init may be called again after a failure.
    if (mInitialised) return true;
    if (mServices.lights) {
        mServices.lights->SetupSkyBox();
        mServices.lights->SetupSunLight();
        mServices.lights->CreateShadowMap(kShadowMapSize);
    }
    vertix::scene::ICameraSceneNode* camera =
        mServices.scene ? mServices.scene->getActiveCamera() : nullptr;
    // Without a scene or an active camera the flag is false and the far distance is passed as 0.
    if (!ks::ReadStreamingSettings(camera != nullptr, camera ? camera->getZFar() : 0.0f,
                                   mSettings, error)) {
        return false;
    }
    if (!LoadLevelArchive(levelName ? levelName : "", error)) {
        // LoadLevelArchive fills the set only as its last step, so after a failure it is empty and
        // CanStream answers false.
        mStreamSet = SStreamSet{};
        return false;
    }
    mBatchLoadedForwarder = std::make_unique<CBatchEventForwarder>(*this, true);
    mObjectUnloadedForwarder = std::make_unique<CBatchEventForwarder>(*this, false);
    // The batch streamer is given plain pointers. The forwarders are members, destroyed only after
    // the destructor body has released the stream set.
    mStreamSet.batches->SetBatchLoadedListener(mBatchLoadedForwarder.get());
    mStreamSet.batches->SetObjectUnloadedListener(mObjectUnloadedForwarder.get());
    if (mSettings.useTexDistance) {
        // The tracker needs the scene to find the camera, so it gets it before the node can call
        // it.
        ks::CTextureDistanceTracker::Get().SetSceneManager(mServices.scene);
        mStreamSet.city->SetDrawCallback(&ks::CTextureDistanceTracker::Get());
    }
    if (mServices.scene) mServices.scene->getRootSceneNode()->addChild(mStreamSet.city.get());
    mInitialised = true;
    mNotYetInitialised = false;
    return true;
}

bool CWorldStreaming::LoadLevelArchive(const std::string& levelName, std::string* error) {
    if (!mServices.fileSystem) return SetError(error, "no file system to open the level with");
    ks::SLevelArchiveFiles files;
    if (!ks::OpenLevelArchive(*mServices.fileSystem, levelName, files, error)) return false;

    SBatchStreamerSetup setup;
    setup.driver = mServices.driver;
    setup.streamInfo = files.streamInfo.get();
    setup.batchInfo = files.batchInfo.get();
    setup.materials = files.materials.get();
    setup.pipelineContext = mServices.pipelineContext;
    setup.vertexBlockBytes = ks::kVertexBlockBytes;
    setup.vertexBlockCount = mSettings.vertexBlockCount();
    setup.indexBlockBytes = ks::kIndexBlockBytes;
    setup.indexBlockCount = mSettings.indexBlockCount();
    setup.doubleBuffering = true;
    // The two GPU vertex buffers, bound at once: a buffer without client
    // data takes writes only once its GL storage exists, and the first
    // commit writes the buffer the frame has not drawn from yet.
    const uint64_t vertexBytes = uint64_t(setup.vertexBlockBytes) * setup.vertexBlockCount;
    // With no driver or an empty vertex pool no buffers are created here, and the setup goes on
    // without them.
    if (mServices.driver != nullptr && vertexBytes != 0) {
        for (vertix::Ref<vertix::video::IBuffer>* buffer : {&setup.bufferA, &setup.bufferB}) {
            vertix::video::IBuffer::SDescription d;
            d.type = vertix::video::EBT_VERTEX;
            d.usage = vertix::video::EBU_DYNAMIC_DRAW;
            d.size = uint32_t(vertexBytes);
            *buffer = mServices.driver->createBuffer(d);
            if (*buffer) (*buffer)->bind(0, 0);
        }
    }
    std::string reason;
    vertix::Ref<CBatchStreamer> batches = CBatchStreamer::Create(setup, &reason);
    if (!batches) return SetError(error, "the level's batches can't be read: " + reason);

    std::shared_ptr<CBihStreamer> bih(
        CBihStreamer::Create(files.bihStruct.get(), files.bihData.get(), &reason));
    if (!bih) return SetError(error, "the level's cell grid can't be read: " + reason);
    // The cell-grid streamer delivers objects to the batch streamer, which in turn runs it and
    // uses it as object source. The object tables are sized to its largest index + 1 before it is
    // registered.
    bih->SetObjectSink(batches.get());
    batches->ResizeObjectTables(bih->GetObjectCount());
    batches->RegisterStreamer(bih.get());
    batches->SetObjectSource(bih.get());

    // Stays null when the archive has no LOD files or they can't be read, which is why the tick
    // target tests it before each use.
    std::shared_ptr<CLodStreamer> lod;
    if (files.HasLod()) {
        // The ranges and hystereses pair up by position, level 0 first. The set is a member
        // because the LOD streamer is created with a plain pointer to it.
        mLodRanges = std::make_unique<ks::CLodRangeSet>(
            std::vector<float>{float(mSettings.lod0Range), float(mSettings.lod1Range)},
            std::vector<float>{float(mSettings.lod0Hysteresis), float(mSettings.lod1Hysteresis)});
        lod = CLodStreamer::Create(files.lodSelector.get(), files.lodData.get(),
                                   files.lodTable.get(), mServices.scene, mLodRanges.get(),
                                   &reason);
        // The LOD files are optional: a level whose LOD files can't be read
        // still streams its base objects.
        if (lod) {
            lod->SetBatchStreamer(batches.get());
            lod->SetMaxLodDistance(float(mSettings.maxLodDistance));
            // Grows slowly with the LOD 1 range: a range of 200 gives 200 * 0.01 + 30 = 32.
            lod->SetSmallGroupFactor(float(mSettings.lod1Range) * 0.01f + 30.0f);
            batches->ResizeObjectTables(lod->GetObjectCount());
            batches->RegisterStreamer(lod.get());
            batches->AddListener(lod.get());
        }
    }

    vertix::Ref<CStreamedCityNode> city(new CStreamedCityNode(
        -1, mServices.driver, batches.get(), kNodeIndexUsage, kNodeIndexBytes, true, true));
    // Stored only once everything required exists. The earlier returns leave the members unset,
    // and the local references release what was built.
    mStreamSet.batches = batches;
    mStreamSet.city = city;
    mStreamSet.bih = bih;
    mStreamSet.lod = lod;
    return true;
}

void CWorldStreaming::Update(const vertix::core::vector3df& skyPoint, bool normalFrame) {
    // Guards the sky box too, which therefore does not move before a successful Init.
    if (mNotYetInitialised) return;
    StreamAroundCamera(normalFrame);
    // Only x and y follow the point; the height stays 0, so (120, 45, 7) puts the sky box at (120,
    // 45, 0).
    if (mServices.lights) mServices.lights->SetSkyBoxPosition({skyPoint.x, skyPoint.y, 0.0f});
}

ks::CStreamTick::Result CWorldStreaming::StreamAroundCamera(bool normalFrame) {
    // The target holds just a reference to this object, so it can be made anew for each tick; what
    // must last between ticks lives in mTick.
    CTickTarget target(*this);
    return mTick.Run(target, normalFrame, vertix::CTimer::getFrameCount());
}
