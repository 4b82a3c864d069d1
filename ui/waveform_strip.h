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

    // A line where playback is, or will start, in frames of the strip's timeline (the silence
    // added before, the file, the silence added after); none without a value. The cut whose join
    // is playing is marked (its index in the plan's removed pieces; -1 for none). Both go when
    // another file is shown.
    void setPlayhead(std::optional<std::int64_t> frame);
    void setMarkedCut(int cut);
    std::optional<std::int64_t> playhead() const { return playhead_; }
    const LevelTrace* shownTrace() const { return trace_.get(); }
    int markedCut() const { return markedCut_; }
    // The timeline's frame at the widget's x, when a waveform is shown.
    std::optional<std::int64_t> frameAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on the waveform, at that frame of its timeline.
    void clicked(qint64 frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The plot's rectangle: inside the frame, above the time scale.
    QRect plotRect() const;
    // The timeline's frames: the silence added before, the file, the silence added after.
    std::int64_t timelineFrames() const;
    void setDescription(const QString& text);
    // The file's floor and the threshold that the plan used, as lines with their labels.
    void drawLevels(QPainter& p, const QRect& plot, const Plan& plan) const;

    std::shared_ptr<const LevelTrace> trace_;
    std::optional<Plan> plan_;
    QString message_;
    std::optional<std::int64_t> playhead_;
    int markedCut_ = -1;
};

// What the strip tells a screen reader about a trace and its plan: the plan's figures in words,
// or, without a plan, the file's length.
QString waveformDescription(const LevelTrace* trace, const std::optional<Plan>& plan);

} // namespace velmora
