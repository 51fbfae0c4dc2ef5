/*
 * Builds tool commands on a CLI11 parser and runs them as batches in a terminal. ToolCommand's
 * constructor declares the options and binds them to members. After the parse, Run makes the tool,
 * gathers the paths, applies the settings and then the flags, and hands everything to RunBatch.
 * During the batch a CliRun supplies the stop control and the event sink; process-wide flags carry
 * a signal or an output failure from them to Run, which picks the exit status. Result lines go to
 * standard output, while progress, errors and counts go to standard error.
 */
#include "cli/ToolCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <iostream>

#include "core/AppPaths.h"
#include "core/BatchReport.h"
#include "core/BoundedFile.h"
#include "core/IniFile.h"
#include "core/RunError.h"

namespace qv::cli {
namespace {

// The signal that asked the run to stop (0 while none did).
volatile std::sig_atomic_t g_interrupted = 0;
// Only stores the number, since a signal handler may do very little safely; the run notices it at
// its next stopRequested call. A later signal overwrites an earlier one, so StoppedStatus reports
// the last.
void OnInterrupt(int signal) {
    g_interrupted = signal;
}
// Ctrl+C, a terminal hang-up and a polite kill all stop the run after the file in hand.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set when standard output cannot be written: what the run did would go unrecorded.
bool g_outputFailed = false;

// A stop signal, or output that cannot be written, asks the run to stop after the file in
// hand, as the Stop button does.
class CliRunControl : public RunControl {
  public:
    // The base class is still asked, so a stop requested through RunControl itself keeps working
    // beside the two flags.
    bool stopRequested() const override {
        return g_interrupted || g_outputFailed || RunControl::stopRequested();
    }
};

// Paths and lines go to standard output; the progress bar, when standard error is a
// terminal, is redrawn in place there.
class CliEvents : public BatchEvents {
  public:
    CliEvents(bool showProgress, bool recordLines) : show_(showProgress), record_(recordLines) {}
    void FileStarted(const std::string& path) override {
        path_ = path;
        Draw();
    }
    void Progress(int percent) override {
        percent_ = percent;
        Draw();
    }
    // The bar is erased first, or on a terminal the line would be printed onto it; the next
    // FileStarted or Progress draws it again. With record_ set, each line is flushed at once, so a
    // write error is noticed at this line and not when the buffer next empties.
    void Output(const std::string& line) override {
        Clear();
        std::cout << line << '\n';
        if (record_)
            std::cout.flush();
        if (!std::cout)
            g_outputFailed = true;
    }
    void RunFinished() override {
        Clear();
        std::cout.flush();
    }

  private:
    void Draw() {
        if (!show_)
            return;
        constexpr int width = 30;
        // percent_ must lie in 0 to 100: 50 gives 15 of the 30 cells, but a value that makes
        // either count negative would turn into a huge string length and throw.
        const int filled = percent_ * width / 100;
        std::string shown = LineShown(path_);
        // A long path keeps its end, where the file name is: of 80 bytes the last 57 stay, and
        // with the dots the result is 60 again.
        if (shown.size() > 60)
            shown = "..." + shown.substr(shown.size() - 57);
        std::cerr << "\r\033[K[" << std::string(filled, '#') << std::string(width - filled, ' ')
                  << "] " << percent_ << "% " << shown << std::flush;
        drawn_ = true;
    }
    // The drawn_ test keeps escape sequences out of standard error when no bar was drawn, as when
    // it is redirected to a file.
    void Clear() {
        if (drawn_)
            std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }
    bool show_;
    bool record_;
    bool drawn_ = false;
    // Kept when the next file starts, so the bar shows the last reported value until Progress
    // brings a new one.
    int percent_ = 0;
    std::string path_;
};

}  // namespace

// Holds the control and the events together, so references from control() and events() are valid
// only as long as their CliRun lives.
struct CliRun::State {
    CliRunControl control;
    CliEvents events;
    State(bool showProgress, bool recordLines) : events(showProgress, recordLines) {}
};

// The flags and signal handlers belong to the whole process, so only one CliRun may exist at a
// time: a second would wipe the first one's flags, and its end would remove the handlers. The
// flags are cleared before the handlers go in, so that a signal arriving in between is not
// forgotten.
CliRun::CliRun(bool showProgress, bool recordLines)
    : state_(std::make_unique<State>(showProgress, recordLines)) {
    g_interrupted = 0;
    g_outputFailed = false;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    for (const int signal : kStopSignals)
        sigaction(signal, &sa, nullptr);
}

// From here on a stop signal ends the program at once again. The flags keep their values, because
// Run reads them after the CliRun is gone.
CliRun::~CliRun() {
    for (const int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
}

RunControl& CliRun::control() {
    return state_->control;
}

BatchEvents& CliRun::events() {
    return state_->events;
}

// Follows the shell's convention of 128 plus the signal number: SIGINT (2) gives 130, SIGTERM (15)
// gives 143. Without a recorded signal it answers as for SIGINT.
ExitStatus CliRun::StoppedStatus() {
    return static_cast<ExitStatus>(128 + (g_interrupted ? g_interrupted : SIGINT));
}

bool CliRun::OutputFailed() {
    return g_outputFailed;
}

// Pairs are consumed from left to right, so two backslashes followed by n give one backslash and
// the letter n, not a line break. An unknown pair such as \q and a lone backslash at the end stay
// as typed.
std::string UnescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? "\r\n" : next == 't' ? "\t" : "\\";
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Empty lines inside the file are kept, but a separator at the very end adds none: "a\n\nb\n"
// gives "a", "" and "b". A carriage return stays on its line for the caller to handle. Throws
// UsageError when the file cannot be read.
std::vector<std::string> ReadListLines(const std::string& file, const char* what, char separator) {
    const BoundedRead read = ReadBoundedFile(file, kMaxListBytes, separator == '\0');
    if (read.problem != FileProblem::None)
        throw UsageError(ProblemMessage(what, file, read.problem, kMaxListBytes));
    std::vector<std::string> lines;
    std::string_view rest = read.bytes;
    while (!rest.empty()) {
        std::size_t end = rest.find(separator);
        if (end == std::string_view::npos)
            end = rest.size();
        lines.emplace_back(rest.substr(0, end));
        // The last line may lack a separator; end + 1 would then pass the end of the view, which
        // remove_prefix does not allow.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return lines;
}

std::vector<std::string> ReadFileList(const std::vector<std::string>& paths,
                                      const std::string& filesFrom, bool nulSeparated) {
    std::vector<std::string> list = paths;
    if (filesFrom.empty())
        return list;
    // In line mode one trailing carriage return is dropped, so lists with CR LF work, and a line
    // holding nothing else counts as empty. In NUL mode both characters can belong to a name and
    // are left alone.
    for (std::string& path : ReadListLines(filesFrom, "file list", nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && !path.empty() && path.back() == '\r')
            path.pop_back();
        if (!path.empty())
            list.push_back(std::move(path));
    }
    return list;
}

namespace {

// A bool's flag marks the choice that is the default; an int or a text names its value.
std::string MarkDefault(const char* help, bool isDefault) {
    return std::string(help ? help : "") + (isDefault ? " (default)" : "");
}
std::string NameDefault(const char* help, const std::string& value) {
    return std::string(help ? help : "") + (value.empty() ? "" : " (default " + value + ")");
}

}  // namespace

// given needs an entry for every row and must not be resized or destroyed before the parse ends,
// because CLI11 writes into g.number and g.text by reference. Bool rows bind no variable; they are
// read from the options kept in on and off. A row without a flag adds nothing, but still takes up
// its index.
void AddFlags(CLI::App& command, const std::vector<FlagRow>& rows, std::vector<GivenFlag>& given) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FlagRow& row = rows[i];
        GivenFlag& g = given[i];
        if (!row.flag)
            continue;
        switch (row.kind) {
            case FlagRow::Kind::Bool:
                g.on =
                    command.add_flag(row.flag)->description(MarkDefault(row.help, row.defaultOn));
                if (row.offFlag) {
                    g.off = command.add_flag(row.offFlag)
                                ->description(MarkDefault(row.offHelp, !row.defaultOn))
                                ->excludes(g.on);
                }
                break;
            case FlagRow::Kind::Int:
                g.on = command.add_option(row.flag, g.number)->type_name("N");
                break;
            case FlagRow::Kind::Text:
                g.on = command.add_option(row.flag, g.text)->type_name("TEXT");
                break;
        }
        if (row.kind != FlagRow::Kind::Bool) {
            g.on->description(NameDefault(row.help, row.defaultValue));
            // Replaces the general N or TEXT set above, for instance with a list of choices.
            if (row.valueName)
                g.on->type_name(row.valueName);
        }
        if (row.group) {
            g.on->group(row.group);
            if (g.off)
                g.off->group(row.group);
        }
    }
    // Only now are all the flags there that a row may exclude.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The names must be registered on this command, since get_option throws for an unknown
        // one. CLI11 records an exclusion on both options, so one row naming the other is enough.
        for (const std::string& other : rows[i].excludes) {
            if (given[i].on)
                given[i].on->excludes(command.get_option(other));
        }
    }
}

// The options write straight into this object's members, so it must stay at the same address until
// the parse is done.
ToolCommand::ToolCommand(CLI::App& app, const Texts& texts, bool writesFiles, MakeTool makeTool)
    : makeTool_(std::move(makeTool)), diffsShown_(texts.diffs), recordLines_(texts.recordLines) {
    command_ = app.add_subcommand(texts.name, texts.help);
    command_->add_option("PATH", paths_, "Selected files, in order")->type_name("PATH...");
    command_
        ->add_option("--files-from", filesFrom_,
                     "Append paths read from FILE, one per line (- = stdin)")
        ->type_name("FILE");
    command_->add_flag("-0,--null", nulSeparated_,
                       "The paths of --files-from each end with a NUL byte, not a line break");
    command_
        ->add_option("--settings", settings_,
                     std::string("Load the tool's options from section [") + texts.section +
                         "] of this settings file first")
        ->type_name("INI");
    if (writesFiles) {
        command_->add_flag("--dry-run", dryRun_, "Do the work but write, move and rename nothing");
        command_->add_flag("--no-undo", noUndo_,
                           "Keep nothing for undo: this run cannot be undone (see undo)");
    }
    // Every tool command knows --diff, so that giving it where it has no use is said plainly;
    // only the commands that rewrite text list it.
    CLI::Option* diff = command_->add_flag(
        "--diff", diff_,
        "With --dry-run: print the unified diff of each file that would change (as diff -u "
        "does, with the paths as labels) instead of its path");
    if (!texts.diffs)
        diff->group("");
    command_->add_flag("--quiet", quiet_, "No progress display");

    std::string footer;
    if (texts.escapes)
        footer = "TEXT: \\n stands for a line break (CR LF), \\t for a tab, \\\\ for a backslash.";
    if (texts.footer)
        footer += (footer.empty() ? "" : " ") + std::string(texts.footer);
    // ExitStatusHelp goes in unchanged on a line of its own: CliManPage searches the footer for
    // exactly that text and cuts it out.
    command_->footer(footer + (footer.empty() ? "" : "\n") + ExitStatusHelp());
}

LanguageTexts TextsInUse(const IniFile& settings) {
    return LanguageTexts::Load(
        ReadLanguageFile(LangDir() / (settings.ReadString("main", "lang", "English") + ".ini")));
}

ExitStatus ToolCommand::Run() const {
    std::unique_ptr<BatchTool> tool = makeTool_();
    std::vector<std::string> selected;
    try {
        if (diff_ && !diffsShown_) {
            throw UsageError(
                "--diff is for the commands that rewrite text: clean, passport, "
                "color, text2html and html2text.");
        }
        if (diff_ && !dryRun_)
            throw UsageError("--diff needs --dry-run: it shows what a run would change.");
        selected = ReadFileList(paths_, filesFrom_, nulSeparated_);
        if (!settings_.empty()) {
            const IniFile settings(settings_);
            if (settings.Problem() != FileProblem::None) {
                throw UsageError(ProblemMessage("settings file", settings_, settings.Problem(),
                                                IniFile::kMaxBytes));
            }
            // Loaded before applyFlags, so that a value set by a flag replaces the one from the
            // section.
            tool->LoadOptions(settings);
        }
        applyFlags(*tool);  // a flag may name a file to read
    } catch (const UsageError& e) {
        std::cerr << e.what() << '\n';
        return ExitStatus::Usage;
    } catch (const RunError& e) {
        std::cerr << e.what() << '\n';
        return ExitStatus::RunError;
    }

    // The program's own settings, which give the language and the undo policy; the file named by
    // --settings only supplies tool options.
    const IniFile settingsFile(SettingsPath());
    const LanguageTexts texts = TextsInUse(settingsFile);

    const UndoPolicy undo = UndoPolicy::FromSettings(settingsFile);
    BatchResult result;
    {
        // Lives just for the batch: leaving the block restores the default signal handling before
        // the report is printed.
        CliRun run(!quiet_ && isatty(STDERR_FILENO), recordLines_);
        result = RunBatch(*tool, selected, run.control(), run.events(), texts, dryRun_, diff_,
                          noUndo_ ? nullptr : &undo);
    }
    // Lines still in the buffer may fail only now, and a failure in an earlier flush still shows
    // in the stream's state.
    if (!std::cout.flush())
        g_outputFailed = true;

    // Every file that failed is named, however the run ended, and what the writer removed;
    // then the error that ended the run, and what the run did. Each is one line, and a name
    // in it never reaches the terminal with its control characters.
    for (const auto& f : result.failures)
        std::cerr << "failed: " << LineShown(FailureLine(result, f)) << '\n';
    for (const auto& notice : result.notices)
        std::cerr << LineShown(notice) << '\n';
    const RunReport report = ReportRun(result, texts);
    if (report.kind == RunReport::Kind::Error)
        std::cerr << LineShown(report.message) << '\n';
    // --quiet silences the counts and the progress bar, but not failures, notices or errors.
    if (const std::string counts = CountsLine(result, texts); !counts.empty() && !quiet_)
        std::cerr << counts << '\n';
    // The program's end says "Cannot write to standard output." once, for every command.
    if (g_outputFailed)
        return ExitStatus::RunError;
    // Failed output has already returned RunError above, whatever the batch achieved, so a stop
    // that it caused is not reported as a signal.
    switch (report.kind) {
        case RunReport::Kind::NothingToDo:
            std::cerr << report.message << '\n';
            return ExitStatus::NothingToDo;
        case RunReport::Kind::Error:
            return ExitStatus::RunError;
        case RunReport::Kind::Stopped:
            // Only a signal stops a run here.
            return CliRun::StoppedStatus();
        case RunReport::Kind::SomeFailed:
            return ExitStatus::SomeFailed;
        case RunReport::Kind::Done:
            break;
    }
    return ExitStatus::Done;
}

}  // namespace qv::cli
