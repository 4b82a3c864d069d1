#pragma once

// The end of a file found without reversing it: EndScanner replays, on audio read forward, the
// decisions that silenceremove takes on the same audio reversed, keeping only its 20 ms window.
// Plain data in, a count of frames out; the run that feeds it is in end_trim.

#include "analysis/wav_float_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

// Microseconds as a count of samples at `rate`, rounded to nearest as the encoder does.
std::int64_t samplesAt(std::int64_t microseconds, int rate);

// silenceremove's lengths for the end trim, in samples of the stream it sees.
struct EndTiming {
    std::int64_t window = 1;      // detection window (20 ms), at least 1
    std::int64_t minSound = 0;    // start_duration: ed_2option
    std::int64_t keptSilence = 0; // start_silence: ed_5option

    bool operator==(const EndTiming&) const = default;
};

// The timing at `rate` for the minimum sound and the kept silence (microseconds); nothing for a
// rate that is none.
std::optional<EndTiming> endTiming(std::int64_t minSound, std::int64_t keptSilence, int rate);

// Replays, on audio read forward, what silenceremove (start_periods=1, the threshold given, peak
// detection, any channel) decides on the same audio reversed, and gives how many samples of the
// forward stream the reversed trim keeps. Memory: one window of samples.
class EndScanner
{
public:
    EndScanner(int channels, const EndTiming& timing, double threshold = 0.01);

    // Interleaved samples, whole frames.
    void feed(const float* samples, std::size_t frames);
    // The count of frames kept from the start of the stream; call once, after the last feed.
    std::int64_t finish();

    std::int64_t framesSeen() const { return frames_; }

private:
    void decide(bool loud);
    void push(const float* frame);

    int channels_;
    EndTiming timing_;
    double threshold_;
    float windowLength_;
    std::vector<float> ring_; // |sample| of the last window + 1 frames
    std::int64_t frames_ = 0; // frames pushed, the end's zeros included
    long double sum_ = 0;     // all channels' |sample| over the newest window frames
    // The reversed run's state, seen from the front.
    std::int64_t loudRun_ = 0;       // loud frames since the last quiet one
    std::int64_t candidateEnd_ = -1; // end of the last loud run long enough to stop the trim
    std::int64_t quietAfter_ = 0;    // quiet frames after that run
    std::int64_t decided_ = 0;
};

// Reads a WAV stream of 32-bit float samples as the encoder writes it to a pipe (sizes unknown)
// into the EndScanner it creates once the header is in.
class WavFloatStream
{
public:
    // The scanner's timing comes from these lengths (microseconds) at the stream's sample rate.
    WavFloatStream(std::int64_t minSound, std::int64_t keptSilence, double threshold = 0.01);

    // False once the stream is not what was asked for (no RIFF/WAVE, not 32-bit float).
    bool append(const char* data, std::size_t size) { return reader_.append(data, size); }
    bool failed() const { return reader_.failed(); }
    // Why the stream failed, for the person.
    const std::string& error() const { return reader_.error(); }
    bool hasHeader() const { return scanner_.has_value(); }
    int sampleRate() const { return reader_.sampleRate(); }
    // The frames kept, or nothing when the stream never got its header or failed.
    std::optional<std::int64_t> finish();

private:
    std::optional<EndScanner> scanner_;
    WavFloatReader reader_;
};

// Whether the scan replays the silenceremove of this encoder version (as the banner names it):
// the versions it was compared against.
bool endScanVerifiedFor(std::string_view version);

} // namespace velmora
