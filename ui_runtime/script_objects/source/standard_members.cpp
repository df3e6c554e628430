/*
 * Maps the names scripts use for built-in members to small integer ids, and old-style property
 * numbers to names. A lookup passes a bit filter on the case-folded hash, then an exact,
 * case-sensitive hash table; both live in one heap object that the first lookup builds and
 * destroyStandardMembers drops. The accessors by number turn the number into a name and the name
 * into an id, offer the id to the object, and fall back to the object's members by name when there
 * is no id or the object declines it. Ids and property numbers are separate numberings that agree
 * for 0 to 18 only.
 */
#include "ui/script_objects/standard_members.h"

#include <cstring>

#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script_objects/as_object.h"

namespace swf {

namespace {

// One spelling and its id. Several rows may share an id: "_rotation", "_zrotation", "rotationZ"
// and "rotation" all give 10.
struct StandardName {
    const char* name;
    int32_t id;
};

// In the order they are entered; an id's first name is its canonical one.
const StandardName kStandardNames[] = {
    {"_x", 0},
    {"x", 0},
    {"_y", 1},
    {"y", 1},
    {"_xscale", 2},
    {"scaleX", 2},
    {"_yscale", 3},
    {"scaleY", 3},
    {"_currentframe", 4},
    {"currentFrame", 4},
    {"_totalframes", 5},
    {"totalFrames", 5},
    {"_alpha", 6},
    {"alpha", 6},
    {"_visible", 7},
    {"visible", 7},
    {"_width", 8},
    {"width", 8},
    {"_height", 9},
    {"height", 9},
    {"_rotation", 10},
    {"_zrotation", 10},
    {"rotationZ", 10},
    {"rotation", 10},
    {"_target", 11},
    {"_framesloaded", 12},
    {"_name", 13},
    {"name", 13},
    {"_droptarget", 14},
    {"_url", 15},
    {"url", 15},
    {"_highquality", 16},
    {"_focusrect", 17},
    {"_soundbuftime", 18},
    {"_xmouse", 19},
    {"mouseX", 19},
    {"_ymouse", 20},
    {"mouseY", 20},
    {"_parent", 21},
    {"parent", 21},
    {"text", 22},
    {"htmlText", 23},
    {"textWidth", 24},
    {"textHeight", 25},
    {"textColor", 26},
    {"border", 27},
    {"multiline", 28},
    {"wordWrap", 29},
    {"leading", 30},
    {"type", 31},
    {"backgroundColor", 32},
    {"_this", 33},
    {"this", 34},
    {"_root", 35},
    {"root", 35},
    {".", 36},
    {"..", 37},
    {"_level0", 38},
    {"_global", 39},
    {"stage", 40},
    {"enabled", 41},
    {"transform", 42},
    {"matrix", 43},
    {"concatenatedMatrix", 44},
    {"colorTransform", 45},
    {"concatenatedColorTransform", 46},
    {"length", 47},
    {"prototype", 48},
    {"graphics", 49},
    {"filters", 50},
    {"blurX", 51},
    {"blurY", 52},
    {"currentLabel", 53},
    {"currentLabels", 54},
    {"styleSheet", 55},
    {"maxChars", 56},
    {"displayAsPassword", 57},
    {"restrict", 58},
    {"numLines", 59},
    {"numChildren", 60},
    {"mouseEnabled", 61},
    {"mouseChildren", 62},
    {"stageWidth", 63},
    {"stageHeight", 64},
    {"scaleMode", 65},
    {"align", 66},
    {"left", 67},
    {"right", 68},
    {"top", 69},
    {"bottom", 70},
    {"target", 71},
    {"currentTarget", 72},
    {"eventPhase", 73},
    {"buttonDown", 74},
    {"localX", 75},
    {"localY", 76},
    {"stageX", 77},
    {"stageY", 78},
    {"componentX", 79},
    {"componentY", 80},
    {"mapBitmap", 81},
    {"mapPoint", 82},
    {"bitmapData", 83},
    {"contentLoaderInfo", 84},
    {"content", 85},
    {"parameters", 86},
    {"loaderInfo", 87},
    {"loader", 88},
    {"frame", 89},
    {"message", 90},
    {"charCode", 91},
    {"keyCode", 92},
    {"altKey", 93},
    {"ctrlKey", 94},
    {"shiftKey", 95},
    {"mask", 96},
    {"cacheAsBitmap", 97},
    {"relatedObject", 98},
    {"focus", 99},
    {"matrix3D", 100},
    {"angle", 101},
    {"distance", 102},
    {"inner", 103},
    {"strength", 104},
    {"_z", 105},
    {"z", 105},
    {"scaleZ", 106},
    {"_xrotation", 107},
    {"rotationX", 107},
    {"_yrotation", 108},
    {"rotationY", 108},
    {"_fov", 109},
    {"_cameraDistanceSort", 110},
    {"_reflectionDistance", 111},
    {"_reflectionAlpha", 112},
    {"mapScaleX", 113},
    {"mapScaleY", 114},
    {"controllerID", 115},
};
// A row added or removed above must change the header's count too, or the build stops here.
static_assert(sizeof kStandardNames / sizeof kStandardNames[0] == kStandardMemberNames);

// The one table that does not fold case: djb2 from the last character to
// the first over the bytes as they are, never cached in the string (the
// cached hash of a SwfString is the case-folded one).
struct ExactNameKey {
    // Case matters to the result: "x" (byte 120) gives 5381 * 33 ^ 120 = 177629, while "X" (byte
    // 88) gives 177661. An empty string yields the seed, 5381.
    static uint32_t hash(const SwfString& s) {
        uint32_t h = 5381;
        const char* c = s.c_str();
        for (int32_t i = s.length() - 1; i >= 0; --i) {
            // The cast keeps bytes above 127 from being sign-extended where char is signed, so the
            // hash is the same on every platform.
            h = (h * 33u) ^ static_cast<uint8_t>(c[i]);
        }
        return h;
    }
    static bool equal(const SwfString& a, const SwfString& b) { return a == b; }
};

// Most names a script reads are not standard: a bit per case-folded hash
// (cached in the string) of the standard names turns those away before the
// exact hash is computed. Equal names have equal folded hashes, so a clear
// bit proves the name is not in the table.
constexpr uint32_t kFilterBits = 4096;

// Both lookup stages are filled together: a name put into ids but not into the filter could be
// turned away before ids is asked.
struct StandardTable {
    SwfHash<SwfString, int32_t, ExactNameKey> ids;
    SwfArray<SwfString> names;  // in the order entered
    uint64_t filter[kFilterBits / 64] = {};

    void addToFilter(const SwfString& name) {
        // The mask works as a modulo because kFilterBits is a power of two. A folded hash of
        // 0x1234 keeps 0x234 = 564, which is bit 52 of word 8.
        const uint32_t bit = name.hash() & (kFilterBits - 1);
        // The 1 has to be 64 bits wide, since the shift goes up to 63.
        filter[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    // True means "perhaps": "_X" folds to the same hash as "_x" and passes, and the exact table
    // then refuses it.
    bool mayHold(const SwfString& name) const {
        const uint32_t bit = name.hash() & (kFilterBits - 1);
        return (filter[bit / 64] >> (bit % 64) & 1) != 0;
    }
};

// Null means not built; standardMemberId checks this before each use.
StandardTable* gStandard = nullptr;

// The property numbers' names, made at program start.
const SwfString* propertyNames() {
    // The strings are static, so the pointers propertyNumberName hands out stay usable after
    // destroyStandardMembers. Entry 19 has no standard id and shifts what follows: "_xmouse" is
    // number 20 here but id 19 above.
    static const SwfString names[kLastPropertyNumber + 1] = {
        "_x",           "_y",           "_xscale",       "_yscale",       "_currentframe",
        "_totalframes", "_alpha",       "_visible",      "_width",        "_height",
        "_rotation",    "_target",      "_framesloaded", "_name",         "_droptarget",
        "_url",         "_highquality", "_focusrect",    "_soundbuftime", "@@ mystery",
        "_xmouse",      "_ymouse",
    };
    return names;
}

}  // namespace

// A second call returns at once, so calling this early and then looking names up costs no rebuild.
void buildStandardMembers() {
    if (gStandard != nullptr) {
        return;
    }
    gStandard = new StandardTable();
    // 256 slots hold the 138 names under the growth rule without a rebuild.
    gStandard->ids.resize(256);
    for (const StandardName& s : kStandardNames) {
        const SwfString name(s.name);
        gStandard->names.push_back(name);
        gStandard->ids.insert(name, s.id);
        gStandard->addToFilter(name);
    }
}

// Harmless when nothing was built. Resetting the pointer lets a later lookup build the table again
// instead of reading freed memory.
void destroyStandardMembers() {
    delete gStandard;
    gStandard = nullptr;
}

bool standardMembersBuilt() {
    return gStandard != nullptr;
}

// Returns -1 for a name that is not standard; ids start at 0, so callers test for id >= 0.
int32_t standardMemberId(const SwfString& name) {
    if (gStandard == nullptr) {
        buildStandardMembers();
    }
    if (!gStandard->mayHold(name)) {
        return -1;
    }
    const int32_t* id = gStandard->ids.find(name);
    return id ? *id : -1;
}

// Makes a temporary string, so a folded hash cached in it is lost after the call. Keep a SwfString
// for names looked up repeatedly.
int32_t standardMemberId(const char* name) {
    return standardMemberId(SwfString(name));
}

// Scans the constant rows, so it works with or without the built table. The first match wins: id
// 10 gives "_rotation". An id without a row gives null.
const char* standardMemberName(int32_t id) {
    for (const StandardName& s : kStandardNames) {
        if (s.id == id) {
            return s.name;
        }
    }
    return nullptr;
}

const SwfString* propertyNumberName(int32_t number) {
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and is rejected along with
    // numbers past the last one.
    if (static_cast<uint32_t>(number) > static_cast<uint32_t>(kLastPropertyNumber)) {
        return nullptr;
    }
    return &propertyNames()[number];
}

// The number is checked before the object, so a bad number is logged even when the object is null.
// Both cases return an undefined value.
ASValue getPropertyByNumber(ASObject* object, int32_t number) {
    ASValue out;
    const SwfString* name = propertyNumberName(number);
    if (name == nullptr) {
        logError("error: invalid property query, property number %d\n", number);
        return out;
    }
    if (object == nullptr) {
        return out;
    }
    const int32_t id = standardMemberId(*name);
    // A false answer means the object does not handle this id, and the name is then tried as an
    // ordinary member.
    if (id >= 0 && object->getStandardMember(id, out)) {
        return out;
    }
    if (!object->getMemberByName(*name, out)) {
        // Whatever the failed lookups did to out, the caller gets undefined.
        out.setUndefined();
    }
    return out;
}

void setPropertyByNumber(ASObject* object, int32_t number, const ASValue& value) {
    const SwfString* name = propertyNumberName(number);
    if (name == nullptr) {
        logError("error: invalid setProperty, property number %d\n", number);
        return;
    }
    if (object == nullptr) {
        return;
    }
    const int32_t id = standardMemberId(*name);
    if (id >= 0 && object->setStandardMember(id, value)) {
        return;
    }
    // Reached for a name without an id, such as number 19, and for an id the object declines; the
    // value is then stored under the property's name.
    object->setMemberByName(*name, value);
}

}  // namespace swf
