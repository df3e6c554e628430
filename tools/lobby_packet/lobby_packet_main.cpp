// lobby_packet: the lobby game server's frames by hand.
//
//   lobby_packet write NET API KIND BODY FILE   appends one frame to FILE
//       (NET and API 0-65535, KIND 0 request or 1 heartbeat, BODY text);
//   lobby_packet print FILE                     one line per frame of FILE:
//       "net N api A kind K length L checksum ok|bad body TEXT", then
//       "rest R" for bytes that make no whole frame.
//
// A frame is the u32 length word, the 15-byte header and the body padded
// to 4 bytes with its checksum, as the game's packet builder makes it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packet_buffer.h"

namespace {

bool ReadNumber(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

int Write(char** argv) {
    long net;
    long api;
    long kind;
    if (!ReadNumber(argv[2], 0, 65535, &net) || !ReadNumber(argv[3], 0, 65535, &api) ||
        !ReadNumber(argv[4], 0, 1, &kind)) {
        std::fprintf(stderr, "lobby_packet: NET and API 0-65535, KIND 0 or 1\n");
        return 2;
    }
    const std::string body = argv[5];
    OutgoingPacket packet;
    if (!packet.Append(body.data(), static_cast<int32_t>(body.size())) ||
        (packet.SetRequestHeader(0, static_cast<uint16_t>(net), static_cast<uint16_t>(api),
                                 static_cast<uint8_t>(kind)),
         packet.Seal(false, nullptr) != 0)) {
        std::fprintf(stderr, "lobby_packet: the body does not fit in one packet\n");
        return 1;
    }
    std::ofstream out(argv[6], std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(packet.Start()), packet.Length());
    if (!out) {
        std::fprintf(stderr, "lobby_packet: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}

int Print(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lobby_packet: cannot open %s\n", path);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    uint64_t at = 0;
    while (bytes.size() - at >= 4 + PACKET_HEADER_BYTES) {
        const uint8_t* start = bytes.data() + at;
        const uint64_t header = start[4];
        const uint64_t body = start[6] | (start[7] << 8);
        const uint64_t length = header + body;
        if (header < PACKET_HEADER_BYTES || bytes.size() - at - 4 < length)
            break;
        IncomingPacket packet(start + 4, static_cast<int32_t>(length));
        const bool ok = packet.Open(false, false, nullptr) == 0;
        std::string text(reinterpret_cast<const char*>(start + 4 + header),
                         static_cast<size_t>(body));
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        std::printf("net %u api %u kind %u length %u checksum %s body %s\n",
                    unsigned{packet.NetId()}, unsigned{packet.ApiId()}, unsigned{packet.Kind()},
                    static_cast<unsigned>(length), ok ? "ok" : "bad", text.c_str());
        at += 4 + length;
    }
    std::printf("rest %u\n", static_cast<unsigned>(bytes.size() - at));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "write") == 0)
        return Write(argv);
    if (argc == 3 && std::strcmp(argv[1], "print") == 0)
        return Print(argv[2]);
    std::fprintf(stderr,
                 "usage: lobby_packet write NET API KIND BODY FILE | lobby_packet print FILE\n");
    return 2;
}
