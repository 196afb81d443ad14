/*
 * A SQLite VFS that sits on the "unix" VFS and lets one connection work on a database and its side
 * files while every write, truncation, creation and removal stays in memory. Each view registers
 * its own VFS, whose pAppData is the view's TState. Open opens a file that exists read-only
 * through the real VFS, places SQLite's file object kRealOffset bytes into the object it was
 * given, and attaches a TFileState. Until a file is first written or truncated, reads go straight
 * to the real file; after that they go through 4096-byte blocks copied on first write. Names
 * removed or made through the view are kept under the view's mutex, so later Open and Access calls
 * answer from the view rather than the disk.
 */
#include "platform/host/SqlitePrivateView.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/host/SqliteFileLocks.h"
#include "platform/korvan/Korvan_TLB.h"

// Held by the view and, through TFileState::View, by each open file; Vfs.pAppData points at it.
struct TSqlitePrivateView::TState {
  // zName points into Name, so Name must stay unchanged while the VFS is registered.
  sqlite3_vfs Vfs = {};
  // The "unix" VFS that every call not handled here is passed to.
  sqlite3_vfs* Real = nullptr;
  std::string Name;
  // Kept by every file the view opened, so that a file outlives neither its view nor the reverse.
  std::weak_ptr<TState> Self;
  // Guards Removed and Made, which Open, Delete and Access read and change.
  std::mutex Lock;
  std::set<std::string> Removed; // removed through the view: absent from now on
  std::set<std::string> Made;    // made through the view: present, in memory only
};

namespace {

using TViewState = TSqlitePrivateView::TState;

// The unit of the in-memory copy, also reported as the sector size.
constexpr int64_t kBlock = 4096;
// Where SQLite's own file object lies in a file of the view.
constexpr int kRealOffset = 64;

// Allocated in Open and deleted in Close.
struct TFileState {
  std::shared_ptr<TViewState> View;
  sqlite3_file* Real = nullptr; // nil: the file lies in memory only
  bool Changed = false;         // written or truncated: reads go through the blocks
  int64_t Size = 0;             // the size, once changed
  int64_t RealLimit = 0;        // bytes from here on never come from the real file
  // Copies of written blocks by block number; a block absent here reads through ReadReal.
  std::map<int64_t, std::vector<char>> Blocks;
  std::vector<std::vector<char>> Shm; // the log index, one vector per region
  // Set while this file holds a shared lock on the real file; an unlock to NONE and Close drop it.
  bool RealShared = false;
};

// The start of the szOsFile bytes SQLite allocates per file; the real VFS's file object follows at
// kRealOffset.
struct TViewFile {
  sqlite3_file Base;
  TFileState* State;
};
// Keeps this header from overlapping the real file object.
static_assert(sizeof(TViewFile) <= kRealOffset);

TFileState& StateOf(sqlite3_file* aFile) { return *reinterpret_cast<TViewFile*>(aFile)->State; }

// aCount bytes at anOffset: from the real file below RealLimit, zeros beyond.
int ReadReal(TFileState& aFile, char* anOut, int64_t anOffset, int64_t aCount) {
  // E.g. RealLimit 10000, anOffset 8192, aCount 4096: 1808 bytes come from the real file, the
  // other 2288 are zeroed; with no real file all are zeros.
  const int64_t fromReal = aFile.Real ? std::clamp<int64_t>(aFile.RealLimit - anOffset, 0, aCount) : 0;
  if (fromReal > 0) {
    // A short read is filled with zeros by SQLite's own file.
    const int rc = aFile.Real->pMethods->xRead(aFile.Real, anOut, static_cast<int>(fromReal), anOffset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  }
  std::memset(anOut + fromReal, 0, static_cast<size_t>(aCount - fromReal));
  return SQLITE_OK;
}

// Called before the first write or truncate: the real size becomes both the logical size and the
// limit of real bytes, after which Read uses the blocks. A file with no real one starts at size 0.
int StartChanging(TFileState& aFile) {
  if (aFile.Changed) return SQLITE_OK;
  sqlite3_int64 size = 0;
  if (aFile.Real) {
    const int rc = aFile.Real->pMethods->xFileSize(aFile.Real, &size);
    if (rc != SQLITE_OK) return rc;
  }
  aFile.Size = aFile.RealLimit = size;
  aFile.Changed = true;
  return SQLITE_OK;
}

// Deleting the state also drops its reference to the view's state.
int Close(sqlite3_file* aFile) {
  TFileState* state = &StateOf(aFile);
  int rc = SQLITE_OK;
  if (state->Real) {
    if (state->RealShared) state->Real->pMethods->xUnlock(state->Real, SQLITE_LOCK_NONE);
    rc = state->Real->pMethods->xClose(state->Real);
  }
  delete state;
  return rc;
}

int Read(sqlite3_file* aFile, void* aBuffer, int aCount, sqlite3_int64 anOffset) {
  TFileState& file = StateOf(aFile);
  auto* out = static_cast<char*>(aBuffer);
  if (!file.Changed) {
    if (file.Real) return file.Real->pMethods->xRead(file.Real, aBuffer, aCount, anOffset);
    std::memset(out, 0, static_cast<size_t>(aCount));
    return SQLITE_IOERR_SHORT_READ;
  }
  const int64_t end = anOffset + aCount;
  // E.g. Size 5000, anOffset 4096, aCount 4096: stop is 5000, so 904 bytes are read, the last 3192
  // zeroed and a short read returned.
  const int64_t stop = std::clamp<int64_t>(file.Size, anOffset, end);
  for (int64_t pos = anOffset; pos < stop;) {
    // Each step stays within one block.
    const int64_t block = pos / kBlock, inBlock = pos % kBlock;
    const int64_t length = std::min(kBlock - inBlock, stop - pos);
    auto it = file.Blocks.find(block);
    if (it != file.Blocks.end()) {
      std::memcpy(out + (pos - anOffset), it->second.data() + inBlock, static_cast<size_t>(length));
    } else if (const int rc = ReadReal(file, out + (pos - anOffset), pos, length); rc != SQLITE_OK) {
      return rc;
    }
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
    std::vector<char>& bytes = file.Blocks[block];
    // A new block is first filled with what the file reads now, so the part of it outside this
    // write keeps its bytes.
    if (bytes.empty()) {
      bytes.resize(kBlock);
      if (const int rc = ReadReal(file, bytes.data(), block * kBlock, kBlock); rc != SQLITE_OK) return rc;
    }
    std::memcpy(bytes.data() + inBlock, in + (pos - anOffset), static_cast<size_t>(length));
    pos += length;
  }
  file.Size = std::max(file.Size, end);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* aFile, sqlite3_int64 aSize) {
  TFileState& file = StateOf(aFile);
  if (const int rc = StartChanging(file); rc != SQLITE_OK) return rc;
  file.Size = aSize;
  // Real bytes past the new size are never read again, even if the file grows back.
  file.RealLimit = std::min(file.RealLimit, static_cast<int64_t>(aSize));
  // What lies past the end reads as zeros if the file grows again.
  file.Blocks.erase(file.Blocks.lower_bound((aSize + kBlock - 1) / kBlock), file.Blocks.end());
  if (auto it = file.Blocks.find(aSize / kBlock); it != file.Blocks.end())
    std::fill(it->second.begin() + aSize % kBlock, it->second.end(), 0);
  return SQLITE_OK;
}

// Nothing reaches the disk, so there is nothing to sync.
int Sync(sqlite3_file*, int) { return SQLITE_OK; }

// Unchanged: the real size; changed: the logical size.
int FileSize(sqlite3_file* aFile, sqlite3_int64* aSize) {
  TFileState& file = StateOf(aFile);
  if (!file.Changed && file.Real) return file.Real->pMethods->xFileSize(file.Real, aSize);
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
  }
  return SQLITE_OK;
}

int Unlock(sqlite3_file* aFile, int aLevel) {
  TFileState& file = StateOf(aFile);
  // Only a drop to NONE releases the real shared lock; a drop to SHARED keeps it.
  if (aLevel == SQLITE_LOCK_NONE && file.RealShared) {
    file.RealShared = false;
    return file.Real->pMethods->xUnlock(file.Real, SQLITE_LOCK_NONE);
  }
  return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file* aFile, int* aResult) {
  TFileState& file = StateOf(aFile);
  // Reports a reserved lock on the real file, which this view never takes itself.
  if (file.Real) return file.Real->pMethods->xCheckReservedLock(file.Real, aResult);
  *aResult = 0;
  return SQLITE_OK;
}

// No file control is handled here; SQLITE_NOTFOUND lets SQLite go on without it.
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return static_cast<int>(kBlock); }
int DeviceCharacteristics(sqlite3_file*) { return 0; }

// The log index lives in the connection's memory; no other connection shares it, so its locks are the
// view's alone.
int ShmMap(sqlite3_file* aFile, int aRegion, int aRegionSize, int anExtend, void volatile** aPointer) {
  TFileState& file = StateOf(aFile);
  const auto region = static_cast<size_t>(aRegion);
  // A region not made yet: without anExtend, a nil pointer with SQLITE_OK tells SQLite it does not
  // exist.
  if (region >= file.Shm.size() || file.Shm[region].empty()) {
    if (!anExtend) {
      *aPointer = nullptr;
      return SQLITE_OK;
    }
    // Growing the outer vector moves the inner vectors, whose buffers, and so the pointers handed
    // out, stay where they are.
    if (region >= file.Shm.size()) file.Shm.resize(region + 1);
    file.Shm[region].assign(static_cast<size_t>(aRegionSize), 0);
  }
  *aPointer = file.Shm[region].data();
  return SQLITE_OK;
}

// No locking: no other connection shares this index.
int ShmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void ShmBarrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

int ShmUnmap(sqlite3_file* aFile, int) {
  // Every region is dropped, whatever the delete flag asks.
  StateOf(aFile).Shm.clear();
  return SQLITE_OK;
}

// Version 2 methods: the shared-memory entries are set, xFetch and xUnfetch are nil.
const sqlite3_io_methods Methods = {
    2,        Close,       Read,     Write,      Truncate,  Sync,     FileSize,
    Lock,     Unlock,      CheckReservedLock,    FileControl,         SectorSize, DeviceCharacteristics,
    ShmMap,   ShmLock,     ShmBarrier,           ShmUnmap,  nullptr,  nullptr,
};

TViewState& ViewOf(sqlite3_vfs* aVfs) { return *static_cast<TViewState*>(aVfs->pAppData); }

int Open(sqlite3_vfs* aVfs, sqlite3_filename aName, sqlite3_file* aFile, int aFlags, int* anOutFlags) {
  TViewState& view = ViewOf(aVfs);
  aFile->pMethods = nullptr;
  // A nil name is looked up as the empty text, but is never recorded in Made.
  const std::string name = aName ? aName : "";
  bool removed = false, made = false;
  {
    std::lock_guard<std::mutex> guard(view.Lock);
    removed = view.Removed.count(name) != 0;
    made = view.Made.count(name) != 0;
  }
  auto state = std::make_unique<TFileState>();
  state->View = view.Self.lock();
  // The real VFS's file object lies in the same allocation, at kRealOffset.
  auto* real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(aFile) + kRealOffset);
  if (aName && !removed && !made) {
    int exists = 0;
    int rc = view.Real->xAccess(view.Real, aName, SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK) return rc;
    if (exists) {
      // Opened read-only, without create, exclusive or delete-on-close, so the real open neither
      // makes, changes nor removes anything on disk.
      const int flags = (aFlags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE |
                                    SQLITE_OPEN_DELETEONCLOSE)) |
                        SQLITE_OPEN_READONLY;
      real->pMethods = nullptr;
      rc = view.Real->xOpen(view.Real, aName, real, flags, nullptr);
      if (rc != SQLITE_OK) {
        // A failed open is closed only if it set its methods.
        if (real->pMethods) real->pMethods->xClose(real);
        return rc;
      }
      state->Real = real;
    }
  }
  if (!state->Real) {
    // A file absent from disk and not made by the view opens only with SQLITE_OPEN_CREATE, and
    // then lives in memory only; so does a nameless file.
    if (aName && !made && !(aFlags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
    // Changed from the start, so reads go through the blocks and past the size read as zeros.
    state->Changed = true;
    if (aName) {
      std::lock_guard<std::mutex> guard(view.Lock);
      // Later opens of this name get a new, empty state: the blocks of one open are not shared
      // with another.
      view.Made.insert(name);
      view.Removed.erase(name);
    }
  }
  reinterpret_cast<TViewFile*>(aFile)->State = state.release();
  aFile->pMethods = &Methods;
  // The flags are reported as asked, so SQLite takes the file as read-write although the real one
  // is read-only.
  if (anOutFlags) *anOutFlags = aFlags;
  return SQLITE_OK;
}

// No file on disk is touched; the name reads as absent from then on.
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
    // The view's record decides first: made reads as present, removed as absent.
    if (view.Removed.count(aName) || view.Made.count(aName)) {
      *aResult = view.Made.count(aName) ? 1 : 0;
      return SQLITE_OK;
    }
  }
  // Whatever exists may be written, in the view.
  return view.Real->xAccess(view.Real, aName, SQLITE_ACCESS_EXISTS, aResult);
}

// These calls pass straight to the real VFS.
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

// Numbers the views so each VFS name is new.
std::atomic<uint64_t> ViewCount{0};

} // namespace

TSqlitePrivateView::TSqlitePrivateView() : FState(std::make_shared<TState>()) {
  InstallSqliteFileLocks();
  TState& state = *FState;
  state.Self = FState;
  state.Real = sqlite3_vfs_find("unix");
  // The real VFS must be of version 2 at least, as xCurrentTimeInt64 is passed to it.
  if (!state.Real || state.Real->iVersion < 2)
    throw EKorvanHostError("Ошибка базы данных: нет файловой системы SQLite для чтения файла");
  state.Name = "korvan-view-" + std::to_string(++ViewCount);
  sqlite3_vfs& vfs = state.Vfs;
  vfs.iVersion = 2;
  // Room for this header and the real file object behind it.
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
  // Registered without becoming the default VFS.
  const int rc = sqlite3_vfs_register(&vfs, 0);
  if (rc != SQLITE_OK) throw EKorvanHostError(Format("Ошибка базы данных: %s", {sqlite3_errstr(rc)}));
}

// Files still open keep the state alive through their own reference, but the VFS can no longer be
// found by name.
TSqlitePrivateView::~TSqlitePrivateView() { sqlite3_vfs_unregister(&FState->Vfs); }

const char* TSqlitePrivateView::VfsName() const { return FState->Name.c_str(); }

bool SqliteLogInUse(const std::string& aFileName) {
  const std::string shm = aFileName + "-shm";
  // This process's connections: their file is not opened here, whose close would end their locks if
  // they were record locks.
  if (SqliteLocksFile(shm)) return true;
  // O_NONBLOCK keeps the open of a file that is no regular file from waiting; the S_ISREG check
  // below passes over such a file.
  const int fd = ::open(shm.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool inUse = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // Every connection that uses the log keeps a shared lock on this byte of the -shm file.
    constexpr off_t kInUseByte = 128;
    struct flock lock = {};
    // F_GETLK with a write lock reports any lock of another process that would conflict, shared
    // ones included; locks of this process are never reported, hence the check above.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kInUseByte;
    lock.l_len = 1;
    // A failing fcntl counts as not in use.
    inUse = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  }
  ::close(fd);
  return inUse;
}
