/*
 * Fills a texture's faces and mip levels from an open image file. Loading first finds the file
 * level whose size equals the texture's, then has the reader select that level and those below it.
 * When the file's bytes already suit the texture they are read straight into its mapping;
 * otherwise levels arrive one at a time through a writer, which decides where the bytes land, and
 * are byte-swapped and converted as needed. The sequential reader keeps its face, level and file
 * position between calls, so levels must be selected before anything is read, and reads must
 * follow file order.
 */
#include "vertix/video/texture_data_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kqf/app.h"
#include "kqf/memory.h"
#include "vertix/logger.h"
#include "vertix/video/driver_features.h"
#include "vertix/video/gl_task.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

constexpr uint32_t kMapWrite = 1;

// Mapping without client data of a bound texture touches GL.
bool needsContextThread(ITexture* texture) {
    return texture->isBound() && texture->getData() == nullptr && !kqf::App::HasCurrentContext();
}

// A texture without a driver counts as one whose driver lacks the feature.
bool driverMapsClientData(ITexture* texture) {
    IVideoDriver* driver = texture->getDriver();
    return driver != nullptr && driver->queryFeature(EDF_TEXTURE_MAP_CLIENT_DATA);
}

// Swaps the 16-bit or 32-bit units of `size` bytes to the other byte order;
// block-compressed and byte-sized formats are left alone.
void swapLevelBytes(uint32_t format, void* data, uint32_t size) {
    // The range test comes first so that an out-of-range format never reaches the descriptor
    // lookups.
    if (format >= EPF_UNKNOWN || pixel_format::isCompressed(format)) {
        return;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    switch (pixel_format::getDesc(format).ComponentType) {
        case EPCT_INT16:
        case EPCT_FLOAT16:
            // Stopping at i + 1 < size keeps the swap inside the buffer: with 5 bytes, pairs 0-1
            // and 2-3 are swapped and byte 4 stays as it is.
            for (uint32_t i = 0; i + 1 < size; i += 2) {
                std::swap(bytes[i], bytes[i + 1]);
            }
            break;
        case EPCT_INT32:
        case EPCT_FLOAT32:
            // Each group of four is reversed, so bytes 0 1 2 3 become 3 2 1 0. A tail shorter than
            // four bytes is not touched.
            for (uint32_t i = 0; i + 3 < size; i += 4) {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
            break;
        default:
            break;
    }
}

// Converts one piece into the texture's format. Only equal formats are
// converted here (a copy, or nothing in place); any other pair fails.
// One level read from the file, in the texture's format: width × (height ×
// depth) pixels, converted (or copied) by the pixel converter.
bool convertPiece(uint32_t sourceFormat, const void* source, uint32_t targetFormat, void* target,
                  uint32_t width, uint32_t rows) {
    // A level that could not be mapped arrives here as a null target, which makes the load fail
    // instead of writing through it.
    if (!source || !target) {
        return false;
    }
    // Equal formats in the same buffer mean the data is already in place. Every other combination,
    // including two different formats, goes to the converter, and its result decides success.
    if (sourceFormat == targetFormat && source == target) {
        return true;
    }
    return pixel_format::convert(sourceFormat, static_cast<const uint8_t*>(source), 0, targetFormat,
                                 static_cast<uint8_t*>(target), 0, width, rows, false, 0);
}

}  // namespace

// ---- Mapping ----

void* mapTextureLevelForWrite(ITexture* texture, uint32_t face, uint32_t level) {
    if (!texture) {
        return nullptr;
    }
    if (!needsContextThread(texture)) {
        return texture->map(kMapWrite, face, level);
    }
    void* mapped = nullptr;
    // The reference keeps the texture alive while the task waits for its turn on the GL thread.
    boost::intrusive_ptr<ITexture> held(texture);
    // The task writes its result into a local variable by reference, so this call must not return
    // before the task has run.
    postGLWorkAndWait([held, face, level, &mapped] { mapped = held->map(kMapWrite, face, level); });
    return mapped;
}

// Makes the same thread choice as mapping does, so a texture that needed the GL thread to map is
// also unmapped there.
void unmapTextureLevel(ITexture* texture) {
    if (!texture) {
        return;
    }
    if (!needsContextThread(texture)) {
        texture->unmap();
        return;
    }
    boost::intrusive_ptr<ITexture> held(texture);
    postGLWorkAndWait([held] { held->unmap(); });
}

// ---- Level writers ----

CWholeTextureWriter::CWholeTextureWriter(ITexture* texture) : STextureMapGuard(texture) {
    // The old mapping is closed before the single new one is made; that one then serves all faces
    // and levels until destroy.
    closeMapping();
    mapped = static_cast<uint8_t*>(mapTextureLevelForWrite(texture, 0, 0));
}

// The ended_ flag makes a repeated call do nothing, so the mapping is closed once.
void CWholeTextureWriter::destroy() {
    if (!ended_) {
        ended_ = true;
        closeMapping();
    }
}

// Finds a level by its distance from the start of the client data and applies that distance to the
// mapping: a level 4096 bytes into the data is read to mapped + 4096. This relies on the mapping
// having the same layout as the client data.
void* CWholeTextureWriter::getReadBuffer(uint32_t face, uint8_t level) {
    auto* base = static_cast<uint8_t*>(texture->getData());
    auto* at = static_cast<uint8_t*>(texture->getFaceLevelData(face, level));
    if (!mapped || !base || !at) {
        return nullptr;
    }
    return mapped + (at - base);
}

void CLevelMappingWriter::destroy() {
    if (!ended_) {
        ended_ = true;
        closeMapping();
    }
}

// Only one level is mapped at a time, so a pointer from an earlier call must not be used after the
// next one.
void* CLevelMappingWriter::getReadBuffer(uint32_t face, uint8_t level) {
    closeMapping();
    return mapTextureLevelForWrite(texture, face, level);
}

void CStagingTextureWriter::destroy() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // The writer owns its block and frees it here, so currentBuffer must still hold a MemAlloc
    // block at this point, although readNextLevel overwrites the field with whatever getReadBuffer
    // returned.
    if (currentBuffer) {
        kqf::MemFree(currentBuffer);
        currentBuffer = nullptr;
    }
    closeMapping();
}

// Called once the level has been read into the block. The previous level's mapping is closed
// before the next level is mapped.
void* CStagingTextureWriter::getTargetBuffer(uint32_t face, uint8_t level) {
    closeMapping();
    return mapTextureLevelForWrite(texture, face, level);
}

// ---- Sequential reader ----

uint32_t getFullLevelCount(uint32_t width, uint32_t height, uint32_t depth) {
    // The 1 in the list gives a texture with all sizes zero a count of one level.
    uint32_t largest = std::max({width, height, depth, 1u});
    uint32_t count = 1;
    // Halving rounds down until 1 is reached: both 256 and 300 take eight steps and so give nine
    // levels.
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

CSequentialTextureReader::CSequentialTextureReader(io::IReadFile* readFile,
                                                   const STextureDescription& description)
    : STextureDataReader(readFile, description.width, description.height, description.depth),
      description_(description),
      faceCount_(description.type == ETT_CUBE_MAP ? 6u : 1u),
      levelCount_(description.mipmaps
                      ? getFullLevelCount(description.width, description.height, description.depth)
                      : 1u) {
    // Lets the loader choose its direct path, which calls readAll or readFace instead of
    // readNextLevel.
    directRead = 1;
}

uint32_t CSequentialTextureReader::levelSize(uint32_t level) const {
    return pixel_format::computeLevelSize(description_.pixelFormat, width, height,
                                          std::max(depth, 1u), level, false);
}

// Bytes of one face with all of its levels in the file, whether selected or not.
uint32_t CSequentialTextureReader::chainSize() const {
    uint32_t size = 0;
    for (uint32_t level = 0; level < levelCount_; ++level) {
        size += levelSize(level);
    }
    return size;
}

bool CSequentialTextureReader::selectLevels(uint8_t first, uint8_t end) {
    STextureDataReader::selectLevels(first, end);
    // The range is cut to the levels the file has: 2 to 9 in a four-level file selects levels 2
    // and 3. An empty range fails.
    uint32_t last = std::min<uint32_t>(end, levelCount_);
    if (first >= last) {
        return false;
    }
    // One read for everything is possible only when no level is left out. With several faces the
    // chain size must also be a multiple of 128: 384 bytes qualify, 400 do not, and such faces are
    // read one by one.
    wholeChain = first == 0 && end >= levelCount_ && (faceCount_ == 1 || chainSize() % 128 == 0);
    int64_t before = 0;
    for (uint32_t level = 0; level < first; ++level) {
        before += levelSize(level);
    }
    int64_t after = 0;
    for (uint32_t level = last; level < levelCount_; ++level) {
        after += levelSize(level);
    }
    // Moves past the unselected large levels of the first face; the file must be at the start of
    // the pixel data when this runs.
    if (first > 0 && !file->seek(before, true)) {
        logf(ELL_ERROR, "loading %s: seek error", getFileName());
        return false;
    }
    endLevel = static_cast<uint8_t>(last);
    // One seek between faces covers the tail of one face and the head of the next. With levels of
    // 64, 16, 4 and 1 bytes and levels 1 and 2 selected, it skips 1 + 64 = 65 bytes.
    skipBytes_ = before + after;
    currentFace_ = 0;
    currentLevel_ = first;
    return true;
}

bool CSequentialTextureReader::readAll(void* destination) {
    // Multiplied in 64 bits so that six large faces cannot wrap before the limit below is tested.
    const int64_t size = static_cast<int64_t>(faceCount_) * chainSize();
    return size <= INT32_MAX && file->read(destination, static_cast<uint32_t>(size)) == size;
}

bool CSequentialTextureReader::readFace(ITexture* texture, void* destination) {
    if (currentFace_ >= faceCount_) {
        return false;
    }
    auto* base = static_cast<uint8_t*>(texture->getData());
    auto* at = static_cast<uint8_t*>(texture->getFaceLevelData(currentFace_, 0));
    if (!base || !at) {
        return false;
    }
    // The byte count comes from the texture while the seek below uses the file's level sizes, so
    // both must describe the same run of levels or later faces are read from the wrong place.
    const uint32_t size = texture->getFaceDataSize();
    if (file->read(static_cast<uint8_t*>(destination) + (at - base), size) !=
        static_cast<int32_t>(size)) {
        return false;
    }
    ++currentFace_;
    // There is no seek after the last face, where nothing is left to read.
    if (currentFace_ < faceCount_ && skipBytes_ != 0 && !file->seek(skipBytes_, true)) {
        return false;
    }
    return true;
}

bool CSequentialTextureReader::readNextLevel(STextureLevelWriter& writer, uint32_t* face,
                                             uint8_t* level) {
    // False means both the normal end and a failure; the caller tells them apart by counting the
    // pieces it received.
    if (currentFace_ >= faceCount_) {
        return false;
    }
    *face = currentFace_;
    *level = static_cast<uint8_t>(currentLevel_ - firstLevel);
    // The level passed on counts from the first selected one: with firstLevel 2, file level 2 is
    // level 0 of the texture.
    void* buffer = writer.getReadBuffer(*face, *level);
    writer.currentBuffer = buffer;
    const uint32_t size = levelSize(currentLevel_);
    if (!buffer || file->read(buffer, size) != static_cast<int32_t>(size)) {
        return false;
    }
    // After the last selected level, reading goes on with the first selected level of the next
    // face.
    if (++currentLevel_ >= endLevel) {
        currentLevel_ = firstLevel;
        ++currentFace_;
        if (currentFace_ < faceCount_ && skipBytes_ != 0 && !file->seek(skipBytes_, true)) {
            return false;
        }
    }
    return true;
}

// ---- Loading ----

namespace {

// The file levels matching the texture's size: [*first, *first + count).
bool selectMatchingLevels(uint32_t fw, uint32_t fh, uint32_t fd, const ITexture* texture,
                          uint32_t* first) {
    const uint32_t tw = texture->getWidth();
    const uint32_t th = texture->getHeight();
    const uint32_t td = std::max(texture->getDepth(), 1u);
    fd = std::max(fd, 1u);
    if (tw > fw || th > fh || td > fd) {
        return false;
    }
    uint32_t count = 0;
    // Halves the file's size until it equals the texture's. A 1024×512 file and a 256×128 texture
    // meet after two steps, so *first is 2; a 256×256 texture fails because the height drops to
    // 128 first.
    for (;;) {
        if (fh < th || fd < td) {
            return false;
        }
        if (fw == tw && fh == th && fd == td) {
            *first = count;
            return true;
        }
        fw = std::max(1u, fw >> 1);
        fh = std::max(1u, fh >> 1);
        fd = std::max(1u, fd >> 1);
        ++count;
        // The count limit ends searches that can never match, such as for a texture height of 0,
        // since halved sizes stay at 1 or more.
        if (fw < tw || count > 32) {
            return false;
        }
    }
}

}  // namespace

bool loadTextureFromReader(STextureDataReader& reader, const STextureDescription& fileDescription,
                           ITexture* texture) {
    if (!texture || !texture->hasState() || !reader.file) {
        return false;
    }
    uint32_t first = 0;
    if (!selectMatchingLevels(reader.width, reader.height, reader.depth, texture, &first)) {
        logf(ELL_ERROR, "loading %s: requested texture size too large", reader.getFileName());
        return false;
    }
    uint32_t count = 1;
    // A texture with mipmaps takes all remaining levels: a 1024×512 file has 11, so starting at
    // level 2 gives 9. Other textures take one.
    if (!texture->isLevel0Only() && texture->getLevelCount() > 1) {
        uint32_t fileLevels = getFullLevelCount(reader.width, reader.height, reader.depth);
        count = fileLevels > first ? fileLevels - first : 1;
    }
    if (first > 254 || !reader.selectLevels(static_cast<uint8_t>(first),
                                            static_cast<uint8_t>(std::min(first + count, 255u)))) {
        return false;
    }
    // Counted again because the reader may have cut the range to the levels it really has.
    count = reader.endLevel - reader.firstLevel;

    const uint32_t fileFormat = fileDescription.pixelFormat;
    const uint32_t textureFormat = texture->getPixelFormat();
    const bool mapsClientData = driverMapsClientData(texture) || texture->getData() != nullptr;

    // Direct path: the file's bytes are the texture's bytes.
    if (!reader.convert && mapsClientData && fileFormat == textureFormat &&
        reader.nativeByteOrder && reader.directRead) {
        // A mapping left open is closed before the texture is mapped again.
        if (texture->getState().mapState != 0) {
            unmapTextureLevel(texture);
        }
        void* mapped = mapTextureLevelForWrite(texture, 0, 0);
        bool ok = mapped != nullptr;
        if (ok && reader.wholeChain) {
            ok = reader.readAll(mapped);
        } else {
            for (uint32_t face = 0; ok && face < texture->getFaceCount(); ++face) {
                ok = reader.readFace(texture, mapped);
            }
        }
        if (!ok) {
            logf(ELL_ERROR, "loading %s: read error", reader.getFileName());
        }
        // Reached after a failed read as well, so the texture does not stay mapped.
        unmapTextureLevel(texture);
        return ok;
    }

    // Conversion path. The pieces go straight into the texture only when
    // every selected level is as large in the file's format as in the
    // texture's; otherwise each is read into a block of its own.
    const uint32_t tw = texture->getWidth();
    const uint32_t th = texture->getHeight();
    const uint32_t td = std::max(texture->getDepth(), 1u);
    bool sameSizes = true;
    for (uint32_t level = 0; level < count && sameSizes; ++level) {
        sameSizes = pixel_format::computeLevelSize(fileFormat, tw, th, td, level, false) ==
                    pixel_format::computeLevelSize(textureFormat, tw, th, td, level, false);
    }
    const uint32_t level0Size = pixel_format::computeLevelSize(fileFormat, tw, th, td, 0, false);

    // The writer lives on this stack for the one load.
    std::optional<CWholeTextureWriter> whole;
    std::optional<CLevelMappingWriter> perLevel;
    std::optional<CStagingTextureWriter> staging;
    STextureLevelWriter* writer;
    if (!sameSizes) {
        // One block of level 0 size serves all levels, as later ones are no larger. A size of zero
        // still allocates one byte.
        writer = &staging.emplace(texture, kqf::MemAlloc(level0Size ? level0Size : 1, 0x1000));
    } else if (mapsClientData) {
        writer = &whole.emplace(texture);
    } else {
        writer = &perLevel.emplace(texture);
    }

    const uint32_t expected = texture->getFaceCount() * count;
    uint32_t pieces = 0;
    bool ok = true;
    for (;;) {
        uint32_t face = 0;
        uint8_t level = 0;
        if (!reader.readNextLevel(*writer, &face, &level)) {
            if (pieces != expected) {
                logf(ELL_ERROR, "loading %s: read error", reader.getFileName());
                ok = false;
            }
            break;
        }
        // Stops before a surplus piece could be converted into a level the texture does not have.
        if (++pieces > expected) {
            logf(ELL_ERROR, "loading %s: corrupt reader", reader.getFileName());
            ok = false;
            break;
        }
        const uint32_t size = pixel_format::computeLevelSize(fileFormat, tw, th, td, level, false);
        // Swapping happens in the read buffer before conversion, because the converter is given no
        // byte order.
        if (!reader.nativeByteOrder) {
            swapLevelBytes(fileFormat, writer->currentBuffer, size);
        }
        void* target = writer->getTargetBuffer(face, level);
        const uint32_t levelWidth = std::max(1u, tw >> level);
        // Depth slices are treated as further rows: level 1 of a 64×32×8 volume is 32 pixels wide
        // with 16 × 4 = 64 rows.
        const uint32_t levelRows = std::max(1u, th >> level) * std::max(1u, td >> level);
        if (!convertPiece(fileFormat, writer->currentBuffer, textureFormat, target, levelWidth,
                          levelRows)) {
            ok = false;
            break;
        }
    }
    // Every way out of the loop leads here, so the mapping and any staging block are released on
    // failure too.
    writer->destroy();
    return ok;
}

}  // namespace vertix::video
