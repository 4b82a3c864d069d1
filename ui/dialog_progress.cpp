#include "ui/dialog_progress.h"

#include "rules/progress_line.h"
#include "ui/batch_host.h"
#include "ui/p_progress.h"
#include "ui/probe_edit1.h"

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

int DialogReport::gaugeMaximum() const
{
    return dialog_.Gauge1->maximum();
}

bool DialogReport::stopRequested() const
{
    return host_.stopflag();
}

void DialogReport::show(const BatchView& view)
{
    // A label given the text it has already does nothing, so only what changed is laid out. The
    // gauge moves before the file shown changes, as it always has.
    dialog_.Gauge1->setValue(view.gauge);
    dialog_.showTimeLeft(view.audio);
    dialog_.fileindex = view.fileindex;
    dialog_.Label2->setText(QString::fromLocal8Bit(view.path));
    dialog_.Label1->setText(QString::fromLocal8Bit(view.label));
}

void DialogReport::describe(const std::string& description)
{
    showInEdit1(host_.edit1(), description);
}

void DialogReport::failed(const std::string& path, const std::string& text,
                          const std::string& detail)
{
    dialog_.showFailure(path, text, detail);
}

} // namespace velmora
