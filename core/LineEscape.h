// Lines that hold names and texts safely: the escapes of the program's output lines and
// journals, and their reading back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Appends text with a tab, a line break or a backslash written as "\t", "\n", "\r" or
// "\\", so that text holding them stays within one field of one line of output, and every
// other control character and DEL as "\xHH" (ESC is "\x1B"), so that what a name or a title
// holds never reaches a terminal as a command. In UTF-8 that includes the C1 controls
// (U+0080 to U+009F), written as their two bytes: U+009B (CSI) is "\xC2\x9B".
void AppendLineEscaped(std::string& out, std::string_view text);
// The text AppendLineEscaped wrote (in either code page); nothing when it holds an escape that
// it never writes.
std::optional<std::string> ReadLineEscaped(std::string_view text);
// A line for the terminal that holds a name (a path of a list, a message or notice naming a
// file): as it is when it holds no control character, so that a plain name stays exactly
// itself (for --files-from, say); otherwise all of it written by AppendLineEscaped.
std::string LineShown(std::string_view text);

}  // namespace qv
