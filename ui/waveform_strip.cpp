#include "ui/waveform_strip.h"

#include "analysis/noise_floor.h"
#include "ui/waveform_scale.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmora
{

namespace
{

// Red for what goes, blue for what is added: apart for most colour-blind readers too, and each
// carries its own hatching (diagonal for cuts, horizontal for added silence) besides.
const QColor removedColour(0xe0, 0x30, 0x30);
const QColor addedColour(0x30, 0x78, 0xe0);

// The time scale's ticks below the plot.
constexpr int tickLength = 4;

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The floor and the threshold: amber and teal, apart from each other and from the cuts' red for
// most colour-blind readers too; darker on a light base, lighter on a dark one, so that the lines
// and their labels read on either.
QColor thresholdColour(const QColor& base)
{
    return base.lightness() >= 128 ? QColor(0xa8, 0x58, 0x00) : QColor(0xff, 0xb4, 0x3c);
}
QColor floorColour(const QColor& base)
{
    return base.lightness() >= 128 ? QColor(0x00, 0x6e, 0x7a) : QColor(0x4c, 0xd4, 0xe4);
}

// The trim modes' plans carry the threshold they used; the floor and the threshold are drawn
// and told for them.
bool showsLevels(const Plan& plan)
{
    return !plan.padding && !plan.threshold.text.empty();
}

// A block over columns [run.left, run.right) of `plot`: a translucent fill, hatching and solid
// edges, so that it reads in light and dark palettes and without its colour.
void drawBlock(QPainter& p, const QRect& plot, const PixelRun& run, const QColor& colour,
               Qt::BrushStyle hatch)
{
    const QRect block(plot.left() + run.left, plot.top(), run.right - run.left, plot.height());
    p.fillRect(block, withAlpha(colour, 90));
    p.fillRect(block, QBrush(withAlpha(colour, 190), hatch));
    p.setPen(withAlpha(colour, 235));
    p.drawLine(block.left(), block.top(), block.left(), block.bottom());
    p.drawLine(block.right(), block.top(), block.right(), block.bottom());
}

// The y of a level's two lines, mirrored about the middle as the envelope is: the upper one's
// and the lower one's, at the middle of their pixel rows.
std::pair<double, double> levelLineRows(const QRect& plot, double fraction)
{
    const double middle = plot.top() + plot.height() / 2.0;
    const double half = plot.height() / 2.0 - 1;
    return {std::round(middle - fraction * half) + 0.5, std::round(middle + fraction * half) - 0.5};
}

void drawLevelLines(QPainter& p, const QRect& plot, std::pair<double, double> rows, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(plot.left(), rows.first), QPointF(plot.right() + 1, rows.first));
    p.drawLine(QPointF(plot.left(), rows.second), QPointF(plot.right() + 1, rows.second));
}

// A label at the plot's right end, on a backing of the base colour; `y` is the side of the line
// it rests against, above it (`above`) or below it, turned to the other side where the plot has
// no room.
void drawLevelLabel(QPainter& p, const QRect& plot, const QString& text, double y, bool above,
                    const QColor& colour, const QColor& base)
{
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height(), w = fm.horizontalAdvance(text) + 4;
    int top = above ? static_cast<int>(std::floor(y)) - 1 - h : static_cast<int>(std::ceil(y)) + 2;
    if (top < plot.top())
        top = static_cast<int>(std::ceil(y)) + 2;
    if (top + h > plot.bottom() + 1)
        top = static_cast<int>(std::floor(y)) - 1 - h;
    const QRect box(plot.right() + 1 - w - 2, std::max(plot.top(), top), w, h);
    p.fillRect(box, withAlpha(base, 200));
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void WaveformStrip::drawLevels(QPainter& p, const QRect& plot, const Plan& plan) const
{
    const QColor base = palette().color(QPalette::Base);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont small = font();
    if (font().pointSizeF() > 0)
        small.setPointSizeF(font().pointSizeF() * 0.85);
    else
        small.setPixelSize(std::max(1, font().pixelSize() * 85 / 100));
    p.setFont(small);

    // The floor dashed, the threshold solid: told apart without their colours too. Each is edged
    // with the base colour, all edges first, so that the lines stand out over the envelope and
    // the hatching and stay apart where the two levels lie a few pixels from each other.
    const std::string floorLabel = floorLineLabel(plan.floorDecibels);
    const auto thresholdAt = levelLineRows(plot, levelLine(plan.threshold.decibels).fraction);
    const auto floorAt = levelLineRows(plot, levelLine(plan.floorDecibels).fraction);
    const QPen edge(withAlpha(base, 200), 4, Qt::SolidLine, Qt::FlatCap);
    if (!floorLabel.empty())
        drawLevelLines(p, plot, floorAt, edge);
    drawLevelLines(p, plot, thresholdAt, edge);
    if (!floorLabel.empty()) {
        QPen dashed(floorColour(base), 2, Qt::CustomDashLine, Qt::FlatCap);
        dashed.setDashPattern({3, 2});
        drawLevelLines(p, plot, floorAt, dashed);
    }
    drawLevelLines(p, plot, thresholdAt,
                   QPen(thresholdColour(base), 2, Qt::SolidLine, Qt::FlatCap));

    // The threshold's label above its upper line, the floor's below its lower one: apart however
    // close the two levels lie.
    drawLevelLabel(p, plot, QString::fromStdString(thresholdLineLabel(plan.threshold.decibels)),
                   thresholdAt.first, true, thresholdColour(base), base);
    if (!floorLabel.empty())
        drawLevelLabel(p, plot, QString::fromStdString(floorLabel), floorAt.second, false,
                       floorColour(base), base);
    p.restore();
}

QString waveformDescription(const LevelTrace* trace, const std::optional<Plan>& plan)
{
    if (plan && showsLevels(*plan)) {
        const std::string floor = floorText(plan->floorDecibels);
        return QString::fromStdString(
            planDescription(*plan) + "; floor " + (floor.ends_with(" dB") ? floor : "of " + floor) +
            ", threshold " + decibelText(plan->threshold.decibels) + " dB");
    }
    if (plan)
        return QString::fromStdString(planDescription(*plan));
    if (trace && trace->rate > 0)
        return QStringLiteral("no cuts for these settings; the file is %1")
            .arg(QString::fromStdString(
                lengthText(static_cast<double>(trace->frames) / trace->rate)));
    return {};
}

WaveformStrip::WaveformStrip(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Waveform"));
    // Reached by Tab so that a screen reader can read out what the settings do to the file.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(90);
    setMaximumHeight(110);
}

QSize WaveformStrip::sizeHint() const
{
    return {480, 100};
}

QSize WaveformStrip::minimumSizeHint() const
{
    return {160, 90};
}

void WaveformStrip::showPlan(std::shared_ptr<const LevelTrace> trace, std::optional<Plan> plan)
{
    if (trace != trace_) {
        playhead_.reset();
        markedCut_ = -1;
    }
    trace_ = std::move(trace);
    plan_ = std::move(plan);
    message_.clear();
    setDescription(waveformDescription(trace_.get(), plan_));
    update();
}

void WaveformStrip::showMessage(const QString& text)
{
    playhead_.reset();
    markedCut_ = -1;
    trace_.reset();
    plan_.reset();
    message_ = text;
    setDescription(text);
    update();
}

void WaveformStrip::clear()
{
    playhead_.reset();
    markedCut_ = -1;
    trace_.reset();
    plan_.reset();
    message_.clear();
    setDescription({});
    update();
}

void WaveformStrip::setPlayhead(std::optional<std::int64_t> frame)
{
    if (frame == playhead_)
        return;
    playhead_ = frame;
    update();
}

void WaveformStrip::setMarkedCut(int cut)
{
    if (cut == markedCut_)
        return;
    markedCut_ = cut;
    update();
}

QRect WaveformStrip::plotRect() const
{
    QRect plot = rect().adjusted(3, 3, -3, -3);
    plot.setBottom(plot.bottom() - fontMetrics().height() - tickLength - 1);
    return plot;
}

std::int64_t WaveformStrip::timelineFrames() const
{
    if (plan_)
        return plan_->addedBegin + plan_->framesBefore + plan_->addedEnd;
    return trace_ ? trace_->frames : 0;
}

std::optional<std::int64_t> WaveformStrip::frameAt(int x) const
{
    const std::int64_t total = timelineFrames();
    const QRect plot = plotRect();
    if (!message_.isEmpty() || total <= 0 || plot.width() <= 0)
        return std::nullopt;
    return xToFrame(x - plot.left() + 0.5, total, plot.width());
}

void WaveformStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const auto frame = frameAt(qRound(event->position().x())))
        emit clicked(*frame);
}

void WaveformStrip::setDescription(const QString& text)
{
    // Qt sends QAccessible::DescriptionChanged on every call, even with the same text; a screen
    // reader should hear it only when the figures change.
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
}

void WaveformStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const auto drawFocus = [&] {
        if (!hasFocus())
            return;
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    };

    if (!message_.isEmpty()) {
        p.setPen(pal.color(QPalette::Text));
        p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, message_);
        drawFocus();
        return;
    }

    const std::int64_t addedBegin = plan_ ? plan_->addedBegin : 0;
    const std::int64_t fileFrames = plan_ ? plan_->framesBefore : trace_ ? trace_->frames : 0;
    const int rate = plan_ ? plan_->rate : trace_ ? trace_->rate : 0;
    const std::int64_t total = timelineFrames();
    if (total <= 0 || rate <= 0 || inner.width() <= 0) {
        drawFocus();
        return;
    }

    const QFontMetrics fm = fontMetrics();
    const QRect plot = plotRect();
    const int width = plot.width();

    // The envelope, one vertical line a column, mirrored about the middle.
    if (trace_ && !trace_->peaks.empty()) {
        const int x0 =
            plot.left() + static_cast<int>(std::lround(frameToX(addedBegin, total, width)));
        const int x1 =
            plot.left() +
            static_cast<int>(std::lround(frameToX(addedBegin + fileFrames, total, width)));
        const std::vector<std::uint16_t> columns = peaksPerColumn(trace_->peaks, x1 - x0);
        const double middle = plot.top() + plot.height() / 2.0;
        const double half = plot.height() / 2.0 - 1;
        std::vector<QLineF> lines;
        lines.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const double h = std::max(0.5, envelopeFraction(levelOf(columns[c])) * half);
            const double x = x0 + static_cast<double>(c) + 0.5;
            lines.emplace_back(x, middle - h, x, middle + h);
        }
        p.setPen(withAlpha(pal.color(QPalette::Text), 150));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }

    if (plan_) {
        for (const PixelRun& run : pixelRuns(plan_->removed, addedBegin, total, width))
            drawBlock(p, plot, run, removedColour, Qt::BDiagPattern);
        const auto drawAdded = [&](Span frames) {
            for (const PixelRun& run : pixelRuns({frames}, 0, total, width)) {
                drawBlock(p, plot, run, addedColour, Qt::HorPattern);
                // Silence: a flat line where the waveform would be.
                const int middle = plot.top() + plot.height() / 2;
                p.setPen(QPen(withAlpha(addedColour, 235), 2));
                p.drawLine(plot.left() + run.left, middle, plot.left() + run.right - 1, middle);
                p.setPen(Qt::NoPen);
            }
        };
        if (addedBegin > 0)
            drawAdded({0, addedBegin});
        if (plan_->addedEnd > 0)
            drawAdded({addedBegin + fileFrames, total});
    }

    if (plan_ && showsLevels(*plan_))
        drawLevels(p, plot, *plan_);

    // The cut whose join is playing: its block outlined in the highlight colour.
    const QColor highlight = pal.color(QPalette::Highlight);
    if (plan_ && markedCut_ >= 0 && markedCut_ < static_cast<int>(plan_->removed.size())) {
        const Span cut = plan_->removed[static_cast<std::size_t>(markedCut_)];
        for (const PixelRun& run : pixelRuns({cut}, addedBegin, total, width)) {
            p.setPen(QPen(highlight, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(plot.left() + run.left, plot.top() + 1.5, run.right - run.left,
                              plot.height() - 3));
        }
    }
    // The playhead: a line across the plot, edged with the base colour to stand out over the
    // envelope and the hatching.
    if (playhead_) {
        const double x =
            plot.left() + std::min(frameToX(*playhead_, total, width), width - 1.0) + 0.5;
        p.setPen(QPen(withAlpha(pal.color(QPalette::Base), 200), 4));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(QPen(highlight, 2));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    // The time scale: a base line, ticks, and labels far enough apart not to touch.
    const QColor scaleColour = pal.color(QPalette::Text);
    const int base = plot.bottom() + 1;
    p.setPen(withAlpha(scaleColour, 110));
    p.drawLine(plot.left(), base, plot.right(), base);
    const double seconds = static_cast<double>(total) / rate;
    const int labelGap = fm.horizontalAdvance(QStringLiteral("00"));
    const int minSpacing =
        fm.horizontalAdvance(QString::fromStdString(tickLabel(seconds))) + labelGap;
    const double step = tickSeconds(seconds, width, minSpacing);
    int labelsEnd = inner.left() - labelGap;
    for (int k = 0; step > 0 && k * step <= seconds; ++k) {
        const auto frame = static_cast<std::int64_t>(std::llround(k * step * rate));
        const int x = plot.left() + static_cast<int>(std::lround(frameToX(frame, total, width)));
        p.setPen(withAlpha(scaleColour, 160));
        p.drawLine(std::min(x, plot.right()), base, std::min(x, plot.right()), base + tickLength);
        const QString label = QString::fromStdString(tickLabel(k * step));
        const int w = fm.horizontalAdvance(label);
        // Kept inside the strip; a label wider than the strip starts at its left edge.
        const int left = std::max(inner.left(), std::min(x - w / 2, inner.right() + 1 - w));
        if (left < labelsEnd + labelGap / 2)
            continue;
        p.setPen(scaleColour);
        p.drawText(QRect(left, base + tickLength, w, fm.height()), Qt::AlignCenter, label);
        labelsEnd = left + w;
    }

    drawFocus();
}

} // namespace velmora
