// The preview against what the conversion then writes, with the real encoder: for every mode, on
// the corpus and on signals with silences at known places, the length that the plan promises is
// the output's length within 20 ms, and what it shades is where the silences are.
#include "analysis/silence_plan.h"
#include "batch/getfileinfo.h"
#include "batch/output_names.h"
#include "preview/preview_decode.h"
#include "tests/support/audio_files.h"
#include "tests/support/media_corpus.h"
#include "tests/support/singleconvert.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "ui/probe_edit1.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

const std::vector<Mode> allModes = {Mode::trimBegin, Mode::trimEnd, Mode::trimBoth, Mode::trimAll,
                                    Mode::padBegin,  Mode::padEnd,  Mode::padBoth};
const std::vector<Mode> trimModes = {Mode::trimBegin, Mode::trimEnd, Mode::trimBoth, Mode::trimAll};

// Sound (a tone) over `loud` seconds, noise at `floorDb` elsewhere, `seconds` long.
QString signal(const std::vector<std::pair<double, double>>& loud, double floorDb, double seconds,
               int rate, int channels)
{
    QString gate = "0";
    for (const auto& [from, to] : loud)
        gate += QStringLiteral("+between(t,%1,%2)").arg(from).arg(to);
    const double floor = std::pow(10.0, floorDb / 20);
    return QStringLiteral("aevalsrc=exprs='(%1)*0.5*sin(2*PI*440*t)+%2*(random(0)*2-1)':s=%3:c=%4:"
                          "d=%5")
        .arg(gate)
        .arg(floor, 0, 'g', 10)
        .arg(rate)
        .arg(channels == 1 ? "mono" : "stereo")
        .arg(seconds);
}

class PreviewAgainstOutputs : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        inputs_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makeCorpus(inputs_->path().toStdString()));
        // Seven silences at known places, a noise floor at -50 dB.
        ASSERT_TRUE(make("speech.wav", signal(speech(), -50, 20, 44100, 2)));
        // Noise whose level (its mean |sample|, what the filter measures) is -36 dB: above the
        // default threshold, below -30 dB.
        ASSERT_TRUE(make("noisy.flac", signal({{1, 3}, {4, 6}}, -30, 7, 48000, 1)));
        // The same sounds as speech.wav, with digital silence between them.
        ASSERT_TRUE(make("speechzero.wav", signal(speech(), -400, 20, 44100, 2)));
        // Loud from the start; silence only; no silence at all.
        ASSERT_TRUE(make("loudstart.wav", signal({{0, 2}, {3, 4}}, -70, 5, 22050, 1), "pcm_s16le"));
        ASSERT_TRUE(make("silence.wav", signal({}, -70, 3, 44100, 1)));
        ASSERT_TRUE(make("tone.wav", signal({{0, 4}}, -70, 4, 44100, 2)));
        // A VBR MP3 without the header that gives its length: the encoder's estimate is wrong.
        ASSERT_TRUE(test::ffmpeg({"-y", "-f", "lavfi", "-i", signal(speech(), -60, 20, 44100, 1),
                                  "-c:a", "libmp3lame", "-q:a", "7", "-write_xing", "0",
                                  QString::fromStdString(input("vbr.mp3"))}));
    }
    static void TearDownTestSuite() { inputs_.reset(); }

    static std::vector<std::pair<double, double>> speech()
    {
        return {{0.5, 2.0},   {2.6, 4.0},   {5.0, 7.5},   {7.8, 9.0},
                {10.5, 12.0}, {12.9, 15.0}, {16.0, 18.2}, {18.5, 19.0}};
    }

    static bool make(const std::string& name, const QString& source,
                     const QString& codec = QString())
    {
        QStringList args{"-y", "-f", "lavfi", "-i", source};
        if (!codec.isEmpty())
            args << "-c:a" << codec;
        args << QString::fromStdString(input(name));
        return test::ffmpeg(args);
    }

    static std::string input(const std::string& name)
    {
        return inputs_->filePath(QString::fromStdString(name)).toStdString();
    }

    void SetUp() override { host.settings.outputFolder = out.path().toStdString(); }

    // The output's length in seconds after a real probe and conversion; negative on failure.
    double convertedSeconds(const std::string& path)
    {
        Tffinfo info;
        std::string reason;
        if (!getfileinfo(reason, path, info, host.edit))
            return -1;
        info.filename = path;
        if (!singleconvert(reason, info, host, progress))
            return -1;
        const std::string output = outputPath(outputPlaceOf(path, {}, settingsOf(host.settings)));
        const double seconds = test::decodedSeconds(output);
        fs::remove(output);
        return seconds;
    }

    // Every mode on the file: the plan's length against the output's.
    void checkEveryMode(const std::string& name, const std::vector<Mode>& modes = allModes)
    {
        const PreviewResult preview = decodePreview(input(name), {});
        ASSERT_TRUE(preview.trace) << name << ": " << preview.detail;
        for (const Mode mode : modes) {
            SCOPED_TRACE(testing::Message()
                         << name << " mode " << static_cast<int>(mode) << " threshold "
                         << host.settings.threshold << " d " << host.settings.minimumSound << " k "
                         << host.settings.keptSilence);
            host.settings.mode = mode;
            const auto plan = planFor(*preview.trace, settingsOf(host.settings));
            ASSERT_TRUE(plan);
            const double output = convertedSeconds(input(name));
            if (plan->framesAfter == 0) {
                // Nothing left: the encoder writes an output without audio or fails.
                EXPECT_LT(output, 0.02);
                continue;
            }
            // AAC's encoder pads its output to a whole frame of 1024 samples.
            const std::string extension = fs::path(name).extension().string();
            const double frame =
                extension == ".m4a" || extension == ".aac" ? 1024.0 / preview.trace->rate : 0.0;
            EXPECT_NEAR(plan->secondsAfter(), output, 0.02 + frame);
        }
    }

    static std::unique_ptr<QTemporaryDir> inputs_;
    QTemporaryDir out;
    test::TestHost host;
    Tprogress progress;
};

std::unique_ptr<QTemporaryDir> PreviewAgainstOutputs::inputs_;

TEST_F(PreviewAgainstOutputs, theCorpusInEveryMode)
{
    host.settings.padBegin = "0.750";
    host.settings.padBothEnd = "1.250";
    for (const auto& file : test::corpusFiles())
        checkEveryMode(file.name);
}

TEST_F(PreviewAgainstOutputs, signalsWithKnownSilencesUnderSeveralSettings)
{
    struct Settings {
        const char* threshold;
        const char* d;
        const char* k;
    };
    const Settings settings[] = {
        {"-40", "0.01", "0.00"}, {"-30", "0.10", "0.25"}, {"-45.5", "0.30", "0.05"}};
    for (const Settings& s : settings) {
        host.settings.threshold = s.threshold;
        host.settings.minimumSound = s.d;
        host.settings.keptSilence = s.k;
        for (const char* name : {"speech.wav", "speechzero.wav", "noisy.flac", "loudstart.wav",
                                 "silence.wav", "tone.wav", "vbr.mp3"})
            checkEveryMode(name, trimModes);
    }
}

TEST_F(PreviewAgainstOutputs, theShadedRegionsAreTheSilences)
{
    const auto loud = speech();
    const PreviewResult noisy = decodePreview(input("speech.wav"), {});
    ASSERT_TRUE(noisy.trace);
    // Over a noise floor, trimming everywhere takes bits of each silence (about a period of each
    // of the decoder's blocks), and nothing of the sounds.
    host.settings.mode = Mode::trimAll;
    const auto bits = planFor(*noisy.trace, settingsOf(host.settings));
    ASSERT_TRUE(bits);
    EXPECT_GT(bits->removed.size(), loud.size());
    for (const Span& span : bits->removed) {
        const double from = span.begin / 44100.0, to = span.end / 44100.0;
        bool inSilence = to <= loud.front().first + 0.03 || from >= loud.back().second - 0.03;
        for (std::size_t i = 1; i < loud.size(); ++i)
            inSilence =
                inSilence || (from >= loud[i - 1].second - 0.03 && to <= loud[i].first + 0.03);
        EXPECT_TRUE(inSilence) << from << " - " << to;
    }

    // Over digital silence: one region for each silence, where it is.
    const PreviewResult preview = decodePreview(input("speechzero.wav"), {});
    ASSERT_TRUE(preview.trace);
    const double rate = preview.trace->rate;
    const auto all = planFor(*preview.trace, settingsOf(host.settings));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->removed.size(), loud.size() + 1);
    EXPECT_NEAR(all->removed.front().begin / rate, 0.0, 0.03);
    EXPECT_NEAR(all->removed.front().end / rate, loud.front().first, 0.03);
    for (std::size_t i = 1; i < loud.size(); ++i) {
        EXPECT_NEAR(all->removed[i].begin / rate, loud[i - 1].second, 0.03) << i;
        EXPECT_NEAR(all->removed[i].end / rate, loud[i].first, 0.03) << i;
    }
    EXPECT_NEAR(all->removed.back().begin / rate, loud.back().second, 0.03);
    EXPECT_EQ(all->removed.back().end, preview.trace->frames);

    // Both ends, over the noise floor: the two ends only.
    host.settings.mode = Mode::trimBoth;
    const auto ends = planFor(*noisy.trace, settingsOf(host.settings));
    ASSERT_TRUE(ends);
    ASSERT_EQ(ends->removed.size(), 2u);
    EXPECT_NEAR(ends->removed[0].end / rate, loud.front().first, 0.03);
    EXPECT_NEAR(ends->removed[1].begin / rate, loud.back().second, 0.03);
    EXPECT_NEAR(ends->secondsAfter(), loud.back().second - loud.front().first, 0.03);
}

} // namespace
} // namespace velmora
