// The alerts service's fake: GET "/alerts/me" and "/alerts/targets" answer
// the event stream of a script (the player's new connections and
// messages), or the script's plain answer when it is not a stream. Scripts
// are files of this form, one directive or text line a line:
//
//   # a comment
//   @pause 50          the next text is written 50 ms later
//   event: message     any other line is written as it is, with its "\n"
//   data: {"from": "facebook:ann"}
//                      (an empty line ends an event, as on the wire)
//   @hold 2000         keep-alive comments every 50 ms for 2 s
//   @abort             the connection is dropped here
//   @answer 200 text/html   not a stream: the lines after it are the body,
//                      sent 300 ms after the headers
//
// The stream ends (its chunked body closed) after the last line. Answers on
// the routes of a FakeHttpsServer it is given; routes added after it still
// win, so a test can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

struct AlertScript {
    std::vector<SseStep> steps;
    // An "@answer" script: its status, type and body instead of a stream.
    bool plain = false;
    int status = 200;
    std::string contentType;
    std::string body;
};

// False with a message naming the line for a directive it does not know
// or a number that is not one.
bool ParseAlertScript(const std::string& text, AlertScript& out, std::string& error);
bool LoadAlertScript(const std::string& path, AlertScript& out, std::string& error);

class FakeAlerts {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeAlerts(FakeHttpsServer& server, TokenOwner owner);
    ~FakeAlerts();
    void Install();

    // The script the next streams answer; an empty one ends at once.
    void SetScript(const AlertScript& script);
    // How many streams were opened.
    int Streams() const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
