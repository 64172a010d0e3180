// The camera window's spin edits typed into as a user does: the exposure edit, its track bar
// and the stored lens agree, also for more decimals than the edit shows by default.
#include "document/uProjectDocument.h"
#include "editor/windows/uCameraWindow.h"
#include "main_form_test_support.h"
#include "scene/uCinematicEnvironment.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSlider>

#include <vector>

namespace {

class CameraWindowTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        Click("View", "Camera...");
        Cam = qobject_cast<TCameraForm*>(Form->ToolWindows().Find("camera"));
        ASSERT_NE(Cam, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Cam));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        MainFormFixture::TearDown();
    }
    static void Type(QDoubleSpinBox* Edit, const QString& Text)
    {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    }
    TCinematicEnvironment& Env() { return Form->Document().GetEnvironment(); }
    TCameraForm* Cam = nullptr;
};

}  // namespace

TEST_F(CameraWindowTest, TypedExposureKeepsItsDecimalsInTheEditTheBarAndTheLens)
{
    struct TCase {
        const char* Typed;  // with "."
        float Exposure;
        int Bar;
        const char* Shown;  // with "."
    };
    const TCase cases[] = {
        {"1.234", 1.234f, 123, "1.234"},
        {"-0.5", -0.5f, -50, "-0.50"},
        {"1.5", 1.5f, 150, "1.50"},
        {"0.125", 0.125f, 12, "0.125"},  // 12.5 rounds to the even 12
    };
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        Cam->ExposureEdit->setLocale(locale);
        const QChar point = locale.decimalPoint().at(0);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Typed) + " " + locale.name().toStdString());
            Type(Cam->ExposureEdit, QString::fromLatin1(c.Typed).replace(QLatin1Char('.'), point));
            EXPECT_EQ(Env().Exposure, c.Exposure);
            EXPECT_EQ(Cam->ExposureBar->value(), c.Bar);
            EXPECT_EQ(Cam->ExposureEdit->text(),
                      QString::fromLatin1(c.Shown).replace(QLatin1Char('.'), point));
            // Leaving the edit keeps the value it shows.
            Cam->FovEdit->setFocus();
            EXPECT_EQ(Env().Exposure, c.Exposure);
        }
    }
    // The bar sets the lens; the edit shows the stored value with its two decimals.
    Cam->ExposureBar->setValue(-175);
    EXPECT_EQ(Env().Exposure, -1.75f);
    EXPECT_EQ(Cam->ExposureEdit->text(), QStringLiteral("-1,75"));
}

TEST_F(CameraWindowTest, TypedPositionsShowNoThousandsGroups)
{
    QLocale::setDefault(QLocale::c());
    Cam->XEdit->setLocale(QLocale::c());
    Type(Cam->XEdit, QStringLiteral("-2500"));
    EXPECT_EQ(Form->Camera().Position.X, -2500.0f);
    EXPECT_EQ(Cam->XEdit->text(), QStringLiteral("-2500.00"));
    Type(Cam->PitchEdit, QStringLiteral("90"));
    EXPECT_EQ(Form->Camera().Pitch, 89.0f);
    EXPECT_EQ(Cam->PitchEdit->text(), QStringLiteral("89.0"));
}

// The camera fields keep what is being typed, and once left by Tab or Enter show the value in
// effect in their own form: the pitch as the camera clamps it.
TEST_F(CameraWindowTest, ALeftCameraFieldShowsTheValueInEffect)
{
    QLocale::setDefault(QLocale::c());
    Cam->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Cam));
    const struct {
        QDoubleSpinBox* Edit;
        const char* Typed;
        Qt::Key Leave;
        const char* Shown;
        float Pitch;
    } cases[] = {
        {Cam->PitchEdit, "-12", Qt::Key_Tab, "-12.0", -12.0f},
        {Cam->PitchEdit, "-89.5", Qt::Key_Return, "-89.0", -89.0f},
        {Cam->PitchEdit, "30.", Qt::Key_Enter, "30.0", 30.0f},
        {Cam->PitchEdit, "-", Qt::Key_Tab, "30.0", 30.0f},  // no number: the pitch stays
        {Cam->YawEdit, "7", Qt::Key_Tab, "7.0", 30.0f},
        {Cam->XEdit, "1.5", Qt::Key_Return, "1.50", 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit->objectName().toStdString() + " " + c.Typed);
        c.Edit->setLocale(QLocale::c());
        c.Edit->setFocus();
        ASSERT_TRUE(c.Edit->hasFocus());
        c.Edit->selectAll();
        QTest::keyClicks(c.Edit, QString::fromLatin1(c.Typed));
        QTest::keyClick(c.Edit, c.Leave);
        EXPECT_EQ(c.Edit->hasFocus(), c.Leave != Qt::Key_Tab);
        EXPECT_EQ(c.Edit->text(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(Form->Camera().Pitch, c.Pitch);
    }
}

// An edit writes only its own value: the lens setting or the placement value typed, while
// every other keeps what is stored, beyond the decimals its edit shows. A lens edit that
// changes the lens is a change of the project (File > Quit asks); typing the stored value
// again is not.
TEST_F(CameraWindowTest, AnEditWritesOnlyItsOwnValueAndALensChangeCounts)
{
    QLocale::setDefault(QLocale::c());
    FileAnswers = {Path("camera.qstn").toStdString()};
    Click("File", "Save As...");
    Env().SetFieldOfView(61.7f);
    Env().SetExposure(0.333f);
    TCamera& camera = Form->Camera();
    camera.Position = Vec3(1.23456f, 2.34567f, 3.45678f);
    camera.Yaw = 12.345f;
    camera.Pitch = 6.789f;
    Cam->UpdateControls();
    for (QDoubleSpinBox* e : Cam->findChildren<QDoubleSpinBox*>())
        e->setLocale(QLocale::c());
    Form->Document().MarkSaved();

    const auto placement = [&] {
        return std::vector<float>{camera.Position.X, camera.Position.Y, camera.Position.Z,
                                  camera.Yaw, camera.Pitch};
    };
    struct TCase {
        QDoubleSpinBox* Edit;
        const char* Typed;
        int Lens;       // 0 field of view, 1 exposure, -1 none
        int Placement;  // index into placement(), -1 none
        bool Counts;
    } cases[] = {
        {Cam->FovEdit, "75", 0, -1, true},
        {Cam->FovEdit, "75", -1, -1, false},  // the same again
        {Cam->ExposureEdit, "0.5", 1, -1, true},
        {Cam->XEdit, "4", -1, 0, false},
        {Cam->YawEdit, "20", -1, 3, false},
        {Cam->PitchEdit, "-10", -1, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edit->objectName().toStdString() + " " + c.Typed);
        Form->Document().MarkSaved();
        const float fov = Env().FieldOfView, exposure = Env().Exposure;
        const std::vector<float> before = placement();
        Type(c.Edit, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Env().FieldOfView != fov, c.Lens == 0);
        EXPECT_EQ(Env().Exposure != exposure, c.Lens == 1);
        const std::vector<float> after = placement();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i] != before[i], int(i) == c.Placement) << i;
        EXPECT_EQ(Form->Document().IsModified(), c.Counts);
    }

    Type(Cam->FovEdit, QStringLiteral("80"));
    SaveAnswers = {TSaveChangesAnswer::Cancel};
    Click("File", "Quit");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Kind, "asksave");
    EXPECT_TRUE(Form->isVisible());
}

// It used to open exactly over the Environment Settings window.
TEST_F(CameraWindowTest, OpensClearOfTheEnvironmentWindow)
{
    Form->ToolWindows().Close("camera");
    Click("View", "Environment...");
    QWidget* environment = Form->ToolWindows().Find("environment");
    ASSERT_NE(environment, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(environment));
    Click("View", "Camera...");
    QWidget* camera = Form->ToolWindows().Find("camera");
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(camera));
    EXPECT_FALSE(camera->frameGeometry().intersects(environment->frameGeometry()));
    EXPECT_TRUE(camera->screen()->availableGeometry().contains(camera->frameGeometry()));
}
