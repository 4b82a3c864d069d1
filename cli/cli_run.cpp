#include "cli/cli_run.h"

#include "batch/batch_account.h"
#include "batch/batch_run.h"
#include "cli/cli_options.h"
#include "cli/dry_run.h"
#include "cli/input_list.h"
#include "cli/terminal_report.h"
#include "encoder/checkclient.h"
#include "encoder/termination.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace velmora
{

namespace
{

// The report as JSON or CSV, written whole or not at all.
bool writeReport(const std::string& path, bool json, const BatchAccount& account,
                 std::string& error)
{
    const std::string text = json ? accountJson(account) : accountCsv(account);
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = "Cannot write the report \"" + path + "\". " + file.errorString().toStdString();
        return false;
    }
    return true;
}

// The batch that a termination signal cancels, while one runs. The signal's handler stays for the
// rest of the program, so it reads this and nothing of runCli's frame.
BatchRun* runningBatch = nullptr;

} // namespace

int runCli(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    // A termination signal is Cancel: the running encoders stop, their unfinished outputs go.
    endOnTerminationSignals([] {
        if (runningBatch != nullptr)
            runningBatch->stop();
    });

    BatchOrder order;
    order.settings = options.settings;
    order.settings.folder = absolutePath(options.settings.folder);
    order.jobs = options.jobs;
    order.goOn = options.skipFailures;
    std::error_code error;
    if (!std::filesystem::is_directory(order.settings.folder, error)) {
        std::fprintf(err, "velmora-cli: the output folder \"%s\" is not a folder%s%s\n",
                     options.settings.folder.c_str(), error ? ": " : "",
                     error ? error.message().c_str() : "");
        return 2;
    }
    const InputList list = expandInputs(options.inputs, options.recursive);
    if (!list.error.empty()) {
        std::fputs(list.error.c_str(), err);
        return 2;
    }
    // Sub-folders that could not be read are named, and the files found are converted.
    std::fputs(list.warning.c_str(), err);
    for (const InputItem& item : list.items)
        order.items.push_back({item.path, item.subfolder, std::nullopt});
    if (order.items.empty()) {
        std::fprintf(err, "Please add files at first!\n");
        return 2;
    }

    std::string code;
    if (!checkclient(code)) {
        std::fprintf(err, "Client program error! %s\n", code.c_str());
        return 1;
    }
    // A signal during the checks: nothing has started.
    QCoreApplication::processEvents();
    if (terminationStatus() != 0)
        return terminationStatus();

    if (options.dryRun) {
        const DryRunEnd end = dryRun(order, out);
        if (terminationStatus() != 0)
            return terminationStatus();
        return end.completed && end.failures == 0 ? 0 : 1;
    }

    // Progress and messages go to standard error, so that standard output carries only what a
    // script reads (the dry run's lines).
    const bool terminal = ::isatty(::fileno(err)) == 1;
    TerminalReport report(err, err, terminal, static_cast<int>(order.items.size()));
    Tffinfo last;
    BatchRun batch(std::move(order), report, last);
    runningBatch = &batch;
    BatchEnd end = BatchEnd::stopped;
    try {
        end = batch.run();
    } catch (const std::exception& e) {
        runningBatch = nullptr;
        report.finish();
        std::fprintf(err, "%s\n", e.what());
        return 1;
    }
    runningBatch = nullptr;
    report.finish();

    const BatchAccount& account = batch.account();
    int status = terminationStatus();
    const int failures = account.count(FileOutcome::State::failed);
    if (status == 0) {
        if (end == BatchEnd::completed && failures > 0)
            report.message(failuresSummary(account));
        else if (end == BatchEnd::completed)
            report.message("The process completed successfully");
        status = end == BatchEnd::completed && failures == 0 ? 0 : 1;
    }
    if (!options.report.empty()) {
        std::string reportError;
        if (!writeReport(options.report, options.reportJson, account, reportError)) {
            report.message(reportError);
            if (status == 0)
                status = 1;
        }
    }
    return status;
}

} // namespace velmora
