// Feeds the world's level-object-file reader the input as "fuzz.lvc", read
// against a fixed class library, with every placed object made and then
// destroyed again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "class_library.h"
#include "game_object.h"
#include "kqtools/objlib_source.h"
#include "level_objects_fuzz_library.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "world.h"

namespace {

// The one input file, over the fuzzer's own bytes.
class CFuzzLevelFile : public vertix::io::CFileSystem {
public:
    CFuzzLevelFile() : vertix::io::CFileSystem(nullptr) {}
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Any name but "fuzz.lvc", null included, gets an empty Ref, so every other file the world
    // asks for counts as absent.
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        if (name == nullptr || std::string(name) != "fuzz.lvc") {
            return {};
        }
        return vertix::io::createMemoryReadFile(data, int64_t(size), name, false);
    }
};

// Turns the library text into the binary form that ReadClassLibrary takes from a stream.
std::vector<uint8_t> LibraryBytes() {
    kqtools::ObjlibSource source;
    std::string error;
    kqtools::ParseObjlibSource(level_objects_fuzz::kLibrary, source, error);
    return kqtools::WriteClassLibrary(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call only; the text is constant, so later inputs reuse the bytes.
    static const std::vector<uint8_t> library = LibraryBytes();
    vertix::Ref<CFuzzLevelFile> files(new CFuzzLevelFile());
    files->data = data;
    files->size = size;
    MemStream::SetFileSystem(files.get());
    {
        // Locals die in reverse order: the world goes first, then the object manager, then the
        // settings.
        CSettingsManager settings;
        CGameObjectManager objects;
        // Every type id becomes a plain CGameObject, so 70050 and 70051 need no classes of their
        // own.
        objects.SetFactory([](int32_t typeId) { return std::make_unique<CGameObject>(typeId); });
        // The stream wants a mutable pointer, but these bytes are shared by all calls and must
        // stay unchanged.
        MemStream stream(const_cast<uint8_t*>(library.data()), library.size(), false);
        ReadClassLibrary(stream, objects.Library());
        CWorld world("fuzz");
        world.CreateLevel("fuzz", "Quest_A", 1);
        world.LoadQuestRecords("fuzz");
    }
    // The file system setting is static, so it is cleared once the block's objects are gone and
    // while files still holds this input's reader.
    MemStream::SetFileSystem(nullptr);
    return 0;
}
