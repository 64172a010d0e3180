/*
 * Shows the document's scene through its own camera in a main window whose central GL view redraws
 * on a 16 ms timer and whenever the environment changes. Each frame evaluates the animation at the
 * project's current frame and renders it with TCinematicRenderer. The renderer's Camera is read
 * and set through ReadCameraSettings and ApplyCameraSettings, which the camera window reaches
 * through callbacks guarded by a QPointer. Saving runs the AskImageFileName dialog, fixes the
 * extension, renders into the view's framebuffer, flips the rows and writes the file. The
 * Destroying flag and the destructor stop drawing before the GL objects are released.
 */
#include "editor/windows/uCinematicWindow.h"

#include "base/uErrors.h"
#include "base/uTextFile.h"
#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "editor/windows/uCameraWindow.h"
#include "editor/windows/uWindowPlacement.h"
#include "image/uImageCodecs.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"
#include "scene/uScene.h"
#include "scene/uTextures.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

// The order fixes the menu tags 0..3 that RenderSizeClick and UpdateRenderSizeChecks index by; "&"
// marks each caption's mnemonic.
const std::array<TRenderSize, 4> CinematicRenderSizes = {{
    {"&320 x 200", 320, 200},
    {"&640 x 480", 640, 480},
    {"&720p", 1280, 720},
    {"&1080p", 1920, 1080},
}};

std::string DefaultCinematicImageName(const QDateTime& Now)
{
    // No extension is added here; CinematicImageFileName adds one after the dialog.
    return "cinematic_" + Now.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
}

TRgbaImage ImageFromGLRows(const unsigned char* Rows, int W, int H)
{
    TRgbaImage image(W, H);
    for (int y = 0; y < H; ++y) {
        // GL gives the bottom row first, so output row y takes source row H-1-y: with H = 480, row
        // 0 reads row 479. Offsets are computed in size_t so that large sizes do not overflow int.
        const unsigned char* src = Rows + size_t(H - 1 - y) * size_t(W) * 4;
        TRgbaPixel* dst = image.Row(y);
        for (int x = 0; x < W; ++x, src += 4)
            dst[x] = MakeRgbaPixel(src[0], src[1], src[2], 255);
    }
    return image;
}

std::string CinematicImageFileName(const TImageFileChoice& Choice)
{
    // The type's first pattern, "*.bmp" of "Bitmap (*.bmp)", names its extension.
    const std::size_t open = Choice.Filter.find("(*.");
    // For "Bitmap (*.bmp)", open falls on "(*." and end on the closing ")", so the substring taken
    // is "*.bmp". Without "(*." this search result goes unused.
    const std::size_t end =
        Choice.Filter.find_first_of(" )", open == std::string::npos ? 0 : open + 1);
    // Only a Bmp result changes the kind; an empty filter, one without "(*." or any other type
    // leaves PNG.
    TImageFileKind kind = TImageFileKind::Png;
    if (open != std::string::npos && end != std::string::npos)
        if (const TImageFileKind k =
                ImageFileKindFromName(Choice.Filter.substr(open + 1, end - open - 1));
            k == TImageFileKind::Bmp)
            kind = k;
    return WithImageExtension(Choice.Name, kind);
}

void WriteCinematicImage(const TRgbaImage& Image, const std::string& FileName)
{
    namespace fs = std::filesystem;
    // The extension is lowercased, so "Shot.PNG" is written as PNG; any other extension, or none,
    // is refused before a file is opened.
    std::string ext = fs::path(FileName).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool png = ext == ".png";
    if (!png && ext != ".bmp")
        throw EGeneralError("Cannot save \"" + FileName +
                            "\": images are saved as PNG (.png) or BMP (.bmp)");
    try {
        // The writer gets the temporary file's descriptor and turns a failed write into an
        // exception carrying the codec's message.
        SaveFileSafely(FileName, [&](int temporary) {
            std::string message;
            const bool written = png ? WritePngToDescriptor(Image, temporary, message)
                                     : WriteBmpToDescriptor(Image, temporary, message);
            if (!written)
                throw EGeneralError(message);
        });
    } catch (const std::exception& e) {
        // Any std::exception from the write or from SaveFileSafely is raised again with the file
        // name in front of its text.
        throw EGeneralError("Could not save the image \"" + FileName + "\": " + e.what());
    }
}

TCinematicForm::TCinematicForm(TEditorContext& context, QWidget* Parent)
    : QMainWindow(Parent, Qt::Window), Context(context)
{
    FormCreate();
}

TCinematicForm::~TCinematicForm()
{
    Destroying = true;
    if (FrameTimer)
        FrameTimer->stop();
    // Destroying is set first, so a paint or timer tick during teardown does nothing. The
    // renderer's GL objects are released with the view's context current, and only while the view
    // still has a context.
    if (GLView && GLView->context()) {
        GLView->makeCurrent();
        Render.ReleaseGLObjects();
        GLView->doneCurrent();
    }
}

void TCinematicForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Cinematic View"));
    setObjectName(QStringLiteral("CinematicWindow"));
    AskImageFileName = [](QWidget* parent, const std::string& title, const std::string& filter,
                          const std::string& proposed) {
        QFileDialog dialog(parent, QString::fromStdString(title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QString::fromStdString(QtFileFilter(filter)));
        // The suffix the dialog adds follows the file type chosen.
        const auto suffixOf = [](const QString& Filter) {
            // The filter is run through CinematicImageFileName with the name "x", and whatever
            // follows the last dot becomes the suffix, so the dialog and the save agree on the
            // extension.
            const std::string name = CinematicImageFileName({"x", Filter.toStdString()});
            return QString::fromStdString(name.substr(name.find_last_of('.') + 1));
        };
        dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&](const QString& f) { dialog.setDefaultSuffix(suffixOf(f)); });
        dialog.selectFile(QString::fromStdString(proposed));
        // A cancelled dialog, or one with no file, gives an empty name, which SaveViewportImage
        // takes as a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return TImageFileChoice();
        return TImageFileChoice(dialog.selectedFiles().front().toStdString(),
                                dialog.selectedNameFilter().toStdString());
    };
    BuildMenu();
    GLView = new TGLView(this);
    GLView->setObjectName(QStringLiteral("CinematicView"));
    GLView->setAccessibleName(QStringLiteral("Cinematic view"));
    GLView->setCursor(Qt::ArrowCursor);
    GLView->OnPaint = [this] { GLPaint(); };
    GLView->OnResize = [this] {
        if (GLView)
            GLView->update();
    };
    setCentralWidget(GLView);
    // Texture ids are offset by one: 0 or less unbinds, and id 1 binds the manager's texture 0.
    Render.SetTextureBinder([this](int32_t TexId) {
        TTextureManager& textures = Context.Textures();
        if (TexId > 0)
            textures.Bind(TexId - 1);
        else
            textures.Unbind();
    });
    // Dragged smaller, the window keeps its whole menu bar and the smallest picture size.
    setMinimumSize(std::max(menuBar()->sizeHint().width(), 320),
                   menuBar()->sizeHint().height() + 200);
    // 800 x 600 is none of the listed sizes, so no size starts checked.
    SetRenderSize(800, 600);
    FrameTimer = new QTimer(this);
    // 16 ms gives about 60 redraws a second while the window is open.
    FrameTimer->setInterval(16);
    connect(FrameTimer, &QTimer::timeout, this, [this] {
        if (!Destroying && GLView)
            GLView->update();
    });
    FrameTimer->start();
    // The environment and camera windows' edits show at once.
    connect(&Context.Events(), &TEditorEvents::EnvironmentChanged, this, [this] {
        if (GLView)
            GLView->update();
    });
}

QAction* TCinematicForm::MakeMenuItem(QMenu* Menu, const QString& Caption, int Tag,
                                      const std::function<void(int)>& Click)
{
    // The tag is stored in the action and handed to Click. Click is copied into the slot, so a
    // temporary handler from the caller survives, and it runs under RunGuarded.
    QAction* a = Menu->addAction(Caption);
    a->setData(Tag);
    connect(a, &QAction::triggered, this,
            [this, Click, Tag] { RunGuarded(this, [&] { Click(Tag); }); });
    return a;
}

void TCinematicForm::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    MakeMenuItem(file, QStringLiteral("&Save Viewport As Image..."), 0, [this](int) {
        SaveViewportImage();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    MakeMenuItem(file, QStringLiteral("&Close Window"), 0, [this](int) {
        close();
    })->setShortcut(QKeySequence(Qt::Key_Escape));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    RenderSizeMenu = view->addMenu(QStringLiteral("&Render Size"));
    for (int tag = 0; tag < int(CinematicRenderSizes.size()); ++tag)
        MakeMenuItem(RenderSizeMenu, QString::fromLatin1(CinematicRenderSizes[size_t(tag)].Caption),
                     tag, [this](int t) { RenderSizeClick(t); })
            ->setCheckable(true);
    view->addSeparator();
    MakeMenuItem(view, QStringLiteral("&Camera Settings..."), 0,
                 [this](int) { CameraSettingsClick(); });
    MakeMenuItem(view, QStringLiteral("Refresh Contact &AO"), 0,
                 [this](int) { RefreshContactAOClick(); });
    UpdateRenderSizeChecks();
}

void TCinematicForm::ReadCameraSettings(TCameraPlacement& Placement) const
{
    Placement.Position = Render.Camera.Position;
    Placement.Yaw = Render.Camera.Yaw;
    Placement.Pitch = Render.Camera.Pitch;
}

void TCinematicForm::ApplyCameraSettings(const TCameraPlacement& Placement)
{
    Render.Camera.Position = Placement.Position;
    Render.Camera.Yaw = Placement.Yaw;
    // A non-finite pitch becomes 0 and any other pitch is clamped; position and yaw are taken as
    // given.
    Render.Camera.Pitch =
        std::isfinite(Placement.Pitch) ? std::clamp(Placement.Pitch, -89.0f, 89.0f) : 0.0f;
    if (GLView)
        GLView->update();
}

void TCinematicForm::SetRenderSize(int Width, int Height)
{
    // The client area is the GL view, below the menu bar.
    const int menu = menuBar()->sizeHint().height();
    resize(Width, Height + menu);
    if (GLView && layout()) {
        layout()->activate();
        const QSize off = QSize(Width, Height) - GLView->size();
        if (!off.isNull()) {
            resize(size() + off);
            layout()->activate();
        }
    }
    CentreOnScreen(*this);
    UpdateRenderSizeChecks();
    if (GLView)
        GLView->update();
}

void TCinematicForm::UpdateRenderSizeChecks()
{
    if (!RenderSizeMenu)
        return;
    // A size is checked only when the view matches it exactly, and any other size leaves all of
    // them unchecked. Items are matched by position, so the submenu must hold only the size items,
    // in list order.
    const QSize client = GLView ? GLView->size() : QSize();
    const QList<QAction*> items = RenderSizeMenu->actions();
    for (int i = 0; i < items.size() && i < int(CinematicRenderSizes.size()); ++i) {
        const TRenderSize& s = CinematicRenderSizes[size_t(i)];
        items[i]->setChecked(client == QSize(s.Width, s.Height));
    }
}

void TCinematicForm::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    // Keeps the checks in step when the user drags the window.
    UpdateRenderSizeChecks();
}

void TCinematicForm::RenderSizeClick(int Tag)
{
    if (Tag < 0 || Tag >= int(CinematicRenderSizes.size()))
        return;
    const TRenderSize& s = CinematicRenderSizes[size_t(Tag)];
    SetRenderSize(s.Width, s.Height);
}

void TCinematicForm::CameraSettingsClick()
{
    // The camera window may outlive this window: its callbacks do nothing once it is gone.
    QPointer<TCinematicForm> self(this);
    TCameraWindowCallbacks c;
    TEditorContext& context = Context;
    // Looks the environment up at each call and is not tied to this window, so after a document is
    // replaced it gives the new document's environment.
    c.Environment = [&context] { return &context.Document().GetEnvironment(); };
    c.ReadCamera = [self](TCameraPlacement& p) {
        if (self)
            self->ReadCameraSettings(p);
    };
    c.ApplyCamera = [self](const TCameraPlacement& p) {
        if (self)
            self->ApplyCameraSettings(p);
    };
    ShowCameraWindow(Context, std::move(c));
}

void TCinematicForm::RefreshContactAOClick()
{
    // Contact lighting is switched on in the scene and its cached result invalidated before the
    // redraw.
    Context.Document().GetScene().SetContactLightingEnabled(true);
    Context.InvalidateContactLighting();
    if (GLView)
        GLView->update();
}

void TCinematicForm::RenderFrame()
{
    TProjectDocument& document = Context.Document();
    TAnimationEvaluation evaluation;
    const TProjectTime& time = document.GetProjectTime();
    document.EvaluateAnimation(time.GetCurrentFrame(), &evaluation);
    const TPropertyEvaluationContext context = document.CurrentContext(&evaluation);
    // Renders at the view's device size. The view's context must be current; SaveViewportImageTo
    // makes it current before calling.
    Render.RenderFrame(document.GetScene(), &document.GetEnvironment(), context,
                       GLView->DeviceWidth(), GLView->DeviceHeight());
}

void TCinematicForm::GLPaint()
{
    if (Destroying || !GLView)
        return;
    // The view redraws every 16 ms: a failing frame is reported once, not at every tick,
    // until a frame succeeds or the failure changes.
    try {
        RenderFrame();
        LastPaintError.clear();
    } catch (const std::exception& e) {
        // The same message is shown again after a successful frame, because success cleared it.
        if (LastPaintError != e.what()) {
            LastPaintError = e.what();
            ShowErrorBox(this, LastPaintError);
        }
    }
}

void TCinematicForm::SaveViewportImage()
{
    const TImageFileChoice choice = AskImageFileName(
        this, "Save Cinematic Viewport as Image", "PNG Image (*.png)|*.png|Bitmap (*.bmp)|*.bmp",
        DefaultCinematicImageName(QDateTime::currentDateTime()));
    if (choice.Name.empty())
        return;
    SaveViewportImageTo(CinematicImageFileName(choice));
}

void TCinematicForm::SaveViewportImageTo(const std::string& FileName)
{
    if (!GLView)
        return;
    const int w = GLView->DeviceWidth(), h = GLView->DeviceHeight();
    if (w < 1 || h < 1)
        return;
    std::vector<unsigned char> rows(size_t(w) * size_t(h) * 4);
    {
        // The frame is drawn into the view's own framebuffer and read back from it.
        GLView->makeCurrent();
        // Releases the context on leaving the block, even when RenderFrame throws.
        struct TDone {
            TGLView* View;
            ~TDone() { View->doneCurrent(); }
        } done{GLView};
        RenderFrame();
        // glFinish lets the frame complete before it is read. Alignment 1 packs the rows with no
        // padding, which matches the w*h*4 buffer.
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
    // Schedules an ordinary repaint. The file is written only after the context is released, and
    // write errors go to the caller.
    GLView->update();
    WriteCinematicImage(ImageFromGLRows(rows.data(), w, h), FileName);
}

TCinematicForm* FindCinematicView(TEditorContext& Context)
{
    // Null when no window is open under "cinematic" or when it is not this form.
    return qobject_cast<TCinematicForm*>(Context.ToolWindows().Find("cinematic"));
}

TCinematicForm* ShowCinematicView(TEditorContext& Context, const TCameraPlacement& Placement)
{
    QWidget* w = Context.ToolWindows().Recreate("cinematic", [&] {
        auto* f = new TCinematicForm(Context, Context.ParentWindow());
        // The placement is applied while the form is built, before it is returned.
        f->ApplyCameraSettings(Placement);
        return f;
    });
    return static_cast<TCinematicForm*>(w);
}

void UpdateCinematicCamera(TEditorContext& Context, const TCameraPlacement& Placement)
{
    if (TCinematicForm* f = FindCinematicView(Context))
        f->ApplyCameraSettings(Placement);
}
