#pragma once

#include <string>
#include <vector>

namespace velmora
{

// What became of one file of a batch.
struct FileOutcome {
    enum class State { notStarted, converted, failed, cancelled };
    std::string input;
    State state = State::notStarted;
    std::string message;   // a failure's text ("File load error! ...", "Pre-process error! ...")
    std::string detail;    // the encoder's or the system's own reason, if it gave one
    std::string output;    // the output's path as it was placed ("NEW_" where it took one)
    std::string trashPath; // where the file that the output replaced went in the trash
    double secondsBefore = -1; // the input's length as probed; -1: unknown
    double secondsAfter = -1;  // the output's length, the encoder's last clock; -1: unknown
};

// The outcome of every file of a batch, in list order.
struct BatchAccount {
    std::vector<FileOutcome> files;
    std::string outputFolder;
    double wallSeconds = 0;

    int count(FileOutcome::State state) const;
    // Audio added (positive) or removed (negative) over the converted files whose lengths are
    // known, in seconds.
    double secondsChanged() const;
};

// The state's word in the account: "converted", "failed", "not started", "cancelled".
const char* stateName(FileOutcome::State state);

// The account's totals in words: "5 files: 3 converted, 2 failed. Wall time 0:12.30. Audio
// removed: 2.40 s."
std::string accountTotals(const BatchAccount& account);

// The account as CSV (RFC 4180: a header line, fields quoted where needed, CRLF line ends):
// input, output, replaced file in the trash, length before, after (seconds), state, reason,
// encoder's line.
std::string accountCsv(const BatchAccount& account);

// The account as JSON, the same facts as the CSV: an object with "output_folder",
// "wall_seconds", "totals" ("files", "converted", "failed", "cancelled", "not_started",
// "seconds_changed") and "files", an array in list order of objects with "input", "state" (as
// stateName gives it), "output", "message", "detail", "trash_path", "seconds_before" and
// "seconds_after" (null when unknown). Seconds are rounded to hundredths, as the CSV writes them.
// JSON holds Unicode text, not bytes: every text is read as QString::fromLocal8Bit reads it, which
// on Linux is UTF-8 whatever the locale, so a name whose bytes are not UTF-8 comes out with
// U+FFFD in place of each byte that is not. Such a name tells a person which file it was but
// does not open it; the CSV keeps the bytes.
std::string accountJson(const BatchAccount& account);

// The message at the end of a batch that went on past failed files: how many files were
// converted and how many failed, then each failed file with its reason (the first `listed`).
std::string failuresSummary(const BatchAccount& account, std::size_t listed = 10);

} // namespace velmora
