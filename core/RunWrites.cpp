#include "core/RunWrites.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "core/AtomicFile.h"
#include "core/SafeFolders.h"

namespace qv {
namespace {

// Closes descriptors on a thread of its own. The last descriptor of a file that was replaced
// is what frees the file's blocks, which costs the file system several times what the
// rename did: held open until here, a replaced file is freed beside the work, not in its way.
class BackgroundCloser {
  public:
    BackgroundCloser() = default;
    // Closes what is still waiting, and waits for it.
    ~BackgroundCloser() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
        for (const int fd : waiting_)
            ::close(fd);
    }
    BackgroundCloser(const BackgroundCloser&) = delete;
    BackgroundCloser& operator=(const BackgroundCloser&) = delete;

    void Close(int fd) {
        {
            const std::lock_guard lock(mutex_);
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread(&BackgroundCloser::Work, this);
                } catch (const std::system_error&) {
                    ::close(fd);  // no thread to be had: closed here, as without one
                    return;
                }
            }
            waiting_.push_back(fd);
        }
        wake_.notify_one();
    }

    // Returns once every descriptor handed over so far is closed.
    void Wait() {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return waiting_.empty() && !closing_; });
    }

  private:
    void Work() {
        std::vector<int> batch;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                closing_ = false;
                if (waiting_.empty())
                    drained_.notify_all();
                wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
                if (waiting_.empty())
                    return;
                batch.swap(waiting_);
                closing_ = true;
            }
            for (const int fd : batch)
                ::close(fd);
            batch.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::vector<int> waiting_;
    bool closing_ = false;  // a batch taken from waiting_ is being closed
    bool ending_ = false;
    std::thread thread_;  // started with the first descriptor
};

// Raises the soft limit of open files to the hard one, once: a run holds two descriptors for
// each file waiting for its flush. Returns the soft limit in force.
rlim_t OpenFilesLimit() {
    static const rlim_t limit = [] {
        struct rlimit lim {};
        if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
            return rlim_t{1024};
        if (lim.rlim_cur < lim.rlim_max) {
            lim.rlim_cur = lim.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0)
                ::getrlimit(RLIMIT_NOFILE, &lim);
        }
        return lim.rlim_cur;
    }();
    return limit;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

bool OutOfRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// The folder part of path ("" for a bare name): a run asks it of every file, so without
// making a path object.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::optional<FileIdentity> FileIdentity::At(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st};
}

bool FileIdentity::Matches(const struct stat& now) const {
    return now.st_dev == st.st_dev && now.st_ino == st.st_ino && now.st_size == st.st_size &&
           now.st_mode == st.st_mode && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
           SameTime(now.st_mtim, st.st_mtim) && SameTime(now.st_ctim, st.st_ctim);
}

struct RunWrites::State {
    struct Pending {
        AtomicFile file;
        std::string path;
        dev_t newDevice = 0;                 // where the new content is
        std::optional<FileIdentity> before;  // the replaced file; none for a new file
        std::size_t number = 0;              // the run's file it belongs to
        // The change time keeping it (a link) gave the replaced file. A FUSE file system may
        // still show the one before on the file's own name, from its attribute cache.
        std::optional<struct timespec> linked;
        std::optional<KeptAround> around;  // what undo keeps instead of the old file
    };

    // A file to be written where it stands, checked and open, waiting for its group's notes.
    struct PendingPatch {
        std::string path;   // as the tool named it
        std::string noted;  // for the undo journal
        UniqueFd fd;
        struct stat opened {};
        std::vector<Piece> pieces;
        std::vector<std::size_t> order;  // of the pieces: what makes the file longer first
        std::int64_t readSize = 0;
        std::int64_t newSize = 0;
        std::optional<struct timespec> mtime;
        std::size_t number = 0;
    };
    std::vector<PendingPatch> patches;

    std::vector<Pending> pending;
    std::uint64_t bytes = 0;
    std::size_t maxFiles = kMaxFiles;
    std::vector<WriteFailure> failures;
    std::vector<std::string> notices;
    // One open folder on each file system written to, for the final sync.
    std::map<dev_t, UniqueFd> written;
    // Folders already looked at for leftovers of dead runs.
    std::unordered_set<std::string> cleaned;
    BackgroundCloser closer;  // lets the replaced files go
    std::size_t currentFile = 0;
    std::string lastMoved;    // the folder of the last move
    std::string lastCleaned;  // the folder CleanFolder saw last
    UndoRecord* record = nullptr;
    std::map<dev_t, bool> honours;  // whether each file system written to honours syncfs
    std::map<std::string, UndoRecord::Entry> willMove;  // announced moves, by their source
    std::string lastFolder, lastCanonical;              // the last folder Canonical met

    bool Honours(dev_t device, int fd) {
        const auto known = honours.find(device);
        if (known != honours.end())
            return known->second;
        return honours.emplace(device, HonoursSyncfs(fd)).first->second;
    }

    // The path of the file leaf in the open folder, without links, for the undo notes.
    static std::string InFolder(int folder, const std::string& leaf, const std::string& path) {
        const std::string where = PathOfFd(folder);
        if (where.empty() || where[0] != '/')
            return path;
        return where + (where.size() > 1 ? "/" : "") + leaf;
    }
    // The path of the open file fd, without links.
    static std::string OfFd(int fd, const std::string& path) {
        const std::string where = PathOfFd(fd);
        return !where.empty() && where[0] == '/' ? where : path;
    }
    // The same for a path whose last part is itself noted (a moved link stays a link).
    std::string Canonical(const std::string& path) {
        const std::string_view folder = FolderOf(path);
        const std::string leaf = path.substr(folder.empty() ? 0 : path.rfind('/') + 1);
        if (folder != lastFolder || lastCanonical.empty()) {
            lastFolder = folder;
            char* real = ::realpath(folder.empty() ? "." : lastFolder.c_str(), nullptr);
            lastCanonical = real ? real : "";
            std::free(real);
        }
        if (lastCanonical.empty())
            return path;
        return lastCanonical + (lastCanonical.size() > 1 ? "/" : "") + leaf;
    }

    void Fail(std::string path, std::string reason, std::size_t file) {
        failures.push_back({std::move(path), std::move(reason), file});
    }
    void Fail(std::string path, std::string reason) {
        Fail(std::move(path), std::move(reason), currentFile);
    }

    // Notes the file system of folder (open, or by its path) as written to: End syncs it.
    void Wrote(dev_t device, int folder) {
        if (written.count(device) == 0)
            written.emplace(device,
                            UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    }
    void Wrote(dev_t device, std::string_view folder) {
        if (written.count(device) != 0)
            return;
        const UniqueFd dir(
            folder.empty() ? -1
                           : ::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Wrote(device, folder.empty() ? AT_FDCWD : dir.get());
    }

    // Takes the file at path (now as it is) away: kept for undo when the run keeps, else
    // removed. False, with why in error, when it is still there.
    // first, when given, is done before (after the note of the file's going, kept for undo);
    // when it fails, the file stays.
    bool TakeAway(int folder, const std::string& leaf, const std::string& path,
                  const struct stat& now, std::string& error,
                  const std::function<bool()>& first = {}) {
        if (!record) {
            if (first && !first())
                return false;
            if (::unlinkat(folder, leaf.c_str(), 0) == 0)
                return true;
            error = ErrorText(errno);
            return false;
        }
        const bool removed =
            record->Removing(InFolder(folder, leaf, path), folder, leaf, now, &error, first);
        record->Write(false);
        return removed;
    }

    // Whether the file at path is still the one read, unchanged (now receives it); a file
    // that is not is named as changed meanwhile.
    bool StillAsRead(const std::string& path, const FileIdentity& read, struct stat& now) {
        if (::stat(path.c_str(), &now) == 0 && read.Matches(now))
            return true;
        Fail(path, kChangedMeanwhile);
        return false;
    }

    // Whether the target is still what the new content was made from: the same file,
    // unchanged since (or, for a new file, still nothing).
    static bool AsItWas(const Pending& p) {
        struct stat now {};
        const bool there =
            ::fstatat(p.file.Folder(), p.file.Leaf().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (!p.before || !there)
            return !p.before && !there;
        if (p.before->Matches(now))
            return true;
        FileIdentity kept = *p.before;
        if (p.linked)
            kept.st.st_ctim = *p.linked;
        return p.linked && kept.Matches(now);
    }

    void Flush() {
        FlushReplacements();
        FlushPatches();
    }

    void FlushReplacements() {
        if (pending.empty())
            return;
        // The run's journal is made first: what it takes (a sync) comes before the files are
        // checked, not between a check and the keeping it guards.
        if (record)
            record->Prepare();
        // What the group replaces is kept, and each change noted, before anything is synced.
        std::vector<UndoRecord::Entry> entries(pending.size());
        std::vector<dev_t> devices, syncable;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& p = pending[i];
            if (std::find(devices.begin(), devices.end(), p.newDevice) == devices.end()) {
                devices.push_back(p.newDevice);
                if (Honours(p.newDevice, p.file.Fd()))
                    syncable.push_back(p.newDevice);
            }
            struct stat made {};
            if (!record || !AsItWas(p) || ::fstat(p.file.Fd(), &made) != 0)
                continue;  // a file changed meanwhile is named below
            const std::string noted = InFolder(p.file.Folder(), p.file.Leaf(), p.path);
            if (!p.before) {
                entries[i] = record->Creating(noted, made);
                continue;
            }
            // Keeping the file (a link) changes its change time: the file is the one read
            // with the time the link gave it, and it is checked against that before the
            // rename. What the link reaches must be the file read in all else.
            if (p.around) {
                entries[i] = record->Rebuilding(noted, p.before->st, made, *p.around);
                continue;
            }
            struct stat linked = p.before->st;
            entries[i] = record->Replacing(noted, p.file.Folder(), p.file.Leaf(), p.before->st,
                                           made, &linked);
            const struct stat& read = p.before->st;
            if (entries[i] != 0 &&
                (linked.st_size != read.st_size || !SameTime(linked.st_mtim, read.st_mtim) ||
                 linked.st_mode != read.st_mode || linked.st_uid != read.st_uid ||
                 linked.st_gid != read.st_gid)) {
                record->Dropped(entries[i]);
                entries[i] = 0;
                p.linked.reset();
                p.before->st.st_size = -1;  // named as changed below
                continue;
            }
            if (entries[i] != 0)
                p.linked = linked.st_ctim;
        }
        if (record)
            record->Write(true, syncable);
        // One sync for each file system the new files are on, before the first rename (it
        // makes the notes of the undo record durable too where they share one); where that
        // reports an error, or the file system does not honour it, each of its files is
        // flushed on its own.
        std::vector<std::pair<dev_t, bool>> synced;
        for (const dev_t device : syncable) {
            const auto on = std::find_if(pending.begin(), pending.end(),
                                         [&](const Pending& p) { return p.newDevice == device; });
            synced.emplace_back(device, ::syncfs(on->file.Fd()) == 0);
        }
        const auto syncedOk = [&](const Pending& p) {
            return std::find(synced.begin(), synced.end(), std::make_pair(p.newDevice, true)) !=
                   synced.end();
        };
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Pending& p = pending[i];
            const bool durable = syncedOk(p) || ::fdatasync(p.file.Fd()) == 0;
            const int error = errno;
            // The file being replaced stays open past the rename, for the closer to let go.
            UniqueFd replaced(
                ::openat(p.file.Folder(), p.file.Leaf().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!durable) {
                Fail(std::move(p.path), "its new content could not be written: " + ErrorText(error),
                     p.number);
            } else if (!AsItWas(p)) {
                Fail(std::move(p.path), kChangedMeanwhile, p.number);
            } else {
                Wrote(p.newDevice, p.file.Folder());
                if (!p.file.RenameOverTarget()) {
                    Fail(std::move(p.path), ErrorText(errno), p.number);
                    if (record)
                        record->Dropped(entries[i]);
                    continue;
                }
                if (replaced.get() >= 0)
                    closer.Close(replaced.release());
                continue;
            }
            if (record)
                record->Dropped(entries[i]);
            p.file.Drop();
        }
        pending.clear();
        bytes = 0;
    }

    // Before an undo puts back made at to (over the file there, or where the name is free):
    // the file there is checked as over, and the change noted, durably, as entry. False (named)
    // when the file there was changed meanwhile.
    bool NoteRestore(const Place& to, const struct stat* over, const struct stat& made,
                     UndoRecord::Entry& entry) {
        struct stat now {};
        if (over && (::fstatat(to.dir, to.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                     !FileIdentity::Of(*over).Matches(now))) {
            Fail(to.path, kChangedMeanwhile);
            return false;
        }
        if (record) {
            entry = over ? record->Replacing(to.path, to.dir, to.leaf, now, made)
                         : record->Creating(to.path, made);
            record->Write(true);
        }
        return true;
    }

    // Writes the pieces of p back to back; false (named) when a write failed. entry is its
    // undo note.
    bool ApplyPatch(PendingPatch& p, UndoRecord::Entry entry) {
        bool first = true;
        for (const std::size_t index : p.order) {
            const Piece& piece = p.pieces[index];
            bool ok;
            if (piece.offset < 0) {
                ok = ::ftruncate(p.fd.get(), static_cast<off_t>(-piece.offset - 1)) == 0;
            } else {
                ssize_t n;
                do {
                    n = ::pwrite(p.fd.get(), piece.bytes.data(), piece.bytes.size(),
                                 static_cast<off_t>(piece.offset));
                } while (n < 0 && errno == EINTR);
                ok = n == static_cast<ssize_t>(piece.bytes.size());
                if (!ok && n >= 0)
                    errno = ENOSPC;
            }
            if (!ok) {
                const int error = errno;
                if (first) [[maybe_unused]]
                    const int ignored = ::ftruncate(p.fd.get(), p.readSize);
                Fail(p.path, ErrorText(error), p.number);
                if (record) {
                    // Cut back to what it was, the file needs no undo; otherwise it does.
                    if (first)
                        record->Dropped(entry);
                    else if (struct stat after{}; ::fstat(p.fd.get(), &after) == 0)
                        record->Done(entry, after);
                }
                return false;
            }
            first = false;
        }
        if (p.mtime) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, *p.mtime};
            ::futimens(p.fd.get(), times);
        }
        // Where a sync of the whole file system is not passed on (FUSE), the file is flushed
        // now.
        if (!Honours(p.opened.st_dev, p.fd.get()))
            ::fdatasync(p.fd.get());
        if (record) {
            if (struct stat after{}; ::fstat(p.fd.get(), &after) == 0)
                record->Done(entry, after);
        }
        Wrote(p.opened.st_dev, FolderOf(p.noted));
        return true;
    }

    // The waiting writes where files stand: their notes and kept bytes are made durable, then
    // each file still as it was when it was checked is written.
    void FlushPatches() {
        if (patches.empty())
            return;
        std::vector<UndoRecord::Entry> entries(patches.size());
        for (std::size_t i = 0; i < patches.size(); ++i) {
            PendingPatch& p = patches[i];
            entries[i] = record->Patching(p.noted, p.fd.get(), p.opened, p.pieces, p.newSize);
        }
        record->Write(true);
        for (std::size_t i = 0; i < patches.size(); ++i) {
            PendingPatch& p = patches[i];
            struct stat now {};
            if (::fstat(p.fd.get(), &now) != 0 || !FileIdentity::Of(p.opened).Matches(now)) {
                Fail(p.path, kChangedMeanwhile, p.number);
                record->Dropped(entries[i]);
                continue;
            }
            ApplyPatch(p, entries[i]);
        }
        record->Write(false);
        patches.clear();
    }

    // For a write that found the disk full or the descriptors spent: the files waiting also
    // keep their old contents' room and two descriptors each, which their replacement gives
    // back.
    void MakeRoom() {
        Flush();
        closer.Wait();
    }

    // Removes the hidden temporaries that runs which no longer exist left in the folder, the
    // first time the run comes to it.
    // With at, the folder is the one open there (reached without following links).
    void CleanFolder(std::string_view name, int at = -1) {
        // Files come folder by folder: the last one is known without a look-up.
        if (name == lastCleaned)
            return;
        lastCleaned = name;
        const std::string& folder = lastCleaned;
        if (!cleaned.insert(folder).second)
            return;
        const int own = at >= 0 ? ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        DIR* dir = at >= 0 ? (own >= 0 ? ::fdopendir(own) : nullptr)
                           : ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir && own >= 0)
            ::close(own);
        if (!dir)
            return;
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(dir)) {
            const int owner = TemporaryOwner(entry->d_name);
            if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
                leftovers.emplace_back(entry->d_name);
        }
        for (const std::string& name : leftovers) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) {
                notices.push_back("Removed " + (folder.empty() ? name : folder + "/" + name) +
                                  ", a temporary file left by a run that ended early.");
            }
        }
        ::closedir(dir);
    }
};

RunWrites::RunWrites() : state_(std::make_unique<State>()) {
    const rlim_t limit = OpenFilesLimit();
    // Room for the run's own descriptors besides the two of each waiting file.
    state_->maxFiles = limit > 96 ? std::min<std::size_t>(kMaxFiles, (limit - 64) / 2) : 1;
}

RunWrites::~RunWrites() = default;  // what was never flushed is dropped

RunWrites::Status RunWrites::Replace(const std::string& path,
                                     const std::optional<FileIdentity>& read, const Content& write,
                                     bool ownerWritable, const KeptAround* around) {
    State& s = *state_;
    for (int attempt = 0;; ++attempt) {
        AtomicFile file(path);
        if (!file.IsOpen()) {
            if (attempt == 0 && OutOfDescriptors(errno)) {
                s.MakeRoom();
                continue;
            }
            return Status::CannotCreate;
        }
        s.CleanFolder(file.Target().parent_path().string());
        struct stat now {};
        const bool exists = ::stat(file.Target().c_str(), &now) == 0;
        if (read && !(exists && read->Matches(now))) {
            s.Fail(path, kChangedMeanwhile);
            return Status::Failed;
        }
        if (exists && !S_ISREG(now.st_mode))
            return Status::CannotCreate;  // a device or a pipe is never replaced
        if (!write(file.Fd())) {
            if (errno == ESTALE) {
                s.Fail(path, kChangedMeanwhile);
                return Status::Failed;
            }
            if (OutOfRoom(errno) && attempt < 2) {
                // A full disk may only be full of the files waiting beside their old
                // contents, and then of the old contents kept for undo.
                struct stat folder {};
                const bool more = (attempt == 0 && !s.pending.empty()) ||
                                  (s.record && ::fstat(file.Folder(), &folder) == 0 &&
                                   s.record->LetGo(folder.st_dev));
                if (more) {
                    file.Drop();
                    s.MakeRoom();
                    continue;
                }
            }
            return Status::WriteFailed;
        }
        std::optional<FileIdentity> before;
        if (exists)
            before = FileIdentity::Of(now);
        file.TakeOver(exists ? &now : nullptr, ownerWritable);
        struct stat made {};
        if (::fstat(file.Fd(), &made) != 0)
            return Status::WriteFailed;
        const bool named = file.Named();
        s.pending.push_back({std::move(file), path, made.st_dev, std::move(before), s.currentFile,
                             std::nullopt,
                             around && exists ? std::optional<KeptAround>(*around) : std::nullopt});
        s.bytes += static_cast<std::uint64_t>(made.st_size);
        // A named temporary is seen in the folder: it is put in place at once, so a killed
        // run leaves at most one.
        if (named || s.pending.size() >= s.maxFiles || s.bytes >= kMaxBytes)
            s.Flush();
        return Status::Ok;
    }
}

RunWrites::NewNameStatus RunWrites::ReplaceUnderNewName(const std::string& path,
                                                        const std::string& newName,
                                                        const FileIdentity& read,
                                                        const Content& write) {
    State& s = *state_;
    AtomicFile file(path);
    if (!file.IsOpen())
        return NewNameStatus::CannotCreate;
    s.CleanFolder(file.Target().parent_path().string());
    struct stat now {};
    if (!s.StillAsRead(path, read, now))
        return NewNameStatus::Failed;
    if (!write(file.Fd()))
        return NewNameStatus::WriteFailed;
    s.Wrote(now.st_dev, file.Folder());
    // The new file and the old name's going are noted, durably with one sync, before either
    // is done: an undo after a kill at any moment finds the new file and the old one.
    UndoRecord::Entry created = 0;
    if (s.record) {
        struct stat content {};
        if (!file.Finish(&now, false) || ::fstat(file.Fd(), &content) != 0)
            return NewNameStatus::WriteFailed;
        created = s.record->Creating(State::InFolder(file.Folder(), newName, newName), content);
    }
    // When the old name cannot go, the source stays beside its result. A source named by a
    // link is a link: the link goes, not the file it leads to.
    AtomicFile::Result named = AtomicFile::Result::RenameFailed;
    std::string error;
    const bool viaLink = file.Target() != std::filesystem::path(path);
    struct stat link {};
    if (viaLink && ::lstat(path.c_str(), &link) != 0)
        link = now;
    const bool taken = s.TakeAway(viaLink ? AT_FDCWD : file.Folder(), viaLink ? path : file.Leaf(),
                                  path, viaLink ? link : now, error, [&] {
                                      named = file.CommitAsNew(newName, &now);
                                      return named == AtomicFile::Result::Ok;
                                  });
    if (named == AtomicFile::Result::Ok) {
        if (taken)
            return NewNameStatus::Ok;
        s.Fail(path, "converted, but the old name could not be removed: " + error);
        return NewNameStatus::Failed;
    }
    if (named == AtomicFile::Result::WriteFailed)
        return NewNameStatus::WriteFailed;
    if (s.record)
        s.record->Dropped(created);
    if (!s.StillAsRead(path, read, now))
        return NewNameStatus::Failed;
    UndoRecord::Entry entry = 0;
    if (s.record) {
        file.TakeOver(&now, false);
        struct stat made {};
        if (::fstat(file.Fd(), &made) == 0)
            entry = s.record->Replacing(State::InFolder(file.Folder(), file.Leaf(), path),
                                        file.Folder(), file.Leaf(), now, made);
        s.record->Write(true);
    }
    const AtomicFile::Result committed = file.Commit(&now);
    if (committed != AtomicFile::Result::Ok && s.record)
        s.record->Dropped(entry);
    switch (committed) {
        case AtomicFile::Result::Ok:
            s.Fail(path, "converted, but the new name is taken; the result kept the old name");
            return NewNameStatus::TargetExists;
        case AtomicFile::Result::WriteFailed:
            return NewNameStatus::WriteFailed;
        case AtomicFile::Result::TargetExists:
        case AtomicFile::Result::RenameFailed:
            break;
    }
    return NewNameStatus::CannotCreate;
}

RunWrites::Status RunWrites::Patch(const std::string& path, const FileIdentity& read,
                                   const std::vector<Piece>& pieces, const struct timespec* mtime,
                                   const Place* at) {
    State& s = *state_;
    struct stat now {};
    const bool there = at ? ::fstatat(at->dir, at->leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                          : ::stat(path.c_str(), &now) == 0;
    if (!there || !read.Matches(now)) {
        s.Fail(path, kChangedMeanwhile);
        return Status::Failed;
    }
    if (!S_ISREG(now.st_mode)) {
        s.Fail(path, kNotRegular);
        return Status::Failed;
    }
    // Read too, where the run keeps what the pieces cover for its undo.
    const int flags = (s.record ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
    UniqueFd fd(at ? ::openat(at->dir, at->leaf.c_str(), flags | O_NOFOLLOW)
                   : ::open(path.c_str(), flags));
    if (fd.get() < 0 && errno == EACCES && (now.st_mode & S_IWUSR) == 0) {
        // The file is written as the one it was read as: its owner's write bit is set for
        // that, as a replacement would get it.
        const UniqueFd file(
            at ? ::openat(at->dir, at->leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat opened {};
        if (file.get() >= 0 && ::fstat(file.get(), &opened) == 0 &&
            opened.st_ino == read.st.st_ino &&
            ::fchmod(file.get(), (now.st_mode & 07777) | S_IWUSR) == 0)
            fd.reset(at ? ::openat(at->dir, at->leaf.c_str(), flags | O_NOFOLLOW)
                        : ::open(path.c_str(), flags));
    } else if (fd.get() >= 0 && (now.st_mode & S_IWUSR) == 0) {
        ::fchmod(fd.get(), (now.st_mode & 07777) | S_IWUSR);
    }
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0) {
        s.Fail(path, ErrorText(errno));
        return Status::Failed;
    }
    if (opened.st_ino != read.st.st_ino || opened.st_dev != read.st.st_dev) {
        s.Fail(path, kChangedMeanwhile);
        return Status::Failed;
    }
    // What makes the file longer goes first: when the disk is full, it fails before anything
    // else is written, and the file is cut back to what it was.
    std::vector<const Piece*> order;
    for (const Piece& piece : pieces)
        order.push_back(&piece);
    const auto grows = [&](const Piece* p) {
        return p->offset >= 0 &&
               p->offset + static_cast<std::int64_t>(p->bytes.size()) > read.st.st_size;
    };
    std::stable_partition(order.begin(), order.end(), grows);
    std::int64_t newSize = read.st.st_size;
    for (const Piece* piece : order) {
        newSize =
            piece->offset < 0
                ? -piece->offset - 1
                : std::max<std::int64_t>(
                      newSize, piece->offset + static_cast<std::int64_t>(piece->bytes.size()));
    }
    State::PendingPatch patch{path,
                              at ? at->path : State::OfFd(fd.get(), path),
                              std::move(fd),
                              opened,
                              pieces,
                              {},
                              read.st.st_size,
                              newSize,
                              mtime ? std::optional<struct timespec>(*mtime) : std::nullopt,
                              s.currentFile};
    for (const Piece* piece : order)
        patch.order.push_back(static_cast<std::size_t>(piece - pieces.data()));
    if (!s.record)
        return s.ApplyPatch(patch, 0) ? Status::Ok : Status::Failed;
    // Kept for undo, the file waits with others: their notes and kept bytes are made durable
    // together, before the first of them is written.
    s.patches.push_back(std::move(patch));
    if (s.pending.size() + s.patches.size() >= s.maxFiles)
        s.Flush();
    return Status::Ok;
}

void RunWrites::StartFile(std::size_t n) {
    state_->currentFile = n;
}

void RunWrites::WillMove(const std::string& oldPath, const std::string& newPath) {
    State& s = *state_;
    struct stat st {};
    if (s.record && ::lstat(oldPath.c_str(), &st) == 0)
        s.willMove[oldPath] = s.record->WillMove(s.Canonical(oldPath), s.Canonical(newPath), st);
}

void RunWrites::NotesDurable() {
    if (state_->record)
        state_->record->Write(true);
}

void RunWrites::Moved(const std::string& oldPath, const std::string& newPath) {
    State& s = *state_;
    if (s.record) {
        const auto announced = s.willMove.find(oldPath);
        struct stat st {};
        if (announced != s.willMove.end()) {
            // A move keeps the file's identity: the note of the move says it all.
            s.record->MoveDone(announced->second, nullptr);
            s.willMove.erase(announced);
        } else if (::lstat(newPath.c_str(), &st) == 0) {
            // A move nobody announced is noted once it is made, and made durable.
            const std::string from = s.Canonical(oldPath);
            s.record->MoveDone(s.record->WillMove(from, s.Canonical(newPath), st), &st);
            s.record->Write(true);
        }
    }
    const std::string_view folder = FolderOf(newPath);
    // Files are mostly moved within a folder of many: that folder's file system is known.
    if (folder == s.lastMoved)
        return;
    s.lastMoved = folder;
    struct stat st {};
    if (::stat(folder.empty() ? "." : s.lastMoved.c_str(), &st) == 0)
        s.Wrote(st.st_dev, folder);
}

RunWrites::Status RunWrites::PutBack(const Place& kept, const struct stat& keptSt, const Place& to,
                                     const struct stat* over) {
    State& s = *state_;
    UndoRecord::Entry entry = 0;
    if (!s.NoteRestore(to, over, keptSt, entry))
        return Status::Failed;
    const bool moved = over ? ::renameat(kept.dir, kept.leaf.c_str(), to.dir, to.leaf.c_str()) == 0
                            : RenameNoReplace(kept.dir, kept.leaf, to.dir, to.leaf);
    if (!moved) {
        const int error = errno;
        if (s.record)
            s.record->Dropped(entry);
        s.Fail(to.path,
               error == EEXIST ? "its name is taken now; left as it is" : ErrorText(error));
        return Status::Failed;
    }
    s.Wrote(keptSt.st_dev, to.dir);
    return Status::Ok;
}

RunWrites::Status RunWrites::PutBackCopy(const Content& write, const struct stat& old,
                                         const Place& to, const struct stat* over) {
    State& s = *state_;
    const auto fail = [&](const std::string& why) {
        s.Fail(to.path, "its kept copy could not be put back: " + why);
        return Status::Failed;
    };
    AtomicFile file(to.dir, to.leaf, to.path);
    if (!file.IsOpen())
        return fail(ErrorText(errno));
    // The copy comes back with the time it had, and its owner and mode.
    const struct timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    if (!write(file.Fd()) || ::futimens(file.Fd(), times) != 0 || !file.Finish(&old, false))
        return fail(ErrorText(errno));
    struct stat made {};
    ::fstat(file.Fd(), &made);
    UndoRecord::Entry entry = 0;
    if (!s.NoteRestore(to, over, made, entry))
        return Status::Failed;
    const AtomicFile::Result result = over ? file.Commit(&old) : file.CommitAsNew(to.leaf, &old);
    if (result != AtomicFile::Result::Ok) {
        const int error = errno;
        if (s.record)
            s.record->Dropped(entry);
        return fail(result == AtomicFile::Result::TargetExists ? "its name is taken now"
                                                               : ErrorText(error));
    }
    s.Wrote(made.st_dev, to.dir);
    return Status::Ok;
}

RunWrites::Status RunWrites::Remove(const Place& at, const struct stat& as) {
    State& s = *state_;
    struct stat now {};
    if (::fstatat(at.dir, at.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !FileIdentity::Of(as).Matches(now)) {
        s.Fail(at.path, kChangedMeanwhile);
        return Status::Failed;
    }
    std::string error;
    if (!s.TakeAway(at.dir, at.leaf, at.path, now, error)) {
        s.Fail(at.path, error);
        return Status::Failed;
    }
    s.Wrote(now.st_dev, at.dir);
    return Status::Ok;
}

RunWrites::Status RunWrites::MoveBack(const Place& from, const Place& to, const struct stat& as) {
    State& s = *state_;
    struct stat now {};
    if (::fstatat(from.dir, from.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !FileIdentity::Of(as).Matches(now)) {
        s.Fail(from.path, kChangedMeanwhile);
        return Status::Failed;
    }
    // Noted, durably, before the move.
    UndoRecord::Entry entry = 0;
    if (s.record) {
        entry = s.record->WillMove(from.path, to.path, now);
        s.record->Write(true);
    }
    if (!RenameNoReplace(from.dir, from.leaf, to.dir, to.leaf)) {
        const int error = errno;
        if (s.record)
            s.record->Dropped(entry);
        s.Fail(from.path, error == EEXIST
                              ? "its old name " + to.path + " is taken now; left where it is"
                              : ErrorText(error));
        return Status::Failed;
    }
    if (s.record) {
        s.record->MoveDone(entry, nullptr);
        s.record->Write(false);
    }
    s.Wrote(now.st_dev, to.dir);
    return Status::Ok;
}

void RunWrites::KeepFor(UndoRecord* record) {
    state_->record = record;
}

void RunWrites::BeforeRead(const struct stat& st) {
    if (Holds(st.st_dev, st.st_ino))
        Flush();
}

void RunWrites::Visit(const std::string& path) {
    state_->CleanFolder(FolderOf(path));
}

void RunWrites::Visit(const Place& place) {
    state_->CleanFolder(FolderOf(place.path), place.dir);
}

void RunWrites::BeforeRead(const std::string& path) {
    struct stat st {};
    if ((!state_->pending.empty() || !state_->patches.empty()) && ::stat(path.c_str(), &st) == 0)
        BeforeRead(st);
}

bool RunWrites::Holds(dev_t device, ino_t inode) const {
    for (const State::Pending& p : state_->pending) {
        if (p.before && p.before->st.st_ino == inode && p.before->st.st_dev == device)
            return true;
    }
    for (const State::PendingPatch& p : state_->patches) {
        if (p.opened.st_ino == inode && p.opened.st_dev == device)
            return true;
    }
    return false;
}

void RunWrites::Flush() {
    state_->Flush();
}

void RunWrites::End() {
    State& s = *state_;
    s.Flush();
    // The renames and in-place writes are made durable: a finished run survives a power cut.
    for (const auto& [device, folder] : s.written) {
        if (folder.get() >= 0 && s.Honours(device, folder.get()))
            ::syncfs(folder.get());
        else if (folder.get() >= 0)
            ::fsync(folder.get());  // the new names; the contents were flushed each
    }
    s.written.clear();
}

std::vector<WriteFailure> RunWrites::TakeFailures() {
    return std::exchange(state_->failures, {});
}

std::vector<std::string> RunWrites::TakeNotices() {
    return std::exchange(state_->notices, {});
}

}  // namespace qv
