// A HUD movie made of the clips a test names by dotted path: every path
// part is a stopped sprite (or, for a last part ending in "_txt" or a
// one-frame one beginning with "txt_", a text field), with the frame count
// and labels the test gives. The movie
// is served to the runtime from memory as "hud.xxx" and loaded by a real movie holder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"

namespace cliptree {

// The path parts and labels are pasted into XML attributes as they are, so they must not hold
// quotes or markup characters.
struct ClipSpec {
    std::string path;
    int32_t frames = 1;
    // (frame index from 0, label)
    std::vector<std::pair<int32_t, std::string>> labels;
};

// Turns the paths into a tree, the tree into movie source and that into bytes, then loads them.
// The opener holds this object's address, so it must stay in place while it lives. The opener and
// the environment are global, so a second instance would replace the first one's.
class ClipTreeMovie {
public:
    explicit ClipTreeMovie(const std::vector<ClipSpec>& clips) {
        for (const ClipSpec& clip : clips) {
            Node* node = &mRoot;
            size_t start = 0;
            // Walks one part per round, creating nodes on the way: "A.B" gives A and then B below
            // it, and a later "A.C" finds the same A.
            while (true) {
                const size_t dot = clip.path.find('.', start);
                const std::string part = clip.path.substr(
                    start, dot == std::string::npos ? std::string::npos : dot - start);
                node = node->Child(part);
                if (dot == std::string::npos) {
                    break;
                }
                start = dot + 1;
            }
            // Only the last part takes the frames and labels. A parent that has no spec of its own
            // keeps one frame and no labels, and a path given twice keeps the later values.
            node->frames = clip.frames;
            node->labels = clip.labels;
        }
        std::string tags;
        // Id 1 is the single edit_text that every text field places, so sprites start at 2.
        int32_t nextId = 2;
        Emit(mRoot, tags, nextId);
        std::string xml =
            "<movie rate=\"30\" width=\"960\" height=\"640\">"
            "<edit_text id=\"1\" bounds=\"0 0 100 20\" text=\"\"/>" +
            tags + "<frame>" + mRoot.places + "</frame></movie>";
        kqtools::Bytes bytes;
        std::string error;
        EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", bytes, error)) << error;
        // Has to be filled before Load, because the opener serves these bytes.
        mBytes.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void* user) -> swf::HostFile* {
                auto* self = static_cast<ClipTreeMovie*>(user);
                return std::string(path) == "hud.xxx" ? swf::openMemoryFile(self->mBytes) : nullptr;
            },
            this);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 960;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        EXPECT_TRUE(movie.Load("hud.swf"));
    }
    ~ClipTreeMovie() {
        // Unloads while the opener and environment still stand; the opener's user pointer is this
        // object, so it must be removed before the object goes.
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
    }
    swf::CharacterHandle At(const std::string& path) {
        swf::CharacterHandle clip = movie.FindCharacter(path.c_str());
        // A missing path fails the test and names itself, but the test runs on.
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    bool Visible(const std::string& path) { return At(path).isVisible(); }
    std::string Text(const std::string& path) { return At(path).getText().c_str(); }
    int32_t Frame(const std::string& path) { return At(path).getCurrentFrame(); }

    CSwfMovie movie;

private:
    struct Node {
        std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
        int32_t frames = 1;
        std::vector<std::pair<int32_t, std::string>> labels;
        std::string places;
        // Finds a child or appends it. Insertion order is kept and later sets the depths, and the
        // unique_ptr keeps a node's address valid when the vector grows.
        Node* Child(const std::string& name) {
            for (auto& [childName, node] : children) {
                if (childName == name) {
                    return node.get();
                }
            }
            children.emplace_back(name, std::make_unique<Node>());
            return children.back().second.get();
        }
    };

    // Children first: a definition comes before its use.
    void Emit(Node& node, std::string& tags, int32_t& nextId) {
        int32_t depth = 1;
        for (auto& [name, child] : node.children) {
            // Stays 1 for a text field. "score_txt" is a field whatever its frame count, "txt_num"
            // only with one frame, and a part with children is a sprite under either name.
            int32_t id = 1;
            // A "txt_" leaf of several frames is a digit clip, not a field.
            const bool text = name.size() >= 4 &&
                              (name.compare(name.size() - 4, 4, "_txt") == 0 ||
                               (name.compare(0, 4, "txt_") == 0 && child->frames <= 1)) &&
                              child->children.empty();
            if (!text) {
                // The recursion fills the child's places and takes the inner ids first: for "A.B",
                // B gets 2 and A gets 3.
                Emit(*child, tags, nextId);
                id = nextId++;
                tags += "<sprite id=\"" + std::to_string(id) + "\" frames=\"" +
                        std::to_string(child->frames) + "\">";
                for (int32_t f = 0; f < child->frames; ++f) {
                    tags += "<frame>";
                    for (const auto& [frame, label] : child->labels) {
                        // A label whose index is outside the clip's frames matches no round and is
                        // left out.
                        if (frame == f) {
                            tags += "<label name=\"" + label + "\"/>";
                        }
                    }
                    // Children placed on the first frame stay on the display list in the later
                    // ones. The Stop holds the clip there until something moves it.
                    if (f == 0) {
                        tags += child->places + "<action>Stop\nEnd</action>";
                    }
                    tags += "</frame>";
                }
                tags += "</sprite>";
            }
            node.places += "<place depth=\"" + std::to_string(depth++) + "\" id=\"" +
                           std::to_string(id) + "\" name=\"" + name + "\"/>";
        }
    }

    Node mRoot;
    std::vector<uint8_t> mBytes;
};

}  // namespace cliptree
