// Which window each tool tag opens, and which tools each category shows. A new tool's
// window gets its row here: FormOf<...>() and the id its engine declares.
#include "app/Units.h"

#include "gui/ToolWindow.h"
#include "tools/html/HTML2TextForm.h"
#include "tools/html/HTMLColorForm.h"
#include "tools/html/HTMLPassportForm.h"
#include "tools/html/HTMLQInfoForm.h"
#include "tools/mp3/Mp3EditForm.h"
#include "tools/renamer/RenamerForm.h"
#include "tools/text/CleanReplForm.h"
#include "tools/text/Text2HTMLForm.h"

namespace qv {

// Tag 7 is unused.
std::array<TUnitStart, kLastUnitTag + 1> Units = {{
    {},
    {FormOf<TMP3Edit1>(), nullptr, kNoDescription, kMp3EditId},
    {FormOf<TCleanRepl1>(), nullptr, kNoDescription, kCleanReplId},
    {FormOf<THTML2Text1>(), nullptr, kNoDescription, kHtml2TextId},
    {FormOf<THTMLColor1>(), nullptr, kNoDescription, kHtmlColorId},
    {FormOf<THTMLQInfo1>(), nullptr, kNoDescription, kHtmlQInfoId},
    {FormOf<THTMLPassport1>(), nullptr, kNoDescription, kHtmlPassportId},
    {nullptr, nullptr, kNoDescription, ""},
    {FormOf<TRenamer1>(), nullptr, kNoDescription, kRenamerId},
    {FormOf<TText2HTML1>(), nullptr, kNoDescription, kText2HtmlId},
}};

// The lists are function statics, built on the first call and kept until the program ends, so a
// returned reference stays valid. A number other than 11, 12 or 13 falls to the default and gets
// the renamer's list, not an empty one.
const std::vector<CategoryTool>& CategoryTools(int categoryButton) {
    // A button draws "&&" as a single "&", but a tree would show both marks, so this tool carries
    // a separate tree text.
    static const std::vector<CategoryTool> kText{
        {"cleaner && replacer", 2, "cleaner and replacer"}};
    static const std::vector<CategoryTool> kHtml{{"html to text", 3},
                                                 {"html color manager", 4},
                                                 {"html quick info", 5},
                                                 {"html passport", 6},
                                                 {"text to html", 9}};
    static const std::vector<CategoryTool> kMp3{{"mp3 tag editor", 1}};
    static const std::vector<CategoryTool> kNames{{"renamer", 8}};
    switch (categoryButton) {
        case 11:
            return kText;
        case 12:
            return kHtml;
        case 13:
            return kMp3;
        default:
            return kNames;
    }
}

// Finds the tag whose Id matches, then prefers the language's caption over the built-in one. With
// no language caption, kText2HtmlId matches tag 9, category 11 has no such tag, and category 12
// yields "text to html".
std::string UnitCaption(const std::string& id) {
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        // Without the empty test, an empty id would match the blank row 7.
        if (id.empty() || Units[static_cast<std::size_t>(tag)].Id != id)
            continue;
        if (const std::string& caption = Units[static_cast<std::size_t>(tag)].Caption;
            !caption.empty())
            return caption;
        // The category lists are the only place the built-in captions are kept, so they are
        // searched by tag.
        for (int category = 11; category <= 14; ++category) {
            for (const CategoryTool& tool : CategoryTools(category)) {
                if (tool.tag == tag)
                    return tool.caption;
            }
        }
    }
    return {};
}

std::unique_ptr<std::vector<std::string>> SelectedFiles;

}  // namespace qv
