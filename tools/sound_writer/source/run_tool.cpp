/*
 * Runs an external program, searched for in PATH and started without a shell, waits for it, and
 * reports success only for a normal exit with status 0.
 */
#include "sound_writer/run_tool.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace sound_writer {

bool RunTool(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    std::vector<char*> argv;
    // The pointers borrow the caller's strings, which outlive the spawn; the list must end with a
    // null pointer.
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sound_writer
