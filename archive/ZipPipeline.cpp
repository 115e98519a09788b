// ZipPipeline: the decode-ahead stages (see ZipPipeline.h). One mutex guards
// the queues and the rings; the heavy work — reading, decrypting, inflating,
// folding the CRC — runs outside it, on pieces that belong to one stage at a
// time: an input piece to the caller until it is queued, then to W1 until it
// is marked ready, then to W2 until W2 gives it back (a stored block goes
// back to the caller as its own output, until it is written); an output piece to
// W2 until its record is queued, then to the caller until it is written.
#include "archive/ZipPipeline.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "archive/ZACrc.h"

namespace velmorak::zippipe {

namespace {

// The serial decoder's block: item data is read and its progress reported
// in blocks of this size, so the pipeline cuts it the same way.
constexpr std::int64_t kBlock = 1048576;
// Each ring holds several blocks, so that reading, decrypting, inflating and
// writing can each be a few blocks apart.
constexpr std::size_t kInputRing = 4 * kBlock;
constexpr std::size_t kOutputRing = 4 * kBlock;
// Items guessed ahead; each holds a little inflate state until W2 is done
// with it. Reading ahead resumes when the jobs or the compressed bytes ahead
// fall below half of their bound, so the workers are woken for many small
// items at once instead of one by one.
constexpr std::size_t kMaxJobs = 256;
// Records that make a batch worth waking the loop for.
constexpr std::size_t kWakeRecords = 64;

std::atomic<bool> gEnabled{true};

}  // namespace

bool TJobParams::operator==(const TJobParams& o) const {
  return Index == o.Index && DataPos == o.DataPos && Size == o.Size && Method == o.Method &&
         Encrypted == o.Encrypted && Expected == o.Expected &&
         (!Encrypted || (Keys.Key0 == o.Keys.Key0 && Keys.Key1 == o.Keys.Key1 && Keys.Key2 == o.Keys.Key2));
}

// --- Ring -----------------------------------------------------------------------------------

std::uint8_t* TRing::Alloc(std::size_t Count) {
  std::size_t at = 0;
  if (!FLive.empty()) {
    const std::size_t front = FLive.front().Offset;
    const std::size_t end = FLive.back().Offset + FLive.back().Size;
    if (FLive.back().Offset >= front) {
      // Live bytes run from front to end: room after end, or before front.
      if (FCapacity - end >= Count)
        at = end;
      else if (front >= Count)
        at = 0;
      else
        return nullptr;
    } else {
      // Wrapped: the only room lies between end and front.
      if (front - end < Count) return nullptr;
      at = end;
    }
  }
  FLive.push_back(TPiece{at, Count, false});
  FUsed += Count;
  return FBuf.get() + at;
}

void TRing::ShrinkBack(std::size_t Count) {
  FUsed -= FLive.back().Size - Count;
  if (Count == 0)
    FLive.pop_back();
  else
    FLive.back().Size = Count;
}

void TRing::Free(const std::uint8_t* Piece) {
  const std::size_t offset = static_cast<std::size_t>(Piece - FBuf.get());
  for (TPiece& p : FLive)
    if (p.Offset == offset && !p.Freed) {
      p.Freed = true;
      break;
    }
  while (!FLive.empty() && FLive.front().Freed) {
    FUsed -= FLive.front().Size;
    FLive.pop_front();
  }
}

// --- Jobs and slots ---------------------------------------------------------------------------

struct TDecodePipeline::TJob {
  std::uint64_t Id = 0;
  TJobParams P;
  std::size_t OutSize = 0;  // the serial decoder's output buffer size for the item
  std::atomic<bool> Cancelled{false};
  bool Claimed = false;  // caller
  // Caller: the next block to read, and whether reading stopped short.
  std::int64_t NextBlock = 0;
  bool ReadEnded = false;
  zipcrypt::TKeys Keys;  // W1: the running keys
  z_stream Z{};          // W2 (set up by the caller before any block is queued)
  bool ZReady = false;
  std::uint32_t Crc = 0;  // W2
  bool Ended = false;     // W2: the stream ended or failed; later blocks are dropped

  ~TJob() {
    if (ZReady) inflateEnd(&Z);
  }
};

struct TDecodePipeline::TSlot {
  std::shared_ptr<TJob> Job;
  std::int64_t Block = 0;
  std::uint8_t* Data = nullptr;
  std::size_t Count = 0;
  bool Short = false;       // fewer bytes than the block could be read
  bool Ready = false;       // decrypted, or nothing to decrypt
  bool HandedOver = false;  // a stored block, written by the loop from here
};

// --- Life -----------------------------------------------------------------------------------

void TDecodePipeline::SetEnabled(bool Enabled) {
  gEnabled = Enabled;
}

bool TDecodePipeline::Enabled() {
  return gEnabled;
}

TDecodePipeline::TDecodePipeline(TReadAt ReadAt, TNextJob NextJob)
    : FReadAt(std::move(ReadAt)), FNextJob(std::move(NextJob)), FIn(kInputRing), FOut(kOutputRing) {
  FDecryptSeen.reserve(2 * kMaxJobs);
}

std::unique_ptr<TDecodePipeline> TDecodePipeline::Start(TReadAt ReadAt, TNextJob NextJob) {
  std::unique_ptr<TDecodePipeline> p(new TDecodePipeline(std::move(ReadAt), std::move(NextJob)));
  try {
    p->FDecryptThread = std::thread([q = p.get()] { q->DecryptLoop(); });
    p->FInflateThread = std::thread([q = p.get()] { q->InflateLoop(); });
  } catch (const std::system_error&) {
    return nullptr;  // the destructor stops a thread that did start
  }
  return p;
}

TDecodePipeline::~TDecodePipeline() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
    for (auto& job : FJobs) job->Cancelled = true;
  }
  FDecryptCv.notify_all();
  FInflateCv.notify_all();
  if (FDecryptThread.joinable()) FDecryptThread.join();
  if (FInflateThread.joinable()) FInflateThread.join();
}

std::shared_ptr<TDecodePipeline::TJob> TDecodePipeline::NewJob(const TJobParams& P) {
  auto job = std::make_shared<TJob>();
  job->Id = FNextId++;
  job->P = P;
  job->Keys = P.Keys;
  job->OutSize = static_cast<std::size_t>(std::clamp<std::uint64_t>(P.Expected, 16384, kBlock));
  if (P.Method == 8) {
    // Raw deflate, as the serial decoder sets it up.
    if (inflateInit2(&job->Z, -MAX_WBITS) != Z_OK) return nullptr;
    job->ZReady = true;
  }
  return job;
}

// --- The caller's side ------------------------------------------------------------------------

bool TDecodePipeline::RoomForInflate() const {
  // W2, once the output ring is full, is woken when half of it is free
  // again, not for every piece the loop writes.
  return FInflateWaitsRoom && FOut.Used() <= kOutputRing / 2;
}

std::uint64_t TDecodePipeline::Claim(const TJobParams& P) {
  // Jobs of items the loop has passed (skipped, or done and now retried)
  // are dropped; the guess for this item is kept only if it is exact.
  bool dropped = false;
  while (!FJobs.empty() && (FJobs.front()->P.Index < P.Index || FJobs.front()->Claimed)) {
    FJobs.front()->Cancelled = true;
    FJobs.pop_front();
    dropped = true;
  }
  std::shared_ptr<TJob> job;
  if (!FJobs.empty() && FJobs.front()->P == P) {
    job = FJobs.front();
  } else {
    dropped = dropped || !FJobs.empty();
    for (auto& j : FJobs) j->Cancelled = true;
    FJobs.clear();
    FFill.reset();
    job = NewJob(P);
    if (!job) return 0;
    FJobs.push_back(job);
    if (P.Size > 0) FFill = job;
    FAheadIndex = P.Index + 1;
  }
  job->Claimed = true;
  FAheadBlocked = false;  // the password or the selection may have changed
  if (dropped) {
    // W2 may be waiting for room to decode a dropped job.
    std::lock_guard<std::mutex> lock(FMutex);
    if (FInflateWaitsRoom) FInflateCv.notify_one();
  }
  FillAhead(false);
  return job->Id;
}

bool TDecodePipeline::FillAhead(bool Force) {
  if (!Force && FJobs.size() >= kMaxJobs / 2) return false;
  if (!Force) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FIn.Used() >= kInputRing / 2) return false;
  }
  bool read = false, wakeDecrypt = false, wakeInflate = false;
  while (true) {
    if (FFill && (FFill->Cancelled || FFill->ReadEnded || FFill->NextBlock * kBlock >= FFill->P.Size))
      FFill.reset();
    if (!FFill) {
      if (FAheadBlocked || FJobs.size() >= kMaxJobs) break;
      TJobParams p;
      int index = FAheadIndex;
      std::shared_ptr<TJob> job;
      try {
        if (FNextJob(index, p)) job = NewJob(p);
      } catch (...) {
        // A guess that cannot be made is no failure: the loop meets the
        // same item itself.
      }
      FAheadIndex = index;
      if (!job) {
        FAheadBlocked = true;
        break;
      }
      FJobs.push_back(job);
      if (p.Size > 0) FFill = job;
      continue;
    }
    TJob& job = *FFill;
    const std::int64_t at = job.NextBlock * kBlock;
    const std::int64_t n = std::min(kBlock, job.P.Size - at);
    std::uint8_t* buffer;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      buffer = FIn.Alloc(static_cast<std::size_t>(n));
    }
    if (!buffer) break;
    std::int64_t got = 0;
    try {
      got = FReadAt(job.P.DataPos + at, buffer, n);
    } catch (...) {
      got = -1;  // a block that cannot be read fails where the loop reaches it
    }
    const bool isShort = got != n;
    const bool decrypt = job.P.Encrypted && !isShort;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FSlots.push_back(TSlot{FFill, job.NextBlock, buffer, static_cast<std::size_t>(n), isShort, !decrypt});
      // The loop waits for a claimed job's blocks: they go at once, the
      // guesses when the filling stops.
      if (job.Claimed) {
        if (decrypt && FDecryptWaits) FDecryptCv.notify_one();
        if (!decrypt && FInflateWaitsSlot) FInflateCv.notify_one();
      }
    }
    (decrypt ? wakeDecrypt : wakeInflate) = true;
    ++job.NextBlock;
    job.ReadEnded = isShort;
    read = true;
  }
  if (wakeDecrypt || wakeInflate) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (wakeDecrypt && FDecryptWaits) FDecryptCv.notify_one();
    if (wakeInflate && FInflateWaitsSlot) FInflateCv.notify_one();
  }
  return read;
}

const TRecord& TDecodePipeline::Next(std::uint64_t Job, std::int64_t Block) {
  std::unique_lock<std::mutex> lock(FMutex);
  ReleaseHeld();
  while (true) {
    if (FFailure) std::rethrow_exception(FFailure);
    // Output of jobs the loop has left behind.
    bool freed = false;
    while (!FRecords.empty() && FRecords.front().Job < Job) {
      if (FRecords.front().Kind == TRecord::rkChunk) FreeChunk(FRecords.front()), freed = true;
      FRecords.pop_front();
    }
    if (freed && RoomForInflate()) FInflateCv.notify_one();
    if (!FRecords.empty()) {
      TRecord& r = FRecords.front();
      if (r.Job != Job || r.Block != Block) {
        // The stages run in order; anything else is a fault of this file,
        // and the item fails rather than take bytes that are not its own.
        static const TRecord kOutOfOrder{0, 0, TRecord::rkFailed, nullptr, 0, 0};
        FRecords.push_front(kOutOfOrder);
      }
      FHeld = true;
      return FRecords.front();
    }
    const std::uint64_t freedBefore = FFreed;
    lock.unlock();
    const bool read = FillAhead(true);
    lock.lock();
    if (read) continue;
    FCallerWaits = true;
    FCallerCv.wait(lock, [&] { return FFailure || !FRecords.empty() || FFreed != freedBefore; });
    FCallerWaits = false;
  }
}

void TDecodePipeline::ReleaseHeld() {
  if (!FHeld) return;
  FHeld = false;
  if (FRecords.front().Kind != TRecord::rkChunk) return FRecords.pop_front();
  FreeChunk(FRecords.front());
  FRecords.pop_front();
  if (RoomForInflate()) FInflateCv.notify_one();
}

void TDecodePipeline::FreeChunk(const TRecord& R) {
  FQueuedBytes -= R.Count;
  if (R.Stored)
    FIn.Free(R.Data);
  else
    FOut.FreeFront();
}

void TDecodePipeline::Finish(std::uint64_t Job) {
  for (auto it = FJobs.begin(); it != FJobs.end(); ++it) {
    if ((*it)->Id != Job) continue;
    (*it)->Cancelled = true;
    FJobs.erase(it);
    break;
  }
  // W2 may be waiting for room to write more of it.
  std::lock_guard<std::mutex> lock(FMutex);
  ReleaseHeld();
  if (FInflateWaitsRoom) FInflateCv.notify_one();
}

// --- W1: decryption -------------------------------------------------------------------------------

void TDecodePipeline::DecryptLoop() {
  // Blocks of different items are independent: up to four of them are
  // decrypted in step, a quantum at a time, each the earliest waiting block
  // of its item (an item's blocks follow one chain of keys).
  constexpr int kStreams = 4;
  constexpr std::size_t kQuantum = 65536;
  TSlot* active[kStreams];
  std::size_t done[kStreams];
  int count = 0;
  std::vector<const TJob*>& seen = FDecryptSeen;
  std::unique_lock<std::mutex> lock(FMutex);
  while (true) {
    bool frontReady = false;
    for (int i = 0; i < count;) {
      if (done[i] < active[i]->Count) {
        ++i;
        continue;
      }
      active[i]->Ready = true;
      frontReady = frontReady || active[i] == &FSlots.front();
      --count;
      active[i] = active[count], done[i] = done[count];
    }
    if (frontReady && FInflateWaitsSlot) FInflateCv.notify_one();
    if (FStop) return;
    if (count < kStreams) {
      // A slot waiting here is encrypted (the others are ready when queued),
      // and stays queued until W1 marks it ready, so pointers to it hold.
      seen.clear();
      for (TSlot& slot : FSlots) {
        if (slot.Ready || std::find(seen.begin(), seen.end(), slot.Job.get()) != seen.end()) continue;
        if (seen.size() == seen.capacity()) break;  // W1 allocates nothing
        seen.push_back(slot.Job.get());
        if (std::find(active, active + count, &slot) != active + count) continue;
        active[count] = &slot, done[count] = 0;
        if (++count == kStreams) break;
      }
    }
    if (count == 0) {
      FDecryptWaits = true;
      FDecryptCv.wait(lock);
      FDecryptWaits = false;
      continue;
    }
    lock.unlock();
    std::size_t quantum = kQuantum;
    zipcrypt::TKeys* keys[kStreams];
    std::uint8_t* data[kStreams];
    int streams = 0;
    for (int i = 0; i < count; ++i) {
      if (active[i]->Job->Cancelled) {
        done[i] = active[i]->Count;  // nobody reads it
        continue;
      }
      quantum = std::min(quantum, active[i]->Count - done[i]);
    }
    for (int i = 0; i < count; ++i) {
      if (done[i] == active[i]->Count) continue;
      keys[streams] = &active[i]->Job->Keys;
      data[streams++] = active[i]->Data + done[i];
      done[i] += quantum;
    }
    if (streams > 0) zipcrypt::DecryptInStep(keys, data, streams, quantum);
    lock.lock();
  }
}

// --- W2: inflate and CRC ------------------------------------------------------------------------

void TDecodePipeline::InflateLoop() {
  try {
    std::unique_lock<std::mutex> lock(FMutex);
    while (true) {
      if (FStop) return;
      if (FSlots.empty() || !FSlots.front().Ready) {
        WakeCallerBeforeSleeping();
        FInflateWaitsSlot = true;
        FInflateCv.wait(lock);
        FInflateWaitsSlot = false;
        continue;
      }
      TSlot& slot = FSlots.front();
      lock.unlock();
      Decode(slot);
      lock.lock();
      if (!slot.HandedOver) FIn.Free(slot.Data);
      FSlots.pop_front();
      ++FSlotBase;
      ++FFreed;
    }
  } catch (...) {
    // Out of memory for a queue entry: the caller meets it at its next record.
    std::lock_guard<std::mutex> lock(FMutex);
    FFailure = std::current_exception();
    FCallerCv.notify_one();
  }
}

std::uint8_t* TDecodePipeline::AllocOutput(std::size_t Count, const TJob& Job) {
  std::unique_lock<std::mutex> lock(FMutex);
  while (true) {
    if (FStop || Job.Cancelled) return nullptr;
    if (std::uint8_t* p = FOut.Alloc(Count)) return p;
    WakeCallerBeforeSleeping();
    FInflateWaitsRoom = true;
    FInflateCv.wait(lock);
    FInflateWaitsRoom = false;
  }
}

// A loop waiting for W2 is woken for a batch of output, not for each piece:
// when a block's worth of it or many records wait, and in any case before
// W2 itself goes to sleep.
void TDecodePipeline::Push(std::initializer_list<TRecord> Records, std::size_t Keep) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (Keep != kKeepAll) FOut.ShrinkBack(Keep);
  for (const TRecord& r : Records) {
    FRecords.push_back(r);
    FQueuedBytes += r.Count;
  }
  if (FCallerWaits && (FQueuedBytes >= kBlock || FRecords.size() >= kWakeRecords)) FCallerCv.notify_one();
}

void TDecodePipeline::WakeCallerBeforeSleeping() {
  if (FCallerWaits) FCallerCv.notify_one();
}

// Mirrors the serial decoder block for block: the same inflate calls on the
// same input with the same output buffer size give the same pieces, so a
// failure (or a size check in the caller) falls between the same bytes.
void TDecodePipeline::Decode(TSlot& Slot) {
  TJob& job = *Slot.Job;
  if (job.Cancelled || job.Ended) return;
  DecodeBlock(Slot);
  // The inflate state (and its 32 KiB window) goes as soon as the job needs
  // it no more, not when the loop reaches the item.
  if (job.ZReady && (job.Ended || Slot.Block == (job.P.Size - 1) / kBlock)) {
    inflateEnd(&job.Z);
    job.ZReady = false;
  }
}

void TDecodePipeline::DecodeBlock(TSlot& Slot) {
  TJob& job = *Slot.Job;
  TRecord end;
  end.Job = job.Id;
  end.Block = Slot.Block;
  end.Kind = TRecord::rkBlockEnd;
  TRecord chunk = end;
  chunk.Kind = TRecord::rkChunk;
  if (Slot.Short) {
    job.Ended = true;
    end.Kind = TRecord::rkFailed;
    return Push({end});
  }
  if (job.P.Method == 0) {
    // The block is its own output: the loop writes it from the input ring
    // and gives it back.
    job.Crc = ZACrc32(job.Crc, Slot.Data, Slot.Count);
    chunk.Data = Slot.Data, chunk.Count = Slot.Count, chunk.CrcAfter = job.Crc, chunk.Stored = true;
    Slot.HandedOver = true;
    return Push({chunk, end});
  }
  z_stream& z = job.Z;
  z.next_in = Slot.Data;
  z.avail_in = static_cast<uInt>(Slot.Count);
  while (true) {
    std::uint8_t* out = AllocOutput(job.OutSize, job);
    if (!out) return;
    z.next_out = out;
    z.avail_out = static_cast<uInt>(job.OutSize);
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = job.OutSize - z.avail_out;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      job.Ended = true;
      end.Kind = TRecord::rkFailed;
      return Push({end}, 0);
    }
    // As the serial decoder: the block ends when its input is used up and
    // no output is pending, or when inflate can go no further; the stream's
    // end ends the item.
    bool done = (result == Z_BUF_ERROR && produced == 0) || !(z.avail_in > 0 || z.avail_out == 0);
    if (result == Z_STREAM_END) {
      job.Ended = done = true;
      end.Kind = TRecord::rkStreamEnd;
    }
    if (produced == 0) {
      if (done) return Push({end}, 0);
      Push({}, 0);
      continue;
    }
    job.Crc = ZACrc32(job.Crc, out, produced);
    chunk.Data = out, chunk.Count = produced, chunk.CrcAfter = job.Crc;
    if (done) return Push({chunk, end}, produced);
    Push({chunk}, produced);
  }
}

}  // namespace velmorak::zippipe
