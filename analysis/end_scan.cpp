#include "analysis/end_scan.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

// silenceremove's default detection window.
constexpr std::int64_t windowMicroseconds = 20000;

} // namespace

std::int64_t samplesAt(std::int64_t microseconds, int rate)
{
    return (microseconds * rate + 500000) / 1000000;
}

std::optional<EndTiming> endTiming(std::int64_t minSound, std::int64_t keptSilence, int rate)
{
    if (rate <= 0)
        return std::nullopt;
    return EndTiming{std::max<std::int64_t>(1, samplesAt(windowMicroseconds, rate)),
                     samplesAt(minSound, rate), samplesAt(keptSilence, rate)};
}

EndScanner::EndScanner(int channels, const EndTiming& timing, double threshold)
    : channels_(std::max(1, channels)), timing_(timing), threshold_(threshold),
      windowLength_(static_cast<float>(timing.window)),
      ring_(static_cast<std::size_t>((timing.window + 1) * channels_), 0.0f)
{
}

// The reversed run meets frame f after the frames behind it: its window then holds the |sample|
// of frames f+1 .. f+window, and the oldest entry, which frame f replaces, is frame f+window. So
// frame f is decided once frame f+window has been pushed; the frames past the end are zeros, as
// the window starts out.
void EndScanner::push(const float* frame)
{
    const std::int64_t ringFrames = timing_.window + 1;
    float* newest = &ring_[static_cast<std::size_t>((frames_ % ringFrames) * channels_)];
    // The slot of frame (frames_ - window) is the one after the newest, modulo the ring.
    const float* oldest =
        &ring_[static_cast<std::size_t>(((frames_ + 1) % ringFrames) * channels_)];
    long double added = 0, dropped = 0;
    for (int c = 0; c < channels_; ++c) {
        newest[c] = std::fabs(frame[c]);
        added += newest[c];
        dropped += oldest[c];
    }
    // `oldest` still holds frame frames_ - window (zeros before the start): it leaves the sum
    // of the newest `window` frames.
    sum_ += added - dropped;
    if (sum_ < 0)
        sum_ = 0;
    ++frames_;

    const std::int64_t f = frames_ - 1 - timing_.window;
    if (f < 0)
        return;
    // silenceremove's single-precision measure, channel by channel: the window's sum with the
    // channel's oldest entry replaced by its new sample.
    bool loud = false;
    for (int c = 0; c < channels_ && !loud; ++c) {
        float level = static_cast<float>(sum_);
        level -= newest[c];
        level = std::fmax(level, 0.0f);
        level += oldest[c];
        loud = static_cast<double>(level / windowLength_) > threshold_;
    }
    decide(loud);
}

// The reversed trim stops in the first loud run (from the end) of at least minSound frames that
// has a quiet frame behind it, and keeps up to keptSilence of the quiet frames it passed. Seen from
// the front that is the last such run.
void EndScanner::decide(bool loud)
{
    ++decided_;
    if (loud) {
        ++loudRun_;
        return;
    }
    if (loudRun_ > 0 && loudRun_ >= timing_.minSound) {
        candidateEnd_ = decided_ - 1;
        quietAfter_ = 0;
    }
    loudRun_ = 0;
    ++quietAfter_;
}

void EndScanner::feed(const float* samples, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i)
        push(samples + i * static_cast<std::size_t>(channels_));
}

std::int64_t EndScanner::finish()
{
    const std::int64_t real = frames_;
    const std::vector<float> zeros(static_cast<std::size_t>(channels_), 0.0f);
    // Only frames of the stream are decided; the zeros just fill the window.
    for (std::int64_t i = 0; i < timing_.window; ++i) {
        if (decided_ >= real)
            break;
        push(zeros.data());
    }
    frames_ = real;
    if (candidateEnd_ < 0)
        return 0;
    return candidateEnd_ + std::min(quietAfter_, timing_.keptSilence);
}

WavFloatStream::WavFloatStream(std::int64_t minSound, std::int64_t keptSilence, double threshold)
    : reader_(
          [this, minSound, keptSilence, threshold](int rate, int channels, std::string& why) {
              const auto timing = endTiming(minSound, keptSilence, rate);
              if (!timing) {
                  why = "the analysis stream's sample rate cannot be used";
                  return false;
              }
              scanner_.emplace(channels, *timing, threshold);
              return true;
          },
          [this](const float* samples, std::size_t frames) { scanner_->feed(samples, frames); })
{
}

std::optional<std::int64_t> WavFloatStream::finish()
{
    if (reader_.failed() || !scanner_)
        return std::nullopt;
    return scanner_->finish();
}

bool endScanVerifiedFor(std::string_view version)
{
    // ffmpeg 5.1 in every release of its branch ("5.1", "5.1.6-0+deb12u1", a git tag "n5.1.2");
    // silenceremove was rewritten in 6.1, and other branches were not compared.
    if (version.starts_with('n'))
        version.remove_prefix(1);
    if (!version.starts_with("5.1"))
        return false;
    version.remove_prefix(3);
    return version.empty() || version.front() == '.' || version.front() == '-' ||
           version.front() == '+' || version.front() == '~';
}

} // namespace velmora
