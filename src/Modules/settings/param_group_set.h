// One settings table: named groups of typed values, filled from an XML file
// whose elements name the kind of each value. How a value text becomes a
// stored value is decided by the kind handlers registered on the set, so a
// user can add kinds of its own before reading its file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "param_block.h"

namespace vertix::io {
class IReadFile;
}

// One value kind: which (type name, qualifier) pairs it reads, how it parses
// a value text into a block and how it writes a stored value back as text.
class CParamTypeHandler {
public:
    virtual ~CParamTypeHandler() = default;
    virtual bool Accepts(const std::string& typeName, const std::string& qualifier) const = 0;
    virtual void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) = 0;
    virtual std::string Format(const CParamBlock& block, int32_t offset) const = 0;
};

// The built-in kinds, one static instance each (made on first use).
CParamTypeHandler& BoolParamType();
CParamTypeHandler& IntParamType();
CParamTypeHandler& FloatParamType();
CParamTypeHandler& Vector2dParamType();
CParamTypeHandler& Vector3dParamType();
CParamTypeHandler& Vector4dParamType();
CParamTypeHandler& MatrixParamType();
CParamTypeHandler& ColorParamType();
CParamTypeHandler& StringParamType();

// Splits `text` at every `separator`, keeping empty parts.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char separator);
// Splits `text` at every `separator`, runs of it counting as one and no empty
// part kept at either end.
std::vector<std::string> SplitDroppingEmpty(const std::string& text, char separator);
// The type name before the first "(" and the text up to the last ")" after it.
void SplitTypedValue(const std::string& typed, std::string& typeName, std::string& valueText);

class CParamGroupSet {
public:
    // Registers the nine built-in kinds.
    CParamGroupSet();
    virtual ~CParamGroupSet();
    CParamGroupSet(const CParamGroupSet&) = delete;
    CParamGroupSet& operator=(const CParamGroupSet&) = delete;

    // Appends a kind; lookups take the first that accepts. An owned handler
    // is deleted with the set.
    virtual void RegisterType(CParamTypeHandler* handler, bool owned);
    virtual CParamTypeHandler* FindType(const std::string& typeName,
                                        const std::string& qualifier) const;

    // Replaces every group with the file's groups (the ranges stay). A null
    // file leaves the set with only an empty "__UNGROUPED__" group. Every
    // number read is held to its range of the settings table named after
    // the file (settings_ranges.h), with a line for each value changed
    // unless `reportRanges` is false (a file read twice names them once).
    void LoadFromXml(vertix::io::IReadFile* file, bool reportRanges = true);
    // Adds the file's groups to the set without clearing it: a group that
    // exists receives the file's values too (same keys overwritten).
    void ParseXml(vertix::io::IReadFile* file, bool reportRanges = true);

    CParamBlock* FindGroup(std::string_view name);
    const CParamBlock* FindGroup(std::string_view name) const;
    CParamBlock& GetOrCreateGroup(const std::string& name);
    void ParseGroupText(CParamBlock& block, const std::string& text);

    const std::map<std::string, CParamBlock, std::less<>>& Groups() const { return mGroups; }
    // The groups to change in place. Finds use the map itself from then on
    // (a caller may add or remove groups through it) until the next read of
    // a file indexes the groups again.
    std::map<std::string, CParamBlock, std::less<>>& Groups() {
        mIndexed = false;
        return mGroups;
    }
    const std::map<std::string, std::map<std::string, std::string>>& Ranges() const {
        return mRanges;
    }
    const std::string& SourceName() const { return mSourceName; }

private:
    using GroupEntry = std::map<std::string, CParamBlock, std::less<>>::value_type;
    struct GroupSlot {
        size_t hash = 0;
        GroupEntry* entry = nullptr;
    };

    void RegisterBuiltinTypes();
    const GroupEntry* findIndexed(std::string_view name) const;
    void indexGroup(GroupEntry& entry);
    void rebuildIndex();

    std::vector<std::pair<CParamTypeHandler*, bool>> mHandlers;
    std::map<std::string, CParamBlock, std::less<>> mGroups;
    std::map<std::string, std::map<std::string, std::string>> mRanges;
    std::string mSourceName;
    // Every group by the hash of its name, open-addressed and at most half
    // full: a find hashes the name once and compares one name, where the
    // map compares a name at each level. Valid while mIndexed holds.
    std::vector<GroupSlot> mIndex;
    bool mIndexed = true;
};
