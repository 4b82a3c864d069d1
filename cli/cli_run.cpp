#include "cli/cli_run.h"

#include "batch/batch_account.h"
#include "batch/batch_run.h"
#include "batch/output_files.h"
#include "cli/cli_options.h"
#include "cli/dry_run.h"
#include "cli/input_list.h"
#include "cli/terminal_report.h"
#include "cli/terminal_text.h"
#include "encoder/checkclient.h"
#include "encoder/termination.h"
#include "rules/product.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace velmora
{

namespace
{

// Whether the report can be written where it is asked for, tried as it will be written (a
// temporary file beside it, removed again), so that a batch never runs for a report that cannot be.
bool reportWritable(const std::string& path, std::string& error)
{
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly)) {
        error = "Cannot write the report \"" + path + "\". " + file.errorString().toStdString();
        return false;
    }
    file.cancelWriting();
    return true;
}

// A report never takes the place of a file of the batch: a link at its name is followed (as
// editors do), but not onto one of `batchFiles`.
bool reportNamesBatchFile(const std::string& path, const std::vector<std::string>& batchFiles,
                          std::string& error)
{
    if (!BatchFiles(batchFiles).holds(path))
        return false;
    error = "Cannot write the report \"" + path + "\". It names a file of the batch.";
    return true;
}

// The report as JSON or CSV, written whole or not at all, never over an input or an output.
bool writeReport(const std::string& path, bool json, const BatchAccount& account,
                 std::string& error)
{
    std::vector<std::string> batchFiles;
    for (const FileOutcome& file : account.files) {
        batchFiles.push_back(file.input);
        if (!file.output.empty())
            batchFiles.push_back(file.output);
    }
    if (reportNamesBatchFile(path, batchFiles, error))
        return false;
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

    const SettingsReading settings = readSettings(options.settings);
    if (!settings.settings) {
        std::fprintf(err, "velmora-cli: %s\n", settings.refusal.c_str());
        return 2;
    }
    BatchOrder order;
    order.settings = *settings.settings;
    order.settings.outputFolder = absolutePath(options.settings.outputFolder);
    order.jobs = options.jobs;
    order.goOn = options.skipFailures;
    std::error_code error;
    if (!std::filesystem::is_directory(order.settings.outputFolder, error)) {
        std::fprintf(err, "velmora-cli: the output folder \"%s\" is not a folder%s%s\n",
                     options.settings.outputFolder.c_str(), error ? ": " : "",
                     error ? error.message().c_str() : "");
        return 2;
    }
    const InputList list = expandInputs(options.inputs, options.recursive);
    // Names on a terminal show their control characters escaped.
    const bool terminal = ::isatty(::fileno(err)) == 1;
    const auto shown = [terminal](const std::string& text) {
        return terminal ? escapedForTerminal(text, true) : text;
    };
    if (!list.error.empty()) {
        std::fputs(shown(list.error).c_str(), err);
        return 2;
    }
    // Sub-folders that could not be read are named, and the files found are converted.
    std::fputs(shown(list.warning).c_str(), err);
    for (const InputItem& item : list.items)
        order.items.push_back({item.path, item.subfolder, std::nullopt});
    if (order.items.empty()) {
        std::fprintf(err, "%s\n", product::noFilesMessage);
        return 2;
    }
    if (!options.report.empty() && !options.dryRun) {
        std::vector<std::string> inputs;
        for (const BatchItem& item : order.items)
            inputs.push_back(item.path);
        std::string reportError;
        if (reportNamesBatchFile(options.report, inputs, reportError) ||
            !reportWritable(options.report, reportError)) {
            std::fprintf(err, "velmora-cli: %s\n", reportError.c_str());
            return 2;
        }
    }

    std::string code;
    if (!checkclient(code)) {
        std::fprintf(err, "%s%s\n", product::encoderErrorMessage, code.c_str());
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
    TerminalReport report(err, err, terminal, static_cast<int>(order.items.size()));
    BatchRun batch(std::move(order), report);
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
        else if (end == BatchEnd::completed && list.skipped > 0)
            report.message("The process completed, but " + std::to_string(list.skipped) +
                           (list.skipped == 1 ? " folder" : " folders") + " could not be read");
        else if (end == BatchEnd::completed)
            report.message(product::completedMessage);
        // A folder that could not be read is a failure of the run, as a file's is.
        status = end == BatchEnd::completed && failures == 0 && list.skipped == 0 ? 0 : 1;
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
