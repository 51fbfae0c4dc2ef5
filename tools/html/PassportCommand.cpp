// `quorvane-cli passport`: the HTML passport without its window. The two delimiter pairs
// are no stored options, so their flags (two values each) are written here.
#include <array>

#include "cli/ToolCommand.h"
#include "tools/html/htmlpassport.h"

namespace qv::cli {
namespace {

// Adds the two delimiter flags to the passport command and returns the function that later copies
// their values into the tool's options. CLI11 keeps references to the two vectors and fills them
// during parsing, after this function has returned, so they live on the heap and the returned
// function must be kept until parsing is over.
std::function<void(HtmlPassportOptions&)> AddBetweenFlags(CLI::App& command) {
    auto pairs = std::make_shared<std::array<std::vector<std::string>, 2>>();
    // Exactly two values are taken per use; without allow_extra_args(false) a vector option would
    // also swallow the file paths that follow it.
    command
        .add_option("--between7", (*pairs)[0],
                    "The opening and closing delimiters of the text %%7 stands for")
        ->expected(2)
        ->allow_extra_args(false)
        ->type_name("TEXT");
    command
        .add_option("--between8", (*pairs)[1],
                    "The opening and closing delimiters of the text %%8 stands for")
        ->expected(2)
        ->allow_extra_args(false)
        ->type_name("TEXT");
    return [pairs](HtmlPassportOptions& o) {
        // The order must match the vectors above: index 0 is --between7, index 1 is --between8.
        const std::pair<std::string*, std::string*> targets[] = {{&o.open7, &o.close7},
                                                                 {&o.open8, &o.close8}};
        for (std::size_t i = 0; i < 2; ++i) {
            const std::vector<std::string>& given = (*pairs)[i];
            // A flag that was not given leaves its vector empty, so that pair in the options stays
            // as it was.
            if (given.size() == 2) {
                *targets[i].first = UnescapeText(given[0]);
                *targets[i].second = UnescapeText(given[1]);
            }
        }
    };
}

const ToolCommandRegistrar<HtmlPassport> registrar{{
    .name = "passport",
    .help = "Write the title and the keywords, description, author and no-cache meta tags of "
            "HTML pages, in place",
    .footer = "FIELD: %%1 file name, %%2 date, %%3 to %%6 the page's title, keywords, "
              "description and author, %%7 and %%8 the text between a --between pair; an empty "
              "field keeps the page's own value, a single blank removes the tag. OPEN and CLOSE "
              "take the escapes \\n, \\t and \\\\.",
    .diffs = true,
    .extraFlags = AddBetweenFlags,
}};

}  // namespace
}  // namespace qv::cli
