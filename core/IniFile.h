// Profile-file (INI) reading and writing with the semantics the settings and language
// files rely on: case-insensitive names, keys in file order, the first of equal keys
// wins, unknown lines kept, every write stored at once and atomically.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/BoundedFile.h"

namespace qv {

class IniFile {
  public:
    // The largest settings or language file read.
    static constexpr std::size_t kMaxBytes = 16 << 20;

    // Reads the file; a missing file, or one that cannot be used (a folder, too large,
    // holding a zero byte), reads as empty and Problem says why.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    FileProblem Problem() const { return problem_; }

    bool SectionExists(std::string_view section) const;
    // Key names of a section in file order (each name once, as first written).
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // A missing key or a value that is not a whole decimal integer gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Read as an integer; any value other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Each write updates the file on disk at once (created by the first write).
    // They return false when the file could not be written; the value is kept in memory.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool EraseSection(std::string_view section);

    // Gives every value the text convert makes of it (a file read in another character set).
    void ConvertValues(const std::function<std::string(std::string_view)>& convert);

    // Defers writes to disk until Flush (or destruction) to store many keys at once.
    void BeginUpdate();
    bool Flush();
    ~IniFile();

  private:
    struct Line {
        std::string raw;      // the line as it stands in the file (kept for unknown lines)
        std::string section;  // the section name when this line opens a section
        std::string key;      // the key name when this line holds key=value
        std::string value;
        enum Kind { Other, Section, Entry } kind = Other;
    };

    std::vector<Line>::const_iterator FindSection(std::string_view section) const;
    const Line* FindEntry(std::string_view section, std::string_view key) const;
    bool Store();

    std::filesystem::path path_;
    FileProblem problem_ = FileProblem::None;
    std::vector<Line> lines_;
    int updateDepth_ = 0;
    bool dirty_ = false;
};

}  // namespace qv
