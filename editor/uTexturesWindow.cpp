/*
 * Runs the textures window: a grid of TTexCellPanel cells, one per texture in the context's
 * texture manager. RefreshList deletes and rebuilds the cells, and LayoutCells places them from
 * the viewport width through TextureCellPosition. The selection lives in FSelectedIndex and is
 * changed only through SelectTexture, by clicks, arrow keys or import events, and each change is
 * announced to accessibility. The buttons import, delete and reload textures, then rebuild the
 * list and call OnTexturesChanged. ReportingChange makes the form ignore a TexturesChanged event
 * that arrives during its own callback. Thumbnails are decoded small and cached per path against
 * the file's modification time and size.
 */
#include "editor/uTexturesWindow.h"

#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "editor/api/uEditorShell.h"
#include "editor/uTextureCellList.h"
#include "image/uImageCodecs.h"
#include "scene/uTextureUses.h"
#include "scene/uTextures.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kThumbnailSide = 128;
// Horizontal and vertical distance between cell origins. The layout treats kPitchX - 8 as the
// width a row needs per column, with no gap after the last one.
constexpr int kPitchX = 168;
constexpr int kPitchY = 198;
const char* const kTexturesWindowKind = "Textures";

TImageSizeLimits TextureLimits()
{
    TImageSizeLimits limits;
    limits.MaxSide = INT32_MAX;  // as the registry: only the byte count limits a texture
    limits.MaxBytes = kMaxTextureBytes;
    return limits;
}

// Fills the full 128 by 128 square regardless of aspect ratio: a 128x64 image is stretched to
// twice its height. Null images and images already that size come back unchanged.
QImage Stretched(const QImage& Image)
{
    if (Image.isNull() || Image.size() == QSize(kThumbnailSide, kThumbnailSide))
        return Image;
    return Image.scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

QString TextureListEntry(int32_t Index, const std::string& Name)
{
    // One-based for people, so index 0 named "Brick" reads "1: Brick".
    return QStringLiteral("%1: %2").arg(Index + 1).arg(QString::fromStdString(Name));
}

QImage LoadTextureThumbnail(const std::string& FileName)
{
    // Our own decoders, not the toolkit's: theirs walk whatever stands before, between or
    // after a JPEG's scans and every chunk before a PNG's data, however long the file.
    const TImageFileKind kind = ImageFileKindFromName(FileName);
    // Unknown extensions and paths that are not regular files give a null image without decoding.
    if (kind == TImageFileKind::Unknown || !QFileInfo(QString::fromStdString(FileName)).isFile())
        return {};
    // Same byte limit as imported textures, plus a reduction towards the thumbnail side.
    TImageSizeLimits limits = TextureLimits();
    limits.ReduceToSide = kThumbnailSide;
    TImageDecodeResult r = DecodeImageFile(FileName, kind, limits);
    if (r.Status != TImageDecodeStatus::Ok || !r.Image)
        return {};
    const TRgbaImage& image = *r.Image;
    // Wraps the decoder's RGBA buffer without copying, with 4 bytes per pixel per row.
    const QImage wrapped(reinterpret_cast<const uchar*>(image.Pixels().data()), image.Width(),
                         image.Height(), image.Width() * 4, QImage::Format_RGBA8888);
    // r owns the pixels and dies on return. Stretched hands back the wrapper itself when the image
    // is already 128 square, so copy() gives the result its own pixels.
    return Stretched(wrapped).copy();
}

QPoint TextureCellPosition(int Index, int Width)
{
    // With Width 540 there are 548/168 = 3 columns, a spare of 540 - 496 = 44 and a margin of 22.
    // Index 4 then lands at (190, 206). With Width 100 there is still one column, and the margin
    // floors at 8.
    const int columns = std::max(1, (Width + 8) / kPitchX);
    const int spare = Width - (columns * kPitchX - 8);
    const int margin = std::max(8, spare / 2);
    return QPoint(margin + (Index % columns) * kPitchX, (Index / columns) * kPitchY + 8);
}

// ---------------------------------------------------------------------------------------

TTexCellPanel::TTexCellPanel(int32_t TextureIndex, QWidget* Parent)
    : QFrame(Parent), TextureIndex(TextureIndex)
{
    // A fixed size keeps every cell inside the pitch grid.
    setFixedSize(CellWidth, CellHeight);
    setAutoFillBackground(true);
    setLineWidth(2);
    Image = new QLabel(this);
    Image->setGeometry(16, 8, kThumbnailSide, kThumbnailSide);
    Image->setAlignment(Qt::AlignCenter);
    NameLabel = new QLabel(this);
    NameLabel->setGeometry(4, 142, 152, 18);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);
    SizeLabel = new QLabel(this);
    SizeLabel->setGeometry(4, 162, 152, 16);
    SizeLabel->setStyleSheet(QStringLiteral("color: #808080;"));
    // A click anywhere in the cell selects it.
    for (QLabel* l : {Image, NameLabel, SizeLabel})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sets the unselected frame and background from the start.
    SetSelected(false);
}

void TTexCellPanel::SetSelected(bool Selected)
{
    this->Selected = Selected;
    setFrameStyle(QFrame::Panel | (Selected ? QFrame::Sunken : QFrame::Raised));
    QPalette p = palette();
    // Unselected cells take the application palette's window colour, because the cell's own
    // palette was overwritten when it was last selected.
    p.setColor(QPalette::Window, Selected ? QColor(0xDD, 0xED, 0xFF)
                                          : QGuiApplication::palette().color(QPalette::Window));
    setPalette(p);
}

void TTexCellPanel::mousePressEvent(QMouseEvent* Event)
{
    // Only the left button reports a click. Every press still reaches QFrame.
    if (Event->button() == Qt::LeftButton && OnClick)
        OnClick(*this);
    QFrame::mousePressEvent(Event);
}

// ---------------------------------------------------------------------------------------

TTexturesForm::TTexturesForm(TEditorContext& Context, std::function<void()> OnTexturesChanged,
                             QWidget* Parent)
    : QWidget(Parent, Qt::Window), Context(Context), Manager(&Context.Textures()),
      OnTexturesChanged(std::move(OnTexturesChanged))
{
    FormCreate();
}

TTexturesForm::~TTexturesForm()
{
    // Deleting a cell removes it from CellHost's children, so Qt does not delete it a second time.
    ClearCells();
}

void TTexturesForm::FormCreate()
{
    setObjectName(QStringLiteral("TexturesForm"));
    // Closing the window destroys the form.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Textures"));
    setMinimumSize(200, 200);
    resize(540, 480);
    // Centres the 540x480 window on the primary screen's free area, if there is a screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must come from NewTextureCellList, or the accessibility factory would not recognise the box
    // as the list.
    ScrollBox = NewTextureCellList(this);
    ScrollBox->setObjectName(QStringLiteral("TextureScrollBox"));
    // CellHost keeps the size LayoutCells gives it, and the scroll bars follow that size.
    ScrollBox->setWidgetResizable(false);
    // No parent here: setWidget takes ownership.
    CellHost = new QWidget();
    ScrollBox->setWidget(CellHost);
    // The columns follow the scroll box's client width. The window's own resize comes
    // before its layout has sized the scroll box (on the first show the client area is
    // still the toolkit's default of about 100 pixels), so the cells are laid out when
    // the client area itself changes size, scroll bars coming and going included.
    ScrollBox->viewport()->installEventFilter(this);
    // The arrow keys, Home and End select cells while the box has the focus.
    ScrollBox->installEventFilter(this);
    ScrollBox->setFocusPolicy(Qt::StrongFocus);
    ScrollBox->setAccessibleName(QStringLiteral("Textures"));
    auto* box = new QVBoxLayout();
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(ScrollBox);
    layout->addLayout(box, 1);
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("TextureCountLabel"));
    CountLabel->setFixedHeight(20);
    layout->addWidget(CountLabel);
    const auto addButton = [&](const char* caption, const char* name, auto handler) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(28);
        connect(b, &QPushButton::clicked, this, handler);
        layout->addWidget(b);
    };
    addButton("Add Texture...", "AddTextureButton", [this] { AddTextureClick(); });
    addButton("Delete Selected", "DeleteTextureButton", [this] { DeleteSelectedClick(); });
    addButton("Refresh", "RefreshTexturesButton", [this] { RefreshClick(); });

    TEditorEvents& events = Context.Events();
    // A change made elsewhere rebuilds the list, and an import event selects the new texture if
    // its cell exists.
    connect(&events, &TEditorEvents::TexturesChanged, this, [this] { TexturesChangedElsewhere(); });
    connect(&events, &TEditorEvents::TextureImported, this,
            [this](int Index) { SelectTexture(Index); });
    // Builds the first list with nothing selected.
    RefreshList(-1);
}

QString TTexturesForm::CountText() const
{
    return CountLabel->text();
}

void TTexturesForm::ClearCells()
{
    for (TTexCellPanel* c : Cells)
        delete c;
    Cells.clear();
}

// A missing file gets stamp and size -1, caches a null image, and decodes nothing. A cached
// thumbnail is reused only when both the modification time and the byte count still match, so a
// file rewritten in place is decoded again. Entries are never removed.
QImage TTexturesForm::Thumbnail(const std::string& Path)
{
    const QFileInfo info(QString::fromStdString(Path));
    const int64_t stamp = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    const int64_t bytes = info.exists() ? info.size() : -1;
    auto it = ThumbnailCache.find(Path);
    if (it != ThumbnailCache.end() && it->second.Stamp == stamp && it->second.Bytes == bytes)
        return it->second.Image;
    QImage image = stamp < 0 ? QImage() : LoadTextureThumbnail(Path);
    ThumbnailCache[Path] = {stamp, bytes, image};
    return image;
}

void TTexturesForm::RefreshList(int32_t SelectIndex)
{
    // Every rebuild drops the selection, and only SelectIndex restores one.
    ClearCells();
    FSelectedIndex = -1;
    if (!Manager)
        return;
    for (int32_t i = 0; i < Manager->Count(); ++i) {
        auto* cell = new TTexCellPanel(i, CellHost);
        cell->setObjectName(QStringLiteral("TextureCell%1").arg(i));
        const TTextureRec& rec = Manager->GetTexture(i);
        // A white square stands in when the thumbnail is null: missing file, unknown kind or
        // failed decode.
        QPixmap pixmap(kThumbnailSide, kThumbnailSide);
        pixmap.fill(Qt::white);
        const QImage thumbnail = Thumbnail(rec.Path);
        if (!thumbnail.isNull())
            pixmap = QPixmap::fromImage(thumbnail);
        cell->Image->setPixmap(pixmap);
        cell->NameLabel->setText(QString::fromStdString(rec.Name));
        cell->SizeLabel->setText(QStringLiteral("%1x%2").arg(rec.Width).arg(rec.Height));
        cell->setAccessibleName(TextureListEntry(i, rec.Name));
        cell->setAccessibleDescription(cell->SizeLabel->text());
        cell->OnClick = [this](TTexCellPanel& c) { CellClick(c); };
        // Widgets added to a host that is already shown stay hidden until shown themselves.
        cell->show();
        Cells.push_back(cell);
    }
    // Cells are placed only once all exist. The label then reads, for example, "3 texture(s)".
    LayoutCells();
    CountLabel->setText(QStringLiteral("%1 texture(s)").arg(Cells.size()));
    // SelectTexture ignores an index past the new list.
    if (SelectIndex >= 0)
        SelectTexture(SelectIndex);
}

void TTexturesForm::LayoutCells()
{
    const int width = ScrollBox->viewport()->width();
    int bottom = 0;
    for (size_t i = 0; i < Cells.size(); ++i) {
        const QPoint at = TextureCellPosition(static_cast<int>(i), width);
        Cells[i]->move(at);
        bottom = std::max(bottom, at.y() + TTexCellPanel::CellHeight);
    }
    // The host takes the viewport's width, so only a vertical scroll bar appears. Its height
    // covers the lowest cell plus an 8-pixel margin.
    CellHost->resize(width, bottom + 8);
}

bool TTexturesForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Relayout on viewport resize, because the column count depends on the viewport's width.
    if (ScrollBox && Watched == ScrollBox->viewport() && Event->type() == QEvent::Resize)
        LayoutCells();
    if (ScrollBox && Watched == ScrollBox && Event->type() == QEvent::FocusIn)
        AnnounceCell(nullptr);
    if (ScrollBox && Watched == ScrollBox && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        // Only unmodified keys are handled. A handled key is swallowed, so the scroll area does
        // not scroll by itself.
        if (key->modifiers() == Qt::NoModifier && CellKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TTexturesForm::CellKey(int Key)
{
    const int count = CellCount();
    // Same column formula as TextureCellPosition, so Up and Down move exactly one row.
    const int columns = std::max(1, (ScrollBox->viewport()->width() + 8) / kPitchX);
    const int at = FSelectedIndex;
    int to = at;
    switch (Key) {
    case Qt::Key_Left:
        to = at - 1;
        break;
    case Qt::Key_Right:
        to = at + 1;
        break;
    case Qt::Key_Up:
        to = at - columns;
        break;
    case Qt::Key_Down:
        // With nothing selected, Down starts at the first cell. Left and Up then clamp to 0, and
        // Right gives 0.
        to = at < 0 ? 0 : at + columns;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count - 1;
        break;
    default:
        return false;
    }
    // With 7 cells in 3 columns, Down from 5 gives 8, which is clamped to 6. On an empty list the
    // key is still swallowed, but nothing is selected.
    if (count > 0 && (at < 0 || to != at))
        SelectTexture(std::clamp(to, 0, count - 1));
    return true;
}

void TTexturesForm::SelectTexture(int32_t Index)
{
    // Indexes without a cell, for example an import announced before a rebuild, are ignored.
    if (Index < 0 || Index >= CellCount())
        return;
    // The old cell is captured before FSelectedIndex changes so the announcement can report it
    // losing the selection.
    TTexCellPanel* previous =
        FSelectedIndex >= 0 && FSelectedIndex < CellCount() ? Cell(FSelectedIndex) : nullptr;
    FSelectedIndex = Index;
    for (TTexCellPanel* c : Cells)
        c->SetSelected(c->TextureIndex == Index);
    // Scrolls the box so the new cell is in view.
    ScrollBox->ensureWidgetVisible(Cells[static_cast<size_t>(Index)]);
    AnnounceCell(previous);
}

void TTexturesForm::AnnounceCell(TTexCellPanel* Previous)
{
    AnnounceTextureCell(*ScrollBox, Previous,
                        FSelectedIndex >= 0 && FSelectedIndex < CellCount() ? Cell(FSelectedIndex)
                                                                            : nullptr);
}

void TTexturesForm::CellClick(TTexCellPanel& Cell)
{
    // Clicking the current cell changes nothing and sends no new announcement.
    if (Cell.TextureIndex != FSelectedIndex)
        SelectTexture(Cell.TextureIndex);
}

void TTexturesForm::TexturesChangedElsewhere()
{
    // Skips the rebuild while this form reports its own change, because it has just rebuilt.
    if (!ReportingChange)
        RefreshList(-1);
}

void TTexturesForm::AddTextureClick()
{
    if (!Manager)
        return;
    const std::string file = Context.Dialogs().OpenFileName(this, ImageOpenFilter(), {});
    if (file.empty())
        return;
    // Refused with a word, unlike a file that does not load: the name is fine on disk.
    if (const std::string problem = TexturePathProblem(ExpandTexturePath(file)); !problem.empty()) {
        Context.Dialogs().Warn(this, "Textures", problem);
        return;
    }
    int32_t index = -1;
    std::string message;
    const int32_t countBefore = Manager->Count();
    {
        // The import runs inside a TTextureContextScope that ends at the closing brace.
        TTextureContextScope gl(Context);
        index = Manager->ImportFile(file, message);
    }
    // The list of textures is saved with the scene (a file already listed adds nothing).
    if (Manager->Count() != countBefore)
        Context.Document().MarkChanged();
    // A failed import warns but leaves the list as it was.
    if (index < 0) {
        // The count label keeps what it said: it speaks only of imports that worked.
        Context.Dialogs().Warn(this, "Textures", "Cannot import \"" + file + "\": " + message);
        return;
    }
    // The rebuild clears the selection, and the count label is then replaced by the imported
    // texture's name.
    RefreshList(-1);
    CountLabel->setText(QStringLiteral("Added: ") +
                        QString::fromStdString(Manager->GetTexture(index).Name));
    // The flag is on only for the callback, so a TexturesChanged event it causes does not rebuild
    // a second time.
    ReportingChange = true;
    if (OnTexturesChanged)
        OnTexturesChanged();
    ReportingChange = false;
}

void TTexturesForm::DeleteSelectedClick()
{
    // Does nothing unless a valid texture is selected.
    if (!Manager || FSelectedIndex < 0 || FSelectedIndex >= Manager->Count())
        return;
    const int32_t index = FSelectedIndex;
    TProjectDocument& document = Context.Document();
    std::string question = "Delete texture \"" + Manager->GetTexture(index).Name + "\"?";
    // Deleting is not undoable; faces that show the texture lose it.
    if (const int64_t faces = CountTextureUses(document.GetScene(), index + 1); faces > 0)
        question += "\n\n" + std::to_string(faces) + (faces == 1 ? " face uses" : " faces use") +
                    " this texture and will have none. This cannot be undone.";
    if (!Context.Dialogs().AskYesNo(this, "Confirm", question))
        return;
    {
        TTextureContextScope gl(Context);
        Manager->Delete(index);
    }
    // Every other id keeps naming its image, in the scene and in what undo brings back.
    RenumberTexturesAfterDelete(document.GetScene(), &document.GetHistory(), index + 1);
    document.MarkChanged();
    Context.Repaint();
    // The rebuilt list has nothing selected.
    RefreshList(-1);
    ReportingChange = true;
    if (OnTexturesChanged)
        OnTexturesChanged();
    ReportingChange = false;
}

void TTexturesForm::RefreshClick()
{
    // The project still names the same files: a texture coming back changes nothing in it.
    int32_t loaded = 0;
    if (Manager) {
        TTextureContextScope gl(Context);
        // ReloadUnread returns how many textures it loaded, and the views are repainted only when
        // some were.
        loaded = Manager->ReloadUnread();
    }
    if (loaded > 0)
        Context.Repaint();
    // Rebuilt anyway, so each thumbnail is checked against its file's current time and size.
    RefreshList(-1);
}

TTexturesForm* ShowTexturesWindow(TEditorContext& Context)
{
    // The form's callback refreshes the context's texture combo. It is parented to the main
    // window, and the cast gives null if the widget is not a TTexturesForm.
    QWidget* w = Context.ToolWindows().Recreate(kTexturesWindowKind, [&Context] {
        return new TTexturesForm(
            Context, [&Context] { Context.RefreshTextureCombo(); }, Context.ParentWindow());
    });
    return qobject_cast<TTexturesForm*>(w);
}

void InstallTexturesWindow(TEditorShell& Shell)
{
    TEditorContext& context = Shell.Context();
    // The tool-window menu item opens the textures window.
    Shell.InstallToolWindowItem(twiTextures, [&context] { ShowTexturesWindow(context); });
}
