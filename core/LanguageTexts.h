// The message texts every window shares, read from a language file's "main" section.
#pragma once

#include <filesystem>
#include <string>

#include "core/IniFile.h"

namespace qv {

struct LanguageTexts {
    // Not an aggregate: GCC 12 leaks a string member of a braced temporary of an aggregate
    // this large (LanguageTexts{} as an argument).
    LanguageTexts() = default;

    std::string process = "Process";
    std::string processing = "Processing ";
    std::string waiting = "Waiting...";
    std::string stop = "Stop";
    std::string error = "Error";
    std::string documentation = "Documentation";
    std::string information = "Information";
    // The button that closes a list or a view.
    std::string close = "Close";
    std::string noFiles = "No files found";
    std::string noHtml = "No HTML files found";
    std::string noMp3 = "No mp3/m3u files found";
    std::string checkAllContain = "Check all items which contain";
    std::string typeNewExt = "Type new extension";
    // When no program can open the guide or a link; %s is the file's path or the address.
    std::string noOpener = "No program is there to open %s. Open it with a browser of your choice.";
    // An extension the list cannot keep (see StorableExtension).
    std::string badExt =
        "This extension cannot be added: it holds \"=\", begins with \"[\", \";\" or \"#\", has "
        "blanks at its ends, or differs from one in the list only in letter case";
    std::string typeSmthToFirst = "Type something to the first field";
    std::string needFolder = "You must specify at least one folder";
    std::string needType = "You must specify at least one type of files";
    // After a run in which some files could not be changed; %d is how many.
    std::string notChanged = "Files that could not be changed: %d";
    // After a run: files worked on, left alone, failed.
    std::string summary = "Done: %d files worked on, %d left alone, %d failed";
    // After a run that a stop or an error ended: the same counts, then the files not reached.
    std::string stopped = "Stopped: %d worked on, %d left alone, %d failed, %d not reached";
    // Undo: the tool windows' button and check box, the main menu's list of kept runs, and
    // what an undo did (changes brought back, files left alone).
    std::string undoRun = "Undo last run";
    std::string keepUndo = "Keep for undo";
    std::string undoThis = "Undo the selected run";
    std::string undone = "Undone: %d brought back, %d left alone";
    std::string noRunsKept = "No runs are kept for undo";
    // The columns of the list of kept runs, and the mark of a run that is undone.
    std::string runColumn1 = "Run", runColumn2 = "Time", runColumn3 = "Tool", runColumn4 = "Files",
                runColumn5 = "Space";
    std::string undoneMark = "undone";
    // The filters of the list of kept runs: the tool (all tools, or one of those among the
    // runs; the undo runs are one entry, each named as the undo of its run, %s) and the
    // folder under which a run changed a file; the row shown when no run passes.
    std::string runToolFilter = "&Tool:";
    std::string allTools = "All tools";
    std::string undoRuns = "Undo runs";
    std::string undoOf = "undo of %s";
    std::string runFolderFilter = "&Folder:";
    std::string runFolderHint = "Only the runs that changed a file under this folder";
    std::string noRunsMatch = "No kept run passes the filters";
    // A tool window's preview of a file that a run would not change.
    std::string noChange = "The file would stay as it is.";

    // Each text from section "main" of the language file, its default when missing.
    static LanguageTexts Load(const IniFile& languageFile);
};

// A language file with its texts in the code page in use. Language files are UTF-8 unless
// their section "Language" says "Charset=windows-1252"; either way their texts are converted
// to the code page the program works in (a character it lacks becomes "?").
IniFile ReadLanguageFile(const std::filesystem::path& path);

}  // namespace qv
