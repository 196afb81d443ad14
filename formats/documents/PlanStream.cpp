#include "formats/documents/PlanStream.h"

#include <chrono>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/core/NameSpaces.h"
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

// The second reader's: only the item sections are read, into batches handed on as they fill.
class TPlanStream::TItemReading : public TBlockReading {
public:
  explicit TItemReading(TPlanStream& aStream) : FStream(aStream) {}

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
      const auto hand = [&] {
        pool.reset();
        FStream.Hand({TQueued::qBatch, Block, aKind, std::move(batch)});
      };
      TXMLNodeRef node;
      while (aXmlSeqParser.ReadNextChildNode(node)) {
        if (FStream.FStop.load(std::memory_order_relaxed)) throw EAbort("Чтение файла остановлено");
        if (!batch) {
          pool = std::make_unique<TObjectPool>();
          batch = std::make_unique<TPlanBatch>(aKind);
        }
        if (aKind == biParcels)
          batch->Parcels.LoadFromXml(node.Get(), aFileType, aVersion);
        else
          batch->RealtyObjects.LoadFromXml(node.Get());
        if (batch->Count() >= kPlanBatchItems) hand();
      }
      if (batch && batch->Count() > 0) hand();
    }
    FStream.Hand({TQueued::qSectionEnd, Block, aKind, nullptr});
  }

private:
  TPlanStream& FStream;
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
    FItemReader = std::thread([this] { ReadItems(); });
  } catch (...) {
    FStop = true;
    FFrameReader.join();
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
  if (FItemReader.joinable()) FItemReader.join();
}

void TPlanStream::StartParser(TXMLSeqParser& aParser, TStream& aStream) const {
  // As the plan's document reads it (TTalmirFile::Scan): through to the end of the input.
  aParser.ReaderSettings().BreakReading = brNone;
  aParser.InitStream(aStream, FFileName);
  if (FKind == tmftKpt) ReadRootNamespaces(aParser);
}

void TPlanStream::ReadFrames() {
  // A run context of the thread's own: the file's namespace prefixes, no message pump.
  TRef<TRunContext> context = MakeRef<TRunContext>();
  TRunContextScope scope(*context);
  TObjectPool pool;
  std::exception_ptr error;
  try {
    TStoppableFileStream stream(FFileName, FStop);
    TXMLSeqParser parser;
    StartParser(parser, stream);
    TFrameReading reading;
    TCadastralBlockList::ReadBlocks(parser, FVersion, reading, [&](TRef<TCadastralBlock> aBlock) {
      AddFrame({std::move(aBlock), std::move(reading.Sections)});
      reading.Sections.clear();
    });
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFramesEnded = true;
    if (!FStop) FFramesError = error;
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

void TPlanStream::ReadItems() {
  TRef<TRunContext> context = MakeRef<TRunContext>();
  TRunContextScope scope(*context);
  std::exception_ptr error;
  try {
    TStoppableFileStream stream(FFileName, FStop);
    TXMLSeqParser parser;
    StartParser(parser, stream);
    TItemReading reading(*this);
    TCadastralBlockList::ReadBlocks(parser, FVersion, reading, [&](TRef<TCadastralBlock>) {
      Hand({TQueued::qBlockEnd, reading.Block, biParcels, nullptr});
      ++reading.Block;
    });
  } catch (...) {
    error = std::current_exception();
  }
  std::vector<std::unique_ptr<TPlanBatch>> spent;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FItemsEnded = true;
    if (!FStop) FItemsError = error;
    spent.swap(FSpent);
  }
  FChanged.notify_all();
}

void TPlanBatchRelease::operator()(TPlanBatch* aBatch) const {
  std::unique_ptr<TPlanBatch> batch(aBatch);
  if (!Stream || !batch) return;
  std::lock_guard<std::mutex> lock(Stream->FMutex);
  // Once the second reader has ended, the import's thread lets the batch go.
  if (!Stream->FItemsEnded) Stream->FSpent.push_back(std::move(batch));
}

void TPlanStream::ReleaseSpent() {
  std::vector<std::unique_ptr<TPlanBatch>> spent;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    spent.swap(FSpent);
  }
}

void TPlanStream::Hand(TQueued aQueued) {
  ReleaseSpent();
  std::unique_lock<std::mutex> lock(FMutex);
  if (aQueued.What == TQueued::qBatch) {
    FChanged.wait(lock, [this] { return FStop || FQueuedBatches < kPlanBatchesAhead; });
    ++FQueuedBatches;
  }
  if (FStop) throw EAbort("Чтение файла остановлено");
  FQueue.push_back(std::move(aQueued));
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
  Wait(lock, [this] { return !FQueue.empty() || FItemsEnded; });
  if (FQueue.empty()) {
    if (FItemsError) std::rethrow_exception(FItemsError);
    return false;
  }
  aQueued = std::move(FQueue.front());
  FQueue.pop_front();
  if (aQueued.What == TQueued::qBatch) --FQueuedBatches;
  lock.unlock();
  FChanged.notify_all();
  return true;
}

void TPlanStream::SkipItemsThrough(int32_t anIndex) {
  TQueued queued;
  while (Take(queued))
    if (queued.What == TQueued::qBlockEnd && queued.Block >= anIndex) return;
}

const TCadastralBlock* TPlanStream::Block(int32_t anIndex) {
  const size_t index = static_cast<size_t>(anIndex);
  std::exception_ptr framesError;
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
  }
  // The second reader meets any failure in the items before the first reader's; it is the one to raise.
  SkipItemsThrough(anIndex + 1);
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
    // The next block's (the two readers found different sections, as in a file changed meanwhile).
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
    }
  }
  return TPlanBatchRef();
}
