/*
 * Brings up the engine device on a host, an app and a sandbox made anew for every test, then
 * checks it from outside: its parts, its file system, its frame step, its choice of driver, its
 * cursor and timer, and the factory its objects come from. Events travel from the device or the
 * test into the host's event manager and reach the app and the GUI when the queue is dispatched.
 * The logger, the object factory, the last window size and the engine start count live outside the
 * device, so the fixture or the test itself must set them up before use and put them back
 * afterwards. The last tests need no device, since they call the library functions that consult
 * the factory directly.
 */
#include "vertix/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqf/app.h"
#include "kqf/host.h"
#include "kqf/task.h"
#include "kqtools/archive_writer.h"
#include "platform/bundle.h"
#include "platform/clipboard.h"
#include "temp_sandbox.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/engine.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/io/file_system.h"
#include "vertix/kqf_device_parts.h"
#include "vertix/logger.h"
#include "vertix/object_factory.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

namespace fs = std::filesystem;

using vertix::test::CapturingLogger;

class TestApp : public kqf::App {
public:
    // The type id comes from a function at run time, and the cast relies on that comparison alone.
    // The event is copied into the vector, so the record does not depend on how long the
    // dispatched object lives.
    bool OnEvent(kqf::CoreEvent& event) override {
        if (event.type == getDeviceResizeEventType()) {
            resizes.push_back(*reinterpret_cast<CDeviceResizeEvent*>(&event));
        }
        return false;
    }
    std::vector<CDeviceResizeEvent> resizes;
};

// A host and an App over a fresh sandbox; the App reports a 480 x 320 screen.
class DeviceTest : public ::testing::Test {
protected:
    // The logger goes in before any device exists, so start-up lines are captured too. The screen
    // metrics must also be set by then, because the first frame reports them as the new window
    // size.
    void SetUp() override {
        sandbox_.emplace("vertix-device");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        host_ = std::make_unique<kqf::Host>();
        app_ = new TestApp();
        app_->GetCreationSettings()->width = 480;
        app_->GetCreationSettings()->height = 320;
        app_->SetScreenMetrics(480, 320, 1.0f);
        logger_ = Ref<CapturingLogger>(new CapturingLogger());
        setLogger(logger_.get());
        // The last reported size outlives a device. Without this reset a test would start from its
        // predecessor's size, and the first resize would not report 0 x 0 as the old one.
        resetDeviceWindowSize();
    }

    // Takes things down in the reverse order of their use: the device while its app, host and
    // logger still exist, then the logger, which is uninstalled before its reference is dropped,
    // then the app before the host. The sandbox goes last.
    void TearDown() override {
        device_ = nullptr;
        setLogger(nullptr);
        logger_ = nullptr;
        app_->Destroy();
        host_.reset();
        sandbox_.reset();
    }

    // Events handed to PostEvent wait in the queue until this call, so a test checks their effect
    // only after it.
    void dispatch() { host_->GetEventManager().DispatchEvents(); }

    // Members are destroyed in reverse order of declaration, so the device would still go before
    // the logger, and the host before the sandbox, if TearDown had not cleared them already.
    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::unique_ptr<kqf::Host> host_;
    // A plain pointer: the app is ended by Destroy in TearDown, not by a delete or a smart
    // pointer.
    TestApp* app_ = nullptr;
    Ref<CapturingLogger> logger_;
    Ref<CKqfDevice> device_;
};

TEST_F(DeviceTest, ComesUpOnTheNullDriverWithEveryPart) {
    // Set before the device is created, because the rotation checked further down is fixed at
    // start-up.
    app_->GetCreationSettings()->initialOrientation = kqf::kOrientationLandscapeRight;
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    ASSERT_NE(device_->getVideoDriver(), nullptr);
    EXPECT_EQ(device_->getVideoDriver()->getDriverType(), video::EDT_NULL);
    EXPECT_NE(device_->get2DRenderer(), nullptr);
    ASSERT_NE(device_->getSceneManager(), nullptr);
    EXPECT_EQ(device_->getSceneManager()->getFileSystem(), device_->getFileSystem());
    EXPECT_NE(device_->getSceneManager()->getSceneCuller(), nullptr);
    ASSERT_NE(device_->getGUIEnvironment(), nullptr);
    EXPECT_NE(device_->getPVSDataCollection(), nullptr);
    ASSERT_NE(device_->getBinaryResourceFileManager(), nullptr);
    EXPECT_FALSE(device_->getBinaryResourceFileManager()->isFixedFunction());
    EXPECT_EQ(collada::CBinaryResourceFileManager::getInstance(),
              device_->getBinaryResourceFileManager());
    // The scene factory builds animation sets and animators through the
    // animation library.
    EXPECT_NE(collada::CColladaFactory::getAnimationSetCreator(), nullptr);
    EXPECT_NE(collada::CColladaFactory::getAnimatorCreator(), nullptr);
    EXPECT_NE(collada::CColladaFactory::getAnimatorOfKindCreator(), nullptr);
    EXPECT_EQ(device_->getLogger(), logger_.get());
    // Counting the line, rather than looking for it, also catches a banner that is logged twice.
    EXPECT_EQ(logger_->countLine("Vertix Engine version 0.1.0.2"), 1);
    EXPECT_EQ(std::wstring(device_->getSystemInfo()->getSystemName()), L"macosx - KQF");
    int32_t ticks = 0;
    EXPECT_TRUE(device_->getSystemInfo()->getClockRate(&ticks));
    EXPECT_GT(ticks, 0);
    // The device has no clipboard: text is dropped and reading answers
    // null, until a clipboard is installed.
    IOSOperator* systemInfo = device_->getSystemInfo();
    systemInfo->setClipboardText("lost");
    EXPECT_EQ(systemInfo->getClipboardText(), nullptr);
    // This clipboard lives on the stack and is installed by address, so it has to be uninstalled
    // before the test returns. The null answer after that shows that the device keeps no copy of
    // "kept".
    platform::MemoryClipboard clipboard;
    platform::installClipboard(&clipboard);
    systemInfo->setClipboardText("kept");
    EXPECT_STREQ(systemInfo->getClipboardText(), "kept");
    platform::installClipboard(nullptr);
    EXPECT_EQ(systemInfo->getClipboardText(), nullptr);
    // The count is 1 while the device lives and must be back at 0 once it is released below.
    EXPECT_EQ(getEngineStartCount(), 1);
    // Landscape-right start-up turns the screen three quarter turns.
    EXPECT_EQ(video::getDriverScreenRotation(device_->getVideoDriver()), 3);

    // The GUI hears touches, but not events outside its list.
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    host_->GetEventManager().PostEvent(touch);
    // A second event of a type the GUI does not listen for. Two events are posted and dispatched
    // together, and the GUI's count must come to 1.
    kqf::SystemEvent system{};
    system.type = kqf::AET_SYSTEM;
    system.code = 1;
    host_->GetEventManager().PostEvent(system);
    dispatch();
    EXPECT_EQ(device_->getGUIEnvironment()->getEventCount(), 1u);

    // Drops the fixture's reference early, so that the effects of destruction can be checked: the
    // start count falls to 0 and the resource manager singleton is cleared.
    device_ = nullptr;
    EXPECT_EQ(getEngineStartCount(), 0);
    EXPECT_EQ(collada::CBinaryResourceFileManager::getInstance(), nullptr);
    // The logger was installed before the device; it stays installed.
    EXPECT_EQ(getLogger(), logger_.get());
}

TEST_F(DeviceTest, MountsAnArchiveMadeByTheWriterAndReadsFromIt) {
    const std::string text = "hello from the archive";
    std::vector<uint8_t> zip;
    // The entry is stored as data/greeting.txt but opened below as greeting.txt, so the mounted
    // archive has to find it without its directory.
    ASSERT_TRUE(kqtools::buildZip(
        {{"data/greeting.txt", std::vector<uint8_t>(text.begin(), text.end()), true}}, {}, zip));
    // Written into the bundle directory, because the mount below names the archive without any
    // path.
    ASSERT_TRUE(kqtools::writeBytes(platform::BundlePath() + "/demo.zip", zip.data(), zip.size()));

    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    io::CFileSystem* files = device_->getFileSystem();
    ASSERT_TRUE(files->addZipArchive("demo.zip", true, true, 1));
    Ref<io::IReadFile> file = files->createAndOpenFile("greeting.txt");
    ASSERT_TRUE(file);
    // The buffer takes its length from the file, 22 bytes here. A size that was too large would
    // leave trailing zero characters and fail the string comparison.
    std::string read(static_cast<size_t>(file->getSize()), '\0');
    EXPECT_EQ(file->read(read.data(), static_cast<uint32_t>(read.size())),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(read, text);
}

TEST_F(DeviceTest, FramesRunFrameTasksAndReportTheFirstWindowSize) {
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    std::atomic<int32_t> ran{0};
    // The functor keeps a reference to the counter, so the counter must outlive the tasks. The
    // three frames below are expected to have run all three.
    struct Count : kqf::TaskFunctor {
        explicit Count(std::atomic<int32_t>& n) : n(n) {}
        void Invoke() override { n.fetch_add(1); }
        std::atomic<int32_t>& n;
    };
    for (int i = 0; i < 3; ++i) {
        kqf::TaskManager::GetInstance<SCENE_NODE_TASK>()->Push(new kqf::Task(true, new Count(ran)),
                                                               false);
    }
    // This counter is static and carries on across devices, so only its difference is compared.
    // The device's own count starts at zero and is checked directly.
    const uint32_t before = CTimer::getFrameCount();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(device_->run());
        dispatch();
    }
    EXPECT_EQ(device_->getFrameCount(), 3u);
    EXPECT_EQ(CTimer::getFrameCount() - before, 3u);
    EXPECT_EQ(ran.load(), 3);

    // Three frames at an unchanged size give a single event: after the first frame the size is
    // known and nothing more is reported.
    ASSERT_EQ(app_->resizes.size(), 1u);
    EXPECT_EQ(app_->resizes[0].oldWidth, 0);
    EXPECT_EQ(app_->resizes[0].oldHeight, 0);
    EXPECT_EQ(app_->resizes[0].newWidth, 480);
    EXPECT_EQ(app_->resizes[0].newHeight, 320);
    EXPECT_EQ(logger_->countLine("Resizing window (480 320)"), 1);
    // The cast holds because the test leaves the graphics flags alone, and the device then comes
    // up on the null driver.
    auto* null = static_cast<video::CNullDriver*>(device_->getVideoDriver());
    EXPECT_EQ(null->getScreenWidth(), 480);

    // A new size is reported with the old one.
    app_->SetScreenMetrics(640, 480, 1.0f);
    device_->run();
    dispatch();
    ASSERT_EQ(app_->resizes.size(), 2u);
    // The old size is 480 x 320 and the new one 640 x 480. Exchanging old and new would give 640
    // for the first check and 320 for the second.
    EXPECT_EQ(app_->resizes[1].oldWidth, 480);
    EXPECT_EQ(app_->resizes[1].newHeight, 480);
}

// A refused size is not remembered as the current one, so every frame finds it again: three
// frames, three log lines and no event.
TEST_F(DeviceTest, IgnoresADegenerateWindowEveryFrame) {
    app_->SetScreenMetrics(1, 500, 1.0f);
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    for (int frame = 0; frame < 3; ++frame) {
        device_->run();
        dispatch();
    }
    EXPECT_EQ(logger_->countLine("Ignoring resize operation to (1 500)"), 3);
    EXPECT_TRUE(app_->resizes.empty());
}

// Since each OpenGL ES driver fails without a context, the logged failures show which drivers were
// tried and in what order.
TEST_F(DeviceTest, ChoosesTheDriverFromTheGraphicsFlags) {
    struct Case {
        int32_t flags;
        std::vector<std::string> messages;
    };
    const std::string es3 = "Could not create OpenGL|ES 3.0 driver.";
    const std::string es2 = "Could not create OpenGL|ES 2.0 driver.";
    const std::string es1 = "Could not create OpenGL|ES 1.1 driver.";
    // Where several drivers are tried, the order is 3.0, 2.0, 1.1. Flags 3 walk through all three,
    // while flags 5 stop after 3.0 although they share the bit of value 1 with flags 3.
    const Case cases[] = {
        {32, {es3, es2, es1}},
        {3, {es3, es2, es1}},
        {5, {es3}},
        {2, {es2}},
        {1, {es1}},
        {256, {"DIRECT3D9 Driver was not compiled into this dll. Try another one."}},
        {512, {"Unable to create video driver of unknown type or type not cimpiled in."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        logger_->clear();
        app_->GetPlatformInfo()->api = c.flags;
        // No context is current: every OpenGL ES driver fails to start.
        EXPECT_FALSE(createDevice(app_));
        std::vector<std::string> driverLines;
        for (const std::string& line : logger_->lines()) {
            // The drivers' own start-up lines ("Driver informations:") aside.
            if (line.rfind("Could not", 0) == 0 || line.rfind("DIRECT3D9", 0) == 0 ||
                line.rfind("Unable", 0) == 0) {
                driverLines.push_back(line);
            }
        }
        // Comparing whole vectors checks the order of the attempts and that there were no others.
        EXPECT_EQ(driverLines, c.messages);
        // A creation that fails must give back its engine start, or the count would grow with each
        // case.
        EXPECT_EQ(getEngineStartCount(), 0);
    }
    // A lone ES 3.0 bit (the shell's value after an ES 3.0 context) asks for
    // the ES 3.0 driver alone; without a context it cannot start.
    logger_->clear();
    app_->GetPlatformInfo()->api = 4;
    EXPECT_FALSE(createDevice(app_));
    EXPECT_EQ(logger_->countLine("Could not create OpenGL|ES 3.0 driver."), 1);
    EXPECT_EQ(logger_->countLine("Could not create OpenGL|ES 2.0 driver."), 0);
    // No flags at all give the null driver.
    app_->GetPlatformInfo()->api = 0;
    // Creation succeeds here after eight failed attempts in the same test, so those leave nothing
    // behind that blocks a later device.
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    EXPECT_EQ(device_->getVideoDriver()->getDriverType(), video::EDT_NULL);
}

TEST_F(DeviceTest, CursorTimerAndSleep) {
    device_ = createDevice(app_);
    ASSERT_TRUE(device_);
    kqf::MouseEvent move{};
    move.type = kqf::IET_MOUSE_MOVED;
    move.device = host_->GetPlatform().GetMouse(0);
    move.position = kqf::PackPosition(240, 160);
    // SendEvent delivers at once, so no dispatch is needed before the cursor is read. On the 480 x
    // 320 screen the point (240, 160) is (0.5, 0.5) in relative terms.
    host_->GetEventManager().SendEvent(move);
    CKqfCursor* cursor = device_->getCursor();
    EXPECT_TRUE(cursor->isVisible());
    EXPECT_EQ(cursor->getPosition(), (core::vector2d<int32_t>(240, 160)));
    EXPECT_EQ(cursor->getRelativePosition(), (core::vector2d<float>(0.5f, 0.5f)));

    CKqfDeviceTimer* timer = device_->getTimer();
    ASSERT_FALSE(timer->isStopped());
    timer->setSpeed(1.0f);
    // Time slept with the pause is left out of the timer; without it, it counts.
    timer->tick();
    // The timer is ticked before each reading, so that the difference covers the sleep and little
    // else.
    uint32_t before = timer->getTime();
    device_->sleep(60, false);
    EXPECT_FALSE(timer->isStopped());
    timer->tick();
    // The limits leave room for the system's scheduling: 55 of the 60 ms allows for rounding, and
    // 30 in the paused case is half the sleep, so time that was wrongly counted would exceed it.
    EXPECT_GE(timer->getTime() - before, 55u);
    before = timer->getTime();
    device_->sleep(60, true);
    EXPECT_FALSE(timer->isStopped());
    timer->tick();
    EXPECT_LT(timer->getTime() - before, 30u);
    // A timer its owner stopped stays stopped.
    timer->stop();
    // A sleep with the pause may restart only a timer that it stopped itself. A length of 0 tests
    // that rule without waiting.
    device_->sleep(0, true);
    EXPECT_TRUE(timer->isStopped());
    timer->start();
    EXPECT_FALSE(device_->getEngineFlag());
    // The flag is changed after the device was created and must still show, so the device reads
    // the app's settings on each call.
    app_->GetCreationSettings()->engineFlag = true;
    EXPECT_TRUE(device_->getEngineFlag());
}

// A derived factory made before the device decides what it builds.
TEST_F(DeviceTest, UsesTheCurrentObjectFactory) {
    // Constructing a factory makes it the current one, with no separate call to install it. The
    // override counts and then defers to the base, so the device still gets a working file system.
    struct CountingFactory : CObjectFactory {
        Ref<io::CFileSystem> createFileSystem(kqf::FileSystem* framework) override {
            ++made;
            return CObjectFactory::createFileSystem(framework);
        }
        int32_t made = 0;
    };
    {
        CountingFactory factory;
        EXPECT_EQ(getObjectFactory(), &factory);
        device_ = createDevice(app_);
        ASSERT_TRUE(device_);
        EXPECT_EQ(factory.made, 1);
        // The device is released inside the block, while the factory that built its parts still
        // exists.
        device_ = nullptr;
    }
    EXPECT_NE(getObjectFactory(), nullptr);
}

// Animators below the device get their timelines from the current factory.
TEST_F(DeviceTest, AnimatorTimelinesComeFromTheCurrentFactory) {
    // Half speed marks the timelines this factory made, since the engine's own start at speed 1.
    struct SlowTimelines : CObjectFactory {
        Ref<collada::CClipTimelineController> createTimelineController() override {
            Ref<collada::CClipTimelineController> timeline =
                CObjectFactory::createTimelineController();
            timeline->setSpeed(0.5f);
            return timeline;
        }
    };
    {
        SlowTimelines factory;
        Ref<collada::CClipTimelineController> made = collada::createTimelineController();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getSpeed(), 0.5f);
        // A player takes its clock from there too.
        Ref<collada::CAnimationSet> set(new collada::CAnimationSet());
        Ref<collada::CSceneNodeAnimatorPlayer> player(
            new collada::CSceneNodeAnimatorPlayer(set.get()));
        ASSERT_TRUE(player->getController());
        EXPECT_EQ(player->getController()->getSpeed(), 0.5f);
    }
    // The engine's own factory: time 0, range 0 to 0, speed 1, loop on.
    Ref<collada::CClipTimelineController> plain = collada::createTimelineController();
    EXPECT_EQ(plain->getSpeed(), 1.0f);
    EXPECT_TRUE(plain->isLooping());
    EXPECT_EQ(plain->getTime(), 0.0f);
    EXPECT_EQ(plain->getRangeEnd(), 0.0f);
}

// Skinned meshes, a library below the device, make their techniques through
// the current factory; the engine's own once it is gone.
TEST_F(DeviceTest, SkinnedMeshesAskTheCurrentFactoryForTheirTechniques) {
    struct CountingFactory : CObjectFactory {
        Ref<collada::ISkinTechnique> createSoftwareSkinTechnique(
            const collada::CSkinView* skin, collada::SSkinBinding* binding) override {
            ++made;
            return CObjectFactory::createSoftwareSkinTechnique(skin, binding);
        }
        int32_t made = 0;
    };
    // Declared outside the block because the techniques receive its address, and the last call
    // uses it after the factory is gone.
    collada::SSkinBinding binding;
    {
        CountingFactory factory;
        Ref<collada::ISkinTechnique> software =
            collada::makeSoftwareSkinTechnique(nullptr, &binding);
        ASSERT_NE(software, nullptr);
        EXPECT_TRUE(software->needsProcessor());
        EXPECT_EQ(factory.made, 1);
        Ref<collada::ISkinTechnique> hardware =
            collada::makeHardwareSkinTechnique(nullptr, &binding);
        ASSERT_NE(hardware, nullptr);
        EXPECT_FALSE(hardware->needsProcessor());
        // Only the software method is overridden, so making a hardware technique must leave the
        // count at 1.
        EXPECT_EQ(factory.made, 1);
    }
    EXPECT_NE(collada::makeSoftwareSkinTechnique(nullptr, &binding), nullptr);
}

}  // namespace
}  // namespace vertix
