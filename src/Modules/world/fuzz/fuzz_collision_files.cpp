// Feeds the static-collision loader a collision description and an area
// material file split from the input at its first zero byte, over a fixed
// valid area physics file, and runs the loader to its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kqtools/collision_writer.h"
#include "mem_stream.h"
#include "settings_manager.h"
#include "static_collision.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "world.h"

namespace {

// The three files of one call, by name.
class CFuzzCollisionFiles : public vertix::io::CFileSystem {
public:
    CFuzzCollisionFiles() : vertix::io::CFileSystem(nullptr) {}
    std::map<std::string, std::vector<uint8_t>> files;

    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        auto found = files.find(name != nullptr ? name : "");
        if (found == files.end()) {
            return {};
        }
        return vertix::io::createMemoryReadFile(found->second.data(), int64_t(found->second.size()),
                                                name, false);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> area = [] {
        std::vector<uint8_t> bytes;
        std::string error;
        kqtools::CollisionSubPart part;
        part.vertices = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
        part.indices = {0, 1, 2, 1, 3, 2};
        kqtools::WriteAreaPhysicsFile({part, part}, bytes, error);
        return bytes;
    }();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first = split != nullptr ? size_t(split - data) : size;
    const size_t second = split != nullptr ? size - first - 1 : 0;
    vertix::Ref<CFuzzCollisionFiles> files(new CFuzzCollisionFiles());
    files->files["fuzz_Collision.xml"] = std::vector<uint8_t>(data, data + first);
    files->files["area.bullet"] = area;
    files->files["area.xml"] = split != nullptr
                                   ? std::vector<uint8_t>(split + 1, split + 1 + second)
                                   : std::vector<uint8_t>();
    MemStream::SetFileSystem(files.get());
    {
        CSettingsManager settings;
        CWorld world;
        CStaticCollision collision(world);
        // A description naming many areas loads them all; the loop ends with
        // the loader's own end or its errors.
        for (int call = 0; call < 64; ++call) {
            if (collision.LoadCollision("fuzz", 1000) != 0) {
                break;
            }
        }
        collision.LoadCollideArea("area.bullet", "area.xml", collision.GetMinBound(),
                                  collision.GetMaxBound(), collision.GetMinFloor(),
                                  collision.GetMaxCeil());
    }
    MemStream::SetFileSystem(nullptr);
    return 0;
}
