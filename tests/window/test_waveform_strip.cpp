#include "ui/waveform_scale.h"
#include "ui/waveform_strip.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace velmora;

TEST(WaveformScale, TickIntervalTable)
{
    const struct {
        double seconds;
        int width;
        int minSpacing;
        double step;
    } cases[] = {
        {5, 600, 56, 1},    // the finest interval even with room to spare
        {60, 600, 56, 10},  // 5 s would put labels 50 px apart
        {100, 560, 56, 10}, // exactly the spacing is enough
        {100, 559, 56, 15}, // a pixel short is not
        {180, 600, 56, 30}, // 15 s is 50 px
        {600, 600, 56, 60}, // a 10-minute file in 600 px: a label a minute
        {600, 300, 56, 120},
        {3600, 800, 56, 300},  // an hour: every 5 minutes
        {3600, 150, 56, 1800}, // a narrow strip skips 10 and 15 minutes
        {3 * 3600, 300, 56, 3600},
        {360000, 100, 56, 288000}, // past the ladder's 10 h, doubling
        {60, 600, 700, 120},       // wider labels than the strip: only the first shows
        {0, 600, 56, 0},           // nothing to scale
        {60, 0, 56, 0},
        {-5, 600, 56, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tickSeconds(c.seconds, c.width, c.minSpacing), c.step)
            << c.seconds << " s in " << c.width << " px, " << c.minSpacing << " px apart";
}

TEST(WaveformScale, TickLabels)
{
    const struct {
        double seconds;
        const char* label;
    } cases[] = {
        {0, "0:00"},
        {30, "0:30"},
        {60, "1:00"},
        {605, "10:05"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {36005, "10:00:05"},
        {89.6, "1:30"}, // a tick's time from frames may
                        // fall a hair off its second
        {-0.2, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tickLabel(c.seconds), c.label) << c.seconds;
}

TEST(WaveformScale, FrameToX)
{
    EXPECT_EQ(frameToX(0, 1000, 500), 0);
    EXPECT_EQ(frameToX(500, 1000, 500), 250);
    EXPECT_EQ(frameToX(1000, 1000, 500), 500);
    EXPECT_EQ(frameToX(1, 3, 300), 100);
    // A 10-hour file at 192 kHz does not overflow on its way to pixels.
    const std::int64_t frames = std::int64_t{192000} * 36000;
    EXPECT_DOUBLE_EQ(frameToX(frames / 2, frames, 2000), 1000);
    EXPECT_EQ(frameToX(5, 0, 500), 0);
    EXPECT_EQ(frameToX(5, 100, 0), 0);
}

TEST(WaveformScale, XToFrameIsFrameToXBackAndStaysOnTheTimeline)
{
    const std::int64_t frames = std::int64_t{192000} * 36000;
    for (const std::int64_t frame : {std::int64_t{0}, frames / 3, frames / 2, frames})
        EXPECT_NEAR(xToFrame(frameToX(frame, frames, 2000), frames, 2000), frame, 1);
    EXPECT_EQ(xToFrame(250, 1000, 500), 500);
    EXPECT_EQ(xToFrame(-3, 1000, 500), 0);
    EXPECT_EQ(xToFrame(900, 1000, 500), 1000);
    EXPECT_EQ(xToFrame(5, 0, 500), 0);
    EXPECT_EQ(xToFrame(5, 100, 0), 0);
}

TEST(WaveformScale, PixelRunsTable)
{
    const struct {
        const char* what;
        std::vector<Span> spans;
        std::int64_t offset;
        std::vector<PixelRun> runs; // on a timeline of 1000 frames, 100 px wide
    } cases[] = {
        {"one span", {{250, 750}}, 0, {{25, 75}}},
        {"apart", {{0, 100}, {500, 600}}, 0, {{0, 10}, {50, 60}}},
        {"touching spans become one", {{100, 200}, {200, 300}}, 0, {{10, 30}}},
        {"a short cut still gets a column", {{501, 502}}, 0, {{50, 51}}},
        {"two short cuts in one column", {{101, 102}, {105, 106}}, 0, {{10, 11}}},
        {"parts of columns round outwards", {{105, 196}}, 0, {{10, 20}}},
        {"after the silence added before", {{0, 100}}, 500, {{50, 60}}},
        {"up to the end", {{900, 1000}}, 0, {{90, 100}}},
        {"a short cut at the very end", {{999, 1000}}, 0, {{99, 100}}},
        {"an empty span draws nothing", {{400, 400}}, 0, {}},
        {"no spans", {}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelRuns(c.spans, c.offset, 1000, 100), c.runs) << c.what;
    EXPECT_TRUE(pixelRuns({{0, 10}}, 0, 0, 100).empty());
    EXPECT_TRUE(pixelRuns({{0, 10}}, 0, 1000, 0).empty());
}

TEST(WaveformScale, PeaksPerColumnTable)
{
    using Codes = std::vector<std::uint16_t>;
    const struct {
        Codes peaks;
        int columns;
        Codes out;
    } cases[] = {
        {{1, 2, 3, 4}, 2, {2, 4}},
        {{1, 5, 3, 4}, 2, {5, 4}}, // each column the largest it covers
        {{1, 9, 3}, 2, {9, 9}},    // a bucket split between columns shows in both
        {{1, 2, 3}, 2, {2, 3}},
        {{7, 9}, 4, {7, 7, 9, 9}}, // fewer buckets than columns: each repeats
        {{4, 8, 6}, 3, {4, 8, 6}}, // one each
        {{}, 3, {}},
        {{1, 2}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peaksPerColumn(c.peaks, c.columns), c.out) << c.peaks.size() << " buckets";
}

TEST(WaveformScale, EnvelopeFraction)
{
    const struct {
        double level;
        double fraction;
    } cases[] = {
        {1.0, 1},     {0.1, 0.75}, {0.01, 0.5}, {0.0001, 0},
        {0.00001, 0}, {0, 0},      {2.5, 1}, // float sources go past full scale
        {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(envelopeFraction(c.level), c.fraction, 1e-9) << c.level;
}

TEST(WaveformScale, LevelLinesAndTheirLabels)
{
    EXPECT_NEAR(levelLine(-40).fraction, 0.5, 1e-9);
    EXPECT_FALSE(levelLine(-80).belowScale);
    EXPECT_EQ(levelLine(-85).fraction, 0);
    EXPECT_TRUE(levelLine(-85).belowScale);

    const struct {
        double decibels;
        const char* text;
    } figures[] = {{-44, "-44"}, {-47.5, "-47.5"}, {-35.55, "-35.55"}, {-0.001, "0"}, {0, "0"}};
    for (const auto& f : figures)
        EXPECT_EQ(decibelText(f.decibels), f.text) << f.decibels;

    EXPECT_EQ(floorLineLabel(-52.4), "floor -52 dB"); // whole dB, as the "After" column has it
    EXPECT_EQ(floorLineLabel(-91), "floor -91 dB, below the scale");
    EXPECT_EQ(floorLineLabel(-200), "") << "digital silence draws no line";
    EXPECT_EQ(thresholdLineLabel(-44.4), "threshold -44.4 dB");
    EXPECT_EQ(thresholdLineLabel(-85), "threshold -85 dB, below the scale");
}

namespace
{

constexpr int stripWidth = 600;
constexpr int stripHeight = 100;
constexpr int rate = 1000;
constexpr std::int64_t fileFrames = 60 * rate;

// A minute of audio, loud in its middle half and quiet (-66 dB) at both ends.
std::shared_ptr<const LevelTrace> syntheticTrace()
{
    auto trace = std::make_shared<LevelTrace>();
    trace->rate = rate;
    trace->channels = 1;
    trace->frames = fileFrames;
    const int buckets = LevelTrace::peakBuckets;
    for (int i = 0; i < buckets; ++i) {
        const bool loud = i >= buckets / 4 && i < buckets * 3 / 4;
        trace->peaks.push_back(levelCode(loud ? 0.5 : 0.0005));
    }
    return trace;
}

Plan planOf(std::vector<Span> removed, std::int64_t addedBegin, std::int64_t addedEnd)
{
    Plan plan;
    plan.rate = rate;
    plan.framesBefore = fileFrames;
    plan.removed = std::move(removed);
    plan.addedBegin = addedBegin;
    plan.addedEnd = addedEnd;
    plan.framesAfter = addedBegin + fileFrames + addedEnd;
    for (const Span& s : plan.removed)
        plan.framesAfter -= s.length();
    return plan;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 45));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Mid, QColor(80, 80, 80));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return p;
}

enum class Tint { grey, red, blue, other };

Tint tintOf(QColor c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    if (r - std::max(g, b) >= 30)
        return Tint::red;
    if (b - std::max(r, g) >= 30)
        return Tint::blue;
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 12)
        return Tint::grey;
    return Tint::other;
}

struct Rendered {
    QImage image;
    int top = 0; // rows of the waveform's area, clear of its edges and the time scale
    int bottom = 0;

    // Rows of column x with this tint.
    int count(int x, Tint tint) const
    {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            n += tintOf(image.pixelColor(x, y)) == tint;
        return n;
    }
    int rows() const { return bottom - top + 1; }
};

Rendered render(WaveformStrip& strip)
{
    strip.resize(stripWidth, stripHeight);
    Rendered r;
    r.image = strip.grab().toImage();
    r.top = 8;
    r.bottom = stripHeight - 8 - strip.fontMetrics().height() - 8;
    return r;
}

// The strip's column that shows frame `frame` of a timeline of `total` frames.
int columnOf(std::int64_t frame, std::int64_t total)
{
    const int inset = 3; // the strip's border and focus frame
    return inset + static_cast<int>(frameToX(frame, total, stripWidth - 2 * inset));
}

} // namespace

TEST(WaveformStrip, RemovedSpansAreShadedInLightAndDarkPalettes)
{
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::palette()}, {"dark", darkPalette()}};
    // The quiet ends go, a pause in the loud middle, and a cut of 5 ms, far narrower than a
    // column, that must still show.
    const std::vector<Span> removed = {{0, 10 * rate},
                                       {29 * rate, 31 * rate},
                                       {40 * rate, 40 * rate + 5},
                                       {52 * rate, fileFrames}};
    const std::int64_t keptAt[] = {12 * rate, 20 * rate, 27 * rate, 33 * rate,
                                   39 * rate, 41 * rate, 50 * rate};
    for (const auto& pal : palettes) {
        WaveformStrip strip;
        strip.setPalette(pal.palette);
        strip.showPlan(syntheticTrace(), planOf(removed, 0, 0));
        const Rendered r = render(strip);
        ASSERT_GT(r.rows(), 30) << pal.name;
        for (const Span& s : removed)
            for (std::int64_t f : {s.begin, (s.begin + s.end) / 2, s.end - 1}) {
                const int x = columnOf(f, fileFrames);
                EXPECT_EQ(r.count(x, Tint::red), r.rows()) << pal.name << ", frame " << f;
            }
        for (std::int64_t f : keptAt) {
            const int x = columnOf(f, fileFrames);
            EXPECT_EQ(r.count(x, Tint::grey), r.rows()) << pal.name << ", frame " << f;
        }
    }
}

TEST(WaveformStrip, AddedSilenceIsDrawnAtTheEnds)
{
    const struct {
        const char* what;
        std::int64_t begin, end;
    } cases[] = {{"beginning", 6 * rate, 0}, {"end", 0, 9 * rate}, {"both", 3 * rate, 12 * rate}};
    for (const auto& c : cases) {
        WaveformStrip strip;
        strip.showPlan(syntheticTrace(), planOf({}, c.begin, c.end));
        const Rendered r = render(strip);
        const std::int64_t total = c.begin + fileFrames + c.end;
        const auto blueRows = [&](std::int64_t f) {
            return r.count(columnOf(f, total), Tint::blue);
        };
        if (c.begin > 0)
            EXPECT_EQ(blueRows(c.begin / 2), r.rows()) << c.what;
        else
            EXPECT_EQ(blueRows(rate / 2), 0) << c.what;
        if (c.end > 0)
            EXPECT_EQ(blueRows(total - c.end / 2), r.rows()) << c.what;
        else
            EXPECT_EQ(blueRows(total - rate / 2), 0) << c.what;
        // The file itself, loud or quiet, is neither added nor removed.
        for (std::int64_t f :
             {c.begin + 2 * rate, c.begin + fileFrames / 2, c.begin + fileFrames - 2 * rate})
            EXPECT_EQ(r.count(columnOf(f, total), Tint::grey), r.rows()) << c.what << ", " << f;
    }
}

TEST(WaveformStrip, EnvelopeFollowsThePeaks)
{
    WaveformStrip strip;
    strip.showPlan(syntheticTrace(), planOf({}, 0, 0));
    const Rendered r = render(strip);
    const QColor base = strip.palette().color(QPalette::Base);
    const auto inked = [&](std::int64_t f) {
        const int x = columnOf(f, fileFrames);
        int n = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            n += r.image.pixelColor(x, y) != base;
        return n;
    };
    const int quiet = inked(5 * rate), loud = inked(30 * rate);
    EXPECT_GT(quiet, 0); // the quiet start still shows
    EXPECT_LT(quiet, r.rows() / 4);
    EXPECT_GT(loud, r.rows() * 3 / 4);
    EXPECT_EQ(inked(55 * rate), quiet); // the two quiet ends alike
}

TEST(WaveformStrip, WithoutAPlanTheWaveformStandsAlone)
{
    WaveformStrip strip;
    strip.showPlan(syntheticTrace(), std::nullopt);
    const Rendered r = render(strip);
    const std::int64_t frames[] = {rate / 2, 5 * rate, 30 * rate, fileFrames - rate / 2};
    for (std::int64_t f : frames)
        EXPECT_EQ(r.count(columnOf(f, fileFrames), Tint::grey), r.rows()) << f;
    EXPECT_EQ(strip.accessibleDescription(),
              "no cuts for these settings; the file is " + QString::fromStdString(lengthText(60)));
}

TEST(WaveformStrip, MessageTakesThePlaceOfTheWaveform)
{
    WaveformStrip strip;
    strip.showPlan(syntheticTrace(), planOf({{0, 10 * rate}}, 2 * rate, 0));
    const QString text = QStringLiteral("Working out the waveform...");
    strip.showMessage(text);
    EXPECT_EQ(strip.accessibleDescription(), text);
    const Rendered r = render(strip);
    int red = 0, blue = 0, ink = 0;
    const QColor base = strip.palette().color(QPalette::Base);
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = 10; x < stripWidth - 10; ++x) {
            const QColor c = r.image.pixelColor(x, y);
            red += tintOf(c) == Tint::red;
            blue += tintOf(c) == Tint::blue;
            ink += c != base;
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 0);
    EXPECT_GT(ink, 0); // the text
    // The text sits in the middle: nothing drawn near either side.
    for (int x : {10, stripWidth - 10}) {
        int sideInk = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            sideInk += r.image.pixelColor(x, y) != base;
        EXPECT_EQ(sideInk, 0) << x;
    }

    strip.clear();
    EXPECT_EQ(strip.accessibleDescription(), QString());
    const Rendered empty = render(strip);
    int emptyInk = 0;
    for (int y = empty.top; y <= empty.bottom; ++y)
        for (int x = 10; x < stripWidth - 10; ++x)
            emptyInk += empty.image.pixelColor(x, y) != base;
    EXPECT_EQ(emptyInk, 0);
}

namespace
{

// A trim's plan over the synthetic trace: its quiet ends (-54 dB) cut, with the levels it used.
Plan trimPlanWithLevels(double floorDecibels, double thresholdDecibels)
{
    Plan plan = planOf({{0, 15 * rate}, {45 * rate, fileFrames}}, 0, 0);
    plan.floorDecibels = floorDecibels;
    plan.threshold.decibels = thresholdDecibels;
    plan.threshold.text = decibelText(thresholdDecibels);
    return plan;
}

// The rows of column x that hold `colour`, give or take a little blending.
std::vector<int> rowsOf(const Rendered& r, int x, QColor colour)
{
    std::vector<int> rows;
    for (int y = r.top; y <= r.bottom; ++y) {
        const QColor c = r.image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <=
            24)
            rows.push_back(y);
    }
    return rows;
}

} // namespace

TEST(WaveformStrip, DrawsTheFloorDashedAndTheThresholdSolidAboveIt)
{
    const QColor thresholdInk(0xa8, 0x58, 0x00), floorInk(0x00, 0x6e, 0x7a); // on a light base
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Base, Qt::white);
    WaveformStrip strip;
    strip.setPalette(light);
    strip.showPlan(syntheticTrace(), trimPlanWithLevels(-54, -46));
    const Rendered r = render(strip);

    // Over the kept loud middle, away from the labels at the right: each level is a line above
    // and one below the middle, as the envelope is mirrored, the threshold farther out.
    const int x = columnOf(25 * rate, fileFrames);
    const std::vector<int> threshold = rowsOf(r, x, thresholdInk);
    ASSERT_EQ(threshold.size(), 4u) << "two lines two pixels thick";
    const double middle = (threshold.front() + threshold.back()) / 2.0;
    const double thresholdOut = middle - threshold.front();
    // The floor's dashes: some columns of a stretch hold them, some do not.
    int dashed = 0, gaps = 0;
    double floorOut = 0;
    for (int column = x; column < x + 20; ++column) {
        const std::vector<int> floor = rowsOf(r, column, floorInk);
        if (floor.empty()) {
            ++gaps;
            continue;
        }
        ++dashed;
        floorOut = middle - floor.front();
    }
    EXPECT_GT(dashed, 5);
    EXPECT_GT(gaps, 3);
    EXPECT_GT(floorOut, 0);
    // At -46 and -54 dB on a scale down to -80: 34/80 and 26/80 of the half-height.
    EXPECT_NEAR(floorOut / thresholdOut, 26.0 / 34, 0.1);

    EXPECT_EQ(strip.accessibleDescription(),
              QString::fromStdString(planDescription(trimPlanWithLevels(-54, -46))) +
                  "; floor -54 dB, threshold -46 dB");

    // A floor of digital silence draws no line and is told in words.
    strip.showPlan(syntheticTrace(), trimPlanWithLevels(-200, -40));
    const Rendered clean = render(strip);
    for (int column = x; column < x + 20; ++column)
        EXPECT_TRUE(rowsOf(clean, column, floorInk).empty()) << column;
    EXPECT_EQ(rowsOf(clean, x, thresholdInk).size(), 4u);
    EXPECT_TRUE(
        strip.accessibleDescription().endsWith("; floor of digital silence, threshold -40 dB"));

    // The modes that add silence plan no threshold and draw no level.
    strip.showPlan(syntheticTrace(), planOf({}, rate, rate));
    const Rendered padded = render(strip);
    EXPECT_TRUE(rowsOf(padded, x, thresholdInk).empty());
}

TEST(WaveformStrip, ScreenReaderHearsThePlan)
{
    WaveformStrip strip;
    EXPECT_EQ(strip.focusPolicy(), Qt::TabFocus);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Waveform");
    EXPECT_EQ(face->text(QAccessible::Description), QString());
    EXPECT_TRUE(face->state().focusable);

    // Each step after the one before, as the main window would feed the strip.
    const Plan cuts = planOf({{0, 10 * rate}, {50 * rate, fileFrames}}, 0, 0);
    const Plan padding = planOf({}, rate, rate);
    const struct {
        const char* what;
        std::function<void()> act;
        QString description;
    } steps[] = {
        {"a plan", [&] { strip.showPlan(syntheticTrace(), cuts); },
         QString::fromStdString(planDescription(cuts))},
        {"another plan", [&] { strip.showPlan(syntheticTrace(), padding); },
         QString::fromStdString(planDescription(padding))},
        {"a message", [&] { strip.showMessage("Cannot read the file"); }, "Cannot read the file"},
        {"a plan after the message", [&] { strip.showPlan(syntheticTrace(), cuts); },
         QString::fromStdString(planDescription(cuts))},
        {"nothing", [&] { strip.clear(); }, QString()},
    };
    ASSERT_NE(steps[0].description, steps[1].description);
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(face->text(QAccessible::Description), s.description) << s.what;
    }
    EXPECT_EQ(face->text(QAccessible::Name), "Waveform");
}

TEST(WaveformStrip, FocusIsFramed)
{
    QWidget window;
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    auto* strip = new WaveformStrip(&window);
    strip->setGeometry(0, 20, stripWidth, stripHeight);
    strip->showPlan(syntheticTrace(), planOf({}, 0, 0));
    window.resize(stripWidth, stripHeight + 20);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();

    const QColor highlight = strip->palette().color(QPalette::Highlight);
    const auto framed = [&] {
        const QImage image = strip->grab().toImage();
        return image.pixelColor(1, stripHeight / 2) == highlight &&
               image.pixelColor(stripWidth / 2, 1) == highlight;
    };
    EXPECT_FALSE(framed());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(strip->hasFocus());
    EXPECT_TRUE(framed());
}
