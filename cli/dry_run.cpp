#include "cli/dry_run.h"

#include "analysis/silence_plan.h"
#include "batch/batch_run.h"
#include "batch/file_progress.h"
#include "batch/file_work.h"
#include "batch/getfileinfo.h"
#include "batch/output_files.h"
#include "batch/output_names.h"
#include "cli/terminal_text.h"
#include "preview/preview_queue.h"
#include "rules/ffinfo.h"
#include "rules/job_count.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

std::vector<std::string> plannedOutputs(const std::vector<BatchItem>& items,
                                        const JobSettings& settings)
{
    BatchFiles files = batchFilesOf(items, settings);
    std::vector<std::string> outputs;
    for (const BatchItem& item : items) {
        outputs.push_back(outputPath(outputPlaceOf(item.path, item.subfolder, settings), &files));
        files.addOutput(outputs.back());
    }
    return outputs;
}

std::string dryRunLine(const std::string& input, const std::string& output,
                       const std::string& after)
{
    return input + "\t" + output + "\t" + after;
}

namespace
{

class NoDescription final : public DescriptionSink
{
public:
    void begin() override {}
    void show(const std::string&) override {}
};

// Why the batch would fail the file before converting it: the description that the batch starts
// with finds no length, or the output's name is longer than a file system takes. Empty if neither.
std::string batchRefusal(const std::string& path, const std::string& output)
{
    const std::size_t slash = output.rfind('/');
    const std::size_t nameLength = output.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (nameLength > NAME_MAX || output.size() >= PATH_MAX)
        return std::string(processError) + ::strerrordesc_np(ENAMETOOLONG);
    // A file where the output's folder or one above it would go.
    struct stat st;
    if (slash != std::string::npos && ::stat(output.substr(0, slash).c_str(), &st) != 0 &&
        errno == ENOTDIR)
        return std::string(processError) + ::strerrordesc_np(ENOTDIR);
    std::string reason;
    Tffinfo info;
    NoDescription none;
    if (!getfileinfo(reason, path, info, none))
        return std::string(loadError) + reason;
    return {};
}

} // namespace

DryRunEnd dryRun(const BatchOrder& order, std::FILE* out)
{
    const std::vector<std::string> outputs = plannedOutputs(order.items, order.settings);
    const int rows = static_cast<int>(order.items.size());
    const int jobs = jobsForBatch(order.jobs, rows, QThread::idealThreadCount(), freeDescriptors());
    // How many more rows still need each path, so that a trace goes once its last row is printed.
    std::map<std::string, int> needed;
    for (const BatchItem& item : order.items)
        ++needed[item.path];

    // A script reads the names' bytes as they are; a person sees their control characters escaped.
    const bool terminal = ::isatty(::fileno(out)) == 1;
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
    // The description of a file runs the event loop, where another file's result may call this
    // again: the call under way prints that row in its turn.
    bool printing = false;
    const auto printReady = [&] {
        if (printing)
            return;
        printing = true;
        while (next < rows) {
            const std::string& path = order.items[static_cast<std::size_t>(next)].path;
            const PreviewResult* result = queue->result(path);
            if (result == nullptr) {
                // Not there yet, or let go for memory: it is worked out (again).
                if (!queue->pending(path))
                    queue->add({path});
                break;
            }
            const std::string& output = outputs[static_cast<std::size_t>(next)];
            const std::optional<Plan> plan =
                result->trace ? planFor(*result->trace, order.settings) : std::optional<Plan>();
            // What the batch would refuse before its conversion fails here too.
            std::string after = afterColumnText(*result, plan);
            bool fails = !plan;
            if (plan) {
                if (std::string refusal = batchRefusal(path, output); !refusal.empty()) {
                    after = std::move(refusal);
                    fails = true;
                }
            }
            end.failures += fails ? 1 : 0;
            const std::string line =
                terminal ? dryRunLine(escapedForTerminal(path), escapedForTerminal(output), after)
                         : dryRunLine(path, output, after);
            std::fprintf(out, "%s\n", line.c_str());
            std::fflush(out);
            if (--needed[path] == 0)
                queue->remove(path);
            ++next;
        }
        printing = false;
        feed();
        if (next == rows)
            loop.quit();
    };
    PreviewQueue previews([&](const std::string&) { printReady(); });
    queue = &previews;
    previews.setJobs(jobs);
    previews.setInBackground(false);
    printReady();
    // A termination signal leaves the loop at once; the queue's decodes end with it.
    if (next < rows)
        loop.exec();
    end.completed = next == rows;
    return end;
}

} // namespace velmora
