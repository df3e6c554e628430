// A CRM gift across a crash, through the game's own side: the online
// start-up's gift handling answered by the game's session, the store
// manager granting into the save over the game's store host, the game's
// coin-purchase service and the save manager writing its files. Each start
// of the game is a process of its own on one save folder; a start may be
// ended with SIGKILL at the replace of the key section's file.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "crm/crm_manager.h"
#include "game.h"
#include "game_online_session.h"
#include "game_save_sections.h"
#include "game_shop_host.h"
#include "gift_crm_services.h"
#include "iap_manager.h"
#include "online_bootstrap.h"
#include "options_menu.h"
#include "platform/bundle.h"
#include "save_game.h"
#include "section_packing.h"
#include "shop_host.h"
#include "shop_item.h"
#include "store_products.h"
#include "worlds/game_skill_tree_world.h"

// Named: the test programs build their sources as one unit.
namespace gift_crash {

// The file whose next replace ends the process, before the new file takes
// the old one's place or right after. Set only in the starts a row kills.
struct ReplaceKill {
    bool armed = false;
    bool before = false;
    std::string path;
};
ReplaceKill gKill;

}  // namespace gift_crash

// The save writes each file beside its target and renames it into place:
// the rename is where a crash decides which copy the next start reads.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const gift_crash::ReplaceKill& gKill = gift_crash::gKill;
    const bool hit = gKill.armed && to != nullptr && gKill.path == to;
    if (hit && gKill.before)
        raise(SIGKILL);
    const int result = real(from, to);
    if (hit)
        raise(SIGKILL);
    return result;
}

namespace gift_crash {

namespace fs = std::filesystem;

// The game's store host, with the catalogue's key maps the game reads from
// its archives (this test has no engine file system to read them through).
class CatalogueMaps final : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        out = name == "ServerIndexMap.json"  ? R"({"5": "Booster_Speed"})"
              : name == "IapProfileMap.json"
                  ? R"({"Iap_item": "Nano_Structure", "Suit_Stealth": "Stealth_suit"})"
                                             : "";
        return !out.empty();
    }
    Json::Value GetSaveValue(const std::string& key) override {
        return GameShopHost().GetSaveValue(key);
    }
    void SetSaveValue(const std::string& key, const Json::Value& value) override {
        GameShopHost().SetSaveValue(key, value);
    }
    void SaveSection() override { GameShopHost().SaveSection(); }
    void ResetUploadCooldown(bool keep) override { GameShopHost().ResetUploadCooldown(keep); }
};

// A save manager on the folder that has loaded every section.
std::unique_ptr<CSaveManager> OpenSave(const std::string& folder) {
    auto save = std::make_unique<CSaveManager>(folder);
    InstallGameSections(*save);
    save->SetClock([] { return int64_t{1700000000}; });
    save->SetDecisionTaken(true);
    save->ReloadOwnFiles();
    for (int32_t t : {0, 0, 16})
        save->Update(t);
    return save;
}

Json::Value SavedKeySection(const std::string& folder) {
    return OpenSave(folder)->JsonSection().ToJson();
}

struct Gift {
    const char* item;
    int32_t quantity;
    // Where the save counts it.
    const char* object;
    const char* key;
};

int64_t Counted(const Json::Value& section, const Gift& gift) {
    const Json::Value& count = section[gift.object][gift.key];
    return count.isInt64() ? count.asInt64() : 0;
}

// One start of the game with a campaign that gives `gift` on "launch":
// the game's session answers the start-up, the store has the two products,
// and the CRM manager announces to the start-up's handler. False when the
// start could not be made (its own check: a forked start cannot tell its
// failures from those the test had before it).
bool RunGiftStart(const std::string& folder, const Gift& gift, bool trigger, int kill) {
    // The store library's own files stay in the test's folder.
    platform::SetSandboxRoot(folder);
    std::unique_ptr<CSaveManager> save = OpenSave(folder);
    if (!save->AllLoaded())
        return false;
    CatalogueMaps maps;
    CIAPManager store{maps};
    store.LoadCatalogueFiles();
    store.AddShopItem("Booster_Speed", StoreProduct("Booster_Speed", 1));
    store.AddShopItem("Nano_Structure", StoreProduct("Nano_Structure", 0));
    CGame* game = CGame::Create();
    if (game == nullptr)
        return false;
    CreateOfflineGameSession(*game);
    auto crm = CrmManager::CreateInstance({}, std::make_shared<GiftCrmServices>(folder));
    if (COnlineBootstrap::GetInstance() == nullptr || crm == nullptr)
        return false;
    crm->AddActionHandler(7, &COnlineBootstrap::CrmActionEntry, COnlineBootstrap::GetInstance());
    Json::Value campaign(Json::objectValue);
    campaign["id"] = "welcome_gift";
    campaign["type"] = "give_object";
    campaign["item"] = gift.item;
    campaign["quantity"] = gift.quantity;
    campaign["frequency"] = 1;
    campaign["limit"][0]["max"] = 5;
    campaign["limit"][0]["interval"] = 3600;
    campaign["pointcuts"][0]["name"] = "launch";
    Json::Value config(Json::objectValue);
    config["pointcut_actions"].append(campaign);
    if (crm->Initialize(config) != 0)
        return false;
    if (trigger)
        crm->Trigger("launch", true, Json::Value());
    gKill.path = save->FilePath(SAVE_JSON);
    gKill.before = kill == 2;
    gKill.armed = kill != 0;
    crm->Update();
    crm->Update();
    gKill.armed = false;
    DestroyGameServerSession();
    FreeGameServerSession();
    return true;
}

class GameCrmGift : public ::testing::Test {
protected:
    void SetUp() override {
        const uint8_t identity[16] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
        SetSaveDeviceIdentity(identity);
    }
    void TearDown() override { ClearSaveDeviceIdentity(); }
};

// The game's gift of cash, of goods (a product paid in coins, through the
// coin-purchase service) and of a product the store grants into the
// inventory is one write with the id that proves it: killed before that
// write reaches the file, the next start credits it; killed right after,
// the next start finds the id and credits nothing more. Either way, and in
// the starts after, the save holds the gift once.
TEST_F(GameCrmGift, AGiftIsCreditedOnceAcrossACrashAtItsSave) {
    const Gift gifts[] = {
        {"coins", 100, "_inventory", "coins"},
        {"Booster_Speed", 2, "_go", "5"},
        {"Nano_Structure", 3, "_inventory", "Iap_item"},
    };
    const struct {
        const char* name;
        int kill;  // 0 none, 1 right after the gift's write, 2 before it
    } crashes[] = {
        {"no crash", 0},
        {"killed right after the gift's write", 1},
        {"killed before the gift's write replaced the file", 2},
    };
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/game_crm_giftXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    for (const Gift& gift : gifts) {
        for (const auto& crash : crashes) {
            SCOPED_TRACE(std::string(gift.item) + ", " + crash.name);
            fs::remove_all(root);
            fs::create_directories(root);
            const std::string folder = root.string() + "/";
            const int64_t before = Counted(SavedKeySection(folder), gift);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                _exit(RunGiftStart(folder, gift, true, crash.kill) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (crash.kill != 0) {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            } else {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            EXPECT_EQ(Counted(SavedKeySection(folder), gift),
                      before + (crash.kill == 2 ? 0 : gift.quantity));
            // The next starts: no new pointcut; a gift still in the CRM
            // manager's file is announced again.
            for (int start = 0; start < 2; ++start) {
                const pid_t again = fork();
                ASSERT_GE(again, 0);
                if (again == 0) {
                    _exit(RunGiftStart(folder, gift, false, 0) ? 0 : 1);
                }
                ASSERT_EQ(waitpid(again, &status, 0), again);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                EXPECT_EQ(Counted(SavedKeySection(folder), gift), before + gift.quantity);
            }
        }
    }
    fs::remove_all(root);
}

// One start of the game that takes a redeemed code's answer of 500 points
// and a suit (the catalogue not loaded, as on the options screen before the
// store opens): true when the options world granted it.
bool RunRedeemStart(const std::string& folder, int kill) {
    platform::SetSandboxRoot(folder);
    std::unique_ptr<CSaveManager> save = OpenSave(folder);
    if (!save->AllLoaded())
        _exit(3);
    CatalogueMaps maps;
    CIAPManager store{maps};
    store.LoadCatalogueFiles();
    InstallGameOptions();
    gKill.path = save->FilePath(SAVE_JSON);
    gKill.before = kill == 2;
    gKill.armed = kill != 0;
    const bool granted = COptionsMenu::World()->GrantRedeemed(500, "Suit_Stealth", "VELD2GOLD");
    gKill.armed = false;
    UninstallGameOptions();
    return granted;
}

// A redeemed code's points, its suit and the code are one write: killed
// before it reaches the file, the save holds none of them; killed right
// after, all three. The same answer taken again at the next start grants
// nothing more once the code is kept; a name that is no suit is never
// granted, the save's own inventory key of a suit is.
TEST_F(GameCrmGift, ARedeemedSuitIsGrantedOnceWithItsCodeAcrossACrash) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/game_redeemXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const Gift suit{"Suit_Stealth", 1, "_inventory", "Suit_Stealth"};
    const Gift points{"coins", 500, "_inventory", "coins"};
    const auto start = [](const std::string& folder, int kill) {
        const pid_t child = fork();
        if (child == 0)
            _exit(RunRedeemStart(folder, kill) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    for (int kill : {0, 1, 2}) {
        SCOPED_TRACE(kill);
        fs::remove_all(root);
        fs::create_directories(root);
        const std::string folder = root.string() + "/";
        const int status = start(folder, kill);
        if (kill != 0) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        Json::Value section = SavedKeySection(folder);
        const int64_t held = kill == 2 ? 0 : 1;
        // A new save holds 700 coins.
        EXPECT_EQ(Counted(section, points), 700 + 500 * held);
        EXPECT_EQ(Counted(section, suit), held);
        EXPECT_EQ(section["_redeemed"].size(), static_cast<Json::ArrayIndex>(held));
        // The answer again: granted only when the first never reached the
        // file.
        const int again = start(folder, 0);
        ASSERT_TRUE(WIFEXITED(again)) << again;
        EXPECT_EQ(WEXITSTATUS(again), kill == 2 ? 0 : 1);
        section = SavedKeySection(folder);
        EXPECT_EQ(Counted(section, suit), 1);
        EXPECT_EQ(Counted(section, points), 1200) << "the points once, with the suit";
        EXPECT_EQ(section["_redeemed"].size(), 1u);
        EXPECT_EQ(section["_redeemed"][0].asString(), "VELD2GOLD");
    }
    // A name the profile map knows that is no suit, and one it does not, are
    // never granted; the save's own keys of the two suits outside the
    // catalogue are.
    fs::remove_all(root);
    fs::create_directories(root);
    const struct {
        const char* item;
        bool granted;
    } names[] = {
        {"Iap_item", false}, {"Suit_Nobody", false}, {"Suit_Fea", true}, {"Suit_End", true}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.item);
        platform::SetSandboxRoot(root.string() + "/");
        std::unique_ptr<CSaveManager> save = OpenSave(root.string() + "/");
        const int32_t before = save->JsonSection().ToJson()["_inventory"][name.item].asInt();
        CatalogueMaps maps;
        CIAPManager store{maps};
        store.LoadCatalogueFiles();
        InstallGameOptions();
        const std::string code = std::string("CODE_") + name.item;
        EXPECT_EQ(COptionsMenu::World()->GrantRedeemed(0, name.item, code), name.granted);
        UninstallGameOptions();
        const Json::Value section = SavedKeySection(root.string() + "/");
        EXPECT_EQ(section["_inventory"][name.item].asInt(), name.granted ? 1 : before);
        bool kept = false;
        for (const Json::Value& redeemed : section["_redeemed"])
            kept = kept || redeemed.asString() == code;
        EXPECT_EQ(kept, name.granted);
    }
    fs::remove_all(root);
}

}  // namespace gift_crash
