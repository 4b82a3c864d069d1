#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora
{

// A clock text hours:minutes:seconds cut into its three texts: H before the first ":", M and S
// before and after the next ":". A text without ":" gives an empty H and M.
struct Clock {
    std::string h, m, s;
};
Clock splitClock(std::string_view text);

// H x 60 x 60 + M x 60 + S in seconds, each part read with "." as separator; nothing when a part
// is not a number (empty, "N/A", a line cut short).
std::optional<long double> clockSeconds(const Clock& clock);

// The total duration from the probe's duration text, stored as a double; 0 when it cannot be read
// as a clock.
double totalDuration(std::string_view duration);

// The first failure text found in the previous chunk joined with this one, in the order "No such
// file", "Assertion failed", "Conversion failed"; empty when none is there.
std::string failureText(std::string_view previous, std::string_view chunk);

// A chunk reports progress only when it holds both "size=" and "time=" itself.
bool isProgressChunk(std::string_view chunk);

// The line that the previous chunk began and this one ends (up to its first "\r" or "\n"), when
// this chunk ends it; empty otherwise. A short file gives few progress lines, and a pipe read in
// chunks may cut each of them in two.
std::string lineAcross(std::string_view previous, std::string_view chunk);

// The text between the first "time=" and the character before the first "bitrate=" of the chunk;
// empty when "bitrate=" is missing or comes too early.
std::string clockTextOf(std::string_view chunk);

// The clock of the last whole record in `text` (a "time=" with its "bitrate=" after it), for the
// state an encoder ended in; empty when there is none.
std::string lastClockTextOf(std::string_view text);

// The gauge position for a file at `position` seconds of `total`: the file's own share, rounded,
// spread over `rows` files after the share of the `fileindex` files before it, rounded again
// (half to even, in extended precision) and kept within 0..maximum. A total of zero or less
// leaves the file at its starting share.
int gaugePosition(long double position, double total, int fileindex, int rows, int maximum = 100);

// Where a started file of a batch is: `seconds` of its `total`.
struct FilePosition {
    long double seconds = 0;
    double total = 0;
};

// The gauge position for a batch of `rows` files of which the first `done` are finished and the
// `started` ones are under way: the finished files' share, and each started file's own rounded
// share spread over the rows, rounded again as gaugePosition rounds. One started file at index
// `done` gives exactly gaugePosition.
int batchGaugePosition(int done, std::span<const FilePosition> started, int rows,
                       int maximum = 100);

// "Process H:M:S ......" with the texts as the encoder printed them.
std::string progressLabel(const Clock& clock);

} // namespace velmora
