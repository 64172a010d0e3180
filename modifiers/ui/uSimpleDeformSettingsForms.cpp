/*
 * Builds the settings windows for the twist, noise, taper, inflate and push modifiers, and the
 * factory functions that make each one. Each BuildControls first looks up the window's modifier as
 * its own class and returns false when ModifierAs finds none. It then adds the shared enabled
 * check and labelled float fields bound to the modifier's getter and setter pairs. Every field is
 * named after the value it edits. Push alone also sets the size of its field and of its window.
 */
#include "modifiers/ui/uSimpleDeformSettingsForms.h"

#include "modifiers/uModifierInflate.h"
#include "modifiers/uModifierNoise.h"
#include "modifiers/uModifierPush.h"
#include "modifiers/uModifierTaper.h"
#include "modifiers/uModifierTwist.h"

#include <QLineEdit>

bool TTwistSettingsForm::BuildControls()
{
    // Read only to check the class: the fields take member pointers, not m, so nothing built here
    // keeps this pointer.
    const auto* m = ModifierAs<TTwistModifier>();
    if (!m)
        return false;
    AddEnabledCheck();
    // A label sits 3 pixels below the top of the field beside it (39 against 36), as the wave rows
    // do with Top + 3.
    AddLabel(QStringLiteral("Angle:"), 8, 39);
    AddFloatField(60, 36, 80, &TTwistModifier::GetAngle, 2, 0.0f, &TTwistModifier::SetAngle)
        ->setObjectName(QStringLiteral("Angle"));
    return true;
}

bool TNoiseSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TNoiseModifier>();
    if (!m)
        return false;
    AddEnabledCheck();
    AddLabel(QStringLiteral("Strength:"), 8, 39);
    AddFloatField(70, 36, 80, &TNoiseModifier::GetStrength, 3, 0.1f, &TNoiseModifier::SetStrength)
        ->setObjectName(QStringLiteral("Strength"));
    // Rows stand 28 pixels apart, so the second label and field are at 67 and 64.
    AddLabel(QStringLiteral("Scale:"), 8, 67);
    AddFloatField(70, 64, 80, &TNoiseModifier::GetScale, 3, 1.0f, &TNoiseModifier::SetScale)
        ->setObjectName(QStringLiteral("Scale"));
    return true;
}

bool TTaperSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TTaperModifier>();
    if (!m)
        return false;
    AddEnabledCheck();
    AddLabel(QStringLiteral("Amount:"), 8, 39);
    AddFloatField(60, 36, 80, &TTaperModifier::GetAmount, 3, 0.3f, &TTaperModifier::SetAmount)
        ->setObjectName(QStringLiteral("Amount"));
    return true;
}

bool TInflateSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TInflateModifier>();
    if (!m)
        return false;
    AddEnabledCheck();
    AddLabel(QStringLiteral("Width:"), 8, 39);
    AddFloatField(60, 36, 80, &TInflateModifier::GetWidth, 4, 0.05f, &TInflateModifier::SetWidth)
        ->setObjectName(QStringLiteral("Width"));
    return true;
}

bool TPushSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TPushModifier>();
    if (!m)
        return false;
    AddEnabledCheck();
    AddLabel(QStringLiteral("Amount:"), 8, 39);
    QLineEdit* amount = AddFloatField(60, 36, 80, &TPushModifier::GetAmount, 3, std::nullopt,
                                      &TPushModifier::SetAmount);
    amount->setObjectName(QStringLiteral("Amount"));
    // Worked: the field's top is 36 and its height 20, so its bottom reaches 56, the height the
    // next line gives the window.
    amount->resize(80, 20);  // the window ends 20 pixels below the edit's top
    resize(260, 56);
    return true;
}

// Each factory only forwards to MakeSettingsForm with its form class, so all five share the
// (TScene*, const TModifierRef&) shape.
TModifierSettingsForm* TwistEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TTwistSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* NoiseEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TNoiseSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* TaperEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TTaperSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* InflateEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TInflateSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* PushEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TPushSettingsForm>(Scene, Ref);
}
