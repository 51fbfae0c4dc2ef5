// The undo run: brings back what a kept run changed, through the run's writer, recognising
// each file on either side of its change.
#include "core/UndoRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/AtomicFile.h"
#include "core/Batch.h"
#include "core/RunWrites.h"
#include "core/SafeFolders.h"
#include "core/UndoJournal.h"

namespace qv {

using namespace journal;

namespace {
constexpr const char* kKeptBytesGone = "its kept bytes are gone or changed; left as it is";
}  // namespace

namespace {

// The pieces a patch entry kept: what each covered before ("o") and what it wrote ("n").
struct KeptPieces {
    std::vector<RunWrites::Piece> before, written;
};

std::optional<KeptPieces> ParsePieces(std::string_view rest) {
    KeptPieces pieces;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        if (eol == std::string_view::npos)
            return std::nullopt;
        std::vector<std::string_view> head = Fields(rest.substr(0, eol));
        // Runs of earlier versions kept what each piece covered alone, without a mark.
        bool written = false;
        if (head.size() == 3) {
            written = head[0] == "n";
            head.erase(head.begin());
        }
        if (head.size() != 2)
            return std::nullopt;
        const auto offset = std::strtoll(std::string(head[0]).c_str(), nullptr, 10);
        const auto length = std::strtoull(std::string(head[1]).c_str(), nullptr, 10);
        rest.remove_prefix(eol + 1);
        if (length > rest.size())
            return std::nullopt;
        (written ? pieces.written : pieces.before)
            .push_back({offset, std::string(rest.substr(0, length))});
        rest.remove_prefix(length);
    }
    return pieces;
}

// Whether the open file holds, where each piece was written, either the bytes it held before
// or the piece, sector by sector: it is the patched file, whole or between its writes (a kill
// or a power cut), and nothing else changed there. Bytes beyond the old length are cut back.
bool BetweenPatches(int fd, const KeptPieces& pieces, std::int64_t oldSize) {
    constexpr std::int64_t kSector = 512;
    for (const RunWrites::Piece& piece : pieces.written) {
        const std::int64_t end =
            std::min<std::int64_t>(oldSize, piece.offset + std::int64_t(piece.bytes.size()));
        if (end <= piece.offset)
            continue;
        std::string now(static_cast<std::size_t>(end - piece.offset), '\0');
        if (::pread(fd, now.data(), now.size(), piece.offset) != std::ssize(now))
            return false;
        // What the range held before, from the kept pieces that cover it.
        std::string before(now.size(), '\0');
        std::vector<bool> known(now.size(), false);
        for (const RunWrites::Piece& old : pieces.before) {
            for (std::size_t i = 0; i < old.bytes.size(); ++i) {
                const std::int64_t at = old.offset + std::int64_t(i) - piece.offset;
                if (at >= 0 && at < std::ssize(now)) {
                    before[std::size_t(at)] = old.bytes[i];
                    known[std::size_t(at)] = true;
                }
            }
        }
        for (std::int64_t from = 0; from < std::ssize(now);) {
            const std::int64_t to = std::min<std::int64_t>(
                std::ssize(now), ((piece.offset + from) / kSector + 1) * kSector - piece.offset);
            bool asBefore = true, asWritten = true;
            for (std::int64_t i = from; i < to && (asBefore || asWritten); ++i) {
                const auto k = std::size_t(i);
                asBefore = asBefore && known[k] && now[k] == before[k];
                asWritten = asWritten && now[k] == piece.bytes[k];
            }
            if (!asBefore && !asWritten)
                return false;
            from = to;
        }
    }
    return true;
}

// The folders an undo works in, each reached once without following a link.
class Folders {
  public:
    // The folder at path, or -1 (errno: ELOOP for a link on the way).
    int Open(const std::string& path) {
        if (const auto known = open_.find(path); known != open_.end()) {
            errno = known->second.second;
            return known->second.first.get();
        }
        UniqueFd fd = OpenFolderNoLinks(path);
        const int error = errno;
        const int got = fd.get();
        open_.emplace(path, std::make_pair(std::move(fd), error));
        errno = error;
        return got;
    }

  private:
    std::map<std::string, std::pair<UniqueFd, int>> open_;
};

}  // namespace

UndoResult UndoKeptRun(const UndoPolicy& policy, const std::string& name, RunControl* run,
                       BatchEvents* events) {
    UndoResult result;
    if (!ValidRunName(name))
        return result;
    const UniqueFd root = OpenRoot(policy);
    HeldRun held;
    // Held while the run is undone: no other process undoes it or forgets it meanwhile.
    if (root.get() < 0 || !Hold(root.get(), name, held)) {
        result.found = result.busy = held.busy;
        if (held.busy)
            result.notices.push_back("Run " + name +
                                     " is in use: it is being undone, or still being made, by "
                                     "another process; nothing was changed.");
        return result;
    }
    std::optional<std::string> text = ReadAll(held.journal.get());
    const std::optional<Journal> journal = text ? ParseJournal(std::move(*text)) : std::nullopt;
    if (!journal)
        return result;
    result.found = true;
    if (!journal->undoneBy.empty()) {
        result.undoneBy = journal->undoneBy;
        result.notices.push_back("Run " + name + " is undone already, by run " + journal->undoneBy +
                                 ".");
        return result;
    }

    // An undo of this run that was ended early may have left a file between its writes.
    bool finishing = false;
    for (const KeptRun& run : KeptRuns(policy))
        finishing = finishing || run.tool == "undo " + name;

    // The run's folders: its own, and those it made on other file systems, checked as the
    // user's own before anything kept in them is used.
    std::map<std::string, UniqueFd> stores;
    stores.emplace((policy.root / name).string(),
                   UniqueFd(::openat(held.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    for (const std::string& store : journal->stores)
        stores.emplace(store, OpenBesideStore(store, name, nullptr));
    // The kept file path names, in a folder of the run's: its folder and its name there.
    const auto keptPlace = [&](const std::string& path) -> std::optional<RunWrites::Place> {
        auto [folder, leaf] = SplitPath(path);
        const auto store = stores.find(folder);
        if (store == stores.end() || store->second.get() < 0)
            return std::nullopt;
        return RunWrites::Place{store->second.get(), std::move(leaf), path};
    };

    std::optional<UndoRecord> record;
    record.emplace(policy, "undo " + name);
    RunWrites writes;
    writes.KeepFor(&*record);
    Folders folders;
    const auto leaveAlone = [&](const std::string& path, std::string reason) {
        result.leftAlone.emplace_back(path, std::move(reason));
    };
    std::size_t n = 0;
    const std::size_t total = journal->entries.size();
    int shown = -1;
    if (events)
        events->RunStarted();
    for (auto e = journal->entries.rbegin(); e != journal->entries.rend(); ++e) {
        if (run) {
            run->tick();
            if (run->stopRequested()) {
                result.stopped = true;
                break;
            }
        }
        if (e->dropped)
            continue;
        writes.StartFile(n++);
        const std::vector<std::string> f = EntryFields(*e);
        const std::optional<FileId> after = EntryAfter(*e);
        const std::string& path = f[0];
        if (events) {
            const int percent = static_cast<int>(
                (static_cast<std::size_t>(e - journal->entries.rbegin()) * 100) / total);
            if (percent != shown) {
                shown = percent;
                events->FileStarted(path);
                events->Progress(percent);
            }
        }
        // Where the file is: its folder, reached without following a link, and what is there.
        const auto placeOf = [&](const std::string& at, RunWrites::Place& place,
                                 struct stat& st) -> int {
            auto [folder, leaf] = SplitPath(at);
            place = {folders.Open(folder), std::move(leaf), at};
            if (place.dir < 0)
                return errno == ENOENT ? ENOENT : errno;
            return ::fstatat(place.dir, place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                           : errno;
        };
        RunWrites::Place place;
        struct stat now {};
        const int where = placeOf(path, place, now);
        if (place.dir < 0 && where != ENOENT) {
            leaveAlone(path, where == ELOOP || where == ENOTDIR
                                 ? "a folder on its way is a symbolic link now; left as it is"
                                 : ErrorText(where) + "; left as it is");
            continue;
        }
        const bool there = where == 0;
        // A killed run's (or undo's) leftover copies go from the folders it restores into.
        if (place.dir >= 0)
            writes.Visit(place);
        const auto leftAsRun = [&](const std::optional<FileId>& id) {
            return there && id && LeftAsIs(*id, now, place.dir);
        };
        // The kept file, checked against what the journal says it is.
        const auto kept = [&](const std::string& at, struct stat& st) {
            const std::optional<RunWrites::Place> p = keptPlace(at);
            if (p && ::fstatat(p->dir, p->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                return p;
            return std::optional<RunWrites::Place>();
        };
        // Puts the kept file back (over the file now there, or where the name is free) once
        // it is checked as what the run kept: the old file itself, or the copy made of it.
        const auto putBack = [&](bool copy, const FileId& old, const RunWrites::Place& from,
                                 const struct stat& keptSt, const struct stat* over) {
            UniqueFd content;
            struct stat copySt {};
            if (copy)
                content.reset(
                    ::openat(from.dir, from.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (copy ? content.get() < 0 || ::fstat(content.get(), &copySt) != 0 ||
                           copySt.st_uid != ::geteuid() || copySt.st_size != old.st.st_size
                     : !LeftAsIs(old, keptSt, from.dir)) {
                leaveAlone(path, kKeptChanged);
                return RunWrites::Status::Failed;
            }
            const int kept = content.get();
            return copy ? writes.PutBackCopy([kept](int fd) { return CopyAll(kept, fd); }, old.st,
                                             place, over)
                        : writes.PutBack(from, keptSt, place, over);
        };
        // Bytes the run kept of the file at, when they are the user's alone and as many as
        // the journal says (space).
        const auto keptBytes = [&](const std::string& at,
                                   const std::string& space) -> std::optional<std::string> {
            struct stat st {};
            const std::optional<RunWrites::Place> from = kept(at, st);
            const UniqueFd fd(
                from ? ::openat(from->dir, from->leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                     : -1);
            std::optional<std::string> bytes =
                fd.get() >= 0 && OnlyMine(fd.get()) ? ReadAll(fd.get()) : std::nullopt;
            if (bytes && std::to_string(bytes->size()) != space)
                bytes.reset();
            return bytes;
        };
        RunWrites::Status status = RunWrites::Status::Failed;
        if ((e->kind == "replace" || e->kind == "copy") && f.size() == 5) {
            const std::optional<FileId> made = ParseId(f[2]);
            const std::optional<FileId> old = ParseId(f[3]);
            struct stat keptSt {};
            const std::optional<RunWrites::Place> from = kept(f[1], keptSt);
            if (there && from && keptSt.st_ino == now.st_ino && keptSt.st_dev == now.st_dev)
                continue;  // the run never got to replace it
            if (e->kind == "replace" && leftAsRun(old))
                continue;  // brought back already, by an undo that was ended early
            if (!leftAsRun(made)) {
                leaveAlone(path, there ? kChangedSince : kGoneSince);
                continue;
            }
            if (!from || !old) {
                leaveAlone(path, "what was kept of it is gone; left as it is");
                continue;
            }
            status = putBack(e->kind == "copy", *old, *from, keptSt, &now);
        } else if ((e->kind == "gone" || e->kind == "gonecopy") && f.size() == 4) {
            const std::optional<FileId> old = ParseId(f[2]);
            if (leftAsRun(old))
                continue;  // never taken away, or brought back already
            struct stat keptSt {};
            const std::optional<RunWrites::Place> from = kept(f[1], keptSt);
            if (!from || !old) {
                leaveAlone(path, "what was kept of it is gone; left as it is");
                continue;
            }
            status = putBack(e->kind == "gonecopy", *old, *from, keptSt, nullptr);
        } else if (e->kind == "rebuild" && f.size() == 8) {
            // A file made around a part of the old one (its audio): the old bytes around it
            // come back around the same part of the file as the run left it.
            const std::optional<FileId> made = ParseId(f[2]);
            const std::optional<FileId> old = ParseId(f[3]);
            if (leftAsRun(old))
                continue;  // never replaced, or brought back already
            if (!leftAsRun(made)) {
                leaveAlone(path, there ? kChangedSince : kGoneSince);
                continue;
            }
            const std::optional<std::string> bytes = keptBytes(f[1], f.back());
            const std::size_t beforeLength = std::strtoull(f[4].c_str(), nullptr, 10);
            if (!old || !bytes || beforeLength > bytes->size()) {
                leaveAlone(path, kKeptBytesGone);
                continue;
            }
            const UniqueFd current(
                ::openat(place.dir, place.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            const std::int64_t partAt = std::strtoll(f[5].c_str(), nullptr, 10);
            const std::int64_t partLength = std::strtoll(f[6].c_str(), nullptr, 10);
            const std::string_view all(*bytes);
            status = writes.PutBackCopy(
                [&](int fd) {
                    return current.get() >= 0 && WriteAll(fd, all.substr(0, beforeLength)) &&
                           CopyRange(current.get(), static_cast<off_t>(partAt), fd, partLength) &&
                           WriteAll(fd, all.substr(beforeLength));
                },
                old->st, place, &now);
        } else if (e->kind == "new" && f.size() == 2) {
            if (!there)
                continue;  // never made, or taken away already
            if (!leftAsRun(ParseId(f[1]))) {
                leaveAlone(path, kChangedSince);
                continue;
            }
            status = writes.Remove(place, now);
        } else if ((e->kind == "rename" || e->kind == "move") && f.size() == 3) {
            // A rename is noted before it is made, a move (of earlier versions) after it.
            const bool made = e->kind == "move" || e->done;
            const std::optional<FileId> id = after ? after : ParseId(f[2]);
            RunWrites::Place to;
            struct stat moved {};
            const int toWhere = placeOf(f[1], to, moved);
            if (toWhere == 0 && id && LeftAsIs(*id, moved, to.dir)) {
                status = writes.MoveBack(to, place, moved);
            } else if (leftAsRun(ParseId(f[2])) || leftAsRun(id)) {
                continue;  // never moved, or moved back already
            } else if (made || toWhere == 0) {
                leaveAlone(f[1], toWhere == 0 ? kChangedSince : kGoneSince);
                continue;
            } else {
                continue;  // the run ended before this move
            }
        } else if (e->kind == "patch" && (f.size() == 5 || f.size() == 6)) {
            const std::optional<FileId> old = ParseId(f[2]);
            if (!old) {
                continue;
            }
            if (leftAsRun(old))
                continue;  // never written, or brought back already
            const std::optional<std::string> bytes = keptBytes(f[1], f.back());
            const std::optional<KeptPieces> pieces = bytes ? ParsePieces(*bytes) : std::nullopt;
            if (!pieces) {
                leaveAlone(path, kKeptBytesGone);
                continue;
            }
            bool asRunLeft = after && leftAsRun(after);
            if (!asRunLeft && (!e->done || finishing) && f.size() == 6 && there &&
                now.st_ino == old->st.st_ino && SameFileSystem(*old, now, place.dir) &&
                (now.st_size == old->st.st_size ||
                 now.st_size == std::strtoll(f[4].c_str(), nullptr, 10))) {
                // Ended (a kill, a power cut) before it noted what it made, or left between
                // its writes by an undo ended early: the file is recognised by its bytes, on
                // either side of the writes or between them.
                const UniqueFd file(
                    ::openat(place.dir, place.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                asRunLeft = file.get() >= 0 && BetweenPatches(file.get(), *pieces, old->st.st_size);
            }
            if (!asRunLeft) {
                leaveAlone(path, !there ? kGoneSince
                                 : e->done || f.size() == 6
                                     ? kChangedSince
                                     : "its change was not recorded whole; left as it is");
                continue;
            }
            std::vector<RunWrites::Piece> back = pieces->before;
            back.push_back(RunWrites::Piece::CutTo(old->st.st_size));
            status = writes.Patch(path, FileIdentity::Of(now), back, &old->st.st_mtim, &place);
        } else {
            continue;  // an entry this program does not know
        }
        if (status == RunWrites::Status::Ok)
            ++result.restored;
    }
    writes.End();
    if (events) {
        if (!result.stopped)
            events->Progress(100);
        events->RunFinished();
    }
    for (WriteFailure& failure : writes.TakeFailures())
        result.leftAlone.emplace_back(std::move(failure.path), std::move(failure.reason));
    result.notices = writes.TakeNotices();
    for (std::string& notice : record->TakeNotices())
        result.notices.push_back(std::move(notice));
    result.undoRun = record->End();
    if (result.stopped) {
        // Not undone yet: the next undo finishes it (it finds its own undo ended early).
    } else if (result.undoRun.empty() && result.leftAlone.empty()) {
        // Every file is as it was before the run (a run ended before its changes): there is
        // nothing left to bring back.
        ForgetHeld(root.get(), name, held);
    } else if (!result.undoRun.empty()) {
        if (WriteAll(held.journal.get(), "undone\t" + result.undoRun + '\n'))
            ::fdatasync(held.journal.get());
        if (std::optional<KeptRun> run = RunFacts(held.folder.get(), name)) {
            run->undoneBy = result.undoRun;
            WriteIndex(held.folder.get(), *run);
        }
    }
    return result;
}

std::string RunToUndo(const std::vector<KeptRun>& runs) {
    // An undo that was ended early left its run not undone: that run is finished first.
    for (const KeptRun& run : runs) {
        if (!run.undoneBy.empty() || run.tool.rfind("undo ", 0) != 0)
            continue;
        const std::string undone = run.tool.substr(5);
        for (const KeptRun& other : runs) {
            if (other.name == undone && other.undoneBy.empty())
                return undone;
        }
    }
    for (const KeptRun& run : runs) {
        if (run.undoneBy.empty())
            return run.name;
    }
    return {};
}

}  // namespace qv
