/*
 * Shows conversion progress in the progress dialog, either written at each report or, for a batch,
 * stored and drawn by present() when the pacer calls it. present() writes only the fields changed
 * since its last call and always refreshes the time left from audio(). flush() draws the last
 * state, then puts the probe's description into edit1.
 */
#include "batch/dialog_progress.h"

#include "batch/batch_host.h"
#include "batch/getfileinfo.h"
#include "batch/p_progress.h"
#include "batch/progress_line.h"

#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace velmora
{

bool DialogProgress::stopRequested() const
{
    return host_.stopflag();
}

void DialogProgress::progress(long double seconds, double total, const std::string& label)
{
    dialog_.Gauge1->setValue(gaugePosition(seconds, total, dialog_.fileindex, host_.rowCount(),
                                           dialog_.Gauge1->maximum()));
    dialog_.Label1->setText(QString::fromLocal8Bit(label));
}

PacedDialogProgress::PacedDialogProgress(BatchHost& host, Tprogress& dialog)
    : host_(host), dialog_(dialog), paced_([this] { present(); })
{
}

void PacedDialogProgress::startFile(const std::string& path)
{
    // This closes the previous file. Its total counts as done audio only when it was known, and
    // the first call has no previous file.
    if (started_ > 0 && currentTotal_ > 0) {
        doneDurations_.push_back(currentTotal_);
        doneAudio_ += currentTotal_;
    }
    ++started_;
    current_ = currentTotal_ = 0;
    file_ = QString::fromLocal8Bit(path);
    status_ = QStringLiteral("Process ......");
    paced_.request();
}

bool PacedDialogProgress::stopRequested() const
{
    return host_.stopflag();
}

void PacedDialogProgress::progress(long double seconds, double total, const std::string& label)
{
    gauge_ = gaugePosition(seconds, total, dialog_.fileindex, host_.rowCount(),
                           dialog_.Gauge1->maximum());
    status_ = QString::fromLocal8Bit(label);
    current_ = static_cast<double>(seconds);
    currentTotal_ = total;
    paced_.request();
}

BatchAudio PacedDialogProgress::audio() const
{
    // Rows not yet started count as unknown. For example, with 5 rows and 2 started, where the
    // first took 60 s and the current is at 10 of 120 s, this gives 70 s done, durations {60, 120}
    // and 3 unknown.
    BatchAudio audio{doneAudio_ + current_, doneDurations_, host_.rowCount() - started_};
    if (currentTotal_ > 0)
        audio.durations.push_back(currentTotal_);
    else if (started_ > 0)
        ++audio.unknown;
    return audio;
}

void PacedDialogProgress::begin()
{
    description_ = std::string();
}

void PacedDialogProgress::show(const std::string& collected)
{
    description_ = collected;
}

void PacedDialogProgress::present()
{
    // exchange empties each field, so a value is written once and an unchanged one causes no
    // repaint.
    if (file_)
        dialog_.Label2->setText(*std::exchange(file_, std::nullopt));
    if (status_)
        dialog_.Label1->setText(*std::exchange(status_, std::nullopt));
    if (gauge_)
        dialog_.Gauge1->setValue(*std::exchange(gauge_, std::nullopt));
    dialog_.showTimeLeft(audio());
}

void PacedDialogProgress::flush()
{
    // The paced state is drawn before the description, which only flush writes.
    paced_.flush();
    if (description_)
        showInEdit1(host_.edit1(), *std::exchange(description_, std::nullopt));
}

} // namespace velmora
