/*
 * Reads the encoder's text description of a file into Tffinfo. parseStreams splits the text into
 * lines. It keeps the best-scoring audio stream line and the first attached-picture video stream
 * as the cover, then takes the codec, rate, channels and sample format from the chosen line's
 * comma fields. parseDescription reads the duration and the overall bitrate after their markers,
 * and the audio bitrate from the pieces ending in "kb/s". It reports whether a usable duration is
 * held. channelCount turns a layout name into a count for both.
 */
#include "rules/probe_text.h"

#include "rules/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // A marker with no `until` after it still returns true, but leaves the field empty.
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
    // A piece can span several lines; when ": Video:" comes after the audio, the "kb/s" ending the
    // piece belongs to that video line, so the piece is refused.
    return video == std::string_view::npos || audio > video;
}

// One "Stream #0:N...: Kind: ..." line, split at its ", ".
struct StreamLine {
    std::string specifier; // "0:N"
    std::string kind;      // "Audio", "Video", ...
    std::vector<std::string> fields;
    bool isDefault = false;
    bool attachedPic = false;
};

std::vector<std::string> splitFields(std::string_view text)
{
    // Commas inside parentheses ("yuvj444p(pc, bt470bg/unknown/unknown)") do not split.
    std::vector<std::string> fields;
    // `depth` counts open parentheses; a ")" at depth 0 is ignored rather than driving it
    // negative.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && depth > 0)
            --depth;
        else if (text[i] == ',' && depth == 0) {
            fields.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last field is always pushed, so an empty text gives one empty field.
    fields.push_back(trimmed(text.substr(start)));
    return fields;
}

std::optional<StreamLine> readStreamLine(std::string_view line)
{
    // Only a line that begins with the marker: a tag value can hold any text but never starts a
    // line of its own.
    const std::string text = trimmed(line);
    constexpr std::string_view marker = "Stream #";
    if (text.rfind(marker, 0) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(text).substr(marker.size());
    StreamLine stream;
    std::size_t i = 0;
    // Takes digits and colons, then drops the colons at its end: "0:1: Audio" gives "0:1", and
    // "0:1(eng): Audio" stops at the parenthesis with "0:1".
    while (i < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[i])) || rest[i] == ':'))
        ++i;
    while (i > 0 && rest[i - 1] == ':')
        --i;
    stream.specifier = std::string(rest.substr(0, i));
    // Only streams of input 0 with a number after "0:" are taken; a bare "0:" is too short.
    if (stream.specifier.rfind("0:", 0) != 0 || stream.specifier.size() < 3)
        return std::nullopt;
    // The kind follows the first ": " after the specifier, which skips a tag such as "(eng)"
    // between them.
    const auto kindAt = rest.find(": ", i);
    if (kindAt == std::string_view::npos)
        return std::nullopt;
    rest = rest.substr(kindAt + 2);
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    stream.kind = std::string(rest.substr(0, colon));
    stream.fields = splitFields(rest.substr(colon + 1));
    // Dispositions are searched in the whole line, not in one field.
    stream.isDefault = text.find("(default)") != std::string::npos;
    stream.attachedPic = text.find("(attached pic)") != std::string::npos;
    return stream;
}

int leadingNumber(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A text that does not start with a number, or whose number is beyond an int, gives 0, the
    // same as an unknown count.
    return ec == std::errc() && end != text.data() ? value : 0;
}

} // namespace

int channelCount(std::string_view layout)
{
    struct Layout {
        std::string_view name;
        int channels;
    };
    static constexpr Layout layouts[] = {{"mono", 1},
                                         {"stereo", 2},
                                         {"downmix", 2},
                                         {"2.1", 3},
                                         {"3.0", 3},
                                         {"3.0(back)", 3},
                                         {"4.0", 4},
                                         {"quad", 4},
                                         {"quad(side)", 4},
                                         {"3.1", 4},
                                         {"5.0", 5},
                                         {"5.0(side)", 5},
                                         {"4.1", 5},
                                         {"5.1", 6},
                                         {"5.1(side)", 6},
                                         {"6.0", 6},
                                         {"6.0(front)", 6},
                                         {"hexagonal", 6},
                                         {"3.1.2", 6},
                                         {"6.1", 7},
                                         {"6.1(back)", 7},
                                         {"6.1(front)", 7},
                                         {"7.0", 7},
                                         {"7.0(front)", 7},
                                         {"7.1", 8},
                                         {"7.1(wide)", 8},
                                         {"7.1(wide-side)", 8},
                                         {"7.1(top)", 8},
                                         {"octagonal", 8},
                                         {"5.1.2", 8},
                                         {"cube", 8},
                                         {"hexadecagonal", 16},
                                         {"22.2", 24}};
    for (const Layout& l : layouts)
        if (layout == l.name)
            return l.channels;
    // "3 channels", or a layout the encoder could not name ("3 channels (FL+FR+LFE)").
    const int n = leadingNumber(layout);
    // A leading number counts only with " channels" after it: "3 channels (FL+FR+LFE)" gives 3,
    // while an unlisted name without it gives 0.
    return layout.find(" channels") != std::string_view::npos ? n : 0;
}

void parseStreams(std::string_view text, Tffinfo& info)
{
    std::optional<StreamLine> best;
    int bestScore = -1;
    std::string cover;
    std::size_t start = 0;
    // The loop runs once past the last line break, so a final line without one is read too; a
    // "\r\n" yields an empty line between, which readStreamLine refuses.
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (auto stream = readStreamLine(text.substr(start, end - start))) {
            if (stream->kind == "Audio" && stream->fields.size() >= 3) {
                // The encoder's own choice: a default stream, then the most channels.
                const int score = (stream->isDefault ? 1000 : 0) + channelCount(stream->fields[2]);
                if (score > bestScore) {
                    bestScore = score;
                    best = std::move(stream);
                }
            } else if (stream->kind == "Video" && stream->attachedPic && cover.empty()) {
                cover = stream->specifier;
            }
        }
        start = end + 1;
    }
    if (!cover.empty())
        info.coverstream = cover;
    if (!best)
        return;
    // codec (details), rate Hz, layout, sample format[, bitrate]
    const std::vector<std::string>& f = best->fields;
    info.audiostream = best->specifier;
    // The codec is the first word of the first field, "flac" from "flac (fLaC / 0x43614C66)".
    info.codec = f[0].substr(0, f[0].find(' '));
    // Only a field ending in " Hz" is read as the rate; otherwise the sample rate held before
    // stays.
    if (f[1].size() > 3 && f[1].compare(f[1].size() - 3, 3, " Hz") == 0)
        info.samplerate = leadingNumber(f[1]);
    info.channels = channelCount(f[2]);
    // A fourth field holding "kb/s" is the bitrate and not a sample format, so in that case the
    // format held before stays.
    if (f.size() > 3 && f[3].find("kb/s") == std::string::npos) {
        // The format and its "(24 bit)", without dispositions such as "(default)".
        std::string format = f[3];
        // A group ending in " bit)" is kept and the search goes on after it; any other group, or
        // an unclosed one to the end of the text, is erased, and the search resumes at the same
        // place. So "s32 (24 bit) (default)" becomes "s32 (24 bit)".
        for (auto open = format.find(" ("); open != std::string::npos;
             open = format.find(" (", open)) {
            const auto close = format.find(')', open);
            if (close != std::string::npos && close >= open + 6 &&
                format.compare(close - 4, 4, " bit") == 0) {
                open = close;
                continue;
            }
            format.erase(open, close == std::string::npos ? close : close + 1 - open);
        }
        info.sampleformat = format;
    }
}

bool parseDescription(std::string_view text, Tffinfo& info)
{
    // The duration starts from the value already held, so it stays when "Duration: " is missing; a
    // marker with no "," after it clears it.
    std::string duration = info.duration.text;
    textAfterMarker(text, "Duration: ", ",", duration);
    info.duration = std::move(duration);
    textAfterMarker(text, "bitrate: ", "kb/s", info.bitrate);

    // Walk the text piece by piece up to each "kb/s"; the last piece naming an audio stream
    // gives the stream's bitrate. Each step drops the "kb/s" and the one character after it.
    constexpr std::string_view unit = "kb/s";
    std::string_view rest = text;
    for (auto end = rest.find(unit); end != std::string_view::npos; end = rest.find(unit)) {
        const std::string_view piece = rest.substr(0, end);
        if (namesAudioStream(piece)) {
            const auto comma = piece.rfind(',');
            // The bitrate is the piece's last comma field, "128" from "..., stereo, fltp, 128 "; a
            // later audio piece overrides an earlier one.
            info.abitrate =
                trimmed(comma == std::string_view::npos ? piece : piece.substr(comma + 1));
        }
        // The step skips "kb/s" and the character after it; min keeps the cut inside the text when
        // "kb/s" ends it.
        rest = rest.substr(std::min(rest.size(), end + unit.size() + 1));
    }

    const std::string& length = info.duration.text;
    // A duration of "0" or "N/A" counts as none, as does an empty one left when no "Duration: "
    // was ever found.
    return !length.empty() && length != "0" && length != "N/A";
}

} // namespace velmora
