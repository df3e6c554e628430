#include "bdae_animation_set_source.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "bdae_parametric_source.h"

namespace kqtools::source {

namespace {

// A source is reviewed text: lists this long are a mistake, not a scene.
constexpr size_t kMaxAnimationSetItems = 65535;

bool animationClip(Reader& r, const Element& e, std::set<std::string>& names, BdaeClip& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"name", "start", "end", "reference"}) || !r.noText(e) ||
        !r.name(e, "name", out.name, true) || !r.integer(e, "start", out.start, true) ||
        !r.integer(e, "end", out.end, true) || !r.integer(e, "reference", out.reference, false)) {
        return false;
    }
    if (out.end < out.start) {
        return r.fail("a clip ends before it starts");
    }
    if (!names.insert(out.name).second) {
        return r.fail("clip \"" + out.name + "\" is named twice");
    }
    return true;
}

bool animationLibrary(Reader& r, const Element& e, std::set<std::string>& names,
                      BdaeAnimationLibrary& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"name", "path"}) || !r.noText(e) ||
        !r.name(e, "name", out.name, true) || !r.string(e, "path", out.path, false)) {
        return false;
    }
    if (!names.insert(out.name).second) {
        return r.fail("library \"" + out.name + "\" is named twice in the set");
    }
    return true;
}

bool packageClip(Reader& r, const Element& e, const std::set<std::string>& libraries,
                 BdaePackageClip& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"name", "library", "clip"}) || !r.noText(e) ||
        !r.name(e, "name", out.name, true) || !r.name(e, "library", out.library, true) ||
        !r.string(e, "clip", out.clip, false)) {
        return false;
    }
    if (libraries.count(out.library) == 0) {
        return r.fail("\"library\": \"" + out.library + "\" is not a library of the set");
    }
    if (out.clip.empty()) {
        out.clip = out.name;
    }
    return true;
}

bool animationPackage(Reader& r, const Element& e, const std::set<std::string>& libraries,
                      std::set<std::string>& packages, BdaeAnimationPackage& out) {
    Scope scope(r, e);
    out.hasBase = e.attribute("base") != nullptr;
    if (!r.allowAttributes(e, {"name", "base"}) || !r.noText(e) ||
        !r.name(e, "name", out.name, true) || !r.name(e, "base", out.base, false)) {
        return false;
    }
    if (out.hasBase && packages.count(out.base) == 0) {
        return r.fail("\"base\": \"" + out.base + "\" is not an earlier package of the set");
    }
    if (!packages.insert(out.name).second) {
        return r.fail("package \"" + out.name + "\" is named twice in the set");
    }
    std::set<std::string> names;
    for (const Element& child : e.children) {
        if (child.name != "clip") {
            return r.unknownElement(child);
        }
        if (out.clips.size() >= kMaxAnimationSetItems) {
            return r.fail("too many clips in one package");
        }
        BdaePackageClip clip;
        if (!packageClip(r, child, libraries, clip)) {
            return false;
        }
        if (!names.insert(clip.name).second) {
            Scope inner(r, child);
            return r.fail("clip \"" + clip.name + "\" is named twice in the package");
        }
        out.clips.push_back(std::move(clip));
    }
    return true;
}

}  // namespace

bool parseClipLibrary(Reader& reader, const Element& element, ClipLibrarySource& out) {
    Scope scope(reader, element);
    ClipLibrarySource library;
    if (!reader.allowAttributes(element, {"start", "end"}) || !reader.noText(element) ||
        !reader.integer(element, "start", library.start, false) ||
        !reader.integer(element, "end", library.end, false)) {
        return false;
    }
    if (library.end < library.start) {
        return reader.fail("the timeline ends before it starts");
    }
    std::set<std::string> names;
    for (const Element& child : element.children) {
        if (child.name != "clip") {
            return reader.unknownElement(child);
        }
        if (library.clips.size() >= kMaxAnimationSetItems) {
            return reader.fail("too many clips");
        }
        BdaeClip clip;
        if (!animationClip(reader, child, names, clip)) {
            return false;
        }
        library.clips.push_back(std::move(clip));
    }
    out = std::move(library);
    return true;
}

bool parseAnimationSet(Reader& reader, const Element& element, BdaeAnimationSet& out) {
    Scope scope(reader, element);
    BdaeAnimationSet set;
    bool keepAll = false;
    if (!reader.allowAttributes(element, {"id", "keep_all_tracks"}) || !reader.noText(element) ||
        !reader.name(element, "id", set.name, true) ||
        !reader.boolean(element, "keep_all_tracks", keepAll, false) ||
        !reader.define("animation set", set.name)) {
        return false;
    }
    set.keepAllTracks = keepAll ? 1 : 0;
    // Libraries come first: packages name them.
    std::set<std::string> libraries;
    std::set<std::string> packages;
    std::set<std::string> controllers;
    bool pastLibraries = false;
    for (const Element& child : element.children) {
        if (set.libraries.size() + set.packages.size() + set.controllers.size() >=
            kMaxAnimationSetItems) {
            return reader.fail("too many elements in one animation set");
        }
        if (child.name == "library") {
            if (pastLibraries) {
                Scope inner(reader, child);
                return reader.fail("libraries come before packages and controllers");
            }
            BdaeAnimationLibrary library;
            if (!animationLibrary(reader, child, libraries, library)) {
                return false;
            }
            set.libraries.push_back(std::move(library));
        } else if (child.name == "package") {
            pastLibraries = true;
            BdaeAnimationPackage package;
            if (!animationPackage(reader, child, libraries, packages, package)) {
                return false;
            }
            set.packages.push_back(std::move(package));
        } else if (child.name == "parametric_controller") {
            pastLibraries = true;
            BdaeParametricController controller;
            if (!parseParametricController(reader, child, controller)) {
                return false;
            }
            if (!controllers.insert(controller.name).second) {
                Scope inner(reader, child);
                return reader.fail("controller \"" + controller.name +
                                   "\" is named twice in the set");
            }
            set.controllers.push_back(std::move(controller));
        } else {
            return reader.unknownElement(child);
        }
    }
    out = std::move(set);
    return true;
}

bool parseAnimationEvents(Reader& reader, const Element& element, BdaeEventBlock& out) {
    Scope scope(reader, element);
    if (!reader.allowAttributes(element, {}) || !reader.noText(element)) {
        return false;
    }
    // Events at one time share a key; keys go in time order.
    std::map<int32_t, std::vector<std::string>> byTime;
    size_t count = 0;
    for (const Element& child : element.children) {
        if (child.name != "event") {
            return reader.unknownElement(child);
        }
        if (++count > kMaxAnimationSetItems) {
            return reader.fail("too many events");
        }
        Scope inner(reader, child);
        int32_t time = 0;
        std::string name;
        if (!reader.allowAttributes(child, {"time", "name"}) || !reader.noText(child) ||
            !reader.noChildren(child) || !reader.integer(child, "time", time, true) ||
            !reader.name(child, "name", name, true)) {
            return false;
        }
        if (time < 0) {
            return reader.fail("an event before the timeline's start");
        }
        byTime[time].push_back(std::move(name));
    }
    BdaeEventBlock block;
    block.encoding = 4;  // whole ms
    for (auto& [time, names] : byTime) {
        block.keys.push_back(BdaeEventKey{time, std::move(names)});
    }
    out = std::move(block);
    return true;
}

bool parseAnimationElement(Reader& reader, const Element& element, BdaeScene& scene) {
    if (element.name == "clip_library") {
        if (scene.hasClipLibrary) {
            Scope scope(reader, element);
            return reader.fail("a second <clip_library>: a file has one");
        }
        ClipLibrarySource library;
        if (!parseClipLibrary(reader, element, library)) {
            return false;
        }
        scene.hasClipLibrary = true;
        scene.clips = std::move(library.clips);
        scene.timelineStart = library.start;
        scene.timelineEnd = library.end;
        return true;
    }
    if (element.name == "animation_events") {
        if (!scene.events.keys.empty()) {
            Scope scope(reader, element);
            return reader.fail("a second <animation_events>: a file has one");
        }
        return parseAnimationEvents(reader, element, scene.events);
    }
    if (element.name == "animation_set") {
        BdaeAnimationSet set;
        if (!parseAnimationSet(reader, element, set)) {
            return false;
        }
        scene.animationSets.push_back(std::move(set));
        return true;
    }
    return reader.unknownElement(element);
}

}  // namespace kqtools::source
