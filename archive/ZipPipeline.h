// ZipPipeline: decoding ahead of the item loop, on two worker threads that
// live for one extraction or test run. Internal to the archive folder.
//
// The item loop (ZipExtract.cpp) stays where it is, on the caller's thread,
// with every event, dialog, file operation and write. What it would do next
// with the archive's bytes — decrypt them and inflate them — is a pure
// function of those bytes and the item's keys, so it can be done early:
//
//   caller: reads item data ahead into the input ring (FillAhead)
//     -> W1: decrypts encrypted blocks in place, blocks of up to four items
//            in step (each item's own blocks in order)
//       -> W2: inflates (stored blocks pass as they are) and folds the
//              CRC-32, cutting the output where the serial decoder does
//         -> caller: per block, after that block's progress events, writes
//            the pieces and meets each failure where the serial decoder does
//
// Which items come next is a guess (the selection, the current password):
// each item's work is a job carrying everything its output depends on (data
// position and size, method, keys after the password check, declared size).
// When the loop decodes an item it claims the job; a job that does not match
// what the loop computed is thrown away with everything after it, and the
// item is decoded afresh through the pipeline. So a hook that changes the
// password, skips items or retries one costs only the work done ahead.
//
// Memory is bounded: two rings of 4 MiB (compressed and decoded bytes) and
// at most kMaxJobs jobs ahead, whatever the items' sizes.
#pragma once

#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/ZipCrypt.h"

namespace velmorak::zippipe {

// What an item's decoded output depends on.
struct TJobParams {
  int Index = -1;            // catalogue index
  std::int64_t DataPos = 0;  // first byte of item data (after an encryption header)
  std::int64_t Size = 0;     // bytes of item data to decode
  std::uint16_t Method = 0;  // 0 stored, 8 deflated
  bool Encrypted = false;
  zipcrypt::TKeys Keys;        // after the encryption header, when Encrypted
  std::uint64_t Expected = 0;  // declared uncompressed size
  bool operator==(const TJobParams& o) const;
};

// One piece of an item's decoded output, or the end of one of its blocks.
struct TRecord {
  enum TKind : std::uint8_t {
    rkChunk,      // Data/Count: one piece to write; CrcAfter: the CRC-32 once it is folded in
    rkBlockEnd,   // the block's input is used up
    rkStreamEnd,  // the deflate stream ended in this block: the item ends
    rkFailed,     // inflate failed, or the block could not be read whole
  };
  std::uint64_t Job = 0;
  std::int64_t Block = 0;
  TKind Kind = rkBlockEnd;
  const std::uint8_t* Data = nullptr;
  std::size_t Count = 0;
  std::uint32_t CrcAfter = 0;
  bool Stored = false;  // Data is the stored block itself, in the input ring
};

// A fixed buffer handing out contiguous pieces; they may be given back in
// any order, and their room is reused first in, first out.
class TRing {
 public:
  explicit TRing(std::size_t Capacity) : FBuf(new std::uint8_t[Capacity]), FCapacity(Capacity) {}
  // nullptr when Count (1..capacity) bytes do not fit now.
  std::uint8_t* Alloc(std::size_t Count);
  // The newest piece keeps its first Count bytes (0 gives it back).
  void ShrinkBack(std::size_t Count);
  void Free(const std::uint8_t* Piece);
  void FreeFront() { Free(FBuf.get() + FLive.front().Offset); }
  std::size_t Used() const { return FUsed; }  // bytes not yet reusable

 private:
  struct TPiece {
    std::size_t Offset, Size;
    bool Freed;
  };
  std::unique_ptr<std::uint8_t[]> FBuf;
  std::size_t FCapacity;
  std::size_t FUsed = 0;
  std::deque<TPiece> FLive;
};

class TDecodePipeline {
 public:
  // Reads Count bytes at Pos of the archive; returns the number read.
  using TReadAt = std::function<std::int64_t(std::int64_t Pos, void* Buffer, std::int64_t Count)>;
  // The next item worth decoding ahead, from Index on: fills P, leaves Index
  // after it and returns true; false when there is none (for now).
  using TNextJob = std::function<bool(int& Index, TJobParams& P)>;

  // The running pipeline, or nullptr when its threads cannot start (the
  // caller then decodes serially).
  static std::unique_ptr<TDecodePipeline> Start(TReadAt ReadAt, TNextJob NextJob);
  // Stops the workers and waits for them; whatever was decoded ahead is lost.
  ~TDecodePipeline();

  // Called by the item loop, on the caller's thread only.
  // The job for P, decoded ahead or started now; 0 when inflate cannot be
  // set up (out of memory).
  std::uint64_t Claim(const TJobParams& P);
  // The next record of block Block of job Job, waiting for it. The record
  // (and the piece it points to) stays valid until the next call of Next or
  // Finish.
  const TRecord& Next(std::uint64_t Job, std::int64_t Block);
  // The loop is done with the job (finished, failed or cancelled).
  void Finish(std::uint64_t Job);

  // Whether the pipeline is used for a run (tests decode both ways).
  static void SetEnabled(bool Enabled);
  static bool Enabled();

 private:
  struct TJob;
  struct TSlot;

  TDecodePipeline(TReadAt ReadAt, TNextJob NextJob);
  std::shared_ptr<TJob> NewJob(const TJobParams& P);  // nullptr when inflate cannot start
  // Reads ahead while the input ring has room; true when it read something.
  // Forced: whenever the input ring has room; otherwise only when little is
  // left ahead.
  bool FillAhead(bool Force);
  void DecryptLoop();
  void InflateLoop();
  void Decode(TSlot& Slot);
  void DecodeBlock(TSlot& Slot);
  std::uint8_t* AllocOutput(std::size_t Count, const TJob& Job);
  // Queues records under one lock; Keep, when given, is what the newest
  // output piece keeps of its room (0 gives it back).
  static constexpr std::size_t kKeepAll = ~std::size_t(0);
  void Push(std::initializer_list<TRecord> Records, std::size_t Keep = kKeepAll);
  void ReleaseHeld();                // REQUIRES: FMutex held
  bool RoomForInflate() const;       // REQUIRES: FMutex held
  void FreeChunk(const TRecord& R);  // REQUIRES: FMutex held
  void WakeCallerBeforeSleeping();   // REQUIRES: FMutex held

  TReadAt FReadAt;
  TNextJob FNextJob;

  std::mutex FMutex;
  std::condition_variable FCallerCv, FDecryptCv, FInflateCv;
  bool FStop = false;
  TRing FIn, FOut;
  std::deque<std::shared_ptr<TJob>> FJobs;  // claimed or ahead, in item order
  std::deque<TSlot> FSlots;                 // blocks read, oldest first
  std::uint64_t FSlotBase = 0;              // sequence number of FSlots.front()
  std::deque<TRecord> FRecords;
  bool FHeld = false;            // the loop holds FRecords.front()
  std::size_t FQueuedBytes = 0;  // output bytes in FRecords
  std::uint64_t FFreed = 0;      // input pieces given back, so a waiting caller reads again
  // Who sleeps, and for what: a stage is woken only when it waits for what
  // has just happened.
  bool FCallerWaits = false, FDecryptWaits = false, FInflateWaitsSlot = false, FInflateWaitsRoom = false;
  std::exception_ptr FFailure;

  // Caller-side state.
  std::shared_ptr<TJob> FFill;  // the job whose blocks are being read
  std::uint64_t FNextId = 1;
  int FAheadIndex = 0;         // where the guessing resumes
  bool FAheadBlocked = false;  // until the loop claims past it

  std::vector<const TJob*> FDecryptSeen;  // W1's scratch, allocated once
  std::thread FDecryptThread, FInflateThread;
};

}  // namespace velmorak::zippipe
