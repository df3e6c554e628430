// Writers of the makers' network's texts (KQWT): request texts as the
// client sends them, the service's framed answers, friend entries and
// list entries in their '^'-separated form, and the key-value files
// "oconf.bar" and "serverConfig.sav". The fake service, the tests and the
// fuzz seeds build their texts with these.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kqwt_text {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "f|F|i|G|" and each pair as "key|value|".
std::string Request(int function, int64_t game, const Pairs& pairs);
// "f|F|r|s|" and the fields, each followed by '|'.
std::string Success(int function, const std::vector<std::string>& fields);
// "f|F|r|e|CODE|" and the fields.
std::string Error(int function, int code, const std::vector<std::string>& fields = {});
// The pairs of a success answer ("key|value|" each).
std::string SuccessPairs(int function, const Pairs& pairs);

struct Friend {
    std::string userNumber, name, country;
    std::string numbers = "0,0,0";  // number a, b and c
    int value4 = 0, state = 0;
    std::string currentGame;
    int value7 = 0;
    std::string language, picture, imageTime;
    int mark = 0;
};
// One friend entry: its twelve parts joined by '^'.
std::string FriendEntry(const Friend& f);
// The friend-list answer (function 61): "x|TOTAL|x|" and the entries.
std::string FriendList(const std::vector<Friend>& friends);
// A leaderboard table answer (function 111) with the player's header
// ("y|rank|x|score|") and rows of (rank, name, score).
std::string Rows(int rank, int score, const std::vector<std::pair<std::string, int>>& rows);

// Key, colon, blank and value a line, ended by CR LF or LF.
std::string KeyValueFile(const Pairs& pairs, bool crlf);

}  // namespace kqwt_text
