// Every window as a screen reader reads it: each control that takes input and shows is
// named on the accessibility bus by the caption a sighted user reads beside it, and its
// value is read with it.
#include "editor/api/uAccessibleNames.h"
#include "editor/uMainForm.h"
#include "editor/uModifierPage.h"
#include "every_window_support.h"
#include "modifiers/uModifierRegistry.h"
#include "scene/uScene.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

// What a screen reader speaks as the control's name.
QString SpokenName(QAccessibleInterface* I)
{
    return I->text(QAccessible::Name);
}

// Text fields, spin boxes, sliders, dials, combo boxes and the three item views count as input;
// buttons, labels and every other role return false, so Walk passes through them without recording
// them.
bool TakesInput(QAccessible::Role Role)
{
    switch (Role) {
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    default:
        return false;
    }
}

// An item view is recorded as one control and never entered, and its value may equal its name, so
// Check exempts it from the named-by-value rule.
bool IsItemView(QAccessible::Role Role)
{
    return Role == QAccessible::List || Role == QAccessible::Tree || Role == QAccessible::Table;
}

// Faults from every window a test checks pile up in one list and are reported together by
// ExpectNoFaults, so one run lists all unnamed controls instead of stopping at the first.
class AccessibleNamesTest : public EveryWindowFixture {
protected:
    // Object may be null, in which case Check prints "?" in place of the class and object name.
    struct TControl {
        QString Name;
        QString Value;
        QAccessible::Role Role;
        QObject* Object;
    };
    // The showing input controls below Root's accessible interface, as a screen reader
    // walks them (not into the rows of item views).
    static void Walk(QAccessibleInterface* I, QList<TControl>& Out, int Depth = 0)
    {
        // Stops at a null interface, deeper than 40 levels, or at an invisible node, so hidden
        // pages and everything under them are never recorded.
        if (!I || Depth > 40 || I->state().invisible)
            return;
        if (TakesInput(I->role())) {
            // The Value text is the default reading; where a value interface exists, as for
            // sliders, its current value as text replaces it, so a slider at 25 reads "25".
            QString value = I->text(QAccessible::Value);
            if (QAccessibleValueInterface* v = I->valueInterface())
                value = v->currentValue().toString();
            Out.push_back({SpokenName(I), value, I->role(), I->object()});
            // A combo box's entries and an item view's rows are children on the bus; returning
            // here keeps them out, so only the control itself is judged.
            if (IsItemView(I->role()) || I->role() == QAccessible::ComboBox)
                return;
        }
        // Every other node is entered depth first, so controls are listed in the order the bus
        // presents them.
        for (int i = 0; i < I->childCount(); ++i)
            Walk(I->child(i), Out, Depth + 1);
    }
    static QList<TControl> Controls(QWidget* Window)
    {
        QList<TControl> out;
        // The walk starts at the window's own interface with depth 0.
        Walk(QAccessible::queryAccessibleInterface(Window), out);
        return out;
    }
    // Records each showing input control of Window without a name, and one whose value is
    // not what it shows.
    void Check(QWidget* Window, const QString& What)
    {
        // A failed ASSERT in a void member only returns from Check, so a test's loop goes on to
        // its next window.
        ASSERT_NE(Window, nullptr) << What.toStdString();
        // Queued events are handled first so the bus is read after whatever the previous step,
        // such as a page switch, has queued.
        QCoreApplication::processEvents();
        const QList<TControl> controls = Controls(Window);
        for (const TControl& c : controls) {
            // A control is identified by window label, class and object name, e.g. "Main window,
            // Scene: QLineEdit PosXEdit".
            const QString where =
                What + QStringLiteral(": ") +
                (c.Object ? QString::fromLatin1(c.Object->metaObject()->className()) +
                                QLatin1Char(' ') + c.Object->objectName()
                          : QStringLiteral("?"));
            // Every recorded control goes into Seen, faulty or not; the tool-window test uses its
            // size to show the walk found enough controls.
            Seen << where;
            // A whitespace-only name counts as missing, and the else-if keeps an unnamed control
            // from also being reported as named by its value.
            if (c.Name.trimmed().isEmpty())
                Faults << where + QStringLiteral(" has no name");
            // A name that is the value changes with it and says nothing of the control (an
            // item view's value is its name).
            else if (c.Name == c.Value && !IsItemView(c.Role))
                Faults << where + QStringLiteral(" is named by its value \"%1\"").arg(c.Value);
            // A line edit must read its displayed text, which for a masked field differs from
            // text().
            if (auto* e = qobject_cast<QLineEdit*>(c.Object); e && c.Value != e->displayText())
                Faults << where + QStringLiteral(" reads \"%1\", shows \"%2\"")
                                      .arg(c.Value, e->displayText());
            // A slider's reading must be its integer value as text, so one at 7 must read exactly
            // "7".
            if (auto* s = qobject_cast<QAbstractSlider*>(c.Object);
                s && c.Value != QString::number(s->value()))
                Faults
                    << where +
                           QStringLiteral(" reads %1, stands at %2").arg(c.Value).arg(s->value());
            if (auto* b = qobject_cast<QComboBox*>(c.Object); b && c.Value != b->currentText())
                Faults << where + QStringLiteral(" reads \"%1\", shows \"%2\"")
                                      .arg(c.Value, b->currentText());
            // Only a combo box with at least two entries can be switched to another entry, so a
            // one-entry list skips that check.
            if (auto* b = qobject_cast<QComboBox*>(c.Object); b && b->count() > 1)
                CheckAnotherEntry(*b, c.Name, where);
        }
    }
    // A list showing another entry keeps its name and reads the new entry (quietly, so
    // that nothing applies it).
    void CheckAnotherEntry(QComboBox& List, const QString& Name, const QString& Where)
    {
        // The blocker lasts until the function returns, covering the restore too, so neither index
        // change reaches slots that would apply the choice.
        const QSignalBlocker quiet(&List);
        const int was = List.currentIndex();
        // Index 0 flips to 1 and any other index flips to 0, so the list always shows an entry
        // other than the one it was named with.
        List.setCurrentIndex(was == 0 ? 1 : 0);
        // Queried after the change so name and value are read from the list's present state.
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&List);
        if (SpokenName(i) != Name)
            Faults << Where + QStringLiteral(" showing \"%1\" is named \"%2\", not \"%3\"")
                                  .arg(List.currentText(), SpokenName(i), Name);
        if (i->text(QAccessible::Value) != List.currentText())
            Faults << Where + QStringLiteral(" reads \"%1\", shows \"%2\"")
                                  .arg(i->text(QAccessible::Value), List.currentText());
        // Puts the original entry back so later checks see the window as it was.
        List.setCurrentIndex(was);
    }
    // The name a control of Window with this object name has on the bus.
    static QString NameOf(QWidget* Window, const char* ObjectName)
    {
        // findChild searches all descendants and takes the first widget with that object name.
        auto* w = Window->findChild<QWidget*>(QString::fromLatin1(ObjectName));
        // A missing control yields a marker text instead of an empty string, so the failed
        // comparison names the object that was not found.
        if (!w)
            return QStringLiteral("(no control ") + QString::fromLatin1(ObjectName) +
                   QLatin1Char(')');
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        // Empty when the widget has no accessible interface.
        return i ? SpokenName(i) : QString();
    }
    void ExpectNoFaults()
    {
        // All fault lines go into one failure message, one per line.
        EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
    }

    // Filled by Check, CheckAnotherEntry and the keyboard test; Seen is filled only by Check.
    QStringList Faults;
    QStringList Seen;
};

TEST_F(AccessibleNamesTest, TheMainWindowNamesEveryField)
{
    // A selected object is made first so panels that depend on a selection have fields to check.
    Click("Create", "Cube");
    ASSERT_NE(Form->Scene().GetSelectedObject(), nullptr);
    QTabWidget* tabs = Form->PanelTabs();
    for (int i = 0; i < tabs->count(); ++i) {
        // Each tab is made current in turn because Walk skips invisible pages; checking only the
        // current tab would miss the rest.
        tabs->setCurrentIndex(i);
        Check(Form.get(), QStringLiteral("Main window, ") + tabs->tabText(i));
    }
    // Modelling shows the colour fields and the Paint page.
    QTest::mouseClick(Form->findChild<QToolButton*>(QStringLiteral("ToolButtonEdit")),
                      Qt::LeftButton);
    // After the edit button is clicked every tab is walked again, since that mode shows further
    // fields.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        Check(Form.get(), QStringLiteral("Main window, modelling, ") + tabs->tabText(i));
    }
    ExpectNoFaults();

    // FrameEdit and FrameSlider are both expected to be "Frame", so a field and its slider share
    // one caption.
    const struct {
        const char* Control;
        const char* Name;
    } names[] = {
        {"PosXEdit", "Pos X"},
        {"RotYEdit", "Rot Y"},
        {"SclZEdit", "Scl Z"},
        {"ColorGEdit", "Color G"},
        {"FrameEdit", "Frame"},
        {"FrameSlider", "Frame"},
        {"StartEdit", "Start"},
        {"EndEdit", "End"},
        {"FpsEdit", "FPS"},
        {"ClipStartEdit", "Selected clip start"},
        {"ClipLengthEdit", "Selected clip length"},
        {"ModifierList", "Modifier Stack"},
        {"BlendCombo", "Blend"},
    };
    for (const auto& n : names)
        EXPECT_EQ(NameOf(Form.get(), n.Control), QString::fromLatin1(n.Name)) << n.Control;
    // Only that the scene tree has some name is required, not its exact text.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(Form->SceneTree())
                     ->text(QAccessible::Name)
                     .isEmpty());
}

TEST_F(AccessibleNamesTest, EveryToolWindowNamesEveryField)
{
    Click("Create", "Cube");
    std::map<std::string, QWidget*> opened;
    for (const TToolWindowMenuItem& item : kToolWindowMenuItems) {
        // Each menu item is clicked inside OpenedWindow and the window it yields is checked; a
        // null result stops the test.
        QWidget* w = OpenedWindow([&] { Click(item.Menu, item.Item); });
        ASSERT_NE(w, nullptr) << item.Item;
        // Every page of a window with pages.
        QList<QTabWidget*> pages = w->findChildren<QTabWidget*>();
        if (pages.isEmpty()) {
            Check(w, QString::fromLatin1(item.Item));
        } else {
            for (QTabWidget* t : pages)
                for (int i = 0; i < t->count(); ++i) {
                    t->setCurrentIndex(i);
                    Check(w, QString::fromLatin1(item.Item) + QStringLiteral(", ") + t->tabText(i));
                }
        }
        // Stored under the menu item's text so the table below can find a window by caption, e.g.
        // "Camera...".
        opened[item.Item] = w;
    }
    ExpectNoFaults();
    // Guards against a walk that finds almost nothing, which would let ExpectNoFaults pass with no
    // controls judged.
    EXPECT_GT(Seen.size(), 30);

    const struct {
        const char* Window;
        const char* Control;
        const char* Name;
    } names[] = {
        {"Camera...", "FovEdit", "Field of View"},
        {"Camera...", "FovBar", "Field of View"},
        {"Camera...", "XEdit", "Position X"},
        {"Camera...", "PitchEdit", "Pitch"},
        {"Environment...", "FogDensity", "Fog density"},
        {"Environment...", "TimeOfDay", "Time of day"},
        {"Floor Plan Builder...", "HeightEdit", "Height"},
        {"Floor Plan Builder...", "TranslateXEdit", "Translate X"},
        {"Floor Plan Builder...", "PlanList", "Plan templates"},
        {"Floor Plan Builder...", "FloorList", "Building floors"},
        {"Floor Plan Builder...", "RoofCombo", "Roof"},
        {"Texture Ripper...", "TextureNameEdit", "Texture name"},
        {"Texture Ripper...", "OutputSizeList", "Output size"},
        {"Texture Ripper...", "SamplingList", "Sampling"},
        {"Texture Ripper...", "PreviewModeList", "Result preview"},
        {"Terrain", "BrushSize", "Brush size"},
        {"Terrain", "ErosionRadius", "Erosion radius"},
    };
    for (const auto& n : names) {
        // operator[] yields null for a caption not opened above, and the next assertion reports
        // it.
        QWidget* w = opened[n.Window];
        ASSERT_NE(w, nullptr) << n.Window;
        EXPECT_EQ(NameOf(w, n.Control), QString::fromLatin1(n.Name))
            << n.Window << " " << n.Control;
    }
    // A slider whose steps are not its value is read with the value its label shows.
    QWidget* environment = opened["Environment..."];
    // The fog slider's label text is expected as the slider's Description, so a screen reader
    // hears the shown value rather than the raw step.
    auto* fog = environment->findChild<QSlider*>(QStringLiteral("FogDensity"));
    auto* shown = environment->findChild<QLabel*>(QStringLiteral("FogDensityLabel"));
    ASSERT_TRUE(fog && shown);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(fog)->text(QAccessible::Description),
              shown->text());
    QWidget* terrain = opened["Terrain"];
    // Each of these sliders has a label named with a "Value" suffix; its text must be non-empty
    // and equal the slider's Description.
    for (const char* bar : {"BrushSize", "ErosionAmount"}) {
        auto* slider = terrain->findChild<QSlider*>(QString::fromLatin1(bar));
        auto* value = terrain->findChild<QLabel*>(QString::fromLatin1(bar) + "Value");
        ASSERT_TRUE(slider && value) << bar;
        EXPECT_FALSE(value->text().isEmpty()) << bar;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description),
                  value->text())
            << bar;
    }
}

TEST_F(AccessibleNamesTest, EveryModifierSettingsWindowNamesEveryField)
{
    Click("Create", "Sphere");
    auto* page = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
    ASSERT_NE(page, nullptr);
    // Each registered modifier is opened in turn as the sole modifier and its settings window
    // checked, then closed so the next opens alone.
    for (int32_t i = 0; i < ModifierDescriptorCount(); ++i) {
        const TModifierDescriptor& d = GetModifierDescriptor(i);
        QWidget* w = OpenedWindow([&] { OpenSoleModifier(*page, i); });
        ASSERT_NE(w, nullptr) << d.TypeId;
        Check(w, QStringLiteral("Settings ") + QString::fromStdString(d.TypeId));
        // Spot checks of expected names for a few modifier types, chosen by TypeId.
        if (d.TypeId == "bend") {
            EXPECT_EQ(NameOf(w, "AngleDeg"), QStringLiteral("Angle"));
            EXPECT_EQ(NameOf(w, "Axis"), QStringLiteral("Axis"));
            EXPECT_EQ(NameOf(w, "Pivot"), QStringLiteral("Pivot"));
        }
        if (d.TypeId == "array_2d") {
            EXPECT_EQ(NameOf(w, "Plane"), QStringLiteral("Plane"));
        }
        if (d.TypeId == "slice")
            EXPECT_EQ(NameOf(w, "Epsilon"), QStringLiteral("Epsilon"));
        w->close();
    }
    ExpectNoFaults();
}

// Wherever the keyboard can land, the bus names what it landed on: views and canvases by
// what they show, page tabs by their pages.
TEST_F(AccessibleNamesTest, EveryControlTheKeyboardReachesHasAName)
{
    // Views and canvases keyed by object name with the name each must carry on the bus.
    const std::map<QString, QString> views = {
        {QStringLiteral("GLView"), QStringLiteral("Views: Perspective, Top, Front, Left")},
        {QStringLiteral("CinematicView"), QStringLiteral("Cinematic view")},
        {QStringLiteral("RipperSourceView"), QStringLiteral("Source photo")},
        {QStringLiteral("PlanCanvas"), QStringLiteral("Plan canvas")},
        {QStringLiteral("TerrainPreview"), QStringLiteral("Terrain preview")},
    };
    // Keeps the last name read for each view across all windows; a view found in no window stays
    // empty and fails the comparison below.
    std::map<QString, QString> seen;
    VisitEveryWindow([&](QWidget& Window, const QString& What) {
        for (QWidget* w : FocusableOnTheBus(Window)) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
            // A widget with no interface counts as unnamed, as does one with a blank name.
            if (!i || i->text(QAccessible::Name).trimmed().isEmpty())
                Faults << What + QStringLiteral(": ") +
                              QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                              w->objectName() + QStringLiteral(" has no name");
        }
        for (const auto& [object, name] : views)
            if (auto* w = Window.findChild<QWidget*>(object))
                seen[object] = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    });
    ExpectNoFaults();
    for (const auto& [object, name] : views)
        EXPECT_EQ(seen[object], name) << object.toStdString();
}

// The caption a control is named by, wherever the window's builder put it.
TEST(AccessibleCaptions, NamesComeFromTheCaptionBesideEachControl)
{
    // The window is never shown; the expected names rest only on the geometry and layouts set
    // here.
    QWidget window;
    // Fixed places: a caption on the left in the row, one above, one wider than its text.
    auto* left = new QLabel(QStringLiteral("&Amount:"), &window);
    left->setGeometry(8, 10, 60, 18);
    auto* amount = new QLineEdit(&window);
    amount->setGeometry(80, 8, 80, 22);
    auto* above = new QLabel(QStringLiteral("Texture name"), &window);
    above->setGeometry(8, 40, 120, 18);
    auto* name = new QLineEdit(&window);
    name->setGeometry(8, 60, 150, 22);
    auto* wide = new QLabel(QStringLiteral("Height"), &window);
    // The label spans x 8 to 198, overlapping the field from x 120 in the same row, yet the field
    // is still expected to be named "Height".
    wide->setGeometry(8, 100, 190, 18);
    auto* height = new QLineEdit(&window);
    height->setGeometry(120, 96, 80, 22);
    // Placed far from every caption, so it is expected to stay unnamed.
    auto* lonely = new QLineEdit(&window);
    lonely->setGeometry(300, 300, 80, 22);
    // A buddy, wherever it stands.
    auto* buddy = new QLabel(QStringLiteral("Fog &Density:"), &window);
    buddy->setGeometry(400, 8, 90, 18);
    auto* density = new QSlider(Qt::Horizontal, &window);
    density->setGeometry(8, 200, 100, 22);
    buddy->setBuddy(density);
    // Laid out: a form row, a box row.
    auto* form = new QWidget(&window);
    auto* rows = new QFormLayout(form);
    auto* speed = new QSpinBox(form);
    rows->addRow(QStringLiteral("Speed:"), speed);
    auto* box = new QWidget(&window);
    auto* line = new QHBoxLayout(box);
    line->addWidget(new QLabel(QStringLiteral("Axis"), box));
    auto* axis = new QComboBox(box);
    line->addWidget(axis);
    // A name set beforehand is expected to survive NameInputControls unchanged.
    auto* named = new QLineEdit(&window);
    named->setAccessibleName(QStringLiteral("Kept"));

    // Runs once over the whole window after every control is in place.
    NameInputControls(window);
    const struct {
        QWidget* Control;
        const char* Name;
    } cases[] = {{amount, "Amount"}, {name, "Texture name"},   {height, "Height"},
                 {lonely, ""},       {density, "Fog Density"}, {speed, "Speed"},
                 {axis, "Axis"},     {named, "Kept"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.Control->accessibleName(), QString::fromLatin1(c.Name)) << c.Name;
    // Camel case is expected to split into words with only the first capitalised, while an
    // all-capitals run like AO stays whole.
    EXPECT_EQ(WordsOfName(QStringLiteral("FogDensity")), QStringLiteral("Fog density"));
    EXPECT_EQ(WordsOfName(QStringLiteral("TimeOfDay")), QStringLiteral("Time of day"));
    EXPECT_EQ(WordsOfName(QStringLiteral("RefreshAO")), QStringLiteral("Refresh AO"));
}

}  // namespace
