// The main window's file list: its buttons, adding, dropping, removing and the folder chooser.
#include "ui/p_main.h"

#include "ui/play_controls.h"

#include "inputs/file_list_logic.h"
#include "rules/product.h"
#include "ui/button_icons.h"
#include "ui/dialogs.h"
#include "ui/velmora_application.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>

namespace velmora
{

namespace
{

// The list's grid lines: a line under each row and after each column.
class GridDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The default painting runs first so the grid lines are drawn over the row's background
        // and selection, and save and restore keep the grey pen from reaching the next item
        // painted with the same painter.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(0xd8, 0xd8, 0xd8));
        const QRect r = option.rect;
        // Each cell draws only its bottom and right edges, so neighbouring cells never draw the
        // same line twice and the list's own frame closes the first column and the top row.
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// The tooltip is the picture's caption; a screen reader needs a name of its own.
template <typename Button>
Button* listButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip,
                   const QString& accessibleName, int top)
{
    auto* b = new Button(parent);
    b->setObjectName(QLatin1String(name));
    // Every button sits 15 pixels in from the panel's left edge with a 35 by 35 size; the callers
    // give tops of 15, 53, 99 and 145.
    b->setGeometry(15, top, 35, 35);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tip);
    b->setAccessibleName(accessibleName);
    return b;
}

} // namespace

void Tmain::buildFileList()
{
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("File list"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("Files"), QStringLiteral("Size")});
    // Only the header's alignment is set here; each row's size cell is right-aligned in
    // add_file_b.
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // With a fixed 660 plus 110 pixel layout and no stretching, a narrow window scrolls the list
    // sideways instead of squeezing the size column.
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setColumnWidth(0, 660);
    ListView1->setColumnWidth(1, 110);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    // selectedIndex reads only the first selected row, which single selection makes the only one.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    // A long path keeps its file name in view; two paths that differ at the end stay apart.
    ListView1->setTextElideMode(Qt::ElideMiddle);
    ListView1->setItemDelegate(new GridDelegate(ListView1));
    ListView1->setToolTip(QStringLiteral("Drag audio files and drop here"));
    // The selected row keeps its highlight while the list does not have the focus.
    QPalette palette = ListView1->palette();
    // The inactive colours are copied from the active ones.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);

    const auto change = [this] { ListView1Change(); };
    // All three signals lead to the same count update. A single add_file_b call fires rowsInserted
    // when the row goes in, dataChanged when its size is set, and selectionChanged when it is
    // selected.
    connect(ListView1->model(), &QAbstractItemModel::rowsInserted, this, change);
    connect(ListView1->model(), &QAbstractItemModel::dataChanged, this, change);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, change);

    Panel13 = new QWidget(this);
    Panel13->setObjectName(QStringLiteral("Panel13"));
    Panel13->setFixedWidth(76);
    btn_add = listButton<QPushButton>(Panel13, "btn_add", addIcon(), QStringLiteral("Add"),
                                      QStringLiteral("Add files"), 15);
    btn_openfolder = listButton<QToolButton>(Panel13, "btn_openfolder", addFolderIcon(),
                                             QStringLiteral("Add Files from Folder"),
                                             QStringLiteral("Add files from folder"), 53);
    // The folder button takes no keyboard focus, and it is left out of the chain built by
    // setTabOrder.
    btn_openfolder->setFocusPolicy(Qt::NoFocus);
    btn_remove = listButton<QPushButton>(Panel13, "btn_remove", removeIcon(),
                                         QStringLiteral("Remove"), QStringLiteral("Remove"), 99);
    btn_clear = listButton<QPushButton>(Panel13, "btn_clear", clearIcon(), QStringLiteral("Clear"),
                                        QStringLiteral("Clear list"), 145);

    // add_file_b throws when a file cannot be read, so the two adding handlers run inside
    // runGuarded. Remove and clear are connected directly.
    connect(btn_add, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btn_addClick(); }); });
    connect(btn_openfolder, &QToolButton::clicked, this,
            [this] { runGuarded([this] { btn_openfolderClick(); }); });
    connect(btn_remove, &QPushButton::clicked, this, [this] { btn_removeClick(); });
    connect(btn_clear, &QPushButton::clicked, this, [this] { btn_clearClick(); });
}

int Tmain::selectedIndex() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected, which every caller checks before using the row.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void Tmain::selectRow(int row)
{
    // Selecting without making the row current: the list does not scroll to it.
    ListView1->selectionModel()->select(ListView1->model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
}

void Tmain::add_file_b(const std::string& path)
{
    // An empty subfolder means no subfolder data is stored on the row.
    add_file_b(path, std::string());
}

void Tmain::add_file_b(const std::string& path, const std::string& subfolder)
{
    auto* item = new QTreeWidgetItem;
    if (!subfolder.empty())
        item->setData(0, subfolderRole, QByteArray::fromStdString(subfolder));
    // The raw bytes of the path are kept in Qt::UserRole, and only the shown text goes through the
    // local 8-bit decoding. A name that does not decode cleanly is still opened by its original
    // bytes.
    const QString shown = QString::fromLocal8Bit(path);
    item->setText(0, shown);
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(path));
    // The whole path, wherever the row's text is cut.
    item->setToolTip(0, shown);
    item->setToolTip(1, shown);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The row goes into the list before its size is read, so when the size cannot be read the
    // exception leaves a row with an empty size column. The folder tree adding relies on that row
    // staying.
    ListView1->addTopLevelItem(item);

    const FileSize size = readFileSize(path);
    if (!size.ok)
        throw FileOpenError(cannotOpenText(path, size.reason));
    item->setText(1, QString::fromStdString(sizeText(size.bytes)));
    // Each successful add selects the new last row, so after a batch the selection rests on the
    // last file that was added.
    selectRow(ListView1->topLevelItemCount() - 1);
}

void Tmain::btn_addClick()
{
    QString patterns = QString::fromLatin1(product::AudioExtList);
    // The product list is separated by semicolons, while a Qt name filter wants spaces. A list
    // such as "*.a;*.b" becomes the filter "Audio Files (*.a *.b)".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString filter = QStringLiteral("Audio Files (") + patterns.trimmed() + QLatin1Char(')');
    const std::optional<QStringList> files = dialogs_.openFiles(this, filter);
    if (!files)
        return;
    // A throw from add_file_b ends this loop. Earlier files stay listed, as does the failing
    // file's row, and later files are not added.
    for (const QString& file : *files)
        add_file_b(QFile::encodeName(file).toStdString());
}

std::optional<std::string> Tmain::chooseFolderToScan()
{
    QString chosen;
    // The dialog opens with no starting folder, and a cancel gives nullopt.
    if (!browsefolder(QString(), chosen))
        return std::nullopt;
    const std::string whole = QFile::encodeName(chosen).toStdString();
    std::error_code error;
    // The error_code overloads of is_directory do not throw. An unreadable path counts as not a
    // directory.
    std::string folder =
        folderToScan(whole, std::filesystem::is_directory(std::filesystem::path(whole), error));
    // Whatever folderToScan returns must itself be an existing directory, or there is nothing to
    // scan.
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error))
        return std::nullopt;
    return folder;
}

void Tmain::btn_openfolderClick()
{
    const std::optional<std::string> folder = chooseFolderToScan();
    if (!folder)
        return;
    const std::vector<std::string> paths = folderScanPaths(*folder);

    // A large folder adds in one go; the list is redrawn once at the end.
    ListView1->setUpdatesEnabled(false);
    // The destructor turns updates back on even when add_file_b throws partway through the loop.
    // Without it, the list would stay frozen after a failed add.
    struct Redraw {
        QWidget* list;
        ~Redraw() { list->setUpdatesEnabled(true); }
    } redraw{ListView1};
    for (const std::string& path : paths)
        add_file_b(path);
}

bool Tmain::dragAppMessage(QObject* target, QEvent* event)
{
    // Drag events arrive at the viewport, not the tree widget itself. Events for any other object
    // are left to the rest of the filter.
    if (target != ListView1->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A drag without URLs is not accepted here and falls through to Qt's own handling.
        if (!drag->mimeData()->hasUrls())
            return false;
        // The files are only listed, never moved: a Move reported back could make the file
        // manager delete them.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            const std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
            // Remote URLs and files whose extension is not accepted are skipped without a message,
            // and the drop goes on with the next URL.
            if (!extensionAccepted(path))
                continue;
            try {
                // Exceptions are caught here, so a failed add within a drop never leaves the event
                // filter.
                add_file_b(path);
            } catch (const std::exception&) {
                break; // a drop ends silently at the first file that cannot be added
            }
        }
        // The drop is accepted as a copy even when none of its files were added.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

void Tmain::openNames(const std::vector<std::string>& names)
{
    // openedNames is given the names together with the current directory in local 8-bit encoding.
    // Its files are then added, and its missing names are reported.
    const OpenedNames opened =
        openedNames(names, QFile::encodeName(QDir::currentPath()).toStdString());
    ListView1->setUpdatesEnabled(false);
    {
        struct Redraw {
            QWidget* list;
            ~Redraw() { list->setUpdatesEnabled(true); }
        } redraw{ListView1};
        for (const std::string& path : opened.files) {
            try {
                add_file_b(path);
            } catch (const std::exception&) {
                break; // as a drop: the list ends at the first file that cannot be added
            }
        }
    }
    if (!opened.missing.empty())
        dialogs_.message(this, QString::fromLatin1(product::title),
                         QString::fromLocal8Bit(missingNamesText(opened.missing)),
                         MessageIcon::exclamation);
}

void Tmain::btn_removeClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    playControls->stop();
    // takeTopLevelItem only detaches the row, so it is deleted here.
    delete ListView1->takeTopLevelItem(i);
    const int rows = ListView1->topLevelItemCount();
    // The selection stays at the same position, or moves back one when the last row was removed.
    // With three rows, removing row 0 selects the former row 1 (now row 0), while removing row 2
    // selects row 1.
    if (i < rows)
        selectRow(i);
    else if (rows > 0)
        selectRow(i - 1);
    else
        ListView1->clearSelection();
    // Focus returns to the list so that a further Delete press removes the next row.
    ListView1->setFocus();
    label_totalfiles->setText(QString::fromStdString(totalFilesText(rows)));
}

void Tmain::btn_clearClick()
{
    playControls->stop();
    ListView1->clear();
    // After clear nothing is selected, so ListView1Change would leave the label alone; the count
    // is therefore set here.
    label_totalfiles->setText(QString::fromStdString(totalFilesText(rowCount())));
}

void Tmain::ListView1Change()
{
    // The count label changes only while a row is selected, which every add_file_b call ensures.
    if (selectedIndex() >= 0)
        label_totalfiles->setText(QString::fromStdString(totalFilesText(rowCount())));
}

void Tmain::ListView1KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        btn_removeClick();
}

bool Tmain::browsefolder(const QString& title, QString& folder)
{
    // A starting folder that is not an existing directory is cleared before the dialog opens. The
    // caller's string is cleared even if the dialog is then cancelled.
    if (!QFileInfo(folder).isDir())
        folder.clear();
    const std::optional<QString> chosen = dialogs_.chooseFolder(this, title, folder);
    if (!chosen)
        return false;
    // The folder reference is written only when a folder was chosen, and true is then returned.
    folder = *chosen;
    return true;
}

} // namespace velmora
