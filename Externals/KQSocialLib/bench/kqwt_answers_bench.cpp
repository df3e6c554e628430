// Friend-list and leaderboard answers of 100, 1000 and 10000 entries, read
// by the KQWT components' field-by-field scan and by one pass of
// boost::split over string views. The columns both make are checked equal
// before anything is timed.
#include <benchmark/benchmark.h>

#include <boost/algorithm/string/split.hpp>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "KQSocialLib/KQWTComponents.h"

namespace {

using sociallib::KQWTLeaderboard;
using sociallib::KQWTUserFriend;

std::string FriendAnswer(int n) {
    std::string text = "x|" + std::to_string(n) + "|x|";
    for (int i = 0; i < n; ++i)
        text += std::to_string(1000 + i) + "^friend" + std::to_string(i) +
                "^FR^1.5,2,3^0^" + std::to_string(i % 3) + "^Halvorin^0^fr^https://p/" +
                std::to_string(i) + "^t" + std::to_string(i) + "^" + std::to_string(i % 2) + "|";
    return text;
}

std::string RowsAnswer(int n) {
    std::string text = "y|3|x|1200|";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i + 1) + "|player" + std::to_string(i) + "|" +
                std::to_string(100000 - i) + "|";
    return text;
}

struct Columns {
    std::vector<std::string> names;
    std::vector<int> numbers;
    bool operator==(const Columns&) const = default;
};

Columns FriendsByComponent(const std::string& answer) {
    KQWTUserFriend component;
    std::string payload = answer;
    component.OnUpdateSuccess(61, payload);
    Columns columns;
    for (int i = 0; i < component.GetFriendCount(); ++i) {
        columns.names.emplace_back(component.GetFriendName(i));
        columns.numbers.push_back(component.GetFriendState(i));
    }
    return columns;
}

Columns FriendsBySplit(const std::string& answer) {
    std::vector<std::string_view> fields;
    boost::split(fields, std::string_view(answer), [](char c) { return c == '|'; });
    Columns columns;
    const int total = std::atoi(std::string(fields[1]).c_str());
    for (int i = 0; i < total && static_cast<size_t>(i + 3) < fields.size(); ++i) {
        std::vector<std::string_view> parts;
        boost::split(parts, fields[i + 3], [](char c) { return c == '^'; });
        columns.names.emplace_back(parts[1]);
        columns.numbers.push_back(std::atoi(std::string(parts[5]).c_str()));
    }
    return columns;
}

Columns RowsByComponent(const std::string& answer) {
    KQWTLeaderboard component;
    std::string payload = answer;
    component.OnUpdateSuccess(111, payload);
    Columns columns;
    for (int i = 0; i < component.GetRowCount(); ++i) {
        columns.names.emplace_back(component.GetRowName(i));
        columns.numbers.push_back(component.GetRowSecondNumber(i));
    }
    return columns;
}

Columns RowsBySplit(const std::string& answer) {
    std::vector<std::string_view> fields;
    boost::split(fields, std::string_view(answer), [](char c) { return c == '|'; });
    Columns columns;
    for (size_t at = 4; at + 3 <= fields.size() - 1; at += 3) {
        columns.names.emplace_back(fields[at + 1]);
        columns.numbers.push_back(std::atoi(std::string(fields[at + 2]).c_str()));
    }
    return columns;
}

template <Columns (*Read)(const std::string&), std::string (*Make)(int)>
void Run(benchmark::State& state, Columns (*other)(const std::string&)) {
    const std::string answer = Make(static_cast<int>(state.range(0)));
    if (!(Read(answer) == other(answer))) {
        state.SkipWithError("the two readers disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(answer));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FriendsComponent(benchmark::State& s) { Run<FriendsByComponent, FriendAnswer>(s, FriendsBySplit); }
void FriendsSplit(benchmark::State& s) { Run<FriendsBySplit, FriendAnswer>(s, FriendsByComponent); }
void RowsComponent(benchmark::State& s) { Run<RowsByComponent, RowsAnswer>(s, RowsBySplit); }
void RowsSplit(benchmark::State& s) { Run<RowsBySplit, RowsAnswer>(s, RowsByComponent); }

BENCHMARK(FriendsComponent)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(FriendsSplit)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(RowsComponent)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(RowsSplit)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
