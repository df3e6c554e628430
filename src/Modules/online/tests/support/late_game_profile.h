// The key-value document of a player deep into the game, as its cloud
// profile goes up: the default members, thirty skills, sixty side missions,
// two hundred and forty collected goods, the hundred credited store transactions the
// shop keeps, and the ten embedded sections' documents, whose packed bytes
// (deflated and enciphered on the device) are as good as random. Its compact
// text is above 8 KB; its bytes are the same on every run.
#pragma once

#include <json/value.h>
#include <kqwebtools/codec.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace online_testing {

inline Json::Value LateGameProfile() {
    std::mt19937 random(7);
    Json::Value document(Json::objectValue);
    document["_ver"] = 1;
    document["_ca"] = "ch3";
    document["_na"] = "Reyna";
    document["xp"] = 48210;
    document["_tz"] = 1798545600;
    document["_mfc"] = 2;
    for (int count : {41, 17, 3})
        document["_mic"].append(count);
    for (int i = 0; i < 30; ++i)
        document["_sk"][std::to_string(60 + i)] = static_cast<int>(random() % 6);
    for (int i = 1; i <= 60; ++i)
        document["_mi"]["sm"].append(i);
    for (int i = 1; i <= 24; ++i)
        document["_mi"]["prm"].append(i);
    for (int i = 0; i < 240; ++i)
        document["_go"][std::to_string(1000 + i * 7)] = static_cast<int>(1 + random() % 9);
    Json::Value& inventory = document["_inventory"];
    inventory["coins"] = 4321;
    inventory["Suit_Omb"] = 1;
    inventory["Suit_Iro"] = 1;
    inventory["Iap_item"] = 12;
    inventory["Iap_hp"] = 3;
    for (int i = 0; i < 100; ++i) {
        char id[24];
        std::snprintf(id, sizeof id, "2000000%09u", static_cast<unsigned>(random() % 1000000000u));
        document["_iap_credited"].append(id);
    }
    const struct {
        const char* name;
        size_t bytes;
    } sections[] = {{"Profile", 420}, {"Sky", 40},      {"Blob", 200},   {"Skills", 40},
                    {"Trophy", 180},  {"Quest", 900},   {"Tutorial", 60}, {"FogMap", 500},
                    {"Flags", 30},    {"Counter", 30}};
    for (const auto& section : sections) {
        std::vector<uint8_t> bytes(section.bytes);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        std::string packed;
        kqwebtools::Base64UrlEncode(bytes.data(), bytes.size(), packed);
        document["_ud"][std::string("ud_") + section.name] =
            "{\"b\":\"" + packed + "\",\"t\":1767225600,\"v\":1}";
    }
    return document;
}

}  // namespace online_testing
