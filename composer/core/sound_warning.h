#pragma once
// The sound engine's warnings: technical ones in English, a device that cannot be opened in
// Chinese. The program routes them to the user-interface thread without waiting; tests
// read them through the sink.
#include <functional>
#include <string>

using WarningSink = std::function<void(const std::string& text)>;
// Replaces where warnings go (none: they are dropped); returns the previous sink.
WarningSink SetWarningSink(WarningSink sink);

// Formats printf-style and hands the text to the sink.
void ShowWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "WAVEIN:%x:%s %s" / "WAVEOUT:%x:%s %s": the code in hex, the device's text for it, the place.
void WaveInError(int code, const char* place);
void WaveOutError(int code, const char* place);

// A device that could not be opened (code from the open). When it is missing, busy or
// forbidden, the user is told once per run, in Chinese, which device it was and that the
// setting VEXORIN_SOUND_DEVICE names another; any other code is told as WaveInError or
// WaveOutError tells it, with place.
void DeviceOpenError(bool capture, int code, const char* place);
// Lets the next missing device be told again (tests).
void ForgetDeviceOpenError();
