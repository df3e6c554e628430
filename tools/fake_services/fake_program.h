// The start-up that every fake server program shares: "--define NAME=VALUE"
// definitions, the routes files filled from them and from the server's own
// address, the port and CA files a test waits for, and the stop signals.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_accounts.h"
#include "fake_https.h"

namespace fake_services {

using Definitions = std::vector<std::pair<std::string, std::string>>;

// Adds "NAME=VALUE" to the definitions; false when it has no name.
bool AddDefinition(const std::string& definition, Definitions& defines);

// Reads the routes files in order (a later route of the same method and path
// wins), with "${SELF_HOST}" and "${SELF_URL}" naming the started server
// besides the definitions. False, with "PROGRAM: error" on stderr, at the
// first file that does not load.
bool LoadProgramRoutes(const char* program, const FakeHttpsServer& server,
                       const std::vector<std::string>& files, Definitions defines,
                       std::vector<Route>& routes);

// The stateful accounts fake of a program's "--accounts FILE", answering the
// sign-in and the lobby token's encryption (the other account routes are
// the routes files'): FILE is a
// JSON object {"lobby_key": K, "users": {"facebook:alice": "password"}}
// (device accounts, "iphone:", are made by their first sign-in). Each access
// token it issues is appended, with its player (the first credential of its
// account) and a line feed, to `tokensPath`, where the lobby fake reads the
// tokens it may be shown and whose they are. Null, with "PROGRAM: error" on
// stderr, when the file does not load.
std::unique_ptr<FakeAccounts> MakeProgramAccounts(const char* program, FakeHttpsServer& server,
                                                  const std::string& file,
                                                  const std::string& tokensPath);

// Writes OUT/ca.pem (when `writeCa`), then OUT/port with the number and a
// line feed. False, with a message on stderr, when either cannot be written.
bool PublishAddress(const char* program, const FakeHttpsServer& server, const std::string& out,
                    bool writeCa);

// SIGTERM and SIGINT ask the program to stop; StopRequested() says whether
// one has come.
void InstallStopSignals();
bool StopRequested();

}  // namespace fake_services
