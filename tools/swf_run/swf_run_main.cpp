// swf_run [--archive ZIP | --folder DIR] [--frames N] [--call Class.method]...
//         [--pointer F:X,Y,DOWN]... [--key F:CODE]... [--canvases]
//         [--viewport W H [--scale MODE] [--align FLAGS]] [--dt S] [--catch-up]
//         [--tree] PATH
//
// Runs a movie's scripts as the UI runtime does and prints what they wrote:
// the movie is opened through the runtime host's file opener (a host over a
// zip archive or a folder; the folder of PATH when neither is given), read
// into a stand-in player, and stepped N frames (1 by default) on a clock
// that the program advances by one frame period per frame, starting at 0.
// Every log line is printed with its level ("0 " trace output, "1 "
// errors); a line the runtime wrote without a line end is closed with
// " <no line end>". ActionScript 3 movies run their entry scripts when they
// load; each --call then calls a static method by its qualified name
// ("Main.probe", "pkg.Class.method"), in order, after the frames.
// --pointer moves the pointer to (X, Y) of the stage with its button down
// (1) or up (0), and --key presses a key, before frame F (1 is the first)
// steps, in the order given; the movie's buttons hear them and a dragged
// clip follows the pointer. The host's sound handler records its calls as
// "S ..." lines. With --canvases, the drawing of every clip that has one
// is listed last ("canvas PATH", then its fill styles, line styles and
// paths), clips in display-list order.
// --viewport places the movie in a W x H screen at (0, 0) with the scale
// mode given by --scale (0 exact fit, the default; 1 no border; 2 show all;
// 3 no scale) and the alignment bits of --align, and prints the resulting
// display rectangle and screen-to-movie matrix. --dt gives every advance S
// seconds instead of one frame period (the clock moves by as much), and
// --catch-up steps every whole frame period of it. --tree prints the
// display tree after each frame: one line per character, indented by
// nesting, with its depth, id, name, matrix (a b c d tx ty) and colour
// transform (multipliers r g b a, then additions). Exit status 1 when the
// movie cannot be opened or the viewport has no area.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/zip_host_file.h"
#include "ui/classlib/class_library.h"
#include "ui/display/shape_definition.h"
#include "ui/display/sprite.h"
#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script/pointer_input.h"
#include "ui/script/random_clock.h"
#include "ui/script/timeline.h"

namespace {

// Prints every call with its arguments; sounds get ids from 1 up.
class RecordingSounds final : public swf::SoundHandler {
public:
    int32_t load(swf::HostFile& file, const char* name) override {
        std::printf("S load %s (%lld bytes) -> %d\n", name, static_cast<long long>(file.size()),
                    next_);
        return next_++;
    }
    int32_t createSound(uint8_t format, uint32_t samples, const uint8_t*, int32_t size) override {
        std::printf("S create format %d, %u samples, %d bytes -> %d\n", format, samples, size,
                    next_);
        return next_++;
    }
    void play(int32_t id, int32_t loops) override {
        std::printf("S play %d loops %d\n", id, loops);
    }
    void stop(int32_t id) override { std::printf("S stop %d\n", id); }
    void setVolume(int32_t id, int32_t volume) override {
        std::printf("S volume %d %d\n", id, volume);
    }
    void deleteSound(int32_t id) override { std::printf("S delete %d\n", id); }
    int32_t position(int32_t id) override {
        std::printf("S position %d\n", id);
        return 0;
    }

private:
    int32_t next_ = 1;
};

// Prints every log line with its level.
class RunHost final : public swf::HostInterface {
public:
    swf::HostFile* openFile(const char* path, const char*) override { return files.Open(path); }
    void log(int32_t level, const char* text) override {
        const size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] == '\n') {
            std::printf("%d %s", level, text);
        } else {
            std::printf("%d %s <no line end>\n", level, text);
        }
    }

    swf::SoundHandler* soundHandler() override { return &sounds; }

    kqtools::MovieFiles files;
    RecordingSounds sounds;
};

// A pointer move or key press applied before a frame.
struct InputEvent {
    long frame = 0;
    bool key = false;
    int code = 0;
    float x = 0, y = 0;
    bool down = false;
};

bool parseInput(const char* text, bool key, InputEvent& out) {
    char* end = nullptr;
    out.key = key;
    out.frame = std::strtol(text, &end, 10);
    if (*end != ':' || out.frame < 1) {
        return false;
    }
    if (key) {
        out.code = static_cast<int>(std::strtol(end + 1, &end, 10));
        return *end == '\0' && out.code >= 0 && out.code < 256;
    }
    out.x = std::strtof(end + 1, &end);
    if (*end != ',') {
        return false;
    }
    out.y = std::strtof(end + 1, &end);
    if (*end != ',') {
        return false;
    }
    const long down = std::strtol(end + 1, &end, 10);
    out.down = down != 0;
    return *end == '\0' && (down == 0 || down == 1);
}

int64_t gNow = 0;
int64_t runClock() {
    return gNow;
}

// Lists the drawings of a clip and of the clips below it.
void listCanvases(swf::sprite* clip) {
    if (swf::Canvas* canvas = clip->canvas()) {
        std::printf("canvas %s\n%s", clip->getPath().c_str(), canvas->describe().c_str());
    }
    for (swf::Character* child : clip->displayList()) {
        if (child->is(2)) {
            listCanvases(static_cast<swf::sprite*>(child));
        }
    }
}

// Adding 0 turns a negative zero into a plain one: the tree reads the same
// whichever way a product came to 0.
void printTree(swf::Character* character, int indent) {
    swf::Matrix m = character->matrix();
    swf::ColorTransform c = character->colorTransform();
    for (float* v : {&m.m00, &m.m01, &m.m02, &m.m10, &m.m11, &m.m12, &c.rMul, &c.gMul, &c.bMul,
                     &c.aMul, &c.rAdd, &c.gAdd, &c.bAdd, &c.aAdd}) {
        *v += 0.0f;
    }
    std::printf("%*s%d #%d \"%s\" [%g %g %g %g %g %g] {%g %g %g %g %g %g %g %g}%s\n", indent, "",
                character->depth(), character->id(), character->name().c_str(), m.m00, m.m10, m.m01,
                m.m11, m.m02, m.m12, c.rMul, c.gMul, c.bMul, c.aMul, c.rAdd, c.gAdd, c.bAdd, c.aAdd,
                character->visible != 0 ? "" : " hidden");
    if (character->is(2)) {
        for (swf::Character* child : static_cast<swf::sprite*>(character)->displayList()) {
            printTree(child, indent + 2);
        }
    }
}

bool readInt(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= low && out <= high;
}

int usage() {
    std::fprintf(stderr,
                 "usage: swf_run [--archive ZIP | --folder DIR] [--frames N] "
                 "[--call Class.method]... [--pointer F:X,Y,DOWN]... [--key F:CODE]... "
                 "[--canvases] [--viewport W H [--scale MODE] [--align FLAGS]] [--dt S] "
                 "[--catch-up] [--tree] PATH\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    RunHost host;
    const char* archivePath = nullptr;
    std::string path;
    long frames = 1;
    bool folderGiven = false;
    std::vector<std::string> calls;
    std::vector<InputEvent> inputs;
    bool canvases = false;
    bool tree = false;
    bool catchUp = false;
    long viewport[2] = {-1, -1};
    long scaleMode = 0;
    long align = 0;
    double dt = 0;
    bool dtGiven = false;  // else one frame period per advance
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            archivePath = argv[++i];
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            host.files.folder = argv[++i];
            folderGiven = true;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
            if (frames < 0 || frames > 1000000) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--call") == 0 && i + 1 < argc) {
            calls.push_back(argv[++i]);
        } else if ((std::strcmp(argv[i], "--pointer") == 0 || std::strcmp(argv[i], "--key") == 0) &&
                   i + 1 < argc) {
            InputEvent event;
            const bool key = std::strcmp(argv[i], "--key") == 0;
            if (!parseInput(argv[++i], key, event)) {
                return usage();
            }
            inputs.push_back(event);
        } else if (std::strcmp(argv[i], "--canvases") == 0) {
            canvases = true;
        } else if (std::strcmp(argv[i], "--tree") == 0) {
            tree = true;
        } else if (std::strcmp(argv[i], "--catch-up") == 0) {
            catchUp = true;
        } else if (std::strcmp(argv[i], "--viewport") == 0 && i + 2 < argc) {
            // Zero is read here and refused by the root, as a host's would be.
            if (!readInt(argv[i + 1], 0, 1000000, viewport[0]) ||
                !readInt(argv[i + 2], 0, 1000000, viewport[1])) {
                return usage();
            }
            i += 2;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            if (!readInt(argv[++i], 0, 3, scaleMode)) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--align") == 0 && i + 1 < argc) {
            if (!readInt(argv[++i], 0, 0xff, align)) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--dt") == 0 && i + 1 < argc) {
            char* end = nullptr;
            dt = std::strtod(argv[++i], &end);
            dtGiven = true;
            if (*end != '\0' || !(dt >= 0 && dt <= 3600)) {
                return usage();
            }
        } else if (argv[i][0] == '-' || !path.empty()) {
            return usage();
        } else {
            path = argv[i];
        }
    }
    if (path.empty()) {
        return usage();
    }
    if (archivePath != nullptr) {
        if (!host.files.OpenArchive(archivePath, "swf_run")) {
            return 1;
        }
    } else if (!folderGiven) {
        // The movie's own folder serves it.
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) {
            host.files.folder = path.substr(0, slash);
            path = path.substr(slash + 1);
        }
    }

    swf::setHostInterface(&host);
    swf::setClockFunction(runClock);
    swf::resetRandom();
    swf::installAs3Movies();
    int status = 0;
    {
        swf::MovieSource source;
        if (!source.open(path.c_str())) {
            std::fprintf(stderr, "swf_run: cannot open %s\n", path.c_str());
            status = 1;
        } else {
            swf::RefPtr<swf::Player> player(new swf::Player());
            swf::Root* root = swf::loadMovie(player.get(), source, path.c_str());
            if (viewport[0] >= 0) {
                root->setAlign(static_cast<int32_t>(align));
                if (!root->setViewport(0, 0, static_cast<int32_t>(viewport[0]),
                                       static_cast<int32_t>(viewport[1]),
                                       static_cast<int32_t>(scaleMode))) {
                    std::fprintf(stderr, "swf_run: a viewport of %ld x %ld has no area\n",
                                 viewport[0], viewport[1]);
                    frames = 0;
                    status = 1;
                } else {
                    const swf::Root::PixelRect& d = root->displayRect();
                    swf::Matrix m = root->screenToMovieMatrix();
                    for (float* v : {&m.m00, &m.m01, &m.m02, &m.m10, &m.m11, &m.m12}) {
                        *v += 0.0f;  // no negative zero
                    }
                    std::printf(
                        "viewport %ld x %ld: display %d %d %d %d, screen to movie "
                        "[%g %g %g %g %g %g]\n",
                        viewport[0], viewport[1], d.x, d.y, d.width, d.height, m.m00, m.m10, m.m01,
                        m.m11, m.m02, m.m12);
                }
            }
            for (long frame = 0; frame < frames; ++frame) {
                for (const InputEvent& event : inputs) {
                    if (event.frame != frame + 1) {
                        continue;
                    }
                    if (event.key) {
                        swf::processKeyPress(root, event.code);
                    } else {
                        swf::processPointer(root, event.x, event.y, event.down);
                    }
                }
                // The clock follows the movie's rate, which scripts may change,
                // unless a fixed time per advance was given.
                const float interval = root->frameInterval();
                swf::advanceRoot(root, dtGiven ? static_cast<float>(dt) : interval, catchUp);
                gNow += dtGiven ? static_cast<int64_t>(dt * 1000.0)
                                : static_cast<int64_t>(1000.0 / root->frameRate());
                if (tree) {
                    std::printf("tree after advance %ld\n", frame + 1);
                    printTree(root->getRootMovie(), 2);
                }
            }
            for (const std::string& call : calls) {
                swf::callAs3StaticMethod(root->getRootMovie()->context(), call.c_str());
            }
            if (canvases) {
                listCanvases(root->getRootMovie());
            }
        }
    }
    swf::setClockFunction(nullptr);
    swf::setHostInterface(nullptr);
    std::fflush(stdout);
    return status;
}
