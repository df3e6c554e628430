/*
 * Exercises the encrypted pending-item file: saving, reading and erasing items by content id, the
 * layout of the sealed record, the handling of damaged files, and what survives a write that dies
 * or fails. The fixture gives each test its own temporary folder and sets the key under which the
 * cache functions work. A Python script and a command-line tool open and seal the same format, so
 * it is not checked only against the code that wrote it. Cache calls that print run inside a
 * stdout capture, which either drops the text or hands it to the test for comparison.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Utilities/text_codecs.h"
#include "kqwebtools/json.h"
#include "platform/settings.h"
#include "service/common/iap_pending_items.h"
#include "support/capture.h"

namespace {

// Four 32-bit words of eight hex digits each. The setting, the Python script and the tool all get
// this same text, so a change to its length also touches the loops that cut it into words.
constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// Builds one item with a single billing method. A null contentId leaves the content_id member out
// altogether, which a test later matches with an empty id. The arguments are pasted in unescaped,
// so a quote or backslash in them would break the JSON.
std::string Item(const std::string& entry, const char* contentId) {
    std::string billing = R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
                          R"("price":1,"display_price":"$1")";
    if (contentId != nullptr)
        billing += std::string(R"(,"content_id":")") + contentId + "\"";
    billing += "}";
    return R"({"entry_id":")" + entry +
           R"(","item":"coins","name":"n","description":"d","locale":"en_US=USD","sku":1,)"
           R"("quantity":5,"billing_methods":[)" +
           billing + "]}";
}

// The code of the read is dropped, so an unreadable entry shows up only when the caller compares
// the returned text.
std::string EntryOf(const std::string& json) {
    std::string entry;
    kqwebtools::JsonReader(json)["entry_id"].ReadString(entry);
    return entry;
}

// A file that can't be opened and an empty one both give "".
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before the next reader or child process opens it.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns the script's stdout followed by a line "rc=N" with its exit status. Callers look for
// "rc=0" first and then cut that line off. If the pipe can't be opened the result is empty, which
// fails the same check.
std::string RunPython(const std::string& arguments, const std::string& input = "") {
    const char* folder = std::getenv("TMPDIR");
    // popen gives a pipe in one direction only, so the script's input travels through a file that
    // the shell redirects.
    const std::string in = std::string(folder ? folder : "/tmp") + "/tcache_stdin.txt";
    Put(in, input);
    const std::string command =
        "python3 " IAP_TEST_DATA "/tcache.py " + arguments + " < '" + in + "'; echo \"rc=$?\"";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    // fgets takes at most 511 characters at a time; a longer line arrives in pieces and is joined
    // here.
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    if (pipe != nullptr)
        pclose(pipe);
    return out;
}

class StorePendingItems : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("TMPDIR");
        root = std::string(folder ? folder : "/tmp") + "/tcache_XXXXXX";
        // mkdtemp writes the unique name over the six X's, so it needs the string's own writable
        // buffer; root holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        path = root + "/tcache.bin";
        platform::SetSetting("store.cacheKey", kKey);
    }
    // The hook and the setting live outside the fixture object, so they are reset here to keep one
    // test from leaking into the next. This runs after a failed assertion too.
    void TearDown() override {
        iap::SetCacheWriteHookForTesting(nullptr);
        platform::ClearSetting("store.cacheKey");
        std::system(("rm -rf '" + root + "'").c_str());
    }
    template <typename Body>
    void Quiet(Body body) {
        // Drops the captured text. An ASSERT inside the body leaves only the lambda, so the test
        // itself goes on after it.
        iap::testing::CaptureStdout(body);
    }
    std::string root;
    std::string path;
};

TEST_F(StorePendingItems, SavesReadsTheNewestAndErasesTheOldest) {
    std::string out = "kept";
    Quiet([&] {
        // The same -201 answers a missing file and, further down, an id that no item has. In both
        // cases `out` keeps what it held.
        EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), -201) << "a missing file";
        EXPECT_EQ(iap::SaveItemInfoToCache(Item("first", "gems"), path), 0);
        EXPECT_EQ(iap::SaveItemInfoToCache(Item("second", "gems"), path), 0);
        EXPECT_EQ(iap::SaveItemInfoToCache(Item("bare", nullptr), path), 0);
    });
    EXPECT_EQ(out, "kept");
    // The file now holds first, second and bare, in that order. Two of them match "gems" and the
    // later one is returned.
    Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), 0); });
    EXPECT_EQ(EntryOf(out), "second");
    Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("", path, out), 0); });
    EXPECT_EQ(EntryOf(out), "bare") << "an empty id matches a method without one";
    Quiet([&] {
        EXPECT_EQ(iap::ReadItemInfoFromCache("coins", path, out), -201);
        // Reading takes the newest match but erasing takes the oldest: the first erase removes
        // "first", the next removes "second", and a third finds nothing.
        EXPECT_EQ(iap::EraseItemInfoFromCache("gems", path), 0);
        EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), 0);
    });
    EXPECT_EQ(EntryOf(out), "second") << "the erase took the first";
    Quiet([&] {
        EXPECT_EQ(iap::EraseItemInfoFromCache("gems", path), 0);
        EXPECT_EQ(iap::EraseItemInfoFromCache("gems", path), -201);
    });
}

TEST_F(StorePendingItems, TheFileIsWhatAnIndependentReaderOpens) {
    Quiet([&] { ASSERT_EQ(iap::SaveItemInfoToCache(Item("first", "gems"), path), 0); });
    const std::string opened = RunPython(std::string("open ") + kKey + " '" + path + "'");
    ASSERT_NE(opened.find("rc=0"), std::string::npos) << opened;
    // Cuts at the last "rc=", so the same letters inside the document would not shorten it.
    kqwebtools::JsonReader document(opened.substr(0, opened.rfind("rc=")));
    ASSERT_TRUE(document.GetValue().isObject()) << opened;
    EXPECT_EQ(document.GetValue()["items"][0u]["entry_id"].asString(), "first");

    // The record is 8 + L + 32 bytes, padded with zeros to whole words.
    std::string plain;
    icp::XxteaKey key;
    // Word i is the eight hex digits from position i * 8; word 1, for instance, covers characters
    // 8 to 15.
    for (int i = 0; i < 4; ++i)
        key.words[i] =
            static_cast<uint32_t>(std::stoul(std::string(kKey).substr(i * 8, 8), nullptr, 16));
    ASSERT_EQ(icp::XxteaDecryptString(Slurp(path), plain, key), 0);
    uint64_t length = 0;
    // The length is stored low byte first, so the loop starts at byte 7 and shifts down to byte 0.
    // Bytes 2C 01 followed by six zeros give 0x012C, or 300.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<uint8_t>(plain[static_cast<size_t>(i)]);
    // Padding adds zero to three bytes. With L = 301 the record is 341 bytes and grows to 344.
    EXPECT_GE(plain.size(), 8 + length + 32);
    EXPECT_LT(plain.size(), 8 + length + 32 + 4);
    // The digest is 32 characters of text and covers the length prefix as well as the document, so
    // a changed length alone breaks it.
    EXPECT_EQ(plain.substr(8 + length, 32), icp::Md5HexText(plain.substr(0, 8 + length)));

    // And a file the independent writer seals is read here.
    const std::string sealed = root + "/sealed.bin";
    const std::string written = RunPython(std::string("seal ") + kKey + " '" + sealed + "'",
                                          "{\"items\":[" + Item("python", "p1") + "]}");
    ASSERT_NE(written.find("rc=0"), std::string::npos) << written;
    std::string out;
    Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("p1", sealed, out), 0); });
    EXPECT_EQ(EntryOf(out), "python");
}

TEST_F(StorePendingItems, ADamagedFileIsEmptiedAndAnEmptyOneHoldsNothing) {
    Quiet([&] { ASSERT_EQ(iap::SaveItemInfoToCache(Item("first", "gems"), path), 0); });
    const std::string good = Slurp(path);
    icp::XxteaKey key;
    for (int i = 0; i < 4; ++i)
        key.words[i] =
            static_cast<uint32_t>(std::stoul(std::string(kKey).substr(i * 8, 8), nullptr, 16));
    std::string plain;
    ASSERT_EQ(icp::XxteaDecryptString(good, plain, key), 0);
    // Seals an altered record under the right key, so that it decrypts and the checks on length
    // and digest are what refuse it.
    auto seal = [&](std::string record) {
        std::string cipher;
        icp::XxteaEncryptString(record, cipher, key);
        return cipher;
    };
    std::string lying = plain;
    // Byte 7 is the highest byte of the length, so 8 + L + 32 lies far past the end of the record.
    lying[7] = '\x7f';  // L near 2^63
    std::string wrongDigest = plain;
    // At most three padding bytes follow the digest, so the fifth byte from the end is always one
    // of its characters, and flipping a bit there spoils it.
    wrongDigest[wrongDigest.size() - 5] ^= 1;
    size_t end = 0;
    // Counts the padding first, because dropping one byte from the end might remove only a zero.
    // With two padding bytes, three are cut and the digest loses its last character.
    while (end < plain.size() && plain[plain.size() - 1 - end] == '\0')
        ++end;
    std::string cutDigest = plain.substr(0, plain.size() - end - 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {{"one byte", "x"},
                          {"seven bytes", "1234567"},
                          {"a lying length", seal(lying)},
                          {"a wrong digest", seal(wrongDigest)},
                          {"a cut digest", seal(cutDigest)},
                          {"another key", [&] {
                               icp::XxteaKey other;
                               std::string cipher;
                               icp::XxteaEncryptString(plain, cipher, other);
                               return cipher;
                           }()}};
    for (const Case& row : cases) {
        // Each row writes the file again, since the read before it left the file empty.
        Put(path, row.bytes);
        std::string out;
        Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), -201) << row.what; });
        EXPECT_EQ(Slurp(path), "") << row.what << ": the damaged file is emptied";
    }
    // A file of no bytes counts as holding no items, so after damage the next save starts a new
    // list.
    Put(path, "");
    Quiet([&] {
        EXPECT_EQ(iap::SaveItemInfoToCache(Item("new", "gems"), path), 0);
        std::string out;
        EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), 0);
        EXPECT_EQ(EntryOf(out), "new");
    });
}

TEST_F(StorePendingItems, AWriteKilledBeforeTheRenameKeepsTheOldFile) {
    Quiet([&] { ASSERT_EQ(iap::SaveItemInfoToCache(Item("old", "gems"), path), 0); });
    // The child inherits whatever is still buffered, and its freopen would flush that text a
    // second time.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook ends the child in the middle of its save. Status 3 proves the hook was reached,
        // 1 means stdout could not be redirected, and 0 would mean that the save returned. _exit
        // also keeps the child from running the parent's exit handlers.
        iap::SetCacheWriteHookForTesting([](const std::string&) { _exit(3); });
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(1);
        iap::SaveItemInfoToCache(Item("new", "gems"), path);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    std::string out;
    Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), 0); });
    EXPECT_EQ(EntryOf(out), "old");
}

TEST_F(StorePendingItems, AFileThatCannotBeWrittenReportsItAndKeepsTheOldOne) {
    Quiet([&] { ASSERT_EQ(iap::SaveItemInfoToCache(Item("old", "gems"), path), 0); });
    // The temporary file's place is taken by a folder: the write fails.
    ASSERT_EQ(mkdir((path + ".part").c_str(), 0700), 0);
    // Saving and erasing both write the new contents to the .part file, so both fail with -204
    // while a folder has that name.
    Quiet([&] { EXPECT_EQ(iap::SaveItemInfoToCache(Item("new", "coins"), path), -204); });
    Quiet([&] { EXPECT_EQ(iap::EraseItemInfoFromCache("gems", path), -204); });
    std::string out;
    Quiet([&] { EXPECT_EQ(iap::ReadItemInfoFromCache("gems", path, out), 0); });
    EXPECT_EQ(EntryOf(out), "old");
    const std::string missing = root + "/no/such/folder/tcache.bin";
    std::string printed = iap::testing::CaptureStdout(
        [&] { EXPECT_EQ(iap::ReadItemInfoFromCache("g", missing, out), -201); });
    EXPECT_NE(printed.find("Can't open file [" + missing + "]"), std::string::npos) << printed;
}

TEST_F(StorePendingItems, LogsTheDocumentsLengthOnlyAboveTenItemsAndNeverTheKey) {
    std::string printed;
    for (int i = 1; i <= 11; ++i) {
        printed = iap::testing::CaptureStdout([&] {
            ASSERT_EQ(iap::SaveItemInfoToCache(Item("e" + std::to_string(i), "gems"), path), 0);
        });
        // The size logged already includes the item being saved: the first save prints 1.
        EXPECT_NE(
            printed.find("[SaveItemInfoToCache] GetPendingItems items size: " + std::to_string(i)),
            std::string::npos);
        // The test compares two booleans, so it fixes both sides of the limit: no length at 10
        // items, a length at 11.
        EXPECT_EQ(printed.find("strlen") != std::string::npos, i > 10) << i;
        EXPECT_EQ(printed.find(kKey), std::string::npos);
    }
}

// Files of the project's writer, tools/iap_cache: sealed ones open, each
// damaged form is refused and emptied.
TEST_F(StorePendingItems, TheWritersFilesOpenAndItsDamagedOnesAreRefused) {
    const std::string document = root + "/doc.json";
    Put(document, "{\"items\":[" + Item("tool", "t1") + "]}");
    struct Case {
        const char* options;
        bool opens;
    };
    const Case cases[] = {{"", true},
                          {"--cut 7", false},
                          {"--lying-length", false},
                          {"--wrong-digest", false},
                          {"--key ffeeddccbbaa99887766554433221100", false}};
    // The tool writes the file anew for each row, so a file emptied by a refused read doesn't
    // affect the next one.
    for (const Case& row : cases) {
        const std::string command = std::string(IAP_CACHE_TOOL) + " seal '" + document + "' '" +
                                    path + "' --key " + kKey + " " + row.options;
        // A later --key wins: the last case seals under another key.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string out;
        Quiet([&] {
            EXPECT_EQ(iap::ReadItemInfoFromCache("t1", path, out), row.opens ? 0 : -201)
                << row.options;
        });
        if (row.opens)
            EXPECT_EQ(EntryOf(out), "tool");
        else
            EXPECT_EQ(Slurp(path), "") << row.options;
    }
    // The other direction: a file saved here must open in the tool. The search text has no blank
    // after the colon, so the tool's output has to be compact.
    Quiet([&] { ASSERT_EQ(iap::SaveItemInfoToCache(Item("mine", "m1"), path), 0); });
    const std::string opened = root + "/opened.json";
    const std::string open =
        std::string(IAP_CACHE_TOOL) + " open '" + path + "' --key " + kKey + " > '" + opened + "'";
    ASSERT_EQ(std::system(open.c_str()), 0);
    EXPECT_NE(Slurp(opened).find("\"entry_id\":\"mine\""), std::string::npos) << Slurp(opened);
}

}  // namespace
