#include "mission_protocol.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "online_json.h"

namespace {

// An item key of "itm" and "_go": a decimal item id.
bool isItemKey(const std::string& key) {
    if (key.empty() || key.size() > 9) {
        return false;
    }
    return std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isMissionKind(const std::string& kind) {
    return kind == "mm" || kind == "sm" || kind == "prm" || kind == "rm";
}

bool isCount(const Json::Value& value, int64_t limit) {
    return value.isInt() && value.asInt() >= 0 && value.asInt() <= limit;
}

int32_t intOr0(const Json::Value& object, const char* key) {
    const Json::Value& value = JsonMember(object, key);
    return value.isInt() ? value.asInt() : 0;
}

// The checks of one scripted completion's reply: what it books must be a
// count the save can hold, since a script that takes coins away or hands
// out a negative item count would corrupt the player's progress.
bool checkCompletionReply(const Json::Value& reply, std::string& why) {
    if (!isCount(JsonMember(reply, "rewardsp"), CMission::kCashLimit)) {
        why = "\"rewardsp\" is not a count up to 9999999";
        return false;
    }
    const Json::Value& items = JsonMember(reply, "itm");
    if (!items.isNull()) {
        if (!items.isObject()) {
            why = "\"itm\" is not an object";
            return false;
        }
        for (const std::string& key : items.getMemberNames()) {
            if (!isItemKey(key) || !isCount(items[key], CMission::kCashLimit)) {
                why = "\"itm\" member \"" + key + "\" is not a decimal item id with a count";
                return false;
            }
        }
    }
    if (!isCount(JsonMember(reply, "xp"), INT32_MAX) || !JsonMember(reply, "chapter").isString()) {
        why = "\"xp\" or \"chapter\" missing";
        return false;
    }
    const Json::Value& counts = JsonMember(reply, "missionCount");
    if (!counts.isArray() || counts.size() != 3 || !isCount(counts[0], INT32_MAX) ||
        !isCount(counts[1], INT32_MAX) || !isCount(counts[2], INT32_MAX)) {
        why = "\"missionCount\" is not three counts";
        return false;
    }
    return true;
}

bool checkTransaction(const Json::Value& value, std::set<std::string>& seen, std::string& why) {
    if (!value.isString() || value.asString().empty() || value.asString().size() > 128) {
        why = "\"tx\" is not a transaction id";
        return false;
    }
    if (!seen.insert(value.asString()).second) {
        why = "transaction \"" + value.asString() + "\" appears twice";
        return false;
    }
    return true;
}

}  // namespace

CMission::CMission() = default;

CMission::~CMission() {
    std::printf("~CMission()\n");
}

bool CMission::LoadMissionFiles(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot open the mission script";
        }
        return false;
    }
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes) {
            if (error != nullptr) {
                *error = path + ": the mission script is larger than 1 MiB";
            }
            return false;
        }
    }
    return LoadMissionScript(text, path, error);
}

bool CMission::LoadMissionScript(const std::string& text, const std::string& name,
                                 std::string* error) {
    std::string why;
    const auto refuse = [&](const std::string& where) {
        if (error != nullptr) {
            *error = name + ": " + where + ": " + why;
        }
        return false;
    };
    if (text.size() > kMaxScriptBytes) {
        why = "larger than 1 MiB";
        return refuse("script");
    }
    Json::Value root;
    if (!ParseOnlineJson(text, root, false) || !root.isObject()) {
        why = "not a JSON object";
        return refuse("script");
    }
    const Json::Value& chapters = JsonMember(root, "chapters");
    if (!chapters.isObject()) {
        why = "no \"chapters\" object";
        return refuse("script");
    }
    std::map<std::string, ScriptedChapter> read;
    std::set<std::string> transactions;
    for (const std::string& chapterName : chapters.getMemberNames()) {
        const Json::Value& chapter = chapters[chapterName];
        const std::string where = "chapter \"" + chapterName + "\"";
        if (!chapter.isObject()) {
            why = "not an object";
            return refuse(where);
        }
        ScriptedChapter scripted;
        const Json::Value& list = JsonMember(chapter, "list");
        if (!list.isNull()) {
            if (!list.isObject()) {
                why = "\"list\" is not an object";
                return refuse(where);
            }
            scripted.hasList = true;
            scripted.list = list;
        }
        const Json::Value& results = JsonMember(chapter, "results");
        if (!results.isNull() && !results.isArray()) {
            why = "\"results\" is not an array";
            return refuse(where);
        }
        for (Json::ArrayIndex i = 0; results.isArray() && i < results.size(); ++i) {
            const Json::Value& entry = results[i];
            const std::string at = where + " result " + std::to_string(i);
            if (!entry.isObject() || !JsonMember(entry, "mission").isString() ||
                !isMissionKind(entry["mission"].asString()) || !entry["id"].isInt() ||
                !(entry["finish"].isInt() &&
                  (entry["finish"].asInt() == 0 || entry["finish"].asInt() == 1)) ||
                !entry["reply"].isObject()) {
                why = "needs \"mission\", \"id\", \"finish\" 0 or 1 and a \"reply\" object";
                return refuse(at);
            }
            ScriptedResult result;
            result.mission = entry["mission"].asString();
            result.id = entry["id"].asInt();
            result.finish = entry["finish"].asInt();
            result.reply = entry["reply"];
            if (result.finish == 1) {
                if (!checkTransaction(entry["tx"], transactions, why) ||
                    !checkCompletionReply(result.reply, why)) {
                    return refuse(at);
                }
                result.transaction = entry["tx"].asString();
            }
            scripted.results.push_back(std::move(result));
        }
        read.emplace(chapterName, std::move(scripted));
    }
    const Json::Value& approval = JsonMember(root, "approval");
    if (!approval.isNull() && !approval.isObject()) {
        why = "not an object";
        return refuse("\"approval\"");
    }
    const Json::Value& claim = JsonMember(root, "claim");
    std::string claimTransaction;
    int32_t claimReward = 0;
    if (!claim.isNull()) {
        if (!claim.isObject() || !checkTransaction(claim["tx"], transactions, why) ||
            !isCount(claim["reward"], kCashLimit)) {
            if (why.empty()) {
                why = "needs \"tx\" and a \"reward\" up to 9999999";
            }
            return refuse("\"claim\"");
        }
        claimTransaction = claim["tx"].asString();
        claimReward = claim["reward"].asInt();
    }
    mChapters = std::move(read);
    mApproval = approval;
    mClaimTransaction = std::move(claimTransaction);
    mClaimReward = claimReward;
    mLoaded = true;
    return true;
}

void CMission::ReloadState() {
    mWorking = mStore.load ? mStore.load() : Json::Value();
    if (!mWorking.isObject()) {
        mWorking = Json::Value(Json::objectValue);
    }
}

bool CMission::isBooked(const std::string& transaction) const {
    const Json::Value& booked = JsonMember(mWorking, kBookedKey);
    for (Json::ArrayIndex i = 0; booked.isArray() && i < booked.size(); ++i) {
        if (booked[i].isString() && booked[i].asString() == transaction) {
            return true;
        }
    }
    return false;
}

int32_t CMission::workingCoins() const {
    const int32_t coins = intOr0(JsonMember(mWorking, "_inventory"), "coins");
    return std::clamp(coins, 0, kCashLimit);
}

void CMission::storePending(const Json::Value& pending) {
    if (!mStore.load || !mStore.store) {
        return;
    }
    // The callback may have changed the key section: the booking is laid over
    // what the section holds now rather than over the copy taken before it.
    Json::Value document = mStore.load();
    if (!document.isObject()) {
        document = Json::Value(Json::objectValue);
    }
    for (const std::string& key : pending.getMemberNames()) {
        const Json::Value& value = pending[key];
        if (key == "_inventory" || key == "_go") {
            if (!document[key].isObject()) {
                document[key] = Json::Value(Json::objectValue);
            }
            for (const std::string& entry : value.getMemberNames()) {
                document[key][entry] = value[entry];
            }
        } else if (key == kBookedKey) {
            if (!document[key].isArray()) {
                document[key] = Json::Value(Json::arrayValue);
            }
            document[key].append(value);
        } else {
            document[key] = value;
        }
    }
    mStore.store(document);
}

void CMission::HandleRequest(const Json::Value& params, const MissionReplyCallback& callback,
                             void* userData) {
    RecordedRequest record;
    record.opcode = mOpcode;
    record.params = params;
    ReloadState();
    if (mOpcode == kOpcodeMissionList) {
        record.kind = "list";
        const auto chapter = mChapters.find(JsonMemberString(mWorking, "_ca"));
        if (chapter != mChapters.end() && chapter->second.hasList) {
            record.answered = true;
            mRequests.push_back(record);
            if (callback) {
                callback(chapter->second.list, userData);
            }
            return;
        }
    } else if (mOpcode == kOpcodeMissionResult) {
        record.kind = "result";
        answerResult(params, callback, userData, record);
        return;
    } else {
        record.kind = "unknown";
    }
    mRequests.push_back(std::move(record));
}

void CMission::answerResult(const Json::Value& params, const MissionReplyCallback& callback,
                            void* userData, RecordedRequest& record) {
    const int32_t id = intOr0(params, "id");
    const int32_t finish = intOr0(params, "finish");
    const std::string kind = JsonMemberString(params, "mission");
    const auto chapter = mChapters.find(JsonMemberString(mWorking, "_ca"));
    const ScriptedResult* found = nullptr;
    if (chapter != mChapters.end()) {
        for (const ScriptedResult& result : chapter->second.results) {
            if (result.mission == kind && result.id == id && result.finish == (finish != 0)) {
                // A mission played again takes the first of its scripted
                // completions not yet booked; the last one answers repeats.
                found = &result;
                if (result.finish == 0 || !isBooked(result.transaction)) {
                    break;
                }
            }
        }
    }
    if (found == nullptr) {
        mRequests.push_back(std::move(record));
        return;
    }
    record.answered = true;
    Json::Value reply = found->reply;
    if (found->finish == 0) {
        mRequests.push_back(std::move(record));
        if (callback) {
            callback(reply, userData);
        }
        return;
    }
    if (isBooked(found->transaction)) {
        // Delivered before: answered with what the save holds, booked never again.
        reply["cash"] = workingCoins();
        mRequests.push_back(std::move(record));
        if (callback) {
            callback(reply, userData);
        }
        return;
    }
    Json::Value pending(Json::objectValue);
    const int64_t coins =
        std::min<int64_t>(int64_t{workingCoins()} + reply["rewardsp"].asInt(), kCashLimit);
    pending["_inventory"]["coins"] = static_cast<int32_t>(coins);
    reply["cash"] = static_cast<int32_t>(coins);
    const Json::Value& items = JsonMember(reply, "itm");
    const Json::Value& owned = JsonMember(mWorking, "_go");
    for (const std::string& key :
         items.isObject() ? items.getMemberNames() : std::vector<std::string>{}) {
        const int64_t count = int64_t{intOr0(owned, key.c_str())} + items[key].asInt();
        pending["_go"][key] = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
    }
    pending["xp"] = reply["xp"];
    pending["_ca"] = reply["chapter"];
    pending["_mic"] = reply["missionCount"];
    pending[kBookedKey] = found->transaction;
    record.booked = true;
    mRequests.push_back(std::move(record));
    if (callback) {
        callback(reply, userData);
    }
    storePending(pending);
}

void CMission::GetApprovalStatus(const MissionReplyCallback& callback, void* userData) {
    RecordedRequest record;
    record.kind = "approval";
    ReloadState();
    record.answered = mApproval.isObject();
    mRequests.push_back(std::move(record));
    if (mApproval.isObject() && callback) {
        callback(mApproval, userData);
    }
}

void CMission::ClaimApprovalReward(const MissionReplyCallback& callback, void* userData) {
    RecordedRequest record;
    record.kind = "claim";
    ReloadState();
    if (mClaimTransaction.empty()) {
        mRequests.push_back(std::move(record));
        return;
    }
    record.answered = true;
    Json::Value reply(Json::objectValue);
    if (isBooked(mClaimTransaction)) {
        reply["cash"] = workingCoins();
        mRequests.push_back(std::move(record));
        if (callback) {
            callback(reply, userData);
        }
        return;
    }
    const int64_t coins = std::min<int64_t>(int64_t{workingCoins()} + mClaimReward, kCashLimit);
    reply["cash"] = static_cast<int32_t>(coins);
    Json::Value pending(Json::objectValue);
    pending["_inventory"]["coins"] = static_cast<int32_t>(coins);
    pending[kBookedKey] = mClaimTransaction;
    record.booked = true;
    mRequests.push_back(std::move(record));
    if (callback) {
        callback(reply, userData);
    }
    storePending(pending);
}
