// Movies compiled from sources, read back with the runtime's movie stream.
#include "swf_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/abc_writer.h"
#include "ui/display/filters.h"
#include "ui/display/morph_shape.h"
#include "ui/display/shape_definition.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/swf_file.h"

namespace kqtools {
namespace {

// Compiles a source that is expected to be good. A refusal is recorded with the compiler's message
// but doesn't stop the test, so callers may go on with whatever bytes were written. Files named in
// the source are looked up in the working directory.
Bytes compile(const std::string& xml) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(compileSwfSource(xml, ".", out, error)) << error;
    return out;
}

// Every tag of a movie as "code:length", nested tags in brackets.
std::string walk(swf::MovieStream& s) {
    std::string out;
    for (;;) {
        int32_t length = 0;
        const int32_t code = s.openTag(&length);
        // A negative code means no further tag could be opened, which is how a movie without an
        // End tag finishes its walk.
        if (code < 0) {
            break;
        }
        out += std::to_string(code) + ":" + std::to_string(length);
        // A sprite's body starts with two 16-bit words, its id and frame count. Skipping them puts
        // the stream on the first nested tag, which the recursive call then walks up to the
        // sprite's own End.
        if (code == 39) {
            s.readU16();
            s.readU16();
            out += "[" + walk(s) + "]";
        }
        out += " ";
        // Closing the tag moves on from its declared body, so bodies that were not read are
        // skipped and an outer walk can continue after a sprite whose nested walk stopped early.
        s.closeTag();
        // End is tested after it has been written out, so a properly ended movie shows a final
        // "0:0 ".
        if (code == 0) {
            break;
        }
    }
    return out;
}

TEST(SwfSource, CompressedAndPlainMoviesReadAlike) {
    // The same movie goes through both signatures; apart from the compressed flag and the file
    // length, all expectations are shared, so decompression must yield the same tags.
    for (const char* signature : {"FWS", "CWS"}) {
        const Bytes movie = compile(std::string("<movie signature=\"") + signature +
                                    R"(" version="6" width="480" height="320" rate="24.5">
  <frame>
    <sprite id="1"><frame><action>End</action></frame></sprite>
    <place depth="1" id="1" name="hud">
      <matrix scale="2 2" translate="10.5 -3"/>
      <cxform mul="256 128 256 256" add="0 0 0 -10"/>
    </place>
    <label name="start"/>
    <export><asset id="1" name="Hud"/></export>
  </frame>
  <frame><action>Push "x"
Trace
End</action></frame>
</movie>)");
        swf::MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        const swf::MovieHeader& h = source.header();
        EXPECT_EQ(h.compressed, signature[0] == 'C');
        EXPECT_EQ(h.version, 6);
        // The header of a CWS file counts uncompressed bytes, which differ from the size of the
        // compressed data, so only the FWS form is measured against movie.size().
        EXPECT_EQ(h.fileLength, signature[0] == 'C' ? h.fileLength : movie.size());
        EXPECT_FLOAT_EQ(h.frameSize.xMax, 480.0f);
        EXPECT_FLOAT_EQ(h.frameSize.yMax, 320.0f);
        // SWF stores the rate as 8.8 fixed point; 24.5 is 0x1880 there and comes back exactly.
        EXPECT_FLOAT_EQ(h.frameRate, 24.5f);
        EXPECT_EQ(h.frameCount, 2);
        swf::MovieStream& s = source.stream();
        // DefineSprite, then PlaceObject2 read field by field.
        ASSERT_EQ(s.openTag(), 39);
        // Closing the sprite without reading it skips its whole body, nested tags included, and
        // leaves the stream at the placement.
        s.closeTag();
        ASSERT_EQ(s.openTag(), 26);
        // The flags add up from 0x02, 0x04, 0x08 and 0x20 in the order named here. The fields then
        // follow in the layout's fixed order: depth, character id, matrix, colour transform, name.
        EXPECT_EQ(s.readU8(), 0x2E);  // character, matrix, colour transform, name
        EXPECT_EQ(s.readU16(), 1);
        EXPECT_EQ(s.readU16(), 1);
        swf::Matrix m;
        EXPECT_TRUE(swf::readMatrix(s, m));
        EXPECT_FLOAT_EQ(m.m00, 2.0f);
        // Translations are stored in twips, twenty to the pixel, so 10.5 and -3 travel as 210 and
        // -60 and come back as pixels.
        EXPECT_FLOAT_EQ(m.m02, 10.5f);
        EXPECT_FLOAT_EQ(m.m12, -3.0f);
        swf::ColorTransform c;
        EXPECT_TRUE(swf::readColorTransform(s, c, true));
        // Multipliers are written in 256ths: 128 / 256 is 0.5. The added terms are plain numbers
        // and are not divided.
        EXPECT_FLOAT_EQ(c.gMul, 0.5f);
        EXPECT_FLOAT_EQ(c.aAdd, -10.0f);
        swf::SwfString name;
        s.readString(name);
        EXPECT_STREQ(name.c_str(), "hud");
        // Ending exactly on the tag's end shows that no field was left out and no stray byte was
        // added.
        EXPECT_EQ(s.position(), s.tagEnd());
        s.closeTag();
        // The lengths can be checked by hand: "start" with its terminator is 6; the export is a
        // count (2), an id (2) and "Hud" with its terminator (4), so 8; the action block is a Push
        // of 6 bytes, Trace and End, also 8.
        EXPECT_EQ(walk(s), "43:6 56:8 1:0 12:8 1:0 0:0 ");
        EXPECT_FALSE(s.failed());
    }
}

TEST(SwfSource, MalformedVariantsStopTheWalkSafely) {
    // `tags` is the exact text walk() must give, with lengths as declared in the tag headers
    // rather than as available. `failed` is the stream's flag after that walk; a walk may end
    // early and still leave it clear.
    struct Case {
        const char* xml;
        const char* tags;
        bool failed;
    };
    // In the sprite case the outer length of 12 is made of id and frame count (4), the inner tag's
    // long header (6) and its two data bytes. The inner tag claims 300, which marks the stream as
    // failed, yet the outer walk still reaches the movie's End.
    const Case cases[] = {
        // A tag whose length runs past the file: cut to the movie's end.
        {R"(<movie end="0"><raw code="12" length="5000">00</raw></movie>)", "12:5000 ", true},
        // A header length shorter than the data: the walk stops there.
        {R"(<movie length="25"><frame/><frame/><frame/></movie>)", "1:0 1:0 ", false},
        // A header length longer than the data.
        {R"(<movie length="4000"><frame/></movie>)", "1:0 0:0 ", false},
        // A long-form header whose length field is cut by the end.
        {R"(<movie end="0"><raw code="1" length="0"/>
             <raw code="12" long="1" length="0"/></movie>)",
         "1:0 12:0 ", false},
        // Nested sprite whose inner tag claims more than the sprite holds.
        {R"(<movie><sprite id="3" end="0"><raw code="12" length="300">0000</raw></sprite></movie>)",
         "39:12[12:300 ] 0:0 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const Bytes movie = compile(c.xml);
        swf::MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        // The walk has to run before the flag is read, since reading the tags is what sets it.
        EXPECT_EQ(walk(source.stream()), c.tags);
        EXPECT_EQ(source.stream().failed(), c.failed);
    }
}

// The forms a damaged movie takes, written on purpose: foreign signature
// bytes with the version byte kept, a DebugID, bare ShowFrame and End tags
// with tags after End, and a file cut short.
TEST(SwfSource, WritesDamagedMovieForms) {
    const Bytes magic = compile(R"(<movie magic="GWS" version="0x2A"><frame/></movie>)");
    // Guards the direct indexing of the first eight bytes, the fixed part of the header.
    ASSERT_GE(magic.size(), 8u);
    EXPECT_EQ(std::string(magic.begin(), magic.begin() + 3), "GWS");
    EXPECT_EQ(magic[3], 0x2A);
    // Byte 4 is the low byte of the little-endian 32-bit file length. It can stand for the whole
    // length only because this movie is shorter than 256 bytes.
    EXPECT_EQ(magic[4], magic.size());  // the real length

    // With end="0" no End is added by the compiler, so the one in the middle is the one the source
    // asks for.
    const Bytes whole =
        compile(R"(<movie end="0"><debug_id bytes="000102030405060708090A0B0C0D0E0F"/>
        <show_frame/><end/><label name="x"/><show_frame/></movie>)");
    swf::MovieSource source;
    ASSERT_TRUE(source.openMemory(whole.data(), static_cast<int32_t>(whole.size())));
    int32_t length = 0;
    ASSERT_EQ(source.stream().openTag(&length), 63);
    ASSERT_EQ(length, 16);
    // The payload bytes count up from 0, so the last of the 16, at offset 15, must be 0x0F.
    // Reading it checks both the order and the length.
    source.stream().seek(source.stream().position() + 15);
    EXPECT_EQ(source.stream().readU8(), 0x0F);
    source.stream().closeTag();
    EXPECT_EQ(walk(source.stream()), "1:0 0:0 ");  // the walk stops at End
    // walk() closed the End tag before it returned, so the stream stands directly behind it and
    // the next tag can still be opened.
    EXPECT_EQ(source.stream().openTag(), 43);      // with a label after it

    const Bytes cut = compile(R"(<movie signature="CWS" cut="5"><frame/></movie>)");
    const Bytes uncut = compile(R"(<movie signature="CWS"><frame/></movie>)");
    EXPECT_EQ(cut.size() + 5, uncut.size());
    // The shortened file must be a plain prefix of the full one: the cut drops bytes from the
    // finished file and leaves the header, length field included, as it was.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), uncut.begin()));

    // A signature of two characters, a DebugID body that isn't 16 bytes long, and a cut larger
    // than the movie itself.
    for (const char* bad : {R"(<movie magic="GW"/>)", R"(<movie><debug_id bytes="00"/></movie>)",
                            R"(<movie cut="999"/>)"}) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(compileSwfSource(bad, ".", out, error)) << bad;
    }
}

TEST(SwfSource, RefusesBadSources) {
    // Each source has a flaw of its own: among others an unknown root or element, a placement
    // without a depth, half a hex byte, a version above 255, files that don't exist, a button
    // record without states or with an unknown one, a second action block in the old button form,
    // and bounds of three numbers.
    const char* cases[] = {
        "<movie signature=\"XWS\"/>",
        "<film/>",
        "<movie><frame><place id=\"1\"/></frame></movie>",
        "<movie><frame><wobble/></frame></movie>",
        "<movie><action>NotAnAction</action></movie>",
        "<movie><raw code=\"1\">0</raw></movie>",
        "<movie version=\"300\"/>",
        "<movie",
        "<movie><abc/></movie>",
        "<movie><abc file=\"missing.abc\"/></movie>",
        "<movie><abc movie=\"missing.swf\"/></movie>",
        "<movie><button id=\"1\"><record id=\"2\"/></button></movie>",
        "<movie><button id=\"1\"><record states=\"up side\" id=\"2\"/></button></movie>",
        ("<movie><button id=\"1\" form=\"1\"><actions>End</actions><actions>End</actions>"
         "</button></movie>"),
        "<movie><shape id=\"1\" bounds=\"0 0 1\"/></movie>",
    };
    for (const char* xml : cases) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(compileSwfSource(xml, ".", out, error)) << xml;
        // A refusal must also say why; an empty message would leave the user of the compiler with
        // nothing to go on.
        EXPECT_FALSE(error.empty());
    }
}

// Button tags read back field by field in the published layout: the
// action offset counts from its own field, each condition record's size
// from its own, the last size is 0, the key code sits in bits 9 to 15.
TEST(SwfSource, WritesButtonTagsInThePublishedLayout) {
    const Bytes movie = compile(R"(<movie>
<shape id="10" bounds="0 0 40 20"/>
<button id="1" menu="1">
  <record states="up hit" id="10" depth="3"><matrix translate="1 2"/></record>
  <actions conditions="0x04">Push 1
Pop</actions>
  <actions conditions="0x08" key="13">Pop</actions>
</button>
<button id="2" form="1"><record states="down" id="10"/><actions>Pop</actions></button>
<button_sound id="1"><entry/><entry sound="20" loops="3"/></button_sound>
</movie>)");
    swf::MovieSource source;
    ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
    swf::MovieStream& s = source.stream();
    // Tags are read in source order, starting with the shape that the buttons use as their
    // character.
    ASSERT_EQ(s.openTag(), 2);
    EXPECT_EQ(s.readU16(), 10);
    swf::Rect bounds;
    swf::readRect(s, bounds);
    EXPECT_EQ(bounds.xMax, 40);
    EXPECT_EQ(bounds.yMax, 20);
    s.closeTag();

    ASSERT_EQ(s.openTag(), 34);
    EXPECT_EQ(s.readU16(), 1);
    EXPECT_EQ(s.readU8(), 1);  // track as menu
    // The position has to be taken before the offset is read, because the offset counts from the
    // start of its own field.
    const int32_t offsetField = s.position();
    const int32_t offset = s.readU16();
    // The states combine as bits: up is 0x01 and hit is 0x08.
    EXPECT_EQ(s.readU8(), 0x09);
    EXPECT_EQ(s.readU16(), 10);
    EXPECT_EQ(s.readU16(), 3);
    swf::Matrix m;
    swf::readMatrix(s, m);
    EXPECT_EQ(m.m02, 1);
    EXPECT_EQ(m.m12, 2);
    swf::ColorTransform c;
    // The source names no colour transform, but the layout of this tag has one in every record.
    // The reader returns false for it and still consumes its bytes, or the end byte and the offset
    // check below would not match.
    EXPECT_FALSE(swf::readColorTransform(s, c, true));
    EXPECT_EQ(s.readU8(), 0);  // end of the records
    EXPECT_EQ(s.position(), offsetField + offset);
    const int32_t first = s.position();
    const int32_t size = s.readU16();
    EXPECT_EQ(s.readU16(), 0x04);
    EXPECT_EQ(s.readU8(), 0x96);  // Push
    // The size counts from its own field, so adding it to `first` lands on the second condition
    // record whatever the first one's actions contain.
    s.seek(first + size);
    EXPECT_EQ(s.readU16(), 0);  // the last record
    // Key 13 shifted by 9 is 0x1A00, and with condition 0x08 the word is 0x1A08.
    EXPECT_EQ(s.readU16(), 0x08 | 13 << 9);
    EXPECT_EQ(s.readU8(), 0x17);  // Pop
    // The source stops at Pop; the compiler closes the action block with this End itself.
    EXPECT_EQ(s.readU8(), 0);     // End
    EXPECT_EQ(s.position(), s.tagEnd());
    s.closeTag();

    ASSERT_EQ(s.openTag(), 7);
    EXPECT_EQ(s.readU16(), 2);
    // The old form has only one byte for the down state, 0x04, followed by id, depth and matrix.
    // It has no colour transform, so the end byte comes straight after the matrix.
    EXPECT_EQ(s.readU8(), 0x04);
    s.readU16();
    s.readU16();
    swf::readMatrix(s, m);
    EXPECT_EQ(s.readU8(), 0);
    EXPECT_EQ(s.readU8(), 0x17);  // the actions, without a conditions word
    EXPECT_EQ(s.readU8(), 0);
    EXPECT_EQ(s.position(), s.tagEnd());
    s.closeTag();

    ASSERT_EQ(s.openTag(), 17);
    EXPECT_EQ(s.readU16(), 1);
    // The tag has four sound slots. One without a sound is a bare zero id with no sound info after
    // it, as in the first slot and in the two that the source doesn't mention.
    EXPECT_EQ(s.readU16(), 0);
    EXPECT_EQ(s.readU16(), 20);
    EXPECT_EQ(s.readU8(), 0x04);  // HasLoops
    EXPECT_EQ(s.readU16(), 3);
    EXPECT_EQ(s.readU16(), 0);
    EXPECT_EQ(s.readU16(), 0);
    EXPECT_EQ(s.position(), s.tagEnd());
}

// An ABC block from a raw file, written as DoABC and as the runtime's tag
// 300 with the tag's flags and name before it; bad forms and damages are
// refused.
TEST(SwfSource, WritesAbcBlocksInBothForms) {
    AbcBuilder b;
    b.function({0xD0, 0x30, 0x02, 0x02, 0x47});
    b.scripts = {{0, {}}};
    const AbcBytes block = b.write();
    AbcBytes compact;
    ASSERT_TRUE(abcToCompact(block, compact));
    // If both encodings were equal, the loop below could not tell whether the right form had been
    // written.
    ASSERT_NE(compact, block);
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    {
        // The inner block destroys the stream, and so flushes and closes the file, before the
        // compiler opens it.
        std::ofstream out(dir + "/swf_source_test.abc", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
    }
    for (const bool small : {false, true}) {
        Bytes movie;
        std::string error;
        const std::string xml =
            std::string(R"(<movie><abc file="swf_source_test.abc" name="n" flags="7")") +
            (small ? R"( form="compact")" : "") + "/></movie>";
        // `dir` is passed as the base directory, which is why the source can name the file without
        // a path.
        ASSERT_TRUE(compileSwfSource(xml, dir, movie, error)) << error;
        swf::MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        swf::MovieStream& s = source.stream();
        int32_t length = 0;
        EXPECT_EQ(s.openTag(&length), small ? kTagCompactAbc : kTagDoAbc);
        EXPECT_EQ(s.readU32(), 7u);
        swf::SwfString name;
        s.readString(name);
        EXPECT_EQ(name, "n");
        const AbcBytes& expected = small ? compact : block;
        // Four bytes of flags and two for "n" with its terminator come before the block. A wrong
        // length stops the test here, before the body is compared.
        ASSERT_EQ(static_cast<size_t>(length), 4 + 2 + expected.size());
        AbcBytes body(expected.size());
        ASSERT_TRUE(s.readBytes(body.data(), static_cast<int32_t>(body.size())));
        EXPECT_EQ(body, expected);
    }
    // The block has no class whose name could be damaged.
    for (const char* bad : {R"(form="short")", R"(damage="wobble")", R"(damage="index")"}) {
        // The same existing file is used again, so a refusal comes from the added attribute and
        // not from a missing file.
        Bytes movie;
        std::string error;
        const std::string xml =
            std::string(R"(<movie><abc file="swf_source_test.abc" )") + bad + "/></movie>";
        EXPECT_FALSE(compileSwfSource(xml, dir, movie, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kqtools

namespace kqtools {
namespace {

// The body bytes of every tag of a movie's first level, in order.
std::vector<std::pair<int32_t, Bytes>> tagBodies(const Bytes& movie) {
    std::vector<std::pair<int32_t, Bytes>> out;
    swf::MovieSource source;
    EXPECT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
    swf::MovieStream& s = source.stream();
    for (;;) {
        const int32_t code = s.openTag();
        // Stops at End, which is left out of the result, as well as at a negative code when no tag
        // can be opened.
        if (code <= 0) {
            break;
        }
        Bytes body;
        // tagEnd() bounds the copy, so a tag without a body, such as the bare protect tag, gives
        // an empty vector.
        while (s.position() < s.tagEnd()) {
            body.push_back(s.readU8());
        }
        out.emplace_back(code, body);
        s.closeTag();
    }
    return out;
}

TEST(SwfSource, WritesControlAndAssetTagsByteForByte) {
    const Bytes movie = compile(R"(<movie version="6">
<place form="1" depth="3" id="2"/>
<place form="3" depth="1" id="2" class="C" cache="1" blend="4"><filters>00</filters></place>
<place depth="1" id="2"><event flags="0x20000" key="65">End</event></place>
<remove depth="3" id="2"/>
<remove depth="3"/>
<import url="lib.swf"><asset id="5" name="a"/></import>
<import url="b" version="2"/>
<symbol_class><symbol id="0" name="Main"/></symbol_class>
<file_attributes flags="0x08"/>
<scene_labels><scene offset="0" name="S"/><frame_label frame="200" name="L"/></scene_labels>
<start_sound id="7"/>
<sound_stream_head form="2" samples="10"/>
<sound_stream_block>0102</sound_stream_block>
<protect/>
<metadata>m</metadata>
</movie>)");
    // Numbers are little-endian. In the event placement the flags 0x20000 appear twice, once for
    // all events and once for the record, four bytes each as from version 6 on; the record's size
    // of 2 covers the key byte 65 and one End. Frame 200 is a variable-length number: its low
    // seven bits with the continuation bit give 0xC8, the rest gives 0x01.
    const std::vector<std::pair<int32_t, Bytes>> expected = {
        {4, {2, 0, 3, 0, 0}},  // id 2, depth 3, an empty MATRIX
        // Class, cache (no value byte), blend and filter flags; the empty
        // filter list, then the blend mode.
        {70, {0x02, 0x0F, 1, 0, 'C', 0, 2, 0, 0, 4}},
        {26, {0x82, 1, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 0, 65, 0, 0, 0, 0, 0}},
        {5, {2, 0, 3, 0}},
        {28, {3, 0}},
        {57, {'l', 'i', 'b', '.', 's', 'w', 'f', 0, 1, 0, 5, 0, 'a', 0}},
        {71, {'b', 0, 1, 0, 0, 0}},
        {76, {1, 0, 0, 0, 'M', 'a', 'i', 'n', 0}},
        {69, {8, 0, 0, 0}},
        {86, {1, 0, 'S', 0, 1, 0xC8, 0x01, 'L', 0}},
        {15, {7, 0, 0}},
        {45, {2, 2, 10, 0}},
        {19, {1, 2}},
        {24, {}},
        {77, {'m', 0}},
    };
    const std::vector<std::pair<int32_t, Bytes>> got = tagBodies(movie);
    // Must hold before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first) << "tag " << i;
        EXPECT_EQ(got[i].second, expected[i].second) << "tag " << i;
    }
}

// Every filter id through the source form, read back by the runtime's
// FILTERLIST reader: the kept kinds in order with their values, the
// skipped ones passed over whole.
TEST(SwfSource, WritesFilterListsOfEveryKind) {
    const Bytes movie = compile(R"(<movie version="8">
<place form="3" depth="1"><filters>
  <filter id="0" color="11223344" blur="4 2" angle="0.5" distance="3" strength="1.5" passes="2"/>
  <filter id="1" blur="5 6.5" passes="3"/>
  <filter id="2" color="FF0000" blur="8 8" strength="2" inner="1" knockout="1"/>
  <filter id="3" color="000000" highlight="FFFFFF" blur="1 1"/>
  <filter id="4" ratios="0 128 255"/>
  <filter id="5" size="3 2" matrix="1 2 3 4 5 6" divisor="2"/>
  <filter id="6" matrix="1 0 0 0 255 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0"/>
  <filter id="7" ratios="0 255"/>
  <filter id="9"/>
  <filter id="1" blur="9 9"/>
</filters></place>
</movie>)");
    const std::vector<std::pair<int32_t, Bytes>> tags = tagBodies(movie);
    ASSERT_FALSE(tags.empty());
    ASSERT_EQ(tags[0].first, 70);
    const Bytes& body = tags[0].second;
    std::unique_ptr<swf::SwfFile> file(
        swf::makeMemoryFile(body.data(), static_cast<int32_t>(body.size())));
    swf::SwfStream stream(file.get(), static_cast<int32_t>(body.size()), false);
    // The reader expects to start at the filter count, which follows directly since the placement
    // has neither a character, a class nor a name.
    stream.seek(4);  // the two flag bytes and the depth
    swf::SwfArray<swf::FilterRecord> list;
    ASSERT_TRUE(swf::readFilterList(stream, list));
    // Ten filters are written and five are kept. Reaching the exact end means each skipped one was
    // passed over by its true size.
    EXPECT_EQ(stream.position(), static_cast<int32_t>(body.size()));
    ASSERT_EQ(list.size(), 5);
    // The second blur stands last in the source, behind several skipped filters; finding it intact
    // shows that the reader was still aligned.
    const int32_t kinds[] = {0, 1, 2, 6, 1};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].type, kinds[i]) << i;
    }
    // A strength of 1.5 is stored as 8.8 fixed point, 0x0180. The reader takes the low byte as 128
    // / 255 and adds the high byte, so the result is about 1.502 and not exactly 1.5.
    EXPECT_FLOAT_EQ(list[0].strength, 128.0f / 255.0f + 1.0f);
    // Colours are kept with blue first: of 11223344 index 0 holds 0x33, and the red of FF0000
    // below is found at index 2.
    EXPECT_EQ(list[0].color[0], 0x33);
    EXPECT_EQ(list[0].passes, 2);
    EXPECT_FLOAT_EQ(list[0].angle, 0.5f);
    EXPECT_FLOAT_EQ(list[1].blurY, 6.5f);
    EXPECT_EQ(list[1].passes, 3);
    EXPECT_EQ(list[2].inner, 1);
    EXPECT_EQ(list[2].knockout, 1);
    EXPECT_EQ(list[2].color[2], 0xFF);
    // The first index is the column and the second the row, so this is the fifth number of the
    // source's first row. The reader scales that offset column by 1 / 256.
    EXPECT_FLOAT_EQ(list[3].colorMatrix[4][0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(list[4].blurX, 9);
}

TEST(SwfSource, RefusesPlaceFormsThatCannotHoldTheirParts) {
    // In turn: the oldest form without the character id it needs, the same form with a name it has
    // no field for, the default form with the cache setting that came with form 3, and a form that
    // doesn't exist.
    for (const char* xml : {R"(<movie><place form="1" depth="1"/></movie>)",
                            R"(<movie><place form="1" depth="1" id="2" name="n"/></movie>)",
                            R"(<movie><place depth="1" id="2" cache="1"/></movie>)",
                            R"(<movie><place form="4" depth="1"/></movie>)"}) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(compileSwfSource(xml, ".", out, error)) << xml;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kqtools

namespace kqtools {
namespace {

// Bitmap tags written by the compiler and decoded by the runtime's readers,
// the damaged ones included.
TEST(SwfSource, WritesBitmapTagsTheReadersDecode) {
    // Written to the working directory because compile() resolves names against it. The temporary
    // stream closes at the end of the statement, so the file is complete before it is read.
    std::ofstream("bitmap_test_file.bin", std::ios::binary) << "\x89PNG-not-really";
    const Bytes movie = compile(R"(<movie version="8">
<bitmap id="1" tag="lossless" format="3" width="3" height="1" colors="FF0000 00FF00">00 01 02 00</bitmap>
<bitmap id="2" tag="lossless2" format="4" width="1" height="1">1FF8 0000</bitmap>
<bitmap id="3" tag="lossless2" format="5" width="1" height="1">80408000</bitmap>
<bitmap id="4" tag="lossless2" format="5" width="65535" height="65535">00000000</bitmap>
<bitmap id="5" tag="lossless2" format="5" width="2" height="2" cut="8">0000000000000000 0000000000000000</bitmap>
<bitmap id="6" tag="native" width="32" height="32" file="bitmap_test_file.bin"/>
<bitmap id="7" tag="native" width="32" height="32" compressed="1" file="bitmap_test_file.bin"/>
<bitmap id="8" tag="native" width="32" height="32" length="1000" file="bitmap_test_file.bin"/>
<bitmap id="9" tag="jpeg3">FFD8FFD9</bitmap>
</movie>)");
    // The compiled movie already holds the bytes, so the file can go before the checks, which may
    // leave the test early.
    std::remove("bitmap_test_file.bin");
    swf::MovieSource source;
    ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
    swf::MovieStream& s = source.stream();
    std::vector<swf::RefPtr<swf::BitmapDefinition>> bitmaps;
    std::vector<int32_t> codes;
    for (int32_t code = s.openTag(); code > 0; code = s.openTag()) {
        codes.push_back(code);
        // A refused bitmap is stored as a null entry, so the index stays the bitmap's id minus 1.
        // Closing the tag afterwards puts the stream on the next one however much the reader
        // consumed.
        bitmaps.emplace_back(swf::readBitmapTag(s, code, false));
        s.closeTag();
    }
    ASSERT_EQ(codes, (std::vector<int32_t>{20, 36, 36, 36, 36, 200, 200, 200, 35}));
    // Gives one pixel of the first row as red, green, blue, alpha. It dereferences the image
    // without a check, so each use comes after an assertion that the image exists.
    auto pixel = [&](size_t i, int32_t x) {
        const uint8_t* p = bitmaps[i]->image()->data + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Index 2 is past a table of two: transparent.
    ASSERT_TRUE(bitmaps[0] && bitmaps[0]->image());
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(0, 2), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(bitmaps[1] && bitmaps[1]->image());
    // The bytes 1F F8, low byte first, are 0xF81F; split into 5, 6 and 5 bits that is 31, 0 and
    // 31, and 31 shifted left by 3 is 0xF8. The remaining two bytes pad the row to a multiple of
    // four.
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{0xF8, 0, 0xF8, 0xFF}));
    ASSERT_TRUE(bitmaps[2] && bitmaps[2]->image());
    // The source pixel is alpha first with colours already multiplied by it. Dividing again gives
    // 0x40 * 255 / 0x80 = 127 for red and 0x80 * 255 / 0x80 = 255 for green.
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{0x7F, 0xFF, 0, 0x80}));
    EXPECT_FALSE(bitmaps[3]);  // 65535 x 65535 refused
    ASSERT_TRUE(bitmaps[4]);   // a cut stream: a placeholder of the declared size
    EXPECT_EQ(bitmaps[4]->kind(), swf::BitmapDefinition::kAlphaImage);
    EXPECT_EQ(bitmaps[4]->width(), 2);
    // The plain and the compressed native tag must both hand back the file's bytes unchanged.
    for (size_t i : {5, 6}) {
        ASSERT_TRUE(bitmaps[i]) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmaps[i]->fileBytes().data()),
                              bitmaps[i]->fileBytes().size()),
                  "\x89PNG-not-really");
    }
    EXPECT_FALSE(bitmaps[7]);  // a raw length past the tag
    ASSERT_TRUE(bitmaps[8]);
    // JPEG start and end markers with nothing between them still yield a definition, one pixel
    // wide.
    EXPECT_EQ(bitmaps[8]->width(), 1);
}

// Shape sources compiled into each DefineShape form and read back by the
// runtime's shape reader: styles, edges, a new style set and the damaged
// forms (a gradient without stops, records without their end).
TEST(SwfSource, WritesShapesTheRuntimeReads) {
    for (int form = 1; form <= 4; ++form) {
        const std::string xml =
            "<movie><shape id=\"4\" bounds=\"0 0 20 20\" form=\"" + std::to_string(form) + R"(">
  <fill color="FF000080"/>
  <fill type="linear" scale="0.5 0.5"><stop ratio="0" color="00FF00"/><stop ratio="255" color="0000FF"/></fill>
  <fill type="radial"/>
  <fill type="bitmap" kind="0x42" bitmap="9"/>
  <line width="40" color="FFFFFF" join="2" miter="512"/>
  <edges>
    <move x="0" y="0" fill0="1" line="1"/>
    <to dx="400" dy="0"/><to dx="0" dy="400"/>
    <curve cx="-200" cy="100" ax="-200" ay="-100"/><to dx="0" dy="-400"/>
    <new_styles><fill color="00FF00"/></new_styles>
    <style fill0="1"/>
    <to dx="100" dy="100"/>
  </edges>
</shape></movie>)";
        const Bytes movie = compile(xml);
        swf::MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        swf::MovieStream& s = source.stream();
        // Indexed by form - 1: the tag codes of the four DefineShape versions aren't consecutive.
        static constexpr int kCodes[] = {2, 22, 32, 83};
        const int code = kCodes[form - 1];
        ASSERT_EQ(s.openTag(), code);
        EXPECT_EQ(s.readU16(), 4);
        swf::RefPtr<swf::ShapeDefinition> shape(new swf::ShapeDefinition());
        EXPECT_TRUE(shape->read(s, code, true, nullptr)) << form;
        EXPECT_EQ(s.position(), s.tagEnd()) << form;
        const int fills = form == 1 ? 4 : 5;  // DefineShape has no new style sets
        ASSERT_EQ(shape->fillStyles().size(), fills) << form;
        // Only the third and fourth forms store alpha; in the first two the 80 of FF000080 is lost
        // and the colour reads as opaque.
        EXPECT_EQ(shape->fillStyles()[0].color.a, code > 22 ? 0x80 : 255);
        EXPECT_EQ(shape->fillStyles()[1].gradientColorAt(0).g, 255);
        EXPECT_EQ(shape->fillStyles()[2].gradientColorAt(0).a, 0);  // no stops
        EXPECT_EQ(shape->fillStyles()[3].type, 0x42);
        // Widths are given in twips, so 40 is 2 pixels. The miter limit on the next line exists
        // only in the fourth form and reads as 0 in the others.
        EXPECT_FLOAT_EQ(shape->lineStyles()[0].lineWidth(), 2.0f);
        EXPECT_EQ(shape->lineStyles()[0].miterLimit, code == 83 ? 512 : 0);
        ASSERT_GE(shape->paths().size(), 1);
        // Two lines, the curve and the closing line make a square of 400 twips, or 20 pixels,
        // which is why the point (5, 5) lies inside.
        EXPECT_EQ(shape->paths()[0].edges.size(), 4);
        EXPECT_TRUE(shape->pointTest(5, 5));
        // The new style set splits the outline into the square, an entry marking the new shape,
        // and the line after it. Its fill 1 is numbered after the four earlier fills and so
        // becomes 5.
        if (code != 2) {
            ASSERT_EQ(shape->paths().size(), 3);
            EXPECT_TRUE(shape->paths()[1].newShape);
            EXPECT_EQ(shape->paths()[2].leftFill, 5);
        }
    }
}

// Morph sources in both forms, one with an end shape shorter than its
// start, read back by the runtime's morph reader.
TEST(SwfSource, WritesMorphShapesTheRuntimeReads) {
    for (int form = 1; form <= 2; ++form) {
        const std::string xml = "<movie><morph id=\"6\" form=\"" + std::to_string(form) +
                                R"(" bounds="0 0 10 10" end_bounds="0 0 20 20">
  <fill color="FF0000" end_color="0000FF"/>
  <fill type="linear"><stop ratio="0" color="00FF00" end_ratio="30" end_color="000000"/></fill>
  <line width="20" end_width="80" color="FFFFFF" end_color="000000"/>
  <start><move x="0" y="0" fill0="1" line="1"/><to dx="200" dy="0"/><to dx="0" dy="200"/>
    <curve cx="-100" cy="0" ax="-100" ay="-200"/></start>
  <end><move x="0" y="0"/><to dx="400" dy="0"/></end>
</morph></movie>)";
        const Bytes movie = compile(xml);
        swf::MovieSource source;
        ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        swf::MovieStream& s = source.stream();
        const int code = form == 1 ? 46 : 84;
        ASSERT_EQ(s.openTag(), code);
        EXPECT_EQ(s.readU16(), 6);
        swf::RefPtr<swf::MorphShapeDefinition> morph(new swf::MorphShapeDefinition(nullptr));
        EXPECT_TRUE(morph->readMorph(s, code, nullptr)) << form;
        EXPECT_EQ(s.position(), s.tagEnd()) << form;
        ASSERT_EQ(morph->startShape().fillStyles().size(), 2);
        EXPECT_EQ(morph->endShape().fillStyles()[0].color.b, 255);
        // Start and end styles come from one source element; the end_ title picks the value that
        // belongs to the end shape.
        EXPECT_EQ(morph->endShape().fillStyles()[1].gradient[0].ratio, 30);
        EXPECT_EQ(morph->endShape().lineStyles()[0].width, 80);
        ASSERT_EQ(morph->startShape().paths().size(), 1);
        EXPECT_EQ(morph->startShape().paths()[0].edges.size(), 3);
        ASSERT_EQ(morph->endShape().paths().size(), 1);
        // The end shape keeps its single edge when it is read; the missing ones are dealt with
        // only when the two shapes are blended.
        EXPECT_EQ(morph->endShape().paths()[0].edges.size(), 1);
        // A ratio of 1 is the end of the morph. The first edge takes the end shape's anchor at
        // 400, while the third has no partner there and keeps the start's control point, 200 - 100
        // = 100 in twips.
        morph->blend(1);
        EXPECT_FLOAT_EQ(morph->paths()[0].edges[0].anchorX, 400);
        EXPECT_FLOAT_EQ(morph->paths()[0].edges[2].controlX, 100);  // the start's own
    }
}

TEST(SwfSource, RefusesBadShapeSources) {
    // Covers an unknown edge command and fill type, a form above 4, a colour that isn't hex, and a
    // morph without end bounds. The last two use a focal gradient and a filled line in a morph
    // whose form is left at its default.
    for (
        const char* xml : {
            R"(<movie><shape id="1" bounds="0 0 1 1"><edges><jump/></edges></shape></movie>)",
            R"(<movie><shape id="1" bounds="0 0 1 1"><fill type="conic"/><edges/></shape></movie>)",
            R"(<movie><shape id="1" bounds="0 0 1 1" form="5"/></movie>)",
            R"(<movie><shape id="1" bounds="0 0 1 1"><fill color="red"/><edges/></shape></movie>)",
            R"(<movie><morph id="1" bounds="0 0 1 1"/></movie>)",
            R"(<movie><morph id="1" bounds="0 0 1 1" end_bounds="0 0 1 1"><fill type="focal"/></morph></movie>)",
            R"(<movie><morph id="1" bounds="0 0 1 1" end_bounds="0 0 1 1"><line><fill/></line></morph></movie>)",
        }) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(compileSwfSource(xml, ".", out, error)) << xml;
    }
}

}  // namespace
}  // namespace kqtools
