/*
 * Tool window that loads a source image, lets the user shape a quad over it in the source view,
 * and shows the session's output image in the preview beside it, then saves that image into the
 * project's textures folder and imports it. Every edit goes to FController's session and is
 * followed by RefreshPreview, which rebuilds the output and re-evaluates the Save button and
 * status line. A 30 ms timer follows the project's file name and builds a reduced preview whenever
 * the controller reports one due. An event filter on every child hands keys to FormKeyDown and
 * FormKeyUp before the controls see them.
 */
#include "ripper/ui/uTextureRipperForm.h"

#include "editor/api/uControlKeys.h"
#include "editor/api/uEditorContext.h"
#include "ripper/uTextureRipperExport.h"
#include "ripper/ui/uRipperPreviewView.h"
#include "ripper/ui/uRipperSourceView.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The kind under which the context's tool-window registry shows or creates this form.
const char* const kRipperWindowKind = "TextureRipper";
// Indexed by the position in the output size list, so its order must match that list's items.
const int kOutputSizes[4] = {32, 64, 128, 256};
// Edge in pixels of the reduced preview built by timer ticks; full previews use the session's
// OutputSize.
constexpr int kDragPreviewSize = 64;

// Keys typed into these go to them, not to the window's bindings.
bool IsTextEntry(const QWidget* Widget)
{
    return qobject_cast<const QLineEdit*>(Widget) || qobject_cast<const QComboBox*>(Widget) ||
           qobject_cast<const QAbstractSpinBox*>(Widget);
}

// Opaque screen copy: the alpha byte is ignored, and the pixels stay where they are.
QImage WrapOpaque(const TRgbaImage& Image)
{
    // The QImage borrows the pixel buffer (4 bytes per pixel, rows Width * 4 bytes apart) and does
    // not copy it, so it is valid only while Image's pixels are; RefreshPreview calls copy()
    // because its image is a temporary.
    return QImage(reinterpret_cast<const uchar*>(Image.Pixels().data()), Image.Width(),
                  Image.Height(), Image.Width() * 4, QImage::Format_RGBX8888);
}

// Places the button at a fixed geometry in Parent; the panels use no layouts.
QPushButton* MakeButton(QWidget* Parent, const char* Caption, const char* Name, QRect Geometry)
{
    auto* b = new QPushButton(QString::fromUtf8(Caption), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setGeometry(Geometry);
    return b;
}

// adjustSize makes the label exactly as wide as its caption at the given position.
QLabel* MakeLabel(QWidget* Parent, const char* Caption, int Left, int Top)
{
    auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
    l->move(Left, Top);
    l->adjustSize();
    return l;
}

// Every list is 205 px wide at x 10, matching the name edit and target label in the side panel.
QComboBox* MakeList(QWidget* Parent, const char* Name, QStringList Items, int Chosen, int Top)
{
    auto* c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->addItems(Items);
    c->setCurrentIndex(Chosen);
    c->setGeometry(10, Top, 205, 24);
    return c;
}

}  // namespace

// Context is held by reference and must outlive the form; FProjectPath starts from the context's
// project file name.
TTextureRipperForm::TTextureRipperForm(TEditorContext& Context, TOnImported OnImported,
                                       TMillisecondClock Clock, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Context(Context), OnImported(std::move(OnImported)),
      FController(std::move(Clock)), FProjectPath(Context.ProjectFileName())
{
    FormCreate();
}

// Stops the 30 ms tick before QObject's destructor deletes the children, the timer among them.
TTextureRipperForm::~TTextureRipperForm()
{
    Timer->stop();
}

void TTextureRipperForm::FormCreate()
{
    setObjectName(QStringLiteral("TextureRipperForm"));
    // Closing the window, including with the Close button, deletes the form.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Texture Ripper"));
    setMinimumSize(760, 520);  // the left panel's buttons stay inside it
    resize(1100, 700);
    // Centres the window on the primary screen; when there is none it stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // File drops are handled by dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(BuildToolBar());
    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    // Created without a parent; BuildViewPanel reparents it under its panel.
    SourceView = new TRipperSourceView(FController, nullptr);
    QWidget* left = BuildViewPanel(QStringLiteral("Source photograph"), SourceView);
    // The source panel keeps 430 px while the preview panel takes the remaining width (stretch 1).
    left->setFixedWidth(430);
    middle->addWidget(left);
    PreviewView = new TRipperPreviewView(nullptr);
    middle->addWidget(BuildViewPanel(QStringLiteral("Result preview"), PreviewView), 1);
    middle->addWidget(BuildSidePanel());
    root->addLayout(middle, 1);
    StatusLabel = new QLabel(QStringLiteral("Load an image to begin."), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setFixedHeight(22);
    StatusLabel->setContentsMargins(8, 0, 0, 0);
    root->addWidget(StatusLabel);

    // Needs SourceView, so it follows the panels' construction.
    WireSourceView();
    Timer = new QTimer(this);
    Timer->setInterval(30);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
    Timer->start();

    // The window sees keys before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // These read NameEdit, TargetLabel and SaveButton, so they run after the side panel exists;
    // with no image loaded Save stays disabled.
    UpdateTargetLabel();
    UpdateSaveButton();
}

QWidget* TTextureRipperForm::BuildToolBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(34);
    connect(MakeButton(bar, "Open Image...", "OpenImageButton", {4, 4, 92, 26}),
            &QPushButton::clicked, this, [this] { OpenImageClick(); });
    connect(MakeButton(bar, "Reset Quad", "ResetQuadButton", {100, 4, 82, 26}),
            &QPushButton::clicked, this, [this] {
                // The quad changes the output, so a full-size preview is rebuilt, unlike the two
                // view buttons below, which only repaint.
                FController.Session().ResetQuad();
                RefreshPreview(true);
                SourceView->update();
            });
    connect(MakeButton(bar, "Fit Image", "FitImageButton", {186, 4, 72, 26}), &QPushButton::clicked,
            this, [this] {
                FController.FitToView();
                SourceView->update();
            });
    connect(MakeButton(bar, "Actual Pixels", "ActualPixelsButton", {262, 4, 88, 26}),
            &QPushButton::clicked, this, [this] {
                FController.ResetView();
                SourceView->update();
            });
    return bar;
}

// Each control is filled before its signal is connected, so building the panel fires no change
// handler and the session keeps its own settings until the user touches a control.
QWidget* TTextureRipperForm::BuildSidePanel()
{
    auto* side = new QWidget(this);
    side->setFixedWidth(230);
    const TTextureRipperSession& s = FController.Session();
    MakeLabel(side, "Texture name", 10, 12);
    NameEdit = new QLineEdit(QString::fromStdString(s.OutputName), side);
    NameEdit->setObjectName(QStringLiteral("TextureNameEdit"));
    NameEdit->setGeometry(10, 30, 205, 24);
    connect(NameEdit, &QLineEdit::textChanged, this, [this] { TextureNameChange(); });

    MakeLabel(side, "Output size", 10, 66);
    SizeList =
        MakeList(side, "OutputSizeList", {"32 x 32", "64 x 64", "128 x 128", "256 x 256"}, 1, 86);
    MakeLabel(side, "Sampling", 10, 122);
    SamplingList = MakeList(side, "SamplingList", {"Nearest", "Bilinear"}, 0, 142);
    MakeLabel(side, "Result preview", 10, 178);
    PreviewModeList = MakeList(side, "PreviewModeList", {"Single texture", "3 x 3 tiled"}, 0, 198);
    // One handler for all three lists; it rereads every setting each time.
    for (QComboBox* c : {SizeList, SamplingList, PreviewModeList})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { OutputSettingChange(); });

    // TransformClick codes: 0 rotates, 1 flips horizontally, 2 flips vertically.
    connect(MakeButton(side, "Rotate 90", "RotateButton", {10, 265, 90, 26}), &QPushButton::clicked,
            this, [this] { TransformClick(0); });
    connect(MakeButton(side, "Flip H", "FlipHButton", {105, 265, 62, 26}), &QPushButton::clicked,
            this, [this] { TransformClick(1); });
    connect(MakeButton(side, "Flip V", "FlipVButton", {172, 265, 56, 26}), &QPushButton::clicked,
            this, [this] { TransformClick(2); });

    MakeLabel(side, "Project target", 10, 310);
    TargetLabel = new QLabel(side);
    TargetLabel->setObjectName(QStringLiteral("TargetLabel"));
    TargetLabel->setGeometry(10, 330, 205, 44);
    TargetLabel->setWordWrap(true);
    TargetLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // "&&" shows a single ampersand, since Qt reads a lone "&" as a mnemonic marker.
    // UpdateSaveButton enables it later.
    SaveButton = MakeButton(side, "Save && Import", "SaveImportButton", {10, 395, 205, 32});
    SaveButton->setEnabled(false);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveImportClick(); });
    connect(MakeButton(side, "Close", "CloseButton", {10, 433, 205, 26}), &QPushButton::clicked,
            this, &QWidget::close);
    return side;
}

// A 24 px header carrying Caption above View, which fills the rest of the panel.
QWidget* TTextureRipperForm::BuildViewPanel(const QString& Caption, QWidget* View)
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QWidget(panel);
    head->setFixedHeight(24);
    auto* label = new QLabel(Caption, head);
    label->move(8, 4);
    layout->addWidget(head);
    View->setParent(panel);
    layout->addWidget(View, 1);
    return panel;
}

void TTextureRipperForm::WireSourceView()
{
    // The middle button, or any button while Space has latched pan mode, starts a pan; the left
    // button otherwise goes to the controller's MouseDown; other buttons only repaint.
    SourceView->OnMousePress = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::MiddleButton || FPanMode)
            FController.BeginPan(p.x(), p.y());
        else if (e->button() == Qt::LeftButton)
            FController.MouseDown(p.x(), p.y());
        SourceView->update();
    };
    SourceView->OnMouseMove = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        // Shift and Ctrl are passed as two separate flags on every move, pressed or not.
        FController.MouseMove(p.x(), p.y(), e->modifiers() & Qt::ShiftModifier,
                              e->modifiers() & Qt::ControlModifier);
        SourceView->update();
    };
    SourceView->OnMouseRelease = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        // The release position is applied as a final move before MouseUp, then a full-size preview
        // replaces the reduced previews built during the drag.
        FController.MouseMove(p.x(), p.y(), e->modifiers() & Qt::ShiftModifier,
                              e->modifiers() & Qt::ControlModifier);
        FController.MouseUp();
        RefreshPreview(true);
        SourceView->update();
    };
    SourceView->OnWheel = [this](QWheelEvent* e) {
        // Only the vertical wheel delta zooms; a purely horizontal scroll returns without repaint.
        const int delta = e->angleDelta().y();
        if (delta == 0 && e->angleDelta().x() != 0)
            return;  // a sideways scroll is no zoom
        const QPoint p = e->position().toPoint();
        FController.ZoomAt(p.x(), p.y(), delta);
        SourceView->update();
    };
    SourceView->OnResize = [this] {
        // Keeps the controller's view size in step with the widget so fitting and zooming use
        // current bounds.
        FController.SetViewSize(SourceView->width(), SourceView->height());
        SourceView->update();
    };
}

// The textures folder and the target text both derive from the path, so the label and the button
// are refreshed.
void TTextureRipperForm::SetProjectPath(const std::string& FileName)
{
    FProjectPath = FileName;
    UpdateTargetLabel();
    UpdateSaveButton();
}

// Called on every timer tick and before each save.
void TTextureRipperForm::FollowProjectPath()
{
    // Save As gives the project its (new) name while this window is open.
    const std::string current = Context.ProjectFileName();
    if (current != FProjectPath)
        SetProjectPath(current);
}

// FLastInfo keeps the last non-error message so a cleared selection error can bring it back;
// FSelectionError is reset here, so callers set it after calling.
void TTextureRipperForm::SetStatus(const std::string& Text, bool IsError)
{
    FStatusIsError = IsError;
    FSelectionError = false;
    if (!IsError)
        FLastInfo = Text;
    StatusLabel->setText(QString::fromStdString(Text));
    StatusLabel->setStyleSheet(IsError ? QStringLiteral("color: red;") : QString());
}

void TTextureRipperForm::UpdateTargetLabel()
{
    TargetLabel->setText(
        QString::fromStdString(TextureTargetText(FProjectPath, NameEdit->text().toStdString())));
}

// Save needs a loaded image, a valid selection, a non-empty sanitized name and a non-empty
// textures folder for the project path; any one missing disables it.
void TTextureRipperForm::UpdateSaveButton()
{
    const TTextureRipperSession& s = FController.Session();
    std::string message, name, folder;
    const bool loaded = s.HasSourceImage();
    const bool valid = loaded && s.ValidateSelection(message);
    SanitizeTextureName(NameEdit->text().toStdString(), name);
    ProjectTexturesFolder(FProjectPath, folder);
    SaveButton->setEnabled(valid && !name.empty() && !folder.empty());
    // A selection error is shown as a red status; once the selection is valid again, only an error
    // that came from the selection is replaced by the last info message, and other errors stay.
    if (loaded && !valid) {
        SetStatus(message, true);
        // Set after SetStatus, which clears it.
        FSelectionError = true;
    } else if (valid && FSelectionError) {
        SetStatus(FLastInfo, false);
    }
}

void TTextureRipperForm::OpenImageClick()
{
    const std::string name =
        Context.Dialogs().OpenFileName(this, ImageOpenFilter(), "Open Source Image");
    // An empty name means the dialog was cancelled.
    if (!name.empty())
        LoadSourceFile(name);
}

bool TTextureRipperForm::LoadSourceFile(const std::string& FileName)
{
    TTextureRipperSession& s = FController.Session();
    std::string message;
    if (!s.LoadSourceImage(FileName, message)) {
        // The status shows only the file's name, not its full path, followed by the session's
        // reason.
        SetStatus("Cannot open " +
                      QFileInfo(QString::fromStdString(FileName)).fileName().toStdString() + ": " +
                      message,
                  true);
        UpdateSaveButton();
        return false;
    }
    // The view's image rests on the session's source pixels without a copy.
    SourceView->SetBitmap(WrapOpaque(*s.Source()));
    // The view size is set first so FitToView fits the current widget bounds.
    FController.SetViewSize(SourceView->width(), SourceView->height());
    FController.FitToView();
    SetStatus("Loaded: " + QFileInfo(QString::fromStdString(FileName)).fileName().toStdString(),
              false);
    RefreshPreview(true);
    return true;
}

// Full builds at the session's OutputSize, otherwise at 64 px; without a source image nothing
// happens.
void TTextureRipperForm::RefreshPreview(bool Full)
{
    const TTextureRipperSession& s = FController.Session();
    if (!s.HasSourceImage())
        return;
    std::string message;
    const auto image = s.BuildOutputImage(Full ? s.OutputSize : kDragPreviewSize, message);
    // Reported whether the build succeeded or not, so the controller does not keep asking for the
    // same preview.
    FController.PreviewDone();
    if (image) {
        PreviewView->SetBitmap(WrapOpaque(*image).copy());
    } else {
        // On failure the preview is cleared and the reason shown; UpdateSaveButton below can still
        // replace it with a selection message.
        PreviewView->SetBitmap(QImage());
        SetStatus(message, true);
    }
    RedrawViews();
    UpdateSaveButton();
}

void TTextureRipperForm::RedrawViews()
{
    SourceView->update();
    PreviewView->update();
}

// Copies every control into the session each time; a list index of -1 (no item chosen) leaves
// OutputSize as it was.
void TTextureRipperForm::OutputSettingChange()
{
    TTextureRipperSession& s = FController.Session();
    s.OutputName = NameEdit->text().toStdString();
    const int size = SizeList->currentIndex();
    if (size >= 0 && size < 4)
        s.OutputSize = kOutputSizes[size];
    s.Bilinear = SamplingList->currentIndex() == 1;
    PreviewView->SetTiled(PreviewModeList->currentIndex() == 1);
    RefreshPreview(true);
}

// The name does not change the pixels, so no preview is rebuilt.
void TTextureRipperForm::TextureNameChange()
{
    FController.Session().OutputName = NameEdit->text().toStdString();
    UpdateTargetLabel();
    UpdateSaveButton();
}

void TTextureRipperForm::TransformClick(int Which)
{
    TTextureRipperSession& s = FController.Session();
    // Quarter turns cycle 0 to 3: at 3 a click gives 0.
    if (Which == 0)
        s.QuarterTurns = (s.QuarterTurns + 1) % 4;
    else if (Which == 1)
        s.FlipH = !s.FlipH;
    else
        s.FlipV = !s.FlipV;
    RefreshPreview(true);
}

void TTextureRipperForm::SaveImportClick()
{
    // Picks up a Save As made since the last tick, which may change the folder and so the button's
    // state.
    FollowProjectPath();
    // Enter reaches here even while the button is disabled.
    if (!SaveButton->isEnabled())
        return;
    const TTextureRipperSession& s = FController.Session();
    std::string message;
    // Built afresh at full size rather than reused from the preview.
    const auto image = s.BuildOutputImage(s.OutputSize, message);
    if (!image) {
        SetStatus(message, true);
        return;
    }
    TTextureRipperSaveResult result;
    {
        // The scope lasts only as long as SaveAndImport.
        TTextureContextScope gl(Context);
        SaveAndImport(*image, FProjectPath, NameEdit->text().toStdString(), result,
                      &Context.Textures());
    }
    if (!result.Success) {
        SetStatus(result.Message, true);
        return;
    }
    SetStatus("Imported: " + result.RelativePath, false);
    // Runs only after a successful import, and only when a callback was given.
    if (OnImported)
        OnImported(*this, result);
}

void TTextureRipperForm::TimerTick()
{
    FollowProjectPath();
    // Reduced previews come only from here; clicks, keys and setting changes build full ones
    // directly.
    if (FController.PreviewDue(false))
        RefreshPreview(false);
}

// Returns true when the key is consumed. Order: text entries keep every key but Return and Enter;
// Space over the source view latches pan; a focused control's own keys press it; Return or Enter
// saves; arrows nudge the selected point.
bool TTextureRipperForm::FormKeyDown(QKeyEvent* Event)
{
    QWidget* focus = focusWidget();
    const int key = Event->key();
    if (IsTextEntry(focus) && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // The text-entry check comes first, so typing a space in the name field still types it even
    // with the pointer over the source view.
    if (key == Qt::Key_Space && (focus == SourceView || PointerOver(*SourceView))) {
        FPanMode = true;
        return true;
    }
    // A focused button takes Space and Enter, as everywhere.
    if (ControlOperatesKey(focus, key))
        return PressFocusedButton(*this, *Event);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Save & Import is the window's default button.
        if (qobject_cast<QComboBox*>(focus))
            return false;
        SaveImportClick();
        return true;
    }
    double dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    // Shift makes a step of 10: Shift+Left nudges by (-10, 0).
    const double step = (Event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
    FController.NudgeSelectedPoint(dx * step, dy * step);
    RefreshPreview(true);
    SourceView->update();
    return true;
}

bool TTextureRipperForm::FormKeyUp(QKeyEvent* Event)
{
    // Only the Space that panned: a button's own Space presses it on release.
    if (Event->key() != Qt::Key_Space || !FPanMode)
        return false;
    // Auto-repeated releases are consumed but keep the latch, so holding Space keeps panning.
    if (!Event->isAutoRepeat())
        FPanMode = false;
    return true;
}

bool TTextureRipperForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Installed on every child in FormCreate, so child key events reach FormKeyDown and FormKeyUp
    // first.
    if (Event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(Event)))
        return true;
    if (Event->type() == QEvent::KeyRelease && FormKeyUp(static_cast<QKeyEvent*>(Event)))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

void TTextureRipperForm::keyPressEvent(QKeyEvent* Event)
{
    // Keys that arrive at the form itself pass through the same handlers.
    if (!FormKeyDown(Event))
        QWidget::keyPressEvent(Event);
}

void TTextureRipperForm::keyReleaseEvent(QKeyEvent* Event)
{
    if (!FormKeyUp(Event))
        QWidget::keyReleaseEvent(Event);
}

void TTextureRipperForm::changeEvent(QEvent* Event)
{
    // A Space released in another window would leave the pan latched.
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow())
        FPanMode = false;
    QWidget::changeEvent(Event);
}

void TTextureRipperForm::dragEnterEvent(QDragEnterEvent* Event)
{
    // Any drag carrying URLs is accepted; the drop decides what to load.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TTextureRipperForm::dropEvent(QDropEvent* Event)
{
    // Only the first URL is loaded; a non-file URL gives an empty local path, which LoadSourceFile
    // reports as a load failure.
    const QList<QUrl> urls = Event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    Event->acceptProposedAction();
    LoadSourceFile(urls.first().toLocalFile().toStdString());
}

TTextureRipperForm* ShowTextureRipper(TEditorContext& Context,
                                      TTextureRipperForm::TOnImported OnImported)
{
    // The factory runs only when a window must be created; it captures OnImported by reference and
    // moves it into the new form.
    QWidget* w = Context.ToolWindows().ShowOrCreate(kRipperWindowKind, [&] {
        return new TTextureRipperForm(Context, std::move(OnImported), {}, Context.ParentWindow());
    });
    // The cast yields null when the window under this kind is not a TTextureRipperForm, and null
    // is then returned; a form found gets the current project path on every show.
    auto* form = qobject_cast<TTextureRipperForm*>(w);
    if (form)
        form->SetProjectPath(Context.ProjectFileName());
    return form;
}
