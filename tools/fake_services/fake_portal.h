// The makers' portal as the in-game browser reaches it: the news service
// (the unread count, the saved last-read index, the news page with a reward
// and an exit link), the support and ban pages and the redirect of the
// enciphered page links. Answers on the routes of a FakeHttpsServer; routes
// added after it still win, so a test can make one answer go wrong.
#pragma once

#include <cstdint>

#include "fake_https.h"

namespace fake_services {

// `unread` news until a save, none after it; a save answers index 57.
void InstallFakePortal(FakeHttpsServer& server, int32_t unread = 3);

}  // namespace fake_services
