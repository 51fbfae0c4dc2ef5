/*
 * Opens folders one path component at a time, holding a descriptor on the folder reached so far,
 * so a check and the next step concern the same folder even if a name on the way is swapped.
 * OpenOwnFolder judges owner and mode at each step and follows accepted links itself; OwnBase
 * tries candidate folders through it without making anything. OpenFolderNoLinks refuses links
 * altogether, through openat2 or, where the kernel lacks that call, by its own walk. The
 * descriptors are close-on-exec, and failures come back as a reason text or as errno.
 */
#include "core/SafeFolders.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef FUSE_SUPER_MAGIC
// Defined here only for system headers that lack the constant.
#define FUSE_SUPER_MAGIC 0x65735546
#endif

namespace qv {
namespace {

// Splits a path into names, dropping "." and the empty part a final slash leaves: "/a/./b/" gives
// a, b. ".." is kept, as each caller treats it differently.
std::vector<std::string> Parts(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path.relative_path()) {
        const std::string text = part.string();
        if (!text.empty() && text != ".")
            parts.push_back(text);
    }
    return parts;
}

// Whether a folder on the way (not the last) keeps other users out: owned by root or the
// user, writable by nobody else unless root owns it and its sticky bit is set.
bool SafeOnTheWay(const struct stat& st, uid_t me) {
    if (st.st_uid != 0 && st.st_uid != me)
        return false;
    // 022 masks the write bits of group and others: 0755 passes, 0775 leaves 020 and fails, and
    // 01777 passes only under root's ownership.
    return (st.st_mode & 022) == 0 || ((st.st_mode & S_ISVTX) && st.st_uid == 0);
}

// The owner is tested first, so a folder of another user that is also open to everyone is reported
// by its owner.
std::string Describe(const std::string& folder, const struct stat& st, uid_t me) {
    if (st.st_uid != 0 && st.st_uid != me)
        return folder + " belongs to another user";
    return folder + " may be changed by other users";
}

}  // namespace

OwnFolder OpenOwnFolder(const std::filesystem::path& start, bool create) {
    OwnFolder result;
    if (!start.is_absolute()) {
        result.why = start.string() + " is not an absolute path";
        return result;
    }
    const uid_t me = ::geteuid();
    std::vector<std::string> todo = Parts(start);
    std::filesystem::path at = "/";
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t i = 0;
    // The bound is <= because the folder reached after the last name needs its check too: /home/u
    // takes three passes, for "/", "/home" and "/home/u".
    for (int hops = 0; i <= todo.size();) {
        struct stat st {};
        if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) {
            result.why = at.string() + ": " + std::strerror(errno);
            return result;
        }
        const bool last = i == todo.size();
        // The last folder is held to a stricter rule than those before it: root's ownership or a
        // sticky bit does not excuse it.
        if (last ? (st.st_uid != me || (st.st_mode & 022) != 0) : !SafeOnTheWay(st, me)) {
            result.why = last && st.st_uid == me ? at.string() + " may be changed by other users"
                                                 : Describe(at.string(), st, me);
            return result;
        }
        if (last)
            break;
        const std::string& name = todo[i];
        if (name == "..") {
            result.why = start.string() + " has \"..\" in it";
            return result;
        }
        // O_PATH needs no read permission on the folder, so one that may only be passed through
        // still works. O_NOFOLLOW makes a link fail here, to be judged below.
        UniqueFd next(
            ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0 && errno == ENOENT) {
            if (!create) {
                result.ok = true;  // the rest would be made here, the user's own
                return result;
            }
            // EEXIST is no failure: another process may have made the folder just now. Whoever
            // made it, it is opened again and checked on the next pass.
            if (::mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                result.why = (at / name).string() + ": " + std::strerror(errno);
                return result;
            }
            next.reset(
                ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (next.get() < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            // A symbolic link made by root or the user, in a folder nobody else may change,
            // leads where they chose: it is followed (~/.local may lead to another disk).
            struct stat link {};
            char target[4096];
            const ssize_t n = ::readlinkat(dir.get(), name.c_str(), target, sizeof target - 1);
            // ENOTDIR also comes from plain files, which S_ISLNK sorts out. Only real links count
            // as hops: 40 are followed and the next is refused, which ends links that lead in a
            // circle.
            if (::fstatat(dir.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(link.st_mode) || n <= 0 || ++hops > 40) {
                result.why = (at / name).string() + " is not a folder";
                return result;
            }
            // The folder's own check does not cover this: in a sticky folder such as /tmp anyone
            // may make a link, so the link's owner counts as well.
            if (link.st_uid != 0 && link.st_uid != me) {
                result.why = (at / name).string() + " is a link made by another user";
                return result;
            }
            const std::filesystem::path to(std::string(target, static_cast<std::size_t>(n)));
            std::vector<std::string> rest = Parts(to);
            // The names after the link still have to be walked, behind its target; + 1 leaves out
            // the link's own name.
            rest.insert(rest.end(), todo.begin() + static_cast<std::ptrdiff_t>(i) + 1, todo.end());
            // Starting again from "/" puts every folder on the target's way through the same
            // checks.
            if (to.is_absolute()) {
                todo = std::move(rest);
                i = 0;
                at = "/";
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            } else {
                todo.erase(todo.begin() + static_cast<std::ptrdiff_t>(i), todo.end());
                todo.insert(todo.end(), rest.begin(), rest.end());
                // ".." in a relative link: back to the folder above, walked again from the top.
                std::vector<std::string> flat;
                for (const std::string& part : todo) {
                    if (part == "..") {
                        if (!flat.empty())
                            flat.pop_back();
                    } else {
                        flat.push_back(part);
                    }
                }
                todo = std::move(flat);
                i = 0;
                at = "/";
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            continue;
        }
        if (next.get() < 0) {
            result.why = (at / name).string() + ": " + std::strerror(errno);
            return result;
        }
        dir = std::move(next);
        at /= name;
        ++i;
    }
    // The folder itself open for reading, to list it and make its entries durable.
    UniqueFd readable(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may not be read is still returned, as an O_PATH descriptor, which serves as a
    // base for openat but cannot be listed.
    result.fd = readable.get() >= 0 ? std::move(readable) : std::move(dir);
    result.ok = true;
    return result;
}

std::filesystem::path OwnBase(const char* xdgVariable, const std::filesystem::path& homeSub) {
    std::vector<std::filesystem::path> candidates;
    if (const char* xdg = std::getenv(xdgVariable); xdg && xdg[0] == '/')
        candidates.emplace_back(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        candidates.push_back(std::filesystem::path(home) / homeSub);
    // Services and env -i run without HOME: the home of the passwd entry, never a folder
    // anyone may make first.
    std::vector<char> buffer(16384);
    // The entry's strings lie in buffer, so pw_dir must be copied into candidates while buffer
    // lives.
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        candidates.push_back(std::filesystem::path(found->pw_dir) / homeSub);
    // An unsuitable candidate is passed over for the next one. One that does not exist yet can be
    // chosen, as long as the existing folders on its way pass.
    for (const std::filesystem::path& candidate : candidates) {
        if (OpenOwnFolder(candidate, false).ok)
            return candidate;
    }
    return {};
}

UniqueFd OpenFolderNoLinks(const std::string& path) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    // EACCES may mean only that the folder cannot be read; a second try with O_PATH still opens it
    // if the way there can be passed.
    if (fd < 0 && errno == EACCES) {
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    }
    // Errors other than ENOSYS are final and go to the caller as -1 with errno as the kernel set
    // it.
    if (fd >= 0 || errno != ENOSYS)
        return UniqueFd(static_cast<int>(fd));
    // A kernel without openat2: the same, one folder at a time.
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return UniqueFd();
    }
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : Parts(path)) {
        if (dir.get() < 0)
            break;
        if (name == "..") {
            errno = EXDEV;
            return UniqueFd();
        }
        // openat runs before reset closes the old descriptor, so the parent is still open when the
        // child is looked up.
        dir.reset(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (dir.get() < 0)
        return dir;
    UniqueFd readable(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return readable.get() >= 0 ? std::move(readable) : std::move(dir);
}

std::string PathOfFd(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
    // readlink cuts a long target silently and adds no terminator. A full buffer may therefore
    // hold a cut path, and an empty string is returned instead.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target))
        return {};
    return std::string(target, static_cast<std::size_t>(n));
}

bool HonoursSyncfs(int fd) {
    struct statfs fs {};
    // When the file system cannot be determined, it is taken as one that honours syncfs.
    if (::fstatfs(fd, &fs) != 0)
        return true;
    return static_cast<unsigned long>(fs.f_type) != FUSE_SUPER_MAGIC;
}

}  // namespace qv
