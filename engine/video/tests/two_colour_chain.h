// A KTX mip chain whose levels tell apart which level a draw sampled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kqtools/image_fixtures.h"

namespace vertix::video::test {

// A 16 x 16 RGBA chain: level 0 red, every smaller level green, so a draw
// tells the full texture from a stand-in made of the smallest levels.
inline kqtools::ImageBytes TwoColourChain() {
    kqtools::KtxTexture t;
    t.glFormat = 0x1908;  // RGBA
    t.glType = 0x1401;    // unsigned byte
    t.pixelWidth = 16;
    t.pixelHeight = 16;
    uint32_t levels = 0;
    for (uint32_t s = 16; s >= 1; s /= 2, ++levels) {
        kqtools::ImageBytes level(size_t(s) * s * 4);
        for (size_t i = 0; i < level.size(); i += 4) {
            level[i] = levels == 0 ? 255 : 0;
            level[i + 1] = levels == 0 ? 0 : 255;
            level[i + 2] = 0;
            level[i + 3] = 255;
        }
        t.levels.push_back({level});
    }
    t.numberOfMipmapLevels = levels;
    return kqtools::buildKtx(t);
}

}  // namespace vertix::video::test
