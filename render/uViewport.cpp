/*
 * Paints the main GL view as four views, all sharing the Width, Height and Dpr that PaintViewport
 * stores first. PaintViewport clears colour and depth once, then runs RenderView for each view in
 * turn. RenderView sets the view's viewport and scissor, loads its matrices and calls the
 * DrawScene hook. The Perspective view also calls DrawPerspectiveExtras and saves its matrices for
 * picking, while the orthographic views draw the dot grid beneath the scene. DrawViewLabel then
 * draws the frame, tripod and name of each view, and the cursor crosshair comes last over all
 * four.
 */
#include "render/uViewport.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

// Indexed by axis number (0 X, 1 Y, 2 Z), the same numbering DrawViewLabel's Axis argument uses.
const std::array<TVec3, 3> AxisColors = {TVec3{1.0f, 0.2f, 0.2f}, TVec3{0.2f, 1.0f, 0.2f},
                                         TVec3{0.2f, 0.5f, 1.0f}};

TVec3 SelectionColorFor(TGizmoMode Tool, bool ModelingOn)
{
    // Modelling overrides the tool, and any tool not named in the switch below gets white.
    if (ModelingOn)
        return Vec3(1.0f, 0.4f, 0.4f);
    switch (Tool) {
    case gmMove:
        return Vec3(0.4f, 0.7f, 1.0f);
    case gmScale:
        return Vec3(1.0f, 1.0f, 0.2f);
    case gmRotate:
        return Vec3(0.5f, 1.0f, 0.5f);
    default:
        return Vec3(1.0f, 1.0f, 1.0f);
    }
}

const std::vector<TStrokeSegment>& StrokeGlyph(char c)
{
    using G = std::vector<TStrokeSegment>;
    // Static, so the references returned stay valid after the call; an unknown character gets this
    // empty glyph rather than a null.
    static const G none;
    static const G C{{5, 5, -5, 5}, {-5, 5, -5, -5}, {-5, -5, 5, -5}};
    static const G E{{-5, 5, 5, 5}, {-5, 5, -5, -5}, {-5, 0, 5, 0}, {-5, -5, 5, -5}};
    static const G F{{-5, 5, -5, 0}, {-5, 5, 5, 5}, {-5, 0, 0, 0}};
    static const G I{{0, 5, 0, -5}};
    static const G L{{-5, 5, -5, -5}, {-5, -5, 5, -5}};
    static const G N{{-5, 5, -5, -5}, {-5, 5, 5, -5}, {5, -5, 5, 5}};
    static const G O{{-5, 5, 5, 5}, {5, 5, 5, -5}, {5, -5, -5, -5}, {-5, -5, -5, 5}};
    static const G P{{-5, 5, -5, -5}, {-5, 5, 5, 5}, {5, 5, 5, 0}, {5, 0, -5, 0}};
    static const G R{{-5, 5, -5, -5}, {-5, 5, 5, 5}, {5, 5, 5, 0}, {5, 0, -5, 0}, {5, 0, 5, -5}};
    static const G S{{-5, 5, 5, 5}, {5, 5, 0, 0}, {0, 0, -5, 0}, {-5, 0, 5, -5}};
    static const G T{{-5, 5, 5, 5}, {0, 5, 0, -5}};
    static const G V{{-5, 5, 0, -5}, {0, -5, 5, 5}};
    static const G W{{-5, 5, -5, -5}, {-5, -5, 0, 0}, {0, 0, 5, -5}, {5, -5, 5, 5}};
    static const G X{{0, -5, 5, 5}, {5, -5, -5, 5}};
    static const G Y{{0, 5, 0, 0}, {0, 0, -5, -5}, {0, 0, 5, -5}};
    static const G Z{{-5, 5, 5, 5}, {5, 5, -5, -5}, {-5, -5, 5, -5}};
    // Only the upper-case letters listed here have strokes, so lower case, digits and spaces all
    // give the empty glyph.
    switch (c) {
    case 'C':
        return C;
    case 'E':
        return E;
    case 'F':
        return F;
    case 'I':
        return I;
    case 'L':
        return L;
    case 'N':
        return N;
    case 'O':
        return O;
    case 'P':
        return P;
    case 'R':
        return R;
    case 'S':
        return S;
    case 'T':
        return T;
    case 'V':
        return V;
    case 'W':
        return W;
    case 'X':
        return X;
    case 'Y':
        return Y;
    case 'Z':
        return Z;
    default:
        return none;
    }
}

void DrawStrokeText(char Character, float x, float y)
{
    const auto& g = StrokeGlyph(Character);
    // An empty glyph draws nothing, so a space in a view name just leaves a gap of one character
    // step.
    if (g.empty())
        return;
    glBegin(GL_LINES);
    for (const TStrokeSegment& s : g) {
        glVertex2f(x + s.X0, y + s.Y0);
        glVertex2f(x + s.X1, y + s.Y1);
    }
    glEnd();
}

// Only references are kept, so the camera and ortho settings must outlive the viewport.
TViewport::TViewport(TCamera& camera, TOrthoViews& ortho) : Camera(camera), Ortho(ortho) {}

void TViewport::SetViewRect(const TViewRect& R)
{
    glViewport(R.X, R.Y, R.W, R.H);
    glScissor(R.X, R.Y, R.W, R.H);
}

void TViewport::PaintViewport(int W, int H, double DevicePixelRatio)
{
    Width = W;
    Height = H;
    // A ratio of zero or below falls back to 1, because the other methods divide by Dpr.
    Dpr = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
    // Width and Height are already stored when a view this small returns before any GL call.
    if (W < 4 || H < 1)
        return;

    glViewport(0, 0, W, H);
    glScissor(0, 0, W, H);
    // This one full clear serves all four views, which is why RenderView may skip its own depth
    // clear.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    // Perspective first (its matrices are kept for picking), then Top, Front and Left.
    for (int v = vkPerspective; v <= vkLeft; ++v) {
        ViewDepthClear = true;
        // The guard resets the flag when each iteration ends, so a RenderView called outside a
        // paint always clears its view's depth.
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{ViewDepthClear};
        RenderView(v);
        const TViewSetup s = ViewSetupOf(v, Camera, Ortho);
        DrawViewLabel(ViewRectOf(v, W, H), s.Name, s.AxisA, s.AxisB, s.SignA, s.SignB);
    }
    // Drawn after all views and labels, so the crosshair lies over them.
    DrawCursorCrosshair();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, W, H);
}

void TViewport::RenderView(int View)
{
    const TViewRect r = ViewRectOf(View, Width, Height);
    SetViewRect(r);
    // Within a paint the whole view's depth was cleared just before, and the views do
    // not overlap (viewport and scissor box), so the view's depth is still clear; a
    // scissored clear costs a full-screen fill in a software renderer.
    if (!ViewDepthClear)
        glClear(GL_DEPTH_BUFFER_BIT);
    // Only the next paint's full clear uses this colour, because this paint's colour clear has
    // already happened.
    glClearColor(0, 0, 0, 1);

    // The orthographic zoom is in logical pixels per unit; GL works in device pixels.
    TOrthoViews ortho = Ortho;
    // For example, a zoom of 40 logical pixels per unit at Dpr 2 becomes 80 device pixels per
    // unit.
    ortho.Zoom = float(Ortho.Zoom * Dpr);
    TGLMatrix projection, modelView;
    ViewMatrices(View, r.W, r.H, Camera, ortho, projection, modelView);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView.data());

    const TViewSetup s = ViewSetupOf(View, Camera, Ortho);
    if (s.Perspective) {
        if (DrawScene)
            DrawScene(View);
        if (DrawPerspectiveExtras)
            DrawPerspectiveExtras();
        // The model-view matrix is reloaded after the hooks so that the saved picking matrix is
        // the view's own, whatever the extras left loaded.
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelView.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, SavedModelView.data());
        glGetDoublev(GL_PROJECTION_MATRIX, SavedProjection.data());
        glGetIntegerv(GL_VIEWPORT, SavedViewport.data());
    } else {
        // The grid goes first with depth test off, so the scene drawn after it covers it.
        DrawOrthoDotGrid(r.W, r.H, s.AxisA, s.AxisB);
        if (DrawScene)
            DrawScene(View);
    }
}

void TViewport::DrawOrthoDotGrid(int w, int h, int a, int b)
{
    // Without a hook the spacing is 0.25.
    const float g = GridSize ? GridSize() : 0.25f;
    const TDotGridLattice L =
        ComputeOrthoDotGrid(w, h, float(Ortho.Zoom * Dpr), g, Ortho.Centre, a, b);
    if (L.Skip)
        return;
    const TVec3 A = AxisVector(a), B = AxisVector(b), C = Ortho.Centre;
    const double cA = Vec3Dot(C, A), cB = Vec3Dot(C, B);
    // The lattice gives the first grid indices I0 and J0 and N, so there are N+1 dots per side; a
    // lattice marked Skip draws nothing.
    const size_t n = size_t(L.N) + 1;
    // The buffer is a member, so its storage is reused across paints rather than reallocated.
    DotBuffer.resize(n * n * 3);
    float* p = DotBuffer.data();
    for (size_t i = 0; i < n; ++i) {
        // da is the offset from the centre's coordinate cA to grid line (I0+i)*g, worked in double
        // before narrowing: with g 0.25, I0 -4 and cA 0.3, da is -1.3.
        const float da = float(double(L.I0 + int64_t(i)) * g - cA);
        for (size_t j = 0; j < n; ++j) {
            const float db = float(double(L.J0 + int64_t(j)) * g - cB);
            *p++ = C.X + A.X * da + B.X * db;
            *p++ = C.Y + A.Y * da + B.Y * db;
            *p++ = C.Z + A.Z * da + B.Z * db;
        }
    }
    // With depth test off the dots write no depth, so they never hide scene geometry.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.28f, 0.28f, 0.3f);
    glPointSize(2.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, DotBuffer.data());
    glDrawArrays(GL_POINTS, 0, GLsizei(n * n));
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_DEPTH_TEST);
}

void TViewport::DrawViewLabel(const TViewRect& R, const char* Text, int a, int b, int SignA,
                              int SignB)
{
    // Window pixels in logical units, over the whole GL view.
    const double lw = Width / Dpr, lh = Height / Dpr;
    // The view rectangle is converted from device to logical pixels, so frames, tripods and names
    // keep the same size at any Dpr.
    const float x = float(R.X / Dpr), y = float(R.Y / Dpr), w = float(R.W / Dpr),
                h = float(R.H / Dpr);
    // The viewport spans the whole GL view, but the scissor box from RenderView still clips the
    // drawing to this view.
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, lw, 0, lh, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);

    glColor3f(0.3f, 0.32f, 0.35f);
    glLineWidth(1.0f);
    // The frame is inset 1 pixel on the left and bottom and 2 on the right and top.
    glBegin(GL_LINE_LOOP);
    glVertex2f(x + 1, y + 1);
    glVertex2f(x + w - 2, y + 1);
    glVertex2f(x + w - 2, y + h - 2);
    glVertex2f(x + 1, y + h - 2);
    glEnd();

    // The tripod corner sits 24 logical pixels in from the view's lower left (y up), with arms 22
    // long.
    const float ox = x + 24, oy = y + 24, L = 22;
    static const char letters[3] = {'X', 'Y', 'Z'};
    glLineWidth(2.0f);
    // One axis along the unit direction (dx, dy): a stroke of length L from the corner,
    // the head at its far end for a positive axis and at the corner for a negative one.
    const auto axis = [&](int Axis, int Sign, float dx, float dy, float LetterGap) {
        const TVec3& c = AxisColors[size_t(Axis)];
        glColor3f(c.X, c.Y, c.Z);
        // For Sign -1 with dx 1, the head is at the corner and sx is -1, so the barbs end at ox+5
        // and the letter sits LetterGap to the left.
        const float hx = Sign > 0 ? ox + dx * L : ox, hy = Sign > 0 ? oy + dy * L : oy;
        const float sx = dx * float(Sign), sy = dy * float(Sign);  // where the head points
        glBegin(GL_LINES);
        glVertex2f(ox, oy);
        glVertex2f(ox + dx * L, oy + dy * L);
        glVertex2f(hx, hy);
        // Each barb runs 5 back along the head's direction and 3 to one side.
        glVertex2f(hx - sx * 5 - sy * 3, hy - sy * 5 + sx * 3);
        glVertex2f(hx, hy);
        glVertex2f(hx - sx * 5 + sy * 3, hy - sy * 5 - sx * 3);
        glEnd();
        DrawStrokeText(letters[Axis], hx + sx * LetterGap, hy + sy * LetterGap);
    };
    axis(a, SignA, 1, 0, 5);
    axis(b, SignB, 0, 1, SignB > 0 ? 7 : 9);

    glColor3f(0.6f, 0.62f, 0.66f);
    // Text must be null-terminated; characters are 9 logical pixels apart, 14 below the view's
    // top.
    for (int i = 0; Text[i] != 0; ++i)
        DrawStrokeText(Text[i], x + 6 + float(i) * 9, y + h - 14);
    // Depth test is restored here, but lighting stays off.
    glEnable(GL_DEPTH_TEST);
}

void TViewport::DrawCursorCrosshair()
{
    int cx = 0, cy = 0;
    // With no hook set, or the cursor outside the view, no crosshair is drawn.
    if (!CursorInView || !CursorInView(cx, cy))
        return;
    const int lw = int(Width / Dpr), lh = int(Height / Dpr);
    if (LastMouseX < 0 || LastMouseY < 0 || LastMouseX >= lw || LastMouseY >= lh)
        return;
    if (cx < 0 || cy < 0 || cx >= lw || cy >= lh)
        return;
    if (HoverView < 0 || HoverView > 3)
        return;
    const TViewRect dev = ViewRectOf(HoverView, Width, Height);
    // The last mouse position must lie in the hover view.
    const int mx = int(LastMouseX * Dpr), my = Height - 1 - int(LastMouseY * Dpr);
    if (mx < dev.X || mx >= dev.X + dev.W || my < dev.Y || my >= dev.Y + dev.H)
        return;

    glViewport(0, 0, Width, Height);
    // The scissor box is narrowed to the hover view, so the crosshair cannot spill into the
    // others.
    glScissor(dev.X, dev.Y, dev.W, dev.H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Width / Dpr, 0, Height / Dpr, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    const TVec3 c = SelectionColor ? SelectionColor() : Vec3(1, 1, 1);
    glColor3f(c.X, c.Y, c.Z);
    glLineWidth(1.0f);
    // The 0.5 offsets put 1-pixel lines on pixel centres; y flips cy into the y-up projection.
    const float x = float(cx) + 0.5f, y = float(Height / Dpr - cy) - 0.5f;
    const float vx = float(dev.X / Dpr), vy = float(dev.Y / Dpr);
    const float vw = float(dev.W / Dpr), vh = float(dev.H / Dpr);
    glBegin(GL_LINES);
    glVertex2f(vx, y);
    glVertex2f(vx + vw, y);
    glVertex2f(x, vy);
    glVertex2f(x, vy + vh);
    glEnd();
    // An 8-pixel square is drawn around the cursor.
    glBegin(GL_LINE_LOOP);
    glVertex2f(x - 4, y - 4);
    glVertex2f(x + 4, y - 4);
    glVertex2f(x + 4, y + 4);
    glVertex2f(x - 4, y + 4);
    glEnd();
    glEnable(GL_DEPTH_TEST);
}
