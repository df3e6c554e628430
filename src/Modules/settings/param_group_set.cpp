/*
 * Turns settings text into parameter blocks, one block for each named group. ParseXml flattens the
 * elements of a file into one text per group, in the form "key:type(value);", and ParseGroupText
 * splits that text and hands the values to the first registered handler that accepts the type
 * name. The handler parses the value into the block and can also format a slot back to text.
 * Groups live in a map, and once a hash index of pointers into that map is in use, FindGroup
 * answers from it. Ranges are applied last, when the groups have been filled.
 */
#include "param_group_set.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include "settings_ranges.h"
#include "vertix/io/read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

// Given to ReadNumber as a preset, so it reaches a block when the value text is empty or blank.
constexpr int32_t kIntDefault = static_cast<int32_t>(0xABAD1DEAu);
constexpr float kFloatDefault = 12345.6f;
const char kUngrouped[] = "__UNGROUPED__";

// Changes only A to Z, whatever the locale, so the other bytes of UTF-8 text pass through as they
// are.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
    }
    // The loop stops at the end of the shorter text, so both must end here to be equal: "group"
    // against "groups" compares a terminator with "s" and gives false.
    return *a == *b;
}

// Reading stops at the first character that does not fit, so "12px" gives 12. The preset survives
// only when the text is empty or blank: a decimal read of "abc" makes the stream store 0, and an
// integer too large for T is stored as the largest T.
template <class T>
T ReadNumber(const std::string& text, T preset, bool hex = false) {
    std::istringstream stream(text);
    if (hex) {
        stream >> std::hex;
    }
    T value = preset;
    stream >> value;
    return value;
}

// The four floats a vector or matrix text gives, part k into component k.
void ReadParts(const std::string& text, float* values, int count) {
    // Empty parts stay in the list so that later parts keep their position. With the presets
    // 12345.6, 0, 0, 0 the text "1,,3" gives 1, 0, 3, 0: blank and missing parts leave their
    // presets, and parts past count are ignored.
    const std::vector<std::string> parts = SplitKeepingEmpty(text, ',');
    for (int k = 0; k < count && k < static_cast<int>(parts.size()); ++k) {
        values[k] = ReadNumber<float>(parts[static_cast<size_t>(k)], values[k]);
    }
}

// The stream's default precision is six significant digits, so 0.12345678 becomes "0.123457".
std::string FormatFloat(float value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// Copies the bytes out instead of casting the pointer, which would need a payload aligned for T.
// The slot's type is not checked here, so the offset must belong to a slot whose payload holds at
// least sizeof(T) bytes.
template <class T>
T PayloadValue(const CParamBlock& block, int32_t offset) {
    T value;
    std::memcpy(&value, block.PayloadAt(offset), sizeof(T));
    return value;
}

class CSimpleType : public CParamTypeHandler {
public:
    explicit CSimpleType(const char* name) : mName(name) {}
    // The comparison is exact. ParseXml lowercases element names beforehand, but text passed
    // straight to ParseGroupText must already spell the type in lower case. A value with a
    // qualifier, as in "string(q(x))", is left to other handlers.
    bool Accepts(const std::string& typeName, const std::string& qualifier) const override {
        return typeName == mName && qualifier.empty();
    }

private:
    // Not copied, so the text must outlive the handler; the handlers here pass literals.
    const char* mName;
};

class CBoolParamType final : public CSimpleType {
public:
    CBoolParamType() : CSimpleType("bool") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        std::istringstream stream(text);
        bool value = false;
        // With boolalpha the words are "true" and "false"; "1" or "True" fails to extract and
        // stores false.
        stream >> std::boolalpha >> value;
        block.SetBool(key, value);
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        return block.PayloadAt(offset)[0] != 0 ? "true" : "false";
    }
};

class CIntParamType final : public CSimpleType {
public:
    CIntParamType() : CSimpleType("int") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        block.SetInt(key, ReadNumber<int32_t>(text, kIntDefault));
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        return std::to_string(PayloadValue<int32_t>(block, offset));
    }
};

class CFloatParamType final : public CSimpleType {
public:
    CFloatParamType() : CSimpleType("float") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        block.SetFloat(key, ReadNumber<float>(text, kFloatDefault));
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        return FormatFloat(PayloadValue<float>(block, offset));
    }
};

class CVectorParamType final : public CSimpleType {
public:
    // The type's payload must hold count floats, and count must not exceed 4, the size of the
    // array that Parse fills.
    CVectorParamType(const char* name, uint32_t typeId, int count)
        : CSimpleType(name), mTypeId(typeId), mCount(count) {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        // Four components are read whatever the handler's count, and the first mCount are stored.
        // An empty text gives 12345.6 followed by zeros.
        float values[4] = {kFloatDefault, 0, 0, 0};
        ReadParts(text, values, 4);
        block.SetFloats(key, mTypeId, values, mCount);
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        std::string out;
        for (int k = 0; k < mCount; ++k) {
            float value;
            std::memcpy(&value, block.PayloadAt(offset) + k * 4, 4);
            out += (k > 0 ? "," : "") + FormatFloat(value);
        }
        return out;
    }

private:
    uint32_t mTypeId;
    int mCount;
};

class CMatrixParamType final : public CSimpleType {
public:
    CMatrixParamType() : CSimpleType("matrix") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        // Starts from the identity, so components that are missing or blank keep its values: the
        // text "2" gives 2 in the first element and 1 in the rest of the diagonal.
        float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ReadParts(text, values, 16);
        block.SetFloats(key, kParamMatrix, values, 16);
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        std::string out;
        for (int k = 0; k < 16; ++k) {
            float value;
            std::memcpy(&value, block.PayloadAt(offset) + k * 4, 4);
            out += (k > 0 ? "," : "") + FormatFloat(value);
        }
        return out;
    }
};

class CColorParamType final : public CSimpleType {
public:
    CColorParamType() : CSimpleType("color") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        const uint32_t v = ReadNumber<uint32_t>(text, 0, true);
        // Swaps the lowest byte with the third and leaves the other two in place: the text
        // "ff112233" becomes 0xFF332211.
        block.SetColor(key, (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        const uint32_t v = PayloadValue<uint32_t>(block, offset);
        std::ostringstream stream;
        // The swap is its own inverse, so 0xFF332211 prints as "ff112233" again. Leading zeros are
        // not printed: "00112233" comes back as "112233", which parses to the same number.
        stream << std::hex << ((v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
        return stream.str();
    }
};

class CStringParamType final : public CSimpleType {
public:
    CStringParamType() : CSimpleType("string") {}
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override {
        block.SetString(key, text);
    }
    std::string Format(const CParamBlock& block, int32_t offset) const override {
        // Slots of other types hold no text object, so the type is checked before the payload is
        // read as one.
        if (block.TypeAt(offset) != kParamString) {
            return std::string();
        }
        const std::string* text = CParamBlock::TextOf(block.PayloadAt(offset));
        return text != nullptr ? *text : std::string();
    }
};

}  // namespace

// This handler and the ones below are built on first use and shared between group sets. They carry
// nothing over from one Parse to the next, which is what makes the sharing possible.
CParamTypeHandler& BoolParamType() {
    static CBoolParamType handler;
    return handler;
}
CParamTypeHandler& IntParamType() {
    static CIntParamType handler;
    return handler;
}
CParamTypeHandler& FloatParamType() {
    static CFloatParamType handler;
    return handler;
}
CParamTypeHandler& Vector2dParamType() {
    static CVectorParamType handler("vector2d", kParamVector2d, 2);
    return handler;
}
CParamTypeHandler& Vector3dParamType() {
    static CVectorParamType handler("vector3d", kParamVector3d, 3);
    return handler;
}
CParamTypeHandler& Vector4dParamType() {
    static CVectorParamType handler("vector4d", kParamVector4d, 4);
    return handler;
}
CParamTypeHandler& MatrixParamType() {
    static CMatrixParamType handler;
    return handler;
}
CParamTypeHandler& ColorParamType() {
    static CColorParamType handler;
    return handler;
}
CParamTypeHandler& StringParamType() {
    static CStringParamType handler;
    return handler;
}

// Gives one part more than there are separators: "a;;b;" becomes "a", "", "b", "", and an empty
// text gives one empty part.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string> SplitDroppingEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    // The parts can be moved from because the list is a temporary that lives until the loop ends.
    for (std::string& part : SplitKeepingEmpty(text, separator)) {
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

// Cuts at the first "(" and the last ")", so inner parentheses stay in the value: "string(q(x))"
// gives "string" and "q(x)", and a second call on the value gives "q" and "x". When no ")"
// follows, the value runs to the end. Neither output may be the same string as typed, because
// typeName is written before the value is cut from typed.
void SplitTypedValue(const std::string& typed, std::string& typeName, std::string& valueText) {
    const size_t open = typed.find('(');
    const size_t close = typed.rfind(')');
    if (open == std::string::npos) {
        // Without "(" the whole text becomes the type name, and the value is the same text up to
        // its last ")", if it has one: "abc" gives "abc" for both.
        typeName = typed;
        valueText = close == std::string::npos ? typed : typed.substr(0, close);
        return;
    }
    typeName = typed.substr(0, open);
    if (close != std::string::npos && close > open) {
        valueText = typed.substr(open + 1, close - open - 1);
    } else {
        valueText = typed.substr(open + 1);
    }
}

CParamGroupSet::CParamGroupSet() {
    RegisterBuiltinTypes();
}

CParamGroupSet::~CParamGroupSet() {
    for (auto& [handler, owned] : mHandlers) {
        // The built-in handlers are static objects and are registered as not owned. An owned
        // handler must be registered only once, since each owned entry is deleted here.
        if (owned) {
            delete handler;
        }
    }
}

void CParamGroupSet::RegisterBuiltinTypes() {
    for (CParamTypeHandler* handler :
         {&BoolParamType(), &IntParamType(), &FloatParamType(), &Vector2dParamType(),
          &Vector3dParamType(), &Vector4dParamType(), &MatrixParamType(), &ColorParamType(),
          &StringParamType()}) {
        RegisterType(handler, false);
    }
}

void CParamGroupSet::RegisterType(CParamTypeHandler* handler, bool owned) {
    // Dropping null here lets FindType call the entries without a check.
    if (handler != nullptr) {
        mHandlers.emplace_back(handler, owned);
    }
}

CParamTypeHandler* CParamGroupSet::FindType(const std::string& typeName,
                                            const std::string& qualifier) const {
    // The first match wins. The constructor registers the built-in types first, so a handler added
    // later for the same type name and an empty qualifier is not reached.
    for (const auto& [handler, owned] : mHandlers) {
        if (handler->Accepts(typeName, qualifier)) {
            return handler;
        }
    }
    return nullptr;
}

const CParamGroupSet::GroupEntry* CParamGroupSet::findIndexed(std::string_view name) const {
    if (mIndex.empty()) {
        return nullptr;
    }
    const size_t hash = std::hash<std::string_view>()(name);
    const size_t mask = mIndex.size() - 1;
    // The probe ends because the table is at most half full and so has a free slot. The mask
    // stands in for a modulo, which needs a power of two as the size. Comparing the stored hash
    // first saves comparing names that merely share a run of slots.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const GroupSlot& at = mIndex[slot];
        if (at.entry == nullptr) {
            return nullptr;
        }
        if (at.hash == hash && at.entry->first == name) {
            return at.entry;
        }
    }
}

void CParamGroupSet::indexGroup(GroupEntry& entry) {
    // Until the index is in use, new groups are only in the map, where rebuildIndex finds them
    // later.
    if (!mIndexed) {
        return;
    }
    // Counted with the new group, the table stays at most half full.
    if (mGroups.size() * 2 > mIndex.size()) {
        // The new group is already in mGroups, so the rebuild indexes it too. With 16 slots the
        // ninth group leads here, as 18 > 16, and the table grows to 32. An empty table leads here
        // as well, so the mask below is not computed from size 0.
        rebuildIndex();
        return;
    }
    const size_t hash = std::hash<std::string_view>()(entry.first);
    const size_t mask = mIndex.size() - 1;
    size_t slot = hash & mask;
    while (mIndex[slot].entry != nullptr) {
        slot = (slot + 1) & mask;
    }
    // The slot stores the entry's address, so an entry may leave mGroups only if the index is
    // cleared or rebuilt as well.
    mIndex[slot] = {hash, &entry};
}

void CParamGroupSet::rebuildIndex() {
    size_t size = 16;
    while (size < mGroups.size() * 2) {
        size *= 2;
    }
    mIndex.assign(size, GroupSlot{});
    const size_t mask = size - 1;
    for (GroupEntry& entry : mGroups) {
        const size_t hash = std::hash<std::string_view>()(entry.first);
        size_t slot = hash & mask;
        while (mIndex[slot].entry != nullptr) {
            slot = (slot + 1) & mask;
        }
        mIndex[slot] = {hash, &entry};
    }
    mIndexed = true;
}

CParamBlock* CParamGroupSet::FindGroup(std::string_view name) {
    if (mIndexed) {
        const GroupEntry* found = findIndexed(name);
        // The index is filled from the non-const entries of this set, so casting the const away
        // gives back the access this overload has.
        return found != nullptr ? &const_cast<GroupEntry*>(found)->second : nullptr;
    }
    auto found = mGroups.find(name);
    return found != mGroups.end() ? &found->second : nullptr;
}

const CParamBlock* CParamGroupSet::FindGroup(std::string_view name) const {
    if (mIndexed) {
        const GroupEntry* found = findIndexed(name);
        return found != nullptr ? &found->second : nullptr;
    }
    auto found = mGroups.find(name);
    return found != mGroups.end() ? &found->second : nullptr;
}

// Searches the map and not the index, so it works in either state. The entry must be in the map
// before indexGroup runs, which takes its address and sizes the table by the group count.
CParamBlock& CParamGroupSet::GetOrCreateGroup(const std::string& name) {
    auto found = mGroups.find(name);
    if (found != mGroups.end()) {
        return found->second;
    }
    GroupEntry& entry = *mGroups.try_emplace(name).first;
    indexGroup(entry);
    return entry.second;
}

// Adds to what the block holds, and a key that occurs twice ends with the later value. In
// "Width:int(5);" the trailing ";" yields an empty item, which is skipped, and the other item
// passes "5" to the int handler.
void CParamGroupSet::ParseGroupText(CParamBlock& block, const std::string& text) {
    for (const std::string& item : SplitKeepingEmpty(text, ';')) {
        if (item.empty()) {
            continue;
        }
        const std::vector<std::string> fields = SplitKeepingEmpty(item, ':');
        // An item without ":" names no kind (a key that held ";" was cut).
        if (fields.size() < 2) {
            continue;
        }
        const FixedString128 key(fields[0]);
        std::string typeName;
        std::string valueText;
        SplitTypedValue(fields[1], typeName, valueText);
        // A string value with "(" in it is read as qualifier and inner text: "string(q(x))" looks
        // for a string handler that accepts "q" and gives it "x". If none accepts it, the key is
        // not set.
        if (typeName == "string" && !valueText.empty() &&
            valueText.find('(') != std::string::npos) {
            std::string qualifier;
            std::string inner;
            SplitTypedValue(valueText, qualifier, inner);
            if (CParamTypeHandler* handler = FindType("string", qualifier)) {
                handler->Parse(inner, block, key);
            }
            continue;
        }
        if (CParamTypeHandler* handler = FindType(typeName, std::string())) {
            handler->Parse(valueText, block, key);
        }
    }
}

void CParamGroupSet::LoadFromXml(vertix::io::IReadFile* file, bool reportRanges) {
    // Destroys the blocks, so pointers and references obtained from this set earlier are dead
    // after this call. The index holds addresses of these entries and has to be emptied with them.
    mGroups.clear();
    mIndex.clear();
    mIndexed = true;
    ParseXml(file, reportRanges);
    if (file != nullptr) {
        mSourceName = file->getFileName();
    }
}

// Keeps the groups that are already there, so values of a second file are laid over those of the
// first. A null file still creates the ungrouped group.
void CParamGroupSet::ParseXml(vertix::io::IReadFile* file, bool reportRanges) {
    std::map<std::string, std::string> texts;
    std::map<std::string, std::map<std::string, std::string>> ranges;
    std::string stream;
    std::string groupName;
    // Entries of a std::map keep their address when others are added, so this pointer stays valid
    // while new groups are met.
    std::string* target = &texts[kUngrouped];
    std::string* const ungrouped = target;
    GetOrCreateGroup(kUngrouped);
    // Parameters of a group without a name have nowhere to go.
    bool skipping = false;

    // Stores the gathered text and goes back to ungrouped. A named group's text is assigned, not
    // appended, so when a file closes two groups of the same name, the second replaces the first.
    auto endGroup = [&]() {
        if (skipping) {
            stream.clear();
            skipping = false;
        } else if (target == ungrouped) {
            // A stray group end keeps what the ungrouped text had.
            *ungrouped += stream;
        } else {
            *target = stream;
        }
        stream.clear();
        groupName.clear();
        target = ungrouped;
    };

    vertix::Ref<vertix::io::CXMLReaderUTF8> reader =
        file != nullptr ? vertix::io::createXMLReaderUTF8(file) : nullptr;
    while (reader && reader->readNode()) {
        const vertix::io::E_XML_NODE_TYPE type = reader->nodeType();
        const char* name = reader->nodeName();
        if (type == vertix::io::EXN_ELEMENT_END) {
            if (EqualsNoCase(name, "group")) {
                endGroup();
            }
            continue;
        }
        if (type != vertix::io::EXN_ELEMENT) {
            continue;
        }
        if (EqualsNoCase(name, "group")) {
            // Saves the ungrouped text gathered so far, which would otherwise run into the text of
            // the new group.
            if (target == ungrouped) {
                *ungrouped += stream;
                stream.clear();
            }
            const char* group = reader->attributeValue("name");
            if (group == nullptr) {
                skipping = true;
                stream.clear();
            } else {
                groupName = group;
                target = &texts[groupName];
            }
            if (reader->isSelfClosing()) {
                // A self-closing element has no end node, so the group is closed here. Its empty
                // text still leads to a block below, and the group can be found.
                endGroup();
            }
            continue;
        }
        if (EqualsNoCase(name, "attributes") || skipping) {
            continue;
        }
        const char* key = reader->attributeValue("name");
        const char* value = reader->attributeValue("value");
        if (key == nullptr || value == nullptr) {
            continue;
        }
        // The element name is the type: an element Int with name "Width" and value "5" is appended
        // as "Width:int(5);".
        stream += key;
        stream += ':';
        stream += LowerAscii(name);
        stream += '(';
        stream += value;
        stream += ");";
        if (const char* range = reader->attributeValue("range")) {
            ranges[target == ungrouped ? std::string(kUngrouped) : groupName][key] = range;
        }
    }
    *target += stream;

    for (const auto& [group, text] : texts) {
        // Blocks are filled in order of group name, not of the file, which has no effect on the
        // result because each group has one text.
        ParseGroupText(GetOrCreateGroup(group), text);
        auto found = ranges.find(group);
        if (found != ranges.end()) {
            for (const auto& [key, range] : found->second) {
                mRanges[group][key] = range;
            }
        }
    }
    // After LoadFromXml the index is already in use and grew with the groups. Otherwise it is
    // built here once, when the groups are known.
    if (!mIndexed) {
        rebuildIndex();
    }
    // Every number of every settings file, whichever module reads it, is
    // held to its range here, once, before any reader sees it.
    if (file != nullptr && file->getFileName() != nullptr) {
        // The table is chosen by file name, so a file without a name gets no ranges applied.
        ApplySettingRanges(SettingsTableName(file->getFileName()).c_str(), *this, reportRanges);
    }
}
