// The leaderboard screen's reward tiers, paytables and reward boxes, and
// the arena entry with its key, boosters and coin balance.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "leaderboard_menu.h"
#include "leaderboard_util.h"
#include "online_json.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/script_objects/as_value.h"

using namespace leaderboard;

namespace {

// A reward key that reads as this id gets the "Cash" icon in RewardIcon, and its presence in a
// gift makes QueueGiftReply redraw the coin balance.
constexpr int32_t kRewardCashId = 81;
// While HeroSuit() returns this value, TryShowRewardBox passes the credit through ApplyRewardBonus
// before granting it.
constexpr int32_t kBonusSuit = 6;
// The last start value whose tier is still labelled as a range or a single number. A tier starting
// at 1000 and ending at 2000 reads "1000-2000", one starting at 1001 reads "1001 +". The score
// limit below works the same way.
constexpr int32_t kRankThreshold = 1000;
constexpr int32_t kScoreThreshold = 50000;
// Fills the second %s of the UI_KeyNotEnough text, so that message has to be set as HTML.
constexpr const char* kKeyCoinMarkup =
    "<img src='NA_Coin.png' width='60' height='52' style='vertical-align:middle;'>";

// Does nothing when there is no popup manager: no box appears and nothing here calls the callback.
void ShowBox(const char* text, const std::vector<PopupButton>& buttons,
             CSystemPopupManager::ResultCallback callback, void* user) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(text, buttons, callback, user);
    }
}

}  // namespace

// --- Keys, icons and labels ---

bool CLeaderBoardMenu::RewardKeyId(const std::string& key, int32_t& id) {
    // Ten digits are enough for INT32_MAX (2147483647), and the largest ten-digit value,
    // 9999999999, fits easily in int64_t. The length limit is therefore what keeps the sum below
    // from overflowing; the range check comes after the loop. On every false return `id` is left
    // untouched.
    if (key.empty() || key.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    id = static_cast<int32_t>(value);
    return true;
}

// The first letter decides before any number is tried, so every key starting with 'b' or 's'
// becomes a box icon whatever follows. The rest must be a decimal item id: "81" gives "Cash",
// other ids give the world's item name, and an unknown id, or any id with no world installed,
// gives an empty string.
std::string CLeaderBoardMenu::RewardIcon(const std::string& key) {
    if (!key.empty() && key[0] == 'b') {
        return "Box1";
    }
    if (!key.empty() && key[0] == 's') {
        return "Box2";
    }
    int32_t id = 0;
    if (!RewardKeyId(key, id)) {
        return {};
    }
    if (id == kRewardCashId) {
        return "Cash";
    }
    std::string name;
    if (ILeaderboardWorld* world = LeaderboardWorld();
        world != nullptr && world->FindItemNameById(id, name)) {
        return name;
    }
    return {};
}

// The order of the tests matters: above the threshold the end of the tier is never looked at, so
// even a tier with equal ends gets the open label. With threshold 1000, 1001 to 1001 gives "1001
// +", while 4 to 4 gives "4" and 4 to 10 gives "4-10".
std::string CLeaderBoardMenu::TierLabel(const RewardSet& tier, int32_t threshold) {
    if (tier.from > threshold) {
        return std::to_string(tier.from) + " +";
    }
    if (tier.from == tier.to) {
        return std::to_string(tier.from);
    }
    return std::to_string(tier.from) + "-" + std::to_string(tier.to);
}

// --- Tiers and queued boxes ---

void CLeaderBoardMenu::ReadRewardTiers() {
    // Both lists are emptied before the configuration is checked, so a missing or empty one leaves
    // no tiers from an earlier read.
    mRankTiers.clear();
    mScoreTiers.clear();
    if (!mLeaderboardConfig.isObject() || mLeaderboardConfig.empty()) {
        return;
    }
    // The board is the value under the object's first member name, whatever that name is. jsoncpp
    // keeps member names sorted, so with several members the first in that order is used and the
    // others are ignored.
    const Json::Value& board = mLeaderboardConfig[mLeaderboardConfig.getMemberNames().front()];
    auto read = [&board](const char* list, const char* from, const char* to,
                         std::vector<RewardSet>& out) {
        const Json::Value& tiers = JsonMember(board, list);
        if (!tiers.isArray()) {
            return;
        }
        // Tiers keep the configuration's order, and the paytable lines follow it. A tier whose
        // reward list yields nothing is still added and gets a line with its label.
        for (const Json::Value& element : tiers) {
            RewardSet tier;
            tier.from = IntOf(JsonMember(element, from));
            tier.to = IntOf(JsonMember(element, to));
            AppendRewards(JsonMember(element, "rws"), tier.rewards);
            out.push_back(std::move(tier));
        }
    };
    read("rnk", "fro", "to", mRankTiers);
    read("sco", "sfr", "sto", mScoreTiers);
}

// Turns one saved document, in the shape QueueGiftReply builds, into a set at the back of the
// queue. Both reward lists are merged into one, the gift's own rewards first, so TryShowRewardBox
// lays those out first. It only queues; nothing is credited here.
void CLeaderBoardMenu::QueuePendingDocument(const Json::Value& document) {
    RewardSet set;
    AppendRewards(JsonMember(document, "gifts"), set.rewards);
    // A gift reply's box: its own rewards and its box's, under its id.
    AppendRewards(JsonMember(document, "box_gifts"), set.rewards);
    const Json::Value& box = JsonMember(document, "box");
    // Without a string id the box id stays empty, and the reward screen is then given an empty box
    // label.
    if (box.isString()) {
        set.boxId = box.asString();
    }
    const Json::Value& weekly = JsonMember(document, "weekly");
    set.weekly = weekly.isBool() && weekly.asBool();
    // Makes CreditSet settle the set through CreditPendingGift, which also releases the world's
    // saved copy, rather than through GrantRewards.
    set.queued = true;
    mRewardQueue.push_back(std::move(set));
}

// Converts the server's reply into one document per gift, hands them all to the world, then drains
// the world's pending gifts into mRewardQueue. "gift", "gift_box" and "box_id" are parallel arrays
// matched by index, and the length of "gift" decides how many documents there are.
void CLeaderBoardMenu::QueueGiftReply(const Json::Value& reply) {
    ILeaderboardWorld* world = LeaderboardWorld();
    // A balance of zero or less leaves the displayed text as it was.
    if (world != nullptr && world->Coins() > 0) {
        ShowCoins(world->Coins());
    }
    const Json::Value& gifts = JsonMember(reply, "gift");
    if (world == nullptr || !gifts.isArray() || gifts.empty()) {
        return;
    }
    const Json::Value& boxIds = JsonMember(reply, "box_id");
    const Json::Value& boxes = JsonMember(reply, "gift_box");
    // The server counts every box as given once it sent it: all of them go
    // into the save first, and each is credited from there when shown.
    Json::Value documents(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < gifts.size(); ++i) {
        Json::Value document(Json::objectValue);
        document["weekly"] = true;
        // A gift that is not an object still produces a document, so its box rewards and id at the
        // same index are kept.
        if (gifts[i].isObject()) {
            document["gifts"] = gifts[i];
        }
        if (ElementOf(boxes, i).isObject()) {
            document["box_gifts"] = ElementOf(boxes, i);
        }
        const Json::Value& boxId = ElementOf(boxIds, i);
        if (!boxId.isNull()) {
            const Json::Value& id = JsonMember(boxId, "id");
            // The id may arrive as text or as a whole number, but QueuePendingDocument accepts
            // only a string, so a number is converted: 12 becomes "12". Any other type gives an
            // empty text and the document gets no "box" member.
            const std::string text = id.isString()     ? id.asString()
                                     : id.isIntegral() ? std::to_string(IntOf(id))
                                                       : std::string();
            if (!text.empty()) {
                document["box"] = text;
            }
        }
        // This set serves only to look for the cash id and is then dropped. It has to be read
        // before `document` is moved into the array below.
        RewardSet shown;
        AppendRewards(JsonMember(document, "gifts"), shown.rewards);
        for (const RewardEntry& entry : shown.rewards) {
            int32_t id = 0;
            if (RewardKeyId(entry.key, id) && id == kRewardCashId) {
                ShowCoins(world->Coins());
            }
        }
        documents.append(std::move(document));
    }
    world->QueueGiftBoxes(documents);
    Json::Value pending;
    // The loop takes whatever the world has pending, which is not limited to the documents just
    // added, and ends when PopPendingGift returns false.
    while (world->PopPendingGift(pending)) {
        QueuePendingDocument(pending);
    }
}

// --- Top rewards and tables ---

void CLeaderBoardMenu::ShowTopRewards() {
    for (const RewardSet& tier : mRankTiers) {
        // Tiers starting below the third place, and tiers whose ends are reversed, are skipped
        // before any icon is looked up.
        if (tier.from > 3 || tier.from > tier.to) {
            continue;
        }
        const std::string icon1 = tier.rewards.size() > 0 ? RewardIcon(tier.rewards[0].key) : "";
        const std::string icon2 = tier.rewards.size() > 1 ? RewardIcon(tier.rewards[1].key) : "";
        const std::string count1 = FormatCount(tier.rewards.size() > 0 ? tier.rewards[0].count : 0);
        const std::string count2 = FormatCount(tier.rewards.size() > 1 ? tier.rewards[1].count : 0);
        // A tier may start below rank 1; only ranks 1 to 3 have a place.
        for (int64_t r = std::max(tier.from, 1); r <= std::min(tier.to, 3); ++r) {
            const swf::ASValue args[5] = {
                swf::ASValue::number(static_cast<double>(r)), swf::ASValue::string(icon1.c_str()),
                swf::ASValue::string(count1.c_str()), swf::ASValue::string(icon2.c_str()),
                swf::ASValue::string(count2.c_str())};
            Call("QJ_ShowTopRewards", args, 5);
        }
    }
}

void CLeaderBoardMenu::PushTierLines(const std::vector<RewardSet>& tiers, int32_t threshold) {
    for (const RewardSet& tier : tiers) {
        // Each line has ten columns: the label at 0, four icon and count pairs at 1 to 8, and an
        // empty last column that only headings fill. The second reward (i = 1) goes to columns 3
        // and 4. Rewards past the fourth are not listed. The array also keeps the text behind
        // every c_str() pointer alive until the call is made.
        std::string texts[10];
        texts[0] = TierLabel(tier, threshold);
        for (size_t i = 0; i < 4; ++i) {
            const bool has = i < tier.rewards.size();
            texts[1 + 2 * i] = has ? RewardIcon(tier.rewards[i].key) : "";
            texts[2 + 2 * i] = FormatCount(has ? tier.rewards[i].count : 0);
        }
        swf::ASValue args[10];
        for (size_t i = 0; i < 10; ++i) {
            args[i] = swf::ASValue::string(texts[i].c_str());
        }
        Call("QJ_PushReward", args, 10);
    }
}

// Builds the whole paytable from top to bottom: the weekly title, the rank heading and rank tiers,
// then the single-run title, the score heading and score tiers. The lines appear in the order they
// are pushed, and the list is shown only after the last one. ReadRewardTiers must have filled the
// tiers first, or only the headings are pushed.
void CLeaderBoardMenu::ShowRewardTables() {
    const char* weekly = UiText("UI_Paytable_Weekly");
    const char* single = UiText("UI_Paytable_Single");
    const char* rank = UiText("UI_EVENTS_WA_RANK");
    const char* score = UiText("UI_Arena_Score");
    const char* reward = UiText("UI_Arena_Reward_Title");
    auto heading = [this](const char* first, const char* last) {
        swf::ASValue args[10];
        for (int32_t i = 0; i < 10; ++i) {
            // Columns 2, 4, 6 and 8 are the count columns of a tier line; a heading passes the
            // number 0 there and empty text elsewhere, before its two captions go into columns 0
            // and 9.
            args[i] = (i % 2 == 0 && i >= 2 && i <= 8) ? swf::ASValue::number(0)
                                                       : swf::ASValue::string("");
        }
        args[0] = swf::ASValue::string(first);
        args[9] = swf::ASValue::string(last);
        Call("QJ_PushReward", args, 10);
    };
    heading("", weekly);
    heading(rank, reward);
    PushTierLines(mRankTiers, kRankThreshold);
    heading("", single);
    heading(score, reward);
    PushTierLines(mScoreTiers, kScoreThreshold);
    SetVisible("Rewards.Rewards_bar.Rewards_Box.ScorllBar", false);
    Call("QJ_ShowRewardList", nullptr, 0);
}

// --- Reward boxes ---

LeaderboardCredit CLeaderBoardMenu::CreditList(const RewardSet& set) {
    LeaderboardCredit credit;
    for (const RewardEntry& entry : set.rewards) {
        int32_t id = 0;
        // Box keys ("b...", "s...") and other texts name no item: crediting
        // them under whatever number they happen to read as would hand out
        // an unrelated item.
        if (RewardKeyId(entry.key, id)) {
            credit.emplace_back(id, entry.count);
        } else {
            std::fprintf(stderr, "leaderboard: reward key \"%s\" is not an item id\n",
                         entry.key.c_str());
        }
    }
    return credit;
}

// The credit is passed separately from the set because it may have been raised by the suit bonus;
// from the set itself only the weekly and queued flags are used. Weekly sets are credited under 2,
// the others under 3.
void CLeaderBoardMenu::CreditSet(const RewardSet& set, const LeaderboardCredit& credit) {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (world == nullptr) {
        return;
    }
    // A queued document is let go of even with nothing to credit, or it
    // would come back at every entry.
    if (set.queued) {
        world->CreditPendingGift(set.weekly ? 2 : 3, credit);
    } else if (!credit.empty()) {
        world->GrantRewards(set.weekly ? 2 : 3, credit);
    }
}

// Credits and shows at most one box per call, the oldest first. While the "Reward" clip is visible
// or playing the queue is left alone, so the next box needs another call after the clip has
// finished. With no movie the clip cannot hold it back and the box is credited all the same.
void CLeaderBoardMenu::TryShowRewardBox() {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (mRewardQueue.empty() || world == nullptr) {
        return;
    }
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter("Reward");
        if (clip.isValid() && (clip.isVisible() || clip.isPlaying())) {
            return;
        }
    }
    mRewardShown = true;
    // A copy, not a reference: the queue entry is erased below while the set is still needed for
    // the icons and texts.
    const RewardSet set = mRewardQueue.front();
    const LeaderboardCredit plain = CreditList(set);
    int32_t bonusPosition = 0;
    int32_t bonusCount = 0;
    if (world->HeroSuit() == kBonusSuit) {
        const LeaderboardCredit boosted = world->ApplyRewardBonus(plain);
        // Compares the lists pair by pair, up to the shorter one. The position counts from 1 and 0
        // means no bonus; when several counts were raised, the last one is reported. With plain
        // counts 100 and 2 and boosted counts 150 and 2, the position is 1 and the count 150.
        for (size_t i = 0; i < std::min(plain.size(), boosted.size()); ++i) {
            if (boosted[i].second > plain[i].second) {
                bonusPosition = static_cast<int32_t>(i + 1);
                bonusCount = boosted[i].second;
            }
        }
        CreditSet(set, boosted);
    } else {
        CreditSet(set, plain);
    }
    // Credited: it leaves the queue before anything else can credit it
    // again.
    mRewardQueue.erase(mRewardQueue.begin());
    std::string icons[4];
    // Eleven arguments: four icon and count pairs in 0 to 7, the box label in 8, then the bonus
    // position and its raised count. Unused pairs are an empty icon and 0, and rewards past the
    // fourth are credited but not shown.
    swf::ASValue args[11];
    for (size_t i = 0; i < 4; ++i) {
        const bool has = i < set.rewards.size();
        icons[i] = has ? RewardIcon(set.rewards[i].key) : "";
        args[2 * i] = swf::ASValue::string(icons[i].c_str());
        args[2 * i + 1] = swf::ASValue::number(has ? set.rewards[i].count : 0);
    }
    const char* label = !set.boxId.empty() && set.boxId[0] == 'b'   ? "Box1"
                        : !set.boxId.empty() && set.boxId[0] == 's' ? "Box2"
                                                                    : "";
    args[8] = swf::ASValue::string(label);
    args[9] = swf::ASValue::number(bonusPosition);
    args[10] = swf::ASValue::number(bonusCount);
    Call("QJ_ShowReward", args, 11);
    SetText("Reward.Reward_bar.bewrite.txt_Bewrite",
            UiText(set.weekly ? "UI_Arena_Weekly_Reward_Tip" : "UI_Arena_Reward_Tip"));
}

// --- Coins, entry, keys and boosters ---

void CLeaderBoardMenu::ShowCoins(int32_t coins) {
    SetText("LeaderBoard.Add._txt", FormatCount(coins).c_str());
}

// The shared refusal of both requests; true when the status allows them.
bool CLeaderBoardMenu::CheckPlayStatus(bool playRequest) {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (world == nullptr) {
        return false;
    }
    const int32_t status = world->GetPlayStatus();
    if (status == 0) {
        return true;
    }
    // The login is restarted whenever bit 2 is set, whichever popup follows.
    if ((status & 2) != 0) {
        world->RestartLogin();
    }
    if (!world->IsInternetReachable()) {
        // Being offline takes precedence over every other message. The waiting popup needs a play
        // request, a status of exactly 2 and login state 3; a status of 3 has the same bit set, so
        // it restarts the login too, but ends in the network error box.
        ShowBox(UiText("UI_No_Internet"), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    } else if (playRequest && status == 2 && world->LoginState() == 3) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowWaiting(12);
        }
    } else {
        ShowBox(UiText("UI_Network_Error"), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    }
    return false;
}

void CLeaderBoardMenu::PlayRequest() {
    if (!CheckPlayStatus(true)) {
        return;
    }
    // The world is used unchecked because CheckPlayStatus returns true only when one is installed.
    LeaderboardWorld()->ResetUploadCooldown();
    ShowRecommendList();
}

// Offers up to three boosters before the run, or goes straight on to the entry request when none
// of them has a shop item. Once the list is shown, no entry request is sent from here. The world
// is not checked for null, so the caller must have done that, as PlayRequest does.
void CLeaderBoardMenu::ShowRecommendList() {
    ILeaderboardWorld* world = LeaderboardWorld();
    int32_t filled = 0;
    for (size_t i = 0; i < 3 && i < mBoosterNames.size(); ++i) {
        LeaderboardShopItem item;
        if (!world->FindShopItem(mBoosterNames[i], item)) {
            // A booster with no shop item leaves its place empty rather than moving the others up:
            // the index passed to the movie stays the one in mBoosterNames.
            continue;
        }
        std::string title = item.displayName;
        std::string description = item.description;
        std::string titleId;
        std::string descriptionId;
        // The shop item's own name and description stand unless the world has text ids for it.
        if (world->FindItemTexts(item.baseName, titleId, descriptionId)) {
            title = ShopText(titleId);
            description = ShopText(descriptionId);
        }
        const std::string price =
            "<font face=\"PointBugPrice\" fontsize=22>" + item.priceText + "</font>";
        const swf::ASValue args[5] = {
            swf::ASValue::number(static_cast<double>(i)),
            swf::ASValue::string(item.baseName.c_str()), swf::ASValue::string(title.c_str()),
            swf::ASValue::string(description.c_str()), swf::ASValue::string(price.c_str())};
        Call("QJ_SetRecommendListItem", args, 5);
        ++filled;
    }
    if (filled > 0) {
        Call("QJ_ShowRecommendList", nullptr, 0);
    } else {
        // The play status was checked on the way here, so the request is sent without a second
        // check.
        EnterRequest(true);
    }
}

void CLeaderBoardMenu::EnterRequest(bool checked) {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (world == nullptr) {
        return;
    }
    // With `checked` false the status is tested here, in a shorter form than CheckPlayStatus: any
    // status but 0 ends in a message box, never in the waiting popup.
    if (!checked) {
        const int32_t status = world->GetPlayStatus();
        if (status != 0) {
            if ((status & 2) != 0) {
                world->RestartLogin();
            }
            ShowBox(UiText(world->IsInternetReachable() ? "UI_Network_Error" : "UI_No_Internet"),
                    CSystemPopupManager::ButtonsOk, nullptr, nullptr);
            return;
        }
    }
    // Waiting popup 0 goes up before the request is sent, and OnEnterReply takes it down. `this`
    // goes along as the request's extra pointer, by which the reply finds its screen again.
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowWaiting(0);
    }
    world->Send(ILeaderboardWorld::kOpEnterArena, Json::Value(Json::objectValue),
                &CLeaderBoardMenu::OnEnterReply, this);
}

void CLeaderBoardMenu::OnEnterReply(const COnlineResponse& response) {
    // Hidden before any other test, so the popup goes away even when the screen that asked is gone
    // or the request failed.
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->HideWaiting(0);
    }
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    // The extra pointer may belong to a screen already destroyed, so it is only compared, never
    // followed. The type test comes before the cast because another kind of state could have been
    // created at the same address.
    if (response.extra == nullptr || top != response.extra || !top->IsType(kScreenType)) {
        return;
    }
    static_cast<CLeaderBoardMenu*>(top)->HandleEnterReply(response);
}

void CLeaderBoardMenu::HandleEnterReply(const COnlineResponse& response) {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (response.result != 0 || world == nullptr) {
        return;
    }
    const Json::Value& result = JsonMember(response.response, "result");
    if (result.isNull()) {
        return;
    }
    // Cleared before the branches, so a reply that costs no key, or one that ends in the key
    // offer, leaves no mark of an earlier spending.
    world->SetKeySpent(0);
    // A result of 0 means a key has to be paid; any other number lets the player in without one.
    // With no key owned the offer is shown and the screen stays open: nothing is spent and the
    // first entry is not marked.
    if (IntOf(result) == 0) {
        if (world->OwnedCount(kKeyItem) <= 0) {
            ShowKeyOffer();
            return;
        }
        world->SpendItem(kKeyItem, 1);
        world->SetKeySpent(1);
    }
    // The run itself is not started here: the start action is handed to Hide as the deferred one.
    Hide(kActionStartRun);
    if (!world->FirstArenaEntryDone()) {
        world->MarkFirstArenaEntry();
    }
}

void CLeaderBoardMenu::ShowKeyOffer() {
    ILeaderboardWorld* world = LeaderboardWorld();
    LeaderboardShopItem item;
    // Without a shop item the key has no price to offer it for.
    if (!world->FindShopItem(kKeyItem, item)) {
        std::fprintf(stderr, "leaderboard: the key \"%s\" has no shop item\n", kKeyItem);
        return;
    }
    const double price = item.onSale ? item.salePrice : item.coinPrice;
    char priceText[32];
    // The price is cut to a whole number, so 4.9 is shown as 4. The clamp comes first because
    // converting a double outside the int32_t range is undefined behaviour.
    std::snprintf(priceText, sizeof(priceText), "%d",
                  static_cast<int32_t>(std::clamp(price, double{INT32_MIN}, double{INT32_MAX})));
    const char* format = UiText("UI_KeyNotEnough");
    std::string message;
    // The format is a translated text, so it is passed to snprintf only if it fits two string
    // arguments; otherwise the text id itself is shown. Results longer than 511 characters are cut
    // off.
    if (LeaderboardFormatFits(format, "ss")) {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), format, priceText, kKeyCoinMarkup);
        message = buffer;
    } else {
        message = "UI_KeyNotEnough";
    }
    world->PlaySound("ev_sfx_popup_menu_in");
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle icon = movie->FindCharacter("PurchasePop.Reward_bar.ItemIcon");
        if (icon.isValid()) {
            icon.gotoAndStop(kKeyItem);
        }
        swf::CharacterHandle text = movie->FindCharacter("PurchasePop.Reward_bar.txt_Bewrite");
        if (text.isValid()) {
            text.setHtmlText(message.c_str());
        }
    }
    SetVisible("PurchasePop", true);
}

// Checks the balance only for an item found in the shop with payment kind 1; everything else, even
// a name the shop does not know, goes straight to BuyItem. A price equal to the balance is enough:
// with 300 coins an item at 300 is bought, while one at 301 brings up the popup and no purchase is
// made.
void CLeaderBoardMenu::BuyWithCoins(const std::string& itemName) {
    ILeaderboardWorld* world = LeaderboardWorld();
    if (world == nullptr) {
        return;
    }
    LeaderboardShopItem item;
    const bool found = world->FindShopItem(itemName, item);
    const double balance = world->Coins();
    if (found && item.paymentKind == 1) {
        const double price = item.onSale ? item.salePrice : item.coinPrice;
        if (price > balance) {
            world->TrackNotEnoughResources("coins", itemName);
            ShowBox(UiText("UI_SHOP_COIN_not_enough"), CSystemPopupManager::ButtonsYesNo,
                    &CLeaderBoardMenu::OnNotEnoughCoins, this);
            world->OnStoreStateChange(123359, 111830, 1);
            world->PlaySound("ev_sfx_menu_decrease");
            return;
        }
    }
    world->BuyItem(itemName);
}

void CLeaderBoardMenu::OnNotEnoughCoins(int32_t button, void* menu) {
    (void)menu;
    if (button != 0) {
        return;
    }
    // The popup may be answered after the menu that opened it has closed, so the passed pointer is
    // not used; the screen now on top is looked up and its type checked instead. Only button 0
    // requests the store, and it merely records the pending action.
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top->IsType(kScreenType)) {
        static_cast<CLeaderBoardMenu*>(top)->mPendingAction = kActionStore;
    }
}

void CLeaderBoardMenu::BuyBoosterSlot(const char* argument) {
    // The bar's clips are "Recommendbar" and the slot digit at index 12.
    if (argument == nullptr || std::strlen(argument) < 13) {
        return;
    }
    const char digit = argument[12];
    if (digit < '0' || digit > '9') {
        return;
    }
    const size_t slot = static_cast<size_t>(digit - '0');
    // The slot has to exist in the booster list and be one of the three the bar shows, so digits 3
    // to 9 are ignored.
    if (slot >= mBoosterNames.size() || slot >= 3) {
        return;
    }
    BuyWithCoins(mBoosterNames[slot]);
}

void CLeaderBoardMenu::AnimateBoosterBar() {
    ILeaderboardWorld* world = LeaderboardWorld();
    CSwfMovie* movie = GetMovie();
    if (world == nullptr || movie == nullptr) {
        return;
    }
    // The position in this array is the index given to IsBoosterRecommended, so the order must not
    // change on its own.
    static const char* const kBoosters[3] = {"ATK_Booster", "DEF_Booster", "Tenacity_Stimulants"};
    for (size_t i = 0; i < 3 && i < mBoosterNames.size(); ++i) {
        LeaderboardShopItem item;
        if (!world->FindShopItem(mBoosterNames[i], item)) {
            continue;
        }
        bool recommended = false;
        // The slot order in mBoosterNames may differ from the array's, so each slot's item is
        // matched by base name and only the matching entry is asked about.
        for (int32_t b = 0; b < 3; ++b) {
            recommended |= item.baseName == kBoosters[b] && world->IsBoosterRecommended(b);
        }
        if (!recommended) {
            continue;
        }
        const std::string path =
            "Recommend.Recommendbar1.Recommendbar" + std::to_string(i) + ".RecommendAni";
        swf::CharacterHandle clip = movie->FindCharacter(path.c_str());
        // The animation starts only from frame 0; a clip that has moved on is left alone, so
        // repeated calls do not restart it.
        if (clip.isValid() && clip.getCurrentFrame() == 0) {
            clip.gotoAndPlay("green");
        }
    }
}
