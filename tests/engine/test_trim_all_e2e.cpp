// Trim all with the real ffmpeg through velmora-cli, on generated recordings over noise floors, in
// every format that people bring: the pauses left, the order of the sound, no stray pieces, no
// join that adds a step, the same length from every format, and the dry run's column equal to
// the output.
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/program_run.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{

using velmora::test::Samples;

// Four notes of 0.4 s, each its own pitch, with pauses of 0.3, 0.5 and 0.8 s between them, half a
// second of floor before and 0.6 s after.
struct Note {
    double begin, frequency;
};
constexpr Note notes[] = {{0.5, 330}, {1.2, 440}, {2.1, 550}, {3.3, 660}};
constexpr double noteLength = 0.4;
constexpr double fileLength = 4.3;
constexpr double toneAmplitude = 0.3;

// The floors, about 50 dB below full scale but for digital silence.
struct Floor {
    const char* name;
    const char* source; // an ffmpeg lavfi source, or empty for none
};
constexpr Floor floors[] = {
    {"pink", "anoisesrc=c=pink:a=0.006:r=44100:seed=7"},
    {"brown", "anoisesrc=c=brown:a=0.006:r=44100:seed=7"},
    {"hum", "aevalsrc=exprs='0.003*sin(2*PI*50*t)+0.001*sin(2*PI*150*t)':s=44100"},
    {"digital", ""},
};

const char* const formats[] = {"wav", "flac", "mp3", "ogg", "m4a"};

QString toneExpression()
{
    QStringList terms;
    for (const Note& n : notes)
        terms << QStringLiteral("between(t,%1,%2)*sin(2*PI*%3*t)")
                     .arg(n.begin)
                     .arg(n.begin + noteLength)
                     .arg(n.frequency);
    return QString::number(toneAmplitude) + "*(" + terms.join('+') + ")";
}

bool makeRecording(const std::string& wav, const Floor& floor)
{
    const QString tones =
        QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(toneExpression()).arg(fileLength);
    if (*floor.source == '\0')
        return velmora::test::ffmpeg(
            {"-y", "-f", "lavfi", "-i", tones, "-c:a", "pcm_s16le", QString::fromStdString(wav)});
    return velmora::test::ffmpeg({"-y", "-f", "lavfi", "-i", tones, "-f", "lavfi", "-t",
                                  QString::number(fileLength), "-i",
                                  QString::fromLatin1(floor.source), "-filter_complex",
                                  "[0][1]amix=inputs=2:normalize=0:duration=first", "-ac", "1",
                                  "-c:a", "pcm_s16le", QString::fromStdString(wav)});
}

using velmora::test::Ran;

Ran cli(const QStringList& args)
{
    return velmora::test::runProgram(QStringLiteral(VELMORA_CLI), args, 300000);
}

// The length after in a dry run's line ("in<TAB>out<TAB>0:03.03 (-4.47 s)"), in seconds.
std::map<std::string, double> dryRunLengths(const std::string& out)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^([^\t]+)\t[^\t]+\t(\d+):(\d\d)\.(\d\d) \()"),
        QRegularExpression::MultilineOption);
    std::map<std::string, double> lengths;
    auto it = line.globalMatch(QString::fromStdString(out));
    while (it.hasNext()) {
        const auto m = it.next();
        lengths[m.captured(1).toStdString()] =
            m.captured(2).toInt() * 60 + m.captured(3).toInt() + m.captured(4).toInt() / 100.0;
    }
    return lengths;
}

// A note found in the output: where it starts and ends, and its pitch.
struct Found {
    double begin, end, frequency;
};

// The notes of a decoded output: runs of 5 ms blocks well above any floor, their edges refined to
// the first and last sample that loud, their pitch from the zero crossings.
std::vector<Found> notesOf(const Samples& s)
{
    const std::size_t block = static_cast<std::size_t>(s.rate) / 200;
    std::vector<Found> found;
    const auto loudBlock = [&](std::size_t b) {
        double sum = 0;
        for (std::size_t i = b * block; i < (b + 1) * block; ++i)
            sum += static_cast<double>(s.values[i]) * s.values[i];
        return std::sqrt(sum / static_cast<double>(block)) > toneAmplitude / 6;
    };
    const std::size_t blocks = s.values.size() / block;
    for (std::size_t b = 0; b < blocks;) {
        if (!loudBlock(b)) {
            ++b;
            continue;
        }
        std::size_t e = b;
        while (e < blocks && loudBlock(e))
            ++e;
        // Edges: the first and last sample above a third of the tone, a block around the run.
        const std::size_t from = b > 0 ? (b - 1) * block : 0;
        const std::size_t to = std::min(s.values.size(), (e + 1) * block);
        std::size_t first = to, last = from;
        for (std::size_t i = from; i < to; ++i)
            if (std::fabs(s.values[i]) > toneAmplitude / 3) {
                first = std::min(first, i);
                last = i;
            }
        int crossings = 0;
        for (std::size_t i = first + 1; i <= last; ++i)
            crossings += (s.values[i - 1] < 0) != (s.values[i] < 0);
        const double seconds = static_cast<double>(last - first) / s.rate;
        found.push_back({static_cast<double>(first) / s.rate, static_cast<double>(last) / s.rate,
                         seconds > 0 ? crossings / (2 * seconds) : 0});
        b = e;
    }
    return found;
}

// The largest of `value(i)` over the samples i of [from, to) seconds, from sample `first` on.
template <typename Value>
double mostOver(const Samples& s, double from, double to, std::size_t first, Value value)
{
    const auto a = std::max(first, static_cast<std::size_t>(std::max(0.0, from * s.rate)));
    const auto b = std::min(s.values.size(), static_cast<std::size_t>(std::max(0.0, to * s.rate)));
    double most = 0;
    for (std::size_t i = a; i < b; ++i)
        most = std::max(most, static_cast<double>(value(i)));
    return most;
}

// The largest step between neighbouring samples over [from, to) seconds.
double largestStep(const Samples& s, double from, double to)
{
    return mostOver(s, from, to, 1,
                    [&](std::size_t i) { return std::fabs(s.values[i] - s.values[i - 1]); });
}

// The loudest sample over [from, to) seconds.
double loudest(const Samples& s, double from, double to)
{
    return mostOver(s, from, to, 0, [&](std::size_t i) { return std::fabs(s.values[i]); });
}

struct KeptCase {
    const char* name;
    const char* kept; // --keep-silence
};

class TrimAllEndToEnd : public testing::TestWithParam<std::tuple<Floor, KeptCase>>
{
};

TEST_P(TrimAllEndToEnd, EveryFormatKeepsTheSoundInOrderAndCutsEachPauseToTheKeptSilence)
{
    const Floor floor = std::get<0>(GetParam());
    const KeptCase kept = std::get<1>(GetParam());
    const double k = std::stod(kept.kept);
    QTemporaryDir dir;
    const std::string base = dir.filePath("take").toStdString();
    ASSERT_TRUE(makeRecording(base + ".src.wav", floor));
    QStringList inputs;
    for (const char* format : formats) {
        const std::string file = base + "." + format;
        ASSERT_TRUE(velmora::test::ffmpeg(
            {"-y", "-i", QString::fromStdString(base + ".src.wav"), QString::fromStdString(file)}));
        inputs << QString::fromStdString(file);
    }
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QStringList common = {"--output", out, "--keep-silence", kept.kept, "--jobs", "2"};

    const Ran dry = cli(common + QStringList{"--dry-run"} + inputs);
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::map<std::string, double> column = dryRunLengths(dry.out);
    const Ran run = cli(common + inputs);
    ASSERT_EQ(run.status, 0) << run.err;

    // What the decoded sources hold between their notes, as the steps of their own floor.
    std::vector<double> lengths;
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const std::string input = base + "." + format;
        const Samples source = velmora::test::decodedSamples(input);
        const Samples output = velmora::test::decodedSamples(out.toStdString() + "/take." + format);
        ASSERT_GT(output.rate, 0);
        lengths.push_back(output.seconds());

        // The column foretells the output.
        ASSERT_EQ(column.count(input), 1u) << dry.out;
        EXPECT_NEAR(column.at(input), output.seconds(), 0.02);

        // Every note, whole, in order, and nothing else loud.
        const std::vector<Found> found = notesOf(output);
        ASSERT_EQ(found.size(), std::size(notes));
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].frequency, notes[i].frequency, notes[i].frequency * 0.03) << i;
            EXPECT_NEAR(found[i].end - found[i].begin, noteLength, 0.015) << i;
        }

        // Each pause is down to the kept silence, and a little of the floor that the detection's
        // 20 ms window hears as part of each note. At the ends the kept silence is next to the
        // sound.
        const double margin = 0.03;
        EXPECT_GE(found.front().begin, k - 0.005);
        EXPECT_LE(found.front().begin, k + margin);
        EXPECT_GE(output.seconds() - found.back().end, k - 0.005);
        EXPECT_LE(output.seconds() - found.back().end, k + margin);
        for (std::size_t i = 1; i < found.size(); ++i) {
            const double pause = found[i].begin - found[i - 1].end;
            EXPECT_GE(pause, k - 0.005) << "pause " << i;
            EXPECT_LE(pause, k + margin) << "pause " << i;
        }

        // No stray piece of a note in the pauses.
        for (std::size_t i = 1; i < found.size(); ++i)
            EXPECT_LT(loudest(output, found[i - 1].end + 0.003, found[i].begin - 0.003),
                      toneAmplitude / 3)
                << "pause " << i;
        // Where no codec rings near the notes, the whole pause, joins and all, steps no more than
        // the floor does; lossy formats are held to it away from the notes.
        const bool lossless = std::string(format) == "wav" || std::string(format) == "flac";
        const double clear = lossless ? 0.003 : 0.05;
        if (lossless || k >= 0.2) {
            double floorStep = 0;
            for (std::size_t i = 1; i < std::size(notes); ++i)
                floorStep =
                    std::max(floorStep, largestStep(source, notes[i - 1].begin + noteLength + clear,
                                                    notes[i].begin - clear));
            for (std::size_t i = 1; i < found.size(); ++i)
                EXPECT_LE(largestStep(output, found[i - 1].end + clear, found[i].begin - clear),
                          2 * floorStep + 2e-4)
                    << "pause " << i;
        }
    }
    // The same from every format.
    const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
    EXPECT_LE(*longest - *shortest, 0.02);
}

const KeptCase keptCases[] = {{"none", "0.00"}, {"a_third", "0.3"}};

INSTANTIATE_TEST_SUITE_P(Floors, TrimAllEndToEnd,
                         testing::Combine(testing::ValuesIn(floors), testing::ValuesIn(keptCases)),
                         [](const testing::TestParamInfo<std::tuple<Floor, KeptCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_kept_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
