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
    std::string message; // a failure's text ("File load error! ...", "Pre-process error! ...")
    std::string detail;  // the encoder's or the system's own reason, if it gave one
};

// The outcome of every file of a batch, in list order.
struct BatchAccount {
    std::vector<FileOutcome> files;

    int count(FileOutcome::State state) const;
};

// The message at the end of a batch that went on past failed files: how many files were
// converted and how many failed, then each failed file with its reason (the first `listed`).
std::string failuresSummary(const BatchAccount& account, std::size_t listed = 10);

} // namespace velmora
