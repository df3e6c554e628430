/*
 * Reads an ABC block, full or compact, into the tables the script engine runs from: constant
 * pools, methods, class records and script initialisers. readAbcTag makes the file, which
 * registers itself with the context's class registry, and the stream overloads gather the tag's
 * bytes for readBlock. There a bounds-checked Reader walks the block in order, since each table is
 * checked against the sizes of those before it. Nothing reaches the packages until the whole block
 * has parsed: createClasses runs last, and a fault in readBlock clears the tables and unregisters
 * the file. Later lookups go from block index to registry name id.
 */
#include "ui/script/abc_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/class_registry.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Reading marks of a method.
constexpr uint8_t kMarkInitialiser = 1;
// Set on the methods of a class that is defined already. The compact form never builds such a
// method and skips its body; the full form builds it and releases it once the block has parsed.
constexpr uint8_t kMarkDropped = 2;

// Every table of a block is a fixed array with a 24-bit count.
constexpr uint32_t kMaxTable = 0xFFFFFF;

// For these kinds the upper half of the packed multiname word is a namespace index.
bool namesOneNamespace(uint8_t kind) {
    return kind == kQName || kind == kQNameA;
}
// For these kinds the upper half of the packed multiname word is a namespace set index, not a
// namespace index, so the two groups must not be mixed up.
bool namesNamespaceSet(uint8_t kind) {
    return kind == kMultiname || kind == kMultinameA || kind == kMultinameL || kind == kMultinameLA;
}

}  // namespace

// A cursor over the bytes of a block. Every read is checked against the end;
// the first fault is kept as the block's error text.
struct AbcFile::Reader {
    // Start of the whole block, also in a reader made for one length-prefixed method: position and
    // end are offsets from here, so error texts give offsets in the block.
    const uint8_t* data;
    int64_t position;
    int64_t end;
    // Empty as long as no fault was met; fail() tests the first character to decide whether to
    // write.
    char error[160] = {};

    int64_t remaining() const { return end - position; }

    // Returns false in every case, so that a check can end with "return fail(...)". Later faults
    // leave the text alone, which keeps the root cause for the log. The format attribute counts
    // the hidden this as argument 1, hence 2 and 3.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (error[0] == '\0') {
            va_list args;
            va_start(args, format);
            std::vsnprintf(error, sizeof(error), format, args);
            va_end(args);
        }
        return false;
    }
    bool u8(uint8_t& out) {
        if (position >= end) {
            return fail("data ends at byte %lld", static_cast<long long>(position));
        }
        out = data[position++];
        return true;
    }
    // Little-endian: the bytes 10 00 (hex) give 16.
    bool u16(uint16_t& out) {
        uint8_t lo, hi;
        if (!u8(lo) || !u8(hi)) {
            return false;
        }
        out = static_cast<uint16_t>(lo | (hi << 8));
        return true;
    }
    // The variable-length integer of the format: up to five bytes of seven
    // bits each, low group first, kept to 32 bits.
    bool u30(uint32_t& out) {
        uint32_t value = 0;
        // For example AC 02 (hex) gives 0x2C | (2 << 7) = 300. The loop ends after the fifth byte
        // even if its top bit is set, and of that byte only the low four bits fit, as it is
        // shifted by 28.
        for (int i = 0; i < 5; ++i) {
            uint8_t b;
            if (!u8(b)) {
                return false;
            }
            value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                break;
            }
        }
        out = value;
        return true;
    }
    // A u30 that must be below `limit` (a table's size).
    bool index(int32_t& out, int32_t limit, const char* what) {
        uint32_t v;
        if (!u30(v)) {
            return false;
        }
        // Compared unsigned, so a value above the int32 range cannot turn negative and slip under
        // the limit. A limit of 0 or less refuses every index, which is what an empty table needs.
        if (v >= static_cast<uint32_t>(limit < 0 ? 0 : limit)) {
            return fail("%s index %u past its table of %d", what, v, limit);
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    // A count of entries that take at least `minBytes` each.
    bool count(int32_t& out, int64_t minBytes, const char* what) {
        uint32_t v;
        if (!u30(v)) {
            return false;
        }
        // Checked before the caller allocates: a table can't be larger than the bytes left could
        // fill. With 100 bytes left and minBytes 4, a count of 25 passes and 26 is refused. The
        // product is taken in 64 bits, so it does not overflow.
        if (v > kMaxTable || static_cast<int64_t>(v) * minBytes > remaining()) {
            return fail("%s count %u beyond the %lld bytes left", what, v,
                        static_cast<long long>(remaining()));
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    // A pool count n: entries 1 .. n-1 follow.
    bool poolCount(int32_t& out, int64_t minBytes, const char* what) {
        // Passes 0 as the entry size because the count is one more than the entries that follow;
        // the size check is made below on the real number. Counts 0 and 1 both mean no entries,
        // and a count of 5 doubles needs 4 * 8 = 32 bytes.
        if (!count(out, 0, what)) {
            return false;
        }
        const int64_t entries = out > 0 ? out - 1 : 0;
        if (entries * minBytes > remaining()) {
            return fail("%s count %d beyond the %lld bytes left", what, out,
                        static_cast<long long>(remaining()));
        }
        return true;
    }
    bool d64(double& out) {
        if (remaining() < 8) {
            return fail("double cut at byte %lld", static_cast<long long>(position));
        }
        uint64_t bits = 0;
        // Builds the value from the last byte down, so the result does not depend on the byte
        // order of the machine: 00 00 00 00 00 00 F0 3F gives 0x3FF0000000000000, which is 1.0.
        // The memcpy then moves the bits without a numeric conversion.
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | data[position + i];
        }
        std::memcpy(&out, &bits, sizeof(out));
        position += 8;
        return true;
    }
    bool skip(int64_t n) {
        if (n < 0 || n > remaining()) {
            return fail("%lld bytes wanted, %lld left", static_cast<long long>(n),
                        static_cast<long long>(remaining()));
        }
        position += n;
        return true;
    }
};

// Without a context there is no registry, and readBlock refuses such a file. Otherwise the id that
// stands in for missing strings is interned here, before any pool is read, since readConstantPool
// puts it into entry 0.
AbcFile::AbcFile(PlayerContext* context, const SwfString& movieName)
    : context_(context),
      registry_(context ? ClassRegistry::of(context) : nullptr),
      movieName_(movieName),
      defaultNamespaceName_(&sharedEmptyString()) {
    if (ClassRegistry* registry = registry_.get()) {
        defaultNamespaceName_ = context->intern("");
        emptyId_ = registry->internName(SwfString(), true);
        registry->addFile(this);
    }
}

AbcFile::~AbcFile() {
    clear();
}

// Run by the destructor and for a refused block. It empties the tables but keeps the context, the
// registry and the movie name.
void AbcFile::clear() {
    // The methods are let go before the tables their fields index.
    methods_.allocate(0);
    instances_.allocate(0);
    classes_.allocate(0);
    scriptInits_.allocate(0);
    integers_.allocate(0);
    uintegers_.allocate(0);
    doubles_.allocate(0);
    stringIds_.allocate(0);
    namespaces_.allocate(0);
    namespaceSets_.allocate(0);
    multinames_.allocate(0);
    resolvedNamespaces_.allocate(0);
    nameRecords_.allocate(0);
    multinameIds_.allocate(0);
    methodMarks_.allocate(0);
    classDefined_.allocate(0);
    metadataCount_ = 0;
}

// Index 0 and an index outside the pool both give emptyId_, so callers need no range check of
// their own.
int32_t AbcFile::stringId(int32_t i) const {
    return i > 0 && i < stringIds_.size() ? stringIds_[i] : emptyId_;
}

const SwfString& AbcFile::stringAt(int32_t i) const {
    return registry() ? registry()->nameText(stringId(i)) : sharedEmptyString();
}

// A packed namespace holds its kind in the low 8 bits and its name's string index in the upper 24.
// Index 0 and out-of-range indices give kind 0.
uint8_t AbcFile::namespaceKind(int32_t i) const {
    return i > 0 && i < namespaces_.size() ? static_cast<uint8_t>(namespaces_[i] & 0xFF) : 0;
}

int32_t AbcFile::namespaceNameIndex(int32_t i) const {
    return i > 0 && i < namespaces_.size() ? static_cast<int32_t>(namespaces_[i] >> 8) : 0;
}

// Null for index 0 and for an index outside the table; callers test for it.
const SwfFixedArray<int32_t>* AbcFile::namespaceSet(int32_t i) const {
    return i > 0 && i < namespaceSets_.size() ? &namespaceSets_[i] : nullptr;
}

// A name with one namespace carries it in its word. A name with a set has an answer only after
// namespaceName() found the class and noted the namespace; until then, and for the remaining
// kinds, the result is 0, meaning none known.
int32_t AbcFile::multinameNamespace(int32_t i) const {
    const uint8_t kind = multinameKind(i);
    if (namesOneNamespace(kind)) {
        return static_cast<int32_t>(multinameWord(i) >> 32);
    }
    // The table of resolved namespaces is allocated on the first hit, so it may still be empty
    // here; the size test covers that.
    if ((kind == kMultiname || kind == kMultinameA) && i < resolvedNamespaces_.size()) {
        return resolvedNamespaces_[i];
    }
    return 0;
}

int32_t AbcFile::multinameNamespaceSet(int32_t i) const {
    return namesNamespaceSet(multinameKind(i)) ? static_cast<int32_t>(multinameWord(i) >> 32) : 0;
}

const SwfString& AbcFile::multinameText(int32_t i) const {
    return registry() ? registry()->nameText(multinameId(i)) : sharedEmptyString();
}

// Decides by the namespace's kind, so it is false for a multiname with a set, even when that set
// contains a private namespace.
bool AbcFile::isPrivateName(int32_t i) const {
    return namesOneNamespace(multinameKind(i)) &&
           namespaceKind(multinameNamespace(i)) == kNamespacePrivate;
}

// Gives the namespace name to look a class up with. One namespace answers directly; for a set,
// each member is tried in order and the first whose package holds a class of this name wins, so
// the order in the set matters. When nothing fits the default name is returned, never null.
const SwfString& AbcFile::namespaceName(int32_t m) {
    const uint8_t kind = multinameKind(m);
    if (namesOneNamespace(kind)) {
        return stringAt(namespaceNameIndex(multinameNamespace(m)));
    }
    if (kind != kMultiname && kind != kMultinameA) {
        return *defaultNamespaceName_;
    }
    if (const int32_t found = multinameNamespace(m)) {
        return stringAt(namespaceNameIndex(found));
    }
    const SwfFixedArray<int32_t>* set = namespaceSet(multinameNamespaceSet(m));
    if (set == nullptr || registry() == nullptr) {
        return *defaultNamespaceName_;
    }
    const SwfString& className = multinameText(m);
    for (int32_t k = 0; k < set->size(); ++k) {
        const int32_t ns = (*set)[k];
        // Asks with create off: a mere lookup must not leave empty packages behind in the
        // registry.
        ASPackage* package = registry()->findPackage(stringAt(namespaceNameIndex(ns)), false);
        if (package && package->findClass(className)) {
            if (resolvedNamespaces_.size() != multinames_.size()) {
                resolvedNamespaces_.allocate(multinames_.size());
            }
            // Only a hit is noted. A miss is searched for again on the next call, because the
            // class may have been added since, for instance by createClasses() working through
            // this same block.
            resolvedNamespaces_[m] = ns;
            return stringAt(namespaceNameIndex(ns));
        }
    }
    return *defaultNamespaceName_;
}

// Makes the record table on first use, one record per multiname. The pointer stays valid until the
// table is allocated anew or clear() runs, so it should not be held across those.
AbcFile::NameRecord* AbcFile::makeNameRecord(int32_t m) {
    if (m < 0 || m >= multinames_.size()) {
        return nullptr;
    }
    if (nameRecords_.size() != multinames_.size()) {
        nameRecords_.allocate(multinames_.size());
        // Checked again because the allocation may not have produced the wanted size; indexing
        // below would then leave the table.
        if (nameRecords_.size() != multinames_.size()) {
            return nullptr;
        }
    }
    return &nameRecords_[m];
}

// Lets go of this file's own reference only; the entry stays in the table as null, so the indices
// of the other methods do not shift.
void AbcFile::releaseMethod(int32_t i) {
    if (i >= 0 && i < methods_.size()) {
        methods_[i].reset();
    }
}

// The last script of a block is its entry point in the ABC format. The result is null when the
// block has no scripts, and the method itself may be gone as well: readBlock drops very short
// initialisers and releaseScriptInits() drops them all.
as_3_function* AbcFile::entryMethod() const {
    return scriptInits_.size() > 0 ? method(scriptInits_[scriptInits_.size() - 1]) : nullptr;
}

// The indices in scriptInits_ remain; just the methods they point at are released.
void AbcFile::releaseScriptInits() {
    for (int32_t i = 0; i < scriptInits_.size(); ++i) {
        releaseMethod(scriptInits_[i]);
    }
}

// Looks up without running static initialisation, which matters because the reading code calls
// this while the block is only half built.
ASClass* AbcFile::findClass(const SwfString& packageName, const SwfString& className) {
    return registry() ? registry()->findClass(packageName, className, false) : nullptr;
}

// Checks a constant's index against the pool its kind selects. The seven namespace kinds share one
// pool. Since every pool has at least entry 0, index 0 passes for any kind; with an int pool of
// size 3, indices 0 to 2 pass and 3 is refused.
bool AbcFile::checkConstant(Reader& r, uint8_t kind, int32_t index, const char* what) {
    int32_t limit = -1;
    const char* pool = "";
    switch (kind) {
        case kConstantString:
            limit = stringIds_.size();
            pool = "string";
            break;
        case kConstantInt:
            limit = integers_.size();
            pool = "int";
            break;
        case kConstantUInt:
            limit = uintegers_.size();
            pool = "uint";
            break;
        case kConstantDouble:
            limit = doubles_.size();
            pool = "double";
            break;
        case kNamespacePrivate:
        case kNamespace:
        case kNamespacePackage:
        case kNamespacePackageInternal:
        case kNamespaceProtected:
        case kNamespaceExplicit:
        case kNamespaceStaticProtected:
            limit = namespaces_.size();
            pool = "namespace";
            break;
        default:
            return true;  // the kind names no pool (true, false, null, ...)
    }
    if (index >= limit) {
        return r.fail("%s value %d past the %s pool of %d", what, index, pool, limit);
    }
    return true;
}

// Every pool keeps its implicit entry 0, even when its count is 0, so
// that index 0 ("none", "any") is always inside its table.
bool AbcFile::readConstantPool(Reader& r) {
    int32_t n = 0;
    if (!r.poolCount(n, 1, "int")) {
        return false;
    }
    integers_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        // Read as an unsigned encoded integer, kept as its 32 bits.
        uint32_t v;
        if (!r.u30(v)) {
            return false;
        }
        integers_[i] = static_cast<int32_t>(v);
    }
    if (!r.poolCount(n, 1, "uint")) {
        return false;
    }
    uintegers_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        if (!r.u30(uintegers_[i])) {
            return false;
        }
    }
    if (!r.poolCount(n, 8, "double")) {
        return false;
    }
    doubles_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        if (!r.d64(doubles_[i])) {
            return false;
        }
    }
    if (!r.poolCount(n, 1, "string")) {
        return false;
    }
    stringIds_.allocate(n > 0 ? n : 1);
    stringIds_[0] = emptyId_;
    for (int32_t i = 1; i < n; ++i) {
        uint32_t length;
        if (!r.u30(length)) {
            return false;
        }
        // Tested before the text is built, which would otherwise read past the end of the block.
        if (length > r.remaining()) {
            return r.fail("string %d of %u bytes beyond the %lld left", i, length,
                          static_cast<long long>(r.remaining()));
        }
        const SwfString text(reinterpret_cast<const char*>(r.data + r.position),
                             static_cast<int32_t>(length));
        r.position += length;
        // Interned with sharing, so equal strings have the same id across every block of the
        // context, and comparing ids compares texts.
        stringIds_[i] = registry()->internName(text, true);
    }
    // Table sizes, entry 0 included, serve as the limits from here on; a name index of 0 is
    // therefore accepted.
    const int32_t strings = stringIds_.size();
    if (!r.poolCount(n, 2, "namespace")) {
        return false;
    }
    namespaces_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        uint8_t kind;
        int32_t name;
        if (!r.u8(kind) || !r.index(name, strings, "namespace name")) {
            return false;
        }
        // The name index fits the upper 24 bits because a pool count cannot exceed 0xFFFFFF. Kind
        // 0x16 with name 5 is stored as 0x516.
        namespaces_[i] = kind | (static_cast<uint32_t>(name) << 8);
    }
    const int32_t namespaceCount = namespaces_.size();
    if (!r.poolCount(n, 1, "namespace set")) {
        return false;
    }
    namespaceSets_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        int32_t members;
        if (!r.count(members, 1, "namespace set member")) {
            return false;
        }
        SwfFixedArray<int32_t>& set = namespaceSets_[i];
        set.allocate(members);
        for (int32_t k = 0; k < members; ++k) {
            if (!r.index(set[k], namespaceCount, "namespace set member")) {
                return false;
            }
        }
    }
    const int32_t setCount = namespaceSets_.size();
    if (!r.poolCount(n, 1, "multiname")) {
        return false;
    }
    multinames_.allocate(n > 0 ? n : 1);
    for (int32_t i = 1; i < n; ++i) {
        uint8_t kind;
        if (!r.u8(kind)) {
            return false;
        }
        // Kinds that lack a name or a namespace leave these at 0, the implicit entry of the table
        // concerned. The kinds ending in L take the name at run time, the RTQName kinds the
        // namespace.
        int32_t name = 0;
        int32_t ns = 0;
        bool ok = true;
        switch (kind) {
            case kQName:
            case kQNameA:
                ok = r.index(ns, namespaceCount, "multiname namespace") &&
                     r.index(name, strings, "multiname name");
                break;
            case kRTQName:
            case kRTQNameA:
                ok = r.index(name, strings, "multiname name");
                break;
            case kRTQNameL:
            case kRTQNameLA:
                break;
            case kMultiname:
            case kMultinameA:
                ok = r.index(name, strings, "multiname name") &&
                     r.index(ns, setCount, "multiname namespace set");
                break;
            case kMultinameL:
            case kMultinameLA:
                ok = r.index(ns, setCount, "multiname namespace set");
                break;
            case kTypeName: {
                // The generic type and its parameters are not used.
                int32_t base, parameters, parameter;
                // Checked against n, the size of the table being filled, so a type may refer to an
                // entry that comes later. The indices still have to be read to keep the cursor in
                // step.
                ok = r.index(base, n, "type name") && r.count(parameters, 1, "type parameter");
                for (int32_t k = 0; ok && k < parameters; ++k) {
                    ok = r.index(parameter, n, "type parameter");
                }
                break;
            }
            default:
                break;  // an unknown kind has no operands
        }
        if (!ok) {
            return false;
        }
        // Layout: kind in bits 0-7, name index in bits 8-31, namespace or set index in bits 32-63.
        // Kind 7 with name 5 and namespace 3 becomes 0x0000000300000507. The kind decides how the
        // upper half is to be read.
        multinames_[i] = kind | (static_cast<uint64_t>(name) << 8) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(ns)) << 32);
    }
    return true;
}

// Every multiname gets the id of its name. A name in a private namespace
// gets an id of its own, shared only by the same name in that same
// namespace; a multiname whose set starts with that namespace finds it too.
bool AbcFile::assignNameIds() {
    const int32_t n = multinames_.size();
    multinameIds_.allocate(n);
    // Keyed by namespace index and string index together: name 5 in namespace 3 is
    // 0x0000000300000005. It lives only for this call, so private ids are never shared between
    // blocks.
    SwfHash<uint64_t, int32_t> privateIds;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t kind = multinameKind(i);
        const int32_t name = multinameNameIndex(i);
        int32_t id = stringId(name);
        if (i > 0 && namesOneNamespace(kind)) {
            const int32_t ns = multinameNamespace(i);
            if (namespaceKind(ns) == kNamespacePrivate) {
                const uint64_t key =
                    (static_cast<uint64_t>(ns) << 32) | static_cast<uint32_t>(name);
                if (const int32_t* found = privateIds.find(key)) {
                    id = *found;
                } else {
                    // Interned without sharing: two classes may each have a private name with the
                    // same text, and a distinct id keeps a lookup that compares ids from taking
                    // one for the other.
                    id = registry()->internName(stringAt(name), false);
                    privateIds.insert(key, id);
                }
            }
        } else if (i > 0 && namesNamespaceSet(kind)) {
            const SwfFixedArray<int32_t>* set = namespaceSet(multinameNamespaceSet(i));
            if (set && set->size() > 0) {
                // Only the set's first namespace is tried. It needs no test of its kind, because
                // the map holds keys of private namespaces alone; without a match the shared id
                // stays.
                const uint64_t key =
                    (static_cast<uint64_t>((*set)[0]) << 32) | static_cast<uint32_t>(name);
                if (const int32_t* found = privateIds.find(key)) {
                    id = *found;
                }
            }
        }
        multinameIds_[i] = id;
    }
    return true;
}

// Reads a list of traits into the holder, or with keep off only checks it and moves the cursor
// past it, as is done for scripts and method bodies. The methods, instances and metadata count
// must be set up beforehand, because they are the limits used here.
bool AbcFile::readTraits(Reader& r, TraitsHolder& holder, bool keep) {
    int32_t count;
    if (!r.count(count, 2, "trait")) {
        return false;
    }
    if (keep) {
        holder.traits.allocate(count);
    }
    const int32_t multinames = multinames_.size();
    for (int32_t i = 0; i < count; ++i) {
        TraitRecord t;
        int32_t name;
        uint8_t kindByte;
        if (!r.index(name, multinames, "trait name") || !r.u8(kindByte)) {
            return false;
        }
        t.name = static_cast<uint32_t>(name);
        // One byte holds both: the low four bits are the kind, the high four the attributes. 0x41
        // is kind 1 with attribute 4, which announces a metadata list after the trait.
        t.kind = kindByte & 0x0F;
        t.attributes = kindByte >> 4;
        uint32_t id = 0;
        switch (t.kind) {
            case kTraitSlot:
            case kTraitConst: {
                uint32_t valueIndex;
                if (!r.u30(id) || !r.index(t.index, multinames, "slot type") ||
                    !r.u30(valueIndex)) {
                    return false;
                }
                // Refused before the cast, so that the signed index handed to checkConstant()
                // cannot be negative.
                if (valueIndex > kMaxTable) {
                    return r.fail("slot value index %u past every pool", valueIndex);
                }
                t.valueIndex = static_cast<int32_t>(valueIndex);
                // A value index of 0 means no initial value, and then no kind byte follows;
                // reading one would put the cursor one byte off.
                if (valueIndex != 0) {
                    if (!r.u8(t.valueKind) ||
                        !checkConstant(r, t.valueKind, t.valueIndex, "slot")) {
                        return false;
                    }
                }
                break;
            }
            case kTraitMethod:
            case kTraitGetter:
            case kTraitSetter:
            case kTraitFunction:
                // In the compact form the method table has its size by now but no methods in it;
                // only the size is needed for this check.
                if (!r.u30(id) || !r.index(t.index, methods_.size(), "trait method")) {
                    return false;
                }
                break;
            case kTraitClass:
                if (!r.u30(id) || !r.index(t.index, instances_.size(), "trait class")) {
                    return false;
                }
                break;
            default:
                break;  // later kinds carry nothing more
        }
        // Slot ids number the slots of a 16-bit slot table.
        const bool slotId = t.kind == kTraitSlot || t.kind == kTraitConst ||
                            t.kind == kTraitClass || t.kind == kTraitFunction;
        if (slotId && id > 0xFFFE) {
            return r.fail("slot id %u beyond the slot table", id);
        }
        t.id = static_cast<int32_t>(id);
        if (t.attributes & 0x4) {
            int32_t metadata, entry;
            if (!r.count(metadata, 1, "trait metadata")) {
                return false;
            }
            for (int32_t k = 0; k < metadata; ++k) {
                if (!r.index(entry, metadataCount_, "trait metadata")) {
                    return false;
                }
            }
        }
        if (keep) {
            holder.traits[i] = t;
        }
    }
    return true;
}

// Fills the instance half of each class record. The tables get their full size first, so a class
// trait may name a class that comes later in the block.
bool AbcFile::readInstances(Reader& r) {
    int32_t count;
    if (!r.count(count, 5, "class")) {
        return false;
    }
    instances_.allocate(count);
    classes_.allocate(count);
    classDefined_.allocate(count);
    const int32_t multinames = multinames_.size();
    for (int32_t i = 0; i < count; ++i) {
        TraitsHolder& h = instances_[i];
        h.file = this;
        h.kind = TraitsHolder::kInstance;
        h.index = i;
        int32_t interfaces;
        if (!r.index(h.name, multinames, "class name") ||
            !r.index(h.superName, multinames, "super class name") || !r.u8(h.flags)) {
            return false;
        }
        // The protected namespace is present in the data only when this flag bit is set.
        if ((h.flags & 0x08) &&
            !r.index(h.protectedNamespace, namespaces_.size(), "protected namespace")) {
            return false;
        }
        if (!r.count(interfaces, 1, "interface")) {
            return false;
        }
        h.interfaces.allocate(interfaces);
        for (int32_t k = 0; k < interfaces; ++k) {
            if (!r.index(h.interfaces[k], multinames, "interface")) {
                return false;
            }
        }
        if (!r.index(h.iinit, methods_.size(), "instance initialiser") || !readTraits(r, h, true)) {
            return false;
        }
    }
    return true;
}

// Parameter types are checked but not kept; only their number is stored. The flag bits say which
// optional parts follow: 0x08 the default values, 0x80 the parameter names.
bool AbcFile::readMethodInfo(Reader& r, as_3_function& f) {
    const int32_t multinames = multinames_.size();
    int32_t parameters, returnType, type, name;
    if (!r.count(parameters, 1, "parameter") || !r.index(returnType, multinames, "return type")) {
        return false;
    }
    // The method keeps the number in 16 bits; a larger one would be cut silently.
    if (parameters > 0xFFFF) {
        return r.fail("%d parameters", parameters);
    }
    f.parameterCount = static_cast<uint16_t>(parameters);
    f.returnType = static_cast<uint32_t>(returnType);
    for (int32_t k = 0; k < parameters; ++k) {
        if (!r.index(type, multinames, "parameter type")) {
            return false;
        }
    }
    uint8_t flags;
    if (!r.index(name, stringIds_.size(), "method name") || !r.u8(flags)) {
        return false;
    }
    f.name = static_cast<uint32_t>(name);
    f.flags = flags;
    if (flags & 0x08) {
        int32_t options;
        if (!r.count(options, 2, "optional value")) {
            return false;
        }
        // A default value belongs to a parameter, so there cannot be more of them than parameters:
        // two defaults for one parameter refuse the block.
        if (options > parameters) {
            return r.fail("%d optional values for %d parameters", options, parameters);
        }
        f.optionalValues.allocate(options);
        for (int32_t k = 0; k < options; ++k) {
            uint32_t valueIndex;
            OptionalValue& o = f.optionalValues[k];
            if (!r.u30(valueIndex) || !r.u8(o.kind)) {
                return false;
            }
            if (valueIndex > kMaxTable) {
                return r.fail("optional value index %u past every pool", valueIndex);
            }
            o.valueIndex = static_cast<int32_t>(valueIndex);
            if (!checkConstant(r, o.kind, o.valueIndex, "optional")) {
                return false;
            }
        }
    }
    if (flags & 0x80) {
        f.parameterNames.allocate(parameters);
        for (int32_t k = 0; k < parameters; ++k) {
            if (!r.index(f.parameterNames[k], stringIds_.size(), "parameter name")) {
                return false;
            }
        }
    }
    return true;
}

bool AbcFile::readMethodBody(Reader& r, as_3_function& f) {
    uint32_t maxStack, locals, initScope, maxScope;
    int32_t codeLength;
    if (!r.u30(maxStack) || !r.u30(locals) || !r.u30(initScope) || !r.u30(maxScope)) {
        return false;
    }
    // The three limits are stored in 16 bits below. The initial scope depth is read to stay in
    // step and otherwise ignored.
    if (maxStack > 0xFFFF || locals > 0xFFFF || maxScope > 0xFFFF) {
        return r.fail("method %u asks for %u stack, %u registers, %u scopes",
                      static_cast<uint32_t>(f.methodIndex), maxStack, locals, maxScope);
    }
    // Register 0 is this and the parameters follow: the registers must hold them.
    if (locals < f.parameterCount) {
        return r.fail("method %u has %u registers for %d parameters",
                      static_cast<uint32_t>(f.methodIndex), locals, f.parameterCount);
    }
    f.maxStack = static_cast<uint16_t>(maxStack);
    f.localCount = static_cast<uint16_t>(locals);
    f.maxScopeDepth = static_cast<uint16_t>(maxScope);
    if (!r.count(codeLength, 1, "code byte")) {
        return false;
    }
    // count() has checked that codeLength bytes are left, so the code range lies inside the block,
    // or inside the method's own length in the compact form.
    f.setCode(r.data + r.position, codeLength);
    r.position += codeLength;
    int32_t exceptions;
    if (!r.count(exceptions, 5, "exception")) {
        return false;
    }
    f.exceptions.allocate(exceptions);
    const int32_t multinames = multinames_.size();
    for (int32_t k = 0; k < exceptions; ++k) {
        ExceptionInfo& e = f.exceptions[k];
        // A range may end at the end of the code; a handler starts inside it.
        if (!r.index(e.from, codeLength + 1, "exception start") ||
            !r.index(e.to, codeLength + 1, "exception end") ||
            !r.index(e.target, codeLength, "exception target") ||
            !r.index(e.exceptionType, multinames, "exception type") ||
            !r.index(e.variableName, multinames, "exception variable")) {
            return false;
        }
    }
    // The body's traits are checked and dropped; the holder is there only because readTraits()
    // takes one.
    TraitsHolder scratch;
    return readTraits(r, scratch, false);
}

// Runs after the instance records and before the class records. In the compact form the marks it
// sets must be in place before the method infos, since a dropped method is never built. It reads
// the packages but adds no class to them.
bool AbcFile::planClasses(Reader& r) {
    // A class counts as defined already when its package holds it, or when
    // an earlier record of this block names it: the first definition stays.
    // Every class stores its whole chain of super classes, so chains are
    // kept to a depth that bounds that storage.
    ClassRegistry* registry = this->registry();
    SwfHash<uint64_t, int32_t> depths;  // classes of this block: their depth
    // Two names are the same class when both texts are equal. The name is interned again with
    // sharing because a private name has an id of its own, which would make equal texts look
    // different.
    auto keyOf = [&](int32_t multiname) {
        const uint32_t package =
            static_cast<uint32_t>(registry->internName(namespaceName(multiname), true));
        return (static_cast<uint64_t>(package) << 32) |
               static_cast<uint32_t>(registry->internName(multinameText(multiname), true));
    };
    for (int32_t i = 0; i < instances_.size(); ++i) {
        TraitsHolder& h = instances_[i];
        const uint64_t key = keyOf(h.name);
        bool defined = depths.find(key) != nullptr ||
                       findClass(namespaceName(h.name), multinameText(h.name)) != nullptr;
        classDefined_[i] = defined ? 1 : 0;
        if (!defined) {
            // A class without a super class, or whose super class is not found, has depth 0;
            // otherwise it is one deeper than its base. With A, B extends A and C extends B the
            // depths are 0, 1 and 2.
            int32_t depth = 0;
            if (h.superName != 0) {
                // This block is asked before the packages, as its new classes are not in any
                // package until createClasses() runs.
                if (const int32_t* inBlock = depths.find(keyOf(h.superName))) {
                    depth = *inBlock + 1;
                } else if (ASClass* base =
                               findClass(namespaceName(h.superName), multinameText(h.superName))) {
                    depth = base->depth + 1;
                }
            }
            if (depth > ASClass::kMaxDepth) {
                return r.fail("class %d is more than %d classes deep", i, ASClass::kMaxDepth);
            }
            depths.insert(key, depth);
            continue;
        }
        for (int32_t k = 0; k < h.traits.size(); ++k) {
            const TraitRecord& t = h.traits[k];
            if (t.kind == kTraitMethod || t.kind == kTraitGetter || t.kind == kTraitSetter) {
                // Instance traits that name a method, getter or setter are marked here, because
                // readBlock empties the trait list of such a class afterwards.
                methodMarks_[t.index] |= kMarkDropped;
            }
        }
    }
    return true;
}

// Works in block order and adds each class to its package at once, so that a later class finds an
// earlier one of the same block as its super class or interface. It is called only for an accepted
// block, since nothing here takes a class out again.
void AbcFile::createClasses() {
    PlayerContext* context = context_.get();
    for (int32_t i = 0; i < instances_.size(); ++i) {
        if (classDefined_[i]) {
            continue;
        }
        TraitsHolder& h = instances_[i];
        ASPackage* package = registry()->findPackage(namespaceName(h.name), true);
        ASClass* superClass = nullptr;
        if (h.superName != 0) {
            superClass = findClass(namespaceName(h.superName), multinameText(h.superName));
        }
        // The native constructor is taken over from the super class, so a script class built on a
        // native one keeps its native side. A super class that is not found leaves both null.
        RefPtr<ASClass> cls(new ASClass(context, superClass, multinameText(h.name),
                                        superClass ? superClass->nativeConstructor : nullptr,
                                        ASValue(), &h));
        cls->file = this;
        for (int32_t k = 0; k < h.interfaces.size(); ++k) {
            const int32_t m = h.interfaces[k];
            // An interface that is not found at this point is left out of the list without an
            // error.
            if (ASClass* face = findClass(namespaceName(m), multinameText(m))) {
                cls->interfaces.push_back(face);
            }
        }
        package->addClass(cls.get());
    }
}

// Reads one block in either form. Each step hangs on ok, so after the first fault the rest is
// passed over and control reaches the single refusal below. The compact form differs in where its
// methods stand: their infos follow the scripts, and infos and bodies carry a length.
bool AbcFile::readBlock(const uint8_t* bytes, int64_t size, bool compact) {
    // Holds the file through the call: removeFile() on refusal may drop the last other reference,
    // and members are still in use here.
    RefPtr<AbcFile> keep(this);
    Reader r{bytes, 0, size < 0 ? 0 : size};
    const char* form = compact ? "compact ABC" : "DoABC";
    bool ok = registry() != nullptr && context_.get() != nullptr && multinames_.size() == 0 &&
              methods_.size() == 0;
    if (!ok) {
        r.fail("no class registry, or the block was read already");
    }
    // The version is read to move past it; no value of it is refused.
    uint16_t minor, major;
    ok = ok && r.u16(minor) && r.u16(major) && readConstantPool(r) && assignNameIds();

    // Methods: in the compact form only their count comes here.
    int32_t methodCount = 0;
    ok = ok && r.count(methodCount, compact ? 1 : 4, "method");
    if (ok) {
        // Both tables get their full size even in the compact form, where the methods come later:
        // the trait checks use the size, and planClasses() writes the marks.
        methods_.allocate(methodCount);
        methodMarks_.allocate(methodCount);
    }
    for (int32_t i = 0; ok && !compact && i < methodCount; ++i) {
        methods_[i] = new as_3_function(this, i, context_.get());
        ok = readMethodInfo(r, *methods_[i].get());
    }

    // Metadata entries are read and dropped.
    int32_t metadata = 0;
    ok = ok && r.count(metadata, 2, "metadata");
    for (int32_t i = 0; ok && i < metadata; ++i) {
        int32_t name, items, key;
        ok =
            r.index(name, stringIds_.size(), "metadata name") && r.count(items, 2, "metadata item");
        // An item is a key and a value, two string indices, hence twice the item count.
        for (int32_t k = 0; ok && k < items * 2; ++k) {
            ok = r.index(key, stringIds_.size(), "metadata item");
        }
    }
    if (ok) {
        // Set before the classes are read, because trait metadata indices are checked against it.
        metadataCount_ = metadata;
    }

    ok = ok && readInstances(r) && planClasses(r);
    for (int32_t i = 0; ok && i < classes_.size(); ++i) {
        TraitsHolder& c = classes_[i];
        c.file = this;
        c.kind = TraitsHolder::kClass;
        // In a class record the index is that of its static initialiser method, whereas in an
        // instance record it is the position of the class.
        ok = r.index(c.index, methodCount, "class initialiser") && readTraits(r, c, true);
        if (ok) {
            methodMarks_[c.index] |= kMarkInitialiser;
        }
    }
    int32_t scripts = 0;
    ok = ok && r.count(scripts, 2, "script");
    if (ok) {
        scriptInits_.allocate(scripts);
    }
    for (int32_t i = 0; ok && i < scripts; ++i) {
        TraitsHolder scratch;
        ok = r.index(scriptInits_[i], methodCount, "script init") && readTraits(r, scratch, false);
        if (ok) {
            methodMarks_[scriptInits_[i]] |= kMarkInitialiser;
        }
    }
    // Classes defined already lose their initialisers and traits.
    for (int32_t i = 0; ok && i < instances_.size(); ++i) {
        // Done only after all class records are read, as the static initialiser's index comes from
        // them, and before the compact methods, which consult the marks.
        if (classDefined_[i]) {
            methodMarks_[classes_[i].index] |= kMarkDropped;
            methodMarks_[instances_[i].iinit] |= kMarkDropped;
            instances_[i].traits.allocate(0);
            classes_[i].traits.allocate(0);
        }
    }

    // The compact form's methods, each prefixed by its length: a dropped
    // one is skipped unread.
    for (int32_t i = 0; ok && compact && i < methodCount; ++i) {
        int32_t length;
        ok = r.count(length, 1, "method info byte");
        if (!ok || (methodMarks_[i] & kMarkDropped)) {
            ok = ok && r.skip(length);
            continue;
        }
        methods_[i] = new as_3_function(this, i, context_.get());
        // Limited to the method's own bytes, so a wrong info cannot read into the next method. It
        // shares the block's start, which keeps offsets in errors meaningful.
        Reader sub{r.data, r.position, r.position + length};
        ok = readMethodInfo(sub, *methods_[i].get());
        // The info has to fill its stated length exactly: one of 9 bytes that is used up after 7
        // refuses the block.
        if (ok && sub.position != sub.end) {
            sub.fail("method %d info is %lld bytes, not %d", i,
                     static_cast<long long>(sub.position - r.position), length);
            ok = false;
        }
        if (!ok) {
            // The fault was noted in the inner reader, while the log below prints the outer one's
            // text.
            std::memcpy(r.error, sub.error, sizeof(r.error));
        }
        // Moves by the stated length, since the inner reader advanced only its own position.
        r.position += length;
    }

    int32_t bodies = 0;
    ok = ok && r.count(bodies, compact ? 3 : 6, "method body");
    for (int32_t i = 0; ok && i < bodies; ++i) {
        int32_t index;
        ok = r.index(index, methodCount, "method body's method");
        int32_t length = -1;
        ok = ok && (!compact || r.count(length, 1, "method body byte"));
        if (!ok) {
            break;
        }
        as_3_function* f = methods_[index].get();
        // At this point an empty entry in the compact form is a dropped method, so its body is
        // passed over by length. In the full form every method exists until the block is accepted.
        if (compact && f == nullptr) {
            ok = r.skip(length);
            continue;
        }
        if (f == nullptr || f->hasBody()) {
            ok = r.fail("method %d has a second body", index);
            break;
        }
        if (compact) {
            Reader sub{r.data, r.position, r.position + length};
            ok = readMethodBody(sub, *f);
            if (ok && sub.position != sub.end) {
                sub.fail("method %d body is %lld bytes, not %d", index,
                         static_cast<long long>(sub.position - r.position), length);
                ok = false;
            }
            if (!ok) {
                std::memcpy(r.error, sub.error, sizeof(r.error));
            }
            r.position += length;
        } else {
            ok = readMethodBody(r, *f);
        }
    }

    if (!ok) {
        logError("error: %s block of '%s' refused: %s\n", form, movieName_.c_str(),
                 r.error[0] ? r.error : "malformed");
        clear();
        if (ClassRegistry* registry = this->registry()) {
            registry->removeFile(this);
        }
        return false;
    }

    // Methods of classes defined already go; so do script initialisers
    // too short to do anything (returnvoid alone).
    for (int32_t i = 0; i < methodCount; ++i) {
        if (methodMarks_[i] & kMarkDropped) {
            methods_[i].reset();
        }
    }
    for (int32_t i = 0; i < scripts; ++i) {
        as_3_function* init = method(scriptInits_[i]);
        // For example getlocal_0, pushscope and returnvoid are one byte each, 3 in all, so such an
        // initialiser goes. entryMethod() callers must therefore expect null.
        if (init && init->codeLength() < 4) {
            methods_[scriptInits_[i]].reset();
        }
    }
    createClasses();
    // Marks and definition flags serve the reading only.
    methodMarks_.allocate(0);
    classDefined_.allocate(0);
    return true;
}

bool AbcFile::read(const uint8_t* bytes, int64_t size) {
    return readBlock(bytes, size, false);
}

bool AbcFile::readCompact(const uint8_t* bytes, int64_t size) {
    return readBlock(bytes, size, true);
}

namespace {

// The rest of the current tag; false (logged) when it cannot be read. The
// buffer grows as the bytes arrive, so a tag whose length lies about the
// data allocates no more than the data there is.
bool readRestOfTag(MovieStream& stream, SwfArray<uint8_t>& out) {
    constexpr int64_t kChunk = 64 * 1024;
    int64_t left = static_cast<int64_t>(stream.tagEnd()) - stream.position();
    // Keeps the sizes below within reach of the 32-bit casts and turns an absurd length away
    // before any byte is read.
    if (left > kMaxHeldTagBytes) {
        logError(
            "error: ABC block at %d claims %lld bytes, more than the %lld a tag may hold "
            "whole; it is not read\n",
            stream.position(), static_cast<long long>(left),
            static_cast<long long>(kMaxHeldTagBytes));
        return false;
    }
    while (left > 0) {
        // A tag of 150 KB is read as 64, 64 and 22 KB. With nothing left the loop does not run and
        // the result is an empty buffer, which readBlock then refuses for want of a version.
        const int32_t chunk = static_cast<int32_t>(left < kChunk ? left : kChunk);
        const int32_t at = out.size();
        out.resize(at + chunk);
        if (!stream.readBytes(out.data() + at, chunk)) {
            logError("error: ABC block at %d is cut\n", stream.position());
            return false;
        }
        left -= chunk;
    }
    return true;
}

}  // namespace

// Gathers the whole tag first because the block reader works on bytes in memory. The buffer lives
// only for this call.
bool AbcFile::read(MovieStream& stream) {
    SwfArray<uint8_t> bytes;
    return readRestOfTag(stream, bytes) && read(bytes.data(), bytes.size());
}

bool AbcFile::readCompact(MovieStream& stream) {
    SwfArray<uint8_t> bytes;
    return readRestOfTag(stream, bytes) && readCompact(bytes.data(), bytes.size());
}

// Reads the flags and the name, then leaves the rest of the tag to the file. The block is handed
// to the movie definition only after it was read in full.
bool readAbcTag(MovieStream& stream, MovieDefinitionSub* definition, bool compact) {
    const int32_t start = stream.position();
    // Compared after the name is read: a changed count means the flags or the name ran past the
    // data, so the name cannot be used.
    const int32_t overruns = stream.overruns();
    stream.readU32();  // flags: lazy initialisation is not used here
    SwfString name;
    stream.readString(name);
    PlayerContext* context = definition->playerContext();
    if (stream.overruns() != overruns || context == nullptr) {
        logError("error: %s tag at %d has no name\n", compact ? "compact ABC" : "DoABC", start);
        return false;
    }
    RefPtr<AbcFile> file(new AbcFile(context, name));
    if (!(compact ? file->readCompact(stream) : file->read(stream))) {
        return false;
    }
    definition->addAbcBlock(name.c_str(), file.get());
    return true;
}

}  // namespace swf
