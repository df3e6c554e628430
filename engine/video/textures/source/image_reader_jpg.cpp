// JPEG files through libjpeg: grey files become L8 textures and colour files
// R8G8B8 textures; a whole file read into an image is always R8G8B8.
//
// libjpeg reports fatal errors through a jump back to the caller. Every step
// that calls into the library is a small C-style function that sets its own
// jump point and owns nothing with a destructor; the state of one operation
// lives in a plain record (SJpegJob) that the C++ side tears down.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "single_pass_texture_source.h"
#include "vertix/core/heap.h"
#include "vertix/logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

namespace {

constexpr uint32_t kJpegHeaderBufferSize = 4096;

struct SJpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg's source manager with the file and the buffer it reads into.
struct SJpegSource {
    jpeg_source_mgr pub;
    io::IReadFile* file;
    uint32_t bufferSize;
    uint8_t* buffer;
};

// Everything one operation hands to the library.
struct SJpegJob {
    jpeg_decompress_struct cinfo;
    SJpegErrorManager error;
    SJpegSource source;
    bool created;
};

void jpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    logWithHint("JPEG FATAL ERROR", text, ELL_ERROR);
}

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<SJpegErrorManager*>(cinfo->err)->jump, 1);
}

SJpegSource* jpegSourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<SJpegSource*>(cinfo->src);
}

void jpegInitSource(j_decompress_ptr cinfo) {
    SJpegSource* src = jpegSourceOf(cinfo);
    const uint8_t savedFlag = core::getProcessBufferHeapFlag();
    core::setProcessBufferHeapFlags(1);
    if (src->buffer) {
        core::releaseProcessBuffer(src->buffer);
        src->buffer = nullptr;
    }
    int32_t got = 0;
    if (src->bufferSize != 0) {
        src->buffer = static_cast<uint8_t*>(core::allocProcessBuffer(src->bufferSize));
        got = src->file->read(src->buffer, src->bufferSize);
    }
    core::setProcessBufferHeapFlags(savedFlag);
    if (got != static_cast<int32_t>(src->bufferSize)) {
        logf(ELL_ERROR, "loading %s: error reading file", src->file->getFileName());
        src->pub.next_input_byte = nullptr;
        src->pub.bytes_in_buffer = 0;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = src->bufferSize;
}

boolean jpegFillInputBuffer(j_decompress_ptr cinfo) {
    SJpegSource* src = jpegSourceOf(cinfo);
    const int32_t got = src->buffer ? src->file->read(src->buffer, src->bufferSize) : 0;
    if (got <= 0) {
        return FALSE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void jpegSkipInputData(j_decompress_ptr cinfo, long count) {
    SJpegSource* src = jpegSourceOf(cinfo);
    if (count <= 0) {
        return;
    }
    if (static_cast<size_t>(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    const int64_t remainder = count - static_cast<int64_t>(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    if (!src->file->seek(remainder, true)) {
        logf(ELL_ERROR, "loading %s: seek error", src->file->getFileName());
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (!jpegFillInputBuffer(cinfo)) {
        logf(ELL_ERROR, "loading %s: read error after seek", src->file->getFileName());
        ERREXIT(cinfo, JERR_FILE_READ);
    }
}

void jpegTermSource(j_decompress_ptr) {}

// Releases what the job holds; safe on every path and more than once.
void jpegClose(SJpegJob* job) {
    if (job->created) {
        jpeg_destroy_decompress(&job->cinfo);
        job->created = false;
    }
    if (job->source.buffer) {
        core::releaseProcessBuffer(job->source.buffer);
        job->source.buffer = nullptr;
    }
}

// C-style frame: creates the decompressor over `file` and reads the header.
bool jpegOpen(SJpegJob* job, io::IReadFile* file, uint32_t bufferSize) {
    std::memset(job, 0, sizeof *job);
    job->cinfo.err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = jpegErrorExit;
    job->error.pub.output_message = jpegOutputMessage;
    if (setjmp(job->error.jump)) {
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    job->created = true;
    job->source.file = file;
    job->source.bufferSize = bufferSize;
    job->source.pub.init_source = jpegInitSource;
    job->source.pub.fill_input_buffer = jpegFillInputBuffer;
    job->source.pub.skip_input_data = jpegSkipInputData;
    job->source.pub.resync_to_restart = jpeg_resync_to_restart;
    job->source.pub.term_source = jpegTermSource;
    job->cinfo.src = &job->source.pub;
    return jpeg_read_header(&job->cinfo, TRUE) == JPEG_HEADER_OK;
}

// C-style frame: chooses the output and starts the decompressor.
bool jpegStart(SJpegJob* job, bool forceRgb) {
    if (setjmp(job->error.jump)) {
        return false;
    }
    if (forceRgb || job->cinfo.num_components > 1) {
        job->cinfo.out_color_space = JCS_RGB;
        job->cinfo.out_color_components = 3;
    }
    job->cinfo.do_fancy_upsampling = FALSE;
    return jpeg_start_decompress(&job->cinfo) == TRUE;
}

// C-style frame: decodes every row into `rows`, then finishes. A file that
// ends before the last row fails here instead of asking for rows forever.
bool jpegReadRows(SJpegJob* job, uint8_t** rows) {
    if (setjmp(job->error.jump)) {
        return false;
    }
    jpeg_decompress_struct& c = job->cinfo;
    while (c.output_scanline < c.output_height) {
        if (jpeg_read_scanlines(&c, rows + c.output_scanline,
                                c.output_height - c.output_scanline) == 0) {
            logf(ELL_ERROR, "loading %s: unexpected end of JPEG data",
                 job->source.file->getFileName());
            return false;
        }
    }
    jpeg_finish_decompress(&c);
    return true;
}

uint32_t jpegBufferSize(io::IReadFile* file, uint32_t cap) {
    const int64_t size = file->getSize();
    if (size <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<int64_t>(size, cap));
}

// Huffman-coded scans spend at least one bit on every 8 x 8 block of the
// first component: a file holds at most 512 pixels per byte.
constexpr uint64_t kJpegMaxPixelsPerByte = 512;

// Images larger than the engine's largest image, or than the file could
// hold, are refused before anything is allocated for their pixels.
bool jpegSizeFits(io::IReadFile* file, const jpeg_decompress_struct& c, uint32_t components) {
    const uint64_t pixels = uint64_t(c.image_width) * c.image_height;
    if (pixels * components > pixel_format::kMaxImageBytes) {
        refuseImage(file, "JPEG image of %ux%u is too large", c.image_width, c.image_height);
        return false;
    }
    const int64_t fileSize = file->getSize();
    if (fileSize <= 0 || pixels > uint64_t(fileSize) * kJpegMaxPixelsPerByte) {
        refuseImage(file, "JPEG image of %ux%u is larger than its file can hold", c.image_width,
                    c.image_height);
        return false;
    }
    return true;
}

// Decodes face 0, level 0 of the texture in one pass of the library.
class CJpegTextureSource final : public CSinglePassTextureSource {
public:
    CJpegTextureSource(io::IReadFile* readFile, SJpegJob* job, const STextureDescription& d)
        : CSinglePassTextureSource(readFile, d), job_(job) {}

protected:
    bool prepare(uint32_t pitch) override {
        return jpegStart(job_, false) &&
               uint64_t(job_->cinfo.output_width) * job_->cinfo.output_components <= pitch;
    }
    bool decodeRows(uint8_t** rows) override { return jpegReadRows(job_, rows); }

private:
    SJpegJob* job_;
};

class CImageReaderJPG final : public IImageReader {
public:
    bool acceptsExtension(const char* fileName) const override {
        return fileName && (std::strstr(fileName, ".jpg") || std::strstr(fileName, ".JPG"));
    }

    bool acceptsSignature(io::IReadFile* file) const override {
        if (!file || file->getSize() < 6 || !file->seek(6)) {
            return false;
        }
        char tag[4];
        if (file->read(tag, 4) != 4) {
            return false;
        }
        return std::memcmp(tag, "JFIF", 4) == 0 || std::memcmp(tag, "FIFJ", 4) == 0;
    }

    bool readHeader(io::IReadFile* file, STextureDescription& d) const override {
        SJpegJob job;
        bool ok = jpegOpen(&job, file, jpegBufferSize(file, kJpegHeaderBufferSize)) &&
                  jpegSizeFits(file, job.cinfo, uint32_t(std::max(job.cinfo.num_components, 1)));
        if (ok) {
            d.type = ETT_2D;
            d.layout = ETL_LINEAR;
            d.width = job.cinfo.image_width;
            d.height = job.cinfo.image_height;
            d.depth = 1;
            d.mipmaps = 0;
            d.pixelFormat = job.cinfo.num_components == 1 ? EPF_L8 : EPF_R8G8B8;
        }
        jpegClose(&job);
        return ok;
    }

    bool loadData(io::IReadFile* file, const STextureDescription& d,
                  ITexture* texture) const override {
        if (!file->seek(0)) {
            return false;
        }
        SJpegJob job;
        bool ok = jpegOpen(&job, file, jpegBufferSize(file, UINT32_MAX));
        if (ok && (job.cinfo.image_width != d.width || job.cinfo.image_height != d.height)) {
            ok = refuseLowResMipmap(file, "JPG");
        }
        ok = ok && textureFitsSingleLevel(file, texture, job.cinfo.image_width,
                                          job.cinfo.image_height, "JPG");
        if (ok) {
            ok = jpegSizeFits(file, job.cinfo, 3);
        }
        if (ok) {
            CJpegTextureSource source(file, &job, d);
            ok = loadTextureFromReader(source, d, texture);
        }
        jpegClose(&job);
        return ok;
    }

    CImage* loadImage(io::IReadFile* file) const override {
        SJpegJob job;
        CImage* image = nullptr;
        bool ok = jpegOpen(&job, file, jpegBufferSize(file, UINT32_MAX)) &&
                  jpegSizeFits(file, job.cinfo, 3) && jpegStart(&job, true);
        if (ok) {
            // Rows are addressed in size_t: an RGB row may pass 65,535 bytes.
            image = new CImage(EPF_R8G8B8, core::dimension2d<uint32_t>(job.cinfo.output_width,
                                                                       job.cinfo.output_height));
            image->grab();
            const size_t rowLength = size_t(job.cinfo.output_components) * job.cinfo.output_width;
            ok = rowLength <= image->getPitch() && image->getData() != nullptr;
            if (ok) {
                const uint8_t savedFlag = core::getProcessBufferHeapFlag();
                core::setProcessBufferHeapFlags(1);
                auto** rows = static_cast<uint8_t**>(
                    core::allocProcessBuffer(job.cinfo.output_height * sizeof(uint8_t*)));
                for (uint32_t y = 0; y < job.cinfo.output_height; ++y) {
                    rows[y] = image->getData() + size_t(y) * image->getPitch();
                }
                ok = jpegReadRows(&job, rows);
                core::releaseProcessBuffer(rows);
                core::setProcessBufferHeapFlags(savedFlag);
            }
        }
        jpegClose(&job);
        if (!ok && image) {
            image->drop();
            image = nullptr;
        }
        return image;
    }
};

}  // namespace

IImageReader* createImageReaderJPG() {
    return new CImageReaderJPG();
}

}  // namespace vertix::video
