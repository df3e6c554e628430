// Loading a 20 MB scene file and building its scene, beside the physical
// limit of the same work: reading the file's bytes with pread and inflating
// its on-demand blocks with bare zlib. The file is written by our writers
// when the program starts: grids of noisy vertices (positions, normals,
// texture coordinates) whose blocks are stored zlib-compressed, one node per
// geometry. Before either is timed, the vertex and index blocks the engine
// reads from the file must equal, byte for byte, what pread and zlib make of
// the same places, and every geometry must become a mesh.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "kqtools/bdae_scene.h"
#include "temp_sandbox.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_geometry.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;

// Loads geometry `i`'s on-demand block (its mesh data) through `reader`;
// null when the file does not hold it. `block` is the record to unload with.
uint8_t* loadGeometry(const collada::CColladaDatabase& db, int32_t i, io::IReadFile* reader,
                      collada::SOnDemandBlock** block) {
    *block = reinterpret_cast<collada::SOnDemandBlock*>(
        db.resolve(db.getGeometry(i) + 20, sizeof(collada::SOnDemandBlock)));
    return *block != nullptr ? collada::loadOnDemandBlock(**block, reader, 0) : nullptr;
}

constexpr size_t kTargetSize = size_t{20} << 20;
// Vertices along each side of a geometry's grid.
constexpr uint32_t kGrid = 96;

kqtools::BdaeGeometry grid(uint32_t number, uint32_t& state) {
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    kqtools::BdaeGeometry geometry;
    geometry.name = "grid" + std::to_string(number);
    geometry.compressed = true;
    geometry.streams.resize(3);
    geometry.streams[0].semantic = 0;
    geometry.streams[0].components = 3;
    geometry.streams[1].semantic = 1;
    geometry.streams[1].components = 3;
    geometry.streams[2].semantic = 4;
    geometry.streams[2].components = 2;
    for (uint32_t y = 0; y < kGrid; ++y) {
        for (uint32_t x = 0; x < kGrid; ++x) {
            const float height = next();
            geometry.streams[0].values.insert(geometry.streams[0].values.end(),
                                              {float(x), height, float(y)});
            const float nx = next() - 0.5f;
            const float nz = next() - 0.5f;
            const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
            geometry.streams[1].values.insert(geometry.streams[1].values.end(),
                                              {nx / length, 1.0f / length, nz / length});
            geometry.streams[2].values.insert(geometry.streams[2].values.end(),
                                              {float(x) / kGrid, float(y) / kGrid});
        }
    }
    kqtools::BdaePrimitiveGroup group;
    for (uint32_t y = 0; y + 1 < kGrid; ++y) {
        for (uint32_t x = 0; x + 1 < kGrid; ++x) {
            const uint32_t i = y * kGrid + x;
            group.indices.insert(group.indices.end(),
                                 {i, i + 1, i + kGrid, i + 1, i + kGrid + 1, i + kGrid});
        }
    }
    geometry.groups.push_back(std::move(group));
    return geometry;
}

std::vector<uint8_t> sceneFile(uint32_t geometries) {
    kqtools::BdaeScene scene;
    scene.visualScenes.emplace_back();
    scene.visualScenes[0].id = scene.visualScenes[0].name = "grids";
    uint32_t state = 12345;
    for (uint32_t i = 0; i < geometries; ++i) {
        scene.geometries.push_back(grid(i, state));
        kqtools::BdaeNode node;
        node.id = node.name = "node" + std::to_string(i);
        node.position = {float(i % 16) * kGrid, 0.0f, float(i / 16) * kGrid};
        kqtools::BdaeInstance instance;
        instance.target = scene.geometries.back().name;
        node.instances.push_back(std::move(instance));
        scene.visualScenes[0].nodes.push_back(std::move(node));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kqtools::writeBdaeScene(scene, {}, bytes, &error)) {
        std::fprintf(stderr, "scene_file_bench: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

// Where a block lies in the file and how large it is packed and unpacked;
// `payload` for vertex and index blocks, whose bytes are stored as they are
// used (a mesh block's addresses are relocated when it is loaded).
struct BlockPlace {
    uint32_t offset;
    uint32_t packed;
    uint32_t unpacked;
    bool payload;
};

// The 20 MB file, in the program's temporary folder, and the places of its
// blocks, found once with the engine's reader.
struct SceneFile {
    SceneFile() {
        (void)kqf::Thread::IsMainThread();
        dir = platform::testing::MakeTempFolder("vertix_scene_file_bench");
        // One geometry's share of the file, then as many as make 20 MB.
        const size_t one = sceneFile(2).size() - sceneFile(1).size();
        geometries = (kTargetSize + one - 1) / one;
        const std::vector<uint8_t> bytes = sceneFile(static_cast<uint32_t>(geometries));
        size = bytes.size();
        path = dir + "/grids.bdae";
        kqtools::writeBytes(path, bytes.data(), bytes.size());
        findBlocks(bytes);
    }
    ~SceneFile() {
        std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }

    void findBlocks(const std::vector<uint8_t>& bytes) {
        Ref<io::IReadFile> file =
            io::createMemoryReadFile(bytes.data(), int64_t(bytes.size()), "grids.bdae", false);
        Ref<collada::CBinaryResourceFile> resource(
            new collada::CBinaryResourceFile("grids.bdae", file.get()));
        const collada::CColladaDatabase db = collada::CColladaDatabase::view(resource.get());
        Ref<io::IReadFile> reader = resource->openOnDemandReader(file.get());
        const auto note = [this](const collada::SOnDemandBlock& block, bool payload) {
            blocks.push_back({block.fileOffset, block.packedSize, block.unpackedSize, payload});
        };
        for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
            collada::SOnDemandBlock* block = nullptr;
            uint8_t* data = loadGeometry(db, i, reader.get(), &block);
            if (data == nullptr) {
                std::fprintf(stderr, "scene_file_bench: geometry %d does not read back\n", i);
                std::abort();
            }
            note(*block, false);
            const auto* mesh = reinterpret_cast<const collada::SMeshData*>(data);
            note(mesh->vertexData, true);
            const auto* groups = reinterpret_cast<const collada::SPrimitiveGroup*>(
                reinterpret_cast<const uint8_t*>(&mesh->groups) + mesh->groups);
            for (uint32_t g = 0; g < mesh->groupCount; ++g) {
                note(groups[g].indexData, true);
            }
            collada::unloadOnDemandBlock(*block);
        }
    }

    std::string dir;
    std::string path;
    size_t size = 0;
    size_t geometries = 0;
    std::vector<BlockPlace> blocks;
};

// Engine warnings and errors go to stderr: a refused file or mesh says why.
class CStderrLogger : public ILogger {
public:
    int32_t getLogLevel() const override { return ELL_WARNING; }
    void setLogLevel(int32_t) override {}
    void log(const char* text, int32_t level) override { print(text, level); }
    void log(const char* text, const char*, int32_t level) override { print(text, level); }
    void log(const wchar_t*, int32_t) override {}
    void log(const wchar_t*, const wchar_t*, int32_t) override {}
    void logf(int32_t level, const char* format, va_list args) override {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        print(line, level);
    }

private:
    static void print(const char* text, int32_t level) {
        if (level >= ELL_WARNING) {
            std::fprintf(stderr, "scene_file_bench: %s\n", text);
        }
    }
};

// The benchmark's file lies outside any sandbox: it is opened as it is named.
class CPlainFileSystem : public io::CFileSystem {
public:
    CPlainFileSystem() : io::CFileSystem(nullptr) {}
    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        return io::createReadFile(name);
    }
};

SceneFile& sceneFile() {
    static SceneFile file;
    return file;
}

size_t countMeshes(scene::ISceneNode* node) {
    size_t count = node->getType() == collada::kTypeColladaMesh ? 1 : 0;
    for (scene::ISceneNode* child : node->getChildren()) {
        count += countMeshes(child);
    }
    return count;
}

// Ours: the resource-file manager loads and prepares the file (reading every
// mesh's blocks ahead), and scene construction builds a node and a mesh per
// geometry on the null driver.
const char* checked();

void BM_SceneFileLoadAndConstruct(benchmark::State& state) {
    if (const char* error = checked()) {
        state.SkipWithError(error);
        return;
    }
    SceneFile& file = sceneFile();
    Ref<io::CFileSystem> fileSystem(new CPlainFileSystem());
    Ref<collada::CBinaryResourceFileManager> manager(
        new collada::CBinaryResourceFileManager(nullptr));
    manager->setFileSystem(fileSystem.get());
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    Ref<CStderrLogger> logger(new CStderrLogger);
    ILogger* const previousLogger = getLogger();
    setLogger(logger.get());
    size_t meshes = 0;
    for (auto _ : state) {
        {
            collada::CColladaDatabase db =
                collada::CColladaDatabase::openWithFlags(file.path.c_str(), collada::kLoadDefault);
            Ref<collada::CRootSceneNode> root = collada::constructScene(db, driver.get(), 0);
            if (!root) {
                state.SkipWithError("the scene was not built");
                break;
            }
            meshes = countMeshes(root.get());
            benchmark::DoNotOptimize(root.get());
        }
        manager->unload(file.path.c_str(), true);
    }
    // Without its meshes the run would time an empty scene.
    if (meshes != sceneFile().geometries) {
        state.SkipWithError("not every geometry became a mesh");
    }
    state.counters["meshes"] = double(meshes);
    setLogger(previousLogger);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_SceneFileLoadAndConstruct)->Unit(benchmark::kMillisecond);

// The limit: the file's bytes read with pread into `bytes`, every block
// inflated with zlib into `unpacked` and handed to `use`; false when the file
// or a block does not read.
template <class Use>
bool preadAndInflate(const SceneFile& file, std::vector<uint8_t>& bytes,
                     std::vector<uint8_t>& unpacked, Use&& use) {
    const int fd = ::open(file.path.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    if (done != bytes.size()) {
        return false;
    }
    for (const BlockPlace& block : file.blocks) {
        unpacked.resize(block.unpacked);
        if (block.packed == 0) {
            std::memcpy(unpacked.data(), bytes.data() + block.offset, block.unpacked);
        } else {
            uLongf length = block.unpacked;
            if (::uncompress(unpacked.data(), &length, bytes.data() + block.offset, block.packed) !=
                    Z_OK ||
                length != block.unpacked) {
                return false;
            }
        }
        use(block, unpacked);
    }
    return true;
}

// The engine's reader over the file, as the manager opens it, must load every
// geometry's vertex and index blocks to the bytes pread and zlib give, and
// scene construction must make a mesh of every geometry. Null when so.
const char* readTheSame(SceneFile& file) {
    std::vector<std::vector<uint8_t>> expected;
    std::vector<uint8_t> bytes(file.size);
    std::vector<uint8_t> unpacked;
    if (!preadAndInflate(file, bytes, unpacked,
                         [&expected](const BlockPlace& block, const std::vector<uint8_t>& data) {
                             if (block.payload) {
                                 expected.push_back(data);
                             }
                         })) {
        return "pread and zlib do not read the file";
    }
    Ref<io::IReadFile> read = io::createReadFile(file.path.c_str());
    if (!read) {
        return "the engine does not open the file";
    }
    Ref<collada::CBinaryResourceFile> resource(
        new collada::CBinaryResourceFile("grids.bdae", read.get()));
    const collada::CColladaDatabase db = collada::CColladaDatabase::view(resource.get());
    Ref<io::IReadFile> reader = resource->openOnDemandReader(read.get());
    size_t next = 0;
    const auto same = [&](collada::SOnDemandBlock& block) {
        const uint8_t* data = collada::loadOnDemandBlock(block, reader.get(), 0);
        const bool equal = data != nullptr && next < expected.size() &&
                           expected[next].size() == block.unpackedSize &&
                           std::memcmp(expected[next].data(), data, expected[next].size()) == 0;
        ++next;
        collada::unloadOnDemandBlock(block);
        return equal;
    };
    if (size_t(db.getGeometryCount()) != file.geometries) {
        return "the engine reads a different number of geometries";
    }
    for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
        collada::SOnDemandBlock* block = nullptr;
        uint8_t* data = loadGeometry(db, i, reader.get(), &block);
        if (data == nullptr) {
            return "the engine does not read a geometry";
        }
        auto* mesh = reinterpret_cast<collada::SMeshData*>(data);
        bool equal = same(mesh->vertexData);
        auto* groups = reinterpret_cast<collada::SPrimitiveGroup*>(
            reinterpret_cast<uint8_t*>(&mesh->groups) + mesh->groups);
        for (uint32_t g = 0; g < mesh->groupCount; ++g) {
            equal = same(groups[g].indexData) && equal;
        }
        collada::unloadOnDemandBlock(*block);
        if (!equal) {
            return "the engine and pread with zlib read different vertex or index blocks";
        }
    }
    return next == expected.size() ? nullptr : "the engine reads a different number of blocks";
}

const char* checked() {
    static const char* const result = readTheSame(sceneFile());
    return result;
}

void BM_PreadAndInflateBlocks(benchmark::State& state) {
    if (const char* error = checked()) {
        state.SkipWithError(error);
        return;
    }
    SceneFile& file = sceneFile();
    std::vector<uint8_t> bytes(file.size);
    std::vector<uint8_t> unpacked;
    for (auto _ : state) {
        if (!preadAndInflate(file, bytes, unpacked,
                             [](const BlockPlace&, const std::vector<uint8_t>&) {})) {
            state.SkipWithError("a block did not inflate");
            break;
        }
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_PreadAndInflateBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
