#pragma once

#include "analysis/silence_plan.h"
#include "preview/preview_queue.h"
#include "rules/field_texts.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora
{

class WaveformStrip;

// The selected file as playback needs it: its trace, the settings of now and their plan.
struct PlaybackSelection {
    std::string path;
    std::shared_ptr<const LevelTrace> trace;
    JobSettings settings;
    Plan plan;
};

// The list's "After" column and the waveform strip: every file of the list is decoded once in the
// background (PreviewQueue), and whatever the settings are, each row shows what they will make
// of its file, the selected file's waveform its cuts. A change of the settings is planned again
// from what is held, a slice at a time, so that the window never waits on it.
class ListPreview : public QObject
{
public:
    static constexpr int column = 2;

    ListPreview(QTreeWidget& list, std::function<FieldTexts()> settings, WaveformStrip& strip);
    ~ListPreview() override;

    // As many decodes at once as the batch would run for `requested`.
    void setRequestedJobs(int requested);
    // The settings changed: the column and the strip follow after a short pause.
    void settingsChanged();
    // While a batch runs, no decoding competes with it.
    void setPaused(bool paused);
    // Off, nothing is decoded (the queue is emptied and stays paused) and the strip stays empty:
    // for a window whose encoder runs are counted by someone else.
    void setEnabled(bool enabled);

    // Told whenever the strip shows the selection anew: the threshold that a trim of the selected
    // file uses under the settings of now (for the automatic one, the level that fits the file),
    // or an empty text while no file is selected or its levels are not known.
    void setSelectedThresholdTold(std::function<void(const std::string&)> told);

    // Told whenever the strip shows the selection anew, with the selected file's path (empty for
    // none): playback follows the file and the settings shown.
    void setSelectionShown(std::function<void(const std::string& path)> shown);

    PreviewQueue& queue() { return *queue_; }
    // The selected file, when its trace is worked out and the settings can be used.
    std::optional<PlaybackSelection> selectedForPlayback();
    // Whether every row shows its figure for the settings of now.
    bool upToDate() const;

private:
    void rowsAdded(int first, int last);
    void queueAdded();
    void rowsLeaving(int first, int last);
    void ready(const std::string& path);
    void replanSome();
    void showRow(QTreeWidgetItem& item);
    void showSelected();
    // The strip shows the selection; returns its path, empty for none.
    std::string drawSelected();
    void tellSelectedThreshold(const std::string& threshold);
    void updateJobs();
    static std::string pathOf(const QTreeWidgetItem& item);

    QTreeWidget& list_;
    std::function<FieldTexts()> settings_;
    WaveformStrip& strip_;
    std::unique_ptr<PreviewQueue> queue_;
    QTimer* pause_;    // after typing
    QTimer* replan_;   // the slices of a replan
    QTimer* addTimer_; // hands the rows added since the last turn of the event loop to the queue
    std::vector<std::string> added_;
    std::unordered_multimap<std::string, QTreeWidgetItem*> rows_; // the list's rows by path
    QTimer* selectTimer_; // the strip follows the selection once the event loop turns
    std::function<void(const std::string&)> toldThreshold_;
    std::function<void(const std::string&)> shown_;
    int requested_ = 0;
    int nextRow_ = 0;    // the replan's progress through the list
    FieldTexts planned_; // the settings the column shows
    bool enabled_ = true;
    bool paused_ = false;
};

} // namespace velmora
