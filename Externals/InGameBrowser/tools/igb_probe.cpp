// The in-game browser end to end against the fake portal on 127.0.0.1: the
// unread news counted, the news page shown, a reward taken from it, the page
// closed by "exit:" and the news saved, then counted again from the saved
// id. Prints a trace, compared with a golden text, and writes the toolbar's
// back arrow.
//   igb_probe BACK_ARROW.png --golden FILE | --write-golden FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InGameBrowser/InGameBrowser.h"
#include "InGameBrowser/InGameBrowserNative.h"
#include "fake_https.h"
#include "http_web_loader.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "platform/web_view.h"

namespace {

// Every line passed to Line() is kept here in call order. main joins them at the end into the text
// that is compared or written, so the order of calls is part of the golden result.
std::vector<std::string> gTrace;

void Line(const std::string& text) {
    gTrace.push_back(text);
    std::printf("%s\n", text.c_str());
}

// Turns the main run loop in slices of 0.02 s until done() holds, and gives up with false after 30
// s. done() is tested before the clock, so a condition that already holds returns true without a
// turn of the loop.
template <typename F>
bool Pump(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::RunLoop::Main().RunOnce(0.02);
    }
    return true;
}

// Needs a base that isn't empty and doesn't occur in "PORTAL": each search starts again at the
// front of the text, so such a base would be found forever.
std::string Between(const std::string& text, const std::string& base) {
    // The server's port changes from run to run: the trace names it PORTAL.
    std::string out = text;
    for (size_t at = out.find(base); at != std::string::npos; at = out.find(base))
        out.replace(at, base.size(), "PORTAL");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong arguments, 1 for a step that failed or a trace that differs, 0 for a
    // match or a written golden.
    if (argc != 4 || (std::string(argv[2]) != "--golden" && std::string(argv[2]) != "--write-golden")) {
        std::fprintf(stderr, "usage: igb_probe BACK_ARROW.png --golden FILE | --write-golden FILE\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::string(tmp != nullptr ? tmp : "/tmp") + "/igb_probe";
    // Starts from an empty directory, so that the news index read near the end can't be one left
    // by an earlier run.
    std::system(("rm -rf '" + root + "' && mkdir -p '" + root + "'").c_str());
    platform::SetSandboxRoot(root);

    fake_services::FakeHttpsServer server;
    if (!server.Start())
        return 1;
    const std::string ca = root + "/ca.pem";
    if (!server.WriteCaFile(ca))
        return 1;
    platform::SetSetting("http.caFile", ca);
    platform::SetSetting("locale.country", "FR");
    promo::InstallHttpWebLoader();

    fake_services::Route news;
    news.path = "/redir/ingamenews.php";
    // One route serves three kinds of request, told apart by how the query begins: rfind(prefix,
    // 0) == 0 matches only at the front, so "action=" has to be the first parameter. The unread
    // answer is a fixed 3, whatever id the request carries.
    news.handler = [](const fake_services::RecordedRequest& request, fake_services::Route& answer) {
        if (request.query.rfind("action=checkNews", 0) == 0) {
            answer.contentType = "application/json";
            answer.body = R"({"success": true, "unread": 3})";
        } else if (request.query.rfind("action=saveNews", 0) == 0) {
            answer.contentType = "application/json";
            answer.body = R"({"success": true, "current-id": 57})";
        } else {
            answer.contentType = "text/html";
            answer.body = "<a href=\"checkreward:R7:delivered:1\">gift</a><a href=\"exit:\">close</a>";
        }
    };
    server.AddRoute(news);

    platform::View host;
    InGameBrowser::InitParams params;
    params.gameCode = "VLD2";
    params.gameVersion = "1.0.0";
    params.gameLanguage = "fr";
    params.clientID = "probe";
    params.baseURL = server.BaseUrl();
    params.anonymousAccount = "anon";
    params.parentView = &host;
    InGameBrowser::Init(params);
    igb::InGameBrowserNative& browser = igb::InGameBrowserNative::shared();
    const std::string base = browser.baseURL();
    std::vector<int32_t> counts;
    // The number of entries in counts is what the waits below watch: 1 after the first refresh, 2
    // after the page closes, 3 after the last refresh. The callback has to be set before the first
    // refresh for that tally to hold.
    InGameBrowser::SetUnreadNewsChangedCallback([&](int32_t count) {
        counts.push_back(count);
        Line("unread news: " + std::to_string(count));
    });
    bool exited = false;
    browser.setRewardCallback([](const std::string& reward, bool delivered) {
        Line("reward " + reward + (delivered ? " delivered" : " pending"));
    });
    browser.setIGBExitCallback([&] {
        exited = true;
        Line("browser closed");
    });

    InGameBrowser::RefreshUnreadNewsNumber();
    if (!Pump([&] { return counts.size() == 1; }))
        return 1;
    InGameBrowser::ShowNews();
    // The null test comes first because the web view may not exist yet while the loop turns.
    if (!Pump([&] { return browser.webView() != nullptr && !browser.webView()->IsLoading(); }))
        return 1;
    Line("page " + Between(browser.webView()->Url(), base));
    for (const char* link : {"checkreward:R7:delivered:1", "exit:"}) {
        Line(std::string("tap ") + link);
        browser.webView()->TapLink(link);
        // Posted work is run after each tap and before the next one, so that what the reward link
        // posts is traced ahead of "tap exit:".
        InGameBrowser::RunPosted();
    }
    // Nothing here asks for the second count: closing the page has to bring it about. The test is
    // for exactly 2, so an extra count would end in a timeout rather than pass unseen.
    if (!Pump([&] { return exited && counts.size() == 2; }))
        return 1;
    InGameBrowser::RefreshUnreadNewsNumber();
    if (!Pump([&] { return counts.size() == 3; }))
        return 1;
    // A body that begins with "data=" is only marked as present; its content stays out of the
    // trace.
    for (const fake_services::RecordedRequest& request : server.Requests())
        Line(request.method + " " + request.path + "?" + request.query +
             (request.body.rfind("data=", 0) == 0 ? " (enciphered parameters)" : ""));
    // Only the first line is read. If the file is missing, saved stays empty and the trace line
    // ends after the colon, which shows up in the comparison instead of stopping the run.
    std::ifstream index(platform::CachesPath() + "/lastnewsindex/LNI_FR_FR.txt");
    std::string saved;
    std::getline(index, saved);
    Line("news index file: " + saved);

    // Written before the comparison, so the picture is there to look at even when the trace
    // differs.
    if (!platform::WritePng(argv[1], igb::BackArrowImage()))
        return 1;
    promo::UninstallHttpWebLoader();
    server.Stop();

    std::string trace;
    for (const std::string& line : gTrace)
        trace += line + "\n";
    if (std::string(argv[2]) == "--write-golden") {
        std::ofstream(argv[3]) << trace;
        return 0;
    }
    // A golden file that can't be opened leaves expected empty, which counts as a difference
    // because the trace always has lines.
    std::ifstream golden(argv[3]);
    std::stringstream expected;
    expected << golden.rdbuf();
    if (expected.str() != trace) {
        std::fprintf(stderr, "igb_probe: the trace differs from %s\n", argv[3]);
        return 1;
    }
    return 0;
}
