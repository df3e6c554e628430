#include "kqtools/abc_writer.h"

#include <zlib.h>

#include <cstring>

namespace kqtools {

namespace {

void u8(AbcBytes& out, uint8_t v) {
    out.push_back(v);
}
void u16(AbcBytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void append(AbcBytes& out, const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
}
// Pool counts: entry 0 is implicit, so n entries written make a count n+1
// (and an empty pool a count 0).
void poolCount(AbcBytes& out, size_t n) {
    abcU30(out, n == 0 ? 0 : static_cast<uint32_t>(n + 1));
}

void writeTraits(AbcBytes& out, const std::vector<AbcTrait>& traits) {
    abcU30(out, static_cast<uint32_t>(traits.size()));
    for (const AbcTrait& t : traits) {
        abcU30(out, t.name);
        u8(out, t.kind);
        switch (t.kind & 0x0F) {
            case 0:
            case 6:
                abcU30(out, t.id);
                abcU30(out, t.index);
                abcU30(out, t.valueIndex);
                if (t.valueIndex != 0) {
                    u8(out, t.valueKind);
                }
                break;
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                abcU30(out, t.id);
                abcU30(out, t.index);
                break;
            default:
                break;
        }
        if (t.kind & 0x40) {
            abcU30(out, static_cast<uint32_t>(t.metadata.size()));
            for (uint32_t m : t.metadata) {
                abcU30(out, m);
            }
        }
    }
}

// A cursor over a block that walks its structure and remembers where each
// part lies; the first fault stops it.
struct Scanner {
    const AbcBytes& b;
    size_t p = 0;
    std::string error;

    explicit Scanner(const AbcBytes& bytes) : b(bytes) {}

    bool fail(const std::string& what) {
        if (error.empty()) {
            error = what + " at byte " + std::to_string(p);
        }
        return false;
    }
    bool byte(uint8_t& v) {
        if (p >= b.size()) {
            return fail("data ends");
        }
        v = b[p++];
        return true;
    }
    bool u30(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t c;
            if (!byte(c)) {
                return false;
            }
            v |= static_cast<uint32_t>(c & 0x7F) << (7 * i);
            if (!(c & 0x80)) {
                break;
            }
        }
        return true;
    }
    bool skip(uint64_t n) {
        if (n > b.size() - p) {
            return fail("data ends");
        }
        p += static_cast<size_t>(n);
        return true;
    }
    bool u30s(uint64_t n) {
        uint32_t v;
        for (uint64_t i = 0; i < n; ++i) {
            if (!u30(v)) {
                return false;
            }
        }
        return true;
    }
    bool traits() {
        uint32_t n;
        if (!u30(n)) {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v;
            uint8_t kind;
            if (!u30(v) || !byte(kind)) {
                return false;
            }
            const uint8_t k = kind & 0x0F;
            if (k == 0 || k == 6) {
                uint32_t valueIndex;
                if (!u30s(2) || !u30(valueIndex) || (valueIndex != 0 && !skip(1))) {
                    return false;
                }
            } else if (k <= 5 && !u30s(2)) {
                return false;
            }
            if (kind & 0x40) {
                uint32_t m;
                if (!u30(m) || !u30s(m)) {
                    return false;
                }
            }
        }
        return true;
    }
};

struct BodyPlace {
    size_t start = 0;     // the method index
    size_t indexEnd = 0;  // the body proper
    size_t codeLengthAt = 0, codeStart = 0, codeEnd = 0;
    size_t end = 0;
};

struct Layout {
    uint32_t multinameCount = 0;
    size_t methodCountAt = 0, methodsStart = 0;
    std::vector<std::pair<size_t, size_t>> methods;
    size_t metadataStart = 0, firstInstanceName = 0, scriptsEnd = 0;
    std::vector<BodyPlace> bodies;
};

bool scan(const AbcBytes& block, Layout& out, std::string* error) {
    Scanner s(block);
    uint32_t n = 0, v = 0;
    bool ok = s.skip(4);
    // Constant pool.
    ok = ok && s.u30(n) && s.u30s(n ? n - 1 : 0);  // ints
    ok = ok && s.u30(n) && s.u30s(n ? n - 1 : 0);  // uints
    ok = ok && s.u30(n) && s.skip(static_cast<uint64_t>(n ? n - 1 : 0) * 8);
    ok = ok && s.u30(n);
    for (uint32_t i = 1; ok && i < n; ++i) {
        ok = s.u30(v) && s.skip(v);
    }
    ok = ok && s.u30(n);
    for (uint32_t i = 1; ok && i < n; ++i) {
        ok = s.skip(1) && s.u30(v);
    }
    ok = ok && s.u30(n);
    for (uint32_t i = 1; ok && i < n; ++i) {
        ok = s.u30(v) && s.u30s(v);
    }
    ok = ok && s.u30(n);
    out.multinameCount = n;
    for (uint32_t i = 1; ok && i < n; ++i) {
        uint8_t kind = 0;
        ok = s.byte(kind);
        if (!ok) {
            break;
        }
        switch (kind) {
            case 0x07:
            case 0x0D:
            case 0x09:
            case 0x0E:
                ok = s.u30s(2);
                break;
            case 0x0F:
            case 0x10:
            case 0x1B:
            case 0x1C:
                ok = s.u30s(1);
                break;
            case 0x1D:
                ok = s.u30(v) && s.u30(v) && s.u30s(v);
                break;
            default:
                break;
        }
    }
    // Methods.
    out.methodCountAt = s.p;
    uint32_t methods = 0;
    ok = ok && s.u30(methods);
    out.methodsStart = s.p;
    for (uint32_t i = 0; ok && i < methods; ++i) {
        const size_t start = s.p;
        uint32_t params = 0;
        uint8_t flags = 0;
        ok =
            s.u30(params) && s.u30s(1 + static_cast<uint64_t>(params)) && s.u30(v) && s.byte(flags);
        if (ok && (flags & 0x08)) {
            ok = s.u30(n);
            for (uint32_t k = 0; ok && k < n; ++k) {
                ok = s.u30(v) && s.skip(1);
            }
        }
        if (ok && (flags & 0x80)) {
            ok = s.u30s(params);
        }
        out.methods.emplace_back(start, s.p);
    }
    out.metadataStart = s.p;
    ok = ok && s.u30(n);
    for (uint32_t i = 0; ok && i < n; ++i) {
        ok = s.u30(v) && s.u30(v) && s.u30s(static_cast<uint64_t>(v) * 2);
    }
    uint32_t classes = 0;
    ok = ok && s.u30(classes);
    for (uint32_t i = 0; ok && i < classes; ++i) {
        if (i == 0) {
            out.firstInstanceName = s.p;
        }
        uint8_t flags = 0;
        ok = s.u30s(2) && s.byte(flags) && (!(flags & 0x08) || s.u30s(1)) && s.u30(n) &&
             s.u30s(n) && s.u30s(1) && s.traits();
    }
    for (uint32_t i = 0; ok && i < classes; ++i) {
        ok = s.u30s(1) && s.traits();
    }
    ok = ok && s.u30(n);
    for (uint32_t i = 0; ok && i < n; ++i) {
        ok = s.u30s(1) && s.traits();
    }
    out.scriptsEnd = s.p;
    ok = ok && s.u30(n);
    for (uint32_t i = 0; ok && i < n; ++i) {
        BodyPlace place;
        place.start = s.p;
        ok = s.u30s(1);
        place.indexEnd = s.p;
        ok = ok && s.u30s(4);
        place.codeLengthAt = s.p;
        ok = ok && s.u30(v);
        place.codeStart = s.p;
        ok = ok && s.skip(v);
        place.codeEnd = s.p;
        ok = ok && s.u30(v) && s.u30s(static_cast<uint64_t>(v) * 5) && s.traits();
        place.end = s.p;
        out.bodies.push_back(place);
    }
    if (!ok && error) {
        *error = s.error;
    }
    return ok;
}

bool inflateBody(const AbcBytes& movie, AbcBytes& out) {
    const uint32_t length =
        movie[4] | (movie[5] << 8) | (movie[6] << 16) | (static_cast<uint32_t>(movie[7]) << 24);
    if (length < 8 || length > (1u << 28)) {
        return false;
    }
    out.assign(movie.begin(), movie.begin() + 8);
    out.resize(length);
    uLongf size = length - 8;
    const int rc = uncompress(out.data() + 8, &size, movie.data() + 8, movie.size() - 8);
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return false;
    }
    out.resize(8 + size);
    return true;
}

}  // namespace

void abcU30(AbcBytes& out, uint32_t value) {
    do {
        uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) {
            b |= 0x80;
        }
        out.push_back(b);
    } while (value);
}

uint32_t AbcBuilder::string(const std::string& text) {
    for (size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == text) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    strings.push_back(text);
    return static_cast<uint32_t>(strings.size());
}

uint32_t AbcBuilder::ns(uint8_t kind, const std::string& name) {
    namespaces.emplace_back(kind, string(name));
    return static_cast<uint32_t>(namespaces.size());
}

uint32_t AbcBuilder::qname(uint32_t nsIndex, const std::string& name) {
    AbcMultiname m;
    m.kind = 0x07;
    m.ns = nsIndex;
    m.name = string(name);
    multinames.push_back(m);
    return static_cast<uint32_t>(multinames.size());
}

uint32_t AbcBuilder::method(uint32_t parameterCount) {
    AbcMethod m;
    m.parameterTypes.assign(parameterCount, 0);
    methods.push_back(m);
    return static_cast<uint32_t>(methods.size() - 1);
}

uint32_t AbcBuilder::function(const AbcBytes& code, uint32_t parameterCount) {
    const uint32_t index = method(parameterCount);
    AbcBody body;
    body.method = index;
    body.localCount = parameterCount + 1;
    body.code = code;
    bodies.push_back(body);
    return index;
}

AbcBytes AbcBuilder::write() const {
    AbcBytes out;
    u16(out, 16);
    u16(out, 46);
    poolCount(out, ints.size());
    for (int32_t v : ints) {
        abcU30(out, static_cast<uint32_t>(v));
    }
    poolCount(out, uints.size());
    for (uint32_t v : uints) {
        abcU30(out, v);
    }
    poolCount(out, doubles.size());
    for (double d : doubles) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        for (int i = 0; i < 8; ++i) {
            out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        }
    }
    poolCount(out, strings.size());
    for (const std::string& s : strings) {
        abcU30(out, static_cast<uint32_t>(s.size()));
        append(out, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    poolCount(out, namespaces.size());
    for (const auto& n : namespaces) {
        u8(out, n.first);
        abcU30(out, n.second);
    }
    poolCount(out, namespaceSets.size());
    for (const auto& set : namespaceSets) {
        abcU30(out, static_cast<uint32_t>(set.size()));
        for (uint32_t n : set) {
            abcU30(out, n);
        }
    }
    poolCount(out, multinames.size());
    for (const AbcMultiname& m : multinames) {
        u8(out, m.kind);
        switch (m.kind) {
            case 0x07:
            case 0x0D:
                abcU30(out, m.ns);
                abcU30(out, m.name);
                break;
            case 0x0F:
            case 0x10:
                abcU30(out, m.name);
                break;
            case 0x09:
            case 0x0E:
                abcU30(out, m.name);
                abcU30(out, m.ns);
                break;
            case 0x1B:
            case 0x1C:
                abcU30(out, m.ns);
                break;
            case 0x1D:
                abcU30(out, m.name);
                abcU30(out, static_cast<uint32_t>(m.parameters.size()));
                for (uint32_t p : m.parameters) {
                    abcU30(out, p);
                }
                break;
            default:
                break;
        }
    }
    abcU30(out, static_cast<uint32_t>(methods.size()));
    for (const AbcMethod& m : methods) {
        abcU30(out, static_cast<uint32_t>(m.parameterTypes.size()));
        abcU30(out, m.returnType);
        for (uint32_t t : m.parameterTypes) {
            abcU30(out, t);
        }
        abcU30(out, m.name);
        u8(out, m.flags);
        if (m.flags & 0x08) {
            abcU30(out, static_cast<uint32_t>(m.options.size()));
            for (const auto& o : m.options) {
                abcU30(out, o.first);
                u8(out, o.second);
            }
        }
        if (m.flags & 0x80) {
            for (uint32_t n : m.parameterNames) {
                abcU30(out, n);
            }
        }
    }
    abcU30(out, static_cast<uint32_t>(metadata.size()));
    for (const auto& entry : metadata) {
        abcU30(out, entry.first);
        abcU30(out, static_cast<uint32_t>(entry.second.size()));
        for (const auto& item : entry.second) {
            abcU30(out, item.first);
            abcU30(out, item.second);
        }
    }
    abcU30(out, static_cast<uint32_t>(instances.size()));
    for (const AbcInstance& c : instances) {
        abcU30(out, c.name);
        abcU30(out, c.superName);
        u8(out, c.flags);
        if (c.flags & 0x08) {
            abcU30(out, c.protectedNs);
        }
        abcU30(out, static_cast<uint32_t>(c.interfaces.size()));
        for (uint32_t i : c.interfaces) {
            abcU30(out, i);
        }
        abcU30(out, c.iinit);
        writeTraits(out, c.traits);
    }
    for (const AbcClass& c : classes) {
        abcU30(out, c.cinit);
        writeTraits(out, c.traits);
    }
    abcU30(out, static_cast<uint32_t>(scripts.size()));
    for (const AbcScript& s : scripts) {
        abcU30(out, s.init);
        writeTraits(out, s.traits);
    }
    abcU30(out, static_cast<uint32_t>(bodies.size()));
    for (const AbcBody& b : bodies) {
        abcU30(out, b.method);
        abcU30(out, b.maxStack);
        abcU30(out, b.localCount);
        abcU30(out, b.initScope);
        abcU30(out, b.maxScope);
        abcU30(out, static_cast<uint32_t>(b.code.size()));
        append(out, b.code.data(), b.code.size());
        abcU30(out, static_cast<uint32_t>(b.exceptions.size()));
        for (const AbcException& e : b.exceptions) {
            abcU30(out, e.from);
            abcU30(out, e.to);
            abcU30(out, e.target);
            abcU30(out, e.type);
            abcU30(out, e.name);
        }
        writeTraits(out, b.traits);
    }
    return out;
}

bool abcToCompact(const AbcBytes& block, AbcBytes& out, std::string* error) {
    Layout layout;
    if (!scan(block, layout, error)) {
        return false;
    }
    out.clear();
    // Version, constant pool and the method count stay where they were.
    append(out, block.data(), layout.methodsStart);
    // Metadata, instances, classes and scripts follow the count at once.
    append(out, block.data() + layout.metadataStart, layout.scriptsEnd - layout.metadataStart);
    for (const auto& m : layout.methods) {
        abcU30(out, static_cast<uint32_t>(m.second - m.first));
        append(out, block.data() + m.first, m.second - m.first);
    }
    abcU30(out, static_cast<uint32_t>(layout.bodies.size()));
    for (const BodyPlace& b : layout.bodies) {
        append(out, block.data() + b.start, b.indexEnd - b.start);
        abcU30(out, static_cast<uint32_t>(b.end - b.indexEnd));
        append(out, block.data() + b.indexEnd, b.end - b.indexEnd);
    }
    return true;
}

namespace {

struct TagPlace {
    int code = 0;
    size_t start = 0;  // the tag header
    size_t body = 0;
    size_t length = 0;
};

// The tags of a movie (inflated when it says "CWS"), up to its End tag.
bool movieTags(const AbcBytes& movie, AbcBytes& plain, std::vector<TagPlace>& tags) {
    if (movie.size() < 9) {
        return false;
    }
    if (movie[0] == 'C' && movie[1] == 'W' && movie[2] == 'S') {
        if (!inflateBody(movie, plain)) {
            return false;
        }
    } else if (movie[0] == 'F' && movie[1] == 'W' && movie[2] == 'S') {
        plain = movie;
    } else {
        return false;
    }
    if (plain.size() < 9) {
        return false;
    }
    // The frame rectangle's size is in its first five bits.
    const size_t rectBits = 5 + 4 * static_cast<size_t>(plain[8] >> 3);
    size_t p = 8 + (rectBits + 7) / 8 + 4;
    while (p + 2 <= plain.size()) {
        TagPlace tag;
        tag.start = p;
        const uint16_t header = static_cast<uint16_t>(plain[p] | (plain[p + 1] << 8));
        p += 2;
        tag.code = header >> 6;
        uint64_t length = header & 0x3F;
        if (length == 0x3F) {
            if (p + 4 > plain.size()) {
                return false;
            }
            length = plain[p] | (plain[p + 1] << 8) | (plain[p + 2] << 16) |
                     (static_cast<uint32_t>(plain[p + 3]) << 24);
            p += 4;
        }
        if (length > plain.size() - p) {
            return false;
        }
        tag.body = p;
        tag.length = static_cast<size_t>(length);
        if (tag.code == 0) {
            break;
        }
        tags.push_back(tag);
        p += tag.length;
    }
    return true;
}

// The offset of a DoABC body's block: after the 32-bit flags and the name.
bool blockStart(const AbcBytes& plain, const TagPlace& tag, size_t& start) {
    size_t q = tag.body + 4;
    while (q < tag.body + tag.length && plain[q] != 0) {
        ++q;
    }
    if (q >= tag.body + tag.length) {
        return false;
    }
    start = q + 1;
    return true;
}

}  // namespace

bool extractAbcBlocks(const AbcBytes& movie, std::vector<AbcBytes>& blocks, int tagCode) {
    AbcBytes plain;
    std::vector<TagPlace> tags;
    if (!movieTags(movie, plain, tags)) {
        return false;
    }
    for (const TagPlace& tag : tags) {
        if (tag.code != tagCode) {
            continue;
        }
        size_t start;
        if (!blockStart(plain, tag, start)) {
            return false;
        }
        blocks.emplace_back(plain.begin() + static_cast<ptrdiff_t>(start),
                            plain.begin() + static_cast<ptrdiff_t>(tag.body + tag.length));
    }
    return true;
}

bool copyMovieTags(const AbcBytes& movie, bool compact, AbcBytes& out, int& showFrames,
                   std::string* error) {
    AbcBytes plain;
    std::vector<TagPlace> tags;
    showFrames = 0;
    if (!movieTags(movie, plain, tags)) {
        if (error) {
            *error = "the movie cannot be read";
        }
        return false;
    }
    for (const TagPlace& tag : tags) {
        showFrames += tag.code == 1 ? 1 : 0;
        size_t start;
        if (!compact || tag.code != kTagDoAbc) {
            out.insert(out.end(), plain.begin() + static_cast<ptrdiff_t>(tag.start),
                       plain.begin() + static_cast<ptrdiff_t>(tag.body + tag.length));
            continue;
        }
        if (!blockStart(plain, tag, start)) {
            if (error) {
                *error = "a DoABC tag has no name";
            }
            return false;
        }
        AbcBytes block(plain.begin() + static_cast<ptrdiff_t>(start),
                       plain.begin() + static_cast<ptrdiff_t>(tag.body + tag.length));
        AbcBytes body(plain.begin() + static_cast<ptrdiff_t>(tag.body),
                      plain.begin() + static_cast<ptrdiff_t>(start));
        AbcBytes small;
        if (!abcToCompact(block, small, error)) {
            return false;
        }
        body.insert(body.end(), small.begin(), small.end());
        // Tag 300 always takes the long header.
        const uint16_t header = static_cast<uint16_t>((kTagCompactAbc << 6) | 0x3F);
        u16(out, header);
        const uint32_t length = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(length >> (8 * i)));
        }
        out.insert(out.end(), body.begin(), body.end());
    }
    return true;
}

bool damageAbc(const AbcBytes& block, AbcDamage damage, AbcBytes& out, std::string* error) {
    Layout layout;
    if (!scan(block, layout, error)) {
        return false;
    }
    out.clear();
    switch (damage) {
        case AbcDamage::kCountBeyondData:
            append(out, block.data(), layout.methodCountAt);
            abcU30(out, 0x3FFFFFFF);
            out.insert(out.end(), block.begin() + static_cast<ptrdiff_t>(layout.methodsStart),
                       block.end());
            return true;
        case AbcDamage::kIndexPastTable: {
            if (layout.firstInstanceName == 0) {
                if (error) {
                    *error = "the block has no class";
                }
                return false;
            }
            Scanner s(block);
            s.p = layout.firstInstanceName;
            uint32_t v;
            s.u30(v);
            append(out, block.data(), layout.firstInstanceName);
            abcU30(out, layout.multinameCount + 5);
            out.insert(out.end(), block.begin() + static_cast<ptrdiff_t>(s.p), block.end());
            return true;
        }
        case AbcDamage::kBranchOutOfBody: {
            if (layout.bodies.empty()) {
                if (error) {
                    *error = "the block has no body";
                }
                return false;
            }
            const BodyPlace& b = layout.bodies.front();
            append(out, block.data(), b.codeLengthAt);
            abcU30(out, static_cast<uint32_t>(b.codeEnd - b.codeStart + 4));
            const uint8_t jump[4] = {0x10, 0xFF, 0xFF, 0x7F};  // jump +8388607
            append(out, jump, 4);
            out.insert(out.end(), block.begin() + static_cast<ptrdiff_t>(b.codeStart), block.end());
            return true;
        }
        case AbcDamage::kTruncatedBody: {
            if (layout.bodies.empty()) {
                if (error) {
                    *error = "the block has no body";
                }
                return false;
            }
            const BodyPlace& b = layout.bodies.back();
            append(out, block.data(), b.codeStart + (b.codeEnd - b.codeStart) / 2);
            return true;
        }
    }
    return false;
}

}  // namespace kqtools
