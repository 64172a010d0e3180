/*
 * Builds and drives a side-panel page whose fixed-position widgets show one of four things: scene
 * statistics, an object's name, transform and blend mode, or, in modelling mode, the colour and
 * face texture id of selected mesh elements. Every editor event it connects to leads to
 * UpdatePropertiesPanel. That method first sets up the tabs of the enclosing page control, then
 * picks a view and fills it with the Updating flag raised and both combos' signals blocked. User
 * input comes back through ApplyPropertiesClick, from the Apply button, Enter in a field or a
 * choice in either combo. It writes transforms as node property writes, or colours and texture ids
 * straight into the base mesh, then emits an event so the page refills itself. Several widgets
 * share one place on the page, and each view shows only one of each pair.
 */
#include "editor/uPropertiesPage.h"

#include "base/uMesh.h"
#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "editor/uTexturesWindow.h"
#include "editor/uUserNumbers.h"
#include "render/uErrorBox.h"
#include "scene/uElementEdits.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "scene/uTextures.h"

#include <QAccessible>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace {

// Every info text sits at the same place under the header and is 240 wide; only its height changes
// with the view: 16 for one line, 32 for the two-line hint, 200 for the scene statistics.
constexpr int InfoLeft = 8, InfoTop = 30, InfoWidth = 240;

// Sets wrap, geometry and text together, so a view never keeps the height the previous view gave
// the label.
void SetInfo(QLabel* Info, const QString& Text, int Height, bool Wrap)
{
    Info->setWordWrap(Wrap);
    Info->setGeometry(InfoLeft, InfoTop, InfoWidth, Height);
    Info->setText(Text);
}

// A control a view hides is disabled with it: assistive tools still list a hidden control
// and could otherwise press it.
void Show(QWidget* W, bool Visible)
{
    W->setVisible(Visible);
    W->setEnabled(Visible);
}

// The list holds one pointer type, so callers that mix labels, combos and buttons name QWidget
// explicitly as W.
template <class W>
void ShowAll(std::initializer_list<W*> Widgets, bool Visible)
{
    for (W* w : Widgets)
        Show(w, Visible);
}

// The sign is tested before the cast to size_t; e.g. -1 gives false, 4 with a Count of 5 gives
// true, and 5 with a Count of 5 gives false.
bool IndexInside(int32_t Index, size_t Count)
{
    return Index >= 0 && static_cast<size_t>(Index) < Count;
}

}  // namespace

// The widgets are built and first filled before any event is connected.
TPropertiesPage::TPropertiesPage(TEditorContext& Context, QWidget* Parent)
    : QWidget(Parent), Context(Context)
{
    setObjectName(QStringLiteral("PropertiesPage"));
    BuildPropertiesPanel();

    TEditorEvents& events = Context.Events();
    // Selection, scene, history, edit and end-of-transform events all just refill the page; a
    // refill reached while one is running returns at once because of the Updating flag.
    const auto refresh = [this] { UpdatePropertiesPanel(); };
    connect(&events, &TEditorEvents::SelectionChanged, this, refresh);
    connect(&events, &TEditorEvents::SceneChanged, this, refresh);
    connect(&events, &TEditorEvents::HistoryChanged, this, refresh);
    connect(&events, &TEditorEvents::DocumentEdited, this, refresh);
    connect(&events, &TEditorEvents::TransformEnded, this, refresh);
    // A new document first drops the scene-root choice, which belonged to the old one, and lists
    // the new textures before the refill, so the face list offers the ids now in effect.
    connect(&events, &TEditorEvents::DocumentReplaced, this, [this] {
        this->Context.Selection().SceneRootSelected = false;
        RefreshTextureCombo();
        UpdatePropertiesPanel();
    });
    // A delete renumbers the faces: the face list shows the ids now in effect.
    connect(&events, &TEditorEvents::TexturesChanged, this, [this] {
        RefreshTextureCombo();
        UpdatePropertiesPanel();
    });
}

// Labels are placed absolutely and sized to their first caption; Color, when given, becomes a
// style-sheet text colour.
QLabel* TPropertiesPage::Label(const QString& Caption, int Left, int Top, const char* Color)
{
    auto* label = new QLabel(Caption, this);
    if (Color != nullptr)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(Color)));
    label->move(Left, Top);
    label->adjustSize();
    return label;
}

// Every edit is 22 high, and its object name gives each field a distinct name, such as PosXEdit.
QLineEdit* TPropertiesPage::Edit(const char* Name, int Left, int Top, int Width)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setGeometry(Left, Top, Width, 22);
    return edit;
}

void TPropertiesPage::BuildPropertiesPanel()
{
    QLabel* header = Label(QStringLiteral("Properties"), 8, 6);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    // Sized again because the bold font is wider than the one adjustSize measured inside Label.
    header->adjustSize();
    InfoLabel = new QLabel(QStringLiteral("Select an object"), this);
    InfoLabel->setObjectName(QStringLiteral("PropertiesInfo"));
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetInfo(InfoLabel, InfoLabel->text(), 16, true);

    // Row r (0 position, 1 rotation, 2 scale) gets its caption at RowLabels[r][0], axis labels at
    // [1..3] and edits at TransformEdits[r][0..2]; ApplyTransform turns these same indices into
    // property ids.
    const char* rowCaptions[3] = {"Pos", "Rot", "Scl"};
    const char* rowNames[3] = {"Pos", "Rot", "Scl"};
    const int rowTops[3] = {56, 82, 108};
    const char* axisColors[3] = {"rgb(192, 0, 0)", "rgb(0, 160, 0)", "rgb(32, 80, 192)"};
    const char* axes[3] = {"X", "Y", "Z"};
    const int axisLeft[3] = {48, 124, 200}, editLeft[3] = {62, 138, 214},
              editWidth[3] = {56, 56, 40};  // the Z edit ends inside the page
    for (size_t r = 0; r < 3; ++r) {
        const int top = rowTops[r];
        RowLabels[r][0] = Label(QString::fromLatin1(rowCaptions[r]), 8, top, "rgb(128, 128, 128)");
        for (size_t a = 0; a < 3; ++a) {
            RowLabels[r][a + 1] =
                Label(QString::fromLatin1(axes[a]), axisLeft[a], top + 1, axisColors[a]);
            // For example, row 2 with axis Z gives "SclZEdit".
            const std::string name = std::string(rowNames[r]) + axes[a] + "Edit";
            // The edits sit 3 above the row's top and the axis labels 1 below it, so one top
            // places the whole row.
            TransformEdits[r][a] = Edit(name.c_str(), editLeft[a], top - 3, editWidth[a]);
            // The row's caption and the axis beside the field.
            TransformEdits[r][a]->setAccessibleName(QString::fromLatin1(rowCaptions[r]) +
                                                    QLatin1Char(' ') +
                                                    QString::fromLatin1(axes[a]));
        }
    }
    BlendLabel = Label(QStringLiteral("Blend:"), 8, 132, "rgb(128, 128, 128)");
    BlendCombo = new QComboBox(this);
    BlendCombo->setObjectName(QStringLiteral("BlendCombo"));
    BlendCombo->setGeometry(56, 128, 130, 22);
    // Only a choice of the user applies; filling the page sends nothing.
    connect(BlendCombo, &QComboBox::activated, this,
            [this] { RunGuarded(this, [&] { ApplyPropertiesClick(BlendCombo); }); });

    // In modelling the vertex colour row takes the place of the blend row; no view shows both.
    VertexLabel = Label(QStringLiteral("Vertex"), 8, 138, "rgb(128, 128, 128)");
    ColorLabel = Label(QStringLiteral("Color:"), 62, 138, "rgb(128, 128, 128)");
    // Three of a width that shows "0.000", the last ending inside the page.
    ColorEdits[0] = Edit("ColorREdit", 112, 134, 46);
    ColorEdits[1] = Edit("ColorGEdit", 160, 134, 46);
    ColorEdits[2] = Edit("ColorBEdit", 208, 134, 46);
    for (int i = 0; i < 3; ++i)
        ColorEdits[i]->setAccessibleName(QStringLiteral("Color ") + QLatin1Char("RGB"[i]));

    // Both the button and Enter pass ApplyButton as the sender, which ApplyTransform and
    // ApplyElements tell apart from the two combos.
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    ApplyButton->setGeometry(8, 164, 80, 24);
    connect(ApplyButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { ApplyPropertiesClick(ApplyButton); }); });
    PickColorButton = new QPushButton(QStringLiteral("Pick Color..."), this);
    PickColorButton->setObjectName(QStringLiteral("PickColorButton"));
    PickColorButton->setGeometry(94, 164, 116, 24);
    connect(PickColorButton, &QPushButton::clicked, this, &TPropertiesPage::PickColorClicked);
    RefreshStackButton = new QPushButton(QStringLiteral("Refresh Stack"), this);
    RefreshStackButton->setObjectName(QStringLiteral("RefreshStackButton"));
    // This button has the same place as Pick Color. UpdatePropertiesPanel shows it only outside
    // modelling, and Pick Color is shown only in the modelling view, so at most one sits there at
    // a time.
    RefreshStackButton->setGeometry(94, 164, 116, 24);
    connect(RefreshStackButton, &QPushButton::clicked, this, &TPropertiesPage::RefreshStackClicked);

    FaceLabel = Label(QStringLiteral("Face:"), 8, 196);
    FaceLabel->setObjectName(QStringLiteral("FaceLabel"));
    FaceTextureCombo = new QComboBox(this);
    FaceTextureCombo->setObjectName(QStringLiteral("FaceTextureCombo"));
    FaceTextureCombo->setEditable(true);
    // Editable so that an id can be typed; NoInsert keeps typed text out of the items, which only
    // RefreshTextureCombo fills.
    FaceTextureCombo->setInsertPolicy(QComboBox::NoInsert);
    FaceTextureCombo->setGeometry(8, 218, 200, 22);
    FaceTextureCombo->addItem(QStringLiteral("0 = none"));
    connect(FaceTextureCombo, &QComboBox::activated, this,
            [this] { RunGuarded(this, [&] { ApplyPropertiesClick(FaceTextureCombo); }); });
    const char* uvCaptions[6] = {"90°", "MirU", "MirV", "2x", "0.5x", "Reset"};
    const int uvLeft[6] = {8, 55, 102, 149, 8, 55}, uvTop[6] = {248, 248, 248, 248, 276, 276};
    // Tags 0..5 follow the captions, and the page only emits the tag. 90°, MirU, MirV and 2x sit
    // on row 248, while 0.5x and Reset sit on row 276. Reset is 55 wide and the rest are 44.
    for (int tag = 0; tag < 6; ++tag) {
        auto* b = new QPushButton(QString::fromUtf8(uvCaptions[tag]), this);
        b->setObjectName(QStringLiteral("FaceUVButton%1").arg(tag));
        b->setGeometry(uvLeft[tag], uvTop[tag], tag == 5 ? 55 : 44, 24);
        connect(b, &QPushButton::clicked, this, [this, tag] { emit FaceUVButtonClicked(tag); });
        FaceUVButtons[size_t(tag)] = b;
    }
    // The edge labels take the face label's place: the edges view shows them, and the faces view
    // shows the face controls instead.
    EdgeLabel = Label(QStringLiteral("Edge:"), 8, 196);
    EdgeLabel->setObjectName(QStringLiteral("EdgeLabel"));
    EdgeLabel2 = Label(QString(), 8, 216);
    EdgeLabel2->setObjectName(QStringLiteral("EdgeLabel2"));
    // Fixed to the info width because Label sized them to their first caption (empty for
    // EdgeLabel2); later texts such as "V1: 123" would otherwise be cut off.
    for (QLabel* l : {FaceLabel, EdgeLabel, EdgeLabel2})
        l->setFixedWidth(InfoWidth);

    // Fills the texture list and picks the first view before any event can arrive.
    RefreshTextureCombo();
    UpdatePropertiesPanel();
}

QTabWidget* TPropertiesPage::PageControl() const
{
    // Walks up the parents to the nearest tab widget. There is none until the page has been put in
    // one, and until then UpdatePanelTabs does nothing.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    return nullptr;
}

bool TPropertiesPage::SceneRootSelected() const
{
    // "Scene" counts while no object was selected since (a pick in the views).
    return Context.Selection().SceneRootSelected && Context.SelectedNodeId() == 0;
}

void TPropertiesPage::SetSidePages(QWidget* Modifiers, QWidget* Paint)
{
    // Index 0 is always this page; OfferPage relies on these indices to keep the tab order.
    SidePages = {{{this, QStringLiteral("Properties")},
                  {Modifiers, QStringLiteral("Modifiers")},
                  {Paint, QStringLiteral("Paint")}}};
}

void TPropertiesPage::OfferPage(QTabWidget& Tabs, size_t Page, bool Offered)
{
    // A page not offered is taken out of the page control, not hidden: a hidden tab is
    // still a tab to assistive tools, and pressing it there shows its page.
    QWidget* page = SidePages[Page].Page;
    // Nothing is done when the page is unknown (not set yet, or destroyed, which turns the
    // QPointer null) or when its tab is already present or absent as wanted.
    if (page == nullptr || (Tabs.indexOf(page) >= 0) == Offered)
        return;
    if (Offered) {
        // For example, offering Paint (Page 2) while Properties and Modifiers are both tabs counts
        // 2 and inserts it third; with Modifiers taken out it counts 1 and goes second.
        int place = 0;  // after the offered pages before it
        for (size_t i = 0; i < Page; ++i)
            if (SidePages[i].Page != nullptr && Tabs.indexOf(SidePages[i].Page) >= 0)
                ++place;
        Tabs.insertTab(place, page, SidePages[Page].Caption);
    } else {
        Tabs.removeTab(Tabs.indexOf(page));
    }
    // The tab bar's accessible interface keeps the child it gave out for each index and
    // would go on serving a removed tab; the next query makes it afresh.
    if (QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Tabs.tabBar()))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(bar));
}

void TPropertiesPage::UpdatePanelTabs()
{
    QTabWidget* tabs = PageControl();
    if (tabs == nullptr)
        return;
    // Scene root keeps only Properties; an object outside modelling adds Modifiers; modelling adds
    // Paint too.
    const bool root = SceneRootSelected();
    const bool modeling = Context.Selection().ModelingOn;
    QWidget* paint = SidePages[2].Page;
    // Before the Paint page is taken out: the page control would move on to the next page.
    if (root || (!modeling && paint != nullptr && tabs->currentWidget() == paint))
        tabs->setCurrentWidget(this);
    OfferPage(*tabs, 1, !root);
    OfferPage(*tabs, 2, modeling && !root);
}

void TPropertiesPage::SetTransformRowsVisible(bool Visible)
{
    // Covers all three rows and the blend row; the vertex view hides rows 1 and 2 again
    // afterwards.
    for (auto& row : RowLabels)
        for (QLabel* l : row)
            Show(l, Visible);
    for (auto& row : TransformEdits)
        for (QLineEdit* e : row)
            Show(e, Visible);
    Show(BlendLabel, Visible);
    Show(BlendCombo, Visible);
}

// A null Rgb empties all three fields, as every view without a single element does; otherwise each
// channel is written with 3 places.
void TPropertiesPage::SetColourEdits(const float* Rgb)
{
    for (size_t i = 0; i < 3; ++i)
        ColorEdits[i]->setText(Rgb != nullptr ? FormatUserNumber(Rgb[i], 3) : QString());
}

void TPropertiesPage::UpdatePropertiesPanel()
{
    // A nested call returns at once, and TDone lowers the flag on every way out, whether by return
    // or by exception.
    if (Updating)
        return;
    Updating = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Updating};
    // Without these blockers, setting index, items and edit text below would signal from the
    // combos while they are being filled.
    const QSignalBlocker blockBlend(BlendCombo), blockFace(FaceTextureCombo);

    // Tabs come first, so for the scene root the page control has already switched back to this
    // page.
    UpdatePanelTabs();
    TScene& scene = Context.Document().GetScene();
    TSceneObject* object = scene.GetSelectedObject();
    const bool modeling = Context.Selection().ModelingOn;
    // Pick Color takes this place in modelling, and the scene-root view below hides this button as
    // well.
    Show(RefreshStackButton, !modeling);
    // In modelling only the colours are written: a vertex position is shown, not edited.
    for (QLineEdit* e : TransformEdits[0])
        e->setReadOnly(modeling);
    if (modeling) {
        ShowModelingView(object);
        return;
    }
    // Outside modelling, the face, edge and Pick Color controls are always hidden.
    ShowAll<QWidget>({FaceLabel, FaceTextureCombo}, false);
    for (QPushButton* b : FaceUVButtons)
        Show(b, false);
    ShowAll<QWidget>({EdgeLabel, EdgeLabel2, PickColorButton}, false);
    if (SceneRootSelected()) {
        SetTransformRowsVisible(false);
        ShowAll<QWidget>({VertexLabel, ColorLabel, ColorEdits[0], ColorEdits[1], ColorEdits[2],
                          ApplyButton, RefreshStackButton},
                         false);
        SetInfo(InfoLabel, QString::fromStdString(scene.GetStatisticsText()), 200, true);
        return;
    }
    // Not the scene and no object: only a two-line hint is shown, with no transform rows and no
    // Apply.
    if (object == nullptr) {
        SetInfo(InfoLabel, QStringLiteral("Press F5 for modeling\n(select an object first)"), 32,
                true);
        Show(ApplyButton, false);
        SetTransformRowsVisible(false);
        return;
    }
    ShowObjectView(*object);
}

void TPropertiesPage::ShowObjectView(TSceneObject& Object)
{
    // The name does not wrap; it takes one 16-high line.
    SetInfo(InfoLabel, QString::fromStdString(Object.Name), 16, false);
    SetTransformRowsVisible(true);
    Show(ApplyButton, true);
    ShowAll<QWidget>({VertexLabel, ColorLabel, ColorEdits[0], ColorEdits[1], ColorEdits[2]}, false);
    // Items are added on the first object view only; their order must match TVertexColorBlend,
    // because the index is cast to and from it.
    if (BlendCombo->count() == 0)
        BlendCombo->addItems({QStringLiteral("Multiply"), QStringLiteral("Vertex Only"),
                              QStringLiteral("Texture Only")});
    BlendCombo->setCurrentIndex(static_cast<int>(Object.Blend));
    const TVec3 values[3] = {Object.GetPosition(), Object.GetRotation(), Object.GetScale()};
    // Rotation is shown with 1 place; position and scale with 2.
    const int decimals[3] = {2, 1, 2};
    for (size_t r = 0; r < 3; ++r) {
        const float v[3] = {values[r].X, values[r].Y, values[r].Z};
        for (size_t a = 0; a < 3; ++a) {
            // The exact text is kept so that ApplyTransform can tell a field the user left alone
            // from one they typed in.
            ShownTransform[r][a] = FormatUserNumber(v[a], decimals[r]);
            TransformEdits[r][a]->setText(ShownTransform[r][a]);
        }
    }
}

void TPropertiesPage::ShowModelingView(TSceneObject* Object)
{
    // The blend row is hidden in every modelling view.
    Show(BlendLabel, false);
    Show(BlendCombo, false);
    const TEditorSelection& selection = Context.Selection();
    if (Object == nullptr) {
        SetInfo(InfoLabel, QStringLiteral("No object selected"), 16, true);
        SetTransformRowsVisible(false);
        ShowAll<QWidget>({ApplyButton, VertexLabel, ColorLabel, ColorEdits[0], ColorEdits[1],
                          ColorEdits[2], PickColorButton, FaceLabel, FaceTextureCombo, EdgeLabel,
                          EdgeLabel2},
                         false);
        for (QPushButton* b : FaceUVButtons)
            Show(b, false);
        return;
    }
    ShowAll<QWidget>({VertexLabel, ColorLabel, ColorEdits[0], ColorEdits[1], ColorEdits[2],
                      PickColorButton, ApplyButton},
                     true);
    // Used when the object has no base mesh, so the lookups below read an object instead of going
    // through a null pointer; the index checks then rest on its sizes.
    static const TMeshData empty;
    const TMeshData& mesh = Object->GetBaseMesh() != nullptr ? *Object->GetBaseMesh() : empty;
    const auto showFace = [&](bool Visible) {
        Show(FaceLabel, Visible);
        Show(FaceTextureCombo, Visible);
        for (QPushButton* b : FaceUVButtons)
            Show(b, Visible);
    };
    // Shows one vertex's colour, or empties the fields for an index the mesh does not have.
    const auto colourOf = [&](int32_t Vertex) {
        if (!IndexInside(Vertex, mesh.Vertices.size())) {
            SetColourEdits(nullptr);
            return;
        }
        const TVec3& c = mesh.Vertices[static_cast<size_t>(Vertex)].Color;
        const float rgb[3] = {c.X, c.Y, c.Z};
        SetColourEdits(rgb);
    };
    switch (selection.ModelingSubMode) {
    case msEdges: {
        SetTransformRowsVisible(false);
        Show(BlendLabel, false);
        Show(BlendCombo, false);
        Show(EdgeLabel, true);
        Show(EdgeLabel2, true);
        showFace(false);
        const auto& edges = selection.SelectedEdges;
        // One edge: its id, its two vertex ids, and the colour of V0 as the one shown.
        if (edges.size() == 1) {
            const int32_t e = edges.front();
            if (!IndexInside(e, mesh.Edges.size()))
                return;
            const TMeshEdge& edge = mesh.Edges[static_cast<size_t>(e)];
            SetInfo(InfoLabel, QStringLiteral("Edge #%1").arg(e), 16, true);
            EdgeLabel->setText(QStringLiteral("V0: %1").arg(edge.V0));
            EdgeLabel2->setText(QStringLiteral("V1: %1").arg(edge.V1));
            colourOf(edge.V0);
            return;
        }
        // For none or several, a hint or count is shown with empty fields; e.g. three edges read
        // "3 edges selected (apply to endpoints)".
        SetInfo(InfoLabel,
                edges.empty()
                    ? QStringLiteral("Click an edge")
                    : QStringLiteral("%1 edges selected (apply to endpoints)").arg(edges.size()),
                16, true);
        EdgeLabel->setText(QString());
        EdgeLabel2->setText(QString());
        SetColourEdits(nullptr);
        return;
    }
    case msFaces: {
        SetTransformRowsVisible(false);
        Show(BlendLabel, false);
        Show(BlendCombo, false);
        showFace(true);
        Show(EdgeLabel, false);
        Show(EdgeLabel2, false);
        const auto& faces = selection.SelectedFaces;
        // One face: its TexID goes in the label and in the list's edit text, and the colour shown
        // is that of its first corner.
        if (faces.size() == 1) {
            const int32_t f = faces.front();
            if (!IndexInside(f, mesh.Faces.size()))
                return;
            const TMeshFace& face = mesh.Faces[static_cast<size_t>(f)];
            SetInfo(InfoLabel, QStringLiteral("Face #%1   Color / TexID").arg(f), 16, true);
            FaceLabel->setText(QStringLiteral("TexID: %1").arg(face.TexId));
            FaceTextureCombo->setEditText(QString::number(face.TexId));
            colourOf(face.Indices[0]);
            return;
        }
        SetInfo(InfoLabel,
                faces.empty()
                    ? QStringLiteral("Click a face or press A")
                    : QStringLiteral("%1 faces selected (apply to all)").arg(faces.size()),
                16, true);
        FaceLabel->setText(QString());
        // Emptied so that an Apply, finding no leading number, keeps each face's own id.
        FaceTextureCombo->setEditText(QString());
        SetColourEdits(nullptr);
        return;
    }
    default: {
        // The position row shows the vertex; rotation and scale are not the vertex's.
        SetTransformRowsVisible(true);
        // Rows 1 and 2 are hidden again after the call above showed all three.
        for (size_t r = 1; r < 3; ++r) {
            for (QLabel* l : RowLabels[r])
                Show(l, false);
            for (QLineEdit* e : TransformEdits[r])
                Show(e, false);
        }
        Show(BlendLabel, false);
        Show(BlendCombo, false);
        showFace(false);
        Show(EdgeLabel, false);
        Show(EdgeLabel2, false);
        const auto& vertices = selection.SelectedVertices;
        if (vertices.size() == 1) {
            const int32_t i = vertices.front();
            if (!IndexInside(i, mesh.Vertices.size()))
                return;
            const TMeshVertex& v = mesh.Vertices[static_cast<size_t>(i)];
            SetInfo(InfoLabel, QStringLiteral("Vertex #%1   Pos / Color").arg(i), 16, true);
            const float p[3] = {v.Position.X, v.Position.Y, v.Position.Z};
            for (size_t a = 0; a < 3; ++a)
                TransformEdits[0][a]->setText(FormatUserNumber(p[a], 2));
            colourOf(i);
            return;
        }
        SetInfo(InfoLabel,
                vertices.empty() ? QStringLiteral("Click a vertex or press A")
                                 : QStringLiteral("%1 vertices selected (apply to all + connected)")
                                       .arg(vertices.size()),
                16, true);
        for (QLineEdit* e : TransformEdits[0])
            e->setText(QString());
        SetColourEdits(nullptr);
        return;
    }
    }
}

void TPropertiesPage::RefreshTextureCombo()
{
    // Blocked so that clearing and refilling the list emits nothing.
    const QSignalBlocker blocker(FaceTextureCombo);
    // The edit text survives the rebuild, so the id a face shows stays shown.
    const QString text = FaceTextureCombo->currentText();
    FaceTextureCombo->clear();
    FaceTextureCombo->addItem(QStringLiteral("0 = none"));
    const TTextureManager& textures = Context.Textures();
    // Texture i becomes item i + 1, after "0 = none".
    for (int32_t i = 0; i < textures.Count(); ++i)
        FaceTextureCombo->addItem(TextureListEntry(i, textures.GetTexture(i).Name));
    FaceTextureCombo->setEditText(text);
}

void TPropertiesPage::SetSelectedObjectProperty(int32_t PropertyId, int32_t WriteMode, float Value)
{
    // 0 means no node is selected (the same test SceneRootSelected uses), and then nothing is
    // written.
    const uint32_t id = Context.SelectedNodeId();
    if (id == 0)
        return;
    Context.Document().SetPropertyValue(MakeNodePropertyPath(id, PropertyId),
                                        MakeFloatPropertyValue(Value), WriteMode);
}

void TPropertiesPage::FocusView()
{
    // Repaints, then gives focus back to the parent window's child named GLView, if it has one.
    Context.Repaint();
    if (QWidget* view = Context.ParentWindow()->findChild<QWidget*>(QStringLiteral("GLView")))
        view->setFocus();
}

bool TPropertiesPage::AppliesOnEnter(const QWidget* Field) const
{
    // Hidden or disabled fields never apply, so Enter in a field left over from another view does
    // nothing.
    if (Field == nullptr || !Field->isVisible() || !Field->isEnabled())
        return false;
    for (const auto& row : TransformEdits)
        for (const QLineEdit* e : row)
            if (Field == e)
                return !e->isReadOnly();  // a vertex's position is shown, not edited
    if (Field == BlendCombo)
        return true;
    for (const QLineEdit* e : ColorEdits)
        if (Field == e)
            return true;
    // The face list and any other widget are left to the base class.
    return false;
}

void TPropertiesPage::keyPressEvent(QKeyEvent* Event)
{
    // The fields leave Enter to the page.
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Enter in any other widget goes on to QWidget's own handling.
    if (enter && AppliesOnEnter(focusWidget())) {
        Event->accept();
        // Applies as if Apply were pressed, so ApplyTransform treats it as a field edit and not as
        // a blend choice.
        RunGuarded(this, [&] { ApplyPropertiesClick(ApplyButton); });
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TPropertiesPage::ApplyPropertiesClick(QObject* Sender)
{
    // A call made while the page fills itself is dropped.
    if (Updating)
        return;
    // A list the view has hidden can still drop down for assistive tools: it does nothing.
    if (auto* control = qobject_cast<QWidget*>(Sender); control != nullptr && !control->isEnabled())
        return;
    TSceneObject* object = Context.Document().GetScene().GetSelectedObject();
    if (object == nullptr)
        return;
    // Modelling writes into the mesh; otherwise the object's transform or blend is written.
    if (Context.Selection().ModelingOn)
        ApplyElements(*object, Sender);
    else
        ApplyTransform(*object, Sender);
    // Runs only when the apply returned normally; an exception leaves focus where it was.
    FocusView();
}

void TPropertiesPage::ApplyTransform(TSceneObject& Object, QObject* Sender)
{
    TProjectDocument& document = Context.Document();
    if (Sender == BlendCombo) {
        const int index = BlendCombo->currentIndex();
        // The index is -1 when the list is empty.
        if (index < 0)
            return;
        if (Object.Blend != static_cast<TVertexColorBlend>(index)) {
            Object.Blend = static_cast<TVertexColorBlend>(index);
            document.MarkChanged();  // saved with the scene
        }
        // Emitted even when the mode was unchanged, so every listener refreshes.
        emit Context.Events().DocumentEdited();
        return;
    }
    // Node properties 1..9: position, rotation and scale X, Y, Z. A field left as the page
    // showed it is not written, so that Apply never rounds a value it did not change to
    // the two places shown; a field that does not convert is left out as well.
    // A value that would leave a world matrix non-finite is refused with its message; the
    // page then shows what the object holds.
    try {
        for (size_t r = 0; r < 3; ++r)
            for (size_t a = 0; a < 3; ++a) {
                const QString text = TransformEdits[r][a]->text();
                float value = 0;
                if (text == ShownTransform[r][a] || !ParseUserFloat(text, value))
                    continue;
                // The id is r * 3 + a + 1: position X is 1, rotation Y is 1 * 3 + 1 + 1 = 5, and
                // scale Z is 9.
                SetSelectedObjectProperty(static_cast<int32_t>(r * 3 + a + 1), pwmUserEdit, value);
            }
    } catch (...) {
        // Listeners refill from what the object holds before the error goes on to the caller;
        // fields after the one that threw are not tried.
        emit Context.Events().DocumentEdited();
        throw;
    }
    emit Context.Events().DocumentEdited();
}

void TPropertiesPage::ApplyElements(TSceneObject& Object, QObject* Sender)
{
    // With no base mesh there is nothing to colour or retexture.
    TMeshData* mesh = Object.GetBaseMesh();
    if (mesh == nullptr)
        return;
    // Each channel's text, and whether it converted, go to ColourChannel, which decides the value
    // used; the 1s are only starting values.
    float rgb[3] = {1, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        float value = 0;
        const bool converted = ParseUserFloat(ColorEdits[i]->text(), value);
        rgb[i] = ColourChannel(converted, value);
    }
    const TVec3 colour{rgb[0], rgb[1], rgb[2]};
    const TEditorSelection& selection = Context.Selection();
    // Vertices by default; the switch below switches to edges or faces.
    const std::vector<int32_t>* selected = &selection.SelectedVertices;
    // A list text without a leading number (emptied for several faces) names no
    // texture: the faces keep their own. An id no texture has is refused, and nothing
    // of this Apply is written.
    int32_t texId = 0;
    // Only faces mode reads the list.
    const bool texIdGiven = selection.ModelingSubMode == msFaces &&
                            LeadingTexId(FaceTextureCombo->currentText().toStdString(), texId);
    if (texIdGiven) {
        if (const std::string problem = TextureIdProblem(Context.Textures(), texId);
            !problem.empty()) {
            Context.Dialogs().Warn(Context.ParentWindow(), "Apply", problem);
            UpdatePropertiesPanel();
            return;
        }
    }
    // Reached only when no id was given or the given id passed the check above, so a refused id
    // writes nothing.
    bool changed = false;
    switch (selection.ModelingSubMode) {
    case msEdges:
        selected = &selection.SelectedEdges;
        changed =
            ColourVertices(*mesh, VerticesToColour(*mesh, MeshElementEdges, *selected), colour);
        break;
    case msFaces: {
        selected = &selection.SelectedFaces;
        // A choice in the face list changes only the texture id, not the colours.
        if (Sender != FaceTextureCombo)
            changed =
                ColourVertices(*mesh, VerticesToColour(*mesh, MeshElementFaces, *selected), colour);
        if (texIdGiven)
            changed = SetFacesTexId(*mesh, *selected, texId) || changed;
        break;
    }
    default:
        changed =
            ColourVertices(*mesh, VerticesToColour(*mesh, MeshElementVertices, *selected), colour);
        break;
    }
    // With an empty selection nothing was there to change, and no event is raised.
    if (selected->empty())
        return;
    if (!changed) {
        emit Context.Events().DocumentEdited();  // the page shows what is in effect
        return;
    }
    Object.MarkMeshDirty();
    Context.ProjectEdited();  // the mesh is saved with the scene
}
