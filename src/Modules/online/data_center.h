// The choice of the lobby game server's data centre: the one remembered
// from an earlier run ("datacenter" in the documents folder), the only one
// offered, or the one that fits the device's country; the region and area
// the leaderboards and the lobby profile are asked for; and the online
// session's first step, which waits for the game's list and makes the
// choice. All of it runs on the main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Reads the remembered choice into the stored selection. False when the
// file cannot be opened or holds 256 bytes or more (too long for a name:
// the file counts as absent).
bool ReadDataCenterFile();
// Stores `name` for this run and writes it to the file (its bytes only); a
// short write deletes the file, so that no partial name is read back.
void SaveSelectedDataCenter(const std::string& name);
// The stored selection, read from the file first when it is empty.
std::string GetSelectedDataCenter();
// Forgets the stored selection (tests; a new run).
void ClearSelectedDataCenter();

// The choice by country over the locator's list (objects with "name",
// "country_code" and "preferred"); `country` is the device's, compared in
// upper case. The one-argument form takes the online-services client's
// device country.
std::string ChooseDataCenter(const Json::Value& list, const std::string& country);
std::string ChooseDataCenter(const Json::Value& list);

// "US", "UK", "FR", ..., "Global" for a country text (exact comparison).
std::string GetRegionForCountry(const std::string& country);
// "CN" for the data centre "chn", else the device country's region.
std::string GetAreaFor(const std::string& dataCenter, const std::string& deviceCountry);
// The region of the locale's country, "WORLD" in place of "Global".
std::string GetLeaderboardRegionFor(const std::string& localeCountry);

// What the session's data-centre step reads and changes of the game
// object.
struct DataCenterListing {
    const Json::Value* list = nullptr;
    bool* listReady = nullptr;
    bool* listing = nullptr;
    // A data-centre file was found when the listing started.
    bool fileFound = false;
    std::string* currentName = nullptr;
};

// The online session's step 0. Each call is one frame: true when the
// choice is made (the session goes on to step 1). `status` gets the
// status line's text whenever the list is ready. An empty or invalid list
// asks the game for the list again once 10001 ms have passed since the
// first such frame of the run (and at every such frame after that).
class DataCenterStep {
public:
    static constexpr int64_t kRelistAfterMs = 10001;
    bool Run(DataCenterListing& game, int64_t nowMs, std::string* status,
             const std::string& country);

private:
    bool failureNoted_ = false;
    int64_t firstFailureMs_ = 0;
};
