/*
 * Number text helpers and the base of every modifier settings window. The helpers format and parse
 * in the user's locale without thousands groups, so shown text reads back as typed. A window is a
 * top-level widget that deletes itself on close. Initialise builds the caption, calls the derived
 * BuildControls, names the inputs and sets the title. Every control sends a user's change through
 * ApplyEdit, and the Updating flag holds changes back while the window fills or rewrites its own
 * text. Edits applied when editing is done are kept with their TFieldText, so ShowValuesInEffect
 * can bring them up to date later.
 */
#include "modifiers/ui/uModifierSettingsBase.h"

#include "base/uNumberText.h"
#include "editor/api/uAccessibleNames.h"

#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
// The text an edit showed or last applied; editing-done takes only other text.
const char* const kAppliedText = "appliedText";
}  // namespace

QLocale SettingsLocale()
{
    // The user's decimal separator, but no thousands groups: 3600 is "3600.00".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString SettingsDecimalText(double Value, int Decimals)
{
    const QLocale locale = SettingsLocale();
    const QString fixed = locale.toString(Value, 'f', Decimals);
    // Zero, NaN, infinity and any value whose fixed text reads back as nonzero keep the fixed
    // text. With 2 decimals, 3.5 gives "3.50", but 0.00001 gives "0.00", reads back as 0, and
    // falls through to 'g'.
    if (Value == 0 || !std::isfinite(Value) || locale.toDouble(fixed) != 0)
        return fixed;
    // The decimals would show a value in effect as zero: as many significant digits as it
    // takes for the text to read back as the same value.
    return locale.toString(Value, 'g', SignificantDigitsOf(static_cast<float>(Value)));
}

QString SettingsFixedText(double Value, int Decimals)
{
    // Rounding to 6 significant digits removes float noise: 0.1f widened to double is
    // 0.100000001490116, and it reads as 0.1 before formatting.
    const double rounded = QString::number(Value, 'g', 6).toDouble();
    return SettingsDecimalText(rounded, Decimals);
}

// Trailing zeros are dropped only when the text has a decimal point, so "100" stays as it is. For
// example, 1.50 gives "1.5", 2.00 gives "2", and -0.001 gives "-0.00", then "-0", then "0".
QString SettingsPictureText(double Value)
{
    const QLocale locale = SettingsLocale();
    QString text = locale.toString(Value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

std::optional<float> ParseSettingsFloat(const QString& Text)
{
    bool ok = false;
    const double v = QLocale().toDouble(Text.trimmed(), &ok);
    // A value such as 1e39 parses as a double but is out of range for a float, so it gives
    // nothing.
    if (!ok || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(v);
}

std::optional<int32_t> ParseSettingsInt(const QString& Text)
{
    bool ok = false;
    // QLocale::toInt reports an out-of-range value as a failure, so it gives nothing too.
    const int v = QLocale().toInt(Text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

TModifierSettingsForm::TModifierSettingsForm(TScene* Scene, const TModifierRef& Ref)
    : QWidget(nullptr, Qt::Window), Scene(Scene), Ref(Ref)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ModifierSettingsForm"));
}

void TModifierSettingsForm::Initialise()
{
    TSceneObject* object = GetSceneObject();
    TModifier* modifier = GetModifier();
    if (object && modifier)
        BaseCaption = QString::fromStdString(object->Name) + QStringLiteral(" - ") +
                      QString::fromStdString(modifier->GetDisplayName());
    // A default size only; the derived BuildControls usually resizes the window itself.
    resize(300, 200);
    Built = BuildControls();
    // Runs after BuildControls, so every input it names already exists.
    NameInputControls(*this);
    RefreshTitle();
}

void TModifierSettingsForm::RefreshTitle()
{
    if (BaseCaption.isEmpty()) {
        setWindowTitle(QStringLiteral("Modifier Settings") +
                       (Built ? QString() : QStringLiteral(" (not found)")));
        return;
    }
    QString caption = BaseCaption;
    const TSceneObject* object = GetSceneObject();
    const TModifier* modifier = GetModifier();
    // When a modifier is found its object was found too, so the object can be dereferenced in the
    // else branch.
    if (!Built || !modifier) {
        caption += QStringLiteral(" (not found)");
    } else {
        const TModifierStack& stack = object->GetModifiers();
        int32_t sameType = 0;
        // Only modifiers of the same type are counted, but the position uses the whole stack. In a
        // stack of bend, skew, bend, the second bend reads " (3 of 3)".
        for (int32_t i = 0; i < stack.Count(); ++i)
            sameType += stack.GetItem(i)->GetTypeId() == modifier->GetTypeId() ? 1 : 0;
        if (sameType > 1)
            caption += QStringLiteral(" (%1 of %2)")
                           .arg(stack.IndexOfId(modifier->GetId()) + 1)
                           .arg(stack.Count());
    }
    if (caption != windowTitle())
        setWindowTitle(caption);
}

TSceneObject* TModifierSettingsForm::GetSceneObject() const
{
    // Gives null as well when the node is not a scene object, since dynamic_cast fails then.
    if (!Scene)
        return nullptr;
    return dynamic_cast<TSceneObject*>(Scene->FindNodeById(Ref.NodeId));
}

TModifier* TModifierSettingsForm::GetModifier() const
{
    TSceneObject* object = GetSceneObject();
    return object ? object->GetModifiers().FindById(Ref.ModifierId) : nullptr;
}

QLabel* TModifierSettingsForm::AddLabel(const QString& Caption, int X, int Y, int W)
{
    auto* label = new QLabel(Caption, this);
    // The label is sized to its caption first; a positive W then sets only the width.
    label->adjustSize();
    label->move(X, Y);
    if (W > 0)
        label->resize(W, label->height());
    return label;
}

QCheckBox* TModifierSettingsForm::AddEnabledCheck(int Width)
{
    TModifier* modifier = GetModifier();
    QCheckBox* box = AddCheck(QStringLiteral("Enabled"), 8, 8, Width,
                              modifier && modifier->GetEnabled(), [this](bool on) {
                                  if (TModifier* m = GetModifier())
                                      m->SetEnabled(on);
                              });
    box->setObjectName(QStringLiteral("Enabled"));
    return box;
}

QCheckBox* TModifierSettingsForm::AddCheck(const QString& Caption, int X, int Y, int W,
                                           bool Checked, std::function<void(bool)> Click)
{
    auto* box = new QCheckBox(Caption, this);
    box->setGeometry(X, Y, W, box->sizeHint().height());
    // Set before connect, so the starting state sends no toggled signal.
    box->setChecked(Checked);
    box->setObjectName(Caption);
    // toggled, not clicked: an assistive tool's toggle sends no click.
    connect(box, &QCheckBox::toggled, this, [this, Click](bool on) {
        // While Updating is set, a state change does not reach the modifier.
        if (!Updating)
            ApplyEdit([&] { Click(on); });
    });
    return box;
}

QComboBox* TModifierSettingsForm::AddCombo(int X, int Y, int W, const QStringList& Items, int Index,
                                           std::function<void(int)> Pick)
{
    auto* combo = new QComboBox(this);
    combo->addItems(Items);
    combo->setGeometry(X, Y, W, combo->sizeHint().height());
    // An index outside the item list shows no selection. Only activated, which comes from the
    // user, applies a pick.
    combo->setCurrentIndex(Index >= 0 && Index < Items.size() ? Index : -1);
    connect(combo, &QComboBox::activated, this, [this, Pick](int index) {
        if (!Updating && index >= 0)
            ApplyEdit([&] { Pick(index); });
    });
    return combo;
}

void TModifierSettingsForm::ShowFieldText(QLineEdit& Edit, const TFieldText& Shown)
{
    const std::optional<QString> text = Shown ? Shown() : std::nullopt;
    // Leaves the text alone when it already matches, so the edit keeps its cursor.
    if (!text || *text == Edit.text())
        return;
    // The caller's Updating is restored rather than cleared, so a call made during a build leaves
    // Updating still set.
    const bool updating = Updating;
    Updating = true;
    Edit.setText(*text);
    Updating = updating;
}

QLineEdit* TModifierSettingsForm::AddEditingDoneEdit(int X, int Y, int W, TFieldText Shown,
                                                     std::function<void(const QString&)> Apply)
{
    auto* edit = new QLineEdit(Shown ? Shown().value_or(QString()) : QString(), this);
    edit->setGeometry(X, Y, W, edit->sizeHint().height());
    // Recorded so that leaving the edit unchanged applies nothing.
    edit->setProperty(kAppliedText, edit->text());
    // QPointer turns null once the edit is deleted, so ShowValuesInEffect skips it.
    EditingDoneEdits.emplace_back(edit, Shown);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, Shown, Apply] {
        const QString text = edit->text();
        // Enter and the focus loss that may follow both end editing; the second finds the text
        // already applied and returns.
        if (Updating || text == edit->property(kAppliedText).toString())
            return;
        ApplyEdit([&] { Apply(text); });
        // What took effect: a clamped value shows as clamped.
        ShowFieldText(*edit, Shown);
        // Records the text shown now, which may be the clamped value rather than what was typed.
        edit->setProperty(kAppliedText, edit->text());
    });
    return edit;
}

void TModifierSettingsForm::ShowValuesInEffect()
{
    for (auto& [edit, shown] : EditingDoneEdits) {
        if (!edit)
            continue;
        ShowFieldText(*edit, shown);
        // Resets the applied text, so leaving the edit after a refresh applies nothing.
        edit->setProperty(kAppliedText, edit->text());
    }
}

QLineEdit* TModifierSettingsForm::AddFloatEdit(int X, int Y, int W, TFieldText Shown,
                                               std::optional<float> Fallback,
                                               std::function<void(float)> Apply)
{
    return AddEditingDoneEdit(X, Y, W, std::move(Shown), [Fallback, Apply](const QString& text) {
        const std::optional<float> v = ParseSettingsFloat(text);
        if (v)
            Apply(*v);
        else if (Fallback)
            Apply(*Fallback);
    });
}

QLineEdit* TModifierSettingsForm::AddIntEdit(int X, int Y, int W, TFieldText Shown,
                                             std::optional<int32_t> Fallback,
                                             std::function<void(int32_t)> Apply)
{
    return AddEditingDoneEdit(X, Y, W, std::move(Shown), [Fallback, Apply](const QString& text) {
        const std::optional<int32_t> v = ParseSettingsInt(text);
        if (v)
            Apply(*v);
        else if (Fallback)
            Apply(*Fallback);
    });
}

QLineEdit* TModifierSettingsForm::AddLiveEdit(int X, int Y, int W, TFieldText Shown,
                                              std::function<void(const QString&)> Apply)
{
    auto* edit = new QLineEdit(Shown ? Shown().value_or(QString()) : QString(), this);
    edit->setGeometry(X, Y, W, edit->sizeHint().height());
    // textEdited comes only from the user's typing, not from setText, so ShowFieldText does not
    // feed back into Apply.
    connect(edit, &QLineEdit::textEdited, this, [this, Apply](const QString& text) {
        if (!Updating)
            ApplyEdit([&] { Apply(text); });
    });
    // While typing the text stays as typed; once left it shows what took effect.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, Shown] {
        if (!Updating)
            ShowFieldText(*edit, Shown);
    });
    return edit;
}

void TModifierSettingsForm::ApplyEdit(const std::function<void()>& Body)
{
    // Body and OnEdited are each passed to RunGuarded on their own; OnEdited is optional.
    RunGuarded(this, Body);
    if (OnEdited)
        RunGuarded(this, OnEdited);
}
