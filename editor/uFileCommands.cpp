#include "editor/uFileCommands.h"

#include "document/uAutosaveSlot.h"

#include "editor/modes/uObjectTransformMode.h"

#include "editor/api/uBusyCursor.h"

#include "editor/uMainForm.h"
#include "editor/uStatusBar.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"
#include "scene/uAnimationDocument.h"
#include "scene/uContactLighting.h"
#include "scene/uProjectTime.h"
#include "scene/uTextures.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <exception>
#include <vector>

const char* const kOpenSceneFilter = "Quillstone Scene|*.qstn|All files|*.*";
const char* const kSaveSceneFilter = "Quillstone Scene|*.qstn";
const char* const kSceneFileExt = "qstn";

// ---------------------------------------------------------------------------------------
// File menu of the main window.

namespace {

// Texture objects are made and freed in the view's context.
struct TGLContextScope {
    explicit TGLContextScope(TGLView* View) : View(View)
    {
        if (View)
            View->makeCurrent();
    }
    ~TGLContextScope()
    {
        if (View)
            View->doneCurrent();
    }
    TGLView* View;
};

// The file chooser or question box that started a command has closed: the window system
// takes it off the screen, and the windows it covered are drawn again, before the work.
void ClearClosedBoxes()
{
    QGuiApplication::sync();
}

}  // namespace

void TMainForm::FileNewClick()
{
    if (Document().IsModified() && !FEditorDialogs.AskYesNo(this, "New", "Clear the scene?"))
        return;
    ObjectTransform().CancelModalTransform();
    WindowHost.CloseAll();
    Document().Clear();
    InvalidateContactLighting();
    if (DisplayMode == dmSolid || DisplayMode == dmCinematic)
        ConfirmContactAORecalc(false);
    {
        TGLContextScope gl(FGLView);
        TextureRegistry->Clear();
    }
    FFileName.clear();
    DocumentReplaced();
    // What was dropped is not offered after a crash.
    RetireAutosave();
}

void TMainForm::FileOpenClick()
{
    const std::string name = FEditorDialogs.OpenFileName(this, kOpenSceneFilter, {});
    if (name.empty())
        return;
    if (Document().IsModified() &&
        !FEditorDialogs.AskYesNo(this, "Open", "Load scene? Current unsaved changes will be lost."))
        return;
    if (OpenProjectFile(name))
        RetireAutosave();
}

void TMainForm::OfferAutosave()
{
    const std::string folder = AutosaveFolder(Options.ProgramFolder);
    if (folder.empty())
        return;
    for (const TLeftAutosave& left : LeftAutosaves(folder)) {
        // Held while asked, so that no editor started meanwhile offers it too.
        TAutosaveSlot offered;
        if (!offered.TryHold(folder, left.Number))
            continue;
        const QFileInfo info(QString::fromStdString(left.Path));
        if (!info.isFile())
            continue;  // retired meanwhile
        const std::string when =
            info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        const int32_t count = SceneFileNodeCount(left.Path);
        const std::string objects =
            count < 0 ? std::string() : " (" + std::to_string(count) + " objects)";
        if (!FEditorDialogs.AskYesNo(this, "Autosave",
                                     "An autosaved scene from " + when + " was found" + objects +
                                         ". Open it?"))
            continue;  // left for a later start
        if (!OpenProjectFile(left.Path))
            continue;  // a damaged file stays, for whoever can mend it
        // The recovered work is this editor's now: its autosave goes on in that file,
        // and the start-up slot, which holds nothing of the user's, goes.
        FAutosaveSlot.RemoveFile();
        FAutosaveSlot = std::move(offered);
        // Work not saved by the user: Save asks for a name.
        FFileName.clear();
        Document().MarkChanged();
        if (FFrameLoop)
            FFrameLoop->ProjectWritten();
        return;
    }
}

bool TMainForm::OpenProjectFile(const std::string& name)
{
    ObjectTransform().CancelModalTransform();
    WindowHost.CloseAll();
    bool restoreCamera = false;
    {
        // From here until the editor shows the new project, a busy cursor.
        TBusyCursor busy;
        ClearClosedBoxes();
        try {
            TGLContextScope gl(FGLView);
            Document().LoadFromFile(name);
        } catch (const std::exception& e) {
            // The load is all or nothing: the open project is as it was.
            const std::string message = std::string("Error loading: ") + e.what();
            busy.Release();
            FEditorDialogs.ShowError(this, "Open Error", message);
            return false;
        }
        InvalidateContactLighting();
        FFileName = name;

        const TScene& scene = Scene();
        restoreCamera = scene.CameraPosition.X != 0 || scene.CameraPosition.Y != 0 ||
                        scene.CameraPosition.Z != 0;
        if (restoreCamera) {
            FCamera.Position = scene.CameraPosition;
            FCamera.Yaw = scene.CameraYaw;
            FCamera.Pitch = scene.CameraPitch;
            FCamera.OrbitPivot = Vec3Add(FCamera.Position,
                                         Vec3Scale(FCamera.CameraForward(), FCamera.OrbitDistance));
        }
        SelectionState.RecentColors = Scene().Palette;
        SelectionState.RecentColorCount = Scene().PaletteCount;
        DocumentReplaced();
    }
    if (DisplayMode == dmSolid || DisplayMode == dmCinematic)
        ConfirmContactAORecalc(false);
    if (!Document().GetLoadNotes().empty())
        FEditorDialogs.Inform(this, "Open", Document().GetLoadNotes());
    if (TSceneObject* first = Scene().GetFirstObject()) {
        SelectObject(first);
        if (restoreCamera) {
            // The stored camera stays where it was saved; orbiting turns about a point
            // ahead of it at the object's distance.
            const TVec3 at = Document().GetEvaluatedWorldPosition(first->GetId());
            const float d = std::max(Vec3Length(Vec3Sub(at, FCamera.Position)), 0.1f);
            FCamera.OrbitDistance = d;
            FCamera.OrbitPivot = Vec3Add(FCamera.Position, Vec3Scale(FCamera.CameraForward(), d));
        } else {
            FocusSelected();
        }
    }
    return true;
}

void TMainForm::FileSaveClick()
{
    SaveProjectAs(FFileName.empty());
}

void TMainForm::FileSaveAsClick()
{
    SaveProjectAs(true);
}

bool TMainForm::SaveProjectAs(bool AskForName)
{
    if (AskForName) {
        const std::string name = FEditorDialogs.SaveFileName(this, kSaveSceneFilter, kSceneFileExt);
        if (name.empty())
            return false;
        FFileName = name;
    }
    Scene().CameraPosition = FCamera.Position;
    Scene().CameraYaw = FCamera.Yaw;
    Scene().CameraPitch = FCamera.Pitch;
    {
        TBusyCursor busy;
        ClearClosedBoxes();
        // Errors go on to the default error box, after the busy cursor; the project then
        // stays modified.
        Document().SaveToFile(FFileName, true);
    }
    if (!Document().IsModified())
        RetireAutosave();
    if (FStatusPanels)
        FStatusPanels->ShowMessage(
            TStatusBar::spSelection,
            "Saved: " + QFileInfo(QString::fromStdString(FFileName)).fileName().toStdString(),
            Options.Clock());
    return true;
}

void TMainForm::FileQuitClick()
{
    close();
}

bool TMainForm::QueryCloseProject()
{
    if (!Document().IsModified())
        return true;
    switch (FEditorDialogs.AskSaveChanges(this, "Quit",
                                          "The scene has unsaved changes. Save them before "
                                          "quitting?")) {
    case TSaveChangesAnswer::Discard:
        return true;
    case TSaveChangesAnswer::Cancel:
        return false;
    case TSaveChangesAnswer::Save:
        break;
    }
    try {
        // A cancelled file dialog keeps the editor open, as does a failed save.
        return SaveProjectAs(FFileName.empty());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
        return false;
    }
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    if (!QueryCloseProject()) {
        Event->ignore();
        return;
    }
    // Saved or discarded: nothing is left for a later start to offer.
    RetireAutosave();
    QMainWindow::closeEvent(Event);
}

void TMainForm::RetireAutosave()
{
    FAutosaveSlot.RemoveFile();
    // The next autosave writes the next change only.
    if (FFrameLoop)
        FFrameLoop->ProjectWritten();
}

// What follows a project replaced as a whole (New, Open).
void TMainForm::DocumentReplaced()
{
    ObjectTransform().ClearHoveredAxis();
    if (FFrameLoop)
        FFrameLoop->SetPlaybackAccumulator(Document().GetProjectTime().GetCurrentFrame());
    RefreshTextureCombo();
    emit EditorEvents->DocumentReplaced();
    if (FFrameLoop)
        FFrameLoop->ProjectWritten();
}
