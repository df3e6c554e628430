/*
 * Turns an XML description of technique replacements into per-renderer lookup tables. load parses
 * the file into records of patterns, map and group entries and rules, then compiles them into one
 * flat block whose map and group names have become 16-bit ids. buildTable walks that block for one
 * target, keeps the records whose pattern matches its name, and writes the resulting rows into a
 * CTechniqueTable, which remap then reads. Order matters throughout: entries are stored in file
 * order, and a later entry that applies replaces the whole row an earlier one wrote. The writer in
 * compile and the walk in buildTable must agree on each offset and on the padding.
 */
#include "vertix/video/technique_maps.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "vertix/core/text_utils.h"
#include "vertix/io/xml_reader.h"
#include "vertix/logger.h"

namespace vertix::video {

// The compiled maps: the interned names every pointer of the block refers to,
// the sorted map and group names, and the rule block.
//
// Block layout (every field native-endian, 8-byte aligned records):
//   record:      pattern (text pointer), map-entry count (u32), record size
//                (u32, 0 in the last record), pattern flags (u32), padding (u32)
//   map entry:   id count n (u16, 0 = all maps), group-entry count (u16), n ids (u16)
//   group entry: id count m (u16, 0 = all groups), rule count (u16), m ids (u16),
//                padding to a multiple of 8 from the record start, then the rules
//   rule:        from (text pointer, null = every technique), to (text pointer),
//                from flags (u32), padding (u32)
// The flags say whether a pattern is an exact name: exact names were
// unescaped before interning, so they can hold '*' or '?' that must not be
// read as wildcards again.
struct CTechniqueMaps::SCompiled {
    // One handle for each text pointer written into the block, because the block itself stores
    // bare addresses that own nothing.
    std::vector<core::SConstString> strings;
    // Sorted by strcmp, and the position is the map id; getMapId's binary search depends on that
    // order.
    std::vector<core::SConstString> mapNames;
    // The default group sits at index 0 outside the sort and the rest follow in strcmp order, so a
    // lookup by name has to scan.
    std::vector<core::SConstString> groupNames;
    // 64-bit elements give the block the 8-byte alignment its records are laid out for.
    std::vector<uint64_t> block;
    // Length in bytes, not in elements of block. It is 0 when no record survived, and buildTable
    // then skips its walk.
    size_t blockSize = 0;
};

namespace {

// A file with another version, or with none, is still loaded; the difference is only logged.
constexpr const char* kTechniqueMapsVersion = "0.0.2";
constexpr uint32_t kPatternExact = 1;
constexpr size_t kRecordHeaderSize = 24;
constexpr size_t kRuleSize = 24;
constexpr uint32_t kMaxIds = 0xFFFF;

// The values index kElementNames and kKindNames, so all three must keep the same order. EME_NONE
// doubles as the number of real elements and as the result for an unknown tag.
enum EMapElement : uint8_t {
    EME_TOP,
    EME_RENDERER,
    EME_MAP,
    EME_GROUP,
    EME_RULE,
    EME_DEFAULT_GROUP,
    EME_NONE
};

constexpr const char* kElementNames[] = {"VERTIXTECHNIQUEMAPS", "renderer", "map", "group", "rule",
                                         "default_group"};
constexpr const char* kKindNames[] = {"top", "renderer", "map", "group", "rule", "default_group"};

EMapElement elementOf(const char* name) {
    for (uint8_t k = 0; k < EME_NONE; ++k) {
        if (std::strcmp(name, kElementNames[k]) == 0) {
            return static_cast<EMapElement>(k);
        }
    }
    return EME_NONE;
}

// A name or pattern as read from the file, interned.
struct SPattern {
    core::SConstString text;
    bool exact = true;
};

// The flag has to take part: an exact name holding a literal '*' and a wildcard pattern can have
// the same text yet match different things.
bool operator==(const SPattern& a, const SPattern& b) {
    return a.text == b.text && a.exact == b.exact;
}

struct SRule {
    SPattern from;  // null text: every technique
    SPattern to;
};

struct SGroupEntry {
    SPattern ref;
    std::vector<SRule> rules;
    // Set for the plain "*" reference; ids then stays empty and the block stores a count of 0.
    bool all = false;
    std::vector<uint32_t> ids;  // definition indices, then final ids
};

struct SMapEntry {
    SPattern ref;
    std::vector<SGroupEntry> groups;
    bool all = false;
    // Indices into maps_ in definition order. compile translates them into positions in the sorted
    // name list while writing the block, so maps_ itself must not be reordered before that.
    std::vector<uint32_t> ids;
};

struct SRecord {
    SPattern pattern;
    std::vector<SMapEntry> maps;
};

struct SDefinition {
    core::SConstString name;
    // Number of references from surviving entries. A definition left at 0 gets no id and its name
    // is not kept.
    uint32_t uses = 0;
};

// Keeps a stack of open elements and, beside it, the context that new entries attach to: the
// current record, whether it has a current map entry, and the map or group that encloses
// renderers. References are stored as patterns and resolved in compile, so a file may refer to an
// id that is defined further down.
class CTechniqueMapsReader {
public:
    explicit CTechniqueMapsReader(io::CXMLReaderUTF8& xml) : xml_(xml) {
        // Index 0 is reserved for the default group, and its starting use count of 1 makes it
        // survive even if nothing refers to it.
        groups_.push_back(SDefinition{core::SConstString("default"), 1});
    }

    bool read();
    CTechniqueMaps::SCompiled* compile();

private:
    void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void messageAs(EMapElement kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Falls back to EME_TOP on an empty stack, so that messages logged before the root opens or
    // after it closes still have a valid name index.
    EMapElement innermost() const { return open_.empty() ? EME_TOP : open_.back(); }
    bool isOpen(EMapElement kind) const {
        return std::find(open_.begin(), open_.end(), kind) != open_.end();
    }

    bool startElement(const char* name);
    bool endElement(const char* name);
    // Reads "id" (when allowed and present) or "ref" into `out`.
    bool readIdOrRef(bool allowId, SPattern& out, bool& isId);
    // Interns a valid pattern; exact names are unescaped first.
    static bool makePattern(const char* value, SPattern& out);
    bool startMapOrGroup(EMapElement kind);
    bool startRenderer();
    bool startRule();
    bool startDefaultGroup();
    void define(std::vector<SDefinition>& defs, const core::SConstString& name);
    SMapEntry& addMapEntry(SRecord& record, const SPattern& ref);
    static void addGroupEntry(SMapEntry& entry, const SPattern& ref);

    // Algorithm of reference resolution: false drops the entry.
    bool resolve(EMapElement kind, const SPattern& ref, const std::vector<SDefinition>& defs,
                 bool& all, std::vector<uint32_t>& ids);

    io::CXMLReaderUTF8& xml_;
    std::vector<EMapElement> open_;
    std::vector<SDefinition> maps_;
    std::vector<SDefinition> groups_;
    // Set by the first map with an id. read fails if it is never set, and a default_group element
    // is refused once it is.
    bool mapIdDefined_ = false;
    std::vector<SRecord> records_;
    // Index into records_, or -1 outside a renderer element. An index stays usable when records_
    // grows, where a pointer would not.
    int32_t currentRecord_ = -1;
    // True while the current record's last map entry may take groups; it is cleared when the map
    // or the renderer closes.
    bool haveMapEntry_ = false;
    // A map opened outside a renderer. Each renderer started while it is open gets an entry for
    // it. One slot is enough because startElement refuses a map within a map.
    bool haveTopMap_ = false;
    SPattern topMap_;
    // A group opened before there was a map entry to hold it. addMapEntry adds it to each map
    // entry made while it is open.
    bool haveTopGroup_ = false;
    SPattern topGroup_;
};

void CTechniqueMapsReader::message(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logf(ELL_ERROR, "%s: %s", kKindNames[innermost()], text);
}

// For messages from compile, where the stack no longer tells which kind of element the problem
// belongs to. As in message, vsnprintf cuts the text to 511 characters.
void CTechniqueMapsReader::messageAs(EMapElement kind, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logf(ELL_ERROR, "%s: %s", kKindNames[kind], text);
}

// Skips nodes until the root element, then feeds start and end tags to the two handlers until the
// root closes. A handler returning false aborts the load; a handler that only wants to ignore an
// element logs and returns true.
bool CTechniqueMapsReader::read() {
    if (!xml_.readNode()) {
        message("empty document");
        return false;
    }
    bool found = false;
    do {
        if (xml_.nodeType() == io::EXN_ELEMENT &&
            std::strcmp(xml_.nodeName(), kElementNames[EME_TOP]) == 0) {
            found = true;
            break;
        }
    } while (xml_.readNode());
    if (!found) {
        message("not a Vertix Technique Maps file");
        return false;
    }
    open_.push_back(EME_TOP);
    const char* version = xml_.attributeValue("version");
    if (version == nullptr) {
        message("missing %s \"version\" attribute; loading might fail", kElementNames[EME_TOP]);
    } else if (std::strcmp(version, kTechniqueMapsVersion) != 0) {
        message("loading version %s, but runtime is version %s; loading might fail", version,
                kTechniqueMapsVersion);
    }
    // A self-closed root cannot define a map. Emptying the stack skips the loop below, and the
    // check after it then reports the failure.
    if (xml_.isSelfClosing()) {
        xml_.readNode();  // its end
        open_.clear();
    }
    while (!open_.empty() && xml_.readNode()) {
        const io::E_XML_NODE_TYPE type = xml_.nodeType();
        if (type == io::EXN_ELEMENT) {
            if (!startElement(xml_.nodeName())) {
                return false;
            }
        } else if (type == io::EXN_ELEMENT_END) {
            if (!endElement(xml_.nodeName())) {
                return false;
            }
        }
    }
    if (!mapIdDefined_) {
        // Clearing the stack makes the message carry the "top" prefix, whatever was open when the
        // nodes ran out.
        open_.clear();
        message("no defined maps, maybe only references");
        return false;
    }
    return true;
}

bool CTechniqueMapsReader::startElement(const char* name) {
    const EMapElement kind = elementOf(name);
    if (kind == EME_NONE) {
        message("unknown tag - %s - bailing out", name);
        return false;
    }
    // No element may contain its own kind at any depth, not just as a direct child.
    if (isOpen(kind)) {
        message("%s within %s", kKindNames[kind], kKindNames[kind]);
        if (kind != EME_DEFAULT_GROUP) {
            return false;
        }
        // A nested default_group is reported but tolerated. It is pushed without being read, so
        // that its end tag finds a match in endElement.
        open_.push_back(kind);
        return true;
    }
    // Pushed before the handler runs: messages then name the new element, and startMapOrGroup
    // counts it when it looks at the stack depth.
    open_.push_back(kind);
    switch (kind) {
        case EME_MAP:
        case EME_GROUP:
            return startMapOrGroup(kind);
        case EME_RENDERER:
            return startRenderer();
        case EME_RULE:
            return startRule();
        case EME_DEFAULT_GROUP:
            return startDefaultGroup();
        default:
            // The root is always open by now: a second one is "top within top".
            return false;
    }
}

bool CTechniqueMapsReader::endElement(const char* name) {
    const EMapElement kind = elementOf(name);
    if (kind == EME_NONE) {
        message("closing unknown tag - %s - bailing out", name);
        return false;
    }
    // Tags must close in strict reverse order, since the context flags below are reset on the
    // assumption that the innermost element is the one ending.
    if (kind != innermost()) {
        message("expected closing %s, but got %s", kElementNames[innermost()], name);
        return false;
    }
    switch (kind) {
        case EME_RENDERER:
            currentRecord_ = -1;
            haveMapEntry_ = false;
            break;
        case EME_MAP:
            haveMapEntry_ = false;
            haveTopMap_ = false;
            break;
        case EME_GROUP:
            haveTopGroup_ = false;
            break;
        default:
            break;
    }
    open_.pop_back();
    if (kind == EME_TOP) {
        open_.clear();
    }
    return true;
}

// Returns false for an invalid pattern. Wildcard patterns keep their escapes because
// matchesPattern interprets them later, while exact names lose them here because they are compared
// as plain text.
bool CTechniqueMapsReader::makePattern(const char* value, SPattern& out) {
    const uint32_t flags = core::getPatternFlags(value);
    if (!(flags & core::EPF_VALID)) {
        return false;
    }
    out.exact = !(flags & core::EPF_WILDCARDS);
    if (out.exact && (flags & core::EPF_ESCAPES)) {
        // Sized for the escaped text plus the terminator, which suffices because removing escapes
        // does not lengthen a string. c_str() below then drops the unused tail.
        std::string plain(std::strlen(value) + 1, '\0');
        core::unescapePattern(value, plain.data());
        out.text = core::SConstString(plain.c_str());
    } else {
        out.text = core::SConstString(value);
    }
    // Interning fails only without a pool; every later step reads the text.
    return static_cast<bool>(out.text);
}

// When allowId is set and "id" is present, "ref" is not looked at. When it is not set, an "id" is
// ignored and "ref" is required. An id must be exact because it names one definition, whereas a
// ref may hold wildcards.
bool CTechniqueMapsReader::readIdOrRef(bool allowId, SPattern& out, bool& isId) {
    const char* attribute = "id";
    const char* value = allowId ? xml_.attributeValue("id") : nullptr;
    isId = value != nullptr;
    if (!isId) {
        attribute = "ref";
        value = xml_.attributeValue("ref");
        if (value == nullptr) {
            message("missing %s attribute", attribute);
            return false;
        }
    }
    if (*value == '\0') {
        message("empty %s attribute", attribute);
        return false;
    }
    if (!makePattern(value, out)) {
        message("invalid pattern: \"%s\"", value);
        return false;
    }
    if (isId && !out.exact) {
        message("id with wildcard character(s): \"%s\"", value);
        return false;
    }
    return true;
}

// A repeated name keeps its first definition, so names in a list stay unique and an exact
// reference resolves to at most one index.
void CTechniqueMapsReader::define(std::vector<SDefinition>& defs, const core::SConstString& name) {
    for (const SDefinition& d : defs) {
        if (d.name == name) {
            return;
        }
    }
    defs.push_back(SDefinition{name, 0});
}

SMapEntry& CTechniqueMapsReader::addMapEntry(SRecord& record, const SPattern& ref) {
    // Only neighbours merge: references a, a, b, a become three entries, a, b, a. Merging the last
    // one into the first would change which entry buildTable applies last, and so which one wins.
    if (record.maps.empty() || !(record.maps.back().ref == ref)) {
        record.maps.push_back(SMapEntry{ref, {}, false, {}});
    }
    SMapEntry& entry = record.maps.back();
    // With an enclosing group the new entry has a group at once, so rules can follow directly
    // inside the map.
    if (haveTopGroup_) {
        addGroupEntry(entry, topGroup_);
    }
    haveMapEntry_ = true;
    return entry;
}

void CTechniqueMapsReader::addGroupEntry(SMapEntry& entry, const SPattern& ref) {
    // Rules of merged neighbours build one row together, whereas separate entries each start from
    // an unchanged row and replace the earlier result.
    if (entry.groups.empty() || !(entry.groups.back().ref == ref)) {
        entry.groups.push_back(SGroupEntry{ref, {}, false, {}});
    }
}

bool CTechniqueMapsReader::startMapOrGroup(EMapElement kind) {
    // The element itself is already on the stack, so a depth of 2 means its parent is the root.
    // Only there does "id" define something; deeper down the element has to be a reference.
    const bool directlyInRoot = open_.size() == 2 && open_[0] == EME_TOP;
    SPattern pattern;
    bool isId = false;
    if (!readIdOrRef(directlyInRoot, pattern, isId)) {
        return false;
    }
    if (isId) {
        if (kind == EME_MAP) {
            define(maps_, pattern.text);
            mapIdDefined_ = true;
        } else {
            define(groups_, pattern.text);
        }
    }
    const bool inRenderer = currentRecord_ >= 0;
    // An element with an id goes through the same steps as a reference, so a map definition
    // directly in the root also serves as the enclosing map of the renderers inside it.
    if (kind == EME_MAP) {
        if (inRenderer) {
            addMapEntry(records_[currentRecord_], pattern);
        } else {
            topMap_ = pattern;
            haveTopMap_ = true;
        }
    } else if (inRenderer && haveMapEntry_) {
        addGroupEntry(records_[currentRecord_].maps.back(), pattern);
    } else {
        // Reached outside a renderer, and also inside one that has no map entry yet, as with a
        // group that wraps map elements.
        topGroup_ = pattern;
        haveTopGroup_ = true;
    }
    return true;
}

bool CTechniqueMapsReader::startRenderer() {
    SPattern pattern;
    bool isId = false;
    if (!readIdOrRef(false, pattern, isId)) {
        return false;
    }
    // Neighbouring renderer elements with an equal pattern share one record, which lets their map
    // and group entries merge as well.
    if (records_.empty() || !(records_.back().pattern == pattern)) {
        records_.push_back(SRecord{pattern, {}});
    }
    currentRecord_ = static_cast<int32_t>(records_.size() - 1);
    haveMapEntry_ = false;
    if (haveTopMap_) {
        addMapEntry(records_[currentRecord_], topMap_);
    }
    return true;
}

// A rule goes to the last group entry of the last map entry, so both must exist; otherwise the
// load fails. A missing attribute or an invalid pattern drops just this rule, and returning true
// keeps the element on the stack for its end tag.
bool CTechniqueMapsReader::startRule() {
    if (currentRecord_ < 0 || !haveMapEntry_ || records_[currentRecord_].maps.empty() ||
        records_[currentRecord_].maps.back().groups.empty()) {
        message("misplaced rule tag");
        return false;
    }
    SRule rule;
    static constexpr const char* kAttributes[] = {"from", "to"};
    SPattern* targets[] = {&rule.from, &rule.to};
    for (int i = 0; i < 2; ++i) {
        const char* value = xml_.attributeValue(kAttributes[i]);
        if (value == nullptr) {
            message("missing attribute \"%s\", ignoring rule", kAttributes[i]);
            return true;
        }
        if (!makePattern(value, *targets[i])) {
            message("invalid pattern value for attribute \"%s\": \"%s\", ignoring rule",
                    kAttributes[i], value);
            return true;
        }
    }
    if (!rule.to.exact) {
        message("\"to\" attribute with wildcard character(s): \"%s\"", rule.to.text.c_str());
    }
    // A lone "*" is stored as null text, which buildTable takes as a hit on each technique without
    // calling the matcher. An escaped star is exact and keeps its text.
    if (!rule.from.exact && std::strcmp(rule.from.text.c_str(), "*") == 0) {
        rule.from = SPattern{core::SConstString(), false};
    }
    records_[currentRecord_].maps.back().groups.back().rules.push_back(std::move(rule));
    return true;
}

bool CTechniqueMapsReader::startDefaultGroup() {
    // Renaming index 0 is allowed only while it is the sole group, still has its built-in name,
    // and no map is defined.
    if (mapIdDefined_ || groups_.size() != 1 ||
        !(groups_[0].name == core::SConstString("default"))) {
        message("misplaced default group specification (should be first)");
        return false;
    }
    SPattern pattern;
    bool isId = false;
    if (!readIdOrRef(true, pattern, isId)) {
        return false;
    }
    // readIdOrRef also accepts a "ref" here, which cannot name the default group.
    if (!isId) {
        message("missing %s attribute", "id");
        return false;
    }
    // The use count of 1 has to be set again, or the renamed group would lose its guarantee of
    // surviving.
    groups_[0] = SDefinition{pattern.text, 1};
    return true;
}

bool CTechniqueMapsReader::resolve(EMapElement kind, const SPattern& ref,
                                   const std::vector<SDefinition>& defs, bool& all,
                                   std::vector<uint32_t>& ids) {
    ids.clear();
    all = false;
    // "*" is answered without listing indices. The empty ids vector is then no failure, because
    // the result depends on whether there are definitions at all.
    if (!ref.exact && std::strcmp(ref.text.c_str(), "*") == 0) {
        all = true;
        return !defs.empty();
    }
    for (uint32_t i = 0; i < defs.size(); ++i) {
        if (ref.exact ? defs[i].name == ref.text
                      : core::matchesPattern(ref.text.c_str(), defs[i].name.c_str())) {
            ids.push_back(i);
        }
    }
    // An exact name that finds nothing is logged, while a wildcard that matches nothing drops its
    // entry silently.
    if (ids.empty() && ref.exact) {
        messageAs(kind, "reference to undefined id \"%s\", entry ignored", ref.text.c_str());
    }
    return !ids.empty();
}

// Byte writer of the rule block: every record starts 8-aligned.
class CBlockWriter {
public:
    size_t size() const { return bytes_.size(); }
    template <class T>
    void put(const T& value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    // Overwrites bytes already written, so at plus the size of T must not pass the current size;
    // the vector does not grow here.
    template <class T>
    void putAt(size_t at, const T& value) {
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    void padTo8(size_t from) {
        while ((bytes_.size() - from) % 8 != 0) {
            bytes_.push_back(0);
        }
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Runs in a fixed order: resolve references, drop dead entries, count uses, sort the surviving
// names, then write the block. Counting has to follow the dropping, or names used only by dropped
// entries would receive ids. Returns null if there are too many names.
CTechniqueMaps::SCompiled* CTechniqueMapsReader::compile() {
    // Resolve every reference; entries whose reference finds nothing drop out.
    for (SRecord& record : records_) {
        for (SMapEntry& map : record.maps) {
            const bool mapOk = resolve(EME_MAP, map.ref, maps_, map.all, map.ids);
            if (!mapOk) {
                // Emptying the groups marks this entry for the erase below. Its group references
                // are not resolved, so they log nothing.
                map.groups.clear();
                continue;
            }
            std::erase_if(map.groups, [&](SGroupEntry& group) {
                return !resolve(EME_GROUP, group.ref, groups_, group.all, group.ids);
            });
        }
        // An entry whose groups were all dropped can match nothing. A group entry without rules is
        // kept, though, and still counts as a use of its names.
        std::erase_if(record.maps, [](const SMapEntry& map) { return map.groups.empty(); });
    }
    std::erase_if(records_, [](const SRecord& record) { return record.maps.empty(); });

    // A definition survives when a surviving entry refers to it.
    for (const SRecord& record : records_) {
        for (const SMapEntry& map : record.maps) {
            if (map.all) {
                for (SDefinition& d : maps_) {
                    ++d.uses;
                }
            }
            for (uint32_t id : map.ids) {
                ++maps_[id].uses;
            }
            for (const SGroupEntry& group : map.groups) {
                if (group.all) {
                    for (SDefinition& d : groups_) {
                        ++d.uses;
                    }
                }
                for (uint32_t id : group.ids) {
                    ++groups_[id].uses;
                }
            }
        }
    }
    // Compares text, not addresses, and has to stay the same order as the one in getMapId.
    auto byName = [](const core::SConstString& a, const core::SConstString& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    };
    std::vector<core::SConstString> mapNames;
    for (const SDefinition& d : maps_) {
        if (d.uses > 0) {
            mapNames.push_back(d.name);
        }
    }
    std::sort(mapNames.begin(), mapNames.end(), byName);
    std::vector<core::SConstString> groupNames;
    // Index 0 is left out and put in front after the sort. With default, water and foliage defined
    // and used, the ids are default 0, foliage 1, water 2.
    for (size_t i = 1; i < groups_.size(); ++i) {
        if (groups_[i].uses > 0) {
            groupNames.push_back(groups_[i].name);
        }
    }
    std::sort(groupNames.begin(), groupNames.end(), byName);
    groupNames.insert(groupNames.begin(), groups_[0].name);
    // Ids are 16-bit in the block and in the tables.
    if (mapNames.size() > kMaxIds || groupNames.size() > kMaxIds) {
        open_.clear();
        message("too many maps or groups (%zu, %zu)", mapNames.size(), groupNames.size());
        return nullptr;
    }
    // The lookup succeeds for each id passed in, because being referenced by a surviving entry is
    // what put its name in the list.
    auto finalId = [](const std::vector<core::SConstString>& names, const core::SConstString& n) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == n) {
                return static_cast<uint16_t>(i);
            }
        }
        return uint16_t(0);
    };

    // Ownership passes to the caller; load hands it to a CTechniqueMaps, whose destructor deletes
    // it.
    auto* compiled = new CTechniqueMaps::SCompiled;
    compiled->mapNames = mapNames;
    compiled->groupNames = groupNames;
    // Null text stays a null pointer, which is how a rule that covers every technique is stored.
    auto keep = [compiled](const core::SConstString& s) -> const char* {
        if (!s) {
            return nullptr;
        }
        compiled->strings.push_back(s);
        return s.c_str();
    };

    CBlockWriter w;
    size_t previousRecord = SIZE_MAX;
    for (const SRecord& record : records_) {
        const size_t start = w.size();
        // A record's size is known only once the next one starts, so it is patched into offset 12
        // of the previous header. The last record keeps the 0 that ends the walk. For example, one
        // map id, one group id and one rule take 24 + 6 + 6 = 36 bytes, 4 of padding and 24 for
        // the rule, so 64 is stored.
        if (previousRecord != SIZE_MAX) {
            w.putAt(previousRecord + 12, static_cast<uint32_t>(start - previousRecord));
        }
        previousRecord = start;
        w.put(keep(record.pattern.text));
        w.put(static_cast<uint32_t>(record.maps.size()));
        w.put(uint32_t(0));
        w.put(record.pattern.exact ? kPatternExact : uint32_t(0));
        w.put(uint32_t(0));
        for (const SMapEntry& map : record.maps) {
            std::vector<uint16_t> ids;
            for (uint32_t id : map.ids) {
                ids.push_back(finalId(mapNames, maps_[id].name));
            }
            std::sort(ids.begin(), ids.end());
            // 0 can only mean "all" here, because an entry that resolved to no ids was dropped
            // earlier.
            w.put(static_cast<uint16_t>(map.all ? 0 : ids.size()));
            w.put(static_cast<uint16_t>(map.groups.size()));
            for (uint16_t id : ids) {
                w.put(id);
            }
            for (const SGroupEntry& group : map.groups) {
                ids.clear();
                for (uint32_t id : group.ids) {
                    ids.push_back(finalId(groupNames, groups_[id].name));
                }
                std::sort(ids.begin(), ids.end());
                w.put(static_cast<uint16_t>(group.all ? 0 : ids.size()));
                w.put(static_cast<uint16_t>(group.rules.size()));
                for (uint16_t id : ids) {
                    w.put(id);
                }
                // Aligns the rules, whose first fields are pointers. buildTable skips the same
                // bytes by its own calculation, so the two must change together.
                w.padTo8(start);
                for (const SRule& rule : group.rules) {
                    w.put(keep(rule.from.text));
                    w.put(keep(rule.to.text));
                    w.put(rule.from.exact ? kPatternExact : uint32_t(0));
                    w.put(uint32_t(0));
                }
            }
        }
        w.padTo8(start);
    }
    compiled->blockSize = w.size();
    compiled->block.assign((w.size() + 7) / 8, 0);
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (w.size() > 0) {
        std::memcpy(compiled->block.data(), w.bytes().data(), w.size());
    }
    return compiled;
}

// Reads fields of the block; every read is checked against the block's end,
// and a block that does not add up stops the walk.
class CBlockCursor {
public:
    CBlockCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <class T>
    bool get(size_t at, T& out) const {
        // Testing at first keeps the subtraction from wrapping, and subtracting avoids an overflow
        // in at + sizeof(T). With size 64, an 8-byte read at 60 fails because only 4 bytes remain.
        if (at > size_ || size_ - at < sizeof(T)) {
            return false;
        }
        std::memcpy(&out, data_ + at, sizeof(T));
        return true;
    }
    size_t size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

// Rows lie one after another, by map, then group, then base technique, and start as identity so
// that untouched rows change nothing. With baseCount 3, element 7 is base 1 of the third row and
// holds 7 % 3 = 1.
CTechniqueTable::CTechniqueTable(uint16_t mapCount, uint16_t groupCount, uint8_t baseCount)
    : mapCount_(mapCount), groupCount_(groupCount), baseCount_(baseCount) {
    rows_.resize(static_cast<size_t>(mapCount) * groupCount * baseCount);
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i] = static_cast<uint8_t>(i % baseCount);
    }
}

// With 3 groups and 4 bases, map 1 and group 2 start at (1 * 3 + 2) * 4 = 20. An id out of range
// gives null rather than a row.
const uint8_t* CTechniqueTable::getRow(uint32_t map, uint32_t group) const {
    if (map >= mapCount_ || group >= groupCount_) {
        return nullptr;
    }
    return rows_.data() + (static_cast<size_t>(map) * groupCount_ + group) * baseCount_;
}

// The low modifierCount bits of a technique are modifiers and pass through; only the base above
// them is replaced. With 2 modifier bits, technique 13 is base 3 with modifiers 1; if the row
// sends base 3 to 1, the result is 1 * 4 + 1 = 5. Input the table does not cover comes back
// unchanged. The new base has to fit in the 8 - modifierCount bits left, since the cast drops the
// rest.
uint8_t CTechniqueTable::remap(int32_t map, uint8_t group, uint8_t technique,
                               uint8_t modifierCount) const {
    if (map < 0 || modifierCount >= 8) {
        return technique;
    }
    const uint8_t* row = getRow(static_cast<uint32_t>(map), group);
    const uint32_t base = technique >> modifierCount;
    if (row == nullptr || base >= baseCount_) {
        return technique;
    }
    const uint32_t modifierMask = (1u << modifierCount) - 1;
    return static_cast<uint8_t>((row[base] << modifierCount) | (technique & modifierMask));
}

// Returns null on each failure, so a caller gets either a fully compiled object or nothing.
// compile may run only after read has succeeded.
Ref<CTechniqueMaps> CTechniqueMaps::load(io::IReadFile* file) {
    if (file == nullptr) {
        return nullptr;
    }
    // Every name the maps hold is interned: without the pool nothing could be
    // compared, and the rules would hold no names at all.
    if (core::SConstString::TPool::getBucketCount() == 0) {
        logf(ELL_ERROR, "technique maps %s: the interned-string pool is not set up",
             file->getFileName());
        return nullptr;
    }
    Ref<io::CXMLReaderUTF8> xml = io::createXMLReaderUTF8(file);
    if (xml == nullptr) {
        return nullptr;
    }
    CTechniqueMapsReader reader(*xml);
    if (!reader.read()) {
        return nullptr;
    }
    SCompiled* compiled = reader.compile();
    if (compiled == nullptr) {
        return nullptr;
    }
    return Ref<CTechniqueMaps>(new CTechniqueMaps(compiled));
}

CTechniqueMaps::CTechniqueMaps(SCompiled* compiled)
    : compiled_(compiled),
      mapCount_(static_cast<uint32_t>(compiled->mapNames.size())),
      groupCount_(static_cast<uint32_t>(compiled->groupNames.size())) {}

CTechniqueMaps::~CTechniqueMaps() {
    delete compiled_;
}

core::SConstString CTechniqueMaps::getMapName(uint32_t id) const {
    return id < mapCount_ ? compiled_->mapNames[id] : core::SConstString();
}

core::SConstString CTechniqueMaps::getGroupName(uint32_t id) const {
    return id < groupCount_ ? compiled_->groupNames[id] : core::SConstString();
}

// If the pool has no such string, no map can bear the name and the search is skipped. lower_bound
// gives the first name not less than the key, so equality still has to be checked.
int32_t CTechniqueMaps::getMapId(const char* name) const {
    const core::SConstString key = core::SConstString::find(name);
    if (!key) {
        return -1;
    }
    const std::vector<core::SConstString>& names = compiled_->mapNames;
    auto it = std::lower_bound(names.begin(), names.end(), key,
                               [](const core::SConstString& a, const core::SConstString& b) {
                                   return std::strcmp(a.c_str(), b.c_str()) < 0;
                               });
    return it != names.end() && *it == key ? static_cast<int32_t>(it - names.begin()) : -1;
}

int32_t CTechniqueMaps::getGroupId(const char* name) const {
    const core::SConstString key = core::SConstString::find(name);
    if (!key) {
        return -1;
    }
    for (size_t i = 0; i < compiled_->groupNames.size(); ++i) {
        if (compiled_->groupNames[i] == key) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Returns null when there is nothing to remap: unusable target data, no matching record, or no
// rule that applies. If the block ends too early, the rows filled so far are returned.
std::shared_ptr<const CTechniqueTable> CTechniqueMaps::buildTable(
    const STechniqueMapTarget& target) const {
    const uint32_t baseCount = target.baseCount;
    // A single base has nothing to be swapped with. Above 255 the count would not fit the table's
    // 8-bit indices, and 255 is also the value baseIndex results are rejected on.
    if (baseCount <= 1 || baseCount > 255 || target.name == nullptr || mapCount_ == 0 ||
        !target.baseName || !target.baseIndex) {
        return nullptr;
    }
    std::vector<std::string> baseNames(baseCount);
    for (uint32_t b = 0; b < baseCount; ++b) {
        const char* n = target.baseName(b);
        baseNames[b] = n != nullptr ? n : "";
    }
    std::shared_ptr<CTechniqueTable> table;
    const CBlockCursor c(reinterpret_cast<const uint8_t*>(compiled_->block.data()),
                         compiled_->blockSize);
    std::vector<uint8_t> row(baseCount);
    size_t record = 0;
    // The condition does not change during the walk; it only guards an empty block. The loop ends
    // through the breaks.
    while (compiled_->blockSize > 0) {
        const char* pattern = nullptr;
        uint32_t mapEntries = 0, recordSize = 0, patternFlags = 0;
        if (!c.get(record, pattern) || !c.get(record + 8, mapEntries) ||
            !c.get(record + 12, recordSize) || !c.get(record + 16, patternFlags)) {
            break;
        }
        const bool matches = (patternFlags & kPatternExact)
                                 ? std::strcmp(pattern, target.name) == 0
                                 : core::matchesPattern(pattern, target.name);
        size_t at = record + kRecordHeaderSize;
        for (uint32_t me = 0; matches && me < mapEntries; ++me) {
            uint16_t mapIdCount = 0, groupEntries = 0;
            if (!c.get(at, mapIdCount) || !c.get(at + 2, groupEntries)) {
                return table;
            }
            const size_t mapIds = at + 4;
            at = mapIds + 2u * mapIdCount;
            for (uint32_t ge = 0; ge < groupEntries; ++ge) {
                uint16_t groupIdCount = 0, ruleCount = 0;
                if (!c.get(at, groupIdCount) || !c.get(at + 2, ruleCount)) {
                    return table;
                }
                const size_t groupIds = at + 4;
                at = groupIds + 2u * groupIdCount;
                // Mirrors padTo8 in the writer. At 36 bytes into the record this adds 4 to reach
                // 40; at 40 the outer % 8 turns 8 into 0.
                at += (8 - (at - record) % 8) % 8;
                // Each group entry starts from identity, so it replaces what earlier entries wrote
                // for the same map and group instead of building on it.
                for (uint32_t b = 0; b < baseCount; ++b) {
                    row[b] = static_cast<uint8_t>(b);
                }
                bool applied = false;
                // The step past the rule is in the loop header, so the continue below still moves
                // at to the next rule.
                for (uint32_t r = 0; r < ruleCount; ++r, at += kRuleSize) {
                    const char* from = nullptr;
                    const char* to = nullptr;
                    uint32_t fromFlags = 0;
                    if (!c.get(at, from) || !c.get(at + 8, to) || !c.get(at + 16, fromFlags)) {
                        return table;
                    }
                    const uint8_t goal = target.baseIndex(to);
                    if (goal == 255 || goal >= baseCount) {
                        continue;
                    }
                    // Rules test the original base names and do not chain: with a to b followed by
                    // b to c, a becomes b and b becomes c. If several rules hit the same base, the
                    // last one wins.
                    for (uint32_t b = 0; b < baseCount; ++b) {
                        const bool hit = from == nullptr ||
                                         ((fromFlags & kPatternExact)
                                              ? baseNames[b] == from
                                              : core::matchesPattern(from, baseNames[b].c_str()));
                        if (hit) {
                            row[b] = goal;
                            applied = true;
                        }
                    }
                }
                // An entry without a hit leaves earlier rows alone. A rule that maps a technique
                // to itself does count as a hit, so it can set a row back to identity.
                if (!applied) {
                    continue;
                }
                if (!table) {
                    table = std::make_shared<CTechniqueTable>(static_cast<uint16_t>(mapCount_),
                                                              static_cast<uint16_t>(groupCount_),
                                                              static_cast<uint8_t>(baseCount));
                }
                // A stored count of 0 means all, and the loop index then serves as the id;
                // otherwise the id is read from the list in the block.
                const uint32_t mapsTotal = mapIdCount == 0 ? mapCount_ : mapIdCount;
                const uint32_t groupsTotal = groupIdCount == 0 ? groupCount_ : groupIdCount;
                for (uint32_t mi = 0; mi < mapsTotal; ++mi) {
                    uint16_t map = static_cast<uint16_t>(mi);
                    if (mapIdCount != 0 && !c.get(mapIds + 2u * mi, map)) {
                        return table;
                    }
                    for (uint32_t gi = 0; gi < groupsTotal; ++gi) {
                        uint16_t group = static_cast<uint16_t>(gi);
                        if (groupIdCount != 0 && !c.get(groupIds + 2u * gi, group)) {
                            return table;
                        }
                        uint8_t* out = table->getRow(map, group);
                        if (out != nullptr) {
                            std::memcpy(out, row.data(), baseCount);
                        }
                    }
                }
            }
        }
        // The size is relative to this record's start, so records that do not match are skipped
        // without reading their entries. Any nonzero size moves the walk forward.
        if (recordSize == 0) {
            break;
        }
        record += recordSize;
    }
    return table;
}

}  // namespace vertix::video
