/*
 * Runs the text manager, its two binary file readers, its number formatting and the parser of
 * readable text sources against tables of expected results. Section lists become file bytes
 * through the kqtools writers. The fixture puts those bytes in a folder that the manager reads
 * through a mounted file system, while the damaged-file tests mostly hand them straight to
 * CTextFileReader. A file has to be written before the SetLanguage or AddSubtitles call that is to
 * load it, because lookups answer from what those calls loaded. Languages are plain indices
 * throughout, so the numbers in the tests depend on the order of the code table.
 */
#include "text_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "kqtools/lang_writer.h"
#include "vertix/io/file_system.h"

namespace {

namespace fs = std::filesystem;
using kqtools::TextSection;
using Bytes = std::vector<uint8_t>;

// What GetString answers when no section matches. It is compared by content, so it must stay equal
// to the manager's own placeholder, character for character.
constexpr const char* kLoading = "Loadingxxxxxxxx";

// The order matters as much as the texts. Counted across sections, UI holds indices 0 to 3, SHOP 4
// and 5, EMPTY none and CUT01 6. UI_Ok and ui_ok differ only in case, which tells lookups that
// ignore case from those that do not.
std::vector<TextSection> englishSections() {
    return {
        {"UI",
         {{"UI_Network_Error", "Network error"},
          {"UI_Ok", "OK"},
          {"ui_ok", "second OK"},
          {"UI_Lines", "one\ntwo"}}},
        {"SHOP", {{"SHOP_Title", "Shop"}, {"SHOP_Buy", "Buy"}}},
        {"EMPTY", {}},
        {"CUT01", {{"Line1", "from the language file"}}},
    };
}

// A folder of text files under the test's temporary directory, mounted in a
// file system of its own, and a manager reading through it.
class TextFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The folder carries the running test's name, so the tests of this fixture do not read
        // each other's files.
        mDir = fs::path(tmp != nullptr ? tmp : ".") /
               ("text_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Files left by an interrupted run would break the tests that count on a language or
        // subtitle file being absent.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mFileSystem = vertix::io::createFileSystem(nullptr);
        // The folder is mounted while still empty; the tests write into it later and need those
        // files to be found. If mounting fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(mFileSystem->addFolderArchive(mDir.string().c_str(), false, false));
        mManager = std::make_unique<CTextManager>(mFileSystem.get());
    }
    void TearDown() override {
        // The manager was given a plain pointer to the file system, so it goes first. The folder
        // is removed last, once nothing reads from it.
        mManager.reset();
        mFileSystem = nullptr;
        fs::remove_all(mDir);
    }
    void Write(const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the manager can read the whole file as soon as Write returns. Binary mode keeps the
        // bytes from being translated as line ends.
        std::ofstream(mDir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Builds the name SetLanguage looks for, such as text.en.lang. Subtitle files are named the
    // other way round, NAME.CODE.sub, and are written with Write directly.
    void WriteLanguage(const char* code, const std::vector<TextSection>& sections) {
        Write(std::string("text.") + code + ".lang", kqtools::buildLanguageFile(sections));
    }

    fs::path mDir;
    // Declared before mManager, so that even without TearDown the manager would be destroyed
    // first.
    vertix::Ref<vertix::io::CFileSystem> mFileSystem;
    std::unique_ptr<CTextManager> mManager;
};

TEST(TextLanguages, CodesByIndex) {
    // The table needs kLanguageCount entries, because the loop below reads it up to that count.
    // The other tests pass these positions as numbers: 0 is en, 1 fr, 2 de and 3 sp.
    const char* codes[] = {"en", "fr", "de", "sp", "it", "br", "jp", "kr",
                           "cn", "ru", "tr", "th", "ar", "id", "tc"};
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        EXPECT_STREQ(GetLanguageCode(i), codes[i]) << i;
    }
    EXPECT_EQ(GetLanguageCode(-1), nullptr);
    EXPECT_EQ(GetLanguageCode(kLanguageCount), nullptr);
}

TEST_F(TextFolder, LookupsAndFallbacks) {
    WriteLanguage("en", englishSections());
    Write("intro.en.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "from the subtitles"}}}));
    Write("outro.en.sub", kqtools::buildSubtitleFile({"OUTRO", {{"Bye", "Goodbye"}}}));
    // Neither the -1 passed in nor the 0 expected back, so a listener that is never called shows
    // up as a failure.
    int32_t told = -2;
    mManager->SetLanguageListener([&](int32_t language) { told = language; });
    // With no language chosen yet, -1 ends up as language 0, and the listener hears the resolved
    // index, not the argument.
    mManager->SetLanguage(-1);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(mManager->GetLanguage(), 0);
    ASSERT_EQ(mManager->GetSectionCount(), 4);
    mManager->AddSubtitles("intro", 0);
    mManager->AddSubtitles("outro", 0);
    // A subtitle file that does not exist must leave the two sections loaded before it in place;
    // the CUT01 and OUTRO cases below depend on that.
    mManager->AddSubtitles("missing", 0);

    // Section names are compared with case, identifiers without. One leading "str_" in lower case
    // is dropped when searching the language sections: "str_UI" reaches UI, but "str_str_UI"
    // leaves "str_UI", which matches nothing. An unknown section gives the placeholder, an unknown
    // identifier in a known section gives the identifier back.
    struct Case {
        const char* section;
        const char* identifier;
        const char* text;
    } cases[] = {
        {"UI", "UI_Network_Error", "Network error"},
        {"UI", "ui_NETWORK_error", "Network error"},
        {"str_UI", "UI_Network_Error", "Network error"},
        {"STR_UI", "UI_Network_Error", kLoading},
        {"ui", "UI_Network_Error", kLoading},
        {"str_str_UI", "UI_Ok", kLoading},
        // The first of two identifiers equal without case wins.
        {"UI", "ui_ok", "OK"},
        {"UI", "UI_Lines", "one\ntwo"},
        {"SHOP", "SHOP_Buy", "Buy"},
        {"UI", "UI_Missing", "UI_Missing"},
        {"EMPTY", "Anything", "Anything"},
        {"NOWHERE", "UI_Ok", kLoading},
        {"", "UI_Ok", kLoading},
        // A subtitle section is found by its exact name only, before a
        // language section of the same name.
        {"CUT01", "line1", "from the subtitles"},
        {"str_CUT01", "Line1", "from the language file"},
        {"OUTRO", "Bye", "Goodbye"},
        {"str_OUTRO", "Bye", kLoading},
        {"outro", "Bye", kLoading},
        {"OUTRO", "Missing", "Missing"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(mManager->GetString(c.section, c.identifier), c.text)
            << c.section << " / " << c.identifier;
        // FindString finds the same texts and answers null where GetString
        // stands in with the loading text or the identifier itself.
        const bool standIn = std::strcmp(c.text, kLoading) == 0 ||
                             std::strcmp(c.text, c.identifier) == 0;
        // Whether null is expected is worked out from the text, so a case whose real text equals
        // its own identifier cannot go into this table.
        const char* found = mManager->FindString(c.section, c.identifier);
        if (standIn) {
            EXPECT_EQ(found, nullptr) << c.section << " / " << c.identifier;
        } else {
            EXPECT_STREQ(found, c.text) << c.section << " / " << c.identifier;
        }
    }
    EXPECT_EQ(mManager->FindString("UI", nullptr), nullptr);
    const char* missing = "UI_Missing";
    // Compares addresses, not characters: for a missing identifier GetString hands back the
    // caller's own pointer, so the result lives only as long as the string passed in.
    EXPECT_EQ(mManager->GetString("UI", missing), missing);

    // The index runs on through the language sections in file order. Index 4 is the first text
    // after UI's four, and 6 skips the empty section and gives the language file's CUT01, not the
    // subtitles of that name. Outside 0 to 6 the answer is an empty string, not null.
    struct IndexCase {
        int32_t index;
        const char* text;
    } indices[] = {{0, "Network error"},          {3, "one\ntwo"}, {4, "Shop"},   {5, "Buy"},
                   {6, "from the language file"}, {7, ""},         {1000000, ""}, {-1, ""}};
    for (const IndexCase& c : indices) {
        EXPECT_STREQ(mManager->GetStringByIndex(c.index), c.text) << c.index;
    }

    // A code is the section's position shifted left by 16 bits, with the string's position in the
    // low bits: SHOP_Buy is (1 << 16) | 1 = 65537. Unlike GetString, this lookup respects case, so
    // ui_ok gives 2 and not 1, and shop_buy gives -1. Empty sections still take a position, which
    // puts CUT01 at 3, and sections that exist only as subtitles have no code.
    struct CodeCase {
        const char* section;
        const char* identifier;
        int32_t code;
    } codes[] = {
        {"UI", "UI_Network_Error", 0},
        {"UI", "ui_ok", 2},
        {"str_SHOP", "SHOP_Buy", (1 << 16) | 1},
        {"CUT01", "Line1", (3 << 16) | 0},
        {"SHOP", "shop_buy", -1},
        {"EMPTY", "", -1},
        {"OUTRO", "Bye", -1},
        {"NOWHERE", "UI_Ok", -1},
    };
    for (const CodeCase& c : codes) {
        EXPECT_EQ(mManager->GetStringCode(c.section, c.identifier), c.code)
            << c.section << " / " << c.identifier;
    }
}

TEST_F(TextFolder, MissingLanguageFileLeavesOnlySubtitles) {
    Write("intro.fr.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "Bonjour"}}}));
    // Before any language is set, a lookup already answers the placeholder.
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), kLoading);
    // Neither a French nor an English file exists here, so there is nothing to fall back on. The
    // chosen index is kept all the same.
    mManager->SetLanguage(1);
    EXPECT_EQ(mManager->GetLanguage(), 1);
    EXPECT_EQ(mManager->GetSectionCount(), 0);
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), kLoading);
    EXPECT_STREQ(mManager->GetStringByIndex(0), "");
    EXPECT_EQ(mManager->GetStringCode("UI", "UI_Ok"), -1);
    mManager->AddSubtitles("intro", 1);
    EXPECT_STREQ(mManager->GetString("CUT01", "Line1"), "Bonjour");
}

// A language the bundle has no texts for reads English's, so that no dialog
// shows the placeholder; its index stays the one chosen. A section the
// loaded file lacks still answers the placeholder, an identifier missing from
// a loaded section its own name.
TEST_F(TextFolder, ALanguageWithoutTextsReadsEnglish) {
    WriteLanguage("en", englishSections());
    WriteLanguage("fr", {{"UI", {{"UI_Ok", "D'accord"}}}});
    EXPECT_TRUE(mManager->HasLanguage(0));
    EXPECT_TRUE(mManager->HasLanguage(1));
    EXPECT_FALSE(mManager->HasLanguage(3));
    // Indices outside the table answer false, including the -1 that SetLanguage accepts.
    EXPECT_FALSE(mManager->HasLanguage(kLanguageCount));
    EXPECT_FALSE(mManager->HasLanguage(-1));
    std::vector<int32_t> told;
    mManager->SetLanguageListener([&](int32_t language) { told.push_back(language); });
    mManager->SetLanguage(3);
    EXPECT_EQ(mManager->GetLanguage(), 3);
    // The listener hears the language chosen, 3, and not the English whose texts were loaded in
    // its place.
    EXPECT_EQ(told, std::vector<int32_t>{3});
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), "OK");
    EXPECT_STREQ(mManager->GetString("SHOP", "SHOP_Buy"), "Buy");
    EXPECT_STREQ(mManager->GetString("UI", "UI_Nowhere"), "UI_Nowhere");
    EXPECT_STREQ(mManager->GetString("NOWHERE", "UI_Ok"), kLoading);
    EXPECT_TRUE(CTextManager::IsPlaceholder(mManager->GetString("NOWHERE", "UI_Ok")));
    EXPECT_FALSE(CTextManager::IsPlaceholder("OK"));
    EXPECT_FALSE(CTextManager::IsPlaceholder(nullptr));
    // A language with a file of its own reads it, missing sections and all.
    mManager->SetLanguage(1);
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), "D'accord");
    // The fallback works on whole files, not on sections: English has SHOP_Buy, but the French
    // file exists and lacks SHOP, so the placeholder is answered.
    EXPECT_STREQ(mManager->GetString("SHOP", "SHOP_Buy"), kLoading);
}

TEST_F(TextFolder, LanguageChangesReplaceOnlyLanguageSections) {
    WriteLanguage("en", englishSections());
    WriteLanguage("de", {{"UI", {{"UI_Ok", "Gut"}}}});
    Write("intro.de.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "Hallo"}}}));
    std::vector<int32_t> told;
    mManager->SetLanguageListener([&](int32_t language) { told.push_back(language); });
    mManager->SetLanguage(0);
    // Subtitles take a language of their own: this loads the German file while English is the
    // current language.
    mManager->AddSubtitles("intro", 2);
    mManager->SetLanguage(0);
    // Indices without a language are ignored.
    mManager->SetLanguage(kLanguageCount);
    mManager->SetLanguage(-2);
    EXPECT_EQ(mManager->GetLanguage(), 0);
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), "OK");
    mManager->SetLanguage(2);
    // Five SetLanguage calls lead to two notifications. Choosing the current language again and
    // passing an index out of range do not reach the listener.
    EXPECT_EQ(told, (std::vector<int32_t>{0, 2}));
    // The one German section takes the place of all four English ones. The subtitle section is not
    // part of this count.
    EXPECT_EQ(mManager->GetSectionCount(), 1);
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), "Gut");
    EXPECT_STREQ(mManager->GetString("SHOP", "SHOP_Buy"), kLoading);
    EXPECT_STREQ(mManager->GetString("CUT01", "Line1"), "Hallo");
}

// Texts stay where they are until their section is released: by a language
// change or by a subtitle section of the same name (the sanitizer reports a
// text read after its release).
TEST_F(TextFolder, TextsLiveUntilTheirSectionIsReplaced) {
    WriteLanguage("en", englishSections());
    WriteLanguage("fr", {{"UI", {{"UI_Ok", "D'accord"}}}});
    Write("intro.en.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "first"}}}));
    Write("intro.fr.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "premier"}}}));
    Write("outro.en.sub", kqtools::buildSubtitleFile({"OUTRO", {{"Bye", "Goodbye"}}}));
    mManager->SetLanguage(0);
    mManager->AddSubtitles("intro", 0);
    // These pointers go straight into the loaded sections and are kept across the calls below to
    // see which of them release memory.
    const char* ok = mManager->GetString("UI", "UI_Ok");
    const char* line = mManager->GetString("CUT01", "Line1");
    const CTextSection* subtitles = mManager->FindSubtitles("CUT01");

    // Lookups, the same language again, other subtitles and missing files
    // release nothing.
    mManager->SetLanguage(0);
    mManager->SetLanguage(-1);
    mManager->AddSubtitles("outro", 0);
    mManager->AddSubtitles("missing", 0);
    mManager->GetStringByIndex(2);
    // The same address is expected, not just an equal text: another spelling of section and
    // identifier leads to the one stored string, and nothing was reloaded in between.
    EXPECT_EQ(mManager->GetString("str_UI", "ui_ok"), ok);
    EXPECT_STREQ(ok, "OK");
    EXPECT_EQ(mManager->FindSubtitles("CUT01"), subtitles);
    EXPECT_STREQ(line, "first");

    // A language change keeps the subtitle texts.
    mManager->SetLanguage(1);
    // Only the subtitle pointer is read here. The text behind ok went with the English sections
    // and must not be touched any more.
    EXPECT_STREQ(line, "first");
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), "D'accord");

    // A subtitle load of the same name replaces the section.
    mManager->AddSubtitles("intro", 1);
    EXPECT_STREQ(mManager->GetString("CUT01", "Line1"), "premier");
    // The replacing section starts with a load count of its own; the load of the section it
    // replaced is not added. From here on, line and subtitles point to released memory.
    EXPECT_EQ(mManager->FindSubtitles("CUT01")->GetLoadCount(), 1);
}

TEST_F(TextFolder, PublishesTheInstance) {
    EXPECT_EQ(CTextManager::GetInstance(), mManager.get());
    // The instance pointer is set by constructing a manager and has to be cleared by destroying
    // it, or GetInstance would hand out a dead object.
    mManager.reset();
    EXPECT_EQ(CTextManager::GetInstance(), nullptr);
}

TEST(TextNumbers, FormatsPerLanguage) {
    // Has no file system and loads no texts: the number format follows from the language index
    // alone.
    CTextManager manager;
    // Languages 1, 3, 9 and 10 leave four digits ungrouped and start grouping at five, so 1234
    // stays "1234" while 12345 becomes "12 345" in French. Digits are cut, not rounded: 2.3f lies
    // just below 2.3, its fraction times ten is about 2.9999995, and the digit is 2. A negative
    // decimal count acts as zero. The sign survives when the digits are cut to 0 ("-0" for -0.5),
    // but negative zero shows none.
    struct Case {
        int32_t language;
        int32_t decimals;
        float value;
        const char* text;
    } cases[] = {
        {0, 0, 1234567.0f, "1,234,567"},
        {2, 0, 1234567.0f, "1.234.567"},
        {1, 0, 1234567.0f, "1 234 567"},
        {10, 0, 1234567.0f, "1.234.567"},
        {1, 0, 1234.0f, "1234"},
        {3, 0, 1234.0f, "1234"},
        {9, 0, 1234.0f, "1234"},
        {10, 0, 1234.0f, "1234"},
        {1, 0, 12345.0f, "12 345"},
        {10, 0, 12345.0f, "12.345"},
        {0, 0, 1234.0f, "1,234"},
        {2, 0, 1234.0f, "1.234"},
        {5, 0, 1234.0f, "1.234"},
        {4, 0, 1234.0f, "1.234"},
        {6, 0, 1234.0f, "1,234"},
        {14, 0, 999.0f, "999"},
        {0, 1, -1.5f, "-1.5"},
        {2, 1, -1.5f, "-1,5"},
        {0, 2, 0.25f, "0.25"},
        {0, 2, 7.0f, "7.00"},
        {0, 0, 0.0f, "0"},
        {0, 0, -0.0f, "0"},
        {0, 1, -0.5f, "-0.5"},
        {0, 0, -0.5f, "-0"},
        {0, 0, 9.99f, "9"},
        // Truncated digit by digit in 32-bit floating point.
        {0, 1, 2.3f, "2.2"},
        {0, -3, 12.75f, "12"},
        {0, 0, -1234.0f, "-1,234"},
        // Beyond 32 bits.
        {0, 0, 1e10f, "10,000,000,000"},
        {1, 1, -4294967296.0f, "-4 294 967 296,0"},
        {0, 0, std::numeric_limits<float>::max(),
         "340,282,346,638,528,859,811,704,183,484,516,925,440"},
        {0, 2, std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {2, 0, std::numeric_limits<float>::infinity(), "Infinity"},
        {0, 0, -std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    // The longest case, the largest float, takes 39 digits and 12 separators, 51 characters and a
    // terminator.
    char buffer[96];
    for (const Case& c : cases) {
        manager.SetLanguage(c.language);
        const size_t length = manager.FormatNumber(buffer, sizeof(buffer), c.decimals, c.value);
        EXPECT_STREQ(buffer, c.text) << GetLanguageCode(c.language) << " " << c.value;
        EXPECT_EQ(length, std::strlen(c.text));
    }
}

TEST(TextNumbers, BeforeAnyLanguageFormatsAsEnglish) {
    CTextManager manager;
    char buffer[16];
    // The returned length leaves out the terminator: "1,234.5" counts 7.
    EXPECT_EQ(manager.FormatNumber(buffer, sizeof(buffer), 1, 1234.5f), 7u);
    EXPECT_STREQ(buffer, "1,234.5");
}

TEST(TextNumbers, RespectsTheBufferSize) {
    CTextManager manager;
    manager.SetLanguage(0);
    char buffer[16];
    // The filling makes stray writes visible: a byte that is still 'x' was not touched.
    std::memset(buffer, 'x', sizeof(buffer));
    // "1,234.50" needs nine bytes.
    EXPECT_EQ(manager.FormatNumber(buffer, 9, 2, 1234.5f), 8u);
    EXPECT_STREQ(buffer, "1,234.50");
    std::memset(buffer, 'x', sizeof(buffer));
    // One byte too few gives an empty string and length 0, not a shortened number, which could be
    // read as a different value. Only the first byte is written, as the check of buffer[1] shows.
    EXPECT_EQ(manager.FormatNumber(buffer, 8, 2, 1234.5f), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[1], 'x');
    // The words are held to the same limit: "NaN" needs four bytes.
    EXPECT_EQ(manager.FormatNumber(buffer, 3, 0, std::nanf("")), 0u);
    EXPECT_STREQ(buffer, "");
    // A huge decimal count must be turned down before any digit is written, and working out the
    // needed size must not overflow into a small one.
    EXPECT_EQ(
        manager.FormatNumber(buffer, sizeof(buffer), std::numeric_limits<int32_t>::max(), 1.0f),
        0u);
    EXPECT_EQ(buffer[1], 'x');
    // With size 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(manager.FormatNumber(buffer, 0, 0, 1.0f), 0u);
    EXPECT_EQ(manager.FormatNumber(nullptr, 16, 0, 1.0f), 0u);
}

// Damaged files, made from written ones.
void putInt(Bytes& bytes, size_t at, int32_t value) {
    // Stores the value lowest byte first, as the files do: 1000 (0x3E8) becomes E8 03 00 00. The
    // cast to unsigned makes the shifts well defined for negative values. Four existing bytes are
    // overwritten, so at + 4 must not pass the end.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

bool readsLanguage(const Bytes& bytes) {
    std::vector<std::unique_ptr<CTextSection>> sections;
    return CTextFileReader::ReadLanguageFile(bytes.data(), bytes.size(), sections);
}

TEST(TextFiles, RefusesDamagedLanguageFiles) {
    // One section "AB" with identifiers "a", "bc" and texts "x", "yz":
    // 0 count | 4 S | 8 L | 12 "AB\0" | 15 I | 19 T | 23 offsets 0, 2 |
    // 31 "a\0bc\0" | 36 1 "x\0" | 42 2 "yz\0".
    const Bytes good = kqtools::buildLanguageFile({{"AB", {{"a", "x"}, {"bc", "yz"}}}});
    // The patches below use fixed offsets from this layout, so a change in the writer's output has
    // to stop the test here and not quietly damage other fields.
    ASSERT_EQ(good.size(), 49u);
    std::vector<std::unique_ptr<CTextSection>> sections;
    ASSERT_TRUE(CTextFileReader::ReadLanguageFile(good.data(), good.size(), sections));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_STREQ(sections[0]->GetName(), "AB");
    EXPECT_STREQ(sections[0]->GetText(1), "yz");
    // Find ignores case: the stored identifier is "bc".
    EXPECT_STREQ(sections[0]->Find("BC"), "yz");
    // A position past the last string gives null here, whereas the manager's GetStringByIndex
    // gives an empty string.
    EXPECT_EQ(sections[0]->GetText(2), nullptr);

    // Each entry overwrites one integer field. Identifier offsets must fall within the five
    // identifier bytes, 0 to 4, so 5 is the first bad one. The texts take 2 + 3 = 5 bytes with
    // their terminators, so a stated size of 4 is too small.
    struct Patch {
        const char* what;
        size_t at;
        int32_t value;
    } patches[] = {
        {"negative section count", 0, -1},
        {"section count beyond the bytes", 0, 0x7fffffff},
        {"negative string count", 4, -1},
        {"string count beyond the bytes", 4, 0x10000000},
        {"negative name length", 8, -1},
        {"name longer than 63 bytes", 8, 65},
        {"negative identifier size", 15, -1},
        {"identifier size beyond the bytes", 15, 1000},
        {"text size beyond the bytes", 19, 1000},
        {"texts longer than their size", 19, 4},
        {"identifier offset past the buffer", 27, 5},
        {"negative identifier offset", 23, -4},
        {"negative text length", 36, -1},
        {"text length past the file", 42, 100},
    };
    for (const Patch& p : patches) {
        // A fresh copy for each patch, so that one refusal cannot come from an earlier patch.
        Bytes bytes = good;
        putInt(bytes, p.at, p.value);
        EXPECT_FALSE(readsLanguage(bytes)) << p.what;
    }
    // An identifier that does not end inside its buffer.
    Bytes unterminated = good;
    // Byte 35 is the terminator of "bc" and the last identifier byte (31 + 4). Without it the
    // string would run on into the first text length.
    unterminated[35] = 'd';
    EXPECT_FALSE(readsLanguage(unterminated));
    // Every cut of the file is refused, nothing is read past its end.
    for (size_t size = 0; size < good.size(); ++size) {
        // Each cut is copied into a vector of exactly that size, so that a read past the end
        // leaves the allocation and a sanitizer can report it.
        EXPECT_FALSE(readsLanguage(Bytes(good.begin(), good.begin() + static_cast<long>(size))))
            << size;
    }
    // The name's last byte is its terminator, whatever the file holds there,
    // and a 64-byte name (63 and the terminator) is the longest.
    Bytes longName = kqtools::buildLanguageFile({{std::string(63, 'n'), {{"a", "x"}}}});
    // The name starts at byte 12, so its 64th byte, the terminator, is at 12 + 63.
    longName[12 + 63] = 'z';
    sections.clear();
    ASSERT_TRUE(CTextFileReader::ReadLanguageFile(longName.data(), longName.size(), sections));
    EXPECT_EQ(std::string(sections[0]->GetName()), std::string(63, 'n'));
    // A text's stored terminator is not trusted either.
    Bytes text = good;
    // Byte 48 is the last of the file, the terminator stored after "yz".
    text[48] = '!';
    sections.clear();
    ASSERT_TRUE(CTextFileReader::ReadLanguageFile(text.data(), text.size(), sections));
    EXPECT_STREQ(sections[0]->GetText(1), "yz");
}

TEST(TextFiles, RefusesDamagedSubtitleFiles) {
    const Bytes good = kqtools::buildSubtitleFile({"CUT", {{"a", "x"}}});
    std::unique_ptr<CTextSection> section =
        CTextFileReader::ReadSubtitleFile(good.data(), good.size());
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->GetName(), "CUT");
    // Subtitle sections have no place among the language sections, which fits GetStringCode
    // answering -1 for them.
    EXPECT_EQ(section->GetIndex(), -1);
    EXPECT_STREQ(section->GetText(0), "x");
    // Without a terminator in the file, 63 name bytes are the most.
    const Bytes longest = kqtools::buildSubtitleFile({std::string(63, 'n'), {}});
    // A subtitle file without any strings is still valid; only the name is being tested.
    EXPECT_NE(CTextFileReader::ReadSubtitleFile(longest.data(), longest.size()), nullptr);
    const Bytes tooLong = kqtools::buildSubtitleFile({std::string(64, 'n'), {}});
    EXPECT_EQ(CTextFileReader::ReadSubtitleFile(tooLong.data(), tooLong.size()), nullptr);
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_EQ(CTextFileReader::ReadSubtitleFile(good.data(), size), nullptr) << size;
    }
}

TEST_F(TextFolder, DamagedFilesLoadNothing) {
    Bytes language = kqtools::buildLanguageFile({{"UI", {{"UI_Ok", "OK"}}}});
    // Byte 8 is the first section's name length, and 200 is beyond the 64 bytes allowed.
    putInt(language, 8, 200);
    Write("text.en.lang", language);
    Bytes subtitles = kqtools::buildSubtitleFile({"CUT01", {{"Line1", "new"}}});
    subtitles.resize(subtitles.size() - 1);
    Write("intro.en.sub", subtitles);
    Write("intro.fr.sub", kqtools::buildSubtitleFile({"CUT01", {{"Line1", "old"}}}));
    // The intact French subtitles are loaded first, so that there is a section to lose when the
    // damaged file of the same name follows.
    mManager->AddSubtitles("intro", 1);
    mManager->SetLanguage(0);
    EXPECT_EQ(mManager->GetSectionCount(), 0);
    EXPECT_STREQ(mManager->GetString("UI", "UI_Ok"), kLoading);
    mManager->AddSubtitles("intro", 0);
    // A file has to be read completely before it replaces anything: the failed load leaves the
    // earlier CUT01 in place.
    EXPECT_STREQ(mManager->GetString("CUT01", "Line1"), "old");
}

TEST(TextSources, ParsesAndRefuses) {
    std::vector<TextSection> sections;
    std::string error;
    ASSERT_TRUE(kqtools::parseTextSource(
        "# comment\n\n[UI]\n  UI_Ok = OK  \r\nUI_Lines=one\\ntwo \\\\ three\nUI_Empty =\n[SHOP]\n",
        sections, error))
        << error;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "UI");
    ASSERT_EQ(sections[0].strings.size(), 3u);
    EXPECT_EQ(sections[0].strings[0], (std::pair<std::string, std::string>("UI_Ok", "OK")));
    // In the source text this is a backslash and an n, which become a line break, and two
    // backslashes, which become one.
    EXPECT_EQ(sections[0].strings[1].second, "one\ntwo \\ three");
    EXPECT_EQ(sections[0].strings[2].second, "");
    EXPECT_TRUE(sections[1].strings.empty());

    // Messages count lines from 1. An "@N" entry may skip ahead but not go back: after A and B
    // hold 0 and 1, "@1" is refused and 2 is the lowest index accepted.
    struct Bad {
        const char* source;
        const char* error;
    } bad[] = {
        {"UI_Ok = OK\n", "line 1: a text before the first section"},
        {"[UI]\nUI_Ok OK\n", "line 2: expected \"IDENTIFIER = text\""},
        {"[UI]\n = OK\n", "line 2: empty identifier"},
        {"[UI]\nA = \\t\n", "line 2: unknown escape (only \\n and \\\\)"},
        {"[UI\n", "line 1: a section line is \"[NAME]\""},
        {"[]\n", "line 1: a section line is \"[NAME]\""},
        {"[UI]\nA = a\nB = b\n@1 C = c\n", "line 4: index 1 is taken (the next is 2)"},
        {"[UI]\n@x C = c\n", "line 2: an index is \"@N IDENTIFIER\", N at most 65535"},
        {"[UI]\n@65536 C = c\n", "line 2: an index is \"@N IDENTIFIER\", N at most 65535"},
        {"[UI]\n@3 = c\n", "line 2: an index is \"@N IDENTIFIER\", N at most 65535"},
        {"[UI]\n@6x C = c\n", "line 2: an index is \"@N IDENTIFIER\", N at most 65535"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(kqtools::parseTextSource(b.source, sections, error)) << b.source;
        EXPECT_EQ(error, b.error);
    }
    // An entry placed at an index across sections: the gap is filled.
    ASSERT_TRUE(
        kqtools::parseTextSource("[UI]\nA = a\n[PUB]\nB = b\n@5 C = c\nD = d\n", sections, error))
        << error;
    // UI holds index 0, PUB 1 to 6.
    ASSERT_EQ(sections[1].strings.size(), 6u);
    // B has index 1, "@2", "@3" and "@4" are empty fillers, C gets its index 5 and D follows with
    // 6. PUB starts at index 1, so each position here is one less than the index. The vector still
    // held earlier results, so the parser has to replace them.
    EXPECT_EQ(sections[1].strings[1], (std::pair<std::string, std::string>("@2", "")));
    EXPECT_EQ(sections[1].strings[4], (std::pair<std::string, std::string>("C", "c")));
    EXPECT_EQ(sections[1].strings[5].first, "D");
    // The limit of 63 bytes is the one the binary readers apply, so a name they would refuse is
    // already turned down in the source.
    const std::string longName = "[" + std::string(64, 'n') + "]";
    EXPECT_FALSE(kqtools::parseTextSource(longName, sections, error));
}

}  // namespace

namespace {

// The demo's readable sources parse, and every language has the sections and
// identifiers of English, in the same order (GetStringByIndex and
// GetStringCode answer the same string in every language).
TEST(TextSources, DemoLanguagesMatchEnglish) {
    auto read = [](const char* code, std::vector<TextSection>& sections) {
        const fs::path path =
            fs::path(KQ_SOURCE_DIR) / "content/demo/text" / (std::string("text.") + code + ".txt");
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string source((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        std::string error;
        EXPECT_FALSE(source.empty()) << path;
        EXPECT_TRUE(kqtools::parseTextSource(source, sections, error)) << path << ": " << error;
    };
    std::vector<TextSection> english;
    read("en", english);
    // Without this check, empty results on both sides would match and the test would pass without
    // comparing anything.
    ASSERT_FALSE(english.empty());
    for (const char* code : {"fr", "de"}) {
        std::vector<TextSection> other;
        read(code, other);
        // The sizes must stop the test when they differ, because the loops index both lists by the
        // English counts.
        ASSERT_EQ(other.size(), english.size()) << code;
        for (size_t i = 0; i < english.size(); ++i) {
            EXPECT_EQ(other[i].name, english[i].name) << code;
            ASSERT_EQ(other[i].strings.size(), english[i].strings.size()) << code;
            for (size_t j = 0; j < english[i].strings.size(); ++j) {
                // Only identifiers are compared, with case, and never the texts. One string added
                // to a single language would shift the index of every string after it.
                EXPECT_EQ(other[i].strings[j].first, english[i].strings[j].first) << code;
            }
        }
    }
}

}  // namespace
