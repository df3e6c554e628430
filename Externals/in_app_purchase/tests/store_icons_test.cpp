/*
 * Checks how the store fetches catalogue icons through the asset service, compares cached copies
 * by hash and writes the answers to disk. DownloadIcons turns a catalogue into one batch of
 * requests, Run lets the store work through the scripted answers, and the batch ends with a single
 * completion. Answers name a path in the save folder, but the bytes land in its icons subfolder,
 * apart from the in-store items asset that RefreshIcons handles. Scripted answers must be set
 * before the Run that uses them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

using iap::Store;

// The plain callback form carries no context, so completions are counted in a global. SetUp clears
// it, and tests that loop over several batches clear it again for each one.
int g_batchesDone = 0;
void BatchDone() {
    ++g_batchesDone;
}

// Binary mode keeps bytes such as 0x00 and 0xFF unchanged. A missing file gives the same empty
// text as an empty one, so tests that need a file to be absent ask FileExists instead.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// SHA-256 of "x", as Python's hashlib gives it.
constexpr const char* kHashOfX = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";

class StoreIcons : public iap::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        g_batchesDone = 0;
        // Each transaction poll is answered with an error code, so no transactions mix with the
        // icon work under test.
        At("IOSBilling", "get_transaction").result = -10003;
    }
    // Hash checks and downloads are recorded in the same list, in the order asked. The copy stays
    // valid when a test clears the service's inputs later.
    std::vector<std::string> Asked() { return Made("AssetsCRMService").inputs; }
    // The asset service's answers, given per request.
    void Answer(const std::string& request, const std::string& data) {
        // One answer serves each request of that name until it is replaced, whatever icon was
        // asked for. Made reaches a service of the running store, so this is called after Start
        // and again after a restart.
        Made("AssetsCRMService").scripts[request].data = data;
    }
};

TEST_F(StoreIcons, RefusesBeforeInitialisationAndWithoutItems) {
    store = Store::CreateSingleInstance(std::weak_ptr<void>());
    Logged([&] { EXPECT_EQ(store->DownloadIcons("{}", &BatchDone), -10003); });
    EXPECT_TRUE(Logs("[Store Download Icons] The store must be initialized."));
    store.reset();
    ASSERT_EQ(Start(), 0);
    // Empty text, a missing or empty list, an `items` that is no array and a root that is no
    // object all give -10006, and the asset service is not asked.
    for (const char* catalogue : {"", "{}", R"({"items":[]})", R"({"items":3})", "[1]"})
        EXPECT_EQ(store->DownloadIcons(catalogue, &BatchDone), -10006) << catalogue;
    EXPECT_TRUE(Asked().empty());
    // Only placeholders: nothing starts, nothing ends.
    EXPECT_EQ(store->DownloadIcons(R"({"items":[{"icon":"icon_not_available.jpg"}]})", &BatchDone),
              0);
    Run(3);
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(g_batchesDone, 0);
    EXPECT_EQ(store->GetPendingIconCount(), 0);
}

TEST_F(StoreIcons, FetchesMissingIconsAndWritesTheirBytes) {
    ASSERT_EQ(Start(), 0);
    // The data is percent-encoded: "%00A%FF" decodes to the three bytes 0x00, 0x41 and 0xFF.
    Answer("download_icons", R"({"icon_name":")" + savePath + R"(a.png","icon_data":"%00A%FF"})");
    ASSERT_EQ(store->DownloadIcons(
                  R"({"items":[{"icon":"a.png"},{"icon":"a.png"},{"entry_id":"x"}]})", &BatchDone),
              0);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"a.png", "a.png", ""}))
        << "twice the same icon is fetched twice; a missing one by the empty name";
    Run(4);
    // The explicit length of 3 is needed because the text begins with a zero byte and would
    // otherwise end there.
    EXPECT_EQ(ReadFile(savePath + "icons/a.png"), std::string("\0A\xFF", 3));
    EXPECT_EQ(g_batchesDone, 1) << "one completion per batch";
    // The count is -1 once a batch has ended, unlike the 0 seen when none was started.
    EXPECT_EQ(store->GetPendingIconCount(), -1);
}

TEST_F(StoreIcons, ChecksCachedIconsAgainstTheServersHash) {
    ASSERT_EQ(Start(), 0);
    // The folder is made by hand because the cached copies must exist before the first batch looks
    // for them.
    ASSERT_EQ(mkdir((savePath + "icons").c_str(), 0755), 0);
    Touch(savePath + "icons/same.png", "x");
    Touch(savePath + "icons/empty.png", "");
    struct Case {
        const char* icon;
        std::string hash;
        bool fetched;
    };
    // The second row changes the last digit of the right hash, so the copy counts as stale. An
    // empty file agrees with an empty hash and is left alone. The order of the last two rows
    // matters: the fetch in the fourth writes "x" into empty.png, after which it would no longer
    // be empty for the third.
    const Case cases[] = {
        {"same.png", kHashOfX, false},
        {"same.png", std::string(kHashOfX).substr(0, 63) + "0", true},
        {"empty.png", "", false},
        {"empty.png", kHashOfX, true},
    };
    for (const Case& row : cases) {
        Made("AssetsCRMService").inputs.clear();
        g_batchesDone = 0;
        Answer("check_metadata", std::string(R"({"icon_hash":")") + row.hash +
                                     R"(","asset_name":")" + row.icon + "\"}");
        Answer("download_icons",
               std::string(R"({"icon_name":")") + savePath + row.icon + R"(","icon_data":"x"})");
        ASSERT_EQ(store->DownloadIcons(std::string(R"({"items":[{"icon":")") + row.icon + "\"}]}",
                                       &BatchDone),
                  0)
            << row.icon;
        Run(6);
        const std::vector<std::string> asked = Asked();
        // One request is the hash check alone; two are the check followed by the download.
        EXPECT_EQ(asked.size(), row.fetched ? 2u : 1u) << row.icon << " " << row.hash;
        // A batch of checks ends too, so the next one is not refused.
        EXPECT_EQ(g_batchesDone, 1) << row.icon << " " << row.hash;
    }
}

TEST_F(StoreIcons, WritesOnlyPlainNamesInTheSaveFolder) {
    ASSERT_EQ(Start(), 0);
    const std::string outside = root + "/outside.png";
    // In turn: a path elsewhere, a climb out of the folder, a subfolder, the folder itself, a bare
    // name without the folder, and a backslash in the name. The request stays "a.png" throughout,
    // so it is the name in the answer that is judged.
    const std::vector<std::string> names = {
        outside, savePath + "../outside.png", savePath + "sub/a.png", savePath,
        "a.png", savePath + "a\\b.png"};
    for (const std::string& name : names) {
        g_batchesDone = 0;
        Answer("download_icons", R"({"icon_name":")" + name + R"(","icon_data":"bad"})");
        ASSERT_EQ(store->DownloadIcons(R"({"items":[{"icon":"a.png"}]})", &BatchDone), 0);
        Run(3);
        EXPECT_EQ(g_batchesDone, 1) << name << ": the answer still ends the batch";
    }
    EXPECT_FALSE(Store::FileExists(outside));
    EXPECT_FALSE(Store::FileExists(root + "/sub"));
    EXPECT_FALSE(Store::FileExists(savePath + "a.png"));
    EXPECT_FALSE(Store::FileExists(savePath + "icons/a.png"));
}

// Icons are kept in a folder of their own: a catalogue icon named like a
// file the store or the game keeps in the save folder is fetched into the
// icon folder and never touches that file, whether it was there or not.
TEST_F(StoreIcons, AnIconNamedLikeAStoreOrGameFileNeverWritesIt) {
    ASSERT_EQ(Start(), 0);
    const char* const files[] = {"ud_Json.sav", "iap_journal.sav", "tcache.bin",
                                 "CRMActionData.dat", "gobjcache.bin"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string path = savePath + file;
        Touch(path, "the player's own bytes");
        g_batchesDone = 0;
        // No copy of this name exists in the icon folder yet, so the icon is fetched whatever the
        // hash says. The data decodes to "{}", which the checks below expect in the icon folder
        // alone.
        Answer("check_metadata", std::string(R"({"icon_hash":"00","asset_name":")") + file + "\"}");
        Answer("download_icons", R"({"icon_name":")" + path + R"(","icon_data":"%7B%7D"})");
        ASSERT_EQ(store->DownloadIcons(std::string(R"({"items":[{"icon":")") + file + "\"}]}",
                                       &BatchDone),
                  0);
        Run(8);
        EXPECT_EQ(ReadFile(path), "the player's own bytes");
        EXPECT_EQ(ReadFile(savePath + "icons/" + file), "{}");
        EXPECT_EQ(g_batchesDone, 1);
    }
    // The in-store items asset is the store's own: a catalogue icon of that
    // name is not fetched, and an icon's answer naming it writes nothing.
    Made("AssetsCRMService").inputs.clear();
    Touch(savePath + "ios_instore_items", "asset");
    Answer("download_icons",
           R"({"icon_name":")" + savePath + R"(ios_instore_items","icon_data":"bad"})");
    ASSERT_EQ(store->DownloadIcons(R"({"items":[{"icon":"ios_instore_items"},{"icon":"c.png"}]})",
                                   &BatchDone),
              0);
    Run(6);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"c.png"}));
    EXPECT_EQ(ReadFile(savePath + "ios_instore_items"), "asset");
    EXPECT_FALSE(Store::FileExists(savePath + "icons/ios_instore_items"));
}

TEST_F(StoreIcons, TheInstoreItemsAssetIsReadyOnceItsCopyIsInPlace) {
    ASSERT_EQ(Start(), 0);
    Answer("download_icons",
           R"({"icon_name":")" + savePath + R"(ios_instore_items","icon_data":"x"})");
    store->RefreshIcons();
    store->RefreshIcons();
    // Both calls come before any update, so the first request is still open when the second
    // refresh is asked for.
    EXPECT_EQ(Asked().size(), 1u) << "a second refresh while one runs does nothing";
    Run(3);
    EXPECT_TRUE(store->AreInstoreItemsReady());
    EXPECT_EQ(ReadFile(savePath + "ios_instore_items"), "x");

    // With a changed copy on disk, ready only after the new one is written.
    store->Terminate();
    store.reset();
    ASSERT_EQ(Start(), 0);
    Touch(savePath + "ios_instore_items", "old");
    // The server's hash is that of "x" while the disk holds "old", so a new copy is requested. Its
    // answer gives the bare name without the save folder and is not accepted, so the old bytes
    // stay and the asset is not reported ready.
    Answer("check_metadata",
           std::string(R"({"icon_hash":")") + kHashOfX + R"(","asset_name":"ios_instore_items"})");
    Answer("download_icons", R"({"icon_name":"ios_instore_items","icon_data":"x"})");
    store->RefreshIcons();
    Run(5);
    EXPECT_FALSE(store->AreInstoreItemsReady()) << "an answer outside the folder is not the copy";
    EXPECT_EQ(ReadFile(savePath + "ios_instore_items"), "old");
}

TEST_F(StoreIcons, TheGamesFormHearsTheEndOfItsBatch) {
    ASSERT_EQ(Start(), 0);
    Answer("download_icons", R"({"icon_name":")" + savePath + R"(b.png","icon_data":"b"})");
    std::vector<bool> heard;
    store->DownloadIcons(R"({"items":[{"icon":"b.png"}]})", [&](bool ok) { heard.push_back(ok); });
    Run(3);
    // No update runs after this call, so the refusal is reported with false before DownloadIcons
    // returns. The finished batch above reported true.
    store->DownloadIcons("{}", [&](bool ok) { heard.push_back(ok); });
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

}  // namespace
