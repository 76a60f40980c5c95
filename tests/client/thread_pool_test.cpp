// The worker thread pool: growth, the queue, duplicates, failing handlers, dead and idle
// workers, shutdown. Also built under ThreadSanitizer (scripts/tsan-pool).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "uThreadPool.h"

namespace {

using namespace std::chrono_literals;

// Polls COND for up to five seconds.
bool WaitFor(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct Item : TWorkItem {
  Item(int id, std::atomic<int>* freed = nullptr, std::string key = {}) : id(id), freed(freed) {
    Str1 = std::move(key);
  }
  ~Item() override {
    if (freed) ++*freed;
  }
  bool IsDuplicateOf(const TWorkItem& other) const override {
    return !Str1.empty() && Str1 == other.Str1;
  }
  int id;
  std::atomic<int>* freed;
};

std::unique_ptr<TWorkItem> Make(int id, std::atomic<int>* freed = nullptr, std::string key = {}) {
  return std::make_unique<Item>(id, freed, std::move(key));
}

// A gate the handlers wait at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lk(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// A fake tick clock the test moves by hand.
struct FakeClock {
  std::atomic<uint32_t> now{1000};
  TPoolTiming Timing(std::chrono::milliseconds period = std::chrono::hours(1)) {
    return {[this] { return now.load(); }, period};
  }
};

// Log lines kept in order (the routine is set while no pool exists).
struct LogCapture {
  static std::mutex m;
  static std::vector<std::string> lines;
  static void Keep(const std::string& text, uint32_t, int32_t) {
    std::lock_guard<std::mutex> lk(m);
    lines.push_back(text);
  }
  LogCapture() {
    lines.clear();
    ThreadPoolLog = Keep;
  }
  ~LogCapture() { ThreadPoolLog = SilentLog; }
  static int Count(const std::string& text) {
    std::lock_guard<std::mutex> lk(m);
    int n = 0;
    for (const std::string& l : lines) n += l == text;
    return n;
  }
};
std::mutex LogCapture::m;
std::vector<std::string> LogCapture::lines;

TEST(ThreadPool, OneRequestGivesOneWorkerAndBothEmptyEventsInOrder) {
  std::atomic<int> freed{0};
  std::mutex m;
  std::vector<std::string> events;
  int freedAtFinish = -1;
  {
    TThreadsPool pool;
    pool.ThreadsMax = 5;
    pool.ThreadsMin = 1;
    pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem* item, TProcessorThread*) {
      std::lock_guard<std::mutex> lk(m);
      events.push_back("process " + std::to_string(static_cast<Item*>(item)->id));
    };
    pool.OnQueueEmpty = [&](TThreadsPool*, TEmptyKind kind) {
      std::lock_guard<std::mutex> lk(m);
      events.push_back(kind == ekQueueEmpty ? "queue empty" : "finished");
      if (kind == ekProcessingFinished) freedAtFinish = freed;
    };
    std::unique_ptr<TWorkItem> item = Make(7, &freed);
    ASSERT_TRUE(pool.AddRequest(item, true));
    EXPECT_EQ(item, nullptr);  // the pool owns it now
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lk(m);
      return events.size() == 3;
    }));
    EXPECT_EQ(pool.ThreadCount(), 1);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"queue empty", "process 7", "finished"}));
  EXPECT_EQ(freedAtFinish, 1);  // freed before the completion event
}

TEST(ThreadPool, DefaultLimitsGiveExactlyOneWorker) {
  std::atomic<int> processed{0};
  std::set<TProcessorThread*> workers;
  std::mutex m;
  TThreadsPool pool;  // ThreadsMin 0, ThreadsMax 1
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread* t) {
    std::lock_guard<std::mutex> lk(m);
    workers.insert(t);
    ++processed;
  };
  for (int i = 0; i < 50; ++i) {
    std::unique_ptr<TWorkItem> item = Make(i);
    ASSERT_TRUE(pool.AddRequest(item, false));
  }
  ASSERT_TRUE(WaitFor([&] { return processed == 50; }));
  EXPECT_EQ(pool.ThreadCount(), 1);
  EXPECT_EQ(workers.size(), 1u);
}

std::vector<int>* packOrder;
std::mutex* packLock;

// Workers are added one at a time while requests are taken without waiting, never past the maximum.
TEST(ThreadPool, GrowsWhileRequestsComeFasterUpToTheMaximum) {
  FakeClock clock;  // standing still: every wait measures 0 ms
  std::atomic<int> processed{0}, started{0};
  TThreadsPool pool(clock.Timing());
  pool.ThreadsMin = 1;
  pool.ThreadsMax = 3;
  pool.OnThreadInitializing = [&](TThreadsPool*, TProcessorThread*) { ++started; };
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) {
    std::this_thread::sleep_for(1ms);
    ++processed;
  };
  std::unique_ptr<TWorkItem> first = Make(0);
  ASSERT_TRUE(pool.AddRequest(first, false));
  EXPECT_EQ(pool.ThreadCount(), 1);  // a fresh worker's average wait (1000 ms) stops growth
  for (int i = 1; i < 400; ++i) {
    std::unique_ptr<TWorkItem> item = Make(i);
    ASSERT_TRUE(pool.AddRequest(item, false));
  }
  ASSERT_TRUE(WaitFor([&] { return processed == 400; }));
  EXPECT_EQ(pool.ThreadCount(), 3);
  EXPECT_EQ(started, 3);
}

// Requests queued while no worker exists are then taken in order by one worker; the queue
// packs on the take that finds the index at three quarters of more than 127 slots.
TEST(ThreadPool, QueueIsFifoAndPacksAtItsThreshold) {
  struct Case {
    int slots;
    int packAt;  // the take (from 0) that packs first; -1: never
  } cases[] = {{200, 150}, {128, 96}, {127, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slots);
    LogCapture log;  // restores the silent routine
    std::vector<int> order;  // item ids, -1 where the queue packed
    std::mutex m;
    std::atomic<int> freed{0};
    {
      TThreadsPool pool;
      pool.ThreadsMax = 0;  // no worker yet
      pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem* item, TProcessorThread*) {
        std::lock_guard<std::mutex> lk(m);
        order.push_back(static_cast<Item*>(item)->id);
      };
      for (int i = 0; i + 1 < k.slots; ++i) {
        std::unique_ptr<TWorkItem> item = Make(i, &freed);
        ASSERT_TRUE(pool.AddRequest(item, false));
      }
      EXPECT_EQ(pool.ThreadCount(), 0);
      pool.ThreadsMax = 1;
      std::unique_ptr<TWorkItem> last = Make(k.slots - 1, &freed);
      // The pack marker goes into the same sequence as the items.
      packOrder = &order;
      packLock = &m;
      ThreadPoolLog = [](const std::string& text, uint32_t, int32_t) {
        if (text != "FQueue.Pack") return;
        std::lock_guard<std::mutex> lk(*packLock);
        packOrder->push_back(-1);
      };
      ASSERT_TRUE(pool.AddRequest(last, false));
      ASSERT_TRUE(WaitFor([&] { return freed == k.slots; }));
      EXPECT_EQ(pool.ThreadCount(), 1);
    }
    std::vector<int> expected;
    for (int i = 0; i < k.slots; ++i) {
      if (i == k.packAt) expected.push_back(-1);
      expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
  }
}

TEST(ThreadPool, DuplicatesAreRefusedWhileQueuedOrProcessed) {
  Gate gate;
  std::atomic<int> started{0}, freed{0};
  TThreadsPool pool;
  pool.ThreadsMax = 1;
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) {
    ++started;
    gate.Wait();
  };
  std::unique_ptr<TWorkItem> a = Make(1, &freed, "a");
  ASSERT_TRUE(pool.AddRequest(a, true));
  ASSERT_TRUE(WaitFor([&] { return started == 1; }));  // "a" is being processed

  std::unique_ptr<TWorkItem> a2 = Make(2, &freed, "a");
  EXPECT_FALSE(pool.AddRequest(a2, true));
  ASSERT_NE(a2, nullptr);  // refused: still the caller's, not freed
  EXPECT_EQ(freed, 0);
  std::unique_ptr<TWorkItem> b = Make(3, &freed, "b");
  EXPECT_TRUE(pool.AddRequest(b, true));
  std::unique_ptr<TWorkItem> b2 = Make(4, &freed, "b");
  EXPECT_FALSE(pool.AddRequest(b2, true));  // "b" waits in the queue
  EXPECT_TRUE(pool.AddRequest(b2, false));  // without the check it is taken
  // Base requests never duplicate one another.
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TWorkItem> plain = std::make_unique<TWorkItem>();
    EXPECT_TRUE(pool.AddRequest(plain, true));
  }
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return freed == 3; }));  // a, b, b2 (the plain ones count nothing)
  EXPECT_EQ(started, 6);
}

TEST(ThreadPool, RaisingHandlerKeepsItsWorker) {
  std::mutex m;
  std::vector<TProcessorThread*> seen;
  std::atomic<int> freed{0};
  TThreadsPool pool;
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem* item, TProcessorThread* t) {
    {
      std::lock_guard<std::mutex> lk(m);
      seen.push_back(t);
    }
    if (static_cast<Item*>(item)->id == 0) throw std::runtime_error("boom");
    if (static_cast<Item*>(item)->id == 1) throw 42;
  };
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TWorkItem> item = Make(i, &freed);
    ASSERT_TRUE(pool.AddRequest(item, false));
  }
  ASSERT_TRUE(WaitFor([&] { return freed == 3; }));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
  EXPECT_EQ(pool.ThreadCount(), 1);
}

// A worker whose initialization raises is not added; growth tries each missing worker once
// and a request that no worker can take is refused instead of waiting for ever.
TEST(ThreadPool, WorkerThatCannotStartIsSkipped) {
  std::atomic<int> attempts{0}, finalized{0}, processed{0};
  std::atomic<bool> fail{true};
  LogCapture log;
  TThreadsPool pool;
  pool.ThreadsMin = 3;
  pool.ThreadsMax = 5;
  pool.OnThreadInitializing = [&](TThreadsPool*, TProcessorThread*) {
    ++attempts;
    if (fail) throw std::runtime_error("no apartment");
  };
  pool.OnThreadFinalizing = [&](TThreadsPool*, TProcessorThread*) { ++finalized; };
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) { ++processed; };
  std::unique_ptr<TWorkItem> item = Make(1);
  EXPECT_FALSE(pool.AddRequest(item, false));
  EXPECT_NE(item, nullptr);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(finalized, 3);  // each failed worker still ran its finalization
  EXPECT_EQ(pool.ThreadCount(), 0);
  int failures = 0;
  {
    std::lock_guard<std::mutex> lk(LogCapture::m);
    for (const std::string& l : LogCapture::lines)
      failures += l.rfind("TProcessorThread.Create raise: ", 0) == 0 &&
                  l.find("\r\n\tMessage: no apartment") != std::string::npos;
  }
  EXPECT_EQ(failures, 3);
  // Once workers can start, the pool goes on.
  fail = false;
  EXPECT_TRUE(pool.AddRequest(item, false));
  EXPECT_TRUE(WaitFor([&] { return processed == 1; }));
  EXPECT_EQ(pool.ThreadCount(), 3);
}

TEST(ThreadPool, DeadWorkerIsReplacedAndFreedOnceEnded) {
  for (uint32_t timeout : {0u, 1000u}) {
    SCOPED_TRACE(timeout);
    FakeClock clock;
    Gate gate;
    std::atomic<int> started{0}, freed{0};
    TThreadsPool pool(clock.Timing());
    pool.ThreadsMin = 1;
    pool.ThreadsMax = 1;
    pool.ThreadDeadTimeout = timeout;
    pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) {
      ++started;
      gate.Wait();
    };
    std::unique_ptr<TWorkItem> item = Make(1, &freed);
    ASSERT_TRUE(pool.AddRequest(item, false));
    ASSERT_TRUE(WaitFor([&] { return started == 1; }));
    TProcessorThread* stuck = pool.ThreadAt(0);
    ASSERT_TRUE(WaitFor([&] { return stuck->State() == tcsProcessing; }));
    clock.now += 100000;
    pool.CheckPoolDown();
    if (timeout == 0) {
      EXPECT_EQ(pool.ThreadAt(0), stuck);  // never replaced, however long it runs
      EXPECT_EQ(pool.RetiredCount(), 0);
      gate.Open();
      continue;
    }
    TProcessorThread* fresh = pool.ThreadAt(0);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, stuck);
    EXPECT_EQ(pool.ThreadCount(), 1);
    EXPECT_EQ(pool.RetiredCount(), 1);
    EXPECT_EQ(freed, 0);  // its request is not interrupted
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return freed == 1; }));
    ASSERT_TRUE(WaitFor([&] {
      pool.CheckPoolDown();
      return pool.RetiredCount() == 0;
    }));
    EXPECT_EQ(pool.ThreadAt(0), fresh);
  }
}

TEST(ThreadPool, IdleWorkersRetireOnePerCheckNeverBelowTheMinimum) {
  FakeClock clock;
  std::atomic<int> finalized{0};
  TThreadsPool pool(clock.Timing());
  pool.ThreadsMin = 4;
  pool.ThreadsMax = 5;
  pool.OnThreadFinalizing = [&](TThreadsPool*, TProcessorThread*) { ++finalized; };
  std::unique_ptr<TWorkItem> item = Make(1);
  ASSERT_TRUE(pool.AddRequest(item, false));
  ASSERT_EQ(pool.ThreadCount(), 4);
  auto allWaiting = [&] {
    for (int i = 0; i < pool.ThreadCount(); ++i)
      if (pool.ThreadAt(i)->State() != tcsWaiting) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(allWaiting));
  // Fresh workers wait on average 1000 ms but are reckoned 5000 ms per request: not idle.
  pool.ThreadsMin = 2;
  pool.CheckPoolDown();
  EXPECT_EQ(pool.ThreadCount(), 4);

  clock.now += 10000;  // now they have waited long
  TProcessorThread* first = pool.ThreadAt(0);
  TProcessorThread* second = pool.ThreadAt(1);
  TProcessorThread* last = pool.ThreadAt(3);
  pool.CheckPoolDown();
  EXPECT_EQ(pool.ThreadCount(), 3);  // one per check, from the last slot
  EXPECT_TRUE(last->Terminated());
  pool.CheckPoolDown();
  EXPECT_EQ(pool.ThreadCount(), 2);
  pool.CheckPoolDown();
  EXPECT_EQ(pool.ThreadCount(), 2);  // never below ThreadsMin
  EXPECT_EQ(pool.ThreadAt(0), first);
  EXPECT_EQ(pool.ThreadAt(1), second);
  ASSERT_TRUE(WaitFor([&] { return finalized == 2; }));
  ASSERT_TRUE(WaitFor([&] {
    pool.CheckPoolDown();
    return pool.RetiredCount() == 0;
  }));
}

TEST(ThreadPool, CheckTimerIsDueAtOnceAndThenPeriodic) {
  LogCapture log;
  {
    TThreadsPool pool(TPoolTiming{{}, 20ms});
    pool.ThreadsMin = 1;
    std::unique_ptr<TWorkItem> item = Make(1);
    ASSERT_TRUE(pool.AddRequest(item, false));
    EXPECT_TRUE(WaitFor([] { return LogCapture::Count("TThreadsPool.CheckPoolDown") >= 3; }));
    EXPECT_EQ(pool.ThreadCount(), 1);  // a check retires nothing at the minimum
  }
  {
    LogCapture fresh;
    TThreadsPool pool;  // 30 s period: only the first check comes now
    pool.ThreadsMin = 1;
    std::unique_ptr<TWorkItem> item = Make(1);
    ASSERT_TRUE(pool.AddRequest(item, false));
    EXPECT_TRUE(WaitFor([] { return LogCapture::Count("TThreadsPool.CheckPoolDown") == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(LogCapture::Count("TThreadsPool.CheckPoolDown"), 1);
    pool.SignalCheck();
    EXPECT_TRUE(WaitFor([] { return LogCapture::Count("TThreadsPool.CheckPoolDown") == 2; }));
  }
}

TEST(ThreadPool, AddingFromTheQueueEmptiedEventIsRefused) {
  std::atomic<int> processed{0};
  std::atomic<int> refused{0};
  TThreadsPool pool;
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) { ++processed; };
  pool.OnQueueEmpty = [&](TThreadsPool* sender, TEmptyKind kind) {
    std::unique_ptr<TWorkItem> more = Make(9);
    if (kind == ekQueueEmpty) {
      refused += !sender->AddRequest(more, false);
    } else if (processed == 1) {
      // Adding from the completion event is allowed.
      sender->AddRequest(more, false);
    }
  };
  std::unique_ptr<TWorkItem> item = Make(1);
  ASSERT_TRUE(pool.AddRequest(item, false));
  ASSERT_TRUE(WaitFor([&] { return processed == 2; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(refused, 2);
}

TEST(ThreadPool, DestructionFreesQueuedRequestsAndReturnsQuickly) {
  std::atomic<int> freed{0}, processed{0};
  std::atomic<bool> inHandler{false};
  auto pool = std::make_unique<TThreadsPool>();
  pool->ThreadsMin = 2;
  pool->ThreadsMax = 2;
  pool->OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread* t) {
    ++processed;
    inHandler = true;
    while (!t->Terminated()) std::this_thread::sleep_for(1ms);
  };
  for (int i = 0; i < 10; ++i) {
    std::unique_ptr<TWorkItem> item = Make(i, &freed);
    ASSERT_TRUE(pool->AddRequest(item, false));
  }
  ASSERT_TRUE(WaitFor([&] { return processed == 2; }));
  const auto start = std::chrono::steady_clock::now();
  pool.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(freed, 10);     // two processed, eight freed unprocessed
  EXPECT_EQ(processed, 2);
  EXPECT_LT(took, 5s);      // far within the 30 s allowance
}

// Runs FN on a thread of its own; a call that has not returned within ten seconds is a
// deadlock, and the test program ends at once rather than hang.
void ReturnsOrEnd(const char* what, const std::function<void()>& fn) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  if (!WaitFor([&] { return done.load(); }) && !WaitFor([&] { return done.load(); })) {
    std::fprintf(stderr, "deadlock: %s did not return\n", what);
    std::_Exit(3);
  }
  t.join();
}

// Handlers of the start and end events that call back into the pool (AddRequest, the
// counts), also when the start raises: nothing waits for ever, and every request made is
// processed or freed exactly once.
TEST(ThreadPool, EventsThatRaiseOrCallBackNeverDeadlock) {
  struct Case {
    const char* what;
    bool initRaises;       // OnThreadInitializing raises (every worker)
    bool initCallsBack;    // OnThreadInitializing adds a request and reads the counts
    bool finalCallsBack;   // OnThreadFinalizing does
    bool accepted;         // the owner's AddRequest
  } cases[] = {
      {"start raises, end adds a request and counts", true, false, true, false},
      {"start adds a request and counts", false, true, false, true},
      {"start adds and counts, then raises", true, true, false, false},
      {"end adds a request and counts at shutdown", false, false, true, true},
      {"both call back", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> made{0}, freed{0}, processed{0}, callbacks{0};
    bool accepted = false;
    {
      TThreadsPool pool;
      pool.ThreadsMin = 2;
      pool.ThreadsMax = 3;
      auto callBack = [&](TThreadsPool* sender) {
        if (callbacks++ >= 4) return;  // a few, so that the calls do not chain without end
        EXPECT_GE(sender->ThreadCount(), 0);
        EXPECT_GE(sender->RetiredCount(), 0);
        sender->AverageWaitTime();
        ++made;
        std::unique_ptr<TWorkItem> more = Make(100, &freed);
        sender->AddRequest(more, true);
      };
      pool.OnThreadInitializing = [&](TThreadsPool* sender, TProcessorThread*) {
        if (c.initCallsBack) callBack(sender);
        if (c.initRaises) throw std::runtime_error("cannot start");
      };
      pool.OnThreadFinalizing = [&](TThreadsPool* sender, TProcessorThread*) {
        if (c.finalCallsBack) callBack(sender);
      };
      pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem*, TProcessorThread*) { ++processed; };
      ReturnsOrEnd("AddRequest", [&] {
        ++made;
        std::unique_ptr<TWorkItem> item = Make(1, &freed);
        accepted = pool.AddRequest(item, true);
      });
      EXPECT_EQ(accepted, c.accepted);
      if (c.accepted) {
        EXPECT_TRUE(WaitFor([&] { return processed >= 1; }));
      }
      ReturnsOrEnd("CheckPoolDown", [&] { pool.CheckPoolDown(); });
      if (c.initRaises) {
        EXPECT_EQ(pool.ThreadCount(), 0);
      } else {
        EXPECT_GE(pool.ThreadCount(), 2);
      }
    }
    EXPECT_EQ(freed, made) << "each request processed or freed once";
  }
}

// A dead worker's replacement starts while the check holds no lock: its start event may read
// the counts and add a request.
TEST(ThreadPool, ReplacementStartsWithoutTheThreadsLock) {
  FakeClock clock;
  Gate gate;
  std::atomic<int> starts{0}, processed{0};
  TThreadsPool pool(clock.Timing());
  pool.ThreadsMin = 1;
  pool.ThreadsMax = 1;
  pool.ThreadDeadTimeout = 1000;
  pool.OnThreadInitializing = [&](TThreadsPool* sender, TProcessorThread*) {
    if (starts++ == 1) {  // the replacement
      EXPECT_EQ(sender->ThreadCount(), 1);
      std::unique_ptr<TWorkItem> more = Make(2);
      EXPECT_TRUE(sender->AddRequest(more, false));
    }
  };
  pool.OnProcessRequest = [&](TThreadsPool*, TWorkItem* item, TProcessorThread*) {
    if (static_cast<Item*>(item)->id == 1) gate.Wait();
    ++processed;
  };
  std::unique_ptr<TWorkItem> item = Make(1);
  ASSERT_TRUE(pool.AddRequest(item, false));
  TProcessorThread* stuck = pool.ThreadAt(0);
  ASSERT_TRUE(WaitFor([&] { return stuck->State() == tcsProcessing; }));
  clock.now += 100000;
  ReturnsOrEnd("CheckPoolDown", [&] { pool.CheckPoolDown(); });
  EXPECT_EQ(starts, 2);
  EXPECT_NE(pool.ThreadAt(0), stuck);
  EXPECT_TRUE(WaitFor([&] { return processed == 1; })) << "the replacement took the request its start added";
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return processed == 2; }));
}

TEST(ThreadPool, CriticalSectionIsReentrant) {
  TCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // the holder enters again without waiting
  bool other = true;
  std::thread([&] { other = cs.TryEnter(); }).join();
  EXPECT_FALSE(other);
  cs.Leave();
  cs.Leave();
  std::thread([&] {
    other = cs.TryEnter();
    if (other) cs.Leave();
  }).join();
  EXPECT_TRUE(other);
}

TEST(ThreadPool, BlendAndAverages) {
  EXPECT_EQ(TProcessorThread::Blend(1000, 0), 666u);
  EXPECT_EQ(TProcessorThread::Blend(5000, 10000), 6666u);
  EXPECT_EQ(TProcessorThread::Blend(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
  FakeClock clock;
  TThreadsPool pool(clock.Timing());
  EXPECT_EQ(pool.AverageWaitTime(), 1u);  // no worker
}

}  // namespace
