// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The video tag readers: a stream with frames, a stream of 65535 frames,
// a cut stream, frames past the count, naming no stream or a shape, and a
// frame cut inside its number.
void uiVideoTagSeeds() {
    compiledMovieSeed("video-streams", R"(<movie version="8">
<shape id="2" bounds="0 0 4 4"/>
<video id="1" frames="3" width="320" height="240" deblocking="3" smoothing="1" reserved="31" codec="2"/>
<video_frame stream="1" frame="0">00 01 02 03</video_frame>
<video_frame stream="1" frame="2"/>
<frame><place depth="1" id="1" name="v"/></frame></movie>)",
                      ".");
    compiledMovieSeed("video-damaged", R"(<movie version="8">
<shape id="2" bounds="0 0 4 4"/>
<video id="1" frames="65535" width="65535" height="65535" codec="255"/>
<video id="3" frames="9" width="8" height="8" damage="cut"/>
<video_frame stream="1" frame="65535"/>
<video_frame stream="9" frame="0"/>
<video_frame stream="2" frame="0"/>
<video_frame stream="1" damage="cut"/>
<video id="1" frames="0" width="1" height="1"/>
<video_frame stream="1" frame="0"/></movie>)",
                      ".");
}

// Style sheets as the tests write them: rules, quirks of the reader
// (a "." inside another rule's block, trailing spaces, values holding
// ":"), unclosed rules and inline declarations.
void uiCssSeeds() {
    const char* const texts[] = {
        ".title { color: #FFFFFF; font-size: 20 }",
        ".A {color:red} .a {size:3}",
        "p { margin: 1.5em } .x { color: red }",
        ".e {color:;} .u {background: url(a:b)}",
        ".big \t\r\n{ SIZE : 9 ;Color:blue}",
        ".hud { color: #00FF00; size: 14 }\n.warn{color:red}\n",
        ".n {color: red",
        "color: #FF0000; font-weight:bold",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("css-" + std::to_string(index++), std::string(text));
    }
}

}  // namespace

std::span<const Target> uiRuntimeScriptBuiltinsSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_video_tags", uiVideoTagSeeds},
        {"fuzz_ui_css", uiCssSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
