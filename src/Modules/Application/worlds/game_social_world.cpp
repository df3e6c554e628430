/*
 * Connects the social screen to the running game through two objects, one that sends its online
 * requests and one that answers its questions and carries out its changes. A request comes in as
 * an opcode with JSON parameters, goes either to the game-server facade or to the server session's
 * own method, and its answer returns through the screen's callback with the context it was sent
 * with. The save's key-value document is the state shared by the second object and the friend-list
 * functions, and changes to it are written out at once. Installation must come before the screen
 * can reach either object.
 */
#include "worlds/game_social_world.h"

#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "collection_manager.h"
#include "economy.h"
#include "game_trace.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "later_services.h"
#include "loading_screen.h"
#include "movie_pictures.h"
#include "online_facade.h"
#include "online_manager.h"
#include "save_game.h"
#include "server_online_manager.h"
#include "session_utilities.h"
#include "shop_item.h"
#include "sns_server_manager.h"
#include "social_screen.h"
#include "social_world.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "text_manager.h"

namespace {

// Reads a text parameter without failing on bad input: parameters that are no object, a missing
// key and a value of another type all give an empty string. With {"msgid": 7}, Text(params,
// "msgid") is empty, not "7". The const lookup also leaves the parameters as they are, where a
// non-const one would add the missing key.
std::string Text(const Json::Value& params, const char* key) {
    const Json::Value& value = params.isObject() ? params[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

// The number counterpart of Text: a missing key, a text or a number outside the int32_t range
// gives 0, so a caller cannot tell an absent "offset" from a real 0.
int32_t Int(const Json::Value& params, const char* key) {
    const Json::Value& value = params.isObject() ? params[key] : Json::Value::nullSingleton();
    return value.isInt() ? value.asInt() : 0;
}

// A facade's plain answer as the screen's response: its opcode, its own
// parameters, and the screen as the context it checks.
COnlineFacade::Reply AsResponse(int32_t opcode, const Json::Value& params,
                                COnlineRequest::Callback callback) {
    // The parameters are copied and the callback is moved into the closure because the answer may
    // come after the caller's own objects are gone. The context is not captured: it is the one the
    // facade hands back, so the facade call must be given the screen's context.
    return [opcode, params, callback = std::move(callback)](int32_t result,
                                                             const Json::Value& reply,
                                                             void* context) {
        COnlineResponse response;
        response.result = result;
        response.opcode = opcode;
        response.userData = context;
        // The context goes into both fields, matching the session calls in Queue, which pass it
        // twice. A callback can then read either field whichever route the request took.
        response.extra = context;
        response.response = reply;
        response.params = params;
        // An empty std::function throws when called, so a request sent without a callback just
        // drops its answer here.
        if (callback) {
            callback(response);
        }
    };
}

// The screen's calls the game-server facade names go through it.
int32_t QueueOnFacade(COnlineFacade& facade, int32_t opcode, const Json::Value& params,
                      COnlineRequest::Callback callback, void* context) {
    // The opcodes handled here must match the list tested in Queue. One added only here is never
    // reached; one added only there ends in the default and returns -1 without the session being
    // tried.
    switch (opcode) {
        case 52: {
            std::vector<std::pair<std::string, std::string>> items;
            // A missing "item" reads as a null value, which is no object, so the claim then goes
            // out with an empty item list.
            const Json::Value& claim = params["item"];
            if (claim.isObject()) {
                for (const std::string& name : claim.getMemberNames()) {
                    // Members that are not text are left out and the others still go: {"a": "5",
                    // "b": 3} is sent as the single pair ("a", "5").
                    if (claim[name].isString()) {
                        items.emplace_back(name, claim[name].asString());
                    }
                }
            }
            return facade.ClaimMessageItem(Text(params, "msgid"), items,
                                           AsResponse(opcode, params, std::move(callback)),
                                           context);
        }
        case 67:
            return facade.RetrieveMessages(false, AsResponse(opcode, params, std::move(callback)),
                                           context);
        case 81:
            return facade.GetSocialUserInfo(Text(params, "credential"),
                                            AsResponse(opcode, params, std::move(callback)),
                                            context);
        case 94:
            return facade.RetrieveRequests(AsResponse(opcode, params, std::move(callback)),
                                           context);
        default:
            return -1;
    }
}

// The screen's requests on the game's server session, by opcode.
class CGameSocialRequests final : public ISocialRequests {
public:
    // Picks the route for one request. The result is the chosen call's own return value, or -1
    // when nothing was sent because there is no server session or the opcode is unknown. Where the
    // call takes a callback, the answer itself arrives through it later or during the call, so
    // callers should have their state ready before they queue.
    int32_t Queue(int32_t opcode, const Json::Value& params, COnlineRequest::Callback callback,
                  void* context) override {
        // The cast gives null both when there is no online manager and when the current one is of
        // another kind. The check stands before the choice of route, so requests meant for the
        // facade need the server session's manager too.
        auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
        if (online == nullptr) {
            return -1;
        }
        GameTrace("Social.Request(%d)", opcode);
        if (COnlineFacade* facade = COnlineFacade::GetInstance()) {
            // These four opcodes prefer the facade; their cases in the switch below serve only
            // when no facade exists. Moving the callback is possible because this branch returns
            // at once, so the switch never sees the emptied one.
            if (opcode == 52 || opcode == 67 || opcode == 81 || opcode == 94) {
                return QueueOnFacade(*facade, opcode, params, std::move(callback), context);
            }
        }
        switch (opcode) {
            case 15:
                return online->RequestLeaderboardEntry(Text(params, "credential"), callback,
                                                       context, context);
            case 21:
                return online->RequestGiftList(callback, context, context);
            case 22: {
                // Only text ids are collected, in their order and with duplicates kept: ["a", 7,
                // "b"] becomes "a", "b". A missing "id" is a null value, over which the loop runs
                // zero times, and the gift call then gets an empty list.
                std::vector<std::string> ids;
                for (const Json::Value& id : params["id"]) {
                    if (id.isString()) {
                        ids.push_back(id.asString());
                    }
                }
                return online->SendGift(ids, Text(params, "credential"), callback, context,
                                        context);
            }
            case 23:
                return online->AcceptGift(Text(params, "msgid"), callback, context, context);
            case 52: {
                std::vector<std::pair<std::string, std::string>> items;
                const Json::Value& claim = params["item"];
                if (claim.isObject()) {
                    for (const std::string& name : claim.getMemberNames()) {
                        items.emplace_back(name, claim[name].asString());
                    }
                }
                return online->ClaimMessageItem(Text(params, "msgid"), items, callback, context,
                                                context);
            }
            case 64:
                return online->DeleteMessages(Text(params, "msgid"), callback, context, context);
            case 67:
                return online->GetSecuredMessages(false, callback, context, context);
            case 68: {
                // This call takes a prepared request instead of separate arguments, so the
                // callback and both context values have to be set by hand. Leaving one out would
                // make this answer differ from those of the other opcodes.
                COnlineRequest request;
                request.Param("request_id") = Text(params, "request_id");
                request.SetCallback(callback);
                request.userData = context;
                request.SetContext(context);
                return online->AcceptRequest(request);
            }
            case 70:
                return online->DeleteRequest(Text(params, "request_id"), callback, context,
                                             context);
            case 73:
                return online->ImportFriend(Text(params, "from_credential"), Text(params, "secret"),
                                            callback, context, context);
            case 77:
                return online->SnsLogout(ISocialWorld::kFacebook, callback, context, context);
            case 81:
                return online->SnsGetUserDataByCredential(Text(params, "credential"), callback,
                                                          context, context);
            case 84: {
                COnlineRequest request;
                request.SetCallback(callback);
                request.userData = context;
                request.SetContext(context);
                return online->SnsSendGameRequest(request);
            }
            case 90:
                return online->GetSnsFriends(callback, context, context);
            case 91:
                // Both numbers come through Int, so a missing page or page size is sent as 0 and
                // no default is filled in here.
                return online->GetSocialFriendPage(Int(params, "page"), Int(params, "pageSize"),
                                                   callback, context, context);
            case 93:
                return online->GetFriendPage(Int(params, "offset"), Int(params, "limit"), callback,
                                             context, context);
            case 94:
                return online->GetInboxAndRequests(callback, context, context);
            case 96:
                // No result is taken from the log-in call, so the 0 returned here says only that
                // it was made. Whether the player got logged in is for the callback to tell.
                online->LoginSnsManual(ISocialWorld::kFacebook, callback, context, context);
                return 0;
            default:
                return -1;
        }
    }
    void EndSocialLogin() override {
        if (auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance())) {
            online->EndSocialLogin();
        }
    }
    std::string LeaderboardName() override {
        auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
        return online != nullptr ? online->GetCurrentLeaderboardName() : std::string();
    }
};

// Gives the save's key-value section, or null while there is no save manager. The section belongs
// to the save manager, so the callers here fetch it anew for each use and test it rather than keep
// the pointer.
CSaveJsonSection* KeyMap() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &save->JsonSection() : nullptr;
}

// Stands outside the class because the friend-list functions after the namespace use it, while the
// class's own two keys are private to it. Changing the text would make lists already saved under
// it unfindable.
constexpr const char* kGameCenterFriendsKey = "_gcFriends";

// Declares no data members of its own: answers are looked up in the managers at the time of the
// call. Where a manager is missing, a question mostly gets a neutral answer such as 0, false or an
// empty text, and a change is dropped silently.
class CGameSocialWorld final : public ISocialWorld {
public:
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    // The leading :: selects the free function of the same name. Without it the method would call
    // itself without end.
    bool IsInternetReachable() override { return ::IsInternetReachable(); }
    void TrackSection(const char* event, const char* section) override {
        // The std::string makes this a comparison of the text, not of pointers. Any event other
        // than "enter_section" is recorded as leaving the section, so a new kind of event needs
        // its own branch. The event must not be null.
        if (std::string(event) == "enter_section") {
            TrackEnterSection(section);
        } else {
            TrackExitSection(section);
        }
    }
    CGameState* TopState() override { return CStateMachine::GetGlobal().GetCurrentState(); }
    // Makes a new screen at each call and keeps no pointer to it, so the caller has to take it
    // over.
    CMenuBase* MakeLoadingScreen() override { return new CLoadingScreen(0); }
    int32_t Language() override {
        const CTextManager* texts = CTextManager::GetInstance();
        return texts != nullptr ? texts->GetLanguage() : 0;
    }
    int64_t ServerTime() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr ? online->ServerTime() : 0;
    }
    // The log-ins are the social back end's: a network counts as logged in
    // once its player's id is known.
    bool IsSnsLoggedIn(int32_t network) override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr && sns->IsLoggedIn(network) && !sns->GetUid(network).empty();
    }
    std::string SnsUid(int32_t network) override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr ? sns->GetUid(network) : std::string();
    }
    // Builds the credential from the network's player id, and gives an empty text while that id is
    // unknown, so that no credential is made from an empty id. Any network other than kGameCenter
    // gets the Facebook form, so a third network would need its own case here.
    std::string SnsCredential(int32_t network) override {
        const std::string uid = SnsUid(network);
        if (uid.empty()) {
            return {};
        }
        return network == kGameCenter ? CSnsServerManager::GetGameCenterCredential(uid)
                                      : CSnsServerManager::GetFacebookCredential(uid);
    }
    std::string SnsAccessToken(int32_t network) override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr ? sns->GetToken(network) : std::string();
    }
    std::string GameToken() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr ? online->Token() : std::string();
    }
    void BeginSocialLogin() override {}
    void ResetOnline() override {
        if (auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance())) {
            online->Reset();
        }
    }
    void ReturnToLoadingScreen() override {
        // The cast is null when there is no current state or when it is not a menu; nothing is
        // changed then, and the caller is not told.
        if (auto* top = dynamic_cast<CMenuBase*>(TopState())) {
            top->ChangeScreen(new CLoadingScreen(0), true);
        }
    }
    // Another account's save now belongs to the player: the session's next
    // profile check loads that account's copy without asking, and the save
    // reads its sections again.
    void TakeServerCopyAtNextSync() override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            // The mark is set before the sync is asked for, so that it is already in place
            // whenever the sync runs.
            save->SetServerCopyCheck(true);
            save->RequestSync();
        }
    }

    // The friends' import and read times live in the save's key-value
    // document, each written when it changes.
    int64_t LastFacebookImport() override { return SavedSeconds(kFacebookImportKey); }
    void SetLastFacebookImport(int64_t seconds) override {
        SaveSeconds(kFacebookImportKey, seconds);
    }
    int64_t LastGameCenterRead() override { return SavedSeconds(kGameCenterReadKey); }
    void SetLastGameCenterRead(int64_t seconds) override {
        SaveSeconds(kGameCenterReadKey, seconds);
    }

    // Counts by reading the saved list again, so entries that SavedGameCenterFriends skips are not
    // counted, and without a save the count is 0.
    size_t GameCenterFriendCount() override { return SavedGameCenterFriends().size(); }
    // Stores an empty array under the key rather than removing the key; both read back as no
    // friends.
    void ClearGameCenterFriends() override { SaveGameCenterFriends({}); }

    bool FindItemById(int32_t id, Item* item) override {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* data = items != nullptr ? items->FindItemById(id) : nullptr;
        return Fill(data, item);
    }
    bool FindItemByName(const std::string& name, Item* item) override {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* data =
            items != nullptr ? items->FindItem(FixedString128(name.c_str())) : nullptr;
        return Fill(data, item);
    }
    // Tells the caller which document counts the item. serverId is written only when the answer is
    // kGoodsItem; for kInventoryItem and kNoShopItem it keeps its earlier value, so the caller
    // must look at the result before using it. The pointer itself must not be null.
    int32_t FindShopItem(const std::string& key, std::string* serverId) override {
        CIAPManager* store = CIAPManager::GetInstance();
        if (store == nullptr) {
            return kNoShopItem;
        }
        const ShopItem* item = store->FindShopItem(key);
        if (item == nullptr) {
            return kNoShopItem;
        }
        // Coin and goods items (payment kind 1) count in the goods document
        // under their server id; App Store items in the inventory.
        if (item->paymentKind == 1) {
            *serverId = store->GetServerItemId(item->baseName);
            return kGoodsItem;
        }
        return kInventoryItem;
    }
    // Server gifts name a collection entry by its item, mailbox rows by its
    // collection.
    bool IsCollectionEntry(const std::string& key, bool byItemName) override {
        CCollectionManager* collections = CCollectionManager::GetInstance();
        if (collections == nullptr) {
            return false;
        }
        return (byItemName ? collections->FindByName(key) : collections->FindCollection(key)) !=
               nullptr;
    }
    // Returns the document by value, so edits made to the result reach the save only through
    // WriteSaveKeyMap. Without a save it is an empty object, not null, so callers can still look
    // up members by name.
    Json::Value SaveKeyMap() override {
        CSaveJsonSection* keys = KeyMap();
        return keys != nullptr ? keys->ToJson() : Json::Value(Json::objectValue);
    }
    void WriteSaveKeyMap(const Json::Value& document) override {
        if (CSaveJsonSection* keys = KeyMap()) {
            // Loading changes the section in memory and Save then writes it; in the other order
            // the old content would be written.
            keys->LoadFromJson(document);
            keys->Save();
        }
    }
    void GrantInventoryItem(const std::string& key, int32_t amount) override {
        CIAPManager* store = CIAPManager::GetInstance();
        ShopItem* item = store != nullptr ? store->FindShopItem(key) : nullptr;
        // An item can be found only through a store, so this one test covers a missing store as
        // well as an unknown key. Neither case grants anything or reports back.
        if (item != nullptr) {
            store->GrantInventoryItem(*item, amount, nullptr, nullptr);
        }
    }
    void SetStoreGoods(const Json::Value& goods) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetGoods(goods);
            // The goods come from the argument but the inventory is read from the save, not from
            // what SetStoreInventory was given. When both have changed, the save's document must
            // be written first, or the counts are worked out with the old inventory. The lookup
            // works on a returned copy, so a missing "_inventory" reads as null without being
            // added to the save.
            store->RefreshItemCounts(goods, SaveKeyMap()["_inventory"]);
        }
    }
    void SetStoreInventory(const Json::Value& inventory) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetInventory(inventory);
        }
    }
    // The collected counts follow the save's "_go" (none when it is null).
    void UpdateCollectionsFromGoods(const Json::Value& goods) override {
        if (CCollectionManager* collections = CCollectionManager::GetInstance()) {
            collections->SetCountsFromDocument(goods.isObject() ? goods
                                                                : Json::Value(Json::objectValue));
        }
    }
    void SetCoins(int64_t coins) override {
        if (CEconomy* economy = CEconomy::GetInstance()) {
            // The 64-bit amount is limited before it is narrowed, as a plain cast could turn a
            // large balance into a wrong or negative one: -5 becomes 0, 3000000000 becomes
            // 2147483647, and 250 stays 250.
            economy->SetCoins(static_cast<int32_t>(coins < 0           ? 0
                                                   : coins > INT32_MAX ? INT32_MAX
                                                                       : coins));
        }
    }
    void SendPushToUser(const std::string& user, int32_t credentialType,
                        const std::string& payload) override {
        auto* online = dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
        // The push is sent under the session's current account type, with 20 used when there is no
        // server session. The returned status goes only to the trace, so the screen does not learn
        // whether the push was accepted.
        const int32_t sender = online != nullptr ? online->GetCurrentAccountType() : 20;
        const int32_t status = SendGiftPush(sender, user, credentialType, payload);
        GameTrace("Social.Push(%d, %d)", credentialType, status);
    }
    // Set when the player answers the alert of a received gift's push (or
    // the platform says so without one); the screen's resume takes it.
    bool TakeGiftReceivedFlag() override {
        // Reads and clears the marker in one step, so one received gift is reported once; a second
        // call gives false until the marker is set again.
        return std::exchange(LaunchMarkers().receivedGiftPending, false);
    }
    void TrackResource(const char* tag) override { GameTrace("Social.Track(%s)", tag); }
    // The social back end's cache, one of the folders the file system reads.
    std::string AvatarFolder() override { return GetCacheFolder(); }
    bool ReplaceBitmap(CSwfMovie* movie, const std::string& bitmap,
                       const std::string& file) override {
        // A cached avatar not yet downloaded is not an error of the
        // bundle's: the row keeps the default picture until it comes.
        std::error_code error;
        // Only names starting with '/' are checked on disk; an empty or relative name goes
        // straight to the bitmap call, as it need not be a path of its own. A missing
        // "/cache/a.png" returns false here. Passing the error code keeps a failed file query from
        // throwing and makes it count as no regular file.
        if (!file.empty() && file[0] == '/' && !std::filesystem::is_regular_file(file, error)) {
            return false;
        }
        return ReplaceMovieBitmap(movie, bitmap.c_str(), file);
    }

private:
    static constexpr const char* kFacebookImportKey = "_fbImport";
    static constexpr const char* kGameCenterReadKey = "_gcRead";
    // A time never saved, one that is not an integer and a missing save all read as 0, so 0 serves
    // as "not done yet" for both the import and the read time.
    static int64_t SavedSeconds(const char* key) {
        CSaveJsonSection* keys = KeyMap();
        const Json::Value value = keys != nullptr ? keys->GetValue(key) : Json::Value();
        return value.isInt64() ? value.asInt64() : 0;
    }
    static void SaveSeconds(const char* key, int64_t seconds) {
        if (CSaveJsonSection* keys = KeyMap()) {
            keys->SetValue(key, Json::Value(static_cast<Json::Int64>(seconds)));
            keys->Save();
        }
    }
    // Shared end of both item lookups, which pass null for an unknown item or a missing item
    // manager. The caller's item is then left untouched, so its fields mean something only after
    // true.
    static bool Fill(const CItemData* data, Item* item) {
        if (data == nullptr) {
            return false;
        }
        item->id = data->GetId();
        item->name = data->GetName().c_str();
        item->titleId = data->GetTitle().c_str();
        return true;
    }
};

// Both objects live until the program ends, so the pointers given to the screen stay valid, and
// uninstalling only withdraws them without destroying anything.
CGameSocialRequests gRequests;
CGameSocialWorld gWorld;

}  // namespace

// Entries that are not text are skipped, and duplicates are kept. An empty result can mean no
// friends, no list saved yet or no save at all, so it cannot be used to tell these apart.
std::vector<std::string> SavedGameCenterFriends() {
    std::vector<std::string> credentials;
    CSaveJsonSection* keys = KeyMap();
    const Json::Value list = keys != nullptr ? keys->GetValue(kGameCenterFriendsKey) : Json::Value();
    if (list.isArray()) {
        for (const Json::Value& credential : list) {
            if (credential.isString()) {
                credentials.push_back(credential.asString());
            }
        }
    }
    return credentials;
}

// Replaces the whole saved list instead of adding to it: to add one friend, read the list, append
// and pass all of it back. Without a save the list is dropped and the caller gets no sign of it.
void SaveGameCenterFriends(const std::vector<std::string>& credentials) {
    CSaveJsonSection* keys = KeyMap();
    if (keys == nullptr) {
        return;
    }
    Json::Value list(Json::arrayValue);
    for (const std::string& credential : credentials) {
        list.append(credential);
    }
    keys->SetValue(kGameCenterFriendsKey, list);
    keys->Save();
}

int32_t SendGiftPush(int32_t senderAccountType, const std::string& user,
                     int32_t receiverCredentialType, const std::string& payload) {
    // Locking the weak pointer holds the client for the length of the call, even if its owner lets
    // go of it meanwhile. A client that is gone or not yet initialized ends the call with -21
    // before anything is sent.
    const std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    if (!client || !Nimbra::IsInitialized()) {
        return -21;
    }
    // The service takes the length as an int32_t, so a payload longer than 2147483647 bytes is
    // refused here; the cast below would otherwise give a wrong length.
    if (payload.size() > static_cast<size_t>(INT32_MAX)) {
        return -22;
    }
    // The service copies the payload before the call returns. The outcome
    // changes nothing; it is only logged.
    return client->Messages().SendMessageToUser(
        senderAccountType, 1, user, receiverCredentialType, "", 0, nullptr, payload.data(),
        static_cast<int32_t>(payload.size()), true, true,
        [](int32_t, const std::string&, int32_t status, void*) {
            // The lambda captures nothing, so it can run after this function and its arguments are
            // gone.
            kqf::Console::Println("[online] the gift push was answered %d", status);
        },
        nullptr);
}

// Sets both pointers, as the screen needs the requests and the world together. The objects keep no
// record of being installed, so installing again after an uninstall works the same way.
void InstallGameSocial() {
    GS_Social::SetRequests(&gRequests);
    GS_Social::SetWorld(&gWorld);
}

// Gives the same object that installation hands to the screen, whether or not it is installed at
// the moment.
ISocialRequests& GameSocialRequests() {
    return gRequests;
}

ISocialWorld& GameSocialWorld() {
    return gWorld;
}

void UninstallGameSocial() {
    GS_Social::SetRequests(nullptr);
    GS_Social::SetWorld(nullptr);
}
