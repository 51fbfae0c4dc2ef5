// Text to HTML on any text, read as the tool reads it, with the font options and links
// taken from the input.
#include "core/CodePage.h"
#include "core/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tools/text/text2html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Choices choices(data, size, 1);
    qv::CodePageScope scope(choices.Bit() ? qv::CodePage::Utf8 : qv::CodePage::Cp1252);
    qv::Text2HtmlOptions o;
    o.bold = choices.Bit();
    o.italic = choices.Bit();
    const bool links = choices.Bit();
    if (choices.Bit())
        o.fontName = "Arial \"<&>\"";
    if (choices.Bit())
        o.fontSize = "12";
    const std::string_view rest = choices.Rest();
    const std::string text = qv::LoadFileText(
        qv::fuzz::WriteScratch(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
    qv::TextToHtmlPage(text, qv::MakeTextTags(o), links, nullptr);
    return 0;
}
