// Material texts ("file#effect, technique") from arbitrary bytes: split as
// the factory splits them, then built by the factory on the null driver with
// no scene files at all, so every file it names is missing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game_collada_factory.h"
#include "vertix/video/null_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    // One factory per input: it pushes and pops its creation contexts.
    CGameColladaFactory factory(nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SMaterialText parts = SplitMaterialText(text);
    if (parts.file.size() > text.size() || parts.effect.size() > text.size()) {
        __builtin_trap();
    }
    factory.createMaterial(driver.get(), text, nullptr);
    return 0;
}
