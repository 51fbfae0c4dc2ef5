#include "core/Undo.h"

#include "core/UndoJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/fs.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/AtomicFile.h"
#include "core/LineEscape.h"
#include "core/SafeFolders.h"

namespace qv {
namespace journal {

constexpr const char* kJournal = "journal";
constexpr std::string_view kMagic = "quorvane-undo\t1";
constexpr std::string_view kMaking = ".making-";  // a run's folder before it has its name
constexpr std::string_view kForgetting = ".forgetting-";

std::string ErrorText(int error) {
    return std::strerror(error);
}

// The file system's own id (its UUID where it has one, from statfs): it stays when a remount
// numbers the device anew. 0 when it has none.
std::uint64_t FsidOf(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return 0;
    std::uint32_t parts[2];
    static_assert(sizeof parts == sizeof fs.f_fsid);
    std::memcpy(parts, &fs.f_fsid, sizeof parts);
    return (std::uint64_t{parts[0]} << 32) | parts[1];
}

// What identifies a file as a run left it. The change time is not part of it: the run's own
// rename into place and keeping the old file (a link) change it.
std::string IdText(const struct stat& st, std::uint64_t fsid) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fsid));
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + ':' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_mode) + ':' +
           std::to_string(st.st_uid) + ':' + std::to_string(st.st_gid) + ':' + hex;
}

std::optional<FileId> ParseId(std::string_view text) {
    std::vector<std::string> parts;
    while (true) {
        const std::size_t colon = text.find(':');
        parts.emplace_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    if (parts.size() != 8 && parts.size() != 9)
        return std::nullopt;
    std::vector<unsigned long long> v;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* end = nullptr;
        v.push_back(std::strtoull(parts[i].c_str(), &end, i == 8 ? 16 : 10));
        if (parts[i].empty() || *end != '\0')
            return std::nullopt;
    }
    FileId id;
    id.st.st_dev = static_cast<dev_t>(v[0]);
    id.st.st_ino = static_cast<ino_t>(v[1]);
    id.st.st_size = static_cast<off_t>(v[2]);
    id.st.st_mtim.tv_sec = static_cast<time_t>(v[3]);
    id.st.st_mtim.tv_nsec = static_cast<long>(v[4]);
    id.st.st_mode = static_cast<mode_t>(v[5]);
    id.st.st_uid = static_cast<uid_t>(v[6]);
    id.st.st_gid = static_cast<gid_t>(v[7]);
    id.hasFsid = v.size() == 9;
    id.fsid = id.hasFsid ? v[8] : 0;
    return id;
}

// Whether now (on the file system that fdOnFs is open on) is on the file system recorded.
bool SameFileSystem(const FileId& recorded, const struct stat& now, int fdOnFs) {
    if (now.st_dev == recorded.st.st_dev)
        return true;
    if (!recorded.hasFsid)
        return false;
    // A file system without an id of its own (FUSE) is known by its files alone.
    return recorded.fsid == 0 || (fdOnFs >= 0 && FsidOf(fdOnFs) == recorded.fsid);
}

bool LeftAsIs(const FileId& recorded, const struct stat& now, int fdOnFs) {
    const struct stat& r = recorded.st;
    return now.st_ino == r.st_ino && now.st_size == r.st_size &&
           now.st_mtim.tv_sec == r.st_mtim.tv_sec && now.st_mtim.tv_nsec == r.st_mtim.tv_nsec &&
           now.st_mode == r.st_mode && now.st_uid == r.st_uid && now.st_gid == r.st_gid &&
           SameFileSystem(recorded, now, fdOnFs);
}

// Splits at tabs and keeps empty fields: "a", tab, tab, "b" gives three, and an empty line gives
// one empty field. The views point into the line's text, which must outlive them. A value that may
// hold a tab or line break has to go through Escaped before it is written, or the field counts the
// readers check would be off.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    AppendLineEscaped(out, text);
    return out;
}

// The space on disk rather than the length, since st_blocks counts units of 512 bytes: 8 blocks
// are 4096 bytes even for a file of 10 bytes, and a sparse file counts for what it really takes.
std::uint64_t SpaceOf(const struct stat& st) {
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// The folder and the name of an absolute path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Reads what is left of the open file; nothing on an error.
std::optional<std::string> ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// Copies the open file from into a new file name in folder dir, flushed; false (nothing
// left) on an error.
bool CopyInto(int from, int dir, const std::string& name) {
    // O_EXCL makes the call fail on a name that exists instead of overwriting something kept
    // earlier, and mode 0600 keeps the copy private whatever the original's mode was.
    const UniqueFd to(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (to.get() < 0)
        return false;
    // The copy must be on disk before success is reported, as the original may be replaced right
    // afterwards.
    if (!CopyAll(from, to.get()) || ::fdatasync(to.get()) != 0) {
        ::unlinkat(dir, name.c_str(), 0);
        return false;
    }
    return true;
}

// A run's name: when it started (UTC, so names sort as the runs came), a dash and a number
// of at least two digits that tells apart the runs of one second.
bool ValidRunName(std::string_view name) {
    if (name.size() < 18 || name[8] != '-' || name[15] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != 8 && i != 15 && (name[i] < '0' || name[i] > '9'))
            return false;
    }
    return true;
}

// Runs in the order they came: by their second, then by their number.
bool CameBefore(const std::string& a, const std::string& b) {
    const int second = a.compare(0, 15, b, 0, 15);
    if (second != 0)
        return second < 0;
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The time stamp and process id in a hidden name of ours ("PREFIXPID-RANDOM"); 0 when none.
int HiddenOwner(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix)
        return 0;
    name.remove_prefix(prefix.size());
    int pid = 0;
    for (const char c : name.substr(0, name.find('-'))) {
        if (c < '0' || c > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

std::string HiddenName(std::string_view prefix) {
    unsigned char bytes[6] = {};
    [[maybe_unused]] const ssize_t got = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    std::string name(prefix);
    name += std::to_string(::getpid()) + '-';
    for (const unsigned char b : bytes)
        name += "0123456789abcdefghijklmnopqrstuv"[b % 32];
    return name;
}

bool DeadOwner(int pid) {
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether the open folder or file is the user's own and nobody else may use it.
bool OnlyMine(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Removes the run folder name in parent, which holds files only, without following links.
void RemoveFolderAt(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = ::fdopendir(fd)) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        for (const std::string& entry : names)
            ::unlinkat(::dirfd(dir), entry.c_str(), 0);
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The folder that keeps a run's files on another file system, ".quorvane-undo-UID/RUN" at
// its top, checked as the user's own on the way; the folder ".quorvane-undo-UID" goes into
// mine.
UniqueFd OpenBesideStore(const std::string& path, const std::string& run, UniqueFd* mine) {
    const std::string own = "/.quorvane-undo-" + std::to_string(::geteuid()) + "/" + run;
    if (path.size() <= own.size() || path.compare(path.size() - own.size(), own.size(), own) != 0)
        return UniqueFd();
    const std::string top = path.substr(0, path.size() - own.size());
    const UniqueFd topDir(OpenFolderNoLinks(top.empty() ? "/" : top));
    if (topDir.get() < 0)
        return UniqueFd();
    UniqueFd folder(::openat(topDir.get(), own.substr(1, own.find('/', 1) - 1).c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || !OnlyMine(folder.get()))
        return UniqueFd();
    UniqueFd store(
        ::openat(folder.get(), run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (store.get() < 0 || !OnlyMine(store.get()))
        return UniqueFd();
    if (mine)
        *mine = std::move(folder);
    return store;
}

// Removes a run's folder on another file system (emptied first with whole, else only when it
// is empty), and the user's folder at the top when that is empty then, so that nothing is
// left behind there. True when the run's folder is gone.
bool RemoveBesideStore(const std::string& path, const std::string& run, bool whole) {
    UniqueFd mine;
    if (OpenBesideStore(path, run, &mine).get() < 0)
        return false;
    if (whole)
        RemoveFolderAt(mine.get(), run);
    else if (::unlinkat(mine.get(), run.c_str(), AT_REMOVEDIR) != 0)
        return false;
    const std::size_t cut = path.size() - run.size() - 1;
    const std::size_t slash = path.rfind('/', cut - 1);
    const UniqueFd top(OpenFolderNoLinks(slash == 0 ? "/" : path.substr(0, slash)));
    if (top.get() >= 0)
        ::unlinkat(top.get(), path.substr(slash + 1, cut - slash - 1).c_str(), AT_REMOVEDIR);
    return true;
}

// Reads a run's journal; a line cut short by a kill (the last, without its line break) or one
// that cannot be read is passed over.
std::vector<std::string> EntryFields(const JournalEntry& entry) {
    std::vector<std::string> fields;
    for (const std::string_view field : Fields(entry.raw))
        fields.push_back(ReadLineEscaped(field).value_or(std::string()));
    return fields;
}

std::optional<FileId> EntryAfter(const JournalEntry& entry) {
    return entry.after.empty() ? std::nullopt : ParseId(entry.after);
}

std::optional<Journal> ParseJournal(std::string whole) {
    if (whole.compare(0, kMagic.size() + 1, std::string(kMagic) + '\n') != 0)
        return std::nullopt;
    Journal journal;
    journal.text = std::make_shared<const std::string>(std::move(whole));
    // Entries are numbered from 1 on, in order: their places by number.
    std::vector<std::size_t> byNumber;
    constexpr std::size_t kNone = std::string::npos;
    std::string_view rest(*journal.text);
    for (std::size_t eol; (eol = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(eol + 1)) {
        const std::string_view line = rest.substr(0, eol);
        const std::vector<std::string_view> f = Fields(line);
        if (f.size() == 2 && f[0] == "tool") {
            journal.tool = ReadLineEscaped(f[1]).value_or("");
        } else if (f.size() == 2 && f[0] == "time") {
            journal.time =
                static_cast<std::time_t>(std::strtoll(std::string(f[1]).c_str(), nullptr, 10));
        } else if (f.size() == 2 && f[0] == "store") {
            if (auto path = ReadLineEscaped(f[1]))
                journal.stores.push_back(std::move(*path));
        } else if (f.size() == 2 && f[0] == "undone") {
            journal.undoneBy = std::string(f[1]);
        } else if (f.size() >= 2 && !f[0].empty() && f[0][0] >= '0' && f[0][0] <= '9') {
            const std::size_t number = std::strtoull(std::string(f[0]).c_str(), nullptr, 10);
            if (number < byNumber.size() && byNumber[number] != kNone) {
                JournalEntry& e = journal.entries[byNumber[number]];
                if (f[1] == "drop") {
                    e.dropped = true;
                } else if ((f[1] == "done" || f[1] == "moved") && f.size() == 3) {
                    e.after = f[2];
                    e.done = true;
                } else if (f[1] == "moved" && f.size() == 2) {
                    e.done = true;
                }
                continue;
            }
            if (f.size() < 3 || number > (std::size_t{1} << 32))
                continue;
            bool readable = true;
            for (std::size_t i = 2; i < f.size() && readable; ++i)
                readable = ReadLineEscaped(f[i]).has_value();
            if (!readable)
                continue;
            const std::size_t from = static_cast<std::size_t>(f[2].data() - line.data());
            if (number >= byNumber.size())
                byNumber.resize(number + 1, kNone);
            byNumber[number] = journal.entries.size();
            journal.entries.push_back(
                {number, std::string(f[1]), line.substr(from), {}, false, false});
        }
    }
    for (const JournalEntry& e : journal.entries) {
        // The kept space is the last field of the entries that keep something.
        if (!e.dropped && (e.kind == "replace" || e.kind == "copy" || e.kind == "gone" ||
                           e.kind == "gonecopy" || e.kind == "patch" || e.kind == "rebuild")) {
            const std::string_view last = e.raw.substr(e.raw.rfind('\t') + 1);
            journal.bytes += std::strtoull(std::string(last).c_str(), nullptr, 10);
        }
    }
    return journal;
}

std::optional<Journal> ReadJournal(int runFolder) {
    const UniqueFd fd(::openat(runFolder, kJournal, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    std::optional<std::string> text = ReadAll(fd.get());
    return text ? ParseJournal(std::move(*text)) : std::nullopt;
}

// Zero means there is nothing to undo: KeptRuns leaves such a run out, and the constructor and End
// remove its folder.
std::size_t Changes(const Journal& journal) {
    return static_cast<std::size_t>(
        std::count_if(journal.entries.begin(), journal.entries.end(),
                      [](const JournalEntry& e) { return !e.dropped; }));
}

// A run's index: what listing and forgetting need (time, tool, changes, space, undone by),
// written when the run ends, so that they read no journal. A run without one (in progress,
// killed, or kept by an earlier version) is known by its journal.
constexpr const char* kIndex = "index";
constexpr std::string_view kIndexMagic = "quorvane-undo-index\t1";

std::optional<KeptRun> ReadIndex(int runFolder) {
    const UniqueFd fd(::openat(runFolder, kIndex, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<std::string> text = fd.get() >= 0 ? ReadAll(fd.get()) : std::nullopt;
    if (!text || text->compare(0, kIndexMagic.size() + 1, std::string(kIndexMagic) + '\n') != 0)
        return std::nullopt;
    KeptRun run;
    std::string_view rest(*text);
    for (std::size_t eol; (eol = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(eol + 1)) {
        const std::vector<std::string_view> f = Fields(rest.substr(0, eol));
        if (f.size() != 2)
            continue;
        const std::string value(f[1]);
        if (f[0] == "tool")
            run.tool = ReadLineEscaped(value).value_or("");
        else if (f[0] == "time")
            run.time = static_cast<std::time_t>(std::strtoll(value.c_str(), nullptr, 10));
        else if (f[0] == "files")
            run.files = std::strtoull(value.c_str(), nullptr, 10);
        else if (f[0] == "bytes")
            run.bytes = std::strtoull(value.c_str(), nullptr, 10);
        else if (f[0] == "undone")
            run.undoneBy = value;
    }
    return run;
}

void WriteIndex(int runFolder, const KeptRun& run) {
    std::string text = std::string(kIndexMagic) + "\ntool\t" + Escaped(run.tool) + "\ntime\t" +
                       std::to_string(run.time) + "\nfiles\t" + std::to_string(run.files) +
                       "\nbytes\t" + std::to_string(run.bytes) + '\n';
    if (!run.undoneBy.empty())
        text += "undone\t" + run.undoneBy + '\n';
    const std::string temporary = ".index-" + std::to_string(::getpid());
    const UniqueFd fd(::openat(runFolder, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 || !WriteAll(fd.get(), text) ||
        ::renameat(runFolder, temporary.c_str(), runFolder, kIndex) != 0)
        ::unlinkat(runFolder, temporary.c_str(), 0);
}

// What the kept run name in its open folder is: from its index, else from its journal.
std::optional<KeptRun> RunFacts(int runFolder, const std::string& name) {
    std::optional<KeptRun> run = ReadIndex(runFolder);
    if (run) {
        run->ended = true;
    } else {
        const std::optional<Journal> journal = ReadJournal(runFolder);
        if (!journal)
            return std::nullopt;
        run = KeptRun{
            {}, journal->time, journal->tool, Changes(*journal), journal->bytes, journal->undoneBy};
    }
    run->name = name;
    return run;
}

UniqueFd OpenRoot(const UndoPolicy& policy) {
    if (policy.root.empty())
        return UniqueFd();
    return UniqueFd(::open(policy.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Takes the run name in root for this process alone: false (busy set) when another process
// holds it, or when it is not there (any more) under that name.
bool Hold(int root, const std::string& name, HeldRun& run) {
    run.folder.reset(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (run.folder.get() < 0 || !OnlyMine(run.folder.get()))
        return false;
    run.journal.reset(
        ::openat(run.folder.get(), kJournal, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (run.journal.get() < 0 || ::fstat(run.journal.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    if (::flock(run.journal.get(), LOCK_EX | LOCK_NB) != 0) {
        run.busy = errno == EWOULDBLOCK;
        return false;
    }
    // A process that forgot the run took its name away before letting go of it.
    struct stat named {
    }, held{};
    return ::fstatat(root, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(run.folder.get(), &held) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
}

// Forgets the held run name in root: its name goes first, so no other process finds it
// half removed; then its folders on other file systems and its own.
void ForgetHeld(int root, const std::string& name, HeldRun& run) {
    const std::optional<Journal> journal = ReadJournal(run.folder.get());
    const std::string hidden = HiddenName(kForgetting);
    if (::renameat(root, name.c_str(), root, hidden.c_str()) != 0)
        return;
    if (journal) {
        for (const std::string& store : journal->stores)
            RemoveBesideStore(store, name, true);
    }
    RemoveFolderAt(root, hidden);
}

// Forgets the run name in root unless another process holds it; with unless, only a run
// whose journal that finds false.
bool ForgetUnlessHeld(int root, const std::string& name,
                      const std::function<bool(const Journal&)>& keep = {}) {
    if (keep) {
        // Looked at first without holding it: a run to keep is never held, even for a
        // moment, so an undo of it that starts meanwhile is not turned away.
        const UniqueFd folder(
            ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const std::optional<Journal> journal =
            folder.get() >= 0 ? ReadJournal(folder.get()) : std::nullopt;
        if (!journal || keep(*journal))
            return false;
    }
    HeldRun run;
    if (!Hold(root, name, run))
        return false;
    if (keep) {
        const std::optional<Journal> journal = ReadJournal(run.folder.get());
        if (journal && keep(*journal))
            return false;
    }
    ForgetHeld(root, name, run);
    return true;
}

}  // namespace journal

using namespace journal;

std::filesystem::path UndoPolicy::DefaultRoot() {
    const std::filesystem::path base = OwnBase("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base / "quorvane" / "undo";
}

struct UndoRecord::State {
    // A folder the kept files go into, on one file system.
    struct Store {
        dev_t device = 0;
        // Held open for the whole run, so that links, renames and copies go into this very folder;
        // path is for the journal, from which a later undo finds the files again.
        UniqueFd dir;
        std::string path;
    };

    UndoPolicy policy;
    std::string tool;
    std::string name;
    UniqueFd root;
    UniqueFd journal;
    dev_t journalDevice = 0;
    bool started = false;
    bool unusable = false;      // the undo folder could not be made: the run goes on without
    std::string lines;          // recorded, not yet written
    std::vector<Store> stores;  // the first is the run's own folder
    std::map<dev_t, std::size_t> storeOf;  // npos: none could be made there
    std::map<dev_t, std::uint64_t> fsids;
    struct Kept {
        std::size_t store = 0;
        std::string leaf;
        dev_t device = 0;
        std::uint64_t bytes = 0;
    };
    std::map<Entry, Kept> kept;  // what each entry keeps, to let it go when dropped
    Entry next = 1;
    std::size_t changes = 0;
    std::uint64_t keptBytes = 0;
    std::uint64_t journalBytes = 0;  // the kept space as the journal counts it
    std::time_t time = 0;
    std::uint64_t othersBytes = 0;
    bool full = false;       // the kept space reached its limit
    std::set<dev_t> noKeep;  // full file systems: nothing more is kept there
    std::vector<std::string> notices;
    std::vector<UniqueFd> unsyncedKept;  // kept bytes not yet made durable
    std::string cwd;  // for the paths of the journal, which an undo reads from anywhere

    std::string Absolute(const std::string& path) {
        // The working folder is read once and reused. With "/home/u" the path "a" becomes
        // "/home/u/a"; with "/" no second slash is added, giving "/a".
        if (!path.empty() && path[0] == '/')
            return path;
        if (cwd.empty()) {
            std::error_code ec;
            cwd = std::filesystem::current_path(ec).string();
        }
        return cwd + (cwd.size() > 1 ? "/" : "") + path;
    }

    // The identity of st, on the file system fdOnFs is open on.
    std::string Id(const struct stat& st, int fdOnFs) {
        auto known = fsids.find(st.st_dev);
        if (known == fsids.end())
            known = fsids.emplace(st.st_dev, fdOnFs >= 0 ? FsidOf(fdOnFs) : 0).first;
        return IdText(st, known->second);
    }
    std::string IdAt(const struct stat& st, const std::string& path) {
        if (fsids.count(st.st_dev) == 0) {
            const UniqueFd fd(
                ::open(SplitPath(path).first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            return Id(st, fd.get());
        }
        return Id(st, -1);
    }

    void CannotUndo(const std::string& why) {
        notices.push_back("This run cannot be undone: " + why + ".");
    }

    // Makes the run's folder and journal. The folder is made under a hidden name and named
    // only once its journal is locked and durable, so every run another process finds is
    // either in progress (locked) or whole, and two processes never take one name.
    bool Start() {
        if (started || unusable)
            return started;
        unusable = true;
        if (policy.root.empty()) {
            CannotUndo("no folder out of other users' reach to keep it in");
            return false;
        }
        OwnFolder own = OpenOwnFolder(policy.root, true);
        if (!own.ok) {
            CannotUndo(own.why.empty() ? policy.root.string() : own.why);
            return false;
        }
        root = std::move(own.fd);
        struct stat rootSt {};
        if (::fstat(root.get(), &rootSt) != 0) {
            CannotUndo(policy.root.string() + ": " + ErrorText(errno));
            return false;
        }
        const std::string hidden = HiddenName(kMaking);
        Store store;
        if (::mkdirat(root.get(), hidden.c_str(), 0700) == 0)
            store.dir.reset(::openat(root.get(), hidden.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (store.dir.get() >= 0)
            journal.reset(::openat(store.dir.get(), kJournal,
                                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (journal.get() < 0) {
            const int error = errno;
            ::unlinkat(root.get(), hidden.c_str(), AT_REMOVEDIR);
            CannotUndo(policy.root.string() + ": " + ErrorText(error));
            return false;
        }
        ::flock(journal.get(), LOCK_EX);
        const std::time_t now = std::time(nullptr);
        time = now;
        const std::string head = std::string(kMagic) + "\ntool\t" + Escaped(tool) + "\ntime\t" +
                                 std::to_string(now) + '\n';
        if (!WriteAll(journal.get(), head) || ::fdatasync(journal.get()) != 0) {
            const int error = errno;
            RemoveFolderAt(root.get(), hidden);
            CannotUndo(ErrorText(error));
            return false;
        }
        // Older runs beyond the limits are forgotten only now that this run changes a file,
        // and before it has its name (it has no index yet). What they keep is what remains.
        othersBytes = Trim(policy.keepRuns - 1);
        char stamp[32] = {};
        struct tm utc {};
        ::gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        // The number follows the highest of that second, so a later run always sorts after
        // an earlier one, even when a run between them was removed for keeping nothing.
        long long number = 0;
        if (DIR* dir = ::opendir(policy.root.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view other = entry->d_name;
                if (ValidRunName(other) && other.substr(0, 15) == stamp)
                    number = std::max(number, std::atoll(entry->d_name + 16) + 1);
            }
            ::closedir(dir);
        }
        for (int tries = 0; tries < 100000 && name.empty(); ++tries, ++number) {
            std::string candidate =
                std::string(stamp) + (number < 10 ? "-0" : "-") + std::to_string(number);
            if (::syscall(SYS_renameat2, root.get(), hidden.c_str(), root.get(), candidate.c_str(),
                          RENAME_NOREPLACE) == 0) {
                name = std::move(candidate);
            } else if (errno == EINVAL || errno == ENOSYS) {
                // Without the flag: a run's folder is never empty, and a rename never
                // replaces a folder that is not.
                if (::renameat(root.get(), hidden.c_str(), root.get(), candidate.c_str()) == 0)
                    name = std::move(candidate);
                else if (errno != ENOTEMPTY && errno != EEXIST)
                    break;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (name.empty() || ::fsync(root.get()) != 0) {
            const int error = errno;
            RemoveFolderAt(root.get(), name.empty() ? hidden : name);
            CannotUndo(policy.root.string() + ": " + ErrorText(error));
            name.clear();
            return false;
        }
        store.device = rootSt.st_dev;
        store.path = (policy.root / name).string();
        journalDevice = rootSt.st_dev;
        storeOf[store.device] = 0;
        stores.push_back(std::move(store));
        unusable = false;
        started = true;
        return true;
    }

    // Forgets the oldest runs not in use beyond keep runs, and beyond the kept space with
    // bytes more to keep; returns the space the runs left take.
    // With ended false, only runs that did not end (killed) are forgotten.
    std::uint64_t Trim(std::size_t keep, std::uint64_t more = 0, bool ended = true) {
        std::vector<KeptRun> runs = KeptRuns(policy);
        const UniqueFd rootFd = OpenRoot(policy);
        std::uint64_t total = 0;
        std::size_t count = 0;
        const std::time_t now = std::time(nullptr);
        constexpr std::time_t kDay = 24 * 60 * 60;
        for (const KeptRun& run : runs) {
            if (run.name == name)
                continue;
            // Oldest first, by age, by space, and by count only among runs a day old.
            const std::time_t age = now - run.time;
            const bool over = age > policy.keepDays * kDay || (count >= keep && age > kDay) ||
                              total + run.bytes + more > policy.keepBytes;
            if (over && (ended || !run.ended) && rootFd.get() >= 0 &&
                ForgetUnlessHeld(rootFd.get(), run.name))
                continue;
            total += run.bytes;
            ++count;
        }
        return total;
    }

    // The store for files on device, whose folder is near; npos when none can be made.
    std::size_t StoreFor(dev_t device, const std::string& near) {
        // A failure is remembered as npos as well, so that a file system where no folder can be
        // made is tried once and not for each file.
        if (const auto known = storeOf.find(device); known != storeOf.end())
            return known->second;
        std::size_t index = std::string::npos;
        if (policy.beside) {
            if (auto made = Beside(device, near)) {
                index = stores.size();
                stores.push_back(std::move(*made));
                // Queued here, ahead of the entry that will use the store, because ForgetRun
                // learns of folders on other file systems from these lines alone.
                lines += "store\t" + Escaped(stores.back().path) + '\n';
            }
        }
        storeOf[device] = index;
        return index;
    }

    // ".quorvane-undo-UID/RUN" at the top of the file system of the folder near, as the
    // trash does for other mounts: a folder of the user's own that nobody else may use.
    std::optional<Store> Beside(dev_t device, const std::string& near) {
        char* real = ::realpath(near.empty() ? "." : near.c_str(), nullptr);
        if (!real)
            return std::nullopt;
        std::filesystem::path top(real);
        std::free(real);
        while (top.has_parent_path() && top != top.root_path()) {
            struct stat up {};
            if (::stat(top.parent_path().c_str(), &up) != 0 || up.st_dev != device)
                break;
            top = top.parent_path();
        }
        const UniqueFd topDir(OpenFolderNoLinks(top.string()));
        if (topDir.get() < 0)
            return std::nullopt;
        const std::string folder = ".quorvane-undo-" + std::to_string(::geteuid());
        UniqueFd mine;
        // Another run of the user's may remove that folder, found empty, in the meantime.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::mkdirat(topDir.get(), folder.c_str(), 0700) != 0 && errno != EEXIST)
                return std::nullopt;
            mine.reset(::openat(topDir.get(), folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (mine.get() < 0 || ::fstat(mine.get(), &st) != 0 || st.st_dev != device ||
                !OnlyMine(mine.get()))
                return std::nullopt;
            if (::mkdirat(mine.get(), name.c_str(), 0700) == 0)
                break;
            if (errno != ENOENT)
                return std::nullopt;
            mine.reset();
        }
        if (mine.get() < 0)
            return std::nullopt;
        Store store;
        store.device = device;
        store.dir.reset(
            ::openat(mine.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        store.path = (top / folder / name).string();
        if (store.dir.get() < 0)
            return std::nullopt;
        return store;
    }

    // Whether bytes more may be kept. Older runs are forgotten only when that makes room:
    // what alone is beyond the limit is not kept, and costs no older run.
    bool Room(const std::string& path, std::uint64_t bytes) {
        if (full)
            return false;
        if (bytes > policy.keepBytes) {
            notices.push_back(path + ": larger than the space kept for undo (" +
                              std::to_string(policy.keepBytes >> 20) +
                              " MB); changed without undo.");
            return false;
        }
        if (keptBytes + othersBytes + bytes > policy.keepBytes &&
            keptBytes + bytes <= policy.keepBytes)
            othersBytes = Trim(policy.keepRuns - 1, keptBytes + bytes);
        if (keptBytes + othersBytes + bytes <= policy.keepBytes)
            return true;
        full = true;
        notices.push_back("The space kept for undo (" + std::to_string(policy.keepBytes >> 20) +
                          " MB) is used up: the rest of this run cannot be undone.");
        return false;
    }

    void CannotKeep(const std::string& path, int error) {
        notices.push_back(path + ": kept nothing to undo its change with (" + ErrorText(error) +
                          "); changed without undo.");
    }

    Entry Add(std::string line, std::size_t store, const std::string& keptLeaf, std::uint64_t bytes,
              dev_t device = 0) {
        const Entry entry = next++;
        lines += std::to_string(entry) + '\t' + line + '\n';
        if (!keptLeaf.empty())
            kept[entry] = {store, keptLeaf, device, bytes};
        keptBytes += bytes;
        journalBytes += bytes;
        ++changes;
        return entry;
    }

    // The store for the file at path (on device); npos when none can be made.
    std::size_t StoreNear(const std::string& path, dev_t device) {
        // Up to and including the last slash: "/a/b.txt" gives "/a/", "/b.txt" gives "/", and a
        // bare "b.txt" gives ".".
        const std::size_t slash = path.rfind('/');
        return StoreFor(device, slash == std::string::npos ? "." : path.substr(0, slash + 1));
    }

    // Keeps the file at leaf in folder (old) under the entry's number: a link where a store
    // can be made on its file system, else a copy in the run's own folder. Returns the store
    // it is in and whether it is a copy; nothing when neither could be made.
    std::optional<std::pair<std::size_t, bool>> Keep(const std::string& path, int folder,
                                                     const std::string& leaf,
                                                     const struct stat& old,
                                                     struct stat* linkedNow = nullptr) {
        const std::string number = std::to_string(next);
        const std::size_t index = StoreNear(path, old.st_dev);
        if (index != std::string::npos) {
            Store& store = stores[index];
            struct stat linked {};
            if (::linkat(folder, leaf.c_str(), store.dir.get(), number.c_str(), 0) == 0) {
                if (::fstatat(store.dir.get(), number.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
                    linked.st_ino == old.st_ino && linked.st_dev == old.st_dev) {
                    if (linkedNow)
                        *linkedNow = linked;
                    return std::make_pair(index, false);
                }
                ::unlinkat(store.dir.get(), number.c_str(), 0);  // not the file read
                errno = ESTALE;
                return std::nullopt;
            }
        }
        const UniqueFd from(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (from.get() < 0 || ::fstat(from.get(), &opened) != 0 || opened.st_ino != old.st_ino ||
            !CopyInto(from.get(), stores[0].dir.get(), number))
            return std::nullopt;
        return std::make_pair(std::size_t{0}, true);
    }

    // Keeps bytes for the change of the file at path in the run's own folder, under the
    // entry's number; durable with the next durable write of the journal. False (a notice
    // says why) when they cannot be kept.
    bool KeepBytes(const std::string& path, const std::string& number,
                   std::initializer_list<std::string_view> parts) {
        UniqueFd out(::openat(stores[0].dir.get(), number.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        bool written = out.get() >= 0;
        for (const std::string_view part : parts)
            written = written && WriteAll(out.get(), part);
        if (!written) {
            CannotKeep(path, errno);
            ::unlinkat(stores[0].dir.get(), number.c_str(), 0);
            return false;
        }
        unsyncedKept.push_back(std::move(out));
        return true;
    }

    std::string KeptPath(std::size_t store) const {
        return stores[store].path + '/' + std::to_string(next);
    }

    // Writes what was recorded; with durable, flushes the journal to disk too (unless a
    // sync of its file system, which honours one, is to follow: synced).
    bool WriteLines(bool durable, const std::vector<dev_t>& synced = {}) {
        if (!started)
            return false;
        if (!lines.empty()) {
            if (!WriteAll(journal.get(), lines)) {
                notices.push_back("The undo journal could not be written: " + ErrorText(errno) +
                                  ".");
                lines.clear();
                return false;
            }
            lines.clear();
        }
        if (durable && !unsyncedKept.empty()) {
            // Kept bytes written since the last sync: one sync of the run's file system
            // covers them, their names and the journal; where it is not honoured, each.
            bool ok = true;
            if (HonoursSyncfs(stores[0].dir.get())) {
                ok = ::syncfs(stores[0].dir.get()) == 0;
            } else {
                for (const UniqueFd& fd : unsyncedKept)
                    ok = ::fdatasync(fd.get()) == 0 && ok;
                ok = ::fsync(stores[0].dir.get()) == 0 && ::fdatasync(journal.get()) == 0 && ok;
            }
            unsyncedKept.clear();
            return ok;
        }
        if (durable && std::find(synced.begin(), synced.end(), journalDevice) == synced.end())
            return ::fdatasync(journal.get()) == 0;
        return true;
    }
};

UndoRecord::UndoRecord(UndoPolicy policy, std::string tool) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.policy = std::move(policy);
    s.tool = std::move(tool);
    // Runs that ended early are dealt with now, before the run reads a file: forgetting a run
    // unlinks what it kept, and a run killed before its renames kept files that are still in
    // use, whose change time that unlink changes; done later, it would make this run's files
    // look changed by another program.
    const UniqueFd root = OpenRoot(s.policy);
    if (DIR* dir = root.get() >= 0 ? ::opendir(s.policy.root.c_str()) : nullptr) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names) {
            if (ValidRunName(name)) {
                // A run killed before it recorded a change keeps nothing; a run that ended
                // (it has an index) changed something.
                const UniqueFd folder(::openat(root.get(), name.c_str(),
                                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (folder.get() < 0 || ReadIndex(folder.get()))
                    continue;
                ForgetUnlessHeld(root.get(), name,
                                 [](const Journal& journal) { return Changes(journal) != 0; });
            } else if (DeadOwner(HiddenOwner(name, kMaking)) ||
                       DeadOwner(HiddenOwner(name, kForgetting))) {
                RemoveFolderAt(root.get(), name);  // a run's folder a kill left half made
            }
        }
    }
    // Runs killed before their renames hold links to files still in use: they go now, before
    // this run reads a file. Ended runs go only once this run changes a file (Start), so a
    // run that changes nothing forgets nothing.
    s.Trim(s.policy.keepRuns - 1, 0, /*ended=*/false);
}

UndoRecord::~UndoRecord() {
    // For a caller that leaves without calling End, say by an exception: the queued lines are
    // still written.
    if (state_->started)
        End();
}

bool UndoRecord::Prepare() {
    return state_->Start();
}

UndoRecord::Entry UndoRecord::Replacing(const std::string& path, int folder,
                                        const std::string& leaf, const struct stat& old,
                                        const struct stat& made, struct stat* linked) {
    State& s = *state_;
    if (s.noKeep.count(old.st_dev) != 0 || !s.Start() || !s.Room(path, SpaceOf(old)))
        return 0;
    const auto kept = s.Keep(path, folder, leaf, old, linked);
    if (!kept) {
        s.CannotKeep(path, errno);
        return 0;
    }
    const auto [store, copy] = *kept;
    std::string line = copy ? "copy\t" : "replace\t";
    line += Escaped(s.Absolute(path)) + '\t' + Escaped(s.KeptPath(store)) + '\t' +
            s.Id(made, folder) + '\t' + s.Id(old, folder) + '\t' + std::to_string(SpaceOf(old));
    return s.Add(std::move(line), store, std::to_string(s.next), SpaceOf(old),
                 copy ? s.stores[0].device : old.st_dev);
}

UndoRecord::Entry UndoRecord::Rebuilding(const std::string& path, const struct stat& old,
                                         const struct stat& made, const KeptAround& around) {
    State& s = *state_;
    const std::uint64_t size = around.before.size() + around.after.size();
    if (!s.Start() || !s.Room(path, size))
        return 0;
    const std::string number = std::to_string(s.next);
    if (!s.KeepBytes(path, number, {around.before, around.after}))
        return 0;
    return s.Add("rebuild\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(s.KeptPath(0)) + '\t' +
                     s.IdAt(made, s.Absolute(path)) + '\t' + s.IdAt(old, s.Absolute(path)) + '\t' +
                     std::to_string(around.before.size()) + '\t' + std::to_string(around.partAt) +
                     '\t' + std::to_string(around.partLength) + '\t' + std::to_string(size),
                 0, number, size, s.stores[0].device);
}

UndoRecord::Entry UndoRecord::Creating(const std::string& path, const struct stat& made) {
    State& s = *state_;
    if (!s.Start())
        return 0;
    return s.Add("new\t" + Escaped(s.Absolute(path)) + '\t' + s.IdAt(made, s.Absolute(path)), 0, {},
                 0);
}

bool UndoRecord::Removing(const std::string& path, int folder, const std::string& leaf,
                          const struct stat& old, std::string* error,
                          const std::function<bool()>& first) {
    State& s = *state_;
    const auto fail = [&] {
        if (error)
            *error = ErrorText(errno);
        return false;
    };
    const auto proceed = [&] { return !first || first(); };
    if (s.noKeep.count(old.st_dev) != 0 || !s.Start() || !s.Room(path, SpaceOf(old))) {
        if (!proceed())
            return false;
        return ::unlinkat(folder, leaf.c_str(), 0) == 0 || fail();
    }
    const std::string number = std::to_string(s.next);
    const std::size_t index = s.StoreNear(path, old.st_dev);
    Entry entry = 0;
    if (index != std::string::npos) {
        entry = s.Add("gone\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(s.KeptPath(index)) +
                          '\t' + s.Id(old, folder) + '\t' + std::to_string(SpaceOf(old)),
                      index, number, SpaceOf(old), old.st_dev);
    } else if (s.Keep(path, folder, leaf, old)) {
        entry = s.Add("gonecopy\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(s.KeptPath(0)) +
                          '\t' + s.Id(old, folder) + '\t' + std::to_string(SpaceOf(old)),
                      0, number, SpaceOf(old), s.stores[0].device);
    } else {
        s.CannotKeep(path, errno);
        if (!proceed())
            return false;
        return ::unlinkat(folder, leaf.c_str(), 0) == 0 || fail();
    }
    // Noted, durably (with the notes before it), before the move: a kill after it still
    // finds the file kept.
    s.WriteLines(true);
    if (!proceed()) {
        Dropped(entry);
        return false;
    }
    const bool taken =
        index != std::string::npos
            ? ::renameat(folder, leaf.c_str(), s.stores[index].dir.get(), number.c_str()) == 0
            : ::unlinkat(folder, leaf.c_str(), 0) == 0;
    if (!taken) {
        const int e = errno;
        Dropped(entry);
        errno = e;
        return fail();
    }
    return true;
}

UndoRecord::Entry UndoRecord::Patching(const std::string& path, int fd, const struct stat& old,
                                       const std::vector<PatchPiece>& pieces,
                                       std::int64_t newSize) {
    State& s = *state_;
    // The bytes each piece covers ("o"), what a cut takes away, and the piece itself ("n").
    std::string data;
    for (const PatchPiece& piece : pieces) {
        const std::int64_t from = piece.offset >= 0 ? piece.offset : -piece.offset - 1;
        const std::int64_t to =
            piece.offset >= 0
                ? std::min<std::int64_t>(
                      old.st_size, piece.offset + static_cast<std::int64_t>(piece.bytes.size()))
                : old.st_size;
        if (to > from) {
            std::string bytes(static_cast<std::size_t>(to - from), '\0');
            if (::pread(fd, bytes.data(), bytes.size(), from) !=
                static_cast<ssize_t>(bytes.size())) {
                s.CannotKeep(path, errno ? errno : EIO);
                return 0;
            }
            data +=
                "o\t" + std::to_string(from) + '\t' + std::to_string(bytes.size()) + '\n' + bytes;
        }
        if (piece.offset >= 0)
            data += "n\t" + std::to_string(piece.offset) + '\t' +
                    std::to_string(piece.bytes.size()) + '\n' + piece.bytes;
    }
    if (!s.Start() || !s.Room(path, data.size()))
        return 0;
    const std::string number = std::to_string(s.next);
    if (!s.KeepBytes(path, number, {data}))
        return 0;
    const Entry entry =
        s.Add("patch\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(s.KeptPath(0)) + '\t' +
                  s.Id(old, fd) + '\t' + std::to_string(old.st_atim.tv_sec) + ':' +
                  std::to_string(old.st_atim.tv_nsec) + '\t' + std::to_string(newSize) + '\t' +
                  std::to_string(data.size()),
              0, number, data.size(), s.stores[0].device);
    return entry;
}

void UndoRecord::Done(Entry entry, const struct stat& after) {
    if (entry != 0)
        state_->lines += std::to_string(entry) + "\tdone\t" + state_->Id(after, -1) + '\n';
}

void UndoRecord::Dropped(Entry entry) {
    State& s = *state_;
    if (entry == 0)
        return;
    s.lines += std::to_string(entry) + "\tdrop\n";
    if (const auto k = s.kept.find(entry); k != s.kept.end()) {
        ::unlinkat(s.stores[k->second.store].dir.get(), k->second.leaf.c_str(), 0);
        s.journalBytes -= k->second.bytes;
        s.kept.erase(k);
    }
    --s.changes;
}

bool UndoRecord::LetGo(dev_t device) {
    State& s = *state_;
    bool freed = false;
    for (auto k = s.kept.begin(); k != s.kept.end();) {
        if (k->second.device != device) {
            ++k;
            continue;
        }
        freed = ::unlinkat(s.stores[k->second.store].dir.get(), k->second.leaf.c_str(), 0) == 0 ||
                freed;
        k = s.kept.erase(k);
    }
    s.noKeep.insert(device);
    if (freed)
        s.notices.push_back(
            "A disk was full: what this run kept there for undo was let go to "
            "make room, so its changes there cannot be undone.");
    return freed;
}

UndoRecord::Entry UndoRecord::WillMove(const std::string& from, const std::string& to,
                                       const struct stat& st) {
    State& s = *state_;
    if (!s.Start())
        return 0;
    return s.Add("rename\t" + Escaped(s.Absolute(from)) + '\t' + Escaped(s.Absolute(to)) + '\t' +
                     s.IdAt(st, s.Absolute(from)),
                 0, {}, 0);
}

void UndoRecord::MoveDone(Entry entry, const struct stat* st) {
    if (entry != 0)
        state_->lines += std::to_string(entry) + "\tmoved" +
                         (st ? "\t" + state_->Id(*st, -1) : std::string()) + '\n';
}

void UndoRecord::Write(bool durable, const std::vector<dev_t>& synced) {
    State& s = *state_;
    if (!s.started || (s.lines.empty() && !durable))
        return;
    s.WriteLines(durable, synced);
}

dev_t UndoRecord::JournalDevice() const {
    return state_->journalDevice;
}

std::string UndoRecord::End() {
    State& s = *state_;
    if (!s.started)
        return {};
    s.WriteLines(true);
    s.started = false;
    s.unusable = true;
    if (s.changes == 0) {
        // Nothing to bring back: the run keeps nothing. Its name goes first, while it is
        // still held.
        for (std::size_t i = 1; i < s.stores.size(); ++i)
            RemoveBesideStore(s.stores[i].path, s.name, true);
        const std::string hidden = HiddenName(kForgetting);
        if (::renameat(s.root.get(), s.name.c_str(), s.root.get(), hidden.c_str()) == 0)
            RemoveFolderAt(s.root.get(), hidden);
        s.journal.reset();
        return {};
    }
    for (std::size_t i = 0; i < s.stores.size(); ++i) {
        const State::Store& store = s.stores[i];
        // A folder on another file system that keeps nothing (let go, say) is not left
        // behind.
        if (i > 0 && RemoveBesideStore(store.path, s.name, false))
            continue;
        ::fsync(store.dir.get());
    }
    WriteIndex(s.stores[0].dir.get(),
               {s.name, s.time, s.tool, s.changes, s.journalBytes, std::string()});
    s.journal.reset();
    return s.name;
}

std::vector<std::string> UndoRecord::TakeNotices() {
    return std::exchange(state_->notices, {});
}

std::string SpaceText(std::uint64_t bytes) {
    char text[32];
    // Units of 1024, rounded within the unit already chosen: 1536 gives "1.5 KB", and 1048575, one
    // byte short of a megabyte, gives "1024.0 KB".
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes < (1u << 20))
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    else if (bytes < (1u << 30))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / (1 << 30));
    return text;
}

std::string RunTimeText(std::time_t time) {
    // Local time for people to read, while the run's name holds UTC and can therefore show another
    // hour.
    struct tm local {};
    ::localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::vector<KeptRun> KeptRuns(const UndoPolicy& policy) {
    std::vector<KeptRun> runs;
    const UniqueFd root = OpenRoot(policy);
    DIR* dir = root.get() >= 0 ? ::opendir(policy.root.c_str()) : nullptr;
    if (!dir)
        return runs;
    while (const dirent* entry = ::readdir(dir)) {
        if (!ValidRunName(entry->d_name))
            continue;
        const UniqueFd folder(
            ::openat(root.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0 || !OnlyMine(folder.get()))
            continue;
        std::optional<KeptRun> run = RunFacts(folder.get(), entry->d_name);
        if (!run || run->files == 0)
            continue;  // in progress, or killed before its first change: nothing to undo
        runs.push_back(std::move(*run));
    }
    ::closedir(dir);
    std::sort(runs.begin(), runs.end(),
              [](const KeptRun& a, const KeptRun& b) { return CameBefore(b.name, a.name); });
    return runs;
}

std::vector<std::string> RunFolders(const UndoPolicy& policy, const std::string& name) {
    std::vector<std::string> folders;
    const UniqueFd root = OpenRoot(policy);
    const UniqueFd folder(
        ValidRunName(name) && root.get() >= 0
            ? ::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1);
    if (folder.get() < 0 || !OnlyMine(folder.get()))
        return folders;
    // A block at the end of the index: "folders N", then N lines "folder PATH". A block cut
    // short (by a kill, or by a reader that came while it was written) does not count, and
    // an index written anew (when the run is undone) has none.
    const UniqueFd index(::openat(folder.get(), kIndex, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::string text = index.get() >= 0 ? ReadAll(index.get()).value_or("") : "";
    std::string_view rest(text);
    std::size_t expected = 0;
    bool inBlock = false;
    for (std::size_t eol; (eol = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(eol + 1)) {
        const std::vector<std::string_view> f = Fields(rest.substr(0, eol));
        if (f.size() != 2)
            continue;
        if (f[0] == "folders") {
            folders.clear();
            expected = std::strtoull(std::string(f[1]).c_str(), nullptr, 10);
            inBlock = true;
        } else if (f[0] == "folder" && inBlock) {
            if (std::optional<std::string> path = ReadLineEscaped(f[1]))
                folders.push_back(std::move(*path));
        }
        if (inBlock && folders.size() == expected)
            return folders;
    }
    folders.clear();
    const std::optional<Journal> journal = ReadJournal(folder.get());
    if (!journal)
        return folders;
    std::set<std::string> seen;
    for (const JournalEntry& e : journal->entries) {
        if (e.dropped)
            continue;
        const std::vector<std::string> fields = EntryFields(e);
        seen.insert(SplitPath(fields[0]).first);
        if ((e.kind == "rename" || e.kind == "move") && fields.size() > 1)
            seen.insert(SplitPath(fields[1]).first);
    }
    folders.assign(seen.begin(), seen.end());
    // Only an ended run has an index, and its journal no longer changes: appended in one
    // write, so that a reader meanwhile finds the block whole or cut short.
    const UniqueFd append(
        ::openat(folder.get(), kIndex, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (append.get() >= 0) {
        std::string block = "folders\t" + std::to_string(folders.size()) + '\n';
        for (const std::string& path : folders)
            block += "folder\t" + Escaped(path) + '\n';
        WriteAll(append.get(), block);
    }
    return folders;
}

bool ChangedUnder(const std::vector<std::string>& folders, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return std::any_of(folders.begin(), folders.end(), [folder](const std::string& path) {
        return path.compare(0, folder.size(), folder) == 0 &&
               (path.size() == folder.size() || folder == "/" || path[folder.size()] == '/');
    });
}

bool ForgetRun(const UndoPolicy& policy, const std::string& name) {
    if (!ValidRunName(name))
        return false;
    const UniqueFd root = OpenRoot(policy);
    return root.get() >= 0 && ForgetUnlessHeld(root.get(), name);
}

}  // namespace qv
