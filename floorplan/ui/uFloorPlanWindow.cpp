/*
 * Lays out and runs the floor plan builder window: a left panel of plan templates and building
 * floors, the plan canvas, a right panel of settings, translation and point tools, and a bottom
 * bar of build buttons. Every control is wired through RunGuarded to a click handler that receives
 * the button's index plus one as its tag. The form keeps only ids (CurrentPlan, NodeId, PlanIds,
 * FloorIds) and looks plans, floors and bindings up in the document each time. Refreshing refills
 * lists and edits with Updating set, so the signals that raises are ignored. An edit is committed
 * by restoring the copy taken before it and running an undoable command from that copy to the
 * edited state.
 */
#include "floorplan/ui/uFloorPlanWindow.h"

#include "base/uCommandHistory.h"
#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "floorplan/uFloorPlanCommands.h"
#include "floorplan/uFloorPlanDocument.h"
#include "floorplan/uFloorPlanTarget.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cassert>

namespace {

// The one key under which the tool windows open and find this window.
const char* const kWindowKind = "floorplan";

// Panels place their children at fixed positions; every label is 190 x 18.
QLabel* MakeLabel(QWidget* Parent, const char* Text, int Left, int Top, bool Bold = false)
{
    auto* l = new QLabel(QString::fromLatin1(Text), Parent);
    l->setGeometry(Left, Top, 190, 18);
    if (Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton* MakeButton(QWidget* Parent, const char* Caption, int Left, int Top, int Width)
{
    auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
    b->setGeometry(Left, Top, Width, 26);
    b->setObjectName(QStringLiteral("Button ") + QString::fromLatin1(Caption));
    return b;
}

QLineEdit* MakeEdit(QWidget* Parent, const char* Name, int Top, int Left = 120)
{
    auto* e = new QLineEdit(Parent);
    e->setGeometry(Left, Top, 88, 24);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

// The selected row of a single-selection list, -1 for none.
int SelectedRow(const QListWidget* List)
{
    const QList<QListWidgetItem*> items = List->selectedItems();
    return items.isEmpty() ? -1 : List->row(items.front());
}

// A size of 0 leaves that side free: the side panels fix only their width, the bottom bar only its
// height.
QWidget* FixedPanel(QWidget* Parent, int Width, int Height)
{
    auto* p = new QWidget(Parent);
    if (Width > 0)
        p->setFixedWidth(Width);
    if (Height > 0)
        p->setFixedHeight(Height);
    return p;
}

}  // namespace

TFloorPlanForm::TFloorPlanForm(TEditorContext& Context, uint32_t NodeId, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Context(Context), CurrentPlan(kNoId), NodeId(NodeId)
{
    setObjectName(QStringLiteral("FloorPlanForm"));
    // Closing destroys the form, so the close on DocumentReplaced also ends it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Floor Plan Builder"));
    // PlanButtonClick reaches the rename dialog and the warning box only through these two
    // members.
    AskPlanName = [this](const std::string& Current, std::string& Name) {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(this, QStringLiteral("Rename plan"), QStringLiteral("Name:"),
                                  QLineEdit::Normal, QString::fromStdString(Current), &ok);
        Name = answer.toStdString();
        return ok;
    };
    Warn = [this](const std::string& Caption, const std::string& Text) {
        QMessageBox::warning(this, QString::fromStdString(Caption), QString::fromStdString(Text));
    };
    BuildControls();
    resize(1120, 720);
    // The side panels' lists and buttons, and "Close" at the bottom right, stay whole.
    setMinimumSize(1120, 604);
    // Without a primary screen the window stays where it was placed.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    TEditorEvents& events = Context.Events();
    // Each connection takes this form as its context, so Qt drops it when the form is destroyed;
    // each handler runs inside RunGuarded.
    connect(&events, &TEditorEvents::SceneChanged, this,
            [this](int Kind, uint32_t Id) { RunGuarded(this, [&] { SceneChanged(Kind, Id); }); });
    connect(&events, &TEditorEvents::SelectionChanged, this, [this] {
        RunGuarded(this, [&] { SetSelectedNode(this->Context.SelectedHierarchyNodeId()); });
    });
    connect(&events, &TEditorEvents::HistoryChanged, this,
            [this] { RunGuarded(this, [&] { RefreshAll(); }); });
    // A new project: what this window holds ids of is gone.
    connect(&events, &TEditorEvents::DocumentReplaced, this, &QWidget::close);

    // Floors sharing a plan get their own, so that editing one floor edits only it.
    if (Plans().SplitSharedPlans())
        Target()->MarkChanged();
    // Opened on a generated node, the window follows its binding's root node and shows the plan of
    // a plan build, or the first floor's plan of a building.
    if (const TFloorPlanBuildBinding* b = Target()->FindBindingForNode(NodeId)) {
        this->NodeId = b->RootNodeId;
        if (b->BuildingId != kNoId) {
            const TBuildingDefinition* building = Plans().FindBuilding(b->BuildingId);
            if (building && building->FloorCount() > 0)
                CurrentPlan = building->GetFloor(0)->PlanId();
        } else {
            CurrentPlan = b->PlanId;
        }
    }
    // Otherwise the first plan, if any, becomes current.
    if (CurrentPlan == kNoId && Plans().PlanCount() > 0)
        CurrentPlan = Plans().GetPlan(0)->Id();
    RefreshAll();
}

TFloorPlanForm::~TFloorPlanForm()
{
    // A drag the window ends is not an edit.
    if (PlanCanvas)
        PlanCanvas->CancelPointDrag();
}

void TFloorPlanForm::BuildControls()
{
    // The middle row gives the canvas frame a stretch of 1, so it takes all the space the fixed
    // side panels leave; the bottom bar sits below.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(BuildLeftPanel());
    auto* centre = new QFrame(this);
    centre->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(1, 1, 1, 1);
    PlanCanvas = new TPlanCanvas(*this, centre);
    centreLayout->addWidget(PlanCanvas);
    middle->addWidget(centre, 1);
    middle->addWidget(BuildRightPanel());
    outer->addLayout(middle, 1);
    outer->addWidget(BuildBottomPanel());
}

QWidget* TFloorPlanForm::BuildLeftPanel()
{
    QWidget* p = FixedPanel(this, 230, 0);
    MakeLabel(p, "Plan templates", 8, 8, true);
    PlanList = new QListWidget(p);
    PlanList->setObjectName(QStringLiteral("PlanList"));
    PlanList->setGeometry(8, 30, 190, 190);
    // Selection, not the current row: a list taking the focus makes its first row current
    // without selecting it, which must not switch the plan. A click on the row that is
    // still selected changes no selection, yet it chooses that row's plan all the same.
    const auto planRowChosen = [this] {
        const int Row = SelectedRow(PlanList);
        // PlanIds is filled together with the list rows, so a row past its end is ignored.
        if (Updating || Row < 0 || Row >= int(PlanIds.size()))
            return;
        RunGuarded(this, [&] { SelectPlan(PlanIds[Row]); });
    };
    connect(PlanList, &QListWidget::itemSelectionChanged, this, planRowChosen);
    // itemClicked covers the click on a row already selected, which raises no selection change.
    connect(PlanList, &QListWidget::itemClicked, this, planRowChosen);
    const struct {
        const char* Caption;
        int Left, Top, Width;
    } planButtons[] = {{"New", 8, 228, 66},
                       {"Duplicate", 82, 228, 80},
                       {"Rename", 170, 228, 52},
                       {"Delete", 8, 260, 66}};
    // Button i calls PlanButtonClick(i + 1): New 1, Duplicate 2, Rename 3, Delete 4.
    for (int i = 0; i < 4; ++i) {
        const auto& b = planButtons[i];
        QPushButton* button = MakeButton(p, b.Caption, b.Left, b.Top, b.Width);
        connect(button, &QPushButton::clicked, this,
                [this, i] { RunGuarded(this, [&] { PlanButtonClick(i + 1); }); });
        PlanButtons.push_back(button);
    }

    MakeLabel(p, "Building floors", 8, 310, true);
    FloorList = new QListWidget(p);
    FloorList->setObjectName(QStringLiteral("FloorList"));
    FloorList->setGeometry(8, 332, 190, 192);
    const auto floorRowChosen = [this] {
        const int Row = SelectedRow(FloorList);
        if (Updating || Row < 0 || Row >= int(FloorIds.size()))
            return;
        RunGuarded(this, [&] {
            // A floor whose plan is gone cannot be shown; the whole window is refreshed instead.
            const TFloorDefinition* floor = Plans().FindFloor(FloorIds[Row]);
            if (floor && Plans().FindPlan(floor->PlanId()))
                SelectPlan(floor->PlanId());
            else
                RefreshAll();
        });
    };
    connect(FloorList, &QListWidget::itemSelectionChanged, this, floorRowChosen);
    connect(FloorList, &QListWidget::itemClicked, this, floorRowChosen);
    const struct {
        const char* Caption;
        int Left, Width;
    } floorButtons[] = {
        {"+ Floor", 8, 64}, {"- Floor", 76, 64}, {"Up", 144, 34}, {"Down", 182, 40}};
    // Tags: + Floor 1, - Floor 2, Up 3, Down 4.
    for (int i = 0; i < 4; ++i) {
        const auto& b = floorButtons[i];
        QPushButton* button = MakeButton(p, b.Caption, b.Left, 532, b.Width);
        connect(button, &QPushButton::clicked, this,
                [this, i] { RunGuarded(this, [&] { FloorButtonClick(i + 1); }); });
        FloorButtons.push_back(button);
    }
    return p;
}

QWidget* TFloorPlanForm::BuildRightPanel()
{
    QWidget* p = FixedPanel(this, 235, 0);
    MakeLabel(p, "Floor settings", 10, 8, true);
    const char* labels[] = {"Height",    "Wall thickness", "Slab thickness", "Roof",
                            "Roof rise", "Roof inset",     "Grid snap"};
    // Labels are 32 px apart from 38; each edit sits 4 px higher in its row (34, 66, ...), and the
    // Roof row at 130 holds the combo.
    for (int i = 0; i < 7; ++i)
        MakeLabel(p, labels[i], 10, 38 + 32 * i);
    HeightEdit = MakeEdit(p, "HeightEdit", 34);
    WallEdit = MakeEdit(p, "WallEdit", 66);
    SlabEdit = MakeEdit(p, "SlabEdit", 98);
    RiseEdit = MakeEdit(p, "RiseEdit", 162);
    InsetEdit = MakeEdit(p, "InsetEdit", 194);
    GridEdit = MakeEdit(p, "GridEdit", 226);
    // Each field pairs an edit with the caption used in refusal messages and the TFloorSettings
    // member it writes. Grid snap is left out: it belongs to the canvas view, not to a floor.
    SettingsFields = {{HeightEdit, "Height", &TFloorSettings::Height},
                      {WallEdit, "Wall thickness", &TFloorSettings::WallThickness},
                      {SlabEdit, "Slab thickness", &TFloorSettings::SlabThickness},
                      {RiseEdit, "Roof rise", &TFloorSettings::RoofRise},
                      {InsetEdit, "Roof inset", &TFloorSettings::RoofInset}};
    for (const TSettingsField& f : SettingsFields)
        connect(f.Edit, &QLineEdit::editingFinished, this, [this, f] {
            RunGuarded(this, [&] {
                if (!Updating && FindCurrentPlan())
                    ApplySettingsField(f, f.Edit->text());
            });
        });
    connect(GridEdit, &QLineEdit::editingFinished, this,
            [this] { RunGuarded(this, [&] { ApplyGridEdit(); }); });
    RoofCombo = new QComboBox(p);
    RoofCombo->setObjectName(QStringLiteral("RoofCombo"));
    RoofCombo->setGeometry(120, 130, 105, 24);
    RoofCombo->addItems(
        {QStringLiteral("None"), QStringLiteral("Flat"), QStringLiteral("Truncated")});
    // RefreshSettingsControls sets the index with Updating set, so only a user's choice is
    // applied.
    connect(RoofCombo, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [&] { ApplyRoofChoice(); }); });
    // Made after the fields, reached by Tab where it stands.
    setTabOrder(SlabEdit, RoofCombo);
    setTabOrder(RoofCombo, RiseEdit);

    MakeLabel(p, "Translate", 10, 266, true);
    MakeLabel(p, "Translate X", 10, 296);
    MakeLabel(p, "Translate Z", 10, 328);
    TranslateXEdit = MakeEdit(p, "TranslateXEdit", 292);
    TranslateZEdit = MakeEdit(p, "TranslateZEdit", 324);
    // These edits only check their text when left; the move is applied by the button.
    for (auto [edit, caption] :
         {std::pair{TranslateXEdit, "Translate X"}, std::pair{TranslateZEdit, "Translate Z"}})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, caption] {
            RunGuarded(this, [&] { CheckTranslateField(edit, caption); });
        });
    ApplyTranslationButton = MakeButton(p, "Apply translation", 10, 356, 215);
    connect(ApplyTranslationButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { ApplyTranslationClick(); }); });

    MakeLabel(p, "Points", 10, 396, true);
    const struct {
        const char* Caption;
        int Left, Top, Width;
    } pointButtons[] = {{"Draw points", 10, 422, 105},
                        {"Select points", 120, 422, 105},
                        {"Close polygon", 10, 454, 105},
                        {"Clear polygon", 120, 454, 105},
                        {"Remove current point", 10, 486, 215}};
    // Tags: Draw 1, Select 2, Close 3, Clear 4, Remove 5.
    for (int i = 0; i < 5; ++i) {
        const auto& b = pointButtons[i];
        QPushButton* button = MakeButton(p, b.Caption, b.Left, b.Top, b.Width);
        connect(button, &QPushButton::clicked, this,
                [this, i] { RunGuarded(this, [&] { PointButtonClick(i + 1); }); });
        PointButtons.push_back(button);
    }
    return p;
}

QWidget* TFloorPlanForm::BuildBottomPanel()
{
    QWidget* p = FixedPanel(this, 0, 42);
    const struct {
        const char* Caption;
        int Left, Width;
    } buildButtons[] = {{"Build / Update Plan", 8, 150},
                        {"Build / Update Building", 166, 165},
                        {"Update Selected", 339, 125},
                        {"Close", 1120 - 100, 90}};
    // Tags: Build plan 1, Build building 2, Update Selected 3, Close 4. Close is placed at 1120 -
    // 100, inside the minimum window width.
    for (int i = 0; i < 4; ++i) {
        const auto& b = buildButtons[i];
        QPushButton* button = MakeButton(p, b.Caption, b.Left, 7, b.Width);
        connect(button, &QPushButton::clicked, this,
                [this, i] { RunGuarded(this, [&] { BuildButtonClick(i + 1); }); });
        BuildButtons.push_back(button);
    }
    // UpdateControlStates later switches this button's text between Build Plan and Update Plan.
    BuildButtons[0]->setObjectName(QStringLiteral("BuildPlanButton"));
    StatusLabel = new QLabel(p);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setGeometry(475, 11, 360, 20);
    return p;
}

// ---- look-ups ----

TFloorPlanDocument& TFloorPlanForm::Plans() const
{
    // Looked up through the context on each call, never kept.
    return Context.Document().GetFloorPlans();
}

TFloorPlanTarget* TFloorPlanForm::Target() const
{
    return Context.Document().FloorPlanTarget();
}

TFloorPlan* TFloorPlanForm::FindCurrentPlan() const
{
    // Null both for kNoId and for a plan no longer in the document.
    return CurrentPlan == kNoId ? nullptr : Plans().FindPlan(CurrentPlan);
}

int TFloorPlanForm::SelectedFloorRow() const
{
    const int row = SelectedRow(FloorList);
    // Also -1 for a row past FloorIds, which is filled with the list.
    return row >= 0 && row < int(FloorIds.size()) ? row : -1;
}

uint32_t TFloorPlanForm::SelectedFloorId() const
{
    const int row = SelectedFloorRow();
    return row >= 0 ? FloorIds[row] : kNoId;
}

TFloorDefinition* TFloorPlanForm::SelectedFloor() const
{
    TFloorDefinition* floor = Plans().FindFloor(SelectedFloorId());
    // Only a floor that uses the current plan counts; otherwise settings edits go to the plan
    // itself.
    return floor && floor->PlanId() == CurrentPlan && CurrentPlan != kNoId ? floor : nullptr;
}

const TFloorPlan* TFloorPlanForm::ReferencePlan()
{
    const int row = SelectedRow(FloorList);
    // The floor one row up in the list: row 2 gives floor 1's plan. Row 0, no selection, no
    // building or a row past the floors give null.
    if (row < 1 || Plans().BuildingCount() == 0)
        return nullptr;
    const TBuildingDefinition* building = Plans().GetBuilding(0);
    if (row >= building->FloorCount())
        return nullptr;
    return Plans().FindPlan(building->GetFloor(row - 1)->PlanId());
}

std::string TFloorPlanForm::StatusText() const
{
    return StatusLabel->text().toStdString();
}

void TFloorPlanForm::SetStatus(const std::string& Text)
{
    StatusLabel->setText(QString::fromStdString(Text));
}

void TFloorPlanForm::NotifyChanged()
{
    Context.FloorPlanChanged();
}

// ---- refreshing ----

void TFloorPlanForm::RefreshAll()
{
    RefreshPlanList();
    // The selected floor id is read before the lists are cleared, so the same floor stays
    // selected.
    RefreshFloorList(SelectedFloorId());
    RefreshSettingsControls();
    UpdateControlStates();
    PlanCanvas->update();
}

void TFloorPlanForm::RefreshPlanList()
{
    Updating = true;
    PlanList->clear();
    PlanIds.clear();
    int currentRow = -1;
    for (int i = 0; i < Plans().PlanCount(); ++i) {
        const TFloorPlan* plan = Plans().GetPlan(i);
        // Plans in use by a floor or build are left out, so the list shows templates only and
        // PlanIds matches its rows.
        if (Plans().IsPlanInUse(plan->Id()))
            continue;
        if (plan->Id() == CurrentPlan)
            currentRow = int(PlanIds.size());
        PlanIds.push_back(plan->Id());
        PlanList->addItem(QString::fromStdString(plan->Name()));
    }
    // A current plan that is in use is kept though it has no row; only a plan missing from the
    // document is replaced.
    if (currentRow < 0 && !FindCurrentPlan()) {
        // The current plan is gone: the first template takes its place, when there is one.
        CurrentPlan = PlanIds.empty() ? kNoId : PlanIds.front();
        currentRow = PlanIds.empty() ? -1 : 0;
    }
    // A row of -1 leaves no current row.
    PlanList->setCurrentRow(currentRow);
    Updating = false;
}

void TFloorPlanForm::RefreshFloorList(uint32_t KeepFloorId)
{
    Updating = true;
    FloorList->clear();
    FloorIds.clear();
    // Starting at 0, a missing KeepFloorId selects the first floor; the min keeps the row in
    // range. Each row shows the floor's plan id in brackets.
    int row = 0;
    if (Plans().BuildingCount() > 0) {
        const TBuildingDefinition* building = Plans().GetBuilding(0);
        for (int i = 0; i < building->FloorCount(); ++i) {
            const TFloorDefinition* floor = building->GetFloor(i);
            if (floor->Id() == KeepFloorId)
                row = i;
            FloorIds.push_back(floor->Id());
            FloorList->addItem(QString::fromStdString(floor->Name() + "  [" +
                                                      std::to_string(floor->PlanId()) + "]"));
        }
    }
    FloorList->setCurrentRow(FloorIds.empty() ? -1 : std::min(row, int(FloorIds.size()) - 1));
    Updating = false;
}

void TFloorPlanForm::RefreshSettingsControls()
{
    Updating = true;
    const TFloorSettings s = ShownSettings();
    const auto show = [](QLineEdit* e, float v) {
        e->setText(QString::fromStdString(FormatPlanNumber(v)));
    };
    show(HeightEdit, s.Height);
    show(WallEdit, s.WallThickness);
    show(SlabEdit, s.SlabThickness);
    show(RiseEdit, s.RoofRise);
    show(InsetEdit, s.RoofInset);
    // A roof type outside the three rows leaves the combo with no row.
    RoofCombo->setCurrentIndex(s.RoofType >= 0 && s.RoofType <= 2 ? s.RoofType : -1);
    show(GridEdit, PlanCanvas->View().GridStep);
    TranslateXEdit->setText(QStringLiteral("0"));
    TranslateZEdit->setText(QStringLiteral("0"));
    Updating = false;
}

TFloorSettings TFloorPlanForm::ShownSettings() const
{
    // A selected floor with its override on wins, then the current plan, then the defaults.
    if (const TFloorDefinition* floor = SelectedFloor(); floor && floor->OverrideSettings())
        return floor->Settings();
    if (const TFloorPlan* plan = FindCurrentPlan())
        return plan->Settings();
    return DefaultFloorSettings();
}

void TFloorPlanForm::UpdateControlStates()
{
    const TFloorPlan* plan = FindCurrentPlan();
    const TFloorPlanBuildBinding* planBinding =
        plan ? Plans().FindBindingForPlan(plan->Id()) : nullptr;
    // Every call rewrites the status line below, so callers show their own message after this.
    BuildButtons[0]->setEnabled(plan != nullptr);
    BuildButtons[0]->setText(planBinding ? QStringLiteral("Update Plan")
                                         : QStringLiteral("Build Plan"));
    const bool haveBuilding = Plans().BuildingCount() > 0;
    BuildButtons[1]->setEnabled(haveBuilding);
    const int row = SelectedRow(FloorList);
    const bool canRemove = haveBuilding && row >= 0;
    FloorButtons[0]->setEnabled(true);
    FloorButtons[1]->setEnabled(canRemove);
    FloorButtons[2]->setEnabled(canRemove && row > 0);
    // Down is off on the last row, Up on the first.
    FloorButtons[3]->setEnabled(canRemove && row < FloorList->count() - 1);
    ApplyTranslationButton->setEnabled(plan != nullptr);
    const int selected = PlanCanvas->SelectedPoint;
    PointButtons[4]->setEnabled(plan && selected >= 0 && selected < plan->PointCount());
    BuildButtons[2]->setEnabled(Target()->FindBindingForNode(NodeId) != nullptr);
    // A stale build is reported before the drawing hints.
    if (planBinding && Plans().IsBindingStale(planBinding))
        SetStatus("Plan changed: build output is stale");
    else if (plan)
        SetStatus("Click Draw points, then build the plan");
    else
        SetStatus("Create a plan to begin drawing");
}

void TFloorPlanForm::SelectPlan(uint32_t PlanId)
{
    // A drag in progress is cancelled so that it does not carry over to the newly chosen plan.
    PlanCanvas->CancelPointDrag();
    CurrentPlan = PlanId;
    PlanCanvas->SelectedPoint = -1;
    RefreshSettingsControls();
    UpdateControlStates();
    PlanCanvas->update();
}

void TFloorPlanForm::SetSelectedNode(uint32_t Id)
{
    NodeId = Id;
    UpdateControlStates();
}

void TFloorPlanForm::SceneChanged(int Kind, uint32_t Id)
{
    // A removed node that was the selected build clears NodeId to 0.
    if (Kind == sckNodeRemoved && Id == NodeId)
        NodeId = 0;
    UpdateControlStates();
}

// ---- commits ----

bool TFloorPlanForm::RunEdit(std::unique_ptr<TEditorCommand> Command, std::string& Message)
{
    // A command that throws leaves its message in Message. HistoryChanged is raised either way,
    // which refreshes this window through the constructor's connection.
    bool ok = false;
    try {
        Context.Document().GetHistory().Execute(std::move(Command));
        ok = true;
    } catch (const std::exception& e) {
        Message = e.what();
    }
    emit Context.Events().HistoryChanged();
    return ok;
}

void TFloorPlanForm::CommitPlanEdit(std::unique_ptr<TFloorPlan> Copy)
{
    TFloorPlan* plan = FindCurrentPlan();
    std::string failure;
    // The revision must differ from the copy's, so an untouched plan makes no undo step. The plan
    // is set back to the copy so that the command's run moves it from the old state to the new
    // one.
    if (Copy && plan && Copy->Id() == plan->Id() && Copy->Revision() != plan->Revision()) {
        const std::unique_ptr<TFloorPlan> after = plan->Clone();
        plan->Assign(Copy.get());
        // When the command fails, the plan is looked up again and given the copy's state once
        // more.
        if (!RunEdit(std::make_unique<TEditFloorPlanCommand>(Target(), plan->Id(), Copy.get(),
                                                             after.get()),
                     failure))
            if (TFloorPlan* p = FindCurrentPlan())
                p->Assign(Copy.get());
    }
    UpdateControlStates();
    // Set after the states, which write the default text: the reason must stay readable.
    if (!failure.empty())
        SetStatus(failure);
    // Kept so that CanvasButtonDone can show the reason again after its own state refresh.
    CanvasFailure = failure;
    PlanCanvas->update();
    NotifyChanged();
}

void TFloorPlanForm::CommitFloorEdit(std::unique_ptr<TFloorDefinition> Before)
{
    // Same pattern as CommitPlanEdit, keyed by the floor's id; a floor that is gone commits
    // nothing.
    TFloorDefinition* floor = Before ? Plans().FindFloor(Before->Id()) : nullptr;
    std::string failure;
    if (floor) {
        const std::unique_ptr<TFloorDefinition> after = floor->Clone();
        floor->Assign(Before.get());
        // The four compared values are those the command records; equal values mean nothing
        // changed.
        const bool same = after->OverrideSettings() == Before->OverrideSettings() &&
                          after->Settings() == Before->Settings() &&
                          after->PlanId() == Before->PlanId() && after->Name() == Before->Name();
        // Tabbing through the edits changes nothing: no undo step, no rebuild.
        if (!same && !RunEdit(std::make_unique<TEditFloorSettingsCommand>(
                                  Target(), floor->Id(), Before.get(), after.get()),
                              failure))
            if (TFloorDefinition* f = Plans().FindFloor(Before->Id()))
                f->Assign(Before.get());
    }
    // Refilled from the settings now in effect, so refused edits show the value in effect.
    RefreshSettingsControls();
    UpdateControlStates();
    if (!failure.empty())
        SetStatus(failure);
    PlanCanvas->update();
    NotifyChanged();
}

// Called after canvas edits; the last commit failure is shown again over the default status.
void TFloorPlanForm::CanvasButtonDone()
{
    UpdateControlStates();
    if (!CanvasFailure.empty())
        SetStatus(CanvasFailure);
    NotifyChanged();
}

// ---- opening ----

TFloorPlanForm* ShowFloorPlanWindow(TEditorContext& Context, uint32_t NodeId)
{
    // The factory makes a new form under the editor's main window for the given node.
    QWidget* w = Context.ToolWindows().Recreate(kWindowKind, [&]() -> QWidget* {
        return new TFloorPlanForm(Context, NodeId, Context.ParentWindow());
    });
    return static_cast<TFloorPlanForm*>(w);
}

TFloorPlanForm* FindFloorPlanWindow(TEditorContext& Context)
{
    // Null when no window of this kind is open or it is not this form.
    return qobject_cast<TFloorPlanForm*>(Context.ToolWindows().Find(kWindowKind));
}
