/*
 * Checks what reaches the host through the global host pointer: cleaned file paths and formatted
 * log lines. Each test installs a RecordingHost, calls the free functions, and reads what the host
 * stored.
 */
#include "ui/script/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace swf {
namespace {

struct RecordingHost : HostInterface {
    // Returns null even for an accepted path, so acceptance is judged by whether opened gained an
    // entry.
    HostFile* openFile(const char* path, const char*) override {
        opened.push_back(path);
        return nullptr;
    }
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> opened;
    std::vector<std::string> lines;
};

TEST(HostInterface, OpenerRefusesPathsThatLeaveItsFolders) {
    struct Case {
        const char* path;
        const char* cleaned;  // null: refused
    };
    // Cleaning drops empty and "." parts, turns backslashes into slashes and lets ".." cancel the
    // folder before it. A path that climbs above its start, is absolute, contains a colon or
    // cleans to nothing is refused.
    const Case cases[] = {
        {"hud.swf", "hud.swf"},
        {"ui/./menus//main.swf", "ui/menus/main.swf"},
        {"ui/../hud.swf", "hud.swf"},
        {"ui\\hud.swf", "ui/hud.swf"},
        {"../hud.swf", nullptr},
        {"ui/../../etc/passwd", nullptr},
        {"/etc/passwd", nullptr},
        {"\\server\\share", nullptr},
        {"C:\\movies\\a.swf", nullptr},
        {"http://example.com/a.swf", nullptr},
        {"file:hud.swf", nullptr},
        {"", nullptr},
        {"ui/..", nullptr},
    };
    RecordingHost host;
    setHostInterface(&host);
    for (const Case& c : cases) {
        host.opened.clear();
        EXPECT_EQ(openHostPath(c.path, "rb"), nullptr);
        if (c.cleaned) {
            ASSERT_EQ(host.opened.size(), 1u) << c.path;
            EXPECT_EQ(host.opened[0], c.cleaned);
        } else {
            EXPECT_TRUE(host.opened.empty()) << c.path;
        }
    }
    // The host is a local object, so the global pointer is cleared before it goes out of scope.
    setHostInterface(nullptr);
}

TEST(HostInterface, LogLevelsAndTrace) {
    RecordingHost host;
    setHostInterface(&host);
    logError("error: %d\n", 7);
    // logTrace() adds the newline itself; logError() and logMessage() pass the text on as given.
    logTrace("hello");
    setLogIndent(2);
    logMessage("x");
    setLogIndent(0);
    setHostInterface(nullptr);
    logError("nobody hears this");
    ASSERT_EQ(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[0], "1:error: 7\n");
    EXPECT_EQ(host.lines[1], "0:hello\n");
    EXPECT_EQ(host.lines[2], "0:\t\tx");
}

}  // namespace
}  // namespace swf
