// The main window's keyboard and event handling: the keyboard order, the key filter and the
// leave-field check of the parameter fields, Delete in the list and Enter on a focused button.
#include "ui/p_main.h"

#include "ui/play_controls.h"
#include "ui/waveform_strip.h"

#include "ui/number_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace velmora
{

void Tmain::setTabOrder()
{
    // The chain runs from the list and the playback controls through the list buttons and every
    // mode with its fields. The folder button is not in it.
    const QList<QWidget*> order{ListView1,
                                waveform,
                                playControls->playButton(),
                                playControls->playCutsButton(),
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
                                ed_thresholdField,
                                cb3,
                                cbk_autothreshold,
                                cbk_audioformatconverting,
                                cb_audioformat,
                                cbk_goon};
    // Linking each widget to the next, pair by pair, gives a chain of 28 links for the 29 widgets.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

bool Tmain::playKey(QObject* watched, const QKeyEvent& key)
{
    // Chords with Ctrl, Alt or Meta are never treated as playback keys, so they reach the
    // shortcuts and the menus.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Space in the list or on the waveform plays or stops, as a media player's does.
    if (key.key() == Qt::Key_Space && (watched == ListView1 || watched == waveform) &&
        playControls->available()) {
        // An auto-repeated Space is consumed without toggling, so holding the key does not flip
        // between play and stop.
        if (!key.isAutoRepeat())
            playControls->togglePlay();
        return true;
    }
    // Escape stops playback from anywhere in the window; otherwise it is left alone.
    if (key.key() == Qt::Key_Escape && playControls->playing() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        playControls->stop();
        return true;
    }
    return false;
}

bool Tmain::eventFilter(QObject* watched, QEvent* event)
{
    // Drag handling comes first. Its events are not key presses, so it never hides a key from the
    // checks below.
    if (dragAppMessage(watched, event))
        return true;

    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && playKey(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    // playKey has already taken Space, so the list keeps only Delete here. Every other key in the
    // list returns false at once and never reaches the button and field checks.
    if (watched == ListView1 && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            ListView1KeyDown(key);
            return true;
        }
        return false;
    }

    // Enter presses the focused button, as Space does; Qt leaves that to dialogs.
    if (type == QEvent::KeyPress && (watched == btn_add || watched == btn_remove ||
                                     watched == btn_clear || watched == BitBtn1)) {
        // BitBtn1 is cast to QPushButton together with the three list buttons.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool chord =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!enter || chord)
            return false;
        // An auto-repeated Enter is consumed but does not click again, so holding Enter presses
        // the button once.
        if (!key->isAutoRepeat())
            static_cast<QPushButton*>(watched)->click();
        return true;
    }

    // A radio button losing focus makes the tab stop follow the checked mode again. The event then
    // goes on, since no field matches a radio button.
    if (type == QEvent::FocusOut && watched->parent() == GroupBox2 &&
        qobject_cast<QRadioButton*>(watched) != nullptr)
        keepCheckedRadioTabStop();

    struct Field {
        QLineEdit* edit;
        void (Tmain::*exit)();
        bool takesMinus = false;
    };
    // Only the threshold field takes a minus sign. The other six fields use the plain number
    // check.
    const Field fields[] = {{ed_2optionField, &Tmain::ed_2optionExit},
                            {ed_5optionField, &Tmain::ed_5optionExit},
                            {ed_beginsecField, &Tmain::ed_beginsecExit},
                            {ed_endsecField, &Tmain::ed_endsecExit},
                            {ed_beginsec2Field, &Tmain::ed_beginsec2Exit},
                            {ed_endsec2Field, &Tmain::ed_endsec2Exit},
                            {ed_thresholdField, &Tmain::ed_thresholdExit, true}};
    for (const Field& field : fields) {
        if (watched != field.edit)
            continue;
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!field.takesMinus)
                return !numberKeyPasses(key->key(), key->modifiers(), key->text());
            const QLineEdit* edit = field.edit;
            // Without a selection, start and end are both the cursor. With one, the signed check
            // sees the range the typed character will replace.
            const int start =
                edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
            return !signedNumberKeyPasses(key->key(), key->modifiers(), key->text(), edit->text(),
                                          start, end);
        }
        if (type == QEvent::FocusOut) {
            // Only a move to another control of this window leaves the field; a menu, a popup
            // or another window taking over does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Tab, Backtab, a mouse click or any other focus move within the window runs the
            // field's exit. The exit therefore also runs on a move to a control that cannot change
            // the field's text.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason)
                (this->*field.exit)();
        }
        // The field still gets the event: a focus-out is never consumed, and a key press returns
        // before this point.
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace velmora
