// The mesh state word: requested and effective states, the state a parent
// imposes for one update, and the pending mark.
#include "vertix/collada/mesh_state_word.h"

#include <gtest/gtest.h>

namespace vertix::collada {
namespace {

// Runs the four state word operations over a table of single steps and compares the whole word, so
// a stray change to another bit fails too. The cases show bit 0 as the request, bit 1 as the
// request remembered by the last refresh, bit 2 as the effective state, bit 3 as the imposed mark,
// bit 4 as pending and bit 5 as its release.
enum class EStateOp { Request, EffectiveAndPending, Refresh, Impose };

// For Refresh the argument is the carry flag; for the other operations it is the new state, where
// any nonzero value counts as on: imposing 5 gives 0xC, bits 2 and 3.
struct SStateCase {
    const char* label;
    EStateOp op;
    uint32_t word;
    uint32_t argument;
    uint32_t expected;
};

TEST(MeshStateWord, EachOperationChangesOnlyItsBits) {
    const SStateCase cases[] = {
        {"request on", EStateOp::Request, 0x0, 1, 0x1},
        {"request off keeps the other bits", EStateOp::Request, 0xFFFFFFFF, 0, 0xFFFFFFFE},
        {"raised by the value", EStateOp::EffectiveAndPending, 0x0, 1, 0x14},
        {"raised by the requested bit despite value 0", EStateOp::EffectiveAndPending, 0x1, 0,
         0x15},
        {"cleared when neither is set", EStateOp::EffectiveAndPending, 0x214, 0, 0x200},
        {"impose on", EStateOp::Impose, 0x0, 5, 0xC},
        {"impose off", EStateOp::Impose, 0x4, 0, 0x8},
        // Effective follows the request; the request is remembered in bit 1;
        // bit 8 goes, bits the operations do not own stay.
        {"refresh follows the request", EStateOp::Refresh, 0x80000901, 0, 0x80000817},
        {"an imposed state survives one refresh", EStateOp::Refresh, 0xC, 0, 0x14},
        {"an imposed off state wins over the request", EStateOp::Refresh, 0x9, 0, 0x3},
        {"with carry the previous request keeps it effective", EStateOp::Refresh, 0x2, 1, 0x14},
        {"without carry it does not", EStateOp::Refresh, 0x2, 0, 0x0},
        {"the next refresh with carry lets it go; pending stays", EStateOp::Refresh, 0x14, 1, 0x10},
        {"pending released while not effective", EStateOp::Refresh, 0x30, 0, 0x0},
        {"pending kept without the release bit", EStateOp::Refresh, 0x10, 0, 0x10},
        {"the release bit does not lower a pending effective state", EStateOp::Refresh, 0x31, 0,
         0x17},
    };
    for (const SStateCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The operations change the word through a reference, so they work on a copy of the
        // constant table entry.
        uint32_t word = c.word;
        switch (c.op) {
            case EStateOp::Request:
                setRequestedState(word, c.argument);
                break;
            case EStateOp::EffectiveAndPending:
                setEffectiveAndPending(word, c.argument);
                break;
            case EStateOp::Refresh:
                refreshState(word, c.argument);
                break;
            case EStateOp::Impose:
                imposeEffectiveState(word, c.argument);
                break;
        }
        // For example, refreshing 0x9 without carry gives 0x3: the imposed off state keeps bit 2
        // clear, bit 3 is used up and bit 1 records the request.
        EXPECT_EQ(word, c.expected) << std::hex << "0x" << word;
    }
}

}  // namespace
}  // namespace vertix::collada
