// The makers' older web service (KQWT) as a fake: the configuration script
// "/ServerConfig.php" and the service script the configuration points at,
// both answering GET queries "b=<packed text>[&v=<version>]". It unpacks
// each request text, checks the fields its function needs, and answers the
// '|'-separated texts the client reads: scripted per function, or a 404, an
// empty 200 or no answer at all. Every decoded request text is kept.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

// The inverse of the client's packing: 6-bit groups of the URL-safe
// alphabet (a-z A-Z 0-9 _ -), least significant bit first, floor(6L/8)
// bytes. Characters outside the alphabet make it fail (empty, false).
bool Blob2String(const std::string& blob, std::string& text);

class FakeKqwt {
public:
    // The path the configuration sends the client to.
    static constexpr const char* kServicePath = "/kqwt.php";

    explicit FakeKqwt(FakeHttpsServer& server);
    ~FakeKqwt();
    void Install();

    // An account the login accepts.
    void AddAccount(const std::string& user, const std::string& password);
    // The answer of a function, as the whole text ("f|15|r|s|..."); an
    // empty text answers an empty 200.
    void SetAnswer(int function, const std::string& answer);
    // The function answers this HTTP status with no body.
    void SetStatus(int function, int status);
    // The function never answers (until the server stops).
    void SetSilent(int function, bool silent);
    // The configuration's pairs after "f|1|r|s|" (default: the secure URL
    // of this server's service path, type and VRPHPVerNo).
    void SetConfigPairs(const std::string& pairs);

    // The decoded request texts in order, and their "v" values.
    std::vector<std::string> Texts() const;
    std::vector<std::string> Versions() const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
