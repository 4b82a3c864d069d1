#include "ui/probe_edit1.h"

#include <QLineEdit>

#include <limits>

namespace velmora
{

LineEditDescription::LineEditDescription(QLineEdit& edit1) : edit1_(edit1) {}

void LineEditDescription::begin()
{
    // A QLineEdit cuts its text at 32767 characters unless told otherwise.
    edit1_.setMaxLength(std::numeric_limits<int>::max());
    // Not clear(): that records every removed character for undo, tens of megabytes after a long
    // description.
    edit1_.setText(QString());
}

void LineEditDescription::show(const std::string& collected)
{
    edit1_.setText(
        QString::fromLocal8Bit(collected.data(), static_cast<qsizetype>(collected.size())));
}

void showInEdit1(QLineEdit& edit1, const std::string& description)
{
    LineEditDescription sink(edit1);
    sink.begin();
    sink.show(description);
}

bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo, QLineEdit& edit1,
                 std::function<bool()> stopRequested, std::string* detail)
{
    LineEditDescription description(edit1);
    return getfileinfo(reason, path, ffinfo, description, std::move(stopRequested), detail);
}

} // namespace velmora
