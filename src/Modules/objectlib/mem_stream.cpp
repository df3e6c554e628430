/*
 * Keeps a cursor over one byte buffer that is either owned and growable or borrowed and read-only,
 * with an mCapacity of 0 standing for borrowed. Scalar reads that advance go through take and
 * prefixed lengths through readLength, and both report trouble through failRead; writes go through
 * WriteBytes, which asks reserve for room first. Failures stay in the flags, so a caller can
 * decode a whole record and test once afterwards. ReadDictionary changes how ReadString and
 * ReadStringRef interpret the bytes, so it has to run before texts stored as indices are read.
 */
#include "mem_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "binary_format.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"

namespace {

// Shared by all streams and not owned; atomic so that one thread can set it while others open
// files.
std::atomic<vertix::io::CFileSystem*> gFileSystem{nullptr};

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

// Wide code units keep only their low byte: the game's names are ASCII and the
// stored texts were written from narrow strings.
std::string Narrow(const std::u32string& wide) {
    std::string out(wide.size(), '\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        out[i] = static_cast<char>(wide[i] & 0xFF);
    }
    return out;
}

}  // namespace

// A capacity of 0 marks a borrowed buffer, so an owned stream always holds at
// least one byte: a writer asking for no room still gets a writable stream.
MemStream::MemStream(uint64_t capacity)
    : mData(new uint8_t[capacity > 0 ? capacity : 1]), mCapacity(capacity > 0 ? capacity : 1) {}

MemStream::MemStream(uint8_t* buffer, uint64_t size, bool own)
    : mData(buffer), mCapacity(own ? size : 0), mSize(buffer != nullptr ? size : 0) {
    // An owned buffer of size 0 would leave mCapacity at 0 and pass for borrowed, so it is freed
    // and replaced by a one-byte buffer.
    if (own && size == 0) {
        delete[] mData;
        mData = new uint8_t[1];
        mCapacity = 1;
    }
}

MemStream::MemStream(const std::vector<uint8_t>& bytes) : MemStream(uint64_t{bytes.size()}) {
    // data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
    if (!bytes.empty()) {
        std::memcpy(mData, bytes.data(), bytes.size());
    }
    mSize = bytes.size();
}

MemStream::~MemStream() {
    if (mCapacity != 0) {
        delete[] mData;
    }
}

uint8_t* MemStream::Detach() {
    if (mCapacity == 0) {
        return nullptr;
    }
    uint8_t* data = mData;
    // With mCapacity at 0 the destructor frees nothing, and from here on the stream counts as
    // borrowed and refuses writes.
    mData = nullptr;
    mCapacity = mSize = mPosition = 0;
    return data;
}

void MemStream::SetFileSystem(vertix::io::CFileSystem* fileSystem) {
    gFileSystem.store(fileSystem);
}

vertix::io::CFileSystem* MemStream::GetFileSystem() {
    return gFileSystem.load();
}

std::shared_ptr<MemStream> MemStream::OpenFile(const char* path, bool allowMapped) {
    return OpenFile(GetFileSystem(), path, allowMapped);
}

std::shared_ptr<MemStream> MemStream::OpenFile(vertix::io::CFileSystem* fileSystem,
                                               const char* path, bool allowMapped) {
    if (fileSystem == nullptr || path == nullptr) {
        return nullptr;
    }
    vertix::Ref<vertix::io::IReadFile> file = fileSystem->createAndOpenFile(path);
    if (!file) {
        return nullptr;
    }
    const int64_t size = file->getSize();
    if (size < 0) {
        return nullptr;
    }
    std::shared_ptr<MemStream> stream;
    const void* mapped = allowMapped && file->isMemoryFile() ? file->getMemory(nullptr) : nullptr;
    if (mapped != nullptr) {
        stream =
            std::make_shared<MemStream>(const_cast<uint8_t*>(static_cast<const uint8_t*>(mapped)),
                                        static_cast<uint64_t>(size), false);
        // The mapped bytes belong to the file object, so the stream holds a reference to it for as
        // long as it points into them.
        stream->mFile = file;
    } else {
        auto* buffer = new uint8_t[size > 0 ? size : 1];
        file->seek(0, false);
        int64_t done = 0;
        while (done < size) {
            // Pieces of at most 2^30 bytes keep the byte count within the int32 that read returns:
            // 2.5 GiB takes two full pieces and a half one when each read is filled.
            const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(size - done, 1 << 30));
            const int32_t got = file->read(buffer + done, chunk);
            // Without this stop a read that brings nothing would loop forever; the size check
            // below then rejects the partial buffer.
            if (got <= 0) {
                break;
            }
            done += got;
        }
        if (done != size) {
            delete[] buffer;
            vertix::logf(3, "MemStream: short read of %s", path);
            return nullptr;
        }
        stream = std::make_shared<MemStream>(buffer, static_cast<uint64_t>(size), true);
    }
    stream->mName = path;
    return stream;
}

bool MemStream::Seek(uint64_t position) {
    if (position > mSize) {
        return false;
    }
    mPosition = position;
    return true;
}

void MemStream::failRead() {
    // At the end nothing remains, so a later read of one byte or more fails too instead of
    // decoding from a wrong place.
    mPosition = mSize;
    mFailed = mReadFailed = true;
}

bool MemStream::take(void* out, uint64_t n) {
    // Comparing with Remaining() avoids the sum mPosition + n, which could wrap for a huge n.
    if (n > Remaining()) {
        std::memset(out, 0, n);
        failRead();
        return false;
    }
    std::memcpy(out, mData + mPosition, n);
    mPosition += n;
    return true;
}

bool MemStream::readLength(uint64_t unitBytes, uint64_t& out) {
    const int32_t count = ReadInt32();
    out = 0;
    // A count that was itself cut off arrives as 0 and passes here, with the failure already in
    // the flags, so the caller sees an empty list or text. The product is 64-bit: a count of
    // 2^31-1 times 4 does not overflow.
    if (count < 0 || static_cast<uint64_t>(count) * unitBytes > Remaining()) {
        failRead();
        return false;
    }
    out = static_cast<uint64_t>(count);
    return true;
}

void MemStream::ReadBool(bool& out) {
    uint8_t b = 0;
    take(&b, 1);
    out = b != 0;
}

bool MemStream::ReadBool() {
    bool value = false;
    ReadBool(value);
    return value;
}

int MemStream::ReadS8() {
    uint8_t b = 0;
    take(&b, 1);
    // The cast through int8_t extends the sign: byte 0xFF gives -1, not 255.
    return static_cast<int8_t>(b);
}

int MemStream::ReadS16() {
    uint8_t b[2] = {};
    take(b, 2);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

int32_t MemStream::ReadInt32() {
    uint8_t b[4] = {};
    take(b, 4);
    // Each byte is widened to uint32_t first, because a promoted int of 0x80 or more shifted by 24
    // would reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

float MemStream::ReadFloat() {
    const uint32_t bits = static_cast<uint32_t>(ReadInt32());
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

int64_t MemStream::ReadInt64() {
    uint8_t b[8] = {};
    take(b, 8);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | b[i];
    }
    return static_cast<int64_t>(value);
}

void MemStream::ReadInts3(int32_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        out[i] = ReadInt32();
    }
}

int32_t MemStream::PeekInt32() const {
    // Too few bytes answer 0 without marking the stream failed, so a stored 0 and a missing value
    // look alike to the caller.
    if (Remaining() < 4) {
        return 0;
    }
    const uint8_t* b = mData + mPosition;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

bool MemStream::ReadBytes(void* destination, uint64_t n) {
    return take(destination, n);
}

void MemStream::ReadLengthString(std::string& out) {
    uint64_t n = 0;
    out.clear();
    if (!readLength(1, n)) {
        return;
    }
    out.assign(reinterpret_cast<const char*>(mData + mPosition), n);
    mPosition += n;
}

std::string MemStream::ReadLengthString() {
    std::string out;
    ReadLengthString(out);
    return out;
}

void MemStream::ReadWString(std::u32string& out) {
    uint64_t n = 0;
    out.clear();
    // The prefix counts bytes, not code units, hence a unit of 1.
    if (!readLength(1, n)) {
        return;
    }
    // The position moves by the whole byte count, also when it is not a
    // multiple of the unit size; the trailing bytes belong to no unit.
    out.resize(n / binary_format::kWideUnitBytes);
    const uint8_t* p = mData + mPosition;
    for (size_t i = 0; i < out.size(); ++i, p += 4) {
        out[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                       (static_cast<uint32_t>(p[3]) << 24));
    }
    mPosition += n;
}

void MemStream::ReadString(std::string& out) {
    if (!mDictionaryActive) {
        std::u32string wide;
        ReadWString(wide);
        out = Narrow(wide);
        return;
    }
    const int32_t index = ReadInt32();
    // An index outside the dictionary gives an empty text and does not mark the stream failed.
    if (mWideDictionaryFlag) {
        out = index >= 0 && static_cast<size_t>(index) < mWideDictionary.size()
                  ? Narrow(mWideDictionary[index])
                  : std::string();
    } else {
        out = index >= 0 && static_cast<size_t>(index) < mNarrowDictionary.size()
                  ? mNarrowDictionary[index]
                  : std::string();
    }
}

const std::string& MemStream::ReadStringRef() {
    if (mDictionaryActive) {
        const int32_t index = ReadInt32();
        // A wide entry would have to be narrowed into a temporary, which cannot be returned by
        // reference, so a wide dictionary answers the empty text. A reference to a narrow entry
        // ends when ClearDictionary empties the list or another ReadDictionary makes it
        // reallocate.
        if (!mWideDictionaryFlag && index >= 0 &&
            static_cast<size_t>(index) < mNarrowDictionary.size()) {
            return mNarrowDictionary[index];
        }
        return EmptyText();
    }
    uint64_t n = 0;
    if (readLength(1, n)) {
        mPosition += n;
    }
    return EmptyText();
}

bool MemStream::reserve(uint64_t n) {
    if (mCapacity == 0) {
        // A borrowed buffer belongs to someone else (often a read-only mapped
        // file): the write is refused and remembered, never half done.
        if (!mWriteRefused) {
            vertix::logf(2, "MemStream: write to the borrowed stream %s refused", mName.c_str());
        }
        mWriteRefused = mFailed = true;
        return false;
    }
    // Room is measured from the cursor, not from mSize. With capacity 16 and position 10, writing
    // 8 bytes needs 18, so the buffer grows to 36; pointers taken from Data() before that are then
    // invalid.
    if (mPosition + n > mCapacity) {
        const uint64_t grown = 2 * (mPosition + n);
        auto* data = new uint8_t[grown];
        std::memcpy(data, mData, mCapacity);
        delete[] mData;
        mData = data;
        mCapacity = grown;
    }
    return true;
}

bool MemStream::WriteBytes(const void* source, uint64_t n) {
    if (!reserve(n)) {
        return false;
    }
    if (n > 0) {
        std::memcpy(mData + mPosition, source, n);
    }
    mPosition += n;
    // Overwriting earlier bytes must not shrink the stream: with size 20, a 4-byte write at
    // position 4 leaves position 8 and size 20.
    mSize = std::max(mSize, mPosition);
    return true;
}

bool MemStream::WriteU8(uint8_t value) {
    return WriteBytes(&value, 1);
}

bool MemStream::WriteInt32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return WriteBytes(b, 4);
}

bool MemStream::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return WriteInt32(static_cast<int32_t>(bits));
}

bool MemStream::WriteInt64(uint64_t value) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return WriteBytes(b, 8);
}

bool MemStream::WriteString(const std::string& text) {
    return WriteString(text.data(), text.size());
}

bool MemStream::WriteString(const char* text, uint64_t length) {
    // The prefix is a signed int32 and readLength refuses negatives, so a longer text is turned
    // away before anything is written. ReadLengthString reads this format back; ReadString without
    // a dictionary expects wide units.
    if (length > INT32_MAX) {
        mFailed = true;
        return false;
    }
    return WriteInt32(static_cast<int32_t>(length)) && WriteBytes(text, length);
}

bool MemStream::ReadDictionary() {
    mDictionaryActive = true;
    // A missing header is not an error: the stream is rewound and texts are read inline.
    if (mSize < binary_format::kDictionaryHeaderSize ||
        std::memcmp(mData, binary_format::kDictionaryMagic, 4) != 0) {
        mPosition = 0;
        mDictionaryActive = false;
        return true;
    }
    mPosition = 4;
    const uint32_t offset = static_cast<uint32_t>(ReadInt32());
    // Byte 8 follows the 4-byte magic and the 4-byte offset; it selects which of the two lists is
    // filled here and consulted later.
    mWideDictionaryFlag = mData[8] != 0;
    bool ok = offset >= binary_format::kDictionaryHeaderSize && offset <= mSize;
    if (ok) {
        mPosition = offset;
        uint64_t count = 0;
        // Every entry takes at least its 4-byte length, which bounds the count.
        if (PeekInt32() > 0) {
            ok = readLength(4, count);
        } else {
            // A count of 0 or below is taken as an empty dictionary, not as damage.
            ReadInt32();
        }
        for (uint64_t i = 0; ok && i < count; ++i) {
            if (mWideDictionaryFlag) {
                std::u32string entry;
                ReadWString(entry);
                mWideDictionary.push_back(std::move(entry));
            } else {
                mNarrowDictionary.push_back(ReadLengthString());
            }
            // Tests mReadFailed because mFailed may also stem from a refused write.
            ok = !mReadFailed;
        }
    }
    if (!ok) {
        vertix::logf(3, "MemStream: damaged string dictionary in %s", mName.c_str());
        mFailed = mReadFailed = true;
        mDictionaryActive = false;
    }
    // The entries lie where the header's offset points, so the cursor has to come back to the
    // first byte after the header, also after damage.
    mPosition = binary_format::kDictionaryHeaderSize;
    return ok;
}

void MemStream::ClearDictionary() {
    if (mWideDictionaryFlag) {
        mWideDictionary.clear();
    } else {
        mNarrowDictionary.clear();
    }
    mDictionaryActive = false;
}
