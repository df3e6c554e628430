/*
 * Plays the mission server from a JSON script, so that requests get fixed replies while coins,
 * items and progress live in the key store. A request reloads the stored state, picks the chapter
 * named by its "_ca" and looks for a matching list or result there. A first completion is paid out
 * and its transaction booked; failed results and repeats are answered without being stored.
 * LoadMissionScript must run before requests can find a chapter, and every request is recorded,
 * answered or not.
 */
#include "scripted_mission.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace {

// Array of the transactions already paid out, kept in the stored state itself so that it survives
// each reload.
constexpr const char* kBookedKey = "_mtx";

// Absent keys, non-numbers and numbers outside the int range all read as 0. The object check comes
// first because JsonCpp does not allow a key lookup on an array or a plain value.
int32_t IntOr0(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return 0;
    }
    const Json::Value& value = object[key];
    return value.isInt() ? value.asInt() : 0;
}

std::string StringOr(const Json::Value& object, const char* key) {
    if (!object.isObject() || !object[key].isString()) {
        return {};
    }
    return object[key].asString();
}

}  // namespace

// The old script is dropped only after the new text has parsed and has a chapters object, so a
// failed load leaves the previous one in use and marks the running test as failed.
bool ScriptedMission::LoadMissionScript(const std::string& text, const std::string& name) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
        !root.isObject() || !root["chapters"].isObject()) {
        ADD_FAILURE() << name << ": not a mission script";
        return false;
    }
    mScript.clear();
    const Json::Value& chapters = root["chapters"];
    for (const std::string& chapterName : chapters.getMemberNames()) {
        Chapter chapter;
        chapter.list = chapters[chapterName]["list"];
        const Json::Value& results = chapters[chapterName]["results"];
        // Script order is kept, since HandleRequest depends on it when several results match.
        for (Json::ArrayIndex i = 0; results.isArray() && i < results.size(); ++i) {
            Result result;
            result.mission = StringOr(results[i], "mission");
            result.id = IntOr0(results[i], "id");
            result.finish = IntOr0(results[i], "finish");
            result.transaction = StringOr(results[i], "tx");
            result.reply = results[i]["reply"];
            chapter.results.push_back(std::move(result));
        }
        mScript.emplace(chapterName, std::move(chapter));
    }
    return true;
}

// Run at the start of every request, so changes made to the store between requests count. A
// missing loader or a non-object value gives an empty state.
void ScriptedMission::ReloadState() {
    const MissionKeyStore& store = KeyStore();
    mScriptWorking = store.load ? store.load() : Json::Value();
    if (!mScriptWorking.isObject()) {
        mScriptWorking = Json::Value(Json::objectValue);
    }
}

// Judges by the state of the last ReloadState, not by the store as it is now.
bool ScriptedMission::isBooked(const std::string& transaction) const {
    const Json::Value& booked = mScriptWorking[kBookedKey];
    for (Json::ArrayIndex i = 0; booked.isArray() && i < booked.size(); ++i) {
        if (booked[i].isString() && booked[i].asString() == transaction) {
            return true;
        }
    }
    return false;
}

int32_t ScriptedMission::workingCoins() const {
    return std::clamp(IntOr0(mScriptWorking["_inventory"], "coins"), 0, kCashLimit);
}

// Merges the changes into a freshly loaded document, so keys that pending does not name keep their
// stored values. Without both a loader and a storer nothing is saved.
void ScriptedMission::storePending(const Json::Value& pending) {
    const MissionKeyStore& store = KeyStore();
    if (!store.load || !store.store) {
        return;
    }
    // Laid over what the section holds after the reply's callback ran.
    Json::Value document = store.load();
    if (!document.isObject()) {
        document = Json::Value(Json::objectValue);
    }
    for (const std::string& key : pending.getMemberNames()) {
        const Json::Value& value = pending[key];
        // These two merge entry by entry: new coins leave the other "_inventory" entries alone.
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
            // Pending carries one transaction, which joins the earlier ones rather than replacing
            // them.
            document[key].append(value);
        } else {
            document[key] = value;
        }
    }
    store.store(document);
}

// Each path records the request before running the callback, so a request made from inside the
// callback is logged after this one. With no match the callback is not called.
void ScriptedMission::HandleRequest(const Json::Value& params,
                                    const MissionReplyCallback& callback, void* userData) {
    RecordedRequest record;
    record.opcode = mScriptOpcode;
    record.params = params;
    ReloadState();
    const auto chapter = mScript.find(StringOr(mScriptWorking, "_ca"));
    if (mScriptOpcode == kOpcodeMissionList) {
        record.kind = "list";
        record.answered = chapter != mScript.end() && !chapter->second.list.isNull();
        mRequests.push_back(record);
        if (record.answered && callback) {
            callback(chapter->second.list, userData);
        }
        return;
    }
    if (mScriptOpcode != kOpcodeMissionResult) {
        record.kind = "unknown";
        mRequests.push_back(std::move(record));
        return;
    }
    record.kind = "result";
    const int32_t id = IntOr0(params, "id");
    // Any nonzero finish counts as 1, so a script entry must use exactly 0 or 1 to match.
    const int32_t finish = IntOr0(params, "finish") != 0 ? 1 : 0;
    const std::string kind = StringOr(params, "mission");
    const Result* found = nullptr;
    if (chapter != mScript.end()) {
        for (const Result& result : chapter->second.results) {
            if (result.mission == kind && result.id == id && result.finish == finish) {
                // A mission played again takes its first completion not yet
                // booked; the last one answers repeats.
                found = &result;
                // With completions A and B for the same mission, a store holding A selects B; once
                // both are booked, B stays selected as the repeat.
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
    // Nothing is paid or stored here. A repeated completion reports the coins now held, not a
    // second reward.
    if (found->finish == 0 || isBooked(found->transaction)) {
        if (found->finish != 0) {
            reply["cash"] = workingCoins();
        }
        mRequests.push_back(std::move(record));
        if (callback) {
            callback(reply, userData);
        }
        return;
    }
    Json::Value pending(Json::objectValue);
    // Added in 64 bits so the sum cannot overflow before the cap: 100 held plus a reward of 50
    // gives 150, and anything above kCashLimit becomes kCashLimit.
    const int64_t coins = std::min<int64_t>(
        int64_t{workingCoins()} + IntOr0(reply, "rewardsp"), kCashLimit);
    pending["_inventory"]["coins"] = static_cast<int32_t>(coins);
    reply["cash"] = static_cast<int32_t>(coins);
    const Json::Value& items = reply["itm"];
    for (const std::string& key :
         items.isObject() ? items.getMemberNames() : std::vector<std::string>{}) {
        // Pending holds new totals, not differences: 3 held and 2 granted stores 5, while 1 held
        // and -4 granted stores 0.
        const int64_t count =
            int64_t{IntOr0(mScriptWorking["_go"], key.c_str())} + items[key].asInt();
        pending["_go"][key] = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
    }
    pending["xp"] = reply["xp"];
    // The next request looks up its chapter by this value, so this is what moves the script on.
    pending["_ca"] = reply["chapter"];
    pending["_mic"] = reply["missionCount"];
    pending[kBookedKey] = found->transaction;
    record.booked = true;
    mRequests.push_back(std::move(record));
    if (callback) {
        callback(reply, userData);
    }
    // Stored last, so these totals, worked out before the callback, win over whatever it wrote
    // under the same entries.
    storePending(pending);
}
