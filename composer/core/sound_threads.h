#pragma once
// The capture and playback threads. Each owns its sound device and handles the device's
// buffer-done notices, one at a time, in its own message loop.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sound_device.h"
#include "wave_file.h"

// A thread running a message loop from construction to destruction.
class CMessageThread {
 public:
  struct Msg {
    int id = 0;
    void* p1 = nullptr;
    void* p2 = nullptr;
  };
  explicit CMessageThread(std::function<void(const Msg&)> handler);
  // Handles what was posted, then ends the thread.
  ~CMessageThread();
  void Post(const Msg& m);
  // On the thread itself: handles the messages posted so far, in order.
  void HandlePending();
  bool OnThread() const { return std::this_thread::get_id() == m_id; }

 private:
  void Run();
  std::function<void(const Msg&)> m_handler;
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<Msg> m_queue;
  bool m_bQuit = false;
  std::thread::id m_id;
  std::thread m_thread;
};

// Message numbers of the loops.
constexpr int MM_WOM_DONE = 0x3BD;
constexpr int MM_WIM_DATA = 0x3C0;
constexpr int kMsgStopRequest = 0x401;

// The data callback: the capture hands a full block; playback asks for a block to be filled.
using SoundDataCallback = void (*)(CByteBuffer* block, void* context);

class CSoundIn : public CWaveFormat {
 public:
  static constexpr int kBlockBytes = 4000;  // 0.25 s
  static constexpr int kBlocks = 2;

  CSoundIn();
  ~CSoundIn() override;
  void SetDataCallback(SoundDataCallback cb, void* context);

  // Nothing when not running. Waits up to 500 ms for the blocks to come back, then closes.
  virtual void Stop();
  // False (no message) when running already or without a callback; else opens the device,
  // queues two blocks and starts it. A non-null format is copied first.
  virtual bool Start(const riff::WaveFormat* format);
  // A stop asked for by work on the capture thread: its loop handles it.
  void RequestStop();

  bool Running() const { return m_bRunning; }
  int QueuedBlocks() const { return m_nQueued; }

 protected:
  void OnWIM_DATA(sound::Device* dev, sound::Block* hdr);
  void AddInputBufferToQueue();

 private:
  void OnMessage(const CMessageThread::Msg& m);
  void OnStopRequest();
  void Release(sound::Block* hdr);

  SoundDataCallback m_pCallback = nullptr;
  void* m_pContext = nullptr;
  std::atomic<bool> m_bRunning{false};
  std::unique_ptr<sound::Device> m_hWaveIn;
  std::atomic<int> m_nQueued{0};
  std::mutex m_ctl;  // the device and the running flag's changes
  std::condition_variable m_cvIdle;
  CMessageThread m_thread;
};

class CSoundOut : public CWaveFormat {
 public:
  static constexpr int kBlockBytes = 2000;  // 0.125 s
  static constexpr int kBlocks = 3;

  CSoundOut();
  ~CSoundOut() override;
  void SetDataCallback(SoundDataCallback cb, void* context);

  // Stops at once: the device is reset and closes when its blocks have come back.
  virtual void stop();
  // False (no message) when running already or without a callback. Opens the device and
  // queues up to three blocks filled by the callback; with none to queue it closes again.
  virtual bool start(const riff::WaveFormat* format);

  bool Running() const { return m_bRunning; }
  // The device is open: running, or playing out its last blocks.
  bool DeviceOpen();
  int QueuedBlocks() const { return m_nQueued; }

 protected:
  void OnWOM_DONE(sound::Device* dev, sound::Block* hdr);
  bool AddOutputBufferToQueue(CByteBuffer* block);

 private:
  void OnMessage(const CMessageThread::Msg& m);
  void CloseDevice(const char* place);

  SoundDataCallback m_pCallback = nullptr;
  void* m_pContext = nullptr;
  std::atomic<bool> m_bRunning{false};
  std::unique_ptr<sound::Device> m_hWaveOut;
  std::atomic<int> m_nQueued{0};
  std::mutex m_ctl;
  std::condition_variable m_cvIdle;
  CMessageThread m_thread;
};
