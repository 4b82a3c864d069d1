#pragma once

#include <string>

namespace velmora
{

// A file's length as its description states it ("00:03:25.47") and as a number of seconds, read
// once when the text is set; 0 s for a text that states none ("N/A", "").
struct Duration {
    Duration() = default;
    Duration(std::string described);
    Duration(const char* described) : Duration(std::string(described)) {}

    std::string text;
    double seconds = 0;
};

// What is known about the file being processed. Empty text (or 0) means not found. The batch
// empties every field before each file; the probe fills all but filename, which the batch sets,
// and the conversion reads them.
struct Tffinfo {
    std::string filename; // the input's full path
    Duration duration;    // normally hours:minutes:seconds with hundredths
    std::string bitrate;  // overall, decimal digits in kb/s
    std::string abitrate; // audio stream, decimal digits in kb/s

    // The audio stream that a conversion takes (the one the encoder would pick by itself).
    std::string audiostream{};  // its specifier, such as "0:0"
    std::string codec{};        // such as "pcm_s24le", "flac", "mp3"
    std::string sampleformat{}; // as described, such as "s16", "s32 (24 bit)", "flt"
    int samplerate = 0;         // Hz
    int channels = 0;
    // The first picture marked as the cover (attached picture), such as "0:1".
    std::string coverstream{};
};

} // namespace velmora
