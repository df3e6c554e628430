#include "fake_portal.h"

#include <atomic>
#include <memory>
#include <string>

namespace fake_services {

void InstallFakePortal(FakeHttpsServer& server, int32_t unread) {
    auto saved = std::make_shared<std::atomic<bool>>(false);
    Route news;
    news.path = "/redir/ingamenews.php";
    news.handler = [saved, unread](const RecordedRequest& request, Route& answer) {
        if (request.query.rfind("action=checkNews", 0) == 0) {
            answer.contentType = "application/json";
            answer.body = "{\"success\": true, \"unread\": " +
                          std::to_string(saved->load() ? 0 : unread) + "}";
        } else if (request.query.rfind("action=saveNews", 0) == 0) {
            saved->store(true);
            answer.contentType = "application/json";
            answer.body = R"({"success": true, "current-id": 57})";
        } else {
            answer.contentType = "text/html";
            answer.body =
                "<p>News</p><a href=\"checkreward:R7:delivered:1\">gift</a>"
                "<a href=\"exit:\">close</a>";
        }
    };
    server.AddRoute(news);
    Route care;
    care.path = "/redir/ingamebrowser.php";
    care.contentType = "text/html";
    care.body = "<p>Customer care</p><a href=\"exit:\">close</a>";
    server.AddRoute(care);
    Route page;
    page.path = "/redir/";
    page.contentType = "text/html";
    page.body = "<p>Portal</p><a href=\"exit:\">close</a>";
    server.AddRoute(page);
}

}  // namespace fake_services
