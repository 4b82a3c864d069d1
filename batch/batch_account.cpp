#include "batch/batch_account.h"

#include <algorithm>

namespace velmora
{

int BatchAccount::count(FileOutcome::State state) const
{
    return static_cast<int>(std::count_if(files.begin(), files.end(),
                                          [state](const auto& f) { return f.state == state; }));
}

std::string failuresSummary(const BatchAccount& account, std::size_t listed)
{
    const int converted = account.count(FileOutcome::State::converted);
    const int failed = account.count(FileOutcome::State::failed);
    std::string text = std::to_string(converted) + (converted == 1 ? " file was" : " files were") +
                       " converted, " + std::to_string(failed) + " failed.";
    std::size_t shown = 0;
    for (const FileOutcome& file : account.files) {
        if (file.state != FileOutcome::State::failed)
            continue;
        if (shown++ == listed) {
            text += "\n\n... and " + std::to_string(failed - static_cast<int>(listed)) + " more.";
            break;
        }
        text += "\n\n" + file.input + "\n" + file.message;
        if (!file.detail.empty())
            text += "\n" + file.detail;
    }
    return text;
}

} // namespace velmora
