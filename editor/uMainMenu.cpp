/*
 * Builds the main window's menu bar and answers its items. Every item is made through AddMenuItem,
 * which stores an integer Tag on the action and, on each trigger, calls a handler with that Tag
 * inside RunGuarded; each menu's handler then switches on the Tag. Tool-window items and their
 * separators are created hidden and filed by tag in ToolWindowItems and ToolWindowSeparators. They
 * appear only when InstallToolWindowItem supplies an opener, which ViewMenuClick then looks up for
 * any tag it does not handle itself. The Undo and Redo captions are rebuilt whenever the Edit menu
 * opens, the history changes or the document is replaced.
 */
#include "editor/uMainMenu.h"
#include "editor/uSceneTreePanel.h"

#include "base/uCommandHistory.h"
#include "editor/uAbout.h"
#include "editor/uMainForm.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"
#include "scene/uAnimationRecorder.h"
#include "scene/uContactLighting.h"
#include "scene/uHierarchyCommands.h"
#include "scene/uTextures.h"
#include "terrain/uHeightmap.h"
#include "terrain/uTerrainOps.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <cassert>
#include <random>

namespace {

// One generator per process, seeded once from std::random_device on the first call; new objects
// draw their colours and terrain seeds from it.
std::mt19937& PrimitiveRandom()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// A new distribution on each call is enough because all the state lives in the shared generator;
// the result lies in [0, 1).
float Random01()
{
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(PrimitiveRandom());
}

// A caption with its access key: '&' before the first Letter, in either case.
QString WithMnemonic(const QString& Caption, char Letter)
{
    // The search ignores case, so WithMnemonic("Cylinder", 'y') gives "C&ylinder"; when Letter is
    // absent, the caption is returned unchanged.
    const qsizetype at = Caption.indexOf(QLatin1Char(Letter), 0, Qt::CaseInsensitive);
    return at < 0 ? Caption : Caption.left(at) + QLatin1Char('&') + Caption.mid(at);
}

}  // namespace

float GridSizeOfTag(int Tag)
{
    // The order matches the Grid Size submenu, so tag 2 gives 0.5; any tag outside 0..4 gives 0,
    // and GridSizeClick ignores it.
    static const float sizes[5] = {10.0f, 1.0f, 0.5f, 0.25f, 0.1f};
    return Tag >= 0 && Tag < 5 ? sizes[Tag] : 0.0f;
}

std::string ControlsHelpText()
{
    static const char* const lines[] = {
        "Quillstone controls:",
        "Create objects from the Create menu.",
        "F1 / F2 / F3 / F4 = Select / Move / Scale / Rotate tool",
        "F5 = toggle edit mode   |   F6 = sync camera",
        "F = focus selected   |   Left-click object = select",
        "H = hide/show   D = duplicate   (Delete via Edit menu or scene-tree)",
        "",
        "Keyboard transforms (Move, Scale or Rotate tool, object selected):",
        "Press X / Y / Z to lock an axis - object then follows the mouse",
        "  (for Scale, type a number = exact factor, e.g. 2 = 2x)",
        "Left-click or Enter = apply    Right-click or Esc = cancel",
        "",
        "Camera:",
        "Middle mouse or Alt + Left mouse = orbit",
        "  Shift = pan, Ctrl = dolly, Shift + Ctrl = fly forward (Left or Middle)",
        "Right mouse = pick menu (Perspective), pan (Top / Front / Left)",
        "E / Z (held) = up / down   |   Mouse wheel = dolly   |   Space = key / play",
    };
    // Lines are joined with '\n' and no newline follows the last one; each "" entry becomes a
    // blank line.
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

QAction* TMainForm::AddMenuItem(QMenu* Menu, const QString& Caption, int Tag,
                                const std::function<void(int)>& Handler)
{
    // The Tag is kept both as the action's data and in the lambda; the lambda holds its own copy
    // of Handler, so a temporary handler may go once the call returns.
    QAction* item = Menu->addAction(Caption);
    item->setData(Tag);
    connect(item, &QAction::triggered, this,
            [this, Handler, Tag] { RunGuarded(this, [&] { Handler(Tag); }); });
    return item;
}

void TMainForm::BuildMainMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    auto fileItem = [&](const char* caption, int tag, QKeySequence keys,
                        void (TMainForm::*handler)()) {
        // File handlers take no tag, so the int is dropped; the shortcut goes on the action that
        // AddMenuItem returns.
        AddMenuItem(file, QString::fromLatin1(caption), tag, [this, handler](int) {
            (this->*handler)();
        })->setShortcut(keys);
    };
    fileItem("&New", 0, QKeySequence(Qt::CTRL | Qt::Key_N), &TMainForm::FileNewClick);
    file->addSeparator();
    fileItem("&Open...", 1, QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::FileOpenClick);
    fileItem("&Save", 2, QKeySequence(Qt::CTRL | Qt::Key_S), &TMainForm::FileSaveClick);
    fileItem("Save &As...", 3, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
             &TMainForm::FileSaveAsClick);
    file->addSeparator();
    fileItem("&Quit", 4, QKeySequence(Qt::CTRL | Qt::Key_Q), &TMainForm::FileQuitClick);

    // Cube, Sphere, Cylinder, Cone, Torus, Plane, Skybox, Terrain.
    const char createKeys[] = "csyotpke";
    QMenu* create = bar->addMenu(QStringLiteral("&Create"));
    // The loop assumes ptCube..ptTerrain are consecutive and there are eight of them, with
    // createKeys in the same order; the enum value is the tag, which CreateMenuClick range-checks.
    for (int t = ptCube; t <= ptTerrain; ++t)
        AddMenuItem(create,
                    WithMnemonic(QString::fromStdString(PrimitiveTypeName(TPrimitiveType(t))),
                                 createKeys[t - ptCube]),
                    t, [this](int tag) { CreateMenuClick(tag); });
    create->addSeparator();
    // Tag 100 lies outside the primitive range and has its own handler, so it can never reach
    // CreateMenuClick.
    AddMenuItem(create, QStringLiteral("&Group"), 100, [this](int) { CreateGroupClick(); });

    // Select, Move, Scale, Rotate.
    const char modeKeys[] = "smcr";
    QMenu* mode = bar->addMenu(QStringLiteral("&Mode"));
    // modeKeys is indexed by t - gmSelect, so it must list the letters in the enum's order, Select
    // through Rotate.
    for (int t = gmSelect; t <= gmRotate; ++t)
        AddMenuItem(
            mode,
            WithMnemonic(QString::fromLatin1(GizmoModeName(TGizmoMode(t))), modeKeys[t - gmSelect]),
            t, [this](int tag) { ModeMenuClick(tag); });

    // Ctrl+Z and Ctrl+Y are taken by the window's key handling, which calls the same
    // routines; the items only show the keys, so one press undoes once.
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    auto editClick = [this](int tag) { EditMenuClick(tag); };
    // These captions are only placeholders; UpdateUndoRedoItems replaces them.
    FUndoItem = AddMenuItem(edit, QStringLiteral("&Undo\tCtrl+Z"), 10, editClick);
    FRedoItem = AddMenuItem(edit, QStringLiteral("&Redo\tCtrl+Y"), 11, editClick);
    // The items name what they would act on, whatever changed the history.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateUndoRedoItems(); });
    connect(EditorEvents, &TEditorEvents::HistoryChanged, this, [this] { UpdateUndoRedoItems(); });
    connect(EditorEvents, &TEditorEvents::DocumentReplaced, this,
            [this] { UpdateUndoRedoItems(); });
    // Sets the captions once before any event fires; it returns early if the items or the document
    // do not exist yet.
    UpdateUndoRedoItems();
    edit->addSeparator();
    // Delete and Clear use tags 0 and 1 of the shared Edit handler, apart from Undo and Redo at 10
    // and 11.
    AddMenuItem(edit, QStringLiteral("&Delete selected"), 0, editClick);
    AddMenuItem(edit, QStringLiteral("&Clear scene"), 1, editClick);
    edit->addSeparator();
    QMenu* grid = edit->addMenu(QStringLiteral("&Grid Size"));
    // The digit each size is known by; 0.1 has only its point left.
    const char* gridCaptions[5] = {"1&0.0", "&1.0", "0.&5", "0.&25", "0&.1"};
    // The tag t indexes both gridCaptions and the sizes in GridSizeOfTag, so the two arrays must
    // stay in the same order.
    for (int t = 0; t < 5; ++t)
        AddMenuItem(grid, QString::fromLatin1(gridCaptions[t]), t,
                    [this](int tag) { GridSizeClick(tag); });

    // The tool windows' items stay hidden until their subsystem installs what they open
    // (TEditorShell); a separator between hidden items hides with them.
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    const auto viewClick = [this](int tag) { ViewMenuClick(tag); };
    // Registers the item hidden under its tag; a second item with the same tag would replace the
    // map entry.
    const auto toolItem = [&](QMenu* menu, const char* caption, int tag, QKeySequence keys) {
        QAction* item = AddMenuItem(menu, QString::fromLatin1(caption), tag, viewClick);
        item->setShortcut(keys);
        item->setVisible(false);
        ToolWindowItems[tag] = item;
    };
    const auto toolSeparator = [&](QMenu* menu, int tag) {
        QAction* s = menu->addSeparator();
        s->setVisible(false);
        ToolWindowSeparators[tag] = s;
    };
    const char* modes[4] = {"&Shaded", "&Wireframe", "So&lid", "&Cinematic"};
    // The tags 0..3 are stored as DisplayMode, so they must equal dmShaded..dmCinematic for
    // ViewMenuClick's switch to catch them.
    for (int t = 0; t < 4; ++t)
        AddMenuItem(view, QString::fromLatin1(modes[t]), t, viewClick);
    view->addSeparator();
    toolItem(view, "Cinematic Win&dow...", twiCinematicWindow, QKeySequence(Qt::Key_F12));
    toolSeparator(view, twiCinematicWindow);
    toolItem(view, "&Textures...", twiTextures, QKeySequence(Qt::Key_F7));
    toolSeparator(view, twiTextures);
    toolItem(view, "&Environment...", twiEnvironment, QKeySequence(Qt::Key_F8));
    // This item's tag is 0, the same as Shaded, but it has its own handler, so the two never
    // clash.
    AddMenuItem(view, QStringLiteral("&Refresh Contact AO"), 0,
                [this](int) { RefreshContactAOClick(); });
    view->addSeparator();
    toolItem(view, "C&amera...", twiCamera, QKeySequence(Qt::Key_F10));
    toolSeparator(view, twiCamera);
    toolItem(view, "Terrai&n Editor...", twiTerrainEditor, QKeySequence(Qt::Key_F9));
    toolSeparator(view, twiTerrainEditor);
    FToggleTreeAction = AddMenuItem(view, QStringLiteral("Toggle &hierarchy tree"), 0,
                                    [this](int) { ToggleTreeClick(); });
    // Starts checked because the tree starts shown; ToggleTreeClick sets the check from the tree's
    // real visibility.
    FToggleTreeAction->setCheckable(true);
    FToggleTreeAction->setChecked(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddMenuItem(help, QStringLiteral("&Controls..."), 0, [this](int tag) { HelpMenuClick(tag); });
    help->addSeparator();
    AddMenuItem(help, QStringLiteral("&About..."), 1, [this](int tag) { HelpMenuClick(tag); });

    ToolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    toolItem(ToolsMenu, "Texture &Ripper...", twiTextureRipper,
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    toolItem(ToolsMenu, "&Floor Plan Builder...", twiFloorPlanBuilder,
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    // The whole Tools menu stays hidden until one of its two items is installed.
    ToolsMenu->menuAction()->setVisible(false);
}

void TMainForm::InstallToolWindowItem(TToolWindowItem Tag, std::function<void()> Open)
{
    // Tag must be one that BuildMainMenu registered with toolItem; installing again replaces the
    // earlier opener.
    const auto item = ToolWindowItems.find(int(Tag));
    assert(item != ToolWindowItems.end());
    ToolWindowOpeners[int(Tag)] = std::move(Open);
    item->second->setVisible(true);
    // A separator that shares the item's tag is shown along with it; items without one need no
    // separator.
    if (const auto s = ToolWindowSeparators.find(int(Tag)); s != ToolWindowSeparators.end())
        s->second->setVisible(true);
    if (Tag == twiTextureRipper || Tag == twiFloorPlanBuilder)
        ToolsMenu->menuAction()->setVisible(true);
}

void TMainForm::InstallTerrainEditor(std::function<void(uint32_t NodeId)> Open)
{
    // The raw opener takes a node id, while the menu item runs OpenTerrainEditor, which checks
    // that a terrain is selected before calling it.
    ShowTerrainEditor = std::move(Open);
    InstallToolWindowItem(twiTerrainEditor, [this] { OpenTerrainEditor(); });
}

// ---------------------------------------------------------------------------------------
// Create.

void TMainForm::CreateMenuClick(int Tag)
{
    // Tags outside the primitive range are dropped before the cast to TPrimitiveType.
    if (Tag < ptCube || Tag > ptTerrain)
        return;
    AddPrimitiveObject(TPrimitiveType(Tag));
}

TSceneObject* TMainForm::AddPrimitiveObject(TPrimitiveType Type)
{
    // The selection is cleared first, so the new object ends up the only one marked Selected.
    SelectObject(nullptr);
    TSceneObject* object = Scene().AddPrimitive(Type);
    object->Selected = true;
    switch (Type) {
    case ptSkybox: {
        object->SetPosition(Vec3(0, 0, 0));
        object->SetScaleX(1);
        object->SetScaleY(1);
        object->SetScaleZ(1);
        object->Color = Vec3(1, 1, 1);
        object->ApplyColorToVertices(object->Color);
        // The texture is imported only if it is not already registered, with the GL view's context
        // current during the import.
        int32_t index = TextureRegistry->IndexOfName("skybox.bmp");
        if (index < 0) {
            if (FGLView)
                FGLView->makeCurrent();
            index = TextureRegistry->ImportFile(Options.ProgramFolder + "/textures/skybox.bmp");
            if (FGLView)
                FGLView->doneCurrent();
        }
        // TexId is offset by one from the registry index, so index 3 gives TexId 4, and the -1 of
        // a failed import gives 0.
        object->TexId = index + 1;  // a failed import leaves the skybox untextured
        RefreshTextureCombo();
        break;
    }
    case ptTerrain:
        object->SetPosition(Vec3(0, 0, 0));
        object->SetScaleX(1);
        object->SetScaleY(1);
        object->SetScaleZ(1);
        object->Color = Vec3(0.45f, 0.4f, 0.32f);
        object->ApplyColorToVertices(object->Color);
        if (THeightmap* map = object->GetHeightmap()) {
            TNoiseParams params;
            InitDefaultNoiseParams(params);
            // The seed is drawn from [0, 2147483646], so each new terrain gets a different noise
            // field.
            params.Seed = std::uniform_int_distribution<int32_t>(0, 2147483646)(PrimitiveRandom());
            GenerateNoiseTerrain(map, params);
            object->RebuildTerrainMesh();
        }
        break;
    default:
        object->SetPosition(Vec3(0, 0.5f, 0));
        // Random pale colours: red and green fall in [0.55, 0.9), blue in [0.6, 0.95).
        object->Color =
            Vec3(0.55f + 0.35f * Random01(), 0.55f + 0.35f * Random01(), 0.6f + 0.35f * Random01());
        object->ApplyColorToVertices(object->Color);
        break;
    }
    emit EditorEvents->DocumentEdited();
    // The terrain editor opens only after DocumentEdited has been emitted, and only if a subsystem
    // installed it.
    if (Type == ptTerrain && ShowTerrainEditor)
        ShowTerrainEditor(object->GetId());
    return object;
}

void TMainForm::CreateGroupClick()
{
    // Goes through Run as a command, so it can be undone; the group is inserted under the root at
    // index ChildCount, after all existing children.
    Run(std::make_unique<TCreateGroupCommand>(Scene(), "Group", Scene().GetRoot(),
                                              Scene().GetRoot()->ChildCount()));
}

// ---------------------------------------------------------------------------------------
// Mode and Edit.

void TMainForm::ModeMenuClick(int Tag)
{
    if (Tag < gmSelect || Tag > gmRotate)
        return;
    SetTool(TGizmoMode(Tag));
}

void TMainForm::EditMenuClick(int Tag)
{
    switch (Tag) {
    case 0:
        // Deletes the selected object's whole subtree as an undoable command; nothing happens when
        // nothing is selected.
        if (TSceneObject* o = Scene().GetSelectedObject())
            Run(std::make_unique<TDeleteSubtreeCommand>(Scene(), o));
        break;
    case 1:
        // Not undoable: asked first, as File > New is.
        if (!FEditorDialogs.AskYesNo(this, "Clear scene", "Clear the scene?"))
            return;
        // The scene is emptied first, then the recorder and the history, and only then are both
        // events emitted, so listeners see all three already cleared.
        Scene().Clear();
        // The touched values went with their nodes: nothing could key or restore them.
        Document().GetRecorder().Clear();
        // Nor could the commands act on them: the history goes, as with File > New.
        Document().GetHistory().Clear();
        emit EditorEvents->DocumentEdited();
        emit EditorEvents->HistoryChanged();
        break;
    case 10:
        EditUndo();
        break;
    case 11:
        EditRedo();
        break;
    default:
        break;
    }
}

void TMainForm::UpdateUndoRedoItems()
{
    // Called from BuildMainMenu and from events, so it returns quietly if the items or the
    // document are not there yet.
    if (!FUndoItem || !FRedoItem || !ProjectDocument)
        return;
    const TCommandHistory& history = Document().GetHistory();
    const auto show = [](QAction* Item, const char* Verb, const TEditorCommand* Next,
                         const char* Keys) {
        QString caption = QString::fromLatin1(Verb);
        // The description's '&' is doubled so it shows literally instead of making a mnemonic:
        // "A&B" is displayed as "A&B".
        if (Next)
            caption += QLatin1Char(' ') + QString::fromStdString(Next->GetDescription())
                                              .replace(QLatin1Char('&'), QStringLiteral("&&"));
        Item->setText(caption + QLatin1Char('\t') + QString::fromLatin1(Keys));
        // With no command to act on, the item shows only the verb and the keys, and it is
        // disabled.
        Item->setEnabled(Next != nullptr);
    };
    show(FUndoItem, "&Undo", history.NextUndo(), "Ctrl+Z");
    show(FRedoItem, "&Redo", history.NextRedo(), "Ctrl+Y");
}

void TMainForm::EditUndo()
{
    RunGuarded(this, [&] { Document().GetHistory().Undo(); });
    // Emitted after the guarded call whatever happened inside it, so the menu captions and other
    // listeners refresh every time.
    emit EditorEvents->HistoryChanged();
}

void TMainForm::EditRedo()
{
    RunGuarded(this, [&] { Document().GetHistory().Redo(); });
    emit EditorEvents->HistoryChanged();
}

void TMainForm::GridSizeClick(int Tag)
{
    const float size = GridSizeOfTag(Tag);
    // Unknown tags give 0 and leave GridSize unchanged.
    if (size <= 0)
        return;
    GridSize = size;
    if (FGLView)
        FGLView->update();
}

// ---------------------------------------------------------------------------------------
// View and Help.

void TMainForm::ViewMenuClick(int Tag)
{
    switch (Tag) {
    case dmShaded:
    case dmWireframe:
        DisplayMode = Tag;
        break;
    case dmSolid:
    case dmCinematic:
        // The mode changes whatever the answer; No only leaves the lighting off.
        ConfirmContactAORecalc(DisplayMode != Tag);
        DisplayMode = Tag;
        break;
    default:
        if (const auto open = ToolWindowOpeners.find(Tag); open != ToolWindowOpeners.end())
            open->second();
        break;
    }
    Repaint();
}

bool TMainForm::ConfirmContactAORecalc(bool Force)
{
    // With no document there is nothing to recalculate, so the answer is yes.
    if (!ProjectDocument)
        return true;
    if (Force)
        Scene().InvalidateContactLighting();
    // When the cache is still valid, the lighting is switched on without asking.
    if (!Scene().ContactLightingNeedsRefresh()) {
        Scene().SetContactLightingEnabled(true);
        return true;
    }
    const bool yes = FEditorDialogs.AskYesNo(
        this, "Contact AO",
        "Contact AO must be recalculated for this view. Recalculate now?\n\n"
        "Choose No to skip it for now. You can run Refresh Contact AO from the "
        "View menu later.");
    Scene().SetContactLightingEnabled(yes);
    return yes;
}

void TMainForm::RefreshContactAOClick()
{
    // Unlike ConfirmContactAORecalc this asks nothing: the lighting is enabled and invalidated
    // straight away.
    Scene().SetContactLightingEnabled(true);
    InvalidateContactLighting();  // repaints
}

void TMainForm::ToggleTreeClick()
{
    if (!FSceneTree)
        return;
    // Flips the tree's visibility, then reads the actual state back into the check mark.
    FSceneTree->setVisible(FSceneTree->isHidden());
    if (FToggleTreeAction)
        FToggleTreeAction->setChecked(!FSceneTree->isHidden());
    if (FGLView) {
        // Focus goes back to the GL view so keys reach the views again after the menu.
        FGLView->setFocus();
        FGLView->update();
    }
}

void TMainForm::HelpMenuClick(int Tag)
{
    // Only tags 0 and 1 do anything; any other tag is ignored.
    if (Tag == 0)
        FEditorDialogs.Inform(this, "Controls", ControlsHelpText());
    else if (Tag == 1)
        ShowAboutBox();
}
