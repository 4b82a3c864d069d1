#pragma once

// What the settings will do to a file, worked out from its level trace: the frames that go, the
// silence that is added, the length after. The "After" column and the waveform's shading both
// come from this one computation.

#include "analysis/level_trace.h"
#include "rules/job_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

struct Plan {
    int rate = 0;
    std::int64_t framesBefore = 0;
    std::int64_t framesAfter = 0;
    std::vector<Span> removed;   // frames of the file that the output lacks, in order
    std::int64_t addedBegin = 0; // frames of silence added before the file
    std::int64_t addedEnd = 0;   // and after it
    bool padding = false;        // a mode that adds silence (and removes none)
    // The trim modes: the file's floor in dB (-200: digital silence) and the threshold that the
    // trim used, fitted to the floor when automatic. Empty text for the padding modes.
    double floorDecibels = -200;
    Threshold threshold;
    // A trim whose threshold lies below the file's floor finds nothing to cut.
    bool floorAboveThreshold() const { return !padding && floorDecibels > threshold.decibels; }
    // Trim all: the fade at each join, in frames.
    std::int64_t fade = 0;

    double secondsBefore() const;
    double secondsAfter() const;
    double secondsRemoved() const; // removed frames, in seconds
};

// The plan for these settings, as the conversion would carry them out; nothing for a trace
// without a rate, or added silence that the encoder would refuse.
std::optional<Plan> planFor(const LevelTrace& trace, const JobSettings& settings);

// What the trims read of a file, in its frames: the runs of frames each measure finds loud.
struct TrimInput {
    std::int64_t frames = 0;
    std::int64_t minSound = 0;      // start_duration / stop_duration (ed_2option)
    std::int64_t keptSilence = 0;   // start_silence / stop_silence (ed_5option)
    std::vector<Span> loud;         // read forward, above the threshold
    std::vector<Span> loudBackward; // read backward (the end trims), above the threshold
};

// The frames that a trim mode of the ends (begin, end, beginend) removes; the plan's rate is left
// 0.
// Runs, not frames, are walked: the cost grows with the runs and the cuts, not the length.
Plan trimPlan(Mode mode, const TrimInput& input);

// The silence that adelay adds for the seconds (written into the filter as milliseconds), in
// frames at `rate`; nothing when the encoder would refuse the delay.
std::optional<std::int64_t> delayFrames(const Seconds& seconds, int rate);

// The silence that apad's pad_dur adds for the seconds, in frames at `rate`; nothing for a rate
// that is none.
std::optional<std::int64_t> padFrames(const Seconds& seconds, int rate);

// The column's text: the length after and the change, "2:47.30 (-25.10 s)", "0:12.00 (+2.00 s)";
// for a trim that finds the whole file above its threshold, "nothing to cut: floor -35 dB".
std::string afterText(const Plan& plan);

// The waveform's figures in words: "removes 25.10 s in 7 places; 2:47.30 remain",
// "adds 1.00 s at the beginning; 0:13.00 in all".
std::string planDescription(const Plan& plan);

// A length as the column shows it: "m:ss.cc", "h:mm:ss.cc" from an hour.
std::string lengthText(double seconds);

} // namespace velmora
