#include "formats/documents/PlanStream.h"

#include <algorithm>
#include <chrono>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/core/NameSpaces.h"
#include "formats/elements/EntitySpatial.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ObjectPool.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

// How long the import waits for a reader between two calls of its wait hook.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// The file as a reader reads it: a read after the stream is told to stop raises EAbort, so that a
// reader passing over a long stretch of the file stops within one block of input.
class TStoppableFileStream : public TFileStream {
public:
  TStoppableFileStream(const std::string& aFileName, const std::atomic<bool>& aStop)
      : TFileStream(aFileName, fmOpenRead | fmShareDenyWrite), FStop(aStop) {}

  int64_t Read(void* aBuffer, int64_t aCount) override {
    if (FStop.load(std::memory_order_relaxed)) throw EAbort("Чтение файла остановлено");
    return TFileStream::Read(aBuffer, aCount);
  }

private:
  const std::atomic<bool>& FStop;
};

} // namespace

// The first reader's: a block's own parts are read, its item sections noted and passed over.
class TPlanStream::TFrameReading : public TBlockReading {
public:
  std::vector<TBlockItems> Sections;

  void ReadItems(TXMLSeqParser& aXmlSeqParser, TCadastralBlock&, TBlockItems aKind, TTalmirFileType,
                 std::string_view) override {
    Sections.push_back(aKind);
    aXmlSeqParser.GoToPath("..");
  }
};

// An item reader's: only the item sections are read. The nodes of a section are counted off in batches
// of kPlanBatchItems, numbered through the file; the reader builds the batches whose number falls to
// its lane and passes over the others.
class TPlanStream::TItemReading : public TBlockReading {
public:
  TItemReading(TPlanStream& aStream, int aLane) : FStream(aStream), FLane(aLane) {}

  int32_t Block = 0;

  bool ReadsOwnParts() const override { return false; }

  void ReadItems(TXMLSeqParser& aXmlSeqParser, TCadastralBlock&, TBlockItems aKind, TTalmirFileType aFileType,
                 std::string_view aVersion) override {
    if (!(aKind == biParcels ? FStream.FParcels : FStream.FRealtyObjects)) {
      aXmlSeqParser.GoToPath("..");
    } else {
      // A batch's objects come from a pool of its own, given back to the system with the batch.
      std::unique_ptr<TObjectPool> pool;
      std::unique_ptr<TPlanBatch> batch;
      int32_t nodes = 0;
      const auto lane = [this] { return static_cast<int>(FBatches % kPlanItemReaders); };
      const auto done = [&] {
        if (lane() == FLane) {
          pool.reset();
          FStream.Hand(FLane, {TQueued::qBatch, Block, aKind, std::move(batch)});
        } else if (FLane == 0) {
          FStream.Hand(FLane, {TQueued::qElsewhere, Block, aKind, nullptr, lane()});
        }
        ++FBatches;
        nodes = 0;
      };
      TXMLNodeRef node;
      try {
        for (;;) {
          if (FStream.FStop.load(std::memory_order_relaxed)) throw EAbort("Чтение файла остановлено");
          if (lane() != FLane) {
            // Another reader's batch: its nodes are counted off without being queued.
            const int32_t left = kPlanBatchItems - nodes;
            const int32_t passed = aXmlSeqParser.PassOverChildNodes(left);
            nodes += passed;
            if (passed < left) break;
            done();
            continue;
          }
          if (!aXmlSeqParser.ReadNextChildNode(node)) break;
          if (!batch) {
            pool = std::make_unique<TObjectPool>();
            batch = std::make_unique<TPlanBatch>(aKind, FLane);
          }
          if (aKind == biParcels)
            batch->Parcels.LoadFromXml(node.Get(), aFileType, aVersion);
          else
            batch->RealtyObjects.LoadFromXml(node.Get());
          if (++nodes == kPlanBatchItems) done();
        }
      } catch (...) {
        // Failing in a batch another item reader builds, the first item reader still marks it: that
        // reader meets the same failure there, or one in the batch's objects before it, which is then
        // the first in the file.
        if (FLane == 0 && lane() != FLane) FStream.Hand(FLane, {TQueued::qElsewhere, Block, aKind, nullptr, lane()});
        throw;
      }
      if (nodes > 0) done();
    }
    if (FLane == 0) FStream.Hand(FLane, {TQueued::qSectionEnd, Block, aKind, nullptr});
  }

private:
  TPlanStream& FStream;
  const int FLane;
  int64_t FBatches = 0;  // batches counted off in the file so far
};

bool TPlanStream::CanRead(TTalmirFileType aKind, std::string_view aVersion) {
  const TTalmirFileKind* kind = FindTalmirFileKind(aKind, aVersion);
  return kind && kind->FCadastralBlocks && (aKind == tmftKpt || aKind == tmftEKpt);
}

TPlanStream::TPlanStream(const std::string& aFileName, TTalmirFileType aKind, std::string_view aVersion,
                         bool aParcels, bool aRealtyObjects)
    : FFileName(aFileName), FKind(aKind), FVersion(aVersion), FParcels(aParcels), FRealtyObjects(aRealtyObjects) {
  FFrameReader = std::thread([this] { ReadFrames(); });
  try {
    for (int lane = 0; lane < kPlanItemReaders; ++lane) FLanes[lane].Reader = std::thread([this, lane] { ReadItems(lane); });
  } catch (...) {
    FStop = true;
    FChanged.notify_all();
    FFrameReader.join();
    for (TItemLane& lane : FLanes)
      if (lane.Reader.joinable()) lane.Reader.join();
    throw;
  }
}

TPlanStream::~TPlanStream() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  if (FFrameReader.joinable()) FFrameReader.join();
  for (TItemLane& lane : FLanes)
    if (lane.Reader.joinable()) lane.Reader.join();
}

void TPlanStream::StartParser(TXMLSeqParser& aParser, TStream& aStream, bool aSkim) const {
  // As the plan's document reads it (TTalmirFile::Scan): through to the end of the input.
  aParser.ReaderSettings().BreakReading = brNone;
  aParser.ReaderSettings().SkimPassedOver = aSkim;
  PackSpatialUnits(aParser, FKind, FVersion);
  aParser.InitStream(aStream, FFileName);
  if (FKind == tmftKpt) ReadRootNamespaces(aParser);
}

void TPlanStream::ReadFrames() {
  // A run context of the thread's own: the file's namespace prefixes, no message pump.
  TRef<TRunContext> context = MakeRef<TRunContext>();
  TRunContextScope scope(*context);
  TObjectPool pool;
  std::exception_ptr error;
  TFrameReading reading;
  try {
    TStoppableFileStream stream(FFileName, FStop);
    TXMLSeqParser parser;
    StartParser(parser, stream, false);
    TCadastralBlockList::ReadBlocks(parser, FVersion, reading, [&](TRef<TCadastralBlock> aBlock) {
      AddFrame({std::move(aBlock), std::move(reading.Sections)});
      reading.Sections.clear();
    });
  } catch (...) {
    DescribeValueError(FFileName);
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFramesEnded = true;
    if (!FStop) FFramesError = error;
    FFramesErrorSections = reading.Sections.size();
  }
  FChanged.notify_all();
}

void TPlanStream::AddFrame(TFrame aFrame) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFrames.push_back(std::move(aFrame));
  }
  FChanged.notify_all();
}

void TPlanStream::ReadItems(int aLane) {
  TRef<TRunContext> context = MakeRef<TRunContext>();
  TRunContextScope scope(*context);
  std::exception_ptr error;
  try {
    TStoppableFileStream stream(FFileName, FStop);
    TXMLSeqParser parser;
    // What an item reader passes over, the first reader or another item reader parses.
    StartParser(parser, stream, true);
    TItemReading reading(*this, aLane);
    TCadastralBlockList::ReadBlocks(parser, FVersion, reading, [&](TRef<TCadastralBlock>) {
      if (aLane == 0) Hand(aLane, {TQueued::qBlockEnd, reading.Block, biParcels, nullptr});
      ++reading.Block;
    });
  } catch (...) {
    DescribeValueError(FFileName);
    error = std::current_exception();
  }
  std::vector<std::unique_ptr<TPlanBatch>> spent;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FLanes[aLane].Ended = true;
    if (!FStop) FLanes[aLane].Error = error;
    spent.swap(FLanes[aLane].Spent);
  }
  FChanged.notify_all();
}

void TPlanBatchRelease::operator()(TPlanBatch* aBatch) const {
  std::unique_ptr<TPlanBatch> batch(aBatch);
  if (!Stream || !batch) return;
  std::lock_guard<std::mutex> lock(Stream->FMutex);
  // Once its reader has ended, the import's thread lets the batch go.
  auto& lane = Stream->FLanes[batch->Lane];
  if (!lane.Ended) lane.Spent.push_back(std::move(batch));
}

void TPlanStream::Hand(int aLane, TQueued aQueued) {
  TItemLane& lane = FLanes[aLane];
  std::vector<std::unique_ptr<TPlanBatch>> spent;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    spent.swap(lane.Spent);
  }
  spent.clear();
  std::unique_lock<std::mutex> lock(FMutex);
  if (aQueued.What == TQueued::qBatch) {
    constexpr size_t share = std::max<size_t>(1, kPlanBatchesAhead / kPlanItemReaders);
    FChanged.wait(lock, [&] { return FStop || lane.QueuedBatches < share; });
    ++lane.QueuedBatches;
  }
  if (FStop) throw EAbort("Чтение файла остановлено");
  lane.Queue.push_back(std::move(aQueued));
  lock.unlock();
  FChanged.notify_all();
}

void TPlanStream::Wait(std::unique_lock<std::mutex>& aLock, const std::function<bool()>& aReady) {
  while (!FChanged.wait_for(aLock, kWaitSlice, aReady)) {
    if (!FWhileWaiting) continue;
    aLock.unlock();
    FWhileWaiting();
    aLock.lock();
  }
}

bool TPlanStream::Take(TQueued& aQueued) {
  if (FHeld) {
    aQueued = std::move(*FHeld);
    FHeld.reset();
    return true;
  }
  std::unique_lock<std::mutex> lock(FMutex);
  // The first lane gives the order of the file; another lane's batch comes where it marks it.
  TItemLane& first = FLanes[0];
  Wait(lock, [&] { return !first.Queue.empty() || first.Ended; });
  if (first.Queue.empty()) {
    if (first.Error) std::rethrow_exception(first.Error);
    return false;
  }
  TItemLane& lane = first.Queue.front().What == TQueued::qElsewhere ? FLanes[first.Queue.front().Lane] : first;
  if (&lane != &first) {
    Wait(lock, [&] { return !lane.Queue.empty() || lane.Ended; });
    if (lane.Queue.empty()) {
      // That reader failed before the batch, or found the file otherwise (changed meanwhile).
      if (lane.Error) std::rethrow_exception(lane.Error);
      return false;
    }
    first.Queue.pop_front();
  }
  aQueued = std::move(lane.Queue.front());
  lane.Queue.pop_front();
  if (aQueued.What == TQueued::qBatch) --lane.QueuedBatches;
  lock.unlock();
  FChanged.notify_all();
  return true;
}

void TPlanStream::SkipItemsThrough(int32_t anIndex, size_t aSections) {
  bool blockEnded = anIndex < 0;
  TQueued queued;
  while (!(blockEnded && aSections == 0) && Take(queued)) {
    if (queued.Block <= anIndex) {
      if (queued.What == TQueued::qBlockEnd && queued.Block == anIndex) blockEnded = true;
    } else {
      blockEnded = true;
      if (queued.What == TQueued::qSectionEnd) --aSections;
    }
  }
}

const TCadastralBlock* TPlanStream::Block(int32_t anIndex) {
  const size_t index = static_cast<size_t>(anIndex);
  std::exception_ptr framesError;
  int32_t lastFrame;
  size_t sections;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    Wait(lock, [&] { return FFrames.size() > index + 1 || FFramesEnded; });
    if (FFrames.size() > index + 1 || (FFramesEnded && !FFramesError)) {
      FBlock = anIndex;
      FPutAside.clear();
      FSectionsLeft[biParcels] = FSectionsLeft[biRealtyObjects] = 0;
      if (index >= FFrames.size()) return nullptr;
      for (TBlockItems kind : FFrames[index].Sections) ++FSectionsLeft[kind];
      return FFrames[index].Block.Get();
    }
    framesError = FFramesError;
    lastFrame = static_cast<int32_t>(FFrames.size()) - 1;
    sections = FFramesErrorSections;
  }
  // The first reader failed in the block after its last frame, having come to that many of the block's
  // item sections: a failure the item readers meet before that place is the first in the file. (Failing
  // inside a section it passes over, it met malformed XML, which the item readers meet there too.)
  SkipItemsThrough(lastFrame, sections);
  std::rethrow_exception(framesError);
}

TPlanBatchRef TPlanStream::NextBatch(TBlockItems aKind) {
  for (auto it = FPutAside.begin(); it != FPutAside.end(); ++it) {
    if ((*it)->Kind != aKind) continue;
    TPlanBatchRef batch(it->release(), {this});
    FPutAside.erase(it);
    return batch;
  }
  TQueued queued;
  while (FSectionsLeft[aKind] > 0 && Take(queued)) {
    // What is left of a block taken before (its sections of a kind not asked for) goes.
    if (queued.Block < FBlock) continue;
    // The next block's (the readers found different sections, as in a file changed meanwhile).
    if (queued.Block > FBlock) {
      FHeld = std::move(queued);
      break;
    }
    switch (queued.What) {
    case TQueued::qBatch:
      if (queued.Kind == aKind) return TPlanBatchRef(queued.Batch.release(), {this});
      FPutAside.push_back(std::move(queued.Batch));
      break;
    case TQueued::qSectionEnd:
      if (FSectionsLeft[queued.Kind] > 0) --FSectionsLeft[queued.Kind];
      break;
    case TQueued::qBlockEnd:
      FSectionsLeft[biParcels] = FSectionsLeft[biRealtyObjects] = 0;
      break;
    case TQueued::qElsewhere:
      // Take follows a mark to the batch it stands for and never hands the mark on.
      break;
    }
  }
  return TPlanBatchRef();
}
