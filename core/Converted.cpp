#include "core/Converted.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/FileOps.h"
#include "core/RunError.h"

namespace qv {
namespace {

// Writes the result under the new name, never over a file there, and then takes the old
// name away: a process killed on the way leaves the source as it was, or the result beside
// it, never a converted file under the source's name. When the new name is taken, the result
// replaces the source under its old name, and the source is counted among the failures.
void ConvertUnderNewName(const std::string& path, const std::string& newPath, std::string_view text,
                         LineBreak style, FileContext& ctx) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw RunError::CannotOpen(path);
    AtomicFile file(path);
    if (!file.IsOpen())
        throw RunError::CannotCreate(newPath);
    if (!WriteText(file.Fd(), text, style))
        throw RunError::StreamWrite();
    switch (file.CommitAsNew(ExtractFileName(newPath), &st)) {
        case AtomicFile::Result::Ok:
            // When the old name cannot go, the source stays beside its result.
            if (::unlink(path.c_str()) != 0)
                ctx.failures.push_back(path);
            ctx.output.push_back(newPath);
            return;
        case AtomicFile::Result::WriteFailed:
            throw RunError::StreamWrite();
        case AtomicFile::Result::TargetExists:
        case AtomicFile::Result::RenameFailed:
            break;
    }
    switch (file.Commit(&st)) {
        case AtomicFile::Result::Ok:
            ctx.output.push_back(path);
            ctx.failures.push_back(path);  // converted, but the new name did not take effect
            return;
        case AtomicFile::Result::WriteFailed:
            throw RunError::StreamWrite();
        case AtomicFile::Result::TargetExists:
        case AtomicFile::Result::RenameFailed:
            throw RunError::CannotCreate(path);
    }
}

}  // namespace

std::string LoadText(const std::string& path, const FileContext& ctx, LineBreak* style) {
    return ctx.bytes ? TextFromBytes(*ctx.bytes, style) : LoadFileText(path, style);
}

void SaveInPlace(const std::string& path, std::string_view text, LineBreak style,
                 FileContext& ctx) {
    if (ctx.dryRun)
        ctx.output.push_back(path);
    else
        SaveFileText(path, text, style, ctx.commits, ctx.bytes);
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
            ctx.failures.push_back(path);
            return;
        }
        // The result never goes over a file the user made read-only (the source itself when
        // it already has the new extension).
        if (exists && (there.st_mode & S_IWUSR) == 0)
            throw RunError::CannotCreate(newPath);
        if (!ctx.dryRun) {
            SaveFileText(newPath, text, style);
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
