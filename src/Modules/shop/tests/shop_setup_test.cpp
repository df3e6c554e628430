/*
 * Checks what CIAPManager does before a purchase: its creation settings, the loading of its data
 * files, the branch OpenStore takes, and readiness and reopening. The tests script facts in the
 * fixture's host, build the manager with Make, drive it, and compare its state, the host's waiting
 * bits and the recorded events. Facts the constructor may need must be set before Make, while data
 * files only have to be in place before LoadCatalogueFiles.
 */
#include <cstdio>

#include "shop_test_support.h"

namespace {

using ShopSetup = ShopTest;

// Passes both texts through files, which avoids quoting them for the shell. Only standard output
// is captured, so a failed assert in the script shows up as missing output and fails the caller's
// comparison.
std::string RunPythonOn(const std::string& script, const std::string& input) {
    const std::string dir = ::testing::TempDir();
    const std::string inPath = dir + "/shop_py_in.json";
    const std::string scriptPath = dir + "/shop_py.py";
    {
        // Each stream is a temporary that closes at its semicolon, so both files are flushed
        // before python3 opens them.
        std::ofstream(inPath, std::ios::binary) << input;
        std::ofstream(scriptPath) << script;
    }
    const std::string command = "python3 " + scriptPath + " " + inPath;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(no python)";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

TEST_F(ShopSetup, CreationSettingsCarryTheNineTextsAndInitialiseTheStoreOnce) {
    host.tablet = true;
    testing::internal::CaptureStdout();
    CIAPManager& shop = Make();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");
    // Comparing the whole vector also catches a second detail line, not just a missing first one.
    EXPECT_EQ(host.details, (std::vector<std::string>{"[ZTR] CIAPManager::CIAPManager()"}));
    EXPECT_EQ(CIAPManager::GetInstance(), &shop);
    EXPECT_TRUE(store->IsInitialized());
    const std::string settings = shop.BuildCreationSettings();
    // Python reads the settings independently: every value is a string.
    const std::string python = RunPythonOn(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "assert all(isinstance(v,str) for v in d.values())\n"
        "print(';'.join(k+'='+d[k] for k in sorted(d)))\n",
        settings);
    // Python sorts by code point, so the capitalised key comes before the lowercase ones. The
    // token is empty because none has been requested yet, and the host's "/docs" gains a trailing
    // slash.
    EXPECT_EQ(python,
              "QVX_shortcode=QR2I;access_token=;app_version=1.3.1e;bundle_id=com.veld2.game;"
              "client_id=0069:96154:5.0.8b:arr:hkaroxdp;default_ruleset=ios_ios;"
              "federation_dc=mdc;product_id=4410;save_path=/docs/\n");
    host.tablet = false;
    // The tablet fact is read again on this call, so one manager gives different settings once it
    // changes.
    EXPECT_NE(shop.BuildCreationSettings().find("\"QRD2\""), std::string::npos);
    // The fixture holds its own shared_ptr to the store, which is why the store can still be
    // examined after the manager is destroyed.
    manager.reset();
    EXPECT_EQ(CIAPManager::GetInstance(), nullptr);
    EXPECT_FALSE(store->IsInitialized());  // terminated by the destructor
}

TEST_F(ShopSetup, DataFilesLoadOnceAndInvertWithTheLastNameWinning) {
    // JsonCpp walks object members in key order, not text order: 1001 is inverted first and 1002
    // then overwrites it, so Battery maps to "1002" although 1002 is written first.
    host.files["ServerIndexMap.json"] = R"({"1002":"Battery","1001":"Battery","1073":"Suit"})";
    host.files["IapProfileMap.json"] = R"(["Iap_hp","Iap_item"])";
    // The priority is a string and a comment trails the document; the lookup must still give the
    // number 3.
    host.files["ShopItemPriority.json"] = R"({"Items":{"Battery":"3"}} // comment)";
    host.files["IapLocalData.json"] = R"({"items":[]})";
    CIAPManager& shop = Make();
    shop.LoadCatalogueFiles();
    EXPECT_EQ(shopjson::Compact(shop.GetItemToGoodsKey()), R"({"Battery":"1002","Suit":"1073"})");
    // The profile file is an array, and inverting it gives each name its index.
    EXPECT_EQ(shopjson::Compact(shop.GetItemToInventoryKey()), R"({"Iap_hp":0,"Iap_item":1})");
    EXPECT_EQ(shop.GetItemPriority("Battery", 0), 3);
    EXPECT_EQ(shop.GetServerItemName("1073"), "Suit");
    // The second load must ignore this replacement: Battery keeps "1002" and Other stays unknown,
    // which reads as an empty id.
    host.files["ServerIndexMap.json"] = R"({"9":"Other"})";
    shop.LoadCatalogueFiles();
    EXPECT_EQ(shop.GetServerItemId("Battery"), "1002");
    EXPECT_EQ(shop.GetServerItemId("Other"), "");
}

TEST_F(ShopSetup, MissingAndBrokenFilesLeaveEmptyDocuments) {
    // IapProfileMap.json is not supplied at all, so this test covers absent, truncated and deeply
    // nested unclosed input together.
    host.files["ServerIndexMap.json"] = R"({"1001":"Battery",)";  // cut short
    host.files["ShopItemPriority.json"] =
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[";
    CIAPManager& shop = Make();
    shop.LoadCatalogueFiles();
    EXPECT_TRUE(shop.GetProfileMap().isNull());
    EXPECT_EQ(shop.GetItemPriority("Battery", 0), 0);
    EXPECT_EQ(shop.GetItemCount("Battery", false), 0);
}

struct OpenCase {
    const char* name;
    int32_t state;
    int32_t login;
    bool localMode;
    bool online;
    bool skip;
    bool restart;
    bool coins;  // the "coins" group has an item
    int32_t screen;
    int32_t stateAfter;
    bool runningAfter;
    bool waiting;  // busy reason 3
    bool notified;
};

// Rows set more than one condition to pin the order of the branches. Skip also has coins, yet
// sends no notification, so skipping is decided first. The restart rows show that local mode alone
// does not lead to state 3: it takes local mode and no connection, otherwise the refresh starts at
// 1.
const OpenCase kOpenCases[] = {
    {"Skip", 7, 5, false, true, true, false, true, 6, 7, false, false, false},
    {"RestartOffline", 7, 5, true, false, false, true, false, 6, 3, true, false, false},
    {"RestartOnline", 7, 5, true, true, false, true, false, 6, 1, true, false, false},
    {"CoinsPresentNotifiesOnly", -3, 0, false, true, false, false, true, 6, -3, false, false, true},
    {"LoginIdleRecordsStart", 0, 0, false, true, false, false, false, 6, 0, true, true, false},
    {"LoginIdleOffStoreScreen", 0, 0, false, true, false, false, false, 2, 0, true, false, false},
    {"TokenWaitIsBusy", 2, 5, false, true, false, false, false, 10, 2, false, true, false},
    {"LoginRunning", 7, 3, false, true, false, false, false, 7, 7, false, true, false},
    {"SetUpOnline", 7, 5, false, true, false, false, false, 6, 1, false, true, false},
    {"SetUpLocalOffline", -3, 5, true, false, false, false, false, 8, 3, false, false, false},
};

class ShopOpenStore : public ShopTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ShopOpenStore, FollowsTheBranchOrder) {
    const OpenCase& c = GetParam();
    host.loginState = c.login;
    host.localMode = c.localMode;
    host.online = c.online;
    host.screen = c.screen;
    host.clockMs = 1234;
    CIAPManager& shop = Make();
    shop.SetState(c.state);
    if (c.coins) {
        store->catalogue = CatalogueText({{"Coins_500_1", "coins", 500, "com.veld2.coins_500"}});
        shop.BuildCategory(store->catalogue, "coins");
    }
    shop.OpenStore(true, c.skip, c.restart);
    EXPECT_EQ(shop.GetState(), c.stateAfter);
    EXPECT_EQ(shop.IsRunning(), c.runningAfter);
    // Reason n is bit n of the mask, so reason 3 alone gives 8, and 8 >> 3 leaves 1.
    EXPECT_EQ((host.waiting >> 3) & 1u, c.waiting ? 1u : 0u);
    EXPECT_EQ(host.HasEvent("screen shop.storeRefresh"), c.notified);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShopOpenStore, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopSetup, ReadyOnlyInStateSevenAndReopenTestsTheSkillTab) {
    CIAPManager& shop = Make();
    for (int32_t state : {-5, -3, -1, 0, 1, 2, 3, 4, 5, 6, 8}) {
        shop.SetState(state);
        EXPECT_FALSE(shop.IsStoreReady()) << state;
    }
    shop.SetState(7);
    EXPECT_TRUE(shop.IsStoreReady());

    // Screen 7 is the one notified with skills.refresh, so reopening there depends on whether a
    // skill item exists.
    host.screen = 7;
    shop.ReopenStore(0);
    EXPECT_EQ(shop.GetState(), 1);  // no skill items: a new refresh
    EXPECT_FALSE(shop.IsRunning());
    ShopItem skill;
    skill.category = 4;
    skill.visible = true;
    shop.AddShopItem("Skill_Dash", skill);
    // The first reopen moved the state to 1, so it is put back to 7 to make the skill item the
    // only difference.
    shop.SetState(7);
    shop.ReopenStore(0);
    EXPECT_EQ(shop.GetState(), 7);
    EXPECT_TRUE(host.HasEvent("screen skills.refresh"));
}

}  // namespace
