#include "kqtools/as2_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kqtools {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes assemble(const std::string& text) {
    const As2Result r = assembleAs2(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.bytes;
}

// Assemble -> disassemble -> assemble gives the same bytes.
void expectRoundTrip(const Bytes& bytes) {
    const std::string text = disassembleAs2(bytes);
    const As2Result again = assembleAs2(text);
    ASSERT_TRUE(again.ok()) << again.error << "\n" << text;
    EXPECT_EQ(again.bytes, bytes) << text;
}

TEST(As2Assembler, PushItemsOfEveryType) {
    const Bytes b =
        assemble(R"(Push "a\"b" float:1.5 null undefined r:3 true bool:7 2.5 -7 pool:4 pool16:300
End)");
    const Bytes expected = {0x96, 0x25, 0x00,              // Push, length 37
                            0x00, 'a',  '"',  'b',  0x00,  // string
                            0x01, 0x00, 0x00, 0xC0, 0x3F,  // float 1.5
                            0x02, 0x03,                    // null, undefined
                            0x04, 0x03,                    // register 3
                            0x05, 0x01, 0x05, 0x07,        // true, bool:7
                            0x06, 0x00, 0x00, 0x04, 0x40,
                            0x00, 0x00, 0x00, 0x00,        // 2.5, high word first
                            0x07, 0xF9, 0xFF, 0xFF, 0xFF,  // -7
                            0x08, 0x04,                    // pool:4
                            0x09, 0x2C, 0x01,              // pool16:300
                            0x00};
    EXPECT_EQ(b, expected);
    expectRoundTrip(b);
}

TEST(As2Assembler, BranchesFunctionsAndBlocksArePatched) {
    const Bytes b = assemble(R"(
    ConstantPool "x" "y"
top:
    Push pool:0
    GetVariable
    If done          ; forward
    DefineFunction "f" "a" "b" {
        Push r:1
        Return
    }
    DefineFunction2 "g" 3 0x002A r:1 "p" r:2 "q" {
        DefineFunction "" {
        }
        With {
            Trace
        }
    }
    Try "e" {
        Throw
    } catch {
        Pop
    } finally {
        Jump top     ; backward
    }
    GotoFrame2 3 16
    GotoFrame2 1
done:
    End
)");
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), 0x00);
    // DefineFunction "f": its body (Push r:1 = 5 bytes, Return = 1) is 6 bytes.
    const Bytes f = {0x9B, 0x0A, 0x00, 'f', 0, 0x02, 0x00, 'a', 0, 'b', 0, 0x06, 0x00};
    EXPECT_NE(std::search(b.begin(), b.end(), f.begin(), f.end()), b.end());
    // Try with catch and finally: flags 3, try size 1, catch size 1, finally size 5.
    const Bytes t = {0x8F, 0x09, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00, 0x05, 0x00, 'e', 0};
    EXPECT_NE(std::search(b.begin(), b.end(), t.begin(), t.end()), b.end());
    const Bytes g2 = {0x9F, 0x03, 0x00, 0x03, 0x10, 0x00, 0x9F, 0x01, 0x00, 0x01};
    EXPECT_NE(std::search(b.begin(), b.end(), g2.begin(), g2.end()), b.end());
    expectRoundTrip(b);
}

TEST(As2Assembler, MalformedBuffersRoundTripThroughRaw) {
    const char* cases[] = {
        "Push \"a\"\nraw 96 03 00 0a 01 00\nEnd",       // a type-10 Push item
        "raw 88 05 00 03 00 61 00\nEnd",                // pool count larger than its strings
        "ConstantPool \"a\"\nConstantPool \"b\"\nEnd",  // two pools
        "Jump offset:200\nEnd",                         // a branch past the end
        "Push 1\nTrace",                                // no END
        "raw 96 05 00 0b 01",                           // record cut by the end of the buffer
        "raw 9b 05 00 66 00 00 00 50 00\nEnd",          // a body that runs past the end
        "raw 01 02 03 16 2d\nEnd",                      // codes without names
        "raw 99 02 00 ff ff\nEnd",                      // a branch into its own operand
        "raw 8f 08 00 04 00 00 05 00 00 00 02\nEnd",    // catch size without its flag
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Bytes b = assemble(text);
        expectRoundTrip(b);
    }
}

TEST(As2Assembler, RandomBytesRoundTrip) {
    std::mt19937 rng(58);
    const uint8_t common[] = {0x00, 0x96, 0x99, 0x9D, 0x9B, 0x8E, 0x8F, 0x94, 0x88, 0x07, 0x26};
    for (int round = 0; round < 300; ++round) {
        Bytes b(1 + rng() % 60);
        for (auto& x : b) {
            x = (rng() % 3 == 0) ? common[rng() % sizeof(common)]
                                 : static_cast<uint8_t>(rng() % 12);
        }
        SCOPED_TRACE(round);
        expectRoundTrip(b);
    }
}

TEST(As2Assembler, ReportsFaultsWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Nope", "line 1: unknown action Nope"},
        {"End\nJump nowhere", "line 2: no label nowhere"},
        {"With {\nEnd", "a block is not closed"},
        {"}", "line 1: '}' without a block"},
        {"Push \"a\\x00\"", "line 1: bad \\x escape"},
        {"a:\na:", "line 2: label a defined twice"},
        {"Push 99999999999", "line 1: bad number"},
    };
    for (const Case& c : cases) {
        const As2Result r = assembleAs2(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace kqtools
