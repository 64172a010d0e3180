// The main window worked from the keyboard alone: buttons and check boxes pressed with
// Space and Enter, the Properties page applied with Enter, the menus opened and chosen
// from with their access keys while the scene keys keep still, and a whole task from
// two new objects to a saved and reopened file without the mouse.
#include "base/uDocumentIds.h"
#include "editor/uModifierPage.h"
#include "keyboard_test_support.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifierTwist.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "scene/uAnimationDocument.h"
#include "scene/uAnimationRecorder.h"
#include "scene/uProjectTime.h"
#include "scene/uSceneObject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <set>

namespace {

bool SamePlace(const TVec3& a, const TVec3& b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

class KeyboardTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        Activate(Form.get());
        Form->GLView()->setFocus();
        QApplication::processEvents();
        Cube = Form->Scene().GetSelectedObject();
        ASSERT_NE(Cube, nullptr);
    }
    // The window takes the keyboard, as the window manager gives it. (A main window
    // counts as active while one of its tool windows is: wait for the window itself.)
    static void Activate(QWidget* Window) { (void)ActivateWindow(Window); }
    static void Press(int Key, Qt::KeyboardModifiers Modifiers = {}) { PressKey(Key, Modifiers); }
    static void Type(const QString& Text)
    {
        for (const QChar c : Text)
            QTest::keyClick(KeyTarget(), c.toLatin1());
    }
    // Tab until the control has the keyboard; false when Tab never reaches it.
    static bool TabTo(const QWidget* Control)
    {
        for (int i = 0; i < 200 && QApplication::focusWidget() != Control; ++i)
            Press(Qt::Key_Tab);
        return Control != nullptr && QApplication::focusWidget() == Control;
    }
    // The menu key: the platform turns it into a context menu request for the control
    // with the keyboard.
    void MenuKey()
    {
        Press(Qt::Key_Menu);
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(Form->windowHandle(), &request);
        QApplication::processEvents();
    }
    // Runs Keys in the next modal dialog, once it shows.
    static void WhenDialogShows(std::function<void()> Keys, int Tries = 1000)
    {
        QTimer::singleShot(10, [Keys, Tries] {
            if (QApplication::activeModalWidget() == nullptr && Tries > 0)
                WhenDialogShows(Keys, Tries - 1);
            else
                Keys();
        });
    }
    template <class W = QWidget>
    W* Control(const char* Name) const
    {
        auto* w = Form->findChild<W*>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    TModifierPage* ModifierPage() const { return Control<TModifierPage>("ModifierPage"); }
    void ShowPage(const char* Name)
    {
        Form->PanelTabs()->setCurrentWidget(Control(Name));
        QApplication::processEvents();
    }
    bool Playing() const { return Form->Document().GetProjectTime().Playing; }
    TSceneObject* AddTwoTwists()
    {
        const int twist = ModifierIndexOf("twist");
        ModifierPage()->AddModifierMenuClick(twist);
        ModifierPage()->AddModifierMenuClick(twist);
        return Cube;
    }
    static int ModifierIndexOf(const std::string& TypeId)
    {
        for (int32_t i = 0; i < ModifierDescriptorCount(); ++i)
            if (GetModifierDescriptor(i).TypeId == TypeId)
                return i;
        return -1;
    }
    // Other windows a press opened close, and the main window has the keyboard again.
    void CloseOtherWindows() { (void)::CloseOtherWindows(Form.get()); }

    TSceneObject* Cube = nullptr;
};

// Each button and check box of the main window is reached with Tab and pressed once by
// Space and once by Enter; neither key also plays.
TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButtonOrCheckBox)
{
    struct TPressCase {
        const char* Name;  // object name of the control
        const char* Page;  // the side panel's page that shows it, or none
        bool Plays;        // the control itself starts and stops playback
    };
    const TPressCase cases[] = {
        {"ApplyButton", "PropertiesPage", false},
        {"RefreshStackButton", "PropertiesPage", false},
        {"Add Modifier...", "ModifierPage", false},
        {"Del", "ModifierPage", false},
        {"Dup", "ModifierPage", false},
        {"Up", "ModifierPage", false},
        {"Down", "ModifierPage", false},
        {"Clear Stack", "ModifierPage", false},
        {"LoopProjectCheck", nullptr, false},
        {"TimelineFirst", nullptr, false},
        {"TimelinePrev", nullptr, false},
        {"TimelinePlay", nullptr, true},
        {"TimelineNext", nullptr, false},
        {"TimelineLast", nullptr, false},
        {"TimelineKey", nullptr, false},
        {"ToolButtonSelect", nullptr, false},
        {"ToolButtonMove", nullptr, false},
        {"ToolButtonScale", nullptr, false},
        {"ToolButtonRotate", nullptr, false},
        {"ToolButtonEdit", nullptr, false},
        {"ToolButtonVert", nullptr, false},
        {"ToolButtonEdge", nullptr, false},
        {"ToolButtonFace", nullptr, false},
        {"ToolButtonAll", nullptr, false},
        {"ToolButtonPushCam", nullptr, false},
        {"ToolButtonFloorPlan", nullptr, false},
    };
    for (const TPressCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseOtherWindows();
        Form->LeaveModelingMode();
        Form->SelectNode(Cube->GetId());
        Cube->ClearModifiers();
        AddTwoTwists();
        ModifierPage()->ModifierList()->setCurrentRow(1);
        if (c.Page)
            ShowPage(c.Page);
        auto* control = Control<QAbstractButton>(c.Name);
        ASSERT_NE(control, nullptr);
        QSignalSpy pressed(control, &QAbstractButton::clicked);
        const bool checkable = qobject_cast<QCheckBox*>(control) != nullptr;
        const bool checked = control->isChecked();
        int presses = 0;
        for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return)}) {
            SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Enter");
            Form->GLView()->setFocus();
            ASSERT_TRUE(TabTo(control));
            Press(key);
            ++presses;
            EXPECT_EQ(pressed.count(), presses);
            EXPECT_EQ(Playing(), c.Plays && presses % 2 == 1);
            if (checkable) {
                EXPECT_EQ(control->isChecked(), presses % 2 == 1 ? !checked : checked);
            }
            CloseOtherWindows();
        }
    }
    // The project's loop follows its check box.
    EXPECT_EQ(Form->Document().GetProjectTime().GetLoopTimeline(),
              Control<QCheckBox>("LoopProjectCheck")->isChecked());
}

// What a press does comes with it: Space on a tool button chooses the tool, Enter on
// "Dup" duplicates the selected modifier and Space on "Loop project timeline" loops.
TEST_F(KeyboardTest, APressedControlDoesItsWork)
{
    Form->GLView()->setFocus();
    ASSERT_TRUE(TabTo(Control("ToolButtonScale")));
    Press(Qt::Key_Space);
    EXPECT_EQ(Form->ObjectTransform().Tool(), gmScale);

    AddTwoTwists();
    ShowPage("ModifierPage");
    ModifierPage()->ModifierList()->setCurrentRow(0);
    ASSERT_TRUE(TabTo(Control("Dup")));
    Press(Qt::Key_Enter);
    EXPECT_EQ(Cube->GetModifiers().Count(), 3);

    const bool loop = Form->Document().GetProjectTime().GetLoopTimeline();
    ASSERT_TRUE(TabTo(Control("LoopProjectCheck")));
    Press(Qt::Key_Space);
    EXPECT_EQ(Form->Document().GetProjectTime().GetLoopTimeline(), !loop);
    EXPECT_FALSE(Playing());
}

// A transform started while a button has the keyboard takes every key until it ends:
// Enter confirms it and presses nothing, Space neither presses nor plays.
TEST_F(KeyboardTest, ARunningTransformKeepsSpaceAndEnterFromAFocusedButton)
{
    auto* apply = Control<QAbstractButton>("ApplyButton");
    Form->GLView()->setFocus();
    ASSERT_TRUE(TabTo(apply));
    QSignalSpy pressed(apply, &QAbstractButton::clicked);
    Press(Qt::Key_X);  // no key of the button's: a move along X starts
    ASSERT_TRUE(Form->ObjectTransform().Running());
    Press(Qt::Key_2);
    Press(Qt::Key_Space);
    Press(Qt::Key_Return);
    EXPECT_FALSE(Form->ObjectTransform().Running());
    EXPECT_FLOAT_EQ(Cube->GetPosition().X, 2.0f);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(Playing());
    // With the transform done the button's keys are its own again.
    ASSERT_TRUE(TabTo(apply));
    Press(Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
}

// Where Space operates nothing itself it keys or plays: the views, the tree, the frame
// slider, the modifier list.
TEST_F(KeyboardTest, SpacePlaysWhereTheFocusedControlTakesNoSpace)
{
    const char* const controls[] = {"GLView", "SceneTree", "FrameSlider", "ModifierList"};
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        if (std::string(name) == "ModifierList")
            ShowPage("ModifierPage");
        QWidget* control = std::string(name) == "SceneTree"
                               ? static_cast<QWidget*>(Form->SceneTree())
                               : Control(name);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        Press(Qt::Key_Space);
        EXPECT_TRUE(Playing());
        Press(Qt::Key_Space);
        EXPECT_FALSE(Playing());
    }
}

// Enter in a field of the page applies the page, as "Apply" does, and the page then shows
// what took effect.
TEST_F(KeyboardTest, EnterInAPropertiesFieldAppliesThePage)
{
    struct TEnterCase {
        const char* Typed;    // the field typed into
        const char* Text;     // what is typed
        const char* EnterIn;  // the field Enter is pressed in
        std::function<float(TSceneObject&)> Value;
        float Expected;
    };
    const TEnterCase cases[] = {
        {"PosXEdit", "3", "PosXEdit", [](TSceneObject& o) { return o.GetPosition().X; }, 3.0f},
        {"PosZEdit", "-1.5", "PosZEdit", [](TSceneObject& o) { return o.GetPosition().Z; }, -1.5f},
        {"RotYEdit", "45", "RotYEdit", [](TSceneObject& o) { return o.GetRotation().Y; }, 45.0f},
        {"SclZEdit", "2", "SclZEdit", [](TSceneObject& o) { return o.GetScale().Z; }, 2.0f},
        // A value typed in one field and Enter in the blend list.
        {"PosYEdit", "1.25", "BlendCombo", [](TSceneObject& o) { return o.GetPosition().Y; },
         1.25f},
    };
    for (const TEnterCase& c : cases) {
        SCOPED_TRACE(c.EnterIn);
        auto* typed = Control<QLineEdit>(c.Typed);
        typed->setFocus(Qt::TabFocusReason);  // the text is selected, as Tab leaves it
        Type(QString::fromLatin1(c.Text));
        EXPECT_EQ(typed->text(), QString::fromLatin1(c.Text));
        Control(c.EnterIn)->setFocus(Qt::TabFocusReason);
        Press(Qt::Key_Return);
        EXPECT_FLOAT_EQ(c.Value(*Cube), c.Expected);
        EXPECT_EQ(Cube->Blend, vcbMultiply);
        EXPECT_EQ(typed->text().toFloat(), c.Expected);  // what the page shows now
    }
    EXPECT_GT(Form->Document().GetRecorder().Count(), 0);  // recorded for keying as Apply does

    // In modelling the colour fields apply the colour to the selected face.
    TEditorSelection& s = Form->Selection();
    s.ModelingOn = true;
    s.ModelingSubMode = msFaces;
    s.ClearElements();
    s.SelectedFaces = {0};
    emit Form->Events().SelectionChanged();
    auto* red = Control<QLineEdit>("ColorREdit");
    ASSERT_TRUE(red->isVisible());
    red->setFocus(Qt::TabFocusReason);
    Type(QStringLiteral("0"));
    Press(Qt::Key_Enter);  // the keypad's
    const TMeshData& mesh = *Cube->GetBaseMesh();
    EXPECT_EQ(mesh.Vertices[size_t(mesh.Faces[0].Indices[0])].Color.X, 0.0f);
}

// A typed value waits in its field while the user Tabs on to "Apply"; a change of the
// selection never applies it, and the page then shows what is in effect.
TEST_F(KeyboardTest, ATypedValueWaitsForApplyAndASelectionChangeDropsIt)
{
    Click("Create", "Sphere");
    TSceneObject* sphere = Form->Scene().GetSelectedObject();
    Form->SelectNode(Cube->GetId());
    auto* posX = Control<QLineEdit>("PosXEdit");
    Form->GLView()->setFocus();
    ASSERT_TRUE(TabTo(posX));
    Type(QStringLiteral("3"));
    ASSERT_TRUE(TabTo(Control("ApplyButton")));
    EXPECT_EQ(posX->text(), QStringLiteral("3"));
    EXPECT_EQ(Cube->GetPosition().X, 0.0f);
    Press(Qt::Key_Space);
    EXPECT_EQ(Cube->GetPosition().X, 3.0f);
    EXPECT_FALSE(Playing());

    // Typed, not applied, and the selection moves on by keys in the tree and comes back.
    ASSERT_TRUE(TabTo(posX));
    Type(QStringLiteral("5"));
    ASSERT_TRUE(TabTo(Form->SceneTree()));
    Press(Qt::Key_Down);
    ASSERT_EQ(Form->Scene().GetSelectedObject(), sphere);
    Press(Qt::Key_Up);
    ASSERT_EQ(Form->Scene().GetSelectedObject(), Cube);
    EXPECT_EQ(Cube->GetPosition().X, 3.0f);
    EXPECT_EQ(posX->text(), QStringLiteral("3.00"));
}

// Every menu title and every item carries an access key, none twice in one menu.
TEST_F(KeyboardTest, EveryMenuAndItemHasItsOwnAccessKey)
{
    ExpectOwnAccessKeys(*Form->menuBar());
}

// Alt and a letter open a menu, a letter chooses in it, Esc leaves it, and the scene's
// keys do nothing while it is open.
TEST_F(KeyboardTest, AltLettersOpenTheMenusAndTheirKeysAreTheirs)
{
    Press(Qt::Key_C, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), TopMenu(QStringLiteral("Create")));
    Press(Qt::Key_S);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    TSceneObject* sphere = Form->Scene().GetSelectedObject();
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->PrimType, ptSphere);

    Press(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), TopMenu(QStringLiteral("File")));
    const TVec3 camera = Form->Camera().Position;
    for (const int key :
         {int(Qt::Key_H), int(Qt::Key_D), int(Qt::Key_X), int(Qt::Key_Y), int(Qt::Key_Z),
          int(Qt::Key_F), int(Qt::Key_E), int(Qt::Key_Space), int(Qt::Key_Delete)})
        Press(key);
    EXPECT_TRUE(sphere->GetVisible());
    EXPECT_EQ(Form->Scene().NodeCount(), 2);
    EXPECT_FALSE(Form->ObjectTransform().Running());
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(SamePlace(Form->Camera().Position, camera));
    Press(Qt::Key_Escape);  // the menu closes; the object stays selected
    Press(Qt::Key_Escape);  // and the menu bar lets go
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(sphere->Selected);
    EXPECT_FALSE(Form->Camera().KeyHeld('E'));
    EXPECT_FALSE(Form->Camera().KeyHeld('Z'));

    // Alt alone gives the menu bar the keyboard: a letter is its, Esc leaves it.
    Form->GLView()->setFocus();
    QTest::keyPress(KeyTarget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(KeyTarget(), Qt::Key_Alt);
    ASSERT_EQ(QApplication::focusWidget(), Form->menuBar());
    Press(Qt::Key_D);  // no menu's key
    EXPECT_EQ(Form->Scene().NodeCount(), 2);
    Press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), Form->GLView());
    EXPECT_TRUE(sphere->Selected);
    // Back in the views D is theirs again.
    Press(Qt::Key_D);
    EXPECT_EQ(Form->Scene().NodeCount(), 3);
}

// With Alt or Ctrl down no scene key acts, unless the chord is its own short-cut.
TEST_F(KeyboardTest, NoSceneKeyActsOnAnAltOrCtrlChord)
{
    struct TChordCase {
        int Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const TChordCase chords[] = {
        {Qt::Key_H, Qt::ControlModifier},      {Qt::Key_D, Qt::ControlModifier},
        {Qt::Key_X, Qt::ControlModifier},      {Qt::Key_F, Qt::ControlModifier},
        {Qt::Key_E, Qt::ControlModifier},      {Qt::Key_Space, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::ControlModifier}, {Qt::Key_H, Qt::AltModifier},
        {Qt::Key_D, Qt::AltModifier},          {Qt::Key_X, Qt::AltModifier},
        {Qt::Key_Y, Qt::AltModifier},          {Qt::Key_Z, Qt::AltModifier},
        {Qt::Key_F, Qt::AltModifier},          {Qt::Key_E, Qt::AltModifier},
        {Qt::Key_Space, Qt::AltModifier},      {Qt::Key_Delete, Qt::AltModifier},
    };
    for (const TChordCase& c : chords) {
        SCOPED_TRACE(QKeySequence(c.Key | int(c.Modifiers)).toString().toStdString());
        CloseOtherWindows();
        Form->GLView()->setFocus();
        Form->Camera().HeldKeys.reset();
        Form->FocusSelected();
        const TVec3 camera = Form->Camera().Position;
        QTest::keyPress(KeyTarget(), Qt::Key(c.Key), c.Modifiers);
        EXPECT_FALSE(Form->Camera().KeyHeld('E'));
        EXPECT_FALSE(Form->Camera().KeyHeld('Z'));
        Form->UpdateCameraMotion(0.5f);
        EXPECT_TRUE(SamePlace(Form->Camera().Position, camera));
        QTest::keyRelease(KeyTarget(), Qt::Key(c.Key), c.Modifiers);
        EXPECT_TRUE(Cube->GetVisible());
        EXPECT_TRUE(Cube->Selected);
        EXPECT_EQ(Form->Scene().NodeCount(), 1);
        EXPECT_FALSE(Form->ObjectTransform().Running());
        EXPECT_FALSE(Playing());
    }
    CloseOtherWindows();
    // Ctrl+Z is undo's own: it undoes.
    Form->GLView()->setFocus();
    Press(Qt::Key_D);
    ASSERT_EQ(Form->Scene().NodeCount(), 2);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Scene().NodeCount(), 1);
}

// A whole task without the mouse: two new objects, one moved by a typed value, renamed
// in the tree, twisted by an angle typed in its window, keyed at two frames, saved under
// a name and opened again.
TEST_F(KeyboardTest, AWholeTaskFromTheKeyboardAlone)
{
    // Two primitives from the Create menu.
    Press(Qt::Key_C, Qt::AltModifier);
    Press(Qt::Key_S);
    Press(Qt::Key_C, Qt::AltModifier);
    Press(Qt::Key_Y);
    TSceneObject* cylinder = Form->Scene().GetSelectedObject();
    ASSERT_NE(cylinder, nullptr);
    ASSERT_EQ(cylinder->PrimType, ptCylinder);
    ASSERT_EQ(Form->Scene().NodeCount(), 3);
    const uint32_t id = cylinder->GetId();

    // Moved by a typed value, keyed at frame 0; again at frame 10.
    ASSERT_TRUE(TabTo(Control("PosXEdit")));
    Type(QStringLiteral("2.5"));
    Press(Qt::Key_Return);
    ASSERT_EQ(cylinder->GetPosition().X, 2.5f);
    Press(Qt::Key_Space);  // Apply gave the keyboard to the views: Space keys
    ASSERT_TRUE(TabTo(Control("FrameEdit")));
    Type(QStringLiteral("10"));
    Press(Qt::Key_Return);
    ASSERT_EQ(Form->Document().GetProjectTime().GetCurrentFrame(), 10);
    ASSERT_TRUE(TabTo(Control("PosXEdit")));
    Type(QStringLiteral("4"));
    Press(Qt::Key_Return);
    Press(Qt::Key_Space);
    ASSERT_EQ(Form->Document().GetRecorder().Count(), 0);

    // Renamed in the tree: its popup by the menu key, "Rename", the name, Enter.
    ASSERT_TRUE(TabTo(Form->SceneTree()));
    MenuKey();
    ASSERT_EQ(QApplication::activePopupWidget(), Form->SceneTree()->PopupMenu());
    WhenDialogShows([] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QWidget* field = box->focusWidget();  // the name, selected
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("Mover"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    Press(Qt::Key_Down);  // "Rename"
    Press(Qt::Key_Return);
    ASSERT_EQ(cylinder->Name, "Mover");

    // A Twist from "Add Modifier...", its window opened from the list, its angle typed.
    ASSERT_TRUE(TabTo(Form->PanelTabs()->tabBar()));
    Press(Qt::Key_Right);
    ASSERT_EQ(Form->PanelTabs()->currentWidget(), ModifierPage());
    ASSERT_TRUE(TabTo(Control("Add Modifier...")));
    Press(Qt::Key_Space);
    ASSERT_EQ(QApplication::activePopupWidget(), ModifierPage()->AddModifierMenu());
    Press(Qt::Key_Down);   // "Deform"
    Press(Qt::Key_Right);  // its first entry, "Twist"
    Press(Qt::Key_Return);
    ASSERT_EQ(cylinder->GetModifiers().Count(), 1);
    auto* twist = dynamic_cast<TTwistModifier*>(cylinder->GetModifiers().GetItem(0));
    ASSERT_NE(twist, nullptr);
    ASSERT_TRUE(TabTo(ModifierPage()->ModifierList()));
    Press(Qt::Key_Home);  // selects "Twist"
    Press(Qt::Key_Return);
    TModifierSettingsForm* settings =
        ModifierPage()->WindowManager().FindEditor(MakeModifierRef(id, twist->GetId()));
    ASSERT_NE(settings, nullptr);
    Activate(settings);
    auto* angle = settings->findChild<QLineEdit*>(QStringLiteral("Angle"));
    ASSERT_TRUE(TabTo(angle));
    Type(QStringLiteral("90"));
    Press(Qt::Key_Return);
    ASSERT_EQ(twist->GetAngle(), 90.0f);
    Activate(Form.get());

    // Saved under a name, and opened again.
    const std::string file = Path("keyboard.qstn").toStdString();
    FileAnswers = {file, file};
    YesNoAnswers = {true};
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(Form->Document().IsModified());
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(FileAnswers.empty());

    TSceneObject* mover = nullptr;
    int objects = 0;
    for (TSceneNode* n : Form->Scene().GetNodes())
        if (auto* o = dynamic_cast<TSceneObject*>(n)) {
            ++objects;
            if (o->Name == "Mover")
                mover = o;
        }
    EXPECT_EQ(objects, 3);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->PrimType, ptCylinder);
    ASSERT_EQ(mover->GetModifiers().Count(), 1);
    auto* loadedTwist = dynamic_cast<TTwistModifier*>(mover->GetModifiers().GetItem(0));
    ASSERT_NE(loadedTwist, nullptr);
    EXPECT_EQ(loadedTwist->GetAngle(), 90.0f);
    const TAnimationClip* clip = Form->Document().GetAnimation().FindClipByNode(mover->GetId());
    ASSERT_NE(clip, nullptr);
    TProjectTime& time = Form->Document().GetProjectTime();
    time.SetCurrentFrame(0);
    EXPECT_FLOAT_EQ(Form->Document().GetEvaluatedWorldPosition(mover->GetId()).X, 2.5f);
    time.SetCurrentFrame(10);
    EXPECT_FLOAT_EQ(Form->Document().GetEvaluatedWorldPosition(mover->GetId()).X, 4.0f);
}

}  // namespace
