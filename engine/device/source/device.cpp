/*
 * Brings up the engine for an App, steps it frame by frame and takes it down again. The base
 * constructor runs first and starts what needs no App: event types, file loaders, timer, logger
 * and task workers. The derived constructor then adds file system, cursor, video driver, scene
 * manager and GUI, later objects being built from earlier ones. If no driver can be made it stops
 * there, and createDevice answers an empty reference. The event ids and the last window size are
 * process-wide and outlive a device.
 */
#include "vertix/device.h"

#include <vector>

#include "kqf/app.h"
#include "kqf/event.h"
#include "kqf/platform.h"
#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/effect_database.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/heap.h"
#include "vertix/engine.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/io/file_system.h"
#include "vertix/kqf_device_parts.h"
#include "vertix/logger.h"
#include "vertix/object_factory.h"
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/scene/gi_baker.h"
#include "vertix/scene/light_probe_irradiance.h"
#include "vertix/scene/pvs_data.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/shader_batching_adapter.h"
#include "vertix/timer.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/gl_driver_factory.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/renderer_2d.h"
#include "vertix/video/shader_manager.h"

namespace vertix {

namespace {

int32_t g_resizeEventType = -1;
int32_t g_logEventType = -1;

// The last window size the frame step saw; the first valid size always
// counts as a change.
int32_t g_lastWidth = 0;
int32_t g_lastHeight = 0;

// The lightmap baker's effect file: the renderer of its first effect, built
// through the scene database.
Ref<video::CMaterialRenderer> loadBakerEffect(video::IVideoDriver* driver, const char* path,
                                              void*) {
    collada::CColladaDatabase database(path);
    // A file that does not load gives an empty reference, so no renderer is built from an unloaded
    // database.
    if (!database.isLoaded()) {
        return nullptr;
    }
    return collada::constructMaterialRendererByIndex(database, driver, 0, nullptr);
}

// Sets up the process-buffer heap of the loading worker that runs it.
class CLoadingHeapSetup : public kqf::TaskFunctor {
public:
    CLoadingHeapSetup(uint32_t maxSize, uint32_t reserveSize)
        : maxSize_(maxSize), reserveSize_(reserveSize) {}
    void Invoke() override {
        // The limit is set first so that it already applies when the reserve is made.
        core::setProcessBufferHeapMaxSize(maxSize_);
        core::reserveProcessBufferHeap(reserveSize_);
    }

private:
    uint32_t maxSize_;
    uint32_t reserveSize_;
};

// The id variables live for the process; an event manager made after the
// first registration (a new host) learns the type under the same id.
void registerEventType(kqf::EventManager& events, int32_t& id, const char* name, size_t size) {
    // A size of 0 is read as "this manager does not know the id yet", and the existing id is then
    // passed in so that code holding it stays valid. On the very first registration the id is -1,
    // the size lookup is skipped and the call below runs. It also runs for a manager that already
    // knows the type.
    if (id >= 0 && events.GetTypeSize(id) == 0) {
        events.RegisterEventType(id, size, name);
        return;
    }
    events.RegisterUserEventType(id, name, size);
}

// Prefers the App's own manager and falls back to the process-wide one when there is no App or the
// App has none. The result can still be null, so callers test it.
kqf::EventManager* eventManagerOf(kqf::App* app) {
    kqf::EventManager* events = app ? app->GetEventManager() : nullptr;
    return events ? events : kqf::GetEventManager();
}

}  // namespace

int32_t getDeviceResizeEventType() {
    return g_resizeEventType;
}

int32_t getLogEventType() {
    return g_logEventType;
}

int32_t registerLogEventType(kqf::EventManager& events) {
    registerEventType(events, g_logEventType, "vertix::CLogEvent", 24);
    return g_logEventType;
}

void resetDeviceWindowSize() {
    // checkResize drops sizes with a zero side before it stores anything, so 0 by 0 can never
    // match a size that it would report.
    g_lastWidth = 0;
    g_lastHeight = 0;
}

// --- CDeviceBase ---

CDeviceBase::CDeviceBase(const SDeviceCreationParameters& parameters)
    : parameters_(parameters),
      cpuGraphicsHandler_(nullptr, kCpuGraphicsTaskBudget),
      sceneNodeHandler_(nullptr, kSceneNodeTaskBudget) {
    // Paired with exitEngine, the last call of the destructor, so that the work of both bodies
    // lies between the two.
    initEngine();

    if (kqf::EventManager* events = kqf::GetEventManager()) {
        registerEventType(*events, g_resizeEventType, "vertix::CDeviceResizeEvent",
                          sizeof(CDeviceResizeEvent));
        registerLogEventType(*events);
    }

    // The manager gets `this` while the device is still being built: driver, file system and scene
    // manager are empty references until the CKqfDevice constructor fills them.
    binaryResourceFileManager_ =
        Ref<collada::CBinaryResourceFileManager>(new collada::CBinaryResourceFileManager(this));
    // The built-in renderers read their effects from the effects file
    // through the scene database.
    collada::installEffectDatabaseFactory();
    // The channels of the files it prepares get their track handlers.
    collada::installTrackHandlers();
    // Animation-set entries of the files it loads become animation sets.
    collada::installAnimationSets();
    // Files with animations get animator players, and the factory's animator
    // kinds their players, caches, sets and blenders.
    collada::installAnimators();
    // Particle-system instances become emitter nodes.
    particles::installParticleNodes();
    animationStreamingManager_.reset();
    animationStreamingManager_ = std::make_unique<AnimationStreamingManager>();

    timer_ = Ref<CKqfDeviceTimer>(new CKqfDeviceTimer());
    CTimer::initTimer();

    // Only a logger installed before the device is used; with none every
    // engine log call does nothing.
    logger_ = vertix::getLogger();
    // The device holds its own reference beside this raw pointer; the destructor uses the
    // reference count to decide whether the pointer must be cleared.
    setLogger(logger_.get());
    setLogLevel(static_cast<int32_t>(parameters_.logLevel));
    logf(ELL_INFORMATION, "Vertix Engine version %s",
         parameters_.sdkVersion ? parameters_.sdkVersion : "");

    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    const uintptr_t thread = kqf::CurrentThreadId();
    // Both handlers are registered under the id of the creating thread, and the destructor removes
    // them under the id of the thread it runs on. The two match only if the device is destroyed on
    // the thread that created it.
    director->AddHandler(&cpuGraphicsHandler_, thread);
    director->AddHandler(&sceneNodeHandler_, thread);

    kqf::Task::CheckSize(sizeof(kqf::Task));

    STaskThreadParams loading;
    loading.flag = false;
    setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, getTaskThreadSet<RESOURCE_LOADING_TASK>(),
                                              1, loading, 0);
    STaskThreadParams context;
    context.value = 65536;
    setTaskThreadCount<CONTEXT_GRAPHIC_TASK>(*director, getTaskThreadSet<CONTEXT_GRAPHIC_TASK>(), 1,
                                             context, 0);

    // The heap settings apply to the thread that runs the task, so they are pushed to the loading
    // queue instead of being made here. One task is enough because the loading set was given a
    // count of 1 above; with more workers, one task would reach only one of them.
    kqf::Task* setup =
        new kqf::Task(true, new CLoadingHeapSetup(parameters_.loadingProcessBufferMax,
                                                  parameters_.loadingProcessBufferSize));
    setup->JoinCurrentGroup();
    kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->PushTask(setup, true);
}

CDeviceBase::~CDeviceBase() {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    // The workers go first, because a task still running on one could be using the objects
    // released below.
    director->RetireThreads(getTaskThreadSet<CONTEXT_GRAPHIC_TASK>(), true);
    director->RetireThreads(getTaskThreadSet<RESOURCE_LOADING_TASK>(), true);

    pvsData_.reset();

    // Objects go before those they were built on: the scene manager and the GUI before the driver
    // and the file system. The resets are explicit because members left to themselves are
    // destroyed only after this body, and so after exitEngine.
    sceneManager_.reset();
    binaryResourceFileManager_.reset();
    animationStreamingManager_.reset();

    // The manager is the one remembered by initGUIAndInput, not looked up again, so the removal
    // reaches the list the receiver was added to. When start-up ended for want of a driver both
    // are still empty and nothing is removed.
    if (guiEnvironment_ && guiEventManager_ != nullptr) {
        guiEventManager_->RemoveEventReceiver(guiEnvironment_->getEventReceiver());
    }
    guiEnvironment_.reset();
    cursor_.reset();
    drawer2D_.reset();
    renderer2D_.reset();
    videoDriver_.reset();

    systemInfo_.reset();
    timer_.reset();
    fileSystem_.reset();

    if (logger_) {
        // A count of 1 means that only this device still holds the logger. The reset below would
        // then destroy it, so the global pointer has to be cleared first. With a higher count
        // another owner keeps it alive and it stays installed.
        if (logger_->getReferenceCount() == 1) {
            setLogger(nullptr);
        }
        logger_.reset();
    }

    const uintptr_t thread = kqf::CurrentThreadId();
    // The handlers are members of this object, so the director has to let go of their addresses
    // before the object is gone.
    director->RemoveHandler(&cpuGraphicsHandler_, thread);
    director->RemoveHandler(&sceneNodeHandler_, thread);

    exitEngine();
}

// Like the getters below, this lends a pointer while the device keeps the reference. It is null
// when the object was not created, for example after a failed driver start.
video::IVideoDriver* CDeviceBase::getVideoDriver() const {
    return videoDriver_.get();
}
video::C2DRenderer* CDeviceBase::get2DRenderer() const {
    return renderer2D_.get();
}
video::C2DDrawer* CDeviceBase::get2DDrawer() const {
    return drawer2D_.get();
}
CGUIEnvironment* CDeviceBase::getGUIEnvironment() const {
    return guiEnvironment_.get();
}
CKqfCursor* CDeviceBase::getCursor() const {
    return cursor_.get();
}
scene::CSceneManager* CDeviceBase::getSceneManager() const {
    return sceneManager_.get();
}
CKqfDeviceTimer* CDeviceBase::getTimer() const {
    return timer_.get();
}
ILogger* CDeviceBase::getLogger() const {
    return logger_.get();
}
CKqfSystemInfo* CDeviceBase::getSystemInfo() const {
    return systemInfo_.get();
}
io::CFileSystem* CDeviceBase::getFileSystem() const {
    return fileSystem_.get();
}
collada::CBinaryResourceFileManager* CDeviceBase::getBinaryResourceFileManager() const {
    return binaryResourceFileManager_.get();
}

// --- CKqfDevice ---

CKqfDevice::CKqfDevice(kqf::App* app, const SDeviceCreationParameters& parameters)
    : CDeviceBase(parameters), app_(app) {
    systemInfo_ = Ref<CKqfSystemInfo>(new CKqfSystemInfo(L"macosx - KQF"));
    // Made before the driver is tried, because createDevice hands the file system to the PVS
    // collection even when there is no driver.
    fileSystem_ = getObjectFactory()->createFileSystem(app_ ? app_->GetFileSystem() : nullptr);

    // Without an App the cursor gets no mouse and a window size of 0 by 0.
    kqf::InputDevice* input = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (app_ != nullptr) {
        if (kqf::Platform* platform = app_->GetPlatform()) {
            input = platform->GetMouse(0);
        }
        const kqf::CreationSettings* settings = app_->GetCreationSettings();
        width = static_cast<uint32_t>(settings->width);
        height = static_cast<uint32_t>(settings->height);
    }
    cursor_ = Ref<CKqfCursor>(new CKqfCursor(input, this, width, height));

    createVideoDriver();
    // The steps below use the driver without testing it. Returning here leaves a partly filled
    // device that createDevice recognises by its missing driver; the destructor copes because the
    // remaining references are simply empty.
    if (!videoDriver_) {
        return;
    }

    if (app_ != nullptr && !app_->IsViewControlled()) {
        int32_t quarterTurns = 0;
        // The orientation values are single bits and do not follow the turning order, so they are
        // mapped one by one: 1 gives 0 quarter turns, 8 gives 1, 2 gives 2 and 4 gives 3. Other
        // values count as unturned.
        switch (app_->GetCreationSettings()->initialOrientation) {
            case 1:
                quarterTurns = 0;
                break;
            case 2:
                quarterTurns = 2;
                break;
            case 4:
                quarterTurns = 3;
                break;
            case 8:
                quarterTurns = 1;
                break;
            default:
                quarterTurns = 0;
                break;
        }
        if (video::getDriverScreenRotation(videoDriver_.get()) != quarterTurns) {
            video::setDriverScreenRotation(videoDriver_.get(), quarterTurns);
        }
    }

    // The factories are installed before the scene manager and the GUI are made, so they are in
    // place for whatever those steps ask of the driver.
    installSceneServices();
    initSceneManager();
    initGUIAndInput();

    binaryResourceFileManager_->setFixedFunction((videoDriver_->getDriverType() & 7u) != 0);
}

void CKqfDevice::createVideoDriver() {
    const uint32_t flags =
        app_ != nullptr ? static_cast<uint32_t>(app_->GetPlatformInfo()->api) : 0u;
    uint32_t type = 0;
    // The order of the tests decides the type. Exactly 3 gives 1, the type that may fall back to
    // older drivers. Otherwise the bit of value 4 wins, then that of value 2: flags 6 give 16,
    // flags 2 give 8 and flags 1 give 2. Without an App the flags are 0, no branch matches and
    // type 0 selects the null driver.
    if ((flags & 3u) != 0) {
        if (flags == 3) {
            type = 1;
        } else if ((flags & 4u) != 0) {
            type = 16;
        } else if ((flags & 2u) != 0) {
            type = 8;
        } else {
            type = 2;
        }
    } else if ((flags & 0x70u) != 0) {
        type = 1;
    } else if (flags == 4) {
        // The shell's value after it made an OpenGL ES 3.0 context: the
        // driver of that context, not the null driver.
        type = 16;
    } else if (flags == 256) {
        type = 512;
    } else if (flags == 512) {
        type = 2048;
    }

    // The OpenGL ES types enter one chain at different points. Type 1 tries 3.0, then 2.0, then
    // 1.1 and stops at the first success. Types 16 and 8 try only their own driver and return on
    // failure instead of falling through. After a failure videoDriver_ is empty, which is how the
    // constructor learns of it.
    switch (type & 0xFFFu) {
        case 0:
            videoDriver_ = video::createNullDriver(this);
            return;
        case 1:
        case 16:
            videoDriver_ = video::createOpenGLES3Driver(this);
            if (videoDriver_) {
                return;
            }
            log("Could not create OpenGL|ES 3.0 driver.", ELL_ERROR);
            if (type == 16) {
                return;
            }
            [[fallthrough]];
        case 8:
            videoDriver_ = video::createOpenGLES2Driver(this);
            if (videoDriver_) {
                return;
            }
            log("Could not create OpenGL|ES 2.0 driver.", ELL_ERROR);
            if (type == 8) {
                return;
            }
            [[fallthrough]];
        case 2:
            videoDriver_ = video::createOpenGLES1Driver(this);
            if (!videoDriver_) {
                log("Could not create OpenGL|ES 1.1 driver.", ELL_ERROR);
            }
            return;
        case 512:
            log("DIRECT3D9 Driver was not compiled into this dll. Try another one.", ELL_ERROR);
            return;
        default:
            log("Unable to create video driver of unknown type or type not cimpiled in.",
                ELL_ERROR);
            return;
    }
}

void CKqfDevice::installSceneServices() {
    // Every shader gets the scene library's batcher, objects that ask for
    // spherical-harmonic lighting sample the driver's light-probe volumes,
    // and lightmap bakers open their effect file as a scene database.
    if (video::CShaderManager* shaders = videoDriver_->getShaderManager()) {
        shaders->setExtensionFactory(&video::createShaderBatchingAdapter);
    }
    videoDriver_->setIrradianceSourceFactory(&scene::createLightProbeIrradianceSource);
    // This is set on the class and not on an object, so it stays in place after the device is
    // gone. loadBakerEffect receives its driver with each call and stores none, so it does not tie
    // bakers to this device.
    scene::CGIBaker::setDefaultEffectLoader(&loadBakerEffect);
}

void CKqfDevice::initSceneManager() {
    renderer2D_ = Ref<video::C2DRenderer>(new video::C2DRenderer(videoDriver_.get()));
    // The drawer's renderers come with the driver's own shaders; drivers
    // without them leave the drawer drawing nothing.
    video::installBuiltIn2DRenderers(videoDriver_.get());
    drawer2D_ = Ref<video::C2DDrawer>(new video::C2DDrawer(videoDriver_.get()));
    sceneManager_ = getObjectFactory()->createSceneManager(videoDriver_.get(), fileSystem_.get());
}

void CKqfDevice::initGUIAndInput() {
    guiEnvironment_ = getObjectFactory()->createGUIEnvironment(
        fileSystem_.get(), videoDriver_.get(), systemInfo_.get());
    guiEventManager_ = eventManagerOf(app_);
    if (guiEnvironment_ && guiEventManager_ != nullptr) {
        // GUI events leave the element tree through the manager the input came from.
        guiEnvironment_->setEventManager(guiEventManager_);
        // Only these event types pass the filter. A further kind of input that GUI elements are to
        // handle has to be added here, or it will not arrive through this receiver.
        const std::vector<int32_t> types = {
            kqf::IET_KEY_PRESSED,    kqf::IET_KEY_RELEASED,   kqf::IET_MOUSE_BTN_DOWN,
            kqf::IET_MOUSE_BTN_UP,   kqf::IET_MOUSE_MOVED,    kqf::IET_MOUSE_WHEEL,
            kqf::IET_TOUCHPAD_BEGAN, kqf::IET_TOUCHPAD_ENDED, kqf::IET_TOUCHPAD_MOVED};
        guiEventManager_->AddEventReceiverFiltered(guiEnvironment_->getEventReceiver(), 200, types);
    }
}

void CKqfDevice::yield() {
    kqf::Thread::Yield();
}

void CKqfDevice::sleep(uint32_t milliseconds, bool pauseTimer) {
    const int32_t ms = static_cast<int32_t>(milliseconds);
    // A timer that is already stopped is left alone; otherwise the start() after the sleep would
    // set going a timer that someone else had halted.
    if (timer_ && !timer_->isStopped() && pauseTimer) {
        timer_->stop();
        kqf::Thread::Sleep(ms);
        timer_->start();
        return;
    }
    kqf::Thread::Sleep(ms);
}

bool CKqfDevice::getEngineFlag() {
    return app_ != nullptr && app_->GetCreationSettings()->engineFlag;
}

kqf::PlatformInfo* CKqfDevice::getPlatformInfo() const {
    return app_ ? app_->GetPlatformInfo() : nullptr;
}

bool CKqfDevice::run() {
    ++frameCount_;
    CTimer::tick();

    kqf::TaskManager* cpu = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    const int64_t cpuStart = kqf::GetMicroseconds();
    // The clock is read after a task has run, so a waiting task gets its turn even on a tiny
    // budget, and the last one may overrun. With a budget of 2000 microseconds and tasks of 900,
    // three run and the loop ends at about 2700.
    while (cpu->RunOne() && kqf::GetMicroseconds() < cpuStart + cpuGraphicsHandler_.GetBudget()) {
    }
    kqf::TaskManager* scene = kqf::TaskManager::GetInstance<SCENE_NODE_TASK>();
    // This budget counts from its own start, so time used by the first queue is not taken off it
    // and one frame may spend both.
    const int64_t sceneStart = kqf::GetMicroseconds();
    while (scene->RunOne() && kqf::GetMicroseconds() < sceneStart + sceneNodeHandler_.GetBudget()) {
    }
    return checkResize();
}

// Every path answers true, so the result does not tell whether the size changed; the posted event
// does.
bool CKqfDevice::checkResize() {
    if (app_ == nullptr) {
        return true;
    }
    int32_t width = 0;
    int32_t height = 0;
    app_->GetScreenSize(width, height, 0);
    if (width == 0 || height == 0 || (width == g_lastWidth && height == g_lastHeight)) {
        return true;
    }
    // An ignored size is not stored. A window going from 800 by 600 to 1 by 1 and back therefore
    // causes no resize event.
    if (width < 2 || height < 2) {
        logf(ELL_INFORMATION, "Ignoring resize operation to (%d %d)", width, height);
        return true;
    }
    logf(ELL_INFORMATION, "Resizing window (%d %d)", width, height);
    // The driver learns the size before the event is posted, so receivers find it already up to
    // date.
    if (videoDriver_) {
        video::setDriverScreenSize(videoDriver_.get(), width, height);
    }
    if (kqf::EventManager* events = eventManagerOf(app_)) {
        kqf::EventRecord record{};
        // The event is written straight over the record's zeroed bytes, so it has to remain plain
        // data that fits in them.
        auto& event = *reinterpret_cast<CDeviceResizeEvent*>(record.bytes);
        event.type = static_cast<uint16_t>(g_resizeEventType);
        event.flags = 0;
        event.oldWidth = g_lastWidth;
        event.oldHeight = g_lastHeight;
        event.newWidth = width;
        event.newHeight = height;
        events->PostEvent(record.event());
    }
    // Stored only now because the event above carries the previous values as the old size. The
    // first event of the process, or after resetDeviceWindowSize, reports an old size of 0 by 0.
    g_lastWidth = width;
    g_lastHeight = height;
    return true;
}

// --- Creation ---

Ref<CKqfDevice> createDevice(kqf::App* app) {
    return createDevice(app, SDeviceCreationParameters{});
}

Ref<CKqfDevice> createDevice(kqf::App* app, const SDeviceCreationParameters& parameters) {
    Ref<CKqfDevice> device(new CKqfDevice(app, parameters));
    // The member is protected, which is why the base class names this function a friend.
    device->pvsData_ = std::make_unique<scene::CPVSDataCollection>(device->getFileSystem());
    if (device->getVideoDriver()) {
        return device;
    }
    device->close();
    // One step still runs without a driver: the two frame-thread queues get a turn, and
    // checkResize skips the empty driver reference. Returning null then drops the reference held
    // here, which leads to the destructor.
    device->run();
    return nullptr;
}

void logException() {
    log("Exception", ELL_WARNING);
}

}  // namespace vertix
