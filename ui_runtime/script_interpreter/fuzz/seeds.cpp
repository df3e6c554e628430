// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/as2_assembler.h"
#include "seed_output.h"
#include "shared_seeds.h"
#include "swf_source.h"

namespace fuzz_seeds {

namespace {

// Movies whose scripts drive their clips: jumps between two frames,
// depths, creation and removal, an interval, a registered class.
void uiTimelineSeeds() {
    uiMovieSeeds();
    const std::string xml = R"(<movie version="8" rate="10">
  <sprite id="2">
    <frame><action>Push 2 1 "gotoAndPlay"
CallFunction
Pop
End</action></frame>
    <frame><label name="two"/><action>Push "one" 1 "gotoAndStop"
CallFunction
Pop
End</action></frame>
  </sprite>
  <export><asset id="2" name="loop"/></export>
  <frame>
    <place depth="1" id="2" name="a"><event flags="0x20003" key="9">Push 1 0 "nextFrame"
CallFunction
End</event></place>
    <action>Push 5 "e" 2 "a"
GetVariable
Push "createEmptyMovieClip"
CallMethod
Pop
Push 3 1 "a"
GetVariable
Push "swapDepths"
CallMethod
Pop
Push 4 "c" "loop" 3 "_root"
GetVariable
Push "attachMovie"
CallMethod
Pop
Push 100 "play" "a"
GetVariable
Push 3 "setInterval"
CallFunction
Pop
Push 0 "a.e"
GetVariable
Push "removeMovieClip"
CallMethod
Pop
End</action>
  </frame>
  <frame><remove depth="1"/></frame>
</movie>)";
    kqtools::Bytes movie;
    std::string error;
    if (!kqtools::compileSwfSource(xml, ".", movie, error)) {
        std::fprintf(stderr, "fuzz_seeds: the timeline movie does not compile: %s\n",
                     error.c_str());
        gOk = false;
    }
    seed("movie-scripts", movie);
}

void uiButtonSeeds() {
    // Buttons of both forms over shapes, with a sound, condition actions of
    // every transition and key, and the damaged forms: an action offset
    // past the tag and a record naming no character.
    const std::string shapes = R"(<shape id="10" bounds="0 0 40 20"/>
<sound id="20" format="0x3E" samples="2">00 01 02 03</sound>
)";
    const std::string placements = R"(<frame>
<place depth="1" id="1" name="a"><matrix translate="20 20"/></place>
<place depth="2" id="2" name="b"><matrix scale="2 2" translate="200 40"/></place>
<action>Push "b._visible" false
SetVariable
End</action>
</frame>
)";
    const char* const buttons[] = {
        R"(<button id="1"><record states="up over down hit" id="10"/>
<record states="over" id="99" depth="2"><matrix translate="5 5"/><cxform mul="128 128 128 200"/></record>
<actions conditions="0x1FF">Push "t"
Trace</actions><actions key="13">Push 1
Trace</actions><actions key="65">Push 2
Trace</actions></button>
<button_sound id="1"><entry sound="20"/><entry sound="20" loops="3"/><entry sound="20" in="1" out="9"/><entry sound="20" stop="1"/></button_sound>
<button id="2" form="1"><record states="up hit" id="10"/><actions>Push "r"
Trace</actions></button>
)",
        R"(<button id="1" offset="900"><record states="up hit" id="10"/>
<actions conditions="0x08">Push 1
Trace</actions></button>
<button id="2" offset="0"><record states="up hit" id="1"/><actions conditions="4">Push 2
Trace</actions></button>
)",
    };
    int index = 0;
    for (const char* button : buttons) {
        const std::string xml =
            "<movie version=\"8\">\n" + shapes + button + placements + "</movie>";
        kqtools::Bytes movie;
        std::string error;
        if (!kqtools::compileSwfSource(xml, ".", movie, error)) {
            std::fprintf(stderr, "fuzz_seeds: the button movie does not compile: %s\n",
                         error.c_str());
            gOk = false;
        }
        seed("buttons-" + std::to_string(index++), movie);
    }
}

void uiActionSeeds() {
    // DoAction bodies: every group of value actions, the pool, registers,
    // branches, With and Try blocks.
    const char* const sources[] = {
        "ConstantPool \"a\" \"b\"\nPush pool:0 \"lit\" 1.5 float:2 int:3 true null undefined\n"
        "Add2\nTrace\nStringAdd\nTrace\nEnd\n",
        "Push 3\nStoreRegister 1\nPop\nloop:\nPush r:1\nDecrement\nStoreRegister 1\n"
        "Push 0\nGreater\nIf loop\nPush r:4\nEnd\n",
        "Push \"hello\" 2 3\nStringExtract\nStringLength\nPush 1 33\nBitLShift\n"
        "Push -1 0\nBitURShift\nModulo\nToInteger\nTypeOf\nCharToAscii\nAsciiToChar\nEnd\n",
        "Push null\nWith {\nPush 1\nTrace\n}\nTry \"e\" {\nPush 2\nThrow\n} catch {\n"
        "Pop\n} finally {\nGetTime\nRandomNumber\n}\nEnd\n",
        // Functions, objects, classes and clips.
        "DefineFunction2 \"f\" 2 0x2A r:1 \"n\" {\nPush r:1\nReturn\n}\nPush 4 1 \"f\"\n"
        "CallFunction\nPush \"o\" \"a\" 1 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\n"
        "Push \"a\"\nGetMember\nPush 1 2 2\nInitArray\nEnumerate2\nEnd\n",
        "DefineFunction \"C\" \"x\" {\nPush \"this\"\nGetVariable\nPush \"x\" 1\nSetMember\n}\n"
        "Push \"D\"\nGetVariable\nPush \"C\"\nGetVariable\nExtends\nPush 0 \"C\"\nNewObject\n"
        "Push \"C\"\nGetVariable\nInstanceOf\nPush \"_root\"\nGetVariable\nWith {\n"
        "Push \"_x\"\nGetVariable\n}\nSetTarget \"/\"\nPush \"\" 2\nGotoFrame2 1\n"
        "GetURL \"FSCommand:x\" \"y\"\nEnd\n",
        // Built-in classes: sizes past the array limit, a sort through a
        // script function that answers at random, strings cut and split.
        "DefineFunction \"c\" \"x\" \"y\" {\nPush 2\nRandomNumber\nReturn\n}\n"
        "Push 3 2 1 3\nInitArray\nStoreRegister 1\nPush 1000000000 0\nSetMember\n"
        "Push \"c\"\nGetVariable\nPush 1 r:1 \"sort\"\nCallMethod\n"
        "Push 2000000000 1 \"Array\"\nNewObject\nPush \",\" 1 \"a,b,\" \"split\"\nCallMethod\n"
        "Push -2 1 \"abc\" \"substr\"\nCallMethod\nPush 0 \"Math\"\nGetVariable\n"
        "Push \"random\"\nCallMethod\nPush 0 \"Date\"\nNewObject\nEnd\n",
    };
    int index = 0;
    for (const char* source : sources) {
        const kqtools::As2Result assembled = kqtools::assembleAs2(source);
        if (!assembled.ok()) {
            std::fprintf(stderr, "fuzz_seeds: %s\n", assembled.error.c_str());
            gOk = false;
            continue;
        }
        seed("actions" + std::to_string(index++),
             Bytes(assembled.bytes.begin(), assembled.bytes.end()));
    }
}

// Movies for the reader with every loader: the timeline seeds, the golden
// movies of swf_run, the haxe movies whole, and movies of the asset and
// sound-stream tags (imports of themselves included).
void uiMovieLoaderSeeds() {
    uiTimelineSeeds();
    uiMovieReproducerSeeds(true);
    std::vector<std::filesystem::path> goldens;
    for (const auto& entry : std::filesystem::directory_iterator(KQ_SWF_RUN_GOLDENS)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".swf.xml") == 0) {
            goldens.push_back(entry.path());
        }
    }
    std::sort(goldens.begin(), goldens.end());
    for (const std::filesystem::path& path : goldens) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        compiledMovieSeed("golden-" + path.filename().string(), text.str(), KQ_SWF_RUN_GOLDENS);
    }
    int index = 0;
    for (const auto& entry : haxeMovies()) {
        seed("haxe-movie-" + std::to_string(index++), entry.second);
    }
    const struct {
        const char* name;
        const char* xml;
    } movies[] = {
        // "lib.swf\0", count 0: every export of the movie itself.
        {"import-all", R"(<movie><sprite id="1"><frame/></sprite>
<export><asset id="1" name="a"/><asset id="9" name="none"/></export>
<raw code="57">6c 69 62 2e 73 77 66 00 00 00</raw><frame/></movie>)"},
        {"import2-listed", R"(<movie><sprite id="1"><frame/></sprite>
<export><asset id="1" name="a"/></export>
<raw code="71">6c 69 62 2e 73 77 66 00 01 00 02 00 05 00 61 00 05 00</raw><frame/></movie>)"},
        {"sound-stream", R"(<movie><raw code="18">00 2f 40 02 00 00</raw><frame>
<raw code="19">40 02 00 00 61 62 63</raw></frame><frame><raw code="19">01</raw></frame>
<raw code="45">00 14 0a 00</raw><raw code="19">78 79</raw></movie>)"},
        {"as3-symbols", R"(<movie><raw code="69">08 00 00 00</raw><sprite id="1"><frame/></sprite>
<raw code="76">02 00 00 00 4d 61 69 6e 00 01 00 43 00</raw>
<raw code="86">01 00 53 00 01 00 4c 00</raw><frame/></movie>)"},
    };
    for (const auto& m : movies) {
        compiledMovieSeed(std::string("assets-") + m.name, m.xml, ".");
    }
}

}  // namespace

std::span<const Target> uiRuntimeScriptInterpreterSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_actions", uiActionSeeds},
        {"fuzz_ui_timeline", uiTimelineSeeds},
        {"fuzz_ui_buttons", uiButtonSeeds},
        {"fuzz_ui_movie_loaders", uiMovieLoaderSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
