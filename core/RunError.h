// The one error type of a run: its message is exactly what the user is shown.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv {

class RunError : public std::runtime_error {
  public:
    explicit RunError(const std::string& message) : std::runtime_error(message) {}

    static RunError CannotOpen(const std::filesystem::path& p) {
        return RunError("Cannot open file " + p.string() + ".");
    }
    static RunError CannotCreate(const std::filesystem::path& p) {
        return RunError("Cannot create file " + p.string() + ".");
    }
    static RunError StreamWrite() { return RunError("Stream write error."); }
};

}  // namespace qv
