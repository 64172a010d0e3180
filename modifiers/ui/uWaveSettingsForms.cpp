/*
 * Builds the settings windows of the wave and ripple modifiers from one shared base form.
 * AddShapeRows lays out the five rows both have. Each row comes from AddRow, whose shown text and
 * writes reach the modifier through the subclass's OwnModifier. Each subclass's BuildControls
 * checks its class, adds those rows and then its own rows from top 176, and sizes the window. All
 * of this runs between SetUpdating(true) and SetUpdating(false).
 */
#include "modifiers/ui/uWaveSettingsForms.h"

#include "modifiers/uModifierRipple.h"
#include "modifiers/uModifierWave.h"

#include <QComboBox>
#include <QLineEdit>

QLineEdit* TWaveShapeSettingsForm::AddRow(const QString& Caption, int Top,
                                          std::function<float(const TWaveShapeModifier&)> Get,
                                          const char* Name, std::function<void(float)> Apply)
{
    AddLabel(Caption, 8, Top + 3);
    // The text is worked out again from the modifier each time it is asked for. When no modifier
    // of the form's class is found it gives nullopt.
    const TFieldText shown = [this, Get = std::move(Get)]() -> std::optional<QString> {
        if (const TWaveShapeModifier* w = OwnModifier())
            return SettingsFixedText(Get(*w), 2);
        return std::nullopt;
    };
    QLineEdit* edit = AddFloatEdit(72, Top, 70, shown, std::nullopt, std::move(Apply));
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

void TWaveShapeSettingsForm::AddShapeRows(const TWaveShapeModifier& m)
{
    // Rows step by 28 pixels from 36: 36, 64, 92 and 120, then the axis combo at 148, which leaves
    // 176 for the first row a subclass adds.
    AddRow(QStringLiteral("Amplitude:"), 36, &TWaveShapeModifier::GetAmplitude, "Amplitude",
           [this](float v) {
               if (TWaveShapeModifier* w = OwnModifier())
                   w->SetAmplitude(v);
           });
    AddRow(QStringLiteral("Wavelength:"), 64, &TWaveShapeModifier::GetWavelength, "Wavelength",
           [this](float v) {
               if (TWaveShapeModifier* w = OwnModifier())
                   w->SetWavelength(v);
           });
    AddRow(QStringLiteral("Phase:"), 92, &TWaveShapeModifier::GetPhaseDeg, "PhaseDeg",
           [this](float v) {
               if (TWaveShapeModifier* w = OwnModifier())
                   w->SetPhaseDeg(v);
           });
    // The edit runs from x 72 for 70 pixels to 142, so the unit label at 146 sits just right of
    // it, 3 below the phase row's top of 92.
    AddLabel(QStringLiteral("deg"), 146, 95);
    AddRow(QStringLiteral("Decay:"), 120, &TWaveShapeModifier::GetDecay, "Decay", [this](float v) {
        if (TWaveShapeModifier* w = OwnModifier())
            w->SetDecay(v);
    });
    AddLabel(QStringLiteral("Axis:"), 8, 151);
    AddCombo(72, 148, 70, {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")},
             m.GetAxis(),
             [this](int i) {
                 if (TWaveShapeModifier* w = OwnModifier())
                     w->SetAxis(i);
             })
        ->setObjectName(QStringLiteral("Axis"));
}

TWaveShapeModifier* TWaveSettingsForm::OwnModifier() const
{
    // Returned as the base class, so the shared rows read and write the wave through the same
    // calls as the ripple.
    return ModifierAs<TWaveModifier>();
}

bool TWaveSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TWaveModifier>();
    if (!m)
        return false;
    SetUpdating(true);
    AddEnabledCheck();
    AddShapeRows(*m);
    AddRow(
        QStringLiteral("Direction:"), 176,
        [](const TWaveShapeModifier& w) {
            // The cast holds because AddRow only calls Get with OwnModifier's result, which in
            // this form is a TWaveModifier.
            return static_cast<const TWaveModifier&>(w).GetDirectionDeg();
        },
        "DirectionDeg",
        [this](float v) {
            if (auto* w = ModifierAs<TWaveModifier>())
                w->SetDirectionDeg(v);
        });
    AddLabel(QStringLiteral("deg"), 146, 179);
    // Height 224 is the last row's top of 176 plus 48. The ripple's 252 is likewise 204 plus 48.
    resize(260, 224);
    SetUpdating(false);
    return true;
}

TWaveShapeModifier* TRippleSettingsForm::OwnModifier() const
{
    return ModifierAs<TRippleModifier>();
}

bool TRippleSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TRippleModifier>();
    if (!m)
        return false;
    SetUpdating(true);
    AddEnabledCheck();
    AddShapeRows(*m);
    AddRow(
        QStringLiteral("Center X:"), 176,
        [](const TWaveShapeModifier& w) {
            return static_cast<const TRippleModifier&>(w).GetCenterU();
        },
        "CenterU",
        [this](float v) {
            if (auto* r = ModifierAs<TRippleModifier>())
                r->SetCenterU(v);
        });
    AddRow(
        QStringLiteral("Center Z:"), 204,
        [](const TWaveShapeModifier& w) {
            return static_cast<const TRippleModifier&>(w).GetCenterV();
        },
        "CenterV",
        [this](float v) {
            if (auto* r = ModifierAs<TRippleModifier>())
                r->SetCenterV(v);
        });
    resize(260, 252);
    SetUpdating(false);
    return true;
}

TModifierSettingsForm* WaveEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TWaveSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* RippleEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TRippleSettingsForm>(Scene, Ref);
}
