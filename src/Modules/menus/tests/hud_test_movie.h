// A HUD movie source for the fuzz target and the benchmark of the in-game
// HUD screen: every root clip of the widget table and every clip the screen
// binds, each a sprite of ten frames (the clock's digits) with an 80 x 60
// hit zone and "normal", "point" and "show" frames, the root clips spread
// over a 1136 x 640 stage. Compile it with swf_compile's library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hud_manager.h"

namespace hudmovie {

// Merges dotted clip paths into a tree of names and writes that tree out as the XML text of a
// movie. AddPath folds shared prefixes together, so a name appears once under its parent.
// HudMovieSource fills a nameless root through it, then walks the tree children first, because a
// sprite must already have an id when its parent places it. The root itself becomes no sprite: its
// children are placed straight on the stage. Nothing is kept between calls.
struct ClipNode {
    std::string name;
    // A vector of the type still being defined is allowed since C++17.
    std::vector<ClipNode> children;
};

// Walks down one part at a time, reusing a child of that name and adding one otherwise. "Rbt.Pull"
// after "Rbt.Mutual" gives one "Rbt" with two children, and a path added twice changes nothing.
inline void AddPath(ClipNode& root, const std::string& path) {
    ClipNode* node = &root;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ClipNode* next = nullptr;
        for (ClipNode& child : node->children) {
            if (child.name == part) {
                next = &child;
            }
        }
        if (next == nullptr) {
            // Growing the vector may move its elements, so the pointer to the new child is taken
            // only afterwards.
            node->children.push_back({part, {}});
            next = &node->children.back();
        }
        node = next;
        if (dot == std::string::npos) {
            return;
        }
        start = dot + 1;
    }
}

inline std::string HudMovieSource() {
    ClipNode root;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        // A row may lack either clip; a null must not reach AddPath, which would build a string
        // from it.
        for (const char* clip : {HudWidgetRow(i).clip, HudWidgetRow(i).secondClip}) {
            if (clip != nullptr) {
                AddPath(root, clip);
            }
        }
    }
    for (const char* clip : {"Rbt.Mutual",
                             "NextCondition",
                             "Rbt.Survey.Icon",
                             "Rbt.Manual.Icon",
                             "Rbt.Catapult",
                             "Rbt.InteractCatapult.Icon",
                             "Rbt.CatapultBack",
                             "Dpad.move",
                             "Rbt.Pull",
                             "Rbt.attack",
                             "Rbt.jump",
                             "Rbt.Near",
                             "Rbt.Far",
                             "Rbt.Fire",
                             "MiniMap.map.MiniMap",
                             "Rbt.Counter.Rbt_Counter.Icon",
                             "Rbt.Counter.Rbt_Counter.Out",
                             "Rbt.punsh.Icon",
                             "Arrow_Turning.Arrow_Turning0",
                             "Arrow_Turning.Arrow_Turning1",
                             "Note.IconShop",
                             "Exclamation",
                             "Point",
                             "timebar.AddTime",
                             "MiniMap.map.MiniMap.MC",
                             "MiniMap.map.MiniMap.Map_bg"}) {
        AddPath(root, clip);
    }
    for (int32_t i = 0; i < 6; ++i) {
        AddPath(root, "timebar.score_" + std::to_string(i));
    }
    for (int32_t i = 0; i < 10; ++i) {
        AddPath(root, "MiniMap.map.MiniMap.TargetMinor0_" + std::to_string(i));
    }
    // The rectangle is centred on the origin, so a clip's position is also the middle of its hit
    // zone. It uses id 1, hence sprites count from 2.
    std::string tags = "<shape id=\"1\" bounds=\"-40 -30 40 30\"/>";
    int32_t nextId = 2;
    // Returns the id of the sprite it wrote. The recursion appends the children's tags first: for
    // "Dpad.move" alone, "move" would get 2 and "Dpad" 3.
    std::function<int32_t(const ClipNode&)> sprite = [&](const ClipNode& node) {
        std::string places = "<place depth=\"1\" id=\"1\" name=\"hitzone\"/>";
        int32_t depth = 2;
        for (const ClipNode& child : node.children) {
            const int32_t id = sprite(child);
            places += "<place depth=\"" + std::to_string(depth++) + "\" id=\"" +
                      std::to_string(id) + "\" name=\"" + child.name +
                      "\"><matrix translate=\"10 10\"/></place>";
        }
        const int32_t id = nextId++;
        // Three labelled frames and seven empty ones make the ten. The first holds the places and
        // stops the clip there.
        tags += "<sprite id=\"" + std::to_string(id) +
                "\" frames=\"10\"><frame><label name=\"normal\"/>" + places +
                "<action>Stop\nEnd</action></frame><frame><label name=\"point\"/></frame>"
                "<frame><label name=\"show\"/></frame><frame/><frame/><frame/><frame/>"
                "<frame/><frame/><frame/></sprite>";
        return id;
    };
    std::string places;
    int32_t depth = 1;
    for (const ClipNode& child : root.children) {
        const int32_t id = sprite(child);
        // Both are worked out before depth is raised below. Depth 1 gives (157, 101); x stays
        // within 60 to 1059 and y within 40 to 599, so a root's 80 x 60 hit zone never leaves the
        // stage.
        const int32_t x = (depth * 97) % 1000 + 60;
        const int32_t y = (depth * 61) % 560 + 40;
        places += "<place depth=\"" + std::to_string(depth++) + "\" id=\"" + std::to_string(id) +
                  "\" name=\"" + child.name + "\"><matrix translate=\"" + std::to_string(x) + " " +
                  std::to_string(y) + "\"/></place>";
    }
    return "<movie rate=\"30\" width=\"1136\" height=\"640\">" + tags + "<frame>" + places +
           "</frame></movie>";
}

}  // namespace hudmovie
