#include "sound_warning.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "sound_device.h"

namespace {
std::mutex g_sinkLock;
WarningSink g_sink;

void DeviceError(const char* kind, int code, const char* place) {
  char text[100];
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
  WarningSink sink;
  {
    std::lock_guard<std::mutex> l(g_sinkLock);
    sink = g_sink;
  }
  if (sink) sink(buf);
}

void WaveInError(int code, const char* place) { DeviceError("WAVEIN", code, place); }
void WaveOutError(int code, const char* place) { DeviceError("WAVEOUT", code, place); }
