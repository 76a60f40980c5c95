#pragma once
// A pool of worker threads taking requests from a first-in first-out queue; it grows while
// requests come faster than the workers finish, replaces stuck workers and retires idle ones.
//
// Rules for the owner:
// - An event runs on a worker thread, with no pool lock held: a worker starts (and, when its
//   initialization raises, ends) while the thread that made it holds none. A handler may call
//   AddRequest and the counts, except the handler of OnQueueEmpty with ekQueueEmpty, which
//   runs under the queue lock right before the queue is cleared: AddRequest refuses a request
//   there. No handler may destroy the pool or wait for a thread that is adding requests; an
//   owner that learns of completion through OnQueueEmpty hands the destruction to another
//   thread.
// - Events and properties are set before the first request is added.
// Log lines (ThreadPoolLog) are UTF-8.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One re-entrant lock. TryEnter is true when the section was entered without waiting,
// also when the calling thread already holds it.
class TCriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  // For std::lock_guard and std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

// A request. Its slots are the caller's; the pool never reads them.
class TWorkItem {
 public:
  TWorkItem() = default;
  virtual ~TWorkItem() = default;
  TWorkItem(const TWorkItem&) = delete;
  TWorkItem& operator=(const TWorkItem&) = delete;

  // True when this request duplicates OTHER.
  virtual bool IsDuplicateOf(const TWorkItem& Other) const;
  virtual std::string DescribeForLog() const;

  int32_t Int1 = 0, Int2 = 0, Int3 = 0, Int4 = 0, Int5 = 0;
  std::string Str1, Str2, Str3, Str4, Str5, Str6, Str7, Str8, Str9, Str10, Str11, Str12, Str13,
      Str14, Str15, Str16, Str17, Str18;
};

enum TEmptyKind {
  ekQueueEmpty = 0,          // the last waiting request has just been taken
  ekProcessingFinished = 1,  // the queue is consumed and no worker is processing
};

enum TThreadState : uint8_t {
  tcsInitializing = 0,
  tcsWaiting = 1,
  tcsGetting = 2,
  tcsProcessing = 3,
  tcsProcessed = 4,
  tcsTerminating = 5,
  tcsCheckingDown = 6,
};

class TThreadsPool;
class TProcessorThread;

using TProcessRequest = std::function<void(TThreadsPool* Sender, TWorkItem* WorkItem, TProcessorThread* aThread)>;
using TQueueEmpty = std::function<void(TThreadsPool* Sender, TEmptyKind EmptyKind)>;
using TProcessorThreadInitializing = std::function<void(TThreadsPool* Sender, TProcessorThread* aThread)>;
using TProcessorThreadFinalizing = std::function<void(TThreadsPool* Sender, TProcessorThread* aThread)>;

// The log routine (Text, ThreadID, Level). SilentLog, the default, drops every line.
using TThreadPoolLogProc = void (*)(const std::string& Text, uint32_t ThreadID, int32_t Level);
void SilentLog(const std::string& Text, uint32_t ThreadID, int32_t Level);
// Set it while no pool exists.
extern TThreadPoolLogProc ThreadPoolLog;

// The tick clock (milliseconds, 32 bits, wrapping) and the period of the pool check.
struct TPoolTiming {
  std::function<uint32_t()> Clock;  // empty: the system's monotonic clock
  std::chrono::milliseconds CheckPeriod{30000};
};

// One worker. Its state, averages and ticks are written by its own thread only.
class TProcessorThread {
 public:
  // Starts the thread and waits until its initialization event has run; throws
  // std::runtime_error with the handler's message when that event raised, or when no
  // thread can be started.
  explicit TProcessorThread(TThreadsPool* Pool);
  // Ends the thread (terminate, then wait for it).
  ~TProcessorThread();
  TProcessorThread(const TProcessorThread&) = delete;
  TProcessorThread& operator=(const TProcessorThread&) = delete;

  // Marks the thread terminated and wakes it from its wait.
  void Terminate();
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
  TThreadState State() const { return state_.load(std::memory_order_acquire); }
  uint32_t ThreadID() const { return threadId_.load(std::memory_order_acquire); }

  uint32_t AverageProcessingTime() const;
  uint32_t AverageWaitingTime() const;
  // Marked terminated, or processing one request longer than the pool's ThreadDeadTimeout.
  bool IsDead() const;
  // The thread body has returned (tested without waiting).
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  bool IsIdle() const;
  bool ProcessesDuplicateOf(const TWorkItem& WorkItem);
  // A new worker's average wait, in ms (also counted for a worker that is still starting).
  static constexpr uint32_t kInitialWaitingTime = 1000;
  static uint32_t Blend(uint32_t Average, uint32_t Sample) {
    return static_cast<uint32_t>((2ull * Average + Sample) / 3);
  }

 private:
  friend class TThreadsPool;
  void Execute();
  void WriteLog(const std::string& text, int32_t level) const;
  void SetState(TThreadState s) { state_.store(s, std::memory_order_release); }

  TThreadsPool* FPool;
  std::string FInitError;
  TCriticalSection FItemLock;  // guards FCurrentItem
  TWorkItem* FCurrentItem = nullptr;
  std::atomic<uint32_t> FAverageProcessingTime{5000};
  std::atomic<uint32_t> FAverageWaitingTime{kInitialWaitingTime};
  std::atomic<uint32_t> FProcessingStart{0};
  std::atomic<uint32_t> FWaitingStart{0};
  std::atomic<TThreadState> state_{tcsInitializing};
  std::atomic<bool> terminated_{false};   // the terminated flag; also the terminate event
  std::atomic<bool> finished_{false};
  std::atomic<uint32_t> threadId_{0};
  // The initialization event.
  std::mutex initLock_;
  std::condition_variable initCv_;
  bool initDone_ = false;
  std::thread thread_;
};

class TThreadsPool {
 public:
  explicit TThreadsPool(TPoolTiming Timing = {});
  // Ends every worker and frees every request still queued. Never call it on one of the
  // pool's workers or from inside one of its events.
  virtual ~TThreadsPool();
  TThreadsPool(const TThreadsPool&) = delete;
  TThreadsPool& operator=(const TThreadsPool&) = delete;

  // Queues the request and wakes one worker. True when accepted: the pool then owns it and
  // WorkItem is left empty. Refused (false, the caller keeps it): with CheckDuplicates a
  // request that duplicates one still waiting or one being processed; any request added from
  // the OnQueueEmpty(ekQueueEmpty) handler; a request that no worker could be started for.
  bool AddRequest(std::unique_ptr<TWorkItem>& WorkItem, bool CheckDuplicates);

  TProcessRequest OnProcessRequest;
  TQueueEmpty OnQueueEmpty;
  TProcessorThreadFinalizing OnThreadFinalizing;
  TProcessorThreadInitializing OnThreadInitializing;
  // Read by the workers; atomic so that a change made while they run is seen whole.
  std::atomic<uint32_t> ThreadDeadTimeout{0};  // ms; 0: a busy worker never counts as dead
  std::atomic<int32_t> ThreadsMax{1};
  std::atomic<int32_t> ThreadsMin{0};

  // The periodic check (any thread; the workers run it on the check timer): replaces dead
  // workers, frees retired workers whose threads have ended, retires at most one idle worker
  // above ThreadsMin.
  void CheckPoolDown();
  // Signals the check timer now, as a period's end does.
  void SignalCheck();

  // Slots in the worker list (an empty slot counts, and one held for a worker that is still
  // starting) and retired workers not yet freed.
  int ThreadCount();
  int RetiredCount();
  // The worker in slot I, or null for an empty slot (valid while the pool holds it).
  TProcessorThread* ThreadAt(int I);
  uint32_t AverageWaitTime();
  uint32_t Now() const;

 protected:
  virtual void DoProcessRequest(TWorkItem* WorkItem, TProcessorThread* aThread);
  virtual void DoQueueEmpty(TEmptyKind EmptyKind);
  virtual void DoThreadFinalizing(TProcessorThread* aThread);
  virtual void DoThreadInitializing(TProcessorThread* aThread);
  virtual std::string InfoText() const { return std::string(); }

 private:
  friend class TProcessorThread;
  enum class Wake { Terminate, Request, Check };

  // Adds workers as the limits and the measured wait ask; false when a worker had to be made
  // and none could be. Called with no pool lock held: workers start with every lock left.
  bool GrowIfNeeded();
  // Whether a request still waiting in the queue is a duplicate of WorkItem.
  bool QueuedDuplicate(const TWorkItem& WorkItem);
  // Takes ITEM back out of the queue when the pool has no worker, not even one starting, to
  // take it; false when it has one or the request was taken meanwhile.
  bool Withdraw(TWorkItem* item);
  // Starts N workers, one after the other, holding no lock; a null entry for each that failed.
  std::vector<TProcessorThread*> StartWorkers(size_t n);
  // Puts the workers MADE into the slots held for them with MARK; a worker that failed drops
  // a grown slot and empties a replaced one. Workers the pool no longer has slots for (it is
  // being destroyed) are ended.
  void FillSlots(TProcessorThread* mark, const std::vector<TProcessorThread*>& made);
  TWorkItem* TakeRequest();
  void CheckProcessingFinished();
  void ReplaceDeadThreads();
  void FreeFinishedThreads();
  // Makes a worker; null (after the level 9 log line) when that fails.
  TProcessorThread* NewWorker();
  // The first of: this worker's terminate event, a request, the check timer.
  Wake WaitForWork(const TProcessorThread* worker);
  void WakeAll();
  void WriteLog(const std::string& text, int32_t level) const;

  TCriticalSection FQueueLock;    // guards FQueue, FQueueIndex
  TCriticalSection FThreadsLock;  // guards FThreads, FRetiredThreads
  std::vector<TWorkItem*> FQueue;
  std::vector<TProcessorThread*> FThreads;
  std::vector<TProcessorThread*> FRetiredThreads;
  size_t FQueueIndex = 0;

  // The request semaphore, the check timer and the terminate events share one wait.
  std::mutex waitLock_;
  std::condition_variable waitCv_;
  long requestCount_ = 0;     // accepted, not yet taken
  bool checkSignalled_ = true;  // due at once
  std::chrono::steady_clock::time_point nextCheck_;
  std::chrono::milliseconds checkPeriod_;
  std::function<uint32_t()> clock_;
  std::atomic<bool> destroying_{false};
};
