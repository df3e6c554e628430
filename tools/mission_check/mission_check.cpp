/*
 * Checks chapter files and a control file against a fixed shape and a set of known item ids,
 * collecting messages instead of stopping at the first. ReadItemIds supplies the id set;
 * CheckMissionFiles then runs one Checker over the chapters in the order given, and over the
 * control file last. The chapters share a set of ids marked with cc that grows from file to file,
 * so a chapter can require what an earlier one declared, but not the reverse.
 */
#include "mission_check.h"

#include <json/value.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>

#include "online_json.h"

namespace mission_check {

namespace {

constexpr int64_t kCashLimit = 9999999;
constexpr size_t kMaxRequiredIds = 100;

// Nine digits at most keep the later strtoll far from overflow. Refusing a leading zero gives each
// id a single spelling, so "7" passes while "07" and "0" do not.
bool IsDecimalId(const std::string& key) {
    return !key.empty() && key.size() <= 9 && key[0] != '0' &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps references to the caller's id set and error list, so both must outlive it.
class Checker {
public:
    Checker(const std::set<int64_t>& items, std::vector<std::string>& errors)
        : mItems(items), mErrors(errors) {}

    void Fail(const std::string& where, const std::string& why) {
        mErrors.push_back(where + ": " + why);
    }

    // A missing key reads as null and fails here too, so it is reported both by Keys and by this
    // check. The out value is written only on success; callers set their own default first.
    bool Int(const Json::Value& object, const char* key, int64_t low, int64_t high,
             const std::string& where, int64_t* out = nullptr) {
        const Json::Value& value = object[key];
        if (!value.isInt64() || value.asInt64() < low || value.asInt64() > high) {
            Fail(where, "\"" + std::string(key) + "\" is not an integer from " +
                            std::to_string(low) + " to " + std::to_string(high));
            return false;
        }
        if (out != nullptr)
            *out = value.asInt64();
        return true;
    }

    // Item ids of the catalogue to a count or a chance.
    void Items(const Json::Value& object, int64_t low, int64_t high, const std::string& where) {
        const Json::Value& items = object["itm"];
        if (!items.isObject()) {
            Fail(where, "\"itm\" is not an object");
            return;
        }
        for (const std::string& key : items.getMemberNames()) {
            // The digit test comes first so that strtoll sees nothing but a plain number.
            if (!IsDecimalId(key) || mItems.count(std::strtoll(key.c_str(), nullptr, 10)) == 0) {
                Fail(where, "\"itm\" names \"" + key + "\", no item id of ItemData.xml");
                continue;
            }
            if (!items[key].isInt64() || items[key].asInt64() < low || items[key].asInt64() > high)
                Fail(where, "\"itm\" \"" + key + "\" is not an integer from " +
                                std::to_string(low) + " to " + std::to_string(high));
        }
    }

    // Demands exactly the allowed keys: extra ones and absent ones are both reported. The object
    // must already be known to be a JSON object.
    void Keys(const Json::Value& object, const std::vector<std::string>& allowed,
              const std::string& where) {
        for (const std::string& key : object.getMemberNames()) {
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                Fail(where, "unknown key \"" + key + "\"");
        }
        for (const std::string& key : allowed) {
            if (!object.isMember(key))
                Fail(where, "\"" + key + "\" is missing");
        }
    }

    // Works in two passes, first gathering ids from the three lists, then checking each "rqm",
    // because an entry may require a mission that stands later in the file.
    void Chapter(const MissionFile& file, std::set<int64_t>& crossChapter) {
        Json::Value root;
        if (!ParseOnlineJson(file.text, root, false) || !root.isObject()) {
            Fail(file.name, "not a JSON object");
            return;
        }
        // Has to run before the lookups below. The root is not const, so root["nc"] adds a null
        // member when the key is absent, and Keys would then find it present.
        Keys(root, {"nc", "mm", "sm", "prm", "rm"}, file.name);
        const Json::Value& next = root["nc"];
        const std::string nc = next.isString() ? next.asString() : std::string();
        // The length test guards nc[2]; a value that is not a string has become empty and fails on
        // it.
        if (nc.size() != 3 || nc.compare(0, 2, "ch") != 0 || nc[2] < '0' || nc[2] > '8')
            Fail(file.name, "\"nc\" is not a chapter name ch0 to ch8");
        const Json::Value& main = root["mm"];
        if (!main.isObject()) {
            Fail(file.name, "\"mm\" is not an object");
        } else {
            Keys(main, {"rwsp", "itm"}, file.name + " mm");
            Int(main, "rwsp", 0, kCashLimit, file.name + " mm");
            Items(main, 1, kCashLimit, file.name + " mm");
        }
        // The ids this chapter's requirements may name: its side missions
        // and the missions done for good in it or an earlier chapter.
        std::set<int64_t> sides;
        const char* kinds[][2] = {{"sm", "smid"}, {"prm", "prmid"}, {"rm", "rmid"}};
        for (const auto& [kind, idKey] : kinds) {
            const Json::Value& list = root[kind];
            if (!list.isArray()) {
                Fail(file.name, "\"" + std::string(kind) + "\" is not a list");
                continue;
            }
            // One set per list, so an id may occur in two different lists but not twice in the
            // same one.
            std::set<int64_t> ids;
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                const Json::Value& entry = list[i];
                const std::string where = file.name + " " + kind + "[" + std::to_string(i) + "]";
                if (!entry.isObject()) {
                    Fail(where, "not an object");
                    continue;
                }
                Keys(entry,
                     {idKey, "ia", "rqx", "rqm", "replk", "repdlk", "cc", "rwx", "rwsp", "itm"},
                     where);
                // Both stay 0 when their check fails. A 0 that lands in the sets below does no
                // harm, since the "rqm" check never looks 0 up.
                int64_t id = 0;
                int64_t cc = 0;
                if (Int(entry, idKey, 1, INT32_MAX, where, &id) && !ids.insert(id).second)
                    Fail(where, "id " + std::to_string(id) + " appears twice");
                Int(entry, "ia", 0, 1, where);
                Int(entry, "rqx", 0, 999, where);
                Int(entry, "replk", 0, 1000, where);
                Int(entry, "repdlk", 0, 1000, where);
                Int(entry, "cc", 0, 1, where, &cc);
                Int(entry, "rwx", 0, 1000, where);
                Int(entry, "rwsp", 0, kCashLimit, where);
                Items(entry, 0, 100, where);
                if (std::string(kind) == "sm")
                    sides.insert(id);
                // Applies to all three lists, and the id remains known for the chapters that
                // follow.
                if (cc != 0)
                    crossChapter.insert(id);
            }
        }
        for (const auto& [kind, idKey] : kinds) {
            const Json::Value& list = root[kind];
            // A value that is not a list was reported in the first pass, so it is passed over
            // quietly here.
            for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
                // The conditional yields a temporary copy, which the const reference keeps alive
                // for this iteration. An entry that is not an object gives null and is reported
                // below.
                const Json::Value& required = list[i].isObject() ? list[i]["rqm"] : Json::Value();
                const std::string where = file.name + " " + kind + "[" + std::to_string(i) + "]";
                if (!required.isArray()) {
                    Fail(where, "\"rqm\" is not a list");
                    continue;
                }
                // Too long a list is reported, yet its ids are still checked.
                if (required.size() > kMaxRequiredIds)
                    Fail(where, "\"rqm\" holds more than 100 ids");
                for (Json::ArrayIndex j = 0; j < required.size(); ++j) {
                    if (!required[j].isInt64()) {
                        Fail(where, "\"rqm\" holds a value that is no id");
                        continue;
                    }
                    const int64_t id = required[j].asInt64();
                    // 0 is accepted as naming no mission. If the first chapter has side mission 40
                    // with cc 0 and mission 12 with cc 1, a later chapter may require 12, but 40
                    // only if it lists 40 as its own side mission.
                    if (id != 0 && sides.count(id) == 0 && crossChapter.count(id) == 0)
                        Fail(where, "\"rqm\" names " + std::to_string(id) +
                                        ", neither a side mission of the chapter nor one "
                                        "done for good before it");
                }
            }
        }
    }

    void Control(const MissionFile& file) {
        Json::Value root;
        if (!ParseOnlineJson(file.text, root, false) || !root.isObject()) {
            Fail(file.name, "not a JSON object");
            return;
        }
        Keys(root, {"ban", "recover_hp"}, file.name);
        Int(root, "ban", 0, 8, file.name);
        Int(root, "recover_hp", 0, 100, file.name);
    }

private:
    const std::set<int64_t>& mItems;
    std::vector<std::string>& mErrors;
};

}  // namespace

// Adds to ids without clearing it. An item lacking an id name, or with one that is not a plain
// decimal, is skipped without an error, so success can still leave the set empty.
bool ReadItemIds(const std::string& xml, std::set<int64_t>& ids, std::string& error) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        error = "ItemData.xml does not parse";
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("Items");
    if (root == nullptr) {
        error = "ItemData.xml has no \"Items\"";
        return false;
    }
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("Item"); item != nullptr;
         item = item->NextSiblingElement("Item")) {
        const tinyxml2::XMLElement* id = item->FirstChildElement("id");
        const char* name = id != nullptr ? id->Attribute("name") : nullptr;
        if (name != nullptr && IsDecimalId(name))
            ids.insert(std::strtoll(name, nullptr, 10));
    }
    return true;
}

// An empty result means that no check failed. Chapters must come in playing order, since each sees
// only the cc ids gathered up to and including itself.
std::vector<std::string> CheckMissionFiles(const std::vector<MissionFile>& chapters,
                                           const MissionFile& control,
                                           const std::set<int64_t>& items) {
    std::vector<std::string> errors;
    Checker checker(items, errors);
    // A wrong number of files is only reported; those present are still checked.
    if (chapters.size() != 9)
        checker.Fail("missions",
                     "there are " + std::to_string(chapters.size()) + " chapter files, not 9");
    std::set<int64_t> crossChapter;
    for (size_t i = 0; i < chapters.size(); ++i)
        checker.Chapter(chapters[i], crossChapter);
    checker.Control(control);
    return errors;
}

}  // namespace mission_check
