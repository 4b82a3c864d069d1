#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora
{

// What a running batch knows of its audio, for the estimate of the time left.
struct BatchAudio {
    double audioDone = 0;          // seconds of audio converted so far, over every file
    std::vector<double> durations; // of the files whose length the probe found
    int unknown = 0;               // files whose length is not known yet
};

// How a batch went, for what the main window tells at its end.
struct BatchRecord {
    double seconds = 0; // wall time
    int rows = 0;
    int placed = 0;           // outputs in place
    int failures = 0;         // files reported as failed
    bool activeAtEnd = false; // one of the program's windows was the active one
};

// Below this share of the batch's audio done, the pace seen so far says too little.
inline constexpr double estimateFrom = 0.05;

// The share of the batch's audio done, 0..1: the files of unknown length counted at the mean of
// the known lengths. Nothing while no length is known.
std::optional<double> shareDone(const BatchAudio& audio);

// Wall seconds left for the batch at the pace seen so far (audio seconds done per wall second of
// `elapsed`), for a remaining audio of the known lengths' rest plus their mean for each file of
// unknown length. Nothing until `estimateFrom` of the batch is done.
std::optional<double> secondsLeft(double elapsed, const BatchAudio& audio);

// Whole seconds as H:MM:SS, such as "0:01:23"; a negative or non-finite value counts as 0.
std::string clockOf(double seconds);

// The dialog's line: "Elapsed 0:01:23 · about 0:04:10 left", or "Elapsed 0:00:04 ·
// estimating..." while there is no estimate. UTF-8.
std::string timeLeftLine(double elapsed, std::optional<double> left);

// A window's title with the batch's percentage before it, for the task bar: "37% - Velmora", or
// "37%" alone for a title that is blank.
std::string percentTitle(int percent, const std::string& title);

} // namespace velmora
