// Every edit of what the scene file holds is a change of the project, in every window:
// File > Quit asks about it and the autosave writes it; what only moves the selection or
// the view (a click, an orbit, a value typed again, a setting of a tool) is none.
#include "base/uCommandHistory.h"
#include "editor/uModifierPage.h"
#include "editor/uPaintPage.h"
#include "editor/uTexturesWindow.h"
#include "floorplan/ui/uFloorPlanWindow.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "scene/uProjectTime.h"
#include "scene/uSceneObject.h"
#include "terrain/uHeightmap.h"
#include "terrain/ui/uTerrainPreview.h"
#include "terrain/ui/uTerrainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <sstream>

namespace {

// One thing a user does; Edit says whether it changes what the file holds.
struct TUserAction {
    // Shown through SCOPED_TRACE in both tests, so a failed expectation names the step that caused
    // it.
    const char* Name;
    // The expected outcome of the step. True means the document must become modified and the saved
    // text must change. False means the text, with the SEL lines and the camera left out, must
    // stay as it was.
    bool Edit;
    // Performs the step through the widgets. A fatal ASSERT inside it only returns from the
    // lambda, so both loops check HasFatalFailure right after calling it.
    std::function<void()> Do;
};

// Returns the whole file, or an empty string when it cannot be opened. A missing autosave
// therefore just compares unequal to a non-empty project text.
std::string ReadFile(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The text without the selection flags: a click changes them without being an edit.
std::string WithoutSelection(const std::string& Text)
{
    // Keeps every line that does not begin with "SEL ", because rfind at position 0 only matches
    // at the start. Each kept line gets a newline, so "A\nSEL 1\nB" becomes "A\nB\n". Both sides
    // of every comparison pass through here, so the added final newline does not matter.
    std::istringstream in(Text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("SEL ", 0) != 0)
            out += line + "\n";
    return out;
}

// Drives the main form the way a user would. It records dialog calls, answers input boxes, ticks
// the frame loop by hand and reaches each tool window through its menu or button.
class ProjectChangesTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so fields typed below such as "0.25" and "2.000" are read
        // with a dot as the decimal separator.
        QLocale::setDefault(QLocale::c());
        MainFormFixture::SetUp();
        // Stops on a fatal failure from the base setup, before Form is used below.
        if (HasFatalFailure())
            return;
        // Logs every input box as an "input" call. It answers with InputAnswer, or with the
        // offered value when InputAnswer is empty; the Rename steps set it to "Ball".
        Form->Dialogs().InputBox = [this](QWidget*, const std::string& caption, const std::string&,
                                          const std::string& value) {
            Calls.push_back({"input", caption, value});
            return InputAnswer.empty() ? value : InputAnswer;
        };
        // RunFrameLoop later calls FrameTimerTick itself, so the autosave check and playback move
        // forward without real waiting.
        Form->FrameLoop()->Start();
        // Writes the images that later steps open: two small solid textures for the Textures
        // window and a larger grey photo for the Texture Ripper. A save that fails aborts the
        // setup.
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(Path("brick.png")));
        image.fill(Qt::darkYellow);
        ASSERT_TRUE(image.save(Path("wood.png")));
        QImage photo(200, 150, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        ASSERT_TRUE(photo.save(Path("photo.png")));
    }
    void TearDown() override
    {
        // The base teardown runs while the C locale is still the default; the system locale is put
        // back last.
        MainFormFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    // What File > Save would write now; WithoutCamera leaves the view's camera out.
    std::string ProjectText(bool WithoutCamera)
    {
        // Saves the document to a probe file, reads it back and deletes it. With WithoutCamera,
        // the camera position, yaw and pitch are zeroed only for the save and then restored.
        // Orbiting the view then leaves the compared text unchanged, and the scene keeps its real
        // camera.
        TScene& s = Form->Scene();
        const TVec3 position = s.CameraPosition;
        const float yaw = s.CameraYaw, pitch = s.CameraPitch;
        if (WithoutCamera) {
            s.CameraPosition = Vec3(0, 0, 0);
            s.CameraYaw = s.CameraPitch = 0;
        }
        const QString probe = Path("probe.qstn");
        Form->Document().SaveToFile(probe.toStdString(), false);
        s.CameraPosition = position;
        s.CameraYaw = yaw;
        s.CameraPitch = pitch;
        const std::string text = ReadFile(probe);
        QFile::remove(probe);
        return text;
    }
    void RunFrameLoop(uint64_t Ms)
    {
        // Advances the fixture clock Now by 250 ms and ticks the frame loop once per step. Ms =
        // 1000 gives 4 ticks and Ms = 31000 gives 124. A value that is not a multiple of 250 is
        // rounded up to the next whole step.
        for (uint64_t t = 0; t < Ms; t += 250) {
            Now += 250;
            Form->FrameLoop()->FrameTimerTick();
        }
    }
    // The path the autosave is expected to write, inside the test's directory.
    QString AutosaveFile() const { return Path("Quillstone.autosave.qstn"); }
    size_t CallsOf(const std::string& Kind) const
    {
        // Counts recorded dialog calls of one kind. The quit test uses the "asksave" count to see
        // that File > Quit asked exactly once more.
        size_t n = 0;
        for (const TDialogCall& c : Calls)
            n += c.Kind == Kind;
        return n;
    }
    void SaveProject()
    {
        // The first save answers the file dialog with work.qstn; later saves keep the project's
        // own name.
        if (Form->ProjectFileName().empty())
            FileAnswers = {Path("work.qstn").toStdString()};
        Click("File", "Save");
        // Every step in both tests starts from this unmodified state.
        ASSERT_FALSE(Form->Document().IsModified());
    }

    // ---- the windows, as a user reaches them ----
    template <class W = QWidget>
    W* Child(QWidget* Window, const QString& Name)
    {
        // A null window gives null rather than a crash. A missing child is only a non-fatal
        // failure, so the callers' own ASSERT_NE checks decide whether the step stops.
        W* w = Window ? Window->findChild<W*>(Name) : nullptr;
        EXPECT_NE(w, nullptr) << Name.toStdString();
        return w;
    }
    static QPushButton* ButtonCaptioned(QWidget* Window, const QString& Caption)
    {
        // Returns the first button whose visible text matches exactly.
        for (QPushButton* b : Window->findChildren<QPushButton*>())
            if (b->text() == Caption)
                return b;
        ADD_FAILURE() << "no button " << Caption.toStdString();
        return nullptr;
    }
    static void Press(QPushButton* Button)
    {
        ASSERT_NE(Button, nullptr);
        // A disabled button is fatal here. Clicking it would do nothing, and the step would
        // wrongly pass as a non-edit.
        ASSERT_TRUE(Button->isEnabled()) << Button->text().toStdString();
        QTest::mouseClick(Button, Qt::LeftButton);
    }
    static void Type(QLineEdit* Edit, const QString& Text)
    {
        ASSERT_NE(Edit, nullptr);
        // Selecting all makes the typed text replace the old value; Return then commits it.
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    }
    static void ClickBox(QCheckBox* Box)
    {
        ASSERT_NE(Box, nullptr);
        // Clicks near the left edge at mid height, where the indicator sits, instead of at the
        // widget's centre.
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(8, Box->height() / 2));
    }
    TTerrainForm* Terrain()
    {
        // Reuses the open terrain window or opens one from the View menu. Each call gives the
        // window the fixture's TerrainClock, so stroke timing depends only on what Stroke adds to
        // it.
        auto* w = dynamic_cast<TTerrainForm*>(Form->ToolWindows().Find(TTerrainForm::WindowKind));
        if (!w) {
            Click("View", "Terrain Editor...");
            w = dynamic_cast<TTerrainForm*>(Form->ToolWindows().Find(TTerrainForm::WindowKind));
        }
        EXPECT_NE(w, nullptr);
        if (w)
            w->SetClock([this] { return TerrainClock; });
        return w;
    }
    void Stroke(TTerrainForm* W, int Row)
    {
        ASSERT_NE(W, nullptr);
        QWidget* preview = W->Preview();
        // Presses at cell (4, Row) and sends moves at x = 8, 12, 16, 20 and 24, each 50 clock
        // units after the last, then releases at cell 24.
        QTest::mousePress(preview, Qt::LeftButton, {}, W->Preview()->CellToPoint({4, Row}));
        for (int x = 8; x <= 24; x += 4) {
            TerrainClock += 50;
            const QPointF at(W->Preview()->CellToPoint({x, Row}));
            // Built by hand with LeftButton in the buttons state, so the preview receives a drag
            // with the button held.
            QMouseEvent move(QEvent::MouseMove, at, preview->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(preview, &move);
        }
        QTest::mouseRelease(preview, Qt::LeftButton, {}, W->Preview()->CellToPoint({24, Row}));
    }
    TModifierPage* Page() { return Child<TModifierPage>(Form.get(), "ModifierPage"); }
    TSceneObject* Object(uint32_t Id) const
    {
        // Null when the id is unknown or the node is not a TSceneObject.
        return dynamic_cast<TSceneObject*>(Form->Scene().FindNodeById(Id));
    }
    void SelectInTree(uint32_t Id)
    {
        TSceneNode* node = Object(Id);
        ASSERT_NE(node, nullptr);
        QTreeWidget* tree = Form->SceneTree();
        QTreeWidgetItem* item = Form->SceneTree()->ItemOfNode(node->GetId());
        ASSERT_NE(item, nullptr);
        // Scrolls the item into view and then clicks its centre in the viewport. The click must
        // leave this node as the hierarchy selection.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
        ASSERT_EQ(Form->SelectedHierarchyNodeId(), node->GetId());
    }
    void TreePopup(const char* Caption)
    {
        // Triggers the action with exactly this caption without opening the menu; an unknown
        // caption fails the test.
        for (QAction* a : Form->SceneTree()->PopupMenu()->actions())
            if (a->text() == QString::fromLatin1(Caption)) {
                a->trigger();
                return;
            }
        FAIL() << "no popup item " << Caption;
    }
    void ClickListRow(QListWidget* List, int Row, bool Double = false)
    {
        ASSERT_NE(List, nullptr);
        QListWidgetItem* item = List->item(Row);
        ASSERT_NE(item, nullptr);
        const QPoint at = List->visualItemRect(item).center();
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, at);
        // The double click follows the single click at the same point. TwistWindow uses it to open
        // a modifier's settings window.
        if (Double)
            QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, at);
    }
    TModifierSettingsForm* TwistWindow()
    {
        TSceneObject* o = Object(SphereId);
        EXPECT_NE(o, nullptr);
        // Null when the sphere has no modifiers. Otherwise the editor is looked up by the object
        // id together with the first modifier's id.
        if (!o || o->GetModifiers().Count() == 0)
            return nullptr;
        const TModifierRef ref = MakeModifierRef(o->GetId(), o->GetModifiers().GetItem(0)->GetId());
        TModifierSettingsForm* w = Page()->WindowManager().FindEditor(ref);
        // No open editor yet, so a double click on row 0 of the list opens one.
        if (!w) {
            ClickListRow(Page()->ModifierList(), 0, true);
            w = Page()->WindowManager().FindEditor(ref);
        }
        EXPECT_NE(w, nullptr);
        return w;
    }
    QWidget* Panel(const char* Name) { return Child(Form.get(), QString::fromLatin1(Name)); }
    // Unlike Type, this sends no Return; the steps commit these fields with ApplyProperties
    // afterwards.
    void TypeOnPage(const char* Field, const QString& Text)
    {
        auto* edit = Child<QLineEdit>(Form.get(), QString::fromLatin1(Field));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, Text);
    }
    void ApplyProperties() { Press(Child<QPushButton>(Form.get(), "ApplyButton")); }
    void ToolButton(const char* Name)
    {
        auto* b = Child<QToolButton>(Form.get(), QString::fromLatin1(Name));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    TTexturesForm* TexturesWindow()
    {
        // Chooses the menu entry on every call, then finds the window by its object name.
        Click("View", "Textures...");
        return Child<TTexturesForm>(Form.get(), "TexturesForm");
    }
    TFloorPlanForm* FloorPlanWindow()
    {
        // Reuses an open floor-plan window; otherwise its tool button opens one.
        if (TFloorPlanForm* w = FindFloorPlanWindow(*Form))
            return w;
        ToolButton("ToolButtonFloorPlan");
        TFloorPlanForm* w = FindFloorPlanWindow(*Form);
        EXPECT_NE(w, nullptr);
        return w;
    }

    // Everything a user does below, in order, across every window of the editor (the
    // environment and camera windows are left to their own tests).
    std::vector<TUserAction> Actions();

    // Answer for the input boxes that follow; empty keeps the offered value. It is not cleared
    // after use.
    std::string InputAnswer;
    // Ids of the terrain and the sphere made by the Create steps. Later steps select and inspect
    // them, so the list only works when run in order.
    uint32_t TerrainId = 0, SphereId = 0;
    // Fake time handed to the terrain window; each move in Stroke adds 50.
    uint64_t TerrainClock = 1000;
};

// Builds fresh lambdas bound to this fixture on every call. The steps depend on each other through
// ids, open windows and the texture count, so they are meant to run from the first one in order.
std::vector<TUserAction> ProjectChangesTest::Actions()
{
    return {
        // The terrain editor.
        {"Create > Terrain", true,
         [this] {
             Click("Create", "Terrain");
             // Create leaves the new object selected, and its id is kept for later steps.
             TerrainId = Form->SelectedNodeId();
         }},
        {"terrain: grid 32", true,
         [this] {
             // A yes is queued in case the window asks, then cleared so no later question consumes
             // it.
             YesNoAnswers = {true};  // when the window asks before it resamples
             auto* grid = Child<QWidget>(Terrain(), "GridResolution");
             for (QRadioButton* r : grid->findChildren<QRadioButton*>())
                 if (r->text() == QStringLiteral("32"))
                     QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
             YesNoAnswers.clear();
             // The resample must take effect: the heightmap now has resolution 32.
             ASSERT_EQ(Object(TerrainId)->GetHeightmap()->GetResolution(), 32);
         }},
        {"terrain: New (regenerate)", true,
         [this] { Press(ButtonCaptioned(Terrain(), "New (regenerate)")); }},
        {"terrain: the brush size", false,
         [this] { Child<QSlider>(Terrain(), "BrushSize")->setValue(40); }},
        {"terrain: Raise All", true, [this] { Press(ButtonCaptioned(Terrain(), "Raise All")); }},
        {"terrain: a brush stroke", true, [this] { Stroke(Terrain(), 10); }},
        {"terrain: Apply with nothing waiting", false,
         [this] { Press(ButtonCaptioned(Terrain(), "Apply")); }},
        {"terrain: Erode (global)", true,
         [this] { Press(ButtonCaptioned(Terrain(), "Erode (global)")); }},
        {"terrain: Undo", true, [this] { Press(ButtonCaptioned(Terrain(), "Undo")); }},
        {"terrain: Redo", true, [this] { Press(ButtonCaptioned(Terrain(), "Redo")); }},
        {"terrain: a brush stroke, then Close", true,
         [this] {
             TTerrainForm* w = Terrain();
             Stroke(w, 20);
             // The stroke must count as an edit even though the window is closed right after it.
             Press(ButtonCaptioned(w, "Close"));
         }},

        // Modifiers page and a settings window.
        {"Create > Sphere", true,
         [this] {
             Click("Create", "Sphere");
             SphereId = Form->SelectedNodeId();
         }},
        {"orbit the Perspective view", false,
         [this] {
             QWidget* view = Form->GLView();
             // A middle-button drag of 30 by 10 pixels starting a quarter of the way into the
             // view. It only moves the camera, which the second test blanks and the first test
             // does not check for non-edits.
             const QPoint from(view->width() / 4, view->height() / 4);
             QTest::mousePress(view, Qt::MiddleButton, {}, from);
             QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 10)),
                              view->mapToGlobal(QPointF(from + QPoint(30, 10))), Qt::NoButton,
                              Qt::MiddleButton, {});
             QApplication::sendEvent(view, &move);
             QTest::mouseRelease(view, Qt::MiddleButton, {}, from + QPoint(30, 10));
         }},
        {"Modifiers page: add Twist", true,
         [this] {
             // Adds every registered descriptor whose TypeId is "twist".
             for (int32_t i = 0; i < ModifierDescriptorCount(); ++i)
                 if (GetModifierDescriptor(i).TypeId == "twist")
                     Page()->AddModifierMenuClick(i);
         }},
        {"Twist window: Angle 120", true,
         [this] { Type(Child<QLineEdit>(TwistWindow(), "Angle"), "120"); }},
        {"Twist window: Angle 120.0, the same again", false,
         [this] { Type(Child<QLineEdit>(TwistWindow(), "Angle"), "120.0"); }},
        {"Twist window: Enabled", true,
         [this] { ClickBox(Child<QCheckBox>(TwistWindow(), "Enabled")); }},
        {"Modifiers page: Dup", true,
         [this] {
             // Row 0 is selected and then duplicated.
             ClickListRow(Page()->ModifierList(), 0);
             Press(Child<QPushButton>(Page(), "Dup"));
         }},
        {"Modifiers page: Up", true,
         [this] {
             // Row 1 is selected and moved up, so the order of the two modifiers changes.
             ClickListRow(Page()->ModifierList(), 1);
             Press(Child<QPushButton>(Page(), "Up"));
         }},
        {"Properties page: Refresh Stack", false,
         [this] { Press(Child<QPushButton>(Form.get(), "RefreshStackButton")); }},
        {"Modifiers page: Del", true,
         [this] {
             ClickListRow(Page()->ModifierList(), 0);
             Press(Child<QPushButton>(Page(), "Del"));
         }},

        // The Properties page.
        {"Properties page: X 2, Apply", true,
         [this] {
             // Switches to tab 0 first, so the fields are on the page being shown.
             Form->PanelTabs()->setCurrentIndex(0);
             TypeOnPage("PosXEdit", "2");
             ApplyProperties();
         }},
        {"Properties page: X 2.000, the same again", false,
         [this] {
             TypeOnPage("PosXEdit", "2.000");
             ApplyProperties();
         }},
        {"Properties page: Blend", true,
         [this] {
             auto* blend = Child<QComboBox>(Form.get(), "BlendCombo");
             // Flips between 0 and 1, so the new choice always differs from the current one.
             // activated is emitted by hand because setCurrentIndex only emits
             // currentIndexChanged.
             const int index = blend->currentIndex() == 1 ? 0 : 1;
             blend->setCurrentIndex(index);
             emit blend->activated(index);
         }},

        // The textures window.
        {"Textures: Add Texture... brick.png", true,
         [this] {
             FileAnswers = {Path("brick.png").toStdString()};
             Press(Child<QPushButton>(TexturesWindow(), "AddTextureButton"));
         }},
        {"Textures: Add Texture... wood.png", true,
         [this] {
             FileAnswers = {Path("wood.png").toStdString()};
             Press(Child<QPushButton>(TexturesWindow(), "AddTextureButton"));
         }},
        {"Textures: Add Texture... cancelled", false,
         [this] {
             // An empty file answer, as the step's name says, is the cancelled dialog; nothing may
             // change.
             FileAnswers = {std::string()};
             Press(Child<QPushButton>(TexturesWindow(), "AddTextureButton"));
         }},

        // Modelling: colours and texture ids on the Properties page, the Paint page.
        {"modelling: the colour of every face", true,
         [this] {
             // Selects the sphere, turns modelling on with F5 and presses the Face and All tool
             // buttons before the red channel is typed.
             SelectInTree(SphereId);
             QTest::keyClick(Form->GLView(), Qt::Key_F5);
             ToolButton("ToolButtonFace");
             ToolButton("ToolButtonAll");
             Form->PanelTabs()->setCurrentIndex(0);
             TypeOnPage("ColorREdit", "0.25");
             ApplyProperties();
         }},
        {"modelling: the same colour again", false,
         [this] {
             TypeOnPage("ColorREdit", "0.250");
             ApplyProperties();
         }},
        {"modelling: texture 1 on every face", true,
         [this] {
             auto* combo = Child<QComboBox>(Form.get(), "FaceTextureCombo");
             // MatchStartsWith finds the first entry whose label begins with "1", even if the
             // label goes on after the number.
             const int index = combo->findText(QStringLiteral("1"), Qt::MatchStartsWith);
             ASSERT_GE(index, 0);
             combo->setCurrentIndex(index);
             emit combo->activated(index);
         }},
        {"modelling: a face UV button", true,
         [this] { Press(Child<QPushButton>(Form.get(), "FaceUVButton0")); }},
        {"modelling: Pick colour", true,
         [this] {
             // Replaces the colour dialog with a hook that always gives (0, 0.5, 1). The next
             // step's press then picks the same colour and must not count as an edit.
             Form->PaintPage().ChooseColor = [](QWidget*) {
                 return std::optional<TVec3>(Vec3(0, 0.5f, 1));
             };
             Press(Child<QPushButton>(Form.get(), "PickColorButton"));
         }},
        {"modelling: Pick colour, the same again", false,
         [this] { Press(Child<QPushButton>(Form.get(), "PickColorButton")); }},
        {"Paint page: a gradient", true,
         [this] {
             Form->PanelTabs()->setCurrentWidget(&Form->PaintPage());
             // Selects the radio button named PaintTool2 before Apply Gradient is pressed.
             Child<QRadioButton>(Form.get(), "PaintTool2")->click();
             Press(Child<QPushButton>(Form.get(), "ApplyGradient"));
         }},
        {"modelling off", false,
         [this] {
             // F5 again turns modelling off.
             QTest::keyClick(Form->GLView(), Qt::Key_F5);
             Form->PanelTabs()->setCurrentIndex(0);
         }},

        // A texture deleted, one imported from the ripper.
        {"Textures: Delete Selected wood.png", true,
         [this] {
             TTexturesForm* w = TexturesWindow();
             ASSERT_NE(w, nullptr);
             // Brick and wood were added and the third add was cancelled, so two cells are
             // expected. The click selects cell 1, and the queued yes confirms the deletion.
             ASSERT_EQ(w->CellCount(), 2);
             QTest::mouseClick(w->Cell(1), Qt::LeftButton, {}, QPoint(80, 60));
             YesNoAnswers = {true};
             Press(Child<QPushButton>(w, "DeleteTextureButton"));
         }},
        {"Texture Ripper: Save & Import", true,
         [this] {
             Click("Tools", "Texture Ripper...");
             QWidget* ripper = Child(Form.get(), "TextureRipperForm");
             FileAnswers = {Path("photo.png").toStdString()};
             Press(Child<QPushButton>(ripper, "OpenImageButton"));
             // QTRY_VERIFY processes events and polls until the loaded photo enables the import
             // button, or it times out.
             QTRY_VERIFY(Child<QPushButton>(ripper, "SaveImportButton")->isEnabled());
             Press(Child<QPushButton>(ripper, "SaveImportButton"));
             ripper->close();
         }},

        // The floor-plan builder.
        {"Floor plan: New", true,
         [this] { Press(Child<QPushButton>(FloorPlanWindow(), "Button New")); }},
        {"Floor plan: Build Plan", true,
         [this] {
             TFloorPlanForm* w = FloorPlanWindow();
             Press(Child<QPushButton>(w, "BuildPlanButton"));
             w->close();
         }},

        // The timeline.
        {"timeline: End 50", true, [this] { Type(Child<QLineEdit>(Form.get(), "EndEdit"), "50"); }},
        {"timeline: End 50, the same again", false,
         [this] { Type(Child<QLineEdit>(Form.get(), "EndEdit"), "50"); }},
        {"timeline: FPS 25", true, [this] { Type(Child<QLineEdit>(Form.get(), "FpsEdit"), "25"); }},
        {"timeline: Loop project timeline", true,
         [this] { ClickBox(Child<QCheckBox>(Form.get(), "LoopProjectCheck")); }},
        {"timeline: X 3 keyed", true,
         [this] {
             SelectInTree(SphereId);
             TypeOnPage("PosXEdit", "3");
             ApplyProperties();
             Press(Child<QPushButton>(Form.get(), "TimelineKey"));
         }},
        {"timeline: clip start", true,
         [this] { Type(Child<QLineEdit>(Form.get(), "ClipStartEdit"), "4"); }},
        {"timeline: clip length", true,
         [this] { Type(Child<QLineEdit>(Form.get(), "ClipLengthEdit"), "20"); }},
        {"timeline: Loop selected clip", true,
         [this] { ClickBox(Child<QCheckBox>(Form.get(), "ClipLoopCheck")); }},
        {"timeline: frame 10", true,
         [this] { Type(Child<QLineEdit>(Form.get(), "FrameEdit"), "10"); }},
        {"timeline: frame 10, the same again", false,
         [this] { Type(Child<QLineEdit>(Form.get(), "FrameEdit"), "10"); }},
        {"timeline: Play, a second, Stop", true,
         [this] {
             // Play, then 4 ticks of 250 ms, then the same button again; the assert checks that
             // playback stopped.
             Press(Child<QPushButton>(Form.get(), "TimelinePlay"));
             RunFrameLoop(1000);
             Press(Child<QPushButton>(Form.get(), "TimelinePlay"));
             ASSERT_FALSE(Form->Document().GetProjectTime().Playing);
         }},

        // Hide, show and rename.
        {"view: H hides the selected object", true,
         [this] {
             // The view needs focus so that the H key reaches it.
             Form->GLView()->setFocus();
             QTest::keyClick(Form->GLView(), Qt::Key_H);
         }},
        {"tree: Hide/Show", true,
         [this] {
             SelectInTree(TerrainId);
             TreePopup("Hide/Show");
         }},
        {"tree: Rename", true,
         [this] {
             SelectInTree(SphereId);
             // The input box answer; the next step gives the same name again and must not count as
             // an edit.
             InputAnswer = "Ball";
             TreePopup("Rename");
         }},
        {"tree: Rename to the same name", false,
         [this] {
             SelectInTree(SphereId);
             InputAnswer = "Ball";
             TreePopup("Rename");
         }},
        {"tree: a click on another object", false, [this] { SelectInTree(TerrainId); }},
    };
}

}  // namespace

// Each edit, from a saved project: File > Quit asks (answered Cancel: the editor stays),
// and the next autosave check writes the project as the edit left it.
TEST_F(ProjectChangesTest, EveryEditIsAskedAboutOnQuitAndAutosaved)
{
    // Every edit is measured from a freshly saved project.
    SaveProject();
    std::string before = ProjectText(false);
    for (const TUserAction& a : Actions()) {
        SCOPED_TRACE(a.Name);
        a.Do();
        // Stops here if a fatal assertion ended the lambda early.
        ASSERT_FALSE(HasFatalFailure());
        if (!a.Edit)
            continue;
        // Without the modified flag, Quit would ask nothing, so that part is skipped and the
        // failure is reported.
        if (!Form->Document().IsModified()) {
            ADD_FAILURE() << "not a change: File > Quit would close without a question";
        } else {
            const size_t asked = CallsOf("asksave");
            // Cancel answers the save question so the editor stays open. Exactly one new "asksave"
            // call shows the question was asked.
            SaveAnswers = {TSaveChangesAnswer::Cancel};
            Click("File", "Quit");
            EXPECT_EQ(CallsOf("asksave"), asked + 1);
            ASSERT_TRUE(Form->isVisible());
        }
        // After 31 seconds of ticks, the autosave must hold exactly what Save would write now,
        // camera included. It must also differ from the previous save outside the SEL lines.
        RunFrameLoop(31000);
        const std::string autosave = ReadFile(AutosaveFile());
        EXPECT_EQ(autosave, ProjectText(false));
        EXPECT_NE(WithoutSelection(autosave), WithoutSelection(before));
        // The autosave is removed and the project saved again, so the next step starts clean and
        // its autosave is checked fresh.
        QFile::remove(AutosaveFile());
        SaveProject();
        before = ProjectText(false);
    }
}

// After each action the project is modified exactly when the file File > Save would
// write differs from the one last saved in anything but the selection and the camera.
TEST_F(ProjectChangesTest, ModifiedExactlyWhenTheFileWouldDiffer)
{
    SaveProject();
    // The baseline leaves out the camera and the SEL lines, the two things a non-edit may change.
    std::string saved = WithoutSelection(ProjectText(true));
    for (const TUserAction& a : Actions()) {
        SCOPED_TRACE(a.Name);
        a.Do();
        ASSERT_FALSE(HasFatalFailure());
        const bool differs = WithoutSelection(ProjectText(true)) != saved;
        EXPECT_EQ(Form->Document().IsModified(), differs);
        // The list's own Edit flag must agree with the file, which checks the non-edit steps here
        // as well.
        EXPECT_EQ(differs, a.Edit);
        // Saves after any change, even an unexpected one, so one failing step does not spill into
        // every later step.
        if (Form->Document().IsModified() || differs) {
            SaveProject();
            saved = WithoutSelection(ProjectText(true));
        }
    }
}
