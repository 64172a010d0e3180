// The builder's fields as a user types into them: each takes effect on its own when left,
// one the build could not use is refused at once with the reason, every field shows the
// value in effect, and a build uses what the fields show. Also outlines drawn with a point
// on a straight wall, and translations past the finite range.
#include "base/uNumberText.h"
#include "floor_plan_window_fixture.h"
#include "floorplan/uFloorPlanBuild.h"

#include <QComboBox>

namespace {

const TSceneObject* Part(const TSceneNode* group, const char* name)
{
    for (const TSceneNode* c : group->GetChildren())
        if (c->Name == name)
            return dynamic_cast<const TSceneObject*>(c);
    return nullptr;
}

}  // namespace

// Slab "0,3" and Height "abc" do not parse: each is refused as it is left, with a message
// naming it, and shows its value again; Height 5 and Wall 0.4 take effect all the same, and
// the build and the file hold what the fields show.
TEST_F(FloorPlanWindowTest, AFieldThatCannotBeTakenIsRefusedAtOnceAndTheOthersApply)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);

    TypeAndLeave(w, "SlabEdit", QStringLiteral("0,3"));
    EXPECT_EQ(w->StatusText(), "Slab thickness: \"0,3\" is not a number");
    EXPECT_EQ(EditText(w, "SlabEdit"), "0.2");
    TypeAndLeave(w, "HeightEdit", QStringLiteral("5"));
    EXPECT_EQ(plan->Settings().Height, 5);
    ClickButton(w, "Build Plan");
    EXPECT_EQ(w->StatusText(), "Plan built");
    const TSceneNode* group = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(group, nullptr);
    const TMeshData* walls = Part(group, "Walls")->GetBaseMesh();
    float top = 0;
    for (const TMeshVertex& v : walls->Vertices)
        top = std::max(top, v.Position.Y);
    EXPECT_EQ(top, 5);

    TypeAndLeave(w, "HeightEdit", QStringLiteral("abc"));
    EXPECT_EQ(w->StatusText(), "Height: \"abc\" is not a number");
    EXPECT_EQ(EditText(w, "HeightEdit"), "5");
    TypeAndLeave(w, "WallEdit", QStringLiteral("0.4"), Qt::Key_Return);
    EXPECT_EQ(plan->Settings().WallThickness, 0.4f);
    EXPECT_EQ(EditText(w, "WallEdit"), "0.4");
    EXPECT_EQ(SavedPlanSettings(),
              (std::vector<std::string>{"5", FloatToText(0.4f), FloatToText(0.2f), "0", "1",
                                        FloatToText(0.2f)}));

    // Text a field shows but was never left (set while another control has the focus) is
    // taken by the build first; text that cannot be taken stops the build with its reason.
    auto* height = w->findChild<QLineEdit*>(QStringLiteral("HeightEdit"));
    height->setText(QStringLiteral("6"));
    ClickButton(w, "Build Plan");
    EXPECT_EQ(w->StatusText(), "Plan built");
    EXPECT_EQ(plan->Settings().Height, 6);
    height->setText(QStringLiteral("tall"));
    ClickButton(w, "Build Plan");
    EXPECT_EQ(w->StatusText(), "Height: \"tall\" is not a number");
    EXPECT_EQ(EditText(w, "HeightEdit"), "6");
    EXPECT_EQ(plan->Settings().Height, 6);
}

// Every setting the build checks is checked as it is entered, with the build's message,
// on a built plan and on one not built yet; a refused value never reaches the file.
TEST_F(FloorPlanWindowTest, SettingsTheBuildWouldRefuseAreRefusedWithItsMessage)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);
    auto* roof = w->findChild<QComboBox*>(QStringLiteral("RoofCombo"));
    ASSERT_NE(roof, nullptr);
    roof->setCurrentIndex(2);
    EXPECT_EQ(plan->Settings().RoofType, rtTruncatedPyramid);

    // The inset's message for walls 2 thick, as the build gives it.
    TFloorSettings thick = plan->Settings();
    thick.WallThickness = 2;
    std::string insetMessage;
    ASSERT_FALSE(CheckFloorSettings(plan, thick, insetMessage));
    ASSERT_FALSE(insetMessage.empty());

    const struct {
        const char* Edit;
        const char* Typed;
        const char* Shown;
        std::string Status;
    } cases[] = {
        {"RiseEdit", "-1", "1", "Roof rise: Truncated-pyramid roof rise must be positive"},
        {"InsetEdit", "0", "0.2", "Roof inset: Truncated-pyramid roof inset must be positive"},
        {"HeightEdit", "0.1", "3", "Height: Floor-plan height must be above the slab"},
        {"SlabEdit", "-0.5", "0.2", "Slab thickness: Floor-plan slab thickness must be positive"},
        {"WallEdit", "2", "0.2", "Wall thickness: " + insetMessage},
    };
    for (bool built : {false, true}) {
        if (built)
            ClickButton(w, "Build Plan");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Edit) + (built ? " built" : " not built"));
            const TFloorSettings before = plan->Settings();
            TypeAndLeave(w, c.Edit, QString::fromLatin1(c.Typed));
            EXPECT_EQ(w->StatusText(), c.Status);
            EXPECT_EQ(EditText(w, c.Edit), QString::fromLatin1(c.Shown));
            EXPECT_EQ(plan->Settings(), before);
        }
    }
    EXPECT_EQ(Button(w, "Build Plan")->text(), "Update Plan");
    EXPECT_FALSE(Plans().IsBindingStale(Plans().FindBindingForPlan(plan->Id())));
    EXPECT_EQ(SavedPlanSettings(),
              (std::vector<std::string>{"3", FloatToText(0.2f), FloatToText(0.2f), "2", "1",
                                        FloatToText(0.2f)}));

    // A roof the settings cannot carry is refused too, and the choice goes back.
    TypeAndLeave(w, "RiseEdit", QStringLiteral("0.5"));
    roof->setCurrentIndex(1);
    TypeAndLeave(w, "RiseEdit", QStringLiteral("0"));
    EXPECT_EQ(plan->Settings().RoofRise, 0);
    roof->setCurrentIndex(2);
    EXPECT_EQ(w->StatusText(), "Roof: Truncated-pyramid roof rise must be positive");
    EXPECT_EQ(roof->currentIndex(), 1);
    EXPECT_EQ(plan->Settings().RoofType, rtFlat);
}

// A typed value is kept as typed, shown with the digits it needs, and leaving a field
// without editing it, or editing another, never changes it.
TEST_F(FloorPlanWindowTest, ATypedValueIsStoredAsTypedAndShownWithTheDigitsItNeeds)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);

    TypeAndLeave(w, "WallEdit", QStringLiteral("0.12345"));
    EXPECT_EQ(EditText(w, "WallEdit"), "0.12345");
    TypeAndLeave(w, "HeightEdit", QStringLiteral("2.71828"));
    TypeAndLeave(w, "RiseEdit", QStringLiteral("1.0000001"), Qt::Key_Return);
    EXPECT_EQ(plan->Settings().WallThickness, 0.12345f);
    EXPECT_EQ(plan->Settings().Height, 2.71828f);
    EXPECT_EQ(plan->Settings().RoofRise, 1.0000001f);
    EXPECT_EQ(EditText(w, "HeightEdit"), "2.71828");
    EXPECT_EQ(EditText(w, "RiseEdit"), "1.0000001");

    // Through every field and out again, as Tab goes: nothing changes, no undo step.
    const int64_t revision = plan->Revision();
    const TEditorCommand* lastEdit = Form->Document().GetHistory().NextUndo();
    for (const char* edit : {"HeightEdit", "WallEdit", "SlabEdit", "RiseEdit", "InsetEdit"}) {
        auto* e = w->findChild<QLineEdit*>(QLatin1String(edit));
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    EXPECT_EQ(plan->Revision(), revision);
    EXPECT_EQ(Form->Document().GetHistory().NextUndo(), lastEdit);

    const std::vector<std::string> saved = SavedPlanSettings();
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(TextToFloatDef(saved[0], 0), 2.71828f);
    EXPECT_EQ(TextToFloatDef(saved[1], 0), 0.12345f);
    EXPECT_EQ(TextToFloatDef(saved[4], 0), 1.0000001f);

    // Opened again, the window shows the same texts.
    ClickButton(w, "Close");
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(EditText(w, "WallEdit"), "0.12345");
    EXPECT_EQ(EditText(w, "HeightEdit"), "2.71828");
    EXPECT_EQ(EditText(w, "RiseEdit"), "1.0000001");
}

// A rectangle drawn with a fifth point in the middle of an edge, and a U with a point on a
// straight wall, build slab, walls and roof as the outlines without those points; the
// plans keep every point drawn.
TEST_F(FloorPlanWindowTest, APointOnAStraightWallBuildsTheWholeFloor)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    const struct {
        const char* Name;
        std::vector<TFloorPlanPoint> Clicks;
        int Corners;
    } cases[] = {
        {"Plan 1", {{-2, -1.5f}, {0, -1.5f}, {2, -1.5f}, {2, 1.5f}, {-2, 1.5f}}, 4},
        {"Plan 2",
         {{-3, -2}, {-3, 2}, {-2, 2}, {-2, -1}, {0, -1}, {2, -1}, {2, 2}, {3, 2}, {3, -2}},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClickButton(w, "New");
        TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
        ASSERT_NE(plan, nullptr);
        w->findChild<QComboBox*>(QStringLiteral("RoofCombo"))->setCurrentIndex(2);
        ClickButton(w, "Clear polygon");
        ClickButton(w, "Draw points");
        for (const TFloorPlanPoint& p : c.Clicks)
            ClickPlan(w, p.X, p.Z);
        ASSERT_EQ(plan->PointCount(), static_cast<int>(c.Clicks.size()));
        ClickButton(w, "Build Plan");
        EXPECT_EQ(w->StatusText(), "Plan built");
        const TSceneNode* group = RootChildNamed(std::string("Floor - ") + c.Name);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->ChildCount(), 3);
        EXPECT_EQ(Part(group, "Slab")->GetBaseMesh()->Vertices.size(), 6u * c.Corners);
        EXPECT_EQ(Part(group, "Walls")->GetBaseMesh()->Vertices.size(), 16u * c.Corners);
        EXPECT_EQ(Part(group, "Roof")->GetBaseMesh()->Vertices.size(), 5u * c.Corners);
        EXPECT_EQ(plan->PointCount(), static_cast<int>(c.Clicks.size()));
    }
}
