#include "batch/end_trim.h"

#include "batch/conversion_command.h"
#include "batch/conversion_watch.h"
#include "batch/encoder_error.h"
#include "batch/file_progress.h"
#include "batch/progress_line.h"
#include "batch/silence_threshold.h"
#include "encoder/clientpath.h"
#include "encoder/pipe.h"
#include "encoder/runclient.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmora
{

namespace
{

// silenceremove's default detection window.
constexpr std::int64_t windowMicroseconds = 20000;

} // namespace

std::optional<std::int64_t> durationMicroseconds(std::string_view text, std::int64_t longest)
{
    std::size_t i = 0;
    std::int64_t seconds = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        seconds = seconds * 10 + (text[i] - '0');
        if (seconds > longest)
            return std::nullopt;
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    std::int64_t micro = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::int64_t unit = 100000;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            micro += unit * (text[i] - '0');
            unit /= 10;
            ++i;
        }
    }
    if (i != text.size() || seconds > (longest - micro) / 1000000)
        return std::nullopt;
    return seconds * 1000000 + micro;
}

std::int64_t samplesAt(std::int64_t microseconds, int rate)
{
    return (microseconds * rate + 500000) / 1000000;
}

std::optional<EndTiming> endTiming(std::string_view minSound, std::string_view keptSilence,
                                   int rate)
{
    const auto d = durationMicroseconds(minSound);
    const auto k = durationMicroseconds(keptSilence);
    if (!d || !k || rate <= 0)
        return std::nullopt;
    return EndTiming{std::max<std::int64_t>(1, samplesAt(windowMicroseconds, rate)),
                     samplesAt(*d, rate), samplesAt(*k, rate)};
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

WavFloatStream::WavFloatStream(std::string_view minSound, std::string_view keptSilence,
                               double threshold)
    : reader_(
          [this, minSound = std::string(minSound), keptSilence = std::string(keptSilence),
           threshold](int rate, int channels, std::string& why) {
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

bool cutsEndByAnalysis(const JobSettings& settings, std::string_view encoderVersion)
{
    const Mode mode = settings.mode();
    return (mode == Mode::end || mode == Mode::beginend) && endScanVerifiedFor(encoderVersion) &&
           durationMicroseconds(settings.ed_2option()) &&
           durationMicroseconds(settings.ed_5option());
}

std::string endCutFilter(const JobSettings& settings, const EndCut& cut)
{
    const std::string atrim = "atrim=end_sample=" + std::to_string(cut.endSample);
    // A decoding run feeds the conversion the stream that the analysis saw, beginning's trim
    // included.
    return settings.mode() == Mode::beginend && !cut.formatChanges
               ? beginTrimFilter(settings) + "," + atrim
               : atrim;
}

Command endAnalysisCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                           const std::string& clientpath, const std::string& sink, bool keepFormat)
{
    Command command;
    command.args = {clientpath};
    command.text = clientpath;
    if (keepFormat) {
        command.args.insert(command.args.end(), {"-reinit_filter", "0"});
        command.text += " -reinit_filter 0";
    }
    command.args.insert(command.args.end(), {"-i", ffinfo.filename, "-y", "-vn", "-sn", "-dn"});
    command.text += " -i \"" + ffinfo.filename + "\" -y -vn -sn -dn";
    auto option = [&command](const std::string& name, const std::string& value) {
        command.args.push_back(name);
        command.args.push_back(value);
        command.text += " " + name + " " + value;
    };
    if (settings.mode() == Mode::beginend)
        option("-af", beginTrimFilter(settings));
    option("-map_metadata", "-1");
    option("-c:a", "pcm_f32le");
    option("-f", "wav");
    command.args.push_back(sink);
    command.text += " \"" + sink + "\"";
    return command;
}

long double analysisGaugeSeconds(long double position, double total)
{
    if (!(total > 0))
        return 0;
    const long double done = std::clamp<long double>(position / total, 0, 1);
    return total * analysisShare * done;
}

long double conversionGaugeSeconds(long double position, long double length, double total)
{
    const long double done = length > 0 ? std::clamp<long double>(position / length, 0, 1) : 1;
    return total * (analysisShare + (1 - analysisShare) * done);
}

long double cutSeconds(const EndCut& cut)
{
    return cut.sampleRate > 0 ? static_cast<long double>(cut.endSample) / cut.sampleRate : 0;
}

namespace
{

// What the encoder says when the decoded audio changes its rate, layout or sample format midway
// and it may not build its filters anew.
constexpr std::string_view formatChangeText =
    "Changing audio frame properties on the fly is not supported";

// One analysis pass. With `keepFormat`, the encoder may not rebuild its filters when the decoded
// format changes midway; such a file sets `formatChanges` and gives no cut.
std::optional<EndCut> scanPass(std::string& reason, bool& result, bool& progressed,
                               const Tffinfo& ffinfo, const JobSettings& settings,
                               FileProgress& report, std::string* detail, bool keepFormat,
                               bool& formatChanges)
{
    result = progressed = false;
    const RunCodes codes{"singleconvert_1", "singleconvert_2", "singleconvert_3",
                         "singleconvert_4"};

    // The samples come through a pipe of their own, inherited by the encoder as "pipe:N"; the
    // encoder's own output stays on the captured run's channel. Nothing of it is on disk.
    Pipe samples;
    if (!samples.open()) {
        reason = codes.pipe;
        return std::nullopt;
    }
    const int pipe = samples.read.get();
    ::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    ::fcntl(pipe, F_SETPIPE_SZ, 1 << 20); // fewer wake-ups; the default size works too
#endif

    WavFloatStream stream(settings.ed_2option(), settings.ed_5option(),
                          thresholdLevel(settings.ed_threshold()).value_or(0.01));
    std::vector<char> buffer(1 << 20);
    bool readFailed = false;
    // At most `limit` bytes a time, so that the run's passes (and Cancel) keep coming.
    auto drain = [&](std::size_t limit) {
        if (!drainPipe(pipe, buffer, limit, [&stream](const char* data, std::size_t size) {
                stream.append(data, size);
            }))
            readFailed = true;
    };
    QSocketNotifier notifier(pipe, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { drain(8u << 20); });

    const double total = totalDuration(ffinfo.duration);
    bool ended = false, exitOk = false;
    ConversionWatch watch(report, total, progressed, [total](long double position) {
        return analysisGaugeSeconds(position, total);
    });
    RunHooks hooks;
    watch.attach(hooks);
    // A stream that is not what was asked for ends the run at once: reading on would only take
    // what a broken or hostile encoder claims it sends.
    const auto cancelled = hooks.stop;
    hooks.stop = [&stream, cancelled](bool& result) {
        if (stream.failed()) {
            result = false;
            return true;
        }
        return cancelled && cancelled(result);
    };
    hooks.end = [&](RunState& state) {
        ended = true;
        exitOk = state.normalExit && state.exitCode == 0;
        drain(static_cast<std::size_t>(-1)); // what the encoder wrote before it ended
    };

    const Command command = endAnalysisCommand(
        ffinfo, settings, clientpath(), "pipe:" + std::to_string(samples.write.get()), keepFormat);
    hooks.inheritedDescriptor = samples.write.release(); // the run closes our copy
    const bool run = runclient(command, hooks, codes, reason);
    if (watch.stopped()) {
        result = run;
        return std::nullopt;
    }
    if (keepFormat && watch.tail().text().find(formatChangeText) != std::string::npos) {
        formatChanges = true;
        return std::nullopt;
    }
    // Every way on from here that finds no end is a failure: the encoder's reason goes with it.
    const auto failed = [&] {
        if (detail != nullptr)
            *detail = errorLine(watch.tail().text());
        return std::nullopt;
    };
    if (stream.failed()) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = stream.error();
        return std::nullopt;
    }
    if (!ended) { // a failure text or a failure point; the reason is set
        result = false;
        return failed();
    }
    if (!exitOk || readFailed || stream.failed()) {
        reason = "Conversion failed";
        return failed();
    }
    if (!progressed)
        return failed(); // as a conversion that reported no progress
    const auto kept = stream.finish();
    if (!kept) { // the encoder said it worked but gave no audio
        reason = "Conversion failed";
        return failed();
    }
    return EndCut{*kept, stream.sampleRate()};
}

} // namespace

std::optional<EndCut> findEndCut(std::string& reason, bool& result, bool& progressed,
                                 const Tffinfo& ffinfo, const JobSettings& settings,
                                 FileProgress& report, std::string* detail)
{
    const std::string before = reason;
    bool formatChanges = false;
    auto cut =
        scanPass(reason, result, progressed, ffinfo, settings, report, detail, true, formatChanges);
    if (cut || !formatChanges)
        return cut;
    // The file changes its format midway (joined recordings of two rates): the encoder rebuilds
    // its filters there, and a count of samples would start again with them. The pass that
    // lets it rebuild finds the cut in the stream as a whole, which the conversion then takes
    // from a decoding run of its own.
    reason = before;
    progressed = false;
    cut = scanPass(reason, result, progressed, ffinfo, settings, report, detail, false,
                   formatChanges);
    if (cut)
        cut->formatChanges = true;
    return cut;
}

} // namespace velmora
