// The main menu and the tool bar as a user meets them: the items in their menus, each
// primitive from the Create menu, undo and redo of what is undoable, tools, grid sizes,
// display modes with the contact-lighting question, the tree toggle and the help boxes.
#include "base/uCommandHistory.h"
#include "editor/api/uToolWindowGlue.h"
#include "editor/uAbout.h"
#include "editor/uMainMenu.h"
#include "editor/uSceneTreePanel.h"
#include "editor/uStatusBar.h"
#include "main_form_test_support.h"
#include "render/uSceneDraw.h"
#include "scene/uSceneObject.h"
#include "scene/uTextures.h"
#include "terrain/uHeightmap.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

class MainMenuTest : public MainFormFixture {
protected:
    // Reads the objects panel of the status bar. For example, after a group is created beside the
    // starting cube it reads "Objects: 2", so tests can compare it with the node count.
    QString Objects() const { return Form->StatusPanels()->PanelText(TStatusBar::spObjects); }
    // Counts the selected nodes by adding each node's Selected flag, which counts as 0 or 1. Tests
    // use it to check that a new primitive is the only selection, not one added to an older one.
    int SelectedCount() const
    {
        int n = 0;
        for (TSceneNode* node : Form->Scene().GetNodes())
            n += node->Selected;
        return n;
    }
    // Edit > Undo and Redo as the user sees them when the menu opens, " (off)" when
    // disabled.
    std::pair<std::string, std::string> EditItems() const
    {
        // Sends the same signal a real opening of the Edit menu sends, so the captions and enabled
        // states read below are the ones the user would see, not whatever they were before the
        // menu's handler ran.
        emit TopMenu("Edit")->aboutToShow();
        const auto shown = [](const QAction* a) {
            return PlainCaption(a).toStdString() + (a->isEnabled() ? "" : " (off)");
        };
        return {shown(MenuItem("Edit", "Undo\tCtrl+Z")), shown(MenuItem("Edit", "Redo\tCtrl+Y"))};
    }
};

}  // namespace

// Turns a menu into the captions a user can see, in order. Separators become "-", and hidden
// actions are left out, so an item whose window was never installed does not appear.
std::vector<std::string> VisibleItems(QMenu* Menu)
{
    std::vector<std::string> items;
    for (QAction* a : Menu->actions())
        if (a->isVisible())
            items.push_back(a->isSeparator() ? "-" : PlainCaption(a).toStdString());
    return items;
}

TEST_F(MainMenuTest, InstalledToolWindowItemsShowInTheirPlacesAndOpenTheirWindows)
{
    // Each installed callback records its own item id, so the order of the vector shows which
    // items were triggered and in what order.
    std::vector<int> opened;
    Form->InstallToolWindowItem(twiTextures, [&] { opened.push_back(twiTextures); });
    Form->InstallToolWindowItem(twiCamera, [&] { opened.push_back(twiCamera); });
    Form->InstallToolWindowItem(twiFloorPlanBuilder,
                                [&] { opened.push_back(twiFloorPlanBuilder); });
    // The installed Textures, Camera and Terrain Editor items sit in the View menu between
    // separators.
    EXPECT_EQ(VisibleItems(TopMenu(QStringLiteral("View"))),
              (std::vector<std::string>{"Shaded", "Wireframe", "Solid", "Cinematic", "-",
                                        "Cinematic Window...", "-", "Textures...", "-",
                                        "Environment...", "Refresh Contact AO", "-", "Camera...",
                                        "-", "Terrain Editor...", "-", "Toggle hierarchy tree"}));
    // The Tools menu is looked up by title and must exist before its visibility and items are
    // checked.
    QMenu* tools = TopMenu(QStringLiteral("Tools"));
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->menuAction()->isVisible());
    EXPECT_EQ(VisibleItems(tools),
              (std::vector<std::string>{"Texture Ripper...", "Floor Plan Builder..."}));
    // Items are found by their plain caption and triggered directly, as a click on them would.
    for (QAction* a : TopMenu(QStringLiteral("View"))->actions())
        if (PlainCaption(a) == QStringLiteral("Camera..."))
            a->trigger();
    for (QAction* a : tools->actions())
        if (PlainCaption(a) == QStringLiteral("Floor Plan Builder..."))
            a->trigger();
    // Textures was installed but never triggered, so only Camera and the floor-plan builder
    // appear, in the order they were triggered.
    EXPECT_EQ(opened, (std::vector<int>{twiCamera, twiFloorPlanBuilder}));
}

TEST_F(MainMenuTest, InstalledToolButtonsShowAndClick)
{
    // Both buttons are found by object name. The test fails at once if either is missing, rather
    // than going on to use a null pointer.
    auto* floorPlan = Form->findChild<QToolButton*>(QStringLiteral("ToolButtonFloorPlan"));
    auto* pushCam = Form->findChild<QToolButton*>(QStringLiteral("ToolButtonPushCam"));
    ASSERT_NE(floorPlan, nullptr);
    ASSERT_NE(pushCam, nullptr);
    EXPECT_TRUE(pushCam->isVisible());  // the cinematic window installed it
    // The floor-plan builder installed its button with the subsystems' windows.
    EXPECT_TRUE(floorPlan->isVisible());
    // The floor-plan button has a fixed rectangle. Its left edge at 588 lies right of the four
    // mode buttons, whose last one ends at 172 + 54 = 226.
    EXPECT_EQ(floorPlan->geometry(), QRect(588, 3, 90, 24));
    int pushes = 0;
    // The callback installed here is reached both by a mouse click on the button and by F6, so two
    // presses leave pushes at 2.
    Form->InstallPushCamera([&] { ++pushes; });
    EXPECT_TRUE(pushCam->isVisible());
    QTest::mouseClick(pushCam, Qt::LeftButton);
    QTest::keyClick(Form.get(), Qt::Key_F6);  // F6 pushes the camera too
    EXPECT_EQ(pushes, 2);
}

TEST_F(MainMenuTest, TerrainEditorOpensOnlyForASelectedTerrain)
{
    // Records the id of every terrain the editor is opened for. It stays empty while the selection
    // is wrong.
    std::vector<uint32_t> openedFor;
    Form->InstallTerrainEditor([&](uint32_t id) { openedFor.push_back(id); });
    QAction* item = nullptr;
    for (QAction* a : TopMenu(QStringLiteral("View"))->actions())
        if (PlainCaption(a) == QStringLiteral("Terrain Editor..."))
            item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    // With the cube selected, the first trigger gets the "not a terrain" message. After
    // SelectNode(0), the second gets the message asking for a terrain to be selected.
    item->trigger();  // the cube is selected
    Form->SelectNode(0);
    item->trigger();
    std::vector<std::string> informed;
    // Only the informing dialogs captioned "Terrain Editor" are gathered, so other recorded dialog
    // calls don't disturb the comparison.
    for (const auto& call : Calls)
        if (call.Kind == "inform" && call.Caption == "Terrain Editor")
            informed.push_back(call.Text);
    EXPECT_EQ(informed, (std::vector<std::string>{"The selected object is not a terrain.",
                                                  "Select a terrain object first."}));
    EXPECT_TRUE(openedFor.empty());
    // Adding the terrain opens the editor once by itself, and the trigger opens it again. That is
    // why the same id is expected twice.
    TSceneObject* terrain = Form->AddPrimitiveObject(ptTerrain);  // opens the editor at once
    item->trigger();
    EXPECT_EQ(openedFor, (std::vector<uint32_t>{terrain->GetId(), terrain->GetId()}));
}

TEST_F(MainMenuTest, MenusHoldTheirItemsInOrder)
{
    // One row per top menu: its title and its visible item captions in order.
    struct TMenuCase {
        const char* Title;
        std::vector<std::string> Items;  // "-" is a separator
    };
    const TMenuCase menus[] = {
        {"File", {"New", "-", "Open...", "Save", "Save As...", "-", "Quit"}},
        {"Create",
         {"Cube", "Sphere", "Cylinder", "Cone", "Torus", "Plane", "Skybox", "Terrain", "-",
          "Group"}},
        {"Mode", {"Select", "Move", "Scale", "Rotate"}},
        {"Edit",
         {"Undo\tCtrl+Z", "Redo\tCtrl+Y", "-", "Delete selected", "Clear scene", "-", "Grid Size"}},
        {"View",
         {"Shaded", "Wireframe", "Solid", "Cinematic", "-", "Cinematic Window...", "-",
          "Textures...", "-", "Environment...", "Refresh Contact AO", "-", "Camera...", "-",
          "Terrain Editor...", "-", "Toggle hierarchy tree"}},
        {"Help", {"Controls...", "-", "About..."}},
        {"Tools", {"Texture Ripper...", "Floor Plan Builder..."}},
    };
    // Only visible top menu titles are gathered, so a menu with no installed items would not be
    // counted.
    std::vector<std::string> titles;
    for (QAction* a : Form->menuBar()->actions())
        if (a->isVisible())
            titles.push_back(PlainCaption(a).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Create", "Mode", "Edit", "View", "Help",
                                                "Tools"}));
    for (const TMenuCase& m : menus) {
        QMenu* menu = TopMenu(QString::fromLatin1(m.Title));
        // The title is streamed into each failure message, so a mismatch names the menu it came
        // from.
        ASSERT_NE(menu, nullptr) << m.Title;
        std::vector<std::string> items;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                items.push_back(a->isSeparator() ? "-" : PlainCaption(a).toStdString());
        EXPECT_EQ(items, m.Items) << m.Title;
    }

    // The File items carry their own key sequences as shortcuts.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Save As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [item, key] : keys)
        EXPECT_EQ(MenuItem("File", item)->shortcut(), key) << item;
    // The View window items open on function keys: F12, F8 and F10.
    const std::pair<const char*, QKeySequence> viewKeys[] = {
        {"Cinematic Window...", QKeySequence(Qt::Key_F12)},
        {"Environment...", QKeySequence(Qt::Key_F8)},
        {"Camera...", QKeySequence(Qt::Key_F10)},
    };
    for (const auto& [item, key] : viewKeys)
        EXPECT_EQ(MenuItem("View", item)->shortcut(), key) << item;
    // Ctrl+Z and Ctrl+Y go through the window's key handling only: one press, one step.
    EXPECT_TRUE(MenuItem("Edit", "Undo\tCtrl+Z")->shortcut().isEmpty());
    EXPECT_TRUE(MenuItem("Edit", "Redo\tCtrl+Y")->shortcut().isEmpty());
    // The hierarchy toggle starts checked, matching a tree that is shown at start.
    EXPECT_TRUE(MenuItem("View", "Toggle hierarchy tree")->isChecked());
}

TEST_F(MainMenuTest, CreateMenuAddsEachPrimitiveSelected)
{
    // Walks every primitive type from ptCube through ptTerrain by integer value, so the loop
    // relies on those enum values being contiguous and in that order.
    for (int t = ptCube; t <= ptTerrain; ++t) {
        const TPrimitiveType type = TPrimitiveType(t);
        const int before = Form->Scene().NodeCount();
        // The Create item's caption is built from PrimitiveTypeName, so the menu captions and the
        // type names must match.
        Click("Create", QString::fromStdString(PrimitiveTypeName(type)));
        ASSERT_EQ(Form->Scene().NodeCount(), before + 1) << t;
        TSceneObject* o = Form->Scene().GetSelectedObject();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->PrimType, type);
        EXPECT_EQ(SelectedCount(), 1);
        EXPECT_EQ(o->GetParent(), Form->Scene().GetRoot());
        // rfind at position 0 is a prefix test. The name must begin with the type name and a
        // space, for example "Cube " followed by anything.
        EXPECT_EQ(o->Name.rfind(PrimitiveTypeName(type) + " ", 0), 0u) << o->Name;
        EXPECT_EQ(Objects(), QStringLiteral("Objects: %1").arg(before + 1));
        const TVec3 p = o->GetPosition();
        // Skybox and terrain sit on the ground plane at Y 0. The other primitives sit at Y 0.5,
        // with colour channels checked only within ranges.
        if (type == ptSkybox || type == ptTerrain) {
            EXPECT_EQ(p.Y, 0.0f);
        } else {
            EXPECT_EQ(p.Y, 0.5f);
            EXPECT_GE(o->Color.X, 0.55f);
            EXPECT_LT(o->Color.X, 0.9f);
            EXPECT_GE(o->Color.Z, 0.6f);
            EXPECT_LT(o->Color.Z, 0.95f);
            ASSERT_FALSE(o->GetBaseMesh()->Vertices.empty());
            // The first vertex's green matches the object's green, which shows the object colour
            // was written into the mesh vertices.
            EXPECT_FLOAT_EQ(o->GetBaseMesh()->Vertices[0].Color.Y, o->Color.Y);
        }
        EXPECT_EQ(p.X, 0.0f);
        EXPECT_EQ(p.Z, 0.0f);
    }
    // The skybox is white and, without a texture beside the program, untextured.
    TSceneObject* sky = nullptr;
    TSceneObject* terrain = nullptr;
    // Finds the skybox and the terrain among all nodes, ignoring nodes that are not scene objects.
    for (TSceneNode* n : Form->Scene().GetNodes())
        if (auto* o = dynamic_cast<TSceneObject*>(n)) {
            if (o->PrimType == ptSkybox)
                sky = o;
            if (o->PrimType == ptTerrain)
                terrain = o;
        }
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->TexId, 0);
    EXPECT_EQ(sky->Color.X, 1.0f);
    // The terrain comes out of noise, not flat.
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->GetHeightmap(), nullptr);
    EXPECT_FLOAT_EQ(terrain->Color.X, 0.45f);
    // lo and hi start far outside any expected height. A span above 0.01 between the lowest and
    // highest vertex shows the terrain is not flat.
    float lo = 1e9f, hi = -1e9f;
    for (const TMeshVertex& v : terrain->GetBaseMesh()->Vertices) {
        lo = std::min(lo, v.Position.Y);
        hi = std::max(hi, v.Position.Y);
    }
    EXPECT_GT(hi - lo, 0.01f);

    // Adding a primitive is not a command: there is nothing to undo, and Ctrl+Z leaves
    // them all.
    const int count = Form->Scene().NodeCount();
    EXPECT_FALSE(Form->Document().GetHistory().CanUndo());
    EXPECT_FALSE(MenuItem("Edit", "Undo\tCtrl+Z")->isEnabled());
    // Ctrl+Z is sent to the GL view because the undo keys go through the window's key handling,
    // not through a menu shortcut.
    QTest::keyClick(Form->GLView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Scene().NodeCount(), count);
}

TEST_F(MainMenuTest, SkyboxTakesTheTextureBesideTheProgramOnce)
{
    // The test writes an 8x8 BMP as textures/skybox.bmp in Folder, which stands beside the program
    // for the skybox lookup.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("textures")));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    ASSERT_TRUE(image.save(Folder.filePath(QStringLiteral("textures/skybox.bmp")), "BMP"));

    Click("Create", "Skybox");
    Click("Create", "Skybox");
    // Two skyboxes register the file only once. It is texture index 0, while each skybox holds
    // TexId 1, so object texture ids are one more than the registry index and 0 means none.
    ASSERT_EQ(Form->Textures().Count(), 1);
    EXPECT_EQ(Form->Textures().GetTexture(0).Name, "skybox.bmp");
    for (TSceneNode* n : Form->Scene().GetNodes())
        if (auto* o = dynamic_cast<TSceneObject*>(n); o && o->PrimType == ptSkybox)
            EXPECT_EQ(o->TexId, 1);
    Form->GLView()->grabFramebuffer();  // draws textured without an error
}

TEST_F(MainMenuTest, UndoAndRedoOfGroupsAndDeletes)
{
    // The fixture starts with a cube, and it is selected.
    TSceneObject* cube = Form->Scene().GetSelectedObject();
    ASSERT_NE(cube, nullptr);
    const uint32_t cubeId = cube->GetId();

    Click("Create", "Group");
    TSceneNode* root = Form->Scene().GetRoot();
    ASSERT_EQ(root->ChildCount(), 2);
    // The new group is appended after the cube, as the root's second child.
    TSceneNode* group = root->GetChild(1);
    EXPECT_EQ(group->Name, "Group");
    const uint32_t groupId = group->GetId();
    EXPECT_EQ(Objects(), "Objects: 2");

    Click("Edit", "Undo\tCtrl+Z");
    EXPECT_EQ(Form->Scene().FindNodeById(groupId), nullptr);
    EXPECT_EQ(Objects(), "Objects: 1");
    // Redo brings the group back with the same id and in the same place under the root.
    Click("Edit", "Redo\tCtrl+Y");
    ASSERT_NE(Form->Scene().FindNodeById(groupId), nullptr);
    EXPECT_EQ(root->GetChild(1)->GetId(), groupId);

    // The cube is still selected: delete it, bring it back, delete it again.
    Click("Edit", "Delete selected");
    EXPECT_EQ(Form->Scene().FindNodeById(cubeId), nullptr);
    EXPECT_EQ(Objects(), "Objects: 1");
    Click("Edit", "Undo\tCtrl+Z");
    ASSERT_NE(Form->Scene().FindNodeById(cubeId), nullptr);
    // Undoing the delete puts the cube back as the root's first child, where it was.
    EXPECT_EQ(root->GetChild(0)->GetId(), cubeId);
    Click("Edit", "Redo\tCtrl+Y");
    EXPECT_EQ(Form->Scene().FindNodeById(cubeId), nullptr);

    // Delete with nothing selected does nothing.
    const size_t steps = Form->Document().GetHistory().UndoCount();
    Click("Edit", "Delete selected");
    EXPECT_EQ(Form->Document().GetHistory().UndoCount(), steps);

    // Clear scene asks first; anything but Yes keeps the scene.
    Click("Create", "Sphere");
    const int nodes = Form->Scene().NodeCount();
    ASSERT_GT(nodes, 0);
    // Calls is cleared so that only the question asked by Clear scene is counted. YesNoAnswers
    // queues the answer the stubbed dialog gives.
    Calls.clear();
    YesNoAnswers = {false};
    Click("Edit", "Clear scene");
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Kind, "ask");
    EXPECT_EQ(Calls[0].Text, "Clear the scene?");
    EXPECT_EQ(Form->Scene().NodeCount(), nodes);
    EXPECT_EQ(Form->Document().GetHistory().UndoCount(), steps);
    // It is no command: on Yes everything goes, the history with it.
    YesNoAnswers = {true};
    Click("Edit", "Clear scene");
    // The Yes run records one more question, so two calls in all.
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Form->Scene().NodeCount(), 0);
    EXPECT_EQ(Form->Document().GetHistory().UndoCount(), 0u);
    EXPECT_EQ(Objects(), "Objects: 0");

    // Undo and redo past either end change nothing.
    QTest::keyClick(Form->GLView(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Form->GLView(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Form->Scene().NodeCount(), 0);
}

// Clear scene takes the touched values with their nodes: the timeline counts none, and
// Key has nothing to key rather than failing on nodes that are gone.
TEST_F(MainMenuTest, ClearSceneLeavesNoTouchesOfTheNodesItTook)
{
    // Reads the timeline's count of touched values from its label.
    const auto touched = [this] {
        return Form->findChild<QLabel*>(QStringLiteral("TouchedLabel"))->text().toStdString();
    };
    ASSERT_NE(Form->Scene().GetSelectedObject(), nullptr);
    auto* x = Form->findChild<QLineEdit*>(QStringLiteral("PosXEdit"));
    ASSERT_NE(x, nullptr);
    // Typing 2 into the X box and pressing Apply changes the cube's position, which counts as one
    // touched value.
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("2"));
    QTest::mouseClick(Form->findChild<QPushButton*>(QStringLiteral("ApplyButton")), Qt::LeftButton);
    ASSERT_EQ(touched(), "Touched: 1");

    YesNoAnswers = {true};
    Click("Edit", "Clear scene");
    ASSERT_EQ(Form->Scene().NodeCount(), 0);
    EXPECT_EQ(touched(), "Touched: 0");
    // Key on an empty scene must report through the status bar and not through the error record.
    QTest::mouseClick(Form->findChild<QPushButton*>(QStringLiteral("TimelineKey")), Qt::LeftButton);
    EXPECT_TRUE(Errors.empty());
    Errors.clear();
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spMode).toStdString(),
              "No changed animatable properties to key");
}

TEST_F(MainMenuTest, ModeMenuAndToolButtonsSwitchTheTool)
{
    // The captions are indexed by TGizmoMode values, so their order must follow that enum: Select,
    // Move, Scale, Rotate.
    const char* captions[4] = {"Select", "Move", "Scale", "Rotate"};
    // The buttons are 54 pixels wide and 2 apart, so each left edge is the one before plus 56.
    const int lefts[4] = {4, 60, 116, 172};
    for (int i = 0; i < 4; ++i) {
        QToolButton* b = Form->ToolButtons()[size_t(i)];
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_EQ(b->geometry(), QRect(lefts[i], 3, 54, 24)) << captions[i];
        // Move is the tool that is down at start.
        EXPECT_EQ(b->isChecked(), i == gmMove) << captions[i];
    }
    // Checks that the tool, the one checked button and the mode panel text all agree, for example
    // "Mode: Scale" after Scale.
    auto expectTool = [&](TGizmoMode tool) {
        EXPECT_EQ(Form->ObjectTransform().Tool(), tool);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Form->ToolButtons()[size_t(i)]->isChecked(), i == tool) << captions[i];
        EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spMode),
                  QStringLiteral("Mode: %1").arg(QString::fromLatin1(captions[tool])));
    };
    Click("Mode", "Scale");
    expectTool(gmScale);
    QTest::mouseClick(Form->ToolButtons()[gmRotate], Qt::LeftButton);
    expectTool(gmRotate);
    // A click on the button that is down keeps it down.
    QTest::mouseClick(Form->ToolButtons()[gmRotate], Qt::LeftButton);
    expectTool(gmRotate);
    Click("Mode", "Select");
    expectTool(gmSelect);
}

TEST_F(MainMenuTest, GridSizeItemsSetTheGrid)
{
    // The Grid Size items are sub-items, reached by a "Grid Size/caption" path. Each one sets
    // GridSize to the number its caption shows.
    const std::pair<const char*, float> sizes[] = {
        {"10.0", 10.0f}, {"1.0", 1.0f}, {"0.5", 0.5f}, {"0.1", 0.1f}, {"0.25", 0.25f}};
    for (const auto& [caption, size] : sizes) {
        Click("Edit", QStringLiteral("Grid Size/%1").arg(QString::fromLatin1(caption)));
        EXPECT_FLOAT_EQ(GridSize, size) << caption;
    }
    // Tags outside the five listed sizes, here 5 and -1, give a grid size of 0.
    EXPECT_EQ(GridSizeOfTag(5), 0.0f);
    EXPECT_EQ(GridSizeOfTag(-1), 0.0f);
}

TEST_F(MainMenuTest, DisplayModesAskAboutStaleContactLighting)
{
    // Counts only the questions captioned "Contact AO", so other recorded dialogs don't change the
    // number.
    auto asked = [&] {
        size_t n = 0;
        for (const TDialogCall& c : Calls)
            n += c.Kind == "ask" && c.Caption == "Contact AO";
        return n;
    };
    // Choosing Shaded asks nothing here, so this click leaves the count at zero.
    Click("View", "Shaded");
    EXPECT_EQ(DisplayMode, dmShaded);
    EXPECT_EQ(asked(), 0u);

    // From another mode Solid invalidates the lighting and asks; No still switches.
    YesNoAnswers = {false};
    Click("View", "Solid");
    EXPECT_EQ(DisplayMode, dmSolid);
    ASSERT_EQ(asked(), 1u);
    EXPECT_EQ(Calls.back().Text, "Contact AO must be recalculated for this view. Recalculate "
                                 "now?\n\nChoose No to skip it for now. "
                                 "You can run Refresh Contact AO from the View menu later.");
    // After a No, the mode still changes, but contact lighting stays off and a paint builds no
    // cache.
    EXPECT_FALSE(Form->Scene().ContactLightingOn);
    Form->GLView()->grabFramebuffer();
    EXPECT_FALSE(Form->ContactCache().IsBuilt());

    // Solid again: the lighting is still stale, so it asks again; Yes builds it.
    YesNoAnswers = {true};
    Click("View", "Solid");
    EXPECT_EQ(asked(), 2u);
    EXPECT_TRUE(Form->Scene().ContactLightingOn);
    // A paint after Yes builds the cache, since the lighting is on again.
    Form->GLView()->grabFramebuffer();
    EXPECT_TRUE(Form->ContactCache().IsBuilt());

    // Fresh lighting: no question in the same mode; a change of mode asks.
    Click("View", "Solid");
    EXPECT_EQ(asked(), 2u);
    YesNoAnswers = {true};
    Click("View", "Cinematic");
    EXPECT_EQ(DisplayMode, dmCinematic);
    EXPECT_EQ(asked(), 3u);
    // The switch to Cinematic drops the built cache, although the answer was Yes. It is built
    // again only at a later paint.
    EXPECT_FALSE(Form->ContactCache().IsBuilt());

    // Refresh Contact AO switches it on again and rebuilds at the next paint.
    Form->GLView()->grabFramebuffer();
    // Lighting is switched off by hand so the test can show that Refresh Contact AO turns it back
    // on.
    Form->Scene().SetContactLightingEnabled(false);
    Click("View", "Refresh Contact AO");
    EXPECT_TRUE(Form->Scene().ContactLightingOn);
    EXPECT_FALSE(Form->ContactCache().IsBuilt());
    Form->GLView()->grabFramebuffer();
    EXPECT_TRUE(Form->ContactCache().IsBuilt());

    Click("View", "Wireframe");
    EXPECT_EQ(DisplayMode, dmWireframe);
    // Wireframe asks no question: the count stays at 3.
    EXPECT_EQ(asked(), 3u);
}

TEST_F(MainMenuTest, ToggleHierarchyTreeHidesAndShowsIt)
{
    QAction* item = MenuItem("View", "Toggle hierarchy tree");
    // The first click hides the tree and unchecks the item. The second click brings both back.
    Click("View", "Toggle hierarchy tree");
    EXPECT_FALSE(Form->SceneTree()->isVisible());
    EXPECT_FALSE(item->isChecked());
    // Events are processed so that the layout moves the GL view to the left edge once the tree is
    // hidden.
    QApplication::processEvents();  // the layout gives the view the room
    EXPECT_EQ(Form->GLView()->geometry().left(), 0);
    Click("View", "Toggle hierarchy tree");
    EXPECT_TRUE(Form->SceneTree()->isVisible());
    EXPECT_TRUE(item->isChecked());
}

TEST_F(MainMenuTest, HelpShowsTheControlsAndTheAboutWindow)
{
    Click("Help", "Controls...");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Kind, "inform");
    EXPECT_EQ(Calls.back().Caption, "Controls");
    // The Controls text is split at line breaks and checked line by line. There must be exactly 17
    // lines, with an empty line at index 6.
    const QStringList lines = QString::fromStdString(Calls.back().Text).split('\n');
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], "Quillstone controls:");
    EXPECT_EQ(lines[6], "");
    // The camera lines name the bindings in force.
    EXPECT_EQ(lines[12], "Camera:");
    EXPECT_EQ(lines[13], "Middle mouse or Alt + Left mouse = orbit");
    EXPECT_EQ(lines[14],
              "  Shift = pan, Ctrl = dolly, Shift + Ctrl = fly forward (Left or Middle)");
    EXPECT_EQ(lines[15], "Right mouse = pick menu (Perspective), pan (Top / Front / Left)");
    EXPECT_EQ(lines[16],
              "E / Z (held) = up / down   |   Mouse wheel = dolly   |   Space = key / play");

    // The about window is modal: look at it from inside its loop, then close it.
    QString title;
    bool sawPictures = false;
    int tries = 0;
    // The About window runs its own modal loop, so Click does not return while it is open. This
    // timer callback looks for it from inside that loop, retrying every 10 ms up to 200 times, and
    // then clicks Close so the loop can end.
    std::function<void()> inspect = [&] {
        auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
        if (!about) {
            if (++tries < 200)
                QTimer::singleShot(10, inspect);
            return;
        }
        title = about->windowTitle();
        sawPictures =
            !about->AboutPicture->pixmap().isNull() && !about->LogoPicture->pixmap().isNull();
        QTest::mouseClick(about->CloseButton, Qt::LeftButton);
    };
    QTimer::singleShot(0, inspect);
    Click("Help", "About...");
    EXPECT_EQ(title, "About Quillstone");
    EXPECT_TRUE(sawPictures);
    // Once closed, no modal widget is left active.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainMenuTest, QuitClosesTheWindow)
{
    Click("File", "Quit");
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(MainMenuTest, CameraWindowSettingsClampThePitchAndGoIntoTheScene)
{
    const TVec3 pivot = Form->Camera().OrbitPivot;
    const float distance = Form->Camera().OrbitDistance;
    // Each pair is a given pitch and the pitch expected back. Values beyond ±89 are clamped to 89
    // or -89, and 30 and 89 pass through unchanged.
    const std::pair<float, float> pitches[] = {{120, 89}, {-120, -89}, {30, 30}, {89, 89}};
    for (const auto& [given, kept] : pitches) {
        TCameraPlacement in;
        in.Position = Vec3(1, 2, 3);
        in.Yaw = 75;
        in.Pitch = given;
        Form->ApplyCameraSettings(in);
        TCameraPlacement out;
        // Reading the settings back must return the clamped pitch with the yaw and position as
        // given. The scene's camera fields must show the same values.
        Form->ReadCameraSettings(out);
        EXPECT_FLOAT_EQ(out.Pitch, kept) << given;
        EXPECT_FLOAT_EQ(out.Yaw, 75);
        EXPECT_FLOAT_EQ(out.Position.Z, 3);
        EXPECT_FLOAT_EQ(Form->Scene().CameraPitch, kept);
        EXPECT_FLOAT_EQ(Form->Scene().CameraYaw, 75);
        EXPECT_FLOAT_EQ(Form->Scene().CameraPosition.Y, 2);
        // The orbit stays about the same point.
        EXPECT_FLOAT_EQ(Form->Camera().OrbitPivot.X, pivot.X);
        EXPECT_FLOAT_EQ(Form->Camera().OrbitDistance, distance);
    }
}

TEST_F(MainMenuTest, FaceTextureListNamesEveryRegisteredTexture)
{
    // An empty registry still lists the "0 = none" entry.
    EXPECT_EQ(TextureComboItems(Form->Textures()), std::vector<std::string>{"0 = none"});
    const char* names[3] = {"brick.bmp", "grass.bmp", "sky.bmp"};
    // The imports run with the GL view's context made current, and it is released afterwards.
    // ImportFile returning 0 or more counts as success here.
    Form->GLView()->makeCurrent();
    for (const char* name : names) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString file = Folder.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(file, "BMP"));
        EXPECT_GE(Form->Textures().ImportFile(file.toStdString()), 0);
    }
    Form->GLView()->doneCurrent();
    // Registered textures are listed from 1 in import order, after the "none" entry.
    EXPECT_EQ(TextureComboItems(Form->Textures()),
              (std::vector<std::string>{"0 = none", "1: brick.bmp", "2: grass.bmp", "3: sky.bmp"}));

    // File > New empties the registry.
    YesNoAnswers = {true};
    Click("File", "New");
    EXPECT_EQ(Form->Textures().Count(), 0);
}

TEST_F(MainMenuTest, NewAndOpenCloseTheToolWindowsOfTheOldProject)
{
    // The project is saved first, so the file exists when Open picks it through FileAnswers.
    const QString file = Path("windows.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");

    struct TCase {
        const char* Item;
        bool Answer;
        bool Closed;
    };
    // Each case is an item, the answer to its question, and whether the registered tool window
    // should be closed. New answered No keeps the window, while New or Open answered Yes closes
    // it.
    const TCase cases[] = {{"New", false, false}, {"New", true, true}, {"Open...", true, true}};
    for (const TCase& c : cases) {
        // QPointer becomes null when the window is deleted, which is how a closed window is
        // detected. Deleting the data afterwards removes a window that survived and does nothing
        // when it is null.
        QPointer<QWidget> window = new QWidget();
        window->show();
        Form->RegisterToolWindow(window);
        // The new cube leaves unsaved changes, so New and Open ask before acting.
        Click("Create", "Cube");  // unsaved work: New and Open ask
        FileAnswers = {file.toStdString()};
        YesNoAnswers = {c.Answer};
        Click("File", QString::fromLatin1(c.Item));
        EXPECT_EQ(window.isNull(), c.Closed) << c.Item << " " << c.Answer;
        delete window.data();
    }
}

// A text that answers an action stays through the frame loop's once-a-second refreshes
// for three seconds, then the panel's own text comes back. News of its panel (another
// selection) replaces it at once.
TEST_F(MainMenuTest, StatusMessagesStayReadableForThreeSeconds)
{
    struct TCase {
        const char* Name;
        int Panel;
        std::function<void()> Act;
        QString Text;
    };
    const TCase cases[] = {
        {"key with nothing touched", TStatusBar::spMode,
         [&] {
             auto* key = Form->findChild<QPushButton*>(QStringLiteral("TimelineKey"));
             ASSERT_NE(key, nullptr);
             QTest::mouseClick(key, Qt::LeftButton);
         },
         "No changed animatable properties to key"},
        {"save", TStatusBar::spSelection,
         [&] {
             // Each Save As takes the next path from FileAnswers, here kept.qstn in the fixture's
             // folder.
             FileAnswers.push_back(Path("kept.qstn").toStdString());
             Click("File", "Save As...");
         },
         "Saved: kept.qstn"},
    };
    // Advances the fixture's clock Now in 10 ms steps, calling the frame timer tick at each step,
    // until the given time is reached.
    const auto tickUntil = [&](uint64_t End) {
        while (Now < End) {
            Now += 10;
            Form->FrameTimerTick();
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A full second of ticks first, so the panel shows its own text before the action. That
        // text is kept for the final comparison.
        tickUntil(Now + 1000);
        const QString own = Form->StatusPanels()->PanelText(c.Panel);
        c.Act();
        const uint64_t shown = Now;
        EXPECT_EQ(Form->StatusPanels()->PanelText(c.Panel), c.Text);
        // At 2990 ms after the action the message must still be there. By 4000 ms the panel's own
        // text must have come back.
        tickUntil(shown + 2990);  // two or three refreshes
        EXPECT_EQ(Form->StatusPanels()->PanelText(c.Panel), c.Text);
        tickUntil(shown + 4000);
        EXPECT_EQ(Form->StatusPanels()->PanelText(c.Panel), own);
    }

    // Save with a known file name asks for no path and reports the same file.
    Click("File", "Save");
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spSelection), "Saved: kept.qstn");
    // A new selection replaces the save message at once, without waiting out the three seconds.
    Click("Create", "Sphere");
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spSelection),
              QStringLiteral("Selected: ") +
                  QString::fromStdString(Form->Scene().GetSelectedObject()->Name));
}

// The commands of a cleared scene would act on nodes that are gone: Clear scene empties
// the history as New does, and Edit then offers neither Undo nor Redo.
TEST_F(MainMenuTest, ClearSceneEmptiesTheHistory)
{
    Click("Create", "Sphere");
    // D duplicates the sphere. The two groups and the undo that follows leave "Create group" both
    // to undo and to redo.
    QTest::keyClick(Form->GLView(), Qt::Key_D);  // Duplicate
    Click("Create", "Group");
    Click("Create", "Group");
    Click("Edit", "Undo\tCtrl+Z");
    ASSERT_EQ(EditItems(), std::make_pair(std::string("Undo Create group\tCtrl+Z"),
                                          std::string("Redo Create group\tCtrl+Y")));
    // The node count is kept to show there was something to clear.
    const int nodes = Form->Scene().NodeCount();

    YesNoAnswers = {true};
    Click("Edit", "Clear scene");
    ASSERT_EQ(Form->Scene().NodeCount(), 0);
    EXPECT_EQ(EditItems(),
              std::make_pair(std::string("Undo\tCtrl+Z (off)"), std::string("Redo\tCtrl+Y (off)")));
    QTest::keyClick(Form->GLView(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Form->GLView(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Form->Scene().NodeCount(), 0);
    EXPECT_GT(nodes, 0);
}

// Edit > Undo and Redo name the command each would act on and are disabled with none;
// a transform is no command, so undo after a rename and a move takes back the rename only.
TEST_F(MainMenuTest, UndoAndRedoNameWhatTheyActOn)
{
    // The actions are held from the start because their captions change with the history. Lookups
    // by the bare caption are done before any command exists.
    QAction* undo = MenuItem("Edit", "Undo\tCtrl+Z");
    QAction* redo = MenuItem("Edit", "Redo\tCtrl+Y");
    ASSERT_TRUE(undo && redo);
    const auto shown = [&] {
        // As the user sees them: the menu is opened first.
        QMenu* edit = TopMenu("Edit");
        emit edit->aboutToShow();
        return std::make_pair(
            PlainCaption(undo).toStdString() + (undo->isEnabled() ? "" : " (off)"),
            PlainCaption(redo).toStdString() + (redo->isEnabled() ? "" : " (off)"));
    };
    EXPECT_EQ(shown(),
              std::make_pair(std::string("Undo\tCtrl+Z (off)"), std::string("Redo\tCtrl+Y (off)")));

    TSceneObject* cube = Form->Scene().GetSelectedObject();
    ASSERT_NE(cube, nullptr);
    const std::string oldName = cube->Name;
    // Renamed from the tree's popup, the new name typed into its box.
    Form->Dialogs().InputBox = [](QWidget*, const std::string&, const std::string&,
                                  const std::string&) { return std::string("Box"); };
    QAction* renameItem = nullptr;
    for (QAction* a : Form->SceneTree()->PopupMenu()->actions())
        if (a->text() == QStringLiteral("Rename"))
            renameItem = a;
    ASSERT_NE(renameItem, nullptr);
    renameItem->trigger();
    ASSERT_EQ(cube->Name, "Box");
    // The undo step's description is read from the history. Below, the menu captions are built
    // from it.
    const std::string rename = Form->Document().GetHistory().NextUndo()->GetDescription();

    // X 2 and Apply on the Properties page: a transform, not a command.
    auto* x = Form->findChild<QLineEdit*>(QStringLiteral("PosXEdit"));
    ASSERT_NE(x, nullptr);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("2"));
    QTest::mouseClick(Form->findChild<QPushButton*>(QStringLiteral("ApplyButton")), Qt::LeftButton);
    ASSERT_EQ(cube->GetPosition().X, 2.0f);
    // The move is no command, so the rename is still the step to undo and nothing is left to redo.
    EXPECT_EQ(shown(),
              std::make_pair("Undo " + rename + "\tCtrl+Z", std::string("Redo\tCtrl+Y (off)")));
    EXPECT_EQ(rename, "Rename");

    // The item is found by its current caption, which now names the rename.
    Click("Edit", "Undo " + QString::fromStdString(rename) + "\tCtrl+Z");
    // Undoing the rename restores the old name but leaves X at 2, because the move was never
    // recorded.
    EXPECT_EQ(cube->Name, oldName);
    EXPECT_EQ(cube->GetPosition().X, 2.0f);
    EXPECT_EQ(shown(),
              std::make_pair(std::string("Undo\tCtrl+Z (off)"), "Redo " + rename + "\tCtrl+Y"));

    // Ctrl+Y and Ctrl+Z still step through the history.
    QTest::keyClick(Form->GLView(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(cube->Name, "Box");
    Click("Edit", "Delete selected");
    // Deleting the cube records a step described as "Delete".
    const std::string deleted = Form->Document().GetHistory().NextUndo()->GetDescription();
    EXPECT_EQ(deleted, "Delete");
    // Undoing the delete with Ctrl+Z leaves the rename to undo and the delete to redo.
    QTest::keyClick(Form->GLView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(),
              std::make_pair("Undo " + rename + "\tCtrl+Z", "Redo " + deleted + "\tCtrl+Y"));

    // New empties the history: both are off again.
    YesNoAnswers = {true};
    // New asks to save the changes, and this queued answer discards them. The queued Yes answers
    // any yes-or-no question on the way.
    SaveAnswers = {TSaveChangesAnswer::Discard};
    Click("File", "New");
    EXPECT_EQ(shown(),
              std::make_pair(std::string("Undo\tCtrl+Z (off)"), std::string("Redo\tCtrl+Y (off)")));
}
