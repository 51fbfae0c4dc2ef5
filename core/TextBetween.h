// The text that stands between two delimiters, both found ignoring letter case by the code
// page's rules: the renamer's "%%4"/"%%5" codes and the HTML passport's current title and
// meta tags read a file's text this way.
#pragma once

#include <string>
#include <string_view>

#include "core/RunControl.h"

namespace qv {

// The text after the first occurrence of opening and before the first occurrence of
// closing that starts after the end of opening; empty when the text is empty or either
// delimiter is missing. An empty opening matches at the start, an empty closing at once
// (an empty result). run, when given, lets events run during the search for the opening,
// so a long file does not hold up the window.
std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        RunControl* run = nullptr);

}  // namespace qv
