// The main window's fields reach the real encoder: its threshold and, converted two at once,
// every setting, as the window hands them to the batch.
#include "tests/support/audio_files.h"
#include "tests/support/batch_windows.h"
#include "tests/support/case_name.h"
#include "tests/support/media_corpus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The silence threshold

struct ThresholdCase {
    const char* name;
    Mode mode;
    const char* threshold; // nullptr: the "Default" box stays checked
    double seconds;
};

void PrintTo(const ThresholdCase& c, std::ostream* out)
{
    *out << c.name;
}

class RealThresholds : public testing::TestWithParam<ThresholdCase>
{
protected:
    static void SetUpTestSuite()
    {
        inputs_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makeQuietEnds(path()));
    }
    static void TearDownTestSuite() { inputs_.reset(); }
    static std::string path() { return inputs_->filePath("quiet-ends.wav").toStdString(); }

    static std::unique_ptr<QTemporaryDir> inputs_;
    QTemporaryDir out;
};

std::unique_ptr<QTemporaryDir> RealThresholds::inputs_;

TEST_P(RealThresholds, TheMainWindowsThresholdDecidesWhatIsSilence)
{
    const ThresholdCase& c = GetParam();
    test::Windows w;
    w.add(path());
    const std::map<Mode, QRadioButton*> radios = {{Mode::trimBegin, w.main.radio_begin},
                                                  {Mode::trimEnd, w.main.radio_end},
                                                  {Mode::trimBoth, w.main.radio_beginend}};
    radios.at(c.mode)->setChecked(true);
    if (c.threshold != nullptr) {
        w.main.cb3->click();
        w.main.ed_thresholdField->setText(QString::fromLatin1(c.threshold));
    }

    w.process(out.path().toStdString());

    EXPECT_EQ(w.count(test::completed), 1);
    EXPECT_NEAR(test::decodedSeconds(out.filePath("quiet-ends.wav").toStdString()), c.seconds,
                0.05);
}

// The end trims find the end as the reversing chain would, by the same threshold.
INSTANTIATE_TEST_SUITE_P(QuietEnds, RealThresholds,
                         testing::ValuesIn(std::vector<ThresholdCase>{
                             {"BeginningAtMinus35", Mode::trimBegin, "-35", 3},
                             {"EndAtMinus35", Mode::trimEnd, "-35", 3},
                             {"BothEndsAtMinus35", Mode::trimBoth, "-35", 2},
                             {"BothEndsAtMinus36Point5", Mode::trimBoth, "-36.5", 2},
                             {"BeginningAtTheDefault", Mode::trimBegin, nullptr, 4},
                             {"EndAtTheDefault", Mode::trimEnd, nullptr, 4},
                             {"BothEndsAtMinus40Typed", Mode::trimBoth, "-40", 4},
                             {"BothEndsAtMinus38", Mode::trimBoth, "-38", 4},
                         }),
                         test::caseName<ThresholdCase>);

// ---------------------------------------------------------------------------------------------
// Every setting reaches the files converted at once. The batch takes the main window's settings
// once for its worker threads; a setting that did not come along would make them use its default.
// Every field is set away from its default, and each mode's outputs show by their length that the
// fields it reads were used: two at once, they come out as one at a time makes them.

struct SettingsCase {
    const char* name;
    Mode mode;
    const char* format;
    const char* codec;
    double seconds;   // the first input's output; the second's is one second longer
    double tolerance; // well inside the nearest length a field at its default would give
    bool sameBytes;   // a format whose encoder writes the same bytes every time
};

// Silence, a 0.1 s blip, silence and two tones (the second `extra` seconds longer) with a gap,
// then the blip and silence mirrored: 8.7 s and more. A blip is shorter than the non-silence
// that ends a trim at the beginning or end (0.6 s here), a gap beside it shorter than the
// silence that a trim everywhere takes out: with the default 0.01 s, both count.
QString shape(double extra)
{
    const double end = 7.1 + extra;
    return QStringLiteral("aevalsrc=exprs='(between(t,1,1.1)+between(t,1.6,3.6)+between(t,5.1,%1)+"
                          "between(t,%2,%3))*0.5*sin(2*PI*440*t)':s=44100:c=stereo")
        .arg(end)
        .arg(end + 0.5)
        .arg(end + 0.6);
}

void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsAtOnce : public testing::TestWithParam<SettingsCase>
{
protected:
    static void SetUpTestSuite()
    {
        inputs_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makeAudio(path("a.wav"), shape(0), 8.7));
        // 16 bits, as the WAV: PCM outputs keep a lossless source's depth.
        ASSERT_TRUE(test::ffmpeg({"-y", "-f", "lavfi", "-i", shape(1), "-t", "9.7", "-sample_fmt",
                                  "s16", QString::fromStdString(path("b.flac"))}));
    }
    static void TearDownTestSuite() { inputs_.reset(); }

    static std::string path(const std::string& name)
    {
        return inputs_->filePath(QString::fromStdString(name)).toStdString();
    }

    // Converts both inputs with every field set away from its default; the outputs by name, with
    // their content.
    static std::map<std::string, std::string> run(const SettingsCase& c, int jobs,
                                                  const std::string& out)
    {
        test::Windows w;
        w.add(path("a.wav"));
        w.add(path("b.flac"));
        const std::map<Mode, QRadioButton*> radios = {
            {Mode::trimBegin, w.main.radio_begin},   {Mode::trimEnd, w.main.radio_end},
            {Mode::trimBoth, w.main.radio_beginend}, {Mode::trimAll, w.main.radio_all},
            {Mode::padBegin, w.main.radio_begin2},   {Mode::padEnd, w.main.radio_end2},
            {Mode::padBoth, w.main.radio_all2}};
        radios.at(c.mode)->setChecked(true);
        w.main.ed_2optionField->setText("0.6");
        w.main.ed_5optionField->setText("0.25");
        w.main.ed_beginsecField->setText("0.5");
        w.main.ed_endsecField->setText("1.75");
        w.main.ed_beginsec2Field->setText("0.75");
        w.main.ed_endsec2Field->setText("1.25");
        w.main.cbk_audioformatconverting->setChecked(true);
        w.main.cb_audioformat->setCurrentText(c.format);
        w.progress.setJobs(jobs);
        fs::create_directory(out);

        w.process(out);

        EXPECT_EQ(w.count(test::completed), 1);
        EXPECT_EQ(w.dialogs.messages.size(), 1u);
        std::map<std::string, std::string> outputs;
        for (const auto& entry : fs::directory_iterator(out))
            outputs[entry.path().filename().string()] = test::readFile(entry.path().string());
        return outputs;
    }

    static std::unique_ptr<QTemporaryDir> inputs_;
    QTemporaryDir out;
};

std::unique_ptr<QTemporaryDir> SettingsAtOnce::inputs_;

TEST_P(SettingsAtOnce, TwoAtOnceUseEveryValueAsOneAtATime)
{
    const SettingsCase& c = GetParam();
    const std::string extension = QString(c.format).mid(2).toLower().toStdString();
    const std::string at2 = out.filePath("two").toStdString();
    const auto two = run(c, 2, at2);
    const auto one = run(c, 1, out.filePath("one").toStdString());

    // The format: both names take its extension (a field left out keeps the input's), and the
    // encoder is its own.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : two)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a." + extension, "b." + extension}));
    for (const auto& [name, seconds] : {std::pair{"a", c.seconds}, std::pair{"b", c.seconds + 1}}) {
        const std::string output = at2 + "/" + name + "." + extension;
        SCOPED_TRACE(output);
        EXPECT_EQ(test::describe(output)["streams"][0]["codec_name"].toString().toStdString(),
                  c.codec);
        EXPECT_NEAR(test::decodedSeconds(output), seconds, c.tolerance);
    }

    // One at a time, the main window's fields are read as the conversion starts: the same names
    // and, where the encoder repeats itself, the same bytes.
    ASSERT_EQ(one.size(), two.size());
    for (auto a = one.begin(), b = two.begin(); a != one.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        if (c.sameBytes) {
            EXPECT_TRUE(a->second == b->second) << a->first << " differs";
        }
    }
}

// Lengths of the first input's output, with 0.6 s as the shortest sound or silence that counts
// (ed_2option), 0.25 s of silence kept (ed_5option), 0.5 s added at the beginning, 1.75 s at the
// end, and 0.75 s and 1.25 s at both ends. A field at its default would give a length at least
// 0.2 s away (trim everywhere with no silence kept: 5.24 s, as ffmpeg 5.1 measures it).
INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsAtOnce,
    testing::ValuesIn(std::vector<SettingsCase>{
        // The tone starts at 1.6 s; 0.25 s of the silence before it stays: 8.7 - 1.35.
        {"TrimTheBeginningToFlac", Mode::trimBegin, "*.FLAC", "flac", 7.35, 0.05, true},
        // Mirrored: the tone ends 1.6 s before the end.
        {"TrimTheEndToWav", Mode::trimEnd, "*.WAV", "pcm_s16le", 7.35, 0.05, true},
        // Both: 5.5 s of tone and gap, and 0.25 s of silence at each end.
        {"TrimBothEndsToAiff", Mode::trimBoth, "*.AIFF", "pcm_s16be", 6.0, 0.05, true},
        // Every silence of 0.6 s or more down to 0.25 s; the gaps of 0.5 s beside the blips stay:
        // 0.25 + 2.6 + 0.25 + 2 + 0.6 + 0.25, and the 20 ms that the detection hears of the
        // floor beside each sound.
        {"TrimEverywhereToFlac", Mode::trimAll, "*.FLAC", "flac", 5.99, 0.05, true},
        {"PadTheBeginningToMp3", Mode::padBegin, "*.MP3", "mp3", 9.2, 0.1, false},
        {"PadTheEndToAu", Mode::padEnd, "*.AU", "pcm_s16be", 10.45, 0.05, true},
        {"PadBothEndsToWav", Mode::padBoth, "*.WAV", "pcm_s16le", 10.7, 0.05, true},
    }),
    test::caseName<SettingsCase>);

} // namespace
} // namespace velmora
