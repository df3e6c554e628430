// The social-network configuration of the bundle ("snsconfig.json"), which
// the social library reads when it starts.
#pragma once

#include <json/value.h>

// Reads "snsconfig.json" from the bundle into `config`; false (and `config`
// null) when the file is missing or is not a JSON object.
bool LoadSnsConfig(Json::Value& config);
