// Feeds "CameraAnimList.xml" any bytes: the list is parsed, every element
// asks for its scene file (none exists, so none is built), anchors of any
// text are read, and a key taken from the input is played.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "camera_settings.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_manager.h"

namespace {

class CListOnlyFileSystem : public vertix::io::CFileSystem {
public:
    CListOnlyFileSystem(const uint8_t* data, size_t size)
        : vertix::io::CFileSystem(nullptr), mData(data), mSize(size) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        if (name == nullptr || std::strcmp(name, "CameraAnimList.xml") != 0) {
            return {};
        }
        auto* copy = new uint8_t[mSize > 0 ? mSize : 1];
        if (mSize > 0) {
            std::memcpy(copy, mData, mSize);
        }
        return vertix::io::createMemoryReadFile(copy, static_cast<int64_t>(mSize), name, true);
    }

private:
    const uint8_t* mData;
    size_t mSize;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<CListOnlyFileSystem> files(new CListOnlyFileSystem(data, size));
    vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
    CCameraSettings cameras(scene.get(), files.get());
    // No scene file exists: nothing may have been listed.
    if (!cameras.AnimationEntries().empty() || !cameras.AnimationKeys().empty()) {
        __builtin_trap();
    }
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    cameras.PlayAnimation(text, nullptr, 0.2f);
    cameras.OnAnimationEvent(text);
    if (!cameras.AnimationPlays().empty()) {
        __builtin_trap();
    }
    (void)ParseCameraAnimAnchor(text.c_str());
    return 0;
}
