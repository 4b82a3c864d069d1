/*
 * Tests how the settings typed in the fields and the probe's facts about a source become the
 * encoder command, the output path and the format-specific options. Each test fills a FieldTexts,
 * turns it into settings with settingsOf, and compares the result of one builder with the expected
 * value. That builder is either conversionCommand, whose args hold one string per argument and
 * whose text is the printed line with quoted paths, or a single helper. The helpers are
 * audioFilter, delayMilliseconds, outputPlaceOf with outputPath, namesSameFile, and the per-format
 * rules for cover, quality, channels, depth, sample rate and bitrate.
 */
#include "batch/output_names.h"
#include "rules/audio_filter.h"
#include "rules/conversion_command.h"
#include "rules/field_texts.h"
#include "rules/output_format.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

// The encoder path only appears in the expected text and args; no test here runs it.
const std::string client = "C:/WINDOWS/servicemirk927/client.exe";

TEST(ConversionCommand, WorkedExampleTrimFamily)
{
    // The facts in order: file name, duration, overall bitrate (written as -b) and audio bitrate
    // (written as -b:a).
    const Tffinfo info{"D:/Audio/talk.mp3", "00:03:25.47", "129", "128"};
    FieldTexts s;
    s.mode = Mode::trimBoth;
    s.minimumSound = "0.01";
    s.keptSilence = "0.00";
    s.outputFolder = "E:/Out";
    // The output folder differs from the input's, so the name stays talk.mp3. Without
    // convertFormat the extension is kept.
    const std::string out = outputPath(outputPlaceOf(info.filename, {}, settingsOf(s)));
    EXPECT_EQ(out, "E:/Out/talk.mp3");

    // trimBoth trims the start, reverses the audio, trims the old end as a new start and reverses
    // back. 0.01 is the level written for the default -40 dB threshold.
    const std::string filter =
        "silenceremove=start_periods=1:start_duration=0.01:start_threshold=0.01:start_silence=0."
        "00:detection=peak,areverse,silenceremove=start_periods=1:start_duration=0.01:start_"
        "threshold=0.01:start_silence=0.00:detection=peak,areverse";
    const Command c = conversionCommand(info, settingsOf(s), client, out);
    // The text has two blanks after -y, which the args do not carry. The -b:a from the audio
    // bitrate comes before the -b from the overall bitrate.
    EXPECT_EQ(c.text, client + " -i \"D:/Audio/talk.mp3\" -y  -af " + filter +
                          " -q:a 0 -b:a 128k -b 129k -map_metadata 0:g -vn \"E:/Out/talk.mp3\"");
    EXPECT_EQ(c.args, (std::vector<std::string>{client, "-i", "D:/Audio/talk.mp3", "-y", "-af",
                                                filter, "-q:a", "0", "-b:a", "128k", "-b", "129k",
                                                "-map_metadata", "0:g", "-vn", "E:/Out/talk.mp3"}));
}

TEST(ConversionCommand, WorkedExamplePaddingFamily)
{
    const Tffinfo info{"D:/Audio/talk.mp3", "00:03:25.47", "", "128"};
    FieldTexts s;
    s.mode = Mode::padBoth;
    // adelay takes the begin padding in whole milliseconds (1.500 gives 1500), while apad takes
    // the end padding as typed.
    s.padBothBegin = "1.500";
    s.padBothEnd = "2.000";
    s.convertFormat = true;
    s.format = "*.WAV";
    s.outputFolder = "D:/Audio";
    const std::string out = outputPath(outputPlaceOf(info.filename, {}, settingsOf(s)));
    EXPECT_EQ(out, "D:/Audio/talk.wav");

    const Command c = conversionCommand(info, settingsOf(s), client, out);
    // There is no -b here, since the overall bitrate is empty.
    EXPECT_EQ(c.text, client + " -i \"D:/Audio/talk.mp3\" -y  -af "
                               "adelay=delays=1500:all=1,apad=pad_dur=2.000 -q:a 0 -b:a 128k "
                               "-map_metadata 0:g -vn \"D:/Audio/talk.wav\"");
    EXPECT_EQ(c.args, (std::vector<std::string>{client, "-i", "D:/Audio/talk.mp3", "-y", "-af",
                                                "adelay=delays=1500:all=1,apad=pad_dur=2.000",
                                                "-q:a", "0", "-b:a", "128k", "-map_metadata", "0:g",
                                                "-vn", "D:/Audio/talk.wav"}));
}

struct FilterCase {
    Mode mode;
    std::string filter;
};

TEST(ConversionCommand, FilterOfEachModeTakesTheEditsAsTheyAre)
{
    FieldTexts s;
    // Texts like "2." and "00.5" reach the filters unchanged, except in adelay, where they become
    // milliseconds: "0.5" gives 500 and "2." gives 2000.
    s.minimumSound = "2.";
    s.keptSilence = "00.5";
    s.padBegin = "0.5";
    s.padEnd = "2.";
    s.padBothBegin = "2.";
    s.padBothEnd = "00.5";
    const std::string trim =
        "silenceremove=start_periods=1:start_duration=2.:start_threshold=0.01:start_silence=00.5:"
        "detection=peak";
    // trimEnd trims the reversed audio. trimAll uses stop options with stop_periods=-1, where the
    // other trims use start options.
    const FilterCase cases[] = {
        {Mode::trimBegin, trim},
        {Mode::trimEnd, "areverse," + trim + ",areverse"},
        {Mode::trimBoth, trim + ",areverse," + trim + ",areverse"},
        {Mode::trimAll, "silenceremove=stop_periods=-1:stop_duration=2.:stop_threshold=0.01:stop_"
                        "silence=00.5:detection=peak"},
        {Mode::padBegin, "adelay=delays=500:all=1"},
        {Mode::padEnd, "apad=pad_dur=2."},
        {Mode::padBoth, "adelay=delays=2000:all=1,apad=pad_dur=00.5"},
    };
    for (const FilterCase& c : cases) {
        s.mode = c.mode;
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(audioFilter(settingsOf(s)), c.filter);
        const Command command = conversionCommand(Tffinfo{"/in/a.wav", "", "", ""}, settingsOf(s),
                                                  client, "/out/a.wav");
        // Straight from -q:a 0 to -map_metadata when no bitrate was found; two blanks before -af.
        EXPECT_EQ(command.text, client + " -i \"/in/a.wav\" -y  -af " + c.filter +
                                    " -q:a 0 -map_metadata 0:g -vn \"/out/a.wav\"");
        // Args 0 to 5 are the client, -i, the input, -y, -af and the filter, so the filter sits at
        // index 5.
        EXPECT_EQ(command.args.at(5), c.filter);
    }
}

TEST(ConversionCommand, TheThresholdGoesIntoEveryTrimFilterInDecibels)
{
    // Only -40 is written as the linear 0.01. Any other level goes in as its own text followed by
    // "dB", "0" included.
    const struct {
        const char* threshold;
        const char* written;
    } levels[] = {
        {"-40", "0.01"}, // the commands that the default has always given
        {"-35", "-35dB"}, {"-35.5", "-35.5dB"}, {"-90", "-90dB"}, {"0", "0dB"},
    };
    FieldTexts s;
    s.minimumSound = "0.2";
    s.keptSilence = "0.5";
    for (const auto& level : levels) {
        SCOPED_TRACE(level.threshold);
        s.threshold = level.threshold;
        const std::string trim =
            "silenceremove=start_periods=1:start_duration=0.2:start_threshold=" +
            std::string(level.written) + ":start_silence=0.5:detection=peak";
        const FilterCase cases[] = {
            {Mode::trimBegin, trim},
            {Mode::trimEnd, "areverse," + trim + ",areverse"},
            {Mode::trimBoth, trim + ",areverse," + trim + ",areverse"},
            {Mode::trimAll, "silenceremove=stop_periods=-1:stop_duration=0.2:stop_threshold=" +
                                std::string(level.written) + ":stop_silence=0.5:detection=peak"},
        };
        for (const FilterCase& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.mode));
            s.mode = c.mode;
            EXPECT_EQ(audioFilter(settingsOf(s)), c.filter);
            const Command command = conversionCommand(Tffinfo{"/in/a.wav", "", "", ""},
                                                      settingsOf(s), client, "/out/a.wav");
            EXPECT_EQ(command.args.at(5), c.filter);
        }
        s.mode = Mode::trimBegin;
        // beginTrimFilter gives the same text as the whole filter of the trimBegin mode.
        EXPECT_EQ(beginTrimFilter(settingsOf(s)), trim);
    }

    // The modes that add silence have no threshold.
    for (const Mode mode : {Mode::padBegin, Mode::padEnd, Mode::padBoth}) {
        SCOPED_TRACE(static_cast<int>(mode));
        s.mode = mode;
        // Changing the threshold from -40 to -35.5 must leave each padding filter as it was.
        s.threshold = "-40";
        const std::string atDefault = audioFilter(settingsOf(s));
        s.threshold = "-35.5";
        EXPECT_EQ(audioFilter(settingsOf(s)), atDefault);
    }
}

TEST(ConversionCommand, DelayInMillisecondsInGeneralForm)
{
    // The seconds become milliseconds without trailing zeros and without an exponent: "1.2345"
    // gives "1234.5", "0.00001" gives "0.01" and "9999999" gives "9999999000".
    const std::pair<const char*, const char*> cases[] = {
        {"1.000", "1000"},   {"0.5", "500"},
        {"2.25", "2250"},    {"1.2345", "1234.5"},
        {"0.0005", "0.5"},   {"0", "0"},
        {"0.000", "0"},      {"2.", "2000"},
        {"00.5", "500"},     {"9999999", "9999999000"},
        {"0.00001", "0.01"}, {"0.1", "100"},
        {"0.3", "300"},      {"1234.567", "1234567"},
    };
    for (const auto& [seconds, ms] : cases) {
        const auto typed = secondsFrom(seconds, longestPadding);
        ASSERT_TRUE(typed) << seconds;
        EXPECT_EQ(delayMilliseconds(*typed), ms) << seconds;
    }
    // Not a number, and a point first (which the fields write "0.25"): refused where the
    // settings are read, before any command.
    for (const char* text : {"", ".", ".25"})
        EXPECT_FALSE(secondsFrom(text, longestPadding)) << text;
}

TEST(ConversionCommand, BitrateOptionsOnlyWhenFound)
{
    FieldTexts s;
    const auto text = [&](const Tffinfo& info) {
        return conversionCommand(info, settingsOf(s), client, "/o/x.wav").text;
    };
    // An empty bitrate drops only its own option. When both bitrates are found, -b:a comes before
    // -b.
    EXPECT_NE(text({"/x.wav", "1", "", "64"}).find(" -q:a 0 -b:a 64k -map_metadata 0:g "),
              std::string::npos);
    EXPECT_NE(text({"/x.wav", "1", "96", ""}).find(" -q:a 0 -b 96k -map_metadata 0:g "),
              std::string::npos);
    EXPECT_NE(text({"/x.wav", "1", "96", "64"}).find(" -q:a 0 -b:a 64k -b 96k -map_metadata"),
              std::string::npos);
}

TEST(ConversionCommand, Mp2OutputTakesTheNearestRateOfItsTableAtMost384k)
{
    FieldTexts s;
    struct Case {
        std::string out, abitrate, option;
    };
    // For MP2 the audio bitrate goes to the nearest rate of a table, capped at 384k. 1411 and 448
    // give 384k, 133 gives 128k, 69 gives 64k and 20 gives 32k. 352, as near to 320 as to 384,
    // gives 320k. The extension is matched in any case and only as the last one, so "x.mp2.wav" is
    // not MP2, and "N/A" passes through as "N/Ak".
    const Case cases[] = {{"/o/x.mp2", "1411", "384k"},  {"/o/x.mp2", "320", "320k"},
                          {"/o/x.mp2", "384", "384k"},   {"/o/x.MP2", "448", "384k"},
                          {"/o/x.wav", "1411", "1411k"}, // not MP2: as found
                          {"/o/x.ac3", "1411", "1411k"}, {"/o/x.mp2.wav", "1411", "1411k"},
                          {"/o/x.mp2", "N/A", "N/Ak"},   {"/o/x.mp2", "69", "64k"},
                          {"/o/x.mp2", "133", "128k"},   {"/o/x.mp2", "352", "320k"},
                          {"/o/x.mp2", "20", "32k"},     {"/o/x.m4a", "69", "69k"}};
    for (const Case& c : cases) {
        const Command command = conversionCommand(Tffinfo{"/in/x.wav", "1", "1411", c.abitrate},
                                                  settingsOf(s), client, c.out);
        // Where the format takes no -q:a 0 (M4A), the options move up by two.
        const std::size_t at = command.args.at(6) == "-q:a" ? 9 : 7;
        EXPECT_EQ(command.args.at(at), c.option) << c.out << " " << c.abitrate;
        EXPECT_EQ(command.args.at(at + 2), "1411k"); // the overall bitrate stays
    }
}

TEST(ConversionCommand, HostileNamesStayOneArgumentEach)
{
    // One name that holds a leading dash, a quote, shell signs and a non-ASCII letter.
    const std::string name = "/in/-a b\"c$d`e;f&g ü.wav";
    FieldTexts s;
    s.outputFolder = "/out dir";
    const Tffinfo info{name, "1", "", ""};
    const std::string out = outputPath(outputPlaceOf(info.filename, {}, settingsOf(s)));
    EXPECT_EQ(out, "/out dir/-a b\"c$d`e;f&g ü.wav");
    const Command c = conversionCommand(info, settingsOf(s), client, out);
    // The args keep each path as one element, while the text puts each path between quotes as it
    // stands.
    EXPECT_EQ(c.args.at(2), name);
    EXPECT_EQ(c.args.back(), out);
    EXPECT_TRUE(c.text.starts_with(client + " -i \"" + name + "\" -y  -af ")) << c.text;
    EXPECT_TRUE(c.text.ends_with(" -map_metadata 0:g -vn \"" + out + "\"")) << c.text;
}

TEST(ConversionCommand, SettingsAreReadWhenTheCommandIsBuilt)
{
    FieldTexts s;
    const Tffinfo info{"/in/a.wav", "1", "", ""};
    const Command before = conversionCommand(info, settingsOf(s), client, "/o/a.wav");
    s.mode = Mode::padEnd;
    s.padEnd = "3.000";
    const Command after = conversionCommand(info, settingsOf(s), client, "/o/a.wav");
    // A default FieldTexts gives the trimAll filter. The change to padEnd shows only in the
    // command built after it.
    EXPECT_NE(before.text.find("silenceremove=stop_periods=-1"), std::string::npos);
    EXPECT_NE(after.text.find("-af apad=pad_dur=3.000 "), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Output name and path

struct NameCase {
    std::string input;
    bool converting;
    std::string format;
    std::string folder;
    std::string path;
};

TEST(OutputPath, NameAndSameFileRuleByText)
{
    // With convertFormat, the format's extension, lowered, replaces only the last extension, or is
    // added when there is none. Without convertFormat the input's extension stays. NEW_ goes
    // before the file name, and the folder is kept as typed.
    const NameCase cases[] = {
        {"/a/talk.mp3", true, "*.WAV", "/o", "/o/talk.wav"},
        {"/a/take.01.mp3", true, "*.FLAC", "/o", "/o/take.01.flac"},
        {"/a/a.wav.wav", true, "*.MP3", "/o", "/o/a.wav.mp3"},
        {"/a/noext", true, "*.AIFF", "/o", "/o/noext.aiff"},
        {"/a/talk.mp3", false, "*.OGG", "/o", "/o/talk.mp3"},
        // Same file up to the case of A to Z: NEW_.
        {"D:/Audio/Talk.WAV", false, "*.WAV", "d:/audio", "d:/audio/NEW_Talk.WAV"},
        {"D:/Audio/talk.wav", true, "*.WAV", "D:/Audio", "D:/Audio/NEW_talk.wav"},
        {"/a/talk.wav", true, "*.MP3", "/a", "/a/talk.mp3"},
        // Another letter in another case is another text.
        {"/Ä/talk.wav", false, "*.WAV", "/ä", "/ä/talk.wav"},
        {"/a/talk.wav", false, "*.WAV", "/b", "/b/talk.wav"},
    };
    for (const NameCase& c : cases) {
        FieldTexts s;
        s.convertFormat = c.converting;
        s.format = c.format;
        s.outputFolder = c.folder;
        EXPECT_EQ(outputPath(outputPlaceOf(c.input, {}, settingsOf(s))), c.path) << c.input;
    }
}

TEST(OutputPath, SameExistingFileByIdentityGetsNew)
{
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    fs::create_directory(dir / "in");
    const std::string input = (dir / "in" / "talk.wav").string();
    std::ofstream(input) << "x";
    // The link folder is the input folder under another name.
    fs::create_directory_symlink(dir / "in", dir / "link");
    fs::create_directory(dir / "other");
    // A second name for the input beside the NEW_ one.
    fs::create_hard_link(input, dir / "in" / "NEW_talk.wav");
    fs::create_directory(dir / "hard");
    // Inside "hard", talk.wav is the input file under a different path.
    fs::create_hard_link(input, dir / "hard" / "talk.wav");

    struct Case {
        std::string folder, path;
    };
    // The typed folder is kept with "/" added, even after a trailing "/". In "in" and "link",
    // NEW_talk.wav already names the input, so a second NEW_ is added. In "hard", talk.wav is the
    // input, so one NEW_ is enough.
    const Case cases[] = {
        {(dir / "in").string() + "/", (dir / "in").string() + "//NEW_NEW_talk.wav"},
        {(dir / "link").string(), (dir / "link").string() + "/NEW_NEW_talk.wav"},
        {(dir / "hard").string(), (dir / "hard").string() + "/NEW_talk.wav"},
        {(dir / "other").string(), (dir / "other").string() + "/talk.wav"},
    };
    for (const Case& c : cases) {
        FieldTexts s;
        s.outputFolder = c.folder;
        const std::string out = outputPath(outputPlaceOf(input, {}, settingsOf(s)));
        EXPECT_EQ(out, c.path);
        // Each chosen path must name a file other than the input.
        EXPECT_FALSE(namesSameFile(out, input)) << out;
    }
    // Building a path creates nothing.
    EXPECT_FALSE(fs::exists(dir / "other" / "talk.wav"));
}

TEST(OutputPath, NamesSameFile)
{
    QTemporaryDir tmp;
    const std::string a = tmp.filePath("a").toStdString();
    std::ofstream(a) << "x";
    // The same file reached through "//" counts as the same. A file that does not exist is not
    // counted as the same as itself.
    EXPECT_TRUE(namesSameFile(a, tmp.path().toStdString() + "//a"));
    EXPECT_FALSE(namesSameFile(a, tmp.filePath("b").toStdString()));
    EXPECT_FALSE(namesSameFile(tmp.filePath("b").toStdString(), tmp.filePath("b").toStdString()));
}

// ---------------------------------------------------------------------------------------------
// What the output's format keeps

TEST(OutputFormat, ExtensionOfTheFileNameOnlyInLowerCase)
{
    // Only the last extension of the file name counts, lowered. A dot in a folder name or a
    // trailing dot gives none, and a file name that starts with a dot still gives its extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/o/a.WAV", "wav"}, {"/o/a.mp3.Flac", "flac"},
        {"/o.m4a/a", ""},    {"/o/.~a.M4A.tmp.m4a", "m4a"},
        {"/o/a.", ""},       {"a.AiFc", "aifc"}};
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(outputExtension(path), extension) << path;
}

struct FormatRow {
    const char* name;
    bool cover, qualityZero;
    int maxChannels; // 0: no limit a source reaches
};

TEST(OutputFormat, CoverQualityAndChannelsOfEachFormat)
{
    const FormatRow rows[] = {
        {"wav", false, true, 0},  {"mp3", true, true, 2},   {"wma", false, true, 2},
        {"aac", false, false, 8}, {"ac3", false, true, 6},  {"flac", true, true, 8},
        {"m4a", true, false, 8},  {"mka", false, false, 8}, {"mp2", false, true, 2},
        {"ogg", false, false, 8}, {"ra", false, true, 6},   {"aif", false, true, 0},
        {"aiff", false, true, 0}, {"aifc", false, true, 0}, {"au", false, true, 0}};
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(holdsCover(r.name), r.cover);
        EXPECT_EQ(takesQualityZero(r.name), r.qualityZero);
        // outputChannels gives the count to force, or 0 to leave the source as it is. With 6
        // source channels, the formats limited to 2 give 2. With 8, the formats limited to 2 or 6
        // give their limit.
        EXPECT_EQ(outputChannels(r.name, 6), r.maxChannels == 2 ? 2 : 0);
        EXPECT_EQ(outputChannels(r.name, 8),
                  r.maxChannels == 8 || r.maxChannels == 0 ? 0 : r.maxChannels);
        EXPECT_EQ(outputChannels(r.name, 2), 0);
        EXPECT_EQ(outputChannels(r.name, 0), 0) << "unknown: left to the encoder";
    }
}

struct DepthRow {
    const char* name;
    std::string codec, sampleformat;
    Depth depth;
    const char *wav, *aiff, *flac;
};

TEST(OutputFormat, PcmOutputsKeepTheSourcesDepth)
{
    // A "s32 (24 bit)" sample format counts as 24 bits whatever the codec. WAV gets the
    // little-endian PCM codec of the depth, and AIF, AIFF, AIFC and AU get the big-endian one,
    // with 8 bits going from unsigned to signed. At 16 bits no codec is named, and FLAC gets s16
    // only for 8-bit and 16-bit sources.
    const DepthRow rows[] = {
        {"24-bit wav", "pcm_s24le", "s32 (24 bit)", Depth::bits24, "pcm_s24le", "pcm_s24be", ""},
        {"24-bit flac", "flac", "s32 (24 bit)", Depth::bits24, "pcm_s24le", "pcm_s24be", ""},
        {"32-bit wav", "pcm_s32le", "s32", Depth::bits32, "pcm_s32le", "pcm_s32be", ""},
        {"float wav", "pcm_f32le", "flt", Depth::float32, "pcm_f32le", "pcm_f32be", ""},
        {"double wav", "pcm_f64le", "dbl", Depth::float64, "pcm_f64le", "pcm_f64be", ""},
        {"8-bit wav", "pcm_u8", "u8", Depth::bits8, "pcm_u8", "pcm_s8", "s16"},
        {"16-bit wav", "pcm_s16le", "s16", Depth::bits16, "", "", "s16"},
        {"16-bit aiff", "pcm_s16be", "s16", Depth::bits16, "", "", "s16"},
        {"16-bit flac", "flac", "s16", Depth::bits16, "", "", "s16"},
        {"mp3 is no depth", "mp3", "fltp", Depth::unknown, "", "", ""},
        {"aac is no depth", "aac", "fltp", Depth::unknown, "", "", ""},
        {"nothing known", "", "", Depth::unknown, "", "", ""}};
    for (const DepthRow& r : rows) {
        SCOPED_TRACE(r.name);
        Tffinfo info;
        info.codec = r.codec;
        info.sampleformat = r.sampleformat;
        EXPECT_EQ(sourceDepth(info), r.depth);
        EXPECT_EQ(pcmCodec("wav", r.depth), r.wav);
        for (const char* e : {"aif", "aiff", "aifc", "au"})
            EXPECT_EQ(pcmCodec(e, r.depth), r.aiff) << e;
        EXPECT_EQ(flacSampleFormat("flac", r.depth), r.flac);
        // Lossy outputs get neither a PCM codec nor a FLAC sample format.
        for (const char* e : {"mp3", "ogg", "m4a", "wma"}) {
            EXPECT_EQ(pcmCodec(e, r.depth), "") << e;
            EXPECT_EQ(flacSampleFormat(e, r.depth), "") << e;
        }
    }
}

struct RateRow {
    const char* format;
    int in8k, in22k, in44k, in48k, in88k, in96k, in192k; // 0: kept
};

TEST(OutputFormat, RatesTheEncoderRefusesGoToTheNearestItTakes)
{
    // Rates 8000, 22050, 44100, 48000, 88200, 96000, 192000, with an audio bitrate passed.
    const RateRow rows[] = {{"wav", 0, 0, 0, 0, 0, 0, 0},
                            {"flac", 0, 0, 0, 0, 0, 0, 0},
                            {"au", 0, 0, 0, 0, 0, 0, 0},
                            {"mp3", 0, 0, 0, 0, 48000, 48000, 48000},
                            {"wma", 0, 0, 0, 0, 48000, 48000, 48000},
                            {"aac", 0, 0, 0, 0, 0, 0, 96000},
                            {"m4a", 0, 0, 0, 0, 0, 0, 96000},
                            {"ac3", 32000, 32000, 0, 0, 48000, 48000, 48000},
                            {"ra", 32000, 32000, 0, 0, 48000, 48000, 48000},
                            {"mp2", 16000, 0, 0, 0, 48000, 48000, 48000},
                            {"ogg", 0, 0, 0, 0, 48000, 48000, 48000},
                            {"mka", 0, 0, 0, 0, 48000, 48000, 48000}};
    // Read against the rows: 0 keeps the source rate. MP3, WMA, MP2, Ogg and MKA cap the rate at
    // 48000, while AAC and M4A only bring 192000 down to 96000. AC3 and RA raise low rates to
    // 32000, and MP2 raises 8000 to 16000.
    const int rates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000};
    for (const RateRow& r : rows) {
        const int expected[] = {r.in8k, r.in22k, r.in44k, r.in48k, r.in88k, r.in96k, r.in192k};
        for (std::size_t i = 0; i < std::size(rates); ++i)
            EXPECT_EQ(outputSampleRate(r.format, rates[i], true), expected[i])
                << r.format << " " << rates[i];
    }
    // Without a bitrate Vorbis runs by quality, which takes any rate.
    EXPECT_EQ(outputSampleRate("ogg", 96000, false), 0);
    EXPECT_EQ(outputSampleRate("mka", 192000, false), 0);
    // WMA changes the rate even without a bitrate.
    EXPECT_EQ(outputSampleRate("wma", 96000, false), 48000);
    // Unknown: left to the encoder; the nearer of two, the higher when as near.
    EXPECT_EQ(outputSampleRate("wma", 0, true), 0);
    // 11025 lies below AC3's lowest rate and goes to 32000.
    EXPECT_EQ(outputSampleRate("ac3", 11025, true), 32000);
    // 46050 is 1950 from both 44100 and 48000, so the higher rate is taken.
    EXPECT_EQ(outputSampleRate("mp3", 46050, true), 48000);
    EXPECT_EQ(outputSampleRate("ogg", 6000, true), 8000);
}

struct BitrateRow {
    const char* name;
    std::string abitrate;
    const char* format;
    int rate, channels;
    std::string option;
};

TEST(OutputFormat, BitratesTheEncoderAccepts)
{
    // encoderBitrate returns kbit/s without the "k". MP2 at 22050 and 16000 uses a lower table,
    // with 160 at most. Vorbis is held to a range that depends on the rate and the channels: 45 to
    // 500 for 44.1 kHz stereo, 240 at most in mono, and 192 to 1440 for 48 kHz 5.1. An unknown
    // rate leaves the bitrate as found. AC3 and RA raise 5.1 to 64, while stereo keeps 24.
    const BitrateRow rows[] = {{"mp2 from wav", "1411", "mp2", 44100, 2, "384"},
                               {"mp2 in its table", "320", "mp2", 48000, 2, "320"},
                               {"mp2 between rates", "133", "mp2", 44100, 2, "128"},
                               {"mp2 below the table", "20", "mp2", 44100, 2, "32"},
                               {"mp2 half rate table", "1411", "mp2", 22050, 2, "160"},
                               {"mp2 half rate low", "20", "mp2", 16000, 1, "16"},
                               {"mp2 rate unknown", "1411", "mp2", 0, 0, "384"},
                               {"vorbis keeps a mp3's 192", "192", "ogg", 44100, 2, "192"},
                               {"vorbis from wav", "1411", "ogg", 44100, 2, "500"},
                               {"vorbis too low", "24", "mka", 44100, 2, "45"},
                               {"vorbis mono", "1411", "ogg", 44100, 1, "240"},
                               {"vorbis 5.1", "6000", "ogg", 48000, 6, "1440"},
                               {"vorbis 5.1 low", "64", "ogg", 48000, 6, "192"},
                               {"vorbis 8 kHz mono", "128", "ogg", 8000, 1, "42"},
                               {"vorbis 22 kHz stereo", "1411", "mka", 22050, 2, "180"},
                               {"vorbis unknown rate", "1411", "ogg", 0, 2, "1411"},
                               {"ac3 5.1 too low", "24", "ac3", 48000, 6, "64"},
                               {"ra 5.1 too low", "24", "ra", 48000, 6, "64"},
                               {"ac3 stereo low", "24", "ac3", 48000, 2, "24"},
                               {"aac as found", "1411", "m4a", 44100, 2, "1411"},
                               {"wav as found", "2304", "wav", 48000, 2, "2304"},
                               {"not a number", "N/A", "ogg", 44100, 2, "N/A"}};
    for (const BitrateRow& r : rows)
        EXPECT_EQ(encoderBitrate(r.abitrate, r.format, r.rate, r.channels), r.option) << r.name;
}

struct CommandRow {
    const char* name;
    Tffinfo info;
    const char* output;
    std::vector<std::string> tail; // the options after -map_metadata 0:g, before the output
    bool qualityZero;
    const char* bitrate;            // the -b:a value, nullptr when none
    const char* resample = nullptr; // the rate resampled to at the chain's end
};

// The facts of a probed source whose audio is stream 0:0, with a cover stream when one is given, a
// duration of 5 s and no overall bitrate.
Tffinfo described(const std::string& codec, const std::string& format, int rate, int channels,
                  const std::string& abitrate, const std::string& cover = "")
{
    Tffinfo info{"/in/x", "00:00:05.00", "", abitrate};
    info.audiostream = "0:0";
    info.codec = codec;
    info.sampleformat = format;
    info.samplerate = rate;
    info.channels = channels;
    info.coverstream = cover;
    return info;
}

TEST(ConversionCommand, AResampleComesAfterAnEndCutCountedInTheSourcesSamples)
{
    FieldTexts s;
    s.mode = Mode::trimEnd;
    const Tffinfo info = described("pcm_s24le", "s32 (24 bit)", 96000, 2, "4608");
    // EndCut{240000, 96000} puts atrim's end_sample in the source's 96 kHz samples (2.5 s). WMA
    // then needs 48000, so aresample follows the cut. The WAV output keeps 96 kHz and gets no
    // aresample.
    EXPECT_EQ(conversionCommand(info, settingsOf(s), client, "/o/x.wma", EndCut{240000, 96000})
                  .args.at(5),
              "atrim=end_sample=240000,aresample=48000");
    EXPECT_EQ(conversionCommand(info, settingsOf(s), client, "/o/x.wav", EndCut{240000, 96000})
                  .args.at(5),
              "atrim=end_sample=240000");
}

TEST(ConversionCommand, StreamsCodecRateAndChannelsFollowTheOutputFormat)
{
    // The options that keep a cover: map audio 0:0 and cover 0:1, copy the picture, and mark it as
    // an attached picture.
    const std::vector<std::string> copyCover = {
        "-map", "0:0", "-map", "0:1", "-c:v", "copy", "-disposition:v:0", "attached_pic"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Covers are kept for MP3, FLAC and M4A and dropped with -vn otherwise. The extension is read
    // in any case (".FLAC") and from the file name even when that name starts with a dot.
    const CommandRow rows[] = {
        {"mp3 with cover to mp3", described("mp3", "fltp", 44100, 2, "192", "0:1"), "/o/x.mp3",
         copyCover, true, "192k"},
        {"mp3 with cover to flac", described("mp3", "fltp", 44100, 2, "192", "0:1"), "/o/x.FLAC",
         copyCover, true, "192k"},
        {"m4a with cover to m4a", described("aac", "fltp", 44100, 2, "128", "0:1"), "/o/.tmp-x.m4a",
         copyCover, false, "128k"},
        {"cover dropped to ogg",
         described("mp3", "fltp", 44100, 2, "192", "0:1"),
         "/o/x.ogg",
         {"-vn"},
         false,
         "192k"},
        {"cover dropped to wma",
         described("mp3", "fltp", 44100, 2, "192", "0:1"),
         "/o/x.wma",
         {"-vn"},
         true,
         "192k"},
        {"no cover to mp3",
         described("mp3", "fltp", 44100, 2, "192"),
         "/o/x.mp3",
         {"-vn"},
         true,
         "192k"},
        {"24-bit wav stays",
         described("pcm_s24le", "s32 (24 bit)", 96000, 2, "4608"),
         "/o/x.wav",
         {"-vn", "-c:a", "pcm_s24le"},
         true,
         "4608k"},
        {"24-bit flac to aiff",
         described("flac", "s32 (24 bit)", 48000, 2, ""),
         "/o/x.aiff",
         {"-vn", "-c:a", "pcm_s24be"},
         true,
         nullptr},
        {"float wav to au",
         described("pcm_f32le", "flt", 44100, 2, "2822"),
         "/o/x.au",
         {"-vn", "-c:a", "pcm_f32be"},
         true,
         "2822k"},
        {"16-bit wav to flac",
         described("pcm_s16le", "s16", 44100, 2, "1411"),
         "/o/x.flac",
         {"-vn", "-sample_fmt", "s16"},
         true,
         "1411k"},
        {"96 kHz to wma",
         described("pcm_s24le", "s32 (24 bit)", 96000, 2, "4608"),
         "/o/x.wma",
         {"-vn"},
         true,
         "4608k",
         "48000"},
        {"5.1 to wma",
         described("flac", "s32 (24 bit)", 48000, 6, ""),
         "/o/x.wma",
         {"-vn", "-ac", "2"},
         true,
         nullptr},
        {"96 kHz wav to ogg",
         described("pcm_s24le", "s32 (24 bit)", 96000, 2, "4608"),
         "/o/x.ogg",
         {"-vn"},
         false,
         "500k",
         "48000"},
        {"8 kHz mono to mp2",
         described("pcm_s16le", "s16", 8000, 1, "128"),
         "/o/x.mp2",
         {"-vn"},
         true,
         "128k",
         "16000"},
        {"5.1 flac to ra",
         described("flac", "s32 (24 bit)", 48000, 6, ""),
         "/o/x.ra",
         {"-vn"},
         true,
         nullptr},
        {"facts unknown", Tffinfo{"/in/x", "1", "", ""}, "/o/x.m4a", {"-vn"}, false, nullptr},
    };
    FieldTexts s;
    // Row by row: 96 kHz to WMA or Ogg adds aresample=48000, 8 kHz mono to MP2 adds 16000, 5.1 to
    // WMA adds -ac 2, and 5.1 to RA keeps its channels.
    for (const CommandRow& r : rows) {
        SCOPED_TRACE(r.name);
        const Command c = conversionCommand(r.info, settingsOf(s), client, r.output);
        // The expected filter is the mode's own filter followed by the resample, which comes at
        // the chain's end.
        const std::string filter = audioFilter(settingsOf(s)) +
                                   (r.resample ? std::string(",aresample=") + r.resample : "");
        std::vector<std::string> expected = {client, "-i", "/in/x", "-y", "-af", filter};
        // The order checked: the filter, -q:a 0 when the format takes it, -b:a when a bitrate is
        // known, -map_metadata 0:g, the row's tail, then the output.
        if (r.qualityZero)
            expected = plus(expected, {"-q:a", "0"});
        if (r.bitrate)
            expected = plus(expected, {"-b:a", r.bitrate});
        expected = plus(plus(expected, {"-map_metadata", "0:g"}), r.tail);
        expected.push_back(r.output);
        EXPECT_EQ(c.args, expected);
        std::string text = client + " -i \"/in/x\" -y ";
        // From -af on, the args are joined with blanks. The " -y " before them makes the two
        // blanks, and only the input and the output are quoted.
        for (std::size_t i = 4; i + 1 < expected.size(); ++i)
            text += " " + expected[i];
        EXPECT_EQ(c.text, text + " \"" + r.output + "\"");
    }
}

} // namespace
} // namespace velmora
