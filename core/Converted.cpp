#include "core/Converted.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/FileOps.h"
#include "core/RunError.h"
#include "core/RunWrites.h"
#include "core/UnifiedDiff.h"

namespace qv {
namespace {

// The old side of a new file's diff.
constexpr const char* kNoFile = "/dev/null";

// A dry run with diffs shows what writing text (made from the file source) to newPath would
// change: the diff from the bytes at oldPath (a new file's old side is empty and named /dev/null)
// to the bytes written. Nothing is shown when they are the same, as nothing would be written; a new
// empty file is shown by its two header lines alone.
void ShowChange(const std::string& source, const std::string& oldPath, const std::string& newPath,
                std::string_view text, LineBreak style, FileContext& ctx) {
    std::optional<std::string> read;  // the old side when it is not the file in hand
    std::string_view oldBytes;
    if (oldPath == kNoFile) {
        // nothing there yet
    } else if (ctx.bytes && oldPath == source) {
        oldBytes = *ctx.bytes;  // the file in hand, as the run read it
    } else if ((read = ReadFileBytes(oldPath))) {
        oldBytes = *read;
    } else {
        throw RunError::CannotOpen(oldPath);
    }
    const std::string newBytes = TextFileBytes(text, style);
    std::string diff = UnifiedDiff(oldBytes, newBytes, LineShown(oldPath), LineShown(newPath));
    if (diff.empty() && oldPath == kNoFile)
        diff = "--- " + LineShown(oldPath) + "\n+++ " + LineShown(newPath) + "\n";
    if (diff.empty())
        return;
    diff.pop_back();  // the output ends each entry with its line break
    ctx.output.push_back(std::move(diff));
}

// Writes the result under the new name, never over a file there, and then takes the old
// name away: a process killed on the way leaves the source as it was, or the result beside
// it, never a converted file under the source's name. When the new name is taken, the result
// replaces the source under its old name, and the source is counted among the failures.
void ConvertUnderNewName(const std::string& path, const std::string& newPath, std::string_view text,
                         LineBreak style, FileContext& ctx) {
    std::optional<FileIdentity> read = ctx.read;
    if (!read)
        read = FileIdentity::At(path);
    if (!read)
        throw RunError::CannotOpen(path);
    WriterOrOwn writer(ctx.writes);
    const auto status = writer->ReplaceUnderNewName(
        path, ExtractFileName(newPath), *read, [&](int fd) { return WriteText(fd, text, style); });
    switch (status) {
        case RunWrites::NewNameStatus::Ok:
            ctx.output.push_back(LineShown(newPath));
            return;
        case RunWrites::NewNameStatus::TargetExists:
            ctx.output.push_back(LineShown(path));
            break;
        case RunWrites::NewNameStatus::Failed:
            break;
        case RunWrites::NewNameStatus::WriteFailed:
            throw RunError::StreamWrite();
        case RunWrites::NewNameStatus::CannotCreate:
            throw RunError::CannotCreate(path);
    }
    // Outside a run the failure is named here; a run names its writer's failures itself.
    for (const WriteFailure& f : writer.Finish())
        ctx.Fail(f.path, f.reason);
}

}  // namespace

std::string LoadText(const std::string& path, FileContext& ctx, LineBreak* style) {
    if (ctx.bytes)
        return TextFromBytes(*ctx.bytes, style);
    FileIdentity identity;
    std::string text = LoadFileText(path, style, &identity);
    ctx.read = identity;
    return text;
}

void SaveInPlace(const std::string& path, std::string_view text, LineBreak style,
                 FileContext& ctx) {
    if (ctx.dryRun && ctx.diff)
        ShowChange(path, path, path, text, style, ctx);
    else if (ctx.dryRun)
        ctx.output.push_back(LineShown(path));
    else
        SaveFileText(path, text, style, ctx.writes, ctx.bytes, ctx.read ? &*ctx.read : nullptr);
}

void SaveConverted(const std::string& path, std::string_view text, LineBreak style,
                   const ConvertedTarget& target, FileContext& ctx) {
    // A converted text's lines are new: they take the source's common style alone.
    style = style.Plain();
    const std::string newPath = ChangeFileExt(path, target.extension);
    const bool rename = newPath != path;
    // A device or a pipe under the new name is never replaced, and no file is made through a
    // symbolic link that leads nowhere (it would land wherever the link's maker chose): the
    // source is left alone and counted, whether the result is a new file or takes the new name.
    struct stat there {};
    const bool exists = ::stat(newPath.c_str(), &there) == 0;
    if (rename && (exists ? !S_ISREG(there.st_mode) : LeadsNowhere(newPath))) {
        ctx.Fail(path, "its new file " + newPath + " is not a regular file; left alone");
        return;
    }
    if (target.newFile) {
        // A new file under another name that is the source itself (a link to it, or another
        // hard link of it) would overwrite the source: it is left alone and counted.
        if (rename && exists && SameFile(path, newPath)) {
            ctx.Fail(path, "its new file " + newPath + " is this file itself; left alone");
            return;
        }
        // The result never goes over a file the user made read-only (the source itself when
        // it already has the new extension).
        if (exists && (there.st_mode & S_IWUSR) == 0)
            throw RunError::CannotCreate(newPath);
        if (ctx.dryRun && ctx.diff) {
            ShowChange(path, exists ? newPath : kNoFile, newPath, text, style, ctx);
            return;
        }
        if (!ctx.dryRun) {
            // The source itself, when it has the new extension already, is replaced only as
            // it was read.
            const FileIdentity* read = !rename && ctx.read ? &*ctx.read : nullptr;
            SaveFileText(newPath, text, style, ctx.writes, nullptr, read);
            if (target.selectNewFile)
                ctx.ReplaceSelected(newPath);
        }
        ctx.output.push_back(LineShown(newPath));
        return;
    }
    if (!rename) {
        SaveInPlace(path, text, style, ctx);
        if (!ctx.dryRun)
            ctx.output.push_back(LineShown(path));
        return;
    }
    // A link converted in place would change the content of the file it leads to and give
    // only the link the new name: it is left alone.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        ctx.leftAlone = true;
        return;
    }
    if (ctx.dryRun) {
        // When the new name is taken, the result would replace the source under its old name.
        const std::string written = FileExists(newPath) ? path : newPath;
        if (ctx.diff)
            ShowChange(path, path, written, text, style, ctx);
        else
            ctx.output.push_back(LineShown(written));
        return;
    }
    ConvertUnderNewName(path, newPath, text, style, ctx);
}

}  // namespace qv
