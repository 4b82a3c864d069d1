// The main window's modes and their parameter fields: the controls, the leave-field check, the
// three "Default" boxes and the threshold's "Automatic" box.
#include "ui/p_main.h"

#include "rules/field_rules.h"
#include "rules/silence_threshold.h"
#include "ui/list_preview.h"
#include "ui/local_text.h"
#include "ui/number_edit.h"
#include "ui/threshold_choice.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QValidator>

namespace velmora
{

namespace
{

QString fieldText(const FieldRule& rule)
{
    // The text is built from the rule's data pointer and size, so no terminating zero is needed.
    // It is read as Latin-1, one byte to one character.
    return QString::fromLatin1(rule.initial.data(), static_cast<qsizetype>(rule.initial.size()));
}

// Cuts typed and pasted text to the field's length, as a plain edit control does, while a longer
// text set by the program itself (the leave-field check can add a "0") is kept.
class LengthLimit final : public QValidator
{
public:
    LengthLimit(int limit, QLineEdit* field) : QValidator(field), limit_(limit)
    {
        // previousLength_ follows every change, including the program's own setText, so validate
        // can compare a new text with the length before the edit.
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { previousLength_ = static_cast<int>(text.size()); });
    }
    State validate(QString& text, int& cursor) const override
    {
        // The validator always answers Acceptable, so it never rejects an edit. It only trims the
        // text through limitInsertion, and does nothing while suspended.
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

// A label that names the field it stands by, for a screen reader.
// A control of the window with its caption and the name that tests and screen readers know it by.
template <typename Control> Control* named(QWidget* parent, const char* name, const QString& text)
{
    // Every control made this way takes its caption first and its parent second, as QLabel,
    // QRadioButton and the check boxes do.
    auto* control = new Control(text, parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, QWidget* buddy)
{
    auto* l = named<QLabel>(parent, name, text);
    l->move(x, y);
    // The label is sized to its text after moving, so the x and y give its top-left corner and the
    // caption is never clipped.
    l->adjustSize();
    l->setBuddy(buddy);
    return l;
}

QLabel* helpText(QWidget* parent, const char* name, const QString& text, const QRect& at)
{
    auto* l = named<QLabel>(parent, name, text);
    // Help texts wrap inside a fixed rectangle rather than sizing to their text.
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(at);
    return l;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text, const QRect& at)
{
    auto* r = named<QRadioButton>(parent, name, text);
    r->setGeometry(at);
    return r;
}

} // namespace

QLineEdit* Tmain::numberField(const char* name, const QString& text, int limit, const QRect& at,
                              const QString& accessibleName)
{
    // Every field is a child of GroupBox2, so buildOptions creates the group before its first
    // number field.
    auto* field = new QLineEdit(GroupBox2);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(at);
    // The validator is installed before the initial setText, so its textChanged connection records
    // the initial length.
    field->setValidator(new LengthLimit(limit, field));
    field->setText(text);
    field->setAccessibleName(accessibleName);
    // Composed input would slip past the key filter, and a drop past both the filter and the
    // leave-field check.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setAcceptDrops(false);
    return field;
}

void Tmain::buildOptions()
{
    GroupBox2 = new QGroupBox(Panel12);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setAccessibleName(QStringLiteral("Mode and its settings"));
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
    // The last mode starts checked.
    radio_all->setChecked(true);

    ed_2optionField =
        numberField("ed_2option", fieldText(minimumDurationField), minimumDurationField.maxLength,
                    {618, 17, 41, 21}, QStringLiteral("Minimum non-silence duration, seconds"));
    // Each field starts disabled because its Default box starts checked. cb1Click and cb2Click
    // switch the pair together.
    ed_2optionField->setEnabled(false);
    label(g, "label_2option", QStringLiteral("Minimum non-silence duration"), 441, 20,
          ed_2optionField);
    label(g, "label_2option_sec", QStringLiteral("sec"), 663, 20, ed_2optionField);
    cb1 = new QCheckBox(QStringLiteral("Default"), g);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->setAccessibleName(QStringLiteral("Default minimum non-silence duration"));
    cb1->setGeometry(698, 21, 63, 17);
    cb1->setChecked(true);
    const QLabel* help1 = helpText(
        g, "label_2option_help",
        QStringLiteral("This option indications the amount of time that non-silence must be "
                       "detected. By increasing the value, burst of noise can be treated as "
                       "silence and trimmed off. Default is 0.01"),
        {441, 43, 348, 39});
    // The field's screen reader description reuses the help label's visible text, so the two
    // cannot drift apart.
    ed_2optionField->setAccessibleDescription(help1->text());

    ed_5optionField = numberField("ed_5option", fieldText(keptSilenceField),
                                  keptSilenceField.maxLength, {649, 102, 41, 21},
                                  QStringLiteral("Maximum silence duration to be left, seconds"));
    ed_5optionField->setEnabled(false);
    label(g, "label_5option", QStringLiteral("Maximum silence duration to be left"), 441, 106,
          ed_5optionField);
    label(g, "label_5option_sec", QStringLiteral("sec"), 692, 106, ed_5optionField);
    cb2 = new QCheckBox(QStringLiteral("Default"), g);
    cb2->setObjectName(QStringLiteral("cb2"));
    cb2->setAccessibleName(QStringLiteral("Default maximum silence duration"));
    cb2->setGeometry(724, 106, 63, 17);
    cb2->setChecked(true);
    const QLabel* help2 = helpText(g, "label_5option_help",
                                   QStringLiteral("This option specifies a period of silence that "
                                                  "will be kept after trimming. Default is 0, "
                                                  "which is equal to trimming all silences."),
                                   {441, 124, 346, 26});
    ed_5optionField->setAccessibleDescription(help2->text());

    const QString threshold = fieldText(thresholdField);
    ed_thresholdField = numberField("ed_threshold", threshold, thresholdField.maxLength,
                                    {550, 156, 46, 21}, QStringLiteral("Silence threshold"));
    ed_thresholdField->setEnabled(false);
    label(g, "label_threshold", QStringLiteral("Silence threshold:"), 441, 159, ed_thresholdField);
    label(g, "label_threshold_db", QStringLiteral("dB"), 600, 159, ed_thresholdField);
    cb3 = new QCheckBox(QStringLiteral("Default"), g);
    cb3->setObjectName(QStringLiteral("cb3"));
    cb3->setAccessibleName(QStringLiteral("Default silence threshold"));
    cb3->setGeometry(632, 159, 63, 17);
    cb3->setChecked(true);
    cbk_autothreshold = new QCheckBox(QStringLiteral("Automatic"), g);
    cbk_autothreshold->setObjectName(QStringLiteral("cbk_autothreshold"));
    cbk_autothreshold->setAccessibleName(QStringLiteral("Automatic silence threshold"));
    cbk_autothreshold->setAccessibleDescription(
        QStringLiteral("Each file gets a level just above its own background noise"));
    cbk_autothreshold->setGeometry(700, 159, 86, 17);
    const QLabel* help3 =
        helpText(g, "label_threshold_help",
                 QStringLiteral("Sound quieter than this level counts as silence. Raise it "
                                "(towards -30) for noisy recordings, lower it for quiet ones. "
                                "Automatic sets it just above each file's noise. Default is ") +
                     threshold,
                 {441, 179, 346, 39});
    ed_thresholdField->setAccessibleDescription(help3->text());

    // radio_all2 bears radio_begin2's caption; its line reads on through its two fields, and a
    // screen reader hears the whole sentence as its name.
    const QString beginning = QStringLiteral("Add silence at the beginning");
    radio_begin2 = radio(g, "radio_begin2", beginning, {13, 142, 188, 17});
    ed_beginsecField =
        numberField("ed_beginsec", fieldText(paddingField), paddingField.maxLength,
                    {195, 142, 52, 21}, QStringLiteral("Silence added at the beginning, seconds"));
    label(g, "label_beginsec_sec", QStringLiteral("sec"), 248, 144, ed_beginsecField);
    radio_end2 =
        radio(g, "radio_end2", QStringLiteral("Add silence at the end"), {13, 170, 147, 17});
    ed_endsecField =
        numberField("ed_endsec", fieldText(paddingField), paddingField.maxLength,
                    {161, 168, 52, 21}, QStringLiteral("Silence added at the end, seconds"));
    label(g, "label_endsec_sec", QStringLiteral("sec"), 215, 172, ed_endsecField);
    // radio_all2 shows the same caption as radio_begin2, and only its accessible name tells the
    // two apart.
    radio_all2 = radio(g, "radio_all2", beginning, {13, 196, 188, 17});
    radio_all2->setAccessibleName(QStringLiteral("Add silence at the beginning and end"));
    ed_beginsec2Field = numberField(
        "ed_beginsec2", fieldText(paddingField), paddingField.maxLength, {196, 196, 52, 21},
        QStringLiteral("Both ends: silence added at the beginning, seconds"));
    label(g, "label_beginsec2_sec", QStringLiteral("sec and end"), 251, 198, ed_beginsec2Field);
    ed_endsec2Field = numberField("ed_endsec2", fieldText(paddingField), paddingField.maxLength,
                                  {324, 196, 52, 21},
                                  QStringLiteral("Both ends: silence added at the end, seconds"));
    label(g, "label_endsec2_sec", QStringLiteral("sec"), 378, 198, ed_endsec2Field);

    connect(cb1, &QCheckBox::clicked, this, [this] { cb1Click(); });
    connect(cb2, &QCheckBox::clicked, this, [this] { cb2Click(); });
    connect(cb3, &QCheckBox::clicked, this, [this] { cb3Click(); });
    connect(cbk_autothreshold, &QCheckBox::clicked, this, [this] { cbk_autothresholdClick(); });

    // Tab enters the group of modes at its checked button, wherever the check moves.
    for (QRadioButton* r : radios())
        connect(r, &QRadioButton::toggled, this, [this] { keepCheckedRadioTabStop(); });
    // The toggled connections fire only on later changes, so the first tab stop is set here by
    // hand.
    keepCheckedRadioTabStop();
}

QList<QRadioButton*> Tmain::radios() const
{
    // The seven modes in their order in the window.
    return {radio_begin,  radio_end,  radio_beginend, radio_all,
            radio_begin2, radio_end2, radio_all2};
}

void Tmain::keepCheckedRadioTabStop()
{
    // Qt makes the focused button of the group its one tab stop; the checked one it must be.
    for (QRadioButton* r : radios())
        r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void Tmain::setFieldText(QLineEdit* field, const QString& text)
{
    // The program's own texts are not cut to the typing limit.
    auto* limit = static_cast<LengthLimit*>(const_cast<QValidator*>(field->validator()));
    // While suspended, validate leaves the text whole, so a text that the leave-field check
    // lengthened past the limit (for example by adding a "0") survives.
    limit->setSuspended(true);
    field->setText(text);
    limit->setSuspended(false);
}

void Tmain::fieldExit(QLineEdit* field, const char* fallback)
{
    const std::string before = local8(field->text());
    const std::string after = leaveFieldText(before, fallback);
    // The text is set again only when the check changed it, which avoids a needless textChanged
    // signal.
    if (after != before)
        setFieldText(field, QString::fromLocal8Bit(after));
}

void Tmain::ed_2optionExit()
{
    // Each exit gives leaveFieldText its own fallback text: "0.1" for the two duration fields and
    // "1.000" for the four padding fields.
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

void Tmain::ed_thresholdExit()
{
    const std::string before = local8(ed_thresholdField->text());
    // The threshold check takes the lowest, highest and default levels from the silence threshold
    // rules, not from a fallback text.
    const std::string after =
        leaveDecibelFieldText(before, lowestThreshold, highestThreshold, defaultThreshold);
    if (after != before)
        setFieldText(ed_thresholdField, QString::fromLocal8Bit(after));
}

void Tmain::cb1Click()
{
    if (cb1->isChecked()) {
        ed_2optionField->setEnabled(false);
        // Checking Default puts the rule's initial text back. Unchecking it enables the field but
        // leaves its current text as it is.
        setFieldText(ed_2optionField, fieldText(minimumDurationField));
    } else {
        ed_2optionField->setEnabled(true);
    }
}

void Tmain::cb2Click()
{
    if (cb2->isChecked()) {
        ed_5optionField->setEnabled(false);
        // The reset text is the literal "0.00".
        setFieldText(ed_5optionField, QStringLiteral("0.00"));
    } else {
        ed_5optionField->setEnabled(true);
    }
}

void Tmain::setThresholdControls(const ThresholdControls& controls)
{
    // All four parts come from one computed ThresholdControls, so the two boxes, the field's state
    // and its text change together.
    cb3->setChecked(controls.defaultChecked);
    cbk_autothreshold->setChecked(controls.automaticChecked);
    ed_thresholdField->setEnabled(controls.fieldEnabled);
    setFieldText(ed_thresholdField, QString::fromLocal8Bit(controls.fieldText));
    // The field's text may stay as it was while the setting changes (to or from "auto").
    preview->settingsChanged();
}

void Tmain::cb3Click()
{
    // The new state is computed from the box's state after the click and the field's current text.
    // afterAutomaticClick below follows the same pattern.
    setThresholdControls(afterDefaultClick(cb3->isChecked(), local8(ed_thresholdField->text())));
}

void Tmain::cbk_autothresholdClick()
{
    setThresholdControls(
        afterAutomaticClick(cbk_autothreshold->isChecked(), local8(ed_thresholdField->text())));
}

void Tmain::showSelectedThreshold(const std::string& threshold)
{
    // A threshold is shown only while Automatic is checked. The field is left unchanged when it
    // already holds the same text.
    if (!cbk_autothreshold->isChecked())
        return;
    const QString text = QString::fromLocal8Bit(threshold);
    if (ed_thresholdField->text() != text)
        setFieldText(ed_thresholdField, text);
}

} // namespace velmora
