// Which window each tool tag opens. A tool whose window is written later gets it by one
// FormOf<...>() in its row (and its forms library linked to qv_app).
#include "app/Units.h"

#include "app/ToolWindow.h"
#include "tools/html/HTML2TextForm.h"
#include "tools/text/CleanReplForm.h"
#include "tools/text/Text2HTMLForm.h"

namespace qv {

std::array<TUnitStart, kLastUnitTag + 1> Units = {{
    {},
    {nullptr, nullptr, kNoDescription, "mp3editor"},
    {FormOf<TCleanRepl1>(), nullptr, kNoDescription, "CleanRepl"},
    {FormOf<THTML2Text1>(), nullptr, kNoDescription, "html2text"},
    {nullptr, nullptr, kNoDescription, "HTMLColor"},
    {nullptr, nullptr, kNoDescription, "HTMLQView"},
    {nullptr, nullptr, kNoDescription, "HTMLPassport"},
    {nullptr, nullptr, kNoDescription, ""},
    {nullptr, nullptr, kNoDescription, "Renamer"},
    {FormOf<TText2HTML1>(), nullptr, kNoDescription, "Text2HTML"},
}};

std::unique_ptr<std::vector<std::string>> SelectedFiles;

}  // namespace qv
