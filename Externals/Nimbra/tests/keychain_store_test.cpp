// The keychain store over the platform keychain: both item layouts, the
// lookup order, the status codes, and the items file kept unreadable.
#include "Nimbra/KeychainStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "platform_fixture.h"

namespace {

// The fixture clears injected failures and reloads the user defaults around each test, because the
// store is one process-wide instance that all the tests share. The tests call the store and then
// look past it, at the platform keychain's own items and at the items file, so that they check
// what was stored as well as the status returned.
class KeychainStoreTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
    }
    void TearDown() override {
        platform::ResetKeychain();
        // StatusCodes turns the defaults off. Turning them on again here keeps a test that ends
        // early from leaving the next one with defaults that refuse every write.
        platform::UserDefaults::SetUnavailable(false);
        platform::UserDefaults::Standard().Reload();
        PlatformTest::TearDown();
    }
    // Counts from the file itself and not through the store: each non-empty line is one item,
    // whichever layout it has. A missing file gives 0, since the first getline fails.
    static size_t ItemCount() {
        std::ifstream in(platform::KeychainFolder() + "/items.db");
        size_t lines = 0;
        for (std::string line; std::getline(in, line);)
            lines += line.empty() ? 0 : 1;
        return lines;
    }
    KeychainStore& store_ = KeychainStore::GetInstance();
};

TEST_F(KeychainStoreTest, PrivateAndSharedItemsAreSeparate) {
    // The second write to a name replaces the first item in place, so the file still has one line.
    EXPECT_EQ(store_.SetPrivate("userId", "first"), 0);
    EXPECT_EQ(store_.SetPrivate("userId", "second"), 0);
    EXPECT_EQ(ItemCount(), 1u);
    EXPECT_EQ(store_.GetPrivate("userId"), "second");
    // A shared read does not fall back to the private item of the same name.
    EXPECT_EQ(store_.GetShared("userId"), "");
    EXPECT_EQ(store_.SetShared("userId", "shared one"), 0);
    EXPECT_EQ(store_.GetShared("userId"), "shared one");
    EXPECT_EQ(store_.GetPrivate("userId"), "second");

    platform::KeychainItem item;
    platform::KeychainQuery query;
    query.account = "userId";
    // Account and access group together pick out the shared item, as both items now have the
    // account "userId". The shared one repeats the group's name as its service.
    query.accessGroup = store_.SharedAccessGroup();
    ASSERT_EQ(platform::KeychainCopyMatching(query, item), 0);
    EXPECT_EQ(item.service, store_.SharedAccessGroup());

    EXPECT_EQ(store_.DeleteShared("userId"), 0);
    // Deleting a name that is no longer there gives 4, and the private item of that name is left
    // alone.
    EXPECT_EQ(store_.DeleteShared("userId"), 4);
    EXPECT_EQ(store_.GetShared("userId"), "");
    EXPECT_EQ(store_.GetPrivate("userId"), "second");
}

TEST_F(KeychainStoreTest, OlderItemsMoveToTheCurrentLayout) {
    for (bool shared : {false, true}) {
        platform::KeychainItem older;
        // The older layout keeps the name in the generic field and the value in the account field,
        // and it uses the private service even for a shared item. The current layout has the name
        // as account, the value in its own field and an empty generic field.
        older.generic = shared ? "ssoToken" : "deviceId";
        older.account = "old value";
        older.service = store_.PrivateService();
        older.accessGroup = shared ? store_.SharedAccessGroup() : "";
        ASSERT_EQ(platform::KeychainAdd(older), 0);
        // Reading is what moves the item: the value comes back and the item is rewritten in the
        // current layout.
        EXPECT_EQ(store_.GetItem(older.generic, shared), "old value");
        platform::KeychainItem now;
        platform::KeychainQuery current;
        // The older layout had "old value" as its account, so a match on the name alone shows that
        // the item was rewritten.
        current.account = older.generic;
        ASSERT_EQ(platform::KeychainCopyMatching(current, now), 0);
        EXPECT_EQ(now.generic, "");
        EXPECT_EQ(now.value, "old value");
        EXPECT_EQ(now.service, shared ? store_.SharedAccessGroup() : store_.PrivateService());
        // Read again, now from the current layout.
        EXPECT_EQ(store_.GetItem(older.generic, shared), "old value");
    }
    // Setting a name still in the older layout rewrites it with the new value.
    platform::KeychainItem older;
    older.generic = "token";
    older.account = "v1";
    older.service = store_.PrivateService();
    ASSERT_EQ(platform::KeychainAdd(older), 0);
    EXPECT_EQ(store_.SetPrivate("token", "v2"), 0);
    EXPECT_EQ(store_.GetPrivate("token"), "v2");
    // One line each for deviceId, ssoToken and token. An older item left behind after its move
    // would raise the count.
    EXPECT_EQ(ItemCount(), 3u);
}

TEST_F(KeychainStoreTest, StatusCodes) {
    // An empty name or value gives 2. A read returns no status, so an empty name simply reads as
    // the empty text, as an absent one does.
    EXPECT_EQ(store_.SetPrivate("", "v"), 2);
    EXPECT_EQ(store_.SetPrivate("n", ""), 2);
    EXPECT_EQ(store_.DeletePrivate(""), 2);
    EXPECT_EQ(store_.GetPrivate(""), "");

    // As used here, the four flags make a lookup, an add, an update and a delete fail, in that
    // order. A write to a new name goes through the add and gives 3.
    platform::SetKeychainFailures({false, true, false, false});
    EXPECT_EQ(store_.SetPrivate("n", "v"), 3);
    platform::ResetKeychain();
    // The item has to exist for the next case: only a write to a known name takes the update path,
    // whose failure is 5.
    ASSERT_EQ(store_.SetPrivate("n", "v"), 0);
    platform::SetKeychainFailures({false, false, true, false});
    EXPECT_EQ(store_.SetPrivate("n", "w"), 5);
    platform::SetKeychainFailures({false, false, false, true});
    // A failed delete gives the same 4 as an absent name, so the status alone does not tell the
    // two apart.
    EXPECT_EQ(store_.DeletePrivate("n"), 4);
    platform::SetKeychainFailures({true, false, false, false});
    EXPECT_EQ(store_.GetPrivate("n"), "");
    // This reset lifts the failures but keeps the stored items, which is why "n" can still be read
    // below.
    platform::ResetKeychain();
    EXPECT_EQ(store_.GetPrivate("n"), "v");

    EXPECT_EQ(store_.SetDefault("k", ""), 2);
    EXPECT_EQ(store_.GetDefault("k"), "");
    EXPECT_EQ(store_.SetDefault("k", "v"), 0);
    EXPECT_EQ(store_.GetDefault("k"), "v");
    // While the defaults are unavailable, a write and a removal both give 1 and change nothing:
    // "v" is still there once they are back.
    platform::UserDefaults::SetUnavailable(true);
    EXPECT_EQ(store_.SetDefault("k", "w"), 1);
    EXPECT_EQ(store_.RemoveDefault("k"), 1);
    platform::UserDefaults::SetUnavailable(false);
    EXPECT_EQ(store_.GetDefault("k"), "v");
    EXPECT_EQ(store_.RemoveDefault("k"), 0);
    EXPECT_EQ(store_.GetDefault("k"), "");
    EXPECT_EQ(store_.RemoveDefault(""), 2);
}

TEST_F(KeychainStoreTest, ItemsFileHoldsNoSecretInTheClear) {
    const std::string secret = "hunter2-secret-value";
    ASSERT_EQ(store_.SetShared("password", secret), 0);
    const std::string path = platform::KeychainFolder() + "/items.db";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("hunter2"), std::string::npos);
    // Names are stored readable and values are not. Finding the name also shows that the search
    // above ran on a file with content, not on an empty text.
    EXPECT_NE(text.str().find("password"), std::string::npos);
    // The keychain lives outside Documents and Library.
    EXPECT_EQ(platform::KeychainFolder(), root_ + "/Keychain");

    // A damaged line is skipped; the others stay readable.
    {
        // The inner block closes the stream, so the broken line is in the file before the next
        // read.
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << "genp broken %zz\n";
    }
    EXPECT_EQ(store_.GetShared("password"), secret);
}

TEST_F(KeychainStoreTest, ParserRefusesWhatItCannotRead) {
    std::string key(32, 'k');
    platform::KeychainItem item;
    // A space, a line feed, a percent sign and a zero byte would each break a format of spaces and
    // lines if written raw, so the round trip shows that they are escaped.
    item.account = "a b\nc";
    item.service = "s%";
    item.value = std::string("v\0w", 3);
    std::string text = platform::SerializeKeychainItems({item, item}, key);
    // Starts at a number the parser would not give here, so the 0 below must have been written by
    // the parser.
    size_t skipped = 99;
    auto items = platform::ParseKeychainItems(text, key, &skipped);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(items[0].account, "a b\nc");
    EXPECT_EQ(items[0].value, item.value);
    // Another key, a moved field, or a cut line: skipped, never a wrong value.
    EXPECT_TRUE(platform::ParseKeychainItems(text, std::string(32, 'x'), &skipped).empty());
    EXPECT_EQ(skipped, 2u);
    std::string moved = text;
    // The service "s%" is written as "s%25". Changing its first letter leaves a well-formed line,
    // yet that line is refused, because a value only opens together with the fields it was stored
    // with. The second item is untouched, which leaves one item read and one skipped.
    moved.replace(moved.find("s%25"), 4, "t%25");
    EXPECT_EQ(platform::ParseKeychainItems(moved, key, &skipped).size(), 1u);
    EXPECT_EQ(skipped, 1u);
    // Twenty characters end inside the first line, so not even one item is complete.
    EXPECT_TRUE(platform::ParseKeychainItems(text.substr(0, 20), key, &skipped).empty());
    EXPECT_TRUE(platform::ParseKeychainItems("a b c d e f g\n%\n", key, &skipped).empty());
    EXPECT_EQ(skipped, 2u);
}

// A value whose line the next load would skip is refused when written, by
// an add and by an update, and the items file keeps what it held.
TEST_F(KeychainStoreTest, AnItemTooLongToReadBackIsRefusedWhenWritten) {
    ASSERT_EQ(store_.SetPrivate("small", "v"), 0);
    platform::KeychainItem big;
    big.account = "big";
    big.service = "s";
    // The limit lies between the two sizes used here: 400000 bytes are refused and 300000 are
    // accepted.
    big.value = std::string(400000, '\xff');
    EXPECT_EQ(platform::KeychainAdd(big), platform::kKeychainFailed);
    big.value.resize(300000);
    ASSERT_EQ(platform::KeychainAdd(big), platform::kKeychainSuccess);

    platform::KeychainQuery query;
    query.account = "big";
    platform::KeychainChanges grow;
    // The same 400000 bytes arrive through an update this time. The refusal must leave the old
    // 300000 bytes in place, not a cut or empty value.
    grow.value = std::string(400000, 'x');
    EXPECT_EQ(platform::KeychainUpdate(query, grow), platform::kKeychainFailed);
    platform::KeychainItem read;
    ASSERT_EQ(platform::KeychainCopyMatching(query, read), platform::kKeychainSuccess);
    EXPECT_EQ(read.value, big.value);
    EXPECT_EQ(store_.GetPrivate("small"), "v");
}

TEST(KeychainStoreInstance, ThreadsAskingTogetherGetOneStore) {
    // Each thread writes only its own slot, and the vector has its full size before the first
    // thread starts, so no lock is needed.
    std::vector<KeychainStore*> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&got, i] { got[i] = &KeychainStore::GetInstance(); });
    }
    // The joins come before the comparison, so that every slot is written and visible to this
    // thread.
    for (auto& thread : threads)
        thread.join();
    for (KeychainStore* store : got)
        EXPECT_EQ(store, got.front());
}

}  // namespace
