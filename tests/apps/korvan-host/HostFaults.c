// A library the tests preload into the host program (LD_PRELOAD) to bring about, at the moment they
// choose, what a user may meet while the program imports. KORVAN_FAULT names what:
//   ctrlc-at-start            a Ctrl-C while the program's libraries start (from this library's constructor);
//   ctrlc-at-key              a Ctrl-C once the program binds the text KORVAN_FAULT_KEY to a statement, as
//                             the import does when it looks up the key of the object it begins;
//   kill-after-commit         once the key is bound, the first COMMIT that succeeds is followed by SIGKILL;
//   ctrlc-twice-after-commit  the same, by two Ctrl-C;
//   disk-full                 once the key is bound, a write to a write-ahead log ("-wal") past
//                             KORVAN_FAULT_BYTES bytes fails with ENOSPC, as on a full disk;
//   count-wal                 once the key is bound, the bytes written to write-ahead logs are counted and
//                             written into the file KORVAN_FAULT_COUNT at exit.
// The program's own calls reach SQLite and the C library through this library, which hands them on.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum TFault { fNone, fCtrlCAtStart, fCtrlCAtKey, fKillAfterCommit, fCtrlCTwiceAfterCommit, fDiskFull, fCountWal };

static enum TFault GFault = fNone;
static const char* GKey = NULL;
static long long GBudget = 0;
static atomic_bool GArmed = false;
static atomic_bool GActed = false;
static atomic_llong GWalBytes = 0;

static void* Next(const char* aName) { return dlsym(RTLD_NEXT, aName); }

__attribute__((constructor)) static void Start(void) {
  const char* fault = getenv("KORVAN_FAULT");
  if (!fault) return;
  static const struct {
    const char* Name;
    enum TFault Fault;
  } kFaults[] = {{"ctrlc-at-start", fCtrlCAtStart},
                 {"ctrlc-at-key", fCtrlCAtKey},
                 {"kill-after-commit", fKillAfterCommit},
                 {"ctrlc-twice-after-commit", fCtrlCTwiceAfterCommit},
                 {"disk-full", fDiskFull},
                 {"count-wal", fCountWal}};
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i)
    if (strcmp(fault, kFaults[i].Name) == 0) GFault = kFaults[i].Fault;
  GKey = getenv("KORVAN_FAULT_KEY");
  const char* bytes = getenv("KORVAN_FAULT_BYTES");
  if (bytes) GBudget = atoll(bytes);
  if (GFault == fCtrlCAtStart) raise(SIGINT);
}

__attribute__((destructor)) static void End(void) {
  const char* path = getenv("KORVAN_FAULT_COUNT");
  if (GFault != fCountWal || !path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  fprintf(file, "%lld\n", atomic_load(&GWalBytes));
  fclose(file);
}

static void Bound(const char* aText, size_t aLength) {
  if (!GKey || !aText || strlen(GKey) != aLength || memcmp(GKey, aText, aLength) != 0) return;
  if (atomic_exchange(&GArmed, true)) return;
  if (GFault == fCtrlCAtKey) raise(SIGINT);
}

int sqlite3_bind_text64(sqlite3_stmt* aStatement, int anIndex, const char* aText, sqlite3_uint64 aLength,
                        void (*aDestructor)(void*), unsigned char anEncoding) {
  static int (*next)(sqlite3_stmt*, int, const char*, sqlite3_uint64, void (*)(void*), unsigned char);
  if (!next) next = Next("sqlite3_bind_text64");
  if (anEncoding == SQLITE_UTF8) Bound(aText, aText ? (size_t)aLength : 0);
  return next(aStatement, anIndex, aText, aLength, aDestructor, anEncoding);
}

int sqlite3_bind_text(sqlite3_stmt* aStatement, int anIndex, const char* aText, int aLength,
                      void (*aDestructor)(void*)) {
  static int (*next)(sqlite3_stmt*, int, const char*, int, void (*)(void*));
  if (!next) next = Next("sqlite3_bind_text");
  if (aText) Bound(aText, aLength < 0 ? strlen(aText) : (size_t)aLength);
  return next(aStatement, anIndex, aText, aLength, aDestructor);
}

int sqlite3_step(sqlite3_stmt* aStatement) {
  static int (*next)(sqlite3_stmt*);
  static const char* (*text)(sqlite3_stmt*);
  if (!next) {
    next = Next("sqlite3_step");
    text = Next("sqlite3_sql");
  }
  const int result = next(aStatement);
  if ((GFault == fKillAfterCommit || GFault == fCtrlCTwiceAfterCommit) && result == SQLITE_DONE &&
      atomic_load(&GArmed)) {
    const char* sql = text(aStatement);
    if (sql && strcmp(sql, "COMMIT") == 0 && !atomic_exchange(&GActed, true)) {
      if (GFault == fKillAfterCommit) raise(SIGKILL);
      raise(SIGINT);
      raise(SIGINT);
    }
  }
  return result;
}

// Whether a write of aSize bytes to aFile may go on: false (errno ENOSPC) once the disk is full.
static int MayWrite(int aFile, size_t aSize) {
  if ((GFault != fDiskFull && GFault != fCountWal) || !atomic_load(&GArmed)) return 1;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", aFile);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4 || memcmp(path + length - 4, "-wal", 4) != 0) return 1;
  const long long written = atomic_fetch_add(&GWalBytes, (long long)aSize) + (long long)aSize;
  if (GFault == fCountWal || written <= GBudget) return 1;
  errno = ENOSPC;
  return 0;
}

ssize_t write(int aFile, const void* aData, size_t aSize) {
  static ssize_t (*next)(int, const void*, size_t);
  if (!next) next = Next("write");
  return MayWrite(aFile, aSize) ? next(aFile, aData, aSize) : -1;
}

ssize_t pwrite(int aFile, const void* aData, size_t aSize, off_t anOffset) {
  static ssize_t (*next)(int, const void*, size_t, off_t);
  if (!next) next = Next("pwrite");
  return MayWrite(aFile, aSize) ? next(aFile, aData, aSize, anOffset) : -1;
}

ssize_t pwrite64(int aFile, const void* aData, size_t aSize, off64_t anOffset) {
  static ssize_t (*next)(int, const void*, size_t, off64_t);
  if (!next) next = Next("pwrite64");
  return MayWrite(aFile, aSize) ? next(aFile, aData, aSize, anOffset) : -1;
}
