// The batch: every file of the list probed and converted in order inside the progress dialog.
#include "batch/batch_host.h"
#include "batch/ffinfo.h"
#include "batch/getfileinfo.h"
#include "batch/output_files.h"
#include "batch/p_progress.h"
#include "batch/singleconvert.h"

#include <QLabel>
#include <QTimer>

namespace velmora
{

void Tprogress::attach(BatchHost& host, Tffinfo& ffinfo, FailureMessage failureMessage, Guard guard)
{
    host_ = &host;
    ffinfo_ = &ffinfo;
    failureMessage_ = std::move(failureMessage);
    guard_ = std::move(guard);
}

void Tprogress::timer_doTimer()
{
    // One tick per showing: the encoder runs pump events and must not start a second batch.
    timer_do->stop();
    if (host_ == nullptr || ffinfo_ == nullptr) {
        done(QDialog::Rejected);
        return;
    }
    batchRunning_ = true;
    bool failed = false;
    std::string probeReason;
    std::string convertReason;
    const auto stopRequested = [this] { return host_->stopflag(); };
    try {
        const int rows = host_->rowCount();
        // Known before the first file: no output may replace a later input before its turn.
        std::vector<std::string> inputs;
        for (int row = 0; row < rows; ++row)
            inputs.push_back(host_->rowText(row));
        BatchFiles files(inputs);
        for (int row = 0; row < rows; ++row) {
            if (host_->stopflag())
                break;
            const std::string path = host_->rowText(row);
            Label2->setText(QString::fromLocal8Bit(path));
            Label1->setText(QStringLiteral("Process ......"));
            *ffinfo_ = Tffinfo{};

            // One immediate retry; the fields keep what the first attempt found. A probe that
            // Cancel ended is not retried and not reported.
            std::string detail;
            bool probed =
                getfileinfo(probeReason, path, *ffinfo_, host_->edit1(), stopRequested, &detail);
            if (!probed && !host_->stopflag()) {
                detail.clear();
                probed = getfileinfo(probeReason, path, *ffinfo_, host_->edit1(), stopRequested,
                                     &detail);
            }
            if (!probed) {
                if (!host_->stopflag()) {
                    failed = true;
                    showFailure(path, "File load error! " + probeReason, detail);
                }
                break;
            }

            ffinfo_->filename = path;
            fileindex = row;
            if (!singleconvert(convertReason, *ffinfo_, *host_, *this, &files, &detail)) {
                if (!host_->stopflag()) {
                    failed = true;
                    showFailure(path, "Pre-process error! " + convertReason, detail);
                }
                break;
            }
        }
    } catch (...) {
        batchRunning_ = false;
        done(QDialog::Rejected);
        throw;
    }
    batchRunning_ = false;
    if (!host_->stopflag() && !failed)
        host_->enableEndTimer();
    done(QDialog::Rejected);
}

void Tprogress::showFailure(const std::string& path, const std::string& text,
                            const std::string& detail)
{
    // The carriage return between path and reason is a line break in a Qt message box. The
    // encoder's own reason, when it gave one, follows on a line of its own.
    if (failureMessage_)
        failureMessage_(
            QString::fromLocal8Bit(path) + QLatin1Char('\n') + QString::fromLocal8Bit(text) +
            (detail.empty() ? QString() : QLatin1Char('\n') + QString::fromLocal8Bit(detail)));
}

void Tprogress::Button1Click()
{
    if (host_ != nullptr)
        host_->setStopflag(true);
    // While the batch runs, the dialog stays until the batch has returned; it closes itself then.
    if (!batchRunning_)
        done(QDialog::Rejected);
}

} // namespace velmora
