#include "text_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

CTextManager* gTextManager = nullptr;

constexpr const char* kLanguageCodes[kLanguageCount] = {
    "en", "fr", "de", "sp", "it", "br", "jp", "kr", "cn", "ru", "tr", "th", "ar", "id", "tc"};

// Shown in place of a text whose section is not loaded.
constexpr const char* kLoading = "Loadingxxxxxxxx";

// A language file larger than this is not a language file.
constexpr int64_t kMaxTextFileSize = int64_t{1} << 28;

unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// How a language writes numbers.
struct NumberStyle {
    char thousands;
    char decimal;
    // Fewest integer digits that are grouped at all.
    int groupFrom;
};

NumberStyle numberStyle(int32_t language) {
    const char* code = GetLanguageCode(language < 0 ? 0 : language);
    if (code == nullptr) {
        code = "en";
    }
    const std::string_view c(code);
    if (c == "de" || c == "br" || c == "it") {
        return {'.', ',', 0};
    }
    if (c == "fr" || c == "ru" || c == "sp") {
        return {' ', ',', 5};
    }
    if (c == "tr") {
        return {'.', ',', 5};
    }
    return {',', '.', 0};
}

}  // namespace

const char* GetLanguageCode(int32_t language) {
    return language >= 0 && language < kLanguageCount ? kLanguageCodes[language] : nullptr;
}

// --- CTextSection ---

bool CTextSection::CaseLess::operator()(const char* a, const char* b) const {
    for (;; ++a, ++b) {
        const unsigned char ca = lowerAscii(static_cast<unsigned char>(*a));
        const unsigned char cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb) {
            return ca < cb;
        }
        if (ca == 0) {
            return false;
        }
    }
}

const char* CTextSection::GetText(int32_t position) const {
    if (position < 0 || position >= mStringCount) {
        return nullptr;
    }
    return mTexts.get() + mTextOffsets[static_cast<size_t>(position)];
}

const char* CTextSection::GetIdentifier(int32_t position) const {
    if (position < 0 || position >= mStringCount) {
        return nullptr;
    }
    return mIdentifiers.get() + mIdentifierOffsets[static_cast<size_t>(position)];
}

const char* CTextSection::Find(const char* identifier) const {
    if (identifier == nullptr) {
        return nullptr;
    }
    const auto it = mMap.find(identifier);
    return it == mMap.end() ? nullptr : it->second;
}

int32_t CTextSection::FindPosition(const char* identifier) const {
    if (identifier == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < mStringCount; ++i) {
        if (std::strcmp(GetIdentifier(i), identifier) == 0) {
            return i;
        }
    }
    return -1;
}

// --- CTextFileReader ---

// Little-endian reads that never pass the end of the bytes.
class CTextFileReader::Stream {
public:
    Stream(const uint8_t* data, size_t size) : mData(data), mSize(data != nullptr ? size : 0) {}

    size_t Left() const { return mSize - mPos; }

    bool ReadInt(int32_t& value) {
        if (Left() < 4) {
            return false;
        }
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits |= static_cast<uint32_t>(mData[mPos + static_cast<size_t>(i)]) << (8 * i);
        }
        mPos += 4;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool ReadBytes(void* out, size_t count) {
        if (Left() < count) {
            return false;
        }
        if (count != 0) {
            std::memcpy(out, mData + mPos, count);
        }
        mPos += count;
        return true;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

bool CTextFileReader::ReadBody(Stream& in, CTextSection& section) {
    int32_t identifierSize = 0;
    int32_t textSize = 0;
    if (!in.ReadInt(identifierSize) || !in.ReadInt(textSize) || identifierSize < 0 ||
        textSize < 0 || static_cast<size_t>(identifierSize) > in.Left() ||
        static_cast<size_t>(textSize) > in.Left()) {
        return false;
    }
    const int32_t count = section.mStringCount;
    if (count < 0 || static_cast<size_t>(count) > in.Left() / 4) {
        return false;
    }
    const size_t count_ = static_cast<size_t>(count);
    section.mIdentifierOffsets.resize(count_);
    for (int32_t& offset : section.mIdentifierOffsets) {
        if (!in.ReadInt(offset)) {
            return false;
        }
    }
    section.mIdentifiers = std::make_unique<char[]>(static_cast<size_t>(identifierSize) + 1);
    if (!in.ReadBytes(section.mIdentifiers.get(), static_cast<size_t>(identifierSize))) {
        return false;
    }
    // Every identifier starts inside its buffer and ends there with a zero.
    for (int32_t offset : section.mIdentifierOffsets) {
        if (offset < 0 || offset >= identifierSize ||
            std::memchr(section.mIdentifiers.get() + offset, 0,
                        static_cast<size_t>(identifierSize - offset)) == nullptr) {
            return false;
        }
    }
    section.mTexts = std::make_unique<char[]>(static_cast<size_t>(textSize) + 1);
    section.mTextOffsets.resize(count_);
    int64_t used = 0;
    for (size_t j = 0; j < count_; ++j) {
        int32_t length = 0;
        if (!in.ReadInt(length) || length < 0 || int64_t{length} + 1 > textSize - used) {
            return false;
        }
        char* text = section.mTexts.get() + used;
        if (!in.ReadBytes(text, static_cast<size_t>(length) + 1)) {
            return false;
        }
        // The stored terminator is not trusted.
        text[length] = '\0';
        section.mTextOffsets[j] = static_cast<int32_t>(used);
        used += int64_t{length} + 1;
        section.mMap.emplace(section.mIdentifiers.get() + section.mIdentifierOffsets[j], text);
    }
    ++section.mLoadCount;
    return true;
}

bool CTextFileReader::ReadLanguageFile(const uint8_t* data, size_t size,
                                       std::vector<std::unique_ptr<CTextSection>>& sections) {
    Stream in(data, size);
    int32_t count = 0;
    // A header takes at least eight bytes.
    if (!in.ReadInt(count) || count < 0 || static_cast<size_t>(count) > in.Left() / 8) {
        return false;
    }
    std::vector<std::unique_ptr<CTextSection>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto section = std::make_unique<CTextSection>();
        section->mIndex = i;
        int32_t nameLength = 0;
        if (!in.ReadInt(section->mStringCount) || !in.ReadInt(nameLength) ||
            section->mStringCount < 0 || nameLength < 0 ||
            static_cast<size_t>(nameLength) > CTextSection::kNameSize ||
            !in.ReadBytes(section->mName, static_cast<size_t>(nameLength))) {
            return false;
        }
        // The length counts the terminator, whatever byte the file has there.
        if (nameLength > 0) {
            section->mName[nameLength - 1] = '\0';
        }
        read.push_back(std::move(section));
    }
    for (auto& section : read) {
        if (!ReadBody(in, *section)) {
            return false;
        }
    }
    sections = std::move(read);
    return true;
}

std::unique_ptr<CTextSection> CTextFileReader::ReadSubtitleFile(const uint8_t* data, size_t size) {
    Stream in(data, size);
    auto section = std::make_unique<CTextSection>();
    int32_t nameLength = 0;
    // Here the length does not count a terminator.
    if (!in.ReadInt(section->mStringCount) || !in.ReadInt(nameLength) ||
        section->mStringCount < 0 || nameLength < 0 ||
        static_cast<size_t>(nameLength) >= CTextSection::kNameSize ||
        !in.ReadBytes(section->mName, static_cast<size_t>(nameLength))) {
        return nullptr;
    }
    section->mName[nameLength] = '\0';
    if (!ReadBody(in, *section)) {
        return nullptr;
    }
    return section;
}

// --- CTextManager ---

CTextManager::CTextManager(vertix::io::CFileSystem* fileSystem) : mFileSystem(fileSystem) {
    gTextManager = this;
}

CTextManager::~CTextManager() {
    mSections.clear();
    mSubtitles.clear();
    if (gTextManager == this) {
        gTextManager = nullptr;
    }
}

CTextManager* CTextManager::GetInstance() {
    return gTextManager;
}

void CTextManager::SetFileSystem(vertix::io::CFileSystem* fileSystem) {
    mFileSystem = fileSystem;
}

void CTextManager::SetLanguageListener(std::function<void(int32_t)> listener) {
    mLanguageListener = std::move(listener);
}

bool CTextManager::ReadFile(const char* name, std::vector<uint8_t>& bytes) const {
    if (!mFileSystem) {
        return false;
    }
    vertix::Ref<vertix::io::IReadFile> file = mFileSystem->createAndOpenFile(name);
    if (!file) {
        return false;
    }
    const int64_t size = file->getSize();
    if (size < 0 || size > kMaxTextFileSize || !file->seek(0)) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const int32_t got =
            file->read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

namespace {

std::string LanguageFileName(const char* code) {
    return std::string("text.") + code + ".lang";
}

}  // namespace

bool CTextManager::HasLanguage(int32_t language) const {
    const char* code = GetLanguageCode(language);
    return code != nullptr && mFileSystem != nullptr &&
           mFileSystem->fileExists(LanguageFileName(code));
}

bool CTextManager::IsPlaceholder(const char* text) {
    return text != nullptr && std::strcmp(text, kLoading) == 0;
}

void CTextManager::SetLanguage(int32_t language) {
    if (language == -1) {
        language = 0;
    }
    const char* code = GetLanguageCode(language);
    if (code == nullptr || language == mLanguage) {
        return;
    }
    if (mLanguageListener) {
        mLanguageListener(language);
    }
    mSections.clear();
    mLanguage = language;
    // The language stays the player's (its numbers, its fonts); only its
    // texts come from English when the bundle has none of its own.
    if (language != 0 && mFileSystem != nullptr && !HasLanguage(language)) {
        code = GetLanguageCode(0);
    }
    std::vector<uint8_t> bytes;
    if (ReadFile(LanguageFileName(code).c_str(), bytes)) {
        CTextFileReader::ReadLanguageFile(bytes.data(), bytes.size(), mSections);
    }
}

void CTextManager::AddSubtitles(const char* baseName, int32_t language) {
    const char* code = GetLanguageCode(language);
    if (baseName == nullptr || code == nullptr) {
        return;
    }
    const std::string name = std::string(baseName) + "." + code + ".sub";
    std::vector<uint8_t> bytes;
    if (!ReadFile(name.c_str(), bytes)) {
        return;
    }
    std::unique_ptr<CTextSection> section =
        CTextFileReader::ReadSubtitleFile(bytes.data(), bytes.size());
    if (section) {
        const std::string key = section->GetName();
        mSubtitles[key] = std::move(section);
    }
}

const CTextSection* CTextManager::FindLanguageSection(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    if (std::strncmp(name, "str_", 4) == 0) {
        name += 4;
    }
    for (const auto& section : mSections) {
        if (std::strcmp(section->GetName(), name) == 0) {
            return section.get();
        }
    }
    return nullptr;
}

const CTextSection* CTextManager::GetSection(int32_t index) const {
    return index >= 0 && index < GetSectionCount() ? mSections[static_cast<size_t>(index)].get()
                                                   : nullptr;
}

const CTextSection* CTextManager::FindSubtitles(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const auto it = mSubtitles.find(std::string_view(name));
    return it == mSubtitles.end() ? nullptr : it->second.get();
}

const char* CTextManager::GetString(const char* section, const char* identifier) const {
    if (identifier == nullptr) {
        return "";
    }
    const CTextSection* found = FindSubtitles(section);
    if (found == nullptr) {
        found = FindLanguageSection(section);
        if (found == nullptr) {
            return kLoading;
        }
    }
    const char* text = found->Find(identifier);
    return text != nullptr ? text : identifier;
}

const char* CTextManager::FindString(const char* section, const char* identifier) const {
    if (identifier == nullptr) {
        return nullptr;
    }
    const CTextSection* found = FindSubtitles(section);
    if (found == nullptr) {
        found = FindLanguageSection(section);
    }
    return found != nullptr ? found->Find(identifier) : nullptr;
}

const char* CTextManager::GetStringByIndex(int32_t index) const {
    if (index < 0) {
        return "";
    }
    for (const auto& section : mSections) {
        if (index < section->GetStringCount()) {
            return section->GetText(index);
        }
        index -= section->GetStringCount();
    }
    return "";
}

int32_t CTextManager::GetStringCode(const char* section, const char* identifier) const {
    const CTextSection* found = FindLanguageSection(section);
    if (found == nullptr) {
        return -1;
    }
    const int32_t position = found->FindPosition(identifier);
    if (position < 0) {
        return -1;
    }
    return static_cast<int32_t>((static_cast<uint32_t>(found->GetIndex()) << 16) |
                                static_cast<uint32_t>(position));
}

size_t CTextManager::FormatNumber(char* buffer, size_t size, int32_t decimals, float value) const {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-Infinity" : "Infinity";
    } else {
        const NumberStyle style = numberStyle(mLanguage);
        const float magnitude = std::fabs(value);
        const float whole = std::trunc(magnitude);
        // A float's integer part is exact in a double and printed exactly:
        // up to 39 digits, beyond any integer type.
        char digits[48];
        std::snprintf(digits, sizeof(digits), "%.0f", static_cast<double>(whole));
        const int count = static_cast<int>(std::strlen(digits));
        const size_t fraction = decimals > 0 ? static_cast<size_t>(decimals) : 0;
        if (value < 0) {
            text += '-';
        }
        for (int k = 0; k < count; ++k) {
            text += digits[k];
            const int position = count - 1 - k;
            if (position > 0 && position % 3 == 0 && count >= style.groupFrom) {
                text += style.thousands;
            }
        }
        if (fraction > 0) {
            if (text.size() + 1 + fraction + 1 > size) {
                return 0;
            }
            text += style.decimal;
            // Digit by digit in 32-bit floating point, truncated.
            float rest = magnitude - whole;
            for (size_t i = 0; i < fraction; ++i) {
                rest *= 10.0f;
                const float digit = std::trunc(rest);
                const int d = digit < 0 ? 0 : (digit > 9 ? 9 : static_cast<int>(digit));
                text += static_cast<char>('0' + d);
                rest -= digit;
            }
        }
    }
    if (text.size() + 1 > size) {
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}
