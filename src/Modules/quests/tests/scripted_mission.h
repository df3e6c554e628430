// A mission request for the flow's tests: it answers from a script of
// chapters and their results instead of the chapter files, books a
// completion's coins, items, experience, chapter and counts into the key
// section once per transaction ("_mtx"), and records every request.
//
//   {"chapters": {"ch0": {"list": {...},
//                         "results": [{"mission": "mm", "id": 1, "finish": 1,
//                                      "tx": "ch0.mm.1", "reply": {...}}]}}}
#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "mission_protocol.h"

class ScriptedMission : public CMission {
public:
    struct RecordedRequest {
        std::string kind;  // "list", "result" or "unknown"
        int32_t opcode = -1;
        Json::Value params;
        bool answered = false;
        bool booked = false;
    };

    bool LoadMissionScript(const std::string& text, const std::string& name);
    void ReloadState() override;
    void SetOpcode(int32_t opcode) override { mScriptOpcode = opcode; }
    void HandleRequest(const Json::Value& params, const MissionReplyCallback& callback,
                       void* userData) override;
    const std::vector<RecordedRequest>& Requests() const { return mRequests; }

private:
    struct Result {
        std::string mission;
        int32_t id = 0;
        int32_t finish = 0;
        std::string transaction;
        Json::Value reply;
    };
    struct Chapter {
        Json::Value list;
        std::vector<Result> results;
    };

    bool isBooked(const std::string& transaction) const;
    int32_t workingCoins() const;
    void storePending(const Json::Value& pending);

    std::map<std::string, Chapter> mScript;
    Json::Value mScriptWorking;
    int32_t mScriptOpcode = -1;
    std::vector<RecordedRequest> mRequests;
};
