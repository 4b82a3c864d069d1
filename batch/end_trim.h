#pragma once

// Trimming the end of a file without reversing it in memory.
//
// The end-trim filter reverses the decoded audio, lets silenceremove cut the (now leading) silence
// and reverses back, so the encoder holds the whole file. The same cut is found here in one
// streaming pass: the encoder decodes the file (after the beginning's trim, for the mode that trims
// both ends) into raw samples on a pipe, and EndScanner replays silenceremove's decisions as the
// reversed run would take them, keeping only a window of 20 ms. The conversion then runs forward
// and stops at the sample found (atrim), so it holds no more than any other mode.

#include "batch/ffinfo.h"
#include "batch/job_settings.h"
#include "batch/wav_float_reader.h"
#include "encoder/command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

class FileProgress;

// The encoder takes durations of silenceremove's options up to INT32_MAX microseconds.
inline constexpr std::int64_t longestDuration = 2147483647;

// A duration text as the encoder reads it ("0.01", "2.", "00.5"), in microseconds: digits,
// optionally "." and digits, of which only the first six count. Nothing for any other text or a
// value beyond `longest` (by default the encoder's range for silenceremove's options).
std::optional<std::int64_t> durationMicroseconds(std::string_view text,
                                                 std::int64_t longest = longestDuration);

// Microseconds as a count of samples at `rate`, rounded to nearest as the encoder does.
std::int64_t samplesAt(std::int64_t microseconds, int rate);

// silenceremove's lengths for the end trim, in samples of the stream it sees.
struct EndTiming {
    std::int64_t window = 1;      // detection window (20 ms), at least 1
    std::int64_t minSound = 0;    // start_duration: ed_2option
    std::int64_t keptSilence = 0; // start_silence: ed_5option

    bool operator==(const EndTiming&) const = default;
};

// The timing at `rate` for the texts of ed_2option and ed_5option; nothing when the encoder would
// refuse either text.
std::optional<EndTiming> endTiming(std::string_view minSound, std::string_view keptSilence,
                                   int rate);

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
    // The scanner's timing comes from these texts at the stream's sample rate.
    WavFloatStream(std::string_view minSound, std::string_view keptSilence,
                   double threshold = 0.01);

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

// Whether the conversion finds the end by an analysis pass: an end mode (trim the end, trim both
// ends) whose parameters the encoder accepts, with an encoder whose silenceremove the scan
// replays. Otherwise the reversing filter stays, so that the encoder decides (and reports refused
// parameters) as before.
bool cutsEndByAnalysis(const JobSettings& settings, std::string_view encoderVersion);

// Where the final conversion stops: the count of samples kept of the stream that reaches atrim
// (the decoded input, or its beginning-trimmed form).
struct EndCut {
    std::int64_t endSample = 0;
    int sampleRate = 0;
    // The decoded format changes midway: the encoder rebuilds its filters there, so the count
    // holds only for a stream decoded beforehand (by endAnalysisCommand, feeding the conversion).
    bool formatChanges = false;

    bool operator==(const EndCut&) const = default;
};

// The filter of the end modes when the cut is known: the beginning's trim for the mode that trims
// both ends (unless a decoding run trimmed it already), then atrim to the cut.
std::string endCutFilter(const JobSettings& settings, const EndCut& cut);

// The analysis command: decodes the file, trims its beginning for the mode that trims both ends,
// and writes 32-bit float WAV to `sink` (a pipe). With `keepFormat` the encoder fails instead of
// rebuilding its filters when the decoded format changes midway, which tells such files.
Command endAnalysisCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                           const std::string& clientpath, const std::string& sink,
                           bool keepFormat = false);

// The file's work is shared between the passes: the analysis takes this part of the gauge's share
// for the file, the conversion the rest.
inline constexpr double analysisShare = 0.3;

// The position, in seconds of the file's `total`, that a pass at `position` of its `length`
// stands for: the analysis runs over [0, analysisShare), the conversion over the rest. A length
// of zero or less counts as done.
long double analysisGaugeSeconds(long double position, double total);
long double conversionGaugeSeconds(long double position, long double length, double total);

// The length in seconds of what the final conversion writes.
long double cutSeconds(const EndCut& cut);

// The analysis pass for an end mode, run through runclient with the conversion's hooks, codes and
// Cancel, the gauge moving over the analysis's share. Gives the cut when the pass completed.
// Otherwise the pass failed or was stopped: `result` is what the conversion returns (false after
// a failure, with the reason set as for a conversion; after a Cancel, whether progress was
// reported) and no further pass must run. `progressed` tells whether a progress line was handled.
// `detail`, when given, receives on a failure the encoder's own error line, as for a conversion.
// A file whose decoded format changes midway takes a second pass that lets the encoder rebuild its
// filters; its cut says so.
std::optional<EndCut> findEndCut(std::string& reason, bool& result, bool& progressed,
                                 const Tffinfo& ffinfo, const JobSettings& settings,
                                 FileProgress& report, std::string* detail = nullptr);

} // namespace velmora
