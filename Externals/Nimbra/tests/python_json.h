// A text as Python's json module reads it, through tests/json_canonical.py:
// the tests that compare JSON texts compare an independent reader's view
// (keys sorted, Python's own spacing), not our writer's spelling.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// `folder` holds the text's file for the script; "(no python)" when the
// script cannot be run, "not JSON: ..." when Python refuses the text.
inline std::string PythonJson(const std::string& text, const std::string& folder) {
    const std::string in = folder + "/python_json_in.json";
    {
        std::ofstream out(in, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const std::string command = "python3 '" KQ_JSON_CANONICAL "' '" + in + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(no python)";
    std::string result;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        result.append(buffer, n);
    if (pclose(pipe) != 0)
        return "(no python) " + result;
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}
