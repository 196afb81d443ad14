// A library the tests preload into the host program (LD_PRELOAD) to bring about, at the moment they
// choose, what a user may meet while the program imports. KORVAN_FAULT names what, several apart by commas:
//   ctrlc-at-start            a Ctrl-C while the program's libraries start (from this library's constructor);
//   ctrlc-at-text             a Ctrl-C once the program has written a text holding one of the texts of
//                             KORVAN_FAULT_TEXT (apart by "|"; one Ctrl-C for each) to its standard output
//                             or error;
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

enum TFault {
  fCtrlCAtStart = 1 << 0,
  fCtrlCAtText = 1 << 1,
  fCtrlCAtKey = 1 << 2,
  fKillAfterCommit = 1 << 3,
  fCtrlCTwiceAfterCommit = 1 << 4,
  fDiskFull = 1 << 5,
  fCountWal = 1 << 6,
};

static int GFaults = 0;
static const char* GKey = NULL;
static long long GBudget = 0;
static atomic_bool GArmed = false;
static atomic_bool GActed = false;
static atomic_llong GWalBytes = 0;
// The texts of ctrlc-at-text, each met once.
enum { kTexts = 8 };
static char GTextList[1024];
static const char* GTexts[kTexts];
static atomic_bool GTextMet[kTexts];
static int GTextCount = 0;

static void* Next(const char* aName) { return dlsym(RTLD_NEXT, aName); }

__attribute__((constructor)) static void Start(void) {
  const char* faults = getenv("KORVAN_FAULT");
  if (!faults) return;
  static const struct {
    const char* Name;
    int Fault;
  } kFaults[] = {{"ctrlc-at-start", fCtrlCAtStart},
                 {"ctrlc-at-text", fCtrlCAtText},
                 {"ctrlc-at-key", fCtrlCAtKey},
                 {"kill-after-commit", fKillAfterCommit},
                 {"ctrlc-twice-after-commit", fCtrlCTwiceAfterCommit},
                 {"disk-full", fDiskFull},
                 {"count-wal", fCountWal}};
  for (const char* at = faults; *at;) {
    const size_t length = strcspn(at, ",");
    for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i)
      if (strlen(kFaults[i].Name) == length && strncmp(at, kFaults[i].Name, length) == 0) GFaults |= kFaults[i].Fault;
    at += length + (at[length] == ',');
  }
  GKey = getenv("KORVAN_FAULT_KEY");
  const char* bytes = getenv("KORVAN_FAULT_BYTES");
  if (bytes) GBudget = atoll(bytes);
  const char* texts = getenv("KORVAN_FAULT_TEXT");
  if (texts) {
    snprintf(GTextList, sizeof GTextList, "%s", texts);
    for (char* text = strtok(GTextList, "|"); text && GTextCount < kTexts; text = strtok(NULL, "|"))
      GTexts[GTextCount++] = text;
  }
  if (GFaults & fCtrlCAtStart) raise(SIGINT);
}

__attribute__((destructor)) static void End(void) {
  const char* path = getenv("KORVAN_FAULT_COUNT");
  if (!(GFaults & fCountWal) || !path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  fprintf(file, "%lld\n", atomic_load(&GWalBytes));
  fclose(file);
}

static void Bound(const char* aText, size_t aLength) {
  if (!GKey || !aText || strlen(GKey) != aLength || memcmp(GKey, aText, aLength) != 0) return;
  if (atomic_exchange(&GArmed, true)) return;
  if (GFaults & fCtrlCAtKey) raise(SIGINT);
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
  if ((GFaults & (fKillAfterCommit | fCtrlCTwiceAfterCommit)) && result == SQLITE_DONE && atomic_load(&GArmed)) {
    const char* sql = text(aStatement);
    if (sql && strcmp(sql, "COMMIT") == 0 && !atomic_exchange(&GActed, true)) {
      if (GFaults & fKillAfterCommit) raise(SIGKILL);
      raise(SIGINT);
      raise(SIGINT);
    }
  }
  return result;
}

// Whether a write of aSize bytes to aFile may go on: false (errno ENOSPC) once the disk is full.
static bool MayWrite(int aFile, size_t aSize) {
  if (!(GFaults & (fDiskFull | fCountWal)) || !atomic_load(&GArmed)) return true;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", aFile);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4 || memcmp(path + length - 4, "-wal", 4) != 0) return true;
  const long long written = atomic_fetch_add(&GWalBytes, (long long)aSize) + (long long)aSize;
  if ((GFaults & fCountWal) || written <= GBudget) return true;
  errno = ENOSPC;
  return false;
}

// A Ctrl-C for each text of ctrlc-at-text that the written bytes hold, once the program has written them.
static void Written(int aFile, const void* aData, ssize_t aSize) {
  if (!(GFaults & fCtrlCAtText) || (aFile != STDOUT_FILENO && aFile != STDERR_FILENO) || aSize <= 0) return;
  for (int i = 0; i < GTextCount; ++i)
    if (memmem(aData, (size_t)aSize, GTexts[i], strlen(GTexts[i])) && !atomic_exchange(&GTextMet[i], true))
      raise(SIGINT);
}

ssize_t write(int aFile, const void* aData, size_t aSize) {
  static ssize_t (*next)(int, const void*, size_t);
  if (!next) next = Next("write");
  if (!MayWrite(aFile, aSize)) return -1;
  const ssize_t written = next(aFile, aData, aSize);
  Written(aFile, aData, written);
  return written;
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
