// Feeds arbitrary bytes to the resource-file manager as an open file and
// builds the file's scene (without a video driver): node records, instance
// entries, lights, cameras, node references and the root's finishing steps
// all read what the bytes say. The only other file there is
// "selectors.bdae", a level-of-detail selector "lod" made by our writer, so
// that level-of-detail trees naming it are built; the input's last byte is
// the level mask the factory answers (bit 7 and above: all levels), so that
// reduced trees and selectors are built too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/read_file.h"

namespace {

using namespace vertix;
using namespace vertix::collada;

constexpr char kSelectorFile[] = "selectors.bdae";

const std::vector<uint8_t>& selectorFile() {
    static const std::vector<uint8_t> bytes = [] {
        kqtools::BdaeSceneWriter writer;
        kqtools::writeLodSelectors(writer, {{"lod", 0, {3.0f, 6.0f}, {1.0f, 1.0f}}});
        std::vector<uint8_t> out;
        writer.build(out);
        return out;
    }();
    return bytes;
}

// Finds the selector file and nothing else.
class CSelectorFileOnly : public io::CFileSystem {
public:
    CSelectorFileOnly() : io::CFileSystem(nullptr) {}
    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        if (name == nullptr || std::strcmp(name, kSelectorFile) != 0) {
            return {};
        }
        const std::vector<uint8_t>& bytes = selectorFile();
        auto* copy = new uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), kSelectorFile,
                                        true);
    }
};

class CFuzzMaskFactory : public CColladaFactory {
public:
    uint64_t getLevelOfDetailMask(CColladaDatabase&, const uint8_t*, const uint8_t*) override {
        return mask;
    }
    uint64_t getLevelOfDetailMaskOfKind14(CColladaDatabase&, const uint8_t*,
                                          const uint8_t*) override {
        return mask;
    }
    uint64_t mask = kAllLevelsOfDetail;
};

CBinaryResourceFileManager& fuzzManager() {
    static Ref<CSelectorFileOnly> files(new CSelectorFileOnly());
    static Ref<CBinaryResourceFileManager> manager = [] {
        Ref<CBinaryResourceFileManager> made(new CBinaryResourceFileManager(nullptr));
        made->setFileSystem(files.get());
        return made;
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useHeapImages();
    // Shared controllers are registered under interned names.
    core::SConstString::TPool::initHeap();
    fuzzManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzMaskFactory factory;
    factory.mask = size == 0 || data[size - 1] >= 0x80
                       ? kAllLevelsOfDetail
                       : uint64_t(data[size - 1] & 0x3Fu) | (uint64_t(data[size - 1] >> 6) << 32);
    CBinaryResourceFileManager& manager = fuzzManager();
    Ref<io::IReadFile> file = fuzzing::openInput(data, size);
    {
        Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), 0);
        if (loaded) {
            CColladaDatabase db(loaded.get());
            db.setFactory(&factory);
            loaded.reset();
            Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
            if (root) {
                root->removeAllNow();
            }
        }
    }
    manager.unload("fuzz.bdae", true);
    clearNodeLinks();
    return 0;
}
