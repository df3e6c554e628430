// The lobby's line framing and replies, the room and member records and
// the matchmaker component.
#include "Nimbra/LobbyRooms.h"

#include <json/reader.h>
#include <kqwebtools/json.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "Nimbra/HalcetRequest.h"
#include "Nimbra/Nimbra.h"

namespace halcet {

// Parses one message into out, which is set to null first and stays null whenever false is
// returned. Only an object or an array counts as a message; a bare text or number is refused.
bool ReadMessage(const char* text, size_t length, Json::Value* out) {
    *out = Json::Value();
    if (text == nullptr)
        return false;
    // JsonCpp recurses once per level and would throw past its own limit.
    if (kqwebtools::JsonNestingDepth(text, length, kqwebtools::kMaxJsonDepth) >
        kqwebtools::kMaxJsonDepth)
        return false;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["strictRoot"] = true;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    builder["allowSingleQuotes"] = false;
    // Text after the first complete value is ignored, so {"a":1} followed by other characters
    // still parses.
    builder["failIfExtra"] = false;
    // A repeated key is no error; the later value replaces the earlier one.
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = false;
    builder["stackLimit"] = 1000;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value value;
    if (!reader->parse(text, text + length, &value, &errors))
        return false;
    if (!value.isObject() && !value.isArray())
        return false;
    *out = std::move(value);
    return true;
}

std::string InvalidJsonMessage(const std::string& text) {
    return "The response is not a valid json. Response = " + text;
}

// Takes the whole chunk or none of it. After false the buffer is unchanged, and the caller has to
// take messages out before it offers the same bytes again.
bool LineReader::Append(const char* data, size_t length) {
    if (length > Room())
        return false;
    bytes_.append(data, length);
    return true;
}

// Removes the first complete line and gives it without its line feed. From "{}\n[1" it gives "{}"
// and leaves "[1" to wait for more bytes. An empty line is a message too: the result is true with
// an empty text.
bool LineReader::TakeMessage(std::string* message) {
    const size_t end = bytes_.find('\n');
    if (end == std::string::npos)
        return false;
    message->assign(bytes_, 0, end);
    bytes_.erase(0, end + 1);
    return true;
}

// A full buffer without a line feed can never complete a message. A full one that holds a line
// feed is no overflow, as TakeMessage can still make room.
bool LineReader::Overflowed() const {
    return bytes_.size() >= kLineCapacity && bytes_.find('\n') == std::string::npos;
}

// Hands over the unfinished bytes and leaves the reader empty, ready for new input.
std::string LineReader::TakeRest() {
    std::string rest;
    rest.swap(bytes_);
    return rest;
}

}  // namespace halcet

namespace {

bool IsText(const Json::Value& value, const char* text) {
    return value.isString() && value.asString() == text;
}

// Accepts the boolean and the text in any letter case, so "TRUE" counts. Numbers do not: 1 gives
// false.
bool IsTrue(const Json::Value& value) {
    if (value.isBool())
        return value.asBool();
    if (!value.isString())
        return false;
    std::string text = value.asString();
    // The character goes in as unsigned char because tolower is undefined for negative values,
    // which bytes above 127 may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == "true";
}

// Keys the records skip: they have no field of their own and must not show up among the custom
// attributes.
bool IsIgnoredKey(const std::string& key) {
    return key == "action" || key == "result" || key == "created";
}

// Texts stay texts; numbers and booleans become their text; arrays and
// objects their compact JSON.
std::string TextOf(const Json::Value& value) {
    if (value.isString())
        return value.asString();
    if (value.isNull())
        return std::string();
    std::string text = kqwebtools::JsonText(value);
    // JsonText ends its output with a line feed, which belongs to the wire and not to a stored
    // value.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Overwrites the field only with something that fits: true gives 1, 2.9 is cut to 2, while
// 3000000000 or a text leaves the old value. The range test comes before the cast because casting
// a double outside the int range is undefined.
void ReadInt(const Json::Value& value, int32_t* field) {
    if (value.isInt())
        *field = value.asInt();
    else if (value.isBool())
        *field = value.asBool() ? 1 : 0;
    else if (value.isDouble() && value.asDouble() >= INT_MIN && value.asDouble() <= INT_MAX)
        *field = static_cast<int32_t>(value.asDouble());
}

// Any number but zero is true and null is false; a text, even "true", leaves the field alone.
void ReadBool(const Json::Value& value, bool* field) {
    if (value.isBool())
        *field = value.asBool();
    else if (value.isNumeric())
        *field = value.asDouble() != 0.0;
    else if (value.isNull())
        *field = false;
}

// Null empties the field, whereas an array or object leaves it as it was.
void ReadText(const Json::Value& value, std::string* field) {
    if (value.isString() || value.isNumeric() || value.isBool() || value.isNull())
        *field = TextOf(value);
}

// A port given as text is read as a decimal number; text that does not
// start with one (or overflows) gives 0. Other kinds change nothing.
void ReadPort(const Json::Value& value, int32_t* field) {
    if (value.isInt()) {
        *field = value.asInt();
        return;
    }
    if (!value.isString())
        return;
    const std::string text = value.asString();
    // Empty text keeps the old port, unlike "abc", which sets 0.
    if (text.empty())
        return;
    // Leading space and one sign are allowed, and reading stops at the first character that is no
    // digit: " -80x" gives -80.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t number = 0;
    bool digits = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        digits = true;
        number = number * 10 + (text[at] - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the text is.
        // "3000000000" passes the limit at its tenth digit and gives 0.
        if (number > INT_MAX) {
            *field = 0;
            return;
        }
    }
    *field = digits ? static_cast<int32_t>(negative ? -number : number) : 0;
}

}  // namespace

// Turns a server reply into the request's result. It returns 0 for anything but an object and
// leaves the request untouched; otherwise it returns 1 and sets the result class: 0 for success, 1
// for a refusal, 2 when "success" is missing. The request's state is not changed here, and
// Complete is left to the caller.
int32_t HalcetRequest::CheckReply(HalcetRequest& request, const Json::Value& reply) {
    if (!reply.isObject())
        return 0;
    if (!reply.isMember("success")) {
        request.SetResultClass(2);
        request.SetMessage("'success' field not found", 0);
        return 1;
    }
    if (IsTrue(reply["success"])) {
        request.SetResultClass(0);
        return 1;
    }
    request.SetResultClass(1);
    std::string message;
    // The parts come in this fixed order, whatever the order in the reply, each as JSON text
    // followed by a slash; absent ones leave no gap.
    for (const char* key : {"reason", "error", "code"}) {
        if (reply.isMember(key))
            message += kqwebtools::JsonText(reply[key]) + "/";
    }
    // Stays 17 when neither "code" nor "error" holds one of the texts below.
    int32_t code = 17;
    // The reply is const, so looking up a missing key gives a null value and adds nothing; IsText
    // then says false.
    const Json::Value& given = reply["code"];
    const Json::Value& error = reply["error"];
    // "code" is looked at before "error": a reply with "room_full" and "system error" gives 5, not
    // 26.
    if (IsText(given, "room_not_found"))
        code = 6;
    else if (IsText(given, "room_full"))
        code = 5;
    else if (IsText(error, "programming error"))
        code = 23;
    else if (IsText(error, "parse error"))
        code = 24;
    else if (IsText(error, "security error"))
        code = 25;
    else if (IsText(error, "system error"))
        code = 26;
    request.SetErrorCode(code);
    request.SetMessage(message, 0);
    return 1;
}

// Locks the source alone, as no other thread can know the new object yet. The copy has a lock of
// its own.
LobbyMember::LobbyMember(const LobbyMember& other) {
    kqwebtools::ScopedMutex locked(other.lock_);
    credential_ = other.credential_;
    name_ = other.name_;
    clientId_ = other.clientId_;
    custom_ = other.custom_;
    parsed_ = other.parsed_;
}

// Merges the value into the record: a key that is absent keeps its former value. Keys without a
// field go into the custom map as text, and "custom_attributes" itself is stored that way too,
// after the map has been emptied for it.
int32_t LobbyMember::Parse(const Json::Value& value) {
    kqwebtools::ScopedMutex locked(lock_);
    if (value.isObject()) {
        if (value.isMember("custom_attributes"))
            custom_.clear();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string key = it.name();
            if (key == "client_id")
                ReadText(*it, &clientId_);
            else if (key == "credential")
                ReadText(*it, &credential_);
            else if (key == "name")
                ReadText(*it, &name_);
            else if (!IsIgnoredKey(key))
                custom_[key] = TextOf(*it);
        }
    }
    // Set for any input, so IsParsed says that Parse has run, not that it found something.
    parsed_ = true;
    return 0;
}

std::string LobbyMember::GetName() const {
    kqwebtools::ScopedMutex locked(lock_);
    return name_;
}

std::string LobbyMember::GetCredential() const {
    kqwebtools::ScopedMutex locked(lock_);
    return credential_;
}

std::string LobbyMember::GetClientId() const {
    kqwebtools::ScopedMutex locked(lock_);
    return clientId_;
}

// Returns a copy, which a later Parse does not change.
std::map<std::string, std::string> LobbyMember::GetCustomAttributes() const {
    kqwebtools::ScopedMutex locked(lock_);
    return custom_;
}

bool LobbyMember::IsParsed() const {
    kqwebtools::ScopedMutex locked(lock_);
    return parsed_;
}

// Starts as an object, so a room without attributes reads as {} rather than null.
LobbyRoom::LobbyRoom() : custom_(Json::objectValue) {}

// Expects the caller to hold lock_. Ports and capacity go back to -1, which keeps an unknown value
// apart from a 0 that ReadPort may store.
void LobbyRoom::ClearLocked() {
    clientId_.clear();
    name_.clear();
    roomId_.clear();
    owner_.reset();
    full_ = false;
    capacity_ = -1;
    members_.clear();
    gameStarted_ = false;
    lobbyHost_.clear();
    lobbyTcpPort_ = -1;
    lobbyHttpPort_ = -1;
    controllerHost_.clear();
    controllerPort_ = -1;
    reservationCodes_ = Json::Value();
    custom_ = Json::Value(Json::objectValue);
    parsed_ = false;
}

void LobbyRoom::Clear() {
    kqwebtools::ScopedMutex locked(lock_);
    ClearLocked();
}

// Merges like LobbyMember::Parse: a partial update changes the fields it names and keeps the
// others. The owner and the member list are the exception, being replaced as a whole. Unknown keys
// are kept as JSON values, not as text.
int32_t LobbyRoom::Parse(const Json::Value& value) {
    kqwebtools::ScopedMutex locked(lock_);
    if (value.isObject()) {
        if (value.isMember("custom_attributes"))
            custom_ = Json::Value(Json::objectValue);
        // Members come in key order, so "room_id" is read after "id".
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string key = it.name();
            const Json::Value& member = *it;
            if (key == "owner") {
                // A fresh record, so nothing of the former owner survives in fields the new value
                // leaves out.
                owner_ = std::make_unique<LobbyMember>();
                owner_->Parse(member);
            } else if (key == "members") {
                // Emptied before the kind is tested: a value that is no array leaves the room
                // without members.
                members_.clear();
                if (member.isArray()) {
                    for (const Json::Value& element : member) {
                        auto made = std::make_unique<LobbyMember>();
                        // The member's lock is taken inside the room's. Code that needs both has
                        // to keep this order.
                        made->Parse(element);
                        members_.push_back(std::move(made));
                    }
                }
            } else if (key == "room_id" || key == "id") {
                ReadText(member, &roomId_);
            } else if (key == "name") {
                ReadText(member, &name_);
            } else if (key == "lobby_host") {
                ReadText(member, &lobbyHost_);
            } else if (key == "controller_host") {
                ReadText(member, &controllerHost_);
            } else if (key == "client_id") {
                ReadText(member, &clientId_);
            } else if (key == "lobby_tcp_port") {
                ReadPort(member, &lobbyTcpPort_);
            } else if (key == "lobby_http_port") {
                ReadPort(member, &lobbyHttpPort_);
            } else if (key == "game_started") {
                ReadBool(member, &gameStarted_);
            } else if (key == "full") {
                ReadBool(member, &full_);
            } else if (key == "capacity") {
                ReadInt(member, &capacity_);
            } else if (key == "controller_port") {
                ReadInt(member, &controllerPort_);
            } else if (key == "available_slots") {
                ReadInt(member, &availableSlots_);
            } else if (key == "reservation_codes") {
                reservationCodes_ = member;
            } else if (!IsIgnoredKey(key)) {
                // Keeps the JSON kind: 5 stays a number here, whereas a member's attribute would
                // become "5".
                custom_[key] = member;
            }
        }
    }
    parsed_ = true;
    return 0;
}

// Defines a getter that copies one field under the lock. Two getters in a row may straddle a Parse
// on another thread, so their values need not belong together.
#define LOBBY_ROOM_READ(type, name, field)     \
    type LobbyRoom::name() const {             \
        kqwebtools::ScopedMutex locked(lock_); \
        return field;                          \
    }

LOBBY_ROOM_READ(std::string, GetRoomId, roomId_)
LOBBY_ROOM_READ(std::string, GetName, name_)
LOBBY_ROOM_READ(std::string, GetClientId, clientId_)
LOBBY_ROOM_READ(std::string, GetLobbyHost, lobbyHost_)
LOBBY_ROOM_READ(std::string, GetControllerHost, controllerHost_)
LOBBY_ROOM_READ(int32_t, GetLobbyTcpPort, lobbyTcpPort_)
LOBBY_ROOM_READ(int32_t, GetLobbyHttpPort, lobbyHttpPort_)
LOBBY_ROOM_READ(int32_t, GetControllerPort, controllerPort_)
LOBBY_ROOM_READ(int32_t, GetCapacity, capacity_)
LOBBY_ROOM_READ(int32_t, GetAvailableSlots, availableSlots_)
LOBBY_ROOM_READ(bool, IsFull, full_)
LOBBY_ROOM_READ(bool, IsGameStarted, gameStarted_)
LOBBY_ROOM_READ(bool, IsParsed, parsed_)
LOBBY_ROOM_READ(Json::Value, GetReservationCodes, reservationCodes_)
LOBBY_ROOM_READ(Json::Value, GetCustomAttributes, custom_)
LOBBY_ROOM_READ(size_t, GetMemberCount, members_.size())

#undef LOBBY_ROOM_READ

std::unique_ptr<LobbyMember> LobbyRoom::GetOwner() const {
    kqwebtools::ScopedMutex locked(lock_);
    // A deep copy, so the caller may keep it while Parse or Clear replaces the room's own record;
    // null when there is no owner.
    return owner_ ? std::make_unique<LobbyMember>(*owner_) : nullptr;
}

// Names come in list order, with repeats if members share one.
std::vector<std::string> LobbyRoom::GetMemberNames() const {
    kqwebtools::ScopedMutex locked(lock_);
    std::vector<std::string> names;
    for (const auto& member : members_)
        names.push_back(member->GetName());
    return names;
}

void LobbyRoom::SetOwner(const LobbyMember& member) {
    // Copied before the room is locked, so the given member's lock is already free when the room's
    // is taken.
    auto copy = std::make_unique<LobbyMember>(member);
    kqwebtools::ScopedMutex locked(lock_);
    owner_ = std::move(copy);
}

// Appends without looking for the same name and leaves capacity and the full flag as they are.
void LobbyRoom::AddMember(const LobbyMember& member) {
    auto copy = std::make_unique<LobbyMember>(member);
    kqwebtools::ScopedMutex locked(lock_);
    members_.push_back(std::move(copy));
}

// Removes the first member of that name and gives false when there is none. It returns right after
// the erase, which makes the iterator invalid.
bool LobbyRoom::RemoveMember(const std::string& name) {
    kqwebtools::ScopedMutex locked(lock_);
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if ((*it)->GetName() == name) {
            members_.erase(it);
            return true;
        }
    }
    return false;
}

// The client is held weakly, so a matchmaker does not keep it alive; Automatch has to lock it for
// each call.
HalcetMatchmaker::HalcetMatchmaker(std::weak_ptr<Nimbra> client, std::string clientId)
    : client_(std::move(client)), clientId_(std::move(clientId)) {}

HalcetMatchmaker::~HalcetMatchmaker() = default;

// Drops earlier results, then starts a search that writes into rawResults_. The address of that
// member is handed on, so for an asynchronous call this object has to stay alive, and GetRooms
// should wait, until the callback has come. 811 means the client is gone.
int32_t HalcetMatchmaker::Automatch(int32_t accountType, const std::string& automatcher,
                                    uint32_t timeout, const std::string& filter,
                                    const std::string& user, const std::string& serverType,
                                    int32_t score, int32_t scoreMin, int32_t scoreMax,
                                    const std::string& isolated, uint32_t fill,
                                    const std::string& midgameJoin, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Clear();
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return 811;
    // The interface copies the numbers given by pointer before it returns.
    return client->Matchmaker().Automatch(accountType, &rawResults_, automatcher, &timeout, filter,
                                          user, serverType, score, scoreMin, scoreMax, isolated,
                                          &fill, midgameJoin, async, std::move(callback), userData);
}

// Builds the rooms anew from the raw results on each call. The reference and the rooms in it hold
// until the next GetRooms, Clear or Automatch.
const std::vector<std::unique_ptr<LobbyRoom>>& HalcetMatchmaker::GetRooms() {
    rooms_.clear();
    for (const NimbraResponse& raw : rawResults_) {
        auto room = std::make_unique<LobbyRoom>();
        room->Parse(raw.value);
        rooms_.push_back(std::move(room));
    }
    return rooms_;
}

// Also ends the life of rooms that GetRooms handed out by reference.
void HalcetMatchmaker::Clear() {
    rooms_.clear();
    rawResults_.clear();
}
