/*
 * Renders one cinematic frame and its screen-space effects around the embedded TSceneRenderer.
 * RenderFrame keeps the frame's state in members (size, environment, celestial lighting, the
 * objects with their world matrices, tinted vertex colours, and the captured GL matrices and
 * viewport), which the other methods read and which are only meaningful during that call. The
 * order is sky gradient, sun and moon, lights and fog, vertex tint, scene drawing, then
 * aberration, exposure, rim light, flare and vignette. Two scope objects clear the per-frame data
 * and restore the objects' Visible flags, the scene's light rig, GL attributes and both matrix
 * stacks on every exit. The post and vignette textures outlive the frame until ReleasePostTexture
 * deletes them.
 */
#include "render/uCinematicRender.h"

#include "scene/uCinematicEnvironment.h"
#include "scene/uScene.h"
#include "scene/uSceneNode.h"
#include "scene/uSceneObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>

namespace {

// What a frame changes outside its own drawing, put back on every path: the objects'
// Visible flags, the scene's light rig, every GL attribute and both matrix stacks.
class TCinematicFrameGuard {
public:
    // The stack depths are read before this guard pushes anything, so the destructor pops back to
    // them even when code in between pushed and never popped.
    explicit TCinematicFrameGuard(TScene& scene) : Scene(scene)
    {
        // The frame replaces the scene's rig with the cinematic one; this copy is what RestoreRig
        // and the destructor put back.
        Scene.GetContactLightRig(Rig);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &ModelViewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &ProjectionDepth);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    // Unwinds in a fixed order: Visible flags, rig, both matrix stacks (which also pops the
    // constructor's own pushes), then the attributes. It leaves GL_MODELVIEW as the matrix mode.
    ~TCinematicFrameGuard()
    {
        for (auto& [node, visible] : Visible)
            node->SetVisible(visible);
        Scene.SetContactLightRig(Rig);
        PopTo(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, ProjectionDepth);
        PopTo(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, ModelViewDepth);
        glPopAttrib();
        glMatrixMode(GL_MODELVIEW);
    }
    // Every object shows in the cinematic view, hidden ones too.
    void ShowEveryObject()
    {
        // Only TSceneObject nodes are switched on. A hidden node of any other kind keeps its flag,
        // so it still hides its subtree in the walks that prune invisible nodes.
        for (TSceneNode* n : Scene.GetNodes())
            if (dynamic_cast<TSceneObject*>(n)) {
                Visible.emplace_back(n, n->GetVisible());
                n->SetVisible(true);
            }
    }
    void RestoreRig() { Scene.SetContactLightRig(Rig); }

private:
    // Pops one matrix per level above Depth; for example, a recorded depth of 1 and a current
    // depth of 3 gives two pops.
    static void PopTo(GLenum Mode, GLenum DepthName, GLint Depth)
    {
        glMatrixMode(Mode);
        GLint d = 0;
        glGetIntegerv(DepthName, &d);
        for (; d > Depth; --d)
            glPopMatrix();
    }
    TScene& Scene;
    TContactLightRig Rig;
    std::vector<std::pair<TSceneNode*, bool>> Visible;
    GLint ModelViewDepth = 1, ProjectionDepth = 1;
};

void DrawDisc(float cx, float cy, float r, int Segments, const TVec3& c, float Alpha)
{
    glColor4f(c.X, c.Y, c.Z, Alpha);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    for (int i = 0; i <= Segments; ++i) {
        // When i reaches Segments, a is 2π, which repeats the first rim vertex and closes the fan.
        const float a = 2.0f * float(M_PI) * float(i) / float(Segments);
        glVertex2f(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    glEnd();
}

void FullScreenQuad(int W, int H)
{
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(float(W), 0);
    glVertex2f(float(W), float(H));
    glVertex2f(0, float(H));
    glEnd();
}

// Uses only the upper-left 3 x 3 of the column-major matrix (entries 0, 4 and 8 form its first
// row), so translation is ignored and the result suits directions and normals.
TVec3 Mat3Apply(const double* GL, const TVec3& v)
{
    // Column-major GL matrix, its 3 x 3 part.
    return Vec3(float(GL[0] * v.X + GL[4] * v.Y + GL[8] * v.Z),
                float(GL[1] * v.X + GL[5] * v.Y + GL[9] * v.Z),
                float(GL[2] * v.X + GL[6] * v.Y + GL[10] * v.Z));
}

}  // namespace

// The BaseColors hook makes the scene drawing use the colours ApplyCelestialTint stored for an
// object. It returns null when there is no entry or the vertex count differs, which leaves the
// mesh's own colours in place. Tinted is empty outside RenderFrame, so the hook has no effect
// there.
TCinematicRenderer::TCinematicRenderer()
{
    Scene.Draw.DisplayMode = dmCinematic;
    Scene.BaseColors = [this](const TSceneObject& o,
                              const TMeshData& m) -> const std::vector<TVec3>* {
        const auto it = Tinted.find(&o);
        return it != Tinted.end() && it->second.size() == m.Vertices.size() ? &it->second : nullptr;
    };
}

void TCinematicRenderer::SetTextureBinder(std::function<void(int32_t)> Bind)
{
    // The binder reaches each mesh draw through TMeshDrawOptions::BindTexture in DrawObjectMesh.
    Scene.Draw.BindTexture = std::move(Bind);
}

void TCinematicRenderer::RenderFrame(TScene& scene, const TCinematicEnvironment* Environment,
                                     const TPropertyEvaluationContext& Context, int Width,
                                     int Height)
{
    // Returns before any GL or scene state is touched.
    if (Width < 1 || Height < 1)
        return;
    W = Width;
    H = Height;
    Env = Environment;
    Objects.clear();
    Tinted.clear();
    // TFrameEnd is declared before the guard, so it is destroyed after it. It empties Objects and
    // Tinted and drops Env on every exit, so neither the BaseColors hook nor a later call sees a
    // stale environment.
    struct TFrameEnd {
        TCinematicRenderer& R;
        ~TFrameEnd()
        {
            R.Objects.clear();
            R.Tinted.clear();
            R.Env = nullptr;
        }
    } frameEnd{*this};
    TCinematicFrameGuard guard(scene);
    if (scene.NodeCount() > 0)
        guard.ShowEveryObject();
    // Without an environment the lighting stays default-constructed, and every step below that
    // tests Env skips.
    Light = TCelestialLighting{};
    if (Env)
        ComputeCelestialLighting(*Env, Light);

    glViewport(0, 0, W, H);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Drawn before any projection is set up, inside its own screen pass. Depth testing is off
    // there, so GL writes no depth and everything drawn later covers the sky.
    DrawSkyGradient();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Uses 55 degrees without an environment. The far plane of 1000 must stay beyond the 100 units
    // at which ProjectCelestialPoint places the sun and moon.
    gluPerspective(Env ? Env->FieldOfView : 55.0, double(W) / double(std::max(H, 1)), 0.1, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const TVec3 eye = Camera.Position;
    // The up vector is fixed at +Y, and the target is one forward vector ahead of the eye.
    const TVec3 at = Vec3Add(eye, CinematicForwardVector(Camera.Yaw, Camera.Pitch));
    gluLookAt(eye.X, eye.Y, eye.Z, at.X, at.Y, at.Z, 0, 1, 0);
    // These captures feed ProjectCelestialPoint (gluProject) and DrawRimLight, which reloads
    // ModelView for each object. They must come after gluLookAt and before any screen pass.
    glGetDoublev(GL_MODELVIEW_MATRIX, ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, Projection);
    glGetIntegerv(GL_VIEWPORT, Viewport);

    // Drawn before the scene and without depth writes, so objects cover the sun and moon.
    DrawSunAndMoon();
    SetLightsAndFog();

    // The frame's evaluation first, so the tint works on the meshes that are drawn.
    TSceneRenderer::SetEvaluationContextAll(scene, Context);
    CollectFrameObjects(scene, Context);
    ApplyCelestialTint();

    // The cinematic rig applies only to the scene drawing; RestoreRig puts the original back right
    // after it.
    scene.SetContactLightRig(CinematicLightRig(Light, Env));
    // This direction is used only when OwnLights is false, through EnableSceneLighting in
    // LightObjects.
    Scene.Draw.LightDirection =
        Env ? CinematicSceneLightDirection(Light, *Env, DefaultSceneLightDirection)
            : DefaultSceneLightDirection;
    Scene.BeginPaint();
    // Render sets the evaluation context again with the same Context, so the meshes match those
    // the tint was computed for.
    Scene.Render(scene, Context);
    guard.RestoreRig();
    Tinted.clear();

    // The post effects draw unlit and unfogged; DrawRimLight depends on fog being off as well.
    glDisable(GL_FOG);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
    // Aberration copies the framebuffer, so it shifts the scene, sky and sun, while the effects
    // after it are drawn on top unshifted.
    ApplyChromaticAberration();
    ApplyExposure();
    DrawRimLight();
    DrawSunFlare();
    DrawVignette();
}

// Walks the tree with the same pruning and world-matrix product as RenderObjectPass, so Objects
// holds exactly the non-skybox objects that are drawn, with their drawing matrices.
void TCinematicRenderer::CollectFrameObjects(TScene& scene,
                                             const TPropertyEvaluationContext& Context)
{
    // The objects the scene drawing shows, with the matrices it draws them with.
    WalkSubtreePreOrder(scene.GetRoot(), MatIdentity(),
                        [&](TSceneNode& n, const TMatrix4& parent, TMatrix4& world) {
                            if (!n.GetVisible())
                                return false;
                            TMatrix4 local;
                            ComputeEvaluatedLocalMatrix(n, Context, local);
                            MatMultiply(parent, local, world);
                            // Skyboxes and objects with no evaluated mesh are left out of tint and
                            // rim light.
                            if (auto* o = dynamic_cast<TSceneObject*>(&n);
                                o && o->PrimType != ptSkybox)
                                if (const TMeshData* mesh = o->GetEvaluatedMesh())
                                    Objects.push_back({o, mesh, world});
                            return true;
                        });
}

// glOrtho(0, W, H, 0) maps y = 0 to the top, so screen-pass coordinates are pixels from the
// top-left corner. This must be paired with EndScreenPass, which pops both pushed matrices.
void TCinematicRenderer::BeginScreenPass() const
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, W, H, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
}

// Always re-enables depth testing and leaves GL_MODELVIEW current, whatever the state before
// BeginScreenPass.
void TCinematicRenderer::EndScreenPass() const
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

// Draws one quad per pixel row, coloured by SkyRowColor with the row counted from the top; for
// example, H = 600 gives 600 quads.
void TCinematicRenderer::DrawSkyGradient()
{
    if (!Env || !Env->SkyOn || W < 2 || H < 2)
        return;
    BeginScreenPass();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    for (int y = 0; y < H; ++y) {
        const TVec3 c = SkyRowColor(Light, y, H);
        glColor3f(c.X, c.Y, c.Z);
        glVertex2f(0, float(y));
        glVertex2f(float(W), float(y));
        glVertex2f(float(W), float(y + 1));
        glVertex2f(0, float(y + 1));
    }
    glEnd();
    EndScreenPass();
}

bool TCinematicRenderer::ProjectCelestialPoint(const TVec3& Direction, float& X, float& Y) const
{
    // A point behind the eye also projects; it must not be drawn mirrored into the view.
    if (!CelestialInFront(Direction, CinematicForwardVector(Camera.Yaw, Camera.Pitch)))
        return false;
    // A point 100 units out lies between the near plane at 0.1 and the far plane at 1000, so a
    // body in front of the eye gets a window depth inside [0, 1].
    const TVec3 p = Vec3Add(Camera.Position, Vec3Scale(Direction, 100.0f));
    double wx = 0, wy = 0, wz = 0;
    if (gluProject(p.X, p.Y, p.Z, ModelView, Projection, Viewport, &wx, &wy, &wz) != GL_TRUE)
        return false;
    // Written negated so that a NaN depth is also rejected.
    if (!(wz >= 0.0 && wz <= 1.0))
        return false;
    X = float(wx);
    // gluProject counts y from the bottom; this converts it to the top-down pixels of
    // BeginScreenPass.
    Y = float(H - wy);
    return true;
}

void TCinematicRenderer::DrawSunAndMoon()
{
    if (!Env || !Env->SkyOn || W < 2 || H < 2)
        return;
    float sx = 0, sy = 0, mx = 0, my = 0;
    // The sun is still drawn slightly below the horizon, down to a direction Y of -0.05.
    const bool sun = Env->SunOn && Light.SunDirection.Y > -0.05f &&
                     ProjectCelestialPoint(Light.SunDirection, sx, sy);
    const bool moon = Env->MoonOn && Light.MoonDirection.Y > -0.05f &&
                      Light.MoonIntensity > 0.01f &&
                      ProjectCelestialPoint(Light.MoonDirection, mx, my);
    if (!sun && !moon)
        return;
    BeginScreenPass();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Additive blending, so the glow discs brighten the sky beneath them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (sun) {
        const TVec3& c = Light.SunColor;
        const TVec3 glow = Vec3(0.5f * c.X, 0.4f * c.Y, 0.2f * c.Z);
        // Largest disc first, k = 3 down to 0: radii 86, 68, 50 and 32 px with alpha 0.03, 0.04,
        // 0.06 and 0.12 times SunFactor. The 28 px core follows.
        for (int k = 3; k >= 0; --k)
            DrawDisc(sx, sy, 32.0f + 18.0f * float(k), 32, glow,
                     0.12f * Light.SunFactor / float(k + 1));
        DrawDisc(sx, sy, 28, 32, Vec3Scale(c, Light.SunFactor), Light.SunFactor);
    }
    if (moon)
        DrawDisc(mx, my, 18, 32, Vec3(0.4f, 0.5f, 1.0f), 0.6f * Light.MoonIntensity);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    EndScreenPass();
}

void TCinematicRenderer::SetLightsAndFog()
{
    // The objects are lit by these lights alone: a sun below the horizon or switched off
    // gives no light. GL lighting takes no strength from alpha, so each colour is scaled
    // by its level.
    Scene.Draw.OwnLights = Env && Env->SkyOn;
    if (Scene.Draw.OwnLights) {
        const auto light = [](GLenum Light, const TVec3& Direction, const TVec3& Color,
                              float Level) {
            // w = 0 makes each light directional. GL transforms the position by the current
            // model-view, which already holds the camera here, so Direction is a world direction.
            const GLfloat pos[4] = {Direction.X, Direction.Y, Direction.Z, 0};
            const GLfloat diffuse[4] = {Color.X * Level, Color.Y * Level, Color.Z * Level, 1};
            const GLfloat none[4] = {0, 0, 0, 1};
            glEnable(Light);
            glLightfv(Light, GL_POSITION, pos);
            glLightfv(Light, GL_DIFFUSE, diffuse);
            glLightfv(Light, GL_AMBIENT, none);
            glLightfv(Light, GL_SPECULAR, none);
        };
        glEnable(GL_LIGHTING);
        // Both lights are switched off first, so a body that is off or below the threshold gives
        // no light at all.
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHT1);
        // The ambient term is set only when some body gives light; otherwise the light model
        // ambient is left as it was.
        if ((Env->SunOn && Light.SunFactor > 0) || (Env->MoonOn && Light.MoonIntensity > 0)) {
            const TVec3 a = Vec3Scale(Light.AmbientColor, Light.AmbientLevel);
            const GLfloat ambient[4] = {a.X, a.Y, a.Z, 1};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        }
        if (Env->SunOn && Light.SunFactor > 0.01f)
            light(GL_LIGHT0, Light.SunDirection, Light.SunColor, Light.SunFactor);
        if (Env->MoonOn && Light.MoonIntensity > 0.01f)
            light(GL_LIGHT1, Light.MoonDirection, Light.MoonColor, Light.MoonIntensity);
    }
    // With GL_EXP2 the object keeps exp(-(density·distance)²) of its colour; for example, density
    // 0.05 at 20 units keeps e⁻¹, about 37%.
    if (Env && Env->FogOn && Env->FogDensity > 0.001f) {
        const TVec3 c = Env->UseAtmosphericFogColor ? Light.AtmosphereColor : Env->FogColor;
        const GLfloat color[4] = {c.X, c.Y, c.Z, 1};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, Env->FogDensity);
        glFogfv(GL_FOG_COLOR, color);
    }
}

// Moves the tint direction into each object's space with the inverse world matrix, so it can be
// compared with the mesh's object-space normals. An object with a singular world matrix gets no
// entry and keeps its own colours.
void TCinematicRenderer::ApplyCelestialTint()
{
    // Written negated so that a NaN strength also skips.
    if (!Env || !Env->CelestialTintOn || !(Env->TintStrength > 0))
        return;
    const TCelestialTint tint = CelestialTintFor(Light, Env->TintStrength);
    if (tint.Strength < 0.001f)
        return;
    for (const TFrameObject& f : Objects) {
        TMatrix4 inverse;
        if (!MatInverse(f.World, inverse))
            continue;
        const TVec3 d = Vec3Normalize(MatTransformVector(tint.Direction, inverse));
        // operator[] creates the entry; its size matches the mesh, as the BaseColors hook
        // requires.
        std::vector<TVec3>& colors = Tinted[f.Object];
        colors.resize(f.Mesh->Vertices.size());
        for (size_t i = 0; i < colors.size(); ++i) {
            const TMeshVertex& v = f.Mesh->Vertices[i];
            colors[i] = TintVertexColor(v.Color, tint.Color, v.Normal, d, tint.Strength);
        }
    }
}

// Reallocates only when the size changes; otherwise the existing texture is reused across frames.
void TCinematicRenderer::EnsurePostTexture(int Width, int Height)
{
    if (PostTexture != 0 && PostWidth == Width && PostHeight == Height)
        return;
    if (PostTexture != 0)
        glDeleteTextures(1, &PostTexture);
    PostTexture = 0;
    glGenTextures(1, &PostTexture);
    glBindTexture(GL_TEXTURE_2D, PostTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The shifted channels read the picture's edge pixels beyond its border: repeating
    // would bring in the opposite side, GL_CLAMP the black border colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null pointer only allocates storage; ApplyChromaticAberration fills it with
    // glCopyTexSubImage2D.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    PostWidth = Width;
    PostHeight = Height;
}

// Deletes both textures and resets the vignette key, so the next vignette is rebuilt. It must run
// while the GL context that made the textures is current.
void TCinematicRenderer::ReleasePostTexture()
{
    if (PostTexture != 0)
        glDeleteTextures(1, &PostTexture);
    PostTexture = 0;
    PostWidth = PostHeight = 0;
    if (VignetteTexture != 0)
        glDeleteTextures(1, &VignetteTexture);
    VignetteTexture = 0;
    VignetteMade = TVignetteKey{};
}

// Copies the frame into a texture, then redraws it three times, each pass writing one channel
// through the colour mask. Green stays in place, red is shifted by -ds/-dt and blue by +ds/+dt.
// For W = 800, H = 600 and strength 0.005, o is 4 px, ds is 0.005 and dt is about 0.0067, both 4
// px.
void TCinematicRenderer::ApplyChromaticAberration()
{
    if (!Env || !Env->AberrationOn || !(Env->AberrationStrength > 0.0001f) || W < 2 || H < 2)
        return;
    EnsurePostTexture(W, H);
    glBindTexture(GL_TEXTURE_2D, PostTexture);
    // The copied texture has its row 0 at the bottom, which is why the quads put t = 1 at the top
    // screen edge (y = 0).
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
    BeginScreenPass();
    glEnable(GL_TEXTURE_2D);
    // Modulating with the white colour set below leaves the texel colours unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_LIGHTING);
    // Blending is off, so each pass replaces its channel outright.
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    const float o = float(W) * Env->AberrationStrength;
    const float ds = o / float(W), dt = o / float(H);
    auto pass = [&](GLboolean r, GLboolean g, GLboolean b, float shiftS, float shiftT) {
        glColorMask(r, g, b, GL_TRUE);
        glBegin(GL_QUADS);
        glTexCoord2f(0 + shiftS, 1 + shiftT);
        glVertex2f(0, 0);
        glTexCoord2f(1 + shiftS, 1 + shiftT);
        glVertex2f(float(W), 0);
        glTexCoord2f(1 + shiftS, 0 + shiftT);
        glVertex2f(float(W), float(H));
        glTexCoord2f(0 + shiftS, 0 + shiftT);
        glVertex2f(0, float(H));
        glEnd();
    };
    pass(GL_FALSE, GL_TRUE, GL_FALSE, 0, 0);
    pass(GL_TRUE, GL_FALSE, GL_FALSE, -ds, -dt);
    pass(GL_FALSE, GL_FALSE, GL_TRUE, ds, dt);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    EndScreenPass();
}

// A positive exposure adds 0.5·e to every channel (e = 0.4 adds 0.2). A negative one blends black
// over the frame with alpha min(-0.5·e, 1), so e = -1 halves the image and e ≤ -2 turns it black.
void TCinematicRenderer::ApplyExposure()
{
    if (!Env || !(std::fabs(Env->Exposure) > 0.001f) || W < 2 || H < 2)
        return;
    const float e = Env->Exposure;
    BeginScreenPass();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    if (e > 0) {
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4f(0.5f * e, 0.5f * e, 0.5f * e, 1);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0, 0, 0, std::min(-0.5f * e, 1.0f));
    }
    FullScreenQuad(W, H);
    glDisable(GL_BLEND);
    EndScreenPass();
}

// Redraws each collected object over itself with additive colour, using a per-vertex alpha from
// RimAlpha on eye-space normals and the eye-space sun. The negative polygon offset lets the copy
// pass the GL_LEQUAL test against the scene's own depth, and the depth mask stays off so depth is
// left unchanged.
void TCinematicRenderer::DrawRimLight()
{
    if (!Env || !Env->RimLightOn || !(Env->RimStrength > 0) || Objects.empty())
        return;
    const TVec3 color = RimColor(Light.SunDirection.Y);
    // Only the view's rotation is applied, since Mat3Apply drops translation, so the sun stays a
    // direction in eye space.
    const TVec3 sunEye = Vec3Normalize(Mat3Apply(ModelView, Light.SunDirection));
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    // This pass is not a screen pass and needs depth testing, so that hidden faces get no rim.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glMatrixMode(GL_MODELVIEW);
    // A corner's rim depends on its vertex alone: one colour per vertex, and the faces as
    // the fans' triangles from vertex arrays.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    struct TClientState {
        ~TClientState()
        {
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
    } clientState;
    for (const TFrameObject& f : Objects) {
        // Rebuilds camera times world for each object, as TMatrixGuard does, from the ModelView
        // captured in RenderFrame.
        glLoadMatrixd(ModelView);
        TMatrix4 t;
        MatTranspose(f.World, t);
        glMultMatrixf(t.data());
        double m[16];
        // The combined matrix is read back so that normals turn into eye space with the same
        // transform as positions.
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        const auto& vs = f.Mesh->Vertices;
        if (vs.empty())
            continue;
        // RimColors and RimIndices are members reused from object to object, with four floats per
        // vertex.
        RimColors.resize(vs.size() * 4);
        for (size_t i = 0; i < vs.size(); ++i) {
            const TVec3 n = Vec3Normalize(Mat3Apply(m, vs[i].Normal));
            float* c = RimColors.data() + i * 4;
            c[0] = color.X;
            c[1] = color.Y;
            c[2] = color.Z;
            c[3] = RimAlpha(n, sunEye, Env->RimLightWrap, Env->RimPower, Env->RimStrength);
        }
        RimIndices.clear();
        for (const TMeshFace& face : f.Mesh->Faces) {
            // Faces of 3 or 4 corners are drawn; other faces, and any face with an index outside
            // the vertex array, are skipped.
            if (face.Count < 3 || face.Count > 4)
                continue;
            bool ok = true;
            for (int k = 0; k < face.Count; ++k)
                ok = ok && face.Indices[size_t(k)] >= 0 &&
                     size_t(face.Indices[size_t(k)]) < vs.size();
            if (!ok)
                continue;
            // Fans each face from its first corner; a quad 0,1,2,3 becomes triangles (0,1,2) and
            // (0,2,3).
            for (int k = 1; k + 1 < face.Count; ++k)
                RimIndices.insert(RimIndices.end(),
                                  {uint32_t(face.Indices[0]), uint32_t(face.Indices[size_t(k)]),
                                   uint32_t(face.Indices[size_t(k + 1)])});
        }
        if (RimIndices.empty())
            continue;
        // The stride of sizeof(TMeshVertex) reads positions directly from the mesh's interleaved
        // vertices.
        glVertexPointer(3, GL_FLOAT, GLsizei(sizeof(TMeshVertex)), &vs[0].Position);
        glColorPointer(4, GL_FLOAT, 0, RimColors.data());
        glDrawElements(GL_TRIANGLES, GLsizei(RimIndices.size()), GL_UNSIGNED_INT,
                       RimIndices.data());
    }
    // Leaves the camera matrix loaded, as it was before the rim pass.
    glLoadMatrixd(ModelView);
    glPolygonOffset(0, 0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Places each flare disc on the line from the screen centre through the sun: a Position of 0 sits
// at the centre and 1 on the sun. Alpha is the edge fade times AlphaFactor times SunFactor times
// 0.8.
void TCinematicRenderer::DrawSunFlare()
{
    if (!Env || !Env->SkyOn || !Env->SunOn || Light.SunFactor < 0.05f || W < 2 || H < 2)
        return;
    float sx = 0, sy = 0;
    if (!ProjectCelestialPoint(Light.SunDirection, sx, sy))
        return;
    const float f = SunFlareFade(sx, sy, W, H);
    if (f < 0.001f)
        return;
    // Integer halves, so W = 801 gives a centre x of 400.
    const float cx = float(W / 2), cy = float(H / 2);
    BeginScreenPass();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (const TFlareElement& e : SunFlareElements)
        DrawDisc(cx + (sx - cx) * e.Position, cy + (sy - cy) * e.Position, e.Radius, 24, e.Color,
                 f * e.AlphaFactor * Light.SunFactor * 0.8f);
    glDisable(GL_BLEND);
    EndScreenPass();
}

// The mask holds one alpha byte per pixel and is rebuilt only when the size or a vignette
// parameter changes, as recorded in VignetteMade. The texture is then drawn as black modulated by
// that alpha.
void TCinematicRenderer::DrawVignette()
{
    if (!Env || !Env->VignetteOn || !(Env->VignetteStrength > 0) || W < 2 || H < 2)
        return;
    // The darkening of every pixel, as a mask of the view's size, one texel a pixel.
    const TVignetteKey key{W, H, Env->VignetteRadius, Env->VignetteSoftness, Env->VignetteStrength};
    if (VignetteTexture == 0 || !(key == VignetteMade)) {
        VignetteMask.resize(size_t(W) * size_t(H));
        for (int row = 0; row < H; ++row) {
            const float y = float(H - 1 - row) + 0.5f;  // texture rows run upwards
            unsigned char* out = VignetteMask.data() + size_t(row) * size_t(W);
            for (int x = 0; x < W; ++x) {
                const float a =
                    VignetteAlpha(float(x) + 0.5f, y, W, H, key.Radius, key.Softness, key.Strength);
                out[x] = (unsigned char)std::lround(a * 255.0f);
            }
        }
        if (VignetteTexture == 0)
            glGenTextures(1, &VignetteTexture);
        glBindTexture(GL_TEXTURE_2D, VignetteTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Rows are W bytes long, so for widths such as 801 the default 4-byte alignment would
        // misread them.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, W, H, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     VignetteMask.data());
        VignetteMade = key;
    }
    BeginScreenPass();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, VignetteTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Under GL_MODULATE a GL_ALPHA texture keeps this black and takes its alpha from the mask,
    // which then blends over the frame.
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(float(W), 0);
    glTexCoord2f(1, 0);
    glVertex2f(float(W), float(H));
    glTexCoord2f(0, 0);
    glVertex2f(0, float(H));
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    EndScreenPass();
}
