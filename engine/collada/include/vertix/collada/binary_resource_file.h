// Binary scene files (".bdae"): a 64-byte "BRES" header, a relocation table
// naming every 8-byte pointer field, and a body of records that is loaded as
// one memory image and used in place once its pointer fields hold addresses.
// The tail of the file (the trailing region) stays on disk and is read in
// blocks on demand. A scene file may sit inside a zip container that holds a
// quantized and a not-quantized variant.
//
// Every reference is checked against the image before it is applied: a
// pointer into the relocation table, the trailing region or past the end
// refuses the whole file, as do truncated reads and an over-long dependency
// name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

// Header fields, as file offsets.
constexpr uint32_t kBinaryHeaderSize = 64;
constexpr uint32_t kBinaryRootField = 0x28;
// Bytes of the root directory.
constexpr uint32_t kBinaryRootSize = 0x10C;
constexpr uint16_t kBinaryRelocatedFlag = 0x8000;
constexpr uint64_t kBinaryDependencyBase = 0x80000000u;
// The longest dependency name with its zero and padding.
constexpr uint32_t kBinaryMaxDependencyName = 256;

// The loaded image of one scene file.
struct SBinaryImage {
    uint8_t* image = nullptr;
    bool loaded = false;
    uint32_t fileSize = 0;
    // fileSize minus the trailing region.
    uint32_t loadedSize = 0;
    // 8 bytes per relocation entry.
    uint32_t relocationSize = 0;
    uint32_t trailingSize = 0;
    // Why the file was refused (a fixed text), null when it loaded.
    const char* failure = nullptr;

    // Bytes of the image: loadedSize - relocationSize.
    uint32_t imageSize() const { return loadedSize - relocationSize; }
};

// What relocation works on. The caller fills image, imageSize and
// relocations; relocation records the sizes.
struct SRelocationContext {
    uint8_t* image = nullptr;
    // Bytes allocated for the image; no reference may leave them.
    uint32_t imageSize = 0;
    uint64_t* relocations = nullptr;
    uint32_t fileSize = 0;
    uint32_t loadedSize = 0;
    uint32_t relocationSize = 0;
    uint32_t trailingSize = 0;
    // Why relocation refused the image (a fixed text), null when it did not.
    const char* failure = nullptr;
};

// The stream the reader reads from: a counted engine read file.
class CReadFileStream {
public:
    explicit CReadFileStream(io::IReadFile* file) : file_(file) {}
    virtual ~CReadFileStream() = default;
    virtual int64_t position() const { return file_->getPos(); }
    virtual int32_t read(void* buffer, uint32_t size) { return file_->read(buffer, size); }
    virtual bool seek(int64_t offset, bool relative) { return file_->seek(offset, relative); }
    virtual int64_t size() const { return file_->getSize(); }

private:
    Ref<io::IReadFile> file_;
};

// Asked to load the file a primary file depends on (a path as stored in the
// file), before the primary file is relocated. The loaded dependency must be
// registered as block 1 (registerBinaryBlock) by then. Block 1 is emptied
// before the loader is asked, so the fields of a primary file whose
// dependency does not load (or that names none) into block 1 are null.
using DependencyLoader = void (*)(const char* path, void* user);

// Reads and relocates a scene file from `stream`'s start. Answers true when
// loading FAILED; the image's loaded flag is then false and no image is kept.
bool readBinaryResource(SBinaryImage& image, CReadFileStream& stream,
                        DependencyLoader loader = nullptr, void* user = nullptr);

// Relocates an image in place: 0 on success (also for an image already
// relocated), -1 when it does not begin with "BRES" or a reference is refused
// (the image is then partly relocated and unusable). The image becomes the
// registered image of its block either way: unregister it before freeing it.
int relocateBinaryResource(SRelocationContext& context);

// Frees the image and clears the descriptor.
void releaseBinaryImage(SBinaryImage& image);

// Process-wide registration of the image last loaded for each block (0 the
// primary files, 1 the files they depend on); foreign block addresses resolve
// against it. A null image removes the registration.
void registerBinaryBlock(uint32_t block, const SBinaryImage& image);
void unregisterBinaryBlock(uint32_t block, const uint8_t* image);
// The image registered for a block; null when none.
const uint8_t* registeredBinaryImage(uint32_t block);

// Resolves a signed 32-bit offset counted from `field` (0 = none) inside the
// image; null when it is none or the `size` bytes it names leave the image.
const uint8_t* resolveBinaryOffset(const SBinaryImage& image, const void* field, uint32_t size = 1);

// Picks the scene file out of a zip container or passes a plain file through.
struct SBinaryContainer {
    Ref<io::IReadFile> file;
    // Where the scene file's bytes start inside the opened file.
    int64_t dataOffset = 0;
    // False for a deflated or masked entry: its bytes are not found unchanged
    // at dataOffset, so blocks are read from `file` itself.
    bool inPlace = true;
};
SBinaryContainer openBinaryContainer(io::IReadFile* file, bool preferQuantized);

// The descriptor of a block of the trailing region, inside the image.
struct SOnDemandBlock {
    int32_t useCount;
    int16_t relocationCount;
    uint8_t state;
    uint8_t padding;
    uint32_t fileOffset;
    uint32_t unused;
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint8_t* data;
};
static_assert(sizeof(SOnDemandBlock) == 32);

// Reads a block from `sceneFile` (positioned so that offset 0 is the scene
// file's start, see openOnDemandReader), turns its pointer fields into
// addresses, publishes it with `state` and answers its data. Null when the
// block is already loaded or cannot be read; a block whose sizes or
// relocation entries leave it is refused.
uint8_t* loadOnDemandBlock(SOnDemandBlock& block, io::IReadFile* sceneFile, uint8_t state);
// Frees a block's data and clears its pointer and state.
void unloadOnDemandBlock(SOnDemandBlock& block);
// Frees data that loadOnDemandBlock answered and that was taken from its
// block; it is an array of bytes, so whoever takes it may also free it with
// array delete.
void freeOnDemandData(uint8_t* data);

// One loaded scene file, shared by reference; the manager creates them.
class CBinaryResourceFile : public IRefCounted {
public:
    // Opens the container and reads the scene file from it.
    CBinaryResourceFile(const char* name, io::IReadFile* file, bool preferQuantized = false,
                        DependencyLoader loader = nullptr, void* user = nullptr);

    const std::string& getName() const { return name_; }
    bool isLoaded() const { return image_.loaded; }
    const SBinaryImage& getImage() const { return image_; }
    uint8_t* getData() const { return image_.image; }
    int64_t getDataOffset() const { return dataOffset_; }
    int64_t getDataSize() const { return dataSize_; }
    // The root directory, or null when the file is not loaded or its root
    // field does not point inside the image.
    const uint8_t* getRoot() const;

    // A reader over the scene file inside `file` (the file the scene file
    // was opened from): offset 0 is the scene file's first byte. A scene
    // file that was packed in its container is read from its unpacked copy.
    Ref<io::IReadFile> openOnDemandReader(io::IReadFile* file) const;

    std::vector<Ref<CBinaryResourceFile>>& getDependencies() { return dependencies_; }

    // Releases what was attached to the image at run time and the
    // dependencies nobody else holds; the destructor's first step (it lives
    // with the resource-file manager).
    void releaseRuntimeData();
    // Zeroes the fields of the image that only run time fills (owner, runtime
    // chain, prepared word, handler and texture slots, animation block
    // states): a damaged file must not have its bytes released as objects.
    // Run once the image is loaded.
    void clearRuntimeData();

protected:
    ~CBinaryResourceFile() override;

private:
    std::string name_;
    int64_t dataOffset_ = 0;
    int64_t dataSize_ = 0;
    SBinaryImage image_;
    // The unpacked scene file, kept only when it does not lie unchanged in
    // the file it was opened from.
    Ref<io::IReadFile> unpacked_;
    std::vector<Ref<CBinaryResourceFile>> dependencies_;
};

}  // namespace vertix::collada
