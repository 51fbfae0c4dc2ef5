#include "cli/ToolCommand.h"

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/RunError.h"

namespace qv::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Ctrl+C asks the run to stop after the file in hand, as the Stop button does.
class CliRunControl : public RunControl {
  public:
    bool stopRequested() const override { return g_interrupted || RunControl::stopRequested(); }
};

// Paths and lines go to standard output; the progress bar, when standard error is a
// terminal, is redrawn in place there.
class CliEvents : public BatchEvents {
  public:
    explicit CliEvents(bool showProgress) : show_(showProgress) {}
    void FileStarted(const std::string& path) override {
        path_ = path;
        Draw();
    }
    void Progress(int percent) override {
        percent_ = percent;
        Draw();
    }
    void Output(const std::string& line) override {
        Clear();
        std::cout << line << '\n';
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
        const int filled = percent_ * width / 100;
        std::string shown = path_;
        if (shown.size() > 60)
            shown = "..." + shown.substr(shown.size() - 57);
        std::cerr << "\r\033[K[" << std::string(filled, '#') << std::string(width - filled, ' ')
                  << "] " << percent_ << "% " << shown << std::flush;
        drawn_ = true;
    }
    void Clear() {
        if (drawn_)
            std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }
    bool show_;
    bool drawn_ = false;
    int percent_ = 0;
    std::string path_;
};

}  // namespace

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

std::vector<std::string> ReadFileList(const std::vector<std::string>& paths,
                                      const std::string& filesFrom) {
    std::vector<std::string> list = paths;
    if (filesFrom.empty())
        return list;
    std::ifstream file;
    std::istream* in = &std::cin;
    if (filesFrom != "-") {
        file.open(filesFrom, std::ios::binary);
        if (!file)
            throw RunError("Cannot open file " + filesFrom + ".");
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            list.push_back(line);
    }
    return list;
}

ToolCommand::ToolCommand(CLI::App& app, Context& ctx, const std::string& name,
                         const std::string& help, bool writesFiles, MakeTool makeTool,
                         ApplyFlags applyFlags)
    : makeTool_(std::move(makeTool)), applyFlags_(std::move(applyFlags)) {
    sub_ = app.add_subcommand(name, help);
    sub_->add_option("PATH", paths_, "Selected files, in order")->type_name("PATH...");
    sub_->add_option("--files-from", filesFrom_,
                     "Append paths read from FILE, one per line (- = stdin)")
        ->type_name("FILE");
    sub_->add_option("--settings", settings_,
                     "Load the tool's options from this settings file first")
        ->type_name("INI");
    if (writesFiles) {
        sub_->add_flag("--dry-run", dryRun_, "Do the work but write, move and rename nothing");
    }
    sub_->add_flag("--quiet", quiet_, "No progress display");
    sub_->callback([this, &ctx] { ctx.exitCode = Run(); });
}

int ToolCommand::Run() {
    std::unique_ptr<BatchTool> tool = makeTool_();
    std::vector<std::string> selected;
    try {
        selected = ReadFileList(paths_, filesFrom_);
    } catch (const RunError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    if (!settings_.empty())
        tool->LoadOptions(IniFile(settings_));
    applyFlags_(*tool);

    // The language file in use gives the messages, as in the window.
    const IniFile settingsFile(SettingsPath());
    const std::string lang = settingsFile.ReadString("main", "lang", "English");
    const LanguageTexts texts = LanguageTexts::Load(IniFile(LangDir() / (lang + ".ini")));

    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    CliRunControl run;
    CliEvents events(!quiet_ && isatty(STDERR_FILENO));
    const BatchResult result = RunBatch(*tool, selected, run, events, texts, dryRun_);
    signal(SIGINT, SIG_DFL);
    switch (result.outcome) {
        case BatchOutcome::NothingToDo:
            std::cerr << result.message << '\n';
            return 3;
        case BatchOutcome::Error:
            std::cerr << result.message << '\n';
            return 1;
        case BatchOutcome::Stopped:
            if (g_interrupted)
                return 130;  // ended by Ctrl+C, as shells report it
            break;
        case BatchOutcome::Finished:
            break;
    }
    for (const auto& f : result.failures)
        std::cerr << "failed: " << f << '\n';
    return result.failures.empty() ? 0 : 4;
}

}  // namespace qv::cli
