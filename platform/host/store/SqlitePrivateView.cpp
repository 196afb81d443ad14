#include "platform/host/store/SqlitePrivateView.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/host/store/SqliteFileLocks.h"
#include "platform/korvan/Korvan_TLB.h"

struct TSqlitePrivateView::TState {
  sqlite3_vfs Vfs = {};
  sqlite3_vfs* Real = nullptr;
  std::string Name;
  // Kept by every file the view opened, so that a file outlives neither its view nor the reverse.
  std::weak_ptr<TState> Self;
  std::mutex Lock;
  std::set<std::string> Removed; // removed through the view: absent from now on
  std::set<std::string> Made;    // made through the view: present, in memory only
  // The log index file of the main database, and whether the connection now reads under a lock of the
  // log that nobody else can see, since no index file existed to take it on.
  std::string ShmName;
  std::atomic<bool> Unguarded{false};
};

namespace {

using TViewState = TSqlitePrivateView::TState;

constexpr int64_t kBlock = 4096;
// Blocks a file keeps in memory; those written beyond go to a temporary file.
constexpr size_t kMemoryBlocks = TSqlitePrivateView::kMemoryLimit / kBlock;
// Where SQLite's own file object lies in a file of the view.
constexpr int kRealOffset = 64;
// SQLite's lock bytes in a log index file, and the one every user of the log keeps a shared lock on.
constexpr off_t kShmLocks = 120, kShmInUse = kShmLocks + 8;

// What identifies a file's content as it lies: absent, or its inode, size and time of change.
struct TFileMark {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t ChangedNs = 0;
  bool operator==(const TFileMark&) const = default;
};

TFileMark MarkOf(const std::string& aFileName) {
  struct stat info;
  if (::stat(aFileName.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size,
          int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The main database's view of its log index file: read-only, never made, locked through a descriptor of
// its own, so that every other connection, in this process or another, sees the locks.
struct TShm {
  int Fd = -1;
  bool InUse = false; // the file is another connection's live index: mapped, and its in-use byte locked
  size_t RegionSize = 0;
  std::vector<void*> Regions;
};

struct TFileState {
  std::shared_ptr<TViewState> View;
  std::string Name;
  const char* SqliteName = nullptr; // as SQLite passed it, valid while the file is open
  int Flags = 0;
  sqlite3_file* Real = nullptr; // nil: the file lies in memory only, or is a log not made yet
  sqlite3_file* RealSlot = nullptr;
  bool Lazy = false;            // a log that did not exist: the real one is opened once it does
  bool Changed = false;         // written or truncated: reads go through the blocks
  int64_t Size = 0;             // the size, once changed
  int64_t RealLimit = 0;        // bytes from here on never come from the real file
  std::map<int64_t, std::vector<char>> Blocks;
  int SpillFd = -1;             // the blocks beyond kMemoryBlocks, at their offsets in Spilled
  int64_t SpillEnd = 0;
  std::unordered_map<int64_t, int64_t> Spilled;
  bool RealShared = false;
  TFileMark Journal;            // main database: its journal when the view first changed the file
  TShm Shm;
};

struct TViewFile {
  sqlite3_file Base;
  TFileState* State;
};
static_assert(sizeof(TViewFile) <= kRealOffset);

TFileState& StateOf(sqlite3_file* aFile) { return *reinterpret_cast<TViewFile*>(aFile)->State; }

bool ReadAll(int aFd, char* anOut, int64_t aCount, int64_t anOffset) {
  while (aCount > 0) {
    const ssize_t got = ::pread(aFd, anOut, static_cast<size_t>(aCount), anOffset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    anOut += got, aCount -= got, anOffset += got;
  }
  return true;
}

bool WriteAll(int aFd, const char* aData, int64_t aCount, int64_t anOffset) {
  while (aCount > 0) {
    const ssize_t put = ::pwrite(aFd, aData, static_cast<size_t>(aCount), anOffset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    aData += put, aCount -= put, anOffset += put;
  }
  return true;
}

// An unnamed file in the system's temporary folder, gone with its descriptor; -1 when none can be made.
int MakeSpillFile() {
  std::error_code error;
  const std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error) return -1;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/korvan-view-XXXXXX";
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  if (made >= 0) ::unlink(name.c_str());
  return made;
}

// A log that did not exist when SQLite opened it is opened, read-only, once another connection made it.
int OpenLazily(TFileState& aFile) {
  if (!aFile.Lazy || aFile.Real || aFile.Changed) return SQLITE_OK;
  sqlite3_vfs* real = aFile.View->Real;
  int exists = 0;
  int rc = real->xAccess(real, aFile.Name.c_str(), SQLITE_ACCESS_EXISTS, &exists);
  if (rc != SQLITE_OK || !exists) return rc;
  const int flags = (aFile.Flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE |
                                     SQLITE_OPEN_DELETEONCLOSE)) |
                    SQLITE_OPEN_READONLY;
  aFile.RealSlot->pMethods = nullptr;
  rc = real->xOpen(real, aFile.SqliteName, aFile.RealSlot, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (aFile.RealSlot->pMethods) aFile.RealSlot->pMethods->xClose(aFile.RealSlot);
    return rc;
  }
  aFile.Real = aFile.RealSlot;
  return SQLITE_OK;
}

// aCount bytes at anOffset: from the real file below RealLimit, zeros beyond.
int ReadReal(TFileState& aFile, char* anOut, int64_t anOffset, int64_t aCount) {
  const int64_t fromReal = aFile.Real ? std::clamp<int64_t>(aFile.RealLimit - anOffset, 0, aCount) : 0;
  if (fromReal > 0) {
    // A short read is filled with zeros by SQLite's own file.
    const int rc = aFile.Real->pMethods->xRead(aFile.Real, anOut, static_cast<int>(fromReal), anOffset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  }
  std::memset(anOut + fromReal, 0, static_cast<size_t>(aCount - fromReal));
  return SQLITE_OK;
}

// Copies aCount bytes at anOffset within aBlock out of the file's own blocks; *aKept is false when the
// file keeps no such block.
int ReadKept(TFileState& aFile, int64_t aBlock, int64_t anOffset, char* anOut, int64_t aCount, bool* aKept) {
  *aKept = true;
  if (auto it = aFile.Blocks.find(aBlock); it != aFile.Blocks.end()) {
    std::memcpy(anOut, it->second.data() + anOffset, static_cast<size_t>(aCount));
    return SQLITE_OK;
  }
  if (auto it = aFile.Spilled.find(aBlock); it != aFile.Spilled.end())
    return ReadAll(aFile.SpillFd, anOut, aCount, it->second + anOffset) ? SQLITE_OK : SQLITE_IOERR_READ;
  *aKept = false;
  return SQLITE_OK;
}

int WriteKept(TFileState& aFile, int64_t aBlock, int64_t anOffset, const char* aData, int64_t aCount) {
  if (auto it = aFile.Blocks.find(aBlock); it != aFile.Blocks.end()) {
    std::memcpy(it->second.data() + anOffset, aData, static_cast<size_t>(aCount));
    return SQLITE_OK;
  }
  if (auto it = aFile.Spilled.find(aBlock); it != aFile.Spilled.end())
    return WriteAll(aFile.SpillFd, aData, aCount, it->second + anOffset) ? SQLITE_OK : SQLITE_IOERR_WRITE;
  std::vector<char> bytes(kBlock);
  if (const int rc = ReadReal(aFile, bytes.data(), aBlock * kBlock, kBlock); rc != SQLITE_OK) return rc;
  std::memcpy(bytes.data() + anOffset, aData, static_cast<size_t>(aCount));
  if (aFile.Blocks.size() < kMemoryBlocks) {
    aFile.Blocks.emplace(aBlock, std::move(bytes));
    return SQLITE_OK;
  }
  if (aFile.SpillFd < 0 && (aFile.SpillFd = MakeSpillFile()) < 0) return SQLITE_IOERR_WRITE;
  if (!WriteAll(aFile.SpillFd, bytes.data(), kBlock, aFile.SpillEnd)) return SQLITE_FULL;
  aFile.Spilled.emplace(aBlock, aFile.SpillEnd);
  aFile.SpillEnd += kBlock;
  return SQLITE_OK;
}

// Drops what the view wrote: reads come from the real file again.
void ForgetChanges(TFileState& aFile) {
  aFile.Changed = false;
  aFile.Blocks.clear();
  aFile.Spilled.clear();
  if (aFile.SpillFd >= 0) ::close(aFile.SpillFd);
  aFile.SpillFd = -1;
  aFile.SpillEnd = aFile.Size = aFile.RealLimit = 0;
}

int StartChanging(TFileState& aFile) {
  if (aFile.Changed) return SQLITE_OK;
  sqlite3_int64 size = 0;
  if (aFile.Real) {
    const int rc = aFile.Real->pMethods->xFileSize(aFile.Real, &size);
    if (rc != SQLITE_OK) return rc;
  }
  aFile.Size = aFile.RealLimit = size;
  aFile.Changed = true;
  // The view changes the main database only to roll back its hot journal: as long as that journal lies
  // as it did, no other connection has touched the file, which it would have to roll back first.
  if (aFile.Flags & SQLITE_OPEN_MAIN_DB) aFile.Journal = MarkOf(aFile.Name + "-journal");
  return SQLITE_OK;
}

void UnmapShm(TFileState& aFile) {
  TShm& shm = aFile.Shm;
  for (void* region : shm.Regions)
    if (region) ::munmap(region, shm.RegionSize);
  shm.Regions.clear();
  if (shm.Fd >= 0) ::close(shm.Fd); // its locks go with it
  shm = TShm();
  aFile.View->Unguarded = false;
}

int Close(sqlite3_file* aFile) {
  TFileState* state = &StateOf(aFile);
  int rc = SQLITE_OK;
  if (state->Real) {
    if (state->RealShared) state->Real->pMethods->xUnlock(state->Real, SQLITE_LOCK_NONE);
    rc = state->Real->pMethods->xClose(state->Real);
  }
  UnmapShm(*state);
  ForgetChanges(*state);
  delete state;
  return rc;
}

// A read of the database or its log while no lock of the log protects it: another connection that
// made the log index meanwhile may have copied its log into the file under the read, which is then
// refused for this once (the next transaction reads under that connection's index).
int CheckGuarded(const TFileState& aFile, int aResult) {
  if (aResult != SQLITE_OK && aResult != SQLITE_IOERR_SHORT_READ) return aResult;
  const TViewState& view = *aFile.View;
  if (!view.Unguarded || !(aFile.Flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL))) return aResult;
  struct stat info;
  return ::stat(view.ShmName.c_str(), &info) == 0 ? SQLITE_BUSY : aResult;
}

int Read(sqlite3_file* aFile, void* aBuffer, int aCount, sqlite3_int64 anOffset) {
  TFileState& file = StateOf(aFile);
  auto* out = static_cast<char*>(aBuffer);
  if (const int rc = OpenLazily(file); rc != SQLITE_OK) return rc;
  if (!file.Changed) {
    if (file.Real) return CheckGuarded(file, file.Real->pMethods->xRead(file.Real, aBuffer, aCount, anOffset));
    std::memset(out, 0, static_cast<size_t>(aCount));
    return SQLITE_IOERR_SHORT_READ;
  }
  const int64_t end = anOffset + aCount;
  const int64_t stop = std::clamp<int64_t>(file.Size, anOffset, end);
  for (int64_t pos = anOffset; pos < stop;) {
    const int64_t block = pos / kBlock, inBlock = pos % kBlock;
    const int64_t length = std::min(kBlock - inBlock, stop - pos);
    bool kept = false;
    int rc = ReadKept(file, block, inBlock, out + (pos - anOffset), length, &kept);
    if (rc == SQLITE_OK && !kept) rc = ReadReal(file, out + (pos - anOffset), pos, length);
    if (rc != SQLITE_OK) return rc;
    pos += length;
  }
  if (stop == end) return SQLITE_OK;
  std::memset(out + (stop - anOffset), 0, static_cast<size_t>(end - stop));
  return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* aFile, const void* aData, int aCount, sqlite3_int64 anOffset) {
  TFileState& file = StateOf(aFile);
  if (const int rc = StartChanging(file); rc != SQLITE_OK) return rc;
  const auto* in = static_cast<const char*>(aData);
  const int64_t end = anOffset + aCount;
  for (int64_t pos = anOffset; pos < end;) {
    const int64_t block = pos / kBlock, inBlock = pos % kBlock;
    const int64_t length = std::min(kBlock - inBlock, end - pos);
    if (const int rc = WriteKept(file, block, inBlock, in + (pos - anOffset), length); rc != SQLITE_OK) return rc;
    pos += length;
  }
  file.Size = std::max(file.Size, end);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* aFile, sqlite3_int64 aSize) {
  TFileState& file = StateOf(aFile);
  if (const int rc = StartChanging(file); rc != SQLITE_OK) return rc;
  file.Size = aSize;
  file.RealLimit = std::min(file.RealLimit, static_cast<int64_t>(aSize));
  // What lies past the end reads as zeros if the file grows again.
  const int64_t first = (aSize + kBlock - 1) / kBlock;
  file.Blocks.erase(file.Blocks.lower_bound(first), file.Blocks.end());
  std::erase_if(file.Spilled, [first](const auto& anEntry) { return anEntry.first >= first; });
  if (aSize % kBlock == 0) return SQLITE_OK;
  const std::vector<char> zeros(static_cast<size_t>(kBlock - aSize % kBlock), 0);
  if (file.Blocks.count(aSize / kBlock) || file.Spilled.count(aSize / kBlock))
    return WriteKept(file, aSize / kBlock, aSize % kBlock, zeros.data(), static_cast<int64_t>(zeros.size()));
  return SQLITE_OK;
}

int Sync(sqlite3_file*, int) { return SQLITE_OK; }

// A log header as SQLite's recovery takes it: its magic number, a page size SQLite can have and its
// checksum over the first 24 bytes, whose words the magic number's low bit says the byte order of.
bool IsLogHeader(const unsigned char* aHeader) {
  const auto word = [aHeader](int anOffset, bool aBigEndian) {
    const unsigned char* p = aHeader + anOffset;
    return aBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  const uint32_t magic = word(0, true), pageSize = word(8, true);
  if ((magic & ~uint32_t{1}) != 0x377f0682 || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
    return false;
  uint32_t s1 = 0, s2 = 0;
  for (int i = 0; i < 24; i += 8) {
    s1 += word(i, magic & 1) + s2;
    s2 += word(i + 4, magic & 1) + s1;
  }
  return s1 == word(24, true) && s2 == word(28, true);
}

int FileSize(sqlite3_file* aFile, sqlite3_int64* aSize) {
  TFileState& file = StateOf(aFile);
  if (const int rc = OpenLazily(file); rc != SQLITE_OK) return rc;
  if (!file.Changed && file.Real) {
    int rc = file.Real->pMethods->xFileSize(file.Real, aSize);
    // A log whose header SQLite's recovery refuses holds nothing (a writer starts it afresh), and reads
    // as empty. As it lay, a header of another magic number never matched the index SQLite builds in
    // memory for the view, which retried for 10 s and failed with "locking protocol".
    if (rc == SQLITE_OK && (file.Flags & SQLITE_OPEN_WAL) && *aSize >= 32) {
      unsigned char header[32];
      rc = file.Real->pMethods->xRead(file.Real, header, sizeof header, 0);
      if (rc == SQLITE_OK && !IsLogHeader(header)) *aSize = 0;
    }
    return rc;
  }
  *aSize = file.Changed ? file.Size : 0;
  return SQLITE_OK;
}

// Only the shared lock is taken on the real file: it keeps writers of other processes out while the
// view reads. Higher levels, which SQLite takes to roll a journal back or to write, stay in the view.
int Lock(sqlite3_file* aFile, int aLevel) {
  TFileState& file = StateOf(aFile);
  if (aLevel >= SQLITE_LOCK_SHARED && file.Real && !file.RealShared) {
    const int rc = file.Real->pMethods->xLock(file.Real, SQLITE_LOCK_SHARED);
    if (rc != SQLITE_OK) return rc;
    file.RealShared = true;
    // Between two reads another connection may have rolled the journal back and written: what the view
    // rolled back itself is stale then, and SQLite, finding the file changed, reads it afresh.
    if (file.Changed && (file.Flags & SQLITE_OPEN_MAIN_DB) && MarkOf(file.Name + "-journal") != file.Journal) {
      ForgetChanges(file);
      std::lock_guard<std::mutex> guard(file.View->Lock);
      file.View->Removed.erase(file.Name + "-journal");
      file.View->Made.erase(file.Name + "-journal");
    }
  }
  return SQLITE_OK;
}

int Unlock(sqlite3_file* aFile, int aLevel) {
  TFileState& file = StateOf(aFile);
  if (aLevel == SQLITE_LOCK_NONE && file.RealShared) {
    file.RealShared = false;
    return file.Real->pMethods->xUnlock(file.Real, SQLITE_LOCK_NONE);
  }
  return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file* aFile, int* aResult) {
  TFileState& file = StateOf(aFile);
  if (file.Real) return file.Real->pMethods->xCheckReservedLock(file.Real, aResult);
  *aResult = 0;
  return SQLITE_OK;
}

int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return static_cast<int>(kBlock); }
int DeviceCharacteristics(sqlite3_file*) { return 0; }

// The log index is read as SQLite reads one it may not write. While no other connection uses the log,
// the view answers SQLITE_READONLY_CANTINIT: SQLite then builds the index in its own memory from the log
// and, at the start of each read, holds the log's first read lock (no other connection copies the log
// into the file meanwhile) and checks the index against the log. Once another connection uses the log,
// its index is mapped read-only (SQLITE_READONLY) and read under the locks SQLite takes in it.
// Opens the index file when there is one: ENOENT leaves the descriptor -1.
int OpenShm(TFileState& aFile) {
  if (aFile.Shm.Fd >= 0) return SQLITE_OK;
  const int fd = ::open(aFile.View->ShmName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? SQLITE_OK : SQLITE_CANTOPEN;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return SQLITE_CANTOPEN;
  }
  aFile.Shm.Fd = fd;
  return SQLITE_OK;
}

// An open-file-description lock: unlike a record lock it conflicts with this process's other
// descriptors of the file (SQLite's own, see SqliteFileLocks), and no close elsewhere drops it.
int ShmFileLock(int aFd, short aType, off_t aStart, off_t aLength, bool aProbe, short* aSeen = nullptr) {
  struct flock lock = {};
  lock.l_type = aType;
  lock.l_whence = SEEK_SET;
  lock.l_start = aStart;
  lock.l_len = aLength;
  if (::fcntl(aFd, aProbe ? F_OFD_GETLK : F_OFD_SETLK, &lock) == 0) {
    if (aSeen) *aSeen = lock.l_type;
    return SQLITE_OK;
  }
  return errno == EAGAIN || errno == EACCES ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
}

int ShmMap(sqlite3_file* aFile, int aRegion, int aRegionSize, int, void volatile** aPointer) {
  TFileState& file = StateOf(aFile);
  TShm& shm = file.Shm;
  *aPointer = nullptr;
  if (!shm.InUse) {
    if (const int rc = OpenShm(file); rc != SQLITE_OK) return rc;
    if (shm.Fd < 0) return SQLITE_READONLY_CANTINIT;
    short seen = F_UNLCK;
    if (const int rc = ShmFileLock(shm.Fd, F_WRLCK, kShmInUse, 1, true, &seen); rc != SQLITE_OK) return rc;
    if (seen == F_UNLCK) return SQLITE_READONLY_CANTINIT;
    // A connection that holds the byte alone is making the index afresh.
    if (seen == F_WRLCK) return SQLITE_BUSY;
    if (const int rc = ShmFileLock(shm.Fd, F_RDLCK, kShmInUse, 1, false); rc != SQLITE_OK) return rc;
    shm.InUse = true;
    shm.RegionSize = static_cast<size_t>(aRegionSize);
  }
  if (static_cast<size_t>(aRegionSize) != shm.RegionSize) return SQLITE_IOERR_SHMMAP;
  const auto region = static_cast<size_t>(aRegion);
  if (region >= shm.Regions.size()) shm.Regions.resize(region + 1, nullptr);
  if (!shm.Regions[region]) {
    // A region the other connections have not made yet is absent; its frames are not in the log yet.
    struct stat info;
    if (::fstat(shm.Fd, &info) != 0) return SQLITE_IOERR_SHMSIZE;
    const off_t offset = static_cast<off_t>(region * shm.RegionSize);
    if (info.st_size >= offset + static_cast<off_t>(shm.RegionSize)) {
      void* mapped = ::mmap(nullptr, shm.RegionSize, PROT_READ, MAP_SHARED, shm.Fd, offset);
      if (mapped == MAP_FAILED) return SQLITE_IOERR_SHMMAP;
      shm.Regions[region] = mapped;
    }
  }
  *aPointer = shm.Regions[region];
  return SQLITE_READONLY;
}

int ShmLock(sqlite3_file* aFile, int anOffset, int aCount, int aFlags) {
  TFileState& file = StateOf(aFile);
  TShm& shm = file.Shm;
  TViewState& view = *file.View;
  if (aFlags & SQLITE_SHM_UNLOCK) {
    view.Unguarded = false;
    return shm.Fd < 0 ? SQLITE_OK : ShmFileLock(shm.Fd, F_UNLCK, kShmLocks + anOffset, aCount, false);
  }
  // A reader of a log index it cannot write asks for shared locks only.
  if (aFlags & SQLITE_SHM_EXCLUSIVE) return SQLITE_READONLY;
  if (const int rc = OpenShm(file); rc != SQLITE_OK) return rc;
  if (shm.Fd < 0) {
    view.Unguarded = true;
    return SQLITE_OK;
  }
  return ShmFileLock(shm.Fd, F_RDLCK, kShmLocks + anOffset, aCount, false);
}

void ShmBarrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

int ShmUnmap(sqlite3_file* aFile, int) {
  UnmapShm(StateOf(aFile));
  return SQLITE_OK;
}

const sqlite3_io_methods Methods = {
    2,        Close,       Read,     Write,      Truncate,  Sync,     FileSize,
    Lock,     Unlock,      CheckReservedLock,    FileControl,         SectorSize, DeviceCharacteristics,
    ShmMap,   ShmLock,     ShmBarrier,           ShmUnmap,  nullptr,  nullptr,
};

TViewState& ViewOf(sqlite3_vfs* aVfs) { return *static_cast<TViewState*>(aVfs->pAppData); }

int Open(sqlite3_vfs* aVfs, sqlite3_filename aName, sqlite3_file* aFile, int aFlags, int* anOutFlags) {
  TViewState& view = ViewOf(aVfs);
  aFile->pMethods = nullptr;
  const std::string name = aName ? aName : "";
  bool removed = false, made = false;
  {
    std::lock_guard<std::mutex> guard(view.Lock);
    removed = view.Removed.count(name) != 0;
    made = view.Made.count(name) != 0;
  }
  auto state = std::make_unique<TFileState>();
  state->View = view.Self.lock();
  state->Name = name;
  state->SqliteName = aName;
  state->Flags = aFlags;
  state->RealSlot = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(aFile) + kRealOffset);
  if (aFlags & SQLITE_OPEN_MAIN_DB) view.ShmName = name + "-shm";
  if (aName && !removed && !made) {
    // Opened now when it exists; a log that does not, later, once another connection makes it.
    state->Lazy = true;
    if (const int rc = OpenLazily(*state); rc != SQLITE_OK) return rc;
    state->Lazy = (aFlags & SQLITE_OPEN_WAL) != 0;
  }
  if (!state->Real && !state->Lazy) {
    if (aName && !made && !(aFlags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
    state->Changed = true;
    if (aName) {
      std::lock_guard<std::mutex> guard(view.Lock);
      view.Made.insert(name);
      view.Removed.erase(name);
    }
  }
  reinterpret_cast<TViewFile*>(aFile)->State = state.release();
  aFile->pMethods = &Methods;
  if (anOutFlags) *anOutFlags = aFlags;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs* aVfs, const char* aName, int) {
  TViewState& view = ViewOf(aVfs);
  std::lock_guard<std::mutex> guard(view.Lock);
  view.Removed.insert(aName);
  view.Made.erase(aName);
  return SQLITE_OK;
}

int Access(sqlite3_vfs* aVfs, const char* aName, int, int* aResult) {
  TViewState& view = ViewOf(aVfs);
  {
    std::lock_guard<std::mutex> guard(view.Lock);
    if (view.Removed.count(aName) || view.Made.count(aName)) {
      *aResult = view.Made.count(aName) ? 1 : 0;
      return SQLITE_OK;
    }
  }
  // Whatever exists may be written, in the view.
  return view.Real->xAccess(view.Real, aName, SQLITE_ACCESS_EXISTS, aResult);
}

int FullPathname(sqlite3_vfs* aVfs, const char* aName, int aSize, char* anOut) {
  return ViewOf(aVfs).Real->xFullPathname(ViewOf(aVfs).Real, aName, aSize, anOut);
}
int Randomness(sqlite3_vfs* aVfs, int aSize, char* anOut) {
  return ViewOf(aVfs).Real->xRandomness(ViewOf(aVfs).Real, aSize, anOut);
}
int Sleep(sqlite3_vfs* aVfs, int aMicroseconds) { return ViewOf(aVfs).Real->xSleep(ViewOf(aVfs).Real, aMicroseconds); }
int CurrentTime(sqlite3_vfs* aVfs, double* aTime) { return ViewOf(aVfs).Real->xCurrentTime(ViewOf(aVfs).Real, aTime); }
int GetLastError(sqlite3_vfs* aVfs, int aSize, char* anOut) {
  return ViewOf(aVfs).Real->xGetLastError(ViewOf(aVfs).Real, aSize, anOut);
}
int CurrentTimeInt64(sqlite3_vfs* aVfs, sqlite3_int64* aTime) {
  return ViewOf(aVfs).Real->xCurrentTimeInt64(ViewOf(aVfs).Real, aTime);
}

std::atomic<uint64_t> ViewCount{0};

} // namespace

TSqlitePrivateView::TSqlitePrivateView() : FState(std::make_shared<TState>()) {
  InstallSqliteFileLocks();
  TState& state = *FState;
  state.Self = FState;
  state.Real = sqlite3_vfs_find("unix");
  if (!state.Real || state.Real->iVersion < 2)
    throw EKorvanHostError("Ошибка базы данных: нет файловой системы SQLite для чтения файла");
  state.Name = "korvan-view-" + std::to_string(++ViewCount);
  sqlite3_vfs& vfs = state.Vfs;
  vfs.iVersion = 2;
  vfs.szOsFile = kRealOffset + state.Real->szOsFile;
  vfs.mxPathname = state.Real->mxPathname;
  vfs.zName = state.Name.c_str();
  vfs.pAppData = &state;
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  const int rc = sqlite3_vfs_register(&vfs, 0);
  if (rc != SQLITE_OK) throw EKorvanHostError(Format("Ошибка базы данных: %s", {sqlite3_errstr(rc)}));
}

TSqlitePrivateView::~TSqlitePrivateView() { sqlite3_vfs_unregister(&FState->Vfs); }

const char* TSqlitePrivateView::VfsName() const { return FState->Name.c_str(); }

size_t TSqlitePrivateView::BytesInMemory(sqlite3_file* aFile) {
  if (!aFile || aFile->pMethods != &Methods) return 0;
  return StateOf(aFile).Blocks.size() * static_cast<size_t>(kBlock);
}
