// screen_compile SOURCE BUNDLE_DIR [--movie-source FILE] [--pictures DIR]...
//                [--class Iphone5|Iphone4|Ipad]
//
// Compiles a readable screen source into the game's movie BUNDLE_DIR/
// NAME.xxx (NAME from the screen line). With --class the screen is compiled
// for that device class instead of the source's: its stage, its name with
// that class in front ("Iphone5_Shop" gives "Ipad_Shop.xxx"), every place
// and size stretched from the source's stage to that one. The screen is expanded into the
// movie source of swf_compile (written to FILE with --movie-source, for
// reading) and compiled by the same library. The movie is written beside
// its final name and renamed into place. Faults go to stderr, exit 1.
//
// The source: one statement a line, "#" starts a comment line. A statement
// is a keyword, then bare words and key=value pairs (values may be
// "double-quoted", with \" inside). Paths are dotted clip paths from the
// movie root ("ConfirmBoxYNL.bar.btn0"); every part of a path is a clip,
// made when first named, placed in its parent's first frame in the order
// named. Every clip stops on its first frame.
//
//   screen name=NAME class=Iphone5|Iphone4|Ipad native=NATIVE font=FONT
//        the movie's name and stage (1136 x 640, 960 x 640, 1024 x 768); the
//        native function its buttons and panels call (default "FScommand");
//        the device font its text fields ask the game for (default "Arial")
//   clip path= [frames=N] [x= y=] [w= h= color=RRGGBB[AA]] [hidden] [marks]
//        a clip with N frames at (x, y) in its parent, with a filled face of
//        w x h under its children; hidden: invisible from the start. A clip
//        playing into a labelled frame stops before it, unless marks: then
//        its labels only name frames (a ring's scoring windows)
//   hitzone path= w= h= [x= y=]
//        the clip's child "hitzone", an invisible face the game reads the
//        bounds of
//   face path= frame=N w= h= color= | bitmap=NAME [x= y=]
//        the clip's face from frame N (1-based) on, filled with the colour
//        or with the exported bitmap NAME stretched over it
//   label path= frame=N name=LABEL      a frame label (frame 1-based)
//   stop path= frame=N                  the clip stops when it reaches
//        frame N (1-based), as a bar that fills to its last frame must
//   hide path= frame=N                  the clip hides itself and stops when
//        it reaches frame N (1-based), as a banner whose timeline ends must
//   panel path= [x= y= w= h= color=] [arg="TEXT"] [hidden]
//        a five-frame clip: "show" (frames 2-3) ends by sending "FadeIn",
//        "hide" (frames 4-5) hides the clip and sends "FadeOut", each with
//        the argument TEXT when given
//   text path= w= h= [x= y= size= color=RRGGBB align=0-3 value="TEXT"]
//        [wrap] [html]
//        a dynamic text field named by the path's last part, drawn with the
//        device font (scripts set its "text"; an html field also takes
//        "htmlText", whose font tags pick other device fonts)
//   button path= command=CMD [member=NAME | arg="TEXT" | at=CLIP]
//        the clip's press sends "_CMD" and its release "CMD" through the
//        native, with the clip's member NAME read as text when pressed, the
//        fixed text, the finger's place in CLIP's pixels as "x|y", or no
//        argument
//   drag path=
//        the clip follows the finger from its press to its release, kept
//        within the stage's size in its parent's pixels (a control the
//        player places)
//   send command=CMD [arg="TEXT"]
//        the first frame sends CMD (with the text) through the native once
//        its clips are set up
//   bitmap name=NAME file=PICTURE.png
//        a picture exported under NAME (which
//        may have dots: "NA_Map.png"), read beside the source or, when not
//        there, from the first --pictures folder that has it (the pictures
//        the build writes); faces are stretched by its own size, read from
//        the PNG. A picture found nowhere or not a PNG is an error naming it
//   include file=PART.screen
//        the statements of that file, read beside the source or, when not
//        there, from the first --pictures folder that has it (a part the
//        build writes, as the leaderboard's reward names); an included
//        file includes no other
//   function name=NAME args=a,b [record] [begin]
//        a root function with those arguments (registers r:1, r:2, ...);
//        record traces "NAME(a, b)" with the values passed; begin takes
//        the following lines up to a line "end" as its body in as2_assemble
//        text (tools/swf_writer/include/kqtools/as2_assembler.h)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen_source.h"

namespace {

bool WriteAtomically(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::fprintf(stderr, "screen_compile: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "screen_compile: cannot rename to %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* sourceOut = nullptr;
    std::string deviceClass;
    std::vector<std::string> pictureDirs;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; i += 2) {
        if (i + 1 >= argc) {
            usage = true;
        } else if (std::strcmp(argv[i], "--movie-source") == 0) {
            sourceOut = argv[i + 1];
        } else if (std::strcmp(argv[i], "--pictures") == 0) {
            pictureDirs.emplace_back(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--class") == 0) {
            deviceClass = argv[i + 1];
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr,
                     "usage: screen_compile SOURCE BUNDLE_DIR [--movie-source FILE] "
                     "[--pictures DIR]... [--class Iphone5|Iphone4|Ipad]\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "screen_compile: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string base = std::filesystem::path(argv[1]).parent_path().string();
    kqtools::ScreenMovie screen;
    kqtools::Bytes movie;
    std::string error;
    if (!kqtools::compileScreenSource(text.str(), base.empty() ? "." : base, screen, movie, error,
                                      pictureDirs, deviceClass)) {
        std::fprintf(stderr, "screen_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (sourceOut != nullptr &&
        !WriteAtomically(sourceOut, screen.movieSource.data(), screen.movieSource.size())) {
        return 1;
    }
    const std::string output = std::string(argv[2]) + "/" + screen.name + ".xxx";
    return WriteAtomically(output, movie.data(), movie.size()) ? 0 : 1;
}
