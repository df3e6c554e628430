// The sound-pack reader over TinyXML. Records are made with their defaults
// from each list's "size" before its elements are read; labels are found by
// a sorted table of their lower-cased CRC-32s, where labels that share a hash
// carry a hash of the label followed by one suffix byte.
#include "sonmo/sound_pack.h"

#include <tinyxml.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "sonmo/file_system.h"
#include "sonmo/random.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

// Turns a sound pack's XML into arrays of groups, banks, sounds and events, and answers queries on
// them by index or by label. LoadXML drops the old records, reads the file whole and hands the
// text to LoadXML_Tiny, which fills groups and banks first because sounds name them, and sounds
// before events because event pools hold sound indices. RegisterGroups and RegisterBanks then pass
// their records to the engine, which GetEmitterInfo later asks for ids by name. The records live
// in data_ and own their strings, so pointers handed out by the getters end with the next LoadXML
// or with the object.
float SonmoSoundPackXML::s_maxPlaybacksRatio = 1.0f;

namespace {

template <typename T>
using PackVector = std::vector<T, InternalAllocator<T>>;

// An owned NUL-terminated copy; null when `text` is null or refused.
char* CopyText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    // One byte beyond the length, so that the memcpy below takes the terminator along.
    auto* copy = static_cast<char*>(SonmoAlloc(length + 1, 0, __FILE__, "CopyText", __LINE__));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

// Folds only A to Z, whatever the locale; bytes above 127 pass unchanged. Hashing and comparing
// both use it, so labels that compare equal also have equal hashes.
char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Null equals nothing, not even another null, so a record without a name is never the match for a
// missing one.
bool EqualIgnoringCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b)) {
            return false;
        }
    }
    // At least one text has ended here. "shot" against "shots" compares the terminator with 's'
    // and fails; only two texts that end together are equal.
    return *a == *b;
}

// The custom parameters: one copy of the text split in place at each comma.
struct CustomParams {
    int32_t count = 0;
    // pointers[0] is the start of the one text copy and so owns it; the later pointers lead into
    // the same block and must not be freed one by one.
    char** pointers = nullptr;

    // Called by hand, since there is no destructor: the vectors may then copy records freely
    // without freeing the text twice. The text goes first, because its address is held in the
    // array.
    void Free() {
        if (pointers != nullptr) {
            SonmoFree(pointers[0]);
            SonmoFree(pointers);
        }
        pointers = nullptr;
        count = 0;
    }
    void Read(const char* text) {
        Free();
        // Empty text gives no parameters at all, not one empty parameter.
        if (text == nullptr || text[0] == '\0') {
            return;
        }
        // One piece more than there are commas: "a,,b" has two commas and gives three pieces, the
        // middle one empty.
        int64_t pieces = 1;
        for (const char* c = text; *c != '\0'; ++c) {
            pieces += *c == ',';
        }
        char* copy = CopyText(text);
        auto* array = static_cast<char**>(SonmoAlloc(static_cast<uint64_t>(pieces) * sizeof(char*),
                                                     0, __FILE__, "CustomParams", __LINE__));
        // When either allocation fails both are given back, and the count stays 0 with a null
        // array.
        if (copy == nullptr || array == nullptr) {
            SonmoFree(copy);
            SonmoFree(array);
            return;
        }
        int32_t at = 0;
        array[at++] = copy;
        for (char* c = copy; *c != '\0'; ++c) {
            // The comma becomes the end of the piece before it, and the next piece starts one byte
            // on. "x,7" yields "x" and "7"; a trailing comma yields an empty last piece.
            if (*c == ',') {
                *c = '\0';
                array[at++] = c + 1;
            }
        }
        // Published only once the split is done, so a count above 0 goes with a valid array.
        pointers = array;
        count = at;
    }
};

// Besides describing the group itself, most of these fields are the starting values of the sounds
// that name it. Gain and enable are not copied into sounds; they reach the engine through
// GetGroupParams.
struct SoundPackGroup {
    char* bus = nullptr;
    char* name = nullptr;
    // 0 is not 3D, 1 is 3D and not relative, 2 is 3D and relative; GetEmitterInfo splits the
    // number into these two flags.
    int32_t mode3d = 0;
    // An index into the groups. 0 stands for the first group and is also what remains when no
    // parent is named or found.
    int32_t parent = 0;
    float gain = 1.0f;
    bool enable = true;
    float refDistance = 5.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float baseGain = 1.0f;
    float basePitch = 1.0f;
    float maxGainMod = 1.0f;
    // Pitch modifiers keep the number written in the pack and are neutral at 0, while gain
    // modifiers are stored as factors and are neutral at 1.
    float maxPitchMod = 0.0f;
    float minGainMod = 1.0f;
    float minPitchMod = 0.0f;
    bool killOnResume = false;
    float fadeOnPlay = 0.0f;
    float fadeOnStop = 0.05f;
    bool randomStartPosition = false;
    float playbackDelay = 0.0f;
};

struct SoundPackBank {
    char* label = nullptr;
    // The keywords read from a pack cover 0 to 3, so 4 remains when the attribute is missing or
    // its text is not one of them.
    int32_t behaviour = 4;
    int32_t maxPlaybacks = 2147483647;
    int32_t threshold = -2147483647;
    int32_t parent = 0;
    // Tells a priority of 0 written in the pack from no priority at all.
    bool hasPriority = false;
    int32_t priority = 0;
};

// Holds the final values of a sound: its group's settings are copied in first and its own
// attributes laid over them, so playing it needs no second look at the group for these.
struct SoundPackSound {
    int32_t priority = 0;
    char* label = nullptr;
    char* fileName = nullptr;
    int32_t loadingFlags = 0;
    // 1 to 5 also index kFormatExtensions; -1 means that no known format was named.
    int32_t decoderType = -1;
    // 32-bit: a pack may name any of its banks and groups, not only the first 128.
    int32_t bank = 0;
    // Like the bank, this stays 0 when the name is missing or unknown, so such a sound belongs to
    // the first record.
    int32_t group = 0;
    bool loop = false;
    char* bus = nullptr;
    int32_t mode3d = 0;
    float refDistance = 5.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float baseGain = 1.0f;
    float minGainMod = 1.0f;
    float maxGainMod = 1.0f;
    // Derived after loading from the two limits, as is hasPitchMod; neither is read from the pack.
    bool hasGainMod = false;
    float basePitch = 1.0f;
    float minPitchMod = 0.0f;
    float maxPitchMod = 0.0f;
    bool hasPitchMod = false;
    bool killOnResume = false;
    float fadeOnPlay = 0.0f;
    float fadeOnStop = 0.05f;
    bool randomStartPosition = false;
    float playbackDelay = 0.0f;
    CustomParams custom;
};

// Carries both the description from the pack and the playing state that PickEventSound changes.
// For the random type, pool and recentPicks together always hold the same sounds, which only move
// between the two.
struct SoundPackEvent {
    char* label = nullptr;
    // Sounds picked lately and held back from the pool, oldest at the front.
    std::deque<int32_t, InternalAllocator<int32_t>> recentPicks;
    PackVector<int32_t> pool;
    int32_t type = -1;
    int32_t excludeCount = 0;
    int32_t probability = 100;
    int32_t playlistPosition = 0;
    // Measured in GetTime's unit or in numbers of plays, as cooldownType says.
    float cooldownValue = 0.0f;
    int32_t cooldownType = 0;
    // The time of the last play that passed the cooldown, or the plays still to be skipped when
    // counting plays. The start value lies far in the past so that an ordinary cooldown does not
    // hold back the first play.
    double cooldownState = -999999.0;
    CustomParams custom;
};

// The defaults, hash 0 and index -1, mark a record that has no label or whose label could not be
// hashed.
struct LabelHashEntry {
    uint64_t hash = 0;
    int32_t index = -1;
};

enum class LabelTable { kSounds, kEvents };

}  // namespace

// The records hold raw owning pointers and have no destructors, so Clear is the one place that
// frees their strings. A new string field must be added there too.
struct SonmoSoundPackXMLInternalData {
    int32_t apiMajor = 0;
    int32_t apiMinor = 0;
    int32_t apiPatch = 0;
    char* nameOfGame = nullptr;
    char* console = nullptr;
    char* descriptorVersion = nullptr;
    PackVector<SoundPackSound> sounds;
    PackVector<SoundPackGroup> groups;
    PackVector<SoundPackBank> banks;
    PackVector<SoundPackEvent> events;
    PackVector<LabelHashEntry> eventHashes;
    PackVector<LabelHashEntry> soundHashes;
    // Scratch space for HashLabel, kept between calls to spare allocations. Lookups write here as
    // well, so two of them on one pack must not overlap.
    char* labelBuffer = nullptr;
    int32_t labelBufferCapacity = 0;

    SonmoSoundPackXMLInternalData() {
        labelBuffer = static_cast<char*>(SonmoAlloc(64, 0, __FILE__, "labelBuffer", __LINE__));
        // A capacity of 0 after a failed allocation makes the first HashLabel call try again with
        // the size it needs.
        labelBufferCapacity = labelBuffer != nullptr ? 64 : 0;
    }
    ~SonmoSoundPackXMLInternalData() {
        Clear();
        SonmoFree(labelBuffer);
    }

    // Frees the strings before the vectors that hold their addresses are emptied. The label buffer
    // stays for the next pack and is freed by the destructor alone.
    void Clear() {
        SonmoFree(nameOfGame);
        SonmoFree(console);
        SonmoFree(descriptorVersion);
        nameOfGame = console = descriptorVersion = nullptr;
        apiMajor = apiMinor = apiPatch = 0;
        for (SoundPackSound& s : sounds) {
            SonmoFree(s.label);
            SonmoFree(s.fileName);
            SonmoFree(s.bus);
            s.custom.Free();
        }
        for (SoundPackGroup& g : groups) {
            SonmoFree(g.bus);
            SonmoFree(g.name);
        }
        for (SoundPackBank& b : banks) {
            SonmoFree(b.label);
        }
        for (SoundPackEvent& e : events) {
            SonmoFree(e.label);
            e.custom.Free();
        }
        sounds.clear();
        groups.clear();
        banks.clear();
        events.clear();
        soundHashes.clear();
        eventHashes.clear();
    }

    // The hash of the lower-cased label, followed by `suffix` when it is not 0.
    // Grows the buffer for long labels (room for the suffix and the end).
    bool HashLabel(const char* label, int32_t suffix, uint64_t* hash) {
        const size_t length = std::strlen(label);
        if (length + 2 > static_cast<size_t>(labelBufferCapacity)) {
            if (length + 2 > kMaxAllocation) {
                return false;
            }
            char* grown =
                static_cast<char*>(SonmoAlloc(length + 2, 0, __FILE__, "labelBuffer", __LINE__));
            if (grown == nullptr) {
                return false;
            }
            // The old text is not copied, as the whole label is written afresh below. The old
            // buffer goes only after the new one exists, so a failure leaves the table usable.
            SonmoFree(labelBuffer);
            labelBuffer = grown;
            labelBufferCapacity = static_cast<int32_t>(length + 2);
        }
        for (size_t i = 0; i < length; ++i) {
            labelBuffer[i] = FoldCase(label[i]);
        }
        size_t used = length;
        // 0 means no suffix, which leaves 1 to 255 as the values one byte can carry.
        if (suffix != 0) {
            labelBuffer[used++] = static_cast<char>(suffix);
        }
        // The terminator lies outside the hashed length, so a label without a suffix gives the
        // plain CRC-32 of its folded text.
        labelBuffer[used] = '\0';
        *hash = crc32(0L, reinterpret_cast<const Bytef*>(labelBuffer), static_cast<uInt>(used));
        return true;
    }

    PackVector<LabelHashEntry>& Table(LabelTable table) {
        return table == LabelTable::kSounds ? soundHashes : eventHashes;
    }
    // Gives null for index -1 and for indices out of range. EqualIgnoringCase rejects null, so
    // callers can compare the result without a test of their own.
    const char* RecordLabel(LabelTable table, int32_t index) const {
        if (index < 0) {
            return nullptr;
        }
        if (table == LabelTable::kSounds) {
            return static_cast<size_t>(index) < sounds.size() ? sounds[index].label : nullptr;
        }
        return static_cast<size_t>(index) < events.size() ? events[index].label : nullptr;
    }

    // Needs the table in ascending order of hash, as ResolveHashCollisions leaves it; otherwise
    // the binary search can miss entries.
    static const LabelHashEntry* LowerBound(const PackVector<LabelHashEntry>& entries,
                                            uint64_t hash) {
        auto at = std::lower_bound(
            entries.begin(), entries.end(), hash,
            [](const LabelHashEntry& entry, uint64_t value) { return entry.hash < value; });
        // lower_bound stops at the first hash that is not smaller, which may be a larger one, so
        // equality still has to be tested.
        return at != entries.end() && at->hash == hash ? &*at : nullptr;
    }

    // Tries the plain hash first, then the hashes with suffixes 1 to 255, and accepts an entry
    // only when its record's label matches. Of two records with the same label the one reached
    // first answers; the other can be had by index only.
    int32_t FindLabelIndex(const char* label, LabelTable table) {
        const PackVector<LabelHashEntry>& entries = Table(table);
        uint64_t hash = 0;
        if (label == nullptr || !HashLabel(label, 0, &hash)) {
            return -1;
        }
        const LabelHashEntry* entry = LowerBound(entries, hash);
        // No label was stored under its plain hash, so no suffixed entry can exist for it either
        // and the long search is skipped. Index -1 is the mark of a record without a label.
        if (entry == nullptr || entry->index == -1) {
            return -1;
        }
        // An equal hash is not proof of an equal label, so the text decides.
        if (EqualIgnoringCase(RecordLabel(table, entry->index), label)) {
            return entry->index;
        }
        // Labels of one CRC-32 also share every suffixed hash (the register
        // after the label is the same), so the third label of a collision
        // would meet the second's entry at suffix 1: each candidate's label
        // is compared too.
        for (int32_t k = 1; k <= 255; ++k) {
            if (!HashLabel(label, k, &hash)) {
                return -1;
            }
            const LabelHashEntry* suffixed = LowerBound(entries, hash);
            if (suffixed != nullptr &&
                EqualIgnoringCase(RecordLabel(table, suffixed->index), label)) {
                return suffixed->index;
            }
        }
        // Every suffix is taken: the plain entry belongs to another label,
        // whose sound must not play for this one.
        return -1;
    }

    // The first suffixed hash of `label` that no entry holds yet; false when
    // all 255 are taken. Entries already moved to a suffixed hash leave the
    // table out of order, so the search runs over the hashes as sorted plus
    // the list of those handed out since.
    using HashSet = std::set<uint64_t, std::less<uint64_t>, InternalAllocator<uint64_t>>;
    bool NextFreeLabelHash(const PackVector<uint64_t>& sorted, const HashSet& given,
                           const char* label, uint64_t* hash) {
        // The lowest free suffix wins, which keeps the search in FindLabelIndex short.
        for (int32_t k = 1; k <= 255; ++k) {
            uint64_t candidate = 0;
            if (!HashLabel(label, k, &candidate)) {
                return false;
            }
            if (!std::binary_search(sorted.begin(), sorted.end(), candidate) &&
                given.count(candidate) == 0) {
                *hash = candidate;
                return true;
            }
        }
        return false;
    }

    // Gives entries that share a hash distinct ones. The first of a run keeps the plain hash and
    // each later one takes a suffixed hash. With three labels at one hash, the second gets suffix
    // 1 if that is free, and the third finds it taken and gets suffix 2.
    void ResolveHashCollisions(LabelTable table) {
        PackVector<LabelHashEntry>& entries = Table(table);
        const auto byHash = [](const LabelHashEntry& a, const LabelHashEntry& b) {
            return a.hash < b.hash;
        };
        std::sort(entries.begin(), entries.end(), byHash);
        if (entries.size() < 2) {
            return;
        }
        // A copy of the hashes as they were before the loop changes any, so that binary search
        // works while the table itself is losing its order.
        PackVector<uint64_t> sorted;
        HashSet given;
        sorted.reserve(entries.size());
        for (const LabelHashEntry& entry : entries) {
            sorted.push_back(entry.hash);
        }
        // Index of the first entry of the current run. Its hash is never changed, so it still
        // shows the run's value after the entries behind it have moved.
        size_t run = 0;
        bool inRun = false;
        for (size_t i = 0; i + 1 < entries.size(); ++i) {
            if (entries[i + 1].hash == entries[i].hash && !inRun) {
                run = i;
                inRun = true;
            }
            if (!inRun) {
                continue;
            }
            // Compared with the start of the run and not with entries[i], which may just have been
            // given another hash.
            if (entries[i + 1].hash != entries[run].hash) {
                inRun = false;
                continue;
            }
            const char* label = RecordLabel(table, entries[i + 1].index);
            uint64_t hash = 0;
            // Entries without a label share hash 0 and come through here; they keep it, as does a
            // label for which no suffix is free.
            if (label == nullptr || !NextFreeLabelHash(sorted, given, label, &hash)) {
                continue;
            }
            entries[i + 1].hash = hash;
            // Remembered so that the next label of the same run does not take this hash again.
            given.insert(hash);
        }
        // Moved entries stand where their old hash belonged, so the order that LowerBound needs is
        // restored. Without moves the first sort still holds.
        if (!given.empty()) {
            std::sort(entries.begin(), entries.end(), byHash);
        }
    }
};

namespace {

// The pack's path, which its document carries as its value: every line
// about the content names the file it is about.
const char* PackPath(const TiXmlNode* node) {
    const TiXmlDocument* document = node->GetDocument();
    return document != nullptr ? document->Value() : "";
}

// A real attribute that parses to a finite number (as single precision);
// "nan", "inf" and values beyond a float keep the default, with a line in
// the log: gains, distances and times that are not numbers have no meaning.
bool QueryFinite(const TiXmlElement* e, const char* name, double* d) {
    // A missing attribute and one that is not a number both end here without a line in the log,
    // and the caller keeps its value.
    if (e->QueryDoubleAttribute(name, d) != TIXML_SUCCESS) {
        return false;
    }
    // Tested after narrowing: 1e39 is finite as a double but infinite as the float it will be
    // stored in.
    if (!std::isfinite(static_cast<float>(*d))) {
        std::fprintf(stderr, "sound pack: %s: %s \"%s\" is not a finite number, ignored\n",
                     PackPath(e), name, e->Attribute(name));
        return false;
    }
    return true;
}

// Leaves the value alone unless the attribute is good, so the caller's default or inherited
// setting survives. The other readers of this group rely on the same rule.
void ReadReal(const TiXmlElement* e, const char* name, float* value) {
    double d = 0.0;
    if (QueryFinite(e, name, &d)) {
        *value = static_cast<float>(d);
    }
}

// A gain in decibels or a pitch in cents becomes a factor: a finite
// attribute may still give one beyond a float (1000 dB, 11111111 cents), and
// that factor is refused like a number that is none. The value kept is the
// one held before, which for a sound is its group's.
void ReadFactor(const TiXmlElement* e, const char* name, double factor, float* value) {
    if (!std::isfinite(static_cast<float>(factor))) {
        std::fprintf(stderr, "sound pack: %s: %s \"%s\" gives no finite factor, ignored\n",
                     PackPath(e), name, e->Attribute(name));
        return;
    }
    *value = static_cast<float>(factor);
}

void ReadDecibels(const TiXmlElement* e, const char* name, float* value) {
    double d = 0.0;
    if (QueryFinite(e, name, &d)) {
        // Amplitude decibels: 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
        ReadFactor(e, name, std::pow(10.0f, static_cast<float>(d) / 20.0f), value);
    }
}

void ReadCents(const TiXmlElement* e, const char* name, float* value) {
    double d = 0.0;
    if (QueryFinite(e, name, &d)) {
        // 1200 cents make an octave: 1200 gives 2, 0 gives 1 and -1200 gives 0.5.
        ReadFactor(e, name, std::pow(2.0, d / 1200.0), value);
    }
}

void ReadYesNo(const TiXmlElement* e, const char* name, bool* value) {
    // Only the first character counts, and only a small 'n' means false; other text, even an empty
    // one, means true. A missing attribute changes nothing.
    if (const char* text = e->Attribute(name)) {
        *value = text[0] != 'n';
    }
}

void ReadText(const TiXmlElement* e, const char* name, char** value) {
    if (const char* text = e->Attribute(name)) {
        // The value may already own text, such as the bus a sound took from its group, so that is
        // released before the pointer is replaced.
        SonmoFree(*value);
        *value = CopyText(text);
    }
}

// A keyword of `names`; other text keeps the value.
void ReadKeyword(const TiXmlElement* e, const char* name,
                 std::initializer_list<std::pair<const char*, int32_t>> names, int32_t* value) {
    const char* text = e->Attribute(name);
    if (text == nullptr) {
        return;
    }
    for (const auto& [keyword, number] : names) {
        // The match is exact, including case and spaces.
        if (std::strcmp(text, keyword) == 0) {
            *value = number;
            return;
        }
    }
}

// The record count of a list; false when the pack asks for more than it may
// hold. No more records are made than the list has elements to read them
// from (the first `name` child and every sibling after it): a "size" alone
// must not decide the memory a small file takes.
bool RecordCount(const TiXmlElement* list, const char* kind, const char* name, int32_t* count) {
    *count = 0;
    // A pack may leave out a whole list; that counts as no records, not as an error.
    if (list == nullptr) {
        return true;
    }
    int size = 0;
    // Without a usable size the list is taken as empty, even when it has elements.
    if (list->QueryIntAttribute("size", &size) != TIXML_SUCCESS || size < 0) {
        return true;
    }
    if (size > SonmoSoundPackXML::kMaxRecords) {
        std::fprintf(stderr, "sound pack: %s: %s size %d is more than %d\n", PackPath(list), kind,
                     size, SonmoSoundPackXML::kMaxRecords);
        return false;
    }
    int32_t elements = 0;
    // Stops at size, so the result is the smaller of the two numbers: size 10 with 3 elements
    // gives 3, and size 2 with 5 elements gives 2.
    for (const TiXmlElement* e = list->FirstChildElement(name); e != nullptr && elements < size;
         e = e->NextSiblingElement()) {
        ++elements;
    }
    if (elements < size) {
        std::fprintf(stderr, "sound pack: %s: %s size %d but %d elements, %d records made\n",
                     PackPath(list), kind, size, elements, elements);
    }
    *count = elements;
    return true;
}

// The first `name` child of `list` and every following sibling element.
template <typename Visit>
void ForEachRecord(const TiXmlElement* list, const char* name, int32_t count, Visit visit) {
    if (list == nullptr) {
        return;
    }
    // The same walk that RecordCount counted: after the first match, siblings of any name are
    // taken. The index passed to visit therefore stays within an array sized by that count.
    const TiXmlElement* e = list->FirstChildElement(name);
    for (int32_t i = 0; e != nullptr && i < count; ++i, e = e->NextSiblingElement()) {
        visit(e, i);
    }
}

// The handle carries a null through, so a missing element at any step gives null here, which
// RecordCount and ForEachRecord treat as an empty list.
const TiXmlElement* Child(const TiXmlHandle& root, const char* name) {
    return root.FirstChildElement(name).ToElement();
}

// Indexed by decoderType. A file name is built by copying five bytes from here, so an entry for a
// format must have exactly four characters and its terminator.
const char* const kFormatExtensions[] = {"", ".wav", ".ogg", ".mpc", ".zwn", ".bcw"};

}  // namespace

// ---- SonmoSoundPackXML ----

SonmoSoundPackXML::SonmoSoundPackXML() : data_(SONMO_NEW(SonmoSoundPackXMLInternalData)) {}

SonmoSoundPackXML::~SonmoSoundPackXML() {
    SonmoDelete(data_);
}

namespace {

bool LoadXML_Tiny(SonmoSoundPackXMLInternalData* d, const char* path, const char* text) {
    // The path serves only as the document's value, for PackPath; the text comes from the caller
    // and no file is opened here.
    TiXmlDocument document(path);
    document.Parse(text);
    if (document.Error()) {
        return false;
    }
    TiXmlHandle root = TiXmlHandle(&document).FirstChildElement("soundpack");
    if (const TiXmlElement* config = Child(root, "config")) {
        if (const char* version = config->Attribute("apiversion")) {
            // Filled from left to right, one number between dots: "2.10.3" gives 2, 10 and 3. With
            // "2.1" the last part keeps the 0 that Clear set.
            int32_t* parts[3] = {&d->apiMajor, &d->apiMinor, &d->apiPatch};
            const char* at = version;
            for (int32_t i = 0; i < 3 && *at != '\0'; ++i) {
                *parts[i] = static_cast<int32_t>(std::strtol(at, nullptr, 10));
                at = std::strchr(at, '.');
                if (at == nullptr) {
                    break;
                }
                ++at;
            }
        }
        ReadText(config, "console", &d->console);
        ReadText(config, "nameofgame", &d->nameOfGame);
        ReadText(config, "descriptorversion", &d->descriptorVersion);
    }

    const TiXmlElement* groups = Child(root, "groups");
    const TiXmlElement* banks = Child(root, "banks");
    const TiXmlElement* sounds = Child(root, "sounds");
    const TiXmlElement* events = Child(root, "events");
    int32_t groupCount = 0;
    int32_t bankCount = 0;
    int32_t soundCount = 0;
    int32_t eventCount = 0;
    // All four counts are checked before a record is made, so a refused pack allocates none.
    if (!RecordCount(groups, "groups", "group", &groupCount) ||
        !RecordCount(banks, "banks", "bank", &bankCount) ||
        !RecordCount(sounds, "sounds", "sound", &soundCount) ||
        !RecordCount(events, "events", "event", &eventCount)) {
        return false;
    }

    // Sized once before the elements are read; nothing is added during the walk, so the references
    // taken inside stay valid.
    d->groups.resize(static_cast<size_t>(groupCount));
    ForEachRecord(groups, "group", groupCount, [&](const TiXmlElement* e, int32_t i) {
        SoundPackGroup& g = d->groups[static_cast<size_t>(i)];
        if (const char* mode = e->Attribute("mode3d")) {
            // By first letter: 'y' gives 1, 'r' gives 2 and anything else 0.
            g.mode3d = mode[0] == 'y' ? 1 : mode[0] == 'r' ? 2 : 0;
        }
        ReadText(e, "bus", &g.bus);
        ReadText(e, "name", &g.name);
        if (const char* parent = e->Attribute("parent")) {
            // Only groups read earlier are searched, so a parent has a lower index than its child.
            // That rules out cycles and lets RegisterGroups add the groups in order. A parent that
            // comes later in the pack is not found and leaves 0.
            for (int32_t k = 0; k < i; ++k) {
                if (EqualIgnoringCase(d->groups[static_cast<size_t>(k)].name, parent)) {
                    g.parent = k;
                    break;
                }
            }
        }
        ReadDecibels(e, "gain", &g.gain);
        ReadYesNo(e, "enable", &g.enable);
        ReadReal(e, "refdistance", &g.refDistance);
        ReadReal(e, "maxdistance", &g.maxDistance);
        ReadReal(e, "rolloff", &g.rolloff);
        ReadDecibels(e, "basegain", &g.baseGain);
        ReadDecibels(e, "mingainmod", &g.minGainMod);
        ReadDecibels(e, "maxgainmod", &g.maxGainMod);
        ReadCents(e, "basepitch", &g.basePitch);
        ReadReal(e, "minpitchmod", &g.minPitchMod);
        ReadReal(e, "maxpitchmod", &g.maxPitchMod);
        ReadYesNo(e, "killonresume", &g.killOnResume);
        ReadReal(e, "fadeonplay", &g.fadeOnPlay);
        ReadReal(e, "fadeonstop", &g.fadeOnStop);
        ReadYesNo(e, "randomstartposition", &g.randomStartPosition);
        ReadReal(e, "playbackdelay", &g.playbackDelay);
    });

    d->banks.resize(static_cast<size_t>(bankCount));
    ForEachRecord(banks, "bank", bankCount, [&](const TiXmlElement* e, int32_t i) {
        SoundPackBank& b = d->banks[static_cast<size_t>(i)];
        ReadText(e, "label", &b.label);
        int value = 0;
        if (e->QueryIntAttribute("maxplaybacks", &value) == TIXML_SUCCESS) {
            // The ratio takes effect while loading, so a change needs another LoadXML to show. The
            // result is cut to a whole number and is at least 1: with ratio 0.5, a limit of 5
            // gives 2.5 and then 2, while a limit of 1 gives 0.5 and then 1.
            const float scaled =
                std::max(SonmoSoundPackXML::s_maxPlaybacksRatio * static_cast<float>(value), 1.0f);
            // Held below 2^31 (and away from NaN) before the conversion.
            b.maxPlaybacks = scaled < 2147483648.0f ? static_cast<int32_t>(scaled) : 2147483647;
        }
        if (e->QueryIntAttribute("threshold", &value) == TIXML_SUCCESS) {
            b.threshold = value;
        }
        ReadKeyword(e, "behaviour",
                    {{"steal oldest", 0},
                     {"steal lowest priority", 1},
                     {"steal low. prio. or old. same prio", 2},
                     {"steal quietest", 3}},
                    &b.behaviour);
        if (const char* parent = e->Attribute("parent")) {
            // As with groups, only banks already read can be parents, so parents are registered
            // before their children.
            for (int32_t k = 0; k < i; ++k) {
                if (EqualIgnoringCase(d->banks[static_cast<size_t>(k)].label, parent)) {
                    b.parent = k;
                    break;
                }
            }
        }
        b.hasPriority = e->QueryIntAttribute("priority", &value) == TIXML_SUCCESS;
        if (b.hasPriority) {
            b.priority = value;
        }
    });

    d->sounds.resize(static_cast<size_t>(soundCount));
    // One entry for each sound, labelled or not; those that are not filled below keep hash 0 and
    // index -1.
    d->soundHashes.assign(static_cast<size_t>(soundCount), LabelHashEntry{});
    ForEachRecord(sounds, "sound", soundCount, [&](const TiXmlElement* e, int32_t i) {
        SoundPackSound& s = d->sounds[static_cast<size_t>(i)];
        if (const char* label = e->Attribute("label")) {
            s.label = CopyText(label);
            uint64_t hash = 0;
            // The hash is taken from the stored copy, so an entry exists only for a label that a
            // lookup can later compare with.
            if (s.label != nullptr && d->HashLabel(s.label, 0, &hash)) {
                d->soundHashes[static_cast<size_t>(i)] = LabelHashEntry{hash, i};
            }
        }
        if (const char* bank = e->Attribute("bank")) {
            // Every bank has been read by now, so position in the pack does not matter. The first
            // match wins, and an unknown name leaves bank 0.
            for (size_t k = 0; k < d->banks.size(); ++k) {
                if (EqualIgnoringCase(d->banks[k].label, bank)) {
                    s.bank = static_cast<int32_t>(k);
                    break;
                }
            }
        }
        if (const char* group = e->Attribute("group")) {
            for (size_t k = 0; k < d->groups.size(); ++k) {
                if (EqualIgnoringCase(d->groups[k].name, group)) {
                    s.group = static_cast<int32_t>(k);
                    break;
                }
            }
        }
        // Comes before the sound's own attributes, so that each of those overrides the group and
        // each missing one inherits. In a pack without groups the test fails and the record's own
        // defaults stay.
        if (static_cast<size_t>(s.group) < d->groups.size()) {
            const SoundPackGroup& g = d->groups[static_cast<size_t>(s.group)];
            s.mode3d = g.mode3d;
            s.refDistance = g.refDistance;
            s.maxDistance = g.maxDistance;
            s.rolloff = g.rolloff;
            s.baseGain = g.baseGain;
            s.minGainMod = g.minGainMod;
            s.maxGainMod = g.maxGainMod;
            s.basePitch = g.basePitch;
            s.minPitchMod = g.minPitchMod;
            s.maxPitchMod = g.maxPitchMod;
            s.killOnResume = g.killOnResume;
            s.fadeOnPlay = g.fadeOnPlay;
            s.fadeOnStop = g.fadeOnStop;
            s.randomStartPosition = g.randomStartPosition;
            s.playbackDelay = g.playbackDelay;
            // A copy of its own, since Clear frees the bus of the group and that of the sound
            // separately.
            s.bus = CopyText(g.bus);
        }
        int value = 0;
        if (e->QueryIntAttribute("priority", &value) == TIXML_SUCCESS) {
            s.priority = value;
        }
        if (const char* loop = e->Attribute("loop")) {
            // Unlike ReadYesNo, this needs an explicit 'y' or 'Y'; other text means no loop.
            s.loop = loop[0] == 'y' || loop[0] == 'Y';
        }
        ReadKeyword(
            e, "format",
            {{"pcm", 1}, {"adpcm", 1}, {"ogg", 2}, {"mpc8", 3}, {"mpc", 3}, {"zwn", 4}, {"bcw", 5}},
            &s.decoderType);
        ReadKeyword(e, "loadingflags", {{"none", 0}, {"load to ram", 1}, {"load and decode", 2}},
                    &s.loadingFlags);
        if (const char* file = e->Attribute("filename")) {
            s.fileName = CopyText(file);
        } else if (s.label != nullptr && s.decoderType >= 1 && s.decoderType <= 5) {
            // Without a file name the label and the format make one: label "shot" with format
            // "ogg" gives "shot.ogg". With neither a file name nor a known format the name stays
            // null.
            const char* extension = kFormatExtensions[s.decoderType];
            const size_t length = std::strlen(s.label);
            s.fileName =
                static_cast<char*>(SonmoAlloc(length + 5, 0, __FILE__, "fileName", __LINE__));
            if (s.fileName != nullptr) {
                std::memcpy(s.fileName, s.label, length);
                std::memcpy(s.fileName + length, extension, 5);
            }
        }
        ReadText(e, "bus", &s.bus);
        if (const char* mode = e->Attribute("mode3d")) {
            // A first letter other than 'n', 'r' or 'y' keeps the mode taken from the group.
            s.mode3d = mode[0] == 'n' ? 0 : mode[0] == 'r' ? 2 : mode[0] == 'y' ? 1 : s.mode3d;
        }
        ReadReal(e, "refdistance", &s.refDistance);
        ReadReal(e, "maxdistance", &s.maxDistance);
        ReadReal(e, "rolloff", &s.rolloff);
        ReadDecibels(e, "basegain", &s.baseGain);
        ReadDecibels(e, "mingainmod", &s.minGainMod);
        ReadDecibels(e, "maxgainmod", &s.maxGainMod);
        ReadCents(e, "basepitch", &s.basePitch);
        ReadReal(e, "minpitchmod", &s.minPitchMod);
        ReadReal(e, "maxpitchmod", &s.maxPitchMod);
        // Worked out after both the group's and the sound's own limits are in, so an inherited
        // range counts too. 1 is the neutral gain factor.
        s.hasGainMod = s.minGainMod != 1.0f || s.maxGainMod != 1.0f;
        s.hasPitchMod = s.minPitchMod != 0.0f || s.maxPitchMod != 0.0f;
        ReadYesNo(e, "killonresume", &s.killOnResume);
        ReadReal(e, "fadeonplay", &s.fadeOnPlay);
        ReadReal(e, "fadeonstop", &s.fadeOnStop);
        ReadYesNo(e, "randomstartposition", &s.randomStartPosition);
        ReadReal(e, "playbackdelay", &s.playbackDelay);
        s.custom.Read(e->Attribute("customparam"));
    });
    // Must come after the last sound is hashed and before the events are read, because their lists
    // of names are looked up in this table.
    d->ResolveHashCollisions(LabelTable::kSounds);

    d->events.resize(static_cast<size_t>(eventCount));
    d->eventHashes.assign(static_cast<size_t>(eventCount), LabelHashEntry{});
    ForEachRecord(events, "event", eventCount, [&](const TiXmlElement* e, int32_t i) {
        SoundPackEvent& v = d->events[static_cast<size_t>(i)];
        if (const char* label = e->Attribute("label")) {
            v.label = CopyText(label);
            uint64_t hash = 0;
            if (v.label != nullptr && d->HashLabel(v.label, 0, &hash)) {
                d->eventHashes[static_cast<size_t>(i)] = LabelHashEntry{hash, i};
            }
        }
        ReadKeyword(e, "type", {{"random", 0}, {"playlist", 1}, {"pl_random", 2}}, &v.type);
        if (const char* value = e->Attribute("value")) {
            char* names = CopyText(value);
            for (char* at = names; at != nullptr && *at != '\0';) {
                // Splits at a space or a comma. In "a, b" the piece between the comma and the
                // space has length 0 and is skipped, which leaves "a" and "b".
                const size_t length = std::strcspn(at, " ,");
                // Noted before the terminator is written, since afterwards the end of a piece and
                // the end of the list look alike.
                const bool last = at[length] == '\0';
                at[length] = '\0';
                const int32_t sound = length > 0 ? d->FindLabelIndex(at, LabelTable::kSounds) : -1;
                // Names of no known sound are left out. A name listed twice is stored twice, which
                // doubles its share in a random event.
                if (sound >= 0) {
                    v.pool.push_back(sound);
                }
                at = last ? nullptr : at + length + 1;
            }
            SonmoFree(names);
        }
        if (const char* params = e->Attribute("params")) {
            char* end = nullptr;
            // Two numbers with spaces or semicolons between them: "2;50" excludes the last 2 picks
            // and plays with a probability of 50. If the first is missing, both keep their
            // defaults.
            const long k = std::strtol(params, &end, 10);
            if (end != params) {
                const char* rest = end;
                while (*rest == ' ' || *rest == ';') {
                    ++rest;
                }
                // Limited to the size of the pool, so this has to follow the reading of the names.
                // The clamp also brings a long into the range of int32_t.
                v.excludeCount = static_cast<int32_t>(
                    std::clamp<long>(k, -2147483647L, static_cast<long>(v.pool.size())));
                const long p = std::strtol(rest, &end, 10);
                if (end != rest) {
                    v.probability = static_cast<int32_t>(std::clamp<long>(p, -2147483647L, 100));
                }
            }
        }
        ReadReal(e, "cooldownvalue", &v.cooldownValue);
        ReadKeyword(e, "cooldowntype", {{"time", 0}, {"plays", 1}}, &v.cooldownType);
        v.custom.Read(e->Attribute("customparam"));
        const int32_t n = static_cast<int32_t>(v.pool.size());
        // A playlist starts at n, one past its end, which the first pick wraps to 0. A "pl_random"
        // list starts at a random place, and the test of n avoids a division by zero when the pool
        // is empty.
        v.playlistPosition = v.type == 2 ? (n > 0 ? Random() % n : 0) : n;
    });
    d->ResolveHashCollisions(LabelTable::kEvents);
    return true;
}

}  // namespace

// On success the pack is replaced as a whole; on failure it is left empty. Either way the former
// content is gone.
bool SonmoSoundPackXML::LoadXML(const char* path) {
    if (data_ == nullptr) {
        return false;
    }
    // Happens before the file is even opened, so pointers obtained from the earlier pack are
    // invalid even when this load fails.
    data_->Clear();
    FileSystemInterface* files = SonmoNewFileSystem();
    if (files == nullptr || path == nullptr) {
        return false;
    }
    FileInterface* file = files->OpenFile(path, 6);
    if (file == nullptr) {
        return false;
    }
    // Stays -1 when the end cannot be reached, which makes the test below fail without an
    // allocation.
    int32_t size = -1;
    if (file->Seek(0, 2) == 0) {
        size = file->Tell();
    }
    char* text = nullptr;
    bool read = false;
    if (size >= 0 && file->Seek(0, 0) == 0) {
        text = static_cast<char*>(
            SonmoAlloc(static_cast<uint64_t>(size) + 1, 0, __FILE__, "LoadXML", __LINE__));
        // The file is asked for as one item of its full size, so a short read does not return 1
        // and counts as a failure.
        read = text != nullptr && file->Read(text, size, 1) == 1;
    }
    // Closed before the result is looked at, so both outcomes pass through here.
    files->CloseFile(file);
    if (!read) {
        std::fprintf(stderr, "sound pack: cannot read %s\n", path);
        SonmoFree(text);
        return false;
    }
    // Parse expects terminated text; this is the extra byte that was allocated.
    text[size] = '\0';
    const bool loaded = LoadXML_Tiny(data_, path, text);
    SonmoFree(text);
    if (!loaded) {
        std::fprintf(stderr, "sound pack: %s is not a sound pack\n", path);
        // Drops whatever was read before the parser gave up, so that no partial pack can be
        // queried.
        data_->Clear();
    }
    return loaded;
}

// Call after LoadXML. Groups go in by ascending index, so a parent is known before the groups that
// refer to it. A failure stops the loop and leaves the earlier groups registered.
bool SonmoSoundPackXML::RegisterGroups() {
    if (data_ == nullptr) {
        return false;
    }
    SonmoEngine* engine = GetSonmoEngine();
    for (size_t i = 0; i < data_->groups.size(); ++i) {
        GroupParams params;
        if (!GetGroupParams(static_cast<int32_t>(i), &params)) {
            return false;
        }
        // The first group takes over the engine's group 0 and the others are appended. Parent
        // indices are those of the pack, so they fit only when the engine assigns the same
        // numbers.
        if (i == 0) {
            engine->SetGroup(0, params);
        } else if (engine->AddGroup(params) == -1) {
            return false;
        }
    }
    return true;
}

bool SonmoSoundPackXML::RegisterBanks() {
    if (data_ == nullptr) {
        return false;
    }
    SonmoEngine* engine = GetSonmoEngine();
    for (size_t i = 0; i < data_->banks.size(); ++i) {
        PriorityBankParams params;
        if (!GetBankParams(static_cast<int32_t>(i), &params)) {
            return false;
        }
        // The same scheme as for groups: bank 0 is replaced and the rest are added in order.
        if (i == 0) {
            engine->SetPriorityBank(0, params);
        } else if (engine->AddPriorityBank(params) == -1) {
            return false;
        }
    }
    return true;
}

bool SonmoSoundPackXML::GetGroupParams(int32_t group, GroupParams* params) const {
    if (data_ == nullptr || group < 0 || static_cast<size_t>(group) >= data_->groups.size()) {
        return false;
    }
    // The name is lent, not copied here; it belongs to the pack.
    const SoundPackGroup& g = data_->groups[static_cast<size_t>(group)];
    *params = GroupParams{g.name, g.parent, g.gain, 1.0f, g.enable};
    return true;
}

bool SonmoSoundPackXML::GetBankParams(int32_t bank, PriorityBankParams* params) const {
    if (data_ == nullptr || bank < 0 || static_cast<size_t>(bank) >= data_->banks.size()) {
        return false;
    }
    const SoundPackBank& b = data_->banks[static_cast<size_t>(bank)];
    *params = PriorityBankParams{};
    params->name = b.label;
    params->threshold = b.threshold;
    // Selects the slot that receives maxPlaybacks below, so the selector and that index have to
    // change together.
    params->limitSelector = 4;
    params->limits[0] = params->limits[1] = params->limits[2] = params->limits[3] = -1;
    params->limits[4] = b.maxPlaybacks;
    params->behaviour = b.behaviour;
    params->parentIndex = b.parent;
    params->priorityOverride = b.hasPriority;
    params->overridePriority = b.priority;
    return true;
}

int32_t SonmoSoundPackXML::GetGroupIndex(const char* name) {
    if (data_ == nullptr || name == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < data_->groups.size(); ++i) {
        // An exact comparison, unlike the references inside a pack, which ignore case.
        if (data_->groups[i].name != nullptr && std::strcmp(data_->groups[i].name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t SonmoSoundPackXML::FindSoundIndex(const char* label) {
    return data_ != nullptr ? data_->FindLabelIndex(label, LabelTable::kSounds) : -1;
}

int32_t SonmoSoundPackXML::FindEventIndex(const char* label) {
    return data_ != nullptr ? data_->FindLabelIndex(label, LabelTable::kEvents) : -1;
}

// A sound's label takes precedence over an event's. When an event answers, the call has side
// effects: it moves the event's cooldown and its list or random pool on.
bool SonmoSoundPackXML::GetEmitterInfoByLabel(const char* label, EmitterParams* info) {
    if (data_ == nullptr || info == nullptr) {
        return false;
    }
    const int32_t sound = FindSoundIndex(label);
    if (sound >= 0 && GetEmitterInfo(sound, info)) {
        return true;
    }
    const int32_t event = FindEventIndex(label);
    int32_t picked = -1;
    if (event < 0 || !PickEventSound(event, &picked)) {
        return false;
    }
    // An event that stays silent leaves -1 in picked, which GetEmitterInfo refuses. False
    // therefore means either an unknown label or an event that plays nothing this time.
    return GetEmitterInfo(picked, info);
}

bool SonmoSoundPackXML::GetEmitterInfo(int32_t sound, EmitterParams* info) {
    if (data_ == nullptr || info == nullptr || sound < 0 ||
        static_cast<size_t>(sound) >= data_->sounds.size()) {
        return false;
    }
    const SoundPackSound& s = data_->sounds[static_cast<size_t>(sound)];
    SonmoEngine* engine = GetSonmoEngine();
    info->gain = s.baseGain;
    info->randomGainMin = s.minGainMod;
    info->randomGainMax = s.maxGainMod;
    info->randomGain = s.hasGainMod ? 1 : 0;
    info->pitch = s.basePitch;
    info->randomPitchMin = s.minPitchMod;
    info->randomPitchMax = s.maxPitchMod;
    info->randomPitch = s.hasPitchMod;
    info->loop = s.loop;
    info->randomStart = s.randomStartPosition;
    info->playbackDelay = s.playbackDelay;
    // Null when the pack has no groups, since the default index 0 then names no record; the bank
    // below is treated alike.
    const SoundPackGroup* group = static_cast<size_t>(s.group) < data_->groups.size()
                                      ? &data_->groups[static_cast<size_t>(s.group)]
                                      : nullptr;
    const SoundPackBank* bank = static_cast<size_t>(s.bank) < data_->banks.size()
                                    ? &data_->banks[static_cast<size_t>(s.bank)]
                                    : nullptr;
    // Looked up by name in the engine, which may number its groups differently from the pack. The
    // names have to be registered before the ids can match.
    info->groupId = engine->GetGroupId(group != nullptr ? group->name : nullptr);
    info->bankIndex = engine->GetPriorityBankId(bank != nullptr ? bank->label : nullptr);
    info->priority = s.priority;
    // Mode 0 gives not 3D and relative, mode 1 gives 3D and not relative, mode 2 gives 3D and
    // relative.
    info->is3D = s.mode3d != 0;
    info->relative = s.mode3d != 1;
    info->maxDistance = s.maxDistance;
    info->referenceDistance = s.refDistance;
    info->rolloffFactor = s.rolloff;
    // Lent from the pack, like the custom parameters below; it must not be freed or used after the
    // next LoadXML.
    info->busName = s.bus;
    info->killOnResume = s.killOnResume;
    info->fadeInTime = s.fadeOnPlay;
    info->fadeOutTime = s.fadeOnStop;
    info->soundIndex = sound;
    info->driverCallback = nullptr;
    info->customParameterCount = s.custom.count;
    info->customParameters = s.custom.pointers;
    return true;
}

bool SonmoSoundPackXML::GetDataSourceInfo(int32_t sound, DataSourceParams* info) {
    if (data_ == nullptr || info == nullptr || sound < 0 ||
        static_cast<size_t>(sound) >= data_->sounds.size()) {
        return false;
    }
    const SoundPackSound& s = data_->sounds[static_cast<size_t>(sound)];
    // Stream 1 is the file stream: the name goes through the engine's file
    // system, whose disk step keeps to the sandbox.
    info->streamFactory = 1;
    // Also lent from the pack, and null for a sound with neither a file name nor a label and known
    // format to build one from.
    info->streamArgument = s.fileName;
    info->decoderFactory = s.decoderType;
    info->decoderArgument = nullptr;
    info->loadMode = static_cast<int16_t>(s.loadingFlags);
    info->userValue = sound;
    info->groupId = s.group;
    return true;
}

// True with -1 in sound means that the event exists but stays silent this time; false means a bad
// argument, an unknown event or an empty pool. The steps run in the order cooldown, chance,
// choice.
bool SonmoSoundPackXML::PickEventSound(int32_t event, int32_t* sound) {
    if (data_ == nullptr || sound == nullptr || event < 0 ||
        static_cast<size_t>(event) >= data_->events.size()) {
        return false;
    }
    SoundPackEvent& v = data_->events[static_cast<size_t>(event)];
    if (v.pool.empty()) {
        return false;
    }
    const int32_t n = static_cast<int32_t>(v.pool.size());
    // Counts plays: with a value of 3 the first call plays and stores 2, the next two store 1 and
    // 0 and stay silent, and the fourth plays again. So one call in three is heard. The max turns
    // the start value into 0, which lets the first call through.
    if (v.cooldownType == 1) {
        double c = std::max(v.cooldownState, 0.0) - 1.0;
        c = std::min(c, static_cast<double>(v.cooldownValue));
        if (c >= 0.0) {
            v.cooldownState = c;
            *sound = -1;
            return true;
        }
        v.cooldownState = c + v.cooldownValue;
    } else {
        const double now = GetTime();
        float elapsed = static_cast<float>(now - v.cooldownState);
        // The clock has gone back behind the stored time. The wait starts again from now, so the
        // event is not blocked until the old time is reached once more.
        if (elapsed < 0.0f) {
            v.cooldownState = now;
            elapsed = 0.0f;
        }
        if (elapsed < v.cooldownValue) {
            *sound = -1;
            return true;
        }
        v.cooldownState = now;
    }
    // Rolled after the cooldown has been renewed, so a failed roll still costs a full cooldown.
    // The remainder is at most 99, so a probability of 100 always passes.
    if (Random() % 100 >= v.probability) {
        *sound = -1;
        return true;
    }
    if (v.type == 1 || v.type == 2) {
        // Wraps at the end and also handles the start position n set while loading. A pool of 7
        // and 9 plays 7, 9, 7 and so on.
        if (v.playlistPosition >= n || v.playlistPosition < 0) {
            v.playlistPosition = 0;
        }
        *sound = v.pool[static_cast<size_t>(v.playlistPosition++)];
    } else if (v.type == 0) {
        // The picked sound leaves the pool and waits in recentPicks until enough others have
        // followed. With pool 4, 5, 6 and an exclude count of 1, picking 5 leaves 4 and 6; picking
        // 4 next lets 5 return, so the pool is 6 and 5.
        const int32_t r = Random() % n;
        *sound = v.pool[static_cast<size_t>(r)];
        v.recentPicks.push_back(*sound);
        // The last element fills the gap, which removes one entry without shifting the rest; the
        // order of the pool has no meaning for this type.
        v.pool[static_cast<size_t>(r)] = v.pool.back();
        v.pool.pop_back();
        // The oldest pick returns once more than excludeCount are waiting. The second test covers
        // a count as large as the whole pool: it puts one sound back, so the next call still has
        // something to pick.
        if (static_cast<int64_t>(v.recentPicks.size()) > v.excludeCount || v.pool.empty()) {
            v.pool.push_back(v.recentPicks.front());
            v.recentPicks.pop_front();
        }
    } else {
        *sound = -1;
    }
    return true;
}

// A pack whose data could not be allocated counts as empty; the other counts follow the same rule.
int32_t SonmoSoundPackXML::SoundCount() const {
    return data_ != nullptr ? static_cast<int32_t>(data_->sounds.size()) : 0;
}
int32_t SonmoSoundPackXML::GroupCount() const {
    return data_ != nullptr ? static_cast<int32_t>(data_->groups.size()) : 0;
}
int32_t SonmoSoundPackXML::BankCount() const {
    return data_ != nullptr ? static_cast<int32_t>(data_->banks.size()) : 0;
}
int32_t SonmoSoundPackXML::EventCount() const {
    return data_ != nullptr ? static_cast<int32_t>(data_->events.size()) : 0;
}

// The view borrows the pack's strings, each of which may be null. The caller must pass a valid
// view, as it is not checked.
bool SonmoSoundPackXML::GetSoundView(int32_t sound, SoundPackSoundView* view) const {
    if (data_ == nullptr || sound < 0 || static_cast<size_t>(sound) >= data_->sounds.size()) {
        return false;
    }
    const SoundPackSound& s = data_->sounds[static_cast<size_t>(sound)];
    *view = SoundPackSoundView{s.label,       s.fileName, s.bus,   s.priority, s.loadingFlags,
                               s.decoderType, s.bank,     s.group, s.mode3d,   s.loop};
    return true;
}

// Null when the pack does not give the attribute, as with the two texts below.
const char* SonmoSoundPackXML::NameOfGame() const {
    return data_ != nullptr ? data_->nameOfGame : nullptr;
}
const char* SonmoSoundPackXML::Console() const {
    return data_ != nullptr ? data_->console : nullptr;
}
const char* SonmoSoundPackXML::DescriptorVersion() const {
    return data_ != nullptr ? data_->descriptorVersion : nullptr;
}
// All three outputs are written in every case and must not be null; parts that the pack does not
// give read as 0.
void SonmoSoundPackXML::GetApiVersion(int32_t* major, int32_t* minor, int32_t* patch) const {
    *major = data_ != nullptr ? data_->apiMajor : 0;
    *minor = data_ != nullptr ? data_->apiMinor : 0;
    *patch = data_ != nullptr ? data_->apiPatch : 0;
}

// Gives the same value as HashLabel without a suffix, but needs no buffer and no loaded pack. The
// two must fold case alike. The label must not be null.
uint32_t SoundPackLabelHash(const char* label) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const char* c = label; *c != '\0'; ++c) {
        const Bytef folded = static_cast<Bytef>(FoldCase(*c));
        // crc32 continues from the value passed in, so feeding one byte at a time equals hashing
        // the folded label in one call.
        crc = crc32(crc, &folded, 1);
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace sonmo
