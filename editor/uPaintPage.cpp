/*
 * Paints vertex colours on the selected object's base mesh with three tools: per-element paint,
 * flood fill and a per-face gradient. The panel holds a colour wheel, RGB and hex fields, eight
 * recent swatches, four main colour slots and a gradient rotation slider. UpdatePaintPanel
 * rewrites every control from Current, Main, ActiveSlot, Rotation and the editor selection. It
 * runs on selection, history and document events and after each change on the page. The tool
 * methods build vertex paint commands and run them through Context.Run; on success they add the
 * used colours to the recent list, which is mirrored into the scene. PickColorForSelection and
 * FaceUVButtonOnSelection change the base mesh directly and then mark the project edited.
 */
#include "editor/uPaintPage.h"

#include "base/uNumberText.h"
#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "scene/uVertexPaint.h"
#include "scene/uVertexPaintCommands.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <charconv>
#include <cmath>

namespace {

QColor ToQColor(const TVec3& c)
{
    // Reads red from the low byte, green from the next and blue from bits 16–23 of the packed
    // value.
    const uint32_t packed = Vec3ToColor(c);
    return QColor(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF));
}

std::string Fixed3(float v)
{
    char buffer[32];
    // Always three decimals, so 0.5 becomes "0.500". r.ptr marks the end, because to_chars writes
    // no terminator.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
    return std::string(buffer, r.ptr);
}

QLabel* AddLabel(QWidget* Parent, const char* Text, int X, int Y, bool Bold)
{
    auto* l = new QLabel(QString::fromUtf8(Text), Parent);
    if (Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->move(X, Y);
    l->adjustSize();
    return l;
}

}  // namespace

// The hue/saturation wheel: whole degrees and radii in the box's own pixels, drawn once
// per size into an image.
class TColorWheel : public QWidget {
public:
    TColorWheel(TPaintPage& Page, QWidget* Parent) : QWidget(Parent), Page(Page)
    {
        setObjectName(QStringLiteral("ColorWheel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The wheel image is rebuilt only when the widget's size changes. The marker is drawn on
        // every paint.
        if (Cached.size() != size())
            Cached = WheelImage(width(), height());
        QPainter p(this);
        p.drawImage(0, 0, Cached);
        int x = 0, y = 0;
        ColorWheelMarker(Page.CurrentColor(), width(), height(), x, y);
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        // A 12-pixel circle centred on the current colour's place on the wheel.
        p.drawEllipse(QRect(QPoint(x - 6, y - 6), QPoint(x + 6, y + 6)));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        RunGuarded(this, [&] {
            Page.PickWheelColor(e->position().toPoint().x(), e->position().toPoint().y());
        });
    }
    // A move picks a colour only while the left button is held, so dragging sweeps the colour.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            RunGuarded(this, [&] {
                Page.PickWheelColor(e->position().toPoint().x(), e->position().toPoint().y());
            });
    }

private:
    // Every pixel of the disc gets the colour a press on it picks, so the wheel has no
    // gaps and shows what it gives.
    static QImage WheelImage(int W, int H)
    {
        // The image is at least 1×1 so a zero-size widget still gets one. The loops use the real
        // size, so nothing is drawn in that case.
        QImage image(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
        // Pixels that ColorWheelPick rejects keep the default window colour of a fresh widget.
        image.fill(QWidget().palette().color(QPalette::Window));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (TVec3 c; ColorWheelPick(x, y, W, H, c))
                    image.setPixelColor(x, y, ToQColor(c));
        return image;
    }
    TPaintPage& Page;
    QImage Cached;
};

// A square of colour with an outline; a press reports its tag.
class TColorSwatch : public QWidget {
public:
    TColorSwatch(int Tag, std::function<void(int)> Pressed, QWidget* Parent)
        : QWidget(Parent), Tag(Tag), Pressed(std::move(Pressed))
    {
    }
    void SetColors(const QColor& NewFill, const QColor& NewOutline)
    {
        // No repaint when both colours are unchanged.
        if (NewFill == Fill && NewOutline == Outline)
            return;
        Fill = NewFill;
        Outline = NewOutline;
        update();
    }
    QColor FillColor() const { return Fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Fill);
        p.setPen(Outline);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent*) override
    {
        // Disabled swatches ignore presses. UpdatePaintPanel disables the main slots that the mode
        // cannot use.
        if (isEnabled())
            RunGuarded(this, [&] { Pressed(Tag); });
    }

private:
    int Tag;
    std::function<void(int)> Pressed;
    QColor Fill = Qt::white, Outline = QColor(0x80, 0x80, 0x80);
};

TPaintPage::TPaintPage(TEditorContext& Context, QWidget* Parent) : QWidget(Parent), Context(Context)
{
    setObjectName(QStringLiteral("PaintPage"));
    // The default chooser is the Qt colour dialog. PickColorClick passes whatever ChooseColor
    // holds.
    ChooseColor = StandardColorChooser();
    // The current colour starts as main slot 0.
    Current = Main[0];
    Build();
    TEditorEvents& events = Context.Events();
    const auto refresh = [this] { UpdatePaintPanel(); };
    connect(&events, &TEditorEvents::SelectionChanged, this, refresh);
    connect(&events, &TEditorEvents::HistoryChanged, this, refresh);
    connect(&events, &TEditorEvents::DocumentReplaced, this, refresh);
    UpdatePaintPanel();
}

void TPaintPage::Build()
{
    AddLabel(this, "Tool:", 8, 6, true);
    auto* box = new QGroupBox(QStringLiteral("Paint Tool"), this);
    box->setGeometry(8, 26, 240, 90);
    ToolGroup = new QButtonGroup(this);
    const char* items[3] = {"Paint (click to color)", "Fill (flood fill connected)",
                            "Gradient (3/4 colors per face)"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(items[i]), box);
        r->setObjectName(QStringLiteral("PaintTool%1").arg(i));
        r->setGeometry(8, 18 + 22 * i, 224, 20);
        // Paint is checked at first. UpdatePaintPanel then checks the selection's mode without
        // emitting signals.
        r->setChecked(i == 0);
        // Button ids 0, 1 and 2 are the indices that PaintModeClick maps to paint, fill and
        // gradient.
        ToolGroup->addButton(r, i);
    }
    // Every change of the choice, by mouse, keyboard or an assistive tool's toggle; the
    // page's own updates are silent. Choosing the chosen tool again would change nothing.
    connect(ToolGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch toggles two buttons, the old one off and the new one on; only the one turned on
        // is acted on.
        if (checked)
            RunGuarded(this, [&] { PaintModeClick(id); });
    });

    AddLabel(this, "Current Color:", 8, 122, true);
    Wheel = new TColorWheel(*this, this);
    Wheel->setGeometry(8, 142, 120, 120);
    const char* channelNames[4] = {"R:", "G:", "B:", "Hex:"};
    for (int i = 0; i < 4; ++i)
        AddLabel(this, channelNames[i], 136, 142 + 22 * i, false);
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit(this);
        // Produces the names PaintChannelR, PaintChannelG and PaintChannelB.
        e->setObjectName(QStringLiteral("PaintChannel%1").arg(QLatin1Char("RGB"[i])));
        e->setGeometry(150, 139 + 22 * i, 45, 20);
        // Only the user's typing counts; the page's own writes do not.
        connect(e, &QLineEdit::textEdited, this,
                [this, e] { FieldTyped(e, &TPaintPage::ColorChannelEditChange); });
        ChannelEdits[size_t(i)] = e;
    }
    HexEdit = new QLineEdit(this);
    HexEdit->setObjectName(QStringLiteral("PaintHex"));
    HexEdit->setGeometry(160, 205, 70, 20);  // clear of its "Hex:" caption
    connect(HexEdit, &QLineEdit::textEdited, this,
            [this] { FieldTyped(HexEdit, &TPaintPage::HexColorEditChange); });
    // Once the user leaves a field or presses Enter in it, it shows the colour in effect.
    for (QLineEdit* e : {ChannelEdits[0], ChannelEdits[1], ChannelEdits[2], HexEdit})
        connect(e, &QLineEdit::editingFinished, this, [this] { FieldLeft(); });

    // The palette and everything below it start under the wheel.
    AddLabel(this, "Palette (8 recent):", 8, 266, true);
    auto* palette = new QWidget(this);
    palette->setGeometry(8, 286, 240, 32);
    for (int k = 0; k < 8; ++k) {
        auto* s = new TColorSwatch(
            k, [this](int tag) { RecentColorMouseDown(tag); }, palette);
        s->setObjectName(QStringLiteral("RecentSwatch%1").arg(k));
        s->setGeometry(8 + 28 * k, 2, 24, 24);
        RecentSwatches[size_t(k)] = s;
    }
    AddLabel(this, "Main Colors (0-3):", 8, 322, true);
    for (int k = 0; k < 4; ++k) {
        AddLabel(this,
                 k == 0   ? "0:"
                 : k == 1 ? "1:"
                 : k == 2 ? "2:"
                          : "3:",
                 8, 342 + 24 * k, false);
        auto* s = new TColorSwatch(
            k, [this](int tag) { MainColorMouseDown(tag); }, this);
        s->setObjectName(QStringLiteral("MainSwatch%1").arg(k));
        s->setGeometry(28, 340 + 24 * k, 30, 22);
        MainSwatches[size_t(k)] = s;
    }
    AddLabel(this, "Rotation:", 8, 438, false);
    RotationSlider = new QSlider(Qt::Horizontal, this);
    RotationSlider->setObjectName(QStringLiteral("GradientRotation"));
    RotationSlider->setGeometry(8, 454, 240, 22);
    // Whole degrees from 0 to 360, with a tick every 15.
    RotationSlider->setRange(0, 360);
    RotationSlider->setTickInterval(15);
    RotationSlider->setTickPosition(QSlider::TicksBelow);
    connect(RotationSlider, &QSlider::valueChanged, this,
            [this](int v) { RunGuarded(this, [&] { GradientRotationChange(v); }); });
    RotationLabel = AddLabel(this, "0°", 8, 478, false);
    RotationLabel->setMinimumWidth(80);
    GradientButton = new QPushButton(QStringLiteral("Apply Gradient to Selected Faces"), this);
    GradientButton->setObjectName(QStringLiteral("ApplyGradient"));
    GradientButton->setGeometry(8, 498, 240, 26);
    connect(GradientButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { ApplyGradientClick(); }); });
}

TSceneObject* TPaintPage::PaintObject() const
{
    TSceneObject* o = Context.Document().GetScene().GetSelectedObject();
    // Only an object with a base mesh can be painted; any other selection yields null.
    return o && o->GetBaseMesh() ? o : nullptr;
}

void TPaintPage::SetCurrentColor(const TVec3& Color)
{
    Current = Color;
    // The colour also goes into the active main slot. In paint and fill modes that slot is 0, so
    // slot 0 follows the current colour.
    Main[size_t(ActiveSlot)] = Color;
    UpdatePaintPanel();
}

// ---------------------------------------------------------------------------------------
// Refresh and the page's own controls.

void TPaintPage::FieldTyped(QLineEdit* Field, void (TPaintPage::*Handler)())
{
    // Marks the field as being typed in. While the handler runs, its refresh leaves this field's
    // text alone.
    TypedField = Field;
    InTypedHandler = true;
    RunGuarded(this, [&] { (this->*Handler)(); });
    InTypedHandler = false;
    // Records the colour that the typed text produced. Later refreshes keep the text only while
    // Current still equals it. For example, typing "0.5" in R keeps "0.5", but a wheel pick then
    // rewrites R as "0.xxx" from the new colour.
    TypedColor = Current;
}

void TPaintPage::FieldLeft()
{
    // Leaving the field drops the exception, so every field shows the colour in effect; a typed
    // "2" becomes "1.000".
    TypedField = nullptr;
    UpdatePaintPanel();
}

bool TPaintPage::KeepsTypedText(const QLineEdit* Field) const
{
    // Only the most recently typed field can keep its text.
    if (Field != TypedField)
        return false;
    if (InTypedHandler)
        return true;
    // setText clears the modified flag, so a modified field holds the user's own text.
    return Field->hasFocus() && Field->isModified() && Current.X == TypedColor.X &&
           Current.Y == TypedColor.Y && Current.Z == TypedColor.Z;
}

void TPaintPage::UpdatePaintPanel()
{
    if (!Wheel)
        return;
    const TEditorSelection& s = Context.Selection();
    const bool gradient = s.PaintMode == kPaintModeGradient;
    TSceneObject* o = PaintObject();
    // Asks how many main slots the mode and the hovered or selected faces allow.
    const int usable = UsableMainColorSlots(o ? o->GetBaseMesh() : nullptr, gradient, s.HoveredFace,
                                            s.SelectedFaces);
    // An active slot that can no longer be used falls back to slot 0 and its colour. For example,
    // slot 3 with 3 usable slots becomes slot 0.
    if (ActiveSlot >= usable) {
        ActiveSlot = 0;
        Current = Main[0];
    }
    Wheel->update();
    const float channels[3] = {Current.X, Current.Y, Current.Z};
    for (int i = 0; i < 3; ++i)
        if (!KeepsTypedText(ChannelEdits[size_t(i)]))
            ChannelEdits[size_t(i)]->setText(QString::fromStdString(Fixed3(channels[i])));
    if (!KeepsTypedText(HexEdit))
        HexEdit->setText(QString::fromStdString(ColorToHexText(Current)));
    for (int k = 0; k < 8; ++k)
        RecentSwatches[size_t(k)]->SetColors(k < s.RecentColorCount
                                                 ? ToQColor(s.RecentColors[size_t(k)])
                                                 : palette().color(QPalette::Button),
                                             QColor(0x80, 0x80, 0x80));
    for (int k = 0; k < 4; ++k) {
        TColorSwatch* w = MainSwatches[size_t(k)];
        w->SetColors(ToQColor(Main[size_t(k)]),
                     k == ActiveSlot ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        // In gradient mode the usable slots are enabled; in the other modes only slot 0 is.
        w->setEnabled((gradient && k < usable) || (!gradient && k == 0));
    }
    {
        // Blocked so that setting the slider does not run GradientRotationChange.
        const QSignalBlocker block(RotationSlider);
        RotationSlider->setValue(int(std::nearbyint(Rotation)));
    }
    RotationLabel->setText(QStringLiteral("%1 deg").arg(int(std::nearbyint(Rotation))));
    GradientButton->setEnabled(gradient && !s.SelectedFaces.empty());
    // The mode is clamped so that any value still checks one of the three buttons. Signals are
    // blocked so that this does not call PaintModeClick again.
    if (QAbstractButton* b = ToolGroup->button(std::clamp(s.PaintMode, 0, 2)))
        if (!b->isChecked()) {
            const QSignalBlocker quiet(ToolGroup);
            b->setChecked(true);
        }
}

void TPaintPage::PaintModeClick(int Index)
{
    TEditorSelection& s = Context.Selection();
    // Any index other than 0 or 1 selects gradient.
    s.PaintMode = Index == 0 ? kPaintModePaint : Index == 1 ? kPaintModeFill : kPaintModeGradient;
    // Paint and fill use only slot 0.
    if (s.PaintMode != kPaintModeGradient)
        ActiveSlot = 0;
    Current = Main[size_t(ActiveSlot)];
    UpdatePaintPanel();
}

void TPaintPage::PickWheelColor(int X, int Y)
{
    TVec3 c;
    // A point outside the disc leaves the colour unchanged.
    if (ColorWheelPick(X, Y, Wheel->width(), Wheel->height(), c))
        SetCurrentColor(c);
}

void TPaintPage::ColorChannelEditChange()
{
    // All three fields are read again, starting from Current, so a field that does not parse keeps
    // its channel.
    float channels[3] = {Current.X, Current.Y, Current.Z};
    for (int i = 0; i < 3; ++i) {
        const std::string text = ChannelEdits[size_t(i)]->text().toStdString();
        // A text that is not one finite number keeps the channel.
        const float v = TextToFloatDef(text, channels[i]);
        // Clamped to 0–1, so "1.7" gives 1 and "-3" gives 0.
        channels[i] = std::max(std::min(v, 1.0f), 0.0f);
    }
    SetCurrentColor(Vec3(channels[0], channels[1], channels[2]));
}

void TPaintPage::HexColorEditChange()
{
    TVec3 c;
    // Text that does not parse as a hex colour leaves the colour unchanged.
    if (ParseHexColorText(HexEdit->text().toStdString(), c))
        SetCurrentColor(c);
}

void TPaintPage::RecentColorMouseDown(int Tag)
{
    const TEditorSelection& s = Context.Selection();
    // The tag must fall within both the filled part of the list and the eight swatches.
    if (Tag < 0 || Tag >= s.RecentColorCount || Tag >= 8)
        return;
    SetCurrentColor(s.RecentColors[size_t(Tag)]);
}

void TPaintPage::MainColorMouseDown(int Tag)
{
    // A disabled slot cannot become active.
    if (Tag < 0 || Tag > 3 || !MainSwatches[size_t(Tag)]->isEnabled())
        return;
    ActiveSlot = Tag;
    Current = Main[size_t(Tag)];
    UpdatePaintPanel();
}

void TPaintPage::GradientRotationChange(int Position)
{
    // Only the rotation and its label change; the gradient is applied later with this value.
    Rotation = float(Position);
    RotationLabel->setText(QStringLiteral("%1°").arg(int(std::nearbyint(Rotation))));
}

void TPaintPage::AddRecentColor(const TVec3& Color)
{
    TEditorSelection& s = Context.Selection();
    ::AddRecentColor(s.RecentColors, s.RecentColorCount, Color);
    TScene& scene = Context.Document().GetScene();
    scene.Palette = s.RecentColors;
    scene.PaletteCount = s.RecentColorCount;
    UpdatePaintPanel();
}

// ---------------------------------------------------------------------------------------
// The tools.

void TPaintPage::PaintClick(bool Stroke, int32_t& LastPaintedElement)
{
    TSceneObject* o = PaintObject();
    if (!o)
        return;
    const TEditorSelection& s = Context.Selection();
    // Sub-modes 0, 1 and 2 pick the hovered vertex, edge or face; other values are clamped into
    // that range.
    const int32_t kind = std::clamp(s.ModelingSubMode, 0, 2);
    const int32_t element = kind == 0 ? s.HoveredVertex : kind == 1 ? s.HoveredEdge : s.HoveredFace;
    if (element < 0)
        return;
    if (Stroke) {
        // During a stroke, an element is painted only when the pointer reaches a different one.
        // LastPaintedElement belongs to the caller, so dragging across face 12 produces a single
        // command.
        if (element == LastPaintedElement)
            return;
        LastPaintedElement = element;
    }
    const TMeshData& mesh = *o->GetBaseMesh();
    std::vector<int32_t> vertices = ElementVertices(mesh, kind, element);
    if (vertices.empty())
        return;
    std::vector<TVec3> oldColors;
    // The colours before the change, in the same order as the vertices, go with the command.
    for (int32_t v : vertices)
        oldColors.push_back(mesh.Vertices[size_t(v)].Color);
    std::vector<TVec3> newColors(vertices.size(), Current);
    // The colour joins the recent list only if the command ran.
    if (Context.Run(std::make_unique<TVertexPaintCommand>(
            Context.Document().GetScene(), o->GetId(), 0, std::move(vertices), std::move(oldColors),
            std::move(newColors), "Paint")))
        AddRecentColor(Current);
}

void TPaintPage::FloodFillClick()
{
    TSceneObject* o = PaintObject();
    if (!o)
        return;
    const TEditorSelection& s = Context.Selection();
    const int32_t kind = std::clamp(s.ModelingSubMode, 0, 2);
    const int32_t element = kind == 0 ? s.HoveredVertex : kind == 1 ? s.HoveredEdge : s.HoveredFace;
    if (element < 0)
        return;
    const TMeshData& mesh = *o->GetBaseMesh();
    TFloodFill fill;
    // The fill starts from the hovered element's vertices and returns the vertices to recolour.
    std::vector<int32_t> queue = fill.Run(mesh, ElementVertices(mesh, kind, element));
    if (queue.empty())
        return;
    std::vector<TVec3> oldColors;
    oldColors.reserve(queue.size());
    for (int32_t v : queue)
        oldColors.push_back(mesh.Vertices[size_t(v)].Color);
    if (Context.Run(std::make_unique<TVertexPaintFillCommand>(Context.Document().GetScene(),
                                                              o->GetId(), 0, std::move(queue),
                                                              std::move(oldColors), Current)))
        AddRecentColor(Current);
}

void TPaintPage::ApplyGradientClick()
{
    TSceneObject* o = PaintObject();
    const TEditorSelection& s = Context.Selection();
    if (!o || s.SelectedFaces.empty())
        return;
    // The plan is built from the four main colours and the slider's rotation.
    TGradientPlan plan = BuildGradientPlan(*o->GetBaseMesh(), s.SelectedFaces, Main, Rotation);
    const bool quad = plan.HasQuad;
    const bool ok = Context.Run(std::make_unique<TVertexPaintGradientCommand>(
        Context.Document().GetScene(), o->GetId(), std::move(plan.Faces), std::move(plan.OldColors),
        std::move(plan.NewColors), std::move(plan.VertexIndices)));
    if (ok) {
        // A plan with a quad uses all four main colours; otherwise only slots 0–2 are added.
        for (int k = 0; k < (quad ? 4 : 3); ++k)
            AddRecentColor(Main[size_t(k)]);
    }
    // DocumentEdited is emitted even when the command did not run.
    emit Context.Events().DocumentEdited();
}

void TPaintPage::PickColorClick()
{
    PickColorForSelection(Context, ChooseColor);
}

void TPaintPage::FaceUVButtonClick(int Tag)
{
    FaceUVButtonOnSelection(Context, Tag);
}

TColorChooser StandardColorChooser()
{
    return [](QWidget* parent) -> std::optional<TVec3> {
        // Opens on white. Cancelling gives an invalid colour, which becomes nullopt.
        const QColor c = QColorDialog::getColor(Qt::white, parent);
        if (!c.isValid())
            return std::nullopt;
        // Maps 0–255 to 0–1, so 128 gives about 0.502.
        return Vec3(float(c.red()) / 255.0f, float(c.green()) / 255.0f, float(c.blue()) / 255.0f);
    };
}

namespace {

TSceneObject* SelectedMeshObject(TEditorContext& Context)
{
    TSceneObject* o = Context.Document().GetScene().GetSelectedObject();
    return o && o->GetBaseMesh() ? o : nullptr;
}

}  // namespace

void PickColorForSelection(TEditorContext& Context, const TColorChooser& Choose)
{
    // Nothing is asked for unless a mesh object is selected and a chooser exists.
    if (!SelectedMeshObject(Context) || !Choose)
        return;
    const std::optional<TVec3> chosen = Choose(Context.ParentWindow());
    // A colour with a non-finite channel is rejected.
    if (!chosen || !IsFiniteColor(*chosen))
        return;
    TSceneObject* o = SelectedMeshObject(Context);  // the dialog let anything happen meanwhile
    if (!o)
        return;
    const TEditorSelection& s = Context.Selection();
    TMeshData& mesh = *o->GetBaseMesh();
    bool changed = false;
    for (int32_t v : PickColorVertices(mesh, s.ModelingSubMode, s.SelectedVertices, s.SelectedEdges,
                                       s.SelectedFaces)) {
        // Every picked vertex is assigned. Changed records whether any of them had a different
        // colour.
        changed = changed || mesh.Vertices[size_t(v)].Color != *chosen;
        mesh.Vertices[size_t(v)].Color = *chosen;
    }
    // When the colour was already in place, the mesh is not dirtied and the project is not marked
    // edited.
    if (!changed)
        return;
    // The mesh is changed in place without a command, so the dirty mark and the project edit are
    // what make others follow.
    o->MarkMeshDirty();
    Context.ProjectEdited();
}

void FaceUVButtonOnSelection(TEditorContext& Context, int Tag)
{
    TSceneObject* o = SelectedMeshObject(Context);
    const TEditorSelection& s = Context.Selection();
    if (!o || s.SelectedFaces.empty())
        return;
    // The mesh is marked dirty and the project edited only when ApplyFaceUVButton reports a
    // change.
    if (ApplyFaceUVButton(*o->GetBaseMesh(), s.SelectedFaces, Tag)) {
        o->MarkMeshDirty();
        Context.ProjectEdited();
    }
}
