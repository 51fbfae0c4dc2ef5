#include "core/Converted.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/FileOps.h"
#include "core/RunError.h"
#include "core/RunWrites.h"

namespace qv {
namespace {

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
            ctx.output.push_back(newPath);
            return;
        case RunWrites::NewNameStatus::TargetExists:
            ctx.output.push_back(path);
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
    if (ctx.dryRun)
        ctx.output.push_back(path);
    else
        SaveFileText(path, text, style, ctx.writes, ctx.bytes, ctx.read ? &*ctx.read : nullptr);
}

void SaveConverted(const std::string& path, std::string_view text, LineBreak style,
                   const ConvertedTarget& target, FileContext& ctx) {
    // A converted text's lines are new: they take the source's common style alone.
    style = style.Plain();
    const std::string newPath = ChangeFileExt(path, target.extension);
    const bool rename = newPath != path;
    if (target.newFile) {
        // A new file under another name that is the source itself (a link to it, or another
        // hard link of it) would overwrite the source; a device or a pipe there is never
        // replaced. Either is left alone and counted.
        struct stat there {};
        const bool exists = ::stat(newPath.c_str(), &there) == 0;
        if (rename && exists && (SameFile(path, newPath) || !S_ISREG(there.st_mode))) {
            ctx.Fail(path, S_ISREG(there.st_mode)
                               ? "its new file " + newPath + " is this file itself; left alone"
                               : "its new file " + newPath + " is not a regular file; left alone");
            return;
        }
        // The result never goes over a file the user made read-only (the source itself when
        // it already has the new extension).
        if (exists && (there.st_mode & S_IWUSR) == 0)
            throw RunError::CannotCreate(newPath);
        if (!ctx.dryRun) {
            // The source itself, when it has the new extension already, is replaced only as
            // it was read.
            const FileIdentity* read = !rename && ctx.read ? &*ctx.read : nullptr;
            SaveFileText(newPath, text, style, ctx.writes, nullptr, read);
            if (target.selectNewFile)
                ctx.ReplaceSelected(newPath);
        }
        ctx.output.push_back(newPath);
        return;
    }
    if (!rename) {
        SaveInPlace(path, text, style, ctx);
        if (!ctx.dryRun)
            ctx.output.push_back(path);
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
        ctx.output.push_back(FileExists(newPath) ? path : newPath);
        return;
    }
    ConvertUnderNewName(path, newPath, text, style, ctx);
}

}  // namespace qv
