// Writes the game's little-endian binary data. Strings go inline as length
// strings or wide strings, or, in the dictionary form, as indexes into a
// dictionary written after the data: a placeholder header first, the data,
// then the dictionary, with the header's offset patched at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kqtools {

class BinaryWriter {
public:
    void U8(uint8_t value) { mBytes.push_back(value); }
    void Int32(int32_t value);
    void Float(float value);
    void Int64(uint64_t value);
    void Bytes(const void* data, size_t size);
    // int32 byte count, then the bytes.
    void LengthString(const std::string& text);
    // int32 byte count (4 per unit), then one 32-bit code unit per character.
    void WideString(const std::u32string& text);
    void WideString(const std::string& text);

    // Begins the dictionary form: writes the header with a placeholder offset.
    void BeginDictionary(bool wide);
    // A string the reader takes with ReadString: an index in the dictionary
    // form (equal texts share one entry), else an inline wide string.
    void String(const std::string& text);
    // A string the reader takes with ReadStringRef: in the dictionary form an
    // index, -1 for the empty text; else an inline length string.
    void StringRef(const std::string& text);
    // Appends the dictionary and patches its offset; a no-op without one.
    void EndDictionary();

    // Writes over 4 bytes already written (counts known only later).
    void PatchInt32(size_t offset, int32_t value);
    size_t Size() const { return mBytes.size(); }
    const std::vector<uint8_t>& Data() const { return mBytes; }
    std::vector<uint8_t> Take() { return std::move(mBytes); }

private:
    std::vector<uint8_t> mBytes;
    bool mDictionary = false;
    bool mWide = false;
    std::vector<std::string> mEntries;
    std::map<std::string, int32_t> mIndexes;
};

// Writes `bytes` to `path`; false (with a message on stderr) when it fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The whole of the readable source `path` into `text`; false, with
// "PROGRAM: cannot read PATH" on stderr, when it cannot be opened.
bool ReadSourceText(const char* program, const std::string& path, std::string& text);

// A whole word of a readable source as a decimal or 0x-hexadecimal integer
// within [lowest, highest]; false when it is anything else.
bool ParseTextInteger(const std::string& word, int64_t lowest, int64_t highest, int64_t& out);

}  // namespace kqtools
