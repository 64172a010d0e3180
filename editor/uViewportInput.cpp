/*
 * Routes the GL view's mouse and keyboard input to camera moves, orthographic pans and three
 * editing modes, and serves as the host the modes call back into. The free functions do the
 * arithmetic of camera drags, pans, snapping and the wheel. TViewportInput owns the transform
 * mode, the modelling mode that uses it and the paint mode that uses modelling, and offers a left
 * press or release to them in the order paint, modelling, transform, stopping at the first that
 * takes it. Camera drags and pans are decided before any mode sees the event, and a running
 * transform gets presses and moves ahead of the others. The host methods mostly forward to the
 * main form.
 */
#include "editor/uViewportInput.h"

#include "base/uCommandHistory.h"
#include "editor/modes/uModelingMode.h"
#include "editor/modes/uObjectTransformMode.h"
#include "editor/modes/uPaintPickMode.h"
#include "editor/uMainForm.h"
#include "editor/uPaintPage.h"
#include "editor/uPicking.h"
#include "editor/uStatusBar.h"
#include "editor/uTimelinePanel.h"
#include "render/uGLView.h"
#include "render/uSceneDraw.h"
#include "scene/uAnimationCommands.h"
#include "scene/uAnimationRecorder.h"
#include "scene/uProjectTime.h"
#include "scene/uSceneObject.h"

#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// DragMode 1 orbits, 2 pans, 3 dollies and 4 flies; any other value does nothing.
void CameraDragStep(TCamera& Camera, int DragMode, int dx, int dy)
{
    switch (DragMode) {
    case 1:  // orbit
        Camera.Yaw += 0.25f * float(dx);
        // The pitch is held within ±89 degrees, so the camera never tips past straight up or down.
        // The position is then rebuilt from the pivot, keeping the orbit distance on the new
        // direction.
        Camera.Pitch = std::clamp(Camera.Pitch - 0.25f * float(dy), -89.0f, 89.0f);
        Camera.Position =
            Vec3Sub(Camera.OrbitPivot, Vec3Scale(Camera.CameraForward(), Camera.OrbitDistance));
        break;
    case 2: {  // pan
        // Pan speed grows with distance, but never drops below 0.0025 per pixel: at distance 10 a
        // pixel moves 0.025.
        const float s = std::max(1.0f, Camera.OrbitDistance) * 0.0025f;
        const TVec3 move = Vec3Add(Vec3Scale(Camera.CameraRight(), -float(dx) * s),
                                   Vec3Scale(Camera.CameraUp(), float(dy) * s));
        Camera.Position = Vec3Add(Camera.Position, move);
        Camera.OrbitPivot = Vec3Add(Camera.OrbitPivot, move);
        break;
    }
    case 3: {  // dolly: stops 0.1 before the pivot
        // Dragging up moves forward, and never closer than 0.1 to the pivot: at distance 1, dy =
        // -40 asks for 2 and gets min(2, 0.9) = 0.9.
        const float step = std::min(-0.05f * float(dy), Camera.OrbitDistance - 0.1f);
        Camera.Position = Vec3Add(Camera.Position, Vec3Scale(Camera.CameraForward(), step));
        Camera.OrbitDistance =
            std::max(Vec3Length(Vec3Sub(Camera.Position, Camera.OrbitPivot)), 0.1f);
        break;
    }
    case 4: {  // fly forward
        // The pivot moves with the camera, so the orbit distance stays the same.
        const TVec3 move = Vec3Scale(Camera.CameraForward(), -0.05f * float(dy));
        Camera.Position = Vec3Add(Camera.Position, move);
        Camera.OrbitPivot = Vec3Add(Camera.OrbitPivot, move);
        break;
    }
    default:
        break;
    }
}

void OrthoPanStep(TOrthoViews& Ortho, int View, int dx, int dy)
{
    // The centre moves 1 / Zoom units per pixel: at zoom 50, 100 pixels move 2 units.
    const float s = 1.0f / Ortho.Zoom;
    const float ddx = -float(dx) * s, ddy = float(dy) * s;
    TVec3& c = Ortho.Centre;
    // Top moves X and Z, Front X and Y, and Left Z and Y; any other view does not move.
    switch (View) {
    case vkTop:
        c.X += ddx;
        c.Z -= ddy;
        break;
    case vkFront:
        c.X += ddx;
        c.Y += ddy;
        break;
    case vkLeft:
        c.Z += ddx;
        c.Y += ddy;
        break;
    default:
        break;
    }
}

void SnapOrthoCentre(TOrthoViews& Ortho, float Grid)
{
    // A non-positive or NaN grid leaves the centre where it is.
    if (!(Grid > 0.0f))
        return;
    // Halves go to even, as in SnapValueToGrid, but with no lower limit on the grid.
    const auto snap = [Grid](float v) { return float(std::nearbyint(double(v) / Grid) * Grid); };
    Ortho.Centre = Vec3(snap(Ortho.Centre.X), snap(Ortho.Centre.Y), snap(Ortho.Centre.Z));
}

void WheelStep(TCamera& Camera, TOrthoViews& Ortho, int View, int WheelDelta)
{
    if (View == vkPerspective) {
        // Moves 0.02 units along the view direction per wheel unit, then takes the orbit distance
        // again from the new position.
        Camera.Position =
            Vec3Add(Camera.Position, Vec3Scale(Camera.CameraForward(), 0.02f * float(WheelDelta)));
        Camera.OrbitDistance = Vec3Length(Vec3Sub(Camera.Position, Camera.OrbitPivot));
    } else {
        // An orthographic zoom changes by 0.02 per wheel unit and stays at 1 or more.
        Ortho.Zoom = std::max(Ortho.Zoom + 0.02f * float(WheelDelta), 1.0f);
    }
}

char TransformCharacterOf(int Key, Qt::KeyboardModifiers Modifiers)
{
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
        return char('0' + (Key - Qt::Key_0));
    if (Key == Qt::Key_Minus)
        return '-';
    if (Key == Qt::Key_Period)
        return '.';
    // Only the keypad's comma gives the point; a comma on the main keyboard gives 0.
    if (Key == Qt::Key_Comma && (Modifiers & Qt::KeypadModifier))
        return '.';
    // 0 means the key types nothing into a transform.
    return 0;
}

// ---------------------------------------------------------------------------------------
// The view's input and the modes it hands events to.

namespace {

bool IsOrthoView(int View)
{
    return View == vkTop || View == vkFront || View == vkLeft;
}

}  // namespace

TViewportInput::TViewportInput(TMainForm& Form) : Form(Form)
{
    // Modelling is built on the transform mode and paint on modelling, so they must be built in
    // this order.
    TransformMode = std::make_unique<TObjectTransformMode>(*this);
    ModelingMode = std::make_unique<TModelingMode>(*this, *TransformMode);
    PaintMode = std::make_unique<TPaintPickMode>(*this, *ModelingMode);
}

TViewportInput::~TViewportInput() = default;

std::array<TViewportMode*, 3> TViewportInput::ModeOrder() const
{
    return {PaintMode.get(), ModelingMode.get(), TransformMode.get()};
}

void TViewportInput::GLMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TViewport& viewport = *Form.Viewport();
    TCamera& camera = Form.Camera();
    viewport.LastMouseX = X;
    viewport.LastMouseY = Y;
    const int at = ViewAtPoint(X, Y, Form.GLView()->width(), Form.GLView()->height());
    // A point outside every view (negative) counts as the Left view.
    const int view = at < 0 ? vkLeft : at;
    viewport.PressView = view;
    const bool left = Button == Qt::LeftButton, right = Button == Qt::RightButton,
               middle = Button == Qt::MiddleButton;
    const bool shift = Shift & Qt::ShiftModifier, ctrl = Shift & Qt::ControlModifier,
               alt = Shift & Qt::AltModifier;
    const bool ortho = IsOrthoView(view);

    // Camera drags of the Perspective view.
    if (view == vkPerspective && (middle || (left && (shift || ctrl || alt)))) {
        if (alt)
            if (TSceneObject* o = Form.PickObjectAt(X, Y)) {
                camera.OrbitPivot = Form.Document().GetEvaluatedWorldPosition(o->GetId());
                camera.OrbitDistance =
                    std::max(Vec3Length(Vec3Sub(camera.OrbitPivot, camera.Position)), 0.1f);
            }
        // Shift and Ctrl together fly, Shift pans, Ctrl dollies, and anything else orbits: the
        // middle button alone orbits, Shift with the middle button pans.
        camera.DragMode = shift && ctrl ? 4 : shift ? 2 : ctrl ? 3 : 1;
        Input.LastDragX = X;
        Input.LastDragY = Y;
        return;
    }
    // Alt + left pans an orthographic view, as the middle button does.
    if (ortho && left && alt) {
        Input.OrthoPanActive = true;
        Input.AltPan = true;
        Input.LastDragX = X;
        Input.LastDragY = Y;
        return;
    }
    // The held buttons are just the one pressed.
    const TViewportMouse mouse{Button, Qt::MouseButtons(Button), Shift, X, Y, view};
    // A running transform takes the right press (cancel) and the left press (confirm).
    if (TransformMode->Running() && TransformMode->MouseDown(mouse))
        return;
    // The menu of everything under the cursor.
    if (right && view == vkPerspective) {
        Form.ShowPickMenu(X, Y);
        return;
    }
    // Orthographic pan.
    if (ortho && (right || middle)) {
        Input.OrthoPanActive = true;
        Input.LastDragX = X;
        Input.LastDragY = Y;
        return;
    }
    // Only a left press reaches the modes.
    if (!left)
        return;
    for (TViewportMode* mode : ModeOrder())
        if (mode->MouseDown(mouse))
            return;
}

void TViewportInput::GLMouseMove(Qt::MouseButtons Held, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TViewport& viewport = *Form.Viewport();
    TCamera& camera = Form.Camera();
    viewport.LastMouseX = X;
    viewport.LastMouseY = Y;
    const int at = ViewAtPoint(X, Y, Form.GLView()->width(), Form.GLView()->height());
    // Outside every view, HoverView keeps the last view hovered.
    if (at >= 0)
        viewport.HoverView = at;
    const int dx = X - Input.LastDragX, dy = Y - Input.LastDragY;

    // The view where the press began decides, so a drag goes on after the mouse leaves the
    // Perspective view.
    if (viewport.PressView == vkPerspective && camera.DragMode != 0) {
        CameraDragStep(camera, camera.DragMode, dx, dy);
        Input.LastDragX = X;
        Input.LastDragY = Y;
        RepaintView();
        return;
    }
    if (Input.OrthoPanActive) {
        OrthoPanStep(Form.Ortho(), viewport.PressView, dx, dy);
        Input.LastDragX = X;
        Input.LastDragY = Y;
        RepaintView();
        return;
    }
    const TViewportMouse mouse{Qt::NoButton, Held, Shift, X, Y, viewport.HoverView};
    if (TransformMode->Running()) {
        TransformMode->MouseMove(mouse);
        return;
    }
    // Paint is asked first, then modelling, then the transform mode; the cursor is reset only when
    // paint does not take the move.
    if (!PaintMode->MouseMove(mouse)) {
        if (!ModelingMode->MouseMove(mouse))
            TransformMode->MouseMove(mouse);
        ResetViewCursor();
    }
    RepaintView();  // the crosshair follows the mouse
}

void TViewportInput::EndOrthoPan()
{
    Input.OrthoPanActive = false;
    // The centre is snapped to GridSize only when the press began in an orthographic view.
    if (IsOrthoView(Form.Viewport()->PressView))
        SnapOrthoCentre(Form.Ortho(), GridSize);
}

void TViewportInput::GLMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TViewport& viewport = *Form.Viewport();
    TCamera& camera = Form.Camera();
    viewport.LastMouseX = X;
    viewport.LastMouseY = Y;
    if (Button == Qt::LeftButton) {
        // A left release ends a camera drag begun with left and a modifier, and an Alt pan, which
        // is snapped like any other.
        if (camera.DragMode != 0 && viewport.PressView == vkPerspective)
            camera.DragMode = 0;
        if (Input.AltPan) {
            camera.DragMode = 0;
            EndOrthoPan();
            Input.AltPan = false;
        }
        // The modes get the view where the press began, not the one under the release.
        const TViewportMouse mouse{Button, Qt::NoButton, Shift, X, Y, viewport.PressView};
        for (TViewportMode* mode : ModeOrder())
            if (mode->MouseUp(mouse))
                break;
    } else if (Button == Qt::RightButton) {
        if (Input.OrthoPanActive)
            EndOrthoPan();
    } else if (Button == Qt::MiddleButton) {
        camera.DragMode = 0;
        if (Input.OrthoPanActive)
            EndOrthoPan();
    }
    RepaintView();
}

void TViewportInput::GLMouseWheel(int WheelDelta)
{
    // The wheel acts on the view under the mouse, not the one pressed last.
    WheelStep(Form.Camera(), Form.Ortho(), Form.Viewport()->HoverView, WheelDelta);
    RepaintView();
}

void TViewportInput::ReleaseHeldInput()
{
    // Forgets every held key, drag, latch and pan and cancels paint, so no input stays active.
    Form.Camera().HeldKeys.reset();
    Form.Camera().DragMode = 0;
    Input.SpaceLatch = false;
    Input.OrthoPanActive = false;
    Input.AltPan = false;
    PaintMode->Cancel();
    ForgetHover();
}

void TViewportInput::ForgetHover()
{
    TEditorSelection& s = Form.Selection();
    // Read before ClearHover empties it.
    const int32_t hoveredFace = s.HoveredFace;
    TransformMode->ClearHoveredAxis();
    s.ClearHover();
    // The gradient's usable colour slots follow the face under the cursor.
    if (s.PaintMode == kPaintModeGradient && hoveredFace != -1)
        if (TPaintPage* page = PaintPage())
            page->UpdatePaintPanel();
    RepaintView();
}

void TViewportInput::DrawOverlays()
{
    TransformMode->DrawOverlay();
    ModelingMode->DrawOverlay();
}

void TViewportInput::ToggleModeling()
{
    // A running transform is cancelled before modelling is switched.
    TransformMode->CancelModalTransform();
    if (ModelingMode->On())
        ModelingMode->LeaveModelingMode();
    else
        ModelingMode->EnterModelingMode();
}

// ---------------------------------------------------------------------------------------
// Keys.

bool TViewportInput::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    const Qt::KeyboardModifiers chordKeys =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Ctrl with no Shift, Alt or Meta: Ctrl+Shift+Z is not undo here.
    const bool ctrlOnly = (Shift & (chordKeys | Qt::ShiftModifier)) == Qt::ControlModifier;
    const bool undoKey = ctrlOnly && (Key == Qt::Key_Z || Key == Qt::Key_Y);
    const bool functionKey = Key >= Qt::Key_F1 && Key <= Qt::Key_F6;
    // A text field keeps every key but the function keys and the menu short-cuts.
    if (Form.TextEntryHasFocus() && !functionKey && !undoKey)
        return false;
    // With Alt, Ctrl or Meta down a key belongs to the menus and the short-cuts: of the
    // views' keys only the function keys, undo and redo act.
    if ((Shift & chordKeys) && !functionKey && !undoKey)
        return false;
    // A focused button keeps Space and Enter, as everywhere on the desktop, unless a
    // transform runs: that takes every key until it ends.
    const bool controlKey = !functionKey && !undoKey && Form.FocusedControlOperates(Key);
    // The focused control keeps the key unless a transform runs.
    if (controlKey && !TransformMode->Running())
        return false;
    // Ctrl+Z is undo, not a held Z: the camera does not sink while it is held.
    if (Key >= 0 && Key < 256 && !undoKey)
        Form.Camera().HeldKeys.set(size_t(Key));

    switch (Key) {
    case Qt::Key_F1:
        Form.SetTool(gmSelect);
        return true;
    case Qt::Key_F2:
        Form.SetTool(gmMove);
        return true;
    case Qt::Key_F3:
        Form.SetTool(gmScale);
        return true;
    case Qt::Key_F4:
        Form.SetTool(gmRotate);
        return true;
    case Qt::Key_F5:
        ToggleModeling();
        FocusView();
        return true;
    case Qt::Key_F6:
        if (Form.PushCamera)
            Form.PushCamera();
        return true;
    default:
        break;
    }
    if (undoKey) {
        if (Key == Qt::Key_Z)
            Form.EditUndo();
        else
            Form.EditRedo();
        return true;
    }
    // The modelling keys go first, then the object keys.
    for (TViewportMode* mode : {static_cast<TViewportMode*>(ModelingMode.get()),
                                static_cast<TViewportMode*>(TransformMode.get())}) {
        // The first mode that answers anything but NotMine ends the search. The key counts as
        // handled when Consumed, or when it is a control key, which gets here only while a
        // transform runs.
        const TModeKey result = mode->KeyDown(Key, Shift);
        if (result != TModeKey::NotMine)
            return result == TModeKey::Consumed || controlKey;
    }
    if (Key == Qt::Key_Space) {
        if (!Input.SpaceLatch) {
            // The latch makes a held Space act once, however often it repeats; FormKeyUp clears
            // it.
            Input.SpaceLatch = true;
            // Space does what the timeline's Key and Play do.
            if (Form.Document().GetRecorder().Count() > 0)
                Form.TimelinePanel()->KeyTouchedProperties();
            else
                Form.TimelinePanel()->TogglePlayback();
        }
        return true;
    }
    return false;
}

void TViewportInput::FormKeyUp(int Key)
{
    // The same 0 to 255 range that FormKeyDown tracks.
    if (Key >= 0 && Key < 256)
        Form.Camera().HeldKeys.reset(size_t(Key));
    if (Key == Qt::Key_Space)
        Input.SpaceLatch = false;
}

// ---------------------------------------------------------------------------------------
// The host.

TEditorContext& TViewportInput::ModeContext()
{
    return Form;
}

bool TViewportInput::ProjectToScreen(const TVec3& Point, float& x, float& y) const
{
    return Form.ProjectToScreen(Point, x, y);
}

TScreenProjector TViewportInput::PerspectiveProjector(const TMatrix4& Model) const
{
    TScreenProjector p;
    const TViewport& v = *Form.Viewport();
    // Projection times model-view times the model matrix, from the matrices saved with the view.
    p.Matrix =
        MultiplyColumnMajor(MultiplyGL(v.SavedProjection, v.SavedModelView), ColumnMajorOf(Model));
    p.Viewport = v.SavedViewport;
    p.DeviceHeight = Form.GLView() ? Form.GLView()->DeviceHeight() : 0;
    // A non-positive Dpr counts as 1.
    p.Dpr = v.Dpr > 0 ? v.Dpr : 1.0;
    return p;
}

bool TViewportInput::PerspectiveRay(int X, int Y, TVec3& Origin, TVec3& Direction) const
{
    const TViewport& v = *Form.Viewport();
    if (!Form.GLView())
        return false;
    const double dpr = v.Dpr > 0 ? v.Dpr : 1.0;
    // In device pixels, with y turned, since GL's window origin is at the bottom left.
    const double wx = X * dpr, wy = Form.GLView()->DeviceHeight() - Y * dpr;
    TVec3 nearPoint, farPoint;
    // Unprojecting at depth 0 and depth 1 gives the points on the near and far planes under the
    // cursor.
    if (!UnProjectPoint(wx, wy, 0.0, v.SavedModelView, v.SavedProjection, v.SavedViewport,
                        nearPoint) ||
        !UnProjectPoint(wx, wy, 1.0, v.SavedModelView, v.SavedProjection, v.SavedViewport,
                        farPoint))
        return false;
    Origin = nearPoint;
    Direction = Vec3Normalize(Vec3Sub(farPoint, nearPoint));
    // A direction not close to unit length is refused.
    return Vec3Length(Direction) > 0.5f;
}

TSceneObject* TViewportInput::PickObjectAt(int X, int Y)
{
    return Form.PickObjectAt(X, Y);
}

void TViewportInput::SelectObject(TSceneNode* Node)
{
    Form.SelectObject(Node);
}

void TViewportInput::UpdateStatusBar()
{
    Form.UpdateStatusBar();
}

void TViewportInput::FocusView()
{
    if (Form.GLView())
        Form.GLView()->setFocus();
}

void TViewportInput::RepaintView()
{
    if (Form.GLView())
        Form.GLView()->update();
}

void TViewportInput::ResetViewCursor()
{
    Form.ResetViewCursor();
}

int TViewportInput::ViewWidth() const
{
    // Without a GL view the width is 1, never 0.
    return Form.GLView() ? Form.GLView()->width() : 1;
}

int TViewportInput::LastMouseX() const
{
    return Form.Viewport() ? Form.Viewport()->LastMouseX : 0;
}

int TViewportInput::LastMouseY() const
{
    return Form.Viewport() ? Form.Viewport()->LastMouseY : 0;
}

int TViewportInput::PressView() const
{
    return Form.Viewport() ? Form.Viewport()->PressView : 0;
}

bool TViewportInput::CameraDragging() const
{
    return Form.Camera().DragMode != 0;
}

TPaintPage* TViewportInput::PaintPage()
{
    return Form.PaintPagePtr;
}

bool TViewportInput::PaintPageActive() const
{
    // True only when the paint page is the tab on show.
    return Form.PanelTabs() && Form.PaintPagePtr &&
           Form.PanelTabs()->currentWidget() == Form.PaintPagePtr;
}
