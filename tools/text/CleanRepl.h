// The cleaner and replacer: three passes over a file's text (Common: remove, leave or
// replace a marked range; HTML: strip images, scripts, minor tags and white space;
// Advanced: tidy spaces and empty lines) and the batch tool that runs them in place.
#pragma once

#include <string>
#include <string_view>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"
#include "core/RunControl.h"

namespace qv {

enum class CleanPass { Common, Html, Advanced };

// Every option of the tool. The passes read the check boxes through a reference at each
// position where events may have run, so a window that keeps this struct current from
// its controls changes a pass in progress; the three texts are read once per file.
struct CleanReplOptions {
    CleanPass pass = CleanPass::Common;  // not stored: Common at every opening

    // Common pass.
    bool remove = true;       // Remove (true) or Leave
    std::string startMarker;  // S1
    std::string endMarker;    // S2
    std::string replacement;  // R
    bool fromBeginning = false;
    bool fromBodyStart = false;  // "From the beginning of HTML"
    bool toEnd = false;
    bool toBodyEnd = false;  // "To the end of HTML"
    bool inclusive = false;
    bool replaceAll = false;

    // HTML pass.
    bool images = false;
    bool scripts = false;
    bool minorTags = false;
    bool optimize = false;

    // Advanced pass.
    bool doubleSpaces = false;
    bool finalSpaces = false;
    bool trimEndOfFile = false;
    bool emptyLines = false;

    // The settings keys and the command-line flags. The eleven check boxes are stored;
    // the texts, the four range boxes and the pass are not.
    static const OptionTable<CleanReplOptions>& Table();
};

// The tool's id: its settings and language section.
inline constexpr const char* kCleanReplId = "CleanRepl";

// Common pass: the text with the marked range removed (or replaced), or only the range.
std::string Proc1(std::string_view text, const CleanReplOptions& options, RunControl& run);
// HTML pass.
std::string Proc2(std::string_view text, const CleanReplOptions& options, RunControl& run);
// Advanced pass.
std::string Proc3(std::string_view text, const CleanReplOptions& options, RunControl& run);
// The pass the options choose.
std::string CleanText(std::string_view text, const CleanReplOptions& options, RunControl& run);

class CleanRepl : public OptionsTool<CleanReplOptions> {
  public:
    // The Common pass needs a start: a start marker or one of the two start boxes.
    std::string Check(const LanguageTexts& texts) const override;
    // Missing, read-only and binary files are left alone with their status line and step.
    SkipRules Rules() const override {
        return {MissingFileRule::LeaveAlone, ReadOnlyRule::LeaveAlone, true};
    }
    void ProcessFile(const std::string& path, FileContext& ctx) override;
};

}  // namespace qv
