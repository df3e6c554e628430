#include <algorithm>
#include <string>

#include "economy.h"
#include "economy_hooks.h"
#include "game.h"
#include "game_online_session.h"
#include "game_save_sections.h"
#include "game_trace.h"
#include "iap_manager.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "later_services.h"
#include "loading_screen.h"
#include "main_menu.h"
#include "online_manager.h"
#include "options_menu.h"
#include "player_camera.h"
#include "push_endpoint.h"
#include "save_game.h"
#include "server_online_manager.h"
#include "shop_menu.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "worlds/game_menu_world.h"
#include "worlds/game_shop_world.h"
#include "worlds/game_skill_tree_world.h"

namespace {

constexpr int32_t kOptionsFacebook = 4;
constexpr int32_t kOptionsGameCenter = 5;
// The save's list of codes whose item was granted, and how many it keeps
// (the newest).
constexpr const char* kRedeemedCodesKey = "_redeemed";
constexpr Json::ArrayIndex kRedeemedCodesKept = 50;
// The result a request gets when its answer cannot be read.
constexpr int32_t kUnreadableAnswer = -1;

COptionsSaveSection* OptionsSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<COptionsSaveSection*>(&save->Section(SAVE_OPTIONS))
                           : nullptr;
}

// The options screen's side of the game. The Facebook log-in, log-out and
// code redeeming are the server session's requests; without one they are
// answered as failed at once (the screen shows its time-out message). The
// support pages are traced.
class CGameOptionsWorld final : public IOptionsWorld {
public:
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlaySound(name, nullptr, nullptr, false, false);
        }
    }
    void PlayAtListener(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    void StopGroup(const char* group) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            // A negative fade lets each emitter use its own.
            sound->StopGroup(group, -1.0f);
        }
    }
    float GetGroupVolume(const char* group) override {
        SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
        return sound != nullptr ? sound->GetGroupVolume(group) : 0.0f;
    }
    void SetGroupVolume(const char* group, float volume) override {
        GameTrace("Options.SetGroupVolume(%s, %.2f)", group, static_cast<double>(volume));
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->SetGroupVolume(group, true, volume, 0.0f);
        }
    }
    float GetMasterVolume() override { return GetGroupVolume("master"); }
    void SetMasterVolume(float volume) override { SetGroupVolume("master", volume); }
    void SetVehicleVolume(float volume) override {
        SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
        if (sound != nullptr && sound->Wind() != nullptr) {
            sound->Wind()->SetVolume(volume);
        }
    }
    float GetCameraSensitivity() override {
        const COptionsSaveSection* options = OptionsSection();
        return options != nullptr ? options->cameraSensitivity : 0.5f;
    }
    void SetCameraSensitivity(float value) override {
        GameTrace("Options.SetCameraSensitivity(%.2f)", static_cast<double>(value));
        gamecam::CGameCamera::GetInstance().SetSensitivity(value);
    }
    OptionsControls& Controls() override {
        // A copy of the save's layouts the screen edits; written back by
        // WriteControls. The editor's save sends its controls one by one and
        // then writes them: a copy edited since it was read keeps its edits
        // until then, rather than being read again over them.
        const COptionsSaveSection* options = OptionsSection();
        if (options != nullptr && mControls == mControlsRead) {
            mControls.rightHanded = options->optionB;
            for (size_t i = 0; i < mControls.records.size(); ++i) {
                const COptionsSaveSection::ButtonLayout& l = options->layouts[i];
                mControls.records[i] = {l.currentX, l.currentY, l.initialX, l.initialY,
                                        COptionsSaveSection::kButtonIds[i]};
            }
            mControlsRead = mControls;
        }
        return mControls;
    }
    void WriteControls() override {
        COptionsSaveSection* options = OptionsSection();
        if (options == nullptr) {
            return;
        }
        options->optionB = mControls.rightHanded;
        for (size_t i = 0; i < mControls.records.size(); ++i) {
            options->layouts[i].currentX = mControls.records[i].x;
            options->layouts[i].currentY = mControls.records[i].y;
        }
        options->Save();
        options->runTimeByte = 1;
        mControlsRead = mControls;
        GameTrace("Options.WriteControls");
    }
    void SaveLanguage(int32_t index) override {
        CSaveManager* save = CSaveManager::GetInstance();
        auto* profile = save != nullptr
                            ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                            : nullptr;
        GameTrace("Options.SaveLanguage(%d)", index);
        if (profile != nullptr) {
            profile->languageIndex = index;
            profile->Save();
        }
    }
    void ResetFriendsRefreshTime() override { GameTrace("Options.ResetFriendsRefreshTime"); }
    bool MessagingEnabled() override {
        const CPushEndpointRegistrar* push = CPushEndpointRegistrar::GetInstance();
        return push == nullptr || push->Enabled();
    }
    void SetMessagingEnabled(bool on) override {
        GameTrace("Options.SetMessagingEnabled(%d)", on ? 1 : 0);
        if (CPushEndpointRegistrar* push = CPushEndpointRegistrar::GetInstance()) {
            push->SetEnabled(on);
        }
        kqf::Console::Println("[options] messaging %s", on ? "on" : "off");
    }
    bool IsArenaRunning() override { return GameShopWorld().IsClashMode(); }
    int32_t GetChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->GetChapter() : 0;
    }
    vertix::video::ITexture* FindTexture(const char* name) override {
        return GameShopWorld().FindTexture(name);
    }
    // A redeemed code's points and suit, and the code itself, are one file
    // write: the suit goes into the inventory through the store's grant, as
    // a CRM gift's does, with the points and the save's list of redeemed
    // codes already in the section. Killed before the write the save holds
    // none of them, after it all three; an answer seen again grants nothing.
    bool GrantRedeemed(int32_t points, const std::string& item, const std::string& code) override {
        CIAPManager* store = CIAPManager::GetInstance();
        CSaveManager* save = CSaveManager::GetInstance();
        if (save == nullptr || (store == nullptr && !item.empty())) {
            return false;
        }
        CSaveJsonSection& json = save->JsonSection();
        Json::Value document = json.ToJson();
        if (!document.isObject()) {
            document = Json::Value(Json::objectValue);
        }
        std::string key;
        if (!item.empty()) {
            key = RedeemedSuitKey(*store, item, document["_inventory"]);
            if (key.empty()) {
                kqf::Console::Println("[options] redeemed item \"%s\" is no suit: not granted",
                                      item.c_str());
            }
        }
        if (key.empty() && points <= 0) {
            return false;
        }
        const Json::Value old = document[kRedeemedCodesKey];
        Json::Value codes(Json::arrayValue);
        if (old.isArray()) {
            const Json::ArrayIndex keep = kRedeemedCodesKept - 1;
            const Json::ArrayIndex size = old.size();
            for (Json::ArrayIndex i = 0; i < size && !code.empty(); ++i) {
                if (old[i].isString() && old[i].asString() == code) {
                    kqf::Console::Println("[options] redeemed code granted before: not again");
                    return false;
                }
            }
            for (Json::ArrayIndex i = size > keep ? size - keep : 0; i < size; ++i) {
                if (old[i].isString()) {
                    codes.append(old[i]);
                }
            }
        }
        if (!code.empty()) {
            codes.append(code);
        }
        document[kRedeemedCodesKey] = codes;
        int32_t coins = 0;
        if (points > 0) {
            Json::Value& inventory = document["_inventory"];
            if (!inventory.isObject()) {
                inventory = Json::Value(Json::objectValue);
            }
            const Json::Value& held = inventory["coins"];
            const int64_t before = held.isInt() ? held.asInt() : 0;
            const int64_t after =
                std::min<int64_t>(std::max<int64_t>(before, 0) + points, kWalletCoinCap);
            coins = static_cast<int32_t>(after);
            inventory["coins"] = coins;
            NoteCoinsTrimmed(int64_t{points} - (after - std::max<int64_t>(before, 0)),
                             "a redeemed code");
        }
        // The options screen says what was given: the shop's gift notice
        // (and its purchase result) stays out of it.
        json.LoadFromJson(document);
        if (!key.empty()) {
            // The store's grant writes the file at once.
            store->GrantInventoryKey(key, 1);
            store->RefreshItemCounts(Json::Value(), json.GetValue("_inventory"));
        } else {
            json.Save();
        }
        // The wallet follows the saved total.
        if (points > 0) {
            kqf::Console::Println("[options] redeemed %d points", points);
            if (CEconomy* economy = CEconomy::GetInstance()) {
                economy->SetCoins(coins);
            }
        }
        if (!key.empty()) {
            kqf::Console::Println("[options] redeemed suit %s granted", key.c_str());
        }
        return true;
    }
    // The inventory key a redeemed item's grant writes, when it names a
    // suit: the item may be sold for coins or on the App Store, or not be
    // in the catalogue yet (the store not opened, or refused), or be named
    // by the save's own inventory key of a suit; empty for anything else.
    static std::string RedeemedSuitKey(CIAPManager& store, const std::string& item,
                                       const Json::Value& inventory) {
        std::string name;
        if (const ShopItem* found = store.FindShopItem(item)) {
            name = found->baseName;
        } else {
            name = store.GetInventoryItemName(item);
        }
        std::string key = name.empty() ? std::string() : store.GetInventoryKey(name);
        if (key.empty() && store.IsInventoryKeyKnown(item, inventory)) {
            key = item;
        }
        return key.find("Suit") != std::string::npos ? key : std::string();
    }
    void RequestHardReset() override {
        GameTrace("Options.RequestHardReset");
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->RequestReset(1);
        }
    }
    bool HardResetBusy() override {
        const CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && (save->ResetRequested() || save->ResetInProgress());
    }
    bool HardResetSucceeded() override { return CSaveManager::GetInstance() != nullptr; }
    void AfterHardReset() override {
        GameTrace("Options.AfterHardReset");
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            (void)store;
            GameShopWorld().RequestStoreRefresh();
        }
    }
    void ArmTextRefresh() override { CSwfMovie::ClearTextRefreshDone(); }
    bool IsInternetReachable() override { return ::IsInternetReachable(); }
    void OpenTerms() override { GameTrace("Options.OpenTerms has no page"); }
    void OpenPrivacy() override { GameTrace("Options.OpenPrivacy has no page"); }
    void OpenForum() override { GameTrace("Options.OpenForum has no page"); }
    void OpenCustomerCare() override { GameTrace("Options.OpenCustomerCare has no page"); }
    bool IsGameCenterLoggedIn() override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr && sns->IsLoggedIn(kOptionsGameCenter);
    }
    bool IsFacebookLoggedIn() override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr && sns->IsLoggedIn(kOptionsFacebook);
    }
    std::string FacebookUid() override { return ""; }
    std::string FacebookCredential() override { return ""; }
    bool OnlineReady() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr && online->IsServicesInitialised();
    }
    void SetClientLanguage(const char* iso) override {
        GameTrace("Options.SetClientLanguage(%s)", iso);
    }
    void RefreshCrm() override {
        GameTrace("Options.RefreshCrm");
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->OnResume();
        }
    }
    void QueueFacebookLogin() override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr) {
            Fail(OptionsSocialAnswer::kLogin);
            return;
        }
        if (CServerOnlineManager* session = ServerSession()) {
            GameTrace("Options.FacebookLogin");
            session->LoginSnsManual(kOptionsFacebook, AnswerOf(OptionsSocialAnswer::kLogin),
                                    nullptr, nullptr);
            return;
        }
        online->SendSocialLogIn(kOptionsFacebook, [](int32_t code, const Json::Value& response) {
            OptionsSocialAnswer answer;
            answer.opcode = OptionsSocialAnswer::kLogin;
            answer.result = code;
            answer.response = response;
            COptionsMenu::OnSocialRequestDone(answer);
        });
    }
    // The log-out and the redeem are the server session's requests (77 on
    // the social back end, 76 on the federation's coupons), as the log-in
    // is (96); their answers reach the screen as they came.
    void QueueFacebookLogout() override {
        CServerOnlineManager* online = ServerSession();
        if (online == nullptr) {
            Fail(OptionsSocialAnswer::kLogout);
            return;
        }
        GameTrace("Options.FacebookLogout");
        online->SnsLogout(kOptionsFacebook, AnswerOf(OptionsSocialAnswer::kLogout), nullptr,
                          nullptr);
    }
    void QueueRedeem(const std::string& code) override {
        CServerOnlineManager* online = ServerSession();
        if (online == nullptr) {
            GameTrace("Options.Redeem has no server session (%zu bytes)", code.size());
            Fail(OptionsSocialAnswer::kRedeem);
            return;
        }
        GameTrace("Options.Redeem (%zu bytes)", code.size());
        online->RedeemCoupon(code, AnswerOf(OptionsSocialAnswer::kRedeem, code), nullptr, nullptr);
    }
    void SetSocialRequestInProgress(bool on) override {
        GameTrace("Options.SocialRequestInProgress(%d)", on ? 1 : 0);
    }
    void ClearConnected() override {}
    void LogOutForReload() override {
        GameTrace("Options.LogOutForReload");
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->RequestSync();
        }
    }
    void RestartFromLoadingScreen() override { CGame::RestartFromLoadingScreen(); }
    CMenuBase* MakeMainMenu() override { return new CMainMenu(kStateOptionsMenu); }
    CMenuBase* MakeLoadingScreen() override { return new CLoadingScreen(0); }
    void LeavePlayFor(CMenuBase* loading) override { CGame::LeavePlayFor(loading); }

private:
    static CServerOnlineManager* ServerSession() {
        return dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
    }
    static COnlineRequest::Callback AnswerOf(int32_t opcode, const std::string& code = "") {
        return [opcode, code](const COnlineResponse& reply) {
            // The answers come seldom; the console says what each one was,
            // as the screen takes it (an unreadable redeem answer as failed).
            OptionsSocialAnswer answer = GameOptionsAnswerOf(opcode, reply);
            answer.code = code;
            kqf::Console::Println("[options] %s: result %d",
                                  opcode == OptionsSocialAnswer::kLogin    ? "Facebook log-in (96)"
                                  : opcode == OptionsSocialAnswer::kLogout ? "Facebook log-out (77)"
                                                                           : "redeem (76)",
                                  answer.result);
            COptionsMenu::OnSocialRequestDone(answer);
            SendTestNotification(kOptionsAnswerNotification);
        };
    }
    static void Fail(int32_t opcode) {
        OptionsSocialAnswer answer;
        answer.opcode = opcode;
        answer.result = -1;
        COptionsMenu::OnSocialRequestDone(answer);
    }

    OptionsControls mControls;
    // The copy as last read from the save or written to it.
    OptionsControls mControlsRead;
};

CGameOptionsWorld gOptionsWorld;

}  // namespace

OptionsSocialAnswer GameOptionsAnswerOf(int32_t opcode, const COnlineResponse& reply) {
    OptionsSocialAnswer answer;
    answer.opcode = opcode;
    answer.result = reply.result;
    answer.response = reply.response;
    // A code answered with something that is no JSON object was not
    // redeemed, whatever the status: the player is told it failed rather
    // than shown nothing.
    if (opcode == OptionsSocialAnswer::kRedeem && answer.result == 0 &&
        !answer.response.isObject()) {
        kqf::Console::Println("[options] redeem (76): the answer is no JSON object");
        answer.result = kUnreadableAnswer;
    }
    return answer;
}

void InstallGameOptions() {
    COptionsMenu::SetWorld(&gOptionsWorld);
}

void UninstallGameOptions() {
    COptionsMenu::SetWorld(nullptr);
}
