/*
 * Parses the XML source of effect packs into an EffectPack in one forward pass.
 * ParseEffectPackSource keeps a stack of open elements, and the innermost one decides which
 * element may come next and which record receives it. The attributes of an element are copied into
 * an Attributes object, from which the known ones are drawn into a record that already holds its
 * defaults. Finish then refuses whatever was not drawn. The first fault ends the parse with a
 * message, and the pack may be partly filled by then.
 */
#include "kqtools/effect_pack_source.h"

#include <cstdlib>
#include <vector>

#include "effect_pack_format.h"
#include "kqtools/binary_writer.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace kqtools {

namespace {

using Xml = vertix::io::CXMLReaderUTF8;

// Reads the attributes of one element into the record under construction;
// every attribute must be known to the element, so a misspelt one is an error
// rather than a silently defaulted field.
class Attributes {
public:
    // The strings are copied, so later lookups do not depend on the reader's position. The list
    // does not grow after this, which keeps the pointers handed out by find valid.
    explicit Attributes(const Xml& xml) {
        for (uint32_t i = 0; i < xml.attributeCount(); ++i) {
            mItems.push_back({xml.attributeName(static_cast<int32_t>(i)),
                              xml.attributeValue(static_cast<int32_t>(i)), false});
        }
    }

    // An absent attribute leaves `out` alone, which is how defaults survive. Text cannot fail; it
    // returns true so that it can stand in the && chains with the other readers.
    bool Text(const char* key, std::string& out) {
        if (Item* item = find(key)) {
            out = item->value;
        }
        return true;
    }
    bool Int(const char* key, int32_t& out) {
        Item* item = find(key);
        int64_t value = 0;
        if (item == nullptr) {
            return true;
        }
        // The range joins the signed and unsigned 32-bit ranges, so a bit pattern can be written
        // in full: 0xFFFFFFFF passes, and the cast below stores it as -1.
        if (!ParseTextInteger(item->value, INT32_MIN, UINT32_MAX, value)) {
            return bad(key, "an integer");
        }
        out = static_cast<int32_t>(value);
        return true;
    }
    // Reads a field narrower than int32 through Int. The local starts with the current value, so
    // an absent attribute writes the same value back.
    template <typename T>
    bool Small(const char* key, T& out) {
        int32_t value = out;
        if (!Int(key, value)) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }
    bool Bool(const char* key, bool& out) {
        int32_t value = out ? 1 : 0;
        if (!Int(key, value)) {
            return false;
        }
        // Any nonzero integer counts as true.
        out = value != 0;
        return true;
    }
    // Exactly `count` numbers separated by spaces.
    bool Floats(const char* key, float* out, size_t count) {
        Item* item = find(key);
        if (item == nullptr) {
            return true;
        }
        // The numbers go into a scratch vector first, so a malformed number or a wrong count
        // leaves the caller's array untouched.
        std::vector<float> values;
        if (!Numbers(item->value, values) || values.size() != count) {
            return bad(key, std::to_string(count) + " numbers");
        }
        for (size_t i = 0; i < count; ++i) {
            out[i] = values[i];
        }
        return true;
    }
    // Loads the current integers as floats, lets Floats replace them and converts back, so the
    // small defaults used in this file return unchanged when the attribute is absent. The cast
    // drops a fraction: "2.7" gives 2.
    bool Ints(const char* key, int32_t* out, size_t count) {
        std::vector<float> values(count);
        for (size_t i = 0; i < count; ++i) {
            values[i] = static_cast<float>(out[i]);
        }
        if (!Floats(key, values.data(), count)) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<int32_t>(values[i]);
        }
        return true;
    }
    // Checks that every attribute was taken.
    bool Finish(const std::string& element, std::string& error) {
        // A recorded error must be looked at before the marks: the chain stopped at that
        // attribute, so valid ones after it are still unmarked and would be reported as unknown.
        if (!mError.empty()) {
            error = "<" + element + ">: " + mError;
            return false;
        }
        for (const Item& item : mItems) {
            if (!item.used) {
                error = "<" + element + ">: unknown attribute \"" + item.key + "\"";
                return false;
            }
        }
        return true;
    }
    // Does not mark the attribute as used; it still has to be read before Finish accepts the
    // element.
    bool Has(const char* key) const {
        for (const Item& item : mItems) {
            if (item.key == key) {
                return true;
            }
        }
        return false;
    }

    // Appends to `out` and leaves the count to the caller; an empty text succeeds with no numbers.
    // Commas separate as well as blanks, so "1,2 3" gives three values.
    static bool Numbers(const std::string& text, std::vector<float>& out) {
        const char* p = text.c_str();
        while (*p != 0) {
            if (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') {
                ++p;
                continue;
            }
            char* end = nullptr;
            const float value = std::strtof(p, &end);
            // strtof consumed nothing, so no number starts here. Without this exit the loop would
            // stay at the same character forever.
            if (end == p) {
                return false;
            }
            out.push_back(value);
            p = end;
        }
        return true;
    }

private:
    struct Item {
        std::string key;
        std::string value;
        bool used;
    };
    // The lookup itself marks the attribute as known to the element, whether or not its value
    // parses afterwards.
    Item* find(const char* key) {
        for (Item& item : mItems) {
            if (item.key == key) {
                item.used = true;
                return &item;
            }
        }
        return nullptr;
    }
    bool bad(const char* key, const std::string& what) {
        // The first message is kept; a later failure on the same element does not replace it.
        if (mError.empty()) {
            mError = "\"" + std::string(key) + "\" must be " + what;
        }
        return false;
    }

    std::vector<Item> mItems;
    std::string mError;
};

// The position of the word is both the stored emitter type and the index into kEmitterFloats:
// "sphere" gives 2. An unknown word leaves `out` unchanged.
bool EmitterType(const std::string& word, int32_t& out) {
    static const char* const kNames[] = {"point", "box", "sphere", "ring", "cylinder"};
    for (int32_t i = 0; i < 5; ++i) {
        if (word == kNames[i]) {
            out = i;
            return true;
        }
    }
    return false;
}

// Expects a system that already holds its defaults. Fields that are separate in the record but
// share one attribute are gathered into arrays with their current values, read, and written back,
// so leaving the attribute out changes nothing.
bool ReadSystem(Attributes& a, EffectPackSystem& s) {
    std::string emitter;
    // The emitter has to be read first, because its type selects how many numbers emitter_values
    // must have in the chain below.
    a.Text("emitter", emitter);
    if (!emitter.empty() && !EmitterType(emitter, s.emitterType)) {
        return false;
    }
    int32_t rates[2] = {s.minRate, s.maxRate};
    int32_t durations[2] = {s.minDuration, s.maxDuration};
    int32_t pauses[2] = {s.minPause, s.maxPause};
    int32_t lifetimes[2] = {s.minLifetime, s.maxLifetime};
    int32_t angles[2] = {s.minStartAngle, s.maxStartAngle};
    int32_t spread[3] = {s.spreadX, s.spreadY, s.spreadZ};
    int32_t colors[8];
    // The colour bytes are widened so that Ints can fill them: slots 0 to 3 hold the minimum
    // colour, slots 4 to 7 the maximum.
    for (int i = 0; i < 4; ++i) {
        colors[i] = s.minColor[i];
        colors[4 + i] = s.maxColor[i];
    }
    int32_t sprite[3] = {s.spriteColumns, s.spriteRows, s.spriteCycle};
    float size[2] = {s.width, s.height};
    // The presence of the attribute alone turns the animation on. Has leaves it unmarked, and the
    // Ints call in the chain marks it.
    s.spriteAnimated = a.Has("sprite") ? 1 : 0;
    bool worldSpace = s.worldSpace == 1;
    // The chain stops at the first failure and leaves the remaining attributes unread, so its
    // order decides which of several faults is reported.
    const bool ok = a.Text("name", s.name) && a.Text("material_path", s.materialPath) &&
                    a.Text("material", s.materialName) &&
                    a.Int("technique_index", s.techniqueIndex) &&
                    a.Text("technique", s.techniqueName) && a.Text("texture", s.textureFile) &&
                    a.Int("screen_mask", s.screenTextureMask) &&
                    a.Floats("emitter_values", s.emitter.data(),
                             static_cast<size_t>(effect_pack::kEmitterFloats[s.emitterType])) &&
                    a.Text("scene", s.attachedScene) && a.Bool("world_space", worldSpace) &&
                    a.Floats("direction", s.direction.data(), 3) &&
                    a.Int("speed_variation", s.speedVariation) && a.Ints("rate", rates, 2) &&
                    a.Ints("duration", durations, 2) && a.Ints("pause", pauses, 2) &&
                    a.Int("delay", s.startDelay) && a.Ints("spread", spread, 3) &&
                    a.Bool("interpolate", s.interpolate) && a.Bool("reserved", s.reserved) &&
                    a.Small("billboard", s.billboardKind) && a.Int("axis", s.billboardAxis) &&
                    a.Floats("size", size, 2) && a.Floats("angles", s.billboardAngles.data(), 3) &&
                    a.Int("size_variation", s.sizeVariation) && a.Ints("color_min", colors, 4) &&
                    a.Ints("color_max", colors + 4, 4) && a.Ints("lifetime", lifetimes, 2) &&
                    a.Ints("start_angle", angles, 2) && a.Ints("sprite", sprite, 3) &&
                    a.Bool("align", s.alignToMotion) && a.Int("layer", s.renderingLayer) &&
                    a.Text("mesh", s.meshFile) && a.Bool("anchored", s.sizeAnchored);
    // The arrays are written back even after a failure; `ok` still carries the failure to the
    // caller, which ends the parse.
    s.worldSpace = worldSpace ? 1 : 0;
    s.minRate = rates[0];
    s.maxRate = rates[1];
    s.minDuration = durations[0];
    s.maxDuration = durations[1];
    s.minPause = pauses[0];
    s.maxPause = pauses[1];
    s.minLifetime = lifetimes[0];
    s.maxLifetime = lifetimes[1];
    s.minStartAngle = angles[0];
    s.maxStartAngle = angles[1];
    s.spreadX = spread[0];
    s.spreadY = spread[1];
    s.spreadZ = spread[2];
    for (int i = 0; i < 4; ++i) {
        s.minColor[i] = static_cast<uint8_t>(colors[i]);
        s.maxColor[i] = static_cast<uint8_t>(colors[4 + i]);
    }
    s.spriteColumns = static_cast<uint8_t>(sprite[0]);
    s.spriteRows = static_cast<uint8_t>(sprite[1]);
    s.spriteCycle = sprite[2];
    s.width = size[0];
    s.height = size[1];
    return ok;
}

// The caller lets only four element names through, so the last branch takes spin without testing
// for it. Fields that belong to another kind keep the record's defaults.
bool ReadAffector(const std::string& element, Attributes& a, EffectPackAffector& f) {
    int32_t window[2] = {f.startPercent, f.endPercent};
    bool ok = true;
    if (element == "attraction") {
        f.kind = effect_pack::kAttractionAffector;
        // The record's default vector suits a force, (0, -0.03, 0). Zeroing it makes an omitted
        // point mean the origin.
        f.vector = {0.0f, 0.0f, 0.0f};
        // The attraction's window is a pair of fractions with fields of its own, so this branch
        // returns before the percent window below is read.
        float fractions[2] = {f.startFraction, f.endFraction};
        bool attract = true;
        int32_t affect[3] = {1, 1, 1};
        ok = a.Floats("point", f.vector.data(), 3) && a.Floats("speed", &f.speed, 1) &&
             a.Bool("attract", attract) && a.Ints("affect", affect, 3) &&
             a.Floats("window", fractions, 2);
        f.attract = attract ? 1 : 0;
        f.affectX = static_cast<int8_t>(affect[0]);
        f.affectY = static_cast<int8_t>(affect[1]);
        f.affectZ = static_cast<int8_t>(affect[2]);
        f.startFraction = fractions[0];
        f.endFraction = fractions[1];
        return ok;
    }
    if (element == "force") {
        f.kind = effect_pack::kForceAffector;
        // With no attribute given, the record's default force stays in place.
        ok = a.Floats("force", f.vector.data(), 3);
    } else if (element == "orbit") {
        f.kind = effect_pack::kOrbitAffector;
        // Zeroed for the same reason as the attraction's point: an omitted pivot is the origin.
        f.vector = {0.0f, 0.0f, 0.0f};
        ok = a.Floats("pivot", f.vector.data(), 3) && a.Floats("min", f.minSpeed.data(), 3) &&
             a.Floats("max", f.maxSpeed.data(), 3);
    } else {
        f.kind = effect_pack::kSpinAffector;
        int32_t speeds[2] = {f.spinMin, f.spinMax};
        ok = a.Ints("speed", speeds, 2);
        f.spinMin = speeds[0];
        f.spinMax = speeds[1];
    }
    // Not read if the kind's own attributes failed; `window` then still holds the defaults loaded
    // at the top.
    ok = ok && a.Ints("window", window, 2);
    f.startPercent = window[0];
    f.endPercent = window[1];
    return ok;
}

}  // namespace

bool ParseEffectPackSource(const std::string& text, EffectPack& out, std::string& error) {
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "effects", false));
    vertix::Ref<Xml> xml = vertix::io::createXMLReaderUTF8(file.get());
    // Drops whatever the caller's pack held, and supplies the version used when the root does not
    // name one.
    out = EffectPack{};
    // Where the next element belongs: the open elements, innermost last.
    std::vector<std::string> open;
    // Each points at the newest element of its vector. Growing a vector may move its elements, but
    // the parent checks below reach a pointer only while its element is open, and no sibling can
    // be added during that time.
    EffectPackEffect* effect = nullptr;
    EffectPackSystem* system = nullptr;
    std::string track;  // the open <track>'s kind
    bool sawRoot = false;
    bool layersGiven = false;
    while (xml->readNode()) {
        if (xml->nodeType() == vertix::io::EXN_ELEMENT_END) {
            // An end tag must match the innermost open element, so crossed tags are refused.
            if (open.empty() || open.back() != xml->nodeName()) {
                error = std::string("</") + xml->nodeName() + "> closes nothing open";
                return false;
            }
            open.pop_back();
            continue;
        }
        // Nodes that are neither a start nor an end, such as text between elements, are passed
        // over without an error.
        if (xml->nodeType() != vertix::io::EXN_ELEMENT) {
            continue;
        }
        const std::string name = xml->nodeName();
        const std::string parent = open.empty() ? std::string() : open.back();
        Attributes a(*xml);
        bool ok = true;
        // Accepted once and only at the top; a second root falls through to the refusal at the end
        // of this chain.
        if (name == "effects" && parent.empty() && !sawRoot) {
            sawRoot = true;
            int32_t version = static_cast<int32_t>(out.version);
            ok = a.Int("version", version);
            out.version = static_cast<uint32_t>(version);
            if (ok && !effect_pack::IsAcceptedVersion(out.version)) {
                error = "<effects>: version outside 0x20006..0x20015";
                return false;
            }
        } else if (name == "effect" && parent == "effects") {
            effect = &out.effects.emplace_back();
            ok = a.Text("name", effect->name);
        } else if (name == "system" && parent == "effect") {
            system = &effect->systems.emplace_back();
            // Reset for each system, since every new system starts with the one default layer
            // again.
            layersGiven = false;
            ok = ReadSystem(a, *system);
        } else if (name == "param" && parent == "system") {
            EffectPackParameter& p = system->parameters.emplace_back();
            ok = a.Text("name", p.name) && a.Int("kind", p.kind) && a.Int("type", p.valueType) &&
                 a.Text("texture", p.texture) && a.Int("int", p.intValue) &&
                 a.Floats("float", &p.floatValue, 1);
        } else if (name == "layer" && parent == "system") {
            // The first <layer> discards the default layer and later ones add to the list, so two
            // elements give two layers, not three. Each new layer still starts from the default
            // coordinates, which stand for an omitted attribute.
            if (!layersGiven) {
                system->layers.clear();
                layersGiven = true;
            }
            EffectPackLayer& layer = system->layers.emplace_back();
            ok = a.Floats("coords", layer.coords.data(), 6) &&
                 a.Floats("atlas", layer.atlas.data(), 6);
        } else if (name == "cue" && parent == "system") {
            EffectPackCue& cue = system->cues.emplace_back();
            ok = a.Text("name", cue.name) && a.Ints("values", cue.values.data(), 3) &&
                 a.Bool("flag", cue.flag);
        } else if (name == "track" && parent == "system") {
            a.Text("kind", track);
            if (track == "color") {
                // emplace makes an empty track, so a <track> without keys still counts as present,
                // and a second one of the same kind starts over.
                system->colorTrack.emplace();
            } else if (track == "size") {
                system->sizeTrack.emplace();
            } else if (track == "velocity") {
                system->velocityTrack.emplace();
            } else if (track == "follow0" || track == "follow1" || track == "follow2") {
                // The digit is the channel: "follow2" has '2' at index 6, which gives 2. Clearing
                // removes the default key, so a track without keys leaves the channel empty.
                system->follow[static_cast<size_t>(track[6] - '0')].clear();
            } else {
                error = "<track>: kind must be color, size, velocity or follow0..follow2";
                return false;
            }
        } else if (name == "key" && parent == "track") {
            float time = 0.0f;
            std::array<float, 4> v{};
            // The kind sets how many values a key must have. The rest of `v` stays 0, so a size
            // key "2 3" is stored as 2, 3, 0.
            const size_t n = track == "color"      ? 4
                             : track == "size"     ? 2
                             : track == "velocity" ? 3
                                                   : 1;
            ok = a.Floats("t", &time, 1) && a.Floats("v", v.data(), n);
            if (track == "color") {
                system->colorTrack->push_back({time, v});
            } else if (track == "size" || track == "velocity") {
                // Both dereferences rely on the enclosing <track> having created the optional.
                // Keys stay in source order; nothing here sorts them by time.
                auto& keys = track == "size" ? *system->sizeTrack : *system->velocityTrack;
                keys.push_back({time, {v[0], v[1], v[2]}});
            } else {
                system->follow[static_cast<size_t>(track[6] - '0')].push_back({time, v[0]});
            }
        } else if ((name == "attraction" || name == "force" || name == "orbit" || name == "spin") &&
                   parent == "system") {
            ok = ReadAffector(name, a, system->affectors.emplace_back());
        } else {
            error = "<" + name + "> is not allowed " +
                    (parent.empty() ? std::string("at the top") : "inside <" + parent + ">");
            return false;
        }
        // A failed reader leaves its message inside `a`, and Finish is what moves it into `error`.
        if (!ok && error.empty()) {
            a.Finish(name, error);
            if (error.empty()) {
                // Covers a failure for which the attributes hold no message.
                error = "<" + name + ">: a bad value";
            }
            return false;
        }
        // On success every attribute known to the element has been looked up, so one that is still
        // unmarked does not belong to it.
        if (!a.Finish(name, error)) {
            return false;
        }
        // The reader reports the end of a self-closing element as well.
        open.push_back(name);
    }
    // An empty source, or one without elements, ends up here.
    if (!sawRoot) {
        error = "no <effects> element";
        return false;
    }
    // The input can end with elements still open; the innermost one is named.
    if (!open.empty()) {
        error = "<" + open.back() + "> is never closed";
        return false;
    }
    return true;
}

}  // namespace kqtools
