// The loading road on a real OpenGL ES context: loading workers that hold
// one of the App's spare contexts upload the textures' data themselves, the
// others hand their uploads to the main thread, and the main thread reads
// every level 0 back from its own context in the same share group.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../tests/gl_test_driver.h"
#include "capturing_logger.h"
#include "kqf/app.h"
#include "kqf/app_impl.h"
#include "kqf/host.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "platform/settings.h"
#include "spare_context_shell.h"
#include "temp_sandbox.h"
#include "texture_loading_fixtures.h"
#include "vertix/io/read_file.h"
#include "vertix/task_threads.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/texture_loading.h"

namespace vertix::video {
namespace {

using namespace loadtest;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// Upper limit for each wait on the workers, so that a stuck job fails the test instead of hanging
// it.
constexpr int64_t kGLWaitMs = 20000;

using OneSpareApp = platform::testing::OneSpareContextApp;

class SharedContextShell : public platform::testing::SpareContextShell {
public:
    SharedContextShell() : SpareContextShell(test::kTestApi, test::kSize, test::kSize) {}
};

// The full data always comes from a loading job.
class CJobPolicy : public CTextureMemoryBudgetPolicy {
public:
    CJobPolicy()
        : CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(1u << 24, nullptr)) {}
    // Answering true for every texture keeps the main thread from filling one directly in
    // loadTexture, which would leave the workers nothing to upload.
    bool wantsBackgroundLoading(ITexture*) override { return true; }
};

class TextureLoadingGLTest : public ::testing::Test {
protected:
    // The order matters: the host and the shell delegate are in place before the App initializes,
    // and the GL functions are loaded before the first GL call. A skip leaves this method early
    // while TearDown still runs, so the members set further down may still be empty there.
    void SetUp() override {
        sandbox_.emplace("texture-loading-gl");
        ASSERT_TRUE(sandbox_->Ok());
        platform::ResetSettings();
        host_ = std::make_unique<kqf::Host>();
        kqf::SetShellDelegate(&shell_);
        app_ = new OneSpareApp();
        if (!app_->Initialize() || !shell_.main || shell_.spares.empty()) {
            GTEST_SKIP() << "no shared OpenGL ES contexts available";
        }
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        ASSERT_TRUE(gl().load());
        gl().glGenFramebuffers(1, &framebuffer_);
        driver_ = Ref<test::CTestGLDriver>(new test::CTestGLDriver());
        ASSERT_TRUE(driver_->genericDriverInit(test::kSize, test::kSize));
        // The loader keeps a bare driver pointer, so TearDown has to drop the loader before the
        // driver.
        loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr,
                                                   Ref<ITextureResidencyPolicy>(new CJobPolicy));
        loader_->setReaders(allReaders());
    }

    // Takes things down in dependency order: first the workers, then the queued work, then the
    // textures and GL objects while a context still exists, and last the App, the shell delegate
    // and the host.
    void TearDown() override {
        kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
        setTaskThreadCount<RESOURCE_LOADING_TASK>(
            *director, getTaskThreadSet<RESOURCE_LOADING_TASK>(), 0, {}, 0);
        const int64_t deadline = kqf::GetMilliseconds() + kGLWaitMs;
        // Lowering the thread count to 0 doesn't mean the threads have ended, so they are reaped
        // in a loop until none is left or the time runs out.
        while (!director->ReapThreads() && kqf::GetMilliseconds() < deadline) {
            kqf::Thread::Sleep(1);
        }
        // Loading jobs that no worker took are run here. They can queue uploads for the main
        // thread, which is why the main queue is drained after them and not before.
        while (kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->RunOne()) {
        }
        drainMainQueue();
        textures_.clear();
        loader_.reset();
        // Still 0 when SetUp skipped before the GL functions were loaded; calling GL then would go
        // through unloaded functions.
        if (framebuffer_ != 0) {
            gl().glDeleteFramebuffers(1, &framebuffer_);
        }
        driver_ = nullptr;
        // Drained a second time, for tasks queued while the textures, the loader and the driver
        // were released.
        drainMainQueue();
        if (app_ != nullptr) {
            app_->Destroy();
        }
        platform::GLContext::SetCurrent(nullptr);
        // The delegate points at shell_, a member of this fixture, so it must be cleared before
        // the fixture is destroyed.
        kqf::SetShellDelegate(nullptr);
        host_.reset();
        platform::ResetSettings();
        sandbox_.reset();
    }

    // Runs the queued main-thread tasks on the calling thread until RunOne reports that none is
    // left.
    static void drainMainQueue() {
        while (kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->RunOne()) {
        }
    }

    // Loading workers that ask for a spare context; the App lends what its
    // table holds (one).
    void startWorkers(int count) {
        STaskThreadParams params;
        params.flag = true;
        ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(
            *kqf::TaskDirector::GetInstance(), getTaskThreadSet<RESOURCE_LOADING_TASK>(), count,
            params, 0));
    }

    // Textures of 8, 16 and 32 pixels made from their KTX headers, their full
    // data left to loading jobs.
    void loadTextures(int count) {
        for (int i = 0; i < count; ++i) {
            // The sizes repeat in threes: i = 0, 1, 2, 3 gives 8, 16, 32, 8. Nine textures are
            // three of each size, and 24 are eight of each.
            const uint32_t size = 8u << (i % 3);
            const Bytes bytes = ktxChain(size);
            const std::string name = "gl" + std::to_string(i) + ".ktx";
            // memoryFile copies the bytes, so the file doesn't depend on the local vector, which
            // ends with this pass of the loop.
            Ref<io::IReadFile> file = memoryFile(bytes, name.c_str());
            IImageReader* reader = loader_->pickReader(file.get());
            ASSERT_NE(reader, nullptr);
            STextureDescription d;
            ASSERT_TRUE(reader->readHeader(file.get(), d));
            TexturePtr texture = driver_->createTexture(name.c_str(), d);
            ASSERT_TRUE(texture);
            ASSERT_TRUE(loader_->loadTexture(texture.get(), file.get(), name.c_str(), 0,
                                             ETCF_GENERATE_MIPMAPS | ETCF_UPLOAD_WHEN_UNBOUND));
            textures_.push_back(texture);
        }
    }

    // The main queue is drained on every pass because this thread is the one that must run the
    // uploads handed over by workers without a context. Sleeping alone would never finish them.
    bool waitForAll() {
        const int64_t deadline = kqf::GetMilliseconds() + kGLWaitMs;
        for (;;) {
            drainMainQueue();
            bool all = true;
            for (const TexturePtr& t : textures_) {
                // Both conditions are needed: the data has arrived from the loading job, and the
                // texture has been bound, which is its upload.
                all = all && findTextureResidency(t.get())->dataPresent.load() && t->isBound();
            }
            if (all) {
                return true;
            }
            // Tested after the check of the textures, so a pass that finds everything done counts
            // even if it ended past the deadline.
            if (kqf::GetMilliseconds() > deadline) {
                return false;
            }
            kqf::Thread::Sleep(1);
        }
    }

    // Level 0 of the texture as the main context reads it back.
    std::vector<uint8_t> readLevel0(ITexture* texture) {
        const uint32_t w = texture->getWidth(), h = texture->getHeight();
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // A texture can't be read back directly in OpenGL ES, so level 0 is attached to a
        // framebuffer and read from there. The cast holds because these textures come from the GL
        // test driver.
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    static_cast<CTexture*>(texture)->getGLName(), 0);
        EXPECT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        gl().glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Detached again, so that the framebuffer doesn't keep hold of the texture between reads.
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return pixels;
    }

    void expectFileContents() {
        for (const TexturePtr& t : textures_) {
            const std::vector<uint8_t> pixels = readLevel0(t.get());
            bool same = true;
            // Stops at the first wrong byte, giving one failure per texture. The expected bytes
            // are i * 7 + 3 cut to eight bits: 3, 10, 17, and at i = 40, 283 becomes 27.
            for (uint32_t i = 0; i < pixels.size() && same; ++i) {
                same = pixels[i] == pixelByte(0, i);
            }
            EXPECT_TRUE(same) << t->getName();
            // The uploads dropped the client copy (creation flag 0x01 clear).
            EXPECT_EQ(t->getData(), nullptr) << t->getName();
        }
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::unique_ptr<kqf::Host> host_;
    SharedContextShell shell_;
    // A bare pointer, ended by Destroy in TearDown; null means that SetUp never got as far as
    // creating the App.
    kqf::App* app_ = nullptr;
    vertix::test::ScopedCapture logger_;
    Ref<test::CTestGLDriver> driver_;
    std::unique_ptr<CTextureLoader> loader_;
    std::vector<TexturePtr> textures_;
    GLuint framebuffer_ = 0;
};

TEST_F(TextureLoadingGLTest, AWorkerWithASpareContextUploadsItself) {
    startWorkers(1);
    loadTextures(9);
    ASSERT_TRUE(waitForAll()) << logger_->all();
    // Shows that the worker really borrowed the spare context; the pixels alone would look the
    // same if the main thread had done the uploads.
    EXPECT_EQ(app_->GetBorrowedContexts(), 1);
    for (const TexturePtr& t : textures_) {
        // Bound off the main thread: the main thread's unit cache is stale.
        EXPECT_TRUE(static_cast<CTexture*>(t.get())->isCacheStale()) << t->getName();
    }
    expectFileContents();
}

TEST_F(TextureLoadingGLTest, WorkersBeyondTheSpareTableHandTheirUploadsToTheMainThread) {
    // Three workers share one spare context, so two run without any, and their uploads complete
    // only while waitForAll drains the main queue.
    startWorkers(3);
    loadTextures(24);
    ASSERT_TRUE(waitForAll()) << logger_->all();
    // The table holds one context: one worker borrowed it.
    EXPECT_EQ(app_->GetBorrowedContexts(), 1);
    expectFileContents();
}

}  // namespace
}  // namespace vertix::video
