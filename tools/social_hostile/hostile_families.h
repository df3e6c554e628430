// The social client families run against hostile servers on 127.0.0.1: the
// friends' picture download, the Graph API, Twitter and Weibo, each on a
// server of its own. Shared by the social library's test and by the
// social_hostile program, which runs the same answers on the Release build.
#pragma once

#include <optional>
#include <string>

#include "raw_tls.h"

namespace social_hostile {

inline constexpr int kFamilies = 4;
extern const char* const kFamilyNames[kFamilies];

// libcurl's codes the clients report: a callback refused what came (the
// header bound, the body limit) and the total deadline.
inline constexpr long long kWriteError = 23;
inline constexpr long long kTimedOut = 28;

struct Outcome {
    bool done = false;
    // A success: what the client was given.
    std::optional<std::string> body;
    long long error = 0;
    std::string text;
};

// Points the four families at `servers` (picture download, Graph, Twitter,
// Weibo), trusting `caFile`, with a Twitter session; Forget takes it back.
void UseServers(fake_services::RawTlsServer (&servers)[kFamilies], const std::string& caFile);
void ForgetServers();

// Sends one request of each family in `which` at once and waits for their
// ends, running the main run loop meanwhile (Weibo answers there).
void Run(fake_services::RawTlsServer (&servers)[kFamilies], const bool (&which)[kFamilies],
         Outcome (&outcomes)[kFamilies]);

// Empty when `outcome` is the end a family must meet against `hostile`: a
// failure with its error, never a success holding what the server sent;
// otherwise what was wrong.
std::string Fault(int family, const fake_services::HostileAnswer& hostile, const Outcome& outcome);

}  // namespace social_hostile
