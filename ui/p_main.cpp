#include "ui/p_main.h"

#include "batch/p_progress.h"
#include "ui/button_icons.h"
#include "ui/dialogs.h"
#include "ui/file_list_logic.h"
#include "ui/help_page.h"
#include "ui/number_edit.h"
#include "ui/p_about.h"
#include "ui/product.h"
#include "ui/velmora_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

#include <filesystem>
#include <limits>

namespace velmora
{

namespace
{

std::string local8(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// Cuts typed and pasted text to the field's length, as a plain edit control does, while a longer
// text set by the program itself (the leave-field check can add a "0") is kept.
class LengthLimit final : public QValidator
{
public:
    LengthLimit(int limit, QLineEdit* field) : QValidator(field), limit_(limit)
    {
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { previousLength_ = static_cast<int>(text.size()); });
    }
    State validate(QString& text, int& cursor) const override
    {
        if (!suspended_)
            limitInsertion(text, cursor, limit_, previousLength_);
        return Acceptable;
    }
    void setSuspended(bool suspended) { suspended_ = suspended; }

private:
    int limit_;
    int previousLength_ = 0;
    bool suspended_ = false;
};

// The list's grid lines: a line under each row and after each column.
class GridDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(0xd8, 0xd8, 0xd8));
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

QLabel* label(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text, const QRect& at)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    r->setGeometry(at);
    return r;
}

QPushButton* listButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip,
                        int top)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(15, top, 35, 35);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tip);
    return b;
}

} // namespace

Tmain::Tmain(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(product::caption));
    setFont(windowFont());
    setMinimumSize(810, 480);
    resize(885, 623);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    column->addLayout(top, 1);
    setCentralWidget(central);

    buildFileList();
    top->addWidget(ListView1, 1);
    top->addWidget(Panel13);
    buildPanel12();
    column->addWidget(Panel12);
    buildMenu();
    setTabOrder();

    Timer_endmsg = new QTimer(this);
    Timer_endmsg->setObjectName(QStringLiteral("Timer_endmsg"));
    Timer_endmsg->setInterval(2);
    connect(Timer_endmsg, &QTimer::timeout, this,
            [this] { runGuarded([this] { Timer_endmsgTimer(); }); });

    FormCreate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tmain::~Tmain()
{
    qApp->removeEventFilter(this);
}

void Tmain::FormCreate()
{
    // Drops on the list are caught application-wide, before the list sees them.
    ListView1->viewport()->setAcceptDrops(true);
    qApp->installEventFilter(this);

    for (const std::string& item : splitExtList(product::AudioExtList))
        cb_audioformat->addItem(QString::fromStdString(item));
    cb_audioformat->setCurrentIndex(0);
}

void Tmain::buildFileList()
{
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("Files"), QStringLiteral("Size")});
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setColumnWidth(0, 660);
    ListView1->setColumnWidth(1, 110);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setItemDelegate(new GridDelegate(ListView1));
    ListView1->setToolTip(QStringLiteral("Drag audio files and drop here"));
    // The selected row keeps its highlight while the list does not have the focus.
    QPalette palette = ListView1->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);

    const auto change = [this] { ListView1Change(); };
    connect(ListView1->model(), &QAbstractItemModel::rowsInserted, this, change);
    connect(ListView1->model(), &QAbstractItemModel::dataChanged, this, change);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, change);

    Panel13 = new QWidget(this);
    Panel13->setObjectName(QStringLiteral("Panel13"));
    Panel13->setFixedWidth(76);
    btn_add = listButton(Panel13, "btn_add", addIcon(), QStringLiteral("Add"), 15);
    btn_openfolder = new QToolButton(Panel13);
    btn_openfolder->setObjectName(QStringLiteral("btn_openfolder"));
    btn_openfolder->setGeometry(15, 53, 35, 35);
    btn_openfolder->setIcon(addFolderIcon());
    btn_openfolder->setIconSize(QSize(24, 24));
    btn_openfolder->setToolTip(QStringLiteral("Add Files from Folder"));
    btn_openfolder->setFocusPolicy(Qt::NoFocus);
    btn_remove = listButton(Panel13, "btn_remove", removeIcon(), QStringLiteral("Remove"), 99);
    btn_clear = listButton(Panel13, "btn_clear", clearIcon(), QStringLiteral("Clear"), 145);

    connect(btn_add, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btn_addClick(); }); });
    connect(btn_openfolder, &QToolButton::clicked, this,
            [this] { runGuarded([this] { btn_openfolderClick(); }); });
    connect(btn_remove, &QPushButton::clicked, this, [this] { btn_removeClick(); });
    connect(btn_clear, &QPushButton::clicked, this, [this] { btn_clearClick(); });
}

QLineEdit* Tmain::numberField(const QString& name, const QString& text, int limit, const QRect& at)
{
    auto* field = new QLineEdit(GroupBox2);
    field->setObjectName(name);
    field->setGeometry(at);
    field->setValidator(new LengthLimit(limit, field));
    field->setText(text);
    // Composed input would slip past the key filter.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    return field;
}

void Tmain::buildOptions()
{
    GroupBox2 = new QGroupBox(Panel12);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(3, 18, 796, 226);
    QWidget* g = GroupBox2;

    radio_begin =
        radio(g, "radio_begin", QStringLiteral("Trim silence at the beginning"), {13, 20, 190, 17});
    radio_end = radio(g, "radio_end", QStringLiteral("Trim silence at the end"), {13, 51, 159, 17});
    radio_beginend =
        radio(g, "radio_beginend", QStringLiteral("Trim silence at the beginning and end"),
              {13, 80, 259, 17});
    radio_all =
        radio(g, "radio_all", QStringLiteral("Trim all silence (beginning, middle and end)"),
              {13, 105, 276, 17});
    radio_all->setChecked(true);

    label(g, QStringLiteral("Minimum non-silence duration"), 441, 20);
    ed_2optionField =
        numberField(QStringLiteral("ed_2option"), QStringLiteral("0.01"), 5, {618, 17, 41, 21});
    ed_2optionField->setEnabled(false);
    label(g, QStringLiteral("sec"), 663, 20);
    cb1 = new QCheckBox(QStringLiteral("Default"), g);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->setGeometry(698, 21, 63, 17);
    cb1->setChecked(true);
    auto* help1 = new QLabel(
        QStringLiteral("This option indications the amount of time that non-silence must be "
                       "detected. By increasing the value, burst of noise can be treated as "
                       "silence and trimmed off. Default is 0.01"),
        g);
    help1->setWordWrap(true);
    help1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help1->setGeometry(441, 43, 348, 39);

    label(g, QStringLiteral("Maximum silence duration to be left"), 441, 106);
    ed_5optionField =
        numberField(QStringLiteral("ed_5option"), QStringLiteral("0.00"), 5, {649, 102, 41, 21});
    ed_5optionField->setEnabled(false);
    label(g, QStringLiteral("sec"), 692, 106);
    cb2 = new QCheckBox(QStringLiteral("Default"), g);
    cb2->setObjectName(QStringLiteral("cb2"));
    cb2->setGeometry(724, 106, 63, 17);
    cb2->setChecked(true);
    auto* help2 = new QLabel(QStringLiteral("This option specifies a period of silence that will "
                                            "be kept after trimming. Default is 0, which is "
                                            "equal to trimming all silences."),
                             g);
    help2->setWordWrap(true);
    help2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help2->setGeometry(441, 124, 346, 26);

    const QString beginning = QStringLiteral("Add silence at the beginning");
    radio_begin2 = radio(g, "radio_begin2", beginning, {13, 142, 188, 17});
    ed_beginsecField =
        numberField(QStringLiteral("ed_beginsec"), QStringLiteral("1.000"), 7, {195, 142, 52, 21});
    label(g, QStringLiteral("sec"), 248, 144);
    radio_end2 =
        radio(g, "radio_end2", QStringLiteral("Add silence at the end"), {13, 170, 147, 17});
    ed_endsecField =
        numberField(QStringLiteral("ed_endsec"), QStringLiteral("1.000"), 7, {161, 168, 52, 21});
    label(g, QStringLiteral("sec"), 215, 172);
    radio_all2 = radio(g, "radio_all2", beginning, {13, 196, 188, 17});
    ed_beginsec2Field =
        numberField(QStringLiteral("ed_beginsec2"), QStringLiteral("1.000"), 7, {196, 196, 52, 21});
    label(g, QStringLiteral("sec and end"), 251, 198);
    ed_endsec2Field =
        numberField(QStringLiteral("ed_endsec2"), QStringLiteral("1.000"), 7, {324, 196, 52, 21});
    label(g, QStringLiteral("sec"), 378, 198);

    connect(cb1, &QCheckBox::clicked, this, [this] { cb1Click(); });
    connect(cb2, &QCheckBox::clicked, this, [this] { cb2Click(); });
}

void Tmain::buildPanel12()
{
    Panel12 = new QWidget(this);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    Panel12->setFixedHeight(299);

    // Blank until the first count.
    label_totalfiles = new QLabel(QStringLiteral("          "), Panel12);
    label_totalfiles->setObjectName(QStringLiteral("label_totalfiles"));
    label_totalfiles->setGeometry(9, 2, 200, 15);

    edit1Field = new QLineEdit(Panel12);
    edit1Field->setObjectName(QStringLiteral("edit1"));
    edit1Field->setGeometry(415, 2, 1, 21);
    // In effect invisible: no frame, and the panel's colour where its one pixel shows.
    edit1Field->setFrame(false);
    QPalette hidden = edit1Field->palette();
    hidden.setColor(QPalette::Base, hidden.color(QPalette::Window));
    hidden.setColor(QPalette::Text, hidden.color(QPalette::Window));
    edit1Field->setPalette(hidden);
    // The probe's whole description goes in here; the default limit would cut it.
    edit1Field->setMaxLength(std::numeric_limits<int>::max());

    buildOptions();

    BitBtn1 = new QPushButton(QStringLiteral("   Process"), Panel12);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(325, 251, 155, 42);
    BitBtn1->setIcon(processIcon());
    BitBtn1->setIconSize(QSize(24, 24));
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });

    cbk_audioformatconverting = new QCheckBox(QStringLiteral("Audio Format Converting"), Panel12);
    cbk_audioformatconverting->setObjectName(QStringLiteral("cbk_audioformatconverting"));
    cbk_audioformatconverting->setGeometry(521, 264, 168, 19);

    cb_audioformat = new QComboBox(Panel12);
    cb_audioformat->setObjectName(QStringLiteral("cb_audioformat"));
    cb_audioformat->setGeometry(690, 262, 68, 21);
    cb_audioformat->setEditable(false);
    cb_audioformat->setMaxVisibleItems(100);
}

void Tmain::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral(" File "));
    file->setObjectName(QStringLiteral("File1"));
    Exit1 = file->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral(" Help "));
    help->setObjectName(QStringLiteral("Help1"));
    HelpContents1 = help->addAction(QStringLiteral("Help Contents "));
    HelpContents1->setObjectName(QStringLiteral("HelpContents1"));
    HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpContents1->setShortcutContext(Qt::WindowShortcut);
    // The shortcut belongs to the window, so F1 works with the menu closed.
    addAction(HelpContents1);
    connect(HelpContents1, &QAction::triggered, this, [this] { HelpContents1Click(); });
    help->addSeparator()->setObjectName(QStringLiteral("N2"));
    About1 = help->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void Tmain::setTabOrder()
{
    const QList<QWidget*> order{ListView1,
                                btn_add,
                                btn_remove,
                                btn_clear,
                                BitBtn1,
                                radio_begin,
                                radio_end,
                                radio_beginend,
                                radio_all,
                                ed_2optionField,
                                cb1,
                                radio_begin2,
                                ed_beginsecField,
                                radio_end2,
                                ed_endsecField,
                                radio_all2,
                                ed_beginsec2Field,
                                ed_endsec2Field,
                                ed_5optionField,
                                cb2,
                                edit1Field,
                                cbk_audioformatconverting,
                                cb_audioformat};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Tmain::setForms(Tprogress* progress, Tabout* about)
{
    progress_ = progress;
    about_ = about;
    if (progress_ == nullptr)
        return;
    progress_->attach(
        *this, ffinfo,
        [this](const QString& text) {
            dialogs_.message(progress_, QString(), text, MessageIcon::error);
        },
        [](const std::function<void()>& handler) { runGuarded(handler); });
}

// --- BatchHost and JobSettings ---

int Tmain::rowCount() const
{
    return ListView1->topLevelItemCount();
}

std::string Tmain::rowText(int row) const
{
    const QTreeWidgetItem* item = ListView1->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toByteArray().toStdString() : std::string();
}

QLineEdit& Tmain::edit1()
{
    return *edit1Field;
}

void Tmain::enableEndTimer()
{
    Timer_endmsg->start();
}

Mode Tmain::mode() const
{
    if (radio_begin->isChecked())
        return Mode::begin;
    if (radio_end->isChecked())
        return Mode::end;
    if (radio_beginend->isChecked())
        return Mode::beginend;
    if (radio_begin2->isChecked())
        return Mode::begin2;
    if (radio_end2->isChecked())
        return Mode::end2;
    if (radio_all2->isChecked())
        return Mode::all2;
    return Mode::all;
}

std::string Tmain::ed_2option() const
{
    return local8(ed_2optionField->text());
}
std::string Tmain::ed_5option() const
{
    return local8(ed_5optionField->text());
}
std::string Tmain::ed_beginsec() const
{
    return local8(ed_beginsecField->text());
}
std::string Tmain::ed_endsec() const
{
    return local8(ed_endsecField->text());
}
std::string Tmain::ed_beginsec2() const
{
    return local8(ed_beginsec2Field->text());
}
std::string Tmain::ed_endsec2() const
{
    return local8(ed_endsec2Field->text());
}
bool Tmain::formatConverting() const
{
    return cbk_audioformatconverting->isChecked();
}
std::string Tmain::audioFormat() const
{
    return local8(cb_audioformat->currentText());
}
std::string Tmain::outputfolder() const
{
    return QFile::encodeName(outputfolder_).toStdString();
}

// --- The file list ---

int Tmain::selectedIndex() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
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
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromLocal8Bit(path));
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(path));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->addTopLevelItem(item);

    const FileSize size = readFileSize(path);
    if (!size.ok)
        throw FileOpenError(cannotOpenText(path, size.reason));
    item->setText(1, QString::fromStdString(sizeText(size.bytes)));
    selectRow(ListView1->topLevelItemCount() - 1);
}

void Tmain::btn_addClick()
{
    QString patterns = QString::fromLatin1(product::AudioExtList);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString filter = QStringLiteral("Audio Files (") + patterns.trimmed() + QLatin1Char(')');
    const std::optional<QStringList> files = dialogs_.openFiles(this, filter);
    if (!files)
        return;
    for (const QString& file : *files)
        add_file_b(QFile::encodeName(file).toStdString());
}

void Tmain::btn_openfolderClick()
{
    QString chosen;
    if (!browsefolder(QString(), chosen))
        return;
    const std::string folder = folderWithSeparator(QFile::encodeName(chosen).toStdString());
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error))
        return;
    const std::vector<std::string> paths = folderScanPaths(folder);

    // A large folder adds in one go; the list is redrawn once at the end.
    ListView1->setUpdatesEnabled(false);
    struct Redraw {
        QWidget* list;
        ~Redraw() { list->setUpdatesEnabled(true); }
    } redraw{ListView1};
    for (const std::string& path : paths)
        add_file_b(path);
}

bool Tmain::dragAppMessage(QObject* target, QEvent* event)
{
    if (target != ListView1->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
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
            if (!extensionAccepted(path))
                continue;
            try {
                add_file_b(path);
            } catch (const std::exception&) {
                break; // a drop ends silently at the first file that cannot be added
            }
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

void Tmain::btn_removeClick()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    delete ListView1->takeTopLevelItem(i);
    const int rows = ListView1->topLevelItemCount();
    if (i < rows)
        selectRow(i);
    else if (rows > 0)
        selectRow(i - 1);
    else
        ListView1->clearSelection();
    ListView1->setFocus();
    label_totalfiles->setText(QString::fromStdString(totalFilesText(rows)));
}

void Tmain::btn_clearClick()
{
    ListView1->clear();
    label_totalfiles->setText(QString::fromStdString(totalFilesText(rowCount())));
}

void Tmain::ListView1Change()
{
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
    if (!QFileInfo(folder).isDir())
        folder.clear();
    const std::optional<QString> chosen = dialogs_.chooseFolder(this, title, folder);
    if (!chosen)
        return false;
    folder = *chosen;
    return true;
}

// --- The parameters ---

void Tmain::setFieldText(QLineEdit* field, const QString& text)
{
    // The program's own texts are not cut to the typing limit.
    auto* limit = static_cast<LengthLimit*>(const_cast<QValidator*>(field->validator()));
    limit->setSuspended(true);
    field->setText(text);
    limit->setSuspended(false);
}

void Tmain::fieldExit(QLineEdit* field, const char* fallback)
{
    const std::string before = local8(field->text());
    const std::string after = leaveFieldText(before, fallback);
    if (after != before)
        setFieldText(field, QString::fromLocal8Bit(after));
}

void Tmain::ed_2optionExit()
{
    fieldExit(ed_2optionField, "0.1");
}
void Tmain::ed_5optionExit()
{
    fieldExit(ed_5optionField, "0.1");
}
void Tmain::ed_beginsecExit()
{
    fieldExit(ed_beginsecField, "1.000");
}
void Tmain::ed_endsecExit()
{
    fieldExit(ed_endsecField, "1.000");
}
void Tmain::ed_beginsec2Exit()
{
    fieldExit(ed_beginsec2Field, "1.000");
}
void Tmain::ed_endsec2Exit()
{
    fieldExit(ed_endsec2Field, "1.000");
}

void Tmain::cb1Click()
{
    if (cb1->isChecked()) {
        ed_2optionField->setEnabled(false);
        setFieldText(ed_2optionField, QStringLiteral("0.01"));
    } else {
        ed_2optionField->setEnabled(true);
    }
}

void Tmain::cb2Click()
{
    if (cb2->isChecked()) {
        ed_5optionField->setEnabled(false);
        setFieldText(ed_5optionField, QStringLiteral("0.00"));
    } else {
        ed_5optionField->setEnabled(true);
    }
}

// --- Start and completion ---

void Tmain::BitBtn1Click()
{
    if (rowCount() == 0) {
        dialogs_.message(this, QStringLiteral("Error"),
                         QStringLiteral("Please add files at first!"), MessageIcon::error);
        return;
    }
    if (!browsefolder(QStringLiteral("Select an output folder for output files"), outputfolder_))
        return;
    if (progress_ == nullptr)
        return;
    progress_->Label1->clear();
    progress_->Label2->clear();
    progress_->Gauge1->setValue(0);
    stopflag_ = false;
    progress_->exec();
}

void Tmain::Timer_endmsgTimer()
{
    Timer_endmsg->stop();
    dialogs_.message(this, QString(), QStringLiteral("The process completed successfully"),
                     MessageIcon::exclamation);
}

// --- The menu ---

void Tmain::Exit1Click()
{
    close();
}

void Tmain::HelpContents1Click()
{
    dialogs_.openUrl(helpPageUrl());
}

void Tmain::About1Click()
{
    if (about_ != nullptr)
        about_->exec();
}

// --- Keys, leaving a field, drops ---

bool Tmain::eventFilter(QObject* watched, QEvent* event)
{
    if (dragAppMessage(watched, event))
        return true;

    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            ListView1KeyDown(key);
            return true;
        }
        return false;
    }

    struct Field {
        QLineEdit* edit;
        void (Tmain::*exit)();
    };
    const Field fields[] = {
        {ed_2optionField, &Tmain::ed_2optionExit},     {ed_5optionField, &Tmain::ed_5optionExit},
        {ed_beginsecField, &Tmain::ed_beginsecExit},   {ed_endsecField, &Tmain::ed_endsecExit},
        {ed_beginsec2Field, &Tmain::ed_beginsec2Exit}, {ed_endsec2Field, &Tmain::ed_endsec2Exit}};
    for (const Field& field : fields) {
        if (watched != field.edit)
            continue;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            return !numberKeyPasses(key->key(), key->modifiers(), key->text());
        }
        if (event->type() == QEvent::FocusOut) {
            // Only a move to another control of this window leaves the field; a menu, a popup
            // or another window taking over does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason)
                (this->*field.exit)();
        }
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace velmora
