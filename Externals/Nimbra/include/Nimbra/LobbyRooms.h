// What the lobby rooms client exchanges with the lobby servers and keeps of
// what they say: the line framing of both TCP connections and its strict
// JSON reader, the room and member records filled from the matchmaker's and
// the lobby servers' objects, and the matchmaker component that runs an
// automatch and turns its answer into room records.
#pragma once

#include <json/value.h>
#include <kqwebtools/thread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraRequest.h"

class Nimbra;

namespace halcet {

// The most a connection holds of one message before its line feed.
inline constexpr uint32_t kLineCapacity = 10240;

// The servers' JSON: no comments, an object or an array at the top, and
// whatever follows the first value ignored. False (out null) otherwise.
bool ReadMessage(const char* text, size_t length, Json::Value* out);
// "The response is not a valid json. Response = " and the text.
std::string InvalidJsonMessage(const std::string& text);

// The bytes a connection received and has not handled yet. A message is
// everything up to its line feed; the bytes after it wait for the next
// message (two replies in one read are two messages).
class LineReader {
public:
    // The room left before the buffer is full.
    uint32_t Room() const { return kLineCapacity - static_cast<uint32_t>(bytes_.size()); }
    // False, nothing kept, when the bytes do not fit in the room left.
    bool Append(const char* data, size_t length);
    // The next whole message without its line feed; false when none is
    // complete yet.
    bool TakeMessage(std::string* message);
    // Full and no line feed in it: the message can never complete.
    bool Overflowed() const;
    // What is left, for the reader that takes the stream over.
    std::string TakeRest();
    void Clear() { bytes_.clear(); }
    size_t Size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

}  // namespace halcet

// One player of a room. Copies are deep; every field is read and written
// under the record's own lock.
class LobbyMember {
public:
    LobbyMember() = default;
    LobbyMember(const LobbyMember& other);
    LobbyMember& operator=(const LobbyMember& other) = delete;

    int32_t Parse(const Json::Value& value);
    std::string GetName() const;
    std::string GetCredential() const;
    std::string GetClientId() const;
    std::map<std::string, std::string> GetCustomAttributes() const;
    bool IsParsed() const;

private:
    mutable kqwebtools::Mutex lock_;
    std::string credential_;
    std::string name_;
    std::string clientId_;
    std::map<std::string, std::string> custom_;
    bool parsed_ = false;
};

// A room as the matchmaker and the lobby servers describe it. A room can be
// filled from several messages in turn: keys a message lacks keep their
// values. Accessors hand out copies, so a reader never holds a reference
// into a record another thread is parsing.
class LobbyRoom {
public:
    LobbyRoom();
    LobbyRoom(const LobbyRoom&) = delete;
    LobbyRoom& operator=(const LobbyRoom&) = delete;

    // The empty values; the available slots are left as they are.
    void Clear();
    int32_t Parse(const Json::Value& value);

    std::string GetRoomId() const;
    std::string GetName() const;
    std::string GetClientId() const;
    std::string GetLobbyHost() const;
    std::string GetControllerHost() const;
    int32_t GetLobbyTcpPort() const;
    int32_t GetLobbyHttpPort() const;
    int32_t GetControllerPort() const;
    int32_t GetCapacity() const;
    int32_t GetAvailableSlots() const;
    bool IsFull() const;
    bool IsGameStarted() const;
    bool IsParsed() const;
    Json::Value GetReservationCodes() const;
    Json::Value GetCustomAttributes() const;
    // A copy of the owner, or none.
    std::unique_ptr<LobbyMember> GetOwner() const;
    std::vector<std::string> GetMemberNames() const;
    size_t GetMemberCount() const;

    void SetOwner(const LobbyMember& member);
    void AddMember(const LobbyMember& member);
    // The first member of exactly that name; false when there is none.
    bool RemoveMember(const std::string& name);

private:
    void ClearLocked();

    mutable kqwebtools::Mutex lock_;
    std::string clientId_;
    std::string name_;
    std::string roomId_;
    std::unique_ptr<LobbyMember> owner_;
    bool full_ = false;
    int32_t capacity_ = -1;
    int32_t availableSlots_ = 0;
    std::vector<std::unique_ptr<LobbyMember>> members_;
    bool gameStarted_ = false;
    std::string lobbyHost_;
    int32_t lobbyTcpPort_ = -1;
    int32_t lobbyHttpPort_ = -1;
    std::string controllerHost_;
    int32_t controllerPort_ = -1;
    Json::Value reservationCodes_;
    Json::Value custom_;
    bool parsed_ = false;
};

// Runs an automatch through the client's matchmaker interface and makes
// room records of its answer. It has no lock: callers run one operation at
// a time (the game reads the rooms from the automatch's own callback).
class HalcetMatchmaker {
public:
    HalcetMatchmaker(std::weak_ptr<Nimbra> client, std::string clientId);
    ~HalcetMatchmaker();

    // The interface's status, or 811 when the client has gone. The answer's
    // room objects arrive in the raw results (on a worker thread for an
    // asynchronous call, before its callback runs).
    int32_t Automatch(int32_t accountType, const std::string& automatcher, uint32_t timeout,
                      const std::string& filter, const std::string& user,
                      const std::string& serverType, int32_t score, int32_t scoreMin,
                      int32_t scoreMax, const std::string& isolated, uint32_t fill,
                      const std::string& midgameJoin, bool async, NimbraArgumentCallback callback,
                      void* userData);
    // Rebuilt from the raw results; valid until the next call of any kind.
    const std::vector<std::unique_ptr<LobbyRoom>>& GetRooms();
    void Clear();
    const std::string& GetClientId() const { return clientId_; }

private:
    std::weak_ptr<Nimbra> client_;
    std::string clientId_;
    std::vector<NimbraResponse> rawResults_;
    std::vector<std::unique_ptr<LobbyRoom>> rooms_;
};
