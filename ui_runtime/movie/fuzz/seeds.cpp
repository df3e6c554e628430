// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The bitmap tag readers: every tag form swf_compile writes, whole and
// damaged (an index past the table, 65535 x 65535 pixels, a cut stream, a
// tag-200 length past its tag).
void uiBitmapTagSeeds() {
    compiledMovieSeed("bitmaps", R"(<movie version="8">
<bitmap id="1" tag="lossless" format="3" width="3" height="2" colors="FF0000 00FF00">00010200 02010000</bitmap>
<bitmap id="2" tag="lossless2" format="3" width="2" height="1" colors="FF000080">0005</bitmap>
<bitmap id="3" tag="lossless" format="4" width="1" height="1">1FF80000</bitmap>
<bitmap id="4" tag="lossless2" format="5" width="2" height="1">80408000 00FFFFFF</bitmap>
<bitmap id="5" tag="lossless" format="5" width="1" height="1">00102030</bitmap>
<bitmap id="6" tag="native" width="4" height="4" compressed="1">89504E470D0A1A0A</bitmap>
<bitmap id="7" tag="jpeg">FFD8FFD9</bitmap><bitmap id="8" tag="jpeg2">FFD8FFD9</bitmap>
<bitmap id="9" tag="jpeg3">FFD8FFD9</bitmap></movie>)",
                      ".");
    compiledMovieSeed("bitmaps-damaged", R"(<movie version="8">
<bitmap id="1" tag="lossless2" format="5" width="65535" height="65535">00000000</bitmap>
<bitmap id="2" tag="lossless2" format="5" width="2" height="2" cut="8">00000000000000000000000000000000</bitmap>
<bitmap id="3" tag="native" width="4" height="4" length="4000000">89504E47</bitmap>
<bitmap id="4" tag="native" width="4" height="4" compressed="1" length="100">89504E47</bitmap>
<bitmap id="5" tag="lossless" format="9" width="2" height="2">00</bitmap>
<bitmap id="6" tag="lossless" format="3" width="8" height="1" colors="000000"/></movie>)",
                      ".");
    // Native bitmaps whose files pass the movie's budget, one declaring 64 MiB.
    std::ifstream in(std::string(KQ_UI_MOVIE_REPRODUCERS) + "/n01_native_budget.swf",
                     std::ios::binary);
    const std::string native((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    gOk = gOk && !native.empty();
    seed("bitmaps-native-budget", native);
}

// The movie definition's reader: the record movies and the damaged forms
// swf_compile writes on purpose (a foreign signature, a tag length that
// wraps, a tag past the file, a cut compressed body, tags after End, more
// ShowFrames than declared), with labels, a DebugID and a long header.
void uiMovieDefinitionSeeds() {
    uiMovieSeeds();
    uiMovieReproducerSeeds(false);
    const struct {
        const char* name;
        const char* xml;
    } movies[] = {
        {"labels", R"(<movie version="6" rate="24" frames="0"><frame><label name="a"/>
<debug_id bytes="00112233445566778899AABBCCDDEEFF"/><raw code="90">01</raw></frame>
<frame><label name="A"/><raw code="43" long="1">6200</raw></frame></movie>)"},
        {"magic", R"(<movie magic="GWS"><frame/></movie>)"},
        {"wrap",
         R"(<movie end="0"><frame/><raw code="12" long="1" length="0xFFFFFFF0">00</raw></movie>)"},
        {"past",
         R"(<movie signature="CWS" end="0"><frame/><raw code="43" length="5000">6100</raw></movie>)"},
        {"cut",
         R"(<movie signature="CWS" cut="4"><frame><label name="x"/></frame><frame/></movie>)"},
        {"after-end",
         R"(<movie frames="1" end="0"><frame/><show_frame/><end/><label name="z"/><show_frame/></movie>)"},
        {"long-length", R"(<movie length="0x7FFFFFF0"><frame/></movie>)"},
    };
    for (const auto& m : movies) {
        compiledMovieSeed(std::string("movie-") + m.name, m.xml, ".");
    }
}

// The bit stream: field bytes followed by operation bytes read backwards
// (bit fields of odd widths, strings, tags and seeks).
void uiSwfStreamSeeds() {
    seed("fields",
         Bytes{0xB5, 0x42, 0x80, 0x01, 0x00, 0x3C, 'h', 'i', 0, 0x3F, 0x00, 0x04, 0, 0, 0,
               1,    2,    3,    4,    16,   15,   11,  8,   5, 0,    13,   12,   4, 2, 1});
    seed("tags", Bytes{0xC4, 0x0A, 'a', 'b', 'c', 0,  0x7F, 0x00, 0xF0, 0xFF,
                       0xFF, 0xFF, 16,  15,  16,  15, 17,   19,   18,   14});
}

}  // namespace

std::span<const Target> uiRuntimeMovieSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_movie_records", uiMovieSeeds},
        {"fuzz_ui_movie_definition", uiMovieDefinitionSeeds},
        {"fuzz_ui_swf_stream", uiSwfStreamSeeds},
        {"fuzz_ui_bitmap_tags", uiBitmapTagSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
