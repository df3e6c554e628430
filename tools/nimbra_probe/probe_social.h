// The probe's --social run: leaderboards (a score posted and read from the
// top, around the player, among friends and in its bucket), a friend
// request created, listed and accepted, a group whose field is written with
// If-Match and read back with its entity tag, the player's profile, a
// download without an account and a voice conference, against the stateful
// fakes; around it the alert stream (a message and a connection event,
// then kind 2 at StopService), storage read again with its tag (304) and
// a profile of visibility 0. `alertScripts` is the folder of the alerts
// fake's scripts.
#pragma once

#include <string>

#include "fake_https.h"

class Nimbra;

void RunSocial(Nimbra& client, fake_services::FakeHttpsServer& server,
               const std::string& alertScripts);
