// "LightManager" files from arbitrary bytes, on the null driver: the file is
// read, the clock is set to times the input picks (midnight and the last
// second of the day among them) and every update, the sun's screen position
// and the sky box's moves run on what was read. The tail of the input also
// sizes two images blended into the look-up table, from empty up to twice
// the table's width and height, so the blend's bounds are exercised on both
// sides. (Up to eight times, most of an input's time went to clearing the
// two images.)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "light_manager.h"
#include "material_params_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/image.h"
#include "vertix/video/null_driver.h"

namespace {

uint32_t Pick(const uint8_t* data, size_t size, size_t at, uint32_t range) {
    if (size == 0 || range == 0) {
        return 0;
    }
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
        value = value * 251u + data[(at + k) % size];
    }
    return value % range;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    static vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(driver.get(), nullptr, nullptr));
    CMaterialParamsManager materials;
    CLightManager lights(scene.get(), nullptr);
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        data, static_cast<int64_t>(size), "LightManager.xml", false));
    lights.LoadLightSettings(file.get());
    lights.LoadSkyBox();
    lights.AdoptSunLight();
    const int32_t times[] = {18 * 3600, 0, 86399, static_cast<int32_t>(Pick(data, size, 0, 86400))};
    float u = 0.0f;
    float v = 0.0f;
    for (int32_t now : times) {
        lights.SetTimeOfDay(now / 3600, now / 60 % 60, now % 60);
        lights.Update(16);
        lights.ComputeSunScreenPosition(u, v);
        lights.SetSkyBoxPosition({u, v, 0.0f});
    }
    if (CDayTimeLut* lut = CDayTimeLut::GetInstance()) {
        const uint32_t w = Pick(data, size, 4, CDayTimeLut::kWidth * 2 + 1);
        const uint32_t h = Pick(data, size, 8, CDayTimeLut::kHeight * 2 + 1);
        vertix::Ref<vertix::video::CImage> a(new vertix::video::CImage(
            vertix::video::EPF_R8G8B8A8, vertix::core::dimension2d<uint32_t>(w, h)));
        vertix::Ref<vertix::video::CImage> b(new vertix::video::CImage(
            vertix::video::EPF_R8G8B8, vertix::core::dimension2d<uint32_t>(h, w)));
        lut->Blend(a.get(), b.get(), static_cast<float>(Pick(data, size, 12, 5)) * 0.5f - 0.5f);
    }
    return 0;
}
