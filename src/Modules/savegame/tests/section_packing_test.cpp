/*
 * Checks the two layers that a stored section passes through: packing raw bytes into a Base64
 * text, and writing a text to a masked file on disk. The packing tests take a text apart with
 * their own Base64 helpers, change words of its trailer or block, and expect unpacking to return
 * -1 with an empty output. The file tests work in a folder of their own and damage or block the
 * files there. Device-bound packing depends on an identity that is shared by the whole process, so
 * the Packing fixture sets it before a test and clears it afterwards.
 */
#include "section_packing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kDevice[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Differs from kDevice in the last byte alone, so one changed byte has to be enough to refuse a
// text.
constexpr uint8_t kOtherDevice[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};

// Gives the same bytes on each call, so a test can rebuild its input. The values repeat with
// period 13 and step up every 100 bytes, which leaves deflate something to compress: byte 205 is
// 1435 % 13 + 2 = 7. In long samples the sum passes 255 and the cast wraps it.
Bytes sample(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7) % 13 + (i / 100));
    }
    return bytes;
}

// Base64 of the packed bytes and back, for tests that alter the trailer.
Bytes decode64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        // The text may hold only alphabet characters before its padding, since find has no index
        // for others. Bits already written out stay in group above the pending ones, and the cast
        // to a byte drops them. For "QU" the group is 16 << 6 | 20 = 1044 with 12 bits, so 1044 >>
        // 4 gives 65 and 4 bits wait for the next character.
        group = (group << 6) | static_cast<uint32_t>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return out;
}

std::string encode64(const Bytes& bytes) {
    std::string text;
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Bytes missing from the last group count as zero and their characters become '='. The
        // single byte 0x41 gives g = 0x410000 and the text "QQ==".
        const uint32_t g =
            bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        text += alphabet[(g >> 18) & 63];
        text += alphabet[(g >> 12) & 63];
        text += left > 1 ? alphabet[(g >> 6) & 63] : '=';
        text += left > 2 ? alphabet[g & 63] : '=';
    }
    return text;
}

// Overwrites four bytes with the value, lowest byte first, the order in which the trailer is read.
// Going through uint32_t keeps the shifts well defined for negative values: -16 becomes F0 FF FF
// FF. The four bytes must already exist.
void putWord(Bytes& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

// Tests may switch or clear the identity without restoring it, because SetUp sets it again for the
// next one.
class Packing : public ::testing::Test {
protected:
    void SetUp() override { SetSaveDeviceIdentity(kDevice); }
    void TearDown() override { ClearSaveDeviceIdentity(); }
};

TEST(SaveCrc32, MatchesZlib) {
    const std::string check = "123456789";
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits, so this holds
    // independently of the zlib comparison below.
    EXPECT_EQ(static_cast<uint32_t>(SaveCrc32(reinterpret_cast<const uint8_t*>(check.data()), 9)),
              0xCBF43926u);
    const Bytes bytes = sample(1000);
    EXPECT_EQ(static_cast<uint32_t>(SaveCrc32(bytes.data(), 1000)),
              static_cast<uint32_t>(crc32(0, bytes.data(), 1000)));
    // A count of zero or less gives 0, and the bytes are not a matter of concern then.
    EXPECT_EQ(SaveCrc32(bytes.data(), 0), 0);
    EXPECT_EQ(SaveCrc32(bytes.data(), -5), 0);
}

TEST_F(Packing, RoundTripsAndLayout) {
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{7}, size_t{100}, size_t{4096}, size_t{70000}}) {
        for (bool deviceBound : {false, true}) {
            const Bytes raw = sample(size);
            std::string text;
            ASSERT_TRUE(PackSectionBytes(raw.data(), static_cast<int32_t>(size), deviceBound, text,
                                         1700000000));
            EXPECT_EQ(text.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                      std::string::npos);
            // The trailer: R, P, E and T after E bytes.
            const Bytes packed = decode64(text);
            // Even an empty section has a block of at least 4 bytes in front of the 16-byte
            // trailer.
            ASSERT_GE(packed.size(), 20u);
            const uint8_t* trailer = packed.data() + packed.size() - 16;
            auto word = [&](int i) {
                // The top byte is made unsigned before its shift, as a set high bit would not fit
                // a signed int.
                return static_cast<int32_t>(trailer[4 * i] | trailer[4 * i + 1] << 8 |
                                            trailer[4 * i + 2] << 16 |
                                            static_cast<uint32_t>(trailer[4 * i + 3]) << 24);
            };
            EXPECT_EQ(word(0), static_cast<int32_t>(size));
            EXPECT_EQ(word(2), static_cast<int32_t>(packed.size() - 16));
            // P is the deflate length and E the same length rounded up to whole 4-byte words. With
            // P = 10, E is 13 / 4 * 4 = 12 and the packed bytes number 28.
            EXPECT_EQ(word(2), (word(1) + 3) / 4 * 4);
            EXPECT_EQ(word(3), 1700000000);
            // The leftover byte shows that unpacking replaces the output and does not append to
            // it, which matters most for size 0.
            Bytes back = {42};
            ASSERT_EQ(UnpackSectionBytes(text, deviceBound, back), 0) << size;
            EXPECT_EQ(back, raw);
        }
    }
    // The same bytes at another time give another text.
    const Bytes raw = sample(64);
    std::string first;
    std::string second;
    PackSectionBytes(raw.data(), 64, false, first, 1);
    PackSectionBytes(raw.data(), 64, false, second, 2);
    EXPECT_NE(first, second);
}

TEST_F(Packing, DeviceBoundTextsStayOnTheirDevice) {
    const Bytes raw = sample(300);
    std::string text;
    ASSERT_TRUE(PackSectionBytes(raw.data(), 300, true, text));
    Bytes back;
    // The caller has to name the same binding that was used for packing; the text alone does not
    // switch it.
    EXPECT_EQ(UnpackSectionBytes(text, false, back), -1);
    SetSaveDeviceIdentity(kOtherDevice);
    // The identity in force at the time of unpacking counts, not the one that was set when the
    // text was packed.
    EXPECT_EQ(UnpackSectionBytes(text, true, back), -1);
    EXPECT_TRUE(back.empty());
    // Without a device identity device-bound packing fails cleanly.
    ClearSaveDeviceIdentity();
    std::string none;
    EXPECT_FALSE(PackSectionBytes(raw.data(), 300, true, none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(UnpackSectionBytes(text, true, back), -1);
    // Sections that are not device-bound unpack anywhere.
    std::string plain;
    ASSERT_TRUE(PackSectionBytes(raw.data(), 300, false, plain));
    SetSaveDeviceIdentity(kOtherDevice);
    EXPECT_EQ(UnpackSectionBytes(plain, false, back), 0);
    EXPECT_EQ(back, raw);
}

TEST_F(Packing, RefusesDamagedTexts) {
    const Bytes raw = sample(500);
    std::string text;
    ASSERT_TRUE(PackSectionBytes(raw.data(), 500, false, text, 1234));
    const Bytes good = decode64(text);
    // Confirms that the two helpers reproduce the packer's text exactly. Otherwise the refusals
    // below could come from the re-encoding and not from the damage.
    ASSERT_EQ(encode64(good), text);
    // The trailer starts at e, which is also the value of E: R lies at e, P at e + 4, E at e + 8
    // and T at e + 12.
    const size_t e = good.size() - 16;
    // Two bytes are enough for P here, as 500 raw bytes deflate to far less than 65536.
    const int32_t p = static_cast<int32_t>(good[e + 4] | good[e + 5] << 8);

    // Each patch replaces one word of the decoded bytes at offset at and leaves the cipher as it
    // was, so trailer and block no longer agree.
    struct Patch {
        const char* what;
        size_t at;
        int32_t value;
    } patches[] = {
        {"raw count negative", e, -1},
        {"raw count beyond any inflate", e, 0x7FFFFFF0},
        {"raw count one less", e, 499},
        {"raw count one more", e, 501},
        {"deflate length below 4", e + 4, 3},
        {"deflate length past E", e + 4, static_cast<int32_t>(e) + 1},
        {"deflate length off by one", e + 4, p - 1},
        {"E not the bytes before", e + 8, static_cast<int32_t>(e) - 4},
        {"E negative", e + 8, -16},
        {"another time", e + 12, 1235},
        {"a flipped cipher word", 8, 0x01020304},
    };
    for (const Patch& patch : patches) {
        Bytes bytes = good;
        putWord(bytes, patch.at, patch.value);
        // Starts with a byte in it, so the emptiness check proves that a refusal clears old
        // output.
        Bytes back = {1};
        EXPECT_EQ(UnpackSectionBytes(encode64(bytes), false, back), -1) << patch.what;
        EXPECT_TRUE(back.empty()) << patch.what;
    }
    // Trailers forged with a matching cipher: only the checks stop them.
    const int32_t t = 1234;
    Bytes plain = good;
    // The last argument gives the direction: false turns the block back into plain bytes, true
    // ciphers it. Undoing it once here lets each forgery below cipher the same plain block with
    // its own R and P.
    ASSERT_TRUE(CipherPackedBlock(plain.data(), e, 500, p, t, false, false));
    struct Forged {
        const char* what;
        int32_t r;
        int32_t p;
    } forged[] = {
        {"negative raw count", -1, p},
        {"negative raw count, large", -0x7FFFFFFF, p},
        {"deflate length past E", 500, static_cast<int32_t>(e) + 8},
        {"deflate length below 4", 500, 2},
    };
    for (const Forged& f : forged) {
        Bytes bytes = plain;
        // The values passed to the cipher must be the ones written into the trailer afterwards. E
        // and T keep their true values.
        ASSERT_TRUE(CipherPackedBlock(bytes.data(), e, f.r, f.p, t, false, true));
        putWord(bytes, e, f.r);
        putWord(bytes, e + 4, f.p);
        Bytes back = {1};
        EXPECT_EQ(UnpackSectionBytes(encode64(bytes), false, back), -1) << f.what;
        EXPECT_TRUE(back.empty()) << f.what;
    }
    // The same forging with the true trailer gives the bytes back.
    {
        // Proves that the forging itself is sound, so the refusals above are due to the forged
        // numbers.
        Bytes bytes = plain;
        ASSERT_TRUE(CipherPackedBlock(bytes.data(), e, 500, p, t, false, true));
        Bytes back;
        EXPECT_EQ(UnpackSectionBytes(encode64(bytes), false, back), 0);
        EXPECT_EQ(back, raw);
    }
    // Neither 6 nor 10 bytes make whole 4-byte words, and the call reports that by returning
    // false.
    EXPECT_FALSE(CipherPackedBlock(plain.data(), 6, 500, p, t, false, true));
    EXPECT_FALSE(CipherPackedBlock(plain.data(), 10, 500, p, t, false, true));

    Bytes back;
    const char* texts[] = {"", "====", "AAAAAAAAAAAAAAAAAAAAAAAAA",
                           "AAAAAAAAAAAAAAAAAAAAAAAAAA==", "not base64 at all!"};
    for (const char* bad : texts) {
        EXPECT_EQ(UnpackSectionBytes(bad, false, back), -1) << bad;
    }
    // 19 decoded bytes fail at once, whatever they hold.
    EXPECT_EQ(UnpackSectionBytes(encode64(Bytes(good.end() - 19, good.end())), false, back), -1);
    // A character outside the alphabet anywhere.
    std::string altered = text;
    altered[text.size() / 2] = '*';
    EXPECT_EQ(UnpackSectionBytes(altered, false, back), -1);
    // Every cut of the text fails.
    for (size_t cut = 0; cut < text.size(); cut += 3) {
        EXPECT_EQ(UnpackSectionBytes(text.substr(0, cut), false, back), -1) << cut;
    }
}

// Python's base64 module, an encoder of its own, reads our texts to the same
// bytes and writes the same text for them.
// A packed text decides how much its unpacking allocates: a server's copy
// of a section may claim what deflate allows, hundreds of megabytes. The
// section's own largest bounds it before anything is allocated.
TEST_F(Packing, AClaimPastTheSectionsLargestIsRefused) {
    // Zeros deflate to very little, so a short text claims a large raw size.
    const Bytes raw(70000, 0);
    std::string text;
    ASSERT_TRUE(PackSectionBytes(raw.data(), 70000, false, text, 1700000000));
    Bytes back;
    // The limit is inclusive: 69999 refuses 70000 bytes, and 70000 lets them through.
    EXPECT_EQ(UnpackSectionBytes(text, false, back, 69999), -1);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(UnpackSectionBytes(text, false, back, 70000), 0);
    EXPECT_EQ(back, raw);
    // Past the bound of every section, whatever the caller names.
    const Bytes big(static_cast<size_t>(kMaxSectionBytes) + 1, 0);
    // Packing accepts the oversized input, so the refusal comes from unpacking, here called
    // without a limit of its own.
    ASSERT_TRUE(PackSectionBytes(big.data(), static_cast<int32_t>(big.size()), false, text, 1));
    EXPECT_EQ(UnpackSectionBytes(text, false, back), -1);
}

TEST_F(Packing, Base64AgreesWithPython) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp != nullptr ? tmp : ".") / "packing_python";
    fs::create_directories(dir);
    const Bytes raw = sample(2000);
    std::string text;
    ASSERT_TRUE(PackSectionBytes(raw.data(), 2000, false, text, 99));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(dir / "packed.txt", std::ios::binary) << text;
    // validate=True makes Python fail on characters outside the alphabet, which it would otherwise
    // skip. A failure there gives a nonzero status, which the check on system catches.
    const std::string command =
        "python3 -c \"import base64,sys; d=sys.argv[1]; "
        "b=base64.b64decode(open(d+'/packed.txt','rb').read(), validate=True); "
        "open(d+'/again.txt','wb').write(base64.b64encode(b)); "
        "open(d+'/bytes.bin','wb').write(b)\" " +
        dir.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream again(dir / "again.txt", std::ios::binary);
    const std::string encoded((std::istreambuf_iterator<char>(again)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(encoded, text);
    std::ifstream in(dir / "bytes.bin", std::ios::binary);
    const Bytes decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(decoded, decode64(text));
    // Block and trailer both consist of whole 4-byte words.
    EXPECT_EQ(decoded.size() % 4, 0u);
    fs::remove_all(dir);
}

// A folder of save files under the test's temporary directory.
class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The test's name is part of the folder's, so tests of this fixture do not share files.
        // The folder is removed first in case an interrupted run left one behind.
        mDir = fs::path(tmp != nullptr ? tmp : ".") /
               ("save_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override { fs::remove_all(mDir); }
    // A file that cannot be opened gives an empty vector, not an error.
    Bytes FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Replaces the whole file, and the stream closes before the call returns, so a read may follow
    // at once.
    void Store(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path mDir;
};

TEST_F(SaveFolder, WritesAndReadsDocuments) {
    const std::string path = SaveFilePath(mDir.string(), "Quests");
    EXPECT_EQ(path, mDir.string() + "/ud_Quests.sav");
    std::string text = "stale";
    // A missing file is the case that returns false. The damaged files further down return true
    // with an empty text, which lets a caller tell the two apart.
    EXPECT_FALSE(ReadSaveFile(path, text));
    EXPECT_TRUE(text.empty());

    const std::string document = R"({"b":"QUJD","t":5,"v":2})";
    ASSERT_TRUE(WriteSaveFile(path, document));
    const Bytes bytes = FileBytes(path);
    // The file is a 4-byte length word followed by two copies of the text: 24 characters make 4 +
    // 48 = 52 bytes.
    ASSERT_EQ(bytes.size(), 4 + 2 * document.size());
    // The text is masked, not stored as it is.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("QUJD"), std::string::npos);
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, document);

    // The second copy may be altered or cut off.
    Bytes altered = bytes;
    altered.back() ^= 0xFF;
    Store(path, altered);
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, document);
    // Cuts the file right after the first copy, at 28 of its 52 bytes. The first copy alone is
    // enough to read the document.
    Store(path, Bytes(bytes.begin(), bytes.begin() + 4 + static_cast<long>(document.size())));
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, document);

    // A length word past the file or negative reads as an empty text.
    Store(path, Bytes(bytes.begin(), bytes.begin() + 3 + static_cast<long>(document.size())));
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_TRUE(text.empty());
    Bytes negative = bytes;
    // Byte 3 is the highest byte of the length word, and flipping its top bit changes the sign.
    negative[3] ^= 0x80;
    Store(path, negative);
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_TRUE(text.empty());
    // Two bytes are not even a whole length word.
    Store(path, Bytes{1, 2});
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_TRUE(text.empty());

    // An empty document round-trips.
    ASSERT_TRUE(WriteSaveFile(path, ""));
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_TRUE(text.empty());
}

// A file larger than any save of ours is not read at all: its text is empty,
// which the callers take for a damaged file (set aside, not written over).
// The file here is sparse: it takes no room on the disk.
TEST_F(SaveFolder, AFileLargerThanAnySaveIsNotRead) {
    const std::string path = SaveFilePath(mDir.string(), "Items");
    ASSERT_TRUE(WriteSaveFile(path, R"({"v":1})"));
    std::string text;
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, R"({"v":1})");
    // Growing the file leaves its first bytes as they are, so the document is still intact at the
    // front and size is the sole reason to refuse it.
    fs::resize_file(path, static_cast<uintmax_t>(kMaxSaveFileBytes) + 1);
    text = "stale";
    ::testing::internal::CaptureStderr();
    // EXPECT and not ASSERT: an early return here would leave stderr captured for the tests that
    // follow.
    EXPECT_TRUE(ReadSaveFile(path, text));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(text.empty());
    // The message is compared with its numbers written out, 64 * 1024 * 1024 = 67108864 and one
    // more, so a change of kMaxSaveFileBytes has to be made here too.
    EXPECT_NE(said.find(path + " is 67108865 bytes, more than the 67108864 a save file may be"),
              std::string::npos)
        << said;
    // A file of exactly the limit is still read, and the zeros after the document do no harm.
    fs::resize_file(path, static_cast<uintmax_t>(kMaxSaveFileBytes));
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, R"({"v":1})");
}

TEST_F(SaveFolder, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string path = SaveFilePath(mDir.string(), "Items");
    ASSERT_TRUE(WriteSaveFile(path, "old"));
    // A folder in the way of the temporary file.
    fs::create_directories(path + ".tmp");
    std::string error;
    EXPECT_FALSE(WriteSaveFile(path, "new", &error));
    EXPECT_EQ(error, "cannot create " + path + ".tmp");
    std::string text;
    ASSERT_TRUE(ReadSaveFile(path, text));
    EXPECT_EQ(text, "old");
    fs::remove(path + ".tmp");

    // A folder in the way of the file itself: the temporary is removed.
    const std::string blocked = SaveFilePath(mDir.string(), "Blocked");
    fs::create_directories(blocked);
    // With something inside, the folder cannot be replaced as an empty one might be.
    fs::create_directories(fs::path(blocked) / "inside");
    EXPECT_FALSE(WriteSaveFile(blocked, "x", &error));
    EXPECT_EQ(error, "cannot replace " + blocked);
    EXPECT_FALSE(fs::exists(blocked + ".tmp"));

    // No such folder.
    EXPECT_FALSE(WriteSaveFile((mDir / "missing" / "ud_X.sav").string(), "x", &error));
    // A full disk.
    if (fs::exists("/dev/full")) {
        const fs::path full = mDir / "full.sav";
        fs::create_symlink("/dev/full", full.string() + ".tmp");
        EXPECT_FALSE(WriteSaveFile(full.string(), "some text", &error));
        EXPECT_EQ(error, "cannot write " + full.string() + ".tmp");
        EXPECT_FALSE(fs::exists(full));
    }
}

}  // namespace
