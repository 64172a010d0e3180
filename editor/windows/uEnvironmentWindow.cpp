/*
 * Builds the environment settings window from tables. Tabs lists each page's controls in order, by
 * kind and name, and kSliders and kChecks give each named control its caption, range and the
 * environment field it reads and writes. Controls find their table row by object name at each use,
 * both when LoadControls fills them from the environment with Updating raised and when
 * ControlChange writes the changed one back. Each change is compared with a copy of the
 * environment taken before the write, and only a real change refreshes the value labels and sky
 * preview and calls Edited and Change. Fog colour goes through the PickColor callback, and the
 * contact lighting refresh through RefreshContactAO.
 */
#include "editor/windows/uEnvironmentWindow.h"

#include "document/uProjectDocument.h"
#include "editor/api/uAccessibleNames.h"
#include "editor/api/uEditorContext.h"
#include "editor/windows/uWindowPlacement.h"
#include "render/uErrorBox.h"
#include "scene/uCinematicEnvironment.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

using TEnv = TCinematicEnvironment;

// std::nearbyint in the default rounding mode rounds ties to even: 12.5 gives 12.
int RoundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// One track bar: its place, range, the field it sets from a position, the position it
// takes from the field, and the field's value for its label.
struct TSliderRow {
    // Serves both as the control's object name and as the key that Tabs, the lookups and
    // RefreshLabels match on.
    const char* Name;
    const char* Tab;
    const char* Caption;
    int Min, Max;
    void (*ToField)(TEnv&, int p);
    int (*FromField)(const TEnv&);
    float (*Value)(const TEnv&);
    int Decimals;
};

// Hundredths, the most common mapping.
#define QUILL_HUNDREDTHS(Field, Setter)                                                            \
    [](TEnv& e, int p) { e.Setter(float(p) / 100.0f); },                                           \
        [](const TEnv& e) { return RoundHalfEven(100.0 * e.Field); },                              \
        [](const TEnv& e) { return e.Field; }

// In each row, ToField and FromField invert each other at the bar's positions. Vignette strength
// is (p/100)^10, so most of the travel covers small strengths: position 50 gives about 0.00098,
// and the tenth root takes it back to 50. Aberration counts thousandths, so 20 gives 0.02. Rim
// power is inverted: position 10 sets 8.0 and 80 sets 1.0, and a power of 8 maps back to 90 - 80 =
// 10. Time of day counts tenths of an hour, so 120 is 12.0.
const TSliderRow kSliders[] = {
    {"VignetteStrength", "Post", "Strength:", 0, 100,
     [](TEnv& e, int p) { e.SetVignetteStrength(float(std::pow(p / 100.0, 10.0))); },
     [](const TEnv& e) {
         // A strength of zero or below goes to position 0 instead of through pow.
         return e.VignetteStrength > 0 ? RoundHalfEven(100.0 * std::pow(e.VignetteStrength, 0.1))
                                       : 0;
     },
     [](const TEnv& e) { return e.VignetteStrength; }, 4},
    {"VignetteRadius", "Post", "Radius:", 0, 100,
     [](TEnv& e, int p) { e.VignetteRadius = float(std::pow(p / 100.0, 5.0)); },
     [](const TEnv& e) {
         // Radius is (p/100)^5: position 50 gives 0.03125, whose fifth root times 100 is 50 again.
         return e.VignetteRadius > 0 ? RoundHalfEven(100.0 * std::pow(e.VignetteRadius, 0.2)) : 0;
     },
     [](const TEnv& e) { return e.VignetteRadius; }, 4},
    {"VignetteSoftness", "Post", "Softness:", 1, 100,
     [](TEnv& e, int p) { e.VignetteSoftness = float(p) / 100.0f; },
     [](const TEnv& e) { return RoundHalfEven(100.0 * e.VignetteSoftness); },
     [](const TEnv& e) { return e.VignetteSoftness; }, 2},
    {"AberrationStrength", "Post", "Strength:", 0, 20,
     [](TEnv& e, int p) { e.SetAberrationStrength(float(p) / 1000.0f); },
     [](const TEnv& e) { return RoundHalfEven(1000.0 * e.AberrationStrength); },
     [](const TEnv& e) { return e.AberrationStrength; }, 4},
    {"RimPower", "Rim", "Power:", 10, 80,
     [](TEnv& e, int p) { e.SetRimPower(float(90 - p) / 10.0f); },
     [](const TEnv& e) { return 90 - RoundHalfEven(10.0 * e.RimPower); },
     [](const TEnv& e) { return e.RimPower; }, 1},
    {"RimStrength", "Rim", "Strength:", 0, 100, QUILL_HUNDREDTHS(RimStrength, SetRimStrength), 2},
    {"RimLightWrap", "Rim", "Light Wrap:", 0, 50, QUILL_HUNDREDTHS(RimLightWrap, SetRimLightWrap),
     2},
    {"FogDensity", "Fog", "Density:", 0, 100, QUILL_HUNDREDTHS(FogDensity, SetFogDensity), 2},
    {"ContactRadius", "AO", "Radius:", 5, 500, QUILL_HUNDREDTHS(ContactRadius, SetContactRadius),
     2},
    {"ContactStrength", "AO", "Contact Strength:", 0, 100,
     QUILL_HUNDREDTHS(ContactStrength, SetContactStrength), 2},
    {"SunShadow", "AO", "Sun Shadow:", 0, 100, QUILL_HUNDREDTHS(SunShadow, SetSunShadow), 2},
    {"ColorBleed", "AO", "Color Bleed:", 0, 100, QUILL_HUNDREDTHS(ColorBleed, SetColorBleed), 2},
    {"MinimumShade", "AO", "Minimum Shade:", 5, 100,
     QUILL_HUNDREDTHS(MinimumShade, SetMinimumShade), 2},
    {"TimeOfDay", "Time", "Time of Day:", 0, 240,
     [](TEnv& e, int p) { e.SetTimeOfDay(float(p) / 10.0f); },
     [](const TEnv& e) { return RoundHalfEven(10.0 * e.TimeOfDay); },
     [](const TEnv& e) { return e.TimeOfDay; }, 1},
    {"TintStrength", "Sky", "Tint Strength:", 0, 100,
     QUILL_HUNDREDTHS(TintStrength, SetTintStrength), 2},
};
#undef QUILL_HUNDREDTHS

// Field points at a bool member of the environment, so one loop reads and writes every check box
// through env->*Field.
struct TCheckRow {
    const char* Name;
    const char* Tab;
    const char* Caption;
    bool TEnv::*Field;
};

const TCheckRow kChecks[] = {
    {"VignetteOn", "Post", "Enable Vignette", &TEnv::VignetteOn},
    {"AberrationOn", "Post", "Enable Chromatic Aberration", &TEnv::AberrationOn},
    {"RimLightOn", "Rim", "Enable Rim Light", &TEnv::RimLightOn},
    {"FogOn", "Fog", "Enable Fog", &TEnv::FogOn},
    {"UseAtmosphericFogColor", "Fog", "Use Atmospheric Fog Color", &TEnv::UseAtmosphericFogColor},
    {"ContactLightingOn", "AO", "Enable Contact Lighting", &TEnv::ContactLightingOn},
    {"SkyOn", "Sky", "Enable Procedural Sky", &TEnv::SkyOn},
    {"SunOn", "Sky", "Enable Sun", &TEnv::SunOn},
    {"MoonOn", "Sky", "Enable Moon", &TEnv::MoonOn},
    {"CelestialTintOn", "Sky", "Enable Celestial Tint", &TEnv::CelestialTintOn},
};

// The controls of each tab, in order: a check box (c), a track bar (s) or a button (b),
// by name.
struct TTabItem {
    // Besides c, s and b, the table uses p; FormCreate builds the sky preview for any kind other
    // than the first three.
    char Kind;
    const char* Name;
};
struct TTab {
    const char* Caption;
    std::vector<TTabItem> Items;
};
const std::vector<TTab>& Tabs()
{
    // Built once, on the first call.
    static const std::vector<TTab> tabs = {
        {"Post",
         {{'c', "VignetteOn"},
          {'s', "VignetteStrength"},
          {'s', "VignetteRadius"},
          {'s', "VignetteSoftness"},
          {'c', "AberrationOn"},
          {'s', "AberrationStrength"}}},
        {"Rim",
         {{'c', "RimLightOn"}, {'s', "RimPower"}, {'s', "RimStrength"}, {'s', "RimLightWrap"}}},
        {"Fog",
         {{'c', "FogOn"},
          {'s', "FogDensity"},
          {'c', "UseAtmosphericFogColor"},
          {'b', "CustomFogColor"}}},
        {"AO",
         {{'c', "ContactLightingOn"},
          {'s', "ContactRadius"},
          {'s', "ContactStrength"},
          {'s', "SunShadow"},
          {'s', "ColorBleed"},
          {'s', "MinimumShade"},
          {'b', "RefreshContactAO"}}},
        {"Time", {{'s', "TimeOfDay"}, {'b', "ResetToNoon"}}},
        {"Sky",
         {{'c', "SkyOn"},
          {'c', "SunOn"},
          {'c', "MoonOn"},
          {'c', "CelestialTintOn"},
          {'s', "TintStrength"},
          {'p', "SkyPreview"}}},
    };
    return tabs;
}

// Draws one horizontal line per row in the colour from SkyPreviewRowColor. The environment is
// looked up at each paint, and nothing is drawn without one.
class TSkyPreview : public QWidget {
public:
    TSkyPreview(std::function<TEnv*()> env, QWidget* parent) : QWidget(parent), Env(std::move(env))
    {
        setObjectName(QStringLiteral("SkyPreview"));
        setFixedSize(290, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TEnv* e = Env ? Env() : nullptr;
        const int w = width(), h = height();
        if (!e || w < 2 || h < 2)
            return;
        QPainter p(this);
        for (int y = 0; y < h; ++y) {
            p.setPen(SkyPreviewRowColor(*e, y, h));
            p.drawLine(0, y, w - 1, y);
        }
    }

private:
    std::function<TEnv*()> Env;
};

}  // namespace

// Rows above 0.4 H blend from zenith toward horizon by a factor of y/H, and the rest blend from
// horizon toward ground over the lower 0.6 H. With H = 60, row 23 is 0.383 of the way from zenith
// to horizon, row 24 starts at the horizon colour, and row 59 is 35/36 of the way to the ground
// colour.
QColor SkyPreviewRowColor(const TCinematicEnvironment& Environment, int y, int H)
{
    TVec3 zenith, horizon, ground, atmosphere;
    GetSkyColorsForTime(Environment.TimeOfDay, zenith, horizon, ground, atmosphere);
    TVec3 c;
    const float fy = float(y), fh = float(H);
    if (fy < 0.4f * fh) {
        const float t = fy / (0.5f * fh);
        c = Vec3Add(zenith, Vec3Scale(Vec3Sub(horizon, zenith), t * 0.5f));
    } else {
        c = Vec3Add(horizon, Vec3Scale(Vec3Sub(ground, horizon), (fy - 0.4f * fh) / (0.6f * fh)));
    }
    // Components are scaled to 0..255, rounded and clamped, so values outside 0..1 give 0 or 255.
    const auto byte = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
    return QColor(byte(c.X), byte(c.Y), byte(c.Z));
}

TEnvironmentForm::TEnvironmentForm(TEnvironmentWindowCallbacks callbacks, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Callbacks(std::move(callbacks))
{
    // The default shows QColorDialog at the current colour. Cancelling gives an invalid colour,
    // which returns false and leaves c alone. The default is set before FormCreate, so every later
    // use finds a picker.
    if (!Callbacks.PickColor)
        Callbacks.PickColor = [](QWidget* parent, QColor& c) {
            const QColor chosen = QColorDialog::getColor(c, parent);
            if (!chosen.isValid())
                return false;
            c = chosen;
            return true;
        };
    FormCreate();
}

void TEnvironmentForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Environment Settings"));
    setObjectName(QStringLiteral("EnvironmentWindow"));
    resize(340, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("EnvironmentPages"));
    Pages->setAccessibleName(QStringLiteral("Environment pages"));
    outer->addWidget(Pages);
    // Wraps a member handler in a slot that runs it under RunGuarded.
    const auto guarded = [this](void (TEnvironmentForm::*handler)()) {
        return [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); };
    };
    for (const TTab& tab : Tabs()) {
        auto* page = new QWidget(Pages);
        auto* column = new QVBoxLayout(page);
        for (const TTabItem& item : tab.Items) {
            const QString name = QString::fromLatin1(item.Name);
            if (item.Kind == 'c') {
                // A name with no row in the table makes no control.
                for (const TCheckRow& row : kChecks)
                    if (name == QLatin1String(row.Name)) {
                        auto* c = new QCheckBox(QString::fromLatin1(row.Caption), page);
                        c->setObjectName(name);
                        connect(c, &QCheckBox::toggled, this,
                                [this, c] { RunGuarded(this, [&] { ControlChange(c); }); });
                        column->addWidget(c);
                        Checks.push_back(c);
                    }
            } else if (item.Kind == 's') {
                for (const TSliderRow& row : kSliders)
                    if (name == QLatin1String(row.Name)) {
                        auto* line = new QHBoxLayout();
                        auto* caption = new QLabel(QString::fromLatin1(row.Caption), page);
                        line->addWidget(caption);
                        auto* value = new QLabel(page);
                        value->setObjectName(name + QStringLiteral("Label"));
                        // The time-of-day value label starts at "12:00" and is kept as TimeLabel.
                        if (name == QLatin1String("TimeOfDay")) {
                            value->setText(QStringLiteral("12:00"));
                            TimeLabel = value;
                        }
                        line->addStretch(1);
                        line->addWidget(value);
                        column->addLayout(line);
                        auto* s = new QSlider(Qt::Horizontal, page);
                        s->setObjectName(name);
                        s->setRange(row.Min, row.Max);
                        // "Density:" says little beside the other pages' rows.
                        caption->setBuddy(s);
                        s->setAccessibleName(WordsOfName(name));
                        connect(s, &QSlider::valueChanged, this,
                                [this, s] { RunGuarded(this, [&] { ControlChange(s); }); });
                        column->addWidget(s);
                        // Sliders and ValueLabels grow together, so index i pairs a slider with
                        // its value label; RefreshLabels relies on that.
                        Sliders.push_back(s);
                        ValueLabels.push_back(value);
                    }
            } else if (item.Kind == 'b') {
                // A button whose name is not listed here gets an empty caption.
                static const std::pair<const char*, const char*> captions[] = {
                    {"CustomFogColor", "Custom Fog Color..."},
                    {"RefreshContactAO", "Refresh Contact AO"},
                    {"ResetToNoon", "Reset to Noon"}};
                QString caption;
                for (const auto& [n, c] : captions)
                    if (name == QLatin1String(n))
                        caption = QString::fromLatin1(c);
                auto* b = new QPushButton(caption, page);
                b->setObjectName(name);
                // Any button other than the first two is wired to ResetToNoonClick.
                void (TEnvironmentForm::*handler)() = name == QLatin1String("CustomFogColor")
                                                          ? &TEnvironmentForm::FogColorClick
                                                      : name == QLatin1String("RefreshContactAO")
                                                          ? &TEnvironmentForm::RefreshContactAOClick
                                                          : &TEnvironmentForm::ResetToNoonClick;
                connect(b, &QPushButton::clicked, this, guarded(handler));
                column->addWidget(b);
            } else {
                // The preview gets its own copy of the Environment callback.
                SkyPreview = new TSkyPreview(Callbacks.Environment, page);
                column->addWidget(SkyPreview);
            }
        }
        column->addStretch(1);
        Pages->addTab(page, QString::fromLatin1(tab.Caption));
    }
    // Runs only once every control exists, since the loading finds the controls through the lists
    // filled above.
    LoadControls();
}

// findChild searches all descendants by object name and returns null when none matches. The table
// names are distinct and value labels carry the "Label" suffix, so these lookups do not collide.
QSlider* TEnvironmentForm::Slider(const char* Name) const
{
    return findChild<QSlider*>(QString::fromLatin1(Name));
}

QCheckBox* TEnvironmentForm::CheckBox(const char* Name) const
{
    return findChild<QCheckBox*>(QString::fromLatin1(Name));
}

QLabel* TEnvironmentForm::ValueLabel(const char* SliderName) const
{
    return findChild<QLabel*>(QString::fromLatin1(SliderName) + QStringLiteral("Label"));
}

void TEnvironmentForm::RefreshLabels(const TCinematicEnvironment& Env)
{
    // Each value is formatted with the default locale's decimal separator and its row's decimals:
    // a rim power of 2.5 shows as "2.5", or as "2,5" where the locale uses a comma.
    const QLocale locale;
    for (size_t i = 0; i < Sliders.size(); ++i)
        for (const TSliderRow& row : kSliders)
            if (Sliders[i]->objectName() == QLatin1String(row.Name)) {
                ValueLabels[i]->setText(locale.toString(double(row.Value(Env)), 'f', row.Decimals));
                // A screen reader reads the value as shown, not the slider's step.
                Sliders[i]->setAccessibleDescription(ValueLabels[i]->text());
            }
}

void TEnvironmentForm::LoadControls()
{
    TCinematicEnvironment* env = Callbacks.Environment ? Callbacks.Environment() : nullptr;
    if (!env)
        return;
    // With the flag raised, the toggled and valueChanged signals that setChecked and setValue fire
    // return at once in ControlChange.
    const QScopedValueRollback<bool> updating(Updating, true);
    for (QCheckBox* c : Checks)
        for (const TCheckRow& row : kChecks)
            if (c->objectName() == QLatin1String(row.Name))
                c->setChecked(env->*row.Field);
    // QSlider clamps to its range: a fog density of 1.5 maps to 150, so the bar sits at 100 while
    // the field keeps 1.5.
    for (QSlider* s : Sliders)
        for (const TSliderRow& row : kSliders)
            if (s->objectName() == QLatin1String(row.Name))
                s->setValue(row.FromField(*env));
    RefreshLabels(*env);
    if (SkyPreview)
        SkyPreview->update();
}

void TEnvironmentForm::ControlChange(QObject* Sender)
{
    if (Updating)
        return;
    TCinematicEnvironment* env = Callbacks.Environment ? Callbacks.Environment() : nullptr;
    if (!env)
        return;
    // Only the setting of the control the user changed: a slider would otherwise round
    // every other value it shows to one of its positions.
    const TCinematicEnvironment before = *env;
    // Only the sender's row is written. A sender found in neither list changes nothing, and the
    // comparison below then ends the call.
    for (QCheckBox* c : Checks)
        if (c == Sender)
            for (const TCheckRow& row : kChecks)
                if (c->objectName() == QLatin1String(row.Name))
                    env->*row.Field = c->isChecked();
    for (QSlider* s : Sliders)
        if (s == Sender)
            for (const TSliderRow& row : kSliders)
                if (s->objectName() == QLatin1String(row.Name))
                    row.ToField(*env, s->value());
    // When SameValues finds nothing changed, nothing is refreshed and no callback runs.
    if (env->SameValues(before))
        return;
    RefreshLabels(*env);
    if (SkyPreview)
        SkyPreview->update();
    // Edited runs before Change.
    if (Callbacks.Edited)
        Callbacks.Edited();
    if (Callbacks.Change)
        Callbacks.Change();
}

void TEnvironmentForm::FogColorClick()
{
    TCinematicEnvironment* env = Callbacks.Environment ? Callbacks.Environment() : nullptr;
    if (!env)
        return;
    const auto byte = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
    // The stored colour goes to the dialog in bytes: 0.5 becomes 128, and if the same colour is
    // picked it comes back as 128/255, about 0.502, which is not equal to 0.5 and so counts as a
    // change.
    QColor c(byte(env->FogColor.X), byte(env->FogColor.Y), byte(env->FogColor.Z));
    if (!Callbacks.PickColor(this, c))
        return;
    env = Callbacks.Environment ? Callbacks.Environment() : nullptr;  // the dialog ran a loop
    if (!env)
        return;
    const TVec3 chosen =
        Vec3(float(c.red()) / 255.0f, float(c.green()) / 255.0f, float(c.blue()) / 255.0f);
    // An unchanged colour writes nothing and calls no callback.
    if (chosen == env->FogColor)
        return;
    env->FogColor = chosen;
    if (Callbacks.Edited)
        Callbacks.Edited();
    if (Callbacks.Change)
        Callbacks.Change();
}

void TEnvironmentForm::RefreshContactAOClick()
{
    // Only forwards to the callback; nothing happens without it.
    if (Callbacks.RefreshContactAO)
        Callbacks.RefreshContactAO();
}

void TEnvironmentForm::ResetToNoonClick()
{
    QSlider* time = Slider("TimeOfDay");
    {
        // The signal is blocked so that setting 120 does not run ControlChange by itself;
        // ControlChange then runs once directly. Position 120 is 12.0 hours under the time-of-day
        // row, and the labels and preview follow from ControlChange.
        const QSignalBlocker block(time);
        time->setValue(120);
    }
    ControlChange(time);
}

TEnvironmentForm* ShowEnvironmentWindow(TEditorContext& Context,
                                        TEnvironmentWindowCallbacks Callbacks)
{
    // The settings are the project's: a change of them is a change of the project.
    if (!Callbacks.Edited)
        Callbacks.Edited = [&Context] { Context.Document().MarkChanged(); };
    // The default Edited above captures Context by reference, so the context must outlive the
    // window.
    QWidget* w = Context.ToolWindows().Recreate("environment", [&] {
        // The DocumentReplaced connection below uses f as its context object, so it ends when the
        // form is destroyed. Its reload raises Updating, so it writes nothing back.
        auto* f = new TEnvironmentForm(std::move(Callbacks), Context.ParentWindow());
        // A window left open across New or Open shows the new document's settings, so its
        // next change cannot write the old ones back.
        QObject::connect(&Context.Events(), &TEditorEvents::DocumentReplaced, f,
                         [f] { RunGuarded(f, [&] { f->LoadControls(); }); });
        CentreOnScreen(*f);
        return f;
    });
    return static_cast<TEnvironmentForm*>(w);
}
