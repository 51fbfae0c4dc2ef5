/*
 * Keeps what a run needs to have its file changes taken back, and later takes them back. During a
 * run, UndoRecord saves the old file or bytes under a number in a store folder and queues a
 * journal line of the same number, which Write appends to the journal and End flushes. ReadJournal
 * turns that text back into entries, on which listing, trimming and undoing rest. UndoKeptRun
 * walks the entries from last to first and touches a file only while its recorded identity still
 * fits. A lock on the journal marks a run as in use, so that other processes do not forget it
 * meanwhile.
 */
#include "core/Undo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/AtomicFile.h"
#include "core/Batch.h"
#include "core/IniFile.h"
#include "core/RunWrites.h"
#include "core/TextFile.h"

namespace qv {
namespace {

constexpr const char* kJournal = "journal";
// The first line of a journal, up to and including its line break. ReadJournal refuses a file that
// starts differently, so a journal whose first line was cut short counts as no journal.
constexpr std::string_view kMagic = "quorvane-undo\t1";
constexpr const char* kChangedSince = "changed since the run; left as it is";
constexpr const char* kGoneSince = "gone since the run; left as it is";

std::string ErrorText(int error) {
    return std::strerror(error);
}

// What identifies a file as a run left it. The change time is not part of it: the run's own
// rename into place and keeping the old file (a link) change it.
std::string IdText(const struct stat& st) {
    // Eight decimal numbers joined by colons. ParseId reads them back by position and LeftAsIs
    // compares the same eight, so a field added or moved here must be added or moved in both, and
    // journals already on disk would no longer fit.
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + ':' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_mode) + ':' +
           std::to_string(st.st_uid) + ':' + std::to_string(st.st_gid);
}

// The inverse of IdText. Anything but eight plain numbers gives nullopt, which the undo treats as
// an identity that matches no file.
std::optional<struct stat> ParseId(std::string_view text) {
    std::vector<unsigned long long> v;
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string part(text.substr(0, colon));
        char* end = nullptr;
        const unsigned long long n = std::strtoull(part.c_str(), &end, 10);
        // strtoull stops at the first character that is no digit, so a part like "12x" leaves end
        // on the x and spoils the whole identity. An empty part would otherwise pass as 0.
        if (part.empty() || *end != '\0')
            return std::nullopt;
        v.push_back(n);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
    if (v.size() != 8)
        return std::nullopt;
    // Fields outside the recorded eight stay zero, so a stat from here is fit for LeftAsIs but not
    // for reading the change time, link count or blocks.
    struct stat st {};
    st.st_dev = static_cast<dev_t>(v[0]);
    st.st_ino = static_cast<ino_t>(v[1]);
    st.st_size = static_cast<off_t>(v[2]);
    st.st_mtim.tv_sec = static_cast<time_t>(v[3]);
    st.st_mtim.tv_nsec = static_cast<long>(v[4]);
    st.st_mode = static_cast<mode_t>(v[5]);
    st.st_uid = static_cast<uid_t>(v[6]);
    st.st_gid = static_cast<gid_t>(v[7]);
    return st;
}

// True when the file is still the one recorded: a replacement by another program shows in the
// inode, an edit in place in the size or modification time, a chmod or chown in the last three
// fields.
bool LeftAsIs(const struct stat& recorded, const struct stat& now) {
    return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino &&
           now.st_size == recorded.st_size && now.st_mtim.tv_sec == recorded.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == recorded.st_mtim.tv_nsec && now.st_mode == recorded.st_mode &&
           now.st_uid == recorded.st_uid && now.st_gid == recorded.st_gid;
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

// Copies the whole open file from into the open file to; false on an error.
bool CopyAll(int from, int to) {
    // pread with an offset of its own leaves the file position of from alone, so the copy starts
    // at byte 0 wherever earlier reads ended. A read of 0 bytes is the end of the file; an
    // interrupted read is tried again.
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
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

// A run's name: when it started (UTC, so names sort as the runs came) and a number that
// tells apart the runs of one second.
bool ValidRunName(std::string_view name) {
    // Eight digits, a dash, six digits, a dash and two digits make 18 characters, with the dashes
    // at 8 and 15. The check is also what keeps names such as ".." or one with a slash from
    // reaching the code that deletes folders.
    if (name.size() != 18 || name[8] != '-' || name[15] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != 8 && i != 15 && (name[i] < '0' || name[i] > '9'))
            return false;
    }
    return true;
}

// One change as its journal tells it.
struct JournalEntry {
    std::size_t number = 0;
    std::string kind;  // replace, copy, new, gone, patch, move
    // Unescaped, in the order written. replace and copy: path, kept path, identity of the new
    // file, identity of the old one, space. new: path, identity. gone: path, kept path, old
    // identity, space. patch: path, kept path, old identity, access time, size of the kept data.
    // move: old path, new path, identity. UndoKeptRun reads them by these positions and checks the
    // count first.
    std::vector<std::string> fields;
    std::optional<struct stat> after;  // a patch's file once changed
    // Set by a later "drop" line. The entry stays in the list but counts for nothing and is not
    // undone.
    bool dropped = false;
};

struct Journal {
    std::string tool;
    std::time_t time = 0;
    std::vector<JournalEntry> entries;
    std::vector<std::string> stores;  // its folders on other file systems
    std::string undoneBy;
    std::uint64_t bytes = 0;
};

// Reads a run's journal; a line cut short by a kill (the last, without its line break) or one
// that cannot be read is passed over.
std::optional<Journal> ReadJournal(const std::filesystem::path& file) {
    const std::optional<std::string> read = ReadFileBytes(file);
    if (!read)
        return std::nullopt;
    const std::string& text = *read;
    if (text.substr(0, kMagic.size() + 1) != std::string(kMagic) + '\n')
        return std::nullopt;
    Journal journal;
    // From an entry's number to its place in entries. The first line with a number introduces the
    // entry; a later one with the same number, such as "3", tab, "drop", speaks about it.
    std::map<std::size_t, std::size_t> byNumber;
    std::string_view rest(text);
    for (std::size_t eol; (eol = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(eol + 1)) {
        const std::vector<std::string_view> f = Fields(rest.substr(0, eol));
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
            const auto known = byNumber.find(number);
            if (known != byNumber.end()) {
                JournalEntry& e = journal.entries[known->second];
                if (f[1] == "drop")
                    e.dropped = true;
                else if (f[1] == "done" && f.size() == 3)
                    e.after = ParseId(f[2]);
                continue;
            }
            JournalEntry e{number, std::string(f[1]), {}, std::nullopt, false};
            bool readable = true;
            // One field that cannot be unescaped discards the whole entry, since the fields after
            // it would move to wrong positions.
            for (std::size_t i = 2; i < f.size() && readable; ++i) {
                std::optional<std::string> field = ReadLineEscaped(f[i]);
                readable = field.has_value();
                if (field)
                    e.fields.push_back(std::move(*field));
            }
            if (!readable)
                continue;
            byNumber[number] = journal.entries.size();
            journal.entries.push_back(std::move(e));
        }
    }
    for (const JournalEntry& e : journal.entries) {
        // The kept space is the last field of the entries that keep something.
        if (!e.dropped &&
            (e.kind == "replace" || e.kind == "copy" || e.kind == "gone" || e.kind == "patch"))
            journal.bytes += std::strtoull(e.fields.back().c_str(), nullptr, 10);
    }
    return journal;
}

// Zero means there is nothing to undo: KeptRuns leaves such a run out, and the constructor and End
// remove its folder.
std::size_t Changes(const Journal& journal) {
    return static_cast<std::size_t>(
        std::count_if(journal.entries.begin(), journal.entries.end(),
                      [](const JournalEntry& e) { return !e.dropped; }));
}

// Whether another process holds the run (it is being made, or undone).
bool InUse(const std::filesystem::path& journal) {
    const UniqueFd fd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // Start holds an exclusive lock and UndoKeptRun a shared one, and either makes this attempt
    // fail at once with EWOULDBLOCK. The lock belongs to the open file, not the process, so a run
    // asking about its own journal would also be told it is in use. A journal that cannot be
    // opened counts as free.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    return false;  // the lock goes with the descriptor
}

void RemoveTree(const std::filesystem::path& path) {
    // The error code keeps remove_all from throwing; what cannot be removed simply stays.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace

std::filesystem::path UndoPolicy::DefaultRoot() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is passed over, because the undo folder would then depend on where
    // the program was started. With HOME=/home/u the result is /home/u/.local/share/quorvane/undo.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return base / "quorvane" / "undo";
}

UndoPolicy UndoPolicy::FromSettings(const IniFile& settings) {
    UndoPolicy policy;
    policy.root = DefaultRoot();
    const int runs = settings.ReadInteger(kSection, "KeepRuns", 20);
    const int megabytes = settings.ReadInteger(kSection, "KeepMB", 2048);
    // At least one run, because the constructor and Room pass keepRuns - 1 to Trim and an unsigned
    // 0 - 1 would wrap to a huge count. The megabytes are widened to 64 bits before the shift:
    // 2048 << 20 is 2147483648, too large for an int.
    policy.keepRuns = static_cast<std::size_t>(std::max(runs, 1));
    policy.keepBytes = static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20;
    return policy;
}

// The working state of one run. Nothing is created on disk until the first change calls Start, so
// a run that changes nothing leaves no folder. Kept files are named by the entry's number, in
// whichever store fits their file system.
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
    UniqueFd journal;
    dev_t journalDevice = 0;
    bool started = false;
    bool unusable = false;      // the undo folder could not be made: the run goes on without
    std::string lines;          // recorded, not yet written
    std::vector<Store> stores;  // the first is the run's own folder
    std::map<dev_t, std::size_t> storeOf;  // npos: none could be made there
    struct Kept {
        std::string path;
        dev_t device = 0;
    };
    std::map<Entry, Kept> kept;  // what each entry keeps, to let it go when dropped
    // Numbers begin at 1 because 0 is the answer for a change that was not recorded; Done and
    // Dropped do nothing when handed 0.
    Entry next = 1;
    std::size_t changes = 0;
    std::uint64_t keptBytes = 0;
    std::uint64_t othersBytes = 0;
    bool full = false;       // the kept space reached its limit
    std::set<dev_t> noKeep;  // full file systems: nothing more is kept there
    std::vector<std::string> notices;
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

    // Makes the run's folder and journal, forgetting the oldest runs beyond the limits.
    bool Start() {
        if (started || unusable)
            return started;
        // Set before the first step and cleared after the last, so each early return below leaves
        // it set. Later calls then give up at once, and the user gets one notice instead of one
        // per file.
        unusable = true;
        std::error_code ec;
        std::filesystem::create_directories(policy.root, ec);
        const UniqueFd root(::open(policy.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat rootSt {};
        if (root.get() < 0 || ::fstat(root.get(), &rootSt) != 0) {
            notices.push_back("This run cannot be undone: " + policy.root.string() + ": " +
                              ErrorText(errno) + ".");
            return false;
        }
        ::fchmod(root.get(), 0700);
        char stamp[32] = {};
        const std::time_t now = std::time(nullptr);
        struct tm utc {};
        ::gmtime_r(&now, &utc);
        // Fifteen characters, which is why the names below are compared by their first 15 and
        // their number is read from position 16. With numbers 00 and 02 taken in this second,
        // first becomes 3.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        // The number follows the highest of that second, so a later run always sorts after
        // an earlier one, even when a run between them was removed for keeping nothing.
        int first = 0;
        if (DIR* dir = ::opendir(policy.root.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view other = entry->d_name;
                if (ValidRunName(other) && other.substr(0, 15) == stamp)
                    first = std::max(first, std::atoi(entry->d_name + 16) + 1);
            }
            ::closedir(dir);
        }
        // Making the folder is what claims the name: of two processes trying the same number, one
        // gets EEXIST and goes on to the next. The limit keeps the number to the two digits
        // ValidRunName asks for. Another error ends the search, as a higher number would not help.
        for (int n = first; n < 100 && name.empty(); ++n) {
            std::string candidate = std::string(stamp) + (n < 10 ? "-0" : "-") + std::to_string(n);
            if (::mkdirat(root.get(), candidate.c_str(), 0700) == 0)
                name = std::move(candidate);
            else if (errno != EEXIST)
                break;
        }
        Store own;
        if (!name.empty())
            own.dir.reset(::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (own.dir.get() >= 0)
            journal.reset(::openat(own.dir.get(), kJournal,
                                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        // One test for three failures: without a name no folder is opened, and without a folder no
        // journal is.
        if (journal.get() < 0) {
            notices.push_back("This run cannot be undone: " + policy.root.string() + ": " +
                              ErrorText(errno) + ".");
            return false;
        }
        ::flock(journal.get(), LOCK_EX);
        // The lock is taken before this first text is written, so once another process can read
        // the journal as valid, it also finds the run in use.
        const std::string head = std::string(kMagic) + "\ntool\t" + Escaped(tool) + "\ntime\t" +
                                 std::to_string(now) + '\n';
        // The journal's start and the run's folder name in the root are flushed before a change is
        // recorded, so that a crash later does not lose the way to the kept files.
        if (!WriteAll(journal.get(), head) || ::fdatasync(journal.get()) != 0 ||
            ::fsync(root.get()) != 0) {
            notices.push_back("This run cannot be undone: " + ErrorText(errno) + ".");
            return false;
        }
        own.device = rootSt.st_dev;
        own.path = (policy.root / name).string();
        journalDevice = rootSt.st_dev;
        // Files on the undo folder's own file system can be linked straight into the run's folder,
        // so store 0 answers for that device and Beside is not asked.
        storeOf[own.device] = 0;
        stores.push_back(std::move(own));
        othersBytes = 0;
        for (const KeptRun& run : KeptRuns(policy)) {
            if (run.name != name)
                othersBytes += run.bytes;
        }
        unusable = false;
        started = true;
        return true;
    }

    // Forgets the oldest runs not in use beyond keep runs, and beyond the kept space with
    // bytes more to keep; returns the space the runs left take.
    std::uint64_t Trim(std::size_t keep, std::uint64_t more = 0) {
        // KeptRuns gives the newest first, so the newest are kept. A run that is forgotten adds
        // nothing to total, so an older, smaller one may still fit. With a limit of 100, more = 30
        // and runs of 50, 40 and 10: 50 stays (80), 40 goes (120), 10 stays (90), and 60 is
        // returned. A run in use stays and counts even when over.
        std::vector<KeptRun> runs = KeptRuns(policy);
        std::uint64_t total = 0;
        std::size_t count = 0;
        for (const KeptRun& run : runs) {
            if (run.name == name)
                continue;
            const bool over = count >= keep || total + run.bytes + more > policy.keepBytes;
            if (over && !InUse(policy.root / run.name / kJournal)) {
                ForgetRun(policy, run.name);
                continue;
            }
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
    // trash does for other mounts: a folder of the user's own that nobody else may write.
    std::optional<Store> Beside(dev_t device, const std::string& near) {
        // Symbolic links are resolved first, as the climb below follows parents by name and could
        // otherwise leave the file system through a link.
        char* real = ::realpath(near.empty() ? "." : near.c_str(), nullptr);
        if (!real)
            return std::nullopt;
        std::filesystem::path top(real);
        std::free(real);
        // Climbs while the parent is on the same device. For /mnt/disk/docs with a file system
        // mounted at /mnt/disk, it goes from docs to /mnt/disk and stops there, because /mnt has
        // another device.
        while (top.has_parent_path() && top != top.root_path()) {
            struct stat up {};
            if (::stat(top.parent_path().c_str(), &up) != 0 || up.st_dev != device)
                break;
            top = top.parent_path();
        }
        const UniqueFd topDir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (topDir.get() < 0)
            return std::nullopt;
        const std::string folder = ".quorvane-undo-" + std::to_string(::getuid());
        if (::mkdirat(topDir.get(), folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
        // EEXIST was accepted above because the user's runs share this folder, but anyone who may
        // write at the top could have made it. It is therefore opened without following a link,
        // and owner, mode and device are checked on the open folder, so a later swap of the name
        // does not matter.
        const UniqueFd mine(::openat(topDir.get(), folder.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (mine.get() < 0 || ::fstat(mine.get(), &st) != 0 || st.st_dev != device ||
            st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
            return std::nullopt;
        if (::mkdirat(mine.get(), name.c_str(), 0700) != 0)
            return std::nullopt;
        Store store;
        store.device = device;
        store.dir.reset(::openat(mine.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        store.path = (top / folder / name).string();
        if (store.dir.get() < 0)
            return std::nullopt;
        return store;
    }

    // Whether bytes more may be kept; forgets older runs to make room.
    bool Room(std::uint64_t bytes) {
        if (full)
            return false;
        // This run is one of keepRuns, so the others may be keepRuns - 1. With a limit of 2048 MB,
        // 500 kept by this run, 1500 by others and a file of 100, the sum is 2100; Trim then gets
        // 600 as more and leaves the others at most 1448, apart from runs in use.
        if (keptBytes + othersBytes + bytes > policy.keepBytes)
            othersBytes = Trim(policy.keepRuns - 1, keptBytes + bytes);
        if (keptBytes + othersBytes + bytes <= policy.keepBytes)
            return true;
        // Final for the run: after one file did not fit, a smaller one is refused too, so the
        // notice that the rest cannot be undone holds.
        full = true;
        notices.push_back("The space kept for undo (" + std::to_string(policy.keepBytes >> 20) +
                          " MB) is used up: the rest of this run cannot be undone.");
        return false;
    }

    void CannotKeep(const std::string& path, int error) {
        notices.push_back(path + ": kept nothing to undo its change with (" + ErrorText(error) +
                          "); changed without undo.");
    }

    Entry Add(std::string line, const std::string& keptPath, std::uint64_t bytes,
              dev_t device = 0) {
        // The callers have already named the kept file after next, so it must not advance between
        // their reading it and this call, or the journal's number and the file's name would part.
        const Entry entry = next++;
        lines += std::to_string(entry) + '\t' + line + '\n';
        if (!keptPath.empty())
            kept[entry] = {keptPath, device};
        keptBytes += bytes;
        ++changes;
        return entry;
    }

    // Keeps the file at leaf in folder (old) under the entry's number: a link where a store
    // can be made on its file system, else a copy in the run's own folder. Returns the kept
    // path and whether it is a copy; nothing when neither could be made.
    // The store for the file at path (on device); npos when none can be made.
    std::size_t StoreNear(const std::string& path, dev_t device) {
        // Up to and including the last slash: "/a/b.txt" gives "/a/", "/b.txt" gives "/", and a
        // bare "b.txt" gives ".".
        const std::size_t slash = path.rfind('/');
        return StoreFor(device, slash == std::string::npos ? "." : path.substr(0, slash + 1));
    }

    // The second value is true for a copy. Start must have succeeded, since the copy goes into
    // stores[0]. The number is only read here; Add uses it up.
    std::optional<std::pair<std::string, bool>> Keep(const std::string& path, int folder,
                                                     const std::string& leaf,
                                                     const struct stat& old,
                                                     struct stat* linkedNow = nullptr) {
        const std::string number = std::to_string(next);
        const std::size_t index = StoreNear(path, old.st_dev);
        if (index != std::string::npos) {
            Store& store = stores[index];
            struct stat linked {};
            // A hard link costs no copying and holds on to the old content when another file is
            // renamed over the path. When linking fails, for example on a file system without hard
            // links, the copy below is tried.
            if (::linkat(folder, leaf.c_str(), store.dir.get(), number.c_str(), 0) == 0) {
                // The name may have come to mean another file since the caller looked at it, so
                // the link is checked by device and inode. A wrong one is taken away and nothing
                // is kept, rather than keeping content that was never the old file's.
                if (::fstatat(store.dir.get(), number.c_str(), &linked, 0) == 0 &&
                    linked.st_ino == old.st_ino && linked.st_dev == old.st_dev) {
                    // Adding a link changes the file's link count and change time, so the caller
                    // receives the values as they are now and can tell the link's effect from
                    // another program's change.
                    if (linkedNow)
                        *linkedNow = linked;
                    return std::make_pair(store.path + '/' + number, false);
                }
                ::unlinkat(store.dir.get(), number.c_str(), 0);  // not the file read
                return std::nullopt;
            }
        }
        const UniqueFd from(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (from.get() < 0 || ::fstat(from.get(), &opened) != 0 || opened.st_ino != old.st_ino ||
            !CopyInto(from.get(), stores[0].dir.get(), number))
            return std::nullopt;
        return std::make_pair(stores[0].path + '/' + number, true);
    }
};

UndoRecord::UndoRecord(UndoPolicy policy, std::string tool) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.policy = std::move(policy);
    s.tool = std::move(tool);
    // Old runs are forgotten now, before the run reads a file: forgetting a run unlinks what
    // it kept, and a run killed before its renames kept files that are still in use, whose
    // change time that unlink changes; done later, it would make this run's files look
    // changed by another program.
    if (DIR* dir = ::opendir(s.policy.root.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::filesystem::path folder = s.policy.root / entry->d_name;
            if (!ValidRunName(entry->d_name) || InUse(folder / kJournal))
                continue;
            // A run killed before it recorded a change keeps nothing.
            const std::optional<Journal> journal = ReadJournal(folder / kJournal);
            if (journal && Changes(*journal) == 0)
                RemoveTree(folder);
        }
        ::closedir(dir);
    }
    // One place fewer than the policy allows, left for the run now beginning.
    s.Trim(s.policy.keepRuns - 1);
}

UndoRecord::~UndoRecord() {
    // For a caller that leaves without calling End, say by an exception: the queued lines are
    // still written.
    if (state_->started)
        End();
}

UndoRecord::Entry UndoRecord::Replacing(const std::string& path, int folder,
                                        const std::string& leaf, const struct stat& old,
                                        const struct stat& made, struct stat* linked) {
    State& s = *state_;
    // The order matters: Room relies on othersBytes, which Start works out. A return of 0 means
    // that the change has no undo, not that it must not be made.
    if (s.noKeep.count(old.st_dev) != 0 || !s.Start() || !s.Room(SpaceOf(old)))
        return 0;
    const auto kept = s.Keep(path, folder, leaf, old, linked);
    if (!kept) {
        s.CannotKeep(path, errno);
        return 0;
    }
    std::string line = kept->second ? "copy\t" : "replace\t";
    // Both identities are needed later: that of the new file shows whether somebody changed it
    // since the run, that of the old one whether it has been brought back already.
    line += Escaped(s.Absolute(path)) + '\t' + Escaped(kept->first) + '\t' + IdText(made) + '\t' +
            IdText(old) + '\t' + std::to_string(SpaceOf(old));
    // The device is where the kept data really lies, which for a copy is the undo folder's,
    // because LetGo frees space by device.
    return s.Add(std::move(line), kept->first, SpaceOf(old),
                 kept->second ? s.stores[0].device : old.st_dev);
}

UndoRecord::Entry UndoRecord::Creating(const std::string& path, const struct stat& made) {
    State& s = *state_;
    if (!s.Start())
        return 0;
    return s.Add("new\t" + Escaped(s.Absolute(path)) + '\t' + IdText(made), {}, 0);
}

bool UndoRecord::Removing(const std::string& path, const struct stat& old, std::string* error) {
    State& s = *state_;
    const auto fail = [&] {
        if (error)
            *error = ErrorText(errno);
        return false;
    };
    // Without undo the removal still happens, as a plain unlink.
    if (s.noKeep.count(old.st_dev) != 0 || !s.Start() || !s.Room(SpaceOf(old))) {
        if (::unlink(path.c_str()) != 0)
            return fail();
        return true;
    }
    const std::string number = std::to_string(s.next);
    const std::size_t index = s.StoreNear(path, old.st_dev);
    std::string keptPath;
    if (index != std::string::npos) {
        State::Store& store = s.stores[index];
        // Moving the file into the store keeps it and removes it in one step, so there is no
        // moment at which neither name holds it.
        if (::renameat(AT_FDCWD, path.c_str(), store.dir.get(), number.c_str()) != 0)
            return fail();
        keptPath = store.path + '/' + number;
    } else {
        const auto kept = s.Keep(path, AT_FDCWD, path, old);
        if (kept)
            keptPath = kept->first;
        else
            s.CannotKeep(path, errno);
        if (::unlink(path.c_str()) != 0) {
            // Removing the useless copy may change errno, which has to hold the reason of the
            // failed unlink for the caller.
            const int e = errno;
            if (kept)
                ::unlink(kept->first.c_str());
            errno = e;
            return fail();
        }
        if (!kept)
            return true;
    }
    s.Add("gone\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(keptPath) + '\t' + IdText(old) +
              '\t' + std::to_string(SpaceOf(old)),
          keptPath, SpaceOf(old), index != std::string::npos ? old.st_dev : s.stores[0].device);
    return true;
}

UndoRecord::Entry UndoRecord::Patching(const std::string& path, int fd, const struct stat& old,
                                       const std::vector<PatchPiece>& pieces) {
    State& s = *state_;
    // The bytes the pieces cover, and what a cut takes away.
    std::string data;
    for (const PatchPiece& piece : pieces) {
        // A negative offset stands for a cut to the length -offset - 1: -101 cuts to 100, and -1
        // to 0, which plain 0 could not express. For a cut, the bytes from there to the old end
        // are saved. Other pieces are clipped to the old size: in a file of 50 bytes, a piece of
        // 10 at 45 saves the 5 old bytes from 45.
        const std::int64_t from = piece.offset >= 0 ? piece.offset : -piece.offset - 1;
        const std::int64_t to =
            piece.offset >= 0
                ? std::min<std::int64_t>(
                      old.st_size, piece.offset + static_cast<std::int64_t>(piece.bytes.size()))
                : old.st_size;
        // The piece lies wholly past the old end, so there are no old bytes; cutting back to the
        // old size undoes it.
        if (to <= from)
            continue;
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), from) != static_cast<ssize_t>(bytes.size())) {
            s.CannotKeep(path, errno ? errno : EIO);
            return 0;
        }
        // Each range is a header line with offset and length, then the raw bytes, as in "45", tab,
        // "5", line break and five bytes. Since the length says where they end, the bytes may hold
        // tabs and line breaks themselves.
        data += std::to_string(from) + '\t' + std::to_string(bytes.size()) + '\n' + bytes;
    }
    if (!s.Start() || !s.Room(data.size()))
        return 0;
    const std::string number = std::to_string(s.next);
    UniqueFd out(::openat(s.stores[0].dir.get(), number.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0 || !WriteAll(out.get(), data)) {
        s.CannotKeep(path, errno);
        ::unlinkat(s.stores[0].dir.get(), number.c_str(), 0);
        return 0;
    }
    const std::string keptPath = s.stores[0].path + '/' + number;
    return s.Add("patch\t" + Escaped(s.Absolute(path)) + '\t' + Escaped(keptPath) + '\t' +
                     IdText(old) + '\t' + std::to_string(old.st_atim.tv_sec) + ':' +
                     std::to_string(old.st_atim.tv_nsec) + '\t' + std::to_string(data.size()),
                 keptPath, data.size(), s.stores[0].device);
}

void UndoRecord::Done(Entry entry, const struct stat& after) {
    // For a patch this line tells the undo that the change was completed and what the file was
    // afterwards; without it a file that no longer has its old identity is left alone.
    if (entry != 0)
        state_->lines += std::to_string(entry) + "\tdone\t" + IdText(after) + '\n';
}

void UndoRecord::Dropped(Entry entry) {
    State& s = *state_;
    if (entry == 0)
        return;
    // The journal is only added to, so an entry is withdrawn by a further line. The count goes
    // down as well, and End removes a run whose changes were all dropped.
    s.lines += std::to_string(entry) + "\tdrop\n";
    if (const auto k = s.kept.find(entry); k != s.kept.end()) {
        ::unlink(k->second.path.c_str());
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
        // The unlink stands first on purpose: with freed first, the || would skip the remaining
        // files after one success and leave their space taken.
        freed = ::unlink(k->second.path.c_str()) == 0 || freed;
        k = s.kept.erase(k);
    }
    s.noKeep.insert(device);
    if (freed)
        s.notices.push_back(
            "A disk was full: what this run kept there for undo was let go to "
            "make room, so its changes there cannot be undone.");
    return freed;
}

void UndoRecord::Moved(const std::string& from, const std::string& to, const struct stat& st) {
    State& s = *state_;
    if (!s.Start())
        return;
    s.Add("move\t" + Escaped(s.Absolute(from)) + '\t' + Escaped(s.Absolute(to)) + '\t' + IdText(st),
          {}, 0);
    // Written at once but not flushed, so the move is in the journal even if the program is
    // killed, though perhaps not after a power failure.
    Write(false);
}

void UndoRecord::Write(bool durable, const std::vector<dev_t>& synced) {
    State& s = *state_;
    // A durable call goes on without new lines, because earlier calls may have written lines they
    // did not flush.
    if (!s.started || (s.lines.empty() && !durable))
        return;
    if (!s.lines.empty()) {
        if (!WriteAll(s.journal.get(), s.lines))
            s.notices.push_back("The undo journal could not be written: " + ErrorText(errno) + ".");
        s.lines.clear();
    }
    // synced names the devices the caller has already flushed; when the journal's is among them, a
    // flush of its own would be repeated work.
    if (durable && std::find(synced.begin(), synced.end(), s.journalDevice) == synced.end())
        ::fdatasync(s.journal.get());
}

dev_t UndoRecord::JournalDevice() const {
    return state_->journalDevice;
}

std::string UndoRecord::End() {
    State& s = *state_;
    if (!s.started)
        return {};
    Write(true);
    // With started off and unusable on, Start answers false from here on, so a late change is not
    // recorded and no second folder is made.
    s.started = false;
    s.unusable = true;
    if (s.changes == 0) {
        // Nothing to bring back: the run keeps nothing.
        for (std::size_t i = 1; i < s.stores.size(); ++i) {
            // The folder above is shared with other runs of the user; rmdir removes it only when
            // it is empty, so their stores stay.
            RemoveTree(s.stores[i].path);
            ::rmdir(std::filesystem::path(s.stores[i].path).parent_path().c_str());
        }
        RemoveTree(s.policy.root / s.name);
        s.journal.reset();
        return {};
    }
    for (std::size_t i = 0; i < s.stores.size(); ++i) {
        const State::Store& store = s.stores[i];
        // A folder on another file system that keeps nothing (let go, say) is not left
        // behind at its top.
        if (i > 0 && ::rmdir(store.path.c_str()) == 0) {
            ::rmdir(std::filesystem::path(store.path).parent_path().c_str());
            continue;
        }
        ::fsync(store.dir.get());
    }
    // Closing the journal gives up its lock, so it comes last: from here on another process may
    // trim this run.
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
    DIR* dir = ::opendir(policy.root.c_str());
    if (!dir)
        return runs;
    while (const dirent* entry = ::readdir(dir)) {
        if (!ValidRunName(entry->d_name))
            continue;
        const std::optional<Journal> journal = ReadJournal(policy.root / entry->d_name / kJournal);
        if (!journal)
            continue;
        const std::size_t changes = Changes(*journal);
        if (changes == 0)
            continue;  // in progress, or killed before its first change: nothing to undo
        runs.push_back({entry->d_name, journal->time, journal->tool, changes, journal->bytes,
                        journal->undoneBy});
    }
    ::closedir(dir);
    // Names sort by time, so this puts the newest first; Trim depends on that order to forget the
    // oldest.
    std::sort(runs.begin(), runs.end(),
              [](const KeptRun& a, const KeptRun& b) { return a.name > b.name; });
    return runs;
}

bool ForgetRun(const UndoPolicy& policy, const std::string& name) {
    if (!ValidRunName(name))
        return false;
    const std::filesystem::path folder = policy.root / name;
    // The folders on other file systems go first, because the journal that names them is in the
    // folder removed last.
    if (const std::optional<Journal> journal = ReadJournal(folder / kJournal)) {
        // Only a run's own folders on other file systems, never anything a line could name.
        const std::string own = "/.quorvane-undo-" + std::to_string(::getuid()) + "/" + name;
        for (const std::string& store : journal->stores) {
            // The path has to end in this user's folder and this run's name, with something in
            // front, as in "/mnt/disk" before "/.quorvane-undo-1000/" and the name. A store line
            // with another ending is passed over.
            if (store.size() > own.size() &&
                store.compare(store.size() - own.size(), own.size(), own) == 0)
                RemoveTree(store);
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    RemoveTree(folder);
    return true;
}

UndoResult UndoKeptRun(const UndoPolicy& policy, const std::string& name) {
    UndoResult result;
    if (!ValidRunName(name))
        return result;
    const std::filesystem::path journalPath = policy.root / name / kJournal;
    // Held while the run is undone, so no other run forgets it meanwhile.
    const UniqueFd hold(::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (hold.get() < 0)
        return result;
    ::flock(hold.get(), LOCK_SH);
    // Read after the lock is granted: the shared lock waits for a run still being made, whose
    // journal would otherwise be read half written.
    const std::optional<Journal> journal = ReadJournal(journalPath);
    if (!journal)
        return result;
    result.found = true;

    // The undo is recorded as a run of its own and so can itself be undone. record is declared
    // before writes, which holds a pointer to it, so that it is destroyed after writes.
    std::optional<UndoRecord> record;
    record.emplace(policy, "undo " + name);
    RunWrites writes;
    writes.KeepFor(&*record);
    const auto leaveAlone = [&](const std::string& path, std::string reason) {
        result.leftAlone.emplace_back(path, std::move(reason));
    };
    std::size_t n = 0;
    // Last change first. If a run replaced A by B and then B by C, the path holds C: the later
    // entry matches and puts B back, and only then does the earlier entry find the B it recorded.
    // In forward order it would meet C and leave the file alone.
    for (auto e = journal->entries.rbegin(); e != journal->entries.rend(); ++e) {
        if (e->dropped)
            continue;
        writes.StartFile(n++);
        const std::vector<std::string>& f = e->fields;
        const std::string& path = f.empty() ? std::string() : f[0];
        struct stat now {};
        // lstat looks at the name itself, so a symbolic link put there since is not mistaken for
        // the file it points to.
        const bool there = !path.empty() && ::lstat(path.c_str(), &now) == 0;
        const auto leftAsRun = [&](const std::optional<struct stat>& id) {
            return there && id && LeftAsIs(*id, now);
        };
        RunWrites::Status status = RunWrites::Status::Failed;
        if ((e->kind == "replace" || e->kind == "copy") && f.size() == 5) {
            const std::string& kept = f[1];
            struct stat keptSt {};
            const std::optional<struct stat> old = ParseId(f[3]);
            if (there && ::stat(kept.c_str(), &keptSt) == 0 && keptSt.st_ino == now.st_ino &&
                keptSt.st_dev == now.st_dev)
                continue;  // the run never got to replace it
            // This works for a linked original, which returns with its own inode; a restored copy
            // is a new file and can never match the old identity.
            if (e->kind == "replace" && leftAsRun(old))
                continue;  // brought back already, by an undo that was ended early
            if (!leftAsRun(ParseId(f[2]))) {
                leaveAlone(path, there ? kChangedSince : kGoneSince);
                continue;
            }
            if (e->kind == "replace") {
                status = writes.PutBack(kept, path, &now);
            } else if (old) {
                const UniqueFd from(::open(kept.c_str(), O_RDONLY | O_CLOEXEC));
                if (from.get() < 0) {
                    leaveAlone(path, "its kept copy is gone: " + ErrorText(errno));
                    continue;
                }
                // The data goes into the file that Replace hands to the function; returning false
                // reports that writing it failed.
                status = writes.Replace(path, FileIdentity::Of(now), [&](int fd) {
                    if (!CopyAll(from.get(), fd))
                        return false;
                    // The copy comes back with the time it had.
                    const struct timespec times[2] = {{0, UTIME_OMIT}, old->st_mtim};
                    return ::futimens(fd, times) == 0;
                });
            }
        } else if (e->kind == "gone" && f.size() == 4) {
            if (leftAsRun(ParseId(f[2])))
                continue;  // brought back already
            status = writes.PutBack(f[1], path, nullptr);
        } else if (e->kind == "new" && f.size() == 2) {
            if (!there)
                continue;  // taken away already
            if (!leftAsRun(ParseId(f[1]))) {
                leaveAlone(path, there ? kChangedSince : kGoneSince);
                continue;
            }
            status = writes.Remove(path, now);
        } else if (e->kind == "move" && f.size() == 3) {
            const std::string& to = f[1];
            struct stat moved {};
            const std::optional<struct stat> id = ParseId(f[2]);
            if (!there && ::lstat(to.c_str(), &moved) != 0)
                continue;  // neither name holds it: nothing to move
            // A rename keeps inode, size and modification time, so a file moved back fits the
            // identity recorded for the move.
            if (leftAsRun(id))
                continue;  // moved back already
            if (::lstat(to.c_str(), &moved) != 0 || !id || !LeftAsIs(*id, moved)) {
                leaveAlone(to, kChangedSince);
                continue;
            }
            status = writes.MoveBack(to, path, moved);
        } else if (e->kind == "patch" && f.size() == 5) {
            const std::optional<struct stat> old = ParseId(f[2]);
            if (!e->after || !old) {
                // No completed change is on record. A file that still has its old identity was
                // never touched and needs no word; otherwise how far the patch got is unknown, so
                // the user is told.
                if (!leftAsRun(old))
                    leaveAlone(path, "its change was not recorded whole; left as it is");
                continue;
            }
            if (leftAsRun(old))
                continue;  // brought back already
            if (!leftAsRun(e->after)) {
                leaveAlone(path, there ? kChangedSince : kGoneSince);
                continue;
            }
            const std::optional<std::string> kept = ReadFileBytes(f[1]);
            if (!kept) {
                leaveAlone(path, "its kept bytes are gone: " + ErrorText(errno));
                continue;
            }
            const std::string& bytes = *kept;
            std::vector<RunWrites::Piece> pieces;
            std::string_view rest(bytes);
            // Takes the ranges apart as Patching wrote them: after the header "45", tab, "5", the
            // next five bytes become a piece for offset 45. A header without two fields, or a
            // length beyond what is left, ends the reading.
            while (!rest.empty()) {
                const std::size_t eol = rest.find('\n');
                const std::vector<std::string_view> head = Fields(rest.substr(0, eol));
                if (eol == std::string_view::npos || head.size() != 2)
                    break;
                const auto offset = std::strtoll(std::string(head[0]).c_str(), nullptr, 10);
                const auto length = std::strtoull(std::string(head[1]).c_str(), nullptr, 10);
                rest.remove_prefix(eol + 1);
                if (length > rest.size())
                    break;
                pieces.push_back({offset, std::string(rest.substr(0, length))});
                rest.remove_prefix(length);
            }
            // Comes after the saved bytes: a file the patch made longer is cut back to its old
            // size, and one it made shorter has already had its lost end written again. The old
            // modification time goes along, as LeftAsIs compares it when the undo is run once
            // more.
            pieces.push_back(RunWrites::Piece::CutTo(old->st_size));
            status = writes.Patch(path, FileIdentity::Of(now), pieces, &old->st_mtim);
        } else {
            continue;  // an entry this program does not know
        }
        if (status == RunWrites::Status::Ok)
            ++result.restored;
    }
    // Ended before the failures are collected, so that those found at the end are among them, and
    // before record->End(), so that what writes still records gets into the undo's own journal.
    writes.End();
    for (WriteFailure& f : writes.TakeFailures())
        result.leftAlone.emplace_back(std::move(f.path), std::move(f.reason));
    result.notices = writes.TakeNotices();
    for (std::string& notice : record->TakeNotices())
        result.notices.push_back(std::move(notice));
    result.undoRun = record->End();
    if (result.undoRun.empty() && result.leftAlone.empty()) {
        // Every file is as it was before the run (a run ended before its changes): there is
        // nothing left to bring back.
        ForgetRun(policy, name);
    } else if (!result.undoRun.empty()) {
        // An added line names the run that holds the undo; KeptRuns passes it on as undoneBy, and
        // after several undos the last line counts. When files were left alone and nothing was
        // changed, no mark is made and the run stays as it was.
        const UniqueFd mark(::open(journalPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (mark.get() >= 0 && WriteAll(mark.get(), "undone\t" + result.undoRun + '\n'))
            ::fdatasync(mark.get());
    }
    return result;
}

}  // namespace qv
