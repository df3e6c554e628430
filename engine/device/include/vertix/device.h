// The engine device: the root object of the 3D engine. The game creates one on
// its first frame with createDevice; the device owns the video driver, the
// engine file system, the scene manager, the GUI environment, a timer, a cursor
// and the engine-wide managers, and offers the per-frame step.
//
// CDeviceBase holds what does not depend on the framework (creation
// parameters, engine start-up, timer, logger, event types, task handlers and
// workers); CKqfDevice adds the App and the objects that need it.
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/idevice.h"
#include "vertix/ref_counted.h"
#include "vertix/task_threads.h"

namespace kqf {
class App;
class EventManager;
struct PlatformInfo;
}  // namespace kqf

class AnimationStreamingManager;

namespace vertix {

class CGUIEnvironment;
class CKqfCursor;
class CKqfDeviceTimer;
class CKqfSystemInfo;
class ILogger;

namespace collada {
class CBinaryResourceFileManager;
}
namespace io {
class CFileSystem;
}
namespace scene {
class CPVSDataCollection;
class CSceneManager;
}  // namespace scene
namespace video {
class C2DDrawer;
class C2DRenderer;
class IVideoDriver;
}  // namespace video

class CKqfDevice;
Ref<CKqfDevice> createDevice(kqf::App* app);
Ref<CKqfDevice> createDevice(kqf::App* app, const SDeviceCreationParameters& parameters);

// The resize event the device posts when the window size changes.
struct CDeviceResizeEvent {
    uint16_t type;
    uint16_t flags;
    int32_t oldWidth;
    int32_t oldHeight;
    int32_t newWidth;
    int32_t newHeight;
};
static_assert(sizeof(CDeviceResizeEvent) == 20);

// The registered ids of the device's two user event types; -1 until registered.
int32_t getDeviceResizeEventType();
int32_t getLogEventType();
// Registers the log event type with an event manager (the device does so
// with the host's) and answers its id; one id for the process.
int32_t registerLogEventType(kqf::EventManager& events);

// Forgets the window size the frame step saw last, so that the next step
// reports the current size as new (for an App that replaces the old one).
void resetDeviceWindowSize();

class CDeviceBase : public IDevice {
public:
    explicit CDeviceBase(const SDeviceCreationParameters& parameters);
    ~CDeviceBase() override;

    bool getEngineFlag() override { return false; }

    video::IVideoDriver* getVideoDriver() const;
    video::C2DRenderer* get2DRenderer() const;
    video::C2DDrawer* get2DDrawer() const override;
    CGUIEnvironment* getGUIEnvironment() const;
    CKqfCursor* getCursor() const;
    scene::CSceneManager* getSceneManager() const;
    CKqfDeviceTimer* getTimer() const;
    ILogger* getLogger() const;
    CKqfSystemInfo* getSystemInfo() const;
    io::CFileSystem* getFileSystem() const override;
    collada::CBinaryResourceFileManager* getBinaryResourceFileManager() const;
    scene::CPVSDataCollection* getPVSDataCollection() const { return pvsData_.get(); }
    const SDeviceCreationParameters& getCreationParameters() const override { return parameters_; }
    uint32_t getFrameCount() const { return frameCount_; }

protected:
    friend Ref<CKqfDevice> createDevice(kqf::App* app, const SDeviceCreationParameters& parameters);

    Ref<video::IVideoDriver> videoDriver_;
    Ref<video::C2DRenderer> renderer2D_;
    Ref<video::C2DDrawer> drawer2D_;
    Ref<CGUIEnvironment> guiEnvironment_;
    Ref<CKqfCursor> cursor_;
    Ref<scene::CSceneManager> sceneManager_;
    Ref<CKqfDeviceTimer> timer_;
    Ref<ILogger> logger_;
    Ref<CKqfSystemInfo> systemInfo_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<collada::CBinaryResourceFileManager> binaryResourceFileManager_;
    std::unique_ptr<scene::CPVSDataCollection> pvsData_;
    std::unique_ptr<AnimationStreamingManager> animationStreamingManager_;
    SDeviceCreationParameters parameters_;
    CTimedTaskHandler<CPU_GRAPHICS_TASK> cpuGraphicsHandler_;
    CTimedTaskHandler<SCENE_NODE_TASK> sceneNodeHandler_;
    uint32_t frameCount_ = 0;

    // The GUI receiver is removed from this manager before the environment goes.
    kqf::EventManager* guiEventManager_ = nullptr;
};

class CKqfDevice : public CDeviceBase {
public:
    CKqfDevice(kqf::App* app, const SDeviceCreationParameters& parameters);

    void yield() override;
    void sleep(uint32_t milliseconds, bool pauseTimer) override;
    void reserved5(intptr_t) override {}
    bool reserved6() override { return true; }
    bool reserved7() override { return true; }
    bool reserved8() override { return false; }
    bool getEngineFlag() override;
    void close() override {}
    void reserved12(int32_t) override {}
    bool checkResize() override;

    // The per-frame step: frame counter, timer, the two frame-thread task
    // budgets, then the window-size check. Answers checkResize's result.
    bool run();

    kqf::App* getApp() const { return app_; }
    // The App's platform information; the drivers read it while they initialise.
    kqf::PlatformInfo* getPlatformInfo() const;

private:
    void createVideoDriver();
    void installSceneServices();
    void initSceneManager();
    void initGUIAndInput();

    kqf::App* app_;
};

// Builds the device on the App, or answers an empty reference when no video
// driver could be made; without parameters, with the default ones.
Ref<CKqfDevice> createDevice(kqf::App* app);
Ref<CKqfDevice> createDevice(kqf::App* app, const SDeviceCreationParameters& parameters);

// Logs "Exception" as a warning.
void logException();

namespace detail {
template <class T>
T identity(T value) {
    return value;
}
inline void setNoId(uint64_t& id) {
    id = ~uint64_t{0};
}
}  // namespace detail

}  // namespace vertix
