// The social screen's friend list, avatars and Facebook log-in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sns_server_manager.h"
#include "shown_name.h"
#include "social_internal.h"
#include "social_screen.h"
#include "social_world.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "trophy_manager.h"

namespace {

// Returns the id itself when there is no text manager or no string for it, so the callers can hand
// the result straight to the movie or to a format check without testing for null.
const char* FriendText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

// "facebook:123" gives "facebook". Without a colon find returns npos and substr then returns the
// whole string.
std::string TypeName(const std::string& credential) {
    return credential.substr(0, credential.find(':'));
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a bare cast would give a
// negative number.
int32_t ClampToInt(long long value) {
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

swf::ASValue Flag(bool value) {
    swf::ASValue out;
    out.setBool(value);
    return out;
}

}  // namespace

// The comparison has to stay strict, because std::sort needs a strict weak ordering and ">=" would
// break it. Higher scores come first; friends with equal scores have no fixed order among
// themselves.
bool FriendByTrophyScore(const FriendRecord& a, const FriendRecord& b) {
    return a.trophyScore > b.trophyScore;
}

int32_t FriendLevel(const Json::Value& entry) {
    if (!entry.isObject() || !entry.isMember("Xp")) {
        return 0;
    }
    const Json::Value& xp = entry["Xp"];
    long long value = 0;
    if (xp.isIntegral()) {
        // An integral value that does not fit in 64 signed bits cannot be read with asInt64, so it
        // takes the upper limit that the clamp at the end would give it anyway.
        value = xp.isInt64() ? xp.asInt64() : static_cast<long long>(INT32_MAX);
    } else if (xp.isDouble()) {
        // The limits are tested before the cast, because converting a double that is out of the
        // target's range to an integer is undefined.
        const double d = xp.asDouble();
        value = d >= 2147483647.0    ? INT32_MAX
                : d <= -2147483648.0 ? INT32_MIN
                                     : static_cast<long long>(d);
    } else if (xp.isString()) {
        // strtoll reads the leading digits: "120abc" gives 120, a text without digits gives 0, and
        // a number too long for it saturates and is then clamped.
        value = std::strtoll(xp.asCString(), nullptr, 10);
    }
    // Integer division in C++ truncates toward zero: -15 gives -1.
    return ClampToInt(value) / 10;
}

// Skips a prefix of two characters and reads the number behind it: "ab12" gives 12. The 0 for a
// short or unreadable value is not an error to the caller: OnFriendInfo shows the prologue text
// for it.
int32_t ChapterNumber(const std::string& chapter) {
    if (chapter.size() <= 2) {
        return 0;
    }
    const std::string rest = chapter.substr(2);
    char* end = nullptr;
    const long long value = std::strtoll(rest.c_str(), &end, 10);
    // strtoll leaves end at the start when it converted nothing.
    if (end == rest.c_str()) {
        return 0;
    }
    return ClampToInt(value);
}

// Any type but "gamecenter" is named as a Facebook picture. Without an avatar folder the result is
// the bare file name. Callers must test for an empty result, which means there is no file to use.
std::string GS_Social::AvatarFile(const std::string& credential) {
    const int32_t network =
        TypeName(credential) == "gamecenter" ? ISocialWorld::kGameCenter : ISocialWorld::kFacebook;
    const std::string folder = social_detail::World().AvatarFolder();
    return folder.empty() ? CSnsServerManager::AvatarFileName(credential, network)
                          : CSnsServerManager::AvatarPath(folder, credential, network);
}

// Takes one step per call: a Facebook import that is due, else a Game Center read that is due,
// else the lists. OnImportDone calls it again after a success, and the time stored there is what
// moves it on to the next step instead of repeating the same import.
void GS_Social::RefreshSocialData() {
    ISocialWorld& world = social_detail::World();
    const int64_t now = world.ServerTime();
    if (world.IsSnsLoggedIn(ISocialWorld::kFacebook)) {
        const int64_t last = world.LastFacebookImport();
        // A time of 0 counts as never imported. OnLogOutAnswer writes 0 so that the next log-in
        // imports at once.
        if (last == 0 || now - last > kImportEverySeconds) {
            ImportSnsFriends(ISocialWorld::kFacebook);
            return;
        }
    }
    if (world.IsSnsLoggedIn(ISocialWorld::kGameCenter)) {
        const int64_t last = world.LastGameCenterRead();
        // An empty Game Center list has its own waiting time, tested beside the general one, so it
        // can be read again without waiting for the general interval to pass.
        const bool empty = world.GameCenterFriendCount() == 0;
        if (last == 0 || now - last > kImportEverySeconds ||
            (empty && now - last > kEmptyGameCenterEverySeconds)) {
            world.ClearGameCenterFriends();
            Json::Value params(Json::objectValue);
            params["socialType"] = ISocialWorld::kGameCenter;
            params["page"] = 0;
            params["limit"] = 0;
            QueueCommon(90, params);
            return;
        }
    }
    RequestLists();
}

// Asks for the gift list, the next friend pages and the gift messages together. The gift items are
// emptied first, and OnGiftList fills them from the answer.
void GS_Social::RequestLists() {
    giftItems.clear();
    QueueCommon(21, Json::Value(Json::objectValue));
    RequestFriendPages();
    // The gift messages come through the facade with their own callback;
    // the screen only counts them until their answer.
    ++pendingServiceRequests;
    if (social_detail::Requests() == nullptr) {
        --pendingServiceRequests;
        return;
    }
    // The callback holds a plain pointer and may run after the screen is gone, so it asks IsLive
    // before using it. The same pointer goes along as the request's extra value, which
    // OnGiftMessagesResponse compares with itself.
    GS_Social* self = this;
    Json::Value params(Json::objectValue);
    params["transport"] = 3;
    params["delete"] = false;
    // The request is counted before it is queued, because an answer that finds the count at 0 is
    // discarded as stale.
    const int32_t queued = social_detail::Requests()->Queue(
        67, params,
        [self](const COnlineResponse& response) {
            if (social_detail::IsLive(self)) {
                self->OnGiftMessagesResponse(response);
            }
        },
        this);
    // A request that was not accepted gives its count back. Otherwise the count would never reach
    // 0 and PresentNextGift would wait forever.
    if (queued != 0) {
        --pendingServiceRequests;
    }
}

// Does nothing for a network other than Facebook or when the player is not logged in there;
// nothing is queued then, so no answer follows.
void GS_Social::ImportSnsFriends(int32_t network) {
    ISocialWorld& world = social_detail::World();
    if (network != ISocialWorld::kFacebook || !world.IsSnsLoggedIn(network)) {
        return;
    }
    Json::Value params(Json::objectValue);
    params["from_credential"] = world.SnsCredential(network);
    params["secret"] = world.SnsAccessToken(network);
    params["token"] = world.GameToken();
    QueueCommon(73, params);
}

// The two lists are paged differently: opcode 93 by the number of entries received so far, opcode
// 91 by a page number that starts at 1. After two full pages the first asks from offset 2 *
// kPageSize and the second for page 3. A list marked complete is not asked for again.
void GS_Social::RequestFriendPages() {
    if (!friendsComplete) {
        Json::Value params(Json::objectValue);
        params["offset"] = friendsReceived;
        params["limit"] = kPageSize;
        QueueCommon(93, params);
    }
    if (!gcFriendsComplete && social_detail::World().IsSnsLoggedIn(ISocialWorld::kGameCenter)) {
        Json::Value params(Json::objectValue);
        params["page"] = gcFriendsPage;
        params["pageSize"] = kPageSize;
        // The online manager refuses (-40000) a page past the saved list's
        // end: the list is then complete.
        if (!QueueCommon(91, params)) {
            gcFriendsComplete = true;
        }
    }
}

void GS_Social::OnImportDone(int32_t opcode, bool failed) {
    ISocialWorld& world = social_detail::World();
    // The time is stored only after a success, so a failed import stays due and is tried again at
    // the next refresh.
    if (!failed) {
        if (opcode == 73) {
            world.SetLastFacebookImport(world.ServerTime());
        } else {
            world.SetLastGameCenterRead(world.ServerTime());
        }
    }
    if (pendingRequests != 0) {
        return;
    }
    // After a failure the lists are requested directly. RefreshSocialData would find the import
    // still due and queue it again, and a lasting failure would repeat without end.
    if (failed) {
        RequestLists();
    } else {
        RefreshSocialData();
    }
}

// Handles a page of either list. Rows gather in incomingFriends until no request is pending, so
// pages asked for together are sorted and shown together.
void GS_Social::OnFriendPage(const COnlineResponse& response) {
    const Json::Value& answer = response.response;
    if (!answer.isNull()) {
        const Json::Value list =
            answer.isObject() ? answer.get("FriendList", Json::Value()) : Json::Value();
        const bool container = list.isObject() || list.isArray();
        const int32_t n = container ? static_cast<int32_t>(std::min<Json::ArrayIndex>(
                                          list.size(), static_cast<Json::ArrayIndex>(INT32_MAX)))
                                    : 0;
        if (response.opcode == 93) {
            // n counts the entries of the page, also those skipped below for lack of a name,
            // because the next offset must move past them too.
            friendsReceived = ClampToInt(static_cast<long long>(friendsReceived) + n);
            // A page that is not full is the last one. A list whose length is an exact multiple of
            // kPageSize is therefore closed by one further, empty page.
            if (n <= kPageSize - 1) {
                friendsComplete = true;
            }
        } else {
            ++gcFriendsPage;
            if (n <= kPageSize - 1) {
                gcFriendsComplete = true;
            }
        }
        if (container) {
            for (const Json::Value& entry : list) {
                if (!entry.isObject() || !entry.isMember("Username") ||
                    entry["Username"].isNull()) {
                    continue;
                }
                FriendRecord record;
                const Json::Value& credential = entry["Credential"];
                record.credential = credential.isString() ? credential.asString() : "";
                const Json::Value& sns = entry["SnsUsername"];
                // The name from the social network goes before the game's own user name, which is
                // used when the first is null or missing.
                const Json::Value& name = !sns.isNull() ? sns : entry["Username"];
                record.name = social_detail::ShownName(name.isString() ? name.asString() : "");
                const Json::Value& achievements = entry["Achivment"];
                record.trophyScore =
                    achievements.isObject() ? CTrophyManager::ComputeFriendPoints(achievements) : 0;
                record.level = FriendLevel(entry);
                const Json::Value& chapter = entry["Chapter"];
                record.chapter = chapter.isString() ? chapter.asString() : "";
                incomingFriends.push_back(std::move(record));
            }
        }
        // Sorts only the rows not yet shown. Those already in friends keep their places, so a
        // later page is in order within itself but stands below the earlier rows.
        std::sort(incomingFriends.begin(), incomingFriends.end(), FriendByTrophyScore);
    }
    if (pendingRequests == 0) {
        if (moreFriendsRequested) {
            AppendFriendRows();
        } else {
            ShowFriendList();
        }
        moreFriendsRequested = false;
    }
}

// The last argument tells the movie whether a gift can be sent: it is false once the credential is
// in giftedUsers. The flag is fixed when the row is pushed, so rows have to be pushed again after
// giftedUsers changes, as OnGiftList and OnGiftSent arrange.
void GS_Social::PushFriendRow(const FriendRecord& record) {
    const bool giftable =
        std::find(giftedUsers.begin(), giftedUsers.end(), record.credential) == giftedUsers.end();
    Call("QJ_PushFriend", {swf::ASValue::string(record.credential.c_str()),
                           swf::ASValue::string(record.name.c_str()),
                           swf::ASValue::number(record.trophyScore), Flag(giftable)});
}

// Reports the whole length of the list, not the number of rows just added.
void GS_Social::ReportFriendCount() {
    if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
        trophies->AddProgress(kFriendCountTrophy, static_cast<int32_t>(friends.size()), false);
    }
}

// Pushes every friend, not just the new ones, so rows the movie already holds must be reset first
// or they would appear twice. RefreshFriendRows does this, guided by friendRowsShown.
void GS_Social::ShowFriendList() {
    mailboxRefreshDue = true;
    for (FriendRecord& record : incomingFriends) {
        friends.push_back(std::move(record));
    }
    incomingFriends.clear();
    if (friends.empty()) {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* tip = texts != nullptr ? texts->GetStringByIndex(kFriendTipText) : nullptr;
        Call("QJ_ShowFriendTip", {swf::ASValue::string(tip != nullptr ? tip : "")});
        return;
    }
    for (const FriendRecord& record : friends) {
        PushFriendRow(record);
    }
    friendRowsShown = true;
    Call("QJ_ShowFriendList");
    ReportFriendCount();
}

// The counterpart of ShowFriendList for a further page: only the new rows are pushed, and those in
// the movie stay.
void GS_Social::AppendFriendRows() {
    for (FriendRecord& record : incomingFriends) {
        // The row is pushed before the record is moved, since the move leaves its strings without
        // their contents.
        PushFriendRow(record);
        friends.push_back(std::move(record));
    }
    incomingFriends.clear();
    Call("QJ_RefreshScrollBar");
    ReportFriendCount();
}

// Combines two sources: the arena points come from the answer, while name, score, level and
// chapter come from the friend already held in friends. A failed request still opens the box, with
// 0 arena points.
void GS_Social::OnFriendInfo(const COnlineResponse& response, bool failed) {
    int32_t arenaPoints = 0;
    if (!failed && response.response.isObject()) {
        const Json::Value& users = response.response["User"];
        if (users.isObject() && !users.empty()) {
            // getMemberNames returns the keys in sorted order and the last one is used. The test
            // for an empty object above is needed because back() on an empty vector is undefined.
            const Json::Value::Members names = users.getMemberNames();
            const Json::Value& last = users[names.back()];
            if (last.isObject() && last["RuckvanePoint"].isIntegral() &&
                last["RuckvanePoint"].isInt()) {
                arenaPoints = last["RuckvanePoint"].asInt();
            }
        }
    }
    const Json::Value& asked =
        response.params.isObject() ? response.params["credential"] : Json::Value::nullSingleton();
    const std::string credential = asked.isString() ? asked.asString() : "";
    FriendRecord found;
    // Looks the friend up by the credential that was sent with the request. If none matches, found
    // keeps its default values and the box is shown with those.
    for (const FriendRecord& record : friends) {
        if (record.credential == credential) {
            found = record;
        }
    }
    const int32_t chapter = ChapterNumber(found.chapter);
    const CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = texts != nullptr ? texts->GetLanguage() : 0;
    char progress[128] = {0};
    const char* id = chapter != 0 ? "UI_Social_FriendProgress" : "UI_prologue_progress";
    const char* format = FriendText(id);
    // A translation whose conversions are not the ones passed shows its id.
    if (chapter == 0) {
        if (IsSafeTextFormat(format, "sd")) {
            FormatLocalisedText(progress, sizeof(progress), format, "sd", found.name.c_str(),
                                found.level);
        } else {
            std::snprintf(progress, sizeof(progress), "%s", id);
        }
    } else if (language == 8 || language == 11) {
        // In languages 8 and 11 the chapter is passed before the level, in the others the level
        // before the chapter: level 12 in chapter 3 gives 3, 12 here and 12, 3 below. "sdd" fits
        // both orders, so the format check cannot notice a swap.
        if (IsSafeTextFormat(format, "sdd")) {
            FormatLocalisedText(progress, sizeof(progress), format, "sdd", found.name.c_str(),
                                chapter, found.level);
        } else {
            std::snprintf(progress, sizeof(progress), "%s", id);
        }
    } else if (IsSafeTextFormat(format, "sdd")) {
        FormatLocalisedText(progress, sizeof(progress), format, "sdd", found.name.c_str(),
                            found.level, chapter);
    } else {
        std::snprintf(progress, sizeof(progress), "%s", id);
    }
    Call("QJ_ShowUserInfobox",
         {swf::ASValue::string(found.name.c_str()), swf::ASValue::number(found.trophyScore),
          swf::ASValue::number(arenaPoints), swf::ASValue::string(progress)});
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("friendInfo.bar.txt_quillion");
        if (field.isValid()) {
            field.setText(FriendText("UI_SOCIAL_Info_Arena"));
        }
    }
}

void GS_Social::SetFBLoginState() {
    ISocialWorld& world = social_detail::World();
    if (world.IsSnsLoggedIn(ISocialWorld::kFacebook)) {
        // Logged in but without a user id yet: the movie keeps its present state instead of
        // showing either one.
        if (world.SnsUid(ISocialWorld::kFacebook).empty()) {
            return;
        }
        const std::string own = AvatarFile(world.SnsCredential(ISocialWorld::kFacebook));
        if (!own.empty()) {
            world.ReplaceBitmap(GetMovie(), "NA_FBhead.png", own);
        }
        Call("QJ_SetFBLoginState", {Flag(true)});
        // A player who has just logged in is not asked to connect any more.
        SetConnectNote("");
        return;
    }
    Call("QJ_SetFBLoginState", {Flag(false)});
    SetConnectNote(FriendText("UI_ConnectPage"));
}

void GS_Social::SetConnectNote(const char* text) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle note = movie->FindCharacter("LeaderBoard.txt.txt_Note");
        if (note.isValid()) {
            note.setText(text);
        }
    }
}

// Returns true if a picture could be put in place at once. Otherwise the default icon is set and
// the picture is requested; OnAvatarResponse then replaces the icon in the same bitmap.
bool GS_Social::FillAvatar(const std::string& credential, const std::string& bitmap) {
    ISocialWorld& world = social_detail::World();
    const std::string type = TypeName(credential);
    std::string file;
    if ((type == "facebook" && world.IsSnsLoggedIn(ISocialWorld::kFacebook)) ||
        (type == "gamecenter" && world.IsSnsLoggedIn(ISocialWorld::kGameCenter))) {
        file = AvatarFile(credential);
    }
    if (!file.empty() && world.ReplaceBitmap(GetMovie(), bitmap, file)) {
        return true;
    }
    world.ReplaceBitmap(GetMovie(), bitmap, "NA_Default_Avatar_Icon.png");
    RequestAvatar(credential, bitmap);
    return false;
}

void GS_Social::RequestAvatar(const std::string& credential, const std::string& bitmap) {
    // Anonymous accounts have no picture, and a name that cannot be a file
    // ("." or "..") would only ever get the default one.
    if (TypeName(credential) == "iphone" || AvatarFile(credential).empty() ||
        social_detail::Requests() == nullptr) {
        return;
    }
    Json::Value params(Json::objectValue);
    params["credential"] = credential;
    const std::string type = TypeName(credential);
    if (type == "facebook") {
        params["socialType"] = ISocialWorld::kFacebook;
    } else if (type == "gamecenter") {
        params["socialType"] = ISocialWorld::kGameCenter;
    }
    // The id is what follows the first colon: "facebook:123" gives "123", and a credential without
    // a colon gives an empty id.
    const size_t colon = credential.find(':');
    params["id"] = colon == std::string::npos ? "" : credential.substr(colon + 1);
    GS_Social* self = this;
    ++avatarRequests;
    // Remembers which bitmap waits for this credential. A second request for the same credential
    // overwrites the entry, so the answers fill the bitmap named last.
    avatarTargets[credential] = bitmap;
    const int32_t queued = social_detail::Requests()->Queue(
        81, params,
        [self](const COnlineResponse& response) {
            if (social_detail::IsLive(self)) {
                self->OnAvatarResponse(response);
            }
        },
        this);
    if (queued != 0 && avatarRequests > 0) {
        --avatarRequests;
    }
}

void GS_Social::OnAvatarResponse(const COnlineResponse& response) {
    if (social_detail::World().TopState() != this || response.extra != this) {
        return;
    }
    // Holds the count from before the decrement. With 2 open requests it is 2 and 1 remains; with
    // none open the answer is unexpected, so the count is put back to 0 and the answer ignored.
    const int32_t before = avatarRequests--;
    if (before <= 0) {
        avatarRequests = 0;
        return;
    }
    if (response.result != 0 || !response.response.isObject()) {
        return;
    }
    const Json::Value& users = response.response["User"];
    if (!users.isObject()) {
        return;
    }
    for (const std::string& credential : users.getMemberNames()) {
        const Json::Value& target = avatarTargets.get(credential, Json::Value());
        if (credential.empty() || !target.isString() || target.asString().empty()) {
            continue;
        }
        // The answer supplies only the credentials; the picture itself is read from the avatar
        // file that belongs to each.
        const std::string file = AvatarFile(credential);
        if (!file.empty()) {
            social_detail::World().ReplaceBitmap(GetMovie(), target.asString(), file);
        }
    }
}

// Sets the paging of both lists back to the start, offset 0 and page 1. It leaves the friends
// vector alone, so callers that want an empty list clear that themselves.
void GS_Social::ResetFriends() {
    friendsReceived = 0;
    friendsComplete = false;
    gcFriendsPage = 1;
    gcFriendsComplete = false;
}

// Paging, import time and rows are all reset before RefreshSocialData, which reads the first two
// to decide what to ask for.
void GS_Social::OnLogOutAnswer() {
    ResetFriends();
    social_detail::World().SetLastFacebookImport(0);
    SetFBLoginState();
    Call("QJ_ResetFriendList");
    friendRowsShown = false;
    friends.clear();
    RefreshSocialData();
}

// Ends in one of three ways: a bonus box for a first rewarded log-in, a reload of the game's data,
// or a fresh friend list. The bonus is tested first, so an answer with all the flags set shows the
// box and does not reload.
void GS_Social::OnLogInAnswer(const COnlineResponse& response) {
    ResetFriends();
    SetFBLoginState();
    const Json::Value& answer = response.response;
    // A flag that is missing or not a boolean counts as false, as does an answer that is no
    // object.
    const auto flag = [&answer](const char* key) {
        return answer.isObject() && answer[key].isBool() && answer[key].asBool();
    };
    if (flag("isFirst") && flag("isReward")) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowConfirmBox(FriendText("UI_FB_Login_Bnous"), CSystemPopupManager::ButtonsOk,
                                   &GS_Social::OnLoginBonusBoxClosed, this);
            return;
        }
        // Without a popup manager nobody can close the box, so its callback is called directly and
        // the list is still refreshed.
        OnLoginBonusBoxClosed(0, this);
        return;
    }
    if (flag("isNeedReload")) {
        ISocialWorld& world = social_detail::World();
        // How the reload is carried out depends on where the screen was opened from.
        // TakeServerCopyAtNextSync is reached just for the values 2, 3 and 4.
        if (openedFrom == 2) {
            world.ResetOnline();
            pendingAction = kActionRestart;
        } else if (openedFrom == 3 || openedFrom == 4) {
            world.ResetOnline();
            world.ReturnToLoadingScreen();
        } else {
            return;
        }
        world.TakeServerCopyAtNextSync();
        return;
    }
    Call("QJ_ResetFriendList");
    friendRowsShown = false;
    friends.clear();
    RefreshSocialData();
}

void GS_Social::OnLoginBonusBoxClosed(int32_t button, void* screen) {
    (void)button;
    // The player may close the box after the screen is gone, so the pointer is checked before it
    // is cast and used.
    if (!social_detail::IsLive(screen)) {
        return;
    }
    auto* self = static_cast<GS_Social*>(screen);
    self->Call("QJ_ResetFriendList");
    self->friendRowsShown = false;
    self->friends.clear();
    self->RefreshSocialData();
}
