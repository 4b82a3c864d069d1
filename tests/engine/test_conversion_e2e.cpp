// Probe and conversion with the real encoder (the build's link to the system's ffmpeg), on audio
// generated here.
#include "batch/getfileinfo.h"
#include "rules/audio_filter.h"
#include "rules/output_format.h"
#include "rules/silence_threshold.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/media_corpus.h"
#include "tests/support/recording_report.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

class RealConversion : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The shared inputs are made once for the whole suite: a generated pattern WAV, then an
        // MP3 encoded from it at 128 kb/s, so both sources hold the same audio.
        inputs_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makePattern(input("pattern.wav")));
        ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-b:a",
                                  "128k", QString::fromStdString(input("pattern.mp3"))}));
        // The original bytes are kept so that TearDown can compare every input after each test and
        // catch any conversion that writes to its source.
        wavBytes_ = test::readFile(input("pattern.wav"));
        mp3Bytes_ = test::readFile(input("pattern.mp3"));
    }
    // Dropping the pointer deletes the temporary folder and every input in it once all tests of
    // the suite have run.
    static void TearDownTestSuite() { inputs_.reset(); }

    // Each test gets its own fresh output folder, so outputs from one test never meet the
    // expectations of another.
    void SetUp() override { host.settings.outputFolder = out.path().toStdString(); }

    void TearDown() override
    {
        // No conversion ever writes its input.
        EXPECT_EQ(test::readFile(input("pattern.wav")), wavBytes_);
        // Both sources are checked after every test, including tests that never touch the MP3.
        EXPECT_EQ(test::readFile(input("pattern.mp3")), mp3Bytes_);
        // Only the probe's idle helpers stay, for the next file.
        EXPECT_EQ(test::encoderProcessCount(), 0);
    }

    static std::string input(const std::string& name)
    {
        // Input paths always point into the shared suite folder, so the name alone picks the
        // generated file.
        return inputs_->filePath(QString::fromStdString(name)).toStdString();
    }
    std::string output(const std::string& name) const
    {
        // Output paths point into this test's folder, which is where the settings send every
        // conversion unless a test redirects them.
        return out.filePath(QString::fromStdString(name)).toStdString();
    }

    // Probes and converts as the batch does; the probe must succeed.
    bool probeAndConvert(const std::string& path)
    {
        // The facts are emptied before each probe, so nothing a previous iteration probed can leak
        // into the next conversion.
        info = Tffinfo{};
        std::string probeReason;
        if (!getfileinfo(probeReason, path, info, host.description)) {
            ADD_FAILURE() << path << ": " << probeReason;
            return false;
        }
        // The file name is set only after a successful probe, as the batch does, and the
        // conversion reads its input from it.
        info.filename = path;
        // The result and any failure text go to the fixture's reason, so callers can assert on
        // both after the call.
        return test::convertOne(reason, info, host.settings, progress);
    }

    static std::unique_ptr<QTemporaryDir> inputs_;
    static std::string wavBytes_, mp3Bytes_;

    QTemporaryDir out;
    test::OneFile host;
    test::RecordedProgress progress;
    Tffinfo info;
    std::string reason;
};

// These are the out-of-class definitions of the static members that SetUpTestSuite fills and
// TearDownTestSuite releases.
std::unique_ptr<QTemporaryDir> RealConversion::inputs_;
std::string RealConversion::wavBytes_, RealConversion::mp3Bytes_;

TEST_F(RealConversion, EveryModeGivesTheLengthItPromises)
{
    // 1 s silence, 2 s tone, 1.5 s silence, 2 s tone, 1 s silence.
    struct Case {
        Mode mode;
        double seconds;
    };
    // Each length follows from the 7.5 s pattern. trimBegin drops the first 1 s to give 6.5,
    // trimEnd drops the last 1 s to give 6.5, and trimBoth drops both to give 5.5. padBegin and
    // padEnd add 1 s to give 8.5, and padBoth adds 1.5 + 2.0 to give 11.0.
    const Case cases[] = {{Mode::trimBegin, 6.5}, {Mode::trimEnd, 6.5},  {Mode::trimBoth, 5.5},
                          {Mode::trimAll, 4.06},  {Mode::padBegin, 8.5}, {Mode::padEnd, 8.5},
                          {Mode::padBoth, 11.0}};
    // Only padBoth reads these two fields; the other modes ignore them, so setting them once
    // before the loop does not change the other cases.
    host.settings.padBothBegin = "1.500";
    host.settings.padBothEnd = "2.000";
    for (const Case& c : cases) {
        // The mode is traced as its integer, so a failure names the case that produced it.
        SCOPED_TRACE(static_cast<int>(c.mode));
        host.settings.mode = c.mode;
        // The gauge is reset because the recorder keeps its value across conversions within one
        // test.
        progress.gauge = 0;
        ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
        EXPECT_EQ(reason, "");
        EXPECT_NEAR(test::decodedSeconds(output("pattern.wav")), c.seconds, 0.1);
        // Every output here lasts under a minute, so the progress label always begins with zero
        // hours and zero minutes.
        EXPECT_TRUE(progress.label.starts_with("Process 00:00:"));
        // The output is removed because every mode writes the same name, and the next case must
        // not find the last one's file.
        fs::remove(output("pattern.wav"));
    }
}

TEST_F(RealConversion, EveryFormatFromWavAndMp3)
{
    // The list holds 15 items, and each goes through the loop twice, once from the WAV and once
    // from the MP3.
    const char* formats[] = {"*.WAV",  "*.MP3", "*.WMA",  "*.AAC",  "*.AC3",
                             "*.FLAC", "*.M4A", "*.MKA",  "*.MP2",  "*.OGG",
                             "*.RA",   "*.AIF", "*.AIFF", "*.AIFC", "*.AU"};
    host.settings.convertFormat = true;
    host.settings.mode = Mode::padBegin; // keeps the whole pattern: lengths stay comparable
    for (const char* source : {"pattern.wav", "pattern.mp3"}) {
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(source) + " to " + format);
            host.settings.format = format;
            reason.clear();
            ASSERT_TRUE(probeAndConvert(input(source))) << reason;
            // The output name comes from the item: "*.FLAC" loses its first two characters and is
            // lowercased, so the file is pattern.flac.
            const std::string name = "pattern." + QString(format).mid(2).toLower().toStdString();
            // Every format holds the 7.5 s pattern and the 1 s added; codecs may pad a little.
            EXPECT_NEAR(test::decodedSeconds(output(name)), 8.5, 0.15);
            fs::remove(output(name));
        }
    }
}

TEST_F(RealConversion, Mp2FromInputsWhoseBitrateIsNotInItsTable)
{
    // An AAC stream probes at an odd rate such as 69 kb/s, a VBR MP3 at whatever its frames
    // average.
    QTemporaryDir dir;
    const std::string m4a = dir.filePath("odd.m4a").toStdString();
    const std::string vbr = dir.filePath("vbr.mp3").toStdString();
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-b:a",
                              "69k", QString::fromStdString(m4a)}));
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-q:a", "4",
                              QString::fromStdString(vbr)}));
    host.settings.convertFormat = true;
    host.settings.format = "*.MP2";
    host.settings.mode = Mode::padBegin;
    // Both sources go to MP2 with 1 s padded before them, so each must decode at about 8.5 s.
    for (const std::string& source : {m4a, vbr}) {
        SCOPED_TRACE(source);
        reason.clear();
        ASSERT_TRUE(probeAndConvert(source)) << reason;
        // The output keeps the source's stem, so odd.m4a becomes odd.mp2 and vbr.mp3 becomes
        // vbr.mp2.
        const std::string out = fs::path(source).stem().string() + ".mp2";
        EXPECT_NEAR(test::decodedSeconds(output(out)), 8.5, 0.15);
        fs::remove(output(out));
    }
}

TEST_F(RealConversion, StopflagEndsTheEncoderAtTheNextPass)
{
    QTemporaryDir dir;
    const std::string longFile = dir.filePath("long.wav").toStdString();
    // The source is 600 s of a 440 Hz sine at 22050 Hz, long enough that stopping early shows as a
    // much shorter output.
    ASSERT_TRUE(test::makeAudio(longFile, "sine=frequency=440:sample_rate=22050", 600));
    host.settings.convertFormat = true;
    host.settings.format = "*.MP3";
    // The stop is requested as soon as the first progress label has been recorded, so it lands
    // while the encoder is running.
    progress.cancel.stopWhen = [this] { return !progress.label.empty(); };
    // A stop in the middle still counts as success with no reason, and whatever had been written
    // stays in the output.
    EXPECT_TRUE(probeAndConvert(longFile));
    EXPECT_EQ(reason, "");
    // Ended long before the whole 10 minutes were written.
    const double written = test::decodedSeconds(output("long.mp3"));
    EXPECT_LT(written, 300.0);
}

TEST_F(RealConversion, StopflagSetBeforeTheStartFails)
{
    // With the stop already set, the conversion fails before any progress is reported and leaves
    // no reason text.
    progress.cancel.stop = true;
    EXPECT_FALSE(probeAndConvert(input("pattern.wav")));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(progress.label, "");
}

TEST_F(RealConversion, InputThatVanishedAfterTheProbe)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("gone.wav").toStdString();
    fs::copy_file(input("pattern.wav"), path);
    std::string probeReason;
    // The probe runs while the file still exists, and the file is deleted only afterwards, so only
    // the conversion meets the missing input.
    ASSERT_TRUE(getfileinfo(probeReason, path, info, host.description)) << probeReason;
    info.filename = path;
    fs::remove(path);
    EXPECT_FALSE(test::convertOne(reason, info, host.settings, progress));
    EXPECT_EQ(reason, "No such file");
    // No output file is left behind for an input that could not be read.
    EXPECT_FALSE(fs::exists(output("gone.wav")));
}

TEST_F(RealConversion, MissingOutputFolder)
{
    // The output folder named here does not exist inside this test's folder, and the conversion
    // reports it with the same text as a missing input.
    host.settings.outputFolder = output("no such folder");
    EXPECT_FALSE(probeAndConvert(input("pattern.wav")));
    EXPECT_EQ(reason, "No such file");
}

TEST_F(RealConversion, HostileFileNamesReachTheEncoderWhole)
{
    QTemporaryDir dir;
    // The names start with a dash, hold blanks, quotes, shell signs or non-ASCII letters, and each
    // must reach the encoder as a single argument.
    const std::string names[] = {"-leading dash.wav", "blank and \"quotes\".wav",
                                 "$HOME `id`; rm -rf x & echo.wav", "Grüße, ça.wav"};
    host.settings.mode = Mode::trimAll; // the names go through the reading run and the cut
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        fs::copy_file(input("pattern.wav"), path);
        reason.clear();
        ASSERT_TRUE(probeAndConvert(path)) << reason;
        // Each output keeps its input's name, so the same odd name has to survive the trip to the
        // output side as well.
        EXPECT_NEAR(test::decodedSeconds(output(name)), 4.06, 0.1);
    }
    // Nothing else appeared: no shell ran any of it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path().toStdString()))
        ++entries;
    // Four names give exactly four outputs; any extra entry would mean something else wrote into
    // the folder.
    EXPECT_EQ(entries, 4);
}

TEST_F(RealConversion, OutputFolderLinkedToTheInputsFolderGetsNew)
{
    QTemporaryDir dir;
    const fs::path link = fs::path(dir.path().toStdString()) / "link";
    // The link makes the output folder the inputs' folder under another path, so the output would
    // otherwise land on top of its source.
    fs::create_directory_symlink(inputs_->path().toStdString(), link);
    host.settings.outputFolder = link.string();
    host.settings.mode = Mode::trimAll;
    ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
    // When the output folder resolves to the input's folder, the output takes the NEW_ prefix
    // instead of replacing the input.
    EXPECT_NEAR(test::decodedSeconds(input("NEW_pattern.wav")), 4.06, 0.1);
    fs::remove(input("NEW_pattern.wav"));

    // A doubled "/" names the same folder.
    host.settings.outputFolder = inputs_->path().toStdString() + "/";
    ASSERT_TRUE(probeAndConvert(input("pattern.wav"))) << reason;
    EXPECT_TRUE(fs::exists(input("NEW_pattern.wav")));
    // The file is removed so that TearDown and later tests find only the two original inputs in
    // the shared folder.
    fs::remove(input("NEW_pattern.wav"));
}

TEST_F(RealConversion, EmptyAndFakeFilesFailTheProbeOnly)
{
    QTemporaryDir dir;
    const std::string empty = dir.filePath("empty.wav").toStdString();
    const std::string text = dir.filePath("text.mp3").toStdString();
    // A temporary stream opened and closed at once leaves a zero-byte file behind.
    std::ofstream{empty};
    std::ofstream(text) << "Just some words.\n";
    // Both files fail the probe with the same text, whether the file holds no bytes or only text.
    for (const std::string& path : {empty, text}) {
        Tffinfo probed;
        std::string probeReason;
        EXPECT_FALSE(getfileinfo(probeReason, path, probed, host.description));
        EXPECT_EQ(probeReason, "No duration!");
        // Converted anyway (the batch would not), the encoder refuses it without a progress line.
        probed.filename = path;
        reason.clear();
        EXPECT_FALSE(test::convertOne(reason, probed, host.settings, progress));
        EXPECT_EQ(reason, "Conversion failed"); // the encoder ended with an error status
    }
    // Even a failed conversion leaves both inputs byte for byte as they were.
    EXPECT_EQ(test::readFile(text), "Just some words.\n");
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(RealConversion, TagsThatLookLikeEncoderTextAreReadAsText)
{
    // The encoder repeats the tags in its reports, and every marker is searched in all of it.
    QTemporaryDir dir;
    const std::string tagged = dir.filePath("tagged.wav").toStdString();
    // The title holds the exact text the probe searches for, so a probe that read tags as encoder
    // text would take its duration from them.
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-metadata",
                              "title=Duration: 99:00:00.00, bitrate: 1 kb/s",
                              QString::fromStdString(tagged)}));
    EXPECT_TRUE(probeAndConvert(tagged)) << reason;
    // The duration text equals the title's fake value, which shows the tag text is what the probe
    // picked up in this case.
    EXPECT_EQ(info.duration.text, "99:00:00.00");
    EXPECT_EQ(progress.gauge, 0); // 7.5 s of 99 hours

    const std::string failing = dir.filePath("failing.wav").toStdString();
    ASSERT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(input("pattern.wav")), "-metadata",
                              "title=Conversion failed", QString::fromStdString(failing)}));
    // The bytes are saved first, so the test can show that a failed conversion leaves the source
    // untouched.
    const std::string bytes = test::readFile(failing);
    EXPECT_FALSE(probeAndConvert(failing));
    EXPECT_EQ(reason, "Conversion failed");
    EXPECT_EQ(test::readFile(failing), bytes);
}

// ---------------------------------------------------------------------------------------------
// The silence threshold

TEST(RealThreshold, TheEncoderReadsDecibelsAsTenToATwentiethOfThem)
{
    QTemporaryDir dir;
    const std::string in = dir.filePath("quiet-ends.wav").toStdString();
    ASSERT_TRUE(test::makeQuietEnds(in));
    // The threshold "-35" is parsed, then turned into a linear level; by the rule in the test's
    // name that is 10^(-35/20), about 0.0178.
    const std::optional<double> level = thresholdLevel(*thresholdFrom("-35"));
    ASSERT_TRUE(level);
    char digits[32];
    // Seventeen significant digits print the double so that it reads back as the same value, and
    // the two filters then differ only in spelling.
    char* end =
        std::to_chars(digits, digits + sizeof digits, *level, std::chars_format::general, 17).ptr;
    const std::string number(digits, end);

    for (const Mode mode : {Mode::trimBegin, Mode::trimAll}) {
        SCOPED_TRACE(static_cast<int>(mode));
        FieldTexts s;
        s.mode = mode;
        s.threshold = "-35";
        // The filter is built from the settings, and it must contain the threshold spelled in
        // decibels so that the swap below has something to replace.
        const std::string inDecibels = audioFilter(settingsOf(s));
        std::string asNumber = inDecibels;
        const std::string written = "_threshold=-35dB";
        const auto at = asNumber.find(written);
        ASSERT_NE(at, std::string::npos) << inDecibels;
        // The swap writes the same level as a plain number in place of the decibel text, keeping
        // the rest of the filter identical.
        asNumber.replace(at, written.size(), "_threshold=" + number);

        // The filter is applied straight through the encoder, without the conversion path, so only
        // the threshold's spelling differs between the runs.
        const auto convert = [&](const std::string& filter, const std::string& name) {
            const std::string out = dir.filePath(QString::fromStdString(name)).toStdString();
            EXPECT_TRUE(test::ffmpeg({"-y", "-i", QString::fromStdString(in), "-af",
                                      QString::fromStdString(filter), QString::fromStdString(out)}))
                << filter;
            return out;
        };
        const std::string byDecibels = convert(inDecibels, "decibels.wav");
        const std::string byNumber = convert(asNumber, "number.wav");
        // Identical output bytes show that the encoder reads -35dB as the same linear level the
        // code computes.
        EXPECT_TRUE(test::readFile(byDecibels) == test::readFile(byNumber))
            << inDecibels << " and " << asNumber << " differ";
        // The level took effect: more went than at the default.
        s.threshold = defaultThreshold;
        const std::string byDefault = convert(audioFilter(settingsOf(s)), "default.wav");
        // At -35 dB more of the quiet ends count as silence than at the default, so the output is
        // more than 0.3 s shorter.
        EXPECT_LT(test::decodedSeconds(byDecibels), test::decodedSeconds(byDefault) - 0.3);
    }
}

// ---------------------------------------------------------------------------------------------
// Real files: every file of the corpus through every output format, and through no format change

struct TargetFormat {
    const char* item; // the format list's item; nullptr: no format change
    bool cover;       // carries the input's cover
    bool tags;        // carries the title
    bool keepsDepth;  // PCM or FLAC: depth and rate as the source's
    // The most channels the output keeps: a 5.1 source goes to MP3 as 2 channels, and to AC3 as
    // all 6.
    int maxChannels;
    bool bitrateGoverns; // Vorbis or AAC: the passed bitrate governs
};

// What each output holds, as measured with Debian's ffmpeg 5.1.
const TargetFormat targetFormats[] = {
    {"*.WAV", false, true, true, 8, false},   {"*.MP3", true, true, false, 2, false},
    {"*.WMA", false, true, false, 2, false},  {"*.AAC", false, false, false, 8, true},
    {"*.AC3", false, false, false, 6, false}, {"*.FLAC", true, true, true, 8, false},
    {"*.M4A", true, true, false, 8, true},    {"*.MKA", false, true, false, 8, true},
    {"*.MP2", false, false, false, 2, false}, {"*.OGG", false, true, false, 8, true},
    {"*.RA", false, true, false, 6, false},   {"*.AIF", false, true, true, 8, false},
    {"*.AIFF", false, true, true, 8, false},  {"*.AIFC", false, true, true, 8, false},
    {"*.AU", false, true, true, 8, false},
};

// The lookup matches the item with its first two characters dropped and lowercased against a bare
// extension such as "flac", and it throws for any extension not in the table.
const TargetFormat& formatOf(const std::string& extension)
{
    for (const TargetFormat& f : targetFormats)
        if (QString(f.item).mid(2).toLower().toStdString() == extension)
            return f;
    throw std::invalid_argument(extension);
}

// Keys are compared without regard to case, so "TITLE" and "title" both match. The first match
// wins, and a missing key gives an empty string.
std::string tagOf(const QJsonObject& tags, const char* key)
{
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    return {};
}

// The depth an output holds: 8, 16, 24 or 32 (32 for float).
int bitsOf(const QJsonObject& stream)
{
    // FLAC reports its depth as a string in bits_per_raw_sample, while PCM streams report it as a
    // number in bits_per_sample.
    const QString codec = stream["codec_name"].toString();
    if (codec == "flac")
        return stream["bits_per_raw_sample"].toString().toInt();
    return stream["bits_per_sample"].toInt();
}

class RealFiles : public testing::TestWithParam<test::CorpusFile>
{
protected:
    static void SetUpTestSuite()
    {
        // The corpus is written once for the whole suite and shared by every parameter, one corpus
        // file per instance.
        corpus_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::makeCorpus(corpus_->path().toStdString()));
    }
    static void TearDownTestSuite() { corpus_.reset(); }

    static std::unique_ptr<QTemporaryDir> corpus_;
    QTemporaryDir out;
    test::OneFile host;
    test::RecordedProgress progress;
};

std::unique_ptr<QTemporaryDir> RealFiles::corpus_;

TEST_P(RealFiles, EveryFormatKeepsWhatItCanHold)
{
    const test::CorpusFile& source = GetParam();
    const std::string input = corpus_->filePath(QString::fromStdString(source.name)).toStdString();
    const std::string before = test::readFile(input);
    // The source's own extension, without its dot, serves as the output extension when no format
    // change is asked for.
    const std::string sourceExtension = fs::path(source.name).extension().string().substr(1);

    host.settings.outputFolder = out.path().toStdString();
    host.settings.mode = Mode::trimBoth;
    // The leading nullptr stands for a run with no format change, ahead of the 15 formats in the
    // table.
    std::vector<const char*> items = {nullptr};
    for (const TargetFormat& f : targetFormats)
        items.push_back(f.item);

    for (const char* item : items) {
        const std::string extension =
            item ? QString(item).mid(2).toLower().toStdString() : sourceExtension;
        // Without a format change, the table entry for the source's own extension decides what the
        // output must hold, so every corpus extension has to appear in the table.
        const TargetFormat& format = formatOf(extension);
        SCOPED_TRACE(source.name + " to " + (item ? item : "no format change"));
        host.settings.convertFormat = item != nullptr;
        // With convertFormat off, the format field is filled but the conversion keeps the source's
        // format.
        host.settings.format = item ? item : "*.WAV";

        // As the batch does it: emptied facts, the probe, the conversion.
        Tffinfo info;
        std::string reason;
        ASSERT_TRUE(getfileinfo(reason, input, info, host.description)) << reason;
        info.filename = input;
        ASSERT_TRUE(test::convertOne(reason, info, host.settings, progress)) << reason;
        const std::string output = fs::path(input).stem().string() + "." + extension;
        const std::string path = out.filePath(QString::fromStdString(output)).toStdString();

        // Raw AAC (ADTS) keeps no note of the encoder's delay and padding: up to two frames of
        // 1024 samples more.
        const double frames = extension == "aac" ? 2048.0 / source.rate : 0.0;
        EXPECT_NEAR(test::decodedSeconds(path), test::corpusTrimmedSeconds + frames / 2,
                    0.12 + frames / 2);

        const QJsonObject described = test::describe(path);
        QJsonObject audio;
        int audioStreams = 0;
        int pictures = 0;
        for (const QJsonValue& value : described["streams"].toArray()) {
            const QJsonObject stream = value.toObject();
            if (stream["codec_type"] == "audio") {
                ++audioStreams;
                audio = stream;
            } else if (stream["codec_type"] == "video") {
                EXPECT_EQ(stream["disposition"].toObject()["attached_pic"].toInt(), 1)
                    << "a video stream that is no cover";
                EXPECT_EQ(stream["codec_name"].toString(),
                          source.name.ends_with(".flac") ? "png" : "mjpeg")
                    << "the cover copied as it was";
                EXPECT_EQ(stream["width"].toInt(), 64);
                ++pictures;
            } else {
                ADD_FAILURE() << "a stream of kind "
                              << stream["codec_type"].toString().toStdString();
            }
        }
        EXPECT_EQ(audioStreams, 1);
        // A cover is expected only when the source has one and the target format carries covers,
        // and never more than one.
        EXPECT_EQ(pictures, source.cover && format.cover ? 1 : 0);

        if (format.tags) {
            std::string title = tagOf(described["format"].toObject()["tags"].toObject(), "title");
            // Where the container carries no title, the stream's own tags are searched next.
            if (title.empty()) // Vorbis comments belong to the stream
                title = tagOf(audio["tags"].toObject(), "title");
            EXPECT_EQ(title, source.title);
        }
        if (format.keepsDepth) {
            EXPECT_EQ(audio["sample_rate"].toString().toInt(), source.rate);
            if (source.lossless) {
                // FLAC holds no float and no 8 bits: 24 and 16 bits.
                int bits = source.bits;
                if (extension == "flac")
                    bits = source.floating ? 24 : std::max(bits, 16);
                EXPECT_EQ(bitsOf(audio), bits);
                if (extension != "flac") {
                    // A float source must stay float in PCM containers, and an integer source must
                    // stay integer.
                    EXPECT_EQ(audio["codec_name"].toString().startsWith("pcm_f"), source.floating);
                }
            }
        }
        EXPECT_EQ(audio["channels"].toInt(), std::min(source.channels, format.maxChannels));
        // The bitrate is checked only for formats where it governs, and only from sources at 192
        // kb/s or more.
        if (format.bitrateGoverns && source.kbps >= 192) {
            EXPECT_GE(described["format"].toObject()["bit_rate"].toString().toInt(),
                      source.kbps * 1000 * 3 / 4);
        }
        fs::remove(path);
    }
    EXPECT_EQ(test::readFile(input), before) << "the input is never written";
}

// Each corpus file becomes one test instance, all of them sharing the suite's corpus folder.
INSTANTIATE_TEST_SUITE_P(Corpus, RealFiles, testing::ValuesIn(test::corpusFiles()),
                         [](const testing::TestParamInfo<test::CorpusFile>& info) {
                             // gtest names allow only letters, digits and underscores, so every
                             // other character becomes an underscore; "a-b.flac" is named
                             // a_b_flac.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Every encoder from every common rate and from mono, stereo and 5.1: nothing fails, and what an
// encoder cannot take becomes the nearest it can. PCM takes any rate and layout (the corpus shows
// it keeps them); FLAC stands for them.
std::vector<TargetFormat> lossyFormatsAndFlac()
{
    std::vector<TargetFormat> formats;
    for (const TargetFormat& format : targetFormats)
        if (!format.keepsDepth || std::string(format.item) == "*.FLAC")
            formats.push_back(format);
    return formats;
}

class RealRatesAndChannels : public testing::TestWithParam<TargetFormat>
{
protected:
    struct Source {
        int rate;
        int channels;
        std::string path;
        Tffinfo info; // probed once: the probe is the same whatever the output
    };

    static void SetUpTestSuite()
    {
        in_ = std::make_unique<QTemporaryDir>();
        // All 21 sources are generated together before any of them is probed.
        std::vector<std::pair<QString, QStringList>> generate;
        for (const int rate : {8000, 22050, 44100, 48000, 88200, 96000, 192000}) {
            for (const auto& [layout, channels] :
                 {std::pair{"mono", 1}, std::pair{"stereo", 2}, std::pair{"5.1", 6}}) {
                const QString name = QStringLiteral("r%1_%2.wav").arg(rate).arg(channels);
                // Each source's facts start empty here and are filled by the probe below, once the
                // file exists.
                sources_.push_back({rate, channels, in_->filePath(name).toStdString(), {}});
                generate.push_back(test::ffmpegRun(
                    {"-y", "-f", "lavfi", "-i",
                     QStringLiteral("sine=frequency=440:sample_rate=%1:duration=0.5").arg(rate),
                     "-af", QStringLiteral("aformat=channel_layouts=%1").arg(layout), "-c:a",
                     "pcm_s16le", in_->filePath(name)}));
            }
        }
        ASSERT_TRUE(test::runAll(generate, 2));
        // The host here is local to the setup and serves only to supply the description that the
        // probe needs.
        test::OneFile host;
        for (Source& source : sources_) {
            std::string reason;
            ASSERT_TRUE(getfileinfo(reason, source.path, source.info, host.description))
                << source.path << ": " << reason;
            // The file name is stored with the facts, so tests can pass them to the conversion
            // without probing again.
            source.info.filename = source.path;
        }
    }
    static void TearDownTestSuite()
    {
        sources_.clear();
        in_.reset();
    }

    static std::unique_ptr<QTemporaryDir> in_;
    static std::vector<Source> sources_;
};

std::unique_ptr<QTemporaryDir> RealRatesAndChannels::in_;
std::vector<RealRatesAndChannels::Source> RealRatesAndChannels::sources_;

TEST_P(RealRatesAndChannels, EveryRateAndLayoutBecomesWhatTheFormatHolds)
{
    const TargetFormat& format = GetParam();
    const std::string extension = QString(format.item).mid(2).toLower().toStdString();
    QTemporaryDir out;
    test::OneFile host;
    test::RecordedProgress progress;
    host.settings.outputFolder = out.path().toStdString();
    host.settings.mode = Mode::padEnd; // one second of silence added
    host.settings.convertFormat = true;
    host.settings.format = format.item;
    // Seven rates times three layouts give the 21 sources.
    ASSERT_EQ(sources_.size(), 21u);
    for (const Source& source : sources_) {
        SCOPED_TRACE(fs::path(source.path).filename().string() + " to " + format.item);
        std::string reason;
        // The shared probed facts are passed for every format, since they do not depend on the
        // output.
        ASSERT_TRUE(test::convertOne(reason, source.info, host.settings, progress)) << reason;
        const std::string path = out.path().toStdString() + "/" +
                                 fs::path(source.path).stem().string() + "." + extension;
        const QJsonObject audio = test::describe(path)["streams"][0].toObject();
        // A zero from outputSampleRate is read as keeping the source's rate; any other value is
        // the rate the output must have.
        const int changed = outputSampleRate(extension, source.rate, true);
        EXPECT_EQ(audio["sample_rate"].toString().toInt(), changed ? changed : source.rate);
        // The channel count is capped as in the corpus test: a 6-channel source into MP2 gives 2.
        EXPECT_EQ(audio["channels"].toInt(), std::min(source.channels, format.maxChannels));
        fs::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealRatesAndChannels, testing::ValuesIn(lossyFormatsAndFlac()),
                         [](const testing::TestParamInfo<TargetFormat>& info) {
                             // Each instance is named by its lowercased extension, such as mp3 or
                             // flac, which holds only letters and digits.
                             return QString(info.param.item).mid(2).toLower().toStdString();
                         });

} // namespace
} // namespace velmora
