// TextBetween: the opening is searched in slices, so events can run between them without
// a test at every position; the closing is searched in one go from the end of the opening.
#include "core/TextBetween.h"

#include <algorithm>

#include "core/CodePage.h"

namespace qv {
namespace {

// Bytes searched between two chances for events to run.
constexpr std::size_t kSlice = 64 * 1024;

// FindText(text, needle) searched slice by slice. A match that starts in a slice ends at
// most needle.size() - 1 bytes after it, so each slice's view reaches that far; a match
// found there is the first one, as it would be in the whole text.
std::size_t FindOpening(std::string_view text, std::string_view needle, RunControl& run) {
    for (std::size_t start = 0; start < text.size(); start += kSlice) {
        const std::size_t limit = std::min(text.size(), start + kSlice + needle.size() - 1);
        const std::size_t at = FindText(text.substr(0, limit), needle, start);
        if (at != std::string_view::npos)
            return at;
        run.pumpSoon();
    }
    return std::string_view::npos;
}

}  // namespace

std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        RunControl* run) {
    if (text.empty())
        return {};
    const std::size_t open = opening.empty() ? 0
                             : run           ? FindOpening(text, opening, *run)
                                             : FindText(text, opening);
    if (open == std::string_view::npos)
        return {};
    const std::size_t from = open + opening.size();
    const std::size_t close = FindText(text, closing, from);
    if (close == std::string_view::npos)
        return {};
    return std::string(text.substr(from, close - from));
}

}  // namespace qv
