// Runs a fixed list of requests through the social library on one canned
// network and prints what each one answered, one request to a paragraph:
//   social_probe --net test|ldap [--config FILE] [--expect TRACE]
// The configuration defaults to every platform section naming Test and
// Ldap; with --expect the trace is compared with the file and the program
// fails on the first line that differs.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KQSocialLib/CannedSNSWrappers.h"
#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSWrapperBase.h"

using namespace sociallib;

namespace {

const char* const kDefaultConfig = R"({"snsConfig":{"iPhone":{"Test":{},"Ldap":{}}}})";

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// Texts are printed quoted with their line breaks shown, so a trace keeps
// one value to a line.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

void Print(std::string& trace, const SNSRequestState& request) {
    // The canned networks have no printable name: their number is shown.
    trace += getRequestTypeName(request.m_requestType) + " network " +
             std::to_string(request.m_network) + " state " + std::to_string(request.m_state) + "\n";
    trace += "  text " + Quoted(request.m_resultString) + "\n";
    for (const std::string& item : request.m_stringList)
        trace += "  item " + item + "\n";
    for (const auto& [id, name] : request.m_stringMap)
        trace += "  name " + id + " = " + name + "\n";
    for (const auto& [id, user] : request.m_userData) {
        trace += "  user " + id + "\n";
        for (const auto& [field, value] : user.m_fields)
            trace += "    " + field + " = " + value + "\n";
    }
}

// Runs the queue until its head has finished, prints it and pops it.
bool Finish(ClientSNSInterface* facade, std::string& trace) {
    for (int turn = 0; turn < 100; ++turn) {
        if (facade->update()) {
            Print(trace, *facade->getCurrentRequestState());
            facade->popCurrentRequest();
            return true;
        }
    }
    trace += "no request finished\n";
    return false;
}

// Queues a request of a type without an entry point of its own, as the
// entry points do: validated, then appended with the parameters the
// backends read (friends: the filter and a list; user names: the ids).
void Queue(ClientSNSInterface* facade, int32_t network, int32_t type,
           void (SNSWrapperBase::*operation)(SNSRequestState&),
           const std::function<void(SNSRequestState&)>& parameters) {
    if (!facade->validateRequest(network, type))
        return;
    auto* request = new SNSRequestState(
        network,
        [operation](SNSWrapperBase* backend, SNSRequestState& state) {
            (backend->*operation)(state);
        },
        type, SNS_RESPONSE_TEXT, SNS_REQUEST_STATE_QUEUED);
    parameters(*request);
    facade->appendRequest(request);
}

}  // namespace

int main(int argc, char** argv) {
    std::string net;
    std::string configPath;
    std::string expectPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--net") == 0)
            net = argv[i + 1];
        else if (std::strcmp(argv[i], "--config") == 0)
            configPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--expect") == 0)
            expectPath = argv[i + 1];
    }
    const int32_t network = net == "test" ? CLIENT_SNS_TEST : net == "ldap" ? CLIENT_SNS_LDAP : -1;
    if (network < 0) {
        std::fprintf(stderr,
                     "usage: social_probe --net test|ldap [--config FILE] [--expect TRACE]\n");
        return 2;
    }
    std::string config = kDefaultConfig;
    if (!configPath.empty() && !ReadFile(configPath, config)) {
        std::fprintf(stderr, "social_probe: cannot read %s\n", configPath.c_str());
        return 1;
    }
    RegisterCannedSNSBackends();
    ClientSNSInterface::setResourceReader([config](const char* name, std::string& text) {
        if (std::strcmp(name, "snsconfig.json") != 0)
            return false;
        text = config;
        return true;
    });
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();

    std::string trace;
    bool finished = true;
    facade->initSNS(network, 2, true);
    finished &= Finish(facade, trace);
    facade->login(network);
    finished &= Finish(facade, trace);
    facade->getUid(network);
    finished &= Finish(facade, trace);
    Queue(facade, network, SNS_REQUEST_TYPE_FRIENDS, &SNSWrapperBase::getFriends,
          [](SNSRequestState& request) {
              request.writeParamCount(2);
              request.writeIntParam(FRIEND_ALL);
              request.writeStringListParam({});
          });
    finished &= Finish(facade, trace);
    facade->getUserData(network, {"playing_a", "playing_b"}, false, 0);
    finished &= Finish(facade, trace);
    Queue(facade, network, SNS_REQUEST_TYPE_USER_NAMES, &SNSWrapperBase::getUserNames,
          [](SNSRequestState& request) {
              request.writeParamCount(1);
              request.writeStringListParam({"playing_a", "not_playing_d"});
          });
    finished &= Finish(facade, trace);
    Queue(facade, network, SNS_REQUEST_TYPE_AVATAR, &SNSWrapperBase::getAvatar,
          [](SNSRequestState& request) { request.writeParamCount(0); });
    finished &= Finish(facade, trace);
    // The second id request while the first still waits is refused.
    facade->getUid(network);
    facade->getUid(network);
    finished &= Finish(facade, trace);
    finished &= Finish(facade, trace);
    ClientSNSInterface::destroyInstance();

    std::fputs(trace.c_str(), stdout);
    if (!finished)
        return 1;
    if (expectPath.empty())
        return 0;
    std::string expected;
    if (!ReadFile(expectPath, expected)) {
        std::fprintf(stderr, "social_probe: cannot read %s\n", expectPath.c_str());
        return 1;
    }
    if (expected != trace) {
        std::istringstream got(trace), want(expected);
        std::string a, b;
        for (int line = 1;; ++line) {
            const bool moreGot = static_cast<bool>(std::getline(got, a));
            const bool moreWant = static_cast<bool>(std::getline(want, b));
            if (!moreGot && !moreWant)
                break;
            if (a != b || moreGot != moreWant) {
                std::fprintf(stderr,
                             "social_probe: line %d differs from %s:\n  got  %s\n  want %s\n", line,
                             expectPath.c_str(), a.c_str(), b.c_str());
                break;
            }
        }
        return 1;
    }
    return 0;
}
