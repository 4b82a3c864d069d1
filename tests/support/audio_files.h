#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace velmora::test
{

// Runs the system's ffmpeg with an argument list; true when it ended with status 0.
bool ffmpeg(const QStringList& arguments);

// Writes `seconds` of audio described by an ffmpeg lavfi source, such as "sine=frequency=440", to
// `path` (the format follows the extension).
bool makeAudio(const std::string& path, const QString& lavfiSource, double seconds);

// The test pattern, 7.5 s of 44.1 kHz stereo: 1 s silence, 2 s tone, 1.5 s silence, 2 s tone,
// 1 s silence.
bool makePattern(const std::string& path);

// 1 s of a quiet tone, 2 s of a loud one, 1 s of the quiet one again: quiet ends that are silence
// only to a threshold above -37 dB. The trim filters' "peak" is the mean of the absolute value
// over 20 ms, 2/pi of a tone's peak: 0.0222 measures -37.0 dB.
bool makeQuietEnds(const std::string& path);

// The length of a file's audio, found by decoding it; negative when it cannot be decoded.
double decodedSeconds(const std::string& path);

// A file's audio decoded to mono 32-bit float at its own rate (channels mixed down), with that
// rate; no samples when it cannot be decoded.
struct Samples {
    std::vector<float> values;
    int rate = 0;
    double seconds() const { return rate > 0 ? static_cast<double>(values.size()) / rate : 0; }
};
Samples decodedSamples(const std::string& path);

std::string readFile(const std::string& path);

} // namespace velmora::test
