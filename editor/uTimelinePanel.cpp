/*
 * Builds and drives the two-row timeline strip: transport buttons, a frame field with a slider,
 * the project's start, end and frame-rate fields with a loop box, and the selected clip's start,
 * length and loop controls. Every user action goes through Handle, which runs the matching handler
 * and then calls UpdateTimelineUI. UpdateTimelineUI copies the project time and the selected
 * node's clip back into the controls. Changes to the frame, the range or playback first restore
 * any recorded touched values, then mark the document changed and emit FrameChanged. Clip edits
 * and keys go through commands run by the context. On resize the slider stretches, and the
 * first-row widgets to its right move with it.
 */
#include "editor/uTimelinePanel.h"

#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "editor/uUserNumbers.h"
#include "render/uErrorBox.h"
#include "scene/uAnimationCommands.h"
#include "scene/uAnimationDocument.h"
#include "scene/uAnimationRecorder.h"
#include "scene/uProjectTime.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <memory>

namespace {

// Writes only what differs: the panel is refreshed on every tick while playing.
void SetText(QLineEdit* Edit, const QString& Text)
{
    if (Edit->text() != Text)
        Edit->setText(Text);
}
// The same rule applies to button captions and label text.
void SetText(QAbstractButton* Button, const QString& Text)
{
    if (Button->text() != Text)
        Button->setText(Text);
}
void SetText(QLabel* Label, const QString& Text)
{
    if (Label->text() != Text)
        Label->setText(Text);
}

// The first row at its designed width: the slider from 350, 360 wide, and the loop box
// ending at 1130. Narrower, the slider gives up to 200 of its width.
constexpr int kSliderLeft = 350, kSliderWidth = 360, kLeastSliderWidth = 160;
// The loop box's right edge is at 960 + 170 = 1130, plus a 4-pixel margin matching the one left of
// the first button.
constexpr int kFirstRowWidth = 1134;

}  // namespace

// The controls are built before the connections are made. The closing refresh fills them from the
// document before any editor event arrives. Every listed event just refreshes the panel.
TTimelinePanel::TTimelinePanel(TEditorContext& Context, QWidget* Parent)
    : QWidget(Parent), Context(Context)
{
    setObjectName(QStringLiteral("TimelinePanel"));
    setFixedHeight(84);
    BuildTimelinePanel();

    TEditorEvents& events = Context.Events();
    const auto refresh = [this] { UpdateTimelineUI(); };
    connect(&events, &TEditorEvents::FrameChanged, this, refresh);
    connect(&events, &TEditorEvents::SelectionChanged, this, refresh);
    connect(&events, &TEditorEvents::HistoryChanged, this, refresh);
    connect(&events, &TEditorEvents::SceneChanged, this, refresh);
    connect(&events, &TEditorEvents::DocumentEdited, this, refresh);
    connect(&events, &TEditorEvents::TransformEnded, this, refresh);
    connect(&events, &TEditorEvents::DocumentReplaced, this, refresh);
    UpdateTimelineUI();
}

// Every button sits at top 5 with height 24. The tag is captured in the click handler, so
// TimelineButtonClick can pick the action while still passing through Handle's re-entry guard.
QPushButton* TTimelinePanel::CreateTimelineButton(const char* Caption, int Left, int Tag, int Width)
{
    auto* button = new QPushButton(QString::fromUtf8(Caption), this);
    button->setGeometry(Left, 5, Width, 24);
    button->setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard where it was
    button->setProperty("tag", Tag);
    connect(button, &QPushButton::clicked, this,
            [this, Tag] { Handle([&] { TimelineButtonClick(Tag); }); });
    return button;
}

QLineEdit* TTimelinePanel::CreateEdit(const char* Name, int Left, int Top, int Width)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setGeometry(Left, Top, Width, 22);
    return edit;
}

QLabel* TTimelinePanel::CreateLabel(const char* Caption, int Left, int Top, int Width, int Height)
{
    auto* label = new QLabel(QString::fromUtf8(Caption), this);
    label->setGeometry(Left, Top, Width, Height);
    return label;
}

void TTimelinePanel::BuildTimelinePanel()
{
    CreateTimelineButton("|<", 4, tbFirst, 32)->setObjectName(QStringLiteral("TimelineFirst"));
    CreateTimelineButton("<", 38, tbPrevious, 32)->setObjectName(QStringLiteral("TimelinePrev"));
    PlayButton = CreateTimelineButton("Play", 72, tbPlay, 48);
    PlayButton->setObjectName(QStringLiteral("TimelinePlay"));
    CreateTimelineButton(">", 122, tbNext, 32)->setObjectName(QStringLiteral("TimelineNext"));
    CreateTimelineButton(">|", 156, tbLast, 32)->setObjectName(QStringLiteral("TimelineLast"));
    CreateTimelineButton("Key", 192, tbKey, 48)->setObjectName(QStringLiteral("TimelineKey"));

    CreateLabel("Frame", 290, 5, 54, 16);
    FrameEdit = CreateEdit("FrameEdit", 290, 22, 54);
    // editingFinished fires on Return or when focus leaves the field. The text is parsed only
    // then, not on each keystroke.
    connect(FrameEdit, &QLineEdit::editingFinished, this,
            [this] { Handle([&] { FrameControlChange(false); }); });
    FrameSlider = new QSlider(Qt::Horizontal, this);
    FrameSlider->setObjectName(QStringLiteral("FrameSlider"));
    FrameSlider->setGeometry(kSliderLeft, 8, kSliderWidth, 40);
    // valueChanged also fires while the slider is dragged, so each step moves the frame.
    // UpdateTimelineUI blocks this signal while it sets the slider itself.
    connect(FrameSlider, &QSlider::valueChanged, this,
            [this] { Handle([&] { FrameControlChange(true); }); });

    CreateLabel("Start", 728, 5, 48, 16);
    StartEdit = CreateEdit("StartEdit", 728, 22, 48);
    CreateLabel("End", 810, 5, 48, 16);
    EndEdit = CreateEdit("EndEdit", 810, 22, 48);
    CreateLabel("FPS", 892, 5, 54, 16);
    FpsEdit = CreateEdit("FpsEdit", 892, 22, 54);
    // The three fields share one handler that reads all of them. Leaving any one of them applies
    // the range and the frame rate together.
    for (QLineEdit* edit : {StartEdit, EndEdit, FpsEdit})
        connect(edit, &QLineEdit::editingFinished, this,
                [this] { Handle([&] { ProjectRangeChange(); }); });
    LoopProjectCheck = new QCheckBox(QStringLiteral("Loop project timeline"), this);
    LoopProjectCheck->setObjectName(QStringLiteral("LoopProjectCheck"));
    LoopProjectCheck->setGeometry(960, 4, 170, 24);
    // toggled, not clicked: an assistive tool's toggle sends no click. The panel's own
    // updates run while Updating, and Handle ignores them.
    connect(LoopProjectCheck, &QCheckBox::toggled, this,
            [this] { Handle([&] { LoopProjectClick(); }); });

    CreateLabel("Selected clip", 4, 62, 92, 16);
    CreateLabel("Start", 100, 40, 48, 16);
    ClipStartEdit = CreateEdit("ClipStartEdit", 100, 58, 54);
    CreateLabel("Length", 162, 40, 48, 16);
    ClipLengthEdit = CreateEdit("ClipLengthEdit", 162, 58, 54);
    for (QLineEdit* edit : {ClipStartEdit, ClipLengthEdit})
        connect(edit, &QLineEdit::editingFinished, this,
                [this] { Handle([&] { ClipRangeChange(); }); });
    ClipLoopCheck = new QCheckBox(QStringLiteral("Loop selected clip"), this);
    ClipLoopCheck->setObjectName(QStringLiteral("ClipLoopCheck"));
    ClipLoopCheck->setGeometry(228, 58, 160, 24);
    connect(ClipLoopCheck, &QCheckBox::toggled, this, [this] { Handle([&] { ClipLoopClick(); }); });
    TouchedLabel = CreateLabel("", 400, 62, 280, 18);
    TouchedLabel->setObjectName(QStringLiteral("TouchedLabel"));

    // Named as a sighted user reads them: the slider beside the frame field, the clip's
    // fields after the row's caption.
    FrameSlider->setAccessibleName(QStringLiteral("Frame"));
    ClipStartEdit->setAccessibleName(QStringLiteral("Selected clip start"));
    ClipLengthEdit->setAccessibleName(QStringLiteral("Selected clip length"));

    // Keeps each direct child that starts at or past the slider's right edge (710), with its x as
    // it would be at the least slider width. For example, the Start label at 728 is stored as 528.
    // Only first-row widgets qualify, because the second row ends left of 710.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->x() >= kSliderLeft + kSliderWidth)
            RightOfSlider.emplace_back(w, w->x() - (kSliderWidth - kLeastSliderWidth));
    PlaceFirstRow();
}

// 1134 - (360 - 160) = 934: the width at which the slider reaches its 160 minimum.
int TTimelinePanel::LeastWidth()
{
    return kFirstRowWidth - (kSliderWidth - kLeastSliderWidth);
}

void TTimelinePanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    PlaceFirstRow();
}

void TTimelinePanel::PlaceFirstRow()
{
    // Returns if this is called before the slider has been built.
    if (!FrameSlider)
        return;
    // Slider width is the panel width less 774, but at least 160. At width 1134 it is 360, so the
    // Start label goes back to 528 + 360 - 160 = 728. At 900 the slider stays at 160 and the
    // stored positions are used as they are.
    const int slider = std::max(kLeastSliderWidth, width() - (kFirstRowWidth - kSliderWidth));
    FrameSlider->resize(slider, FrameSlider->height());
    for (const auto& [w, left] : RightOfSlider)
        w->move(left + slider - kLeastSliderWidth, w->y());
}

template <class F>
void TTimelinePanel::Handle(F&& Body)
{
    // An error box takes the focus from the field that was just left, which then reports
    // its editing finished once more from within the box: one refused entry, one box.
    if (Updating || Handling)
        return;
    // TDone clears Handling on every exit from this scope, including an exception leaving the
    // body.
    Handling = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Handling};
    RunGuarded(this, Body);
    // Refreshing after every body restores the stored value in a field whose entry was refused or
    // failed to parse.
    UpdateTimelineUI();
}

void TTimelinePanel::UpdateTimelineUI()
{
    if (Updating)
        return;
    // While Updating is set, the checkbox toggles and field signals caused by this refresh reach
    // Handle and are ignored. The slider's signals are blocked outright below.
    Updating = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Updating};
    const QSignalBlocker sliderBlock(FrameSlider);

    TProjectDocument& document = Context.Document();
    const TProjectTime& time = document.GetProjectTime();
    // The range is set before the value, because QSlider clamps a value to its current range. A
    // frame outside the old range would otherwise be cut short.
    if (FrameSlider->minimum() != time.GetStartFrame() ||
        FrameSlider->maximum() != time.GetEndFrame())
        FrameSlider->setRange(time.GetStartFrame(), time.GetEndFrame());
    if (FrameSlider->value() != time.GetCurrentFrame())
        FrameSlider->setValue(time.GetCurrentFrame());
    SetText(FrameEdit, QString::number(time.GetCurrentFrame()));
    SetText(StartEdit, QString::number(time.GetStartFrame()));
    SetText(EndEdit, QString::number(time.GetEndFrame()));
    // Shown as it is read: with ".".
    SetText(FpsEdit, FormatDotNumber(time.GetFPS(), 2));
    if (LoopProjectCheck->isChecked() != time.GetLoopTimeline())
        LoopProjectCheck->setChecked(time.GetLoopTimeline());

    const TAnimationClip* clip = nullptr;
    // A node id of 0 means nothing is selected. Then there is no clip, and the clip controls are
    // disabled and show "-".
    if (const uint32_t id = Context.SelectedNodeId())
        clip = document.GetAnimation().FindClipByNode(id);
    ClipStartEdit->setEnabled(clip != nullptr);
    ClipLengthEdit->setEnabled(clip != nullptr);
    ClipLoopCheck->setEnabled(clip != nullptr);
    SetText(ClipStartEdit, clip ? QString::number(clip->StartFrame) : QStringLiteral("-"));
    SetText(ClipLengthEdit, clip ? QString::number(clip->GetLength()) : QStringLiteral("-"));
    // The box is ticked only for cpmLoop, and is unticked when there is no clip.
    const bool clipLoops = clip != nullptr && clip->PlaybackMode == cpmLoop;
    if (ClipLoopCheck->isChecked() != clipLoops)
        ClipLoopCheck->setChecked(clipLoops);

    SetText(PlayButton, time.Playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    // Shows how many touched values the recorder currently holds.
    SetText(TouchedLabel, QStringLiteral("Touched: %1").arg(document.GetRecorder().Count()));
}

void TTimelinePanel::FrameChanged()
{
    // The panel is connected to this event too, so it refreshes along with every other listener.
    emit Context.Events().FrameChanged();
}

void TTimelinePanel::GoToFrame(int32_t Frame)
{
    TProjectDocument& document = Context.Document();
    TProjectTime& time = document.GetProjectTime();
    // Moving to the current frame does nothing: no touched values are restored and the document is
    // not marked changed.
    if (Frame == time.GetCurrentFrame())
        return;
    // Touched values the animation drives go back to it before the frame moves.
    if (document.GetRecorder().Count() > 0) {
        document.RestoreRecordedValues();
        emit Context.Events().DocumentEdited();
    }
    // Any jump stops playback before the frame is set.
    time.Playing = false;
    time.SetCurrentFrame(Frame);
    // The frame is saved with the project.
    document.MarkChanged();
    // The accumulator is set from the frame as the project time now holds it, not from the
    // requested Frame.
    Context.SetPlaybackAccumulator(time.GetCurrentFrame());
    FrameChanged();
}

void TTimelinePanel::TogglePlayback()
{
    TProjectDocument& document = Context.Document();
    TProjectTime& time = document.GetProjectTime();
    // Touched values are restored whether playback is starting or stopping.
    if (document.GetRecorder().Count() > 0) {
        document.RestoreRecordedValues();
        emit Context.Events().DocumentEdited();
    }
    time.Playing = !time.Playing;
    if (time.Playing) {
        // Starting at or past the end rewinds to the start. With a range of 0 to 100, pressing
        // Play at frame 100 plays from 0.
        if (time.GetCurrentFrame() >= time.GetEndFrame())
            time.SetCurrentFrame(time.GetStartFrame());
        Context.SetPlaybackAccumulator(time.GetCurrentFrame());
        // Records the starting frame, so that stopping marks the document changed only if the
        // frame actually moved.
        PlayedFrom = time.GetCurrentFrame();
    } else if (time.GetCurrentFrame() != PlayedFrom) {
        // Where playback stopped is saved with the project (not each frame it passed).
        document.MarkChanged();
    }
    FrameChanged();
}

void TTimelinePanel::KeyTouchedProperties()
{
    TProjectDocument& document = Context.Document();
    TAnimationRecorder& recorder = document.GetRecorder();
    // With nothing touched, only the status text changes and no command is created.
    if (recorder.Count() == 0) {
        Context.SetStatusText("No changed animatable properties to key");
        return;
    }
    std::unique_ptr<TInsertOrUpdateTouchedKeysCommand> command;
    try {
        // The command is built from the recorder while it still holds the touches. The recorder is
        // cleared only after construction succeeds, or on an error other than EKeyOutsideClip.
        command = std::make_unique<TInsertOrUpdateTouchedKeysCommand>(
            document.AnimationCommandTarget(), document.GetProjectTime().GetCurrentFrame(),
            &recorder);
    } catch (const EKeyOutsideClip& e) {
        // Nothing keyed: the touches stay, to be keyed at a frame the clip holds.
        Context.SetStatusText(e.what());
        return;
    } catch (...) {
        // Touches that changed nothing would make every later key fail the same way.
        recorder.Clear();
        throw;
    }
    // Used up: the command holds their values.
    recorder.Clear();
    // The command is run through the context, which makes the keying one step in the context's
    // command history.
    Context.Run(std::move(command));
    // The Space key comes here without the button's refresh.
    UpdateTimelineUI();
    Context.Repaint();
}

void TTimelinePanel::TimelineButtonClick(int Tag)
{
    TProjectDocument& document = Context.Document();
    const TProjectTime& time = document.GetProjectTime();
    const TAnimationDocument& animation = document.GetAnimation();
    const uint32_t selected = Context.SelectedNodeId();
    int32_t key = 0;
    // Play and Key return without the closing Repaint. Key repaints itself, and Play only emits
    // FrameChanged. Unknown tags do nothing.
    switch (Tag) {
    case tbFirst:
        GoToFrame(time.GetStartFrame());
        break;
    case tbPrevious:
        // Jumps to the selected node's previous key. With no selection or no earlier key, it goes
        // to the range start.
        GoToFrame(selected != 0 && animation.FindPrevKeyFrame(selected, time.GetCurrentFrame(), key)
                      ? key
                      : time.GetStartFrame());
        break;
    case tbPlay:
        TogglePlayback();
        return;
    case tbNext:
        // Jumps to the selected node's next key. With no selection or no later key, it goes to the
        // range end.
        GoToFrame(selected != 0 && animation.FindNextKeyFrame(selected, time.GetCurrentFrame(), key)
                      ? key
                      : time.GetEndFrame());
        break;
    case tbLast:
        GoToFrame(time.GetEndFrame());
        break;
    case tbKey:
        KeyTouchedProperties();
        return;
    default:
        return;
    }
    Context.Repaint();
}

void TTimelinePanel::FrameControlChange(bool FromSlider)
{
    int32_t frame = 0;
    // The slider's value is already inside the range. Text from the field must first parse as a
    // whole number.
    if (FromSlider)
        frame = FrameSlider->value();
    else if (!ParseUserInt(FrameEdit->text(), frame))
        return;  // the refresh puts the current frame back
    GoToFrame(frame);
    Context.Repaint();
}

void TTimelinePanel::ProjectRangeChange()
{
    TProjectDocument& document = Context.Document();
    TProjectTime& time = document.GetProjectTime();
    int32_t start = 0, end = 0;
    float fps = 0;
    // Nothing changes unless all three fields parse.
    if (!ParseUserInt(StartEdit->text(), start) || !ParseUserInt(EndEdit->text(), end) ||
        !ParseUserFloat(FpsEdit->text(), fps))
        return;
    // A field left as the panel showed it keeps the stored value (a rounded frame rate
    // such as 23.976 shows as "23.98").
    if (FpsEdit->text().trimmed() == FormatDotNumber(time.GetFPS(), 2))
        fps = time.GetFPS();
    // Leaving a field without a change must not throw away touched edits or stop playback.
    if (start == time.GetStartFrame() && end == time.GetEndFrame() && fps == time.GetFPS())
        return;
    // Once the values really differ, the order is: restore touches, set the range, mark changed,
    // stop playback, set the rate. A rate rejected by SetFPS is rethrown after FrameChanged, so
    // listeners still see the new range.
    if (document.GetRecorder().Count() > 0) {
        document.RestoreRecordedValues();
        emit Context.Events().DocumentEdited();
    }
    time.SetRange(start, end);
    // The range and the frame rate are saved with the project; a refused rate below
    // leaves the new range standing.
    document.MarkChanged();
    time.Playing = false;
    try {
        time.SetFPS(fps);
    } catch (...) {
        FrameChanged();  // the range took effect
        throw;
    }
    FrameChanged();
}

void TTimelinePanel::LoopProjectClick()
{
    TProjectDocument& document = Context.Document();
    // The loop flag is set directly on the project time, not through a command run by the context
    // as the clip's loop is.
    document.GetProjectTime().SetLoop(LoopProjectCheck->isChecked());
    document.MarkChanged();
}

void TTimelinePanel::ClipRangeChange()
{
    TProjectDocument& document = Context.Document();
    const uint32_t id = Context.SelectedNodeId();
    const TAnimationClip* clip = id != 0 ? document.GetAnimation().FindClipByNode(id) : nullptr;
    int32_t start = 0, length = 0;
    // Refuses an entry when no clip is selected, when either field fails to parse, or when the
    // length is zero or negative (such as "0" or "-"). The refresh then shows the stored values
    // again.
    if (clip == nullptr || !ParseUserInt(ClipStartEdit->text(), start) ||
        !ParseUserInt(ClipLengthEdit->text(), length) || length <= 0)
        return;
    if (start == clip->StartFrame && length == clip->GetLength())
        return;  // no undo step for leaving a field unchanged
    // The range change goes through a command, which the context runs.
    Context.Run(std::make_unique<TChangeClipRangeCommand>(document.AnimationCommandTarget(), id,
                                                          start, length));
    Context.Repaint();
}

void TTimelinePanel::ClipLoopClick()
{
    TProjectDocument& document = Context.Document();
    const uint32_t id = Context.SelectedNodeId();
    // Returns when no clip is selected. The box is disabled then anyway, and its unticking by the
    // refresh happens while Updating is set.
    if (id == 0 || document.GetAnimation().FindClipByNode(id) == nullptr)
        return;
    // A ticked box maps to cpmLoop and an unticked one to cpmOnce. No other playback mode can be
    // chosen from this box.
    Context.Run(std::make_unique<TChangeClipPlaybackModeCommand>(
        document.AnimationCommandTarget(), id, ClipLoopCheck->isChecked() ? cpmLoop : cpmOnce));
    Context.Repaint();
}
