// The unified diff of two files' bytes, written exactly as GNU `diff -u --label OLD --label NEW`
// writes it, so that a preview reads like the diffs people know and `patch` takes it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The diff of oldBytes and newBytes: the header lines "--- oldLabel" and "+++ newLabel"
// (labels only, no time stamps), then the hunks with three lines of context. Lines are
// compared byte for byte with their line breaks (LF ends a line; a CR before it belongs to the
// line), so a line whose break changed is a changed line, and a last line without a break is
// marked "\ No newline at end of file". Which lines pair, and where a change that could stand
// in several places goes, follows diff's own choices, as does the giving up on an optimal
// pairing for very costly stretches. Empty when the bytes are equal; when either side holds a
// zero byte, the one line "Binary files OLD and NEW differ".
std::string UnifiedDiff(std::string_view oldBytes, std::string_view newBytes,
                        std::string_view oldLabel, std::string_view newLabel);

}  // namespace qv
