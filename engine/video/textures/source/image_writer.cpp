/*
 * Encodes images and textures as JPEG, TGA, PNG, DDS or PVR and sends the bytes to an
 * io::IWriteFile. writeImageToFile picks a writer by file name and calls writeImage, while
 * writeTexture gathers a texture's face and level pointers and calls writeLevels. JPG and PNG
 * implement the image path, DDS and PVR the level path, and TGA both; the base class bridges
 * writeImage to writeLevels and refuses levels by default. Failures come back as false, including
 * those that libpng and libjpeg raise by a jump, and nothing here takes back bytes already
 * written.
 */
#include "vertix/video/image_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "vertix/logger.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

namespace {

// Matches either spelling anywhere in the name, not just at its end, so "a.tga.bak" passes for
// ".tga" while "a.Tga" does not. A null name matches nothing.
bool writerContains(const char* name, const char* a, const char* b) {
    return name && (std::strstr(name, a) != nullptr || std::strstr(name, b) != nullptr);
}

// A short write counts as failure, since the returned byte count must equal size. Size 0 succeeds
// without touching the file, which jpegWriterTerm relies on when its buffer is empty.
bool writeAll(io::IWriteFile* file, const void* data, uint32_t size) {
    return size == 0 || file->write(data, size) == static_cast<int32_t>(size);
}

// Stores the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
// The DDS and PVR headers are made of words written this way.
bool writeU32(io::IWriteFile* file, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return writeAll(file, bytes, 4);
}

// Depth 0 is taken as 1, so a flat texture that leaves it unset still gets a size. The DDS and PVR
// writers use the result as the number of bytes to read from a level pointer, so the data behind
// that pointer must be at least this long.
uint32_t levelSizeOf(const STextureDescription& d, uint32_t level) {
    return pixel_format::computeLevelSize(d.pixelFormat, d.width, d.height, std::max(d.depth, 1u),
                                          level, false);
}

// ---- TGA ----

// The rows of one image into an uncompressed true-colour TGA file, top row
// first, with the TGA 2.0 footer so that readers find the signature.
bool writeTgaCore(io::IWriteFile* file, const uint8_t* data, uint32_t width, uint32_t height,
                  uint32_t format, uint32_t pitch) {
    // The header has two bytes for each side, so 65535 is the largest width or height it can
    // state. The format is checked before getDesc is asked about it.
    if (format >= EPF_UNKNOWN || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        return false;
    }
    const SPixelFormatDesc& desc = pixel_format::getDesc(format);
    const uint32_t bits = desc.BitsPerPixel;
    // 16-bit TGA pixels are 5-5-5 with one alpha bit: only 5-5-5 sources
    // keep every bit there. Other 16-bit formats (5-6-5, grey with alpha,
    // 4-4-4-4) go to 24 or 32 bits, which hold all of their channels.
    const bool fiveFiveFive = bits == 16 && desc.ChannelBits[0] == 5 && desc.ChannelBits[1] == 5 &&
                              desc.ChannelBits[2] == 5 && desc.ChannelBits[3] <= 1;
    uint32_t target;
    uint8_t descriptor;
    // Opaque 16-bit sources other than 5-5-5 widen to 24 bits. What fits neither this case nor the
    // next, such as a source with 8 bits per pixel or a 16-bit one with 4-4-4-4 channels, ends up
    // as 32-bit BGRA.
    if (bits == 24 || (bits == 16 && !fiveFiveFive && (desc.Flags & EPFF_ALPHA) == 0)) {
        target = EPF_B8G8R8;
        // Bit 0x20 marks the first stored row as the top one. The low four bits give the number of
        // alpha bits: 0 here, 1 for A1R5G5B5 and 8 for B8G8R8A8.
        descriptor = 0x20;
    } else if (fiveFiveFive) {
        target = EPF_A1R5G5B5;
        descriptor = 0x21;
    } else {
        target = EPF_B8G8R8A8;
        descriptor = 0x28;
    }
    const uint8_t depth = pixel_format::getDesc(target).BitsPerPixel;
    // The sizes are split low byte first: a width of 300 becomes 0x2C, 0x01. The pixel depth is
    // that of the target format, not of the source, because the rows below are stored converted.
    const uint8_t header[18] = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                depth,
                                descriptor};
    if (!writeAll(file, header, sizeof header)) {
        return false;
    }
    const uint32_t rowBytes = pixel_format::computePitch(target, width);
    // One row is all the working memory needed: a source row is converted into it and written out
    // before the next one replaces it.
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[rowBytes]);
    if (!row) {
        return false;
    }
    bool rowsWritten = true;
    // The row offset is computed in size_t, so with 64 bits it does not wrap on a big image: row
    // 40000 at a pitch of 120000 starts at byte 4800000000.
    for (uint32_t y = 0; y < height; ++y) {
        if (!pixel_format::convert(format, data + static_cast<size_t>(y) * pitch, pitch, target,
                                   row.get(), rowBytes, width, 1, false, 0) ||
            !writeAll(file, row.get(), rowBytes)) {
            rowsWritten = false;
            break;
        }
    }
    static const char kFooter[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T',
                                     'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N',
                                     '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    // writeAll stands first in the condition, so the footer is attempted even after a failed row;
    // rowsWritten then still makes the result false.
    return writeAll(file, kFooter, sizeof kFooter) && rowsWritten;
}

// ---- PNG ----

// libpng reports fatal errors by longjmp. Everything that lives across the
// setjmp is plain data owned by the caller, so the jump skips no destructor.
struct SPngWriteFrame {
    io::IWriteFile* file;
    png_structp png;
    png_infop info;
    // Borrowed row pointers. libpng reads them during pngWriteFrame and does not free them, so the
    // caller's vector must outlive that call.
    png_bytepp rows;
};

// libpng hands over its output here in pieces. The callback has no return value, so a short write
// is reported through png_error, which ends in pngWriterError and its jump.
void pngWriterWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    if (file->write(data, static_cast<uint32_t>(length)) != static_cast<int32_t>(length)) {
        png_error(png, "Write Error");
    }
}

// An empty function is passed rather than null, because with null libpng falls back to its own
// flush, which treats the io pointer as a C FILE.
void pngWriterFlush(png_structp) {}

// libpng requires that its error handler does not return. The jump lands in the setjmp of
// pngWriteFrame and makes that function return false.
void pngWriterError(png_structp png, png_const_charp message) {
    logWithHint("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

// Takes the place of libpng's default handler, which prints to stderr; warnings are dropped and
// the write goes on.
void pngWriterWarning(png_structp, png_const_charp) {}

bool pngWriteFrame(SPngWriteFrame& frame, uint32_t width, uint32_t height, int bitDepth,
                   int colorType, int transforms) {
    // Gives 0 on the direct call and 1 when pngWriterError jumps back. It has to come before the
    // libpng calls below, since an error in them needs a place to jump to. Both png structures
    // stay allocated on failure; writePngImage destroys them.
    if (setjmp(png_jmpbuf(frame.png))) {
        return false;
    }
    png_set_write_fn(frame.png, frame.file, pngWriterWrite, pngWriterFlush);
    png_set_IHDR(frame.png, frame.info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(frame.png, frame.info, frame.rows);
    // Writes the header, the rows and the end of the file in one call, so the header fields and
    // row pointers must be set by now. The transforms are applied to libpng's own copy of a row,
    // not to the caller's pixels.
    png_write_png(frame.png, frame.info, transforms, nullptr);
    return true;
}

// Brings the image into a layout libpng accepts, builds a table of row pointers and leaves the
// encoding to pngWriteFrame. The converted pixels and the row table are held here, outside the
// function that a jump can cut short.
bool writePngImage(io::IWriteFile* file, CImage* image) {
    uint32_t format = image->getPixelFormat();
    // The flag test depends on the range test before it: short-circuiting keeps getDesc from being
    // asked about a format at or above EPF_UNKNOWN.
    if (format >= EPF_UNKNOWN ||
        (pixel_format::getDesc(format).Flags &
         (EPFF_FLOAT | EPFF_COMPRESSED | EPFF_DEPTH | EPFF_STENCIL)) != 0) {
        log("PGNWriter: can only handle fixed bit width RGB/L+A formats", ELL_ERROR);
        return false;
    }
    const uint32_t width = image->getDimension().width;
    const uint32_t height = image->getDimension().height;
    if (width == 0 || height == 0) {
        return false;
    }
    const uint32_t sourceFlags = pixel_format::getDesc(format).Flags;
    const uint8_t* data = image->getData();
    uint32_t pitch = image->getPitch();
    int transforms = PNG_TRANSFORM_IDENTITY;
    // Formats libpng takes as they lie (with a transform where one exists);
    // every other one, packed or not, is converted to 8-bit RGB(A) first so
    // that the rows always match the header's layout.
    switch (format) {
        case EPF_R8G8B8:
        case EPF_R8G8B8A8:
        case EPF_L8:
        case EPF_L8A8:
            break;
        case EPF_L16:
            // PNG samples are big-endian.
            transforms = PNG_TRANSFORM_SWAP_ENDIAN;
            break;
        case EPF_A8R8G8B8:
            // Moves alpha from the front of a pixel to its end, where PNG expects it.
            transforms = PNG_TRANSFORM_SWAP_ALPHA;
            break;
        case EPF_B8G8R8A8:
        case EPF_B8G8R8:
            // Swaps red and blue. It works with and without alpha, so both formats share the case.
            transforms = PNG_TRANSFORM_BGR;
            break;
        default:
            // Alpha survives if the source has it: a 5-6-5 source becomes three bytes a pixel, a
            // 4-4-4-4 source with alpha four. Changing format here is what triggers the conversion
            // below.
            format = (sourceFlags & EPFF_ALPHA) ? EPF_R8G8B8A8 : EPF_R8G8B8;
            break;
    }
    // Stays empty when the source rows can be used in place. Otherwise it owns the pixels that
    // data points to and must live until pngWriteFrame has returned.
    std::unique_ptr<uint8_t[]> converted;
    if (format != image->getPixelFormat()) {
        const uint32_t naturalPitch = pixel_format::computePitch(format, width);
        converted.reset(new (std::nothrow) uint8_t[static_cast<size_t>(naturalPitch) * height]);
        if (!converted) {
            log("PNGWriter: Internal PNG create image failure\n", ELL_ERROR);
            return false;
        }
        if (!pixel_format::convert(image->getPixelFormat(), data, pitch, format, converted.get(),
                                   naturalPitch, width, height, false, 0)) {
            return false;
        }
        data = converted.get();
        pitch = naturalPitch;
    }
    const uint32_t flags = pixel_format::getDesc(format).Flags;
    // Derived from the format after a possible conversion, as are the flags, because the header
    // has to describe the rows that are really passed on.
    const int bitDepth = format == EPF_L16 ? 16 : 8;
    int colorType = (flags & EPFF_ALPHA) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    if (flags & EPFF_LUMINANCE) {
        // Turns the colour type into its grey counterpart: RGB is 2 and becomes grey, 0; RGB with
        // alpha is 6 and becomes grey with alpha, 4.
        colorType -= 2;
    }

    std::vector<png_bytep> rows;
    rows.reserve(height);
    for (uint32_t y = 0; y < height; ++y) {
        // The cast is needed because libpng's row type is not const, though writing leaves the
        // rows unchanged. Stepping by pitch skips any padding at the row ends.
        rows.push_back(const_cast<png_bytep>(data + static_cast<size_t>(y) * pitch));
    }
    SPngWriteFrame frame{file, nullptr, nullptr, rows.data()};
    frame.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriterError, pngWriterWarning);
    if (!frame.png) {
        logWithHint("PNGWriter: Internal PNG create write struct failure\n", file->getFileName(),
                    ELL_ERROR);
        return false;
    }
    frame.info = png_create_info_struct(frame.png);
    if (!frame.info) {
        log("PNGWriter: Internal PNG create info struct failure\n", ELL_ERROR);
        png_destroy_write_struct(&frame.png, nullptr);
        return false;
    }
    const bool ok = pngWriteFrame(frame, width, height, bitDepth, colorType, transforms);
    // Reached on success and after a jump alike, so both structures are released on either path.
    png_destroy_write_struct(&frame.png, &frame.info);
    return ok;
}

// ---- JPEG ----

// libjpeg's standard error manager ends the process on a fatal error; ours
// jumps back so that a failed write ends only the write.
struct SJpegWriteFrame {
    // Must stay the first member: libjpeg passes the callbacks a pointer to cinfo, and they cast
    // it back to the whole frame.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_destination_mgr destination;
    std::jmp_buf jump;
    io::IWriteFile* file;
    // Compressed bytes collect here and go to the file 4096 at a time, with what is left over
    // written by jpegWriterTerm.
    JOCTET buffer[4096];
};

// Formats and logs the message while cinfo is still intact, then jumps into jpegCompress, which
// destroys the compressor. libjpeg does not expect this handler to return.
void jpegWriterErrorExit(j_common_ptr cinfo) {
    auto* frame = reinterpret_cast<SJpegWriteFrame*>(cinfo);
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    logWithHint("JPEG FATAL ERROR", message, ELL_ERROR);
    std::longjmp(frame->jump, 1);
}

// Silences libjpeg's messages, which by default go to stderr; fatal ones are still logged by
// jpegWriterErrorExit.
void jpegWriterOutputMessage(j_common_ptr) {}

// Called from jpeg_start_compress, before the first byte is produced. The two fields describe the
// unused part of the buffer, and libjpeg moves them on as it fills it.
void jpegWriterInit(j_compress_ptr cinfo) {
    auto* frame = reinterpret_cast<SJpegWriteFrame*>(cinfo);
    frame->destination.next_output_byte = frame->buffer;
    frame->destination.free_in_buffer = sizeof frame->buffer;
}

// Called when the buffer is full. The whole buffer is written without a look at free_in_buffer,
// because libjpeg does not keep that field current at this point. TRUE reports the buffer as
// emptied; FALSE would suspend the compression.
boolean jpegWriterEmpty(j_compress_ptr cinfo) {
    auto* frame = reinterpret_cast<SJpegWriteFrame*>(cinfo);
    if (!writeAll(frame->file, frame->buffer, sizeof frame->buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    frame->destination.next_output_byte = frame->buffer;
    frame->destination.free_in_buffer = sizeof frame->buffer;
    return TRUE;
}

void jpegWriterTerm(j_compress_ptr cinfo) {
    auto* frame = reinterpret_cast<SJpegWriteFrame*>(cinfo);
    // Called from jpeg_finish_compress for the remaining bytes: with 1000 still free, 3096 are
    // written. With all 4096 free the size is 0 and no write takes place.
    const uint32_t used = sizeof frame->buffer - frame->destination.free_in_buffer;
    if (!writeAll(frame->file, frame->buffer, used)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Only plain data lives across the setjmp: the frame and the row buffer are
// owned by the caller.
bool jpegCompress(SJpegWriteFrame* frame, const uint8_t* data, uint32_t pitch, uint32_t format,
                  uint32_t width, uint32_t height, int quality, uint8_t* row) {
    // Set before jpeg_create_compress, since creation itself can fail. Destroying a compressor
    // that was not fully created works because writeJpegImage has zeroed cinfo, and libjpeg
    // releases nothing when it finds no memory manager there.
    if (setjmp(frame->jump)) {
        jpeg_destroy_compress(&frame->cinfo);
        return false;
    }
    jpeg_create_compress(&frame->cinfo);
    // Creation clears cinfo apart from a few fields such as err, so the destination can be
    // attached only after it.
    frame->cinfo.dest = &frame->destination;
    frame->cinfo.image_width = width;
    frame->cinfo.image_height = height;
    frame->cinfo.input_components = 3;
    frame->cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space and resets the quality among other settings, so it has to stand between
    // the colour setup and jpeg_set_quality.
    jpeg_set_defaults(&frame->cinfo);
    jpeg_set_quality(&frame->cinfo, quality, TRUE);
    jpeg_start_compress(&frame->cinfo, TRUE);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are converted one at a time to three bytes a pixel, matching the input described to
        // libjpeg above; alpha has no place in it. A failed row skips jpeg_finish_compress, so
        // bytes still in the buffer are not written.
        if (!pixel_format::convert(format, data + static_cast<size_t>(y) * pitch, pitch, EPF_R8G8B8,
                                   row, width * 3, width, 1, false, 0)) {
            jpeg_destroy_compress(&frame->cinfo);
            return false;
        }
        JSAMPROW rowPointer = row;
        jpeg_write_scanlines(&frame->cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(&frame->cinfo);
    jpeg_destroy_compress(&frame->cinfo);
    return true;
}

bool writeJpegImage(io::IWriteFile* file, CImage* image, uint32_t quality) {
    const uint32_t format = image->getPixelFormat();
    const uint32_t width = image->getDimension().width;
    const uint32_t height = image->getDimension().height;
    if (format >= EPF_UNKNOWN || pixel_format::isCompressed(format) || width == 0 || height == 0) {
        return false;
    }
    auto frame = std::make_unique<SJpegWriteFrame>();
    std::memset(&frame->cinfo, 0, sizeof frame->cinfo);
    // Fills in libjpeg's default handlers, so the two replacements must come after it. err has to
    // be set before jpeg_create_compress, which may already report an error through it.
    frame->cinfo.err = jpeg_std_error(&frame->error);
    frame->error.error_exit = jpegWriterErrorExit;
    frame->error.output_message = jpegWriterOutputMessage;
    frame->destination.init_destination = jpegWriterInit;
    frame->destination.empty_output_buffer = jpegWriterEmpty;
    frame->destination.term_destination = jpegWriterTerm;
    frame->file = file;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 3]);
    if (!row) {
        return false;
    }
    // Quality 0 selects 75, and values above 100 are cut to 100: 250 becomes 100, while 30 stays
    // 30.
    return jpegCompress(frame.get(), image->getData(), image->getPitch(), format, width, height,
                        quality == 0 ? 75 : static_cast<int>(std::min(quality, 100u)), row.get());
}

// ---- DDS ----

const char* ddsFourCCOf(uint32_t format) {
    switch (format) {
        case EPF_COMPRESSED_RGBA_S3TC_DXT1:
            return "DXT1";
        case EPF_COMPRESSED_RGBA_S3TC_DXT3:
            return "DXT3";
        case EPF_COMPRESSED_RGBA_S3TC_DXT5:
            return "DXT5";
        case EPF_COMPRESSED_RGBA_PVRTC_2BPP:
            return "PTC2";
        case EPF_COMPRESSED_RGBA_PVRTC_4BPP:
            return "PTC4";
        case EPF_COMPRESSED_RGB8_ETC:
            return "ETC1";
        case EPF_COMPRESSED_ATC_RGB:
            // The trailing space counts, because writeDdsLevels copies exactly four characters.
            return "ATC ";
        case EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA:
            return "ATCA";
        case EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA:
            return "ATCI";
        case EPF_COMPRESSED_3DC_X:
            return "ATI1";
        case EPF_COMPRESSED_3DC_XY:
            return "ATI2";
        default:
            // Null sends writeDdsLevels to the branch that describes pixels by bit count and
            // masks.
            return nullptr;
    }
}

// Writes a four-byte mark, the header words and then the level data. levels holds count pointers
// for each face, face after face. A null entry ends the write with false when the header is
// already in the file.
bool writeDdsLevels(io::IWriteFile* file, const STextureDescription& d, const void* const* levels,
                    uint32_t count) {
    if (d.pixelFormat >= EPF_UNKNOWN || count == 0 || !levels) {
        return false;
    }
    const SPixelFormatDesc& desc = pixel_format::getDesc(d.pixelFormat);
    const char* fourCC = ddsFourCCOf(d.pixelFormat);
    const bool compressed = pixel_format::isCompressed(d.pixelFormat);
    const bool cube = d.type == ETT_CUBE_MAP;
    const bool mipmaps = d.mipmaps != 0;
    // 31 words are 124 bytes, the size stated in the first of them; with the four-byte mark in
    // front, pixel data starts at byte 128. Words not set below stay zero.
    uint32_t header[31] = {};
    header[0] = 124;
    // Optional fields are announced by extra bits: a mipmapped 2D texture with a four-character
    // code gives 0x1007 | 0x20000 | 0x80000 = 0xA1007.
    header[1] = 0x1007 | (d.depth >= 2 ? 0x800000u : 0u) | (mipmaps ? 0x20000u : 0u) |
                (fourCC ? 0x80000u : 0x8u);
    header[2] = d.height;
    header[3] = d.width;
    // The size of the whole top level for a compressed format, of a single row otherwise.
    header[4] = compressed ? levelSizeOf(d, 0) : pixel_format::computePitch(d.pixelFormat, d.width);
    header[5] = d.depth >= 2 ? d.depth : 1;
    header[6] = mipmaps ? count : 0;
    header[18] = 32;
    const bool luminance = (desc.Flags & EPFF_LUMINANCE) != 0;
    if (fourCC) {
        header[19] = 4;
        // Copied as characters, not as a number: on a little-endian host writeU32 then puts them
        // out in reading order, so the file shows "DXT1".
        std::memcpy(&header[20], fourCC, 4);
    } else {
        header[19] = (luminance ? 0x20000u : 0u) | (desc.ChannelCount >= 3 ? 0x40u : 0u) |
                     ((desc.Flags & EPFF_ALPHA) ? 3u : 0u);
        header[21] = compressed ? 0 : desc.BitsPerPixel;
        // Luminance formats carry their mask in the colour fields too: a
        // reader finds the luminance bits nowhere else.
        if (desc.ChannelCount >= 3 || luminance) {
            header[22] = desc.Masks[0];
            header[23] = desc.Masks[1];
            header[24] = desc.Masks[2];
        }
        if (desc.Flags & EPFF_ALPHA) {
            header[25] = desc.Masks[3];
        }
    }
    header[26] = 0x1000 | (cube ? 0x8u : 0u) | (mipmaps ? 0x400000u : 0u);
    header[27] = cube ? 0xFE00u : (d.type == ETT_3D ? 0x200000u : 0u);
    if (!writeAll(file, "DDS ", 4)) {
        return false;
    }
    for (uint32_t word : header) {
        if (!writeU32(file, word)) {
            return false;
        }
    }
    const uint32_t faces = cube ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < count; ++level) {
            // With 3 levels, face 2 level 1 is entry 2 * 3 + 1 = 7. The file gets the same order,
            // one face with its full chain before the next.
            const void* data = levels[face * count + level];
            if (!data || !writeAll(file, data, levelSizeOf(d, level))) {
                return false;
            }
        }
    }
    return true;
}

// ---- PVR ----

uint32_t pvrPixelCodeOf(uint32_t format) {
    // 0 marks a format that PVR output does not cover, so a supported one must not use it. The
    // codes also leave bits 0x100 and 0x1000 clear, because writePvrLevels puts its mipmap and
    // cube flags there.
    switch (format) {
        case EPF_L8:
            return 0x7;
        case EPF_L16:
            return 0x3B;
        case EPF_A8:
            return 0x8039;
        case EPF_L8A8:
            return 0x8008;
        case EPF_R5G6B5:
            return 0x2;
        case EPF_A4R4G4B4:
            return 0x8000;
        case EPF_R4G4B4A4:
            return 0x8010;
        case EPF_A1R5G5B5:
            return 0x8001;
        case EPF_R5G5B5A1:
            return 0x8011;
        case EPF_R8G8B8:
            return 0x4;
        case EPF_B8G8R8A8:
            return 0x8005;
        case EPF_RGBA16F:
            return 0x8056;
        case EPF_RGBA32F:
            return 0x8050;
        case EPF_R8G8B8A8:
            return 0x8012;
        case EPF_A2B10G10R10:
            return 0x802A;
        case EPF_COMPRESSED_RGB_S3TC_DXT1:
            return 0x20;
        case EPF_COMPRESSED_RGBA_S3TC_DXT1:
            return 0x8020;
        case EPF_COMPRESSED_RGBA_S3TC_DXT3:
            return 0x8021;
        case EPF_COMPRESSED_RGBA_S3TC_DXT5:
            return 0x8023;
        case EPF_COMPRESSED_RGB_PVRTC_2BPP:
            return 0x20C;
        case EPF_COMPRESSED_RGBA_PVRTC_2BPP:
            return 0x820C;
        case EPF_COMPRESSED_RGB_PVRTC_4BPP:
            return 0x20D;
        case EPF_COMPRESSED_RGBA_PVRTC_4BPP:
            return 0x820D;
        case EPF_COMPRESSED_RGB8_ETC:
            return 0x36;
        case EPF_RGB32F:
            return 0x8053;
        default:
            return 0;
    }
}

// The header takes 52 bytes, as its first word says: 11 words, four letters and the surface count.
// The levels follow, surface by surface.
bool writePvrLevels(io::IWriteFile* file, const STextureDescription& d, const void* const* levels,
                    uint32_t count) {
    const uint32_t code = d.pixelFormat < EPF_UNKNOWN ? pvrPixelCodeOf(d.pixelFormat) : 0;
    if (code == 0) {
        // The historical text read "%0x04u", which printed the value in hex
        // followed by a stray "04u".
        logf(ELL_ERROR, "Pixel format 0x%04x not supported by PVR", d.pixelFormat);
        return false;
    }
    // The upper limit also keeps the cast of count to uint8_t below lossless.
    if (count == 0 || count > 32 || !levels) {
        return false;
    }
    const bool cube = d.type == ETT_CUBE_MAP;
    const bool mipmaps = d.mipmaps != 0;
    const SPixelFormatDesc& desc = pixel_format::getDesc(d.pixelFormat);
    // A mipmapped cube map in EPF_R8G8B8A8 gives 0x1000 | 0x100 | 0x8012 = 0x9112.
    const uint32_t flags = (cube ? 0x1000u : 0u) | (mipmaps ? 0x100u : 0u) | code;
    // Covers the level chain of one surface; a cube map's six faces show up in the surface count
    // instead.
    const uint32_t dataSize =
        pixel_format::computeChainSize(d.pixelFormat, d.width, d.height, std::max(d.depth, 1u),
                                       static_cast<uint8_t>(count), false);
    // The level field leaves out the top level, so a chain of 9 is stored as 8.
    const uint32_t fields[11] = {
        52,           d.height,          d.width,       mipmaps ? count - 1 : 0, flags,
        dataSize,     desc.BitsPerPixel, desc.Masks[0], desc.Masks[1],           desc.Masks[2],
        desc.Masks[3]};
    for (uint32_t field : fields) {
        if (!writeU32(file, field)) {
            return false;
        }
    }
    for (char c : {'P', 'V', 'R', '!'}) {
        if (!writeAll(file, &c, 1)) {
            return false;
        }
    }
    if (!writeU32(file, cube ? 6 : 1)) {
        return false;
    }
    const uint32_t surfaces = cube ? 6 : 1;
    for (uint32_t surface = 0; surface < surfaces; ++surface) {
        for (uint32_t level = 0; level < count; ++level) {
            const void* data = levels[surface * count + level];
            if (!data || !writeAll(file, data, levelSizeOf(d, level))) {
                return false;
            }
        }
    }
    return true;
}

// writeImage of the writers that go through writeLevels: the image's top
// level as a one-level 2D texture.
bool writeImageThroughLevels(const IImageWriter& writer, io::IWriteFile* file, CImage* image,
                             uint32_t parameter) {
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = image->getPixelFormat();
    d.width = image->getDimension().width;
    d.height = image->getDimension().height;
    d.depth = 1;
    d.mipmaps = image->hasMipMaps() ? 1 : 0;
    uint32_t count = 1;
    if (d.mipmaps) {
        // Counts levels until the longer side is 1: 256 x 64 gives 9, and a side of 100 gives 7
        // (100, 50, 25, 12, 6, 3, 1). The image must supply that many, as the DDS and PVR writers
        // fail on a null level.
        for (uint32_t side = std::max(d.width, d.height); side > 1; side >>= 1) {
            ++count;
        }
    }
    std::vector<const void*> levels(count);
    for (uint32_t level = 0; level < count; ++level) {
        levels[level] = image->getLevelData(level);
    }
    // Dispatches to the derived writer. One that overrides neither writeImage nor writeLevels ends
    // in the base version and returns false.
    return writer.writeLevels(file, d, levels.data(), count, parameter);
}

// Stricter about names than the other writers: the part from the last dot on must match in full,
// so "a.jpg.bak" is refused. The parameter is the quality. As writeLevels is not overridden,
// writeTexture returns false here.
class CImageWriterJPG : public IImageWriter {
public:
    bool acceptsWriteExtension(const char* fileName) const override {
        const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
        return dot && (std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".jpeg") == 0 ||
                       std::strcmp(dot, ".JPG") == 0 || std::strcmp(dot, ".JPEG") == 0);
    }
    bool writeImage(io::IWriteFile* file, CImage* image, uint32_t parameter) const override {
        return file && image && writeJpegImage(file, image, parameter);
    }
};

class CImageWriterTGA : public IImageWriter {
public:
    bool acceptsWriteExtension(const char* fileName) const override {
        return writerContains(fileName, ".tga", ".TGA");
    }
    bool writeImage(io::IWriteFile* file, CImage* image, uint32_t) const override {
        return file && image &&
               writeTgaCore(file, image->getData(), image->getDimension().width,
                            image->getDimension().height, image->getPixelFormat(),
                            image->getPitch());
    }
    bool writeLevels(io::IWriteFile* file, const STextureDescription& d, const void* const* levels,
                     uint32_t count, uint32_t) const override {
        if (!file || d.type != ETT_2D || count == 0 || !levels || d.pixelFormat >= EPF_UNKNOWN) {
            return false;
        }
        if (d.mipmaps) {
            log("Trying to save texture with mipmaps in TGA: only the first level will be used.",
                ELL_WARNING);
        }
        // A level pointer comes without a pitch, so the rows are taken to lie at the computed
        // pitch for this width; writeImage passes the image's own pitch instead.
        return writeTgaCore(file, static_cast<const uint8_t*>(levels[0]), d.width, d.height,
                            d.pixelFormat, pixel_format::computePitch(d.pixelFormat, d.width));
    }
};

// Takes images only: levels reach the base writeLevels, so writeTexture returns false here.
class CImageWriterPNG : public IImageWriter {
public:
    bool acceptsWriteExtension(const char* fileName) const override {
        return writerContains(fileName, ".png", ".PNG");
    }
    bool writeImage(io::IWriteFile* file, CImage* image, uint32_t) const override {
        return file && image && writePngImage(file, image);
    }
};

// writeImage is inherited, so an image arrives as the level list that writeImageThroughLevels
// builds.
class CImageWriterDDS : public IImageWriter {
public:
    bool acceptsWriteExtension(const char* fileName) const override {
        return writerContains(fileName, ".dds", ".DDS");
    }
    bool writeLevels(io::IWriteFile* file, const STextureDescription& d, const void* const* levels,
                     uint32_t count, uint32_t) const override {
        return file && writeDdsLevels(file, d, levels, count);
    }
};

class CImageWriterPVR : public IImageWriter {
public:
    bool acceptsWriteExtension(const char* fileName) const override {
        return writerContains(fileName, ".pvr", ".PVR");
    }
    bool writeLevels(io::IWriteFile* file, const STextureDescription& d, const void* const* levels,
                     uint32_t count, uint32_t) const override {
        return file && writePvrLevels(file, d, levels, count);
    }
};

}  // namespace

// Collects one pointer per face and level in the order the level writers index by: a cube map with
// 4 levels yields 24 entries, the last being face 5, level 3.
bool IImageWriter::writeTexture(io::IWriteFile* file, ITexture* texture, uint32_t parameter) const {
    if (!file || !texture || !texture->hasState() || !texture->getData()) {
        return false;
    }
    STextureDescription d;
    texture->getDescription(d);
    const bool level0Only = texture->isLevel0Only();
    const uint32_t count = level0Only ? 1 : std::max(texture->getLevelCount(), 1u);
    // Replaces the value from the description, so that the header flags follow the choice made for
    // count.
    d.mipmaps = level0Only ? 0 : 1;
    const uint32_t faces = d.type == ETT_CUBE_MAP ? 6 : 1;
    std::vector<const void*> levels;
    levels.reserve(static_cast<size_t>(faces) * count);
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < count; ++level) {
            levels.push_back(texture->getFaceLevelData(face, level));
        }
    }
    return writeLevels(file, d, levels.data(), count, parameter);
}

bool IImageWriter::writeImage(io::IWriteFile* file, CImage* image, uint32_t parameter) const {
    return file && image && writeImageThroughLevels(*this, file, image, parameter);
}

// The answer of writers that take no levels. It must not fall back on writeImage, whose default
// calls writeLevels and would recurse without end.
bool IImageWriter::writeLevels(io::IWriteFile*, const STextureDescription&, const void* const*,
                               uint32_t, uint32_t) const {
    return false;
}

// The factories return a bare pointer and do not grab it; writeImageToFile shows the use, grab
// first and drop when done.
IImageWriter* createImageWriterJPG() {
    return new CImageWriterJPG();
}
IImageWriter* createImageWriterTGA() {
    return new CImageWriterTGA();
}
IImageWriter* createImageWriterPNG() {
    return new CImageWriterPNG();
}
IImageWriter* createImageWriterDDS() {
    return new CImageWriterDDS();
}
IImageWriter* createImageWriterPVR() {
    return new CImageWriterPVR();
}

bool writeImageToFile(io::IWriteFile* file, CImage* image, uint32_t parameter) {
    if (!file || !image) {
        return false;
    }
    // The order decides when a name suits more than one writer: "a.png.dds" goes to PNG first, and
    // to DDS only if PNG fails.
    IImageWriter* const writers[] = {createImageWriterJPG(), createImageWriterTGA(),
                                     createImageWriterPNG(), createImageWriterDDS(),
                                     createImageWriterPVR()};
    bool written = false;
    for (IImageWriter* writer : writers) {
        writer->grab();
    }
    for (IImageWriter* writer : writers) {
        if (!written && writer->acceptsWriteExtension(file->getFileName())) {
            written = writer->writeImage(file, image, parameter);
        }
    }
    // Balances the grab for each writer, used or not; a return between these loops would leak all
    // of them.
    for (IImageWriter* writer : writers) {
        writer->drop();
    }
    return written;
}

}  // namespace vertix::video
