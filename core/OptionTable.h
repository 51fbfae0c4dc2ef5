// A tool's options described once, as a table: for each option its settings key, its
// member, its command-line flag and help. The table loads and saves the options, and
// quorvane-cli makes the tool's flags from it, so a key, a flag and a default cannot drift
// apart. An option's default is what a default-constructed options struct holds.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/IniFile.h"

namespace qv {

template <class Options>
struct OptionRow {
    using Member = std::variant<bool Options::*, int Options::*, std::string Options::*>;

    // The key in the tool's settings section; nullptr for an option that is not stored.
    const char* key = nullptr;
    Member member;
    // The command-line flag (for a bool, the flag that sets it) and its help; a row
    // without a flag is not on the command line.
    const char* flag = nullptr;
    const char* help = nullptr;
    // A bool's flag that clears it, and its help.
    const char* offFlag = nullptr;
    const char* offHelp = nullptr;
    // An int or a text: the name of the value in the help ("N" or "TEXT" when none).
    const char* valueName = nullptr;
    // A text given like a multi-line box's: "\n", "\t" and "\\" stand for a line break
    // (CR LF), a tab and a backslash.
    bool escapes = false;
    // The group of the help the flags are listed in; nullptr: with the command's options.
    const char* group = nullptr;
    // Flags that cannot be given together with this row's flag, separated by blanks.
    const char* excludes = nullptr;

    std::vector<std::string> ExcludedFlags() const {
        std::vector<std::string> flags;
        const std::string_view all = excludes ? excludes : "";
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = std::min(all.find(' ', start), all.size());
            if (end > start)
                flags.emplace_back(all.substr(start, end - start));
            start = end + 1;
        }
        return flags;
    }
};

// Calls f with the row's member pointer.
template <class Options, class F>
decltype(auto) VisitMember(const OptionRow<Options>& row, F&& f) {
    return std::visit(
        [&](auto member) -> decltype(auto) {
            using T = std::remove_cvref_t<decltype(std::declval<Options&>().*member)>;
            using R = decltype(f(member));
            // A struct smaller than T holds no T, so a row of its table is never of this
            // kind; leaving the call out keeps the compiler from warning about an access
            // that would not fit.
            if constexpr (sizeof(T) > sizeof(Options)) {
                __builtin_unreachable();
                return R();
            } else {
                return f(member);
            }
        },
        row.member);
}

template <class Options>
struct OptionTable {
    const char* section;  // the tool's id, which names its settings section
    // Stored options are written in this order: settings files depend on it.
    std::vector<OptionRow<Options>> rows;

    // Each stored option from the settings section; a missing key gives the default.
    // Options that are not stored keep their values.
    void Load(const IniFile& settings, Options& options) const {
        const Options defaults{};
        for (const OptionRow<Options>& row : rows) {
            if (!row.key)
                continue;
            VisitMember(row, [&](auto member) {
                auto& value = options.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    value = settings.ReadBool(section, row.key, defaults.*member);
                else if constexpr (std::is_same_v<T, int>)
                    value = settings.ReadInteger(section, row.key, defaults.*member);
                else
                    value = settings.ReadString(section, row.key, defaults.*member);
            });
        }
    }

    // Writes every stored option, in the table's order, to the settings file in one go.
    void Save(IniFile& settings, const Options& options) const {
        settings.BeginUpdate();
        for (const OptionRow<Options>& row : rows) {
            if (!row.key)
                continue;
            VisitMember(row, [&](auto member) {
                const auto& value = options.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    settings.WriteBool(section, row.key, value);
                else if constexpr (std::is_same_v<T, int>)
                    settings.WriteInteger(section, row.key, value);
                else
                    settings.WriteString(section, row.key, value);
            });
        }
        settings.Flush();
    }
};

}  // namespace qv
