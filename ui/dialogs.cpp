#include "ui/dialogs.h"

#include "ui/desktop_notification.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{

namespace
{

// A text laid out in lines of at most `width` pixels: one layout for each paragraph (the text
// between line breaks), broken where Unicode lets a line break and anywhere within a run longer
// than a line. The text itself is never changed for the sake of the layout.
class WrappedText
{
public:
    WrappedText(const QString& text, const QFont& font, qreal width, QPaintDevice* device = nullptr,
                Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        QTextOption option(Qt::AlignLeft); // the leading side: the right in a right-to-left layout
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(direction);
        qsizetype start = 0;
        while (true) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            const qsizetype stop = end < 0 ? text.size() : end;
            auto layout =
                std::make_unique<QTextLayout>(text.mid(start, stop - start), font, device);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid();
                 line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, height_));
                height_ += line.height();
                naturalWidth_ = std::max(naturalWidth_, line.naturalTextWidth());
            }
            layout->endLayout();
            paragraphs_.push_back({start, std::move(layout)});
            if (end < 0)
                break;
            start = end + 1;
        }
    }

    qreal height() const { return height_; }
    qreal naturalWidth() const { return naturalWidth_; } // of the widest line

    void draw(QPainter* painter, const QPointF& at) const
    {
        for (const Paragraph& paragraph : paragraphs_)
            paragraph.layout->draw(painter, at);
    }

    // Each line as a piece of `text`, the one the layout was made from.
    QStringList lines(const QString& text) const
    {
        QStringList result;
        for (const Paragraph& paragraph : paragraphs_) {
            const int count = paragraph.layout->lineCount();
            for (int i = 0; i < count; ++i) {
                const QTextLine line = paragraph.layout->lineAt(i);
                const bool breakFollows = i + 1 == count && &paragraph != &paragraphs_.back();
                result << text.mid(paragraph.start + line.textStart(),
                                   line.textLength() + (breakFollows ? 1 : 0));
            }
        }
        return result;
    }

private:
    struct Paragraph {
        qsizetype start; // in the whole text
        std::unique_ptr<QTextLayout> layout;
    };
    std::vector<Paragraph> paragraphs_;
    qreal height_ = 0;
    qreal naturalWidth_ = 0;
};

// A message box's text as it is, wrapped by WrappedText. It stands in for the box's own label,
// whose word wrap cannot break a long path. Being a label, it is read out as one, by its text.
class MessageText final : public QLabel
{
public:
    MessageText(const QString& text, QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("velmora_msgbox_text"));
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setText(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The width that the box's icon and margins take beside the text.
    void setBeside(int width)
    {
        beside_ = width;
        updateGeometry();
    }

    QSize minimumSizeHint() const override
    {
        // As wide as the text, up to where Qt's box would wrap its own label: where the box is
        // as wide as half the screen or 500 pixels.
        const int boxLimit = std::min(screen()->availableGeometry().width() / 2, 500);
        const int limit = std::max(boxLimit - beside_, boxLimit / 2);
        const WrappedText unwrapped(text(), font(), QWIDGETSIZE_MAX, device());
        const int width = std::min(static_cast<int>(std::ceil(unwrapped.naturalWidth())), limit);
        const QMargins margins = contentsMargins();
        return {width + margins.left() + margins.right(), heightForWidth(width)};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins margins = contentsMargins();
        const WrappedText wrapped(text(), font(), width - margins.left() - margins.right(),
                                  device());
        return static_cast<int>(std::ceil(wrapped.height())) + margins.top() + margins.bottom();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        const WrappedText wrapped(text(), font(), area.width(), this, layoutDirection());
        // Centred from top to bottom beside the icon, as the box's own label is.
        const qreal top = area.top() + std::max<qreal>(0, (area.height() - wrapped.height()) / 2);
        wrapped.draw(&painter, QPointF(area.left(), top));
    }

private:
    QPaintDevice* device() const { return const_cast<MessageText*>(this); }

    int beside_ = 0;
};

// Qt's message box (caption, icon, buttons, owner, the text as QMessageBox::text() and as the
// box's accessible value) with the text shown by MessageText and copied whole by Ctrl+C.
class MessageBox final : public QMessageBox
{
public:
    MessageBox(QWidget* owner, const QString& text)
        : QMessageBox(owner), shown_(new MessageText(text, this))
    {
        setTextFormat(Qt::PlainText); // paths may look like markup
        setText(text);
    }

    // Puts the text in the place of the box's own label, which stays, hidden, as the holder of
    // text(), and tells it the room the rest of the box takes beside it. Qt builds the box's
    // layout anew when its icon or style changes.
    void placeText()
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid == nullptr)
            return;
        if (grid->indexOf(shown_) < 0) {
            auto* label =
                findChild<QLabel*>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
            const int at = label == nullptr ? -1 : grid->indexOf(label);
            if (at < 0)
                return;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            delete grid->takeAt(at);
            label->hide();
            grid->addWidget(shown_, row, column, rows, columns);
        }
        shown_->setBeside(0);
        grid->invalidate();
        shown_->setBeside(grid->totalMinimumSize().width() - shown_->minimumSizeHint().width());
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            placeText();
    }

    void showEvent(QShowEvent* event) override
    {
        placeText(); // measured as polished for its screen, before Qt sizes the box
        QMessageBox::showEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Qt's box copies itself only on Windows, and there with its caption and buttons.
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(text());
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    MessageText* shown_;
};

} // namespace

QStringList messageLines(const QString& text, const QFont& font, int width)
{
    return WrappedText(text, font, width).lines(text);
}

namespace
{

// Shows a message box; with `details`, a "Details..." button beside OK, whose choice is returned.
bool showMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon,
                 bool details)
{
    MessageBox box(owner, text);
    // An empty title would make X11 show the application's name; a blank keeps it empty.
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    switch (icon) {
    case MessageIcon::none:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    QPushButton* more = nullptr;
    if (details) {
        more = box.addButton(QStringLiteral("Details..."), QMessageBox::ActionRole);
        more->setAccessibleName(QStringLiteral("Details"));
        box.setDefaultButton(QMessageBox::Ok);
    }
    box.placeText();
    box.exec();
    return more != nullptr && box.clickedButton() == more;
}

} // namespace

void QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                        MessageIcon icon)
{
    showMessage(owner, caption, text, icon, false);
}

bool QtDialogs::messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                                   MessageIcon icon)
{
    return showMessage(owner, caption, text, icon, true);
}

std::optional<QString> QtDialogs::saveFile(QWidget* owner, const QString& title,
                                           const QString& suggested, const QString& filter)
{
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QStringList> QtDialogs::openFiles(QWidget* owner, const QString& filter)
{
    QFileDialog dialog(owner);
    // Qt's own dialog matches the patterns without regard to case, as the program promises;
    // a desktop's native dialog may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* owner, const QString& title,
                                               const QString& initial)
{
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!initial.isEmpty()) {
        // Open on the folder's parent with the folder selected, so that OK confirms it.
        const QFileInfo folder(initial);
        dialog.setDirectory(folder.absolutePath());
        if (!folder.fileName().isEmpty())
            dialog.selectFile(folder.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void QtDialogs::notify(const QString& summary, const QString& body)
{
    DesktopNotification::send(summary, body);
}

} // namespace velmora
