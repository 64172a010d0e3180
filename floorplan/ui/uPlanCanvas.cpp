/*
 * Draws the owner's plan over a grid, a centre cross and a dashed reference outline, and turns
 * mouse input into pans, zooms and point edits. The canvas keeps no plan of its own: every handler
 * asks the owner for it through CanvasPlan, and does nothing when there is none. An edit first
 * clones the plan, then changes the owner's plan in place, then hands the clone to CommitPlanEdit
 * as the state before the edit. A point drag keeps its clone from press to release, and
 * CancelPointDrag can restore it. On a plan, a press first calls CanvasButtonPressed and a release
 * ends with CanvasButtonDone.
 */
#include "floorplan/ui/uPlanCanvas.h"

#include "render/uErrorBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <vector>

namespace {

const QColor kBackground(245, 245, 245);
const QColor kGrid(225, 225, 225);
const QColor kCentreCross(150, 150, 150);
const QColor kReference(170, 170, 170);
const QColor kOutline(40, 90, 180);
const QColor kCaption(128, 128, 128);
constexpr int kPointRadius = 5;

// Goes through the view's PlanToScreen, so points follow the current pan and zoom.
QPoint Pixel(const TPlanView& View, const TFloorPlanPoint& p)
{
    const TPlanPixel px = View.PlanToScreen(p);
    return QPoint(px.X, px.Y);
}

// One segment per consecutive pair of stored points.
void DrawOutline(QPainter& Painter, const TPlanView& View, const TFloorPlan& Plan)
{
    // With no points or a single point the loop does not run, so nothing is drawn.
    const TFloorPlanPointArray points = Plan.GetPoints();
    for (size_t i = 1; i < points.size(); ++i)
        Painter.drawLine(Pixel(View, points[i - 1]), Pixel(View, points[i]));
}

}  // namespace

TPlanCanvas::TPlanCanvas(TPlanCanvasOwner& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner)
{
    setObjectName(QStringLiteral("PlanCanvas"));
    setAccessibleName(QStringLiteral("Plan canvas"));
    // paintEvent fills the whole rect before drawing, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    // The view's size is kept equal to the widget's, here and on every resize, so its grid and
    // conversions match the visible area.
    PlanView.Width = width();
    PlanView.Height = height();
}

void TPlanCanvas::resizeEvent(QResizeEvent* Event)
{
    PlanView.Width = width();
    PlanView.Height = height();
    QWidget::resizeEvent(Event);
}

// Paints back to front: background, grid, centre cross, reference, outline, points, caption. The
// cross uses integer halves, so a width of 301 puts it at x 150.
void TPlanCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), kBackground);

    std::vector<int> xs, ys;
    PlanView.GridLines(xs, ys);
    p.setPen(QPen(kGrid, 1));
    for (int x : xs)
        p.drawLine(x, 0, x, h);
    for (int y : ys)
        p.drawLine(0, y, w, y);

    p.setPen(QPen(kCentreCross, 1));
    p.drawLine(w / 2, 0, w / 2, h);
    p.drawLine(0, h / 2, w, h / 2);

    if (const TFloorPlan* reference = Owner.ReferencePlan()) {
        p.setPen(QPen(kReference, 2, Qt::DashLine));
        DrawOutline(p, PlanView, *reference);
    }

    const TFloorPlan* plan = Owner.CanvasPlan();
    if (!plan)
        return;
    p.setPen(QPen(kOutline, 3, Qt::SolidLine));
    DrawOutline(p, PlanView, *plan);
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < plan->PointCount(); ++i) {
        // Only the point at SelectedPoint is red; an index outside the points, such as a negative
        // one, leaves them all white.
        p.setBrush(i == SelectedPoint ? Qt::red : Qt::white);
        p.drawEllipse(Pixel(PlanView, plan->GetPoint(i)), kPointRadius, kPointRadius);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(kCaption);
    p.drawText(QRect(8, 8, w, h), Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(PlanView.Caption()));
}

void TPlanCanvas::mousePressEvent(QMouseEvent* Event)
{
    RunGuarded(this, [&] { CanvasMouseDown(Event->button(), Event->position().toPoint()); });
}

void TPlanCanvas::mouseMoveEvent(QMouseEvent* Event)
{
    RunGuarded(this, [&] { CanvasMouseMove(Event->position().toPoint()); });
}

void TPlanCanvas::mouseReleaseEvent(QMouseEvent* Event)
{
    RunGuarded(this, [&] { CanvasMouseUp(Event->button()); });
}

void TPlanCanvas::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The second press of a double click arrives here alone; it counts as a press first.
    RunGuarded(this, [&] {
        CanvasMouseDown(Event->button(), Event->position().toPoint());
        if (Event->button() == Qt::LeftButton)
            CanvasDblClick();
    });
}

void TPlanCanvas::wheelEvent(QWheelEvent* Event)
{
    // The wheel event is accepted even without a plan, so it does not pass on to the parent.
    Event->accept();
    if (!Owner.CanvasPlan())
        return;
    // A horizontal or touchpad step with no vertical part zooms neither way.
    PlanView.Zoom(Event->angleDelta().y());
    update();
}

void TPlanCanvas::AddPointAt(QPoint At)
{
    TFloorPlan* plan = Owner.CanvasPlan();
    TFloorPlanPoint point;
    // A press that does not snap to a plan point adds nothing.
    if (!plan || !PlanView.SnappedPlanPoint(At.x(), At.y(), point))
        return;
    // The two presses of a double click land on the same snapped point: the second would
    // only add an edge of zero length.
    const int n = plan->PointCount();
    if (n > 0 && FloorPlanPointsEqual(plan->GetPoint(n - 1), point))
        return;
    // The clone is taken before the insert so the owner receives the plan as it was.
    std::unique_ptr<TFloorPlan> copy = plan->Clone();
    plan->InsertPoint(point, -1);
    Owner.CommitPlanEdit(std::move(copy));
    update();
}

void TPlanCanvas::CanvasMouseDown(Qt::MouseButton Button, QPoint At)
{
    TFloorPlan* plan = Owner.CanvasPlan();
    if (!plan)
        return;
    // LastMouse is set for every button, so a pan starts from the press position.
    Owner.CanvasButtonPressed();
    LastMouse = At;
    // Right and middle buttons only start a pan; they leave the selection as it is.
    if (Button == Qt::RightButton || Button == Qt::MiddleButton) {
        Panning = true;
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    if (DrawMode) {
        AddPointAt(At);
        return;
    }
    // A press on empty space clears the selection and drops any earlier snapshot, so the release
    // commits nothing. A press on a point snapshots the plan even if the point is never moved.
    SelectedPoint = PlanView.PickPoint(*plan, At.x(), At.y());
    DragCopy.reset();
    Dragging = SelectedPoint >= 0;
    if (Dragging)
        DragCopy = plan->Clone();
    update();
}

void TPlanCanvas::CanvasMouseMove(QPoint At)
{
    TFloorPlan* plan = Owner.CanvasPlan();
    if (!plan)
        return;
    if (Panning) {
        // Pans by the change since the last event, then moves the reference point: from (100,50)
        // to (110,45) the view pans by (10,-5).
        PlanView.Pan(At.x() - LastMouse.x(), At.y() - LastMouse.y());
        LastMouse = At;
        update();
        return;
    }
    if (Dragging && SelectedPoint >= 0) {
        TFloorPlanPoint point;
        // If snapping fails, the point stays where it was but the canvas still repaints.
        if (PlanView.SnappedPlanPoint(At.x(), At.y(), point))
            plan->MovePoint(SelectedPoint, point);
        update();
    }
}

void TPlanCanvas::CanvasMouseUp(Qt::MouseButton Button)
{
    if (!Owner.CanvasPlan())
        return;
    if (Button == Qt::RightButton || Button == Qt::MiddleButton) {
        Panning = false;
    } else if (Button == Qt::LeftButton) {
        Dragging = false;
        // The snapshot is moved out, so it is committed once per drag and a second release commits
        // nothing.
        if (DragCopy)
            Owner.CommitPlanEdit(std::move(DragCopy));
        DragCopy.reset();
    }
    // Runs after every release on a plan, whichever button it was.
    Owner.CanvasButtonDone();
    update();
}

void TPlanCanvas::CanvasDblClick()
{
    TFloorPlan* plan = Owner.CanvasPlan();
    if (!plan)
        return;
    std::unique_ptr<TFloorPlan> copy = plan->Clone();
    // The polygon is closed on the live plan after cloning, like any other point edit.
    plan->ClosePolygon();
    Owner.CommitPlanEdit(std::move(copy));
    update();
}

void TPlanCanvas::CancelPointDrag()
{
    Dragging = false;
    if (!DragCopy)
        return;
    std::unique_ptr<TFloorPlan> copy = std::move(DragCopy);
    // Restores only when the shown plan is still the one dragged, so switching plans mid-drag
    // cannot overwrite another plan. Nothing is committed.
    if (TFloorPlan* plan = Owner.CanvasPlan(); plan && plan->Id() == copy->Id())
        plan->Assign(copy.get());
    update();
}
