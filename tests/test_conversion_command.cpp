/*
 * Checks the pure builders of a conversion. outputPath picks the output name from the input and
 * the settings, adding NEW_ when the result would name the input. audioFilter turns the mode and
 * its edit texts into the -af chain, with delayMilliseconds for adelay. conversionCommand joins
 * these with the found bitrates into a display text, which quotes the paths, and an argument list.
 * Worked examples fix the exact layout, and namesSameFile decides identity on disk.
 */
#include "batch/conversion_command.h"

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

// Used only as the first word of the text and the first argument; nothing is run.
const std::string client = "C:/WINDOWS/servicemirk927/client.exe";

TEST(ConversionCommand, WorkedExampleTrimFamily)
{
    // Fields: input path, duration, overall bitrate (becomes -b) and audio bitrate (becomes -b:a).
    const Tffinfo info{"D:/Audio/talk.mp3", "00:03:25.47", "129", "128"};
    JobValues s;
    s.mode_ = Mode::beginend;
    s.d = "0.01";
    s.k = "0.00";
    s.folder = "E:/Out";
    // Without conversion the name and extension stay. The folder differs from the input's, so no
    // NEW_ is added.
    const std::string out = outputPath(info, s);
    EXPECT_EQ(out, "E:/Out/talk.mp3");

    // Trims the start, reverses, trims again and reverses back, so the end is trimmed too. d feeds
    // start_duration, k feeds start_silence, and the threshold is fixed at 0.01.
    const std::string filter =
        "silenceremove=start_periods=1:start_duration=0.01:start_threshold=0.01:start_silence=0."
        "00:detection=peak,areverse,silenceremove=start_periods=1:start_duration=0.01:start_"
        "threshold=0.01:start_silence=0.00:detection=peak,areverse";
    const Command c = conversionCommand(info, s, client, out);
    // Two blanks follow -y in the text. The args hold the same words without the quotes around the
    // paths.
    EXPECT_EQ(c.text, client + " -i \"D:/Audio/talk.mp3\" -y  -af " + filter +
                          " -q:a 0 -b:a 128k -b 129k -map_metadata 0:g \"E:/Out/talk.mp3\"");
    EXPECT_EQ(c.args, (std::vector<std::string>{client, "-i", "D:/Audio/talk.mp3", "-y", "-af",
                                                filter, "-q:a", "0", "-b:a", "128k", "-b", "129k",
                                                "-map_metadata", "0:g", "E:/Out/talk.mp3"}));
}

TEST(ConversionCommand, WorkedExamplePaddingFamily)
{
    // The overall bitrate is empty, so only -b:a appears.
    const Tffinfo info{"D:/Audio/talk.mp3", "00:03:25.47", "", "128"};
    JobValues s;
    s.mode_ = Mode::all2;
    s.beginsec2 = "1.500";
    s.endsec2 = "2.000";
    s.converting = true;
    s.format = "*.WAV";
    s.folder = "D:/Audio";
    const std::string out = outputPath(info, s);
    // The same folder is allowed because the name differs by its extension.
    EXPECT_EQ(out, "D:/Audio/talk.wav");

    const Command c = conversionCommand(info, s, client, out);
    EXPECT_EQ(c.text, client + " -i \"D:/Audio/talk.mp3\" -y  -af "
                               "adelay=delays=1500:all=1,apad=pad_dur=2.000 -q:a 0 -b:a 128k "
                               "-map_metadata 0:g \"D:/Audio/talk.wav\"");
    EXPECT_EQ(c.args, (std::vector<std::string>{client, "-i", "D:/Audio/talk.mp3", "-y", "-af",
                                                "adelay=delays=1500:all=1,apad=pad_dur=2.000",
                                                "-q:a", "0", "-b:a", "128k", "-map_metadata", "0:g",
                                                "D:/Audio/talk.wav"}));
}

struct FilterCase {
    Mode mode;
    std::string filter;
};

TEST(ConversionCommand, FilterOfEachModeTakesTheEditsAsTheyAre)
{
    // Edit texts such as "2." and "00.5" reach the filters unchanged, except in adelay, which
    // takes milliseconds.
    JobValues s;
    s.d = "2.";
    s.k = "00.5";
    s.beginsec = "0.5";
    s.endsec = "2.";
    s.beginsec2 = "2.";
    s.endsec2 = "00.5";
    const std::string trim =
        "silenceremove=start_periods=1:start_duration=2.:start_threshold=0.01:start_silence=00.5:"
        "detection=peak";
    // begin2 takes beginsec ("0.5" gives 500), end2 takes endsec, and all2 takes beginsec2 ("2."
    // gives 2000) and endsec2 as written.
    const FilterCase cases[] = {
        {Mode::begin, trim},
        {Mode::end, "areverse," + trim + ",areverse"},
        {Mode::beginend, trim + ",areverse," + trim + ",areverse"},
        {Mode::all, "silenceremove=stop_periods=-1:stop_duration=2.:stop_threshold=0.01:stop_"
                    "silence=00.5:detection=peak"},
        {Mode::begin2, "adelay=delays=500:all=1"},
        {Mode::end2, "apad=pad_dur=2."},
        {Mode::all2, "adelay=delays=2000:all=1,apad=pad_dur=00.5"},
    };
    for (const FilterCase& c : cases) {
        s.mode_ = c.mode;
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(audioFilter(s), c.filter);
        const Command command =
            conversionCommand(Tffinfo{"/in/a.wav", "", "", ""}, s, client, "/out/a.wav");
        // Straight from -q:a 0 to -map_metadata when no bitrate was found; two blanks before -af.
        EXPECT_EQ(command.text, client + " -i \"/in/a.wav\" -y  -af " + c.filter +
                                    " -q:a 0 -map_metadata 0:g \"/out/a.wav\"");
        // Index 5 follows the client, -i, the path, -y and -af.
        EXPECT_EQ(command.args.at(5), c.filter);
    }
}

TEST(ConversionCommand, DelayInMillisecondsInGeneralForm)
{
    // Seconds times 1000, written without trailing zeros or a decimal point when whole: "1.2345"
    // gives 1234.5 and "9999999" gives 9999999000.
    const std::pair<const char*, const char*> cases[] = {
        {"1.000", "1000"},
        {"0.5", "500"},
        {"2.25", "2250"},
        {"1.2345", "1234.5"},
        {"0.0005", "0.5"},
        {"0", "0"},
        {"0.000", "0"},
        {"2.", "2000"},
        {"00.5", "500"},
        {"9999999", "9999999000"},
        {"0.00001", "0.01"},
        {".25", "250"},
        {"0.1", "100"},
        {"0.3", "300"},
        {"1234.567", "1234567"},
        // Not a number: passed on for the encoder to refuse.
        {"", ""},
        {".", "."},
    };
    for (const auto& [seconds, ms] : cases)
        EXPECT_EQ(delayMilliseconds(seconds), ms) << seconds;
}

TEST(ConversionCommand, BitrateOptionsOnlyWhenFound)
{
    JobValues s;
    const auto text = [&](const Tffinfo& info) {
        return conversionCommand(info, s, client, "/o/x.wav").text;
    };
    EXPECT_NE(text({"/x.wav", "1", "", "64"}).find(" -q:a 0 -b:a 64k -map_metadata 0:g "),
              std::string::npos);
    EXPECT_NE(text({"/x.wav", "1", "96", ""}).find(" -q:a 0 -b 96k -map_metadata 0:g "),
              std::string::npos);
    EXPECT_NE(text({"/x.wav", "1", "96", "64"}).find(" -q:a 0 -b:a 64k -b 96k -map_metadata"),
              std::string::npos);
}

TEST(ConversionCommand, Mp2OutputTakesTheNearestRateOfItsTableAtMost384k)
{
    JobValues s;
    struct Case {
        std::string out, abitrate, option;
    };
    // Only a final .mp2 extension counts, in any case. 448 becomes 384, 69 becomes 64, 20 rises to
    // 32, and 352 lies 32 from both 320 and 384 but takes 320. "N/A" passes with k appended.
    const Case cases[] = {{"/o/x.mp2", "1411", "384k"},  {"/o/x.mp2", "320", "320k"},
                          {"/o/x.mp2", "384", "384k"},   {"/o/x.MP2", "448", "384k"},
                          {"/o/x.wav", "1411", "1411k"}, // not MP2: as found
                          {"/o/x.ac3", "1411", "1411k"}, {"/o/x.mp2.wav", "1411", "1411k"},
                          {"/o/x.mp2", "N/A", "N/Ak"},   {"/o/x.mp2", "69", "64k"},
                          {"/o/x.mp2", "133", "128k"},   {"/o/x.mp2", "352", "320k"},
                          {"/o/x.mp2", "20", "32k"},     {"/o/x.m4a", "69", "69k"}};
    for (const Case& c : cases) {
        const Command command =
            conversionCommand(Tffinfo{"/in/x.wav", "1", "1411", c.abitrate}, s, client, c.out);
        // Index 9 is the -b:a value, and index 11 is the -b value.
        EXPECT_EQ(command.args.at(9), c.option) << c.out << " " << c.abitrate;
        EXPECT_EQ(command.args.at(11), "1411k"); // the overall bitrate stays
    }
}

TEST(ConversionCommand, HostileNamesStayOneArgumentEach)
{
    // Quotes, $, backtick, ;, &, a leading dash, blanks and non-ASCII letters stay inside one
    // argument. The text quotes the name without escaping it.
    const std::string name = "/in/-a b\"c$d`e;f&g ü.wav";
    JobValues s;
    s.folder = "/out dir";
    const Tffinfo info{name, "1", "", ""};
    const std::string out = outputPath(info, s);
    EXPECT_EQ(out, "/out dir/-a b\"c$d`e;f&g ü.wav");
    const Command c = conversionCommand(info, s, client, out);
    EXPECT_EQ(c.args.at(2), name);
    EXPECT_EQ(c.args.back(), out);
    EXPECT_TRUE(c.text.starts_with(client + " -i \"" + name + "\" -y  -af ")) << c.text;
    EXPECT_TRUE(c.text.ends_with(" -map_metadata 0:g \"" + out + "\"")) << c.text;
}

TEST(ConversionCommand, SettingsAreReadWhenTheCommandIsBuilt)
{
    JobValues s;
    const Tffinfo info{"/in/a.wav", "1", "", ""};
    const Command before = conversionCommand(info, s, client, "/o/a.wav");
    s.mode_ = Mode::end2;
    s.endsec = "3.000";
    const Command after = conversionCommand(info, s, client, "/o/a.wav");
    EXPECT_NE(before.text.find("silenceremove=stop_periods=-1"), std::string::npos);
    // The default mode gives the stop_ trim. Changing the settings between two calls changes the
    // second command.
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
    // Converting replaces only the last extension with the format in lowercase, or adds one when
    // there is none. NEW_ is added when the path matches the input ignoring the case of A to Z
    // only.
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
        JobValues s;
        s.converting = c.converting;
        s.format = c.format;
        s.folder = c.folder;
        EXPECT_EQ(outputPath(Tffinfo{c.input, "1", "", ""}, s), c.path) << c.input;
    }
}

TEST(OutputPath, SameExistingFileByIdentityGetsNew)
{
    QTemporaryDir tmp;
    const fs::path dir = tmp.path().toStdString();
    fs::create_directory(dir / "in");
    const std::string input = (dir / "in" / "talk.wav").string();
    std::ofstream(input) << "x";
    fs::create_directory_symlink(dir / "in", dir / "link");
    fs::create_directory(dir / "other");
    // A second name for the input beside the NEW_ one.
    fs::create_hard_link(input, dir / "in" / "NEW_talk.wav");
    fs::create_directory(dir / "hard");
    fs::create_hard_link(input, dir / "hard" / "talk.wav");

    struct Case {
        std::string folder, path;
    };
    // in/ is the input's folder, and NEW_talk.wav there is a hard link to the input, so one more
    // NEW_ is needed. link reaches the same folder, so it gets the same result. hard/talk.wav is
    // the input itself, so it becomes NEW_talk.wav. other holds no copy, so the name stays.
    const Case cases[] = {
        {(dir / "in").string() + "/", (dir / "in").string() + "//NEW_NEW_talk.wav"},
        {(dir / "link").string(), (dir / "link").string() + "/NEW_NEW_talk.wav"},
        {(dir / "hard").string(), (dir / "hard").string() + "/NEW_talk.wav"},
        {(dir / "other").string(), (dir / "other").string() + "/talk.wav"},
    };
    for (const Case& c : cases) {
        JobValues s;
        s.folder = c.folder;
        const std::string out = outputPath(Tffinfo{input, "1", "", ""}, s);
        EXPECT_EQ(out, c.path);
        // Whatever the folder, the chosen output never names the input on disk.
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
    EXPECT_TRUE(namesSameFile(a, tmp.path().toStdString() + "//a"));
    EXPECT_FALSE(namesSameFile(a, tmp.filePath("b").toStdString()));
    // A file that does not exist is not the same file even as itself, so identity comes from the
    // disk and not from the text.
    EXPECT_FALSE(namesSameFile(tmp.filePath("b").toStdString(), tmp.filePath("b").toStdString()));
}

} // namespace
} // namespace velmora
