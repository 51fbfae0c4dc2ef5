// The cleaner's three passes on any text, read as the tool reads it, with the check boxes
// and the start and end markers taken from the input.
#include "core/CodePage.h"
#include "core/RunControl.h"
#include "core/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tools/text/CleanRepl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Choices choices(data, size, 3);
    qv::CodePageScope scope(choices.Bit() ? qv::CodePage::Utf8 : qv::CodePage::Cp1252);
    qv::CleanReplOptions o;
    o.remove = choices.Bit();
    o.fromBeginning = choices.Bit();
    o.fromBodyStart = choices.Bit();
    o.toEnd = choices.Bit();
    o.toBodyEnd = choices.Bit();
    o.inclusive = choices.Bit();
    o.replaceAll = choices.Bit();
    o.images = choices.Bit();
    o.scripts = choices.Bit();
    o.minorTags = choices.Bit();
    o.optimize = choices.Bit();
    o.doubleSpaces = choices.Bit();
    o.finalSpaces = choices.Bit();
    o.trimEndOfFile = choices.Bit();
    o.emptyLines = choices.Bit();
    // The markers and the replacement: the first three lines of the rest; the text: the rest.
    std::string_view rest = choices.Rest();
    std::string* fields[] = {&o.startMarker, &o.endMarker, &o.replacement};
    for (std::string* field : fields) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break;
        field->assign(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const std::string text = qv::LoadFileText(
        qv::fuzz::WriteScratch(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
    qv::RunControl run;
    qv::Proc1(text, o, run);
    qv::Proc2(text, o, run);
    qv::Proc3(text, o, run);
    return 0;
}
