// The renamer's engine: a new name for every selected file, from a template of placeholder
// codes (the file's name, date, running number, text cut out of it, one of its lines, MP3
// tag fields), then cleaned up, re-cased, given a new extension, shortened and converted,
// with a numbered suffix when the name is taken. The batch tool plans every rename first,
// so a preview and the run can never disagree, and a rename never replaces a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"

namespace qv {

// The tool's id: its settings and language section.
inline constexpr const char* kRenamerId = "Renamer";

// The template used when the template field is empty: the current name.
inline constexpr const char* kCurrentNameCode = "%%1";

struct RenamerOptions {
    std::string newName;  // the template; empty means kCurrentNameCode
    // The running number's start and the sample whose length in characters is the width
    // of zero-padded numbers. Texts, as typed; read when a run starts.
    std::string startNumber = "1";
    std::string widthSample = "100";
    bool zeroes = false;
    // The delimiter pairs of "%%4" and "%%5", each a whole multi-line text (CR LF breaks).
    std::string opening4, closing4, opening5, closing5;
    int lineNumber = 1;  // the line "%%6" gives, counted from 1
    bool changeExt = false;
    std::string oldExt, newExt;  // typed without the dot; old "" or "*" matches any
    bool upperCase = false;
    bool lowerCase = false;
    bool capitalize = false;  // "Uppercase first characters"
    std::string convertFrom, convertTo;
    int removeChars = 0;
    // Where removeChars are taken from. Kept under "FromBeginning" as the drop-down
    // list's item index: 0 (false) from the beginning, 1 from the end.
    bool fromEnd = false;

    // When not empty, the run takes back these renames of an earlier run instead of
    // giving new names: each step's target goes back to its file, last step first, never
    // replacing a file. Only a regular file goes back (a link is not followed): anything
    // else now at a target is named as a failure. Not a setting.
    std::vector<PlannedAction> undo;

    // The settings keys and the command-line flags.
    static const OptionTable<RenamerOptions>& Table();
};

// The template a run uses: the template field, or kCurrentNameCode when that is empty (the
// window then shows it too).
inline std::string RunTemplate(const RenamerOptions& options) {
    return options.newName.empty() ? kCurrentNameCode : options.newName;
}

// The digits without their leading zeros, then padded with zeros in front to width. A
// text already that long or longer is not cut: ZeroPad("1000", 3) is "1000".
std::string ZeroPad(std::string_view digits, std::size_t width);

// The running numbers of the first count entries of the selected-file list, as "%%3" writes
// them: the start number plus the entry's index, padded by ZeroPad to the width sample's
// length in characters when zeroes is on. An entry has its number whether or not its file
// still exists. Empty when the template has no "%%3", which then gives nothing; the start
// number is checked either way (StrToInt).
std::vector<std::string> NumberList(const RenamerOptions& options, std::string_view templ,
                                    std::size_t count);

// The template with every code replaced by its value for the file at path, scanned once
// from left to right: the codes are tried in a fixed order at each position ("%TR" before
// "%T", "%AL" before "%A"), and an inserted value is never scanned for codes. The codes
// that read the file ("%%4", "%%5", "%%6") throw RunError when it cannot be opened. run,
// when given, lets events run during a long search.
std::string ExpandTemplate(std::string_view templ, const std::string& path, std::string_view number,
                           const RenamerOptions& options, RunControl* run = nullptr);

// The characters a file name cannot hold, replaced: "?", "*" and zero bytes removed, CR LF a blank,
// "/", "\" and ":" a hyphen, "<" and ">" square brackets, '"' an apostrophe.
std::string CleanUpName(std::string_view name);

// A file's new path in three parts, before the check against names already taken.
struct NameParts {
    std::string folder;  // with its trailing "/"
    std::string name;
    std::string ext;  // with its dot; empty when none

    std::string Path() const { return folder + name + ext; }
};

// The expanded template after the clean-up, the case rules, the change of extension, the
// removal of characters and the conversion.
NameParts ComposeName(const std::string& templ, const std::string& path, std::string_view number,
                      const RenamerOptions& options, RunControl* run = nullptr);

// Whether a path is taken by an entry other than the one being renamed: a folder, a link or
// another hard link of the same file are taken names too.
using NameTaken = std::function<bool(const std::string& path)>;
// The path of parts, or when that is taken, the name with the first free suffix " [n]"
// (n from 1 to 100000); when every suffix is taken too, the path of parts as it is. A name
// with nothing left of it (no name, no extension) stays the bare folder: no suffix.
std::string FreePath(const NameParts& parts, const NameTaken& taken);

// The new full path of the file at path with the file system as it is now: ComposeName,
// then FreePath against the files present (the file's own name never counts as taken,
// its other hard links do).
std::string NewNameFor(const RenamerOptions& options, const std::string& path,
                       std::string_view number, RunControl* run = nullptr);

class Renamer : public OptionsTool<RenamerOptions> {
  public:
    // The selected files, or when taking renames back, their new paths, last first.
    std::vector<WorkItem> BuildWorkingList(const std::vector<std::string>& selected) const override;
    SkipRules Rules() const override;
    // Checks the start number (a RunError when it is no integer) and fixes the template.
    void Prepare() override;
    bool HasPlan() const override { return true; }
    // Every rename of the run in order, each name chosen as if the renames before it had
    // been done: a name freed by an earlier rename is free, one taken by it is taken.
    // Entries whose file is missing get no step; a stop ends the planning with no steps.
    std::vector<PlannedAction> PlanActions(const std::vector<WorkItem>& work,
                                           RunControl& run) override;
    // Performs the planned rename without ever replacing a file. The entry then names
    // the new path; a rename that fails leaves it and is counted among the failures.
    void ProcessFile(const std::string& path, FileContext& ctx) override;

    // The renames the last run performed, in order: what an undo takes back.
    const std::vector<PlannedAction>& Performed() const { return performed_; }

  private:
    std::string template_;  // the template of this run
    std::vector<PlannedAction> performed_;
};

}  // namespace qv
