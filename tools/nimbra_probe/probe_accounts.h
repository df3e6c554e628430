// The services half of the probe's --accounts run: the inbox with a
// data-centre move, a cached asset, a schedule, a raffle, the data centres
// of one country and the global device id, against the stateful fakes.
#pragma once

#include "fake_https.h"

class Nimbra;

void RunAccountServices(Nimbra& client, fake_services::FakeHttpsServer& server);
