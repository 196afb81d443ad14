#pragma once
// A store that refuses every write while the guard lives and notes each one tried, so that a test sees
// that a path tries none: the store raises as a store it may not write would, only earlier.

#include <string>
#include <vector>

class THostDb;

class TStoreWriteRefusal {
public:
  explicit TStoreWriteRefusal(THostDb& aDb);
  ~TStoreWriteRefusal();
  TStoreWriteRefusal(const TStoreWriteRefusal&) = delete;
  TStoreWriteRefusal& operator=(const TStoreWriteRefusal&) = delete;

  // What was tried, as "INSERT korvan_preferences", "CREATE TABLE korvan_topo_links", ...; temporary
  // tables are not the store's and are let through.
  const std::vector<std::string>& Tried() const { return FTried; }

private:
  static int Authorize(void* aGuard, int anAction, const char* anArgument1, const char* anArgument2,
                       const char* aDatabase, const char* aTrigger);

  THostDb& FDb;
  std::vector<std::string> FTried;
};
