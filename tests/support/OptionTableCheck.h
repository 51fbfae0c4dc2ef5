// The check every options table gets: each row maps the settings key, the member and the
// command-line flags the test names; a settings file written by the table is the one
// settings files have always held; each key loads into its member and saves back; a fresh
// options struct is what an empty settings file gives; flags and keys are unique.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/CodePage.h"
#include "core/OptionTable.h"
#include "tests/support/TempDir.h"

namespace qv::test {

// What a test says a row of the table must be.
template <class Options>
struct ExpectedOption {
    const char* key;  // nullptr: not stored
    typename OptionRow<Options>::Member member;
    const char* flag;
    const char* offFlag = nullptr;
};

namespace option_check {

inline std::string Text(const char* s) {
    return s ? s : "(none)";
}

inline std::string ToText(bool v) {
    return v ? "1" : "0";
}
inline std::string ToText(int v) {
    return std::to_string(v);
}
inline std::string ToText(const std::string& v) {
    return v;
}

// A value other than the default, that the settings file keeps as it is.
inline bool Other(bool v) {
    return !v;
}
inline int Other(int v) {
    return v + 7;
}
inline std::string Other(const std::string& v) {
    return v + "Times New Roman";
}

template <class Options>
void SetOther(const OptionRow<Options>& row, Options& o, const Options& defaults) {
    VisitMember(row, [&](auto m) { o.*m = Other(defaults.*m); });
}

template <class Options>
std::string StoredText(const OptionRow<Options>& row, const Options& o) {
    return VisitMember(row, [&](auto m) { return ToText(o.*m); });
}

template <class Options>
bool SameValue(const OptionRow<Options>& row, const Options& a, const Options& b) {
    return VisitMember(row, [&](auto m) { return a.*m == b.*m; });
}

template <class Options>
bool IsBool(const OptionRow<Options>& row) {
    return std::holds_alternative<bool Options::*>(row.member);
}

// The saved file with one key's value replaced.
inline std::string WithValue(std::string file, const std::string& key, const std::string& value) {
    const std::size_t at = file.find('\n' + key + '=');
    if (at == std::string::npos)
        return file + "(no key " + key + ")";
    const std::size_t from = at + key.size() + 2;
    return file.replace(from, file.find('\n', from) - from, value);
}

}  // namespace option_check

template <class Options>
void ExpectOptionTable(const OptionTable<Options>& table, const std::string& savedDefaults,
                       const std::vector<ExpectedOption<Options>>& expected) {
    using namespace option_check;
    const Options defaults{};
    const auto& rows = table.rows;

    // The mapping, row by row, in the table's order.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + Text(expected[i].flag));
        EXPECT_EQ(Text(rows[i].key), Text(expected[i].key));
        EXPECT_TRUE(rows[i].member == expected[i].member);
        EXPECT_EQ(Text(rows[i].flag), Text(expected[i].flag));
        EXPECT_EQ(Text(rows[i].offFlag), Text(expected[i].offFlag));
    }

    // Flags and keys are unique (keys letter case aside, as settings files read them); a
    // row excludes only flags of the table; only a bool has an off flag, and a bool that
    // is on by default has one, or its flag could not change anything.
    std::set<std::string> flags, keys;
    for (const auto& row : rows) {
        for (const char* flag : {row.flag, row.offFlag})
            EXPECT_TRUE(!flag || flags.insert(flag).second) << "flag given twice: " << flag;
        EXPECT_TRUE(!row.key || keys.insert(LowerCase(row.key)).second)
            << "key given twice: " << Text(row.key);
        EXPECT_TRUE(!row.offFlag || IsBool(row))
            << Text(row.offFlag) << " clears a value that is not a bool";
        EXPECT_TRUE(!IsBool(row) || !row.flag || row.offFlag || StoredText(row, defaults) == "0")
            << Text(row.flag) << " is on by default and has no off flag";
        EXPECT_TRUE(!row.escapes || std::holds_alternative<std::string Options::*>(row.member))
            << Text(row.flag) << " takes escapes but is not a text";
    }
    for (const auto& row : rows) {
        for (const std::string& other : row.ExcludedFlags())
            EXPECT_TRUE(flags.count(other)) << row.flag << " excludes an unknown flag " << other;
    }

    TempDir dir;
    // A fresh struct writes the section settings files have always held.
    {
        IniFile file(dir / "fresh.ini");
        table.Save(file, defaults);
        EXPECT_EQ(ReadBytes(dir / "fresh.ini"), savedDefaults);
    }

    // An empty settings file gives every stored option its default and leaves the others.
    Options changed = defaults;
    for (const auto& row : rows)
        SetOther(row, changed, defaults);
    Options loaded = changed;
    table.Load(IniFile(dir / "missing.ini"), loaded);
    for (const auto& row : rows) {
        SCOPED_TRACE(Text(row.flag));
        EXPECT_TRUE(SameValue(row, loaded, row.key ? defaults : changed));
    }

    // Each key loads into its member alone and is saved back in its place.
    for (const auto& row : rows) {
        if (!row.key)
            continue;
        SCOPED_TRACE(row.key);
        const std::string text = StoredText(row, changed);
        const auto in = dir / (std::string(row.key) + ".in.ini");
        IniFile(in).WriteString(table.section, row.key, text);
        Options o;
        table.Load(IniFile(in), o);
        for (const auto& other : rows)
            EXPECT_TRUE(SameValue(other, o, &other == &row ? changed : defaults)) << other.flag;
        const auto out = dir / (std::string(row.key) + ".out.ini");
        IniFile saved(out);
        table.Save(saved, o);
        EXPECT_EQ(ReadBytes(out), WithValue(savedDefaults, row.key, text));
    }
}

}  // namespace qv::test
