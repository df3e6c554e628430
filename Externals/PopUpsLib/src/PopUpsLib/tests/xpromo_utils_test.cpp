// The cross-promotion values in the shared keychain group: the installed
// list's reading, adding and removing, messages, and the install report as
// another of the makers' games finds it.
#include <gtest/gtest.h>

#include "Nimbra/KeychainStore.h"
#include "PopUpsLib/xpromo/XpromoUtils.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "support/temp_sandbox.h"

namespace {

using popups::XpromoUtils;

class XpromoUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetKeychain(); }
    void TearDown() override { platform::ResetKeychain(); }
    // What another game of the group stored or reads, straight from the
    // keychain in the shared layout (the name as account, the group as service).
    static std::string OtherGameReads(const std::string& name) {
        platform::KeychainQuery query;
        query.account = name;
        query.accessGroup = KeychainStore::GetInstance().SharedAccessGroup();
        platform::KeychainItem item;
        return platform::KeychainCopyMatching(query, item) == platform::kKeychainSuccess
                   ? item.value
                   : std::string("(none)");
    }
    static void OtherGameWrites(const std::string& name, const std::string& value) {
        platform::KeychainItem item;
        item.account = name;
        item.service = KeychainStore::GetInstance().SharedAccessGroup();
        item.accessGroup = item.service;
        item.value = value;
        ASSERT_EQ(platform::KeychainAdd(item), platform::kKeychainSuccess);
    }
    platform::testing::TempSandbox sandbox_{"xpromo"};
};

TEST(XpromoGameList, SplitsAtEverySeparatorKeepingTheEmptyName) {
    struct Case {
        const char* text;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"", {}},      {";a", {"", "a"}}, {"a;a;b", {"a", "b"}}, {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}}, {";", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popups::SplitGameList(c.text), c.expected) << c.text;
}

TEST_F(XpromoUtilsTest, AddsWithoutDedupingAndRemovesByRewritingTheSet) {
    XpromoUtils utils;
    EXPECT_TRUE(utils.GetInstalledGames().empty());
    EXPECT_EQ(utils.GetMessageForGame("g"), "");
    utils.AddInstalledGame("a");
    EXPECT_EQ(OtherGameReads("xpromo_installed"), ";a");
    EXPECT_EQ(utils.GetInstalledGames(), (std::set<std::string>{"", "a"}));
    utils.AddInstalledGame("a");
    EXPECT_EQ(OtherGameReads("xpromo_installed"), ";a;a");
    utils.RemoveInstalledGame("missing");
    EXPECT_EQ(OtherGameReads("xpromo_installed"), ";a");
    utils.AddInstalledGame("b");
    utils.RemoveInstalledGame("a");
    EXPECT_EQ(OtherGameReads("xpromo_installed"), ";b");
    EXPECT_TRUE(popups::IsGameInstalled(utils, "b"));
    EXPECT_FALSE(popups::IsGameInstalled(utils, "a"));
}

TEST_F(XpromoUtilsTest, ReportsReachTheOtherGameAndItsListIsRead) {
    XpromoUtils utils;
    popups::XpromoInstallReport report{"t1", "t2", "t3", "t4", "t5", "t6", "t7", 3};
    popups::ReportInstall(utils, "glider", report);
    EXPECT_EQ(OtherGameReads("xpromo_msg_glider"), "report_install|t1|t2|t3|t4|t5|t6|t7|3");
    report.tracking_id = -1;
    popups::ReportInstall(utils, "glider", report);
    EXPECT_EQ(utils.GetMessageForGame("glider"), "report_install|t1|t2|t3|t4|t5|t6|t7|4294967295");
    utils.DeleteMessageForGame("glider");
    EXPECT_EQ(OtherGameReads("xpromo_msg_glider"), "(none)");

    // The list another game kept is this game's too.
    OtherGameWrites("xpromo_installed", "racer;;glider");
    EXPECT_TRUE(popups::IsGameInstalled(utils, "racer"));
    EXPECT_TRUE(popups::IsGameInstalled(utils, ""));
    OtherGameWrites("xpromo_msg_veld", "hello");
    EXPECT_EQ(utils.GetMessageForGame("veld"), "hello");
}

}  // namespace
