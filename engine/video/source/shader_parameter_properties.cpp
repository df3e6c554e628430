/*
 * Turns shader parameter names, and the properties written after them, into types, sub ids,
 * texture units and links to vertex attributes. splitParameterProperties cuts the properties off a
 * name and applyParameterProperties stores them in the record; the later functions work on the
 * whole record array. Types must be settled before units are assigned or texcoord transforms are
 * linked, and a subId of 255 means that none has been chosen yet. linkTexcoordTransforms stores
 * record indices in the attributes, so the records must not be reordered after it, for example by
 * partitionAutomaticParameters.
 */
#include "vertix/video/shader_parameter_properties.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vertix/logger.h"
#include "vertix/video/shader_parameter_names.h"

namespace vertix::video {

namespace {

constexpr const char* kPropertiesMarker = "_vertixprops";

// Component counts by value type, for comparing a scale with its offset.
uint32_t componentCount(uint8_t valueType) {
    static constexpr uint8_t kCounts[ESPVT_COUNT] = {1, 2, 3,  4, 1, 2, 3, 4, 1, 2, 3, 4,
                                                     4, 9, 16, 1, 1, 1, 1, 1, 4, 4, 1};
    // A value type outside the table counts as 0 components.
    return valueType < ESPVT_COUNT ? kCounts[valueType] : 0;
}

// The type a record's name stands for, else texture for samplers, else constant.
uint8_t guessType(const SShaderParameter& record) {
    uint8_t type = lookupShaderParameterType(record.name.c_str(), 0);
    if (type != ESPT_UNKNOWN) {
        return type;
    }
    return isSamplerValueType(record.valueType) ? uint8_t(ESPT_TEXTURE) : uint8_t(ESPT_CONSTANT);
}

// The table follows the order of the enumerators from ESPT_TEXTURE_BIAS on, and the index is not
// checked. Callers must make sure first that the type is a texture property.
const char* texturePropertySuffix(uint8_t type) {
    static constexpr const char* kSuffixes[] = {"bias",          "size",
                                                "sizeinv",       "sizeplusinv",
                                                "width",         "widthinv",
                                                "height",        "heightinv",
                                                "depth",         "depthinv",
                                                "mipmapcount",   "alpha",
                                                "alphachannel",  "alphachannelmask",
                                                "texoffset",     "texscale",
                                                "texscaleoffset"};
    return kSuffixes[type - ESPT_TEXTURE_BIAS];
}

// A result of 0 also tells the caller that the type is no texcoord transform.
size_t texcoordTransformSuffixLength(uint8_t type) {
    switch (type) {
        case ESPT_TEXTURE_MATRIX:
            return std::strlen("transform");
        case ESPT_TEXCOORD_SCALE_OFFSET:
            return std::strlen("scaleoffset");
        case ESPT_TEXCOORD_SCALE:
            return std::strlen("scale");
        case ESPT_TEXCOORD_OFFSET:
            return std::strlen("offset");
        default:
            return 0;
    }
}

}  // namespace

// The name is shortened in place and the result points into the same buffer.
// "diffuse_vertixprops_id2" becomes "diffuse" and "_id2" is returned; without the marker the name
// is unchanged and the result is null.
char* splitParameterProperties(char* name) {
    char* marker = name ? std::strstr(name, kPropertiesMarker) : nullptr;
    if (!marker) {
        return nullptr;
    }
    *marker = 0;
    return marker + std::strlen(kPropertiesMarker);
}

// Reads the first number anywhere after the first occurrence of the keyword, so "lightPosition12"
// gives 12 for "light". The name is lowered before the search, so the keyword must be in lower
// case. 255 means that the keyword or a number after it is missing.
uint8_t findNumberAfterKeyword(const char* name, const char* keyword) {
    std::string lower(name ? name : "");
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t at = lower.find(keyword);
    if (at == std::string::npos) {
        return 255;
    }
    size_t i = at + std::strlen(keyword);
    while (i < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[i]))) {
        ++i;
    }
    if (i >= lower.size()) {
        return 255;
    }
    uint8_t number = 0;
    while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) {
        // The number is kept in 8 bits, so 300 becomes 44.
        number = static_cast<uint8_t>(number * 10 + (lower[i] - '0'));
        ++i;
    }
    return number;
}

// Reduces a name to "light" and its number: "LightColor3" and "light3Position" both give "light3".
// A name without digits after the word gives "light", and one without the word gives an empty
// string.
core::SConstString getLightGroupName(const char* name) {
    std::string lower(name ? name : "");
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t at = lower.find("light");
    if (at == std::string::npos) {
        return core::SConstString();
    }
    size_t i = at + 5;
    while (i < lower.size() && !std::isdigit(static_cast<unsigned char>(lower[i]))) {
        ++i;
    }
    std::string group = "light";
    while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) {
        group += lower[i++];
    }
    return core::SConstString(group.c_str());
}

uint8_t getDefaultParameterSubId(const char* name, uint8_t type) {
    // A name without a number means the first item: "fogColor" gets 0.
    auto orZero = [](uint8_t n) { return n == 255 ? uint8_t(0) : n; };
    if (isLightShaderParameterType(type)) {
        return orZero(findNumberAfterKeyword(name, "light"));
    }
    if (type == ESPT_CLIP_PLANE) {
        uint8_t n = findNumberAfterKeyword(name, "clipplane");
        // Both spellings are tried: "clip_plane2" does not contain "clipplane", so the second
        // search finds the 2.
        return n != 255 ? n : orZero(findNumberAfterKeyword(name, "clip_plane"));
    }
    if (type >= ESPT_FOG_COLOR && type <= ESPT_FOG_START_END) {
        return orZero(findNumberAfterKeyword(name, "fog"));
    }
    if (type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH) {
        return orZero(findNumberAfterKeyword(name, "framebuffer"));
    }
    // The other types have no number in their name; 255 leaves the sub id open.
    return 255;
}

// Reads properties such as "_semX_id2_inst1", where X stands for a semantic name. They must come
// in the order sem, tc, id, inst, each at most once. On a false result the properties before the
// faulty one have already been stored in the record.
bool applyParameterProperties(SShaderParameter& record, const char* properties,
                              const SShaderVertexAttribute* attributes, uint32_t attributeCount) {
    const char* name = record.name ? record.name.c_str() : "";
    if (!properties) {
        if (record.type == ESPT_UNKNOWN) {
            record.type = guessType(record);
        }
        // Without properties the sub id is set from the name even if the record had one; with
        // properties the default only fills an open one.
        record.subId = getDefaultParameterSubId(name, record.type);
        return true;
    }
    static constexpr const char* kKeywords[4] = {"sem", "tc", "id", "inst"};
    size_t length = std::strlen(properties);
    size_t pos = 0;
    int nextKeyword = 0;
    while (pos < length) {
        ++pos;  // the '_' before a property
        int keyword = -1;
        // The search starts after the keyword found last, so a repeated or misplaced property
        // matches nothing and is reported as corrupt.
        for (int k = nextKeyword; k < 4; ++k) {
            size_t n = std::strlen(kKeywords[k]);
            if (pos + n <= length && std::strncmp(properties + pos, kKeywords[k], n) == 0) {
                keyword = k;
                break;
            }
        }
        if (keyword < 0) {
            logf(ELL_ERROR, "corrupt properties at index %d of %s for parameter %s",
                 static_cast<int>(pos), properties, name);
            return false;
        }
        nextKeyword = keyword + 1;
        pos += std::strlen(kKeywords[keyword]);
        // The properties after sem need a settled type, since tc tests it. As sem can only come
        // first, a guess made here does not override it.
        if (keyword > 0 && record.type == ESPT_UNKNOWN) {
            record.type = guessType(record);
        }
        if (keyword == 3) {
            // One character; anything above '0' sets the flag.
            if (pos < length) {
                if (properties[pos] > '0') {
                    record.flags |= SShaderParameter::kPerInstance;
                } else {
                    record.flags &= static_cast<uint8_t>(~SShaderParameter::kPerInstance);
                }
                ++pos;
            }
            continue;
        }
        size_t valueEnd = pos;
        // A value ends at the next '_', so an attribute name that contains one cannot be given to
        // tc.
        while (valueEnd < length && properties[valueEnd] != '_') {
            ++valueEnd;
        }
        std::string value(properties + pos, valueEnd - pos);
        if (keyword == 0) {
            if (value.empty()) {
                logf(ELL_ERROR, "missing value for sem property for parameter %s", name);
                return false;
            }
            uint8_t type = lookupShaderParameterType(value.c_str(), 0);
            if (type == ESPT_UNKNOWN) {
                logf(ELL_ERROR, "unknown semantic for sem property of param %s: %s", name,
                     value.c_str());
                return false;
            }
            record.type = type;
        } else if (keyword == 1) {
            if (!isTextureShaderParameterType(record.type)) {
                logf(ELL_ERROR, "property tc is for texture parameters only (%s)", name);
                return false;
            }
            if (value.empty()) {
                logf(ELL_ERROR, "missing value for tc property for parameter %s", name);
                return false;
            }
            const SShaderVertexAttribute* found = nullptr;
            for (uint32_t i = 0; i < attributeCount && !found; ++i) {
                if (attributes[i].name && value == attributes[i].name.c_str()) {
                    found = &attributes[i];
                }
            }
            if (!found) {
                logf(ELL_ERROR, "vertex attribute %s not found for texcoord of parameter %s",
                     value.c_str(), name);
                return false;
            }
            record.extra = found->semantic;
        } else {
            // An id that is no integer is reported, and the properties after
            // it are still read; the unreadable value itself is not used.
            bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
            if (!digits) {
                logf(ELL_ERROR, "invalid value for property for parameter %s, integer expected",
                     name);
            } else {
                uint32_t number = 0;
                for (char c : value) {
                    number = number * 10 + static_cast<uint32_t>(c - '0');
                }
                // Kept in 8 bits. A result of 255 reads as not given and is replaced by the
                // default below.
                record.subId = static_cast<uint8_t>(number);
            }
        }
        pos = valueEnd;
    }
    // Still needed when the properties are empty or contain sem alone, since the loop then makes
    // no guess.
    if (record.type == ESPT_UNKNOWN) {
        record.type = guessType(record);
    }
    if (record.subId == 255) {
        record.subId = getDefaultParameterSubId(name, record.type);
    }
    return true;
}

// Moves the records that meet the predicate to the front, sorted by type, and returns how many
// they are. The rest follow in their old order. If types 7, 2 and 3 come in and the predicate
// takes 7 and 3, the result is 3, 7, 2 with a count of 2. Records of equal type may change places,
// because std::sort is not stable.
uint16_t partitionAutomaticParameters(SShaderParameter* records, uint16_t count,
                                      bool (*predicate)(uint8_t type)) {
    std::vector<SShaderParameter> first;
    std::vector<SShaderParameter> rest;
    for (uint16_t i = 0; i < count; ++i) {
        (predicate(records[i].type) ? first : rest).push_back(std::move(records[i]));
    }
    std::sort(first.begin(), first.end(),
              [](const SShaderParameter& a, const SShaderParameter& b) { return a.type < b.type; });
    uint16_t n = 0;
    for (SShaderParameter& record : first) {
        records[n++] = std::move(record);
    }
    for (SShaderParameter& record : rest) {
        records[n++] = std::move(record);
    }
    return static_cast<uint16_t>(first.size());
}

void assignTextureUnits(SShaderParameter* records, uint16_t count) {
    auto active = [](const SShaderParameter& r) {
        return (r.flags & SShaderParameter::kInactive) == 0;
    };
    std::vector<bool> reserved(256, false);
    for (uint16_t i = 0; i < count; ++i) {
        if (active(records[i]) && isTextureShaderParameterType(records[i].type) &&
            records[i].subId != 255) {
            // Fixed units are marked before any are handed out, so a texture without one cannot
            // get a unit that a later record asks for.
            reserved[records[i].subId] = true;
        }
    }
    uint32_t nextUnit = 0;
    uint32_t afterLast = 0;
    for (uint16_t i = 0; i < count; ++i) {
        SShaderParameter& r = records[i];
        if (!active(r) || !isTextureShaderParameterType(r.type) || r.subId != 255) {
            continue;
        }
        // With units 0 and 2 fixed, three open textures get 1, 3 and 4. The limit keeps the index
        // inside the table.
        while (nextUnit < 255 && reserved[nextUnit]) {
            ++nextUnit;
        }
        r.subId = static_cast<uint8_t>(nextUnit);
        reserved[nextUnit] = true;
        afterLast = nextUnit + 1;
    }
    for (uint16_t i = 0; i < count; ++i) {
        SShaderParameter& r = records[i];
        if (!active(r) || !isTexturePropertyShaderParameterType(r.type)) {
            continue;
        }
        const char* name = r.name ? r.name.c_str() : "";
        size_t nameLength = std::strlen(name);
        // The extra 1 is the character before the suffix, which may be any. For "diffuse_size" 5
        // characters are cut and "diffuse" remains.
        size_t cut = std::strlen(texturePropertySuffix(r.type)) + 1;
        bool tied = false;
        if (nameLength > cut) {
            std::string texture(name, nameLength - cut);
            for (uint16_t j = 0; j < count && !tied; ++j) {
                if (active(records[j]) && isTextureShaderParameterType(records[j].type) &&
                    records[j].name && texture == records[j].name.c_str()) {
                    // Copies the unit of the texture, which is why this loop runs after the units
                    // have been assigned.
                    r.subId = records[j].subId;
                    tied = true;
                }
            }
        }
        if (tied) {
            continue;
        }
        // No texture belongs to this name, so the record cannot stay a texture property and is
        // given another type.
        uint8_t type = lookupShaderParameterType(name, 1);
        if (type != ESPT_UNKNOWN) {
            r.type = type;
        } else if (isSamplerValueType(r.valueType)) {
            r.type = ESPT_TEXTURE;
            r.subId = static_cast<uint8_t>(afterLast++);
        } else {
            r.type = ESPT_CONSTANT;
        }
    }
}

// Links each texcoord attribute to the record that transforms it and puts a scale directly before
// its offset. Returns false only when a scale and its offset differ in component count; records
// may already have been swapped or linked by then.
bool linkTexcoordTransforms(SShaderParameter* records, uint16_t count,
                            SShaderVertexAttribute* attributes, uint32_t attributeCount) {
    constexpr uint16_t kNone = 0xFFFF;
    // Both tables are indexed by vertex semantic and hold the record index found so far.
    uint16_t scaleIndex[EVA_COUNT];
    uint16_t offsetIndex[EVA_COUNT];
    std::fill(std::begin(scaleIndex), std::end(scaleIndex), kNone);
    std::fill(std::begin(offsetIndex), std::end(offsetIndex), kNone);
    for (uint16_t i = 0; i < count; ++i) {
        SShaderParameter& r = records[i];
        size_t suffix = texcoordTransformSuffixLength(r.type);
        if ((r.flags & SShaderParameter::kInactive) != 0 || suffix == 0) {
            continue;
        }
        const char* name = r.name ? r.name.c_str() : "";
        size_t nameLength = std::strlen(name);
        // Keeps the subtraction below from going under zero. "uv0_scale" has 9 characters, so 9 -
        // 5 - 1 = 3 leaves "uv0".
        if (nameLength <= suffix) {
            continue;
        }
        size_t attributeLength = nameLength - suffix - 1;
        if (r.type == ESPT_TEXTURE_MATRIX &&
            (name[attributeLength] != '_' || attributeLength == 0)) {
            continue;
        }
        std::string attributeName(name, attributeLength);
        SShaderVertexAttribute* attribute = nullptr;
        for (uint32_t a = 0; a < attributeCount && !attribute; ++a) {
            if (attributes[a].semantic >= EVA_TEXCOORD0 &&
                attributes[a].semantic <= EVA_TEXCOORD13 && attributes[a].name &&
                attributeName == attributes[a].name.c_str()) {
                attribute = &attributes[a];
            }
        }
        // Without a matching texcoord attribute the name only looks like a transform, so the
        // record gets another type and stays unlinked.
        if (!attribute) {
            uint8_t type = lookupShaderParameterType(name, 1);
            r.type = type == ESPT_UNKNOWN ? uint8_t(ESPT_CONSTANT) : type;
            continue;
        }
        uint8_t semantic = attribute->semantic;
        r.subId = semantic;
        if (r.type == ESPT_TEXTURE_MATRIX || r.type == ESPT_TEXCOORD_SCALE_OFFSET) {
            attribute->parameterLink = i;
            continue;
        }
        if (r.type == ESPT_TEXCOORD_OFFSET) {
            // A pair is linked through its scale; the offset takes the link only while no scale
            // has been found.
            if (scaleIndex[semantic] == kNone) {
                attribute->parameterLink = i;
            }
            offsetIndex[semantic] = i;
        } else if (offsetIndex[semantic] == kNone) {
            scaleIndex[semantic] = i;
            attribute->parameterLink = i;
        } else {
            // The scale takes the earlier offset's place.
            uint16_t earlier = offsetIndex[semantic];
            // With the offset at 3 and the scale at 6, the scale moves to 3, the offset to 6 and
            // the link becomes 3. From here on r refers to the offset.
            std::swap(records[earlier], records[i]);
            offsetIndex[semantic] = i;
            scaleIndex[semantic] = earlier;
            attribute->parameterLink = earlier;
        }
        if (scaleIndex[semantic] != kNone && offsetIndex[semantic] != kNone &&
            componentCount(records[scaleIndex[semantic]].valueType) !=
                componentCount(records[offsetIndex[semantic]].valueType)) {
            logf(ELL_ERROR, "incoherent texcoord scale/offset value type between %s and %s",
                 records[scaleIndex[semantic]].name.c_str(),
                 records[offsetIndex[semantic]].name.c_str());
            return false;
        }
    }
    // Each offset that has a scale moves to directly after it.
    std::vector<uint16_t> order;
    std::vector<bool> moved(count, false);
    bool anyPair = false;
    for (uint32_t s = 0; s < EVA_COUNT; ++s) {
        if (scaleIndex[s] != kNone && offsetIndex[s] != kNone) {
            moved[offsetIndex[s]] = true;
            anyPair = true;
        }
    }
    if (!anyPair) {
        return true;
    }
    for (uint16_t i = 0; i < count; ++i) {
        // Skipped here because its scale adds it below, so each index enters the order once. With
        // four records, a scale at 1 and its offset at 3, the order is 0, 1, 3, 2.
        if (moved[i]) {
            continue;
        }
        order.push_back(i);
        for (uint32_t s = 0; s < EVA_COUNT; ++s) {
            if (scaleIndex[s] == i && offsetIndex[s] != kNone) {
                order.push_back(offsetIndex[s]);
            }
        }
    }
    std::vector<uint16_t> newPosition(count, kNone);
    std::vector<SShaderParameter> reordered;
    reordered.reserve(count);
    for (uint16_t i : order) {
        // Maps an old index to its new place; in that example 3 becomes 2 and 2 becomes 3.
        newPosition[i] = static_cast<uint16_t>(reordered.size());
        reordered.push_back(std::move(records[i]));
    }
    for (uint16_t i = 0; i < count; ++i) {
        records[i] = std::move(reordered[i]);
    }
    for (uint32_t a = 0; a < attributeCount; ++a) {
        uint16_t link = attributes[a].parameterLink;
        // The links still hold old indices and must follow their records. Attributes without a
        // link are left alone.
        if (link != kNone && link < count) {
            attributes[a].parameterLink = newPosition[link];
        }
    }
    return true;
}

}  // namespace vertix::video
