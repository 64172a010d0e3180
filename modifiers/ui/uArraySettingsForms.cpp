/*
 * Builds the settings panels of the 2D and circular array modifiers. Each BuildControls returns
 * false when the form's modifier is not of the expected type; otherwise it reads the modifier once
 * for the starting state of its combos and checks. Every control's callback looks the modifier up
 * again when it fires and does nothing if that lookup fails. Typed text passes through TypedCount
 * or TypedFloat, which fall back to a per-field default when the text does not parse. The two
 * factories hand each form type to MakeSettingsForm.
 */
#include "modifiers/ui/uArraySettingsForms.h"

#include "modifiers/uModifierArray2D.h"
#include "modifiers/uModifierArrayCircular.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// Text that does not parse gives Fallback, and the result is clamped to 1..100: "250" gives 100,
// "0" gives 1, and "abc" with Fallback 2 gives 2.
int32_t TypedCount(const QString& Text, int32_t Fallback)
{
    return std::clamp(ParseSettingsInt(Text).value_or(Fallback), 1, 100);
}

// Unlike TypedCount, nothing limits the range: any parsed value, negative or huge, is passed on,
// and only unparsable text gives Fallback.
float TypedFloat(const QString& Text, float Fallback)
{
    return ParseSettingsFloat(Text).value_or(Fallback);
}

}  // namespace

bool TArray2DSettingsForm::BuildControls()
{
    // m supplies only the starting index and check states; the edits take their text through
    // FieldText.
    const auto* m = ModifierAs<TArray2DModifier>();
    if (!m)
        return false;
    using M = TArray2DModifier;
    AddEnabledCheck();
    // A row: caption, edit at (96, Top), what the typed text does.
    const auto row = [this](const QString& Caption, int Top, QString (*Text)(const M&),
                            const char* Name, std::function<void(M&, const QString&)> Apply) {
        AddLabel(Caption, 8, Top + 4);
        // Apply is copied into the edit's callback, which outlives this lambda. The edit's Qt
        // object name is set from the Latin-1 Name.
        AddLiveEdit(96, Top, 180, FieldText<M>(Text), [this, Apply](const QString& t) {
            if (auto* a = ModifierAs<M>())
                Apply(*a, t);
        })->setObjectName(QString::fromLatin1(Name));
    };
    // Rows sit 28 pixels apart from Top 36. Both counts fall back to 2.
    row(
        QStringLiteral("Count X:"), 36, [](const M& a) { return QString::number(a.GetCountX()); },
        "CountX", [](M& a, const QString& t) { a.SetCountX(TypedCount(t, 2)); });
    row(
        QStringLiteral("Count Y:"), 64, [](const M& a) { return QString::number(a.GetCountY()); },
        "CountY", [](M& a, const QString& t) { a.SetCountY(TypedCount(t, 2)); });
    // Offsets fall back to 1 when the text does not parse.
    row(
        QStringLiteral("Offset X:"), 92,
        [](const M& a) { return SettingsPictureText(a.GetOffsetX()); }, "OffsetX",
        [](M& a, const QString& t) { a.SetOffsetX(TypedFloat(t, 1)); });
    row(
        QStringLiteral("Offset Y:"), 120,
        [](const M& a) { return SettingsPictureText(a.GetOffsetY()); }, "OffsetY",
        [](M& a, const QString& t) { a.SetOffsetY(TypedFloat(t, 1)); });
    AddLabel(QStringLiteral("Plane:"), 8, 152);
    // The combo index goes to SetPlane unchanged, so 0, 1 and 2 stand for XY, XZ and YZ in that
    // order.
    AddCombo(96, 148, 180, {QStringLiteral("XY"), QStringLiteral("XZ"), QStringLiteral("YZ")},
             m->GetPlane(),
             [this](int i) {
                 if (auto* a = ModifierAs<M>())
                     a->SetPlane(i);
             })
        ->setObjectName(QStringLiteral("Plane"));
    AddCheck(QStringLiteral("Center Array"), 8, 176, 200, m->GetCentered(), [this](bool on) {
        if (auto* a = ModifierAs<M>())
            a->SetCentered(on);
    });
    AddCheck(QStringLiteral("Include Original"), 8, 204, 200, m->GetIncludeOriginal(),
             [this](bool on) {
                 if (auto* a = ModifierAs<M>())
                     a->SetIncludeOriginal(on);
             });
    // The rise falls back to 0 when the text does not parse.
    row(
        QStringLiteral("Step Y (rise):"), 232,
        [](const M& a) { return SettingsPictureText(a.GetStepY()); }, "StepY",
        [](M& a, const QString& t) { a.SetStepY(TypedFloat(t, 0)); });
    // A height of 310 keeps the last row, at Top 232, inside the form.
    resize(width(), 310);
    return true;
}

bool TArrayCircularSettingsForm::BuildControls()
{
    const auto* m = ModifierAs<TArrayCircularModifier>();
    if (!m)
        return false;
    using M = TArrayCircularModifier;
    AddEnabledCheck();
    // The same row helper as the 2D form. The list helper below is its combo-box counterpart: Pick
    // receives the chosen index.
    const auto row = [this](const QString& Caption, int Top, QString (*Text)(const M&),
                            const char* Name, std::function<void(M&, const QString&)> Apply) {
        AddLabel(Caption, 8, Top + 4);
        AddLiveEdit(96, Top, 180, FieldText<M>(Text), [this, Apply](const QString& t) {
            if (auto* a = ModifierAs<M>())
                Apply(*a, t);
        })->setObjectName(QString::fromLatin1(Name));
    };
    const auto list = [this](const QString& Caption, int Top, const QStringList& Items, int Index,
                             const char* Name, std::function<void(M&, int)> Pick) {
        AddLabel(Caption, 8, Top + 4);
        AddCombo(96, Top, 180, Items, Index, [this, Pick](int i) {
            if (auto* a = ModifierAs<M>())
                Pick(*a, i);
        })->setObjectName(QString::fromLatin1(Name));
    };
    // The count falls back to 8 and is clamped to 1..100 like the 2D counts.
    row(
        QStringLiteral("Count:"), 36, [](const M& a) { return QString::number(a.GetCount()); },
        "Count", [](M& a, const QString& t) { a.SetCount(TypedCount(t, 8)); });
    row(
        QStringLiteral("Radius:"), 64,
        [](const M& a) { return SettingsPictureText(a.GetRadius()); }, "Radius",
        [](M& a, const QString& t) { a.SetRadius(TypedFloat(t, 5)); });
    row(
        QStringLiteral("Start Angle:"), 92,
        [](const M& a) { return SettingsPictureText(a.GetStartAngle()); }, "StartAngle",
        [](M& a, const QString& t) { a.SetStartAngle(TypedFloat(t, 0)); });
    row(
        QStringLiteral("Total Angle:"), 120,
        [](const M& a) { return SettingsPictureText(a.GetTotalAngle()); }, "TotalAngle",
        [](M& a, const QString& t) { a.SetTotalAngle(TypedFloat(t, 360)); });
    AddCheck(QStringLiteral("Close Circle"), 8, 148, 200, m->GetCloseCircle(), [this](bool on) {
        if (auto* a = ModifierAs<M>())
            a->SetCloseCircle(on);
    });
    // Axis indices 0, 1 and 2 follow the order X, Y, Z.
    list(QStringLiteral("Axis:"), 176,
         {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, m->GetAxis(), "Axis",
         [](M& a, int i) { a.SetAxis(i); });
    // SetOrientation receives 0 to 4 in the listed order, from None to Tangent CCW.
    list(QStringLiteral("Orientation:"), 204,
         {QStringLiteral("None"), QStringLiteral("Outward"), QStringLiteral("Inward"),
          QStringLiteral("Tangent CW"), QStringLiteral("Tangent CCW")},
         m->GetOrientation(), "Orientation", [](M& a, int i) { a.SetOrientation(i); });
    AddCheck(QStringLiteral("Include Original"), 8, 232, 200, m->GetIncludeOriginal(),
             [this](bool on) {
                 if (auto* a = ModifierAs<M>())
                     a->SetIncludeOriginal(on);
             });
    row(
        QStringLiteral("Center X:"), 260,
        [](const M& a) { return SettingsPictureText(a.GetCenterX()); }, "CenterX",
        [](M& a, const QString& t) { a.SetCenterX(TypedFloat(t, 0)); });
    row(
        QStringLiteral("Center Y:"), 288,
        [](const M& a) { return SettingsPictureText(a.GetCenterY()); }, "CenterY",
        [](M& a, const QString& t) { a.SetCenterY(TypedFloat(t, 0)); });
    row(
        QStringLiteral("Center Z:"), 316,
        [](const M& a) { return SettingsPictureText(a.GetCenterZ()); }, "CenterZ",
        [](M& a, const QString& t) { a.SetCenterZ(TypedFloat(t, 0)); });
    row(
        QStringLiteral("Step Y (rise):"), 344,
        [](const M& a) { return SettingsPictureText(a.GetStepY()); }, "StepY",
        [](M& a, const QString& t) { a.SetStepY(TypedFloat(t, 0)); });
    // A height of 422 keeps the last row, at Top 344, inside the form.
    resize(width(), 422);
    return true;
}

// Each factory returns whatever MakeSettingsForm builds for its form type.
TModifierSettingsForm* Array2DEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TArray2DSettingsForm>(Scene, Ref);
}

TModifierSettingsForm* ArrayCircularEditorFactory(TScene* Scene, const TModifierRef& Ref)
{
    return MakeSettingsForm<TArrayCircularSettingsForm>(Scene, Ref);
}
