// One request of the game to the social library, from its creation by the
// facade to the moment the game has taken its answer: what it is (network,
// type, parameters, the operation that runs it), where it stands and
// everything a backend may answer. The facade's queue owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KQSocialLib/MemoryStream.h"
#include "KQSocialLib/SNSRecords.h"
#include "KQSocialLib/SNSTypes.h"

namespace sociallib {

class SNSWrapperBase;
class SNSRequestState;

// Calls the one backend operation that serves a request.
using SNSRequestHandler = std::function<void(SNSWrapperBase*, SNSRequestState&)>;

class SNSRequestState {
public:
    SNSRequestState(int32_t network, SNSRequestHandler handler, int32_t requestType,
                    int32_t responseKind, int32_t state);

    // Parameter writers, in call order.
    void writeParamCount(int32_t count);
    void writeStringParam(const std::string& text);
    void writeStringListParam(const std::vector<std::string>& list);
    void writeIntParam(int32_t value);
    void writeBoolParam(bool value);

    // Parameter readers; a value not all there reads as zero or empty.
    int32_t rewindAndReadInt();
    int32_t readInt();
    std::string readString();
    // A count that more texts than the remaining bytes could hold (each
    // needs two bytes of length) reads as an empty list.
    std::vector<std::string> readStringList();
    bool readBool();
    double readDouble();

    // Ends the request with `message` as its text (kind 1, state 4).
    void setError(const std::string& message);
    // Ends the request as refused for a missing permission (kind 12,
    // state 4) with the permission's status.
    void setPermissionError(int32_t status, const std::string& message);
    // Takes the results an answer was parsed into on a worker, in a copy of
    // this request, when the copy's completion reaches the request.
    void takeResultsOf(const SNSRequestState& parsed);

    int32_t m_requestId;
    int32_t m_state;
    int32_t m_requestType;
    int32_t m_responseKind;
    int32_t m_network;
    bool m_isDone = false;
    SNSRequestHandler m_callback;
    CDynamicMemoryStream m_parameters;
    bool m_boolValue = false;
    std::string m_resultString;
    int64_t m_errorCode = 0;
    std::vector<std::string> m_stringList;
    std::map<std::string, std::string> m_stringMap;
    std::map<std::string, SNSUserData> m_userData;
    int32_t m_requestedPermission = -1;
    int32_t m_permissionStatus = -1;
    std::vector<SNSAchievementData> m_achievements;
    std::vector<SNSLeaderboardRowData> m_leaderboardRows;
    std::vector<SNSLeaderboard> m_leaderboards;
    std::vector<SNSLikeData> m_likes;
    CDynamicMemoryStream m_resultStream;
    int32_t m_intResult = 0;
    bool m_userInteraction = false;
    bool m_cancelled = false;
    bool m_playerChanged = false;
    // 0 by default, 1 GAME_REQUEST, 2 LOGIN and LOGOUT.
    int32_t m_priority = 0;

    // The id the next request gets (tests read it).
    static int32_t peekNextRequestId();
};

}  // namespace sociallib
