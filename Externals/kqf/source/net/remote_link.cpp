/*
 * Keeps one stream link to a peer, as the listening or the connecting side, driven by repeated
 * calls to Step. While there is no connection, Step runs Connect, which spaces its attempts with
 * nextAttemptMs_ and sends the identification once the link is up. After that Step runs Receive,
 * which drains the socket and lets Dispatch split each chunk into messages. A message starts with
 * two magic bytes, a type and a size byte that counts the header as well. Decoded events go on to
 * the EventManager.
 */
#include "kqf/remote_link.h"

#include <cstring>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/event_codec.h"
#include "kqf/thread.h"

namespace kqf {
namespace {

constexpr int64_t kRetryMs = 250;
constexpr int64_t kFailureDelayMs = 2000;
constexpr size_t kChunkSize = 4096;

uint32_t MarkerColor(RemoteLink::MarkerKind kind) {
    switch (kind) {
        case RemoteLink::kMarkerFailed:
            return 0xffff0000;
        case RemoteLink::kMarkerWaiting:
            return 0xffffff00;
        case RemoteLink::kMarkerConnected:
            return 0xff00ff00;
    }
    return 0;
}

}  // namespace

RemoteLink::RemoteLink(EventManager& events, const SocketAddress& peer, bool listening,
                       std::string deviceName)
    : peer_(peer), listening_(listening), deviceName_(std::move(deviceName)), events_(events) {}

bool RemoteLink::BuildMessage(char type, const void* payload, size_t length,
                              std::vector<uint8_t>* out) {
    // The size travels in one byte and includes the header. Subtracting from the limit, instead of
    // adding to length, keeps a huge length from wrapping past the check. On failure out is left
    // untouched.
    if (length > kMaxMessageSize - kHeaderSize) {
        return false;
    }
    out->assign(
        {kMagic0, kMagic1, static_cast<uint8_t>(type), static_cast<uint8_t>(kHeaderSize + length)});
    const auto* bytes = static_cast<const uint8_t*>(payload);
    out->insert(out->end(), bytes, bytes + length);
    return true;
}

void RemoteLink::AddMarker(MarkerKind kind, int32_t lifetimeMs) {
    markers_.push_back({kind, MarkerColor(kind), lifetimeMs});
}

void RemoteLink::Step() {
    // Markers added during one Step last until the next one, whatever their lifetimeMs says.
    if (steppedOnce_) {
        // No overlay drawer is attached: the markers are handed over to nobody.
        markers_.clear();
    }
    // A link made by Connect is first read on the following Step.
    if (socket_.IsConnected()) {
        Receive();
    } else {
        Connect();
    }
    steppedOnce_ = true;
}

void RemoteLink::Connect() {
    // Comes before the time check, so a lost link is reported and closed at once, even between
    // attempts. Closing and clearing the state lets the code below open a new socket.
    if (socket_.GetState() > Socket::kFine) {
        Console::Print(listening_ ? "Disconnected from remote receiver\n"
                                  : "Disconnected from remote controller\n");
        socket_.Close();
        socket_.ClearState();
        client_ = -1;
    }
    const int64_t now = GetMilliseconds();
    if (now < nextAttemptMs_) {
        return;
    }
    // An attempt at 1000 ms allows the next at 1250 ms. If opening fails, kFailureDelayMs is added
    // on top, which moves it to 3250 ms.
    nextAttemptMs_ = now + kRetryMs;

    if (listening_) {
        // The listening socket stays open between attempts, so later calls only repeat Accept.
        if (!socket_.IsOpen()) {
            // The chain stops at the first step that fails, and the Close below releases whatever
            // was already opened.
            const bool opened = socket_.Open(Socket::kStream, Socket::kNoDelay) &&
                                socket_.Bind(peer_) && socket_.Listen(1);
            if (!opened) {
                socket_.Close();
                Console::Print("Unable to connect to remote receiver\n");
                AddMarker(kMarkerFailed, 1000);
                nextAttemptMs_ += kFailureDelayMs;
                return;
            }
            Console::Print("Remote controller is listening on port %d\n", peer_.port);
            AddMarker(kMarkerWaiting, 1000);
        }
        client_ = socket_.Accept();
        // A negative result means no client was taken; the listener stays up and Accept is tried
        // again after the retry interval.
        if (client_ < 0) {
            AddMarker(kMarkerWaiting, 100);
            return;
        }
    } else {
        if (!socket_.IsOpen()) {
            if (!socket_.Open(Socket::kStream, Socket::kNoDelay)) {
                Console::Print("Unable to connect to remote controller\n");
                AddMarker(kMarkerFailed, 1000);
                nextAttemptMs_ += kFailureDelayMs;
                return;
            }
            AddMarker(kMarkerWaiting, 1000);
        }
        // A failed attempt leaves the socket open, and the next one reuses it.
        if (!socket_.Connect(peer_)) {
            AddMarker(kMarkerWaiting, 100);
            return;
        }
    }
    // Both sides introduce themselves as soon as the link is up, before any other message from
    // this code.
    SendIdentification();
    Console::Print(listening_ ? "Connected to remote receiver\n"
                              : "Connected to remote controller\n");
    AddMarker(kMarkerConnected, 1000);
}

// The payload is two zero-terminated strings, device name first and platform second. Dispatch
// expects the same layout for type 'I'.
void RemoteLink::SendIdentification() {
    std::vector<uint8_t> payload(deviceName_.begin(), deviceName_.end());
    payload.push_back(0);
    static const char kPlatform[] = "iPhone";
    // sizeof counts the terminator, so 7 bytes are appended.
    payload.insert(payload.end(), kPlatform, kPlatform + sizeof kPlatform);
    std::vector<uint8_t> message;
    if (!BuildMessage('I', payload.data(), payload.size(), &message)) {
        // A device name too long for one message is cut to what fits.
        payload.resize(kMaxMessageSize - kHeaderSize - sizeof kPlatform - 1);
        // The cut always falls inside the name, because the message was too long only if the name
        // exceeded this length. It removed the old terminator and the platform, so both are added
        // again, and the payload then fills a message exactly.
        payload.push_back(0);
        payload.insert(payload.end(), kPlatform, kPlatform + sizeof kPlatform);
        BuildMessage('I', payload.data(), payload.size(), &message);
    }
    socket_.Send(message.data(), message.size(), client_);
}

void RemoteLink::Receive() {
    uint8_t chunk[kChunkSize];
    for (;;) {
        const int64_t got = socket_.Recv(chunk, sizeof chunk, client_);
        // Zero or a negative count ends this round; the next Step checks the connection again.
        if (got <= 0) {
            return;
        }
        Dispatch(chunk, static_cast<size_t>(got));
        if (!socket_.IsOpen()) {
            return;  // a quit message closed the link
        }
    }
}

void RemoteLink::Dispatch(const uint8_t* data, size_t size) {
    // One chunk may hold several messages: with sizes 12 and 8, at goes from 0 to 12 to 20. A
    // malformed header abandons the rest of the chunk, since the start of the next message can no
    // longer be told.
    size_t at = 0;
    while (at < size) {
        const size_t left = size - at;
        const uint8_t* message = data + at;
        // The whole header must be present before its type and size bytes are read.
        if (left < kHeaderSize) {
            Console::Print("Too small message size\n");
            return;
        }
        if (message[0] != kMagic0 || message[1] != kMagic1) {
            Console::Print("Not a remote message\n");
            return;
        }
        const size_t messageSize = message[3];
        // A size byte below the header cannot describe a message; advancing
        // by it would loop on the same bytes or read the header as payload.
        if (messageSize < kHeaderSize) {
            Console::Print("Too small message size\n");
            return;
        }
        if (left < messageSize) {
            Console::Print("Bad message size\n");
            return;
        }
        const uint8_t* payload = message + kHeaderSize;
        const size_t payloadSize = messageSize - kHeaderSize;
        switch (message[2]) {
            case 'E': {
                uint16_t type = 0;
                if (payloadSize >= sizeof type) {
                    // The type id is the first two payload bytes, in host byte order. It is copied
                    // because the payload may not be aligned for a uint16_t.
                    std::memcpy(&type, payload, sizeof type);
                    if (EventTypeHandler* handler = events_.GetTypeHandler(type)) {
                        EventRecord record{};
                        // The cursor starts at the type id, not after it, so the handler sees the
                        // whole payload.
                        EventDecodeCursor reader(payload, payloadSize);
                        if (CoreEvent* event = handler->Decode(record.bytes, reader)) {
                            // Set before sending, so that receivers can tell the event came from
                            // outside. An unknown type or a failed decode is skipped silently.
                            event->flags |= kEventExternal;
                            events_.SendEvent(*event);
                        }
                    }
                }
                break;
            }
            case 'Q':
                socket_.Close();
                // Returns at once, so messages after the quit in the same chunk are ignored;
                // Receive then sees the closed socket and stops.
                return;
            case 'I': {
                // Both names must end inside the message.
                const char* host = reinterpret_cast<const char*>(payload);
                // strnlen returns payloadSize when no terminator is found. For "abc" and "iPhone"
                // the payload has 11 bytes: hostLength is 3, the platform starts at 4 with length
                // 6, and 3 + 1 + 6 = 10 < 11 proves the second terminator is there.
                const size_t hostLength = strnlen(host, payloadSize);
                if (hostLength < payloadSize) {
                    const char* platform = host + hostLength + 1;
                    const size_t platformLength = strnlen(platform, payloadSize - hostLength - 1);
                    if (hostLength + 1 + platformLength < payloadSize) {
                        Console::Print("Receive identification from:\n");
                        Console::Print(" - Hostname: %s\n", host);
                        Console::Print(" - Platform: %s\n", platform);
                    }
                }
                break;
            }
            default:
                // The message is stepped over by its size, so the ones after it are still handled.
                Console::Print("Unknown message type\n");
                break;
        }
        at += messageSize;
    }
}

}  // namespace kqf
