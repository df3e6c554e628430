// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <zlib.h>

#include "deflated_zeros.h"
#include "kqtools/image_fixtures.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Builds small sample files in seven image formats, plus technique-map XML, and hands each one to
// seed() under its own name. Control starts in the table that engineTexturesSeeds returns: a
// target's entry runs one of the seed functions, and the image targets then add the reproducers of
// their extension. KTX and PVR files come from the kqtools builders, JPEGs from libjpeg, and the
// rest are assembled here field by field. The DDS, BMP and TGA builders and pngSeed store the
// payload they are given without checking it against the dimensions, so callers must work out row
// padding, block counts and chain sizes themselves.
void ktxSeeds() {
    kqtools::KtxTexture t;
    t.glFormat = 0x1908;  // RGBA, unsigned bytes
    t.glType = 0x1401;
    t.pixelWidth = 4;
    t.pixelHeight = 4;
    t.numberOfMipmapLevels = 3;
    // Each level halves both sides at 4 bytes a pixel: 4x4 is 64 bytes, 2x2 is 16, 1x1 is 4. The
    // fill values differ, so a level read from the wrong offset shows.
    t.levels = {
        {kqtools::ImageBytes(64, 7)}, {kqtools::ImageBytes(16, 8)}, {kqtools::ImageBytes(4, 9)}};
    seed("ktx-rgba-chain", kqtools::buildKtx(t));
    // The same texture is built again, so the two seeds differ only in byte order.
    t.bigEndian = true;
    seed("ktx-rgba-chain-be", kqtools::buildKtx(t));
    kqtools::KtxTexture cube;
    cube.glFormat = 0x1907;  // RGB, 6 bytes a face with padding
    cube.glType = 0x1401;
    cube.pixelWidth = 2;
    cube.pixelHeight = 1;
    cube.numberOfFaces = 6;
    // The outer list holds levels and the inner one faces: one level of six faces here.
    cube.levels = {std::vector<kqtools::ImageBytes>(6, kqtools::ImageBytes(6, 3))};
    seed("ktx-cube", kqtools::buildKtx(cube));
    kqtools::KtxTexture etc;
    etc.glInternalFormat = 0x8D64;
    etc.pixelWidth = 4;
    etc.pixelHeight = 4;
    etc.keyValueData = kqtools::ImageBytes(8, 0x41);
    etc.levels = {{kqtools::makeEtc1SolidBlock(31, 5, 9, 2, 1)}};
    seed("ktx-etc1", kqtools::buildKtx(etc));
}

void pvrSeeds() {
    kqtools::PvrTexture t;
    t.width = 4;
    t.height = 4;
    t.flags = 18 | 0x100 | 0x8000;  // RGBA8 with its chain
    t.mipMapCount = 2;
    // One surface holds the whole chain back to back, 84 bytes for three levels. The count of 2
    // above leaves out the top level.
    t.surfaces = {kqtools::ImageBytes(64 + 16 + 4, 5)};
    seed("pvr-rgba-chain", kqtools::buildPvr(t));
    kqtools::PvrTexture pvrtc;
    pvrtc.width = 8;
    pvrtc.height = 8;
    pvrtc.flags = 25 | 0x200;
    // At 4 bits a pixel, 8 x 8 pixels take 32 bytes.
    pvrtc.surfaces = {kqtools::ImageBytes(32, 0x5A)};
    seed("pvr-pvrtc4", kqtools::buildPvr(pvrtc));
    // Copying keeps the 4 x 4 size, so each face needs 4 * 4 * 2 = 32 bytes at 16 bits a pixel.
    // The copied mip count has to be cleared because these faces carry no smaller levels.
    kqtools::PvrTexture cube = t;
    cube.flags = 19 | 0x1000;
    cube.mipMapCount = 0;
    cube.surfaceCount = 6;
    cube.surfaces.assign(6, kqtools::ImageBytes(32, 1));
    seed("pvr-cube-565", kqtools::buildPvr(cube));
}

// "DDS ", the 124-byte header, then the data.
Bytes ddsSeed(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, const char* fourCC,
              const uint32_t masks[4], uint32_t caps2, size_t dataBytes) {
    // 31 words make the 124 bytes. They start at zero, so fields not set below are written as 0,
    // and they are later copied as they lie in memory, so the little-endian layout of DDS relies
    // on a little-endian host.
    uint32_t h[31] = {};
    h[0] = 124;
    // The extra bit is set only for a real chain; a count of 0 or 1 means the top level alone.
    h[1] = 0x1007 | (mips > 1 ? 0x20000 : 0);
    h[2] = height;
    h[3] = width;
    h[6] = mips;
    h[18] = 32;
    h[19] = pfFlags;
    if (fourCC) {
        std::memcpy(&h[20], fourCC, 4);
    }
    // A null `masks` ends the loop at once and leaves the four mask words zero, as the
    // block-compressed seeds need.
    for (int i = 0; masks && i < 4; ++i) {
        h[22 + i] = masks[i];
    }
    h[26] = 0x1000;
    h[27] = caps2;
    Bytes out = {'D', 'D', 'S', ' '};
    const auto* p = reinterpret_cast<const uint8_t*>(h);
    out.insert(out.end(), p, p + sizeof h);
    out.resize(out.size() + dataBytes, 0x33);
    return out;
}

void ddsSeeds() {
    seed("dds-dxt1", ddsSeed(8, 8, 0, 4, "DXT1", nullptr, 0, 32));
    // DXT5 stores 16 bytes per 4x4 block. 8x8 has four blocks (64 bytes), while 4x4, 2x2 and 1x1
    // each still take one whole block.
    seed("dds-dxt5-chain", ddsSeed(8, 8, 4, 4, "DXT5", nullptr, 0, 64 + 16 + 16 + 16));
    const uint32_t rgba[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000u};
    seed("dds-rgba", ddsSeed(4, 4, 0, 0x41, nullptr, rgba, 0, 64));
    const uint32_t lum[4] = {0xFF, 0, 0, 0};
    // Six faces of 2 x 2 one-byte pixels give the 24 bytes.
    seed("dds-l8-cube", ddsSeed(2, 2, 0, 0x20000, nullptr, lum, 0xFE00, 24));
}

// Shifting makes the byte order independent of the host: 54 is written as 54, 0, 0, 0.
void putLittle32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// A bitmap with a 40-byte information header; `gap` holds the palette or masks.
Bytes bmpSeed(uint16_t bpp, uint32_t compression, int32_t width, int32_t height, const Bytes& gap,
              const Bytes& data, uint32_t colorsUsed) {
    Bytes out = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte information header. The pixel offset written
    // below also counts the gap, so a two-colour palette of 8 bytes puts the pixels at 62.
    putLittle32(out, uint32_t(54 + gap.size() + data.size()));
    putLittle32(out, 0);
    putLittle32(out, uint32_t(54 + gap.size()));
    putLittle32(out, 40);
    putLittle32(out, uint32_t(width));
    putLittle32(out, uint32_t(height));
    out.insert(out.end(), {1, 0, uint8_t(bpp), uint8_t(bpp >> 8)});
    putLittle32(out, compression);
    putLittle32(out, uint32_t(data.size()));
    for (int i = 0; i < 2; ++i) {
        putLittle32(out, 2835);
    }
    putLittle32(out, colorsUsed);
    putLittle32(out, 0);
    out.insert(out.end(), gap.begin(), gap.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void bmpSeeds() {
    const Bytes two = {0, 0, 0, 0, 255, 255, 255, 0};
    // Rows are padded to 4 bytes, so three 1-bit pixels still take four. 0xA0 starts with bits 1,
    // 0, 1 and 0x40 with 0, 1, 0; with a positive height the first stored row is the bottom one.
    seed("bmp-1bit", bmpSeed(1, 0, 3, 2, two, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, 2));
    Bytes four;
    for (uint8_t i = 0; i < 16; ++i) {
        four.insert(four.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5), 0});
    }
    seed("bmp-4bit", bmpSeed(4, 0, 3, 2, four, {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}, 16));
    seed("bmp-8bit", bmpSeed(8, 0, 3, 2, four, {1, 2, 3, 0, 4, 5, 6, 0}, 16));
    // The data reads as a run of three pixels of index 1, an end of line (0, 0), a literal packet
    // of three indices 4, 5, 6 with a zero to keep it even, and the end of the bitmap (0, 1).
    seed("bmp-rle8", bmpSeed(8, 1, 3, 2, four, {3, 1, 0, 0, 0, 3, 4, 5, 6, 0, 0, 1}, 16));
    // In RLE4 a run alternates the two nibbles, so 5, 0x12 gives 1, 2, 1, 2, 1. The literal packet
    // holds 3, 4, 5 in two bytes, needs no padding, and leaves the last two pixels of its row
    // unset.
    seed("bmp-rle4", bmpSeed(4, 2, 5, 2, four, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, 16));
    seed("bmp-16bit-masks",
         bmpSeed(16, 3, 2, 2, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, pattern(8, 21), 0));
    // Three 3-byte pixels are 9 bytes, padded to 12, and two rows make 24.
    seed("bmp-24bit", bmpSeed(24, 0, 3, 2, {}, pattern(24, 22), 0));
    seed("bmp-32bit", bmpSeed(32, 0, 2, 2, {}, pattern(16, 23), 0));
}

Bytes tgaSeed(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
              const Bytes& payload) {
    // These 12 bytes and the 6 below form the 18-byte TGA header, with no identification field and
    // no colour map, so the payload follows directly.
    Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(),
               {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, descriptor});
    out.insert(out.end(), payload.begin(), payload.end());
    // The footer starts with two 4-byte offsets, left at zero because the file has no extension or
    // developer area.
    out.insert(out.end(), 8, 0);
    const char* text = "TRUEVISION-XFILE.";
    // The text has 17 characters; copying 18 includes the terminating null, which belongs to the
    // signature.
    out.insert(out.end(), text, text + 18);
    return out;
}

void tgaSeeds() {
    seed("tga-24bit", tgaSeed(2, 3, 2, 24, 0, pattern(18, 31)));
    seed("tga-grey-top-down", tgaSeed(3, 3, 2, 8, 0x20, pattern(6, 32)));
    seed("tga-16bit", tgaSeed(2, 2, 2, 16, 0, pattern(8, 33)));
    // 0x83 is a run packet repeating the pixel 1, 2, 3, 4 four times, and 0x03 is a raw packet of
    // four pixels in the 16 bytes after it. Together they fill the 4 x 2 image.
    seed("tga-rle-32bit",
         tgaSeed(10, 4, 2, 32, 0x28, {0x83, 1,  2,  3,  4,  0x03, 5,  6,  7,  8,  9,
                                      10,   11, 12, 13, 14, 15,   16, 17, 18, 19, 20}));
}

void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(uint8_t(data.size() >> (8 * i)));
    }
    // The checksum covers type and data but not the length, so its start is noted after the length
    // is written. An index is kept because the insertions may move the buffer.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(::crc32(0, out.data() + start, uInt(out.size() - start)));
    for (int i = 3; i >= 0; --i) {
        out.push_back(uint8_t(crc >> (8 * i)));
    }
}

// A PNG of `rows` (each with its filter byte) in the given colour type.
Bytes pngSeed(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType, const Bytes& rows,
              const Bytes& plte, const Bytes& trns) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {w, h}) {
        for (int i = 3; i >= 0; --i) {
            ihdr.push_back(uint8_t(v >> (8 * i)));
        }
    }
    ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    // PLTE has to come before tRNS, and both before IDAT.
    if (!plte.empty()) {
        pngChunk(out, "PLTE", plte);
    }
    if (!trns.empty()) {
        pngChunk(out, "tRNS", trns);
    }
    // compressBound gives the largest possible output, so the buffer is big enough. compress2 then
    // replaces `packedSize` with the real size, and the buffer is cut to it.
    uLongf packedSize = compressBound(uLong(rows.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9);
    packed.resize(packedSize);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// An RGBA PNG of `w` x `h` zero pixels: its filtered rows are zeros too, so
// a third of a megabyte claims 324 MB decoded at 9000 x 9000.
Bytes pngZeroSeed(uint32_t w, uint32_t h) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {w, h}) {
        for (int i = 3; i >= 0; --i) {
            ihdr.push_back(uint8_t(v >> (8 * i)));
        }
    }
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    // Each row is a filter byte plus 4 bytes a pixel: 9000 * 36001 = 324,009,000 bytes. The 64-bit
    // casts keep larger sizes from wrapping.
    pngChunk(out, "IDAT", vertix::test::deflatedZeros(uint64_t(h) * (1 + uint64_t(w) * 4)));
    pngChunk(out, "IEND", {});
    return out;
}

void pngSeeds() {
    Bytes rgb;
    for (int y = 0; y < 4; ++y) {
        rgb.push_back(uint8_t(y % 5));  // every filter type
        Bytes row = pattern(12, 40 + y);
        rgb.insert(rgb.end(), row.begin(), row.end());
    }
    seed("png-rgb", pngSeed(4, 4, 8, 2, rgb, {}, {}));
    // Grey and alpha at 16 bits take 4 bytes a pixel, so a row is 1 + 8 bytes. The second row
    // begins with filter type 1.
    seed("png-grey-alpha-16",
         pngSeed(2, 2, 16, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 8, 7, 6, 5, 4, 3, 2}, {}, {}));
    // 0x1B unpacks to the indices 0, 1, 2, 3 and 0xE4 to 3, 2, 1, 0, so all four palette entries
    // are used. The two tRNS bytes cover entries 0 and 1; the others stay opaque.
    seed("png-palette-2bit-trns", pngSeed(4, 2, 2, 3, {0, 0x1B, 0, 0xE4},
                                          {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}));
    seed("png-grey-1bit", pngSeed(8, 2, 1, 0, {0, 0xA5, 0, 0x5A}, {}, {0, 1}));
    // Within the reader's own ratio and size checks, past any phone's
    // texture budget: refused from its header before a row is decoded.
    seed("png-zeros-9000", pngZeroSeed(9000, 9000));
}

// A JPEG made by libjpeg from a small gradient.
Bytes jpegSeed(uint32_t w, uint32_t h, int components) {
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    // The error handler must be in place before the compressor is created, since creation can
    // already report errors. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality follows because
    // the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    Bytes row(size_t(w) * components);
    // jpeg_write_scanlines advances `next_scanline`, which ends the loop.
    while (c.next_scanline < h) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = uint8_t(i * 7 + c.next_scanline * 13);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // `buffer` and `size` hold their final values only after jpeg_finish_compress, because libjpeg
    // may move the buffer as it grows. Destroying the compressor does not release it, so it is
    // freed by hand after the copy.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

void jpegSeeds() {
    seed("jpeg-rgb", jpegSeed(16, 16, 3));
    seed("jpeg-grey", jpegSeed(8, 8, 1));
    // Neither side is a multiple of 8, so this image ends in partly filled blocks.
    seed("jpeg-odd-size", jpegSeed(9, 3, 3));
}

// Technique-maps files: maps and groups at the top, a renderer scoped by a
// top-level map, wildcard references, escapes, and a default group.
void techniqueMapsSeeds() {
    seed("maps-shadow",
         std::string(
             "<VERTIXTECHNIQUEMAPS version=\"0.0.2\"><map id=\"Shadow\"/><group id=\"Glass\"/>"
             "<renderer ref=\"Char*\"><map ref=\"Shadow\"><group ref=\"default\">"
             "<rule from=\"*\" to=\"DepthOnly\"/></group></map></renderer>"
             "</VERTIXTECHNIQUEMAPS>"));
    // Nests the elements both ways, a renderer inside a map's group and a map inside a renderer.
    // The doubled backslash is one in the file, which therefore holds Win\*dow.
    seed("maps-scoped",
         std::string(
             "<VERTIXTECHNIQUEMAPS version=\"0.0.1\"><default_group id=\"Base\"/>"
             "<map id=\"Night\"/><map id=\"Day\"/><group id=\"a\"/>"
             "<map ref=\"Night\"><group ref=\"?\"><renderer ref=\"Win\\*dow\">"
             "<rule from=\"L*\" to=\"Dark\"/></renderer></group></map>"
             "<renderer ref=\"*\"><map ref=\"*\"><group ref=\"*\"><rule from=\"A\" to=\"B\"/>"
             "</group><group ref=\"a\"/></map></renderer></VERTIXTECHNIQUEMAPS>"));
}

// The image readers' hostile inputs kept under engine/video/textures/tests/data
// (the files the replay test runs) join the seeds of the reader of their
// extension: fuzz_image_reader_bmp takes every ".bmp" there.
void imageReproducerSeeds(const std::string& target) {
    const std::string prefix = "fuzz_image_reader_";
    if (target.compare(0, prefix.size(), prefix) != 0) {
        return;
    }
    // The rest of the name after the prefix becomes the extension: "fuzz_image_reader_bmp" gives
    // ".bmp".
    reproducerSeeds(KQ_IMAGE_REPRODUCERS, "." + target.substr(prefix.size()));
}

}  // namespace

// The image readers' seeds are followed by the hostile inputs of their extension.
std::span<const Target> engineTexturesSeeds() {
    // The table is static because the returned span only points at it and must stay valid after
    // the call.
    static const Target targets[] = {
        {"fuzz_image_reader_ktx",
         [] {
             ktxSeeds();
             imageReproducerSeeds("fuzz_image_reader_ktx");
         }},
        {"fuzz_image_reader_pvr",
         [] {
             pvrSeeds();
             imageReproducerSeeds("fuzz_image_reader_pvr");
         }},
        {"fuzz_image_reader_dds",
         [] {
             ddsSeeds();
             imageReproducerSeeds("fuzz_image_reader_dds");
         }},
        {"fuzz_image_reader_bmp",
         [] {
             bmpSeeds();
             imageReproducerSeeds("fuzz_image_reader_bmp");
         }},
        {"fuzz_image_reader_jpg",
         [] {
             jpegSeeds();
             imageReproducerSeeds("fuzz_image_reader_jpg");
         }},
        {"fuzz_image_reader_png",
         [] {
             pngSeeds();
             imageReproducerSeeds("fuzz_image_reader_png");
         }},
        {"fuzz_image_reader_tga",
         [] {
             tgaSeeds();
             imageReproducerSeeds("fuzz_image_reader_tga");
         }},
        {"fuzz_technique_maps", techniqueMapsSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
