/*
 * Keeps the list's "After" column and the waveform strip in step with the settings fields, using a
 * PreviewQueue that works out a level trace for each listed file. Model signals record each row in
 * rows_ (path to item, duplicates allowed) and in added_, which a zero-delay timer hands to the
 * queue in one batch. The queue calls ready() when a result exists, and ready() redraws the
 * matching rows. A settings change redraws the strip at once, while the column waits for the pause
 * and then replans in 15 ms slices. planned_ holds the settings the column shows, and nextRow_ is
 * the replan's position.
 */
#include "ui/list_preview.h"

#include "analysis/noise_floor.h"
#include "rules/job_count.h"
#include "ui/waveform_strip.h"

#include <QElapsedTimer>

#include <QHeaderView>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace velmora
{

namespace
{

// What a replan may take of the main thread at a time.
constexpr int sliceMilliseconds = 15;
// The pause after typing before the whole column follows; the strip follows at once.
constexpr int pauseMilliseconds = 200;

// Compares only the fields that shape the plan; output format, conversion and output folder are
// left out, so changing them starts no replan.
bool samePlan(const FieldTexts& a, const FieldTexts& b)
{
    return a.mode == b.mode && a.minimumSound == b.minimumSound && a.keptSilence == b.keptSilence &&
           a.threshold == b.threshold && a.padBegin == b.padBegin && a.padEnd == b.padEnd &&
           a.padBothBegin == b.padBothBegin && a.padBothEnd == b.padBothEnd;
}

// The plan of the file under these settings; nothing for settings that cannot be used.
std::optional<Plan> planOf(const LevelTrace& trace, const FieldTexts& texts)
{
    // An unusable setting leaves settings.settings empty, and the row then gets no plan instead of
    // an error.
    const SettingsReading settings = readSettings(texts);
    return settings.settings ? planFor(trace, *settings.settings) : std::nullopt;
}

} // namespace

// planned_ is declared after settings_, so settings_ already holds the callback when planned_ is
// initialised from it: the column starts out matching the fields of the moment.
ListPreview::ListPreview(QTreeWidget& list, std::function<FieldTexts()> settings,
                         WaveformStrip& strip)
    : QObject(&list), list_(list), settings_(std::move(settings)), strip_(strip),
      queue_(std::make_unique<PreviewQueue>([this](const std::string& path) { ready(path); })),
      pause_(new QTimer(this)), replan_(new QTimer(this)), addTimer_(new QTimer(this)),
      selectTimer_(new QTimer(this)), planned_(settings_())
{
    list_.setColumnCount(column + 1);
    list_.headerItem()->setText(column, QStringLiteral("After"));
    list_.headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // Room for the column in the window's width: the paths give some of theirs.
    list_.setColumnWidth(0, 500);
    list_.setColumnWidth(column, 170);

    pause_->setSingleShot(true);
    pause_->setInterval(pauseMilliseconds);
    // After the pause nothing happens if the fields still plan as before; otherwise the column
    // takes them and the replan restarts from row 0, even if one was halfway.
    connect(pause_, &QTimer::timeout, this, [this] {
        const FieldTexts now = settings_();
        if (samePlan(now, planned_))
            return;
        planned_ = now;
        nextRow_ = 0;
        replan_->start();
    });
    addTimer_->setSingleShot(true);
    addTimer_->setInterval(0);
    connect(addTimer_, &QTimer::timeout, this, [this] { queueAdded(); });
    // Not single-shot: it fires on every turn of the event loop until replanSome stops it at the
    // list's end.
    replan_->setInterval(0);
    connect(replan_, &QTimer::timeout, this, [this] { replanSome(); });

    QAbstractItemModel* model = list_.model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Child items, which have a valid parent, are ignored.
                if (!parent.isValid())
                    rowsAdded(first, last);
            });
    // Removal is caught before it happens, so rowsLeaving can still read the items and their
    // paths.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    rowsLeaving(first, last);
            });
    // A reset drops every row at once: the path map, the pending additions, the queue's work and
    // the replan position all start over, and the strip is redrawn once the reset is done.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        added_.clear();
        rows_.clear();
        queue_->clear();
        nextRow_ = 0;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showSelected(); });
    // A folder's rows select themselves one by one as they come: the strip follows once.
    selectTimer_->setSingleShot(true);
    selectTimer_->setInterval(0);
    connect(selectTimer_, &QTimer::timeout, this, [this] { showSelected(); });
    connect(list_.selectionModel(), &QItemSelectionModel::selectionChanged, selectTimer_,
            qOverload<>(&QTimer::start));
}

ListPreview::~ListPreview() = default;

std::string ListPreview::pathOf(const QTreeWidgetItem& item)
{
    // The path is kept as bytes in column 0's UserRole, not in the shown text.
    return item.data(0, Qt::UserRole).toByteArray().toStdString();
}

void ListPreview::setRequestedJobs(int requested)
{
    requested_ = requested;
    updateJobs();
}

void ListPreview::updateJobs()
{
    // An empty list still counts as one row, so the job count is never asked for zero files.
    const int rows = std::max(1, list_.topLevelItemCount());
    queue_->setJobs(jobsForBatch(requested_, rows, QThread::idealThreadCount(), freeDescriptors()));
}

void ListPreview::settingsChanged()
{
    // drawSelected reads the fields of now, so the strip needs no pause; the column replans only
    // when the timer fires.
    showSelected();
    pause_->start();
}

void ListPreview::setPaused(bool paused)
{
    paused_ = paused;
    queue_->setPaused(paused_ || !enabled_);
}

void ListPreview::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // Turning off drops pending rows and the queue's work; turning on queues nothing by itself,
    // the rows come back as showRow or drawSelected redraw them.
    if (!enabled_) {
        added_.clear();
        queue_->clear();
    }
    queue_->setPaused(paused_ || !enabled_);
    showSelected();
}

bool ListPreview::upToDate() const
{
    // False while a pause or a replan is pending, or when the fields differ from planned_ even
    // though no timer runs yet.
    return !replan_->isActive() && !pause_->isActive() && samePlan(planned_, settings_());
}

void ListPreview::rowsAdded(int first, int last)
{
    // Rows come one at a time when a folder is added: they are handed to the queue together
    // once the window is back in its event loop.
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem* item = list_.topLevelItem(row);
        if (item == nullptr)
            continue;
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        added_.push_back(pathOf(*item));
        rows_.emplace(added_.back(), item);
    }
    // Keeps the replan on the row it was about to do: with nextRow_ 5 and rows 2..3 inserted it
    // moves to 7; rows inserted at or after nextRow_ are still ahead of it.
    if (nextRow_ > first)
        nextRow_ += last - first + 1;
    if (!addTimer_->isActive())
        addTimer_->start();
}

void ListPreview::queueAdded()
{
    if (!enabled_) {
        added_.clear();
        return;
    }
    // The job count is recomputed first, since the number of rows has just changed.
    updateJobs();
    queue_->add(added_);
    added_.clear();
}

void ListPreview::rowsLeaving(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QTreeWidgetItem* item = list_.topLevelItem(row);
        if (item == nullptr)
            continue;
        const std::string path = pathOf(*item);
        // The same file may be listed twice; its work goes with its last row.
        const auto [from, to] = rows_.equal_range(path);
        // Only the entry for this item is erased, so another row with the same path keeps its
        // entry.
        for (auto it = from; it != to; ++it)
            if (it->second == item) {
                rows_.erase(it);
                break;
            }
        if (!rows_.contains(path)) {
            added_.erase(std::remove(added_.begin(), added_.end(), path), added_.end());
            queue_->remove(path);
        }
    }
    // Removing rows 2..4 moves nextRow_ 10 to 7, and nextRow_ 3 to 2, the first row after the
    // removal; nextRow_ 2 or less is untouched.
    if (nextRow_ > last)
        nextRow_ -= last - first + 1;
    else if (nextRow_ > first)
        nextRow_ = first;
}

void ListPreview::ready(const std::string& path)
{
    const auto [from, to] = rows_.equal_range(path);
    for (auto it = from; it != to; ++it)
        showRow(*it->second);
    // Only the first selected row drives the strip, and it is redrawn only when it lists this
    // file.
    const QList<QTreeWidgetItem*> selected = list_.selectedItems();
    if (!selected.isEmpty() && pathOf(*selected.front()) == path)
        showSelected();
}

void ListPreview::replanSome()
{
    QElapsedTimer slice;
    slice.start();
    const int rows = list_.topLevelItemCount();
    // Time is checked before each row, so every slice does at least one row and may overrun 15 ms
    // by that row's cost.
    while (nextRow_ < rows && slice.elapsed() < sliceMilliseconds)
        showRow(*list_.topLevelItem(nextRow_++));
    // Until every row is done the timer keeps running and the next slice comes on the next loop
    // turn.
    if (nextRow_ >= rows)
        replan_->stop();
}

void ListPreview::showRow(QTreeWidgetItem& item)
{
    const std::string path = pathOf(item);
    const PreviewResult* result = queue_->result(path);
    // The pending check keeps a file already waiting from being queued twice.
    if (result == nullptr) {
        // Not worked out yet, or its trace was let go for memory: it is worked out (again).
        if (enabled_ && !queue_->pending(path))
            queue_->add({path});
        item.setText(column, QString()); // empty until worked out
        item.setToolTip(column, QString());
        return;
    }
    const std::optional<Plan> plan =
        result->trace ? planOf(*result->trace, planned_) : std::optional<Plan>();
    item.setText(column, QString::fromStdString(afterColumnText(*result, plan)));
    // A result without a trace carries a reason and a detail instead; the tooltip shows the
    // detail.
    if (!result->trace) {
        item.setToolTip(column, QString::fromLocal8Bit(result->detail));
        return;
    }
    item.setToolTip(column, plan ? QString::fromStdString(planDescription(*plan))
                                 : QStringLiteral("The settings are not valid"));
}

void ListPreview::setSelectedThresholdTold(std::function<void(const std::string&)> told)
{
    toldThreshold_ = std::move(told);
}

void ListPreview::tellSelectedThreshold(const std::string& threshold)
{
    if (toldThreshold_)
        toldThreshold_(threshold);
}

// Unlike the column, this plans with the fields of now; no selection, a disabled preview, no
// trace, unusable settings or no plan each give nothing.
std::optional<PlaybackSelection> ListPreview::selectedForPlayback()
{
    const QList<QTreeWidgetItem*> selected = list_.selectedItems();
    if (selected.isEmpty() || !enabled_)
        return std::nullopt;
    const std::string path = pathOf(*selected.front());
    const PreviewResult* result = queue_->result(path);
    if (result == nullptr || !result->trace)
        return std::nullopt;
    const SettingsReading reading = readSettings(settings_());
    if (!reading.settings)
        return std::nullopt;
    std::optional<Plan> plan = planFor(*result->trace, *reading.settings);
    if (!plan)
        return std::nullopt;
    return PlaybackSelection{path, result->trace, *reading.settings, std::move(*plan)};
}

void ListPreview::setSelectionShown(std::function<void(const std::string&)> shown)
{
    shown_ = std::move(shown);
}

void ListPreview::showSelected()
{
    const std::string path = drawSelected();
    if (shown_)
        shown_(path);
}

std::string ListPreview::drawSelected()
{
    const QList<QTreeWidgetItem*> selected = list_.selectedItems();
    if (selected.isEmpty() || !enabled_) {
        strip_.clear();
        tellSelectedThreshold({});
        return {};
    }
    const std::string path = pathOf(*selected.front());
    const PreviewResult* result = queue_->result(path);
    // The selected file is queued if needed and preferred, and the strip says it is being worked
    // out until ready() draws it again.
    if (result == nullptr) {
        if (!queue_->pending(path))
            queue_->add({path});
        queue_->prefer(path);
        strip_.showMessage(QStringLiteral("Working out the waveform..."));
        tellSelectedThreshold({});
        return path;
    }
    if (!result->trace) {
        strip_.showMessage(QString::fromStdString(result->reason) + QStringLiteral(": ") +
                           QString::fromLocal8Bit(result->detail));
        tellSelectedThreshold({});
        return path;
    }
    const FieldTexts now = settings_();
    const std::optional<Plan> plan = planOf(*result->trace, now);
    strip_.showPlan(result->trace, plan);
    if (plan && !plan->padding) {
        tellSelectedThreshold(plan->threshold.text);
        return path;
    }
    // A mode that adds silence, or a refused field, plans no threshold; the file's own level is
    // still worth showing.
    const std::optional<Threshold> chosen = thresholdFrom(now.threshold);
    tellSelectedThreshold(chosen ? thresholdFor(noiseFloorDecibels(*result->trace), *chosen).text
                                 : now.threshold);
    return path;
}

} // namespace velmora
