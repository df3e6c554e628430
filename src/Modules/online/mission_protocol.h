// The mission protocol answered on the device: which missions a chapter
// offers, the booking of a mission's result and the approval reward. It has
// the shape of a server protocol (short-key JSON requests and replies) but no
// request leaves the device: `CMission` answers each one from a mission
// script shipped with the game's data and books what it answers into the
// save game's key section. The quest layer owns the one `CMission`.
//
// Every reply runs inside the call that made the request, on the caller's
// thread; the key section is stored after the reply callback returns.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// How the protocol reaches the save game's key section without knowing the
// save game: `load` answers the section as one JSON object, `store` replaces
// the section's content with a document and saves it (one atomic write).
struct MissionKeyStore {
    std::function<Json::Value()> load;
    std::function<void(const Json::Value&)> store;
};

// The reply and the user data given with the request.
using MissionReplyCallback = std::function<void(const Json::Value& reply, void* userData)>;

class CMission {
public:
    static constexpr int32_t kOpcodeMissionResult = 21;
    static constexpr int32_t kOpcodeMissionList = 22;
    static constexpr int32_t kCashLimit = 9999999;
    // The script is data of the game; anything larger is not one.
    static constexpr size_t kMaxScriptBytes = 1 << 20;
    // The key of the key section that lists the booked transactions.
    static constexpr const char* kBookedKey = "_mtx";

    // What happened to each request, oldest first.
    struct RecordedRequest {
        // "list", "result", "approval", "claim" or "unknown".
        std::string kind;
        int32_t opcode = -1;
        Json::Value params;
        bool answered = false;
        // The request booked a transaction (false for a repeated one).
        bool booked = false;
    };

    CMission();
    virtual ~CMission();
    CMission(const CMission&) = delete;
    CMission& operator=(const CMission&) = delete;

    void SetKeyStore(MissionKeyStore store) { mStore = std::move(store); }

    // Reads the mission script from a file; false, with the reason naming
    // the file in `error` (when given), for a file that cannot be read or a
    // script that is refused. A refused script leaves the previous one.
    bool LoadMissionFiles(const std::string& path, std::string* error = nullptr);
    // The same over the script's text; `name` names it in errors.
    bool LoadMissionScript(const std::string& text, const std::string& name,
                           std::string* error = nullptr);
    bool HasScript() const { return mLoaded; }

    // Takes the working copy from the key section.
    void ReloadState();
    // The opcode of the next request: 21 mission result, 22 mission list.
    void SetOpcode(int32_t opcode) { mOpcode = opcode; }
    // Runs one request of the stored opcode. Mission result parameters: "id"
    // (int), "finish" (1 completed, 0 failed), "mission" ("mm", "sm", "prm",
    // "rm"). A request the script does not answer gets no reply; an opcode
    // other than 21 and 22 is answered with nothing and saves nothing.
    void HandleRequest(const Json::Value& params, const MissionReplyCallback& callback,
                       void* userData);
    void GetApprovalStatus(const MissionReplyCallback& callback, void* userData);
    void ClaimApprovalReward(const MissionReplyCallback& callback, void* userData);
    // Nothing waits on the device, so there is nothing to reset.
    void ResetMissionRequest() {}

    const std::vector<RecordedRequest>& Requests() const { return mRequests; }
    const Json::Value& WorkingCopy() const { return mWorking; }

private:
    struct ScriptedResult {
        std::string mission;
        int32_t id = 0;
        int32_t finish = 0;
        std::string transaction;
        Json::Value reply;
    };
    struct ScriptedChapter {
        bool hasList = false;
        Json::Value list;
        std::vector<ScriptedResult> results;
    };

    void answerResult(const Json::Value& params, const MissionReplyCallback& callback,
                      void* userData, RecordedRequest& record);
    bool isBooked(const std::string& transaction) const;
    int32_t workingCoins() const;
    // Applies the pending changes onto a fresh copy of the key section and
    // stores it.
    void storePending(const Json::Value& pending);

    MissionKeyStore mStore;
    bool mLoaded = false;
    std::map<std::string, ScriptedChapter> mChapters;
    Json::Value mApproval;
    std::string mClaimTransaction;
    int32_t mClaimReward = 0;
    int32_t mOpcode = -1;
    Json::Value mWorking;
    std::vector<RecordedRequest> mRequests;
};
