#pragma once

#include <QJsonObject>
#include <QStringList>

#include <string>
#include <vector>

namespace velmora::test
{

// One file of the generated corpus and what it holds. Every file follows the same pattern of
// 0.5 s silence, 1 s sound, 0.5 s silence, 1 s sound, 0.5 s silence (3.5 s); trimmed at both
// ends, 2.5 s remain.
struct CorpusFile {
    std::string name; // the file's name, its extension the format
    bool cover = false;
    std::string title; // the title tag
    bool lossless = false;
    int bits = 0; // for lossless files: 8, 16, 24, 32 (float)
    bool floating = false;
    int rate = 0;
    int channels = 0;
    int kbps = 0; // the audio's bitrate, for lossy files
};

inline constexpr double corpusSeconds = 3.5;
inline constexpr double corpusTrimmedSeconds = 2.5;

// The corpus's files: an MP3 with a JPEG cover and tags in non-ASCII text, an M4A (AAC) with a
// JPEG cover, a 24-bit 48 kHz FLAC with a PNG cover, a 24-bit 96 kHz WAV, a 32-bit float WAV, a
// 5.1 FLAC, a mono 8 kHz WAV and a 192 kb/s MP3 of noise.
const std::vector<CorpusFile>& corpusFiles();

// Generates the corpus into `folder` with the system's ffmpeg, the generations run side by side;
// true when every file was made.
bool makeCorpus(const std::string& folder);

// The system's ffprobe's description of a file (its streams and format with their tags); empty
// when it cannot be read.
QJsonObject describe(const std::string& path);

// A run of the system's ffmpeg with the arguments, quiet and without input, for runAll.
std::pair<QString, QStringList> ffmpegRun(const QStringList& arguments);

// Runs programs side by side, at most `parallel` at once; true when all ended with status 0.
bool runAll(const std::vector<std::pair<QString, QStringList>>& commands, int parallel);

} // namespace velmora::test
