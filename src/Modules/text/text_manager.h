// The game's localised text. Every text shown comes from the language file of
// the current language, "text.<code>.lang": named sections of texts addressed
// by identifier. Cut scenes add subtitle files "<base>.<code>.sub" of the
// same layout. A missing text answers its identifier, so that a missing
// translation shows its key on screen.
//
// Lifetime of the texts handed out: every `const char*` returned by a lookup
// points into the buffers of its section and stays valid until that section
// is released, which happens only when `SetLanguage` changes the language
// (language sections), when `AddSubtitles` loads a section of the same name
// (that subtitle section) or when the manager is destroyed. Copy a text that
// must live longer. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::io {
class CFileSystem;
}

// Language indices and their two-letter codes.
constexpr int32_t kLanguageCount = 15;
// The code of a language index ("en" for 0 ...), or null out of range.
const char* GetLanguageCode(int32_t language);

// One section of texts, read from a language or a subtitle file.
class CTextSection {
public:
    // Longest name with its terminating zero.
    static constexpr size_t kNameSize = 64;

    int32_t GetIndex() const { return mIndex; }
    const char* GetName() const { return mName; }
    int32_t GetStringCount() const { return mStringCount; }
    int32_t GetLoadCount() const { return mLoadCount; }
    // The text at a position in the section, or null out of range.
    const char* GetText(int32_t position) const;
    const char* GetIdentifier(int32_t position) const;
    // The text of an identifier without regard to ASCII case (the first text
    // when it occurs twice), or null.
    const char* Find(const char* identifier) const;
    // The first position of an identifier compared exactly, or -1.
    int32_t FindPosition(const char* identifier) const;

private:
    friend class CTextFileReader;

    struct CaseLess {
        bool operator()(const char* a, const char* b) const;
    };

    int32_t mIndex = -1;
    char mName[kNameSize] = {};
    int32_t mStringCount = 0;
    int32_t mLoadCount = 0;
    std::unique_ptr<char[]> mTexts;
    std::unique_ptr<char[]> mIdentifiers;
    std::vector<int32_t> mTextOffsets;
    std::vector<int32_t> mIdentifierOffsets;
    std::map<const char*, const char*, CaseLess> mMap;
};

// Reads language and subtitle files from memory. A damaged file (a count or
// size that does not fit the bytes left, a name too long, an identifier
// offset outside its buffer, texts beyond the declared text size) is refused
// as a whole: nothing is read from it.
class CTextFileReader {
public:
    static bool ReadLanguageFile(const uint8_t* data, size_t size,
                                 std::vector<std::unique_ptr<CTextSection>>& sections);
    static std::unique_ptr<CTextSection> ReadSubtitleFile(const uint8_t* data, size_t size);

private:
    class Stream;
    static bool ReadBody(Stream& in, CTextSection& section);
};

class CTextManager {
public:
    // Publishes the instance. Files are opened through `fileSystem` (may be
    // null: nothing loads until one is set).
    explicit CTextManager(vertix::io::CFileSystem* fileSystem = nullptr);
    // Releases every section and clears the instance.
    ~CTextManager();
    CTextManager(const CTextManager&) = delete;
    CTextManager& operator=(const CTextManager&) = delete;

    static CTextManager* GetInstance();

    void SetFileSystem(vertix::io::CFileSystem* fileSystem);
    // Told the new game language index before its file is read (the
    // platform's welcome screen follows the game's language).
    void SetLanguageListener(std::function<void(int32_t)> listener);

    // -1 means 0 (English); an index without a language is ignored. Nothing
    // happens for the current index. Otherwise the language sections are
    // released and "text.<code>.lang" is read, or English's file when the
    // bundle does not hold the language's own (a game without its texts
    // would label every dialog and its buttons with the placeholder); the
    // index is the one asked for all the same. The subtitle sections stay.
    void SetLanguage(int32_t language);
    int32_t GetLanguage() const { return mLanguage; }
    // Whether the bundle holds the texts of a language ("text.<code>.lang").
    bool HasLanguage(int32_t language) const;
    // The text GetString answers for a section that is not loaded.
    static bool IsPlaceholder(const char* text);

    // Reads "<baseName>.<code>.sub" and puts its section under the name
    // stored in the file, releasing a section of the same name. A missing or
    // damaged file changes nothing.
    void AddSubtitles(const char* baseName, int32_t language);

    // The text of (section, identifier): a subtitle section by its exact
    // name, else the language section of that name with a leading "str_"
    // dropped. No such section (or no language loaded) answers
    // "Loadingxxxxxxxx"; a missing identifier answers `identifier` itself.
    const char* GetString(const char* section, const char* identifier) const;
    // The strings of the language sections counted in file order; an index
    // outside them answers "".
    const char* GetStringByIndex(int32_t index) const;
    // (section index << 16) | position, identifier compared exactly; -1
    // when missing.
    int32_t GetStringCode(const char* section, const char* identifier) const;

    // Writes `value` with the current language's separators, truncated (not
    // rounded) to `decimals` fraction digits, ended by a zero byte. NaN is
    // written "NaN" and the infinities "Infinity" and "-Infinity". Returns
    // the length written, or 0 with an empty text (when `size` > 0) when the
    // buffer is too small.
    size_t FormatNumber(char* buffer, size_t size, int32_t decimals, float value) const;

    int32_t GetSectionCount() const { return static_cast<int32_t>(mSections.size()); }
    const CTextSection* GetSection(int32_t index) const;
    const CTextSection* FindSubtitles(const char* name) const;
    // GetString's look-up without its stand-ins: null when the section or the
    // identifier is missing, so that a caller can tell a text from its
    // absence.
    const char* FindString(const char* section, const char* identifier) const;

private:
    bool ReadFile(const char* name, std::vector<uint8_t>& bytes) const;
    const CTextSection* FindLanguageSection(const char* name) const;

    vertix::Ref<vertix::io::CFileSystem> mFileSystem;
    std::function<void(int32_t)> mLanguageListener;
    int32_t mLanguage = -1;
    std::vector<std::unique_ptr<CTextSection>> mSections;
    std::map<std::string, std::unique_ptr<CTextSection>, std::less<>> mSubtitles;
};
