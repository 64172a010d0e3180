// A picture on the primitives the Create menu makes, as the views and the cinematic
// export draw it: each visible face shows the picture's quadrants where a picture seen
// from outside, upright and not mirrored, has them.
#include "main_form_test_support.h"

#include "editor/windows/uCinematicWindow.h"
#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"
#include "render/uCamera.h"
#include "render/uCinematicMath.h"
#include "scene/uCinematicEnvironment.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "scene/uTextures.h"

#include <QDir>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The picture: its quadrants red (top left), green (top right), blue (bottom left) and
// white (bottom right). Lit, shaded or filtered, each keeps which channels are on.
enum TQuadrant { TopLeft, TopRight, BottomLeft, BottomRight, NoQuadrant };
const char* const kQuadrantNames[] = {"top left (red)", "top right (green)", "bottom left (blue)",
                                      "bottom right (white)", "none"};

TRgbaImage QuadrantPicture()
{
    TRgbaImage image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool right = x >= 32, bottom = y >= 32;
            image.SetPixel(
                x, y,
                !bottom
                    ? (right ? MakeRgbaPixel(0, 255, 0, 255) : MakeRgbaPixel(255, 0, 0, 255))
                    : (right ? MakeRgbaPixel(255, 255, 255, 255) : MakeRgbaPixel(0, 0, 255, 255)));
        }
    return image;
}

TQuadrant QuadrantOf(double u, double v)
{
    return v < 0.5 ? (u < 0.5 ? TopLeft : TopRight) : (u < 0.5 ? BottomLeft : BottomRight);
}

TQuadrant ClassifyColour(int r, int g, int b)
{
    const int most = std::max({r, g, b});
    if (most < 40)
        return NoQuadrant;
    const bool R = r > most * 0.55, G = g > most * 0.55, B = b > most * 0.55;
    if (R && !G && !B)
        return TopLeft;
    if (!R && G && !B)
        return TopRight;
    if (!R && !G && B)
        return BottomLeft;
    if (R && G && B)
        return BottomRight;
    return NoQuadrant;
}

// A point of a primitive's surface (object space) where the picture at (u, v) should
// show, with the side it is seen from.
struct TSample {
    TVec3 Point, Seen;
    double U, V;
};

TVec3 V(double x, double y, double z)
{
    return Vec3(float(x), float(y), float(z));
}

// Where a picture upright and unmirrored from outside shows (u, v):
// - a face that stands up: the top row at the top, u to the right seen from outside;
// - a flat face seen from above: the top row towards -Z (the Top view's up), u towards
//   +X; seen from below: the top row towards +Z (the front), u towards +X;
// - around the Y axis (sphere, cylinder and cone sides, torus): the picture wraps once,
//   from +X round to the right seen from outside, its top row at the top.
std::vector<TSample> Samples(TPrimitiveType Type)
{
    std::vector<TSample> s;
    // Within the quadrants, and (with the objects' placement) off the grid multiples where
    // the orthographic views draw their dots over the scene.
    const double quarter[] = {0.3, 0.7};
    const double rows[] = {0.2, 0.35, 0.65, 0.8};
    // u around the Y axis away from the quadrant edges and the seam at +X.
    std::vector<double> around;
    for (int k = 0; k < 32; ++k) {
        const double u = (k + 0.5) / 32;
        if (std::abs(u - 0.5) > 0.03)
            around.push_back(u);
    }
    const auto wrapAngle = [](double u) { return 2 * kPi * (1 - u); };
    const auto flat = [&](const TVec3& Centre, const TVec3& Normal, const TVec3& Up, double Half) {
        const TVec3 right = Vec3Cross(Up, Normal);
        for (double u : quarter)
            for (double v : quarter)
                s.push_back({Vec3Add(Centre, Vec3Add(Vec3Scale(right, float((u - 0.5) * 2 * Half)),
                                                     Vec3Scale(Up, float((0.5 - v) * 2 * Half)))),
                             Normal, u, v});
    };
    const TVec3 X = V(1, 0, 0), Y = V(0, 1, 0), Z = V(0, 0, 1);
    switch (Type) {
    case ptCube:
        for (const TVec3& n : {X, Vec3Scale(X, -1), Z, Vec3Scale(Z, -1)})
            flat(Vec3Scale(n, 0.5f), n, Y, 0.5);
        flat(V(0, 0.5, 0), Y, Vec3Scale(Z, -1), 0.5);
        flat(V(0, -0.5, 0), Vec3Scale(Y, -1), Z, 0.5);
        break;
    case ptPlane:
        flat(V(0, 0, 0), Y, Vec3Scale(Z, -1), 0.25);
        break;
    case ptSphere:
        for (double u : around)
            for (double v : rows) {
                const double t = wrapAngle(u), p = kPi * v;
                const TVec3 n =
                    V(std::cos(t) * std::sin(p), std::cos(p), std::sin(t) * std::sin(p));
                s.push_back({Vec3Scale(n, 0.5f), n, u, v});
            }
        break;
    case ptCylinder:
        for (double u : around)
            for (double v : rows) {
                const double t = wrapAngle(u);
                s.push_back({V(0.5 * std::cos(t), 0.5 - v, 0.5 * std::sin(t)),
                             V(std::cos(t), 0, std::sin(t)), u, v});
            }
        flat(V(0, 0.5, 0), Y, Vec3Scale(Z, -1), 0.2);
        flat(V(0, -0.5, 0), Vec3Scale(Y, -1), Z, 0.2);
        break;
    case ptCone:
        // Height 1, radius 0.5: the top row at the apex, the bottom row round the base.
        for (double u : around)
            for (double v : {0.3, 0.4, 0.7, 0.8}) {
                const double t = wrapAngle(u);
                s.push_back({V(0.5 * v * std::cos(t), 0.5 - v, 0.5 * v * std::sin(t)),
                             Vec3Normalize(V(std::cos(t), 0.5, std::sin(t))), u, v});
            }
        flat(V(0, -0.5, 0), Vec3Scale(Y, -1), Z, 0.2);
        break;
    case ptTorus:
        // The outside of the ring shows the whole picture, the top row at the top of the
        // tube and the bottom row beneath it.
        for (double u : around)
            for (double v : rows) {
                const double a = wrapAngle(u), b = kPi * (0.5 - v);
                const TVec3 n =
                    V(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
                s.push_back({V((0.35 + 0.15 * std::cos(b)) * std::cos(a), 0.15 * std::sin(b),
                               (0.35 + 0.15 * std::cos(b)) * std::sin(a)),
                             n, u, v});
            }
        break;
    case ptSkybox:
        // Seen from inside: u runs to the right of a viewer at the centre, which is
        // anticlockwise seen from above.
        for (int k = 0; k < 32; ++k)
            for (double v : {0.2, 0.35, 0.45, 0.55, 0.65, 0.8}) {
                const double u = (k + 0.5) / 32;
                if (std::abs(u - 0.5) < 0.03 || std::abs(v - 0.5) < 0.03)
                    continue;
                const double t = 2 * kPi * u, p = kPi * v;
                const TVec3 n =
                    V(std::cos(t) * std::sin(p), std::cos(p), std::sin(t) * std::sin(p));
                s.push_back({Vec3Scale(n, 200), Vec3Scale(n, -1), u, v});
            }
        break;
    default:
        break;
    }
    return s;
}

// One picture of a view: the pixels (rows from the top) and how the world maps onto them.
struct TPicture {
    QImage Image;
    TGLMatrix Projection{}, ModelView{};
    TViewRect Rect;
    TVec3 Eye{};  // the eye of a perspective
    bool Orthographic = false;
    TVec3 Towards{};  // towards the viewer, for an orthographic view
};

class TexturedPrimitivesTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        // The picture as a texture file, and as the skybox picture Create > Skybox takes.
        const TRgbaImage picture = QuadrantPicture();
        std::string message;
        ASSERT_TRUE(
            TRgbaImage::SaveToPngFile(&picture, Path("quadrants.png").toStdString(), message));
        ASSERT_TRUE(QDir(Folder.path()).mkpath("textures"));
        ASSERT_TRUE(TRgbaImage::SaveToBmpFile(&picture, Path("textures/skybox.bmp").toStdString(),
                                              message));
        {
            TTextureContextScope gl(*Form);
            TexId = Form->Textures().ImportFile(Path("quadrants.png").toStdString()) + 1;
        }
        ASSERT_EQ(TexId, 1);
        Form->Ortho().Zoom = 60;
        DisplayMode = dmShaded;
    }
    void TearDown() override
    {
        DisplayMode = dmWireframe;
        MainFormFixture::TearDown();
    }

    // The scene holds only a new primitive from the Create menu, carrying the picture.
    TSceneObject* CreateAlone(TPrimitiveType Type)
    {
        YesNoAnswers = {true};  // "Clear the scene?"
        Click("Edit", "Clear scene");
        Click("Create", QString::fromStdString(PrimitiveTypeName(Type)));
        TSceneObject* o = Form->Scene().GetSelectedObject();
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        EXPECT_EQ(o->PrimType, Type);
        if (Type != ptSkybox) {
            // Clear of the world axes, which the Shaded views draw through the origin.
            o->SetPosition(Vec3(-1.5f, 0.5f, -1.5f));
            o->SetScaleX(2);
            o->SetScaleY(2);
            o->SetScaleZ(2);
            // Every face, as the face texture list gives it, drawn in the texture's own
            // colours.
            for (TMeshFace& f : o->GetBaseMesh()->Faces)
                f.TexId = TexId;
            o->MarkMeshDirty();
        }
        o->Blend = vcbTextureOnly;
        Form->SelectObject(nullptr);  // no gizmo or selection box over the faces
        // The Perspective camera sees the object as it sees the origin by default.
        Form->Camera().ResetToDefaults();
        if (Type != ptSkybox)
            Form->Camera().Position = Vec3Add(Form->Camera().Position, Vec3(-1.5f, 0, -1.5f));
        return o;
    }

    TPicture MainView(int View)
    {
        TPicture p;
        p.Image = Form->GLView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        p.Rect = ViewRectOf(View, p.Image.width(), p.Image.height());
        TOrthoViews ortho = Form->Ortho();  // its zoom in device pixels
        ortho.Zoom = float(ortho.Zoom * Form->GLView()->devicePixelRatioF());
        ViewMatrices(View, p.Rect.W, p.Rect.H, Form->Camera(), ortho, p.Projection, p.ModelView);
        const TViewSetup setup = ViewSetupOf(View, Form->Camera(), Form->Ortho());
        p.Orthographic = !setup.Perspective;
        p.Eye = setup.Eye;
        p.Towards = Vec3Normalize(Vec3Sub(setup.Eye, setup.Target));
        return p;
    }

    // Exports the cinematic window's picture and reads the file back.
    TPicture Cinematic(TCinematicForm& Window, const TVec3& Eye, const std::string& Name)
    {
        const TVec3 d = Vec3Normalize(Vec3Scale(Eye, -1));
        const float pitch = float(std::asin(d.Y) * 180 / kPi);
        const float yaw = float(std::atan2(d.X, -d.Z) * 180 / kPi);
        Window.ApplyCameraSettings({Eye, yaw, pitch});
        const std::string file = Path(Name.c_str()).toStdString();
        Window.AskImageFileName = [file](QWidget*, const std::string&, const std::string&,
                                         const std::string&) { return file; };
        for (QAction* top : Window.menuBar()->actions())
            if (PlainCaption(top) == "File" && top->menu())
                for (QAction* a : top->menu()->actions())
                    if (PlainCaption(a) == "Save Viewport As Image...")
                        a->trigger();
        TPicture p;
        p.Image.load(QString::fromStdString(file));
        p.Image = p.Image.convertToFormat(QImage::Format_RGB32);
        p.Rect = {0, 0, p.Image.width(), p.Image.height()};
        p.Projection = PerspectiveMatrix(Form->Document().GetEnvironment().FieldOfView,
                                         double(p.Rect.W) / std::max(p.Rect.H, 1), 0.1, 1000);
        p.ModelView =
            LookAtMatrix(Eye, Vec3Add(Eye, CinematicForwardVector(yaw, pitch)), Vec3(0, 1, 0));
        p.Eye = Eye;
        return p;
    }

    // Checks every sample facing the picture's viewer; how many were seen.
    int Check(const TPicture& P, const TSceneObject& O, const std::string& What)
    {
        EXPECT_FALSE(P.Image.isNull()) << What;
        int seen = 0;
        const TVec3 at = O.GetPosition();
        const float scale = O.GetScale().X;
        for (const TSample& s : Samples(O.PrimType)) {
            const TVec3 world = Vec3Add(at, Vec3Scale(s.Point, scale));
            const TVec3 towards = P.Orthographic ? P.Towards : Vec3Normalize(Vec3Sub(P.Eye, world));
            if (Vec3Dot(Vec3Normalize(s.Seen), towards) < 0.3f)
                continue;  // facing away, or seen too obliquely to tell
            // On the torus only the near side of the ring: nothing stands before it.
            if (O.PrimType == ptTorus &&
                Vec3Dot(Vec3Normalize(V(s.Point.X, 0, s.Point.Z)), towards) < 0.3f)
                continue;
            double x, y, z;
            if (!ProjectPoint(world, P.ModelView, P.Projection, P.Rect, x, y, z) || z < 0 || z > 1)
                continue;
            const int px = int(std::lround(x)), py = P.Image.height() - 1 - int(std::lround(y));
            if (px < P.Rect.X + 3 || px > P.Rect.X + P.Rect.W - 4 ||
                py < P.Image.height() - (P.Rect.Y + P.Rect.H) + 3 ||
                py > P.Image.height() - 1 - P.Rect.Y - 3)
                continue;
            const QRgb c = P.Image.pixel(px, py);
            const TQuadrant got = ClassifyColour(qRed(c), qGreen(c), qBlue(c));
            const TQuadrant want = QuadrantOf(s.U, s.V);
            EXPECT_EQ(got, want) << What << ": picture (" << s.U << ", " << s.V << ") at ("
                                 << s.Point.X << ", " << s.Point.Y << ", " << s.Point.Z
                                 << ") shows " << kQuadrantNames[got] << ", not "
                                 << kQuadrantNames[want] << " [" << qRed(c) << " " << qGreen(c)
                                 << " " << qBlue(c) << "]";
            ++seen;
        }
        return seen;
    }

    int32_t TexId = 0;
};

}  // namespace

TEST_F(TexturedPrimitivesTest, EveryFaceShowsThePictureUprightInTheViewsAndTheCinematicExport)
{
    TCinematicEnvironment& env = Form->Document().GetEnvironment();
    // A plain white light, no sky, fog or screen effects over the faces.
    env.SkyOn = false;
    env.FogOn = false;
    env.VignetteOn = false;
    env.AberrationOn = false;
    env.RimLightOn = false;
    env.CelestialTintOn = false;
    env.ContactLightingOn = false;
    env.SetExposure(0);

    struct TCase {
        TPrimitiveType Type;
        // Views in which part of the primitive faces the viewer: the plane lies edge-on
        // in the Front and Left views; the skybox is seen from its centre only.
        bool InOrthographicViews;
    };
    const TCase cases[] = {{ptCube, true},  {ptSphere, true}, {ptCylinder, true}, {ptCone, true},
                           {ptTorus, true}, {ptPlane, false}, {ptSkybox, false}};
    for (const TCase& c : cases) {
        const std::string name = PrimitiveTypeName(c.Type);
        TSceneObject* o = CreateAlone(c.Type);
        ASSERT_NE(o, nullptr);
        ASSERT_GT(c.Type == ptSkybox ? o->TexId : o->GetBaseMesh()->Faces[0].TexId, 0) << name;
        for (int view : {vkPerspective, vkFront, vkLeft}) {
            const int seen = Check(MainView(view), *o, name + ", view " + std::to_string(view));
            if (view == vkPerspective || c.InOrthographicViews)
                EXPECT_GE(seen, 4) << name << ", view " << view;
        }
        Click("View", "Cinematic Window...");
        TCinematicForm* cinematic = FindCinematicView(*Form);
        ASSERT_NE(cinematic, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cinematic));
        // From above in front and to the left, and from below in front (the bottom faces).
        const struct {
            TVec3 Eye;
            const char* File;
        } shots[] = {{V(-4.5, 3.5, 5), "above.png"}, {V(1.5, -4, 5.5), "below.png"}};
        for (const auto& shot : shots) {
            const int seen = Check(Cinematic(*cinematic, shot.Eye, shot.File), *o,
                                   name + ", cinematic " + shot.File);
            if (c.Type != ptPlane || shot.Eye.Y > 0)
                EXPECT_GE(seen, 4) << name << ", cinematic " << shot.File;
        }
        cinematic->close();
    }
    ASSERT_TRUE(Errors.empty()) << Errors.front();
}
