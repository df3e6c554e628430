// Loading 200 textures of mixed formats (mipmapped KTX chains and TGA
// pictures) from one stored zip through the loading road on 1 and on 4
// resource-loading workers, beside reading and decoding the same entries on
// one thread with nothing else around them (level 0 of the chains, as the
// road loads them when the chain is generated): the road's own cost (header
// reads, two-level proxies on the calling thread, jobs, the budget) is the
// difference. The textures live in host memory; no GPU takes part. Before
// either is timed, both must give every texture the same size and the same
// level-0 pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/stub_driver.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "kqtools/image_fixtures.h"
#include "vertix/io/zip_reader.h"
#include "vertix/task_threads.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_memory_budget.h"
#include "vertix/video/video_driver.h"

namespace {

using namespace vertix;
using namespace vertix::video;
using TexturePtr = boost::intrusive_ptr<ITexture>;

constexpr int kTextures = 200;

class CHostTexture : public ITexture {
public:
    CHostTexture(const char* name, IVideoDriver* driver, const STextureDescription& d)
        : ITexture(name, driver, d, d.pixelFormat, d.layout) {}
};

class CHostDriver : public test::CStubDriver {
public:
    CHostDriver() {
        for (uint32_t f :
             {EDF_TEXTURE_2D, EDF_TEXTURE_NON_SQUARE, EDF_TEXTURE_NPOT_LIMITED, EDF_TEXTURE_NPOT}) {
            features.set(f, true);
        }
    }
    TexturePtr createTextureImpl(const char* name, const STextureDescription& d) override {
        return TexturePtr(new CHostTexture(name, this, d));
    }
};

// The default answers, but the full data always comes from a job.
class CBackgroundPolicy : public CTextureMemoryBudgetPolicy {
public:
    CBackgroundPolicy()
        : CTextureMemoryBudgetPolicy(std::make_unique<CTextureMemoryBudget>(1u << 30, nullptr)) {}
    bool wantsBackgroundLoading(ITexture*) override { return true; }
};

std::vector<uint8_t> ktxChain(uint32_t size, uint8_t seed) {
    kqtools::KtxTexture t;
    t.glFormat = 0x1908;
    t.glType = 0x1401;
    t.pixelWidth = t.pixelHeight = size;
    t.numberOfMipmapLevels = 0;
    for (uint32_t s = size; s >= 1; s /= 2) {
        std::vector<uint8_t> level(size_t(s) * s * 4);
        for (size_t i = 0; i < level.size(); ++i) {
            level[i] = uint8_t(i * 7 + seed);
        }
        t.levels.push_back({level});
        ++t.numberOfMipmapLevels;
    }
    return kqtools::buildKtx(t);
}

std::vector<uint8_t> tga(uint32_t w, uint32_t h, uint8_t seed) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = 32;
    out[17] = 8;
    for (uint32_t i = 0; i < w * h * 4; ++i) {
        out.push_back(uint8_t(i * 13 + seed));
    }
    return out;
}

// The archive of every benchmark, built once: stored entries, half KTX
// chains of 128 x 128, half TGA pictures of 120 x 90.
const std::vector<uint8_t>& archive() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<kqtools::ArchiveEntry> entries;
        for (int i = 0; i < kTextures; ++i) {
            if (i % 2 == 0) {
                entries.push_back({"t" + std::to_string(i) + ".ktx", ktxChain(128, uint8_t(i))});
            } else {
                entries.push_back({"t" + std::to_string(i) + ".tga", tga(120, 90, uint8_t(i))});
            }
        }
        std::vector<uint8_t> out;
        kqtools::buildZip(entries, {}, out);
        return out;
    }();
    return bytes;
}

Ref<io::CZipReader> openArchive() {
    const std::vector<uint8_t>& bytes = archive();
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "bench.zip", true);
    return Ref<io::CZipReader>(new io::CZipReader(file.get(), true, true));
}

std::vector<Ref<IImageReader>> readers() {
    return {Ref<IImageReader>(createImageReaderKTX()), Ref<IImageReader>(createImageReaderTGA())};
}

IImageReader* pick(const std::vector<Ref<IImageReader>>& all, io::IReadFile* file) {
    for (const Ref<IImageReader>& reader : all) {
        const bool known = reader->acceptsSignature(file);
        file->seek(0);
        if (known) {
            return reader.get();
        }
    }
    for (const Ref<IImageReader>& reader : all) {
        if (reader->acceptsExtension(file->getFileName())) {
            return reader.get();
        }
    }
    return nullptr;
}

// Reading and decoding alone: every entry's header and data into a texture.
// Null when every entry decoded, else what went wrong.
const char* decodeEntriesAlone(IVideoDriver* driver, const std::vector<Ref<IImageReader>>& all,
                               io::CZipReader* zip, std::vector<TexturePtr>* keep) {
    for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
        Ref<io::IReadFile> file = zip->openEntry(int32_t(i));
        IImageReader* reader = pick(all, file.get());
        STextureDescription d;
        d.pixelFormat = EPF_A8R8G8B8;
        d.width = d.height = 1;
        if (reader == nullptr || !reader->readHeader(file.get(), d)) {
            return "an entry has no header";
        }
        TexturePtr texture = driver->createTexture(file->getFileName(), d);
        if (texture && d.mipmaps != 0) {
            // As the road loads them: level 0, the chain generated later.
            texture->setData(nullptr, true, true);
        }
        file->seek(0);
        if (!texture || !reader->loadData(file.get(), d, texture.get())) {
            return "an entry did not decode";
        }
        benchmark::DoNotOptimize(texture->getData());
        if (keep != nullptr) {
            keep->push_back(texture);
        }
    }
    return nullptr;
}

// The loading road: headers and proxies on this thread, full data on the
// workers; done when every texture's data is present. Null when every entry
// loaded, else what went wrong.
const char* loadThroughWorkers(CTextureLoader& loader, IVideoDriver* driver, io::CZipReader* zip,
                               std::vector<TexturePtr>& textures) {
    textures.clear();
    textures.reserve(kTextures);
    const char* error = nullptr;
    for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
        Ref<io::IReadFile> file = zip->openEntry(int32_t(i));
        IImageReader* reader = loader.pickReader(file.get());
        STextureDescription d;
        d.pixelFormat = EPF_A8R8G8B8;
        d.width = d.height = 1;
        if (reader == nullptr || !reader->readHeader(file.get(), d)) {
            error = "an entry has no header";
            break;
        }
        TexturePtr texture = driver->createTexture(file->getFileName(), d);
        if (!loader.loadTexture(texture.get(), file.get(), "bench.zip",
                                zip->getEntry(i).dataPosition, ETCF_GENERATE_MIPMAPS)) {
            error = "an entry did not load";
            break;
        }
        textures.push_back(texture);
    }
    for (const TexturePtr& texture : textures) {
        auto residency = findTextureResidency(texture.get());
        while (!residency->dataPresent.load(std::memory_order_acquire) &&
               residency->loading.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    return error;
}

void startWorkers(int workers) {
    kqf::ThreadManager::GetInstance()->SetMainHandle();
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, getTaskThreadSet<RESOURCE_LOADING_TASK>(),
                                              workers, {}, 0);
}

void stopWorkers() {
    kqf::TaskDirector* director = kqf::TaskDirector::GetInstance();
    setTaskThreadCount<RESOURCE_LOADING_TASK>(*director, getTaskThreadSet<RESOURCE_LOADING_TASK>(),
                                              0, {}, 0);
    while (!director->ReapThreads()) {
        kqf::Thread::Sleep(1);
    }
}

// Both roads on the same archive, with `workers` loading workers: every
// texture must have the same size and the same level-0 bytes. Null when so.
// The textures the loading road made, compared with those decoded alone:
// the same size and the same level-0 bytes each. Null when so.
const char* sameTextures(const std::vector<TexturePtr>& alone,
                         const std::vector<TexturePtr>& loaded) {
    if (alone.size() != kTextures || loaded.size() != kTextures) {
        return "not every texture was made";
    }
    for (size_t i = 0; i < alone.size(); ++i) {
        const ITexture& a = *alone[i];
        const ITexture& b = *loaded[i];
        const uint32_t bytes = a.getLevelSize(0);
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || bytes == 0 ||
            b.getLevelSize(0) != bytes || a.getData() == nullptr || b.getData() == nullptr ||
            std::memcmp(a.getData(), b.getData(), bytes) != 0) {
            return "the loading road and decoding alone give different textures";
        }
    }
    return nullptr;
}

// Both roads on the same archive, with `workers` loading workers.
const char* loadTheSame(int workers) {
    Ref<CHostDriver> driver(new CHostDriver);
    Ref<io::CZipReader> zip = openArchive();
    std::vector<TexturePtr> alone;
    if (const char* error = decodeEntriesAlone(driver.get(), readers(), zip.get(), &alone)) {
        return error;
    }
    startWorkers(workers);
    const char* error = nullptr;
    {
        // Declared before the textures, as a loader outlives what it loads.
        CTextureLoader loader(driver.get(), nullptr,
                              Ref<ITextureResidencyPolicy>(new CBackgroundPolicy));
        loader.setReaders(readers());
        std::vector<TexturePtr> loaded;
        error = loadThroughWorkers(loader, driver.get(), zip.get(), loaded);
        if (error == nullptr) {
            error = sameTextures(alone, loaded);
        }
    }
    stopWorkers();
    return error;
}

void BM_DecodeEntriesAlone(benchmark::State& state) {
    if (const char* error = loadTheSame(1)) {
        state.SkipWithError(error);
        return;
    }
    Ref<CHostDriver> driver(new CHostDriver);
    const std::vector<Ref<IImageReader>> all = readers();
    Ref<io::CZipReader> zip = openArchive();
    for (auto _ : state) {
        if (const char* error = decodeEntriesAlone(driver.get(), all, zip.get(), nullptr)) {
            state.SkipWithError(error);
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
}
BENCHMARK(BM_DecodeEntriesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadThroughWorkers(benchmark::State& state) {
    const int workers = int(state.range(0));
    if (const char* error = loadTheSame(workers)) {
        state.SkipWithError(error);
        return;
    }
    startWorkers(workers);
    Ref<CHostDriver> driver(new CHostDriver);
    Ref<io::CZipReader> zip = openArchive();
    for (auto _ : state) {
        CTextureLoader loader(driver.get(), nullptr,
                              Ref<ITextureResidencyPolicy>(new CBackgroundPolicy));
        loader.setReaders(readers());
        std::vector<TexturePtr> textures;
        if (const char* error = loadThroughWorkers(loader, driver.get(), zip.get(), textures)) {
            state.SkipWithError(error);
            break;
        }
    }
    stopWorkers();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
}
BENCHMARK(BM_LoadThroughWorkers)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
