/*
 * Reports a batch's per-file outcomes in four forms: CSV, JSON, a one-line totals text and a
 * failures message. Counts and the audio change come from BatchAccount's own methods, so every
 * form reads the same files vector. Unknown lengths are -1: the CSV leaves them empty, JSON writes
 * null, and secondsChanged skips them.
 */
#include "batch/batch_account.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace velmora
{

int BatchAccount::count(FileOutcome::State state) const
{
    return static_cast<int>(std::count_if(files.begin(), files.end(),
                                          [state](const auto& f) { return f.state == state; }));
}

// Sums after minus before over converted files with both lengths known: 10.00 s before and 7.60 s
// after adds -2.40.
double BatchAccount::secondsChanged() const
{
    double change = 0;
    for (const FileOutcome& f : files) {
        if (f.state == FileOutcome::State::converted && f.secondsBefore >= 0 && f.secondsAfter >= 0)
            change += f.secondsAfter - f.secondsBefore;
    }
    return change;
}

const char* stateName(FileOutcome::State state)
{
    switch (state) {
    case FileOutcome::State::notStarted:
        return "not started";
    case FileOutcome::State::converted:
        return "converted";
    case FileOutcome::State::failed:
        return "failed";
    case FileOutcome::State::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the four enumerators, which gets an empty word.
    return "";
}

namespace
{

// A field as CSV has it. A spreadsheet reads a cell that starts with "=", "+", "-", "@", a tab or
// a carriage return as a formula, and a file's own tags can reach the encoder's line: such a cell
// takes a leading apostrophe, which spreadsheets show as text.
std::string csvField(const std::string& value)
{
    // A value such as =SUM(A1) comes out as "'=SUM(A1)": quoted, with the apostrophe inside the
    // quotes.
    const bool formula =
        !value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos;
    if (!formula && value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = formula ? "\"'" : "\"";
    for (const char c : value) {
        // Each double quote inside the field is doubled, as CSV requires.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string secondsField(double seconds)
{
    // Negated so that NaN, which fails every comparison, gives an empty field just as -1 does.
    if (!(seconds >= 0))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

} // namespace

std::string accountCsv(const BatchAccount& account)
{
    std::string csv = "input,output,replaced file in the trash,seconds before,seconds after,state,"
                      "reason,encoder's line\r\n";
    for (const FileOutcome& f : account.files) {
        // In the same order as the header line above, which a change to either must keep.
        const std::vector<std::string> fields{f.input,
                                              f.output,
                                              f.trashPath,
                                              secondsField(f.secondsBefore),
                                              secondsField(f.secondsAfter),
                                              stateName(f.state),
                                              f.message,
                                              f.detail};
        for (std::size_t i = 0; i < fields.size(); ++i)
            csv += (i > 0 ? "," : "") + csvField(fields[i]);
        csv += "\r\n";
    }
    return csv;
}

namespace
{

QJsonValue jsonText(const std::string& text)
{
    // Converted from local 8-bit bytes because JSON holds text, not raw bytes.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

double hundredths(double seconds)
{
    return std::round(seconds * 100) / 100 + 0.0; // + 0.0: a change of -0.001 s is 0, not -0
}

// Unknown (-1), or anything else that is not a length, is null.
QJsonValue jsonSeconds(double seconds)
{
    return seconds >= 0 ? QJsonValue(hundredths(seconds)) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::string accountJson(const BatchAccount& account)
{
    QJsonArray files;
    for (const FileOutcome& f : account.files) {
        files.append(QJsonObject{
            {QStringLiteral("input"), jsonText(f.input)},
            {QStringLiteral("state"), QString::fromLatin1(stateName(f.state))},
            {QStringLiteral("output"), jsonText(f.output)},
            {QStringLiteral("message"), jsonText(f.message)},
            {QStringLiteral("detail"), jsonText(f.detail)},
            {QStringLiteral("trash_path"), jsonText(f.trashPath)},
            {QStringLiteral("seconds_before"), jsonSeconds(f.secondsBefore)},
            {QStringLiteral("seconds_after"), jsonSeconds(f.secondsAfter)},
        });
    }
    using State = FileOutcome::State;
    // The per-state counts need not add up to files if a state outside the four is ever present;
    // files is the vector's own size.
    const QJsonObject totals{
        {QStringLiteral("files"), static_cast<int>(account.files.size())},
        {QStringLiteral("converted"), account.count(State::converted)},
        {QStringLiteral("failed"), account.count(State::failed)},
        {QStringLiteral("cancelled"), account.count(State::cancelled)},
        {QStringLiteral("not_started"), account.count(State::notStarted)},
        {QStringLiteral("seconds_changed"), hundredths(account.secondsChanged())},
    };
    const QJsonObject whole{
        {QStringLiteral("output_folder"), jsonText(account.outputFolder)},
        {QStringLiteral("wall_seconds"), hundredths(account.wallSeconds)},
        {QStringLiteral("totals"), totals},
        {QStringLiteral("files"), files},
    };
    // toJson produces UTF-8, which is copied unchanged into the returned string.
    return QJsonDocument(whole).toJson(QJsonDocument::Indented).toStdString();
}

// With 3 converted and 2 failed of 5, 12.3 s of wall time and -2.4 s of change, this gives "5
// files: 3 converted, 2 failed. Wall time 12.3 s. Audio removed: 2.40 s."; states with no files
// are left out.
std::string accountTotals(const BatchAccount& account)
{
    const int files = static_cast<int>(account.files.size());
    std::string text = std::to_string(files) + (files == 1 ? " file:" : " files:");
    bool first = true;
    for (const auto state : {FileOutcome::State::converted, FileOutcome::State::failed,
                             FileOutcome::State::cancelled, FileOutcome::State::notStarted}) {
        if (const int n = account.count(state); n > 0) {
            text += (first ? " " : ", ") + std::to_string(n) + " " + stateName(state);
            first = false;
        }
    }
    char figures[96];
    std::snprintf(figures, sizeof figures, ". Wall time %.1f s. ", account.wallSeconds);
    text += figures;
    const double change = account.secondsChanged();
    // Changes that would print as 0.00 at two decimals read as no change rather than as a removal
    // of 0.00 s.
    if (change < -0.005)
        std::snprintf(figures, sizeof figures, "Audio removed: %.2f s.", -change);
    else if (change > 0.005)
        std::snprintf(figures, sizeof figures, "Audio added: %.2f s.", change);
    else
        std::snprintf(figures, sizeof figures, "No audio removed or added.");
    return text + figures;
}

// Every failed file's input and message, and its detail if it has one, are listed up to `listed`;
// the rest are summed in one line.
std::string failuresSummary(const BatchAccount& account, std::size_t listed)
{
    const int converted = account.count(FileOutcome::State::converted);
    const int failed = account.count(FileOutcome::State::failed);
    std::string text = std::to_string(converted) + (converted == 1 ? " file was" : " files were") +
                       " converted, " + std::to_string(failed) + " failed.";
    std::size_t shown = 0;
    for (const FileOutcome& file : account.files) {
        if (file.state != FileOutcome::State::failed)
            continue;
        // With listed 10 and 12 failures, the eleventh failure ends the list with "... and 2
        // more."; with listed 0, the first failure does.
        if (shown++ == listed) {
            text += "\n\n... and " + std::to_string(failed - static_cast<int>(listed)) + " more.";
            break;
        }
        text += "\n\n" + file.input + "\n" + file.message;
        if (!file.detail.empty())
            text += "\n" + file.detail;
    }
    return text;
}

} // namespace velmora
