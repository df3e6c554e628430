// Shared by the tests of the BMP, JPEG, PNG and TGA readers: the pictures the
// tests draw, and the files an independent writer (Pillow, ImageMagick) makes
// of them at test time in a temporary folder under the build folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "temp_sandbox.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/video/image.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/texture.h"

namespace vertix::video::imgtest {

// A 24-bit row is 13 * 3 = 39 bytes, which BMP pads to 40; an 8-bit row of 13 bytes grows to 16. A
// width divisible by four would leave both without padding.
inline constexpr uint32_t kW = 13;  // odd, so that BMP rows carry padding
inline constexpr uint32_t kH = 7;
// 22000 * 3 = 66,000 is just above 65,535, so a row length kept in 16 bits would come out as 464.
// The width must stay above 21,845 for this to hold.
inline constexpr uint32_t kWideW = 22000;  // an RGB row of 66,000 bytes
inline constexpr uint32_t kWideH = 2;

// writeRaw stores the channels in this order, which is the order the script reads back as mode
// RGBA.
struct SRgba {
    uint8_t r, g, b, a;
};

// The casts keep the low eight bits, so the channels wrap: at (12, 6) red is 444 + 66 = 510,
// stored as 254. Different factors per channel make swapped channels, rows or columns show up as
// mismatches.
inline SRgba drawRgba(uint32_t x, uint32_t y) {
    return {uint8_t(x * 37 + y * 11), uint8_t(x * 13 + y * 29), uint8_t(x * 7 + y * 53 + 50),
            uint8_t(x * 19 + y * 23 + 5)};
}
inline uint8_t drawGrey(uint32_t x, uint32_t y) {
    return uint8_t(x * 17 + y * 31);
}
// Palette pictures: an index per pixel and a colour per index.
inline uint32_t drawIndex(uint32_t x, uint32_t y, uint32_t colours) {
    // The largest sum is 12 * 5 + 6 * 3 = 78, so with 200 colours nothing wraps, while with 16 the
    // same pixel gets index 14.
    return (x * 5 + y * 3) % colours;
}
// Valid for all 256 indices, again wrapping at eight bits: index 15 gives (105, 195, 179), the
// blue being 435 - 256.
inline SRgba paletteColour(uint32_t i) {
    return {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), 255};
}
// Colours that 5-6-5 fields hold whatever rounding a writer uses (full or
// empty channels), and that 4-4-4-4 fields hold exactly.
inline SRgba draw565(uint32_t x, uint32_t y) {
    return {uint8_t((x & 1) ? 255 : 0), uint8_t((y & 1) ? 255 : 0),
            uint8_t((x + y) % 3 == 0 ? 255 : 0), 255};
}
inline SRgba draw4444(uint32_t x, uint32_t y) {
    // Each channel is a value from 0 to 15. Multiplying by 17 repeats the four bits in both halves
    // of the byte, so 10 becomes 170 (0xAA) and 15 becomes 255, and nothing is lost when a writer
    // cuts back to four bits.
    const uint32_t r = (x + y) & 15, g = (x * 3) & 15, b = (y * 5 + x) & 15, a = (x * 7 + y) & 15;
    return {uint8_t(r * 17), uint8_t(g * 17), uint8_t(b * 17), uint8_t(a * 17)};
}
// Colours hold still for 100 columns or more, which suits lossy JPEG. Red still wraps, from 252 to
// 5 at column 2900; green is 40 in row 0 and 160 in row 1.
inline SRgba drawWide(uint32_t x, uint32_t y) {
    return {uint8_t(x / 100 * 9), uint8_t(y * 120 + 40), uint8_t(200 - x / 200), 255};
}

// Makes every fixture once per test program. Python's Pillow writes PNG,
// JPEG, BMP and TGA files; ImageMagick the BMP kinds Pillow cannot write.
class CFixtureFolder {
public:
    // The first call builds the folder and runs the script; later calls reuse the result, even a
    // failed one, as nothing retries. The folder goes away when the program exits normally.
    static CFixtureFolder& get() {
        static CFixtureFolder folder;
        return folder;
    }
    ~CFixtureFolder() {
        std::error_code ignored;
        // An empty name means that no folder was made, so there is nothing to remove. The error
        // code overload keeps a failed removal from throwing out of the destructor.
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    // True only if the folder exists and the script ran to its end with exit code 0.
    bool ok() const { return ok_; }
    const std::string& dir() const { return dir_; }
    // A name that cannot be opened yields an empty vector, not an error.
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    // All raw inputs and the script have to be on disk before the command runs, since the script
    // opens them by name.
    CFixtureFolder() {
        dir_ = platform::testing::MakeTempFolder("image-readers");
        if (dir_.empty()) {
            return;
        }
        writeRaw("rgba.raw", kW, kH, drawRgba);
        writeRaw("c565.raw", kW, kH, draw565);
        writeRaw("c4444.raw", kW, kH, draw4444);
        writeRaw("wide.raw", kWideW, kWideH, drawWide);
        std::vector<uint8_t> grey, idx200, idx16, pal;
        for (uint32_t y = 0; y < kH; ++y) {
            for (uint32_t x = 0; x < kW; ++x) {
                grey.push_back(drawGrey(x, y));
                idx200.push_back(uint8_t(drawIndex(x, y, 200)));
                idx16.push_back(uint8_t(drawIndex(x, y, 16)));
            }
        }
        // 256 entries of three bytes make the 768 bytes of a full palette, although the pictures
        // use far fewer indices.
        for (uint32_t i = 0; i < 256; ++i) {
            const SRgba c = paletteColour(i);
            pal.insert(pal.end(), {c.r, c.g, c.b});
        }
        write("grey.raw", grey);
        write("idx200.raw", idx200);
        write("idx16.raw", idx16);
        write("pal.raw", pal);
        write("make.py", std::string(kScript));
        // The script uses bare file names, so the shell changes into the folder first. The four
        // sizes arrive in the order the script unpacks them: w, h, ww, wh.
        const std::string command = "cd '" + dir_ + "' && /usr/bin/python3 make.py " +
                                    std::to_string(kW) + " " + std::to_string(kH) + " " +
                                    std::to_string(kWideW) + " " + std::to_string(kWideH);
        // A failing ImageMagick call raises in Python because of check=True, so it too ends in a
        // non-zero status.
        ok_ = std::system(command.c_str()) == 0;
    }

    // Writes rows from the top, four bytes per pixel and no padding: 13 * 7 * 4 = 364 bytes for
    // the small pictures.
    template <class F>
    void writeRaw(const std::string& name, uint32_t w, uint32_t h, F draw) {
        std::vector<uint8_t> out;
        out.reserve(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const SRgba c = draw(x, y);
                out.insert(out.end(), {c.r, c.g, c.b, c.a});
            }
        }
        write(name, out);
    }
    template <class C>
    void write(const std::string& name, const C& data) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the script reads it. Binary mode keeps bytes that equal a newline
        // unchanged.
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }

    // The expected values in the tests repeat steps made here, so both sides must change together:
    // p4 reduces indices modulo 4, and grey16 puts 0x5A in the low byte and the grey in the high
    // byte. The palette and 5-6-5 pictures are saved as PNG first because ImageMagick takes them
    // as its input.
    static constexpr const char* kScript = R"PY(
import subprocess, sys
from PIL import Image
w, h, ww, wh = map(int, sys.argv[1:5])
def raw(name, mode, size, rawmode=None):
    return Image.frombytes(mode, size, open(name, 'rb').read(), 'raw', rawmode or mode)
rgba = raw('rgba.raw', 'RGBA', (w, h))
rgb = rgba.convert('RGB')
grey = raw('grey.raw', 'L', (w, h))
pal = open('pal.raw', 'rb').read()
def palette_image(name):
    im = raw(name, 'P', (w, h))
    im.putpalette(pal)
    return im
p200, p16 = palette_image('idx200.raw'), palette_image('idx16.raw')
c565 = raw('c565.raw', 'RGBA', (w, h)).convert('RGB')
c4444 = raw('c4444.raw', 'RGBA', (w, h))
wide = raw('wide.raw', 'RGBA', (ww, wh)).convert('RGB')
# PNG
rgb.save('rgb.png'); rgba.save('rgba.png'); grey.save('grey.png')
Image.merge('LA', (grey, rgba.getchannel('A'))).save('greya.png')
grey.save('grey_trns.png', transparency=grey.getpixel((0, 0)))
Image.frombytes('I;16', (w, h), bytes(b for v in grey.tobytes() for b in (0x5A, v))).save('grey16.png')
p4 = palette_image('idx16.raw').point(lambda i: i % 4)
p4.putpalette(pal)
p4.save('pal2.png', bits=2)
# JPEG
rgb.save('rgb.jpg', quality=100, subsampling=0); grey.save('grey.jpg', quality=100)
wide.save('wide.jpg', quality=100, subsampling=0)
# BMP through Pillow
grey.point(lambda v: 255 if v & 16 else 0).convert('1', dither=Image.NONE).save('one.bmp')
p200.save('p8.bmp'); grey.save('grey8.bmp'); rgb.save('rgb24.bmp'); rgba.save('rgba32.bmp')
# BMP through ImageMagick
p16.save('p16.png'); p200.save('p200.png'); c565.save('c565.png'); c4444.save('c4444.png')
def magick(*args):
    subprocess.run(['/usr/bin/convert'] + list(args), check=True)
magick('p16.png', '-compress', 'None', '-colors', '16', 'BMP3:p4.bmp')
magick('p200.png', '-compress', 'RLE', 'BMP3:rle8.bmp')
magick('c565.png', '-define', 'bmp:subtype=RGB565', 'BMP:m565.bmp')
magick('c4444.png', '-define', 'bmp:subtype=ARGB4444', 'BMP:m4444.bmp')
magick('rgba.png', 'BMP:argb32.bmp')
# TGA
rgb.save('rgb_bu.tga'); rgb.save('rgb_td.tga', orientation=1)
rgba.save('rgba_bu.tga'); grey.save('grey.tga')
rgb.save('rgb_rle.tga', compression='tga_rle')
rgba.save('rgba_rle_td.tga', compression='tga_rle', orientation=1)
)PY";

    std::string dir_;
    bool ok_ = false;
};

// Base of the reader tests: a logger, the fixtures and small helpers.
class ImageReaderTest : public ::testing::Test {
protected:
    // A new logger for each test means that saw() finds only messages of that test. If the
    // fixtures failed, the assertion keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        logger_ = Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        setLogger(logger_.get());
        ASSERT_TRUE(CFixtureFolder::get().ok()) << "Pillow or ImageMagick could not write the "
                                                   "fixtures (python3-pil, imagemagick)";
    }
    // The global logger is a raw pointer taken from logger_, so it is reset before the fixture
    // object and its logger_ member are destroyed.
    void TearDown() override { setLogger(nullptr); }

    static Ref<io::IReadFile> memoryFile(const std::vector<uint8_t>& bytes, const char* name) {
        // The file keeps its own copy: tests hand out temporaries.
        auto* copy = new uint8_t[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), copy);
        // The length leaves out the spare byte allocated above, which is never initialised.
        return io::createMemoryReadFile(copy, int64_t(bytes.size()), name, true);
    }
    // The file carries the fixture's name, which tests can look for in log messages.
    static Ref<io::IReadFile> fixture(const std::string& name) {
        return memoryFile(CFixtureFolder::get().bytes(name), name.c_str());
    }
    static Ref<CImage> loadImage(IImageReader& reader, const std::string& name) {
        Ref<io::IReadFile> file = fixture(name);
        return Ref<CImage>(file ? reader.loadImage(file.get()) : nullptr, false);
    }
    // readHeader, then loadData into a texture of the header's format.
    static boost::intrusive_ptr<ITexture> loadTexture(IImageReader& reader, const std::string& name,
                                                      STextureDescription* header = nullptr,
                                                      uint32_t textureFormat = EPF_UNKNOWN) {
        Ref<io::IReadFile> file = fixture(name);
        STextureDescription d;
        if (!file || !reader.readHeader(file.get(), d)) {
            return nullptr;
        }
        // Filled as soon as the header is read, so the caller has it even when loadData fails
        // afterwards.
        if (header) {
            *header = d;
        }
        // Only this copy takes the requested format; d goes to loadData as readHeader filled it.
        STextureDescription t = d;
        if (textureFormat != EPF_UNKNOWN) {
            t.pixelFormat = textureFormat;
        }
        boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, t, t.pixelFormat, 0));
        // readHeader has moved the position, and loadData should start at the first byte.
        file->seek(0);
        if (!reader.loadData(file.get(), d, texture.get())) {
            return nullptr;
        }
        return texture;
    }

    Ref<vertix::test::CapturingLogger> logger_;
};

// Compares every pixel of `actual` (bytesPerPixel bytes each, rows `pitch`
// apart) with `expected(x, y)` written into a byte array; at most
// `tolerance` apart per byte.
template <class F>
::testing::AssertionResult samePixels(const uint8_t* actual, uint32_t pitch, uint32_t width,
                                      uint32_t height, uint32_t bytesPerPixel, F expected,
                                      int tolerance = 0) {
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Four bytes are the limit for bytesPerPixel. Bytes that expected does not write are
            // compared with 0.
            uint8_t want[4] = {};
            expected(x, y, want);
            // Stepping by pitch skips row padding, so padding bytes are never compared.
            const uint8_t* got = actual + size_t(y) * pitch + size_t(x) * bytesPerPixel;
            for (uint32_t b = 0; b < bytesPerPixel; ++b) {
                // Widened to int so that the difference can be negative: 3 against 5 is 2 apart.
                // The first byte out of range ends the comparison and names its pixel.
                if (std::abs(int(got[b]) - int(want[b])) > tolerance) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") byte " << b << ": got "
                           << int(got[b]) << ", expected " << int(want[b]);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vertix::video::imgtest
