/*
 * Settings windows for the bend, skew, stretch and squeeze modifiers, built on a shared
 * axis-deformer form. Each BuildControls checks that the modifier is of its window's class and
 * returns false if not. Otherwise, with Updating set, it lays out in order the Enabled check, its
 * own amount fields, the axis combo, the direction and pivot rows (bend and skew only) and the
 * limit rows, then sizes the window. Every callback looks the modifier up again, so a window whose
 * modifier was removed or replaced changes nothing. Limits are held as fractions but shown and
 * typed as percent.
 */
#include "modifiers/ui/uAxisDeformerSettingsForms.h"

#include "modifiers/uModifierBend.h"
#include "modifiers/uModifierSkew.h"
#include "modifiers/uModifierSqueeze.h"
#include "modifiers/uModifierStretch.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Combo indexes 0, 1 and 2 follow this order and go to SetAxis unchanged.
const QStringList kAxisItems = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};

// The axis deformer of a window, when it is of the window's class.
TAxisDeformerModifier* AxisDeformer(const TModifierSettingsForm& Form, bool OwnClass)
{
    // A modifier that is an axis deformer but of another window's class gives null here, because
    // OwnClass is false.
    return OwnClass ? Form.ModifierAs<TAxisDeformerModifier>() : nullptr;
}

}  // namespace

void TAxisDeformerSettingsForm::UpdateLimitControls()
{
    TAxisDeformerModifier* m = AxisDeformer(*this, IsOwnClass());
    // A modifier that is gone counts as limits off, so both edits grey out.
    const bool on = m && m->GetLimitsEnabled();
    if (LowerEdit)
        LowerEdit->setEnabled(on);
    if (UpperEdit)
        UpperEdit->setEnabled(on);
}

void TAxisDeformerSettingsForm::AddAxisRow(int Top, int Width)
{
    TAxisDeformerModifier* m = AxisDeformer(*this, IsOwnClass());
    AddLabel(QStringLiteral("Axis:"), 8, Top + 3);
    // With no modifier the index is -1, which AddCombo shows as no selection.
    AddCombo(60, Top, Width, kAxisItems, m ? m->GetAxis() : -1, [this](int i) {
        if (TAxisDeformerModifier* d = AxisDeformer(*this, IsOwnClass()))
            d->SetAxis(i);
    })->setObjectName(QStringLiteral("Axis"));
}

void TAxisDeformerSettingsForm::AddLimitRows(int Top)
{
    // A limit in percent, as the edits show it.
    const auto LimitText = [this](float (TAxisDeformerModifier::*Get)() const) -> TFieldText {
        // Each call yields a TFieldText that reads the limit at the time it runs. For a lower
        // limit of 0.25 it gives 25, formatted as "25.00"; it gives nothing while the modifier is
        // gone, and the edit then keeps its text.
        return [this, Get]() -> std::optional<QString> {
            if (const TAxisDeformerModifier* d = AxisDeformer(*this, IsOwnClass()))
                return SettingsFixedText((d->*Get)() * 100, 2);
            return std::nullopt;
        };
    };
    TAxisDeformerModifier* m = AxisDeformer(*this, IsOwnClass());
    // The toggle first stores the flag, then reruns UpdateLimitControls so the edits follow the
    // new state.
    AddCheck(QStringLiteral("Use Limits"), 8, Top, 200, m && m->GetLimitsEnabled(),
             [this](bool on) {
                 if (TAxisDeformerModifier* d = AxisDeformer(*this, IsOwnClass()))
                     d->SetLimitsEnabled(on);
                 UpdateLimitControls();
             });
    AddLabel(QStringLiteral("Lower:"), 8, Top + 31);
    // Typed percent becomes a fraction: "-50" is stored as -0.5. With no Fallback, text that does
    // not parse changes nothing.
    LowerEdit = AddFloatEdit(60, Top + 28, 70, LimitText(&TAxisDeformerModifier::GetLowerLimit),
                             std::nullopt, [this](float v) {
                                 if (TAxisDeformerModifier* d = AxisDeformer(*this, IsOwnClass()))
                                     d->SetLowerLimit(v / 100);
                             });
    LowerEdit->setObjectName(QStringLiteral("LowerLimit"));
    AddLabel(QStringLiteral("%"), 134, Top + 31);
    AddLabel(QStringLiteral("Upper:"), 8, Top + 59);
    UpperEdit = AddFloatEdit(60, Top + 56, 70, LimitText(&TAxisDeformerModifier::GetUpperLimit),
                             std::nullopt, [this](float v) {
                                 if (TAxisDeformerModifier* d = AxisDeformer(*this, IsOwnClass()))
                                     d->SetUpperLimit(v / 100);
                             });
    UpperEdit->setObjectName(QStringLiteral("UpperLimit"));
    AddLabel(QStringLiteral("%"), 134, Top + 59);
    // Sets the first enabled state, now that both edits exist.
    UpdateLimitControls();
}

// ---- bend and skew ----

template <class M>
void TAxisDeformerSettingsForm::AddDirectionAndPivot(const M& m)
{
    // These rows sit at y 92 and 120, between the axis row at 64 and the limit rows from 148.
    // Templating on M binds the getter and setter to the concrete class.
    AddLabel(QStringLiteral("Direction:"), 8, 95);
    AddFloatField(60, 92, 70, &M::GetDirectionDeg, 2, std::nullopt, &M::SetDirectionDeg)
        ->setObjectName(QStringLiteral("DirectionDeg"));
    AddLabel(QStringLiteral("deg"), 134, 95);
    AddLabel(QStringLiteral("Pivot:"), 8, 123);
    // The starting pivot comes from m at build time; the callback looks up ModifierAs<M> again at
    // the time of the pick.
    AddCombo(60, 120, 120,
             {QStringLiteral("Center"), QStringLiteral("Minimum"), QStringLiteral("Maximum")},
             m.GetPivot(),
             [this](int i) {
                 if (auto* d = ModifierAs<M>())
                     d->SetPivot(i);
             })
        ->setObjectName(QStringLiteral("Pivot"));
}

bool TBendSettingsForm::IsOwnClass() const
{
    // Gates the shared axis and limit callbacks to a modifier that is still a bend.
    return ModifierAs<TBendModifier>() != nullptr;
}

// Returning false makes Initialise caption the window " (not found)". Rows are 28 pixels apart:
// angle 36, axis 64, direction 92, pivot 120, limits 148 to 204; the window height is 252.
bool TBendSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TBendModifier>();
    if (!m)
        return false;
    // Keeps control callbacks from reaching the modifier while the controls are filled.
    SetUpdating(true);
    AddEnabledCheck();
    AddLabel(QStringLiteral("Angle:"), 8, 39);
    AddFloatField(60, 36, 70, &TBendModifier::GetAngleDeg, 2, std::nullopt,
                  &TBendModifier::SetAngleDeg)
        ->setObjectName(QStringLiteral("AngleDeg"));
    AddLabel(QStringLiteral("deg"), 134, 39);
    AddAxisRow(64, 70);
    AddDirectionAndPivot(*m);
    AddLimitRows(148);
    resize(260, 252);
    SetUpdating(false);
    return true;
}

bool TSkewSettingsForm::IsOwnClass() const
{
    return ModifierAs<TSkewModifier>() != nullptr;
}

bool TSkewSettingsForm::BuildControls()
{
    // Skew uses the same layout as bend, with Amount in place of the angle row and no unit label.
    const auto* m = ModifierAs<TSkewModifier>();
    if (!m)
        return false;
    SetUpdating(true);
    AddEnabledCheck();
    AddLabel(QStringLiteral("Amount:"), 8, 39);
    AddFloatField(60, 36, 70, &TSkewModifier::GetAmount, 2, std::nullopt, &TSkewModifier::SetAmount)
        ->setObjectName(QStringLiteral("Amount"));
    AddAxisRow(64, 70);
    AddDirectionAndPivot(*m);
    AddLimitRows(148);
    resize(260, 252);
    SetUpdating(false);
    return true;
}

// ---- stretch and squeeze ----

bool TStretchSettingsForm::IsOwnClass() const
{
    return ModifierAs<TStretchModifier>() != nullptr;
}

bool TStretchSettingsForm::BuildControls()
{
    // Stretch has no direction or pivot rows: amount 36, amplify 64, axis 92, limits 120 to 176,
    // so the window is 28 pixels shorter, at 224.
    const auto* m = ModifierAs<TStretchModifier>();
    if (!m)
        return false;
    SetUpdating(true);
    AddEnabledCheck();
    AddLabel(QStringLiteral("Amount:"), 8, 39);
    AddFloatField(60, 36, 70, &TStretchModifier::GetAmount, 2, std::nullopt,
                  &TStretchModifier::SetAmount)
        ->setObjectName(QStringLiteral("Amount"));
    AddLabel(QStringLiteral("Amplify:"), 8, 67);
    AddFloatField(60, 64, 70, &TStretchModifier::GetAmplify, 2, std::nullopt,
                  &TStretchModifier::SetAmplify)
        ->setObjectName(QStringLiteral("Amplify"));
    AddAxisRow(92, 70);
    AddLimitRows(120);
    resize(260, 224);
    SetUpdating(false);
    return true;
}

bool TSqueezeSettingsForm::IsOwnClass() const
{
    return ModifierAs<TSqueezeModifier>() != nullptr;
}

bool TSqueezeSettingsForm::BuildControls()
{
    // Squeeze uses the same layout as stretch, with its axial and radial amounts in the first two
    // rows.
    const auto* m = ModifierAs<TSqueezeModifier>();
    if (!m)
        return false;
    SetUpdating(true);
    AddEnabledCheck();
    AddLabel(QStringLiteral("Axial:"), 8, 39);
    AddFloatField(60, 36, 70, &TSqueezeModifier::GetAxialAmount, 2, std::nullopt,
                  &TSqueezeModifier::SetAxialAmount)
        ->setObjectName(QStringLiteral("AxialAmount"));
    AddLabel(QStringLiteral("Radial:"), 8, 67);
    AddFloatField(60, 64, 70, &TSqueezeModifier::GetRadialAmount, 2, std::nullopt,
                  &TSqueezeModifier::SetRadialAmount)
        ->setObjectName(QStringLiteral("RadialAmount"));
    AddAxisRow(92, 70);
    AddLimitRows(120);
    resize(260, 224);
    SetUpdating(false);
    return true;
}

TModifierSettingsForm* BendEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    // The form is made and initialised but not shown; a throw from Initialise deletes it and
    // passes on.
    return MakeSettingsForm<TBendSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* SkewEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TSkewSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* StretchEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TStretchSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* SqueezeEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TSqueezeSettingsForm>(Scene, Ref);
}
