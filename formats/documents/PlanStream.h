#pragma once
// A plan of a territory read while it is imported, in memory that does not grow with the file. Readers
// go through the file, each on a thread of its own: the first reads each block's own parts (number,
// area, contour, bounds, zones, points) and passes over its items; the item readers read the parcels and
// realty objects in batches of kPlanBatchItems nodes, each reader every kPlanItemReaders-th batch (it
// skims the others, and the blocks' own parts, which the first reader parses), together at most
// kPlanBatchesAhead batches ahead of the import that takes them. The import takes a block once the first
// reader has read the block after it (or the last block), so that a plan of one block, the usual kind,
// is read through before anything of it is written.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/elements/CadastralBlock.h"
#include "formats/recognition/TalmirFile.h"

// A batch holds the items of up to this many nodes of a section; the batches of one block's items are
// handed on as they fill.
inline constexpr int32_t kPlanBatchItems = 1000;
// How many batches the item readers read ahead of the import.
inline constexpr size_t kPlanBatchesAhead = 4;
// How many readers share the items: building a batch's objects takes longer than skimming past it.
inline constexpr int kPlanItemReaders = 3;

// Items of one kind of one block, read one after another; they hold the only references to their objects.
struct TPlanBatch {
  TPlanBatch(TBlockItems aKind, int aLane) : Kind(aKind), Lane(aLane) {}
  TBlockItems Kind;
  int Lane; // the item reader that read it
  TParcelList Parcels;
  TRealtyObjectList RealtyObjects;

  int32_t Count() const { return Kind == biParcels ? Parcels.Count() : RealtyObjects.Count(); }
};

class TPlanStream;

// Gives a batch back to its stream, whose item reader that read it lets its objects go, so that the
// import's thread does not spend its time on them (nor another reader, freeing what that reader took).
struct TPlanBatchRelease {
  TPlanStream* Stream = nullptr;
  void operator()(TPlanBatch* aBatch) const;
};
using TPlanBatchRef = std::unique_ptr<TPlanBatch, TPlanBatchRelease>;

class TPlanStream {
public:
  // Whether the file of that kind and version can be read so: a plan whose version has a block class.
  static bool CanRead(TTalmirFileType aKind, std::string_view aVersion);

  // Starts both readers on the file of that kind and version. Items of a kind not taken (aParcels,
  // aRealtyObjects) are passed over.
  TPlanStream(const std::string& aFileName, TTalmirFileType aKind, std::string_view aVersion, bool aParcels,
              bool aRealtyObjects);
  // Stops the readers (within one block of input each) and waits for them.
  ~TPlanStream();
  TPlanStream(const TPlanStream&) = delete;
  TPlanStream& operator=(const TPlanStream&) = delete;

  // Called while the import waits for a reader, every few tens of milliseconds: what it raises (a stop
  // request) leaves through the call that waits.
  void SetWhileWaiting(std::function<void()> aWhileWaiting) { FWhileWaiting = std::move(aWhileWaiting); }

  // The block anIndex with its own parts (its item lists empty), once the first reader has read the
  // block after it or the end of the blocks; nil past the last block. Blocks are asked for in order. When
  // a reader failed before that, the failure met first in the file is raised: the items up to the place
  // where the first reader failed are read through for it.
  const TCadastralBlock* Block(int32_t anIndex);
  // The next batch of the items of aKind of the block Block gave last; nil when it has no more. Taking
  // the items of one kind leaves those of the other kind for later. A failure of the item readers met
  // before the batch is raised.
  TPlanBatchRef NextBatch(TBlockItems aKind);

private:
  friend struct TPlanBatchRelease;
  // A block's own parts and the kinds of its item sections in the order of the file.
  struct TFrame {
    TRef<TCadastralBlock> Block;
    std::vector<TBlockItems> Sections;
  };
  // What an item reader hands on: a batch, the end of an item section, or the end of a block. The first
  // item reader hands on everything in the order of the file, in place of another reader's batch the
  // mark that it comes there (qElsewhere, with the reader in Lane); the others hand on their batches.
  struct TQueued {
    enum TWhat : uint8_t { qBatch, qSectionEnd, qBlockEnd, qElsewhere } What;
    int32_t Block;
    TBlockItems Kind;
    std::unique_ptr<TPlanBatch> Batch;
    int Lane = 0;
  };
  // An item reader's queue and end, and its batches given back by the import.
  struct TItemLane {
    std::deque<TQueued> Queue;
    size_t QueuedBatches = 0;
    std::vector<std::unique_ptr<TPlanBatch>> Spent;
    bool Ended = false;
    std::exception_ptr Error;
    std::thread Reader;
  };
  class TFrameReading;
  class TItemReading;

  void ReadFrames();
  void ReadItems(int aLane);
  // Opens the parser on the file for a reader thread, the file's namespace prefixes read; aSkim: what it
  // passes over is skimmed.
  void StartParser(TXMLSeqParser& aParser, TStream& aStream, bool aSkim) const;
  void AddFrame(TFrame aFrame);
  // Queues what the item reader of aLane hands on; waits while its share of kPlanBatchesAhead batches
  // waits. Lets its batches given back go first.
  void Hand(int aLane, TQueued aQueued);
  // Waits on aCondition (under aLock) until aReady, letting FWhileWaiting run every few tens of
  // milliseconds.
  void Wait(std::unique_lock<std::mutex>& aLock, const std::function<bool()>& aReady);
  // The next thing the item readers handed on, in the order of the file; False when they ended (a
  // failure raises).
  bool Take(TQueued& aQueued);
  // Passes over what the item readers hand on up to the end of the block anIndex, then through aSections
  // item sections of the block after it; raises their failure when it meets one.
  void SkipItemsThrough(int32_t anIndex, size_t aSections);

  const std::string FFileName;
  const TTalmirFileType FKind;
  const std::string FVersion;
  const bool FParcels;
  const bool FRealtyObjects;
  std::function<void()> FWhileWaiting;

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::atomic<bool> FStop{false};
  // The first reader's.
  std::vector<TFrame> FFrames;
  bool FFramesEnded = false;
  std::exception_ptr FFramesError;
  size_t FFramesErrorSections = 0; // item sections of the block it failed in that the first reader came to
  // The item readers'.
  TItemLane FLanes[kPlanItemReaders];

  // The import's side: the block taken last, the item sections of each kind it has still to end, and
  // the batches of the other kind met while taking one kind.
  int32_t FBlock = -1;
  int32_t FSectionsLeft[2] = {0, 0};
  std::deque<std::unique_ptr<TPlanBatch>> FPutAside;
  std::optional<TQueued> FHeld; // taken from the queue and not used yet

  std::thread FFrameReader;
};
