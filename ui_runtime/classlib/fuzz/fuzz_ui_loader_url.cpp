// A Loader's URL text as a movie would hand it over: the first byte picks the
// loading movie's folder, the rest is the URL (any bytes, NULs included).
// The text is resolved and split into parameters, then loaded by a real
// Loader over a host holding one movie and one picture, and the root
// advances once so the load queue completes it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/test_host.h"
#include "swf_source.h"
#include "ui/classlib/class_library.h"
#include "ui/classlib/loader_classes.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace {

constexpr char kMovie[] = R"(<movie rate="10" width="20" height="20">
  <frame/>
</movie>)";

// A PNG signature and a header chunk of 2 x 2 pixels, cut after it: enough
// for the size, never decoded here.
const uint8_t kPictureHead[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0,    2,    0,    0,
                                0,    2,   8,   6,   0,    0,    0,    0x72, 0xB6, 0x0D, 0x24};

struct World {
    World() {
        swf::setHostInterface(&host);
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileSwfSource(kMovie, ".", bytes, error)) {
            __builtin_trap();  // the harness itself is broken
        }
        host.addFile("ui/menu.swf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        host.addFile("ui/pic.png",
                     std::vector<uint8_t>(std::begin(kPictureHead), std::end(kPictureHead)));
        player = new swf::Player();
        player->addRef();
        context = player->createContext();
        swf::initSwfRuntimeAs3(context);
        swf::RefPtr<swf::SpriteDefinition> definition(new swf::SpriteDefinition());
        clip = new swf::sprite(context, nullptr, -1, definition.get());
        player->addRoot(clip);
        root = new swf::Root(context, clip, 30);
    }
    kqtools::TestHost host;
    swf::Player* player = nullptr;
    swf::PlayerContext* context = nullptr;
    swf::sprite* clip = nullptr;
    swf::RefPtr<swf::Root> root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) {
        return 0;
    }
    static const char* const kFolders[] = {"", "ui/", "ui\\sub\\", "ui/../ui/"};
    const char* folder = kFolders[data[0] % 4];
    const swf::SwfString text(reinterpret_cast<const char*>(data + 1),
                              static_cast<int32_t>(size - 1));

    swf::LoaderRequest request;
    swf::resolveLoaderUrl(swf::SwfString(folder), text, request);
    // The URL is the resolved text up to its first '?', never longer.
    if (request.url.length() > static_cast<int32_t>(std::strlen(folder)) + text.length() ||
        std::memchr(request.url.c_str(), '?', static_cast<size_t>(request.url.length())) !=
            nullptr) {
        __builtin_trap();
    }
    // What is not refused stays inside the host's folders once cleaned.
    char clean[512];
    if (!request.refused &&
        (!swf::cleanHostPath(request.url.c_str(), clean, sizeof clean) || clean[0] == '/' ||
         std::strncmp(clean, "../", 3) == 0 || std::strstr(clean, "/../") != nullptr)) {
        __builtin_trap();
    }
    (void)swf::loaderUrlKind(request.url);

    world.context->setWorkingDirectory(swf::SwfString(folder));
    swf::RefPtr<swf::ASObject> loader(new swf::ASLoader(world.context));
    static_cast<swf::ASLoader*>(loader.get())->load(text);
    swf::advanceRoot(world.root.get(), 0.1f);
    // The loader, its request and what it loaded wait in the heap for the
    // player's next timed collection; one now gives the next input the heap
    // this one found. (The heap grew by every input, and libFuzzer's leak
    // check after each one scanned all of it.)
    loader = nullptr;
    world.root->collectNow();
    // The host keeps every log line and counts the opens of every path.
    world.host.clearRecords();
    return 0;
}
