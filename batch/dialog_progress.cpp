#include "batch/dialog_progress.h"

#include "batch/batch_host.h"
#include "batch/p_progress.h"
#include "batch/progress_line.h"

#include <QLabel>
#include <QProgressBar>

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

} // namespace velmora
