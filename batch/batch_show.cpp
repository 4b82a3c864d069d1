/*
 * Builds the batch's view from each job's state and the list order, then hands it to the report
 * through a pacer. refresh only asks for a paced show; showLast asks and flushes, so the final
 * state arrives at once, then passes on the held description. takeAsLast keeps the last file's
 * facts and description until then.
 */
#include "batch/batch_show.h"

#include "batch/file_job.h"
#include "batch/list_order.h"
#include "rules/progress_line.h"

#include <span>
#include <utility>

namespace velmora
{

void BatchShow::refresh(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs)
{
    update(order, jobs);
    paced_.request();
}

void BatchShow::takeAsLast(const FileJob& job)
{
    last_ = job.ffinfo;
    // A job whose probe gave no description leaves the earlier file's one in place.
    if (auto description = job.description())
        description_ = std::move(description);
}

void BatchShow::showLast(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs)
{
    update(order, jobs);
    paced_.request();
    // Flushing after the request shows the last state now, not at the pacer's next turn.
    paced_.flush();
    if (description_)
        report_.describe(*std::exchange(description_, std::nullopt));
}

void BatchShow::update(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs)
{
    const int rows = static_cast<int>(jobs.size());
    std::vector<FilePosition> started;
    BatchAudio audio;
    for (const auto& job : jobs) {
        // Rows before done() are final: their seconds count both as a known duration and as audio
        // done.
        if (job->row < order.done()) {
            const double seconds = job->doneSeconds();
            audio.durations.push_back(seconds);
            audio.audioDone += seconds;
        } else if (order.waiting(job->row)) {
            ++audio.unknown;
        } else {
            const FilePosition position = job->status().position;
            started.push_back(position);
            // A started file with no known total counts as unknown length, yet its reached seconds
            // still count as done.
            if (position.total > 0)
                audio.durations.push_back(position.total);
            else
                ++audio.unknown;
            audio.audioDone += static_cast<double>(position.seconds);
        }
    }
    view_.audio = std::move(audio);
    view_.done = order.done();
    // With no jobs there is no row to index, so only the audio and done count are set.
    if (rows == 0)
        return;
    // Once every file is done, the last of them, as one at a time ends on it: its gauge moves
    // with progress lines only, so it holds the last one's.
    const int row = order.current();
    const FileJob::Status status = jobs[static_cast<std::size_t>(row)]->status();
    view_.gauge =
        row < order.done()
            ? batchGaugePosition(row, std::span(&status.position, 1), rows, report_.gaugeMaximum())
            : batchGaugePosition(order.done(), started, rows, report_.gaugeMaximum());
    view_.fileindex = row;
    view_.path = jobs[static_cast<std::size_t>(row)]->item.path;
    view_.label = status.label;
}

} // namespace velmora
