// Shared by the loading-road and container tests: a driver whose textures
// count their uploads instead of talking to a GPU, and small image files made
// here (KTX chains through the fixture writer, TGA written by hand).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/stub_driver.h"
#include "kqtools/image_fixtures.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/texture.h"

namespace vertix::video::loadtest {

using Bytes = std::vector<uint8_t>;

// A texture whose "upload" marks it bound, clears its dirty data and counts.
class CCountingTexture : public ITexture {
public:
    CCountingTexture(const char* name, IVideoDriver* driver, const STextureDescription& d)
        : ITexture(name, driver, d, d.pixelFormat, d.layout) {}

    std::atomic<int> uploads{0};
    std::atomic<bool> uploadedOffMain{false};

protected:
    bool bindImpl(uint32_t flags, uint32_t) override {
        SState& s = getState();
        s.stateFlags |= ETXS_BOUND;
        s.dirtyFlags &= ~(ETD_DATA | ETD_SAMPLER);
        if ((flags & ETBF_DROP_CLIENT_DATA) != 0) {
            setData(nullptr, true, isLevel0Only());
        }
        uploads.fetch_add(1);
        if (std::this_thread::get_id() != mainThread) {
            uploadedOffMain = true;
        }
        return true;
    }
    bool unbindImpl(uint32_t, uint32_t) override {
        getState().stateFlags &= ~ETXS_BOUND;
        return true;
    }

public:
    static inline std::thread::id mainThread;
};

class CCountingDriver : public test::CStubDriver {
public:
    CCountingDriver() {
        for (uint32_t f : {EDF_TEXTURE_2D, EDF_TEXTURE_CUBE_MAP, EDF_TEXTURE_NON_SQUARE,
                           EDF_TEXTURE_NPOT_LIMITED, EDF_TEXTURE_NPOT, EDF_GENERATE_MIPMAP}) {
            features.set(f, true);
        }
    }
    boost::intrusive_ptr<ITexture> createTextureImpl(const char* name,
                                                     const STextureDescription& d) override {
        created.fetch_add(1);
        return boost::intrusive_ptr<ITexture>(new CCountingTexture(name, this, d));
    }
    std::atomic<int> created{0};
};

inline uint8_t pixelByte(uint32_t level, uint32_t i) {
    return static_cast<uint8_t>(level * 61 + i * 7 + 3);
}

// A square RGBA8 KTX of `size` (a power of two) with its whole chain; every
// level filled with pixelByte(level, i).
inline Bytes ktxChain(uint32_t size) {
    kqtools::KtxTexture t;
    t.glFormat = 0x1908;  // RGBA
    t.glType = 0x1401;    // unsigned byte
    t.pixelWidth = size;
    t.pixelHeight = size;
    uint32_t levels = 0;
    for (uint32_t s = size; s >= 1; s /= 2) {
        Bytes level(size_t(s) * s * 4);
        for (uint32_t i = 0; i < level.size(); ++i) {
            level[i] = pixelByte(levels, i);
        }
        t.levels.push_back({level});
        ++levels;
    }
    t.numberOfMipmapLevels = levels;
    return kqtools::buildKtx(t);
}

// An uncompressed 32-bit true-colour TGA, bottom-up, with pixelByte(0, i).
inline Bytes tgaImage(uint32_t w, uint32_t h) {
    Bytes out(18, 0);
    out[2] = 2;  // true colour
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = 32;
    out[17] = 8;  // 8 alpha bits
    for (uint32_t i = 0; i < w * h * 4; ++i) {
        out.push_back(pixelByte(0, i));
    }
    return out;
}

inline Ref<io::IReadFile> memoryFile(const Bytes& bytes, const char* name) {
    auto* copy = new uint8_t[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), name, true);
}

inline std::vector<Ref<IImageReader>> allReaders() {
    return {Ref<IImageReader>(createImageReaderPVR()), Ref<IImageReader>(createImageReaderDDS()),
            Ref<IImageReader>(createImageReaderKTX()), Ref<IImageReader>(createImageReaderBMP()),
            Ref<IImageReader>(createImageReaderJPG()), Ref<IImageReader>(createImageReaderTGA()),
            Ref<IImageReader>(createImageReaderPNG())};
}

}  // namespace vertix::video::loadtest
