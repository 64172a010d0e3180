// The cinematic window as a user drives it from the main window: exported images checked
// against the sky, fog and vignette formulas, render sizes, the camera it shares with the
// main view and the camera window, and a refused export that leaves no file.
#include "base/uErrors.h"
#include "document/uProjectDocument.h"
#include "editor/windows/uCameraWindow.h"
#include "editor/windows/uCinematicWindow.h"
#include "image/uImageCodecs.h"
#include "main_form_test_support.h"
#include "render/uCinematicMath.h"
#include "scene/uCinematicEnvironment.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <array>
#include <cmath>
#include <functional>
#include <unistd.h>

namespace {

bool SameVec(const TVec3& a, const TVec3& b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

class CinematicWindowTest : public MainFormFixture {
protected:
    TCinematicForm* OpenCinematic()
    {
        Click("View", "Cinematic Window...");
        TCinematicForm* f = FindCinematicView(*Form);
        EXPECT_NE(f, nullptr);
        if (f)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        return f;
    }
    QAction* WindowItem(QMainWindow& Window, const QString& Menu, const QString& Item)
    {
        for (QAction* top : Window.menuBar()->actions())
            if (PlainCaption(top) == Menu && top->menu())
                for (QAction* a : top->menu()->actions()) {
                    if (PlainCaption(a) == Item)
                        return a;
                    if (a->menu())
                        for (QAction* b : a->menu()->actions())
                            if (PlainCaption(b) == Item)
                                return b;
                }
        ADD_FAILURE() << Item.toStdString();
        return nullptr;
    }
    // Saves through the window's File menu with the dialog answering Name.
    void SaveAs(TCinematicForm& f, const std::string& Name)
    {
        f.AskImageFileName = [&, Name](QWidget*, const std::string& title,
                                       const std::string& filter, const std::string& proposed) {
            Asked.push_back(title + "|" + filter + "|" + proposed);
            return Name;
        };
        WindowItem(f, "File", "Save Viewport As Image...")->trigger();
    }
    TCinematicEnvironment& Env() { return Form->Document().GetEnvironment(); }
    std::vector<std::string> Asked;
};

int Byte(float v)
{
    return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// A fixed scene, a black wall 10 units ahead of the camera, at noon and at 20 h: the
// sky rows, the fog over the wall and the darkened corners follow the formulas.
TEST_F(CinematicWindowTest, ExportedImagesShowTheSkyFogAndVignetteOfTheTimeOfDay)
{
    YesNoAnswers = {true};  // "Clear the scene?"
    Click("Edit", "Clear scene");
    TSceneObject* wall = Form->Scene().AddPrimitive(ptPlane);  // 0.5 x 0.5, facing +Y
    wall->SetPosition(Vec3(0, 1, 0));
    wall->SetRotationX(90);  // now facing +Z, towards the camera
    wall->SetScaleX(4);
    wall->SetScaleZ(4);
    wall->ApplyColorToVertices(Vec3(0, 0, 0));

    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "640 x 480")->trigger();
    f->ApplyCameraSettings({Vec3(0, 1, 10), 0, 0});
    TCinematicEnvironment& env = Env();
    env.VignetteOn = true;
    env.SetVignetteStrength(1);
    env.VignetteRadius = 0.75f;
    env.VignetteSoftness = 0.35f;
    env.FogOn = true;
    env.SetFogDensity(0.05f);
    env.FogColor = Vec3(1, 0.5f, 0.25f);
    env.ContactLightingOn = false;

    struct TCase {
        float Hour;
        bool Atmospheric;
        const char* File;
    };
    for (const TCase& c : {TCase{12, false, "noon.png"}, TCase{20, true, "evening.png"}}) {
        env.SetTimeOfDay(c.Hour);
        env.UseAtmosphericFogColor = c.Atmospheric;
        const QString path = Path(c.File);
        SaveAs(*f, path.toStdString());
        ASSERT_TRUE(Errors.empty()) << Errors.front();
        TImageDecodeResult r =
            DecodeImageFile(path.toStdString(), TImageFileKind::Png, TImageSizeLimits{});
        ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        const TRgbaImage& image = *r.Image;
        ASSERT_EQ(image.Width(), 640);
        ASSERT_EQ(image.Height(), 480);

        TCelestialLighting light;
        ComputeCelestialLighting(env, light);
        const auto expectSky = [&](int x, int y) {
            const TVec3 sky = SkyRowColor(light, y, 480);
            const float a = VignetteAlpha(x + 0.5f, y + 0.5f, 640, 480, 0.75f, 0.35f, 1.0f);
            const TRgbaPixel p = image.GetPixel(x, y);
            const std::string at =
                std::to_string(c.Hour) + "h " + std::to_string(x) + "," + std::to_string(y);
            EXPECT_NEAR(PixelRed(p), Byte(sky.X * (1 - a)), 3) << at;
            EXPECT_NEAR(PixelGreen(p), Byte(sky.Y * (1 - a)), 3) << at;
            EXPECT_NEAR(PixelBlue(p), Byte(sky.Z * (1 - a)), 3) << at;
        };
        // Rows through the zenith blend, the horizon band and the ground blend, left and
        // right of the wall; the corners darkened by the vignette.
        for (int y = 0; y < 480; y += 23) {
            expectSky(60, y);
            expectSky(590, y);
        }
        expectSky(0, 0);
        expectSky(639, 0);
        expectSky(0, 479);
        expectSky(639, 479);
        EXPECT_LT(PixelRed(image.GetPixel(0, 0)), Byte(light.ZenithColor.X) / 2 + 2);

        // The black wall at depth 10 shows only fog: (1 - exp(-(density x 10)^2)) x colour.
        const float fogged = 1.0f - std::exp(-(0.05f * 10) * (0.05f * 10));
        const TVec3 fog = c.Atmospheric ? light.AtmosphereColor : Vec3(1, 0.5f, 0.25f);
        const TRgbaPixel centre = image.GetPixel(320, 240);
        EXPECT_NEAR(PixelRed(centre), Byte(fog.X * fogged), 3) << c.Hour;
        EXPECT_NEAR(PixelGreen(centre), Byte(fog.Y * fogged), 3) << c.Hour;
        EXPECT_NEAR(PixelBlue(centre), Byte(fog.Z * fogged), 3) << c.Hour;
        EXPECT_EQ(PixelAlpha(centre), 255);
    }
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[0].rfind("Save Cinematic Viewport as Image|PNG Image (*.png)|*.png|Bitmap "
                             "(*.bmp)|*.bmp|cinematic_",
                             0),
              0u);
    EXPECT_EQ(Asked[0].size(), std::string("Save Cinematic Viewport as Image|PNG Image "
                                           "(*.png)|*.png|Bitmap (*.bmp)|*.bmp|cinematic_")
                                       .size() +
                                   15);
    // Nothing but the two images was written.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(CinematicWindowTest, ABmpNameInCapitalsWritesABmpAndAnUnknownExtensionIsRefused)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "320 x 200")->trigger();
    SaveAs(*f, Path("shot.BMP").toStdString());
    ASSERT_TRUE(Errors.empty());
    TImageDecodeResult r =
        DecodeImageFile(Path("shot.BMP").toStdString(), TImageFileKind::Bmp, TImageSizeLimits{});
    ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
    EXPECT_EQ(r.Image->Width(), 320);
    EXPECT_EQ(r.Image->Height(), 200);

    SaveAs(*f, Path("shot.tga").toStdString());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("shot.tga"), std::string::npos);
    Errors.clear();
    EXPECT_FALSE(QFile::exists(Path("shot.tga")));
}

// A name typed without an extension gets the one of the file type chosen in the dialog;
// a typed extension decides the format whatever type was chosen.
TEST_F(CinematicWindowTest, TheChosenFileTypeNamesAndFormatsAnImageTypedWithoutExtension)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "320 x 200")->trigger();
    const auto ownDialog = f->AskImageFileName;
    const QByteArray png("\x89PNG\r\n\x1a\n", 8), bmp("BM", 2);
    const struct {
        const char* Typed;
        const char* Chosen;
        const char* Written;
        QByteArray Signature;
    } cases[] = {
        {"cine3", "Bitmap (*.bmp)", "cine3.bmp", bmp},
        {"cine4", "PNG Image (*.png)", "cine4.png", png},
        {"cine5", "", "cine5.png", png},  // a dialog that does not say
        {"cine6.BMP", "PNG Image (*.png)", "cine6.BMP", bmp},
        {"cine7.png", "Bitmap (*.bmp)", "cine7.png", png},
        {"shot.v2", "Bitmap (*.bmp)", nullptr, {}},  // an extension of its own: refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        const std::string typed = Path(c.Typed).toStdString();
        const std::string chosen = c.Chosen;
        f->AskImageFileName = [&](QWidget*, const std::string&, const std::string&,
                                  const std::string&) { return TImageFileChoice(typed, chosen); };
        WindowItem(*f, "File", "Save Viewport As Image...")->trigger();
        if (!c.Written) {
            ASSERT_EQ(Errors.size(), 1u);
            Errors.clear();
            continue;
        }
        ASSERT_TRUE(Errors.empty()) << Errors.front();
        QFile written(Path(c.Written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(c.Signature.size()), c.Signature);
    }
    // The window's own dialog, as a user drives it: "Bitmap (*.bmp)" chosen from its list
    // of file types, a name typed without an extension.
    f->AskImageFileName = ownDialog;
    bool answered = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        answered = true;
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !name) {
            ADD_FAILURE() << "the dialog has no list of types or no name field";
            dialog->reject();
            return;
        }
        dialog->setDirectory(Folder.path());
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);  // from "PNG Image (*.png)" to the next type
        name->setText(QStringLiteral("cine8"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    watcher.start(20);
    WindowItem(*f, "File", "Save Viewport As Image...")->trigger();
    watcher.stop();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    QFile typed(Path("cine8.bmp"));
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly))
        << QDir(Folder.path()).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(typed.read(2), bmp);
    // Nothing but these six images: no name was written twice or with another extension.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files).size(), 6);
    EXPECT_EQ(CinematicImageFileName({"/tmp/a.b/cine", "Bitmap (*.bmp)"}), "/tmp/a.b/cine.bmp");
    EXPECT_EQ(CinematicImageFileName({"/tmp/.hidden", "Bitmap (*.bmp)"}), "/tmp/.hidden.bmp");
}

TEST_F(CinematicWindowTest, ExportLeavesOtherFilesBesideTheImageAlone)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "320 x 200")->trigger();
    // Files of the user's whose names the exporter might pick for its own use.
    const QStringList others = {"shot.png.part", "shot.png.tmp", "shot.png.bak", "shot.png~"};
    for (const QString& name : others) {
        QFile other(Path(name.toLatin1().constData()));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("keep me " + name.toLatin1());
    }
    for (int round = 0; round < 2; ++round) {  // a new file, then over the old one
        SaveAs(*f, Path("shot.png").toStdString());
        ASSERT_TRUE(Errors.empty()) << Errors.front();
        TImageDecodeResult r = DecodeImageFile(Path("shot.png").toStdString(), TImageFileKind::Png,
                                               TImageSizeLimits{});
        ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        EXPECT_EQ(r.Image->Width(), 320);
    }
    for (const QString& name : others) {
        QFile other(Path(name.toLatin1().constData()));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(other.readAll(), "keep me " + name.toLatin1());
    }
    // Nothing else is left behind (the editor's lock on its autosave file aside).
    QStringList left = QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeIf(
        [](const QString& f) { return f.startsWith(QLatin1String(".Quillstone.autosave")); });
    EXPECT_EQ(left.size(), others.size() + 1);
}

TEST_F(CinematicWindowTest, TheSaveDialogListsEachFileTypeOnce)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    QStringList filters;
    QString title;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    watcher.start(20);
    WindowItem(*f, "File", "Save Viewport As Image...")->trigger();  // the window's own dialog
    watcher.stop();
    EXPECT_EQ(title, "Save Cinematic Viewport as Image");
    EXPECT_EQ(filters, QStringList({"PNG Image (*.png)", "Bitmap (*.bmp)"}));
    EXPECT_TRUE(Errors.empty());

    // The other dialogs' filters, which name their types without the patterns.
    struct TCase {
        const char* Filter;
        const char* Qt;
    };
    for (const TCase& c : {
             TCase{"PNG Image (*.png)|*.png|Bitmap (*.bmp)|*.bmp",
                   "PNG Image (*.png);;Bitmap (*.bmp)"},
             TCase{"Images|*.png;*.jpg;*.bmp|All files|*.*",
                   "Images (*.png *.jpg *.bmp);;All files (*)"},
             TCase{"Quillstone Scene|*.qstn", "Quillstone Scene (*.qstn)"},
             TCase{"Pictures (*.png *.jpg)|*.png;*.jpg", "Pictures (*.png *.jpg)"},
             TCase{"Old scenes (version 1)|*.qsc", "Old scenes (version 1) (*.qsc)"},
         })
        EXPECT_EQ(QtFileFilter(c.Filter), c.Qt) << c.Filter;
}

TEST_F(CinematicWindowTest, ExportToAnUnwritableFolderIsRefusedWithAMessageAndLeavesNoFile)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    // A folder nobody may write to, and (for a user whom permissions do not stop) a
    // "folder" that is a file.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("locked")));
    const QString locked = Path("locked");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    QFile plain(Path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    std::vector<QString> targets = {Path("plain") + QStringLiteral("/shot.png")};
    if (geteuid() != 0)
        targets.push_back(locked + QStringLiteral("/shot.png"));
    for (const QString& target : targets) {
        SaveAs(*f, target.toStdString());
        ASSERT_EQ(Errors.size(), 1u) << target.toStdString();
        EXPECT_NE(Errors[0].find("Could not save the image"), std::string::npos) << Errors[0];
        EXPECT_NE(Errors[0].find(target.toStdString()), std::string::npos) << Errors[0];
        Errors.clear();
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The window still draws and saves.
    SaveAs(*f, Path("after.png").toStdString());
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(QFile::exists(Path("after.png")));
}

TEST_F(CinematicWindowTest, RenderSizesSetTheViewAndCheckOnlyTheirItem)
{
    TCinematicForm* first = OpenCinematic();
    ASSERT_NE(first, nullptr);
    QPointer<TCinematicForm> firstWindow(first);
    TCinematicForm* f = OpenCinematic();  // opening again replaces the window
    EXPECT_TRUE(firstWindow.isNull());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Cinematic View"));
    EXPECT_EQ(f->View()->size(), QSize(800, 600));
    for (QAction* a : f->RenderSizeMenu->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    WindowItem(*f, "View", "720p")->trigger();
    EXPECT_EQ(f->View()->size(), QSize(1280, 720));
    for (QAction* a : f->RenderSizeMenu->actions())
        EXPECT_EQ(a->isChecked(), PlainCaption(a) == QStringLiteral("720p"));
    EXPECT_GE(f->frameGeometry().left(), 0);
    EXPECT_GE(f->frameGeometry().top(), 0);
    EXPECT_EQ(WindowItem(*f, "File", "Save Viewport As Image...")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_S));
    // Esc closes (hides) it; it stays the window camera pushes reach.
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(FindCinematicView(*Form), f);
}

TEST_F(CinematicWindowTest, TheCinematicCameraFollowsTheMainViewOnOpenF6AndTheCameraWindow)
{
    Form->Camera().Position = Vec3(1, 2, 3);
    Form->Camera().Yaw = 30;
    Form->Camera().Pitch = -10;
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    TCameraPlacement p;
    f->ReadCameraSettings(p);
    EXPECT_TRUE(SameVec(p.Position, Vec3(1, 2, 3)));
    EXPECT_EQ(p.Yaw, 30);
    EXPECT_EQ(p.Pitch, -10);

    Form->Camera().Position = Vec3(-4, 5, 6);
    Form->activateWindow();
    QTest::keyClick(Form->GLView(), Qt::Key_F6);
    f->ReadCameraSettings(p);
    EXPECT_TRUE(SameVec(p.Position, Vec3(-4, 5, 6)));

    // The camera window on the main camera: its edits move the main camera, the stored
    // scene camera and the cinematic camera alike.
    Click("View", "Camera...");
    auto* cam = qobject_cast<TCameraForm*>(Form->ToolWindows().Find("camera"));
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->windowTitle(), QStringLiteral("Camera Settings"));
    EXPECT_EQ(cam->XEdit->value(), -4);
    EXPECT_EQ(cam->FovEdit->value(), 60);
    EXPECT_EQ(cam->FovBar->value(), 60);
    EXPECT_EQ(cam->ExposureBar->value(), 0);
    EXPECT_EQ(cam->ExposureEdit->text(), QLocale().toString(0.0, 'f', 2));
    cam->XEdit->setValue(7.5);
    cam->PitchEdit->setValue(90);
    EXPECT_EQ(Form->Camera().Position.X, 7.5f);
    EXPECT_EQ(Form->Camera().Pitch, 89.0f);
    EXPECT_EQ(cam->PitchEdit->value(), 89.0);
    EXPECT_EQ(Form->Scene().CameraPosition.X, 7.5f);
    f->ReadCameraSettings(p);
    EXPECT_EQ(p.Position.X, 7.5f);
    EXPECT_EQ(p.Pitch, 89.0f);
    // Each keystroke applies, and the field being typed in keeps what was typed.
    for (QDoubleSpinBox* edit : {cam->PitchEdit, cam->YEdit}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-12.5"));
        EXPECT_EQ(edit->value(), -12.5) << edit->objectName().toStdString();
    }
    EXPECT_EQ(Form->Camera().Pitch, -12.5f);
    EXPECT_EQ(Form->Camera().Position.Y, -12.5f);

    // The lens: track bar and spin edit are partners through the clamping setters.
    cam->ExposureBar->setValue(150);
    EXPECT_FLOAT_EQ(Env().Exposure, 1.5f);
    EXPECT_EQ(cam->ExposureEdit->value(), 1.5);
    cam->ExposureEdit->setValue(1.234);  // more decimals than shown are kept
    EXPECT_FLOAT_EQ(Env().Exposure, 1.234f);
    EXPECT_EQ(cam->ExposureBar->value(), 123);
    cam->FovBar->setValue(120);
    EXPECT_EQ(Env().FieldOfView, 120.0f);
    EXPECT_EQ(cam->FovEdit->value(), 120.0);

    // "Read Current Camera" hands the main camera back to itself and refreshes the edits.
    Form->Camera().Position = Vec3(9, 8, 7);
    QTest::mouseClick(cam->findChild<QPushButton*>(QStringLiteral("ReadCurrentCamera")),
                      Qt::LeftButton);
    EXPECT_EQ(cam->XEdit->value(), 9.0);
    EXPECT_EQ(cam->ZEdit->value(), 7.0);
    EXPECT_EQ(Form->Scene().CameraPosition.Z, 7.0f);
}

// A camera window opened from a cinematic window that is then replaced: its edits reach
// nothing (no freed window), and the new cinematic window keeps its camera.
TEST_F(CinematicWindowTest, ACameraWindowOutlivingItsCinematicWindowEditsNothing)
{
    TCinematicForm* first = OpenCinematic();
    ASSERT_NE(first, nullptr);
    WindowItem(*first, "View", "Camera Settings...")->trigger();
    QPointer<TCameraForm> cam = qobject_cast<TCameraForm*>(Form->ToolWindows().Find("camera"));
    ASSERT_FALSE(cam.isNull());
    TCameraPlacement start;
    first->ReadCameraSettings(start);
    EXPECT_EQ(cam->YawEdit->value(), std::round(start.Yaw * 10) / 10);
    cam->YEdit->setValue(42);  // applies to the cinematic camera only
    TCameraPlacement p;
    first->ReadCameraSettings(p);
    EXPECT_EQ(p.Position.Y, 42.0f);
    EXPECT_NE(Form->Camera().Position.Y, 42.0f);

    TCinematicForm* second = OpenCinematic();
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(cam.isNull());
    TCameraPlacement before;
    second->ReadCameraSettings(before);
    cam->XEdit->setValue(-99);
    QTest::mouseClick(cam->findChild<QPushButton*>(QStringLiteral("ReadCurrentCamera")),
                      Qt::LeftButton);
    second->ReadCameraSettings(p);
    EXPECT_TRUE(SameVec(p.Position, before.Position));
    EXPECT_NE(Form->Camera().Position.X, -99.0f);
}

TEST_F(CinematicWindowTest, AFailingFrameIsReportedOnceNotAtEveryRedraw)
{
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    TSceneObject* cube = Form->Scene().GetFirstObject();
    ASSERT_NE(cube, nullptr);
    cube->SetVisible(false);
    f->Renderer().SceneRenderer().ContactColors =
        [](TSceneObject&, const TMeshData&, const TMeshDrawOptions&, std::vector<TVec3>&) -> bool {
        throw EGeneralError("drawing failed");
    };
    for (int i = 0; i < 3; ++i)
        f->View()->grabFramebuffer();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "drawing failed");
    Errors.clear();
    // The hidden cube is hidden again, and the next good frame draws.
    EXPECT_FALSE(cube->GetVisible());
    f->Renderer().SceneRenderer().ContactColors = nullptr;
    f->View()->grabFramebuffer();
    EXPECT_TRUE(Errors.empty());
}

// Chromatic aberration shifts red and blue by o = W x strength pixels both ways. Beyond
// the picture's border the shifted channels read its edge rows, not the opposite side:
// over an empty sky (each row one colour) every row of the window and of both exports
// shows the sky rows o away, clamped to the picture.
TEST_F(CinematicWindowTest, AberrationReadsThePicturesOwnEdgeBeyondItsBorder)
{
    YesNoAnswers = {true};  // "Clear the scene?"
    Click("Edit", "Clear scene");
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "640 x 480")->trigger();
    f->ApplyCameraSettings({Vec3(0, 1, 10), 0, 0});
    TCinematicEnvironment& env = Env();
    env.AberrationOn = true;
    TCelestialLighting light;
    ComputeCelestialLighting(env, light);
    const int W = 640, H = 480;
    std::vector<std::array<int, 3>> sky(H);
    for (int y = 0; y < H; ++y) {
        const TVec3 c = SkyRowColor(light, y, H);
        sky[size_t(y)] = {Byte(c.X), Byte(c.Y), Byte(c.Z)};
    }
    // Channel k of row y reads rows y + d (red), y (green), y - d (blue), the shift d
    // falling between two rows, each clamped to the picture.
    const auto expectRow = [&](const std::function<std::array<int, 3>(int, int)>& Pixel, int y,
                               float o, const std::string& What) {
        for (int x : {0, W / 2, W - 1}) {
            const std::array<int, 3> p = Pixel(x, y);
            for (int k = 0; k < 3; ++k) {
                const float d = k == 0 ? o : k == 1 ? 0 : -o;
                int lo = 255, hi = 0;
                for (float r : {std::floor(y + d), std::ceil(y + d)}) {
                    const int row = std::clamp(int(r), 0, H - 1);
                    lo = std::min(lo, sky[size_t(row)][size_t(k)]);
                    hi = std::max(hi, sky[size_t(row)][size_t(k)]);
                }
                EXPECT_GE(p[size_t(k)], lo - 3)
                    << What << " x " << x << " row " << y << " ch " << k;
                EXPECT_LE(p[size_t(k)], hi + 3)
                    << What << " x " << x << " row " << y << " ch " << k;
            }
        }
    };
    const auto expectPicture = [&](const std::function<std::array<int, 3>(int, int)>& Pixel,
                                   float o, const std::string& What) {
        for (int y = 0; y < 24; ++y) {
            expectRow(Pixel, y, o, What);
            expectRow(Pixel, H - 1 - y, o, What);
        }
        for (int y = 24; y < H - 24; y += 37)
            expectRow(Pixel, y, o, What);
    };
    for (float strength : {0.02f, 0.005f}) {
        env.SetAberrationStrength(strength);
        const float o = float(W) * strength;
        const std::string s = std::to_string(strength);
        const QImage window = f->View()->grabFramebuffer();
        ASSERT_EQ(window.width(), W);
        ASSERT_EQ(window.height(), H);
        expectPicture(
            [&](int x, int y) {
                const QRgb p = window.pixel(x, y);
                return std::array<int, 3>{qRed(p), qGreen(p), qBlue(p)};
            },
            o, "window " + s);
        for (const char* name : {"aberration.png", "aberration.bmp"}) {
            const std::string path = Path(name).toStdString();
            SaveAs(*f, path);
            ASSERT_TRUE(Errors.empty()) << Errors.front();
            TImageDecodeResult r =
                DecodeImageFile(path, ImageFileKindFromName(path), TImageSizeLimits{});
            ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
            const TRgbaImage& image = *r.Image;
            ASSERT_EQ(image.Width(), W);
            ASSERT_EQ(image.Height(), H);
            expectPicture(
                [&](int x, int y) {
                    const TRgbaPixel p = image.GetPixel(x, y);
                    return std::array<int, 3>{int(PixelRed(p)), int(PixelGreen(p)),
                                              int(PixelBlue(p))};
                },
                o, name + (" " + s));
        }
    }
}

// The cube seen from above its front right corner, lit by the frame's sun and moon: at
// midnight (the moon overhead) and at noon with the sun switched off its top face and
// its two sides in view are no brighter, in any channel, than at noon in the sun, in the
// window and in the export.
TEST_F(CinematicWindowTest, NightAndASunSwitchedOffAreNoBrighterThanNoon)
{
    TSceneObject* cube = Form->Scene().GetFirstObject();
    ASSERT_NE(cube, nullptr);
    cube->SetPosition(Vec3(0, 0, 0));
    cube->ApplyColorToVertices(Vec3(0.3f, 0.3f, 0.3f));
    TCinematicForm* f = OpenCinematic();
    ASSERT_NE(f, nullptr);
    WindowItem(*f, "View", "320 x 200")->trigger();
    // Towards the origin from (2, 2, 2): the corner at the centre of the view.
    f->ApplyCameraSettings({Vec3(2, 2, 2), -45, -35.26f});
    TCinematicEnvironment& env = Env();
    struct TCase {
        const char* Name;
        float Hour;
        bool Sun;
    };
    const QPoint faces[3] = {{160, 75}, {140, 115}, {180, 115}};  // top, +Z side, +X side
    using TFaces = std::array<std::array<int, 3>, 3>;
    const auto look = [&](const TCase& c) {
        env.SetTimeOfDay(c.Hour);
        env.SunOn = c.Sun;
        const QImage window = f->View()->grabFramebuffer();
        const std::string path = Path((std::string(c.Name) + ".png").c_str()).toStdString();
        SaveAs(*f, path);
        EXPECT_TRUE(Errors.empty());
        TImageDecodeResult r = DecodeImageFile(path, TImageFileKind::Png, TImageSizeLimits{});
        EXPECT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        TFaces seen{};
        for (size_t i = 0; i < 3; ++i) {
            const QRgb w = window.pixel(faces[i]);
            seen[i] = {qRed(w), qGreen(w), qBlue(w)};
            // The export is the window's picture.
            const TRgbaPixel e = r.Image ? r.Image->GetPixel(faces[i].x(), faces[i].y()) : 0;
            EXPECT_EQ(int(PixelRed(e)), qRed(w)) << c.Name << " face " << i;
            EXPECT_EQ(int(PixelGreen(e)), qGreen(w)) << c.Name << " face " << i;
            EXPECT_EQ(int(PixelBlue(e)), qBlue(w)) << c.Name << " face " << i;
        }
        return seen;
    };
    const TFaces noon = look({"noon", 12, true});
    EXPECT_GT(noon[0][0] + noon[0][1] + noon[0][2], 0);
    for (const TCase& c : {TCase{"midnight", 0, true}, TCase{"sun_off", 12, false}}) {
        const TFaces seen = look(c);
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LE(seen[i][k], noon[i][k]) << c.Name << " face " << i << " channel " << k;
    }
}
