#pragma once

// The strip below the file list: the selected file's waveform over its whole length, with what
// the current settings remove shaded and the silence they add drawn at the ends, over a time
// scale. It only draws what it is given; the main window works out the trace and the plan.

#include "analysis/level_trace.h"
#include "analysis/silence_plan.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace velmora
{

class WaveformStrip : public QWidget
{
    Q_OBJECT

public:
    explicit WaveformStrip(QWidget* parent = nullptr);

    // The file's waveform with the plan's cuts and padding; without a plan (the settings'
    // texts would be refused) the waveform alone.
    void showPlan(std::shared_ptr<const LevelTrace> trace, std::optional<Plan> plan);
    // A line in place of the waveform: "Working out the waveform...", or why a file failed.
    void showMessage(const QString& text);
    // Nothing selected: an empty strip.
    void clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setDescription(const QString& text);
    // The file's floor and the threshold that the plan used, as lines with their labels.
    void drawLevels(QPainter& p, const QRect& plot, const Plan& plan) const;

    std::shared_ptr<const LevelTrace> trace_;
    std::optional<Plan> plan_;
    QString message_;
};

// What the strip tells a screen reader about a trace and its plan: the plan's figures in words,
// or, without a plan, the file's length.
QString waveformDescription(const LevelTrace* trace, const std::optional<Plan>& plan);

} // namespace velmora
