/*
 * Estimates a batch's share done and the wall time left from the audio seconds converted so far.
 * It also writes the elapsed and remaining times for the dialog and the window title. totalAudio
 * is used by both estimates and counts each file of unknown length at the mean of the known
 * lengths.
 */
#include "rules/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora
{

namespace
{

// The estimated audio of the whole batch; nothing while no length is known.
std::optional<double> totalAudio(const BatchAudio& audio)
{
    double known = 0;
    int counted = 0;
    for (const double d : audio.durations) {
        // A length the probe could not read (0, not a number) tells nothing of the rest.
        if (!(d > 0) || !std::isfinite(d))
            continue;
        known += d;
        ++counted;
    }
    if (counted == 0)
        return std::nullopt;
    // Example: lengths 100 and 200 with 2 unknown give 300 + 150 x 2 = 600. A negative unknown
    // counts as none.
    return known + known / counted * std::max(audio.unknown, 0);
}

} // namespace

std::optional<double> shareDone(const BatchAudio& audio)
{
    const auto total = totalAudio(audio);
    if (!total)
        return std::nullopt;
    const double done = std::isfinite(audio.audioDone) ? std::max(audio.audioDone, 0.0) : 0.0;
    // The share is capped at 1, since the audio done can pass an estimated total.
    return std::min(done / *total, 1.0);
}

std::optional<double> secondsLeft(double elapsed, const BatchAudio& audio)
{
    const auto total = totalAudio(audio);
    const auto share = shareDone(audio);
    if (!total || !share || *share < estimateFrom || !(elapsed > 0) || !std::isfinite(elapsed))
        return std::nullopt;
    const double done = *share * *total;
    const double pace = done / elapsed; // audio seconds per wall second
    // Example: total 600, share 0.1 and elapsed 30 give done 60, a pace of 2 and 270 s left.
    return (*total - done) / pace;
}

std::string clockOf(double seconds)
{
    // The value is rounded to the nearest second first: 59.6 gives "0:01:00" and 3725 gives
    // "1:02:05".
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::llround(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

std::string timeLeftLine(double elapsed, std::optional<double> left)
{
    const std::string line = "Elapsed " + clockOf(elapsed) + " \u00b7 ";
    if (!left)
        return line + "estimating...";
    return line + "about " + clockOf(*left) + " left";
}

std::string percentTitle(int percent, const std::string& title)
{
    const std::string shown = std::to_string(percent) + "%";
    if (title.find_first_not_of(' ') == std::string::npos)
        return shown;
    return shown + " - " + title;
}

} // namespace velmora
