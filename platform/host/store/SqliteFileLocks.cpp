#include "platform/host/store/SqliteFileLocks.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

using TFcntl = int (*)(int, int, ...);
using TClose = int (*)(int);
using TInode = std::pair<dev_t, ino_t>;

TFcntl RealFcntl = nullptr;
TClose RealClose = nullptr;

// The descriptor the locks of one file go through, and SQLite's descriptors of the file that locked.
struct THolder {
  int Fd = -1;      // -1: the kernel has no open-file-description locks; SQLite's own calls are made
  std::set<int> Users;
};

std::mutex Lock;
std::map<TInode, THolder> Holders;
std::unordered_map<int, TInode> UserInodes;

// A descriptor of its own open file description for the file of aFd: read-write when the file allows it,
// so that write locks can go through it whichever connection locked first.
int OpenHolder(int aFd) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", aFd);
  for (const int access : {O_RDWR, O_RDONLY}) {
    const int fd = ::open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) return fd;
  }
  // Without /proc: a duplicate shares the open file description of SQLite's descriptor, which then
  // stays open as long as the locks are needed.
  return RealFcntl(aFd, F_DUPFD_CLOEXEC, 0);
}

bool HasOfdLocks(int aFd) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  return RealFcntl(aFd, F_OFD_GETLK, &probe) == 0 || errno != EINVAL;
}

// The holder of the file of aFd, made on the first lock call; aFd is counted among its users. -1 when
// SQLite's own call is to be made.
int HolderFor(int aFd) {
  struct stat info;
  if (::fstat(aFd, &info) != 0) return -1;
  const TInode inode{info.st_dev, info.st_ino};
  std::lock_guard<std::mutex> guard(Lock);
  auto known = UserInodes.find(aFd);
  if (known != UserInodes.end() && known->second != inode) {
    // A number SQLite closed behind another call and reused: the old file keeps no user under it.
    auto old = Holders.find(known->second);
    if (old != Holders.end() && old->second.Users.erase(aFd) && old->second.Users.empty()) {
      if (old->second.Fd >= 0) RealClose(old->second.Fd);
      Holders.erase(old);
    }
  }
  auto it = Holders.find(inode);
  if (it == Holders.end()) {
    THolder holder;
    const int fd = OpenHolder(aFd);
    if (fd >= 0 && HasOfdLocks(fd)) holder.Fd = fd;
    else if (fd >= 0) RealClose(fd);
    it = Holders.emplace(inode, std::move(holder)).first;
  }
  it->second.Users.insert(aFd);
  UserInodes[aFd] = inode;
  return it->second.Fd;
}

int LockingFcntl(int aFd, int aCommand, ...) {
  va_list args;
  va_start(args, aCommand);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (aCommand != F_GETLK && aCommand != F_SETLK && aCommand != F_SETLKW) return RealFcntl(aFd, aCommand, argument);
  const int holder = HolderFor(aFd);
  if (holder < 0) return RealFcntl(aFd, aCommand, argument);
  auto* lock = static_cast<struct flock*>(argument);
  struct flock request = *lock;
  request.l_pid = 0; // the kernel asks for 0 with these commands
  const int command = aCommand == F_GETLK ? F_OFD_GETLK : aCommand == F_SETLK ? F_OFD_SETLK : F_OFD_SETLKW;
  const int result = RealFcntl(holder, command, &request);
  if (result == 0 && aCommand == F_GETLK) *lock = request;
  return result;
}

int LockingClose(int aFd) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    auto user = UserInodes.find(aFd);
    if (user != UserInodes.end()) {
      auto it = Holders.find(user->second);
      // SQLite keeps a descriptor open while the process holds locks on its file (closing it would have
      // dropped them); when its last one goes, so do the holder and whatever lock it still carries, as
      // the close would have done.
      if (it != Holders.end() && it->second.Users.erase(aFd) && it->second.Users.empty()) {
        if (it->second.Fd >= 0) RealClose(it->second.Fd);
        Holders.erase(it);
      }
      UserInodes.erase(user);
    }
  }
  return RealClose(aFd);
}

// A child made by fork() shares the parent's open file descriptions: its locks must be its own.
void ForkPrepare() { Lock.lock(); }
void ForkParent() { Lock.unlock(); }
void ForkChild() {
  for (auto& entry : Holders)
    if (entry.second.Fd >= 0) RealClose(entry.second.Fd);
  Holders.clear();
  UserInodes.clear();
  Lock.unlock();
}

} // namespace

void InstallSqliteFileLocks() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return;
    RealFcntl = reinterpret_cast<TFcntl>(vfs->xGetSystemCall(vfs, "fcntl"));
    RealClose = reinterpret_cast<TClose>(vfs->xGetSystemCall(vfs, "close"));
    if (!RealFcntl || !RealClose) return;
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&LockingClose));
    vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&LockingFcntl));
  });
}

bool SqliteLocksFile(const std::string& aFileName) {
  struct stat info;
  if (::stat(aFileName.c_str(), &info) != 0) return false;
  std::lock_guard<std::mutex> guard(Lock);
  return Holders.count({info.st_dev, info.st_ino}) != 0;
}
