// Reading a typed number the way the program's checks do: an optional sign and decimal
// digits only, within the range of a 32-bit integer; anything else ends the run with the
// message the user knows.
#pragma once

#include <string_view>

namespace qv {

// The text as an integer. Throws RunError "'%s' is not a valid integer value".
int StrToInt(std::string_view text);

}  // namespace qv
