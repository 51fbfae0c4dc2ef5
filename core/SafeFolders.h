// Folders another local user cannot steer. The program keeps its settings and its undo store
// only in folders that nobody but the user (and root) may change, and an undo walks to the
// folders of the files it brings back without following symbolic links, so nobody can swap a
// folder on the way for a link to somewhere else between a check and the change it guards.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/AtomicFile.h"

namespace qv {

// Whether the folder at the absolute path is the user's own and every folder on its way is
// out of other users' reach: owned by root or the user, and writable by nobody else (a
// root-owned sticky folder such as /tmp may be on the way, as nobody can take another's
// entry from it). A symbolic link on the way is followed only when root or the user made it.
// With create, missing folders are made (mode 0700) and the folder is returned open;
// without, a missing tail is allowed (it would be made the same way) and nothing is opened.
// why tells what is wrong when it is not.
struct OwnFolder {
    bool ok = false;
    UniqueFd fd;
    std::string why;
};
OwnFolder OpenOwnFolder(const std::filesystem::path& path, bool create);

// The first of base folders (an environment variable's value, the HOME variable's folder,
// the home folder of the user's passwd entry) whose sub folder is out of other users' reach;
// empty when none is. sub is appended to the base: ".local/share" under a home, nothing
// under an XDG folder.
std::filesystem::path OwnBase(const char* xdgVariable, const std::filesystem::path& homeSub);

// The folder at the absolute path, open (for reading where it may be, else as a path only),
// reached without following any symbolic link; -1 with errno (ELOOP for a link on the way).
UniqueFd OpenFolderNoLinks(const std::string& path);

// The path of what the descriptor is open on, as the kernel names it (no link in it).
std::string PathOfFd(int fd);

// Whether a sync of the whole file system (syncfs) makes what was written to it durable.
// FUSE file systems (sshfs, ntfs-3g, bindfs, ...) are not asked by the kernel: there each
// file is flushed on its own.
bool HonoursSyncfs(int fd);

}  // namespace qv
