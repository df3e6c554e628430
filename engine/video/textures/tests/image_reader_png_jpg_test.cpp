// The PNG and JPEG readers on files written by Pillow at test time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "image_reader_fixtures.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video::imgtest {
namespace {

using Expect = std::function<void(uint32_t, uint32_t, uint8_t*)>;

// Leaves out[3] alone, so it fits comparisons of three bytes per pixel.
void pjRgbOf(uint32_t x, uint32_t y, uint8_t* out) {
    const SRgba c = drawRgba(x, y);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}
void pjRgbaOf(uint32_t x, uint32_t y, uint8_t* out) {
    const SRgba c = drawRgba(x, y);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}
// The expected result where a reader widens grey to three equal channels.
void pjGreyRgbOf(uint32_t x, uint32_t y, uint8_t* out) {
    out[0] = out[1] = out[2] = drawGrey(x, y);
}
void pjPal2RgbOf(uint32_t x, uint32_t y, uint8_t* out) {
    // Follows the script, which reduces the 16-colour indices modulo 4: at (12, 6) the index is 78
    // % 16 = 14, then 2, which gives the colour (14, 26, 58).
    const SRgba c = paletteColour(drawIndex(x, y, 16) % 4);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

class PngReaderTest : public ImageReaderTest {
protected:
    // Built with the fixture object, so each test has its own reader, created before SetUp
    // installs the logger.
    Ref<IImageReader> reader_{createImageReaderPNG()};
};

// Each colour type: the texture format readHeader chooses, what loadData
// puts into a texture of that format, and the whole-file image.
struct SPngCase {
    const char* file;
    // Also sets how many bytes per pixel the texture comparison uses.
    uint32_t headerFormat;
    Expect texels;
    // The test takes three bytes per pixel for EPF_R8G8B8 and four for anything else, so a new
    // case with another size needs that choice extended.
    uint32_t imageFormat;
    Expect pixels;
};

// Each file goes through both roads. They differ for grey: a texture keeps L8 or L8A8, while the
// whole-file image is widened to R8G8B8 or R8G8B8A8.
TEST_F(PngReaderTest, ReadsEveryColourTypeAsEightBitChannels) {
    const SPngCase cases[] = {
        {"rgb.png", EPF_R8G8B8, pjRgbOf, EPF_R8G8B8, pjRgbOf},
        {"rgba.png", EPF_R8G8B8A8, pjRgbaOf, EPF_R8G8B8A8, pjRgbaOf},
        {"grey.png", EPF_L8, [](uint32_t x, uint32_t y, uint8_t* o) { o[0] = drawGrey(x, y); },
         EPF_R8G8B8, pjGreyRgbOf},
        {"greya.png", EPF_L8A8,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             o[0] = drawGrey(x, y);
             o[1] = drawRgba(x, y).a;
         },
         EPF_R8G8B8A8,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             o[0] = o[1] = o[2] = drawGrey(x, y);
             o[3] = drawRgba(x, y).a;
         }},
        // A grey file with a transparent value: alpha 0 exactly there.
        {"grey_trns.png", EPF_L8A8,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             o[0] = drawGrey(x, y);
             // Only pixel (0, 0) has the transparent value 0, so it alone expects alpha 0 and the
             // other 90 pixels expect 255.
             o[1] = drawGrey(x, y) == drawGrey(0, 0) ? 0 : 255;
         },
         EPF_R8G8B8A8,
         [](uint32_t x, uint32_t y, uint8_t* o) {
             o[0] = o[1] = o[2] = drawGrey(x, y);
             o[3] = drawGrey(x, y) == drawGrey(0, 0) ? 0 : 255;
         }},
        // 16-bit samples keep their high byte.
        {"grey16.png", EPF_L8, [](uint32_t x, uint32_t y, uint8_t* o) { o[0] = drawGrey(x, y); },
         EPF_R8G8B8, pjGreyRgbOf},
        // 2-bit palette indices: one texel per pixel.
        {"pal2.png", EPF_R8G8B8, pjPal2RgbOf, EPF_R8G8B8, pjPal2RgbOf},
    };
    for (const SPngCase& c : cases) {
        // Adds the file name to any failure below, as all cases share the same lines.
        SCOPED_TRACE(c.file);
        STextureDescription header;
        boost::intrusive_ptr<ITexture> texture = loadTexture(*reader_, c.file, &header);
        ASSERT_TRUE(texture) << logger_->all();
        EXPECT_EQ(header.pixelFormat, c.headerFormat);
        EXPECT_EQ(header.width, kW);
        EXPECT_EQ(header.height, kH);
        // Turns bits into bytes: 8 bits for L8 give 1, 24 for R8G8B8 give 3.
        const uint32_t bytes = pixel_format::getDesc(c.headerFormat).BitsPerPixel / 8;
        // Texture rows are expected without padding, 39 bytes for R8G8B8, whereas the image below
        // is asked for its own pitch.
        EXPECT_TRUE(samePixels(static_cast<uint8_t*>(texture->getData()), kW * bytes, kW, kH, bytes,
                               c.texels));

        Ref<CImage> image = loadImage(*reader_, c.file);
        ASSERT_TRUE(image) << logger_->all();
        EXPECT_EQ(image->getPixelFormat(), c.imageFormat);
        EXPECT_TRUE(samePixels(image->getData(), image->getPitch(), kW, kH,
                               c.imageFormat == EPF_R8G8B8 ? 3 : 4, c.pixels));
    }
}

TEST_F(PngReaderTest, AlphaFirstTexturesGetTheAlphaSwapped) {
    Ref<io::IReadFile> file = fixture("rgba.png");
    STextureDescription d;
    ASSERT_TRUE(reader_->readHeader(file.get(), d));
    // Changed after readHeader, so here both the description and the texture ask for alpha first;
    // loadTexture would change the texture alone.
    d.pixelFormat = EPF_A8R8G8B8;
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    // There is no seek back after readHeader, so this also requires the PNG reader to cope with
    // the position that call left.
    ASSERT_TRUE(reader_->loadData(file.get(), d, texture.get())) << logger_->all();
    EXPECT_TRUE(samePixels(static_cast<uint8_t*>(texture->getData()), kW * 4, kW, kH, 4,
                           [](uint32_t x, uint32_t y, uint8_t* o) {
                               const SRgba c = drawRgba(x, y);
                               // Pixel (0, 0) is drawn as (0, 0, 50, 5) and must be stored as 5,
                               // 0, 0, 50.
                               o[0] = c.a;
                               o[1] = c.r;
                               o[2] = c.g;
                               o[3] = c.b;
                           }));
}

TEST_F(PngReaderTest, SignatureAndExtensionTests) {
    Ref<io::IReadFile> png = fixture("rgb.png");
    EXPECT_TRUE(reader_->acceptsSignature(png.get()));
    Ref<io::IReadFile> jpg = fixture("rgb.jpg");
    EXPECT_FALSE(reader_->acceptsSignature(jpg.get()));
    // The extension counts when it is all upper or all lower case and ends the name; mixed case
    // and a further extension are refused.
    EXPECT_TRUE(reader_->acceptsExtension("a/b.PNG"));
    EXPECT_TRUE(reader_->acceptsExtension("b.png"));
    EXPECT_FALSE(reader_->acceptsExtension("b.Png"));
    EXPECT_FALSE(reader_->acceptsExtension("b.png.dds"));
}

TEST_F(PngReaderTest, BrokenFilesFailWithTheLibraryMessage) {
    std::vector<uint8_t> bytes = CFixtureFolder::get().bytes("rgba.png");
    // Cut inside the image data: the read function raises "Read Error".
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    // The first half still holds the signature and the whole IHDR chunk, which is why readHeader
    // succeeds further down while decoding the pixels fails.
    Ref<io::IReadFile> file = memoryFile(cut, "cut.png");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
    EXPECT_TRUE(logger_->saw("PNG FATAL ERROR")) << logger_->all();
    EXPECT_TRUE(logger_->saw("Read Error")) << logger_->all();

    STextureDescription d;
    // loadImage has consumed part of the file, so the header can only be read again from the
    // start.
    file->seek(0);
    ASSERT_TRUE(reader_->readHeader(file.get(), d));
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    EXPECT_FALSE(reader_->loadData(file.get(), d, texture.get()));

    // Not a PNG at all.
    Ref<io::IReadFile> text = memoryFile(std::vector<uint8_t>(40, 'x'), "x.png");
    // Forty bytes are longer than the 8-byte PNG signature, so it is the content that gets
    // refused, not the length.
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(text.get()), false));
    EXPECT_TRUE(logger_->saw("LOAD PNG: not really a png"));
}

TEST_F(PngReaderTest, HeadersClaimingMorePixelsThanTheFileCanHoldAreRefused) {
    std::vector<uint8_t> bytes = CFixtureFolder::get().bytes("rgb.png");
    // IHDR width at 16, height at 20 (big-endian), then the chunk's CRC.
    bytes[16] = 0x00;
    bytes[17] = 0x01;
    bytes[18] = 0x00;
    bytes[19] = 0x00;  // width 65536
    // Together 65536 * 65536 is 2^32 pixels, which a 32-bit product would turn into 0; the size
    // check must not be fooled by that.
    bytes[20] = 0x00;
    bytes[21] = 0x01;
    bytes[22] = 0x00;
    bytes[23] = 0x00;  // height 65536
    // A PNG checksum covers the chunk type and its data, here 4 + 13 = 17 bytes from offset 12,
    // after the 8-byte signature and the 4-byte length. With the old checksum the file could be
    // refused as damaged before its size is looked at.
    const uint32_t crc = uint32_t(::crc32(0, bytes.data() + 12, 17));
    // The checksum follows at 12 + 17 = 29, high byte first like all PNG numbers.
    bytes[29] = uint8_t(crc >> 24);
    bytes[30] = uint8_t(crc >> 16);
    bytes[31] = uint8_t(crc >> 8);
    bytes[32] = uint8_t(crc);
    Ref<io::IReadFile> file = memoryFile(bytes, "huge.png");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
    // Looking for the message makes sure that the size check refused the file and not some later
    // decoding error.
    EXPECT_TRUE(logger_->saw("larger than its file can hold")) << logger_->all();
}

class JpegReaderTest : public ImageReaderTest {
protected:
    // As with the PNG tests, each test works with its own reader.
    Ref<IImageReader> reader_{createImageReaderJPG()};
};

TEST_F(JpegReaderTest, ColourAndGreyFilesMatchTheDrawing) {
    // Quality 100 without chroma subsampling: a few levels of rounding.
    const int kTolerance = 4;
    // Used for both files; the second loadTexture call overwrites it.
    STextureDescription header;
    boost::intrusive_ptr<ITexture> texture = loadTexture(*reader_, "rgb.jpg", &header);
    ASSERT_TRUE(texture) << logger_->all();
    EXPECT_EQ(header.pixelFormat, EPF_R8G8B8);
    // The same drawing is compared as for PNG, but JPEG is lossy even at quality 100, so an exact
    // match cannot be asked for.
    EXPECT_TRUE(samePixels(static_cast<uint8_t*>(texture->getData()), kW * 3, kW, kH, 3, pjRgbOf,
                           kTolerance));
    Ref<CImage> image = loadImage(*reader_, "rgb.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R8G8B8);
    EXPECT_TRUE(samePixels(image->getData(), image->getPitch(), kW, kH, 3, pjRgbOf, kTolerance));

    // Grey: L8 through the texture road, R8G8B8 as a whole-file image.
    texture = loadTexture(*reader_, "grey.jpg", &header);
    ASSERT_TRUE(texture) << logger_->all();
    EXPECT_EQ(header.pixelFormat, EPF_L8);
    // One byte per pixel, so the row pitch is simply the width of 13.
    EXPECT_TRUE(samePixels(
        static_cast<uint8_t*>(texture->getData()), kW, kW, kH, 1,
        [](uint32_t x, uint32_t y, uint8_t* o) { o[0] = drawGrey(x, y); }, kTolerance));
    image = loadImage(*reader_, "grey.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R8G8B8);
    EXPECT_TRUE(
        samePixels(image->getData(), image->getPitch(), kW, kH, 3, pjGreyRgbOf, kTolerance));
}

// A row takes 66,000 bytes. Cut to 16 bits that would be 464, and the pitch and the pixels would
// both come out wrong.
TEST_F(JpegReaderTest, RowsWiderThan65535BytesDecodeWhole) {
    Ref<CImage> image = loadImage(*reader_, "wide.jpg");
    ASSERT_TRUE(image) << logger_->all();
    EXPECT_EQ(image->getDimension().width, kWideW);
    // The image is expected to hold its rows without padding.
    EXPECT_EQ(image->getPitch(), kWideW * 3);
    // The drawing has hard steps, such as red falling from 252 to 5 at column 2900, in the middle
    // of an 8-pixel JPEG block. The tolerance is therefore 6 here, against 4 for the small
    // pictures.
    EXPECT_TRUE(samePixels(
        image->getData(), image->getPitch(), kWideW, kWideH, 3,
        [](uint32_t x, uint32_t y, uint8_t* o) {
            const SRgba c = drawWide(x, y);
            o[0] = c.r;
            o[1] = c.g;
            o[2] = c.b;
        },
        6));
}

TEST_F(JpegReaderTest, TruncatedFilesFailInsteadOfWaitingForData) {
    std::vector<uint8_t> bytes = CFixtureFolder::get().bytes("rgb.jpg");
    // Two thirds of the file keep the header and part of the compressed data, so the failure has
    // to come from decoding.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3);
    Ref<io::IReadFile> file = memoryFile(cut, "cut.jpg");
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
    // A decoder could fill the missing rows and report success; the test demands a refusal with
    // this message.
    EXPECT_TRUE(logger_->saw("unexpected end of JPEG data")) << logger_->all();

    STextureDescription d;
    file->seek(0);
    // The header alone is still readable from the cut file, so only loadData may fail.
    ASSERT_TRUE(reader_->readHeader(file.get(), d));
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", nullptr, d, d.pixelFormat, 0));
    EXPECT_FALSE(reader_->loadData(file.get(), d, texture.get()));
}

TEST_F(JpegReaderTest, LibraryErrorsAreLoggedAndRefused) {
    std::vector<uint8_t> bytes = CFixtureFolder::get().bytes("rgb.jpg");
    bytes[0] = 0x00;  // no start-of-image marker
    // A JPEG stream must begin with the bytes FF D8, so the changed first byte stops the library
    // before it finds any size.
    Ref<io::IReadFile> file = memoryFile(bytes, "bad.jpg");
    STextureDescription d;
    EXPECT_FALSE(reader_->readHeader(file.get(), d));
    EXPECT_TRUE(logger_->saw("JPEG FATAL ERROR")) << logger_->all();
    // Back to the changed byte, so that loadImage meets the same error and not whatever follows
    // the position readHeader left.
    file->seek(0);
    EXPECT_FALSE(Ref<CImage>(reader_->loadImage(file.get()), false));
}

TEST_F(JpegReaderTest, SignatureExtensionAndStartPosition) {
    Ref<io::IReadFile> jpg = fixture("rgb.jpg");
    EXPECT_TRUE(reader_->acceptsSignature(jpg.get()));
    // These bytes begin like a real JPEG file, yet five of them are too few for the signature
    // test.
    Ref<io::IReadFile> five = memoryFile({0xFF, 0xD8, 0xFF, 0xE0, 0x00}, "five.jpg");
    EXPECT_FALSE(reader_->acceptsSignature(five.get()));
    // Unlike the PNG reader, this one accepts a name with more text after the extension. The name
    // ending in .jpeg does not contain .jpg and is refused.
    EXPECT_TRUE(reader_->acceptsExtension("photo.jpg.bak"));
    EXPECT_TRUE(reader_->acceptsExtension("PHOTO.JPG"));
    EXPECT_FALSE(reader_->acceptsExtension("photo.jpeg"));

    // readHeader reads from the current position: past the start, fewer
    // bytes remain than the buffer it asks for.
    jpg->seek(100);
    STextureDescription d;
    EXPECT_FALSE(reader_->readHeader(jpg.get(), d));
    // The name in the message is the one fixture() gave to the memory file.
    EXPECT_TRUE(logger_->saw("loading rgb.jpg: error reading file")) << logger_->all();
}

}  // namespace
}  // namespace vertix::video::imgtest
