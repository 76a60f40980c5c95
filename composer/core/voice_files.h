#pragma once
// The voice recording's files: its measured length, and the conventional WAV rebuilt from it
// for the converter.
#include <cstdint>
#include <string>

namespace voice {

constexpr int kBytesPerSecond = 16000;
constexpr int kMaxSeconds = 60;
constexpr int kHeaderBytes = 40;  // taken from the header template

// File names in the composer's folder.
extern const char kRecordingFile[];  // "Temp.wd"
extern const char kHeaderFile[];     // "wh.dat"
extern const char kWavFile[];        // "CurR.dat"
extern const char kAmrFile[];        // "CurR.amr"

// Whole seconds of samples in a recording file of fileSize bytes (its 46-byte header left out).
int RecordedSeconds(int64_t fileSize);

// The first 40 bytes of a 16-byte-format WAV header for 8000 Hz 16-bit mono; used when
// the header template is missing or short.
std::string BuiltInHeader();

// out := 40 header bytes from the template at headerPath, then the recording from its
// byte 42 (the data size and the samples), with the RIFF size set to the file's size - 8.
// Written whole or not at all; false and *error when the recording cannot be read or
// the file cannot be written.
bool RebuildWav(const std::string& recordingPath, const std::string& headerPath, const std::string& out,
                std::string* error);

// Makes a new empty file beside path, as the safe write makes its temporary files, so that
// a converter can write into a name that cannot be one of the user's before it is renamed
// over path. False when none can be made.
bool ReserveTempBeside(const std::string& path, std::string* temp);

}  // namespace voice
