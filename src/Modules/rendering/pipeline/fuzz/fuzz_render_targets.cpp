// Render-target files from arbitrary bytes on the null driver: the first
// eight bytes choose the screen size (any int, huge and negative included),
// the rest is the file. Every attachment and target it describes is made,
// then a temporary target of the first attachment's description is borrowed
// and given back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render_target_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/null_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    int32_t screen[2] = {64, 64};
    if (size >= sizeof screen) {
        std::memcpy(screen, data, sizeof screen);
        data += sizeof screen;
        size -= sizeof screen;
    }
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        data, static_cast<int64_t>(size), "RenderTarget.xml", false));
    CRenderTargetManager::ResetLoadedFlagForTests();
    CRenderTargetManager manager(driver.get());
    manager.SetScreenSize(screen[0], screen[1]);
    manager.LoadRenderTargets(file.get());
    for (const auto& [name, attachment] : manager.Attachments()) {
        FixedString128 borrowed;
        manager.GetTemporaryRenderTarget(attachment.percentage, attachment.size[0],
                                         attachment.size[1], borrowed, attachment.kind,
                                         attachment.pixelFormat, 3, 0);
        manager.ReleaseTemporaryRenderTarget(borrowed);
        break;
    }
    for (const auto& [name, target] : manager.Targets()) {
        manager.GetTargetTexture(name, FixedString128("Color"));
        manager.GetTargetTexture(name, FixedString128("Depth"));
    }
    return 0;
}
