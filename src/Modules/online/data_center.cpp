/*
 * Settles which data centre the game uses and keeps that choice in memory and in a small file
 * between runs. DataCenterStep::Run drives the work: it waits until the game's list is ready,
 * takes the remembered name if a file was found, and otherwise picks from the list and saves the
 * pick. GetSelectedDataCenter then hands out the stored name and tries the file while that name is
 * empty. The stored selection is one string shared without a lock, so these functions belong on
 * one thread. Separate table lookups turn a country text into a region name.
 */
#include "data_center.h"

#include <json/writer.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "Nimbra/Nimbra.h"
#include "kqf/kqf_file_system.h"
#include "online_json.h"
#include "platform/bundle.h"

namespace {

// The read buffer's size in bytes. A read that fills it counts as too long, so the longest name
// that can come back is 255 bytes.
constexpr long kDataCenterFileLimit = 256;

// A function-local static is built on first use, so start-up code of another file cannot reach it
// too early.
std::string& StoredSelection() {
    static std::string selection;
    return selection;
}

std::string DataCenterPath() {
    std::string folder = platform::DocumentsPath();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "datacenter";
}

void RemoveDataCenterFile(const std::string& path) {
    if (kqf::FileSystem* files = kqf::FileSystem::GetInstance())
        files->RemoveFile(path.c_str());
    else
        std::remove(path.c_str());
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsTrue(const Json::Value& object, const char* name) {
    const Json::Value& value = JsonMember(object, name);
    // The type has to be bool: the number 1 or the text "true" counts as false.
    return value.isBool() && value.asBool();
}

// A data centre's name goes into the lobby's requests, the session's status
// line and a file of its own: a plain name is letters, digits, '-' or '_',
// short enough for that file. Anything else (a path, a query, a line break)
// is no name of ours.
constexpr size_t kDataCenterNameLimit = kDataCenterFileLimit - 1;

bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > kDataCenterNameLimit)
        return false;
    for (const char c : name) {
        // std::isalnum is undefined for negative values other than EOF, and a plain char above
        // 0x7F can be negative.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_')
            return false;
    }
    return true;
}

// The list without the elements whose name is not plain, each refused with
// a line. An element without a name stays: the choice has always passed
// over it as an empty name.
Json::Value UsableDataCenters(const Json::Value& list) {
    Json::Value usable(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string name = JsonMemberString(list[i], "name");
        if (!name.empty() && !IsPlainName(name)) {
            std::printf(
                "[online] the data centre list's element %u is refused: its name of %zu "
                "bytes is not a plain name\n",
                static_cast<unsigned>(i), name.size());
            continue;
        }
        usable.append(list[i]);
    }
    return usable;
}

}  // namespace

bool ReadDataCenterFile() {
    const std::string path = DataCenterPath();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char name[kDataCenterFileLimit];
    const size_t got = std::fread(name, 1, sizeof name, file);
    // ferror has to be asked before fclose ends the stream. A read error is refused like a full
    // buffer, so half a name is not taken.
    const bool tooLong = got >= sizeof name || std::ferror(file) != 0;
    std::fclose(file);
    // A name this long was never written by this game, and an empty file
    // names nothing (a write cut short leaves one): neither is taken as a
    // remembered choice at all.
    if (tooLong || got == 0)
        return false;
    // An earlier version kept whatever the list named.
    if (!IsPlainName(std::string(name, got))) {
        std::printf(
            "[online] the remembered data centre of %zu bytes is not a plain name: it is "
            "not taken\n",
            got);
        return false;
    }
    // Reached after the checks above; on a refusal the stored selection stays as it was.
    StoredSelection().assign(name, got);
    return true;
}

void SaveSelectedDataCenter(const std::string& name) {
    // Memory takes the name first, so this run keeps its choice even when the file cannot be
    // written.
    StoredSelection() = name;
    const std::string path = DataCenterPath();
    // No name is no choice: the file goes rather than naming "".
    if (name.empty() || name.size() >= static_cast<size_t>(kDataCenterFileLimit)) {
        // A name of 256 bytes or more also ends here, since ReadDataCenterFile would refuse it.
        RemoveDataCenterFile(path);
        return;
    }
    // Written beside and renamed over: the file holds the old name or the
    // new one, never a part of either.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return;
    const size_t written = std::fwrite(name.data(), 1, name.size(), file);
    // Buffered bytes may reach the disk as late as fflush or fclose, so a full disk can show there
    // although fwrite took the whole name. If a step fails, the temporary is removed and the
    // earlier file stays.
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written < name.size() || !flushed || !closed ||
        std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

std::string GetSelectedDataCenter() {
    if (StoredSelection().empty())
        ReadDataCenterFile();
    return StoredSelection();
}

void ClearSelectedDataCenter() {
    StoredSelection().clear();
}

// A matching country code wins, then the last preferred element, then the last one not named
// "chn", then "asa". For device country "us" and the elements eur (DE), chn (CN), jpn (JP), none
// preferred, nothing matches "US": fallback becomes eur, skips chn and ends as jpn. A further
// element usa (US) would win instead. For "CN" no fallback is gathered.
std::string ChooseDataCenter(const Json::Value& given, const std::string& deviceCountry) {
    const std::string country = Upper(deviceCountry);
    std::string result = "asa";
    std::string fallback;
    if (!given.isArray() || given.empty())
        return country == "CN" ? "chn" : result;
    const Json::Value list = UsableDataCenters(given);
    if (list.empty())
        return country == "CN" ? "chn" : result;
    // Counted after the filter: if one of two elements was refused, the other is taken whatever
    // its country.
    if (list.size() == 1)
        return JsonMemberString(list[0u], "name");
    bool found = false;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        const std::string code = JsonMemberString(element, "country_code");
        const std::string name = JsonMemberString(element, "name");
        if (code == country) {
            result = name;
            found = true;
            break;
        }
        // There is no break here, because a later element with the device's country code must
        // still replace a preferred one.
        if (IsTrue(element, "preferred")) {
            result = name;
            found = true;
        } else if (country != "CN" && name != "chn") {
            fallback = name;
        }
    }
    if (found)
        return result;
    return fallback.empty() ? "asa" : fallback;
}

std::string ChooseDataCenter(const Json::Value& list) {
    std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    return ChooseDataCenter(list, client ? client->GetDeviceInfo().country : std::string());
}

std::string GetRegionForCountry(const std::string& country) {
    static const struct {
        const char* country;
        const char* region;
    } kRegions[] = {
        {"US", "US"},   {"UK", "UK"},      {"FR", "FR"},         {"JP", "JP"},
        {"CN", "CN"},   {"AUS", "AUS"},    {"Australia", "AUS"}, {"Canada", "CAD"},
        {"CAD", "CAD"}, {"DE", "DE"},      {"RUS", "RUS"},       {"KR", "KR"},
        {"BRA", "BRA"}, {"Brazil", "BRA"}, {"IT", "IT"},         {"Italy", "IT"},
    };
    for (const auto& row : kRegions)
        if (country == row.country)
            return row.region;
    return "Global";
}

std::string GetAreaFor(const std::string& dataCenter, const std::string& deviceCountry) {
    return dataCenter == "chn" ? "CN" : GetRegionForCountry(deviceCountry);
}

std::string GetLeaderboardRegionFor(const std::string& localeCountry) {
    const std::string region = GetRegionForCountry(localeCountry);
    return region == "Global" ? "WORLD" : region;
}

bool DataCenterStep::Run(DataCenterListing& game, int64_t nowMs, std::string* status,
                         const std::string& country) {
    if (game.listReady == nullptr || !*game.listReady)
        return false;
    const Json::Value& list = game.list != nullptr ? *game.list : Json::Value::nullSingleton();
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    std::string text = "datacenter listed, " + Json::writeString(compact, list);
    bool chosen = false;
    // A remembered name is taken before the list is looked at, even when the list is empty.
    if (game.fileFound) {
        text += "select from save " + GetSelectedDataCenter();
        chosen = true;
    } else if (!list.isNull() && !list.empty()) {
        if (list.isArray() && list.size() == 1) {
            SaveSelectedDataCenter(JsonMemberString(list[0u], "name"));
            text += "only one dc, " + GetSelectedDataCenter();
        } else {
            SaveSelectedDataCenter(ChooseDataCenter(list, country));
            text += "select dc " + GetSelectedDataCenter();
        }
        chosen = true;
    } else {
        text += "no data center found";
        text += " not valid";
        if (!failureNoted_) {
            failureNoted_ = true;
            firstFailureMs_ = nowMs;
        }
        // A first failure at 5000 ms clears the flags at 15001 ms; Run then returns early until
        // the game sets listReady again.
        if (nowMs - firstFailureMs_ >= kRelistAfterMs) {
            *game.listReady = false;
            if (game.listing != nullptr)
                *game.listing = false;
        }
    }
    if (chosen && game.currentName != nullptr)
        *game.currentName = GetSelectedDataCenter();
    if (status != nullptr)
        *status = text;
    return chosen;
}
