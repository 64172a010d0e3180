/*
 * A single generic settings window serves every modeling modifier whose settings are described by
 * a parameter table. It finds its modifier by reference and by a stored type id. BuildControls
 * walks the table's rows from 1 and adds one control for each parameter, according to its kind,
 * moving down 28 pixels per row. Each control carries its row number as a tag, and its callback
 * goes through ApplyRow, which looks up the modifier and the row's parameter again before calling
 * Set. The registration at the end binds each type id as a template argument, so each factory is a
 * plain function.
 */
#include "modifiers/ui/uModelingModifierSettingsForm.h"

#include "modifiers/uModifierParams.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierEditorRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

QString FloatRowText(double Value)
{
    // Float rows show four decimals.
    return SettingsDecimalText(Value, 4);
}

QString ObjectNameOf(const TModifierParam& Param)
{
    // A single trailing '=' is dropped from the key, so "width=" names the control "width"; an
    // empty key gives an empty name.
    std::string_view key = Param.Key;
    if (!key.empty() && key.back() == '=')
        key.remove_suffix(1);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

TModelingModifierSettingsForm::TModelingModifierSettingsForm(TScene* Scene, const TModifierRef& Ref,
                                                             std::string TypeId)
    : TModifierSettingsForm(Scene, Ref), TypeId(std::move(TypeId))
{
}

TModifier* TModelingModifierSettingsForm::OwnModifier() const
{
    TModifier* m = GetModifier();
    // The window stays silent when the modifier under its reference has a different type id than
    // the one it was opened for.
    return m && m->GetTypeId() == TypeId ? m : nullptr;
}

const TModifierParam* TModelingModifierSettingsForm::RowParam(TModifier& Modifier, int Tag) const
{
    const TModifierParamTable* table = Modifier.GetParamTable();
    return table ? table->ByRow(Tag) : nullptr;
}

bool TModelingModifierSettingsForm::BuildControls()
{
    const TModifier* m = OwnModifier();
    if (!m)
        return false;
    SetUpdating(true);
    int y = 8;
    AddEnabledCheck(230);
    y += 28;
    // Rows with no parameter are skipped without moving y. With three rows, y runs 36, 64, 92 and
    // ends at 120, so the window is 132 pixels high.
    if (const TModifierParamTable* table = m->GetParamTable())
        for (int row = 1; row <= table->RowCount(); ++row)
            if (const TModifierParam* p = table->ByRow(row))
                AddParamRow(*p, *m, y);
    resize(260, y + 12);
    SetUpdating(false);
    return true;
}

void TModelingModifierSettingsForm::AddParamRow(const TModifierParam& Param,
                                                const TModifier& Modifier, int& Y)
{
    const int tag = Param.Row;
    const QString caption =
        QString::fromUtf8(Param.Caption.data(), qsizetype(Param.Caption.size()));
    // This build-time value seeds only the check and combo rows; the edit rows read their value
    // through shown.
    const double value = Param.Get(Modifier);
    // The row's value as the modifier holds it now, in the row's picture.
    const auto shown = [this, tag](bool Integer) -> TFieldText {
        return [this, tag, Integer]() -> std::optional<QString> {
            TModifier* m = OwnModifier();
            const TModifierParam* p = m ? RowParam(*m, tag) : nullptr;
            if (!p)
                return std::nullopt;
            const double v = p->Get(*m);
            // Integer rows show the value cut to a whole number toward zero: 3.9 shows as "3".
            return Integer ? QString::number(int64_t(v)) : FloatRowText(v);
        };
    };
    QWidget* control = nullptr;
    switch (Param.Kind) {
    case TParamKind::Float:
        AddLabel(caption, 8, Y + 3);
        // With no Fallback, float text that does not parse changes nothing.
        control = AddFloatEdit(130, Y, 90, shown(false), std::nullopt,
                               [this, tag](float v) { ApplyRow(tag, v); });
        break;
    case TParamKind::Integer:
        AddLabel(caption, 8, Y + 3);
        // Here the Fallback is 0, so integer text that does not parse sets the parameter to 0.
        control =
            AddIntEdit(130, Y, 90, shown(true), 0, [this, tag](int32_t v) { ApplyRow(tag, v); });
        break;
    case TParamKind::Boolean:
        control = AddCheck(caption, 8, Y, 230, value != 0,
                           [this, tag](bool on) { ApplyRow(tag, on ? 1 : 0); });
        break;
    case TParamKind::Choice: {
        AddLabel(caption, 8, Y + 3);
        QStringList items;
        for (std::string_view item : Param.Items)
            items << QString::fromUtf8(item.data(), qsizetype(item.size()));
        // A stored value outside the item list selects the nearest end: 5 with three items selects
        // index 2, and -1 selects 0.
        const int index = std::clamp(int(value), 0, int(items.size()) - 1);
        control = AddCombo(130, Y, 110, items, index, [this, tag](int i) { ApplyRow(tag, i); });
        break;
    }
    }
    // The tag is the table row number, the same key that ApplyRow and RowParam use.
    control->setProperty("tag", tag);
    control->setObjectName(ObjectNameOf(Param));
    Y += 28;
}

void TModelingModifierSettingsForm::ApplyRow(int Tag, double Value)
{
    TModifier* m = OwnModifier();
    if (!m)
        return;
    // Integers, flags and choice indexes all reach Set as doubles.
    if (const TModifierParam* p = RowParam(*m, Tag))
        p->Set(*m, Value);
}

TModifierSettingsForm* CreateModelingModifierEditor(TScene* Scene, const TModifierRef& Ref,
                                                    const std::string& TypeId)
{
    auto* form = new TModelingModifierSettingsForm(Scene, Ref, TypeId);
    try {
        // The form has no parent yet, so on a throw from Initialise it is deleted here before the
        // exception passes on.
        form->Initialise();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

namespace {

// Each array below gives a distinct instantiation, so RegisterFactory receives a function pointer
// that already knows its type id.
template <const char* Id>
TModifierSettingsForm* ModelingFactory(TScene* Scene, const TModifierRef& Ref)
{
    return CreateModelingModifierEditor(Scene, Ref, Id);
}

constexpr char kMirror[] = "mirror";
constexpr char kXForm[] = "xform";
constexpr char kSubdivide[] = "subdivide";
constexpr char kShell[] = "shell";
constexpr char kSlice[] = "slice";
constexpr char kCapHoles[] = "cap_holes";
constexpr char kNormal[] = "normal";
constexpr char kRelax[] = "relax";
constexpr char kVertexWeld[] = "vertex_weld";
constexpr char kAnimatedNoise[] = "animated_noise";
constexpr char kAnimatedWave[] = "animated_wave";
constexpr char kPulseScale[] = "pulse_scale";
constexpr char kSpin[] = "spin";
constexpr char kSpherify[] = "spherify";
constexpr char kOptimize[] = "optimize";
constexpr char kTessellate[] = "tessellate";
constexpr char kSmooth[] = "smooth";

}  // namespace

void RegisterModelingModifierEditors(TModifierEditorRegistry& Registry)
{
    Registry.RegisterFactory(kMirror, ModelingFactory<kMirror>);
    Registry.RegisterFactory(kXForm, ModelingFactory<kXForm>);
    Registry.RegisterFactory(kSubdivide, ModelingFactory<kSubdivide>);
    Registry.RegisterFactory(kShell, ModelingFactory<kShell>);
    Registry.RegisterFactory(kSlice, ModelingFactory<kSlice>);
    Registry.RegisterFactory(kCapHoles, ModelingFactory<kCapHoles>);
    Registry.RegisterFactory(kNormal, ModelingFactory<kNormal>);
    Registry.RegisterFactory(kRelax, ModelingFactory<kRelax>);
    Registry.RegisterFactory(kVertexWeld, ModelingFactory<kVertexWeld>);
    Registry.RegisterFactory(kAnimatedNoise, ModelingFactory<kAnimatedNoise>);
    Registry.RegisterFactory(kAnimatedWave, ModelingFactory<kAnimatedWave>);
    Registry.RegisterFactory(kPulseScale, ModelingFactory<kPulseScale>);
    Registry.RegisterFactory(kSpin, ModelingFactory<kSpin>);
    Registry.RegisterFactory(kSpherify, ModelingFactory<kSpherify>);
    Registry.RegisterFactory(kOptimize, ModelingFactory<kOptimize>);
    Registry.RegisterFactory(kTessellate, ModelingFactory<kTessellate>);
    Registry.RegisterFactory(kSmooth, ModelingFactory<kSmooth>);
}
