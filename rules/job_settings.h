#pragma once

// The job's settings as typed values, read once from the window's fields or velmora-cli's options
// (field_texts.h). Each number keeps the text it was typed as, because the commands carry that
// text itself and the encoder reads it in its own ways.

#include <cstdint>
#include <string>

namespace velmora
{

// The seven modes, in the order in which the command builder tests them.
enum class Mode { trimBegin, trimEnd, trimBoth, trimAll, padBegin, padEnd, padBoth };

// Whether the mode removes silence (the first four) rather than adding it.
constexpr bool trims(Mode mode)
{
    return mode == Mode::trimBegin || mode == Mode::trimEnd || mode == Mode::trimBoth ||
           mode == Mode::trimAll;
}

// A length in seconds: "digits[.digits]".
struct Seconds {
    std::string text;              // as typed, for the commands ("0.01", "2.", "00.5")
    long double value = 0;         // its exact decimal value (adelay's milliseconds come from it)
    std::int64_t microseconds = 0; // as the encoder's duration options read it: six decimals
};

// The level below which sound counts as silence.
struct Threshold {
    bool automatic = false; // fitted to each file's floor; text and level follow once fitted
    std::string text;       // in dB as typed or fitted ("-40", "-47.5"), for the commands
    double decibels = 0;
};

struct JobSettings {
    Mode mode = Mode::trimAll;
    // The trims: the shortest run that counts (of sound at the ends, of silence for trim all),
    // the silence kept where a cut is made, the threshold.
    Seconds minimumSound, keptSilence;
    Threshold threshold;
    // The padding modes: the silence added at each end (pad-both has a field pair of its own;
    // this is the pair of the checked mode).
    Seconds padBegin, padEnd;
    // The output's format as the format list names it ("*.MP3"); empty keeps each file's own.
    std::string outputFormat;
    std::string outputFolder; // empty: beside each input
};

} // namespace velmora
