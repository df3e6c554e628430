// social_hostile OUT [MAX_ABOVE_MIB]: every social client family (the
// friends' picture download, Graph, Twitter, Weibo) against each hostile
// answer of fake_services::HostileAnswers, each family on a loopback server
// of its own, with OUT as the platform's sandbox. Every transfer must end as
// a failure with its error, and the process's peak while one runs must stay
// within MAX_ABOVE_MIB (64 by default) of its peak through the same four
// transfers answered soundly. One line per family and answer; exit 0 when
// every one held, 1 otherwise.
//
// The social library's test runs the same answers on the sanitizer build;
// this program is its Release twin, where the memory is the player's.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostile_families.h"
#include "platform/bundle.h"

namespace {

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when unread.
long long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atoll(line.c_str() + prefix.size());
    }
    return -1;
}

// The peak from here on: freed memory handed back first, then the peak set
// to what the process holds now.
bool RestartPeak() {
    ::malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: social_hostile OUT [MAX_ABOVE_MIB]\n");
        return 2;
    }
    const std::string out = argv[1];
    const long long maxAboveKb = (argc == 3 ? std::atoll(argv[2]) : 64) * 1024;
    std::error_code error;
    std::filesystem::remove_all(out, error);
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "social_hostile: cannot make %s\n", out.c_str());
        return 2;
    }
    platform::SetSandboxRoot(out);

    fake_services::RawTlsServer servers[social_hostile::kFamilies];
    const std::string caFile = out + "/hostile_ca.pem";
    std::string bundle;
    for (fake_services::RawTlsServer& server : servers) {
        if (!server.Start() || !server.WriteCaFile(caFile)) {
            std::fprintf(stderr, "social_hostile: cannot start a server\n");
            return 2;
        }
        std::ifstream pem(caFile);
        bundle.append(std::istreambuf_iterator<char>(pem), std::istreambuf_iterator<char>());
    }
    std::ofstream(caFile, std::ios::trunc) << bundle;
    social_hostile::UseServers(servers, caFile);

    // The answers are made first (the bomb's 64 MiB of zeros pass through
    // memory), then the sound answers are sent: the peak they leave is the
    // one the hostile answers are measured against.
    const std::vector<fake_services::HostileAnswer> answers = fake_services::HostileAnswers();
    for (fake_services::RawTlsServer& server : servers) {
        server.SetAnswer(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        server.SetEndless("", 0);
    }
    const bool all[social_hostile::kFamilies] = {true, true, true, true};
    social_hostile::Outcome outcomes[social_hostile::kFamilies];
    RestartPeak();
    social_hostile::Run(servers, all, outcomes);
    int faults = 0;
    for (int family = 0; family < social_hostile::kFamilies; ++family) {
        if (!outcomes[family].body.has_value()) {
            std::printf("%s, a sound answer: failed with %lld (%s)\n",
                        social_hostile::kFamilyNames[family], outcomes[family].error,
                        outcomes[family].text.c_str());
            ++faults;
        }
    }
    const long long soundPeakKb = StatusKb("VmHWM");
    std::printf("the sound answers: peak %lld kB\n", soundPeakKb);

    for (const fake_services::HostileAnswer& hostile : answers) {
        for (fake_services::RawTlsServer& server : servers) {
            server.SetAnswer(hostile.answer);
            server.SetEndless(hostile.endless, hostile.intervalMs);
        }
        // A dripping body lasts a total deadline: the four families wait
        // for theirs at once. The others run one family at a time, so that
        // each one's peak is its own.
        const bool drips = hostile.intervalMs > 0;
        for (int first = 0; first < social_hostile::kFamilies; ++first) {
            bool which[social_hostile::kFamilies] = {};
            for (int family = 0; family < social_hostile::kFamilies; ++family)
                which[family] = drips || family == first;
            const bool measured = RestartPeak();
            social_hostile::Run(servers, which, outcomes);
            const long long aboveKb = StatusKb("VmHWM") - soundPeakKb;
            for (int family = 0; family < social_hostile::kFamilies; ++family) {
                if (!which[family])
                    continue;
                std::string fault = social_hostile::Fault(family, hostile, outcomes[family]);
                if (fault.empty() && measured && aboveKb > maxAboveKb)
                    fault = "more than " + std::to_string(maxAboveKb / 1024) +
                            " MiB above the sound answers' peak";
                std::printf(
                    "%s, %s: %s, error %lld (%s), peak %+lld kB against the sound "
                    "answers'%s%s\n",
                    social_hostile::kFamilyNames[family], hostile.name,
                    fault.empty() ? "failed as it must" : "WRONG", outcomes[family].error,
                    outcomes[family].text.c_str(), measured ? aboveKb : 0LL,
                    fault.empty() ? "" : ": ", fault.c_str());
                faults += fault.empty() ? 0 : 1;
            }
            if (drips)
                break;
        }
    }
    social_hostile::ForgetServers();
    for (fake_services::RawTlsServer& server : servers)
        server.Stop();
    std::printf("%s\n", faults == 0 ? "every family held" : "some families did not hold");
    std::fflush(stdout);
    std::filesystem::remove_all(out, error);
    return faults == 0 ? 0 : 1;
}
