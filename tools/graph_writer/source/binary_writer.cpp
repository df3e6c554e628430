/*
 * Builds binary data in one growing buffer; the string and dictionary forms are all made from the
 * integer and byte writers. The dictionary header has its offset field at byte 4 of the buffer, so
 * BeginDictionary has to come before any other write, and EndDictionary after the last string. The
 * free functions read and write whole files and parse integers strictly.
 */
#include "kqtools/binary_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "binary_format.h"

namespace kqtools {

// Shifting the unsigned value gives the same bytes on any host: 258 becomes 02 01 00 00, and -1
// becomes four FF bytes.
void BinaryWriter::Int32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        mBytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Copies the bit pattern, where a cast would convert the number: 1.0f is written as 00 00 80 3F.
void BinaryWriter::Float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Int32(static_cast<int32_t>(bits));
}

void BinaryWriter::Int64(uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        mBytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BinaryWriter::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
}

void BinaryWriter::LengthString(const std::string& text) {
    Int32(static_cast<int32_t>(text.size()));
    Bytes(text.data(), text.size());
}

void BinaryWriter::WideString(const std::u32string& text) {
    Int32(static_cast<int32_t>(text.size() * binary_format::kWideUnitBytes));
    for (char32_t unit : text) {
        Int32(static_cast<int32_t>(unit));
    }
}

// Each byte becomes one unit, with no UTF-8 decoding; unsigned char keeps 0xE9 from being
// sign-extended.
void BinaryWriter::WideString(const std::string& text) {
    std::u32string wide;
    for (unsigned char c : text) {
        wide.push_back(c);
    }
    WideString(wide);
}

void BinaryWriter::BeginDictionary(bool wide) {
    mDictionary = true;
    mWide = wide;
    mEntries.clear();
    mIndexes.clear();
    Bytes(binary_format::kDictionaryMagic, 4);
    Int32(0);
    U8(wide ? 1 : 0);
}

void BinaryWriter::String(const std::string& text) {
    if (!mDictionary) {
        WideString(text);
        return;
    }
    // emplace keeps an existing entry, so "a", "b", "a" writes 0, 1, 0.
    auto [it, added] = mIndexes.emplace(text, static_cast<int32_t>(mEntries.size()));
    if (added) {
        mEntries.push_back(text);
    }
    Int32(it->second);
}

void BinaryWriter::StringRef(const std::string& text) {
    if (!mDictionary) {
        LengthString(text);
    } else if (text.empty()) {
        Int32(-1);
    } else {
        String(text);
    }
}

void BinaryWriter::EndDictionary() {
    if (!mDictionary) {
        return;
    }
    // Taken before the entry count is written, so the patched offset points at that count.
    const size_t offset = mBytes.size();
    Int32(static_cast<int32_t>(mEntries.size()));
    for (const std::string& entry : mEntries) {
        if (mWide) {
            WideString(entry);
        } else {
            LengthString(entry);
        }
    }
    PatchInt32(4, static_cast<int32_t>(offset));
    // Makes a second call do nothing and returns later strings to the inline forms.
    mDictionary = false;
}

// Never grows the buffer: bytes that would fall past its end are dropped.
void BinaryWriter::PatchInt32(size_t offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4 && offset + i < mBytes.size(); ++i) {
        mBytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closes even after a failed write, and checks the result because buffered bytes may only fail
    // when flushed here.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        std::fprintf(stderr, "short write of %s\n", path.c_str());
    }
    return ok && closed;
}

bool ReadSourceText(const char* program, const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path.c_str());
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool ParseTextInteger(const std::string& word, int64_t lowest, int64_t highest, int64_t& out) {
    if (word.empty()) {
        return false;
    }
    // strtoll reports overflow through errno but does not clear an older error.
    errno = 0;
    char* end = nullptr;
    // Base 16 needs a digit position after the prefix; "010" stays decimal 10, and a bare "0x"
    // stops at the x and is refused.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const long long value = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end != word.c_str() + word.size() || value < lowest || value > highest) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace kqtools
