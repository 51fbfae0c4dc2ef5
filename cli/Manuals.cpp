// The manual pages and the bash completion, written from the CLI11 definitions of the
// commands: the same names, value names, choices, groups and texts that --help prints.
#include "cli/Manuals.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/ExitStatus.h"
#include "core/Version.h"

namespace qv::cli {
namespace {

// An option as --help shows it.
struct Shown {
    const CLI::Option* option;
    std::vector<std::string> names;    // "-0", "--null"; a positional's name ("PATH...")
    std::string value;                 // the value's name ("TEXT", "OPEN CLOSE"); "" for a flag
    std::vector<std::string> choices;  // the values a "a|b|c" value name allows
};

bool IsFlag(const CLI::Option* o) {
    return o->get_type_size_max() == 0;
}

// The value name --help shows before the validators' descriptions ("utf-8|cp1252").
std::string ValueName(const CLI::Option* o) {
    const std::string full = o->get_type_name();
    return full.substr(0, full.find(':'));
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The options --help lists, in their order; hidden ones (without a group) are left out.
std::vector<Shown> ShownOptions(const CLI::App& app) {
    std::vector<Shown> shown;
    for (const CLI::Option* o :
         app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); })) {
        Shown s{o, {}, {}, {}};
        if (o->nonpositional()) {
            for (const std::string& n : o->get_snames())
                s.names.push_back("-" + n);
            for (const std::string& n : o->get_lnames())
                s.names.push_back("--" + n);
            if (!IsFlag(o)) {
                s.value = ValueName(o);
                // An option of two values named by one word: "TEXT TEXT".
                if (s.value.find(' ') == std::string::npos) {
                    const std::string one = s.value;
                    for (int i = 1; i < o->get_expected_min(); ++i)
                        s.value += ' ' + one;
                }
                // "current|none|NAME": the words are choices, a capital placeholder is not.
                if (s.value.find('|') != std::string::npos) {
                    for (const std::string& word : Split(s.value, '|')) {
                        if (!std::all_of(word.begin(), word.end(), [](unsigned char c) {
                                return std::isupper(c) || c == '_';
                            }))
                            s.choices.push_back(word);
                    }
                }
            }
        } else {
            std::string name = o->get_name();
            if (o->get_items_expected_max() > 1)
                name += "...";
            s.names.push_back(name);
        }
        shown.push_back(std::move(s));
    }
    return shown;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// ---- roff ----

// Text for a roff line: a backslash is \e, a hyphen the minus \- (so that flags can be
// copied from the page), and a line must not begin with a control character.
std::string Roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}
std::string Bold(std::string_view text) {
    return "\\fB" + Roff(text) + "\\fR";
}
std::string Italic(std::string_view text) {
    return "\\fI" + Roff(text) + "\\fR";
}

// One paragraph per line of text.
void Paragraphs(std::ostream& out, std::string_view text) {
    for (const std::string& line : Split(text, '\n'))
        out << ".PP\n" << Roff(line) << '\n';
}

// The synopsis form of an option: "--settings INI", "-0, --null", "PATH...".
std::string Usage(const Shown& s) {
    if (!s.option->nonpositional())
        return Italic(s.names.front());
    std::string text;
    for (const std::string& n : s.names)
        text += (text.empty() ? "" : ", ") + Bold(n);
    if (!s.value.empty())
        text += ' ' + Italic(s.value);
    return text;
}

// The options of a command, positionals first, then by group in the order of the groups'
// first options, as --help lists them.
void OptionList(std::ostream& out, const std::vector<Shown>& shown) {
    std::vector<std::string> groups;
    for (const Shown& s : shown) {
        if (s.option->nonpositional() &&
            std::find(groups.begin(), groups.end(), s.option->get_group()) == groups.end())
            groups.push_back(s.option->get_group());
    }
    auto entry = [&](const Shown& s) {
        out << ".TP\n" << Usage(s) << '\n' << Roff(s.option->get_description()) << '\n';
        std::string excluded;
        for (const Shown& other : shown) {
            if (s.option->get_excludes().count(const_cast<CLI::Option*>(other.option))) {
                excluded += (excluded.empty() ? "" : ", ") + (other.option->nonpositional()
                                                                  ? Bold(other.names.back())
                                                                  : Italic(other.names.back()));
            }
        }
        if (!excluded.empty())
            out << ".br\nNot together with " << excluded << ".\n";
    };
    for (const Shown& s : shown) {
        if (!s.option->nonpositional())
            entry(s);
    }
    for (const std::string& group : groups) {
        if (group != "Options")
            out << ".PP\n" << Italic(group + ":") << '\n';
        for (const Shown& s : shown) {
            if (s.option->nonpositional() && s.option->get_group() == group)
                entry(s);
        }
    }
}

// "quorvane-cli clean [OPTIONS] [PATH...]", as the usage line of --help.
std::string CommandSynopsis(const CLI::App& command, const std::string& program) {
    std::string text =
        ".B " + Roff(program + " " + command.get_name()) + "\n[" + Italic("OPTIONS") + "]";
    for (const Shown& s : ShownOptions(command)) {
        if (s.option->nonpositional())
            continue;
        const bool required = s.option->get_required();
        text += std::string(" ") + (required ? "" : "[") + Italic(s.names.front()) +
                (required ? "" : "]");
    }
    return text + '\n';
}

// The page header: the name in capitals, section 1, the version as the source.
void Header(std::ostream& out, const std::string& program, std::string_view summary) {
    std::string upper = program;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    out << ".\\\" Made by quorvane-cli --generate from its command definitions; do not edit.\n"
        << ".TH " << Roff(upper) << " 1 \"\" \"Quorvane " << kVersion
        << "\" \"User Commands\"\n"
        // Paths and flags are not hyphenated at line ends.
        << ".nh\n"
        << ".SH NAME\n"
        << Roff(program) << " \\- " << Roff(summary) << '\n';
}

// Where both programs find their languages and guide and keep their settings.
void FilesAndEnvironment(std::ostream& out, bool writesSettings) {
    out << ".SH FILES\n"
        << ".TP\n"
        << Italic("~/.config/quorvane/quorvane.ini") << '\n'
        << (writesSettings ? "The settings: the folder and type lists, the windows' places and "
                             "every tool's options, "
                           : "The settings, shared with the windows: ")
        << "the language (key " << Bold("lang") << " of section " << Bold("[main]")
        << ") and the code page (key " << Bold("CodePage") << ", " << Bold("utf-8") << " or "
        << Bold("cp1252") << "). A portable copy, whose " << Italic("lang")
        << " folder lies beside the program in a writable folder, keeps " << Italic("quorvane.ini")
        << " beside the program instead.\n"
        << ".TP\n"
        << Italic("/usr/share/quorvane/lang/") << '\n'
        << "The language files (" << Italic("English.ini") << ", " << Italic("Russian.ini")
        << "): the texts of the windows and of the messages.\n"
        << ".TP\n"
        << Italic("/usr/share/quorvane/Docs/") << '\n'
        << "The user guide, in English and Russian.\n"
        << ".PP\n"
        << "Installed under another prefix (such as " << Italic("/usr/local")
        << "), the program looks in " << Italic("share/quorvane")
        << " below that prefix; a portable copy keeps " << Italic("lang") << " and "
        << Italic("Docs") << " beside the program.\n"
        << ".SH ENVIRONMENT\n"
        << ".TP\n"
        << Bold("XDG_CONFIG_HOME") << '\n'
        << "When set to an absolute path, the settings file is " << Italic("quorvane/quorvane.ini")
        << " there instead of in " << Italic("~/.config") << ".\n"
        << ".TP\n"
        << Bold("LC_ALL") << ", " << Bold("LC_CTYPE") << ", " << Bold("LANG") << '\n'
        << "The locale's character set chooses the text rules: UTF\\-8, or Windows\\-1252 for "
           "any other, unless the settings file or "
        << Bold("--codepage") << " says otherwise.\n"
        << ".TP\n"
        << Bold("LC_TIME") << '\n'
        << "The short form of the dates shown.\n";
}

std::string BashWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

}  // namespace

std::string CliManPage(const CLI::App& app) {
    const std::string program = app.get_name();
    const std::string description = app.get_description();
    // "Quorvane command line: runs ..." names the program, then says what it does.
    const std::size_t colon = description.find(": ");
    std::string summary = colon == std::string::npos ? description : description.substr(colon + 2);
    if (!summary.empty() && summary.back() == '.')
        summary.pop_back();

    std::ostringstream out;
    Header(out, program, summary);
    out << ".SH SYNOPSIS\n.B " << Roff(program) << '\n';
    for (const Shown& s : ShownOptions(app)) {
        if (!s.value.empty())
            out << '[' << Usage(s) << "] ";
    }
    out << Italic("COMMAND") << " [" << Italic("OPTIONS") << "] [" << Italic("PATH") << "...]\n"
        << ".br\n.B " << Roff(program) << '\n'
        << Bold("--help") << " | " << Bold("--version") << " | " << Italic("COMMAND") << ' '
        << Bold("--help") << '\n'
        << ".SH DESCRIPTION\n"
        << Roff(description) << '\n'
        << ".PP\n"
        << "The commands below drive the same tools as the windows of " << Bold("quorvane")
        << "(1), with the same options and the same results; " << Bold(program) << ' '
        << Italic("COMMAND") << ' ' << Bold("--help") << " prints a command's options.\n"
        << ".SH OPTIONS\n";
    OptionList(out, ShownOptions(app));

    out << ".SH COMMANDS\n";
    const std::string statusLine = ExitStatusHelp();
    for (const CLI::App* command : Commands(app)) {
        out << ".SS " << Roff(command->get_name()) << '\n'
            << CommandSynopsis(*command, program) << ".PP\n"
            << Roff(command->get_description()) << '\n';
        OptionList(out, ShownOptions(*command));
        // The exit statuses, which every command's help repeats, have a section of their own.
        std::string footer = command->get_footer();
        if (const std::size_t at = footer.find(statusLine); at != std::string::npos)
            footer.erase(at, statusLine.size());
        Paragraphs(out, footer);
    }

    out << ".SH \"EXIT STATUS\"\n";
    for (const ExitMeaning& m : kExitMeanings)
        out << ".TP\n.B " << static_cast<int>(m.status) << '\n' << Roff(m.meaning) << '\n';
    FilesAndEnvironment(out, false);
    out << ".SH \"SEE ALSO\"\n" << Bold("quorvane") << "(1)\n";
    return out.str();
}

std::string GuiManPage(const CLI::App& app) {
    std::ostringstream out;
    Header(out, "quorvane", "a workbench for editing many files at once");
    out << ".SH SYNOPSIS\n.B quorvane\n[" << Italic("FOLDER") << "]\n"
        << ".SH DESCRIPTION\n"
        << Bold("quorvane")
        << " searches the folders and the types of files you name and lists the files found, "
           "each with a check box. Its batch tools then work on the checked files: the cleaner "
           "and replacer (remove, keep or replace a marked stretch of text, strip images, "
           "scripts and comments from HTML, tidy spaces and empty lines), text to HTML and "
           "HTML to text, the HTML colour manager, HTML quick info and HTML passport (body "
           "colours, a table of titles and meta tags, bulk-written titles and meta tags), the "
           "MP3 tag editor (ID3v1 and ID3v2 tags) and the renamer (new file names from a "
           "template).\n"
        << ".PP\n"
        << "At the first start a wizard leads through the same steps: folders, types of "
           "files, the search and a tool. The Help menu opens the user guide.\n"
        << ".PP\n"
        << "Files are rewritten atomically and keep their line-break style and permission "
           "bits; a rename never replaces an existing file.\n"
        << ".PP\n"
        << "One " << Bold("quorvane") << " runs per user: a second start hands its "
        << Italic("FOLDER") << " to the running window, which comes to the front, and ends.\n"
        << ".SH ARGUMENTS\n"
        << ".TP\n"
        << Italic("FOLDER") << '\n'
        << "A folder to add to the folder list, when it exists. Qt's standard options (such "
           "as "
        << Bold("-platform") << " or " << Bold("-style") << ") are taken too.\n"
        << ".SH \"COMMAND LINE\"\n"
        << "Every tool also runs without a window, as a command of " << Bold(app.get_name())
        << "(1):\n";
    for (const CLI::App* command : Commands(app)) {
        out << ".TP\n"
            << Bold(app.get_name() + " " + command->get_name()) << '\n'
            << Roff(command->get_description()) << '\n';
    }
    FilesAndEnvironment(out, true);
    out << ".SH \"SEE ALSO\"\n"
        << Bold(app.get_name()) << "(1); the user guide, "
        << Italic("/usr/share/quorvane/Docs/English/index.htm") << '\n';
    return out.str();
}

std::string BashCompletion(const CLI::App& app) {
    const std::string program = app.get_name();
    std::string function = "_" + program;
    std::replace(function.begin(), function.end(), '-', '_');

    std::vector<std::string> commandNames;
    for (const CLI::App* command : Commands(app))
        commandNames.push_back(command->get_name());

    // The flags of the program (command "") and of each command, and the completion of
    // each option's value: its choices, or nothing of ours (the shell's own file names).
    std::ostringstream flagCases;
    std::ostringstream valueCases;
    std::vector<std::string> topValueOptions;
    auto describe = [&](const CLI::App& scope, const std::string& command) {
        std::vector<std::string> flags;
        for (const Shown& s : ShownOptions(scope)) {
            if (!s.option->nonpositional())
                continue;
            flags.insert(flags.end(), s.names.begin(), s.names.end());
            if (s.value.empty())
                continue;
            for (const std::string& n : s.names) {
                if (command.empty())
                    topValueOptions.push_back(n);
                valueCases << "        '" << command << ' ' << n << "')";
                if (s.choices.empty())
                    valueCases << " return ;;\n";
                else
                    valueCases << "\n            COMPREPLY=($(compgen -W '" << BashWords(s.choices)
                               << "' -- \"$cur\"))\n            return ;;\n";
            }
        }
        flagCases << "        '" << command << "') flags='" << BashWords(flags) << "' ;;\n";
    };
    describe(app, "");
    for (const CLI::App* command : Commands(app))
        describe(*command, command->get_name());

    std::ostringstream out;
    out << "# bash completion for " << program
        << ": its commands, their flags and the choices "
           "of their values.\n"
        << "# Made by \"" << program
        << " --generate bash-completion\" from the definitions "
           "behind --help.\n"
        << function << "() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        << "    # --flag=value: bash splits off the \"=\".\n"
        << "    if [[ $cur == = ]]; then\n"
        << "        cur=\n"
        << "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
        << "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
        << "    fi\n"
        << "    local command='' i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case ${COMP_WORDS[i]} in\n";
    if (!topValueOptions.empty())
        out << "            " << BashWords(topValueOptions) << ") ((i++)) ;;\n";
    out << "            ";
    for (std::size_t i = 0; i < commandNames.size(); ++i)
        out << (i ? "|" : "") << commandNames[i];
    out << ")\n"
        << "                command=${COMP_WORDS[i]}\n"
        << "                break\n"
        << "                ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    COMPREPLY=()\n"
        << "    case \"$command $prev\" in\n"
        << valueCases.str() << "    esac\n"
        << "    local flags=''\n"
        << "    case $command in\n"
        << flagCases.str() << "    esac\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$flags\" -- \"$cur\"))\n"
        << "    elif [[ -z $command ]]; then\n"
        << "        COMPREPLY=($(compgen -W '" << BashWords(commandNames) << "' -- \"$cur\"))\n"
        << "    fi\n"
        << "}\n"
        << "# Paths and texts: the shell's own completion of file names.\n"
        << "complete -o default -F " << function << ' ' << program << '\n';
    return out.str();
}

ManualOption::ManualOption(CLI::App& app) {
    app.add_option("--generate", what_)
        ->check(CLI::IsMember({"quorvane-cli.1", "quorvane.1", "bash-completion"}))
        ->group("");
}

std::string ManualOption::Generated(const CLI::App& app) const {
    if (what_ == "quorvane-cli.1")
        return CliManPage(app);
    if (what_ == "quorvane.1")
        return GuiManPage(app);
    if (what_ == "bash-completion")
        return BashCompletion(app);
    return {};
}

}  // namespace qv::cli
