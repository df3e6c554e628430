/*
 * Sends each request as one packet over a TCP connection and matches the answer to it by net id.
 * Send builds the frame and queues it; the thread in Run connects once something is queued,
 * writes, reads and times requests out. Results go through Finish into a list that Update empties,
 * so completions run on Update's caller and not on the thread. The queue and the finished list are
 * shared under mLock, while the socket, the stream and the waiting list are touched by the thread
 * alone. StartThread comes first: it starts the login that supplies the token later requests
 * carry.
 */
#include "game_server_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <json/writer.h>

#include "kqf/thread.h"
#include "online_json.h"
#include "packet_buffer.h"
#include "platform/settings.h"

namespace {

// One counter for the whole process: every request takes the next net id.
// It wraps rather than overflows; only its low 16 bits travel.
std::mutex gNetIdLock;
uint32_t gNextNetId = 0;

int32_t takeNetId() {
    std::lock_guard<std::mutex> lock(gNetIdLock);
    // The mask keeps the id from being negative: 0x7FFFFFFF is followed by 0. On the wire id 65541
    // is 5.
    return static_cast<int32_t>(gNextNetId++ & 0x7FFFFFFFu);
}

// How long the thread waits for bytes before it looks at its queue again.
constexpr int kPollMs = 10;
// How long a connection may take to open on the loopback.
constexpr int kConnectMs = 2000;

bool splitAddress(const std::string& address, std::string* host, uint16_t* port) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        return false;
    }
    const std::string digits = address.substr(colon + 1);
    // Five digits cannot overflow strtol, and the digits-only test refuses the signs and blanks
    // that strtol would accept.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    // Five digits still reach 99999, so the range needs its own test.
    if (value <= 0 || value > 65535) {
        return false;
    }
    *host = address.substr(0, colon);
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// Looks the opcode up by its distance from 5: opcode 17 is index 12 and gives 2. The mapping
// cannot be reversed, since opcodes 27 and 29 both give 30. The bounds below must match the 59
// entries.
int32_t GameServerApiId(int32_t opcode) {
    // Opcodes 5 to 63; each row is the api id of opcode 5 + index.
    static const int8_t kApiIds[] = {
        0,  58, 58, 58, 1,  3,  58, 20, 19, 16,  // 5-14
        9,  17, 2,  18, 12, 54, 5,  4,  6,  7,   // 15-24
        8,  10, 30, 39, 30, 25, 24, 26, 28, 29,  // 25-34
        31, 23, 38, 33, 34, 35, 36, 37, 40, 41,  // 35-44
        42, 43, 46, 47, 48, 49, 50, 51, 52, 53,  // 45-54
        22, 21, 27, 56, 57, 58, 58, 58, 45,      // 55-63
    };
    if (opcode < 5 || opcode > 63) {
        return GAME_SERVER_API_UNSUPPORTED;
    }
    return kApiIds[opcode - 5];
}

// Returns the reply's own retcode, or ONLINE_RESULT_BAD_REPLY when the body cannot be read as an
// object. The response is filled only for retcode 0 and stays null otherwise: {"retcode":404}
// returns 404 and a null response.
int32_t ReadGameServerReply(const uint8_t* body, int32_t length, Json::Value* response) {
    *response = Json::Value();
    if (body == nullptr || length < 0) {
        return ONLINE_RESULT_BAD_REPLY;
    }
    // The text ends at the zero bytes that pad it to 4.
    const void* zero = std::memchr(body, 0, static_cast<size_t>(length));
    // A 10-byte text padded to 12 is parsed as 10 bytes; a body without a zero byte is taken
    // whole.
    const size_t textLength = zero != nullptr
                                  ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - body)
                                  : static_cast<size_t>(length);
    Json::Value reply;
    if (!ParseOnlineJson(std::string(reinterpret_cast<const char*>(body), textLength), reply,
                         true) ||
        !reply.isObject()) {
        return ONLINE_RESULT_BAD_REPLY;
    }
    reply.removeMember("__initialized_tv");
    reply.removeMember("__arrived_tv");
    reply.removeMember("__send_tv");
    // A reply without a retcode counts as a success; one whose retcode is not an integer, such as
    // "0" in quotes, is unreadable.
    int32_t retcode = 0;
    if (reply.isMember("retcode")) {
        const Json::Value& code = reply["retcode"];
        if (!code.isInt()) {
            return ONLINE_RESULT_BAD_REPLY;
        }
        // Copied out before removeMember destroys the value that code refers to.
        retcode = code.asInt();
        reply.removeMember("retcode");
    }
    if (retcode == 0) {
        *response = std::move(reply);
    }
    return retcode;
}

CLoopbackGameSession::CLoopbackGameSession()
    : CLoopbackGameSession(platform::GetSetting("gameServer.address", "")) {}

CLoopbackGameSession::CLoopbackGameSession(std::string address) {
    // An empty address is no error and prints nothing; only a malformed one is reported.
    if (!address.empty() && !splitAddress(address, &mHost, &mPort)) {
        std::fprintf(stderr, "[online] gameServer.address \"%s\" is not host:port; offline\n",
                     address.c_str());
        mPort = 0;
    }
}

CLoopbackGameSession::~CLoopbackGameSession() {
    if (mThread.joinable()) {
        {
            // The flag changes under the lock so that the change cannot fall between the thread's
            // test of it and its wait, where the wake-up would be lost.
            std::lock_guard<std::mutex> lock(mLock);
            mRunning.store(false);
        }
        mWake.notify_all();
        // The thread uses the session's members, so it must have ended before they are destroyed.
        // A connect or send in progress may hold this up for its own time limit.
        mThread.join();
    }
}

// Repeated calls do nothing. Offline, the session is ready at once and no thread exists, so the
// destructor has none to join.
void CLoopbackGameSession::StartThread() {
    if (mStarted) {
        return;
    }
    mStarted = true;
    if (IsOffline()) {
        SetReady(true);
        return;
    }
    SetServicesInitialised(true);
    // Set before the thread starts, because Run tests it first and would otherwise return at once.
    mRunning.store(true);
    mThread = std::thread(&CLoopbackGameSession::Run, this);
    StartLogin();
}

// Allows one login at a time: the flag stays set until OnLogin clears it. The login is the request
// sent without a token, as its answer brings one.
void CLoopbackGameSession::StartLogin() {
    if (mLoginRunning || IsOffline()) {
        return;
    }
    mLoginRunning = true;
    SetLoginState(ONLINE_LOGIN_STATE_LOGIN);
    CountLoginAttempt();
    Json::Value params(Json::objectValue);
    params["client_id"] = platform::GetSetting("gameServer.clientId", "veld2");
    params["version"] = platform::InfoString("CFBundleVersion");
    Send(GAME_SERVER_OPCODE_LOGIN, params,
         [this](int32_t result, const Json::Value& response) { OnLogin(result, response); });
}

// Runs from Update. A failed login makes the session ready too, so ready means the attempt is over
// and not that the player is online.
void CLoopbackGameSession::OnLogin(int32_t result, const Json::Value& response) {
    mLoginRunning = false;
    SetReady(true);
    const Json::Value& token = JsonMember(response, "token");
    // Result 0 without a non-empty token string is still a failure, reported as
    // ONLINE_RESULT_BAD_REPLY.
    if (result != 0 || !token.isString() || token.asString().empty()) {
        std::fprintf(stderr, "[online] game server login failed (%d)\n",
                     result != 0 ? result : ONLINE_RESULT_BAD_REPLY);
        SetOnline(false);
        SetLoginState(0);
        return;
    }
    SetToken(token.asString());
    // Counts true and non-zero integers; a missing member or a string such as "1" does not count.
    const auto truthy = [&](const char* name) {
        const Json::Value& v = JsonMember(response, name);
        return (v.isBool() && v.asBool()) || (v.isInt() && v.asInt() != 0);
    };
    // A required update wins when both members are set.
    SetUpdateState(truthy("required")   ? ONLINE_UPDATE_REQUIRED
                   : truthy("optional") ? ONLINE_UPDATE_OPTIONAL
                                        : ONLINE_UPDATE_NONE);
    const Json::Value& time = JsonMember(response, "time");
    // A time that is missing or not an integer leaves the earlier value in place, as does the
    // leaderboard end below.
    if (time.isInt64()) {
        SetServerTime(time.asInt64());
    }
    const Json::Value& end = JsonMember(response, "leaderboard_end");
    if (end.isInt64()) {
        SetLeaderboardEnd(end.asInt64());
    }
    // The account the server knows the player by; a member that is not a
    // string leaves it unnamed.
    const Json::Value& credential = JsonMember(response, "credential");
    const Json::Value& name = JsonMember(response, "display_name");
    SetAccount(credential.isString() ? credential.asString() : std::string(),
               name.isString() ? name.asString() : std::string());
    SetOnline(true);
    SetLoginState(ONLINE_LOGIN_STATE_LOGGED_IN);
    SetLoginFinished(true);
    SetCloudCheckDone(true);
}

// The base class decides whether a restart is due; a changed login state is the sign that it did,
// and only then is a new login sent.
void CLoopbackGameSession::RestartLogin() {
    const int32_t before = LoginState();
    COnlineManager::RestartLogin();
    if (LoginState() != before) {
        SetLoginFinished(false);
        StartLogin();
    }
}

// Works on its own copy of the parameters. The token is read now, so a request already queued
// keeps the old one after a new login.
Json::Value CLoopbackGameSession::WithToken(Json::Value params) const {
    params["token"] = Token();
    return params;
}

void CLoopbackGameSession::SendKeepAlive(std::function<void()> /*completion*/) {}

void CLoopbackGameSession::UploadPlayTime(int32_t /*seconds*/, ResultCompletion /*completion*/) {}

void CLoopbackGameSession::UploadProfile(const Json::Value& /*document*/, bool /*force*/,
                                         ProfileCompletion completion, void* context) {
    // Deferred rather than called here, so the caller is not re-entered. The completion gets the
    // offline result with an empty object, not null.
    Defer([completion = std::move(completion), context] {
        completion(ONLINE_RESULT_OFFLINE, Json::Value(Json::objectValue), context);
    });
}

void CLoopbackGameSession::SendBirthday(int32_t year, int32_t month, int32_t day,
                                        ResultCompletion completion) {
    Json::Value params(Json::objectValue);
    // Travels as an array in the order year, month, day, such as [2001, 4, 30].
    Json::Value birthday(Json::arrayValue);
    birthday.append(year);
    birthday.append(month);
    birthday.append(day);
    params["birthday"] = birthday;
    Send(GAME_SERVER_OPCODE_BIRTHDAY, WithToken(params),
         [completion = std::move(completion)](int32_t result, const Json::Value&) {
             completion(result);
         });
}

void CLoopbackGameSession::SendPendingTime(int64_t value, ResultCompletion completion) {
    Json::Value params(Json::objectValue);
    params["time"] = static_cast<Json::Int64>(value);
    Send(GAME_SERVER_OPCODE_PENDING_TIME, WithToken(params),
         [completion = std::move(completion)](int32_t result, const Json::Value&) {
             completion(result);
         });
}

void CLoopbackGameSession::RequestProgressSync(ReplyCompletion completion) {
    Send(GAME_SERVER_OPCODE_PROGRESS_SYNC, WithToken(Json::Value(Json::objectValue)),
         std::move(completion));
}

void CLoopbackGameSession::PostLeaderboardScore(int32_t score, const std::string& displayName,
                                                const std::string& credential,
                                                const std::string& leaderboardName,
                                                ReplyCompletion completion) {
    Json::Value params(Json::objectValue);
    params["score"] = score;
    params["display_name"] = displayName;
    params["credential"] = credential;
    params["leaderboardname"] = leaderboardName;
    Send(GAME_SERVER_OPCODE_LEADERBOARD_SCORE, WithToken(params), std::move(completion));
}

void CLoopbackGameSession::RequestDailyGoals(int32_t chapter, ReplyCompletion completion) {
    Json::Value params(Json::objectValue);
    params["chapter"] = chapter;
    Send(GAME_SERVER_OPCODE_DAILY_GOALS, WithToken(params), std::move(completion));
}

void CLoopbackGameSession::ReportDailyGoalStage(ReplyCompletion completion) {
    Send(GAME_SERVER_OPCODE_DAILY_GOAL_STAGE, WithToken(Json::Value(Json::objectValue)),
         std::move(completion));
}

// Every path ends in the queue or in Finish. Even an immediate failure therefore reaches the
// completion through a later Update, never from inside this call.
void CLoopbackGameSession::Send(int32_t opcode, const Json::Value& params,
                                ReplyCompletion completion) {
    Request request;
    request.netId = takeNetId();
    request.opcode = opcode;
    request.apiId = GameServerApiId(opcode);
    // The time-out counts from here, so time spent in the queue is included.
    request.createdMs = kqf::GetMilliseconds();
    request.completion = std::move(completion);
    if (IsOffline()) {
        Finish(request, ONLINE_RESULT_OFFLINE, Json::Value());
        return;
    }
    if (request.apiId == GAME_SERVER_API_UNSUPPORTED) {
        Finish(request, ONLINE_RESULT_UNSUPPORTED, Json::Value());
        return;
    }
    Json::StreamWriterBuilder writer;
    const std::string text = Json::writeString(writer, params) + "\n";
    OutgoingPacket packet;
    if (!packet.Append(text.data(), static_cast<int32_t>(text.size()))) {
        Finish(request, ONLINE_RESULT_TOO_LONG, Json::Value());
        return;
    }
    packet.SetRequestHeader(0, static_cast<uint16_t>(request.netId),
                            static_cast<uint16_t>(request.apiId), PACKET_KIND_REQUEST);
    if (packet.Seal(false, nullptr) != 0) {
        Finish(request, ONLINE_RESULT_TOO_LONG, Json::Value());
        return;
    }
    // Copied out because the packet and its buffer end with this function.
    request.frame.assign(packet.Start(), packet.Start() + packet.Length());
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQueue.push_back(std::move(request));
    }
    // Ends the wait of a thread without a connection. With one open, the thread sees the queue
    // after its poll, at most kPollMs later.
    mWake.notify_all();
}

// Takes mLock itself, so no caller may hold it. The completion is moved out, which leaves the
// request spent.
void CLoopbackGameSession::Finish(Request& request, int32_t result, Json::Value response) {
    std::lock_guard<std::mutex> lock(mLock);
    mFinished.push_back({std::move(request.completion), result, std::move(response)});
}

void CLoopbackGameSession::Update(int32_t /*deltaMs*/) {
    RunDeferred();
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Swapping gives this call a fixed batch: a request that a completion sends and that fails
        // at once is answered by the next Update, not in this loop.
        finished.swap(mFinished);
    }
    // Outside the lock: a completion may queue the next request.
    for (Finished& f : finished) {
        if (f.completion) {
            f.completion(f.result, f.response);
        }
    }
}

// Each pass sends, then reads or waits, then expires. Both the poll and the wait are bounded by
// kPollMs, so the passes keep coming while nothing happens.
void CLoopbackGameSession::Run() {
    while (mRunning.load()) {
        SendQueued();
        if (mSocket >= 0) {
            Receive();
        } else {
            std::unique_lock<std::mutex> lock(mLock);
            mWake.wait_for(lock, std::chrono::milliseconds(kPollMs),
                           [this] { return !mRunning.load() || !mQueue.empty(); });
        }
        ExpireWaiting();
    }
    // The session is going away: what still waits is dropped with it.
    Disconnect(ONLINE_RESULT_OFFLINE);
}

bool CLoopbackGameSession::Connect() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(mPort);
    if (inet_pton(AF_INET, mHost.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "[online] game server host \"%s\" is not an IPv4 address\n",
                     mHost.c_str());
        return false;
    }
    // Non-blocking, so that poll can put a limit on connecting and sending.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        return false;
    }
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A socket also turns writable when connecting fails, so SO_ERROR has to confirm the
        // success. A poll that times out counts as a failure.
        rc = poll(&p, 1, kConnectMs) == 1 &&
                     getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0
                 ? 0
                 : -1;
    }
    if (rc != 0) {
        close(s);
        return false;
    }
    const int on = 1;
    // Small frames go out at once instead of waiting to be merged with later ones.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    mSocket = s;
    mStream.Clear();
    mConnections.fetch_add(1);
    return true;
}

// Fails the requests already sent with the given result. Those still in the queue stay there, and
// the next SendQueued opens a new connection for them.
void CLoopbackGameSession::Disconnect(int32_t waitingResult) {
    if (mSocket >= 0) {
        close(mSocket);
        mSocket = -1;
    }
    // A partial packet left from this connection would shift the framing of the next one.
    mStream.Clear();
    // Their answers can no longer come.
    for (Request& request : mWaiting) {
        Finish(request, waitingResult, Json::Value());
    }
    mWaiting.clear();
}

void CLoopbackGameSession::SendQueued() {
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mQueue.empty()) {
                return;
            }
            // Taken one at a time, so the lock is not held while connecting or sending.
            request = std::move(mQueue.front());
            mQueue.pop_front();
        }
        if (mSocket < 0 && !Connect()) {
            Finish(request, ONLINE_RESULT_OFFLINE, Json::Value());
            continue;
        }
        size_t sent = 0;
        bool failed = false;
        while (sent < request.frame.size()) {
            // One call may take part of the frame: if 3000 of 5000 bytes go, the next starts at
            // offset 3000. MSG_NOSIGNAL turns a closed peer into an error instead of a signal that
            // ends the process.
            const ssize_t n = send(mSocket, request.frame.data() + sent,
                                   request.frame.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            // A full send buffer is no failure until it has stayed full for kConnectMs.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{mSocket, POLLOUT, 0};
                if (poll(&p, 1, kConnectMs) == 1) {
                    continue;
                }
            }
            failed = true;
            break;
        }
        // A frame cut short would make the server misread whatever follows, so the connection goes
        // too. This request ends as offline, the ones sent before it as timed out.
        if (failed) {
            Finish(request, ONLINE_RESULT_OFFLINE, Json::Value());
            Disconnect(ONLINE_RESULT_TIMED_OUT);
            continue;
        }
        mWaiting.push_back(std::move(request));
    }
}

void CLoopbackGameSession::Receive() {
    pollfd p{mSocket, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) {
        return;
    }
    const ssize_t n =
        recv(mSocket, mStream.FreeSpace(), static_cast<size_t>(mStream.FreeBytes()), 0);
    // Zero bytes means the server closed the connection; the excepted errors are passing ones and
    // leave it open.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Disconnect(ONLINE_RESULT_TIMED_OUT);
        return;
    }
    if (n < 0) {
        return;
    }
    mStream.Received(static_cast<int32_t>(n));
    std::vector<uint8_t> packet;
    // One read can hold several packets and the start of another. The loop delivers the complete
    // ones and the rest stays in the stream for the next read.
    for (;;) {
        const PacketStreamReader::Step step = mStream.Next(&packet);
        if (step == PacketStreamReader::Step::NeedMore) {
            return;
        }
        // Without a known packet boundary there is no place to resume, so the connection is given
        // up.
        if (step == PacketStreamReader::Step::Broken) {
            std::fprintf(stderr, "[online] the game server's stream cannot be framed; closed\n");
            Disconnect(ONLINE_RESULT_TIMED_OUT);
            return;
        }
        Deliver(packet);
    }
}

void CLoopbackGameSession::Deliver(const std::vector<uint8_t>& bytes) {
    IncomingPacket packet(bytes.data(), static_cast<int32_t>(bytes.size()));
    // A damaged packet is dropped: its request waits for its time-out.
    if (packet.HeaderLength() != PACKET_HEADER_BYTES || packet.Open(false, false, nullptr) != 0) {
        std::fprintf(stderr, "[online] a game server packet failed its checks; dropped\n");
        return;
    }
    const uint16_t netId = packet.NetId();
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        // Both sides are compared as 16 bits, so a request with id 65541 answers to 5. The first
        // match is the one sent earliest.
        if (static_cast<uint16_t>(it->netId) != netId) {
            continue;
        }
        // Moved out before erase destroys the element; the iterator is not used again, as both
        // paths below return.
        Request request = std::move(*it);
        mWaiting.erase(it);
        if (packet.Kind() != PACKET_KIND_REQUEST) {
            Finish(request, ONLINE_RESULT_BAD_REPLY, Json::Value());
            return;
        }
        Json::Value response;
        // A refusal from the server passes through as the result with a null response. Only an
        // unreadable answer is logged.
        const int32_t result = ReadGameServerReply(packet.Body(), packet.BodyLength(), &response);
        if (result == ONLINE_RESULT_BAD_REPLY) {
            std::fprintf(stderr, "[online] the game server's answer to opcode %d is not readable\n",
                         request.opcode);
        }
        Finish(request, result, std::move(response));
        return;
    }
    // An answer that arrives after its request timed out ends here.
    std::fprintf(stderr, "[online] no request waits for net id %u; dropped\n", netId);
}

void CLoopbackGameSession::ExpireWaiting() {
    const int64_t now = kqf::GetMilliseconds();
    const int64_t timeout = mTimeoutMs.load();
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        // Strictly more than the limit: with a limit of 5000, a request aged 5000 ms stays and one
        // aged 5001 ms ends.
        if (now - it->createdMs > timeout) {
            Finish(*it, ONLINE_RESULT_TIMED_OUT, Json::Value());
            // Finish has already taken the completion, and erase returns the next element, so the
            // loop does not advance here.
            it = mWaiting.erase(it);
        } else {
            ++it;
        }
    }
}
