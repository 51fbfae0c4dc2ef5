/*
 * Fills the shared message texts from a language file in two steps. ReadLanguageFile opens the
 * file and converts its values from the character set the file declares to the code page in use;
 * Load then copies the values of section "main" into the fields through a table of key names. Load
 * converts nothing itself, so it relies on being given a file whose values are already in that
 * code page. A key that is absent leaves the built-in English text of its field.
 */
#include "core/LanguageTexts.h"

#include "core/CodePage.h"

#include "core/IniFile.h"

namespace qv {

LanguageTexts LanguageTexts::Load(const IniFile& file) {
    LanguageTexts t;
    struct Key {
        const char* name;
        std::string LanguageTexts::*field;
    };
    // Pairs a key name with a pointer to the member it fills, so one loop serves them all. A field
    // without a row here would keep its default whatever the file says.
    static const Key keys[] = {
        {"process", &LanguageTexts::process},
        {"processing", &LanguageTexts::processing},
        {"waiting", &LanguageTexts::waiting},
        {"stop", &LanguageTexts::stop},
        {"error", &LanguageTexts::error},
        {"documentation", &LanguageTexts::documentation},
        {"information", &LanguageTexts::information},
        {"close", &LanguageTexts::close},
        {"NoFiles", &LanguageTexts::noFiles},
        {"NoHTML", &LanguageTexts::noHtml},
        {"NoMp3", &LanguageTexts::noMp3},
        {"CheckAllContain", &LanguageTexts::checkAllContain},
        {"TypeNewExt", &LanguageTexts::typeNewExt},
        {"NoOpener", &LanguageTexts::noOpener},
        {"BadExt", &LanguageTexts::badExt},
        {"TypeSmthToFirst", &LanguageTexts::typeSmthToFirst},
        {"NeedFolder", &LanguageTexts::needFolder},
        {"NeedType", &LanguageTexts::needType},
        {"NotChanged", &LanguageTexts::notChanged},
        {"Summary", &LanguageTexts::summary},
        {"Stopped", &LanguageTexts::stopped},
        {"UndoRun", &LanguageTexts::undoRun},
        {"KeepUndo", &LanguageTexts::keepUndo},
        {"UndoThis", &LanguageTexts::undoThis},
        {"Undone", &LanguageTexts::undone},
        {"NoRunsKept", &LanguageTexts::noRunsKept},
        {"RunColumn1", &LanguageTexts::runColumn1},
        {"RunColumn2", &LanguageTexts::runColumn2},
        {"RunColumn3", &LanguageTexts::runColumn3},
        {"RunColumn4", &LanguageTexts::runColumn4},
        {"RunColumn5", &LanguageTexts::runColumn5},
        {"UndoneMark", &LanguageTexts::undoneMark},
        {"RunToolFilter", &LanguageTexts::runToolFilter},
        {"AllTools", &LanguageTexts::allTools},
        {"UndoRuns", &LanguageTexts::undoRuns},
        {"UndoOf", &LanguageTexts::undoOf},
        {"RunFolderFilter", &LanguageTexts::runFolderFilter},
        {"RunFolderHint", &LanguageTexts::runFolderHint},
        {"NoRunsMatch", &LanguageTexts::noRunsMatch},
        {"NoChange", &LanguageTexts::noChange},
    };
    // The field's present value is the fallback: without a key "stop" in the file, t.stop stays
    // "Stop".
    for (const auto& k : keys)
        t.*k.field = file.ReadString("main", k.name, t.*k.field);
    return t;
}

IniFile ReadLanguageFile(const std::filesystem::path& path) {
    IniFile file(path);
    // Read before any conversion, since it decides which one applies. Lower case lets
    // "Windows-1252" match; a name other than the two tested next is handled as UTF-8.
    const std::string charset = LowerCase(file.ReadString("Language", "Charset", "utf-8"));
    const bool cp1252 = charset == "windows-1252" || charset == "cp1252";
    // UTF-8 values under a UTF-8 code page take neither branch and stay as read.
    if (cp1252)
        file.ConvertValues([](std::string_view text) { return FromCp1252(text); });
    else if (CurrentCodePage() != CodePage::Utf8)
        file.ConvertValues([](std::string_view text) { return FromUtf8(text); });
    return file;
}

}  // namespace qv
