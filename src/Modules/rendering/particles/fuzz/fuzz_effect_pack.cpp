// The effect pack reader from arbitrary bytes: the input is served as
// "effects.bin" and loaded by the effect library on the null driver, at
// detail level 0, 1 or 2 chosen by the input's length. Every effect that
// loads is then copied once, as the game copies a template it plays.
// Seeds come from the pack writer, at every version it writes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "particle_effect_library.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/null_driver.h"

namespace {

class CInputFile : public vertix::io::CFileSystem {
public:
    CInputFile() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        if (name == nullptr || std::strcmp(name, "effects.bin") != 0) {
            return {};
        }
        // A copy the file owns, one byte more so that an empty input has a
        // block of its own.
        auto* copy = new uint8_t[size + 1];
        if (size != 0) {
            std::memcpy(copy, data, size);
        }
        return vertix::io::createMemoryReadFile(copy, static_cast<int64_t>(size), name, true);
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    static vertix::Ref<CInputFile> files(new CInputFile());
    static vertix::Ref<vertix::scene::CSceneManager> scene(new vertix::scene::CSceneManager(
        driver.get(), files.get(), new vertix::scene::CSceneGraphTraversalBasedCuller<>()));
    files->data = data;
    files->size = size;
    {
        CParticleEffectLibrary library;
        library.SetSceneManager(scene.get());
        if (library.LoadPack("effects.bin", nullptr, true, static_cast<int32_t>(size % 3)) == 0) {
            for (const std::string& name : CEffectPackFile::GetInstance()->GetNames()) {
                library.CreateEffect(name);
            }
        }
    }
    delete CEffectPackFile::GetInstance();
    return 0;
}
