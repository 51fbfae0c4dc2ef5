// A temporary folder for one test, removed with everything in it afterwards, and small
// helpers to write and read files as raw bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& p, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& p);

}  // namespace qv::test
