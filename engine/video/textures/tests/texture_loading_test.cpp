// The texture loading road: data now or through a loading worker while a
// proxy of the chain's smallest levels stands in, the budget's refusal, the
// recorded source and its reopening, and releases asked for off the main
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capturing_logger.h"
#include "kqf/task.h"
#include "kqf/thread.h"
#include "temp_sandbox.h"
#include "texture_loading_fixtures.h"
#include "vertix/task_threads.h"
#include "vertix/timer.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_memory_budget.h"

namespace vertix::video {
namespace {

using namespace loadtest;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// Upper bound, in milliseconds, on the polling in waitFor and stopWorkers. Both look again about
// every millisecond, so a passing test never spends it; only a stuck one does.
constexpr int64_t kWaitMs = 10000;

// The policy owns the budget and the loader takes the policy, so a test that needs another limit
// builds a new loader around this instead of changing the one from SetUp.
Ref<ITextureResidencyPolicy> budgetPolicy(uint32_t bytes) {
    return Ref<ITextureResidencyPolicy>(
        new CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(bytes, nullptr)));
}

// The default policy, but the full data is loaded by a job after the proxy.
class CBackgroundPolicy : public CTextureMemoryBudgetPolicy {
public:
    explicit CBackgroundPolicy(uint32_t bytes)
        : CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(bytes, nullptr)) {}
    // True for every texture, so loadTexture itself queues the job. The tests with this policy
    // count one job per load before any bind has asked for the texture.
    bool wantsBackgroundLoading(ITexture*) override { return true; }
};

// Gives each test its own folder, driver and loader. The default budget is 1 << 24 bytes (16 MiB),
// far above these small pictures, so it never refuses one; tests about limits or policies replace
// loader_ before they load anything.
class TextureLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test thread takes the main thread's part: the engine queue is drained from here, and
        // releases asked for on another thread wait for that.
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        // One static value shared by all counting textures, so it is set before a worker can touch
        // any of them.
        CCountingTexture::mainThread = std::this_thread::get_id();
        folder_ = platform::testing::MakeTempFolder("texture-loading");
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so TearDown must
        // not rely on loader_ being there.
        ASSERT_FALSE(folder_.empty());
        loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr, budgetPolicy(1u << 24));
        loader_->setReaders(allReaders());
    }
    // The order matters: workers stop first, then leftover jobs run on this thread, then the
    // engine tasks those jobs may have posted. The folder goes last because a leftover job still
    // reads its file from it.
    void TearDown() override {
        kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
        // The task manager is shared by all tests. One that failed between pausing and resuming
        // would otherwise leave the queue paused for those after it.
        loading->SetPaused(false);
        stopWorkers();
        // Jobs nobody picked up hold the loader: they run here, before it goes.
        while (loading->RunOne()) {
        }
        drainEngineQueue();
        std::filesystem::remove_all(folder_);
    }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // A texture made from the file's header, as the manager makes it.
    TexturePtr headerTexture(const std::string& path) {
        Ref<io::IReadFile> file = io::createReadFile(path.c_str());
        IImageReader* reader = loader_->pickReader(file.get());
        // Placeholder values only: a successful readHeader fills in the real format and size.
        // Without a reader, or with a header it rejects, no texture is made at all.
        STextureDescription d;
        d.pixelFormat = EPF_A8R8G8B8;
        d.width = d.height = 1;
        if (reader == nullptr || !reader->readHeader(file.get(), d)) {
            return nullptr;
        }
        return driver_->createTexture(path.c_str(), d);
    }

    // Creates the texture from the file and runs the loading road on it.
    TexturePtr load(const std::string& path, uint32_t flags) {
        TexturePtr texture = headerTexture(path);
        if (!texture) {
            // ADD_FAILURE records the failure but does not leave the function, hence the null
            // return; callers stop on it with ASSERT_TRUE.
            ADD_FAILURE() << "no texture for " << path << ":\n" << logger_->all();
            return nullptr;
        }
        // A second file object, because headerTexture has already read from its own. This one
        // starts at the first byte, matching the offset 0 passed below.
        Ref<io::IReadFile> file = io::createReadFile(path.c_str());
        if (!loader_->loadTexture(texture.get(), file.get(), path.c_str(), 0, flags)) {
            ADD_FAILURE() << "loading " << path << " failed:\n" << logger_->all();
            return nullptr;
        }
        return texture;
    }

    // A texture without a residency record counts as having no data, so this can be asked of any
    // texture, unlike proxyOf and loadingFlag, which need the record to exist.
    static bool dataPresent(ITexture* texture) {
        auto residency = findTextureResidency(texture);
        return residency && residency->dataPresent.load();
    }
    static TexturePtr proxyOf(ITexture* texture) {
        auto residency = findTextureResidency(texture);
        // Workers may change the proxy, so it is read under the record's lock. The returned
        // pointer holds its own reference and stays valid after the lock is released.
        std::lock_guard<std::mutex> guard(residency->lock);
        return residency->proxy;
    }
    static bool loadingFlag(ITexture* texture) {
        return findTextureResidency(texture)->loading.load();
    }

    // The ASSERT only leaves this helper, which is why it returns void. The threads stay until
    // stopWorkers, normally from TearDown.
    void startWorkers(int count) {
        ASSERT_TRUE(setTaskThreadCount<RESOURCE_LOADING_TASK>(
            *kqf::TaskDirector::GetInstance(), getTaskThreadSet<RESOURCE_LOADING_TASK>(), count, {},
            0));
    }
    // Asks for zero threads, then polls until the director has reaped those that were running.
    // TearDown calls it whether or not the test started any.
    static void stopWorkers() {
        kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
        setTaskThreadCount<RESOURCE_LOADING_TASK>(
            *director, getTaskThreadSet<RESOURCE_LOADING_TASK>(), 0, {}, 0);
        const int64_t deadline = kqf::GetMilliseconds() + kWaitMs;
        while (!director->ReapThreads() && kqf::GetMilliseconds() < deadline) {
            kqf::Thread::Sleep(1);
        }
    }
    // Plays the main loop's part: runs the tasks queued for the engine on the calling thread until
    // none is left. Call it from the test thread only.
    static void drainEngineQueue() {
        while (kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->RunOne()) {
        }
    }
    // Tests the condition before any wait, so one that already holds returns at once. The engine
    // queue is drained between tries, since a condition may depend on work that a worker handed to
    // the main thread.
    template <typename Pred>
    static bool waitFor(Pred pred) {
        const int64_t deadline = kqf::GetMilliseconds() + kWaitMs;
        while (!pred()) {
            if (kqf::GetMilliseconds() > deadline) {
                return false;
            }
            drainEngineQueue();
            kqf::Thread::Sleep(1);
        }
        return true;
    }

    // Installed for the whole test: workers log until TearDown stops them.
    vertix::test::ScopedCapture logger_;
    // Members are destroyed in reverse order: the loader goes before the driver it holds a plain
    // pointer to, and the logger, declared first, outlives both.
    Ref<CCountingDriver> driver_{new CCountingDriver};
    std::unique_ptr<CTextureLoader> loader_;
    std::string folder_;
};

TEST(TextureDescriptionShrink, KeepsTheSmallestLevelsAndWholeBlocks) {
    struct SCase {
        uint32_t format, w, h, levels, wantW, wantH;
    };
    // A side of 64 has 7 levels; keeping 2 drops 5, and 64 >> 5 is 2. With 64 x 16 the short side
    // would reach 0 and is held at 1. For DXT1, 64 >> 5 is less than a block, so one shift fewer
    // gives 4. A 2 x 2 picture never fills a block and stays as it is.
    const SCase cases[] = {
        {EPF_R8G8B8A8, 64, 64, 2, 2, 2},
        {EPF_R8G8B8A8, 64, 16, 2, 2, 1},
        {EPF_R8G8B8A8, 64, 64, 7, 64, 64},  // the whole chain already
        {EPF_R8G8B8A8, 64, 64, 9, 64, 64},
        // 4 x 4 blocks: the shift backs off until a block fits.
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 64, 64, 2, 4, 4},
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 8, 8, 1, 4, 4},
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 2, 2, 1, 2, 2},
    };
    for (const SCase& c : cases) {
        STextureDescription d;
        d.pixelFormat = c.format;
        d.width = c.w;
        d.height = c.h;
        d.mipmaps = 1;
        shrinkTextureDescription(d, c.levels);
        EXPECT_EQ(d.width, c.wantW) << c.w << "x" << c.h << " to " << c.levels;
        EXPECT_EQ(d.height, c.wantH) << c.w << "x" << c.h << " to " << c.levels;
    }
}

TEST_F(TextureLoadingTest, MipmappedPowerOfTwoGetsAProxyAndTheFirstBindSchedulesOneJob) {
    const std::string path = writeFile("chain.ktx", ktxChain(16));
    TexturePtr texture = load(path, ETCF_GENERATE_MIPMAPS);
    ASSERT_TRUE(texture);
    TexturePtr proxy = proxyOf(texture.get());
    ASSERT_TRUE(proxy);
    // A chain from 16 has the levels 16, 8, 4, 2 and 1. The last two make the proxy, so its level
    // 0 is the file's level 3.
    EXPECT_EQ(proxy->getWidth(), 2u);
    EXPECT_EQ(proxy->getLevelCount(), 2u);
    // The proxy holds the file's two smallest levels.
    EXPECT_EQ(static_cast<uint8_t*>(proxy->getFaceLevelData(0, 0))[5], pixelByte(3, 5));
    // With this policy the load stops at the proxy: no data yet and no job either, until something
    // asks to render the texture.
    EXPECT_FALSE(dataPresent(texture.get()));
    EXPECT_EQ(loader_->getJobCount(), 0u);

    // Binds before the worker runs all see a proxy (made again while the
    // one from the load was never bound); one job is made.
    kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->SetPaused(true);
    // The queue is already paused, so the new worker cannot take the job early and the binds below
    // are sure to meet the proxy.
    startWorkers(1);
    TexturePtr shown = loader_->getTextureForRendering(texture.get());
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, texture);
    EXPECT_EQ(shown->getLevelCount(), 2u);
    // Once bound, the proxy is kept, which is why the three requests below must return this same
    // object.
    shown->bind(0, 0);
    // The proxy samples as the texture does.
    texture->setMagFilter(ETFT_NEAREST);
    // The sampling state changes after the proxy was handed out, so the next
    // getTextureForRendering has to carry it over to the proxy.
    texture->setWrap(0, ETW_CLAMP_TO_EDGE);
    texture->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    for (int bind = 0; bind < 3; ++bind) {
        EXPECT_EQ(loader_->getTextureForRendering(texture.get()), shown);
    }
    EXPECT_EQ(shown->getMagFilter(), uint32_t(ETFT_NEAREST));
    EXPECT_EQ(shown->getWrap(0), uint32_t(ETW_CLAMP_TO_EDGE));
    EXPECT_EQ(shown->getMinFilter(), uint32_t(ETFT_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(loader_->getJobCount(), 1u);
    kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->SetPaused(false);
    // Workers may have gone to sleep while the queue was paused, so they are woken to look at it
    // again.
    kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->WakeAll();
    ASSERT_TRUE(waitFor([&] { return dataPresent(texture.get()); }));
    EXPECT_EQ(loader_->getTextureForRendering(texture.get()), texture);
    EXPECT_EQ(static_cast<uint8_t*>(texture->getFaceLevelData(0, 0))[9], pixelByte(0, 9));
    // The count is of jobs made, not of jobs waiting: it is still 1 after the job has run, and a
    // bind of the loaded texture adds none.
    EXPECT_EQ(loader_->getJobCount(), 1u);
}

TEST_F(TextureLoadingTest, OnlyMipmappedPowerOfTwoTexturesWaitBehindAProxy) {
    struct SCase {
        const char* name;
        Bytes bytes;
        uint32_t flags;
    };
    // Each case lacks one condition for a proxy. 12 x 10 is no power of two; the 16 x 16 TGA has
    // the right size, but its file holds a single level and so no smaller ones to show; the last
    // does not ask for mipmaps.
    const SCase cases[] = {
        {"odd.tga", tgaImage(12, 10), ETCF_GENERATE_MIPMAPS},
        {"square.tga", tgaImage(16, 16), ETCF_GENERATE_MIPMAPS},
        // The chain itself, not generated from level 0: loaded whole.
        {"kept.ktx", ktxChain(16), 0},
    };
    for (const SCase& c : cases) {
        TexturePtr texture = load(writeFile(c.name, c.bytes), c.flags);
        ASSERT_TRUE(texture) << c.name;
        EXPECT_TRUE(dataPresent(texture.get())) << c.name;
        EXPECT_FALSE(proxyOf(texture.get())) << c.name;
        EXPECT_EQ(loader_->getTextureForRendering(texture.get()), texture) << c.name;
        ASSERT_NE(texture->getData(), nullptr) << c.name;
        if (c.flags == 0) {
            // KTX bytes land as they are in the file.
            EXPECT_EQ(static_cast<uint8_t*>(texture->getFaceLevelData(0, 0))[6], pixelByte(0, 6));
        }
    }
    EXPECT_EQ(loader_->getJobCount(), 0u);
}

// A policy that leaves out the chain's top level and wants no proxy.
class CSkipTopLevelPolicy : public CTextureMemoryBudgetPolicy {
public:
    CSkipTopLevelPolicy()
        : CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(1u << 20, nullptr)) {}
    // One level less turns a 16 x 16 file into an 8 x 8 texture. With no proxy wanted, the load
    // brings the data in directly.
    uint32_t getLevelsToSkip(ITexture*) override { return 1; }
    bool wantsProxy(ITexture*) override { return false; }
};

TEST_F(TextureLoadingTest, SkippedTopLevelsShrinkTheTextureToTheFilesSmallerLevels) {
    // Replaced before any load, so no job refers to the fixture's first loader.
    loader_ = std::make_unique<CTextureLoader>(
        driver_.get(), nullptr, Ref<ITextureResidencyPolicy>(new CSkipTopLevelPolicy));
    loader_->setReaders(allReaders());
    TexturePtr texture = load(writeFile("skip.ktx", ktxChain(16)), 0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_EQ(texture->getHeight(), 8u);
    EXPECT_TRUE(dataPresent(texture.get()));
    // Level 0 now holds the file's level 1.
    const uint8_t* level0 = static_cast<uint8_t*>(texture->getFaceLevelData(0, 0));
    ASSERT_NE(level0, nullptr);
    // Bytes at two offsets are compared, so a level that merely starts right does not pass.
    EXPECT_EQ(level0[0], pixelByte(1, 0));
    EXPECT_EQ(level0[17], pixelByte(1, 17));
}

TEST_F(TextureLoadingTest, AFullBudgetRefusesTheJobAndTheNextBindTriesAgain) {
    // 64 bytes cannot hold the chain, whose top level alone has 256 pixels, so every job for this
    // texture is refused.
    loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr, budgetPolicy(64));
    loader_->setReaders(allReaders());
    const std::string path = writeFile("big.ktx", ktxChain(16));
    TexturePtr texture = load(path, ETCF_GENERATE_MIPMAPS);
    ASSERT_TRUE(texture);
    startWorkers(1);
    TexturePtr shown = loader_->getTextureForRendering(texture.get());
    ASSERT_NE(shown, texture);
    // Binding keeps this proxy, so the same object can be expected after the refusal.
    shown->bind(0, 0);
    const std::string refusal = "- TASK: not enough memory to load texture: " + path;
    ASSERT_TRUE(waitFor([&] { return logger_->count(refusal) == 1; })) << logger_->all();
    // The refusal is logged before the loading flag is cleared. A bind in between would find the
    // texture still loading and make no second job, so the test waits for both.
    ASSERT_TRUE(waitFor([&] { return !loadingFlag(texture.get()); }));
    EXPECT_EQ(loader_->getTextureForRendering(texture.get()), shown);
    // One job from the first bind and one from the bind just above. The second meets the same
    // budget, so the data stays absent whether or not it has run yet.
    EXPECT_EQ(loader_->getJobCount(), 2u);
    EXPECT_FALSE(dataPresent(texture.get()));
}

TEST_F(TextureLoadingTest, TheRecordedSourceIsTheWholeFileOrItsWindow) {
    const Bytes image = tgaImage(4, 4);
    // Different filler before and after the image, 100 and 50 bytes, so a window with a wrong
    // start or length would read bytes that are not the picture's.
    Bytes packed(100, 0xEE);
    packed.insert(packed.end(), image.begin(), image.end());
    packed.insert(packed.end(), 50, 0xDD);
    const std::string packPath = writeFile("pack.bin", packed);
    const std::string plainPath = writeFile("plain.tga", image);

    TexturePtr plain = load(plainPath, 0);
    ASSERT_TRUE(plain);
    Ref<io::IReadFile> whole = loader_->openTextureSource(plain.get());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getSize(), int64_t(image.size()));

    // The same image at offset 100 of a bigger file: only its bytes.
    Ref<io::IReadFile> pack = io::createReadFile(packPath.c_str());
    // The window is given a length but no offset: it begins where the pack file stands, so the
    // seek must come first.
    ASSERT_TRUE(pack->seek(100));
    Ref<io::IReadFile> window =
        io::createSubRangeReadFile("inner.tga", pack.get(), int64_t(image.size()));
    // The window reopened later is named after the texture.
    TexturePtr inner = driver_->createTexture("inner.tga", [&] {
        STextureDescription d;
        // The same format as the plain texture, so that the first bytes of both can be compared
        // after the reload.
        d.pixelFormat = plain->getPixelFormat();
        d.width = d.height = 4;
        return d;
    }());
    // The path and offset name the pack, not the window. That record is what openTextureSource
    // uses, so the window object is not needed later.
    ASSERT_TRUE(loader_->loadTexture(inner.get(), window.get(), packPath.c_str(), 100, 0));
    Ref<io::IReadFile> reopened = loader_->openTextureSource(inner.get());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->getSize(), int64_t(image.size()));
    // Drops the pixels first; otherwise the comparison below could pass on data left from the
    // first load.
    inner->setData(nullptr, true, false);
    ASSERT_TRUE(loader_->reloadTextureDirectly(inner.get()));
    EXPECT_EQ(static_cast<uint8_t*>(inner->getFaceLevelData(0, 0))[0],
              static_cast<uint8_t*>(plain->getFaceLevelData(0, 0))[0]);
    // Reloading a texture whose data is already there succeeds too and leaves it present.
    EXPECT_TRUE(loader_->reloadTexture(inner.get()));
    EXPECT_TRUE(dataPresent(inner.get()));
}

TEST_F(TextureLoadingTest, UnloadingOffTheMainThreadReleasesOnTheMainThread) {
    const std::string path = writeFile("u.tga", tgaImage(8, 8));
    // The two flags together give the texture a GPU copy and keep its pixels in memory, so the two
    // releases can be watched apart.
    TexturePtr texture = load(path, ETCF_UPLOAD_WHEN_UNBOUND | ETCF_KEEP_CLIENT_DATA);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->isBound());
    ASSERT_NE(texture->getData(), nullptr);
    std::thread worker([&] { unloadTextureData(texture.get(), true); });
    // After the join the worker's writes are visible here, so the checks need no lock. The pixels
    // are gone already, while the GPU release only waits in the engine queue.
    worker.join();
    EXPECT_EQ(texture->getData(), nullptr);
    EXPECT_FALSE(dataPresent(texture.get()));
    // The GPU copy goes when the main thread runs its engine tasks.
    EXPECT_TRUE(texture->isBound());
    drainEngineQueue();
    EXPECT_FALSE(texture->isBound());
    // The next bind schedules the data again; a picture without a chain has
    // no proxy to show meanwhile.
    EXPECT_EQ(loader_->getTextureForRendering(texture.get()), texture);
    // The load itself was direct and made no job, so this one comes from the bind. No worker runs,
    // and it stays queued until TearDown.
    EXPECT_EQ(loader_->getJobCount(), 1u);
    EXPECT_EQ(logger_->count("failed to load data"), 0) << logger_->all();
}

TEST_F(TextureLoadingTest, TheBudgetUnloadsWhatItEvictsAndWhatItDrops) {
    // Three bound 8 x 8 RGBA textures of 256 bytes in a budget of 768.
    CTextureMemoryBudget budget(768, nullptr);
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 3; ++i) {
        const std::string path = writeFile("b" + std::to_string(i) + ".tga", tgaImage(8, 8));
        textures.push_back(load(path, ETCF_UPLOAD_WHEN_UNBOUND | ETCF_KEEP_CLIENT_DATA));
        ASSERT_TRUE(textures.back());
        ASSERT_TRUE(budget.addTexture(textures.back().get()));
    }
    // Lets the textures age, since one used in a recent frame is not evicted. The touch that
    // follows makes texture 0 recent again and leaves texture 1 as the oldest.
    for (int frame = 0; frame < 3; ++frame) {
        CTimer::tick();
    }
    budget.touch(textures[0].get());
    // A loading worker makes room for one more: the oldest untouched one goes,
    // its data at once, its GPU copy on the main thread.
    bool freed = false;
    std::thread worker([&] { freed = budget.freeMemory(256); });
    worker.join();
    EXPECT_TRUE(freed);
    EXPECT_EQ(textures[1]->getData(), nullptr);
    EXPECT_TRUE(textures[1]->isBound());
    EXPECT_NE(textures[2]->getData(), nullptr);
    drainEngineQueue();
    EXPECT_FALSE(textures[1]->isBound());
    // Dropping a tracked bound texture unloads it at once.
    EXPECT_TRUE(budget.removeTexture(textures[2].get()));
    EXPECT_EQ(textures[2]->getData(), nullptr);
    EXPECT_FALSE(textures[2]->isBound());
    // Textures 1 and 2 are out of the count; only the 256 bytes of texture 0 remain.
    EXPECT_EQ(budget.getUsed(), 256);
}

TEST_F(TextureLoadingTest, TouchesRaceWithAWorkerPickingVictims) {
    // Eight textures of 4 x 4 x 4 = 64 bytes fill the budget, so each freeMemory(64) in the worker
    // has to look for a victim.
    CTextureMemoryBudget budget(8 * 64, nullptr);
    std::vector<TexturePtr> textures;
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = d.height = 4;
    for (int i = 0; i < 8; ++i) {
        textures.push_back(driver_->createTexture(("r" + std::to_string(i)).c_str(), d));
        ASSERT_TRUE(budget.addTexture(textures.back().get()));
    }
    for (int frame = 0; frame < 3; ++frame) {
        CTimer::tick();
    }
    // The worker evicts whatever is old enough and puts it back; the main
    // thread stamps textures meanwhile without the budget's lock.
    std::atomic<bool> touching{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The worker waits for one full pass of touches, so its rounds really overlap with the
        // main thread's stamping.
        while (!touching.load()) {
            std::this_thread::yield();
        }
        for (int round = 0; round < 1000; ++round) {
            budget.freeMemory(64);
            // All are added again, tracked or not. One that is still tracked must not be counted
            // twice, which the final check on the used bytes would show.
            for (const TexturePtr& t : textures) {
                budget.addTexture(t.get());
            }
        }
        done = true;
    });
    while (!done.load()) {
        for (const TexturePtr& t : textures) {
            budget.touch(t.get());
        }
        touching = true;
    }
    worker.join();
    EXPECT_LE(budget.getUsed(), 8 * 64);
}

TEST_F(TextureLoadingTest, ALoaderGoesOnlyAfterItsQueuedJobs) {
    loader_ = std::make_unique<CTextureLoader>(
        driver_.get(), nullptr, Ref<ITextureResidencyPolicy>(new CBackgroundPolicy(1u << 20)));
    loader_->setReaders(allReaders());
    // No worker runs: the job waits in the queue.
    TexturePtr texture = load(writeFile("late.ktx", ktxChain(8)), ETCF_GENERATE_MIPMAPS);
    ASSERT_TRUE(texture);
    EXPECT_EQ(loader_->getJobCount(), 1u);
    EXPECT_FALSE(dataPresent(texture.get()));
    // With no worker, the queued job can only run on this thread while the loader is being
    // destroyed. The data being there afterwards shows that it ran and was not dropped.
    loader_.reset();
    EXPECT_TRUE(dataPresent(texture.get()));
}

TEST_F(TextureLoadingTest, ATextureThatGoesLeavesTheBudget) {
    // Held here as well as by the loader, so that the test can reach the budget inside it.
    Ref<CBackgroundPolicy> policy(new CBackgroundPolicy(1u << 20));
    loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr, policy);
    loader_->setReaders(allReaders());
    TexturePtr texture = load(writeFile("gone.ktx", ktxChain(8)), ETCF_GENERATE_MIPMAPS);
    ASSERT_TRUE(texture);
    // The job (run here, no worker) counts the texture against the budget.
    while (kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->RunOne()) {
    }
    ASSERT_TRUE(dataPresent(texture.get()));
    CTextureMemoryBudget* budget = policy->getBudget();
    EXPECT_EQ(budget->getTrackedCount(), 1u);
    // The last reference: destroying the texture must also take its entry and its bytes out of the
    // budget.
    texture.reset();
    EXPECT_EQ(budget->getTrackedCount(), 0u);
    EXPECT_EQ(budget->getUsed(), 0);
    for (int frame = 0; frame < 3; ++frame) {
        CTimer::tick();
    }
    // Asks for the whole budget after the frames have aged any entry left behind. A stale one
    // would now be a candidate for eviction although its texture is gone.
    EXPECT_TRUE(budget->freeMemory(1u << 20));
}

TEST_F(TextureLoadingTest, WorkersLoadManyTexturesWhileTheMainThreadBinds) {
    Ref<ITextureResidencyPolicy> policy(new CBackgroundPolicy(1u << 24));
    loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr, policy);
    loader_->setReaders(allReaders());
    startWorkers(4);
    std::vector<TexturePtr> textures;
    // 8 << (i % 3) gives sides of 8, 16 and 32, eight textures of each, so jobs of different
    // lengths overlap on the four workers.
    for (int i = 0; i < 24; ++i) {
        const std::string path =
            writeFile("t" + std::to_string(i) + ".ktx", ktxChain(8u << (i % 3)));
        textures.push_back(
            load(path, ETCF_GENERATE_MIPMAPS | ETCF_UPLOAD_WHEN_UNBOUND | ETCF_KEEP_CLIENT_DATA));
        ASSERT_TRUE(textures.back());
    }
    ASSERT_TRUE(waitFor([&] {
        bool all = true;
        for (const TexturePtr& t : textures) {
            // The call stands before "&& all", so every texture is requested in each pass even
            // after one was found not ready.
            all = loader_->getTextureForRendering(t.get()) == t && all;
        }
        return all;
    }));
    for (const TexturePtr& t : textures) {
        auto* counting = static_cast<CCountingTexture*>(t.get());
        // Exactly one upload each, made by a worker: binding from the main thread meanwhile must
        // not upload a second time.
        EXPECT_EQ(counting->uploads.load(), 1);
        EXPECT_TRUE(counting->uploadedOffMain.load());
        EXPECT_EQ(static_cast<uint8_t*>(t->getFaceLevelData(0, 0))[1], pixelByte(0, 1));
    }
    // One job per load; the many requests in the wait loop added none.
    EXPECT_EQ(loader_->getJobCount(), 24u);
}

}  // namespace
}  // namespace vertix::video
