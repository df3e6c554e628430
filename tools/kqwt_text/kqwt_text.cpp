#include "kqwt_text.h"

namespace kqwt_text {

std::string Request(int function, int64_t game, const Pairs& pairs) {
    std::string text = "f|" + std::to_string(function) + "|i|" + std::to_string(game) + "|";
    for (const auto& [key, value] : pairs)
        text += key + "|" + value + "|";
    return text;
}

std::string Success(int function, const std::vector<std::string>& fields) {
    std::string text = "f|" + std::to_string(function) + "|r|s|";
    for (const std::string& field : fields)
        text += field + "|";
    return text;
}

std::string Error(int function, int code, const std::vector<std::string>& fields) {
    std::string text = "f|" + std::to_string(function) + "|r|e|" + std::to_string(code) + "|";
    for (const std::string& field : fields)
        text += field + "|";
    return text;
}

std::string SuccessPairs(int function, const Pairs& pairs) {
    std::vector<std::string> fields;
    for (const auto& [key, value] : pairs) {
        fields.push_back(key);
        fields.push_back(value);
    }
    return Success(function, fields);
}

std::string FriendEntry(const Friend& f) {
    return f.userNumber + "^" + f.name + "^" + f.country + "^" + f.numbers + "^" +
           std::to_string(f.value4) + "^" + std::to_string(f.state) + "^" + f.currentGame + "^" +
           std::to_string(f.value7) + "^" + f.language + "^" + f.picture + "^" + f.imageTime +
           "^" + std::to_string(f.mark);
}

std::string FriendList(const std::vector<Friend>& friends) {
    std::vector<std::string> fields{"x", std::to_string(friends.size()), "x"};
    for (const Friend& f : friends)
        fields.push_back(FriendEntry(f));
    return Success(61, fields);
}

std::string Rows(int rank, int score, const std::vector<std::pair<std::string, int>>& rows) {
    std::vector<std::string> fields{"y", std::to_string(rank), "x", std::to_string(score)};
    int position = 1;
    for (const auto& [name, points] : rows) {
        fields.push_back(std::to_string(position++));
        fields.push_back(name);
        fields.push_back(std::to_string(points));
    }
    return Success(111, fields);
}

std::string KeyValueFile(const Pairs& pairs, bool crlf) {
    std::string text;
    for (const auto& [key, value] : pairs)
        text += key + ": " + value + (crlf ? "\r\n" : "\n");
    return text;
}

}  // namespace kqwt_text
