// Feeds arbitrary bytes, in reads of sizes the first bytes choose, to the
// lobby connections' line framing; every message goes through the strict
// reader, the reply check and the room and member records. The framing
// never holds more than its capacity, and a message never has a line feed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/HalcetRequest.h"
#include "Nimbra/LobbyRooms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Read sizes from 1 to 65536 bytes, so that the 10240-byte edge is met
    // from both sides.
    const size_t step = 1 + ((size_t{data[0]} << 8) | data[1]);
    data += 2;
    size -= 2;
    halcet::LineReader reader;
    LobbyRoom room;
    size_t at = 0;
    while (at < size) {
        size_t take = size - at < step ? size - at : step;
        if (take > reader.Room())
            take = reader.Room();
        if (take == 0) {
            if (!reader.Overflowed())
                std::abort();
            reader.Clear();
            continue;
        }
        if (!reader.Append(reinterpret_cast<const char*>(data + at), take))
            std::abort();
        at += take;
        if (reader.Size() > halcet::kLineCapacity)
            std::abort();
        std::string message;
        while (reader.TakeMessage(&message)) {
            if (message.find('\n') != std::string::npos)
                std::abort();
            Json::Value value;
            const bool ok = halcet::ReadMessage(message.data(), message.size(), &value);
            if (ok != (value.isObject() || value.isArray()))
                std::abort();
            HalcetRequest request(HalcetRequest::kLogin, nullptr, nullptr, nullptr, 0);
            const int32_t read = HalcetRequest::CheckReply(request, value);
            if (read != (value.isObject() ? 1 : 0))
                std::abort();
            if (read == 1 && request.GetResultClass() == 1 && request.GetErrorCode() == 0)
                std::abort();
            room.Parse(value);
            if (value.isArray()) {
                for (const Json::Value& element : value)
                    room.Parse(element);
            }
            (void)room.GetOwner();
            (void)room.GetMemberNames();
        }
    }
    return 0;
}
