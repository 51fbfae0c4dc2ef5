// The exit statuses of quorvane-cli, which scripts test, and what each means.
#pragma once

#include <string>

namespace qv::cli {

enum class ExitStatus {
    Done = 0,
    RunError = 1,       // the run was ended by an error (its message on standard error)
    Usage = 2,          // a usage error
    NothingToDo = 3,    // an empty working list or a failed check
    SomeFailed = 4,     // the run finished but some files failed (each named)
    Interrupted = 130,  // stopped by Ctrl+C, as shells report it
};

// What each status means, for the help and the manual page.
struct ExitMeaning {
    ExitStatus status;
    const char* meaning;
};
inline constexpr ExitMeaning kExitMeanings[] = {
    {ExitStatus::Done, "done"},
    {ExitStatus::RunError, "run ended by an error"},
    {ExitStatus::Usage, "usage error"},
    {ExitStatus::NothingToDo, "nothing to do"},
    {ExitStatus::SomeFailed, "some files failed"},
    {ExitStatus::Interrupted, "stopped by Ctrl+C"},
};

// The line of the help that lists the statuses.
inline std::string ExitStatusHelp() {
    std::string help = "Exit status:";
    for (const auto& m : kExitMeanings)
        help += ' ' + std::to_string(static_cast<int>(m.status)) + ' ' + m.meaning + ',';
    help.back() = '.';
    return help;
}

}  // namespace qv::cli
