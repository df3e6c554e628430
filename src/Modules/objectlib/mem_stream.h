// The one binary stream of the game: a cursor over a byte buffer through which
// every binary table, behaviour graph and save section is read and written.
// Values are little-endian and assembled byte by byte, so nothing needs to be
// aligned. A stream may carry a string dictionary read from a dictionary
// header, after which ReadString takes an index instead of inline text.
//
// Reads never leave the data: a read that does not fit answers zero (or an
// empty text), moves the position to the end and marks the stream failed, so
// a reader learns of a truncated or damaged table from Failed() once it is
// done. Counts and lengths read from the data are checked against what remains
// before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

class MemStream {
public:
    // An owned, writable stream with room for `capacity` bytes.
    explicit MemStream(uint64_t capacity);
    // A stream over `size` bytes at `buffer`. With `own` the stream takes the
    // buffer (allocated with new uint8_t[]) and may grow it; without, the bytes
    // are borrowed, never written, grown or freed.
    MemStream(uint8_t* buffer, uint64_t size, bool own);
    // An owned stream over a copy of `bytes`, positioned at the start: a
    // reader of bytes its caller keeps.
    explicit MemStream(const std::vector<uint8_t>& bytes);
    ~MemStream();
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;

    // Hands the owned buffer to the caller (free with delete[]) and leaves the
    // stream empty; null on a borrowed stream, which is left as it is.
    uint8_t* Detach();

    // The file system OpenFile reads through; the application sets it once
    // its engine device exists.
    static void SetFileSystem(vertix::io::CFileSystem* fileSystem);
    static vertix::io::CFileSystem* GetFileSystem();
    // A stream over the whole file, borrowing the file's bytes when they lie in
    // memory and `allowMapped`, else an owned copy; null when the file cannot be
    // opened (or no file system is set).
    static std::shared_ptr<MemStream> OpenFile(const char* path, bool allowMapped);
    static std::shared_ptr<MemStream> OpenFile(vertix::io::CFileSystem* fileSystem,
                                               const char* path, bool allowMapped);

    const uint8_t* Data() const { return mData; }
    uint64_t Capacity() const { return mCapacity; }
    uint64_t Size() const { return mSize; }
    uint64_t Position() const { return mPosition; }
    uint64_t Remaining() const { return mPosition < mSize ? mSize - mPosition : 0; }
    // Moves the cursor; a position beyond the size is refused (false).
    bool Seek(uint64_t position);
    const std::string& Name() const { return mName; }
    // True once a read did not fit, a count or offset pointed outside the data,
    // or a write was asked of a borrowed stream.
    bool Failed() const { return mFailed; }
    bool ReadFailed() const { return mReadFailed; }
    bool WriteRefused() const { return mWriteRefused; }
    bool IsBorrowed() const { return mCapacity == 0; }
    // Forgets a failed read, so that a reader that found one part of the data
    // damaged can go on with another part it reaches by offset.
    void ClearReadFailure() {
        mReadFailed = false;
        mFailed = mWriteRefused;
    }
    // For readers that find damage the stream cannot see (a count that the
    // bytes left cannot hold): fails the stream as a short read would.
    void MarkReadFailed() { failRead(); }

    // Reads; each advances past what it consumes.
    void ReadBool(bool& out);
    bool ReadBool();
    int ReadS8();
    int ReadS16();
    int32_t ReadInt32();
    float ReadFloat();
    int64_t ReadInt64();
    void ReadInts3(int32_t out[3]);
    // The int32 at the position without advancing (0 when fewer than 4 bytes remain).
    int32_t PeekInt32() const;
    // Copies n bytes; false (destination zeroed) when they are not there.
    bool ReadBytes(void* destination, uint64_t n);
    void ReadLengthString(std::string& out);
    std::string ReadLengthString();
    void ReadWString(std::u32string& out);
    // The dictionary-aware narrow read: an index into the dictionary in force,
    // or, without one, an inline wide string narrowed to the low bytes.
    void ReadString(std::string& out);
    // A reference that lives as long as the stream: a narrow dictionary entry,
    // or the shared empty text (the int32 or the inline text is skipped).
    const std::string& ReadStringRef();

    // Writes grow an owned buffer to 2 x (position + n) when it is too small.
    // On a borrowed stream they change nothing and answer false.
    bool WriteU8(uint8_t value);
    bool WriteBool(bool value) { return WriteU8(value ? 1 : 0); }
    bool WriteInt32(int32_t value);
    bool WriteFloat(float value);
    bool WriteInt64(uint64_t value);
    bool WriteBytes(const void* source, uint64_t n);
    bool WriteString(const std::string& text);
    bool WriteString(const char* text, uint64_t length);

    // Reads the dictionary header when the buffer begins with one and appends
    // its entries to the dictionary in force; leaves the position at 9 (at 0
    // without a header). False when the header's offset or count point outside
    // the data: the dictionary is then left inactive and the stream failed.
    bool ReadDictionary();
    void ClearDictionary();
    bool DictionaryActive() const { return mDictionaryActive; }
    bool WideDictionary() const { return mWideDictionaryFlag; }
    size_t DictionarySize() const {
        return mWideDictionaryFlag ? mWideDictionary.size() : mNarrowDictionary.size();
    }

private:
    bool take(void* out, uint64_t n);
    bool reserve(uint64_t n);
    // The int32 count or byte length at the position, refused (and the stream
    // failed) when negative or when `unitBytes` times it exceeds what remains.
    bool readLength(uint64_t unitBytes, uint64_t& out);
    void failRead();

    uint8_t* mData = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
    std::vector<std::string> mNarrowDictionary;
    std::vector<std::u32string> mWideDictionary;
    bool mDictionaryActive = false;
    bool mWideDictionaryFlag = true;
    bool mFailed = false;
    bool mReadFailed = false;
    bool mWriteRefused = false;
    vertix::Ref<vertix::io::IReadFile> mFile;
    std::string mName = "MemStream";
};
