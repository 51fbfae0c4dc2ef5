// Where a tool's text comes from, and where its result goes: over the file it came from, or, for a
// converter, a new file beside the source under the new extension, or in place of the source, which
// then takes the new extension. Every tool that rewrites files writes through here.
#pragma once

#include <string>
#include <string_view>

#include "core/Batch.h"
#include "core/TextFile.h"

namespace qv {

struct ConvertedTarget {
    const char* extension;  // the result's extension, with its dot: ".htm"
    bool newFile;           // a new file (true) or in place of the source
    // With a new file, the selected entry then names it, so a later run in the same
    // window works on the results.
    bool selectNewFile;
};

// The text of the file at path (LoadFileText), from the bytes the run read already when it
// did; otherwise ctx.read gets what the file was when it was read here.
std::string LoadText(const std::string& path, FileContext& ctx, LineBreak* style);

// The paths named in ctx.output, and a diff's labels, are written as LineShown writes them.

// Writes text over the file at path, in the file's line-break style; a dry run writes
// nothing and names the file it would write in ctx.output, or, with ctx.diff, gives there the
// unified diff of the change (nothing when the file would stay as it is).
void SaveInPlace(const std::string& path, std::string_view text, LineBreak style, FileContext& ctx);

// Writes text (with the source's line-break style) for the source at path and names the
// file written in ctx.output; a dry run writes nothing and names the file it would write, or,
// with ctx.diff, gives the unified diff from what that file holds now to what it would hold:
// for a new file from an empty side named /dev/null, and for a source converted in place to
// its new name from the source under its old name.
// A new file never goes over a read-only file (RunError "Cannot create file"), and one
// under another name that is the source itself (a link to it or another hard link) is not
// written: the source is counted among the failures. So is a source, converted either way,
// whose new name is not a regular file: a device, a pipe, or a symbolic link that leads to
// no file (never followed to make one). In place,
// the result goes straight to the new name, never replacing a file there, and the old
// name then goes; when the new name is taken, the result replaces the source under its
// old name and the source is counted among the failures. A symbolic link is not converted
// in place to a new name: ctx.leftAlone is set.
void SaveConverted(const std::string& path, std::string_view text, LineBreak style,
                   const ConvertedTarget& target, FileContext& ctx);

}  // namespace qv
