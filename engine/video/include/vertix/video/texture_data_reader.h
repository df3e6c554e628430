// Filling textures from image files. An image reader describes its file and
// hands a texture data reader for it, with the destination texture, to
// loadTextureFromReader, which picks the file levels that match the texture
// and either reads them straight into the texture's mapping or reads them one
// by one and converts each into the texture's pixel format. Where the bytes
// of a level go during the conversion is decided by a level writer.
#pragma once

#include <cstdint>

#include "vertix/io/read_file.h"
#include "vertix/video/texture.h"

namespace vertix::video {

// Maps a level of a texture for writing, or closes the texture's mapping.
// A bound texture without client data needs the GL context: from a thread
// without one the work is posted to a context thread and waited for.
void* mapTextureLevelForWrite(ITexture* texture, uint32_t face, uint32_t level);
void unmapTextureLevel(ITexture* texture);

// Closes the texture's mapping when the guard ends.
class STextureMapGuard {
public:
    explicit STextureMapGuard(ITexture* guarded) : texture(guarded) {}
    virtual ~STextureMapGuard() { closeMapping(); }
    virtual void* getTargetBuffer(uint32_t face, uint8_t level) = 0;

    ITexture* texture;

protected:
    void closeMapping() {
        if (texture && texture->hasState() && texture->getState().mapState != 0) {
            unmapTextureLevel(texture);
        }
    }
};

// Names, for each (face, level) piece, the buffer the reader fills and the
// buffer the converted piece goes to. Lives on the loader's stack.
class STextureLevelWriter {
public:
    virtual ~STextureLevelWriter() = default;
    // Ends the writer's work (closes the mapping, frees its block); the
    // object itself goes with its scope. Runs once.
    virtual void destroy() = 0;
    virtual void* getReadBuffer(uint32_t face, uint8_t level) = 0;
    virtual void* getTargetBuffer(uint32_t face, uint8_t level) = 0;

    // The buffer the reader filled last.
    void* currentBuffer = nullptr;
};

// Every piece lands in one mapping of the whole client-data layout.
class CWholeTextureWriter : public STextureLevelWriter, public STextureMapGuard {
public:
    explicit CWholeTextureWriter(ITexture* texture);
    ~CWholeTextureWriter() override { destroy(); }
    void destroy() override;
    void* getReadBuffer(uint32_t face, uint8_t level) override;
    void* getTargetBuffer(uint32_t, uint8_t) override { return currentBuffer; }

    uint8_t* mapped = nullptr;

private:
    bool ended_ = false;
};

// Each piece is read into its own level's mapping.
class CLevelMappingWriter : public STextureLevelWriter, public STextureMapGuard {
public:
    explicit CLevelMappingWriter(ITexture* texture) : STextureMapGuard(texture) {}
    ~CLevelMappingWriter() override { destroy(); }
    void destroy() override;
    void* getReadBuffer(uint32_t face, uint8_t level) override;
    void* getTargetBuffer(uint32_t, uint8_t) override { return currentBuffer; }

private:
    bool ended_ = false;
};

// Pieces are read into a block of their own and converted into the level's
// mapping; the writer frees the block (MemAlloc) when it ends.
class CStagingTextureWriter : public STextureLevelWriter, public STextureMapGuard {
public:
    CStagingTextureWriter(ITexture* texture, void* block) : STextureMapGuard(texture) {
        currentBuffer = block;
    }
    ~CStagingTextureWriter() override { destroy(); }
    void destroy() override;
    void* getReadBuffer(uint32_t, uint8_t) override { return currentBuffer; }
    void* getTargetBuffer(uint32_t face, uint8_t level) override;

private:
    bool ended_ = false;
};

// What an image reader hands to the loader for its file.
class STextureDataReader {
public:
    STextureDataReader(io::IReadFile* readFile, uint32_t fileWidth, uint32_t fileHeight,
                       uint32_t fileDepth)
        : file(readFile), width(fileWidth), height(fileHeight), depth(fileDepth) {}
    virtual ~STextureDataReader() = default;

    // Keeps the file levels [first, end) to read.
    virtual bool selectLevels(uint8_t first, uint8_t end) {
        firstLevel = first;
        endLevel = end;
        return true;
    }
    // Every face with every level in one read.
    virtual bool readAll(void* destination) = 0;
    // The next face's selected levels, at the face's place in the texture's
    // client-data layout (`destination` maps face 0, level 0).
    virtual bool readFace(ITexture* texture, void* destination) = 0;
    // The next (face, level) piece into the writer's read buffer; false
    // when no piece is left or the read failed.
    virtual bool readNextLevel(STextureLevelWriter& writer, uint32_t* face, uint8_t* level) = 0;

    const char* getFileName() const { return file ? file->getFileName() : ""; }

    io::IReadFile* file;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint8_t firstLevel = 0;
    uint8_t endLevel = 255;
    uint8_t convert = 0;
    uint8_t nativeByteOrder = 1;
    uint8_t directRead = 0;
    uint8_t wholeChain = 0;
};

// Files that store the faces one after the other, each with its levels from
// the largest down.
class CSequentialTextureReader : public STextureDataReader {
public:
    CSequentialTextureReader(io::IReadFile* readFile, const STextureDescription& description);

    bool selectLevels(uint8_t first, uint8_t end) override;
    bool readAll(void* destination) override;
    bool readFace(ITexture* texture, void* destination) override;
    bool readNextLevel(STextureLevelWriter& writer, uint32_t* face, uint8_t* level) override;

    uint32_t getFileLevelCount() const { return levelCount_; }

private:
    uint32_t levelSize(uint32_t level) const;
    uint32_t chainSize() const;

    STextureDescription description_;
    uint32_t faceCount_;
    uint32_t levelCount_;
    uint32_t currentFace_ = 0;
    uint32_t currentLevel_ = 0;
    int64_t skipBytes_ = 0;
};

// The number of mip levels of a full chain from this size down to 1 x 1.
uint32_t getFullLevelCount(uint32_t width, uint32_t height, uint32_t depth);

// Fills `texture` from the reader, `fileDescription` describing the file's
// first level and format. False, after a logged error, when the texture is
// larger than the file or a read fails; the texture's mapping is closed in
// every case.
bool loadTextureFromReader(STextureDataReader& reader, const STextureDescription& fileDescription,
                           ITexture* texture);

}  // namespace vertix::video
