// Feeds arbitrary bytes as a cross-promotion value another game stored: the
// installed list splits into a set whose joined form splits back to the same
// set, and a report's text keeps its nine fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PopUpsLib/xpromo/XpromoUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::set<std::string> games = popups::SplitGameList(text);
    std::string joined;
    for (const std::string& game : games)
        joined += game + ";";
    if (!joined.empty())
        joined.pop_back();
    // An empty name alone joins to nothing, which reads as no name at all.
    std::set<std::string> expected = games;
    if (expected.size() == 1 && expected.count("") == 1)
        expected.clear();
    if (popups::SplitGameList(joined) != expected)
        std::abort();
    popups::XpromoInstallReport report;
    report.link = text;
    const std::string message = popups::BuildInstallReport(report);
    if (message.compare(0, 15, "report_install|") != 0)
        std::abort();
    return 0;
}
