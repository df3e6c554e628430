// Fuzzes GUI files: the bytes loaded by loadGUI from a memory file into an
// environment (every element type through the default factory, the skin
// block, the attribute entries with their counts), then the tree saved and
// drawn once on the null driver.
#include <cstddef>
#include <cstdint>

#include "vertix/gui/gui_environment.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/video/null_driver.h"

namespace {

// A write file that keeps nothing.
class CDiscardWriteFile : public vertix::io::IWriteFile {
public:
    int32_t write(const void*, uint32_t size) override {
        written_ += size;
        return static_cast<int32_t>(size);
    }
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return written_; }
    const char* getFileName() const override { return "fuzz.gui.xml"; }
    const char* getFullPath() const override { return "fuzz.gui.xml"; }
    void close() override {}

private:
    int64_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 320, 240));
    Ref<CGUIEnvironment> env(new CGUIEnvironment(nullptr, driver.get(), nullptr));
    Ref<io::IReadFile> file(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.gui.xml", false));
    if (env->loadGUI(file.get())) {
        Ref<CDiscardWriteFile> out(new CDiscardWriteFile);
        env->saveGUI(out.get());
        env->drawAll();
    }
    return 0;
}
