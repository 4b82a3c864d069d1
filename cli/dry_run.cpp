#include "cli/dry_run.h"

#include "batch/conversion_command.h"
#include "batch/ffinfo.h"
#include "batch/job_count.h"
#include "batch/output_files.h"
#include "batch/preview_queue.h"
#include "batch/silence_plan.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <map>

namespace velmora
{

std::vector<std::string> plannedOutputs(const std::vector<BatchItem>& items,
                                        const JobSettings& settings)
{
    std::vector<std::string> inputs;
    for (const BatchItem& item : items)
        inputs.push_back(item.path);
    BatchFiles files(inputs);
    std::vector<std::string> outputs;
    for (const BatchItem& item : items) {
        Tffinfo info;
        info.filename = item.path;
        info.outputSubfolder = item.subfolder;
        outputs.push_back(outputPath(info, settings, &files));
        files.addOutput(outputs.back());
    }
    return outputs;
}

std::string dryRunLine(const std::string& input, const std::string& output,
                       const std::string& after)
{
    return input + "\t" + output + "\t" + after;
}

DryRunEnd dryRun(const BatchOrder& order, std::FILE* out)
{
    const std::vector<std::string> outputs = plannedOutputs(order.items, order.settings);
    const int rows = static_cast<int>(order.items.size());
    const int jobs = jobsForBatch(order.jobs, rows, QThread::idealThreadCount(), freeDescriptors());
    // How many more rows still need each path, so that a trace goes once its last row is printed.
    std::map<std::string, int> needed;
    for (const BatchItem& item : order.items)
        ++needed[item.path];

    DryRunEnd end;
    int next = 0;   // the next row to print
    int queued = 0; // rows handed to the queue: a few ahead of the printing, so memory stays small
    QEventLoop loop;
    PreviewQueue* queue = nullptr;
    const auto feed = [&] {
        std::vector<std::string> paths;
        for (; queued < rows && queued < next + 2 * jobs; ++queued)
            paths.push_back(order.items[static_cast<std::size_t>(queued)].path);
        queue->add(paths);
    };
    const auto printReady = [&] {
        while (next < rows) {
            const std::string& path = order.items[static_cast<std::size_t>(next)].path;
            const PreviewResult* result = queue->result(path);
            if (result == nullptr) {
                // Not there yet, or let go for memory: it is worked out (again).
                if (!queue->pending(path))
                    queue->add({path});
                break;
            }
            const std::optional<Plan> plan =
                result->trace ? planFor(*result->trace, order.settings) : std::optional<Plan>();
            if (!plan)
                ++end.failures;
            const std::string line = dryRunLine(path, outputs[static_cast<std::size_t>(next)],
                                                afterColumnText(*result, plan));
            std::fprintf(out, "%s\n", line.c_str());
            std::fflush(out);
            if (--needed[path] == 0)
                queue->remove(path);
            ++next;
        }
        feed();
        if (next == rows)
            loop.quit();
    };
    PreviewQueue previews([&](const std::string&) { printReady(); });
    queue = &previews;
    previews.setJobs(jobs);
    printReady();
    // A termination signal leaves the loop at once; the queue's decodes end with it.
    if (next < rows)
        loop.exec();
    end.completed = next == rows;
    return end;
}

} // namespace velmora
