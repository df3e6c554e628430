// The lobby game server's side of the game's requests: which api id each
// request opcode travels under, and how a reply's bytes become the result
// and the response the game's screens read (a few opcodes are reshaped into
// the members those screens expect). The lobby game-server manager calls
// these from its requests' send and receive steps.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// The api id of an opcode; kHalceUnsupportedApiId for the opcodes this
// server does not serve (and for those below 5 or above 63).
constexpr int32_t kHalceUnsupportedApiId = 58;
int32_t HalceApiIdForOpcode(int32_t opcode);

// A reply that is no JSON object.
constexpr int32_t kHalceBadReply = -10009;

// Decodes one reply body (JSON text, comments allowed, zero padding
// ignored) of a request of `opcode` sent with `params`. Returns the result:
// the reply's "retcode" (missing: 0), or kHalceBadReply with `response`
// set to null. On 0 `response` is built from the reply; for opcode 20 the
// entries the profile cache had already put under "User" are kept over the
// reply's. On any other result `response` is left as it was.
int32_t DecodeHalceReply(int32_t opcode, const std::string& body, const Json::Value& params,
                         Json::Value* response);
