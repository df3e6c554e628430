// The pixel-format table of the GL drivers: for every engine format, what a
// texture, a render-target texture and a render buffer of it become on the
// current context.
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/gl_functions.h"

namespace vertix::video {

namespace {

// GL values the OpenGL ES headers name only in extensions this build may lack.
constexpr uint32_t kLuminance8 = 0x8040;
constexpr uint32_t kAlpha8 = 0x803C;
constexpr uint32_t kLuminance8Alpha8 = 0x8045;
constexpr uint32_t kLuminance32F = 0x8818;
constexpr uint32_t kBgr = 0x80E0;
constexpr uint32_t kBgra = 0x80E1;
constexpr uint32_t kBgra8 = 0x93A1;
constexpr uint32_t kSrgb = 0x8C40;
constexpr uint32_t kSrgbAlpha = 0x8C42;
constexpr uint32_t kHalfFloatOES = 0x8D61;
constexpr uint32_t kEtc1 = 0x8D64;
constexpr uint32_t kDepth16NonLinear = 0x8E2C;
constexpr uint32_t kDepth32 = 0x81A7;
constexpr uint32_t kStencil1 = 0x8D46;
constexpr uint32_t kStencil4 = 0x8D47;
constexpr uint32_t kStencilIndex = 0x1901;
// Entries come in pairs that initPixelFormats picks by literal index: an even index is the linear
// variant and the next odd index its sRGB counterpart, so kS3tc[2] goes with RGBA DXT1 and
// kS3tc[3] with sRGB-alpha DXT1.
constexpr uint32_t kS3tc[8] = {0x83F0, 0x8C4C, 0x83F1, 0x8C4D, 0x83F2, 0x8C4E, 0x83F3, 0x8C4F};
// This table, and the PVRTC, ATC and 3DC tables after it, is indexed by the offset from the first
// engine format of its family. Its order has to match the enum order, or a format would be created
// with a neighbour's GL value.
constexpr uint32_t kPvrtc[4] = {0x8C01, 0x8C03, 0x8C00, 0x8C02};
constexpr uint32_t kPvrtcSrgb[4] = {0x8A54, 0x8A56, 0x8A55, 0x8A57};
constexpr uint32_t kPvrtc2[2] = {0x9137, 0x9138};
constexpr uint32_t kPvrtc2Srgb[2] = {0x93F0, 0x93F1};
constexpr uint32_t kAtc[3] = {0x8C92, 0x8C93, 0x87EE};
constexpr uint32_t k3dc[2] = {0x87F9, 0x87FA};
// These six names are the swizzle sources. kZero and kOne feed a constant into a channel that the
// stored texel doesn't have, such as the alpha of a luminance texture.
constexpr uint32_t kRed = GL_RED;
constexpr uint32_t kGreen = GL_GREEN;
constexpr uint32_t kBlue = GL_BLUE;
constexpr uint32_t kAlpha = GL_ALPHA;
constexpr uint32_t kZero = GL_ZERO;
constexpr uint32_t kOne = GL_ONE;

}  // namespace

// Follows the table from one format to the next until a row names itself for the given use. For
// example, EPF_A1R5G5B5 as a texture leads to EPF_R5G5B5A1, whose texture entry is itself, so that
// is returned with *supported true. The flag therefore means that a usable format was found, not
// that the requested one is native. supported may be null.
uint32_t CCommonGLDriverBase::getSubstituteFormat(uint32_t format, uint32_t use,
                                                  bool* supported) const {
    // Cleared first so that the early returns below report failure without setting it themselves.
    if (supported != nullptr) {
        *supported = false;
    }
    // Must come before the first lookup, because format indexes pixelFormats directly.
    if (format >= EPF_COUNT) {
        return EPF_UNKNOWN;
    }
    // A use other than the two texture uses is read as a render buffer.
    auto entry = [&](uint32_t f) -> uint32_t {
        const SGLPixelFormat& r = pixelFormats[f];
        return use == EPFU_TEXTURE          ? r.textureFormat
               : use == EPFU_RENDER_TEXTURE ? r.renderTextureFormat
                                            : r.renderBufferFormat;
    };
    uint32_t current = format;
    // A chain visits each format at most once; the bound keeps a table
    // mistake from looping.
    for (uint32_t step = 0; step <= EPF_COUNT; ++step) {
        const uint32_t next = entry(current);
        // A row that points to itself marks a format the context takes as it is; self() in
        // initPixelFormats creates such rows.
        if (next == current) {
            if (supported != nullptr) {
                *supported = true;
            }
            return current;
        }
        // An entry outside the table ends the chain without a usable format. The caller gets the
        // last format reached, with *supported still false, so the return value alone doesn't tell
        // success from failure.
        if (next >= EPF_COUNT) {
            return current;
        }
        current = next;
    }
    // Reached only when rows point at each other in a circle; *supported stays false here too.
    return current;
}

// Fills the table that getSubstituteFormat walks. It reads contextVersion, extensions and
// features, so these must be set before the call. A supported format gets a row naming itself, and
// exceptions for single uses are then written over it. That order matters because self() sets all
// three use entries at once.
void CCommonGLDriverBase::initPixelFormats() {
    // Resetting the rows first keeps entries of an earlier call from surviving, since many
    // branches below write only one field of a row.
    for (SGLPixelFormat& r : pixelFormats) {
        r = SGLPixelFormat();
    }
    const uint32_t v = contextVersion;
    // Only the number is tested, so a desktop context of version 3.0 or later takes these branches
    // as well.
    const bool es3 = v >= 300;
    auto has = [this](uint32_t e) { return extensions.test(e); };
    // Tells whether 8-bit RGBA can be rendered to; where it can't, render targets drop to 16-bit
    // formats further down.
    const bool rgba8 = es3 || has(EGLE_OES_rgb8_rgba8) || has(EGLE_ARM_rgba8);
    const bool srgb = features.test(EDF_SRGB);
    const bool srgbCompressed = has(EGLE_NV_sRGB_formats) || has(EGLE_EXT_texture_sRGB);
    const bool s3tc = has(EGLE_EXT_texture_compression_s3tc);
    // The full S3TC extension includes DXT1, while the dxt1 extension alone leaves DXT3 and DXT5
    // unavailable.
    const bool dxt1 = s3tc || has(EGLE_EXT_texture_compression_dxt1);
    const bool etc2 = es3 || v > 429 || has(EGLE_ARB_ES3_compatibility);
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough for ETC1 textures.
    const bool etc1 = etc2 || has(EGLE_OES_compressed_ETC1_RGB8_texture);
    const bool bgra = has(EGLE_IMG_texture_format_BGRA8888) ||
                      has(EGLE_EXT_texture_format_BGRA8888) ||
                      has(EGLE_APPLE_texture_format_BGRA8888);
    const bool half = es3 || has(EGLE_ARB_half_float_pixel) || has(EGLE_OES_texture_half_float);
    const bool cbf = has(EGLE_EXT_color_buffer_float);
    // The float colour buffer extension covers 16-bit float targets too, so it implies this weaker
    // capability.
    const bool cbh = cbf || has(EGLE_EXT_color_buffer_half_float);
    const bool floats = features.test(EDF_FLOAT_TEXTURE);
    const bool depthTex = es3 || has(EGLE_OES_depth_texture);

    // Marks a format as native for all three uses and records its GL description. It returns the
    // row so that the caller can redirect one use or add a swizzle in the same statement. The
    // swizzle isn't touched and keeps its reset value.
    auto self = [this](uint32_t f, uint32_t internal, uint32_t sized, uint32_t format,
                       uint32_t type) -> SGLPixelFormat& {
        SGLPixelFormat& r = pixelFormats[f];
        r.textureFormat = r.renderTextureFormat = r.renderBufferFormat = static_cast<uint16_t>(f);
        r.internalFormat = internal;
        r.sizedInternalFormat = sized;
        r.format = format;
        r.type = type;
        return r;
    };
    // Arguments are the sources for the red, green, blue and alpha that a shader reads, in that
    // order.
    auto swizzle = [](SGLPixelFormat& r, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        r.swizzle[0] = a;
        r.swizzle[1] = b;
        r.swizzle[2] = c;
        r.swizzle[3] = d;
    };
    auto at = [this](uint32_t f) -> SGLPixelFormat& { return pixelFormats[f]; };
    auto u16 = [](uint32_t f) { return static_cast<uint16_t>(f); };
    // A compressed format set up as itself, or its texture substitute.
    auto compressed = [&](uint32_t f, bool supported, uint32_t glFormat, uint32_t renderTexture,
                          uint32_t otherwise) {
        if (supported) {
            // Format and type are 0 because compressed uploads in GL take only an internal format
            // and a byte size. Rendering is sent to an uncompressed format, as compressed textures
            // can't be render targets.
            self(f, glFormat, glFormat, 0, 0).renderTextureFormat = u16(renderTexture);
        } else {
            // Only the texture entry is written; the two render entries keep their reset values.
            at(f).textureFormat = u16(otherwise);
        }
    };

    // Luminance and alpha formats.
    if (es3) {
        // The single stored channel is read back as grey with alpha 1. In the next row it becomes
        // alpha over black, which is how the old luminance and alpha formats behave.
        swizzle(self(EPF_L8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE), kRed, kRed, kRed, kOne);
        swizzle(self(EPF_A8, GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE), kZero, kZero, kZero, kRed);
        swizzle(self(EPF_L8A8, GL_RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE), kRed, kRed, kRed, kGreen);
    } else {
        // OpenGL ES 2.0 wants the internal format to equal the client format, so the unsized value
        // is used for both and the sized one is kept apart. Rendering goes to RGBA8, and from
        // there on to EPF_R4G4B4A4 if rgba8 is false.
        self(EPF_L8, GL_LUMINANCE, kLuminance8, GL_LUMINANCE, GL_UNSIGNED_BYTE)
            .renderTextureFormat = EPF_R8G8B8A8;
        self(EPF_A8, GL_ALPHA, kAlpha8, GL_ALPHA, GL_UNSIGNED_BYTE).renderTextureFormat =
            EPF_R8G8B8A8;
        self(EPF_L8A8, GL_LUMINANCE_ALPHA, kLuminance8Alpha8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE)
            .renderTextureFormat = EPF_R8G8B8A8;
    }
    // There is no 16-bit luminance path; the chain continues to EPF_L8, which is native in both
    // branches above.
    at(EPF_L16).textureFormat = EPF_L8;

    // 16-bit colour formats.
    self(EPF_R5G6B5, GL_RGB, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    if (es3) {
        // The data is uploaded as if it were RGBA, so the red channel holds alpha, green holds
        // red, blue holds green and alpha holds blue. The swizzle undoes this shift: red is read
        // from green, green from blue, blue from alpha and alpha from red.
        swizzle(self(EPF_A4R4G4B4, GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), kGreen,
                kBlue, kAlpha, kRed);
    } else {
        at(EPF_A4R4G4B4).textureFormat = EPF_R4G4B4A4;
    }
    // Render buffers have no swizzle, so the plain channel order is used. This has to follow the
    // branch above, where self() would overwrite it.
    at(EPF_A4R4G4B4).renderBufferFormat = EPF_R4G4B4A4;
    self(EPF_R4G4B4A4, GL_RGBA, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    at(EPF_A1R5G5B5).textureFormat = EPF_R5G5B5A1;
    self(EPF_R5G5B5A1, GL_RGBA, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);

    // 24- and 32-bit colour formats.
    self(EPF_R8G8B8, GL_RGB, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    // The ARM extension brings only RGBA8, so RGB8 targets gain an alpha channel there; with
    // neither extension they fall to 5-6-5.
    if (!es3 && !has(EGLE_OES_rgb8_rgba8)) {
        at(EPF_R8G8B8).renderTextureFormat = has(EGLE_ARM_rgba8) ? EPF_R8G8B8A8 : EPF_R5G6B5;
    }
    if (srgb) {
        // Before version 3 the client format has to repeat the sRGB internal format, while later
        // contexts take plain GL_RGB. Rendering uses the alpha variant because three-channel sRGB
        // isn't colour-renderable in OpenGL ES.
        self(EPF_R8G8B8_SRGB, kSrgb, GL_SRGB8, es3 ? GL_RGB : kSrgb, GL_UNSIGNED_BYTE)
            .renderTextureFormat = EPF_R8G8B8A8_SRGB;
    } else {
        at(EPF_R8G8B8_SRGB).textureFormat = EPF_R8G8B8;
    }
    if (es3) {
        swizzle(self(EPF_B8G8R8, GL_RGB8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE), kBlue, kGreen, kRed,
                kOne);
    } else if (has(EGLE_NV_bgr)) {
        self(EPF_B8G8R8, kBgr, GL_RGB8, kBgr, GL_UNSIGNED_BYTE).renderTextureFormat =
            rgba8 ? EPF_R8G8B8A8 : EPF_R5G6B5;
    } else {
        at(EPF_B8G8R8).textureFormat = EPF_R8G8B8;
    }
    at(EPF_B8G8R8).renderBufferFormat = EPF_R8G8B8;
    if (es3) {
        swizzle(self(EPF_A8R8G8B8, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), kGreen, kBlue,
                kAlpha, kRed);
    } else {
        at(EPF_A8R8G8B8).textureFormat = EPF_R8G8B8A8;
    }
    at(EPF_A8R8G8B8).renderBufferFormat = EPF_R8G8B8A8;
    if (es3) {
        swizzle(self(EPF_B8G8R8A8, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), kBlue, kGreen,
                kRed, kAlpha);
    } else if (bgra) {
        // The Apple extension pairs a GL_RGBA internal format with BGRA client data, whereas the
        // EXT and IMG ones want BGRA for both.
        self(EPF_B8G8R8A8, has(EGLE_APPLE_texture_format_BGRA8888) ? GL_RGBA : kBgra, kBgra8, kBgra,
             GL_UNSIGNED_BYTE)
            .renderTextureFormat = EPF_R8G8B8A8;
    } else {
        at(EPF_B8G8R8A8).textureFormat = EPF_R8G8B8A8;
    }
    at(EPF_B8G8R8A8).renderBufferFormat = EPF_R8G8B8A8;
    self(EPF_R8G8B8A8, GL_RGBA, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // Many other rows send their render use to EPF_R8G8B8A8, so this one redirect carries them on
    // to 4-4-4-4 as well. EPF_L8 before version 3, for example, goes to EPF_R8G8B8A8 and then to
    // EPF_R4G4B4A4.
    if (!rgba8) {
        at(EPF_R8G8B8A8).renderTextureFormat = EPF_R4G4B4A4;
    }
    if (srgb) {
        self(EPF_R8G8B8A8_SRGB, kSrgbAlpha, GL_SRGB8_ALPHA8, es3 ? GL_RGBA : kSrgbAlpha,
             GL_UNSIGNED_BYTE);
    } else {
        at(EPF_R8G8B8A8_SRGB).textureFormat = EPF_R8G8B8A8;
    }
    if (es3) {
        swizzle(self(EPF_A8B8G8R8, GL_RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), kAlpha, kBlue,
                kGreen, kRed);
    } else {
        at(EPF_A8B8G8R8).textureFormat = EPF_R8G8B8A8;
    }
    at(EPF_A8B8G8R8).renderBufferFormat = EPF_R8G8B8A8;
    if (es3 || has(EGLE_EXT_texture_type_2_10_10_10_REV)) {
        SGLPixelFormat& r =
            self(EPF_A2B10G10R10, GL_RGBA, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        // The extension only adds the texture format; rendering to 10-10-10-2 needs version 3.
        if (!es3) {
            r.renderTextureFormat = EPF_R8G8B8A8;
        }
    } else {
        at(EPF_A2B10G10R10).textureFormat = EPF_R8G8B8A8;
    }

    // S3TC.
    compressed(EPF_COMPRESSED_RGB_S3TC_DXT1, dxt1, kS3tc[0], EPF_R5G6B5, EPF_R5G6B5);
    // Without a compressed sRGB format, the substitute is uncompressed sRGB if the context has it,
    // which keeps the colour space. Otherwise the linear DXT1 row takes over, and the chain may go
    // on: with no DXT1 either, it ends at EPF_R5G6B5.
    compressed(EPF_COMPRESSED_SRGB_S3TC_DXT1, srgbCompressed, kS3tc[1],
               srgb ? EPF_R8G8B8A8_SRGB : EPF_R5G6B5,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_COMPRESSED_RGB_S3TC_DXT1);
    compressed(EPF_COMPRESSED_RGBA_S3TC_DXT1, dxt1, kS3tc[2], EPF_R5G5B5A1, EPF_R5G5B5A1);
    compressed(EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT1, srgbCompressed, kS3tc[3],
               srgb ? EPF_R8G8B8A8_SRGB : EPF_R5G5B5A1,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_COMPRESSED_RGBA_S3TC_DXT1);
    compressed(EPF_COMPRESSED_RGBA_S3TC_DXT3, s3tc, kS3tc[4], EPF_R4G4B4A4, EPF_R4G4B4A4);
    compressed(EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT3, srgbCompressed, kS3tc[5], EPF_R8G8B8A8_SRGB,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_COMPRESSED_RGBA_S3TC_DXT3);
    compressed(EPF_COMPRESSED_RGBA_S3TC_DXT5, s3tc, kS3tc[6], EPF_R8G8B8A8, EPF_R8G8B8A8);
    compressed(EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT5, srgbCompressed, kS3tc[7], EPF_R8G8B8A8_SRGB,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_COMPRESSED_RGBA_S3TC_DXT5);

    // PVRTC: without it the texture is decompressed to RGBA8 on upload.
    for (uint32_t i = 0; i < 4; ++i) {
        // Relies on the four formats being consecutive in the enum. Even offsets are the RGB
        // formats and get 5-6-5 targets, odd ones are RGBA and get 4-4-4-4 to keep some alpha: i =
        // 1 pairs kPvrtc[1] with EPF_R4G4B4A4.
        const uint32_t f = EPF_COMPRESSED_RGB_PVRTC_2BPP + i;
        const uint32_t target = (i % 2 == 0) ? EPF_R5G6B5 : EPF_R4G4B4A4;
        if (has(EGLE_IMG_texture_compression_pvrtc)) {
            self(f, kPvrtc[i], kPvrtc[i], 0, 0).renderTextureFormat = u16(target);
        } else {
            at(f).textureFormat = EPF_R8G8B8A8;
            // Unlike in compressed(), the render entries are filled here too, so a target still
            // resolves when the extension is absent.
            at(f).renderTextureFormat = at(f).renderBufferFormat = u16(target);
        }
        const uint32_t sf = EPF_COMPRESSED_SRGB_PVRTC_2BPP + i;
        // With no sRGB at all the texture falls back to the linear format f, whose row was written
        // just above and decides whether it stays compressed or becomes RGBA8.
        compressed(sf, has(EGLE_EXT_pvrtc_sRGB), kPvrtcSrgb[i], srgb ? EPF_R8G8B8A8_SRGB : target,
                   srgb ? EPF_R8G8B8A8_SRGB : f);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t f = EPF_COMPRESSED_RGBA_PVRTC2_2BPP + i;
        if (has(EGLE_IMG_texture_compression_pvrtc2)) {
            self(f, kPvrtc2[i], kPvrtc2[i], 0, 0).renderTextureFormat = EPF_R4G4B4A4;
        } else {
            at(f).textureFormat = EPF_R8G8B8A8;
            at(f).renderTextureFormat = at(f).renderBufferFormat = EPF_R4G4B4A4;
        }
        // Needs both extensions, since one brings the second PVRTC version and the other its sRGB
        // variants.
        compressed(EPF_COMPRESSED_SRGB_ALPHA_PVRTC2_2BPP + i,
                   has(EGLE_IMG_texture_compression_pvrtc2) && has(EGLE_EXT_pvrtc_sRGB),
                   kPvrtc2Srgb[i], srgb ? EPF_R8G8B8A8_SRGB : EPF_R4G4B4A4,
                   srgb ? EPF_R8G8B8A8_SRGB : f);
    }

    // ETC and EAC.
    if (etc1) {
        // On an ETC2 context the data is passed under the ETC2 name, which accepts ETC1 blocks
        // unchanged. With only the ETC1 extension, the sized format is 0 unless texture storage is
        // available.
        SGLPixelFormat& r = etc2 ? self(EPF_COMPRESSED_RGB8_ETC, GL_COMPRESSED_RGB8_ETC2,
                                        GL_COMPRESSED_RGB8_ETC2, 0, 0)
                                 : self(EPF_COMPRESSED_RGB8_ETC, kEtc1,
                                        has(EGLE_EXT_texture_storage) ? kEtc1 : 0, 0, 0);
        r.renderTextureFormat = EPF_R5G6B5;
    } else {
        at(EPF_COMPRESSED_RGB8_ETC).textureFormat = EPF_R8G8B8;
    }
    compressed(EPF_COMPRESSED_RGB8_ETC2, etc2 || has(EGLE_OES_compressed_ETC2_RGB8_texture),
               GL_COMPRESSED_RGB8_ETC2, EPF_R5G6B5, EPF_R8G8B8);
    compressed(EPF_COMPRESSED_SRGB8_ETC2, etc2 || has(EGLE_OES_compressed_ETC2_sRGB8_texture),
               GL_COMPRESSED_SRGB8_ETC2, srgb ? EPF_R8G8B8_SRGB : EPF_R5G6B5,
               srgb ? EPF_R8G8B8_SRGB : EPF_R8G8B8);
    // The formats with alpha fall back to RGBA8 instead of RGB8, so that decoded alpha isn't lost.
    compressed(EPF_COMPRESSED_RGB8_ETC2_EAC, etc2 || has(EGLE_OES_compressed_ETC2_RGBA8_texture),
               GL_COMPRESSED_RGBA8_ETC2_EAC, EPF_R4G4B4A4, EPF_R8G8B8A8);
    compressed(EPF_COMPRESSED_SRGB8_ETC2_EAC,
               etc2 || has(EGLE_OES_compressed_ETC2_sRGB8_alpha8_texture),
               GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, srgb ? EPF_R8G8B8A8_SRGB : EPF_R4G4B4A4,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_R8G8B8A8);
    compressed(EPF_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
               etc2 || has(EGLE_OES_compressed_ETC2_punchthroughA_RGBA8_texture),
               GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, EPF_R5G5B5A1, EPF_R8G8B8A8);
    compressed(EPF_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
               etc2 || has(EGLE_OES_compressed_ETC2_punchthroughA_sRGB8_alpha_texture),
               GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
               srgb ? EPF_R8G8B8A8_SRGB : EPF_R5G5B5A1, srgb ? EPF_R8G8B8A8_SRGB : EPF_R8G8B8A8);
    const uint32_t eacExtensions[4] = {
        EGLE_OES_compressed_EAC_R11_unsigned_texture, EGLE_OES_compressed_EAC_R11_signed_texture,
        EGLE_OES_compressed_EAC_RG11_unsigned_texture, EGLE_OES_compressed_EAC_RG11_signed_texture};
    const uint32_t eacFormats[4] = {GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC,
                                    GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC};
    // The two arrays above and the enum run in parallel, so a new entry must go to the same
    // position in all three.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t f = EPF_COMPRESSED_R11_EAC + i;
        if (etc2 || has(eacExtensions[i])) {
            self(f, eacFormats[i], eacFormats[i], 0, 0);
        } else {
            at(f).textureFormat = EPF_R8G8B8;
        }
    }

    // ATC and 3DC.
    const uint32_t atcTargets[3] = {EPF_R5G6B5, EPF_R4G4B4A4, EPF_R4G4B4A4};
    // The first format has no alpha and uses 5-6-5; the other two use 4-4-4-4. The same target
    // serves as render format and as texture substitute.
    for (uint32_t i = 0; i < 3; ++i) {
        compressed(EPF_COMPRESSED_ATC_RGB + i, has(EGLE_AMD_compressed_ATC_texture), kAtc[i],
                   atcTargets[i], atcTargets[i]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        compressed(EPF_COMPRESSED_3DC_X + i, has(EGLE_AMD_compressed_3DC_texture), k3dc[i],
                   EPF_R5G6B5, EPF_R5G6B5);
    }

    // Integer and floating-point formats.
    if (es3 || has(EGLE_EXT_texture_integer)) {
        self(EPF_RGBA32I, GL_RGBA, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT);
    } else {
        at(EPF_RGBA32I).textureFormat = EPF_R8G8B8A8;
    }
    // Sampling from and rendering to a float format are separate capabilities, so each redirects
    // only its own entry. With half true and cbh false, EPF_RGBA16F stays itself as a texture but
    // renders to EPF_R8G8B8A8. If both are missing, only the texture entry is set.
    auto floatFormat = [&](uint32_t f, bool texture, bool renderable, uint32_t internal,
                           uint32_t sized, uint32_t type, uint32_t fallback) {
        if (texture || renderable) {
            SGLPixelFormat& r = self(f, internal, sized, internal, type);
            r.textureFormat = u16(texture ? f : fallback);
            if (!renderable) {
                r.renderTextureFormat = u16(fallback);
            }
        } else {
            at(f).textureFormat = u16(fallback);
        }
    };
    floatFormat(EPF_RGB16F, half, cbh, GL_RGB, GL_RGB16F, kHalfFloatOES, EPF_R8G8B8);
    floatFormat(EPF_RGBA16F, half, cbh, GL_RGBA, GL_RGBA16F, kHalfFloatOES, EPF_R8G8B8A8);
    floatFormat(EPF_RGB32F, floats, cbf, GL_RGB, GL_RGB32F, GL_FLOAT, EPF_R8G8B8);
    floatFormat(EPF_RGBA32F, floats, cbf, GL_RGBA, GL_RGBA32F, GL_FLOAT, EPF_R8G8B8A8);
    if (es3) {
        SGLPixelFormat& r = self(EPF_LF, GL_R32F, GL_R32F, GL_RED, GL_FLOAT);
        swizzle(r, kRed, kRed, kRed, kOne);
        // A one-channel float target is widened to four channels, and the EPF_RGBA32F row then
        // decides: without cbf the chain goes on to EPF_R8G8B8A8.
        r.renderTextureFormat = EPF_RGBA32F;
    } else if (floats) {
        self(EPF_LF, GL_LUMINANCE, kLuminance32F, GL_LUMINANCE, GL_FLOAT).renderTextureFormat =
            EPF_RGBA32F;
    } else {
        at(EPF_LF).textureFormat = at(EPF_LF).renderTextureFormat = at(EPF_LF).renderBufferFormat =
            EPF_RGBA32F;
    }

    // Depth and stencil formats.
    if (depthTex) {
        self(EPF_DEPTH16, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT,
             GL_UNSIGNED_SHORT);
    } else {
        // A depth render buffer of 16 bits is core OpenGL ES 2.0: it keeps
        // its storage format even where depth textures are missing.
        at(EPF_DEPTH16).sizedInternalFormat = GL_DEPTH_COMPONENT16;
        at(EPF_DEPTH16).renderBufferFormat = EPF_DEPTH16;
    }
    at(EPF_DEPTH16_NONLINEAR).sizedInternalFormat = kDepth16NonLinear;
    // Texture uses move on to the EPF_DEPTH16 row, so their outcome depends on depthTex; only the
    // render buffer keeps the non-linear storage.
    at(EPF_DEPTH16_NONLINEAR).textureFormat = EPF_DEPTH16;
    at(EPF_DEPTH16_NONLINEAR).renderTextureFormat = EPF_DEPTH16;
    at(EPF_DEPTH16_NONLINEAR).renderBufferFormat = EPF_DEPTH16_NONLINEAR;
    if (es3) {
        self(EPF_DEPTH24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
             GL_UNSIGNED_INT);
    } else {
        at(EPF_DEPTH24).textureFormat = EPF_DEPTH16;
        if (has(EGLE_OES_depth24)) {
            // The depth24 extension concerns render buffers only, so both texture uses stay at 16
            // bits while the buffer gets the full 24.
            at(EPF_DEPTH24).renderTextureFormat = EPF_DEPTH16;
            at(EPF_DEPTH24).renderBufferFormat = EPF_DEPTH24;
            at(EPF_DEPTH24).internalFormat = 0;
            at(EPF_DEPTH24).sizedInternalFormat = GL_DEPTH_COMPONENT24;
        }
    }
    if (es3) {
        // The EPF_DEPTH32F row is native on these contexts, so the chain ends there.
        at(EPF_DEPTH32).textureFormat = EPF_DEPTH32F;
    } else {
        SGLPixelFormat& r = at(EPF_DEPTH32);
        if (depthTex) {
            self(EPF_DEPTH32, GL_DEPTH_COMPONENT, kDepth32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        }
        // These three lines must follow self(), which writes the same row that r refers to. The
        // last one also reads the render-texture entry set just before it: without depth textures
        // or the depth32 extension, both render uses go to EPF_DEPTH24.
        r.textureFormat = depthTex ? EPF_DEPTH32 : EPF_UNKNOWN;
        r.renderTextureFormat = has(EGLE_OES_depth32) ? EPF_DEPTH32 : EPF_DEPTH24;
        r.renderBufferFormat = depthTex ? EPF_DEPTH32 : r.renderTextureFormat;
    }
    if (es3 || has(EGLE_ARB_depth_buffer_float) || has(EGLE_NV_depth_buffer_float)) {
        self(EPF_DEPTH32F, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    } else {
        // This can't form a circle with EPF_DEPTH32, because that row points here only when es3 is
        // true and this branch runs only when it is false.
        at(EPF_DEPTH32F).textureFormat = at(EPF_DEPTH32F).renderTextureFormat =
            at(EPF_DEPTH32F).renderBufferFormat = EPF_DEPTH32;
    }
    if (es3 || has(EGLE_EXT_packed_depth_stencil) || has(EGLE_NV_packed_depth_stencil) ||
        has(EGLE_OES_packed_depth_stencil)) {
        // No substitute is named when packed depth-stencil is unavailable; the row then keeps its
        // reset values.
        self(EPF_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
             GL_UNSIGNED_INT_24_8);
    }
    at(EPF_STENCIL1).sizedInternalFormat = kStencil1;
    // A missing small stencil format moves up to the next larger one, from 1 bit to 4 and from 4
    // to 8, so precision isn't lost on the way.
    at(EPF_STENCIL1).renderBufferFormat = has(EGLE_OES_stencil1) ? EPF_STENCIL1 : EPF_STENCIL4;
    at(EPF_STENCIL4).sizedInternalFormat = kStencil4;
    at(EPF_STENCIL4).renderBufferFormat = has(EGLE_OES_stencil4) ? EPF_STENCIL4 : EPF_STENCIL8;
    SGLPixelFormat& stencil8 = at(EPF_STENCIL8);
    stencil8.sizedInternalFormat = GL_STENCIL_INDEX8;
    stencil8.format = kStencilIndex;
    stencil8.type = GL_UNSIGNED_BYTE;
    if (v >= 200) {
        stencil8.renderBufferFormat = EPF_STENCIL8;
    } else {
        // Below version 2 the 8-bit format may have to step down again. It does so only to a
        // format whose extension is present, and that row names itself, so no loop arises. With
        // only the 1-bit extension, EPF_STENCIL4 goes to EPF_STENCIL8 and ends at EPF_STENCIL1.
        stencil8.renderBufferFormat = has(EGLE_OES_stencil8)   ? EPF_STENCIL8
                                      : has(EGLE_OES_stencil4) ? EPF_STENCIL4
                                      : has(EGLE_OES_stencil1) ? EPF_STENCIL1
                                                               : EPF_UNKNOWN;
    }
}

}  // namespace vertix::video
