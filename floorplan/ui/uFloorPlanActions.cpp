// The builder's buttons: plan templates, building floors, point tools, translation, the
// settings edits, and building or updating generated groups.
#include "floorplan/ui/uFloorPlanWindow.h"

#include "base/uErrors.h"
#include "base/uTextFile.h"
#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "floorplan/uFloorPlanBuild.h"
#include "floorplan/uFloorPlanCommands.h"
#include "floorplan/uFloorPlanDocument.h"
#include "floorplan/uFloorPlanTarget.h"
#include "floorplan/uPlanView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// A 4 x 3 rectangle centred on the origin, listing its first corner again at the end.
const TFloorPlanPointArray kDefaultPlanRectangle{
    {-2, -1.5f}, {2, -1.5f}, {2, 1.5f}, {-2, 1.5f}, {-2, -1.5f}};

// Value is left as it was when the text is refused.
bool ReadEdit(const QLineEdit* Edit, float& Value)
{
    return TryParsePlanNumber(Edit->text().toStdString(), Value);
}

}  // namespace

// ---- plan templates ----

void TFloorPlanForm::PlanButtonClick(int Tag)
{
    // Updating is set while the lists and fields are refilled; a click arriving then is ignored.
    if (Updating)
        return;
    TFloorPlanDocument& plans = Plans();
    TFloorPlan* current = FindCurrentPlan();
    // Tags follow the left panel's buttons: 1 New, 2 Duplicate, 3 Rename, 4 Delete.
    switch (Tag) {
    case 1: {
        TFloorPlan* plan = plans.AddPlan("");
        plan->SetPoints(kDefaultPlanRectangle);
        SelectPlan(plan->Id());
        break;
    }
    case 2: {
        if (!current)
            return;
        TFloorPlan* plan = plans.AddPlan(current->Name() + " copy");
        // The new plan's id is kept aside, then set back after Assign along with the copy's name,
        // so the duplicate keeps its own identity whatever Assign takes from the source.
        const uint32_t id = plan->Id();
        plan->Assign(current);
        plan->SetId(id);
        plan->SetName(current->Name() + " copy");
        plan->SetRevision(current->Revision());
        SelectPlan(id);
        break;
    }
    case 3: {
        if (!current)
            return;
        std::string name;
        // A cancelled dialog or an empty name leaves the plan as it is.
        if (!AskPlanName(current->Name(), name) || name.empty())
            return;
        if (NameTooLong(name)) {
            Warn("Rename plan", NameTooLongMessage());
            return;
        }
        // The box may have run events: look the plan up again.
        current = FindCurrentPlan();
        if (!current)
            return;
        current->SetName(name);
        break;
    }
    case 4:
        if (!current)
            return;
        // DeletePlan refuses a plan still in use; the warning then says so and nothing is marked
        // changed.
        if (!plans.DeletePlan(current->Id())) {
            Warn("Delete plan", "The plan is used by a floor or generated build.");
            return;
        }
        // The drag belonged to the deleted plan. With CurrentPlan cleared, RefreshPlanList makes
        // the first remaining template current.
        PlanCanvas->CancelPointDrag();
        CurrentPlan = kNoId;
        break;
    default:
        return;
    }
    // Only the cases that changed something reach here; each early return skips marking and
    // notifying.
    Target()->MarkChanged();
    RefreshAll();
    NotifyChanged();
}

// ---- building floors ----

void TFloorPlanForm::FloorButtonClick(int Tag)
{
    if (Updating)
        return;
    TFloorPlanDocument& plans = Plans();
    TBuildingDefinition* building = plans.DefaultBuilding();
    const int row = SelectedFloorRow();
    uint32_t keep = SelectedFloorId();
    switch (Tag) {
    case 1: {
        // The new floor copies the current plan, or the first plan when none is current, and its
        // plan becomes current with no point selected.
        const TFloorPlan* source = FindCurrentPlan();
        if (!source && plans.PlanCount() > 0)
            source = plans.GetPlan(0);
        TFloorDefinition* floor = plans.AddFloorCopyOf(source, kDefaultPlanRectangle);
        CurrentPlan = floor->PlanId();
        PlanCanvas->SelectedPoint = -1;
        keep = floor->Id();
        break;
    }
    case 2:
        if (row < 0 || row >= building->FloorCount())
            return;
        building->DeleteFloor(row);
        // kNoId matches no row, so RefreshFloorList selects the first floor.
        keep = kNoId;
        break;
    case 3:
    case 4: {
        // Example: row 2 with Up moves to row 1; row 0 with Up gives -1 and is refused. keep still
        // holds the moved floor's id, so it stays selected at its new row.
        const int to = Tag == 3 ? row - 1 : row + 1;
        if (row < 0 || to < 0 || to >= building->FloorCount())
            return;
        building->MoveFloor(row, to);
        break;
    }
    default:
        return;
    }
    AfterFloorChange(keep);
}

void TFloorPlanForm::AfterFloorChange(uint32_t KeepFloorId)
{
    Target()->MarkChanged();
    std::string failure;
    if (Plans().BuildingCount() > 0) {
        const TBuildingDefinition* building = Plans().GetBuilding(0);
        // Only building 0's build is refreshed. A false result without a message still gets one
        // for the status line.
        if (const TFloorPlanBuildBinding* b = FindBuildingBinding(Target(), building->Id()))
            if (!UpdateGeneratedBuilding(Target(), b->RootNodeId, failure) && failure.empty())
                failure = "Generated building root is missing";
    }
    RefreshPlanList();
    RefreshFloorList(KeepFloorId);
    RefreshSettingsControls();
    UpdateControlStates();
    // Set after UpdateControlStates, which writes its own default status.
    if (!failure.empty())
        SetStatus(failure);
    PlanCanvas->update();
    NotifyChanged();
}

// ---- points ----

void TFloorPlanForm::PointButtonClick(int Tag)
{
    TFloorPlan* plan = FindCurrentPlan();
    if (!plan)
        return;
    std::string status;
    switch (Tag) {
    // Tags follow the point buttons: 1 Draw, 2 Select, 3 Close, 4 Clear, 5 Remove.
    case 1:
        PlanCanvas->DrawMode = true;
        status = "Click points on the canvas";
        break;
    case 2:
        PlanCanvas->DrawMode = false;
        status = "Click and drag a point";
        break;
    case 3:
    case 4:
    case 5: {
        int& selected = PlanCanvas->SelectedPoint;
        if (Tag == 5 && (selected < 0 || selected >= plan->PointCount()))
            return;
        // The copy holds the plan before the change; CommitPlanEdit uses it as the state an undo
        // returns to.
        std::unique_ptr<TFloorPlan> copy = plan->Clone();
        if (Tag == 3) {
            plan->ClosePolygon();
        } else if (Tag == 4) {
            plan->ClearPoints();
            selected = -1;
        } else {
            plan->DeletePoint(selected);
            // Example: 4 points, point 3 selected; after deleting, 3 remain and the selection
            // becomes min(3, 2) = 2. Deleting the only point leaves -1.
            selected = std::min(selected, plan->PointCount() - 1);
        }
        CommitPlanEdit(std::move(copy));
        // CommitPlanEdit refreshes the states and notifies on its own, so the tail below is
        // skipped.
        return;
    }
    default:
        return;
    }
    UpdateControlStates();
    SetStatus(status);
    PlanCanvas->update();
    NotifyChanged();
}

void TFloorPlanForm::ApplyTranslationClick()
{
    TFloorPlan* plan = FindCurrentPlan();
    if (!plan)
        return;
    float dx = 0, dz = 0;
    if (!ReadEdit(TranslateXEdit, dx) || !ReadEdit(TranslateZEdit, dz)) {
        SetStatus("Translation values must be numeric");
        return;
    }
    // A zero move makes no edit and no undo step.
    if (dx == 0 && dz == 0)
        return;
    TFloorPlanPointArray points = plan->GetPoints();
    std::string refusal;
    // A refusal leaves the points and both fields as they were and shows the reason.
    if (!TranslatePlanPoints(points, dx, dz, refusal)) {
        SetStatus(refusal);
        return;
    }
    std::unique_ptr<TFloorPlan> copy = plan->Clone();
    plan->SetPoints(points);
    CommitPlanEdit(std::move(copy));
    TranslateXEdit->setText(QStringLiteral("0"));
    TranslateZEdit->setText(QStringLiteral("0"));
}

// ---- settings ----

namespace {

std::string NotANumber(const QString& Text)
{
    return "\"" + Text.trimmed().toStdString() + "\" is not a number";
}

}  // namespace

void TFloorPlanForm::RefuseField(const char* Caption, const std::string& Reason)
{
    SetStatus(std::string(Caption) + ": " + Reason);
}

// Field.Value points at one float of TFloorSettings. On every refusal the edit is rewritten with
// the value in effect, so no field shows a value the build does not use.
bool TFloorPlanForm::ApplySettingsField(const TSettingsField& Field, const QString& Text)
{
    TFloorSettings settings = ShownSettings();
    const float shown = settings.*Field.Value;
    const auto showInEffect = [&] {
        Field.Edit->setText(QString::fromStdString(FormatPlanNumber(shown)));
    };
    float typed = 0;
    if (!TryParsePlanNumber(Text.toStdString(), typed)) {
        showInEffect();
        RefuseField(Field.Caption, NotANumber(Text));
        return false;
    }
    // An unchanged value only rewrites the text in the formatted form, and no edit or undo step is
    // made. Example: typing "3.0" over a height of 3 shows "3" again.
    if (typed == shown) {
        showInEffect();
        return true;
    }
    settings.*Field.Value = typed;
    if (!ApplySettings(settings, Field.Caption)) {
        showInEffect();
        return false;
    }
    return true;
}

void TFloorPlanForm::ApplyRoofChoice()
{
    const int choice = RoofCombo->currentIndex();
    if (Updating || !FindCurrentPlan() || choice < 0)
        return;
    TFloorSettings settings = ShownSettings();
    const TRoofType shown = settings.RoofType;
    // The combo's rows None, Flat and Truncated are compared with RoofType directly, so row order
    // must match its values.
    if (choice == shown)
        return;
    settings.RoofType = choice;
    if (!ApplySettings(settings, "Roof")) {
        // Setting the index back raises currentIndexChanged again; Updating makes that second call
        // return at once.
        Updating = true;
        RoofCombo->setCurrentIndex(shown >= 0 && shown <= 2 ? shown : -1);
        Updating = false;
    }
}

// Settings the build would refuse are refused here, with the build's own message, so that
// no field shows a value the build does not use.
bool TFloorPlanForm::ApplySettings(const TFloorSettings& Settings, const char* Caption)
{
    TFloorPlan* plan = FindCurrentPlan();
    std::string reason;
    // The check is made against the current plan, so the refusal carries the build's own reason.
    if (!CheckFloorSettings(plan, Settings, reason)) {
        RefuseField(Caption, reason);
        return false;
    }
    // A selected floor of the current plan takes the settings as its own override; otherwise the
    // plan's settings change.
    if (TFloorDefinition* floor = SelectedFloor()) {
        std::unique_ptr<TFloorDefinition> before = floor->Clone();
        floor->SetSettings(Settings);
        floor->SetOverrideSettings(true);
        CommitFloorEdit(std::move(before));
        return true;
    }
    std::unique_ptr<TFloorPlan> copy = plan->Clone();
    plan->SetSettings(Settings);
    CommitPlanEdit(std::move(copy));
    return true;
}

bool TFloorPlanForm::ApplyPendingFields()
{
    if (!FindCurrentPlan())
        return true;
    // Read every text first: taking one edit shows the others' values in effect again.
    std::vector<std::pair<const TSettingsField*, QString>> pending;
    const TFloorSettings shown = ShownSettings();
    // A field whose text already matches the formatted value in effect is not pending.
    for (const TSettingsField& f : SettingsFields)
        if (f.Edit->text() != QString::fromStdString(FormatPlanNumber(shown.*f.Value)))
            pending.emplace_back(&f, f.Edit->text());
    bool taken = true;
    for (const auto& [field, text] : pending)
        taken = ApplySettingsField(*field, text) && taken;
    return taken;
}

void TFloorPlanForm::ApplyGridEdit()
{
    if (Updating)
        return;
    float step = 0;
    if (!ReadEdit(GridEdit, step)) {
        RefuseField("Grid snap", NotANumber(GridEdit->text()));
    } else if (!(step > 0.001f)) {
        RefuseField("Grid snap", "the step must be above 0.001");
    } else {
        PlanCanvas->View().GridStep = step;
        PlanCanvas->update();
        return;
    }
    GridEdit->setText(QString::fromStdString(FormatPlanNumber(PlanCanvas->View().GridStep)));
}

void TFloorPlanForm::CheckTranslateField(QLineEdit* Edit, const char* Caption)
{
    float value = 0;
    // Only checks that the text reads as a number; the move itself waits for the Apply translation
    // button.
    if (Updating || ReadEdit(Edit, value))
        return;
    RefuseField(Caption, NotANumber(Edit->text()));
    Edit->setText(QStringLiteral("0"));
}

// ---- builds ----

void TFloorPlanForm::BuildButtonClick(int Tag)
{
    TFloorPlanTarget* target = Target();
    std::string message;
    std::string status;
    // A build uses what the fields show: edits not yet taken are taken first, and one that
    // is refused stops the build with its message.
    if (Tag != 4 && !ApplyPendingFields())
        return;
    // Tags follow the bottom buttons: 1 plan, 2 building, 3 selected build, 4 Close, which skips
    // the pending fields above.
    switch (Tag) {
    case 1: {
        const TFloorPlan* plan = FindCurrentPlan();
        if (!plan)
            return;
        // A plan already built is updated in place; otherwise a build command runs through the
        // context, and its refusal ends the click without a status.
        if (const TFloorPlanBuildBinding* b = Plans().FindBindingForPlan(plan->Id())) {
            if (!UpdateGeneratedFloor(target, b->RootNodeId, message))
                throw EGeneralError(message);
        } else if (!Context.Run(TBuildFloorPlanCommand::CreateForPlan(target, plan->Id(), 0))) {
            return;
        }
        status = "Plan built";
        break;
    }
    case 2: {
        if (Plans().BuildingCount() == 0)
            return;
        // Only the first building is built or updated.
        const uint32_t buildingId = Plans().GetBuilding(0)->Id();
        if (const TFloorPlanBuildBinding* b = FindBuildingBinding(target, buildingId)) {
            if (!UpdateGeneratedBuilding(target, b->RootNodeId, message))
                throw EGeneralError(message);
        } else if (!Context.Run(std::make_unique<TBuildBuildingCommand>(target, buildingId, 0))) {
            return;
        }
        status = "Building built";
        break;
    }
    case 3: {
        const TFloorPlanBuildBinding* b = target->FindBindingForNode(NodeId);
        if (!b) {
            UpdateControlStates();
            SetStatus("Select a generated floor or building in the hierarchy");
            return;
        }
        // A binding without a building id is a single-plan build.
        const bool ok = b->BuildingId == kNoId
                            ? UpdateGeneratedFloor(target, b->RootNodeId, message)
                            : UpdateGeneratedBuilding(target, b->RootNodeId, message);
        if (!ok)
            throw EGeneralError(message);
        status = "Selected build updated";
        break;
    }
    case 4:
        close();
        return;
    default:
        return;
    }
    // Refreshing ends in UpdateControlStates, which writes a default status, so the result is
    // shown after it.
    RefreshAll();
    SetStatus(status);
    NotifyChanged();
}
