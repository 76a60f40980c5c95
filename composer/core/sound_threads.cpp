/*
 * Runs sound capture and playback on their own message loops. The device's done callback posts
 * each finished block to the owner's CMessageThread, whose handler re-queues or refills it through
 * the data callback, or frees it. m_ctl guards the device pointer and the running flag, and
 * m_nQueued counts blocks handed to the device. m_cvIdle wakes Start, start and Stop once blocks
 * have come back or the device has closed. A data callback must be set before starting.
 */
#include "sound_threads.h"

#include <chrono>
#include <new>

#include "sound_warning.h"

using namespace std::chrono_literals;

// ---- message loop ----

CMessageThread::CMessageThread(std::function<void(const Msg&)> handler) : m_handler(std::move(handler)) {
  // Held while the thread starts: Run takes this lock first, so m_id is set before any handler,
  // which may call OnThread, can run.
  std::lock_guard<std::mutex> l(m_mu);
  m_thread = std::thread([this] { Run(); });
  m_id = m_thread.get_id();
}

// Run returns only once the queue is empty, so every message posted before destruction is still
// handled before the join.
CMessageThread::~CMessageThread() {
  {
    std::lock_guard<std::mutex> l(m_mu);
    m_bQuit = true;
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CMessageThread::Post(const Msg& m) {
  {
    std::lock_guard<std::mutex> l(m_mu);
    m_queue.push_back(m);
  }
  m_cv.notify_all();
}

// Takes the whole queue at once and handles it outside the lock; messages posted meanwhile wait
// for the loop or a later call.
void CMessageThread::HandlePending() {
  std::deque<Msg> now;
  {
    std::lock_guard<std::mutex> l(m_mu);
    now.swap(m_queue);
  }
  for (const Msg& m : now) m_handler(m);
}

void CMessageThread::Run() {
  std::unique_lock<std::mutex> l(m_mu);
  for (;;) {
    m_cv.wait(l, [this] { return m_bQuit || !m_queue.empty(); });
    if (m_queue.empty()) return;  // quitting with nothing left
    Msg m = m_queue.front();
    m_queue.pop_front();
    // The lock is dropped around the handler so that Post, including Post from the device's
    // callback, never waits on a handler.
    l.unlock();
    m_handler(m);
    l.lock();
  }
}

namespace {

void FreeBlock(sound::Block* hdr) {
  delete[] hdr->data;
  delete hdr;
}

sound::Block* NewBlock(char* data, int length) {
  auto* hdr = new (std::nothrow) sound::Block;
  if (!hdr) {
    ShowWarning("Out of memory!");
    return nullptr;
  }
  hdr->data = data;
  hdr->bufferLength = static_cast<uint32_t>(length);
  return hdr;
}

// Opens a device whose done notices reach thread as message msg.
int OpenPosting(sound::Direction dir, const riff::WaveFormat& f, CMessageThread* thread, int msg,
                std::unique_ptr<sound::Device>* out) {
  return sound::Open(
      dir, f, [thread, msg](sound::Device* d, sound::Block* b) { thread->Post({msg, d, b}); }, out);
}

// Prepares and queues a block, counted in queued while it is at the device.
int QueueCounted(sound::Device* dev, sound::Block* hdr, std::atomic<int>* queued) {
  // The count rises before the device gets the block, so a done notice handled at once never finds
  // it lower than the blocks out; a failed queue takes it back.
  int rc = sound::PrepareBlock(hdr);
  if (rc != sound::kOk) return rc;
  ++*queued;
  rc = dev->Queue(hdr);
  if (rc != sound::kOk) --*queued;
  return rc;
}

}  // namespace

// ---- capture ----

CSoundIn::CSoundIn() : m_thread([this](const CMessageThread::Msg& m) { OnMessage(m); }) {}

CSoundIn::~CSoundIn() {
  Stop();
  // m_thread, destroyed first, handles what is still posted.
}

void CSoundIn::SetDataCallback(SoundDataCallback cb, void* context) {
  std::lock_guard<std::mutex> l(m_ctl);
  m_pCallback = cb;
  m_pContext = context;
}

void CSoundIn::OnMessage(const CMessageThread::Msg& m) {
  if (m.id == MM_WIM_DATA)
    OnWIM_DATA(static_cast<sound::Device*>(m.p1), static_cast<sound::Block*>(m.p2));
  else if (m.id == kMsgStopRequest)
    OnStopRequest();
}

bool CSoundIn::Start(const riff::WaveFormat* format) {
  std::unique_lock<std::mutex> l(m_ctl);
  if (m_bRunning || !m_pCallback || !m_pContext) return false;
  if (format) m_fmt = *format;
  if (m_hWaveIn) {
    // Left open by a stop whose reset failed.
    m_hWaveIn->Reset();
    // wait_for drops m_ctl, so the loop's OnWIM_DATA can take it, see that capture is not running,
    // and release each returned block.
    m_cvIdle.wait_for(l, 500ms, [this] { return m_nQueued == 0; });
    m_hWaveIn->Close();
    m_hWaveIn.reset();
  }
  std::unique_ptr<sound::Device> dev;
  int rc = OpenPosting(sound::Direction::kCapture, m_fmt, &m_thread, MM_WIM_DATA, &dev);
  if (rc != sound::kOk) {
    DeviceOpenError(true, rc, "in Start()");
    return false;
  }
  m_hWaveIn = std::move(dev);
  for (int i = 0; i < kBlocks; ++i) AddInputBufferToQueue();
  m_bRunning = true;  // before the device runs, so that its first block is taken
  rc = m_hWaveIn->Start();
  if (rc != sound::kOk) {
    WaveInError(rc, "in Start()");
    m_bRunning = false;
    m_hWaveIn->Reset();
    // Running is cleared first so the blocks the reset returns are freed rather than handed on.
    m_cvIdle.wait_for(l, 500ms, [this] { return m_nQueued == 0; });
    m_hWaveIn->Close();
    m_hWaveIn.reset();
    return false;
  }
  return true;
}

void CSoundIn::AddInputBufferToQueue() {
  CByteBuffer buf(kBlockBytes, false);
  if (!buf.m_pData) return;
  sound::Block* hdr = NewBlock(buf.m_pData, buf.m_nLength);
  if (!hdr) {
    delete[] buf.m_pData;
    return;
  }
  const int rc = QueueCounted(m_hWaveIn.get(), hdr, &m_nQueued);
  if (rc == sound::kOk) return;
  WaveInError(rc, "in AddInputBufferToQueue()");
  FreeBlock(hdr);
}

void CSoundIn::OnWIM_DATA(sound::Device* dev, sound::Block* hdr) {
  int rc = sound::UnprepareBlock(hdr);
  if (rc != sound::kOk) {
    WaveInError(rc, "in OnWIM_DATA()");
    return;
  }
  // Only blocks of the current device while running reach the callback; blocks of a device being
  // stopped or replaced are released.
  std::unique_lock<std::mutex> l(m_ctl);
  if (m_bRunning && dev == m_hWaveIn.get()) {
    SoundDataCallback cb = m_pCallback;
    void* ctx = m_pContext;
    // The callback runs unlocked, so it may stop or restart capture; both conditions are therefore
    // checked again before the block is reused.
    l.unlock();
    CByteBuffer block(hdr->data, static_cast<int>(hdr->bufferLength));
    cb(&block, ctx);
    l.lock();
    if (m_bRunning && dev == m_hWaveIn.get()) {
      rc = sound::PrepareBlock(hdr);
      if (rc == sound::kOk) rc = m_hWaveIn->Queue(hdr);
      if (rc == sound::kOk) return;
      WaveInError(rc, "in OnWIM_DATA()");
    }
  }
  Release(hdr);
}

// Ends one block's stay at the device and wakes a Start or Stop waiting for the count to reach
// zero.
void CSoundIn::Release(sound::Block* hdr) {
  FreeBlock(hdr);
  --m_nQueued;
  m_cvIdle.notify_all();
}

void CSoundIn::Stop() {
  // On the loop thread the wait below could not succeed, because that thread returns the blocks;
  // the stop runs in place instead.
  if (m_thread.OnThread()) {
    OnStopRequest();
    return;
  }
  std::unique_lock<std::mutex> l(m_ctl);
  if (!m_bRunning) return;
  m_bRunning = false;  // blocks the reset returns are freed, not written
  int rc = m_hWaveIn->Reset();
  // The device stays open with running cleared; the next Start resets and closes it.
  if (rc != sound::kOk) {
    WaveInError(rc, "in Stop()");
    return;
  }
  m_cvIdle.wait_for(l, 500ms, [this] { return m_nQueued == 0; });
  rc = m_hWaveIn->Close();
  if (rc != sound::kOk)
    WaveInError(rc, "in Stop()");
  else
    m_hWaveIn.reset();
  if (m_nQueued != 0) ShowWarning("Still %d buffers in waveIn queue!", m_nQueued.load());
}

void CSoundIn::RequestStop() { m_thread.Post({kMsgStopRequest, nullptr, nullptr}); }

// Runs on the loop thread, so rather than waiting it handles the reset's notices itself; with
// running cleared each block is released.
void CSoundIn::OnStopRequest() {
  std::unique_lock<std::mutex> l(m_ctl);
  if (!m_bRunning) return;
  m_bRunning = false;
  int rc = m_hWaveIn->Reset();
  if (rc != sound::kOk) {
    WaveInError(rc, "in Stop()");
    return;
  }
  sound::Device* dev = m_hWaveIn.get();
  l.unlock();
  m_thread.HandlePending();  // the blocks the reset gave back
  l.lock();
  if (m_hWaveIn.get() != dev) return;  // a new capture began meanwhile
  rc = m_hWaveIn->Close();
  if (rc != sound::kOk)
    WaveInError(rc, "in Stop()");
  else
    m_hWaveIn.reset();
  if (m_nQueued != 0) ShowWarning("Still %d buffers in waveIn queue!", m_nQueued.load());
}

// ---- playback ----

CSoundOut::CSoundOut() : m_thread([this](const CMessageThread::Msg& m) { OnMessage(m); }) {}

CSoundOut::~CSoundOut() { stop(); }

void CSoundOut::SetDataCallback(SoundDataCallback cb, void* context) {
  std::lock_guard<std::mutex> l(m_ctl);
  m_pCallback = cb;
  m_pContext = context;
}

void CSoundOut::OnMessage(const CMessageThread::Msg& m) {
  if (m.id == MM_WOM_DONE) OnWOM_DONE(static_cast<sound::Device*>(m.p1), static_cast<sound::Block*>(m.p2));
}

bool CSoundOut::DeviceOpen() {
  std::lock_guard<std::mutex> l(m_ctl);
  return m_hWaveOut != nullptr;
}

bool CSoundOut::start(const riff::WaveFormat* format) {
  std::unique_lock<std::mutex> l(m_ctl);
  if (m_bRunning || !m_pCallback || !m_pContext) return false;
  if (format) m_fmt = *format;
  // A device still open is playing out its last blocks; OnWOM_DONE closes it after the last, which
  // this waits for up to 2 s, then after a reset 1 s more.
  if (m_hWaveOut && !m_cvIdle.wait_for(l, 2s, [this] { return !m_hWaveOut; })) {
    // The last sound did not play out in time: cut it off.
    m_hWaveOut->Reset();
    if (!m_cvIdle.wait_for(l, 1s, [this] { return !m_hWaveOut; })) {
      m_hWaveOut->Close();
      m_hWaveOut.reset();
      // Blocks of the dropped device may still come back, but OnWOM_DONE counts only the current
      // device's, so the count restarts from zero.
      m_nQueued = 0;
    }
  }
  std::unique_ptr<sound::Device> dev;
  int rc = OpenPosting(sound::Direction::kPlayback, m_fmt, &m_thread, MM_WOM_DONE, &dev);
  if (rc != sound::kOk) {
    DeviceOpenError(false, rc, "in start()");
    return false;
  }
  m_hWaveOut = std::move(dev);
  // Set before the first block is queued, because a done notice for it checks the flag to refill.
  m_bRunning = true;
  for (int i = 0; i < kBlocks; ++i) {
    CByteBuffer buf(kBlockBytes, false);
    if (!buf.m_pData) break;
    m_pCallback(&buf, m_pContext);
    if (buf.m_nLength <= 0) {
      delete[] buf.m_pData;
      break;
    }
    AddOutputBufferToQueue(&buf);
  }
  // Nothing to play: the device closes at once, and start still returns true.
  if (m_nQueued == 0) {
    m_bRunning = false;
    CloseDevice("in start()");
  }
  return true;
}

bool CSoundOut::AddOutputBufferToQueue(CByteBuffer* block) {
  sound::Block* hdr = NewBlock(block->m_pData, block->m_nLength);
  if (!hdr) {
    delete[] block->m_pData;
    return false;
  }
  const int rc = QueueCounted(m_hWaveOut.get(), hdr, &m_nQueued);
  if (rc == sound::kOk) return true;
  WaveOutError(rc, "in AddOutputBufferToQueue()");
  FreeBlock(hdr);
  return false;
}

void CSoundOut::OnWOM_DONE(sound::Device* dev, sound::Block* hdr) {
  int rc = sound::UnprepareBlock(hdr);
  if (rc != sound::kOk) {
    WaveOutError(rc, "in OnWOM_DONE()");
    return;
  }
  std::lock_guard<std::mutex> l(m_ctl);
  // Notices from a device already replaced are freed without touching the count, which belongs to
  // the current device.
  const bool current = dev == m_hWaveOut.get();
  if (current) --m_nQueued;
  if (current && m_bRunning) {
    // The callback refills the returned buffer in place, still under m_ctl.
    CByteBuffer block(hdr->data, static_cast<int>(hdr->bufferLength));
    m_pCallback(&block, m_pContext);
    if (block.m_nLength > 0) {
      // A new header carries the new length over the same buffer; only the old header is deleted,
      // the buffer living on in next.
      sound::Block* next = NewBlock(hdr->data, block.m_nLength);
      if (next) {
        rc = QueueCounted(m_hWaveOut.get(), next, &m_nQueued);
        if (rc == sound::kOk) {
          delete hdr;
          return;
        }
        WaveOutError(rc, "in OnWOM_DONE()");
        // Only the header goes; the buffer is still hdr's, and FreeBlock frees it below.
        delete next;
      }
    } else {
      // The data has run out: what is queued plays out, then the device closes.
      m_bRunning = false;
    }
  }
  FreeBlock(hdr);
  // Example: three blocks out and the callback returns nothing at the first notice; the count goes
  // 2, 1, 0 over that notice and the next two, and the device closes at the last.
  if (current && m_nQueued == 0) {
    m_bRunning = false;
    CloseDevice("in stop()");
  }
}

// The pointer is dropped even when Close fails, and a start or stop waiting on m_cvIdle is woken.
void CSoundOut::CloseDevice(const char* place) {
  int rc = m_hWaveOut->Close();
  if (rc != sound::kOk) WaveOutError(rc, place);
  m_hWaveOut.reset();
  m_cvIdle.notify_all();
}

void CSoundOut::stop() {
  // Before the lock: a data callback under way (one that waits for a stream's samples)
  // is the last, and the blocks that come back meanwhile ask for no more.
  m_bRunning = false;
  std::unique_lock<std::mutex> l(m_ctl);
  m_bRunning = false;
  if (!m_hWaveOut) return;
  int rc = m_hWaveOut->Reset();
  if (rc != sound::kOk) WaveOutError(rc, "in stop()");
  // The blocks come back to the playback thread, which closes the device after the last.
  if (!m_thread.OnThread()) m_cvIdle.wait_for(l, 1s, [this] { return !m_hWaveOut; });
}
