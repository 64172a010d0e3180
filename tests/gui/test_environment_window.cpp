// The environment window as a user drives it: every control reaches its setting through
// its mapping and comes back from it, the buttons, and a window that follows New and Open.
#include "document/uProjectDocument.h"
#include "editor/windows/uEnvironmentWindow.h"
#include "main_form_test_support.h"
#include "scene/uCinematicEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>

#include <cmath>
#include <functional>

namespace {

// Compares each component exactly, with no tolerance, so a cancelled colour dialog must leave the
// fog colour bit for bit as it was.
bool SameVec(const TVec3& a, const TVec3& b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

class EnvironmentWindowTest : public MainFormFixture {
protected:
    // Opens the window through the View menu and finds it again by its tool-window key; the check
    // is non-fatal and null is returned, so each caller must assert before using the result.
    TEnvironmentForm* Open()
    {
        Click("View", "Environment...");
        auto* f = qobject_cast<TEnvironmentForm*>(Form->ToolWindows().Find("environment"));
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Fetched anew on every call, so after File > New or an Assign it reads the document that is
    // current at that moment.
    TCinematicEnvironment& Env() { return Form->Document().GetEnvironment(); }
};

using TEnv = TCinematicEnvironment;

// Each track bar: positions to try, the value its setting must take, and the field.
struct TSliderCase {
    const char* Name;
    std::vector<int> Positions;
    // Maps a slider position to the value its setting must then hold.
    std::function<float(int)> Value;
    // Reads that setting back from an environment, for comparison and for the label text.
    std::function<float(const TEnv&)> Field;
    int Decimals = 2;  // of its value label
};

}  // namespace

// Each slider is checked in both directions: a position writes its mapped value, and LoadControls
// turns that value back into the same position.
TEST_F(EnvironmentWindowTest, EveryTrackBarReachesItsSettingAndComesBackFromIt)
{
    TEnvironmentForm* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Environment Settings"));
    // The default environment's positions.
    EXPECT_EQ(f->Slider("VignetteStrength")->value(), 87);
    // 0.75 is about 0.944 to the fifth power, so the default radius rounds to position 94.
    EXPECT_EQ(f->Slider("VignetteRadius")->value(), 94);
    EXPECT_EQ(f->Slider("RimPower")->value(), 60);
    EXPECT_EQ(f->Slider("TimeOfDay")->value(), 120);

    // The linear mapping shared by most bars, e.g. position 35 gives 0.35.
    const auto hundredths = [](int p) { return float(p) / 100.0f; };
    // The mappings differ per bar: VignetteStrength at 50 gives 0.5^10, about 0.000977; RimPower
    // is inverted, so 10 gives 8.0 and 80 gives 1.0; TimeOfDay at 65 gives 6.5 h.
    const TSliderCase cases[] = {
        {"VignetteStrength",
         {0, 50, 100},
         [](int p) { return float(std::pow(p / 100.0, 10.0)); },
         [](const TEnv& e) { return e.VignetteStrength; },
         4},
        {"VignetteRadius",
         {1, 60, 100},
         [](int p) { return float(std::pow(p / 100.0, 5.0)); },
         [](const TEnv& e) { return e.VignetteRadius; },
         4},
        {"VignetteSoftness",
         {1, 35, 100},
         hundredths,
         [](const TEnv& e) { return e.VignetteSoftness; }},
        {"AberrationStrength",
         {0, 7, 20},
         [](int p) { return float(p) / 1000.0f; },
         [](const TEnv& e) { return e.AberrationStrength; },
         4},
        {"RimPower",
         {10, 45, 80},
         [](int p) { return float(90 - p) / 10.0f; },
         [](const TEnv& e) { return e.RimPower; },
         1},
        {"RimStrength", {0, 33, 100}, hundredths, [](const TEnv& e) { return e.RimStrength; }},
        {"RimLightWrap", {0, 17, 50}, hundredths, [](const TEnv& e) { return e.RimLightWrap; }},
        {"FogDensity", {0, 42, 100}, hundredths, [](const TEnv& e) { return e.FogDensity; }},
        {"ContactRadius", {5, 123, 500}, hundredths, [](const TEnv& e) { return e.ContactRadius; }},
        {"ContactStrength",
         {0, 70, 100},
         hundredths,
         [](const TEnv& e) { return e.ContactStrength; }},
        {"SunShadow", {0, 55, 100}, hundredths, [](const TEnv& e) { return e.SunShadow; }},
        {"ColorBleed", {0, 10, 100}, hundredths, [](const TEnv& e) { return e.ColorBleed; }},
        {"MinimumShade", {5, 45, 100}, hundredths, [](const TEnv& e) { return e.MinimumShade; }},
        {"TimeOfDay",
         {0, 65, 239},
         [](int p) { return float(p) / 10.0f; },
         [](const TEnv& e) { return e.TimeOfDay; },
         1},
        {"TintStrength", {0, 25, 100}, hundredths, [](const TEnv& e) { return e.TintStrength; }},
    };
    // Counts EnvironmentChanged so that each counted move can be matched to exactly one emission.
    QSignalSpy changes(&Form->Events(), &TEditorEvents::EnvironmentChanged);
    int moves = 0;
    for (const TSliderCase& c : cases) {
        QSlider* s = f->Slider(c.Name);
        ASSERT_NE(s, nullptr) << c.Name;
        for (int p : c.Positions) {
            // A QSlider does not emit valueChanged when set to its current value, so a bar already
            // at p is first moved to the far end, and that move is counted too.
            if (s->value() == p) {
                s->setValue(p == s->maximum() ? s->minimum() : s->maximum());
                ++moves;
            }
            s->setValue(p);
            ++moves;
            // The mapped value is compared within 1e-6, which covers float rounding in the power
            // mappings.
            EXPECT_NEAR(c.Field(Env()), c.Value(p), 1e-6f) << c.Name << " at " << p;
            // The value label shows the setting in the current locale with the case's number of
            // decimals.
            EXPECT_EQ(f->ValueLabel(c.Name)->text(),
                      QLocale().toString(double(c.Field(Env())), 'f', c.Decimals))
                << c.Name;
            // And back: filled from the settings, the bar returns to where it was.
            {
                // The blocker keeps this move from writing the setting and from emitting, so only
                // LoadControls can bring the bar back to p.
                const QSignalBlocker quiet(s);
                s->setValue(p == s->minimum() ? s->maximum() : s->minimum());
            }
            f->LoadControls();
            EXPECT_EQ(s->value(), p) << c.Name << " back from " << c.Field(Env());
        }
    }
    // The counts match only if every unblocked move emits exactly once and LoadControls emits
    // nothing.
    EXPECT_EQ(changes.count(), moves);
    // Position 240 is 24 h, which wraps to 0.
    f->Slider("TimeOfDay")->setValue(240);
    EXPECT_EQ(Env().TimeOfDay, 0.0f);
    f->LoadControls();
    EXPECT_EQ(f->Slider("TimeOfDay")->value(), 0);
    EXPECT_EQ(f->TimeLabel->text(), QLocale().toString(0.0, 'f', 1));
}

TEST_F(EnvironmentWindowTest, EveryCheckBoxReachesItsSwitchAndComesBackFromIt)
{
    TEnvironmentForm* f = Open();
    ASSERT_NE(f, nullptr);
    // Each check box is paired with a pointer to its bool member, so one loop can read and write
    // every switch through Env().*field.
    const std::pair<const char*, bool TEnv::*> checks[] = {
        {"VignetteOn", &TEnv::VignetteOn},
        {"AberrationOn", &TEnv::AberrationOn},
        {"RimLightOn", &TEnv::RimLightOn},
        {"FogOn", &TEnv::FogOn},
        {"UseAtmosphericFogColor", &TEnv::UseAtmosphericFogColor},
        {"ContactLightingOn", &TEnv::ContactLightingOn},
        {"SkyOn", &TEnv::SkyOn},
        {"SunOn", &TEnv::SunOn},
        {"MoonOn", &TEnv::MoonOn},
        {"CelestialTintOn", &TEnv::CelestialTintOn},
    };
    // The tab captions are checked in order, as well as their count.
    const QStringList tabs = {"Post", "Rim", "Fog", "AO", "Time", "Sky"};
    ASSERT_EQ(f->Pages->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(f->Pages->tabText(i), tabs[i]);
    for (const auto& [name, field] : checks) {
        QCheckBox* c = f->CheckBox(name);
        ASSERT_NE(c, nullptr) << name;
        const bool was = Env().*field;
        EXPECT_EQ(c->isChecked(), was) << name;
        // The box's page is brought to the front so that a real mouse click reaches it; x = 6
        // lands on the indicator.
        f->Pages->setCurrentWidget(c->parentWidget());
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
        EXPECT_EQ(Env().*field, !was) << name;
        // The switch is reset directly, without the window, so the next step tests the
        // settings-to-control direction alone.
        Env().*field = was;
        f->LoadControls();
        EXPECT_EQ(c->isChecked(), was) << name;
    }
}

TEST_F(EnvironmentWindowTest, ButtonsResetTheTimeAndPickTheFogColourOrChangeNothing)
{
    TEnvironmentForm* f = Open();
    ASSERT_NE(f, nullptr);
    // These setup changes happen before the spy exists, so they are not counted below.
    f->Slider("TimeOfDay")->setValue(30);
    f->CheckBox("FogOn")->setChecked(true);
    QSignalSpy changes(&Form->Events(), &TEditorEvents::EnvironmentChanged);
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("ResetToNoon")), Qt::LeftButton);
    EXPECT_EQ(Env().TimeOfDay, 12.0f);
    EXPECT_TRUE(Env().FogOn);  // the other controls applied as they stand
    // The reset applies the time and the other controls together as one change.
    EXPECT_EQ(changes.count(), 1);

    // The fog colour dialog, cancelled and then confirmed; neither touches the fog switches.
    Env().FogColor = Vec3(0.5f, 0.55f, 0.6f);
    QColor offered;
    bool confirm = false;
    // The callbacks stand in for the real dialog: Environment names the target, Change counts
    // writes, and PickColor records the colour it was offered and confirms only when told to.
    TEnvironmentWindowCallbacks c;
    c.Environment = [this] { return &Env(); };
    int changed = 0;
    c.Change = [&] { ++changed; };
    c.PickColor = [&](QWidget*, QColor& colour) {
        offered = colour;
        if (confirm)
            colour = QColor(255, 0, 51);
        return confirm;
    };
    TEnvironmentForm* g = ShowEnvironmentWindow(*Form, c);
    QPushButton* fogColour = g->findChild<QPushButton*>(QStringLiteral("CustomFogColor"));
    ASSERT_NE(fogColour, nullptr);
    EXPECT_EQ(fogColour->text(), QStringLiteral("Custom Fog Color..."));
    fogColour->click();
    // The offered colour is the fog colour scaled by 255 and rounded: 0.5 gives 127.5 and so 128,
    // 0.55 gives 140.25 and so 140, and 0.6 gives exactly 153.
    EXPECT_EQ(offered, QColor(128, 140, 153));
    // A cancelled pick writes nothing and reports no change.
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(SameVec(Env().FogColor, Vec3(0.5f, 0.55f, 0.6f)));
    confirm = true;
    fogColour->click();
    EXPECT_EQ(changed, 1);
    // 255, 0 and 51 divided by 255 give 1.0, 0.0 and 0.2.
    EXPECT_FLOAT_EQ(Env().FogColor.X, 1.0f);
    EXPECT_FLOAT_EQ(Env().FogColor.Y, 0.0f);
    EXPECT_FLOAT_EQ(Env().FogColor.Z, 0.2f);
    EXPECT_TRUE(Env().UseAtmosphericFogColor);

    // "Refresh Contact AO" switches contact lighting on and invalidates it.
    Form->Scene().SetContactLightingEnabled(false);
    // The window is reached again through the menu, as a user would reach it.
    Click("View", "Environment...");
    auto* h = qobject_cast<TEnvironmentForm*>(Form->ToolWindows().Find("environment"));
    ASSERT_NE(h, nullptr);
    h->findChild<QPushButton*>(QStringLiteral("RefreshContactAO"))->click();
    EXPECT_TRUE(Form->Scene().ContactLightingOn);
    // The cache counts as invalidated when it is no longer built.
    EXPECT_FALSE(Form->ContactCache().IsBuilt());
}

TEST_F(EnvironmentWindowTest, AWindowOpenAcrossNewShowsTheNewSettingsAndNeverWritesTheOldOnes)
{
    TEnvironmentForm* f = Open();
    ASSERT_NE(f, nullptr);
    f->CheckBox("FogOn")->setChecked(true);
    f->Slider("RimStrength")->setValue(90);
    ASSERT_TRUE(Env().FogOn);

    // File > New closes the window.
    QPointer<TEnvironmentForm> window(f);
    // Answers the prompt about discarding the current project.
    YesNoAnswers = {true};
    Click("File", "New");
    // QPointer becomes null once the window is destroyed, which shows that New closed it instead
    // of leaving it on screen.
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(Env().FogOn);
    // The edits made in the window do not survive New; RimStrength is back to its default of 0.5.
    EXPECT_FLOAT_EQ(Env().RimStrength, 0.5f);

    // A window that is still open when the document is replaced follows it: touching one
    // control afterwards keeps every other setting of the new document.
    f = Open();
    ASSERT_NE(f, nullptr);
    f->CheckBox("FogOn")->setChecked(true);
    f->Slider("RimStrength")->setValue(90);
    TCinematicEnvironment loaded;
    loaded.SetTimeOfDay(18);
    loaded.SetRimStrength(0.2f);
    // The document's environment is replaced behind the window, and the signal then tells the
    // window to reload.
    Env().Assign(&loaded);
    emit Form->Events().DocumentReplaced();
    EXPECT_FALSE(f->CheckBox("FogOn")->isChecked());
    // The new RimStrength of 0.2 shows as position 20, and the window's own earlier 90 is gone.
    EXPECT_EQ(f->Slider("RimStrength")->value(), 20);
    // Touching an unrelated control must write only TintStrength: FogOn, RimStrength and TimeOfDay
    // keep the loaded values and are not overwritten from stale controls.
    f->Slider("TintStrength")->setValue(40);
    EXPECT_FALSE(Env().FogOn);
    EXPECT_FLOAT_EQ(Env().RimStrength, 0.2f);
    EXPECT_FLOAT_EQ(Env().TimeOfDay, 18.0f);
    EXPECT_FLOAT_EQ(Env().TintStrength, 0.4f);
}

TEST(EnvironmentSkyPreview, RowsBlendTowardsTheHorizonThenTheGround)
{
    TCinematicEnvironment env;  // noon: the colours of key 4
    // The zenith, horizon and ground colours the preview is expected to blend.
    const TVec3 zenith{0.18f, 0.5f, 0.9f}, horizon{0.6f, 0.78f, 0.95f}, ground{0.55f, 0.7f, 0.85f};
    const auto colour = [](const TVec3& c) {
        return QColor(int(std::lround(c.X * 255)), int(std::lround(c.Y * 255)),
                      int(std::lround(c.Z * 255)));
    };
    const auto mix = [](const TVec3& a, const TVec3& b, float t) {
        return Vec3(a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t);
    };
    // With H = 60, the upper band covers rows 0 to 23 with t = row / 30 × 0.5, so row 12 gives t =
    // 0.2; from row 24 the blend runs towards the ground over 36 rows, so row 42 gives (42 − 24) /
    // 36 = 0.5.
    const int H = 60;
    // Above 0.4 H: zenith + (horizon - zenith) x y / (0.5 H) x 0.5; then from the horizon
    // to the ground over the remaining 0.6 H.
    struct {
        int Row;
        TVec3 Expected;
    } rows[] = {
        {0, zenith},
        {12, mix(zenith, horizon, 12.0f / 30.0f * 0.5f)},
        {23, mix(zenith, horizon, 23.0f / 30.0f * 0.5f)},
        {24, horizon},
        {42, mix(horizon, ground, 0.5f)},
        {59, mix(horizon, ground, 35.0f / 36.0f)},
    };
    for (const auto& r : rows) {
        const QColor got = SkyPreviewRowColor(env, r.Row, H), want = colour(r.Expected);
        // A difference of 1 is allowed per channel for rounding to integers.
        EXPECT_NEAR(got.red(), want.red(), 1) << r.Row;
        EXPECT_NEAR(got.green(), want.green(), 1) << r.Row;
        EXPECT_NEAR(got.blue(), want.blue(), 1) << r.Row;
    }
}

namespace {

// Every stored setting, by name, as the scene file keeps it.
std::vector<std::pair<std::string, double>> StoredSettings(const TEnv& e)
{
    // Bools become 0 or 1, and the order is fixed, so a before list and an after list match index
    // by index.
    return {{"FieldOfView", e.FieldOfView},
            {"Exposure", e.Exposure},
            {"VignetteOn", e.VignetteOn},
            {"VignetteStrength", e.VignetteStrength},
            {"VignetteRadius", e.VignetteRadius},
            {"VignetteSoftness", e.VignetteSoftness},
            {"AberrationOn", e.AberrationOn},
            {"AberrationStrength", e.AberrationStrength},
            {"FogOn", e.FogOn},
            {"FogDensity", e.FogDensity},
            {"UseAtmosphericFogColor", e.UseAtmosphericFogColor},
            {"FogColorR", e.FogColor.X},
            {"FogColorG", e.FogColor.Y},
            {"FogColorB", e.FogColor.Z},
            {"TimeOfDay", e.TimeOfDay},
            {"SkyOn", e.SkyOn},
            {"SunOn", e.SunOn},
            {"MoonOn", e.MoonOn},
            {"RimLightOn", e.RimLightOn},
            {"RimPower", e.RimPower},
            {"RimStrength", e.RimStrength},
            {"RimLightWrap", e.RimLightWrap},
            {"CelestialTintOn", e.CelestialTintOn},
            {"TintStrength", e.TintStrength},
            {"ContactLightingOn", e.ContactLightingOn},
            {"ContactRadius", e.ContactRadius},
            {"ContactStrength", e.ContactStrength},
            {"SunShadow", e.SunShadow},
            {"ColorBleed", e.ColorBleed},
            {"MinimumShade", e.MinimumShade},
            {"ContactRayCount", e.ContactRayCount}};
}

}  // namespace

// One control changed by the user writes its own setting and nothing else: every other
// value keeps its exact stored value, the defaults that lie between slider positions
// included. Each such edit is a change of the project, and File > Quit asks.
TEST_F(EnvironmentWindowTest, AControlWritesOnlyItsOwnSettingAndCountsAsAChange)
{
    // Saving first gives the project a file name, so later edits count as unsaved work against it.
    FileAnswers = {Path("env.qstn").toStdString()};
    Click("File", "Save As...");
    // Values between the positions of their sliders.
    Env().SetFogDensity(0.333f);
    Env().SetRimStrength(0.777f);
    Env().SetRimPower(2.345f);
    Env().SetContactRadius(1.234f);
    Env().SetTimeOfDay(7.77f);
    Env().SetTintStrength(0.111f);
    Env().VignetteSoftness = 0.456f;
    TEnvironmentForm* f = Open();
    ASSERT_NE(f, nullptr);
    // The defaults are off the grid too: 0.25 is 0.8706 to the tenth power, between positions 87
    // and 88, and 0.0025 would be position 2.5.
    ASSERT_EQ(Env().VignetteStrength, 0.25f);
    ASSERT_EQ(Env().VignetteRadius, 0.75f);
    ASSERT_EQ(Env().AberrationStrength, 0.0025f);

    struct TCase {
        const char* Control;
        const char* Setting;
    } cases[] = {
        {"FogDensity", "FogDensity"},
        {"VignetteStrength", "VignetteStrength"},
        {"VignetteRadius", "VignetteRadius"},
        {"VignetteSoftness", "VignetteSoftness"},
        {"AberrationStrength", "AberrationStrength"},
        {"RimPower", "RimPower"},
        {"RimStrength", "RimStrength"},
        {"RimLightWrap", "RimLightWrap"},
        {"ContactRadius", "ContactRadius"},
        {"ContactStrength", "ContactStrength"},
        {"SunShadow", "SunShadow"},
        {"ColorBleed", "ColorBleed"},
        {"MinimumShade", "MinimumShade"},
        {"TimeOfDay", "TimeOfDay"},
        {"TintStrength", "TintStrength"},
        {"VignetteOn", "VignetteOn"},
        {"AberrationOn", "AberrationOn"},
        {"RimLightOn", "RimLightOn"},
        {"FogOn", "FogOn"},
        {"UseAtmosphericFogColor", "UseAtmosphericFogColor"},
        {"ContactLightingOn", "ContactLightingOn"},
        {"SkyOn", "SkyOn"},
        {"SunOn", "SunOn"},
        {"MoonOn", "MoonOn"},
        {"CelestialTintOn", "CelestialTintOn"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Control);
        // Marking the document as saved before each edit means IsModified reflects that edit
        // alone.
        Form->Document().MarkSaved();
        const auto before = StoredSettings(Env());
        // A name with no slider is treated as a check box.
        if (QSlider* s = f->Slider(c.Control)) {
            f->Pages->setCurrentWidget(s->parentWidget());
            // A single arrow step is taken, pointed away from the maximum, so the bar always
            // moves.
            QTest::keyClick(s, s->value() < s->maximum() ? Qt::Key_Right : Qt::Key_Left);
        } else {
            QCheckBox* box = f->CheckBox(c.Control);
            ASSERT_NE(box, nullptr);
            f->Pages->setCurrentWidget(box->parentWidget());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
        const auto after = StoredSettings(Env());
        // Only the matching setting may differ; every other value must stay exactly equal, with no
        // tolerance.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].first == c.Setting)
                EXPECT_NE(after[i].second, before[i].second) << before[i].first;
            else
                EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
        EXPECT_TRUE(Form->Document().IsModified());
    }

    // A move that leaves the setting as it was is not a change: 24 h is 0 h.
    f->Pages->setCurrentWidget(f->Slider("TimeOfDay")->parentWidget());
    Env().SetTimeOfDay(0);
    f->LoadControls();
    Form->Document().MarkSaved();
    // End moves the bar to 240, that is 24 h, which stores 0 again, so the setting and the
    // modified flag stay as they were.
    QTest::keyClick(f->Slider("TimeOfDay"), Qt::Key_End);
    EXPECT_EQ(f->Slider("TimeOfDay")->value(), 240);
    EXPECT_EQ(Env().TimeOfDay, 0.0f);
    EXPECT_FALSE(Form->Document().IsModified());
    // "Reset to Noon" sets only the time.
    const auto beforeNoon = StoredSettings(Env());
    // Only TimeOfDay is left out of the comparison, because it is the one setting the button may
    // change.
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("ResetToNoon")), Qt::LeftButton);
    const auto afterNoon = StoredSettings(Env());
    for (size_t i = 0; i < beforeNoon.size(); ++i)
        if (beforeNoon[i].first != "TimeOfDay")
            EXPECT_EQ(afterNoon[i].second, beforeNoon[i].second) << beforeNoon[i].first;
    EXPECT_EQ(Env().TimeOfDay, 12.0f);
    EXPECT_TRUE(Form->Document().IsModified());

    // The fog colour: the same colour chosen again is not a change, another one is.
    QColor answer;
    TEnvironmentWindowCallbacks callbacks;
    callbacks.Environment = [this] { return &Env(); };
    // The pick always confirms and returns whatever colour is in answer.
    callbacks.PickColor = [&](QWidget*, QColor& colour) {
        colour = answer;
        return true;
    };
    // (1, 0, 0.2) is what 255, 0, 51 converts to, so the first pick below chooses the same colour
    // again.
    Env().FogColor = Vec3(1, 0, 0.2f);
    Form->Document().MarkSaved();
    TEnvironmentForm* g = ShowEnvironmentWindow(*Form, callbacks);
    answer = QColor(255, 0, 51);
    g->findChild<QPushButton*>(QStringLiteral("CustomFogColor"))->click();
    EXPECT_FALSE(Form->Document().IsModified());
    answer = QColor(0, 0, 51);
    g->findChild<QPushButton*>(QStringLiteral("CustomFogColor"))->click();
    EXPECT_TRUE(Form->Document().IsModified());

    // The edits are unsaved work: quitting asks first.
    SaveAnswers = {TSaveChangesAnswer::Cancel};
    // With the answer set to Cancel, Quit must ask to save and then leave the form open.
    Click("File", "Quit");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Kind, "asksave");
    EXPECT_TRUE(Form->isVisible());
}
