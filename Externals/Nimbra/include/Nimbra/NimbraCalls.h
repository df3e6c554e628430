// One-shot asynchronous calls whose callers want only the answer: the
// server's clock, and a secured transactions request. The callbacks come on
// the client's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

class Nimbra;

// Asks the server's time with the timeout in seconds and no retry; `done`
// gets the seconds, or 0 when the request failed or its answer is no time.
void RequestNimbraServerTime(Nimbra& client, int32_t timeoutSeconds,
                             std::function<void(int64_t)> done);

// Runs a transactions request of the type with the members as its fields;
// `done` gets the response code and, when it is not 0, the response's text.
// Returns the start's result.
int32_t RunNimbraTransaction(Nimbra& client, int32_t requestType, const Json::Value& members,
                             std::function<void(int32_t, std::string)> done);
