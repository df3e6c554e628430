#include "vertix/collada/binary_resource_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "kqf/memory.h"
#include "vertix/io/zip_reader.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

constexpr char kNotQuantizedEntry[] = "little_endian_not_quantized.bdae";
constexpr char kQuantizedEntry[] = "little_endian_quantized.bdae";
// The header fields the engine reads lie below this offset, so a header may
// not be shorter.
constexpr int32_t kMinHeaderSize = 0x30;
// zlib's deflate never packs more tightly than about 1032 to 1; a block that
// claims more is damaged, and its size is not trusted for an allocation.
constexpr uint64_t kMaxInflateRatio = 1032;
// Zeros pass that ratio: a packed block is held whole once inflated, and no
// real block comes near a quarter of a gigabyte, which a phone cannot spare.
constexpr uint64_t kMaxUnpackedBlockBytes = uint64_t{256} << 20;

template <class T>
T loadAt(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void storeAt(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

// Where a block's image lies and how file offsets map into it.
struct SBlockView {
    uint8_t* image = nullptr;
    // Bytes of the image.
    uint64_t size = 0;
    // Header bytes copied into the image (H) and the relocation end (R).
    uint64_t headerSize = 0;
    uint64_t relocationEnd = 0;
};

std::mutex g_registrationLock;
SBlockView g_blocks[2];

// The image offset of file offset `offset`, or -1 when the `need` bytes there
// are not part of the image: the relocation table, the trailing region and
// anything past the end are refused.
int64_t imageOffset(const SBlockView& view, uint64_t offset, uint64_t need) {
    if (view.image == nullptr) {
        return -1;
    }
    uint64_t at = 0;
    if (offset < view.headerSize) {
        at = offset;
    } else if (offset < view.relocationEnd) {
        return -1;
    } else {
        at = view.headerSize + (offset - view.relocationEnd);
    }
    if (at > view.size || view.size - at < need) {
        return -1;
    }
    return static_cast<int64_t>(at);
}

enum class EResolve { Own, Foreign, Unregistered, Refused };

// Turns block address `value` into an address (`out`) of `need` bytes.
EResolve resolveAddress(const SBlockView& own, uint64_t base, uint32_t fileSize, uint64_t value,
                        uint64_t need, uint8_t*& out) {
    const uint64_t offset = value - base;
    if (offset <= fileSize) {
        const int64_t at = imageOffset(own, offset, need);
        if (at < 0) {
            return EResolve::Refused;
        }
        out = own.image + at;
        return EResolve::Own;
    }
    const uint64_t block = value >> 31;
    if (block > 1) {
        return EResolve::Refused;
    }
    const uint64_t foreignOffset = value - block * kBinaryDependencyBase;
    SBlockView foreign;
    {
        std::lock_guard<std::mutex> lock(g_registrationLock);
        foreign = g_blocks[block];
    }
    if (foreign.image == own.image) {
        // The block of this very file: the offset lies past its end.
        return EResolve::Refused;
    }
    if (foreign.image == nullptr) {
        return EResolve::Unregistered;
    }
    const int64_t at = imageOffset(foreign, foreignOffset, need);
    if (at < 0) {
        return EResolve::Refused;
    }
    out = foreign.image + at;
    return EResolve::Foreign;
}

bool readFully(CReadFileStream& stream, void* buffer, uint64_t size) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
        const int32_t got = stream.read(at, chunk);
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<uint32_t>(got);
    }
    return true;
}

bool readFullyAt(io::IReadFile* file, int64_t position, void* buffer, uint64_t size) {
    if (!file->seek(position, false)) {
        return false;
    }
    auto* at = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
        const int32_t got = file->read(at, chunk);
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<uint32_t>(got);
    }
    return true;
}

}  // namespace

void registerBinaryBlock(uint32_t block, const SBinaryImage& image) {
    if (block > 1) {
        return;
    }
    SBlockView view;
    if (image.image != nullptr) {
        view.image = image.image;
        view.size = image.imageSize();
        view.headerSize = static_cast<uint64_t>(loadAt<int32_t>(image.image + 0x08));
        view.relocationEnd = view.headerSize + image.relocationSize;
    }
    std::lock_guard<std::mutex> lock(g_registrationLock);
    g_blocks[block] = view;
}

const uint8_t* registeredBinaryImage(uint32_t block) {
    if (block > 1) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_registrationLock);
    return g_blocks[block].image;
}

void unregisterBinaryBlock(uint32_t block, const uint8_t* image) {
    if (block > 1 || image == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_registrationLock);
    if (g_blocks[block].image == image) {
        g_blocks[block] = SBlockView{};
    }
}

int relocateBinaryResource(SRelocationContext& context) {
    uint8_t* image = context.image;
    // Every header word read below, the trailing size at 0x38 included, must
    // lie in the image, even when the file's header is a short one.
    auto refuse = [&context](const char* why) {
        context.failure = why;
        return -1;
    };
    if (image == nullptr || context.imageSize < 0x3Cu) {
        return refuse("its image is shorter than a header");
    }
    const int32_t headerSize = loadAt<int32_t>(image + 0x08);
    const uint32_t fileSize = loadAt<uint32_t>(image + 0x0C);
    const uint32_t count = loadAt<uint32_t>(image + 0x10);
    const uint32_t base = loadAt<uint32_t>(image + 0x14);
    const uint32_t trailing = loadAt<uint32_t>(image + 0x38);
    if (headerSize < kMinHeaderSize || headerSize > static_cast<int32_t>(kBinaryHeaderSize) ||
        count >= 0x10000000u || (base != 0 && base != kBinaryDependencyBase)) {
        return refuse("its header is damaged");
    }
    // The image must hold what these sizes describe. A header shorter than
    // the full one leaves the trailing-size word to the body, so the sizes
    // read here may differ from those the image was allocated by.
    if (trailing > fileSize || fileSize - trailing < 8ull * count ||
        fileSize - trailing - 8ull * count > context.imageSize) {
        return refuse("its header's sizes do not fit the file");
    }

    SBlockView own;
    own.image = image;
    own.size = context.imageSize;
    own.headerSize = static_cast<uint64_t>(headerSize);
    own.relocationEnd = own.headerSize + 8ull * count;
    {
        std::lock_guard<std::mutex> lock(g_registrationLock);
        g_blocks[base >> 31] = own;
    }
    context.fileSize = fileSize;
    context.loadedSize = fileSize - trailing;
    context.relocationSize = 8 * count;
    context.trailingSize = trailing;

    if (std::memcmp(image, "BRES", 4) != 0) {
        return refuse("it does not begin with \"BRES\"");
    }
    const uint16_t flags = loadAt<uint16_t>(image + 0x06);
    if ((flags & kBinaryRelocatedFlag) != 0) {
        return 0;
    }
    storeAt<uint16_t>(image + 0x06, flags | kBinaryRelocatedFlag);
    storeAt<uint64_t>(image + 0x18, reinterpret_cast<uintptr_t>(context.relocations));

    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* field = nullptr;
        // Entry 0 only becomes an address; it names no field to change.
        const uint64_t need = i == 0 ? 1 : 8;
        const EResolve where =
            resolveAddress(own, base, fileSize, context.relocations[i], need, field);
        if (where == EResolve::Refused) {
            return refuse("a relocation lies outside its image");
        }
        context.relocations[i] = reinterpret_cast<uintptr_t>(field);
        if (i == 0 || where != EResolve::Own) {
            continue;
        }
        uint8_t* target = nullptr;
        switch (resolveAddress(own, base, fileSize, loadAt<uint64_t>(field), 1, target)) {
            case EResolve::Refused:
                return refuse("a pointer points outside its image");
            case EResolve::Unregistered:
                // The file this one depends on did not load: the field points nowhere.
                storeAt<uint64_t>(field, 0);
                break;
            default:
                storeAt<uint64_t>(field, reinterpret_cast<uintptr_t>(target));
                break;
        }
    }
    return 0;
}

bool readBinaryResource(SBinaryImage& result, CReadFileStream& stream, DependencyLoader loader,
                        void* user) {
    result = SBinaryImage{};
    const int64_t start = stream.position();
    uint8_t header[kBinaryHeaderSize];
    auto refuse = [&result](const char* why) {
        result.failure = why;
        return true;
    };
    if (!readFully(stream, header, sizeof(header))) {
        return refuse("it is shorter than a header");
    }
    result.fileSize = loadAt<uint32_t>(header + 0x0C);
    if (std::memcmp(header, "BRES", 4) != 0) {
        return refuse("it does not begin with \"BRES\"");
    }
    const int32_t headerSize = loadAt<int32_t>(header + 0x08);
    const uint32_t count = loadAt<uint32_t>(header + 0x10);
    const uint32_t base = loadAt<uint32_t>(header + 0x14);
    const uint32_t trailing = loadAt<uint32_t>(header + 0x38);
    const uint64_t fileSize = result.fileSize;
    // A file shorter than its header says is truncated: refused before
    // anything is allocated for it.
    if (headerSize < kMinHeaderSize || headerSize > static_cast<int32_t>(kBinaryHeaderSize) ||
        count >= 0x10000000u || (base != 0 && base != kBinaryDependencyBase) ||
        stream.size() - start < static_cast<int64_t>(fileSize)) {
        return refuse(stream.size() - start < static_cast<int64_t>(fileSize)
                          ? "it is shorter than its header says"
                          : "its header is damaged");
    }

    if (base == 0) {
        const uint32_t dependencyOffset = loadAt<uint32_t>(header + 0x30);
        uint8_t lengthBytes[4];
        if (!stream.seek(start + dependencyOffset, false) ||
            !readFully(stream, lengthBytes, sizeof(lengthBytes))) {
            return refuse("its dependency name lies past its end");
        }
        const uint32_t length = loadAt<uint32_t>(lengthBytes);
        // Block 1 may still be the image of another file's dependency. A
        // primary file's fields into block 1 resolve only into its own
        // dependency: when it names none, or the one it names does not load,
        // no image is registered and those fields become null, rather than
        // pointers into an unrelated file that may go before this one.
        registerBinaryBlock(1, SBinaryImage{});
        if (length >= 2) {
            // The name, padded to 4 bytes, must fit the format's 256 bytes
            // and end with its zero.
            if (length > kBinaryMaxDependencyName) {
                return refuse("its dependency name is too long");
            }
            char name[kBinaryMaxDependencyName];
            const uint32_t padded = (length + 3) & ~3u;
            if (!readFully(stream, name, padded) || name[length - 1] != '\0') {
                return refuse("its dependency name is damaged");
            }
            if (loader != nullptr) {
                loader(name, user);
            }
        }
    }

    const int64_t imageSize =
        static_cast<int64_t>(fileSize) - 8 * static_cast<int64_t>(count) - trailing;
    if (imageSize < headerSize || !stream.seek(start + headerSize, false)) {
        return refuse("its relocation table and trailing region are larger than the file");
    }
    std::vector<uint64_t> relocations(count);
    auto* image =
        static_cast<uint8_t*>(kqf::MemAlloc(static_cast<uint64_t>(imageSize), kqf::kMemPoolFirst));
    if (image == nullptr) {
        return refuse("there is no memory for its image");
    }
    std::memcpy(image, header, static_cast<size_t>(headerSize));
    bool ok = readFully(stream, relocations.data(), 8ull * count) &&
              readFully(stream, image + headerSize, static_cast<uint64_t>(imageSize - headerSize));
    if (ok) {
        SRelocationContext context;
        context.image = image;
        context.imageSize = static_cast<uint32_t>(imageSize);
        context.relocations = relocations.data();
        ok = relocateBinaryResource(context) == 0;
        result.failure = context.failure;
        result.fileSize = context.fileSize;
        result.loadedSize = context.loadedSize;
        result.relocationSize = context.relocationSize;
        result.trailingSize = context.trailingSize;
    }
    if (!ok) {
        if (result.failure == nullptr) {
            result.failure = "it is shorter than its header says";
        }
        // Relocation may have registered the image before refusing it.
        unregisterBinaryBlock(base >> 31, image);
        kqf::MemFree(image);
        result.image = nullptr;
        result.loaded = false;
        return true;
    }
    // The relocation table goes now; its slot must not keep its address.
    storeAt<uint64_t>(image + 0x18, 0);
    result.image = image;
    result.loaded = true;
    return false;
}

void releaseBinaryImage(SBinaryImage& image) {
    if (image.image != nullptr) {
        const uint32_t base = loadAt<uint32_t>(image.image + 0x14);
        unregisterBinaryBlock(base >> 31, image.image);
        kqf::MemFree(image.image);
    }
    image = SBinaryImage{};
}

const uint8_t* resolveBinaryOffset(const SBinaryImage& image, const void* field, uint32_t size) {
    const auto* at = static_cast<const uint8_t*>(field);
    const uint8_t* begin = image.image;
    if (begin == nullptr || at < begin) {
        return nullptr;
    }
    const uint64_t fieldOffset = static_cast<uint64_t>(at - begin);
    const uint64_t end = image.imageSize();
    if (fieldOffset + 4 > end) {
        return nullptr;
    }
    const int32_t relative = loadAt<int32_t>(at);
    if (relative == 0) {
        return nullptr;
    }
    const int64_t target = static_cast<int64_t>(fieldOffset) + relative;
    if (target < 0 || static_cast<uint64_t>(target) + size > end) {
        return nullptr;
    }
    return begin + target;
}

SBinaryContainer openBinaryContainer(io::IReadFile* file, bool preferQuantized) {
    SBinaryContainer result;
    if (file == nullptr) {
        return result;
    }
    if (!io::isZipFile(file)) {
        file->seek(0, false);
        result.file = Ref<io::IReadFile>(file);
        return result;
    }
    file->seek(0, false);
    Ref<io::CZipReader> zip(new io::CZipReader(file, true, true));
    const char* order[2] = {kNotQuantizedEntry, kQuantizedEntry};
    if (preferQuantized) {
        order[0] = kQuantizedEntry;
        order[1] = kNotQuantizedEntry;
    }
    for (const char* name : order) {
        const int32_t index = zip->findFile(name);
        if (index < 0) {
            continue;
        }
        Ref<io::IReadFile> entry = zip->openEntry(index);
        if (entry) {
            const io::SZipFileEntry& record = zip->getEntry(static_cast<uint32_t>(index));
            result.file = entry;
            result.dataOffset = record.dataPosition;
            result.inPlace = record.header.compressionMethod == 0 && record.maskedData == 0;
            return result;
        }
    }
    return result;
}

namespace {

// Inflates a zlib stream of exactly `tableSize` + `dataSize` bytes straight
// into the two places (the relocation table, then the data), as uncompress
// would into one: false unless the stream ends there, neither short nor long.
bool inflateBlock(const uint8_t* packed, uint64_t packedSize, uint8_t* table, uint64_t tableSize,
                  uint8_t* data, uint64_t dataSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    // zlib counts in 32 bits: the input and each output go in slices.
    constexpr uint64_t kSlice = uint64_t{1} << 30;
    uint64_t inLeft = packedSize;
    const uint8_t* in = packed;
    struct Part {
        uint8_t* at;
        uint64_t size;
    };
    const Part parts[2] = {{table, tableSize}, {data, dataSize}};
    int result = Z_OK;
    for (const Part& part : parts) {
        uint64_t outLeft = part.size;
        uint8_t* out = part.at;
        while (outLeft > 0 && result == Z_OK) {
            if (stream.avail_in == 0 && inLeft > 0) {
                stream.next_in = const_cast<Bytef*>(in);
                stream.avail_in = static_cast<uInt>(std::min(inLeft, kSlice));
                in += stream.avail_in;
                inLeft -= stream.avail_in;
            }
            const uInt slice = static_cast<uInt>(std::min(outLeft, kSlice));
            stream.next_out = out;
            stream.avail_out = slice;
            result = inflate(&stream, Z_NO_FLUSH);
            const uInt written = slice - stream.avail_out;
            out += written;
            outLeft -= written;
            // Z_BUF_ERROR: the input ran out before the output was full.
        }
        if (outLeft != 0) {
            inflateEnd(&stream);
            return false;
        }
    }
    // Both places are full: the stream must end here, its check included,
    // with no byte left over.
    while (result == Z_OK) {
        if (stream.avail_in == 0 && inLeft > 0) {
            stream.next_in = const_cast<Bytef*>(in);
            stream.avail_in = static_cast<uInt>(std::min(inLeft, kSlice));
            in += stream.avail_in;
            inLeft -= stream.avail_in;
        }
        uint8_t spare = 0;
        stream.next_out = &spare;
        stream.avail_out = 1;
        result = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0) {
            result = Z_DATA_ERROR;  // longer than it claims
        } else if (result == Z_BUF_ERROR) {
            break;
        }
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

}  // namespace

uint8_t* loadOnDemandBlock(SOnDemandBlock& block, io::IReadFile* reader, uint8_t state) {
    if (__atomic_load_n(&block.data, __ATOMIC_ACQUIRE) != nullptr || reader == nullptr) {
        return nullptr;
    }
    const int64_t count = block.relocationCount;
    const uint64_t unpacked = block.unpackedSize;
    const uint64_t offset = block.fileOffset;
    const uint64_t readerSize = static_cast<uint64_t>(reader->getSize());
    if (count < 0 || unpacked < 8 * static_cast<uint64_t>(count)) {
        return nullptr;
    }
    const uint64_t dataSize = unpacked - 8 * static_cast<uint64_t>(count);
    std::vector<uint8_t> table(8 * static_cast<size_t>(count));
    std::unique_ptr<uint8_t[]> packed;
    if (block.packedSize != 0) {
        if (offset + block.packedSize > readerSize ||
            unpacked > kMaxInflateRatio * block.packedSize + 64) {
            return nullptr;
        }
        if (unpacked > kMaxUnpackedBlockBytes) {
            logf(ELL_ERROR,
                 "Scene file %s: the packed block at %llu would unpack to %llu bytes, past the "
                 "%llu a block may take; not loaded",
                 reader->getFileName(), static_cast<unsigned long long>(offset),
                 static_cast<unsigned long long>(unpacked),
                 static_cast<unsigned long long>(kMaxUnpackedBlockBytes));
            return nullptr;
        }
        // Read whole, without clearing first: every byte is overwritten.
        packed.reset(new (std::nothrow) uint8_t[block.packedSize]);
        if (!packed ||
            !readFullyAt(reader, static_cast<int64_t>(offset), packed.get(), block.packedSize)) {
            return nullptr;
        }
    } else if (offset + unpacked > readerSize) {
        return nullptr;
    }

    // Every byte of the data is written below, or the block is refused:
    // only the padding up to the multiple of 4 is cleared here.
    const uint64_t rounded = (dataSize + 3) & ~3ull;
    auto* data = new (std::nothrow) uint8_t[rounded];
    if (data == nullptr) {
        return nullptr;
    }
    std::memset(data + dataSize, 0, rounded - dataSize);
    bool ok = true;
    if (block.packedSize != 0) {
        ok = inflateBlock(packed.get(), block.packedSize, table.data(), table.size(), data,
                          dataSize);
    } else {
        ok = readFullyAt(reader, static_cast<int64_t>(offset + table.size()), data, dataSize) &&
             (count == 0 ||
              readFullyAt(reader, static_cast<int64_t>(offset), table.data(), table.size()));
    }
    for (int64_t i = 0; ok && i < count; ++i) {
        // Each entry is counted from itself to a field of the data, which
        // holds an offset counted from itself; both must stay in the data.
        const int64_t entry = loadAt<int64_t>(table.data() + 8 * i);
        if (entry < 0 || static_cast<uint64_t>(entry) > unpacked) {
            ok = false;
            break;
        }
        const int64_t field = 8 * i + entry - 8 * count;
        if (field < 0 || static_cast<uint64_t>(field) + 8 > dataSize) {
            ok = false;
            break;
        }
        const int64_t relative = loadAt<int64_t>(data + field);
        if (relative < -field || relative >= static_cast<int64_t>(dataSize) - field) {
            ok = false;
            break;
        }
        storeAt<uint64_t>(data + field, reinterpret_cast<uintptr_t>(data + field + relative));
    }
    if (!ok) {
        freeOnDemandData(data);
        return nullptr;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    __atomic_store_n(&block.state, state, __ATOMIC_RELEASE);
    __atomic_store_n(&block.data, data, __ATOMIC_RELEASE);
    return data;
}

void unloadOnDemandBlock(SOnDemandBlock& block) {
    uint8_t* data = __atomic_exchange_n(&block.data, nullptr, __ATOMIC_ACQ_REL);
    __atomic_store_n(&block.state, uint8_t{0}, __ATOMIC_RELEASE);
    freeOnDemandData(data);
}

void freeOnDemandData(uint8_t* data) {
    delete[] data;
}

// ---- loaded files

CBinaryResourceFile::CBinaryResourceFile(const char* name, io::IReadFile* file,
                                         bool preferQuantized, DependencyLoader loader, void* user)
    : name_(name != nullptr ? name : "") {
    SBinaryContainer container = openBinaryContainer(file, preferQuantized);
    if (!container.file) {
        logf(ELL_ERROR, "Scene file %s refused: it is an archive without a scene entry",
             name_.c_str());
        return;
    }
    dataOffset_ = container.dataOffset;
    dataSize_ = container.file->getSize();
    if (!container.inPlace) {
        unpacked_ = container.file;
    }
    CReadFileStream stream(container.file.get());
    if (readBinaryResource(image_, stream, loader, user)) {
        logf(ELL_ERROR, "Scene file %s refused: %s", name_.c_str(),
             image_.failure != nullptr ? image_.failure : "it cannot be read");
    }
    clearRuntimeData();
}

CBinaryResourceFile::~CBinaryResourceFile() {
    releaseRuntimeData();
    releaseBinaryImage(image_);
}

const uint8_t* CBinaryResourceFile::getRoot() const {
    if (!image_.loaded) {
        return nullptr;
    }
    // A file that does not list the root field among its pointer fields
    // leaves a raw value there: only an address inside the image is taken.
    const uint64_t root = loadAt<uint64_t>(image_.image + kBinaryRootField);
    const auto begin = reinterpret_cast<uintptr_t>(image_.image);
    if (root < begin || root - begin > image_.imageSize() ||
        image_.imageSize() - (root - begin) < kBinaryRootSize) {
        return nullptr;
    }
    return image_.image + (root - begin);
}

Ref<io::IReadFile> CBinaryResourceFile::openOnDemandReader(io::IReadFile* file) const {
    if (unpacked_) {
        return unpacked_->clone(false);
    }
    if (file == nullptr) {
        return {};
    }
    if (dataOffset_ == 0 && file->getSize() == dataSize_) {
        return Ref<io::IReadFile>(file);
    }
    if (!file->seek(dataOffset_, false)) {
        return {};
    }
    return io::createSubRangeReadFile(name_.c_str(), file, dataSize_);
}

}  // namespace vertix::collada
