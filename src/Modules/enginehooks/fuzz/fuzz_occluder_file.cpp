// Reads a level's occluder file from arbitrary bytes and, when it loads,
// updates the occluders for a fixed camera and asks whether a box is hidden.
#include <cstddef>
#include <cstdint>

#include "dynamic_occluder.h"
#include "vertix/io/read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.docc", false);
    CDynamicOcclusionManager manager(4);
    if (!manager.Load(file.get())) {
        return 0;
    }
    SOcclusionContext context;
    context.viewProjection[11] = -1.0f;
    context.viewProjection[15] = 5.0f;
    context.cameraPosition = {0.5f, 0.5f, 5.0f};
    const float r = 1000.0f;
    const vertix::core::vector3df axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float c = axes[i].dotProduct(context.cameraPosition);
        context.frustumPlanes[2 * i] = {axes[i], -(c + r)};
        context.frustumPlanes[2 * i + 1] = {axes[i] * -1.0f, c - r};
    }
    context.frustumBox = vertix::core::aabbox3df(vertix::core::vector3df(-r, -r, -r),
                                                 vertix::core::vector3df(r, r, r));
    manager.Update(context);
    volatile bool hidden = manager.IsBoxHidden(vertix::core::aabbox3df(
        vertix::core::vector3df(0.4f, 0.4f, -3.0f), vertix::core::vector3df(0.6f, 0.6f, -2.0f)));
    (void)hidden;
    return 0;
}
