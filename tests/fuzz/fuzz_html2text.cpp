// HTML to text on any page, read as the tool reads it (CR LF line breaks), with and without
// link addresses, under both code pages' rules.
#include "core/CodePage.h"
#include "core/RunError.h"
#include "core/TextFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "tools/html/html2text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Choices choices(data, size, 1);
    qv::CodePageScope scope(choices.Bit() ? qv::CodePage::Utf8 : qv::CodePage::Cp1252);
    const bool links = choices.Bit();
    const std::string_view rest = choices.Rest();
    const std::string page = qv::LoadFileText(
        qv::fuzz::WriteScratch(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
    try {
        qv::HtmlToText(page, links, nullptr);
    } catch (const qv::RunError&) {
        // A numeric entity that is not a number ends the run with its message: expected.
    }
    return 0;
}
