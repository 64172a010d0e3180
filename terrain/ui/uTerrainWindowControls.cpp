// The terrain window's controls, placed at fixed positions in a scrolling box on the left;
// the preview fills the rest.
#include "editor/api/uAccessibleNames.h"
#include "terrain/ui/uTerrainPreview.h"
#include "terrain/ui/uTerrainWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Width of the left column. The control box is 8 px narrower, and the scroll area adds the scroll
// bar's width on top.
constexpr int kLeftPanelWidth = 270;
// Width of the group boxes and full-width buttons, placed at x 8 in the 262 px box, which leaves 4
// px on the right.
constexpr int kBoxWidth = 250;

}  // namespace

// Lays out three rows from Top: the caption at Top, the slider at Top+18 and the value label at
// Top+48, 66 px in all; callers place sliders 70 px apart. The value label is handed back through
// Value empty, for the change handlers to fill.
QSlider* TTerrainForm::AddTrackBar(QWidget* Box, const QString& Caption, const QString& Name,
                                   int Top, int Min, int Max, int Position, QLabel*& Value)
{
    auto* label = new QLabel(Caption, Box);
    label->setGeometry(12, Top, 226, 18);
    auto* bar = new QSlider(Qt::Horizontal, Box);
    bar->setObjectName(Name);
    // "Size:" and "Flow:" say little without their group: "Brush size".
    bar->setAccessibleName(WordsOfName(Name));
    bar->setGeometry(12, Top + 18, 226, 28);
    bar->setRange(Min, Max);
    bar->setValue(Position);
    Value = new QLabel(Box);
    // The value label is named after its slider, for example BrushSize and BrushSizeValue.
    Value->setObjectName(Name + "Value");
    Value->setGeometry(12, Top + 48, 226, 18);
    return bar;
}

QButtonGroup* TTerrainForm::AddRadioGroup(QWidget* Box, const QString& Caption, const QString& Name,
                                          int Top, int Height, const QStringList& Items,
                                          int Checked)
{
    // Items get ids from 0 in order, which the handlers read back through checkedId; a Checked
    // index outside the items, such as -1, leaves none checked.
    auto* frame = new QGroupBox(Caption, Box);
    frame->setObjectName(Name);
    frame->setGeometry(8, Top, kBoxWidth, Height);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(0);
    // The button group is parented to the frame, so it goes with it.
    auto* group = new QButtonGroup(frame);
    for (int i = 0; i < Items.size(); ++i) {
        auto* item = new QRadioButton(Items[i], frame);
        group->addButton(item, i);
        column->addWidget(item);
        if (i == Checked)
            item->setChecked(true);
    }
    return group;
}

QPushButton* TTerrainForm::AddButton(QWidget* Box, const QString& Caption, int Top, int Left,
                                     int Width)
{
    auto* button = new QPushButton(Caption, Box);
    button->setGeometry(Left, Top, Width, 28);
    return button;
}

void TTerrainForm::BuildControls()
{
    // After the first resize, the window is centred on its screen's available area.
    resize(980, 640);
    setMinimumSize(720, 460);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setFocusPolicy(Qt::NoFocus);  // the keyboard goes to its controls
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls' box and the scroll bar side by side: no control is cut on the right
    // when the window is too low to show them all.
    ScrollBox->setFixedWidth(kLeftPanelWidth - 8 +
                             ScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                             ScrollBox->verticalScrollBar()));
    row->addWidget(ScrollBox);
    // The preview with "Apply" and "Close" in a row of their own below it.
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // Stretch 1 gives all extra width to the preview side, and the left column keeps its fixed
    // width.
    row->addLayout(right, 1);
    auto* previewPanel = new QFrame(this);
    previewPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* previewLayout = new QVBoxLayout(previewPanel);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    // The preview reads the map through Heightmap() each time it needs it rather than holding a
    // pointer.
    PreviewBox =
        new TTerrainPreview([this]() -> const THeightmap* { return Heightmap(); }, previewPanel);
    PreviewBox->setObjectName("TerrainPreview");
    previewLayout->addWidget(PreviewBox);
    right->addWidget(previewPanel, 1);

    // The boxes are taller than the toolkit's on Windows, so the grid-resolution group
    // is given the room of six rows and what follows it moves down by that much.
    constexpr int kResolutionGroupHeight = 130;
    // The extra height over 96 px, 130 - 96 = 34, is added to every y below the group.
    constexpr int kBelowResolution = kResolutionGroupHeight - 96;
    auto* box = new QWidget;
    // The box height is the last button's top (1100 + 34) plus 36 for its 28 px and a margin: 1170
    // in all.
    box->setFixedSize(kLeftPanelWidth - 8, 1100 + kBelowResolution + 36);
    AlgorithmGroup = AddRadioGroup(box, "Algorithm", "Algorithm", 8, 92,
                                   {"Perlin", "Ridged", "Multifractal"}, 1);
    ShapeGroup =
        AddRadioGroup(box, "Noise Shape", "NoiseShape", 108, 78, {"Round", "Square", "Blurry"}, 0);
    DimensionsGroup = AddRadioGroup(box, "Dimensions", "Dimensions", 194, 66, {"2D", "3D"}, 0);
    // Noise range 1..200 in tenths; it starts at 30, that is 3.0.
    NoiseBar = AddTrackBar(box, "Noise:", "NoiseScale", 268, 1, 200, 30, NoiseValue);
    QPushButton* regenerate = AddButton(box, "New (regenerate)", 338, 8, kBoxWidth);
    BrushModeGroup = AddRadioGroup(box, "Brush Mode", "BrushMode", 372, 110,
                                   {"Raise", "Lower", "Smooth", "Erode"}, 0);
    // Size and hardness are in hundredths. Size starts at 25 to match the BrushSize default of
    // 0.25, and hardness at 50 to match 0.5.
    SizeBar = AddTrackBar(box, "Size:", "BrushSize", 490, 1, 100, 25, SizeValue);
    HardnessBar = AddTrackBar(box, "Hardness:", "BrushHardness", 560, 0, 100, 50, HardnessValue);
    FlowBar = AddTrackBar(box, "Flow:", "BrushFlow", 630, 1, 100, 60, FlowValue);
    ContourCheck = new QCheckBox("Contour display", box);
    ContourCheck->setGeometry(8, 700, 200, 20);
    ErosionAmountBar =
        AddTrackBar(box, "Erosion amount:", "ErosionAmount", 728, 1, 100, 30, ErosionAmountValue);
    ErosionRadiusBar =
        AddTrackBar(box, "Erosion radius:", "ErosionRadius", 798, 1, 6, 2, ErosionRadiusValue);
    QPushButton* erode = AddButton(box, "Erode (global)", 868, 8, kBoxWidth);
    const QStringList wholeMap = {"Raise All", "Lower All", "Smooth All", "Round Edges"};
    // The four buttons are laid out two by two. Tags 0 and 1 sit at y 902 and tags 2 and 3 at 932.
    // Even tags sit at x 8, 120 wide, and odd tags at x 132, 118 wide, so each pair spans 8..250.
    // Each lambda keeps its own tag by value.
    for (int tag = 0; tag < 4; ++tag) {
        QPushButton* b = AddButton(box, wholeMap[tag], tag < 2 ? 902 : 932, tag % 2 ? 132 : 8,
                                   tag % 2 ? 118 : 120);
        connect(b, &QPushButton::clicked, this, [this, tag] { WholeMapButtonClick(tag); });
    }
    ResolutionGroup =
        AddRadioGroup(box, "Grid Resolution", "GridResolution", 966, kResolutionGroupHeight,
                      {"16", "32", "64", "128", "256", "512"}, -1);
    // Undo and Redo sit below the resolution group, moved down by the 34 px extra.
    UndoButton = AddButton(box, "Undo", 1070 + kBelowResolution, 8, 120);
    RedoButton = AddButton(box, "Redo", 1070 + kBelowResolution, 132, 118);
    QPushButton* reset = AddButton(box, "Reset (flatten)", 1100 + kBelowResolution, 8, kBoxWidth);
    // setWidget comes after every child is placed, and the box's fixed size gives the scroll
    // range.
    ScrollBox->setWidget(box);

    ApplyButton = new QPushButton("Apply", this);
    CloseButton = new QPushButton("Close", this);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 10, 8);
    buttons->setSpacing(10);
    // The stretch comes first, pushing Apply and Close to the right edge.
    buttons->addStretch(1);
    for (QPushButton* b : {ApplyButton, CloseButton}) {
        b->setFixedSize(90, 28);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);

    connect(regenerate, &QPushButton::clicked, this, [this] { RegenerateClick(); });
    connect(erode, &QPushButton::clicked, this, [this] { ErodeGlobalClick(); });
    connect(UndoButton, &QPushButton::clicked, this, [this] { UndoClick(); });
    connect(RedoButton, &QPushButton::clicked, this, [this] { RedoClick(); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetFlattenClick(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(ContourCheck, &QCheckBox::toggled, this, [this] { ContourDisplayClick(); });
    // Each change of the choice, however it is made (an assistive tool only toggles), and
    // a click on the item already chosen; the handler does nothing for the current grid.
    connect(ResolutionGroup, &QButtonGroup::idToggled, this, [this](int Index, bool Checked) {
        // Only the newly checked item counts; the one losing the check also emits idToggled, with
        // false.
        if (Checked)
            GridResolutionClick(Index);
    });
    // A click whose change was refused (the question answered No) left the item unchosen.
    connect(ResolutionGroup, &QButtonGroup::idClicked, this, [this](int Index) {
        if (QAbstractButton* item = ResolutionGroup->button(Index); item && item->isChecked())
            GridResolutionClick(Index);
    });
    // The handlers take no value, since each reads its sliders afresh.
    connect(NoiseBar, &QSlider::valueChanged, this, [this] { NoiseScaleChange(); });
    // One handler serves all three brush sliders, since it refreshes every brush label and the
    // kernel.
    for (QSlider* bar : {SizeBar, HardnessBar, FlowBar})
        connect(bar, &QSlider::valueChanged, this, [this] { BrushSettingChange(); });
    for (QSlider* bar : {ErosionAmountBar, ErosionRadiusBar})
        connect(bar, &QSlider::valueChanged, this, [this] { ErosionSettingChange(); });

    // The preview reports presses, drags and releases as grid cells plus Ctrl, and the form
    // decides what painting does.
    PreviewBox->OnPress = [this](TGridCell Cell, bool Ctrl) { PreviewMouseDown(Cell, Ctrl); };
    PreviewBox->OnDrag = [this](TGridCell Cell, bool Ctrl) { PreviewMouseMove(Cell, Ctrl); };
    PreviewBox->OnRelease = [this] { PreviewMouseUp(); };
}
