/*
 * Shows the source photograph scaled into the screen rectangle the controller computes, with the
 * four-corner selection quad drawn over it. The quad is green when the session validates the
 * selection and red when it does not. Mouse, wheel and resize events go to the On hooks, so the
 * widget keeps no interaction state, and the image comes in through SetBitmap.
 */
#include "ripper/ui/uRipperSourceView.h"

#include "ripper/uTextureRipperController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <string>

TRipperSourceView::TRipperSourceView(TTextureRipperController& Controller, QWidget* Parent)
    : QWidget(Parent), Controller(Controller)
{
    setObjectName(QStringLiteral("RipperSourceView"));
    setAccessibleName(QStringLiteral("Source photo"));
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills the whole rectangle black before anything else, so Qt need not erase the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRipperSourceView::SetBitmap(const QImage& NewBitmap)
{
    Bitmap = NewBitmap;
    update();
}

void TRipperSourceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Both the bitmap and the session's source image are needed before the photo and quad are
    // drawn.
    if (Bitmap.isNull() || !Controller.Session().HasSourceImage()) {
        painter.setPen(Qt::white);
        painter.drawText(12, 30, QStringLiteral("Open or drop a PNG, JPEG, or BMP image here."));
        return;
    }
    DrawPhotograph(painter);
    DrawQuad(painter);
}

void TRipperSourceView::DrawPhotograph(QPainter& Painter)
{
    const TRipperScreenRect r = Controller.GetImageScreenRect();
    const QRectF target(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    if (target.isEmpty())
        return;
    // Only the visible part is scaled: a large photograph zoomed in would otherwise be
    // stretched whole on every repaint.
    const QRectF visible = target.intersected(QRectF(rect()));
    if (visible.isEmpty())
        return;
    // With a bitmap 2000 wide and a target 500 wide, sx is 4, so a visible edge 100 pixels into
    // the target reads from source x 400.
    const double sx = Bitmap.width() / target.width();
    const double sy = Bitmap.height() / target.height();
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                        visible.width() * sx, visible.height() * sy);
    Painter.drawImage(visible, Bitmap, source);
}

void TRipperSourceView::DrawQuad(QPainter& Painter)
{
    std::string message;
    const bool valid = Controller.Session().ValidateSelection(message);
    const auto quad = Controller.GetScreenQuad();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QPen(valid ? QColor(0, 255, 0) : QColor(255, 0, 0), 2));
    // Edge i joins corner i to corner i+1, and the last wraps back to corner 0.
    for (int i = 0; i < 4; ++i) {
        const auto& a = quad[i];
        const auto& b = quad[(i + 1) % 4];
        Painter.drawLine(a.X, a.Y, b.X, b.Y);
    }
    // Each corner gets a 12-pixel white disc with a black outline and its number, 1 to 4, in the
    // same order as the edges.
    for (int i = 0; i < 4; ++i) {
        const auto& p = quad[i];
        Painter.setPen(QPen(Qt::black, 1));
        Painter.setBrush(Qt::white);
        Painter.drawEllipse(QRect(QPoint(p.X - 6, p.Y - 6), QPoint(p.X + 6, p.Y + 6)));
        Painter.setBrush(Qt::NoBrush);
        const QRect label(p.X - 3, p.Y - 7, 8, 14);
        Painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::number(i + 1));
    }
}

void TRipperSourceView::mousePressEvent(QMouseEvent* Event)
{
    if (OnMousePress)
        OnMousePress(Event);
}

void TRipperSourceView::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        OnMouseMove(Event);
}

void TRipperSourceView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnMouseRelease)
        OnMouseRelease(Event);
}

void TRipperSourceView::wheelEvent(QWheelEvent* Event)
{
    if (OnWheel)
        OnWheel(Event);
    // Accepted even without a hook, so the wheel does not pass on to the parent widget.
    Event->accept();
}

void TRipperSourceView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The hook runs after Qt has applied the new size.
    if (OnResize)
        OnResize();
}
