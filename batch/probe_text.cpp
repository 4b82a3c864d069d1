#include "batch/probe_text.h"

#include "batch/text.h"

#include <algorithm>
#include <string>

namespace velmora
{

namespace
{

// The trimmed text between the first `marker` and the next `until` after it; empty when no
// `until` follows. Nothing when the marker is missing.
bool textAfterMarker(std::string_view text, std::string_view marker, std::string_view until,
                     std::string& field)
{
    const auto at = text.find(marker);
    if (at == std::string_view::npos)
        return false;
    const std::string_view after = text.substr(at + marker.size());
    const auto end = after.find(until);
    field = end == std::string_view::npos ? std::string() : trimmed(after.substr(0, end));
    return true;
}

// A piece names an audio stream when it holds "#0:" and ": Audio:", and a ": Video:" in it, if
// any, comes before the ": Audio:".
bool namesAudioStream(std::string_view piece)
{
    const auto audio = piece.find(": Audio:");
    if (audio == std::string_view::npos || piece.find("#0:") == std::string_view::npos)
        return false;
    const auto video = piece.find(": Video:");
    return video == std::string_view::npos || audio > video;
}

} // namespace

bool parseDescription(std::string_view text, Tffinfo& info)
{
    textAfterMarker(text, "Duration: ", ",", info.duration);
    textAfterMarker(text, "bitrate: ", "kb/s", info.bitrate);

    // Walk the text piece by piece up to each "kb/s"; the last piece naming an audio stream
    // gives the stream's bitrate. Each step drops the "kb/s" and the one character after it.
    constexpr std::string_view unit = "kb/s";
    std::string_view rest = text;
    for (auto end = rest.find(unit); end != std::string_view::npos; end = rest.find(unit)) {
        const std::string_view piece = rest.substr(0, end);
        if (namesAudioStream(piece)) {
            const auto comma = piece.rfind(',');
            info.abitrate =
                trimmed(comma == std::string_view::npos ? piece : piece.substr(comma + 1));
        }
        rest = rest.substr(std::min(rest.size(), end + unit.size() + 1));
    }

    return !info.duration.empty() && info.duration != "0" && info.duration != "N/A";
}

} // namespace velmora
