/*
 * Checks the packet layer between the game and its server from building a frame to cutting it out
 * of a byte stream. An outgoing packet pads its body to four bytes, and sealing fills in the
 * lengths and the checksum and may encrypt; the stream reader drops the leading length word and
 * hands on the rest, which an incoming packet opens and indexes by field. Expected bytes come from
 * fixed frames, the openssl command and a Python script, so these tests need both programs on the
 * machine. The cipher tests load the key from a settings file, and helpers build frames and
 * received packets by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packet_buffer.h"
#include "packet_checksum.h"
#include "packet_cipher.h"
#include "packet_stream.h"
#include "platform/settings.h"

namespace {

// Gives two lower-case digits for each byte, with the separator between bytes and not before the
// first. The empty separator is for command lines, which take the digits as one word.
std::string hexOf(const uint8_t* bytes, int32_t n, const char* separator = " ") {
    std::string text;
    char digits[3];
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += (i == 0 ? "" : separator);
        text += digits;
    }
    return text;
}

std::string tmpPath(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
}

// Replaces all settings with those of the test's key file and leaves them loaded, which the cipher
// test relies on when it reads the key's digits back for the openssl command.
PacketKey testKey() {
    platform::ResetSettings();
    EXPECT_TRUE(platform::LoadSettingsFile(std::string(KQ_SOURCE_DIR) +
                                           "/src/Modules/online/tests/data/game_server_keys.cfg"));
    PacketKey key;
    EXPECT_TRUE(LoadPacketKey(&key));
    return key;
}

// A received packet as the server's reply would carry it (no length word).
std::vector<uint8_t> incoming(const std::vector<uint8_t>& body, uint32_t checksum) {
    std::vector<uint8_t> bytes(PACKET_HEADER_BYTES, 0);
    bytes[0] = PACKET_HEADER_BYTES;
    // The body length is a 16-bit little-endian number at offset 2, so a body of 300 bytes would
    // be written as 2c 01.
    bytes[2] = static_cast<uint8_t>(body.size());
    bytes[3] = static_cast<uint8_t>(body.size() >> 8);
    // The checksum fills the last four of the 15 header bytes, lowest byte first: 0x12345678 is
    // stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) {
        bytes[11 + i] = static_cast<uint8_t>(checksum >> (8 * i));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Uses the checksum that really belongs to the body; the other overload lets a test supply a wrong
// one.
std::vector<uint8_t> incoming(const std::vector<uint8_t>& body) {
    return incoming(body, PacketChecksum(body.data(), static_cast<int32_t>(body.size())));
}

// The two frames of the protocol's description, byte for byte: a heartbeat
// and a request carrying the text "abc".
TEST(OutgoingPacket, SealsTheProtocolsFramesByteForByte) {
    OutgoingPacket heartbeat;
    heartbeat.SetRequestHeader(0, 7, 0, PACKET_KIND_HEARTBEAT);
    // With an empty body the length word holds just the 15 header bytes, and the checksum is ff ff
    // ff ff, the value PacketChecksum gives for no bytes.
    ASSERT_EQ(heartbeat.Seal(false, nullptr), 0);
    EXPECT_EQ(hexOf(heartbeat.Start(), heartbeat.Length()),
              "0f 00 00 00 0f 00 00 00 07 00 00 00 01 00 00 ff ff ff ff");

    OutgoingPacket request;
    // Three bytes are padded with a zero to four. The length word is therefore 13 hex, 15 plus 4,
    // and the checksum covers the padding as well.
    ASSERT_TRUE(request.Append("abc", 3));
    request.SetRequestHeader(0, 7, 3, PACKET_KIND_REQUEST);
    ASSERT_EQ(request.Seal(false, nullptr), 0);
    EXPECT_EQ(hexOf(request.Start(), request.Length()),
              "13 00 00 00 0f 00 04 00 07 00 03 00 00 00 00 1b 22 be 7e 61 62 63 00");
}

TEST(OutgoingPacket, AppendPadsAndRefusesPastItsLimits) {
    OutgoingPacket packet;
    // An empty packet already has 19 bytes: the 4-byte length word and the 15-byte header.
    EXPECT_EQ(packet.Length(), 19);
    // Five bytes are padded to eight, so 19 becomes 27.
    ASSERT_TRUE(packet.Append("12345", 5));
    EXPECT_EQ(packet.Length(), 27);
    EXPECT_EQ(std::memcmp(packet.Start() + 19, "12345\0\0\0", 8), 0);
    EXPECT_FALSE(packet.Append("x", -1));
    EXPECT_EQ(packet.Length(), 27);

    // A packet's length is always 3 modulo 4. From 10235 an append that
    // would bring it to 10240 is refused and changes nothing; one to exactly
    // 10239 is taken.
    std::vector<uint8_t> filler(PACKET_BUFFER_BYTES, 'f');
    // 10235 minus 27 is 10208, a multiple of 4, so no padding is added and the length lands
    // exactly on 10235.
    ASSERT_TRUE(packet.Append(filler.data(), 10235 - 27));
    EXPECT_EQ(packet.Length(), 10235);
    EXPECT_FALSE(packet.Append(filler.data(), 5));
    EXPECT_EQ(packet.Length(), 10235);
    ASSERT_TRUE(packet.Append(filler.data(), 4));
    EXPECT_EQ(packet.Length(), 10239);
    // Too long to seal: nothing is written.
    EXPECT_EQ(packet.Seal(false, nullptr), -1);
    // Offset 4 is the header length's low byte, which a successful seal would have set to 0f.
    EXPECT_EQ(packet.Start()[4], 0);

    // Sealing has a lower limit than appending. 10223 is the longest length that seals, and 10227
    // is the next one a packet can have, since lengths move in steps of 4.
    const struct {
        int32_t length;
        int32_t sealed;
    } limits[] = {{10223, 0}, {10227, -1}};
    for (const auto& c : limits) {
        OutgoingPacket p;
        ASSERT_TRUE(p.Append(filler.data(), c.length - 19));
        EXPECT_EQ(p.Seal(false, nullptr), c.sealed) << c.length;
    }
}

TEST(PacketCipher, MatchesTheOpensslCommandAndWorksInPlace) {
    const PacketKey key = testKey();
    // 20 bytes of text and 12 filler bytes: 32 bytes are written.
    uint8_t plain[48] = "twenty bytes of text";
    // The cipher works on whole 16-byte blocks, so a length of 20 also reads and encrypts the 12
    // bytes after the text. They are given a known value to make the output predictable.
    std::memset(plain + 20, 0xA5, 12);
    uint8_t apart[48];
    // The 0xEE bytes act as a marker: byte 32 must still hold it, which shows that nothing is
    // written past the second block.
    std::memset(apart, 0xEE, sizeof apart);
    ASSERT_TRUE(PacketEncrypt(key, plain, 20, apart));
    EXPECT_EQ(apart[32], 0xEE);

    const std::string in = tmpPath("packet_cipher_in.bin");
    const std::string out = tmpPath("packet_cipher_out.bin");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(plain), 32);
    // The command gets the same key and vector as hex digits. Padding is switched off because the
    // input is already 32 bytes, and openssl would otherwise append a third block.
    const std::string command = "openssl enc -aes-128-cbc -nopad -K " +
                                platform::GetSetting("gameServer.packetKey", "") + " -iv " +
                                hexOf(key.iv, 16, "") + " -in " + in + " -out " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream result(out, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(result)),
                                        std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(hexOf(apart, 32), hexOf(expected.data(), 32));

    uint8_t inPlace[48];
    std::memcpy(inPlace, plain, sizeof plain);
    // Source and destination are the same buffer here, and the result must match the one written
    // to a separate buffer.
    ASSERT_TRUE(PacketEncrypt(key, inPlace, 20, inPlace));
    EXPECT_EQ(std::memcmp(inPlace, apart, 32), 0);
    // The vector never changes: the same text gives the same bytes.
    ASSERT_TRUE(PacketEncrypt(key, plain, 20, apart));
    EXPECT_EQ(std::memcmp(inPlace, apart, 32), 0);

    // Decryption is given the 32 bytes that were written, not the 20 of the text, and brings the
    // filler back too.
    ASSERT_TRUE(PacketDecrypt(key, inPlace, 32, inPlace));
    EXPECT_EQ(std::memcmp(inPlace, plain, 32), 0);
    uint8_t untouched = 7;
    // A length of zero is a success that writes nothing, unlike the negative length below, which
    // is refused.
    EXPECT_TRUE(PacketEncrypt(key, &untouched, 0, &untouched));
    EXPECT_EQ(untouched, 7);
    EXPECT_FALSE(PacketEncrypt(key, plain, -1, apart));
}

TEST(PacketCipher, KeySettingsMustBeWhole) {
    const struct {
        const char* key;
        const char* iv;
        bool loaded;
    } cases[] = {
        {"00112233445566778899aabbccddeeff", "0123456789012345", true},
        {"00112233445566778899aabbccddeef", "0123456789012345", false},   // 31 digits
        {"00112233445566778899aabbccddeefg", "0123456789012345", false},  // not hex
        {"00112233445566778899aabbccddeeff", "012345678901234a", false},  // not decimal
        {"00112233445566778899aabbccddeeff", "", false},
        {"", "0123456789012345", false},
    };
    for (const auto& c : cases) {
        // Both settings are wiped before each row, so a value from the previous row cannot
        // complete a broken one.
        platform::ResetSettings();
        platform::SetSetting("gameServer.packetKey", c.key);
        platform::SetSetting("gameServer.packetIv", c.iv);
        PacketKey key;
        EXPECT_EQ(LoadPacketKey(&key), c.loaded) << c.key << " " << c.iv;
    }
    platform::ResetSettings();
}

// Sealing with encryption pads to 15 modulo 16 and the receiver, checking
// the checksum before decrypting, gets the body back.
TEST(OutgoingPacket, EncryptedSealRoundTripsThroughOpen) {
    // The padding is what brings the length to 15 modulo 16. For 43 the remainder is 11, so 4
    // bytes are added; 47 and 10223 already have remainder 15 and get none.
    const struct {
        int32_t length;
        int32_t padding;
    } paddings[] = {{40, 7}, {43, 4}, {47, 0}, {19, 12}, {10223, 0}};
    for (const auto& c : paddings) {
        EXPECT_EQ(PacketSealPadding(c.length), c.padding) << c.length;
    }

    const PacketKey key = testKey();
    OutgoingPacket packet;
    const std::vector<uint8_t> text(21, 'j');
    // 21 bytes are padded to 24, which gives 19 plus 24, or 43. Sealing adds 4 more for the
    // cipher, so the body length at offset 6 becomes 28.
    ASSERT_TRUE(packet.Append(text.data(), 21));
    ASSERT_EQ(packet.Length(), 43);
    ASSERT_EQ(packet.Seal(true, &key), 0);
    EXPECT_EQ(packet.Length(), 47);
    EXPECT_EQ(packet.Start()[6], 28);
    // The cipher covered 32 body bytes: the 4 past the body length are not
    // the zeros they were.
    EXPECT_NE(std::memcmp(packet.Start() + 47, "\0\0\0\0", 4), 0);

    // The receiver decrypts whole blocks, so it needs the 4 cipher bytes
    // past the body length too.
    const std::vector<uint8_t> frame(packet.Start() + 4, packet.Start() + packet.Length() + 4);
    IncomingPacket received(frame.data(), static_cast<int32_t>(frame.size()));
    ASSERT_EQ(received.Open(false, true, &key), 0);
    EXPECT_EQ(std::memcmp(received.Body(), text.data(), 21), 0);
    EXPECT_EQ(received.Body()[21], 0);
    // Encryption without a key is refused, even for an empty packet.
    EXPECT_EQ(OutgoingPacket().Seal(true, nullptr), -1);
}

TEST(IncomingPacket, RefusesShortOrDamagedPacketsUntouched) {
    const PacketKey key = testKey();
    const std::vector<uint8_t> body = {'a', 'b', 'c', 0};
    std::vector<uint8_t> good = incoming(body);
    EXPECT_EQ(
        IncomingPacket(good.data(), static_cast<int32_t>(good.size())).Open(true, false, nullptr),
        0);

    // The body length passes the bytes received by one byte; a frame cut
    // inside its header; a wrong checksum.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> wrong = incoming(body, 0x12345678u);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 9);
    // A good key is passed with all three, so the unchanged bytes show that decryption does not
    // start on a packet that is refused.
    for (const auto* bytes : {&cut, &wrong, &headerOnly}) {
        IncomingPacket packet(bytes->data(), static_cast<int32_t>(bytes->size()));
        EXPECT_EQ(packet.Open(true, true, &key), -1);
        EXPECT_TRUE(packet.Fields().empty());
        EXPECT_EQ(std::memcmp(packet.Header(), bytes->data(), bytes->size()), 0);
    }
    EXPECT_EQ(IncomingPacket(nullptr, 0).Open(false, false, nullptr), -1);
    // A negative length counts as zero, and a length above the receive limit is cut to the limit.
    EXPECT_EQ(IncomingPacket(good.data(), -5).Length(), 0);
    std::vector<uint8_t> huge(20000, 0);
    EXPECT_EQ(IncomingPacket(huge.data(), 20000).Length(), PACKET_RECEIVE_LIMIT);
}

TEST(IncomingPacket, IndexFieldsStopsAtTheFirstBadField) {
    // Fields: (type, length) big-endian, each length the step to the next.
    const auto field = [](uint16_t type, uint16_t length, size_t size) {
        // The real size is separate from the written length, so a row can declare a length that
        // its bytes do not back up.
        std::vector<uint8_t> f(size, 0);
        f[0] = static_cast<uint8_t>(type >> 8);
        f[1] = static_cast<uint8_t>(type);
        f[2] = static_cast<uint8_t>(length >> 8);
        f[3] = static_cast<uint8_t>(length);
        return f;
    };
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    // Offsets count from the start of the body and the result is ordered by type. In the first row
    // the fields start at 0, 8 and 12, so type 2 at 8 comes first, then the two of type 9 in body
    // order.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        std::vector<std::pair<uint16_t, int32_t>> fields;
    } cases[] = {
        {"three, equal types kept in order",
         join({field(9, 8, 8), field(2, 4, 4), field(9, 4, 4)}),
         {{2, 8}, {9, 0}, {9, 12}}},
        {"first length 0", join({field(1, 0, 4), field(2, 4, 4)}), {}},
        {"length below 4", join({field(1, 4, 4), field(2, 2, 4), field(3, 4, 4)}), {{1, 0}}},
        {"length not a multiple of 4", join({field(1, 6, 8), field(2, 4, 4)}), {}},
        {"past the body", join({field(1, 4, 4), field(2, 12, 8)}), {{1, 0}}},
        {"a field head cut by the body's end", join({field(1, 4, 4), {0, 2}}), {{1, 0}}},
        {"empty body", {}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = incoming(c.body);
        IncomingPacket packet(bytes.data(), static_cast<int32_t>(bytes.size()));
        // A malformed field does not make the packet fail: opening succeeds for all rows, and the
        // index just ends before the bad field.
        ASSERT_EQ(packet.Open(true, false, nullptr), 0) << c.name;
        std::vector<std::pair<uint16_t, int32_t>> found(packet.Fields().begin(),
                                                        packet.Fields().end());
        EXPECT_EQ(found, c.fields) << c.name;
    }
}

}  // namespace

namespace {

// The fake game server computes the checksum on its own from the
// polynomial; the two must agree on every length, not only on "abc".
TEST(PacketChecksum, AgreesWithTheFakeServersOwn) {
    std::vector<uint8_t> bytes(1031);
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        // A fixed seed and wrapping 32-bit arithmetic give the same bytes on each run. The output
        // is taken from bit 16 up because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // The lengths sit on and around multiples of 4 and 8, where a checksum that works in words has
    // to treat the remaining bytes separately.
    for (const int32_t n : {0, 1, 3, 4, 7, 8, 9, 1031}) {
        // The quotes matter for length 0: the script still receives an argument, an empty one.
        const std::string command = "python3 " + std::string(KQ_SOURCE_DIR) +
                                    "/tools/fake_services/game_server.py --checksum '" +
                                    hexOf(bytes.data(), n, "") + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[32] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        // The exit status is checked before the text, so a script that failed is reported with its
        // command line.
        ASSERT_EQ(pclose(pipe), 0) << command;
        ASSERT_TRUE(read);
        EXPECT_EQ(std::strtoul(line, nullptr, 16), PacketChecksum(bytes.data(), n)) << n;
    }
    // This is the checksum of the bare three bytes. The request frame above carries a different
    // value because its padding zero is included.
    EXPECT_EQ(PacketChecksum("abc", 3), 0xFE24BBFDu);
    EXPECT_EQ(PacketChecksum("", 0), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// Returns the frame with its leading length word. The reader's output lacks those four bytes,
// which is why the comparisons below start at offset 4.
std::vector<uint8_t> sealedFrame(uint16_t netId, const std::string& text) {
    OutgoingPacket packet;
    EXPECT_TRUE(packet.Append(text.data(), static_cast<int32_t>(text.size())));
    packet.SetRequestHeader(0, netId, 3, PACKET_KIND_REQUEST);
    EXPECT_EQ(packet.Seal(false, nullptr), 0);
    return std::vector<uint8_t>(packet.Start(), packet.Start() + packet.Length());
}

TEST(PacketStreamReader, FramesByHeaderAndBodyLength) {
    const std::vector<uint8_t> a = sealedFrame(1, "first");
    const std::vector<uint8_t> b = sealedFrame(2, "second packet");
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());

    // 18 bytes wait; the rest arrives in pieces; two packets of one read
    // come out in order.
    PacketStreamReader reader;
    std::vector<uint8_t> packet;
    // One byte short of the 19 that hold the length word and header. After 5 more bytes the header
    // is readable, but the first frame needs 27: 19 plus the 5 letters padded to 8.
    ASSERT_EQ(reader.Feed(both.data(), 18), 18);
    EXPECT_EQ(reader.Next(&packet), PacketStreamReader::Step::NeedMore);
    ASSERT_EQ(reader.Feed(both.data() + 18, 5), 5);
    EXPECT_EQ(reader.Next(&packet), PacketStreamReader::Step::NeedMore);
    ASSERT_EQ(reader.Feed(both.data() + 23, static_cast<int32_t>(both.size()) - 23),
              static_cast<int32_t>(both.size()) - 23);
    ASSERT_EQ(reader.Next(&packet), PacketStreamReader::Step::Packet);
    EXPECT_EQ(packet, std::vector<uint8_t>(a.begin() + 4, a.end()));
    ASSERT_EQ(reader.Next(&packet), PacketStreamReader::Step::Packet);
    EXPECT_EQ(packet, std::vector<uint8_t>(b.begin() + 4, b.end()));
    EXPECT_EQ(reader.Next(&packet), PacketStreamReader::Step::NeedMore);
    EXPECT_EQ(reader.Buffered(), 0);

    // A header length of 0 and a body length of 0 take only the length word
    // (and fail the packet's own checks later).
    std::vector<uint8_t> empty(19, 0);
    PacketStreamReader zero;
    zero.Feed(empty.data(), 19);
    ASSERT_EQ(zero.Next(&packet), PacketStreamReader::Step::Packet);
    EXPECT_TRUE(packet.empty());
    // Only the 4-byte length word was consumed, so 15 of the 19 bytes remain.
    EXPECT_EQ(zero.Buffered(), 15);
    EXPECT_EQ(IncomingPacket(packet.data(), 0).Open(false, false, nullptr), -1);

    // Body length 65535 wraps the 16-bit sum below the header length.
    std::vector<uint8_t> wrapped = a;
    // 15 plus 65535 is 65550, which becomes 14 in 16 bits, less than the header length itself.
    wrapped[6] = 0xFF;
    wrapped[7] = 0xFF;
    PacketStreamReader wraps;
    wraps.Feed(wrapped.data(), static_cast<int32_t>(wrapped.size()));
    EXPECT_EQ(wraps.Next(&packet), PacketStreamReader::Step::Broken);
    EXPECT_EQ(wraps.Buffered(), 0);

    // More than 10240 bytes buffered breaks the stream even when they are
    // whole packets.
    PacketStreamReader full;
    // Frames of 27 bytes are fed without taking any out. The 380th brings the total to 10260, the
    // first value above 10240.
    while (full.Buffered() <= PACKET_RECEIVE_LIMIT) {
        ASSERT_GT(full.Feed(a.data(), static_cast<int32_t>(a.size())), 0);
    }
    EXPECT_EQ(full.Next(&packet), PacketStreamReader::Step::Broken);
    // Breaking the stream also empties the buffer, so all of its space is free again.
    EXPECT_EQ(full.FreeBytes(), PACKET_BUFFER_BYTES);
}

}  // namespace
