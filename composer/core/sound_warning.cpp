/*
 * Formats the sound engine's warnings and hands them to one replaceable sink, which g_sinkLock
 * guards together with the once-per-run flag for devices that cannot be opened.
 */
#include "sound_warning.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "sound_device.h"

namespace {
std::mutex g_sinkLock;
WarningSink g_sink;
bool g_toldDevice = false;  // with the sink's lock

void DeviceError(const char* kind, int code, const char* place) {
  char text[100];
  // Copied through a 100-byte buffer, so the device's text is cut to 99 bytes.
  std::snprintf(text, sizeof text, "%s", sound::ErrorText(code).c_str());
  ShowWarning("%s:%x:%s %s", kind, static_cast<unsigned>(code), text, place);
}
}  // namespace

WarningSink SetWarningSink(WarningSink sink) {
  std::lock_guard<std::mutex> l(g_sinkLock);
  WarningSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

void ShowWarning(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // The sink is copied under the lock and called outside it, so a sink that replaces itself or
  // warns again does not deadlock.
  WarningSink sink;
  {
    std::lock_guard<std::mutex> l(g_sinkLock);
    sink = g_sink;
  }
  if (sink) sink(buf);
}

void WaveInError(int code, const char* place) { DeviceError("WAVEIN", code, place); }
void WaveOutError(int code, const char* place) { DeviceError("WAVEOUT", code, place); }

void DeviceOpenError(bool capture, int code, const char* place) {
  const char* why = nullptr;
  switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO: why = "没有这个设备"; break;
    case EBUSY:
    case EAGAIN: why = "设备正被其他程序使用"; break;
    case EACCES:
    case EPERM: why = "没有使用这个设备的权限"; break;
    default: break;
  }
  if (!why) {
    capture ? WaveInError(code, place) : WaveOutError(code, place);
    return;
  }
  {
    std::lock_guard<std::mutex> l(g_sinkLock);
    // Checked and set under one lock, so of two opens failing together only one tells the user.
    if (g_toldDevice) return;
    g_toldDevice = true;
  }
  const std::string device = sound::DeviceName().substr(0, 100);
  ShowWarning(
      "无法打开声音设备“%s”（%s），不能播放和录制声音。\r\n"
      "要使用另一个声音设备，请先把环境变量 VEXORIN_SOUND_DEVICE 设为它的ALSA设备名（例如 hw:0；没有声音设备时设为 null），再启动本程序。",
      device.c_str(), why);
}

void ForgetDeviceOpenError() {
  std::lock_guard<std::mutex> l(g_sinkLock);
  g_toldDevice = false;
}
