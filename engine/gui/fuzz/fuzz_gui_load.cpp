// Fuzzes GUI files: the bytes loaded by loadGUI from a memory file into an
// environment (every element type through the default factory, the skin
// block, the attribute entries with their counts), then the tree saved and
// drawn once on the null driver.
//
// Mutating digits one by one seldom reaches the ends of int32, where the
// geometry, skin sizes and paddings overflowed: "#" and a digit in the input
// stand for one of ten boundary numbers. The environment (its built-in font
// and skin) is made once; every input starts from an empty tree and a new
// default skin, given when the previous input ends: a file's skin block
// then dies with its input, and each input frees what it made. (Made at the
// start, the skin a file had changed lived on into the next input, and
// libFuzzer ran every third input twice to look for the leak.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture_manager.h"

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

// "#d" replaced by the d-th boundary number. The bytes between the marks
// are copied whole: copied one by one they took a fifth of each input's time.
std::string withBoundaryNumbers(const uint8_t* data, size_t size) {
    static const char* const kNumbers[10] = {
        "2147483647", "-2147483648", "2147483520", "1073741824", "-1073741825",
        "1000000000", "65536",       "nan",        "1e30",       "-0.5"};
    const char* at = reinterpret_cast<const char*>(data);
    const char* const end = at + size;
    std::string text;
    text.reserve(size);
    while (at < end) {
        const char* mark = static_cast<const char*>(std::memchr(at, '#', size_t(end - at)));
        if (mark == nullptr) {
            text.append(at, end);
            break;
        }
        text.append(at, mark);
        if (mark + 1 < end && mark[1] >= '0' && mark[1] <= '9') {
            text += kNumbers[mark[1] - '0'];
            at = mark + 2;
        } else {
            text += '#';
            at = mark + 1;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 320, 240));
    static Ref<CGUIEnvironment> env = [] {
        Ref<CGUIEnvironment> made(new CGUIEnvironment(nullptr, driver.get(), nullptr));
        made->setSkin(made->createSkin(EGST_WINDOWS_METALLIC).get());
        return made;
    }();
    // The colour dialog's ring, drawn pixel by pixel into a texture that the
    // texture manager lets go of with the last dialog, is made once and kept:
    // every input's dialogs find it, as a screen's second dialog does. (Each
    // input drew it again, a tenth of the time of a file with a dialog.)
    static const boost::intrusive_ptr<video::ITexture> ring = [] {
        env->addColorSelectDialog();
        video::CTextureManager* textures = driver->getTextureManager();
        return textures != nullptr ? textures->findTextureByName("#colorring")
                                   : boost::intrusive_ptr<video::ITexture>();
    }();
    env->clear();  // the ring's dialog, before the first input
    const std::string text = withBoundaryNumbers(data, size);
    Ref<io::IReadFile> file(new io::CMemoryReadFile(text.data(), static_cast<int64_t>(text.size()),
                                                    "fuzz.gui.xml", false));
    if (env->loadGUI(file.get())) {
        Ref<CDiscardWriteFile> out(new CDiscardWriteFile);
        env->saveGUI(out.get());
        env->drawAll();
    }
    env->clear();
    env->setSkin(env->createSkin(EGST_WINDOWS_METALLIC).get());
    return 0;
}
