/*
 * Tests how action blocks get from a movie's tags into shared buffers and how a block's constant
 * pool is filled. LoadedMovie writes a small movie in memory, walks its tags with the real readers
 * and gathers the resulting tags in FakeMovie; bufferOf then exposes the bytes for comparison.
 * PoolBlock skips the movie and fills a buffer straight from assembly, noting where each pool
 * record starts and ends. Handle counts and logged host lines are checked along with the data.
 */
#include "ui/script/action_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqtools/as2_assembler.h"
#include "kqtools/swf_writer.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/do_action.h"
#include "ui_fixture.h"

namespace swf {
namespace {

std::vector<uint8_t> assemble(const std::string& source) {
    kqtools::As2Result result = kqtools::assembleAs2(source);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

// Collects what the tag readers hand over, as a movie definition would.
struct FakeMovie : MovieDefinitionSub {
    explicit FakeMovie(PlayerContext* c) : context(c) {}
    ~FakeMovie() override {
        // The tags' memory belongs to the context's arena.
        for (ExecuteTag* tag : frameTags) {
            // Only the destructor is run, as readTag built the tag with placement new; it lets the
            // tag's buffer give up its handle, while delete would free memory the heap never
            // handed out.
            tag->~ExecuteTag();
        }
        for (ExecuteTag* tag : initTags) {
            tag->~ExecuteTag();
        }
    }
    void addExecuteTag(ExecuteTag* tag) override { frameTags.push_back(tag); }
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override {
        initIds.push_back(spriteId);
        initTags.push_back(tag);
    }
    PlayerContext* playerContext() const override { return context; }

    PlayerContext* context;
    std::vector<ExecuteTag*> frameTags;
    std::vector<ExecuteTag*> initTags;
    std::vector<int32_t> initIds;
};

const ActionBuffer& bufferOf(ExecuteTag* tag) {
    // The unchecked cast holds because both readers create nothing but DoActionTag objects.
    return static_cast<DoActionTag*>(tag)->buffer;
}

// A movie of the given tags, read with the runtime's tag readers: every
// DoAction (12) and DoInitAction (59) tag is handed to the fake definition.
struct LoadedMovie {
    LoadedMovie(PlayerContext* context, const kqtools::Bytes& tags, bool compressed)
        : movie(context) {
        kqtools::SwfMovieHeader header;
        header.compressed = compressed;
        bytes = kqtools::writeMovie(header, tags);
        opened = source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!opened) {
            return;
        }
        MovieStream& stream = source.stream();
        // A negative code ends the walk. Tags with other codes are opened and closed without being
        // read, which moves the stream on to the next tag.
        for (int32_t code; (code = stream.openTag()) >= 0;) {
            if (code == 12) {
                // Noted before the reader consumes the body, and for DoAction only, so index i
                // here matches frameTags[i].
                tagStarts.push_back(stream.position());
                readDoAction(stream, &movie);
            } else if (code == 59) {
                readDoInitAction(stream, &movie);
            }
            stream.closeTag();
        }
    }
    FakeMovie movie;
    // Declared ahead of source, so the movie's bytes are destroyed after the source that was
    // opened on them.
    kqtools::Bytes bytes;
    MovieSource source;
    bool opened = false;
    std::vector<int32_t> tagStarts;
};

struct ActionBufferTest : ::testing::Test {
    UiFixture ui;
};

TEST_F(ActionBufferTest, ReadsDoActionAndDoInitActionTags) {
    const std::vector<uint8_t> small = assemble("Push \"a\" 1\nTrace\nEnd\n");
    // A body longer than one capacity step.
    std::string longSource;
    for (int i = 0; i < 60; ++i) {
        longSource += "Push 1 2\nAdd\nPop\n";
    }
    const std::vector<uint8_t> large = assemble(longSource + "End\n");
    ASSERT_GT(large.size(), 256u);

    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "CWS" : "FWS");
        kqtools::Bytes tags;
        kqtools::writeTag(tags, 12, small);
        // The sprite id 0x1234 in little-endian order. readDoInitAction takes these two bytes off
        // first, so the buffer is later compared with large alone.
        kqtools::Bytes init = {0x34, 0x12};
        init.insert(init.end(), large.begin(), large.end());
        kqtools::writeTag(tags, 59, init);
        kqtools::writeTag(tags, 12, kqtools::Bytes{0x00});
        kqtools::writeTag(tags, 0, {});
        LoadedMovie loaded(ui.context, tags, compressed);
        ASSERT_TRUE(loaded.opened);
        FakeMovie& movie = loaded.movie;

        ASSERT_EQ(movie.frameTags.size(), 2u);
        ASSERT_EQ(movie.initTags.size(), 1u);
        EXPECT_EQ(movie.initIds[0], 0x1234);
        const ActionBuffer& first = bufferOf(movie.frameTags[0]);
        EXPECT_EQ(std::vector<uint8_t>(first.data(), first.data() + first.size()), small);
        // The short body fits the first step of 256 bytes, while the long one below must end on a
        // larger multiple of 256.
        EXPECT_EQ(first.capacity(), 256);
        EXPECT_EQ(first.handleCount(), 1);
        // -1 stands for no constant pool processed so far.
        EXPECT_EQ(first.poolProcessedAt(), -1);
        // Positions of a compressed movie count from the end of its header.
        EXPECT_EQ(first.fileOffset(), loaded.tagStarts[0] + (compressed ? 8 : 0));
        EXPECT_EQ(movie.frameTags[0]->getSourceOffset(), first.fileOffset());
        EXPECT_TRUE(movie.frameTags[0]->isActionTag());
        EXPECT_FALSE(movie.frameTags[0]->isRemoveTag());
        EXPECT_EQ(movie.frameTags[0]->getDepthIdOfReplaceOrAddTag(), -1);

        const ActionBuffer& initBuffer = bufferOf(movie.initTags[0]);
        EXPECT_EQ(std::vector<uint8_t>(initBuffer.data(), initBuffer.data() + initBuffer.size()),
                  large);
        EXPECT_EQ(initBuffer.capacity() % 256, 0);
        EXPECT_GE(initBuffer.capacity(), initBuffer.size());

        // A body of the single END code.
        EXPECT_EQ(bufferOf(movie.frameTags[1]).size(), 1);
        EXPECT_EQ(bufferOf(movie.frameTags[1]).data()[0], 0);
    }
    EXPECT_TRUE(ui.host.lines.empty());
}

// A second, well-formed tag follows each body, so the test also shows that ending the first block
// early or late leaves the stream at the right place for the next.
TEST_F(ActionBufferTest, BlockIsEndedAtItsTagsEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        std::vector<uint8_t> expected;
        bool logs;
    };
    // Codes from 0x80 up carry a two-byte length. In the cut record 0x96 claims 5 operand bytes
    // and the tag holds 2, so the record goes and an END follows the 0x47 kept before it.
    const Case cases[] = {
        // No END: the reader must not run on into the next tag.
        {"no end", {0x47, 0x26}, {0x47, 0x26, 0x00}, true},
        // A record whose operands the tag does not hold is dropped.
        {"cut record", {0x47, 0x96, 0x05, 0x00, 0x07, 0x01}, {0x47, 0x00}, true},
        {"cut length", {0x47, 0x96, 0x05}, {0x47, 0x00}, true},
        {"empty", {}, {0x00}, true},
        // Bytes after the END belong to no record.
        {"after end", {0x47, 0x00, 0x26, 0x26}, {0x47, 0x00}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.host.lines.clear();
        kqtools::Bytes tags;
        kqtools::writeTag(tags, 12, c.body);
        kqtools::writeTag(tags, 12, kqtools::Bytes{0x26, 0x00});
        LoadedMovie loaded(ui.context, tags, false);
        FakeMovie& movie = loaded.movie;
        ASSERT_EQ(movie.frameTags.size(), 2u);
        const ActionBuffer& buffer = bufferOf(movie.frameTags[0]);
        EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size()), c.expected);
        const ActionBuffer& next = bufferOf(movie.frameTags[1]);
        EXPECT_EQ(std::vector<uint8_t>(next.data(), next.data() + next.size()),
                  (std::vector<uint8_t>{0x26, 0x00}));
        EXPECT_EQ(ui.host.lines.size(), c.logs ? 1u : 0u);
    }
}

TEST_F(ActionBufferTest, HandlesShareOneRecordAndFrameQueuesACopy) {
    kqtools::Bytes tags;
    kqtools::writeTag(tags, 12, assemble("Play\nEnd\n"));
    LoadedMovie loaded(ui.context, tags, false);
    FakeMovie& movie = loaded.movie;
    ASSERT_EQ(movie.frameTags.size(), 1u);
    const ActionBuffer& own = bufferOf(movie.frameTags[0]);
    {
        ActionBuffer copy = own;
        // Copying and assigning add handles to one record instead of duplicating bytes: own, copy
        // and other make 3, and leaving the scope brings the count back to 1.
        EXPECT_EQ(own.handleCount(), 2);
        ActionBuffer other;
        other = copy;
        EXPECT_EQ(own.handleCount(), 3);
        EXPECT_TRUE(other.sameBytes(own));
        EXPECT_EQ(other.fileOffset(), own.fileOffset());
    }
    EXPECT_EQ(own.handleCount(), 1);

    movie.frameTags[0]->execute(ui.hud);
    ASSERT_EQ(ui.hud->actionQueue().size(), 1);
    EXPECT_TRUE(ui.hud->actionQueue()[0].sameBytes(own));
    // The queue holds a handle of its own, which clearing it releases.
    EXPECT_EQ(own.handleCount(), 2);
    // Only clips keep a queue.
    movie.frameTags[0]->execute(ui.score);
    EXPECT_EQ(own.handleCount(), 2);
    ui.hud->actionQueue().clear();
    EXPECT_EQ(own.handleCount(), 1);
}

// A block built from assembly, with the pc and next pc of each ConstantPool.
struct PoolBlock {
    explicit PoolBlock(const std::string& source) {
        const std::vector<uint8_t> bytes = assemble(source);
        buffer.append(bytes.data(), static_cast<int32_t>(bytes.size()));
        // A zero byte at a record's start ends the walk; zeros inside operands are stepped over
        // with their record.
        for (int32_t pc = 0; pc < buffer.size() && buffer.data()[pc] != 0;) {
            int32_t next = pc + 1;
            // A code with the high bit set is followed by a little-endian 16-bit length. For 88 06
            // 00 at pc 0, next is 0 + 3 + 6 = 9.
            if (buffer.data()[pc] & 0x80) {
                next = pc + 3 + (buffer.data()[pc + 1] | (buffer.data()[pc + 2] << 8));
            }
            if (buffer.data()[pc] == 0x88) {
                pools.push_back({pc, next});
            }
            pc = next;
        }
    }
    ActionBuffer buffer;
    std::vector<std::pair<int32_t, int32_t>> pools;
};

TEST_F(ActionBufferTest, FirstConstantPoolWinsOnce) {
    // The leading Push puts the first pool at a pc above 0, so the recorded position cannot be
    // mistaken for a zero default.
    PoolBlock block(
        "Push 1\nConstantPool \"alpha\" \"Beta\"\nPush pool:1\n"
        "ConstantPool \"gamma\"\nEnd\n");
    ASSERT_EQ(block.pools.size(), 2u);
    ActionBuffer& buffer = block.buffer;
    const auto [pc, next] = block.pools[0];
    const int32_t interned = ui.context->internedCount();
    buffer.processDeclDict(pc, next, ui.context);
    ASSERT_EQ(buffer.poolSize(), 2);
    EXPECT_EQ(buffer.poolProcessedAt(), pc);
    EXPECT_EQ(buffer.poolEntry(0), ui.context->intern("alpha"));
    EXPECT_EQ(buffer.poolEntry(1), ui.context->intern("Beta"));
    EXPECT_TRUE(buffer.poolEntry(1)->isInterned());
    // Indexes outside the pool give null instead of reading past it.
    EXPECT_EQ(buffer.poolEntry(2), nullptr);
    EXPECT_EQ(buffer.poolEntry(-1), nullptr);

    // A second run of the same action, even through another handle, keeps
    // the pool and any entry Push moved into it.
    EXPECT_EQ(buffer.addToPool(ui.context->intern("abc")), 2);
    ActionBuffer queued = buffer;
    queued.processDeclDict(pc, next, ui.context);
    EXPECT_EQ(buffer.poolSize(), 3);
    EXPECT_TRUE(ui.host.lines.empty());

    const auto [pc2, next2] = block.pools[1];
    // A pool at another pc is refused: the message names the refused range and then the pc of the
    // pool that stays.
    buffer.processDeclDict(pc2, next2, ui.context);
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0],
              "1:error: process_decl_dict(" + std::to_string(pc2) + ", " + std::to_string(next2) +
                  "): decl_dict was already processed at " + std::to_string(pc) + "\n");
    EXPECT_EQ(buffer.poolSize(), 3);
    EXPECT_EQ(buffer.poolEntry(0), ui.context->intern("alpha"));
    EXPECT_EQ(buffer.poolProcessedAt(), pc);
    // The three new strings are alpha, Beta and abc; gamma from the refused pool never reaches the
    // intern table.
    EXPECT_EQ(ui.context->internedCount(), interned + 3);
}

TEST_F(ActionBufferTest, OverlongPoolIsPaddedWithInvalid) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<const char*> entries;
    };
    // In the first record the length 6 covers a two-byte count of 3 and the four bytes of a and b,
    // so a third entry is made up to keep the promised count. In the unterminated one the length 5
    // stops right after b, and b is given up rather than read on to the zero beyond.
    const Case cases[] = {
        // Count 3, two terminated strings.
        {"count past strings", "raw 88 06 00 03 00 61 00 62 00\nEnd\n", {"a", "b", "<invalid>"}},
        // The last string's NUL lies outside the record.
        {"unterminated", "raw 88 05 00 02 00 61 00 62\nraw 00\n", {"a", "<invalid>"}},
        {"no count", "raw 88 01 00 02\nEnd\n", {}},
        {"empty strings", "raw 88 04 00 02 00 00 00\nEnd\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.host.lines.clear();
        PoolBlock block(c.source);
        ASSERT_EQ(block.pools.size(), 1u);
        block.buffer.processDeclDict(block.pools[0].first, block.pools[0].second, ui.context);
        ASSERT_EQ(block.buffer.poolSize(), static_cast<int32_t>(c.entries.size()));
        bool padded = false;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_STREQ(block.buffer.poolEntry(static_cast<int32_t>(i))->c_str(), c.entries[i]);
            padded |= std::string(c.entries[i]) == "<invalid>";
        }
        if (padded) {
            ASSERT_EQ(ui.host.lines.size(), 1u);
            EXPECT_EQ(ui.host.lines[0], "1:error: action buffer dict length exceeded\n");
        } else {
            // The record holding only one of the two count bytes yields an empty pool and no
            // message.
            EXPECT_TRUE(ui.host.lines.empty());
        }
    }
}

TEST_F(ActionBufferTest, PoolStopsAtSixteenBitIndexes) {
    ActionBuffer buffer;
    const SwfString* text = ui.context->intern("x");
    for (int32_t i = 0; i < ActionBuffer::kMaxPoolEntries; ++i) {
        // The same pointer is added each time and still gets a new index, so addToPool does not
        // merge equal entries.
        ASSERT_EQ(buffer.addToPool(text), i);
    }
    // A full pool answers -1 and keeps its size, so the caller can tell that nothing was stored.
    EXPECT_EQ(buffer.addToPool(text), -1);
    EXPECT_EQ(buffer.poolSize(), ActionBuffer::kMaxPoolEntries);
}

}  // namespace
}  // namespace swf
