// Reading a whole resource file (the social network's "snsconfig.json").
#pragma once

#include <string>

// Resolves `name` in the application bundle through the framework's file
// system (paths up to 1024 bytes, a leading "./" dropped) and assigns the
// file's whole content to `out`. False, with `out` empty and an error
// logged, when the name does not resolve or the file cannot be read.
bool ReadResourceFileToString(const char* name, std::string& out);
