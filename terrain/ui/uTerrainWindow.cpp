/*
 * Runs the terrain editor for one scene object. Each handler looks the object and its heightmap up
 * by id, does nothing once they are gone, and runs its body through Guarded. Whole-map edits
 * (noise, the whole-map buttons, erosion, resample, flatten) each open an undo step with BeginEdit
 * and end in Finish, which brings the resolution radio, brush kernel, preview, scene mesh and undo
 * buttons up to date. A brush stroke opens one undo step at mouse down and gathers the painted
 * cells in PendingCells. Those cells go into the mesh at most every kStrokePushInterval ms and at
 * mouse up. Unpushed records that the map is ahead of the mesh, and Apply rebuilds only then.
 */
#include "terrain/ui/uTerrainWindow.h"

#include "document/uProjectDocument.h"
#include "editor/api/uBusyCursor.h"
#include "editor/api/uEditorContext.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "terrain/uHeightmap.h"
#include "terrain/uTerrainMesh.h"
#include "terrain/ui/uTerrainPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

namespace {

// Mesh pushes while a stroke is under way are at least this far apart.
constexpr uint64_t kStrokePushInterval = 45;
// Iterations of one global erosion. This is also the progress dialog's maximum, since the erosion
// callback reports the iterations done.
constexpr int kErodeIterations = 200;
// Erosions shorter than this finish before their progress dialog would show.
constexpr int kErodeProgressDelay = 300;
// Upper bound for noise seeds: RandomSeed draws from 0..kMaxSeed, and RegenerateClick clamps any
// seed source into the same range.
constexpr int kMaxSeed = 2147483646;

// Milliseconds of the monotonic clock, the default clock of the stroke throttle; only differences
// between two readings are used, apart from 0 marking "no push yet".
uint64_t SteadyMilliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The default seed source is one generator, seeded once from std::random_device and kept for the
// life of the program by every window, so regenerations in a row give different terrains.
int32_t RandomSeed()
{
    static std::mt19937 Generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, kMaxSeed)(Generator);
}

}  // namespace

// Now and NextSeed start as the steady clock and random seeds; SetClock and SetSeedSource can
// replace them later. The controls must exist before the change handlers below read their sliders.
// RebuildBrushKernel first uses the member defaults, and BrushSettingChange then rebuilds the
// kernel from the slider values.
TTerrainForm::TTerrainForm(TEditorContext& EditorContext, uint32_t Id, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Context(EditorContext), NodeId(Id), Now(SteadyMilliseconds),
      NextSeed(RandomSeed)
{
    // Closing the window also deletes it, so each close() from the scene handlers ends the form
    // and its connections.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("TerrainEditor");
    InitDefaultNoiseParams(NoiseParams);
    BuildControls();
    UpdateCaption();
    RebuildBrushKernel();
    // These three handlers fill the value labels and accessible descriptions from the sliders'
    // first positions. The sliders took those values before being connected, so no valueChanged
    // did it.
    BrushSettingChange();
    NoiseScaleChange();
    ErosionSettingChange();
    UpdateResolutionRadio();
    UpdateUndoButtons();
    ConnectSceneEvents();
}

TTerrainForm::~TTerrainForm() = default;

TSceneObject* TTerrainForm::TerrainObject() const
{
    // The node is looked up on every call instead of kept as a pointer, so a removed node yields
    // nullptr. A node that exists but is not a terrain primitive also yields nullptr.
    auto* object = dynamic_cast<TSceneObject*>(Context.Document().GetScene().FindNodeById(NodeId));
    return object && object->PrimType == ptTerrain ? object : nullptr;
}

THeightmap* TTerrainForm::Heightmap() const
{
    const TSceneObject* object = TerrainObject();
    return object ? object->GetHeightmap() : nullptr;
}

void TTerrainForm::Guarded(const std::function<void()>& Body)
{
    RunGuarded(this, Body);
}

// ---------------------------------------------------------------------------------------
// The scene and the project.

void TTerrainForm::ConnectSceneEvents()
{
    TEditorEvents& events = Context.Events();
    // Closes as soon as the node with this id is reported as being removed.
    connect(&events, &TEditorEvents::NodeRemoving, this, [this](uint32_t Id) {
        if (Id == NodeId)
            close();
    });
    connect(&events, &TEditorEvents::SceneChanged, this,
            [this](int Kind, uint32_t Id) { SceneChanged(Kind, Id); });
    // A replaced document means another scene, where NodeId may name another node or none, so the
    // window closes whatever it held.
    connect(&events, &TEditorEvents::DocumentReplaced, this, [this] { close(); });
}

void TTerrainForm::SceneChanged(int Kind, uint32_t Id)
{
    // Whatever went (the object, a group above it, the whole scene), the window goes
    // once its object is no longer there.
    if (Kind == 1 && (Id == NodeId || Id == 0 || !TerrainObject())) {
        // Painting and StrokeStarted are cleared, so a mouse release arriving after the close
        // pushes nothing.
        Painting = StrokeStarted = false;
        close();
    }
}

void TTerrainForm::UpdateCaption()
{
    const TSceneObject* object = TerrainObject();
    setWindowTitle(object ? QString("Terrain Editor - ") + QString::fromStdString(object->Name)
                          : QString("Terrain Editor"));
}

void TTerrainForm::ApplyToScene()
{
    TSceneObject* object = TerrainObject();
    if (!object)
        return;
    // A full rebuild from the map. Unlike PushPainted it tries no in-place update, so it also fits
    // a map whose grid size changed.
    object->RebuildTerrainMesh();
    // After a full rebuild nothing is pending: the empty rect and Unpushed false tell ApplyClick
    // and PreviewMouseUp there is nothing left to push.
    PendingCells = TGridRect{};
    Unpushed = false;
    Context.TerrainEdited();
}

void TTerrainForm::ThrottledApply()
{
    const uint64_t now = Now();
    // LastApplyTick 0 means no push yet, so the first dab ever pushes at once; the tick is not
    // reset between strokes. Example: a push at 1000 ms, then a dab at 1030 is skipped (30 < 45)
    // and one at 1050 pushes. Skipped cells wait in PendingCells for the next push or for mouse
    // up.
    if (LastApplyTick != 0 && now - LastApplyTick < kStrokePushInterval)
        return;
    LastApplyTick = now;
    PushPainted();
}

void TTerrainForm::PushPainted()
{
    TSceneObject* object = TerrainObject();
    const THeightmap* map = Heightmap();
    if (!object || !map)
        return;
    // Only the painted cells change: their vertices are brought up to date in place,
    // unless the mesh is not the map's grid any more. Faces and edges of the grid stay
    // as a rebuild would make them.
    TMeshData* mesh = object->GetBaseMesh();
    // On a false result the whole mesh is rebuilt instead, so the pending cells reach the mesh
    // either way.
    if (mesh && UpdateTerrainMeshRegion(*mesh, *map, object->TerrainSize, object->TerrainHeight,
                                        PendingCells)) {
        object->MarkMeshDirty();
    } else {
        object->RebuildTerrainMesh();
    }
    PendingCells = TGridRect{};
    Unpushed = false;
    Context.TerrainEdited();
}

void TTerrainForm::Finish()
{
    // A resample, or the undo or redo of one, gives the map another grid: the radio group
    // shows it, and the brush covers the same share of it. The preview is redrawn too.
    UpdateResolutionRadio();
    RebuildBrushKernel();
    // ApplyToScene runs after the radio and kernel match the map's grid. UpdateUndoButtons comes
    // last so it sees the step this edit added or used up.
    ApplyToScene();
    UpdateUndoButtons();
}

void TTerrainForm::UpdateUndoButtons()
{
    const THeightmap* map = Heightmap();
    // Both buttons are disabled while the object or its map is missing.
    UndoButton->setEnabled(map && map->CanUndo());
    RedoButton->setEnabled(map && map->CanRedo());
}

void TTerrainForm::RebuildBrushKernel()
{
    const THeightmap* map = Heightmap();
    if (!map)
        return;
    // The kernel size comes from the grid resolution and the brush size as a share of it, so it is
    // rebuilt whenever either changes; with no map the old kernel stays.
    BrushKernel = std::make_unique<TBrushKernel>(
        BrushKernelSizeFor(map->GetResolution(), BrushSize), BrushHardness);
}

void TTerrainForm::UpdateResolutionRadio()
{
    const THeightmap* map = Heightmap();
    // Updating makes GridResolutionClick ignore the idToggled that setChecked emits, so bringing
    // the radio up to date never starts a resample.
    Updating = true;
    const int n = map ? map->GetResolution() : 0;
    QAbstractButton* match = nullptr;
    // Button i stands for 16 << i, so indices 0..5 give 16 to 512. Resolution 128 checks button 3;
    // a resolution like 100, or 0 with no map, matches none.
    for (int i = 0; i < 6; ++i)
        if (n == 16 << i)
            match = ResolutionGroup->button(i);
    if (match) {
        match->setChecked(true);
    } else if (QAbstractButton* checked = ResolutionGroup->checkedButton()) {
        // No item for this resolution: none is selected.
        ResolutionGroup->setExclusive(false);
        checked->setChecked(false);
        ResolutionGroup->setExclusive(true);
    }
    Updating = false;
    // The preview is redrawn whole, since the map may now have another grid.
    PreviewBox->MarkPreviewDirty();
}

// ---------------------------------------------------------------------------------------
// Handlers of the controls.

void TTerrainForm::RegenerateClick()
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map)
            return;
        // One undo step for the regeneration, opened before the map changes.
        map->BeginEdit();
        // The parameters are the radio groups' checked ids, which are the item indices
        // AddRadioGroup assigned.
        NoiseParams.Algorithm = AlgorithmGroup->checkedId();
        NoiseParams.Shape = ShapeGroup->checkedId();
        NoiseParams.Dimensions = DimensionsGroup->checkedId();
        // Slider steps are tenths, so 30 gives scale 3.0 and the range 1..200 gives 0.1..20.0.
        NoiseParams.Scale = static_cast<float>(NoiseBar->value()) / 10.0f;
        // Whatever the seed source returns is clamped to 0..kMaxSeed, so a source returning -5
        // yields 0.
        NoiseParams.Seed = std::clamp(NextSeed(), 0, kMaxSeed);
        {
            // The busy cursor lasts only for the generation, not for Finish.
            TBusyCursor busy;
            GenerateNoiseTerrain(map, NoiseParams);
        }
        Finish();
    });
}

void TTerrainForm::WholeMapButtonClick(int Tag)
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map)
            return;
        map->BeginEdit();
        // Tags 0..2 raise, lower and smooth; the last button rounds the edges.
        ApplyWholeMapEdit(map, Tag >= 0 && Tag < 3 ? static_cast<TWholeMapEdit>(Tag)
                                                   : TWholeMapEdit::RoundEdges);
        Finish();
    });
}

void TTerrainForm::ErodeGlobalClick()
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map)
            return;
        // A copy is eroded, so that Cancel leaves the map and its undo steps untouched.
        // The dialog holds every window meanwhile: nothing else can change the scene.
        std::unique_ptr<THeightmap> eroded = map->Clone();
        QProgressDialog progress("Eroding the terrain...", "Cancel", 0, kErodeIterations, this);
        progress.setWindowTitle("Terrain Editor");
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(kErodeProgressDelay);
        bool done = false;
        {
            TBusyCursor busy;
            // Radius is the slider value as it stands (1..6), and the amount is in hundredths
            // (slider 30 gives 0.30). The callback moves the dialog and returns false once Cancel
            // is pressed, asking the erosion to stop.
            done = ErodeTerrain(eroded.get(), kErodeIterations, ErosionRadiusBar->value(),
                                static_cast<float>(ErosionAmountBar->value()) / 100.0f,
                                [&progress](int Done, int) {
                                    progress.setValue(Done);
                                    return !progress.wasCanceled();
                                });
        }
        // The dialog is hidden before the map is touched or the handler returns.
        progress.reset();
        if (!done)
            return;
        // The undo step opens only after a finished erosion, so a cancelled one leaves no empty
        // step.
        map->BeginEdit();
        // The copy was cloned from this map, so cells copy one for one, and the min and max
        // heights are carried over with them.
        std::copy(eroded->Data(), eroded->Data() + eroded->CellCount(), map->Data());
        map->SetMinMax(eroded->GetMinHeight(), eroded->GetMaxHeight());
        Finish();
    });
}

void TTerrainForm::GridResolutionClick(int Index)
{
    // This is set while UpdateResolutionRadio checks a button itself.
    if (Updating)
        return;
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map || Index < 0 || Index > 5)
            return;
        // For example, index 2 asks for 16 << 2 = 64.
        const int wanted = 16 << Index;
        // Choosing the grid already in use does nothing, which also absorbs the idClicked that
        // follows an idToggled.
        if (wanted == map->GetResolution())
            return;
        if (!ConfirmGridChange(wanted)) {
            // After a No, the radio shows the map's real resolution again.
            UpdateResolutionRadio();
            return;
        }
        // BeginEdit comes before Resample so undo can bring back the old grid; Finish then
        // rebuilds the kernel for the new one.
        map->BeginEdit();
        map->Resample(wanted);
        Finish();
    });
}

void TTerrainForm::UndoClick()
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        // The question uses the resolution the undo would bring back and is asked before Undo
        // runs. A No, or an Undo that returns false, leaves the window as it was.
        if (map && map->CanUndo() && ConfirmGridChange(map->UndoResolution()) && map->Undo())
            Finish();
    });
}

void TTerrainForm::RedoClick()
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        // Same order as UndoClick, with the redo's resolution.
        if (map && map->CanRedo() && ConfirmGridChange(map->RedoResolution()) && map->Redo())
            Finish();
    });
}

void TTerrainForm::ResetFlattenClick()
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map)
            return;
        map->BeginEdit();
        map->Fill(0.0f);
        Finish();
    });
}

bool TTerrainForm::ConfirmGridChange(int Resolution)
{
    const TSceneObject* object = TerrainObject();
    // With no object nothing is asked and the change goes on; the question comes only when a
    // rebuild at this resolution loses colours.
    if (!object || !object->TerrainRebuildLosesColours(Resolution))
        return true;
    return Context.Dialogs().AskYesNo(
        this, "Terrain Editor",
        "A grid of another size gives every vertex of the terrain its object colour again: "
        "the painted colours are lost. Change the grid size?");
}

void TTerrainForm::ApplyClick()
{
    // The mesh is rebuilt only when it lags behind the map: a rebuild from an unchanged
    // map would only undo what was done to the mesh elsewhere (vertex paint, edits).
    Guarded([&] {
        if (Unpushed)
            ApplyToScene();
    });
}

void TTerrainForm::CloseClick()
{
    // Cells painted and not yet pushed go into the mesh before the window closes and deletes
    // itself.
    ApplyClick();
    close();
}

void TTerrainForm::ContourDisplayClick()
{
    PreviewBox->SetContours(ContourCheck->isChecked());
}

void TTerrainForm::NoiseScaleChange()
{
    // Tenths with a floor of 0.1, in the user's locale: slider 30 shows 3.0 (or 3,0).
    const double value = std::max(0.1, NoiseBar->value() / 10.0);
    NoiseValue->setText(QLocale().toString(value, 'f', 1));
    ReadValuesAsShown();
}

void TTerrainForm::ReadValuesAsShown()
{
    // A screen reader reads each slider with the value its label shows, not its step.
    const std::pair<QSlider*, QLabel*> shown[] = {{NoiseBar, NoiseValue},
                                                  {SizeBar, SizeValue},
                                                  {HardnessBar, HardnessValue},
                                                  {FlowBar, FlowValue},
                                                  {ErosionAmountBar, ErosionAmountValue},
                                                  {ErosionRadiusBar, ErosionRadiusValue}};
    // A pair whose slider or label is missing is skipped.
    for (const auto& [bar, label] : shown)
        if (bar && label)
            bar->setAccessibleDescription(label->text());
}

void TTerrainForm::BrushSettingChange()
{
    Guarded([&] {
        // Size and hardness are stored as fractions (slider 25 gives 0.25). Flow is read from its
        // slider at each dab, so only its label is set here.
        BrushSize = static_cast<float>(SizeBar->value()) / 100.0f;
        BrushHardness = static_cast<float>(HardnessBar->value()) / 100.0f;
        SizeValue->setText(QLocale().toString(SizeBar->value() / 100.0, 'f', 2));
        HardnessValue->setText(QLocale().toString(HardnessBar->value() / 100.0, 'f', 2));
        FlowValue->setText(QLocale().toString(FlowBar->value() / 100.0, 'f', 2));
        ReadValuesAsShown();
        // Size and hardness shape the kernel, so it is rebuilt on each change.
        RebuildBrushKernel();
    });
}

void TTerrainForm::ErosionSettingChange()
{
    ErosionAmountValue->setText(QLocale().toString(ErosionAmountBar->value() / 100.0, 'f', 2));
    ErosionRadiusValue->setText(QLocale().toString(ErosionRadiusBar->value()));
    ReadValuesAsShown();
}

// ---------------------------------------------------------------------------------------
// The brush.

void TTerrainForm::PreviewMouseDown(TGridCell Cell, bool Ctrl)
{
    Guarded([&] {
        THeightmap* map = Heightmap();
        if (!map)
            return;
        // A kernel that is missing at mouse down, because there was no map when the window was
        // built, is made now.
        if (!BrushKernel)
            RebuildBrushKernel();
        Painting = true;
        // Only the first press of a stroke opens an undo step; StrokeStarted stays set until mouse
        // up or until the object goes.
        if (!StrokeStarted) {
            map->BeginEdit();
            StrokeStarted = true;
        }
        // The press dabs once at its cell, and the dab is pushed if the throttle allows.
        ApplyBrushAt(Cell, Ctrl);
        LastCell = Cell;
        ThrottledApply();
        // Undo becomes available as soon as the stroke's step exists.
        UpdateUndoButtons();
    });
}

void TTerrainForm::PreviewMouseMove(TGridCell Cell, bool Ctrl)
{
    // Moves without a press, or within the same cell, paint nothing, so holding still does not
    // pile up dabs.
    if (!Painting || Cell == LastCell)
        return;
    Guarded([&] {
        if (!Heightmap())
            return;
        // Dabs fill the segment from the last cell to this one, so fast drags leave no gaps.
        StrokeBrush(LastCell, Cell, Ctrl);
        LastCell = Cell;
        ThrottledApply();
    });
}

void TTerrainForm::PreviewMouseUp()
{
    if (!Painting)
        return;
    // The flags are cleared before the guarded push so the stroke ends even if the push does not
    // run; the next press opens a new undo step.
    Painting = StrokeStarted = false;
    // The end of the stroke pushes the cells painted since the last push; when the last
    // push took them all, nothing changes and the views are not drawn again for it.
    Guarded([&] {
        if (Unpushed)
            PushPainted();
    });
}

void TTerrainForm::StrokeBrush(TGridCell From, TGridCell To, bool Ctrl)
{
    std::vector<TGridCell> cells;
    // The kernel radius sets the dab spacing along the segment, or 1 without a kernel. All cells
    // are gathered first, then dabbed in order.
    StrokeDabCells(From, To, BrushKernel ? BrushKernel->GetRadius() : 1, cells);
    for (const TGridCell& c : cells)
        ApplyBrushAt(c, Ctrl);
}

void TTerrainForm::ApplyBrushAt(TGridCell Cell, bool Ctrl)
{
    THeightmap* map = Heightmap();
    if (!map || !BrushKernel)
        return;
    // Ctrl turns raising into lowering and back; smoothing and eroding ignore it.
    ApplyBrush(map, Cell.X, Cell.Y, Ctrl, static_cast<float>(FlowBar->value()) / 100.0f,
               BrushModeGroup->checkedId(), BrushKernel.get());
    // The dab's rect, found from the radius and resolution, grows PendingCells and marks only
    // those preview cells for redrawing.
    const TGridRect cells = DabCells(Cell, BrushKernel->GetRadius(), map->GetResolution());
    PendingCells.Include(cells);
    PreviewBox->MarkCellsDirty(cells);
    Unpushed = true;
}

// ---------------------------------------------------------------------------------------

TTerrainForm* ShowTerrainEditor(TEditorContext& Context, uint32_t NodeId)
{
    // An exception from building the window becomes an error box over the parent window, and the
    // caller gets nullptr.
    try {
        // The factory runs inside the try, so an exception from the constructor is caught below.
        QWidget* w = Context.ToolWindows().Recreate(TTerrainForm::WindowKind, [&] {
            return new TTerrainForm(Context, NodeId, Context.ParentWindow());
        });
        return static_cast<TTerrainForm*>(w);
    } catch (const std::exception& e) {
        Context.Dialogs().ShowError(Context.ParentWindow(), "Error",
                                    std::string("Terrain Editor init error: ") + e.what());
        return nullptr;
    }
}
