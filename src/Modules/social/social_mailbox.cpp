// The social screen's mailbox, friend requests, gift box and server gifts,
// and the crediting of a gift to the save.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "online_json.h"
#include "shown_name.h"
#include "social_internal.h"
#include "social_screen.h"
#include "social_world.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "ui/player/player.h"

namespace {

// Mail bodies come from other players: their JSON is bounded.
constexpr size_t kMaxBodyBytes = 64 * 1024;

// Like FriendText but with a choice of section. The id stands in for a missing text, so the result
// can go into a std::string or a format check without a null test.
const char* MailText(const char* section, const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
    return text != nullptr ? text : id;
}

// The coins' word for a count: one coin is named in the singular.
const char* CoinsText(int64_t count) {
    return MailText("SHOP", count == 1 ? "Shop_IAP_Coin" : "Shop_IAP_Coins");
}

// Reads a field as text whether it was sent as a string, a number or a boolean: 42 and "42" both
// give "42", so message ids compare equal in either form. A missing field, null, an array or an
// object gives an empty string.
std::string Member(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry.isObject() ? entry[key] : Json::Value::nullSingleton();
    if (value.isString()) {
        return value.asString();
    }
    if (value.isIntegral() || value.isDouble() || value.isBool()) {
        return value.asString();
    }
    return {};
}

// Reads leading digits and saturates: "12abc" gives 12, an empty text 0, "3000000000" gives
// 2147483647.
int32_t ToInt(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Accepts a number that fits in an int or a string with digits. Everything else gives 0, so a
// missing field cannot be told from one that holds 0.
int32_t IntMember(const Json::Value& entry, const char* key) {
    const Json::Value& value = entry.isObject() ? entry[key] : Json::Value::nullSingleton();
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isString()) {
        return ToInt(value.asString());
    }
    return 0;
}

// The length is tested before the parser sees the text. A body that is too long leaves out as
// null, which the callers recognise by their isObject tests even when they ignore the returned
// value.
bool ParseBody(const std::string& text, Json::Value& out) {
    if (text.size() > kMaxBodyBytes) {
        out = Json::Value();
        return false;
    }
    return ParseOnlineJson(text, out, false);
}

// The localised format with its one text placeholder filled; a translation
// with other conversions shows its id.
std::string FillTips(const char* id, const std::string& value) {
    // The format is a translation, so its conversions are checked before it reaches snprintf: one
    // that expects other arguments than a single string would read arguments that were not passed.
    const char* format = MailText("UI", id);
    if (!IsSafeTextFormat(format, "s")) {
        return id;
    }
    // The first pass only measures. A result of 20 characters needs a buffer of 21 for the closing
    // zero, and the resize at the end takes that extra character off again.
    const int length = std::snprintf(nullptr, 0, format, value.c_str());
    if (length < 0) {
        return id;
    }
    std::string out(static_cast<size_t>(length) + 1, '\0');
    FormatLocalisedText(out.data(), out.size(), format, "s", value.c_str());
    out.resize(static_cast<size_t>(length));
    return out;
}

// A missing member, or one that is no 64-bit integer, counts as 0, so adding to a key the save
// does not have yet starts from nothing.
int64_t IntOf(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return 0;
    }
    const Json::Value& value = object[key];
    return value.isInt64() ? value.asInt64() : 0;
}

// Creates the section when it is missing and replaces it when it is not an object, since indexing
// another type by name is an error in JsonCpp.
void AddTo(Json::Value& save, const char* section, const std::string& key, int32_t amount) {
    if (!save[section].isObject()) {
        save[section] = Json::Value(Json::objectValue);
    }
    Json::Value& holder = save[section];
    // The sum is made in 64 bits: 2147483647 held and 1 added give 2147483648 instead of
    // overflowing.
    const int64_t sum = IntOf(holder, key.c_str()) + amount;
    holder[key] = Json::Value(static_cast<Json::Int64>(sum));
}

// The ids of the gift messages credited last, in the save's key map beside
// the credit itself (one write): a server that accepts a message again, or
// lists it again once it was credited, gets no second credit, also after a
// restart.
constexpr const char* kCreditedMessages = "_gmc";
// Bounds the list in the save. Once it is full, each new id pushes out the oldest one, and a
// message that old is no longer recognised.
constexpr Json::ArrayIndex kCreditedMessagesKept = 100;

bool AlreadyCredited(const Json::Value& save, const std::string& id) {
    const Json::Value& list =
        save.isObject() ? save[kCreditedMessages] : Json::Value::nullSingleton();
    // A message without an id can never be recognised, so it always counts as not yet credited.
    // RecordCredited skips an empty id for the same reason.
    if (id.empty() || !list.isArray()) {
        return false;
    }
    return std::any_of(list.begin(), list.end(), [&id](const Json::Value& held) {
        return held.isString() && held.asString() == id;
    });
}

// Changes only the copy of the save passed in; the caller has to write it. The new list is built
// apart from the old one and replaces it at the end, because old refers into the save itself.
void RecordCredited(Json::Value& save, const std::string& id) {
    if (id.empty() || !save.isObject()) {
        return;
    }
    const Json::Value& old = save[kCreditedMessages];
    Json::Value list(Json::arrayValue);
    if (old.isArray()) {
        // Keeps at most 99 old ids so that the appended one makes 100. With 100 held the loop
        // starts at index 1 and drops the oldest; with 40 it starts at 0 and keeps them all.
        const Json::ArrayIndex keep = kCreditedMessagesKept - 1;
        for (Json::ArrayIndex i = old.size() > keep ? old.size() - keep : 0; i < old.size(); ++i) {
            list.append(old[i]);
        }
    }
    list.append(id);
    save[kCreditedMessages] = list;
}

// The fields every kind of message row reads alike.
MailRecord MessageFields(const Json::Value& entry) {
    MailRecord row;
    row.messageId = Member(entry, "MessageId");
    row.senderId = Member(entry, "MessageSenderId");
    row.sendTime = Member(entry, "MessageSendTime");
    row.type = IntMember(entry, "MessageType");
    row.sendTo = Member(entry, "MessageSendTo");
    return row;
}

// The credential type the messaging service addresses a user by.
int32_t CredentialTypeOf(const std::string& credential) {
    // The part before the colon decides, as in "facebook:123". Anything other than the two
    // networks, including a credential without a type, gets 20.
    const std::string type = credential.substr(0, credential.find(':'));
    if (type == "facebook") {
        return 0;
    }
    if (type == "gamecenter") {
        return 14;
    }
    return 20;
}

}  // namespace

std::string GS_Social::GiftPushPayload() {
    return R"({"aps":{"alert":{"body":"Gift message!"}},"type":"gift"})";
}

// Turns one answer into rows, gifts first and friend requests after them. It leaves the mailbox
// unchanged; OnMailboxResponse inserts the result.
std::vector<MailRecord> GS_Social::ParseMailbox(const Json::Value& response) const {
    std::vector<MailRecord> rows;
    if (!response.isObject()) {
        return rows;
    }
    // Tells whether the mailbox already has a row with this message id. The server may list a
    // message again on each fetch, and without this test it would get a second row.
    const auto held = [this](const std::string& id) {
        return std::any_of(mailbox.begin(), mailbox.end(),
                           [&id](const MailRecord& row) { return row.messageId == id; });
    };
    ISocialWorld& world = social_detail::World();
    // The save is read once here and used for all the gift messages of the answer.
    const Json::Value credited = world.SaveKeyMap();
    const Json::Value& gifts = response["MessageList"];
    if (gifts.isObject() || gifts.isArray()) {
        for (const Json::Value& entry : gifts) {
            const std::string sender = Member(entry, "MessageSenderName");
            // A gift message is skipped if it names no sender, already has a row, or was credited
            // before. The last test matters after a restart, when the mailbox is empty but the
            // save still knows the id.
            if (sender.empty() || held(Member(entry, "MessageId")) ||
                AlreadyCredited(credited, Member(entry, "MessageId"))) {
                continue;
            }
            Json::Value body;
            // The body is JSON carried inside a string. If it is too long, does not parse, is no
            // object or has no "gifts", the message gets no row.
            if (!ParseBody(Member(entry, "MessageBody"), body) || !body.isObject() ||
                !body.isMember("gifts")) {
                continue;
            }
            MailRecord row = MessageFields(entry);
            row.title = MailText("UI", "UI_MailBox_Gift");
            std::string text;
            const Json::Value& list = body["gifts"];
            if (list.isArray()) {
                for (const Json::Value& gift : list) {
                    const std::string id = gift.isString() ? gift.asString() : "";
                    // "81" stands for one coin and is handled before the item lookup; ClaimGift
                    // sends the same id for coins. Other ids are looked up as items, and an
                    // unknown one adds nothing to the text.
                    if (id == "81") {
                        text += std::string(" 1 ") + CoinsText(1) + " ";
                        row.giftKey = "Cash";
                        row.giftCount = 1;
                        continue;
                    }
                    ISocialWorld::Item item;
                    if (!id.empty() && world.FindItemById(ToInt(id), &item)) {
                        text += " 1 " + std::string(MailText("SHOP", item.titleId.c_str())) + " ";
                        row.giftKey = item.name;
                        row.giftCount = 1;
                    }
                }
            }
            // The text gathered from the gifts fills the placeholder of the localised sentence, so
            // it has to be complete before this line.
            row.body = FillTips("UI_MailBox_Gift_Tips", text);
            row.senderName = social_detail::ShownName(sender);
            rows.push_back(std::move(row));
        }
    }
    const Json::Value& requests = response["FriendRequestList"];
    if (requests.isObject() || requests.isArray()) {
        for (const Json::Value& entry : requests) {
            const std::string name = Member(entry, "Username");
            // Friend requests are not compared with the credited ids, because accepting one
            // credits nothing to the save.
            if (name.empty() || held(Member(entry, "MessageId"))) {
                continue;
            }
            MailRecord row = MessageFields(entry);
            row.senderName = social_detail::ShownName(name);
            row.title = MailText("UI", "UI_MailBox_Friend");
            row.body = MailText("UI", "UI_MailBox_Friend_Tips");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Fetches the same list as OpenMailbox but with its own callback and counted in
// pendingServiceRequests, whereas OpenMailbox goes through QueueCommon.
void GS_Social::QueueMailboxFetch() {
    ++pendingServiceRequests;
    ISocialRequests* requests = social_detail::Requests();
    GS_Social* self = this;
    // Having no request object is turned into -1, so it takes the same path as a refused request
    // and the count raised above is given back.
    const int32_t queued = requests != nullptr ? requests->Queue(
                                                     94, Json::Value(Json::objectValue),
                                                     [self](const COnlineResponse& response) {
                                                         if (social_detail::IsLive(self)) {
                                                             self->OnMailboxResponse(response);
                                                         }
                                                     },
                                                     this)
                                               : -1;
    if (queued != 0 && pendingServiceRequests > 0) {
        --pendingServiceRequests;
    }
}

// Accepts the answer only while this screen is on top and the request was its own. The fetched
// rows are put into the mailbox but not drawn here; ShowMailbox does that.
void GS_Social::OnMailboxResponse(const COnlineResponse& response) {
    if (social_detail::World().TopState() != this || response.extra != this) {
        // Dropped: the count still falls, or no later list could show.
        if (response.extra == this && pendingServiceRequests > 0) {
            --pendingServiceRequests;
        }
        return;
    }
    // Set while the mailbox is being changed. Each way out below has to clear it again, or the
    // close buttons would stay ignored.
    listsBusy = true;
    const int32_t before = pendingServiceRequests--;
    if (before <= 0) {
        pendingServiceRequests = 0;
        // A stale answer must not keep the close buttons ignored.
        listsBusy = false;
        return;
    }
    if (response.result != 0) {
        listsBusy = false;
        return;
    }
    // The rows are parsed before anything is inserted, since ParseMailbox compares with the rows
    // already held. The new ones then go in front of the older ones and keep their own order.
    std::vector<MailRecord> rows = ParseMailbox(response.response);
    mailbox.insert(mailbox.begin(), std::make_move_iterator(rows.begin()),
                   std::make_move_iterator(rows.end()));
    listsBusy = false;
}

// An empty mailbox is asked for from the server instead of being shown; one with rows is shown at
// once without a new request.
void GS_Social::OpenMailbox() {
    if (mailbox.empty()) {
        QueueCommon(94, Json::Value(Json::objectValue));
        return;
    }
    ShowMailbox();
}

// Pushes every row and then shows the box. The movie adds to what it holds, so a box that is
// already filled must be reset first, as OnMailActionAnswer does.
void GS_Social::ShowMailbox() {
    for (const MailRecord& row : mailbox) {
        // Keeps the first ten characters of the time; a shorter text stays whole.
        const std::string time = row.sendTime.substr(0, 10);
        Call("QJ_PushMail",
             {swf::ASValue::string(row.messageId.c_str()),
              swf::ASValue::string(row.senderId.c_str()),
              swf::ASValue::string(row.senderName.c_str()), swf::ASValue::string(row.title.c_str()),
              swf::ASValue::string(time.c_str()), swf::ASValue::string(row.body.c_str()),
              swf::ASValue::number(row.type), swf::ASValue::string(row.giftKey.c_str()),
              swf::ASValue::number(row.giftCount)});
    }
    Call("QJ_ShowMailBox");
    // The tip for an empty mailbox comes after the box is shown. This happens when the last row
    // has just been dealt with.
    if (mailbox.empty()) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* tip = texts != nullptr ? texts->GetStringByIndex(kMailTipText) : nullptr;
        Call("QJ_ShowMailBoxTip", {swf::ASValue::string(tip != nullptr ? tip : "")});
    }
}

// The icon is hidden for an empty mailbox, so the count is written only when there is at least one
// row.
void GS_Social::UpdateMailBadge() {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle icon = movie->FindCharacter("LeaderBoard.btnMail.Icon_1");
    if (!icon.isValid()) {
        return;
    }
    if (mailbox.empty()) {
        icon.setVisible(false);
        return;
    }
    icon.setVisible(true);
    swf::CharacterHandle count = movie->FindCharacter("LeaderBoard.btnMail.Icon_1.AUTOSIZE_txt");
    if (count.isValid()) {
        count.setText(std::to_string(mailbox.size()).c_str());
    }
}

// Type 1 is a friend request and type 0 a gift; each has its own opcodes for accept and refuse and
// its own name for the id. OnMailActionAnswer relies on these names to find the row again. Other
// types send nothing.
void GS_Social::MailAction(const std::string& id, int32_t type, bool accept) {
    Json::Value params(Json::objectValue);
    if (type == 1) {
        params["request_id"] = id;
        QueueCommon(accept ? 68 : 70, params);
    } else if (type == 0) {
        params["msgid"] = id;
        QueueCommon(accept ? 23 : 64, params);
    }
}

void GS_Social::RemoveMailRows(const std::string& id) {
    mailbox.erase(std::remove_if(mailbox.begin(), mailbox.end(),
                                 [&id](const MailRecord& row) { return row.messageId == id; }),
                  mailbox.end());
}

// Finds the row by the id that was sent with the request, because the gift's key and count are
// held in the row. It must therefore run before RemoveMailRows.
void GS_Social::CreditMailRow(const COnlineResponse& response) {
    const std::string id = Member(response.params, "msgid");
    for (const MailRecord& row : mailbox) {
        if (row.messageId == id) {
            Json::Value save = social_detail::World().SaveKeyMap();
            // A message that was credited before is left uncredited and merely tracked. The caller
            // still removes its row, so it does not stay in the mailbox.
            if (AlreadyCredited(save, id)) {
                social_detail::World().TrackResource("GS_Social::GiftAlreadyCredited");
                break;
            }
            // Recorded first: every write the credit makes carries it.
            RecordCredited(save, id);
            AddGiftToSave(save, row.giftKey, row.giftCount, false);
            CommitGiftSave(save);
            break;
        }
    }
}

// Handles the answers to all four mail actions. Just opcode 23, an accepted gift, moves the
// trophies and credits the save; the other three only remove the row.
void GS_Social::OnMailActionAnswer(const COnlineResponse& response) {
    if (response.opcode == 23) {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(23, 1, true);
            trophies->AddProgress(59, 1, true);
        }
        Call("QJ_HideMessage");
        CreditMailRow(response);
    } else {
        Call("QJ_HideMessage");
    }
    // Reads the id under the name MailAction stored it by: "request_id" for the friend request
    // opcodes 68 and 70, "msgid" for the gift opcodes.
    RemoveMailRows(Member(response.params,
                          response.opcode == 68 || response.opcode == 70 ? "request_id" : "msgid"));
    // The movie's rows are cleared before the remaining ones are pushed, or they would be listed
    // twice.
    Call("QJ_ResetMailBox");
    ShowMailbox();
}

// Adds one gift to a copy of the save. Except for inventory items nothing is stored here, so the
// caller can add several gifts and must then call CommitGiftSave once. A key that is neither
// coins, a shop item nor a collection entry changes nothing.
void GS_Social::AddGiftToSave(Json::Value& save, const std::string& key, int32_t amount,
                              bool serverGift) {
    if (!save.isObject()) {
        save = Json::Value(Json::objectValue);
    }
    ISocialWorld& world = social_detail::World();
    // Coins have a different key in each source: "Tarrow_Points" in server gifts, "Cash" in rows
    // from the mailbox. With 20 coins held, a gift of 5 makes "coins" 25.
    if (key == (serverGift ? "Tarrow_Points" : "Cash")) {
        AddTo(save, "_inventory", "coins", amount);
        return;
    }
    std::string serverId;
    const int32_t kind = world.FindShopItem(key, &serverId);
    if (kind == ISocialWorld::kGoodsItem) {
        AddTo(save, "_go", serverId, amount);
        return;
    }
    if (kind == ISocialWorld::kInventoryItem) {
        // The store writes the save itself: the credits already made to the
        // copy go first, or reading the copy again would drop them.
        world.WriteSaveKeyMap(save);
        world.GrantInventoryItem(key, amount);
        // The copy is read again after the grant so that later gifts and the final write build on
        // what the store saved. Keeping the old copy would overwrite the granted item.
        save = world.SaveKeyMap();
        return;
    }
    ISocialWorld::Item item;
    // Both tests must pass: the key has to be a collection entry for this kind of gift, and it
    // needs a known item, whose id becomes the key under "_go".
    if (world.IsCollectionEntry(key, serverGift) && world.FindItemByName(key, &item)) {
        AddTo(save, "_go", std::to_string(item.id), amount);
    }
}

// Writes the save first and then passes the same goods, inventory and coins to the store and the
// collections, so that what the game holds in memory matches what was written.
void GS_Social::CommitGiftSave(const Json::Value& save) {
    ISocialWorld& world = social_detail::World();
    world.WriteSaveKeyMap(save);
    const Json::Value& goods = save.isObject() ? save["_go"] : Json::Value::nullSingleton();
    // A save without this section leaves the store's own goods as they are; the inventory below is
    // treated in the same way.
    if (!goods.isNull()) {
        world.SetStoreGoods(goods);
    }
    const Json::Value& inventory =
        save.isObject() ? save["_inventory"] : Json::Value::nullSingleton();
    if (!inventory.isNull()) {
        world.SetStoreInventory(inventory);
    }
    world.UpdateCollectionsFromGoods(goods);
    world.SetCoins(IntOf(inventory, "coins"));
}

// Reads two things from one answer: the gifts the player can send, and the users who have already
// been given one.
void GS_Social::OnGiftList(const COnlineResponse& response) {
    giftItems.clear();
    const Json::Value& list =
        response.response.isObject() ? response.response["GiftList"] : Json::Value::nullSingleton();
    if (list.isObject()) {
        const Json::Value& ids = list["_gil"];
        if (ids.isObject()) {
            for (const std::string& id : ids.getMemberNames()) {
                const Json::Value& count = ids[id];
                // An item whose count is missing, not an int, zero or negative cannot be sent and
                // gets no entry.
                if (!count.isInt() || count.asInt() <= 0) {
                    continue;
                }
                ISocialWorld::Item item;
                if (social_detail::World().FindItemById(ToInt(id), &item)) {
                    giftItems.push_back(
                        {id, item.name, MailText("SHOP", item.titleId.c_str()), count.asInt()});
                }
            }
        }
        // These credentials are what PushFriendRow compares with. A friend found here gets a row
        // that offers no gift.
        const Json::Value& users = list["_giu"];
        if (users.isObject() || users.isArray()) {
            for (const Json::Value& user : users) {
                if (user.isString()) {
                    giftedUsers.push_back(user.asString());
                }
            }
        }
    }
    // Redraws only if this was the last open request. If friend pages are still on their way, the
    // last of them draws the list, by then with giftedUsers filled.
    if (pendingRequests == 0) {
        RefreshFriendRows();
    }
}

// ShowFriendList pushes all rows again, so those in the movie are removed first. If none have been
// shown there is nothing to reset.
void GS_Social::RefreshFriendRows() {
    if (friendRowsShown) {
        Call("QJ_ResetFriendList");
    }
    ShowFriendList();
}

// row is the name of the tapped clip in the friend list. The receiver's credential is not passed
// in but read from the clip's "userId".
void GS_Social::OpenGiftBox(const char* row) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(
        ("LeaderBoard.LeaderBoard_ItemBar.ItemBar." + std::string(row)).c_str());
    if (!clip.isValid()) {
        return;
    }
    // With nothing to send the player gets a message in place of the box. The return stands
    // outside the popup test, so an empty gift box is not opened even without a popup manager.
    if (giftItems.empty()) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowConfirmBox(MailText("UI", "UI_GiftBoxEmpty"),
                                   CSystemPopupManager::ButtonsOk, nullptr, nullptr);
        }
        return;
    }
    const swf::ASValue user = clip.getMember(swf::SwfString("userId"));
    ShowGiftBox(user.toString().c_str());
}

void GS_Social::ShowGiftBox(const std::string& credential) {
    for (const GiftItem& item : giftItems) {
        Call("QJ_PushGift", {swf::ASValue::string(item.name.c_str()),
                             swf::ASValue::string(item.title.c_str()), swf::ASValue::string("")});
    }
    Call("QJ_ShowGiftBox", {swf::ASValue::string(credential.c_str())});
}

void GS_Social::ShowConfirmText(const char* text) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle box = movie->FindCharacter("ConfirmBox_1");
    if (box.isValid()) {
        box.setVisible(true);
    }
    swf::CharacterHandle field = movie->FindCharacter("ConfirmBox_1.bar._txt");
    if (field.isValid()) {
        field.setText(text);
    }
}

void GS_Social::SendSelectedGift() {
    // One send at a time: a tap repeated while the first is out would send
    // the same gift twice.
    if (!giftReceiver.empty()) {
        return;
    }
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    if (movie->GetPlayer() == nullptr) {
        return;
    }
    swf::CharacterHandle root = movie->GetPlayer()->getRootHandle();
    if (!root.isValid()) {
        return;
    }
    // The player's choice lives in a script object of the movie, not in this class, so the gift
    // and the receiver are read from there at the moment of sending.
    const swf::ASValue manager = root.getMember(swf::SwfString("global_giftManager"));
    swf::ASObject* object = manager.getObject();
    if (object == nullptr || manager.boundThis() != nullptr) {
        return;
    }
    swf::ASValue gift;
    swf::ASValue receiver;
    object->getMemberByName(swf::SwfString("selectGift"), gift);
    object->getMemberByName(swf::SwfString("receiverId"), receiver);
    // A member that was never set stays undefined. It is turned into an empty string here, since
    // its text form would otherwise be taken for a selection.
    const std::string selected = gift.isUndefined() ? "" : gift.toString().c_str();
    const std::string to = receiver.isUndefined() ? "" : receiver.toString().c_str();
    if (selected.empty()) {
        ShowConfirmText("Click to select one gift");
        return;
    }
    ISocialWorld::Item item;
    if (!social_detail::World().FindItemByName(selected, &item)) {
        return;
    }
    Json::Value params(Json::objectValue);
    // The id goes out as a list with a single string. RecordGiftSent reads the same list back from
    // the request to find the entry in giftItems.
    params["id"] = Json::Value(Json::arrayValue);
    params["id"].append(std::to_string(item.id));
    params["credential"] = to;
    // The receiver is remembered only if the request was accepted. It also serves as the mark that
    // a send is under way, so setting it after a refusal would block further attempts.
    if (QueueCommon(22, params)) {
        giftReceiver = to;
    }
}

// The bookkeeping comes first because the redraw below reads it: by the time the rows are pushed
// again, the receiver is in giftedUsers and their row offers no gift.
void GS_Social::OnGiftSent(const COnlineResponse& response) {
    RecordGiftSent(response);
    Call("QJ_HideGiftBox");
    Call("QJ_ResetGiftList");
    Call("QJ_ResetFriendList");
    // The reset above emptied the movie's list. ShowFriendList sets the mark again if there are
    // rows to show.
    friendRowsShown = false;
    ShowFriendList();
}

// The server has sent the gift whether or not the screen is on top: its
// lists, the receiver's push and the trophies follow at once, the movie
// when the screen is shown again.
void GS_Social::RecordGiftSent(const COnlineResponse& response) {
    if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
        trophies->AddProgress(58, 1, true);
        trophies->AddProgress(22, 1, true);
    }
    const Json::Value& ids =
        response.params.isObject() ? response.params["id"] : Json::Value::nullSingleton();
    if (ids.isArray()) {
        for (const Json::Value& id : ids) {
            const std::string text = id.isString() ? id.asString() : "";
            giftItems.erase(std::remove_if(giftItems.begin(), giftItems.end(),
                                           [&text](const GiftItem& g) { return g.itemId == text; }),
                            giftItems.end());
        }
    }
    giftedUsers.push_back(Member(response.params, "credential"));
    const size_t colon = giftReceiver.find(':');
    // "facebook:123" gives the user "123", while the type is taken from the full credential and
    // becomes 0. A receiver without a colon is used whole.
    const std::string user =
        colon == std::string::npos ? giftReceiver : giftReceiver.substr(colon + 1);
    // The push goes to the account the receiver is known by on the server.
    social_detail::World().SendPushToUser(user, CredentialTypeOf(giftReceiver), GiftPushPayload());
    // Cleared last, since the push above still needs it. Until then SendSelectedGift refuses
    // another send.
    giftReceiver.clear();
}

// Collects the server's gift messages in giftMessages without showing them; PresentNextGift takes
// them from there one by one. The counting and the listsBusy mark work as in OnMailboxResponse.
void GS_Social::OnGiftMessagesResponse(const COnlineResponse& response) {
    if (social_detail::World().TopState() != this || response.extra != this) {
        if (response.extra == this && pendingServiceRequests > 0) {
            --pendingServiceRequests;
        }
        return;
    }
    listsBusy = true;
    const int32_t before = pendingServiceRequests--;
    if (before <= 0) {
        pendingServiceRequests = 0;
        listsBusy = false;
        return;
    }
    const Json::Value& list = response.response.isObject() ? response.response["MessageList"]
                                                           : Json::Value::nullSingleton();
    if (response.result != 0 || !(list.isObject() || list.isArray())) {
        listsBusy = false;
        return;
    }
    // The save is read once for the whole list, to leave out messages credited earlier, also in a
    // former run of the game.
    const Json::Value credited = social_detail::World().SaveKeyMap();
    for (const Json::Value& entry : list) {
        MailRecord message = MessageFields(entry);
        message.title = Member(entry, "MessageTitle");
        message.body = Member(entry, "MessageBody");
        // Types 2 and 3 are the ones presented in the reward box. Types 0 and 1 are handled
        // through the mailbox by MailAction.
        if ((message.type != 2 && message.type != 3) ||
            AlreadyCredited(credited, message.messageId)) {
            continue;
        }
        // A message delivered twice is presented, and credited, once.
        const bool queued = std::any_of(
            giftMessages.begin(), giftMessages.end(),
            [&message](const MailRecord& m) { return m.messageId == message.messageId; });
        if (!queued) {
            giftMessages.push_back(std::move(message));
        }
    }
    listsBusy = false;
}

// Presents the oldest waiting message, one at a time. It holds back while a box is open or a
// request is unanswered, so a claim that is still out cannot be offered a second time.
void GS_Social::PresentNextGift() {
    if (giftPresenting || giftMessages.empty() || pendingRequests > 0 ||
        pendingServiceRequests > 0) {
        return;
    }
    Json::Value body;
    ParseBody(giftMessages.front().body, body);
    std::string text;
    std::string lastName;
    std::string lastValue;
    const Json::Value& gifts = body.isObject() ? body["gifts"] : Json::Value::nullSingleton();
    if (gifts.isArray()) {
        for (const Json::Value& gift : gifts) {
            lastName = Member(gift, "name");
            lastValue = Member(gift, "value");
            if (ToInt(lastValue) < 0) {
                break;
            }
            if (lastName == "Tarrow_Points") {
                text += " " + lastValue + " " + CoinsText(ToInt(lastValue)) + " ";
                // The box's icon is chosen by this name, and coins are shown under "Cash". The
                // continue keeps them out of the item lookup.
                lastName = "Cash";
                continue;
            }
            ISocialWorld::Item item;
            if (social_detail::World().FindItemByName(lastName, &item)) {
                text += " " + lastValue + " " + MailText("SHOP", item.titleId.c_str()) + " ";
            }
        }
    }
    // Nothing in the message could be named, so it is dropped without a claim. The next call goes
    // on with the message behind it.
    if (text.empty()) {
        giftMessages.erase(giftMessages.begin());
        return;
    }
    std::string description;
    const Json::Value& message =
        body.isObject() ? body["message"] : Json::Value::nullSingleton();
    if (!message.isNull()) {
        description = "<font face='wqyzh'>" + Member(body, "message") + "</font>\n";
    }
    description += FillTips("UI_MailBox_Gift_Tips", text);
    // The description names the gifts of the message together, but the box has room for one icon
    // and one amount, which come from the last gift read.
    ShowRewardBox(description, lastName, ToInt(lastValue));
    // Stays set until ClaimGift runs, which keeps further calls from replacing the open box.
    giftPresenting = true;
}

// Each clip is checked on its own, so a movie that lacks one of them still shows the others.
void GS_Social::ShowRewardBox(const std::string& description, const std::string& icon,
                              int32_t amount) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle box = movie->FindCharacter("Reward");
    if (box.isValid()) {
        box.setVisible(true);
    }
    swf::CharacterHandle text = movie->FindCharacter("Reward.Reward_bar.bewrite.txt_Bewrite");
    if (text.isValid()) {
        text.setHtmlText(description.c_str());
    }
    swf::CharacterHandle sprite = movie->FindCharacter("Reward.Reward_bar.Item.ItemIcon");
    if (sprite.isValid()) {
        // The gift's name doubles as the label of the icon's frame.
        sprite.gotoAndStop(icon.c_str());
    }
    swf::CharacterHandle count = movie->FindCharacter("Reward.Reward_bar.Item._txt");
    if (count.isValid()) {
        count.setText(std::to_string(amount).c_str());
    }
}

// Sends the claim for the message in front, the one just presented. New messages are added at the
// back, so the front one has not changed since. Nothing is credited here; that waits for
// OnClaimAnswer.
void GS_Social::ClaimGift() {
    giftPresenting = false;
    if (giftMessages.empty()) {
        return;
    }
    Json::Value body;
    ParseBody(giftMessages.front().body, body);
    // Maps each gift's name to its item id. A name that occurs twice is claimed once, because
    // emplace keeps the first entry.
    std::map<std::string, std::string> claim;
    const Json::Value& gifts = body.isObject() ? body["gifts"] : Json::Value::nullSingleton();
    if (gifts.isArray()) {
        for (const Json::Value& gift : gifts) {
            const std::string name = Member(gift, "name");
            if (name == "Tarrow_Points") {
                claim.emplace(name, "81");
                continue;
            }
            ISocialWorld::Item item;
            if (!name.empty() && social_detail::World().FindItemByName(name, &item)) {
                claim.emplace(name, std::to_string(item.id));
            }
        }
    }
    // A message without any known gift has nothing to ask the server for and is removed, or it
    // would be presented again and again.
    if (claim.empty()) {
        giftMessages.erase(giftMessages.begin());
    } else if (ISocialRequests* requests = social_detail::Requests()) {
        Json::Value params(Json::objectValue);
        params["msgid"] = giftMessages.front().messageId;
        params["item"] = Json::Value(Json::objectValue);
        for (const auto& [name, id] : claim) {
            params["item"][name] = id;
        }
        GS_Social* self = this;
        const int32_t queued = requests->Queue(
            52, params,
            [self](const COnlineResponse& response) {
                if (social_detail::IsLive(self)) {
                    self->OnClaimAnswer(response);
                }
            },
            this);
        // The message stays in front until the answer comes. While the request counts as pending
        // PresentNextGift does nothing; if it was refused, the same message is presented again
        // later.
        if (queued == 0) {
            ++pendingRequests;
            if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
                popups->ShowWaiting(0);
            }
        }
    }
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle box = movie->FindCharacter("Reward");
        if (box.isValid()) {
            box.setVisible(false);
        }
    }
}

// Unlike the other callbacks here it goes on when another state is on top. top is used just to
// decide whether a failure may open a box.
void GS_Social::OnClaimAnswer(const COnlineResponse& response) {
    if (response.extra != this) {
        return;
    }
    const bool top = social_detail::World().TopState() == this;
    --pendingRequests;
    if (pendingRequests <= 0) {
        pendingRequests = 0;
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->HideWaiting(0);
        }
    }
    // On failure the message is kept, so it can be claimed again. The mark is set once more to
    // hold back the reward box while the error box is open; OnClaimFailedBoxClosed clears it.
    if (response.result != 0) {
        if (top) {
            giftPresenting = true;
            if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
                popups->ShowConfirmBox(MailText("UI", "UI_Request_TimeOut"),
                                       CSystemPopupManager::ButtonsOk,
                                       &GS_Social::OnClaimFailedBoxClosed, this);
            }
        }
        return;
    }
    // The server has given the gift: it is credited even while another
    // state covers the screen.
    if (!giftMessages.empty()) {
        // Moved out before the erase, which destroys the front element; the id and body are still
        // needed below.
        MailRecord message = std::move(giftMessages.front());
        giftMessages.erase(giftMessages.begin());
        Json::Value body;
        ParseBody(message.body, body);
        Json::Value save = social_detail::World().SaveKeyMap();
        const bool credited = AlreadyCredited(save, message.messageId);
        // The id is recorded before any gift is added, because an inventory gift writes the save
        // in the middle of the loop and that write must already carry it.
        if (credited) {
            social_detail::World().TrackResource("GS_Social::GiftAlreadyCredited");
        } else {
            RecordCredited(save, message.messageId);
        }
        // A message credited before is given a null list, so the loop is skipped and nothing is
        // added.
        const Json::Value& gifts = body.isObject() && !credited ? body["gifts"]
                                                                : Json::Value::nullSingleton();
        if (gifts.isArray()) {
            for (const Json::Value& gift : gifts) {
                const int32_t value = ToInt(Member(gift, "value"));
                // Nothing or less is no gift: a negative value would take.
                if (value > 0) {
                    AddGiftToSave(save, Member(gift, "name"), value, true);
                }
            }
        }
        if (!credited) {
            // One commit after the loop covers the gifts added to the copy: 50 coins and a goods
            // item reach the save in the same write.
            CommitGiftSave(save);
        }
    }
    ++claimsAnswered;
    social_detail::World().TrackResource("GS_Social::CCGiftOnlineAddCallback");
}

void GS_Social::OnClaimFailedBoxClosed(int32_t button, void* screen) {
    (void)button;
    // The screen may be gone or covered by the time the box closes. IsLive comes first, so a dead
    // pointer is never cast. Clearing the mark lets PresentNextGift offer the kept message again.
    if (social_detail::IsLive(screen) && social_detail::World().TopState() == screen) {
        static_cast<GS_Social*>(screen)->giftPresenting = false;
    }
}
