// The timeline panel driven as a user does: typed fields, buttons, Space and the clock.
#include "editor_window_fixture.h"
#include "scene/uAnimationDocument.h"
#include "scene/uAnimationRecorder.h"
#include "scene/uProjectTime.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include <functional>

namespace {

class TimelineTest : public EditorWindowTest {
public:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Time = &Form->Document().GetProjectTime();
    }
    template <class W = QLineEdit>
    W* Control(const char* Name) const
    {
        W* w = Form->findChild<W*>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // Types into a field and leaves it with Return, as a user does.
    void Type(const char* Field, const QString& Text)
    {
        QLineEdit* edit = Control(Field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        QTest::keyClick(edit, Qt::Key_Return);
        Form->GLView()->setFocus();
    }
    void Press(const char* Button)
    {
        QTest::mouseClick(Control<QPushButton>(Button), Qt::LeftButton);
    }
    // Runs the frame loop for Ms milliseconds in ticks of 50 ms.
    void Run(int Ms)
    {
        for (int t = 0; t < Ms; t += 50) {
            Now += 50;
            Form->FrameTimerTick();
        }
    }
    QString Touched() const { return Control<QLabel>("TouchedLabel")->text(); }

    TProjectTime* Time = nullptr;
};

}  // namespace

TEST_F(TimelineTest, ATypedPositionIsAppliedKeyedAndPlayedBackAtItsPlace)
{
    const uint32_t id = Cube->GetId();
    Type("FrameEdit", "30");
    EXPECT_EQ(Time->GetCurrentFrame(), 30);
    EXPECT_EQ(Control<QSlider>("FrameSlider")->value(), 30);

    Type("PosXEdit", "2");
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    EXPECT_EQ(Cube->GetPosition().X, 2.0f);
    EXPECT_EQ(Touched(), "Touched: 1");
    // The untouched fields were not written: nothing else was recorded.
    ASSERT_EQ(Form->Document().GetRecorder().Count(), 1);

    Press("TimelineKey");
    EXPECT_EQ(Touched(), "Touched: 0");
    const TAnimationClip* clip = Form->Document().GetAnimation().FindClipByNode(id);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Control("ClipStartEdit")->text(), "0");
    EXPECT_EQ(Control("ClipLengthEdit")->text(), "101");
    EXPECT_TRUE(Control("ClipStartEdit")->isEnabled());

    // Back to the start: the rest value; played to frame 30: the keyed place.
    Press("TimelineFirst");
    EXPECT_EQ(Time->GetCurrentFrame(), 0);
    EXPECT_EQ(Form->Document().GetEvaluatedWorldPosition(id).X, 0.0f);
    Press("TimelinePlay");
    EXPECT_TRUE(Time->Playing);
    EXPECT_EQ(Control<QPushButton>("TimelinePlay")->text(), "Stop");
    Run(1000);  // 30 frames at 30 per second
    Press("TimelinePlay");
    EXPECT_FALSE(Time->Playing);
    EXPECT_EQ(Control<QPushButton>("TimelinePlay")->text(), "Play");
    const int32_t frame = Time->GetCurrentFrame();
    EXPECT_NEAR(frame, 30, 1);
    EXPECT_NEAR(Form->Document().GetEvaluatedWorldPosition(id).X, 2.0f * float(frame) / 30.0f,
                1e-4f);
    Type("FrameEdit", "30");
    EXPECT_FLOAT_EQ(Form->Document().GetEvaluatedWorldPosition(id).X, 2.0f);
    // Seen there: a pick at the keyed place finds the cube.
    Paint();
    EXPECT_EQ(Form->PickObjectAt(PerspectivePixel(Vec3(2, 0.5f, 0)).x(),
                                 PerspectivePixel(Vec3(2, 0.5f, 0)).y()),
              Cube);

    // "<" and ">" step between the keys, then to the range's ends.
    Press("TimelinePrev");
    EXPECT_EQ(Time->GetCurrentFrame(), 0);
    Press("TimelinePrev");
    EXPECT_EQ(Time->GetCurrentFrame(), 0);
    Press("TimelineNext");
    EXPECT_EQ(Time->GetCurrentFrame(), 30);
    Press("TimelineNext");
    EXPECT_EQ(Time->GetCurrentFrame(), 100);
    Press("TimelineFirst");
    Press("TimelineLast");
    EXPECT_EQ(Time->GetCurrentFrame(), 100);

    // Undo takes the keys away.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id), nullptr);
    EXPECT_EQ(Control("ClipStartEdit")->text(), "-");
    EXPECT_FALSE(Control("ClipStartEdit")->isEnabled());
}

TEST_F(TimelineTest, PlaybackWrapsWithLoopAndStopsWithoutAndTheClipModes)
{
    Type("StartEdit", "0");
    Type("EndEdit", "10");
    EXPECT_EQ(Time->GetEndFrame(), 10);
    EXPECT_EQ(Control<QSlider>("FrameSlider")->maximum(), 10);

    // Play at the last frame starts from the first.
    Press("TimelineLast");
    Press("TimelinePlay");
    EXPECT_EQ(Time->GetCurrentFrame(), 0);
    Run(500);  // 15 frames: stops at the end without loop
    EXPECT_FALSE(Time->Playing);
    EXPECT_EQ(Time->GetCurrentFrame(), 10);

    QTest::mouseClick(Control<QCheckBox>("LoopProjectCheck"), Qt::LeftButton);
    EXPECT_TRUE(Time->GetLoopTimeline());
    Press("TimelinePlay");
    Run(450);  // 0 + 13.5 frames over an 11-frame range
    EXPECT_TRUE(Time->Playing);
    EXPECT_GT(Time->GetCurrentFrame(), 0);  // past the end and round again
    EXPECT_LT(Time->GetCurrentFrame(), 5);
    EXPECT_EQ(Control("FrameEdit")->text(), QString::number(Time->GetCurrentFrame()));
    Press("TimelinePlay");

    // The clip of the selected object: loop on and off as commands, range as a command.
    const uint32_t id = Cube->GetId();
    Form->Document().GetAnimation().GetOrAddClip(id, 0, 11);
    emit Form->Events().SelectionChanged();
    QCheckBox* clipLoop = Control<QCheckBox>("ClipLoopCheck");
    ASSERT_TRUE(clipLoop->isEnabled());
    QTest::mouseClick(clipLoop, Qt::LeftButton);
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id)->PlaybackMode, cpmLoop);
    Type("ClipLengthEdit", "4");
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id)->GetLength(), 4);
    // A length of 0 and text that is not a number are refused and shown back.
    Type("ClipLengthEdit", "0");
    Type("ClipStartEdit", "x");
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id)->GetLength(), 4);
    EXPECT_EQ(Control("ClipLengthEdit")->text(), "4");
    EXPECT_EQ(Control("ClipStartEdit")->text(), "0");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id)->GetLength(), 11);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id)->PlaybackMode, cpmOnce);
    EXPECT_FALSE(clipLoop->isChecked());
}

TEST_F(TimelineTest, BadInputIsRefusedAndTheErrorsAreTheProjectTimesOwn)
{
    // Text that does not convert, nan, inf and out-of-range numbers change nothing.
    for (const char* bad : {"abc", "nan", "inf", "-inf", "1e39", "", "3.5.1"}) {
        Type("FpsEdit", QString::fromLatin1(bad));
        EXPECT_EQ(Time->GetFPS(), 30.0f) << bad;
        EXPECT_EQ(Control("FpsEdit")->text(), "30") << bad;
    }
    for (const char* bad : {"abc", "1.5", "99999999999", "nan"}) {
        Type("EndEdit", QString::fromLatin1(bad));
        EXPECT_EQ(Time->GetEndFrame(), 100) << bad;
        EXPECT_EQ(Control("EndEdit")->text(), "100") << bad;
        Type("FrameEdit", QString::fromLatin1(bad));
        EXPECT_EQ(Time->GetCurrentFrame(), 0) << bad;
        EXPECT_EQ(Control("FrameEdit")->text(), "0") << bad;
    }
    EXPECT_TRUE(Errors.empty());

    Type("StartEdit", "50");
    Type("EndEdit", "10");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Project start frame must not exceed end frame");
    EXPECT_EQ(Time->GetStartFrame(), 50);
    EXPECT_EQ(Time->GetEndFrame(), 100);
    EXPECT_EQ(Control("EndEdit")->text(), "100");
    Type("StartEdit", "0");
    Errors.clear();
    Type("FpsEdit", "0");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Project FPS must be greater than zero");
    EXPECT_EQ(Time->GetFPS(), 30.0f);
    Errors.clear();

    // A fractional rate shows as it is read and survives leaving the field.
    Type("FpsEdit", "29.97");
    EXPECT_EQ(Time->GetFPS(), 29.97f);
    EXPECT_EQ(Control("FpsEdit")->text(), "29.97");
    // Typing 150 into the frame field goes to the last frame.
    Type("FrameEdit", "150");
    EXPECT_EQ(Time->GetCurrentFrame(), 100);

    // Nothing touched: Key says so in the status bar.
    Press("TimelineKey");
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spMode),
              "No changed animatable properties to key");
    // Touched and put back by hand: the key command refuses, and the touch is gone after.
    Type("PosYEdit", "3");
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    Type("PosYEdit", "0.5");
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    EXPECT_EQ(Touched(), "Touched: 1");
    Press("TimelineKey");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "No touched properties changed");
    Errors.clear();
    EXPECT_EQ(Touched(), "Touched: 0");
    EXPECT_EQ(Form->Document().GetAnimation().ClipCount(), 0);
}

TEST_F(TimelineTest, LeavingARangeFieldUnchangedKeepsTouchedEditsAndPlayback)
{
    Type("PosYEdit", "3");
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    ASSERT_EQ(Form->Document().GetRecorder().Count(), 1);
    const int64_t revision = Form->Document().GetRevision();
    for (const char* field : {"StartEdit", "EndEdit", "FpsEdit"}) {
        QLineEdit* edit = Control(field);
        edit->setFocus();
        Form->GLView()->setFocus();  // focus leaves: editingFinished
        Type(field, edit->text());
    }
    EXPECT_EQ(Form->Document().GetRecorder().Count(), 1);
    EXPECT_EQ(Cube->GetPosition().Y, 3.0f);
    EXPECT_EQ(Form->Document().GetRevision(), revision);
    // Moving the slider uses the touches up; no key drives Y, so the edit stays.
    Control<QSlider>("FrameSlider")->setValue(5);
    EXPECT_EQ(Time->GetCurrentFrame(), 5);
    EXPECT_EQ(Cube->GetPosition().Y, 3.0f);
    EXPECT_EQ(Touched(), "Touched: 0");
}

TEST_F(TimelineTest, ATransformCancelledWithEscapeLeavesSpaceToPlay)
{
    Key(Qt::Key_F2);
    Key(Qt::Key_X);
    ASSERT_TRUE(Form->ObjectTransform().Running());
    QTest::keyClicks(View(), QStringLiteral("2"));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Form->ObjectTransform().Running());
    EXPECT_EQ(Form->Document().GetRecorder().Count(), 0);
    EXPECT_EQ(Touched(), "Touched: 0");
    Key(Qt::Key_Space);
    EXPECT_TRUE(Time->Playing);
    EXPECT_TRUE(Errors.empty());
    Key(Qt::Key_Space);
    EXPECT_FALSE(Time->Playing);

    // A confirmed transform is keyed by Space.
    Key(Qt::Key_X);
    QTest::keyClicks(View(), QStringLiteral("2"));
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);
    EXPECT_FALSE(Time->Playing);
    EXPECT_NE(Form->Document().GetAnimation().FindClipByNode(Cube->GetId()), nullptr);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TimelineTest, ClosingTheWindowWhileAFieldIsBeingTypedInIsQuiet)
{
    QLineEdit* edit = Control("FrameEdit");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("42"));
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Form.reset();  // no edit reaches the window while it is freed
    EXPECT_TRUE(Errors.empty());
}

// Leaving the frame throws a touched value away only where the animation would show
// another one: an edit of a property no key drives stays, whichever control moves the
// frame, starts playback or changes the range.
TEST_F(TimelineTest, AnEditOfAnUnanimatedPropertySurvivesEveryFrameChange)
{
    struct TCase {
        const char* Name;
        std::function<void()> Act;
    };
    const TCase cases[] = {
        {"frame field",
         [&] {
             QLineEdit* edit = Control("FrameEdit");
             edit->setFocus();
             edit->selectAll();
             QTest::keyClicks(edit, QStringLiteral("10"));
             QTest::keyClick(edit, Qt::Key_Tab);
         }},
        {"slider", [&] { QTest::keyClick(Control<QSlider>("FrameSlider"), Qt::Key_Right); }},
        {"|<", [&] { Press("TimelineFirst"); }},
        {"<", [&] { Press("TimelinePrev"); }},
        {">", [&] { Press("TimelineNext"); }},
        {">|", [&] { Press("TimelineLast"); }},
        {"range", [&] { Type("EndEdit", "90"); }},
        {"play",
         [&] {
             Press("TimelinePlay");
             Press("TimelinePlay");
         }},
    };
    const TVec3 start = Cube->GetPosition();
    ASSERT_EQ(start.X, 0.0f);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Type("EndEdit", "100");
        Type("FrameEdit", "50");
        Form->GLView()->setFocus();
        Key(Qt::Key_F2);
        Key(Qt::Key_X);
        QTest::keyClicks(View(), QStringLiteral("3"));
        Key(Qt::Key_Return);
        ASSERT_EQ(Cube->GetPosition().X, 3.0f);
        ASSERT_GT(Form->Document().GetRecorder().Count(), 0);
        EXPECT_EQ(Touched(),
                  QStringLiteral("Touched: %1").arg(Form->Document().GetRecorder().Count()));

        c.Act();
        EXPECT_EQ(Cube->GetPosition().X, 3.0f);
        EXPECT_EQ(Form->Document().GetEvaluatedWorldPosition(Cube->GetId()).X, 3.0f);
        EXPECT_EQ(Touched(), "Touched: 0");
        Form->GLView()->setFocus();
        Cube->SetPosition(start);  // for the next case
    }
    EXPECT_EQ(Form->Document().GetAnimation().ClipCount(), 0);
}

// A keyed property goes back to its recorded value when the frame moves, while another
// touched one that has no key keeps its edit.
TEST_F(TimelineTest, LeavingTheFrameRestoresOnlyTheKeyedProperty)
{
    Key(Qt::Key_F2);
    Key(Qt::Key_X);
    QTest::keyClicks(View(), QStringLiteral("2"));
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);  // keys X = 2 at frame 0
    ASSERT_NE(Form->Document().GetAnimation().FindClipByNode(Cube->GetId()), nullptr);
    ASSERT_EQ(Touched(), "Touched: 0");

    Type("PosXEdit", "5");
    Type("PosZEdit", "4");
    QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    ASSERT_EQ(Cube->GetPosition().X, 5.0f);
    ASSERT_EQ(Cube->GetPosition().Z, 4.0f);
    Type("FrameEdit", "10");
    EXPECT_EQ(Time->GetCurrentFrame(), 10);
    EXPECT_EQ(Cube->GetPosition().X, 2.0f);
    EXPECT_EQ(Cube->GetPosition().Z, 4.0f);
    EXPECT_EQ(Touched(), "Touched: 0");
}

// The error box takes the focus from the field just left; the refused entry still brings
// one box, whether the field was left with Return or Tab.
TEST_F(TimelineTest, ARefusedStartFrameBringsOneErrorBox)
{
    int boxes = 0;
    SetErrorBoxHandler([&](QWidget* Parent, const std::string& Message) {
        ++boxes;
        Errors.push_back(Message);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillstone"),
                        QString::fromStdString(Message), QMessageBox::Ok, Parent);
        QTimer::singleShot(300, &box, [&box] { box.accept(); });
        box.exec();
    });
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(leave == Qt::Key_Return ? "Return" : "Tab");
        boxes = 0;
        Errors.clear();
        // The box of the case before took the activation; a user's click brings it back.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QLineEdit* edit = Control("StartEdit");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("200"));
        QTest::keyClick(edit, leave);
        QTest::qWait(100);
        EXPECT_EQ(boxes, 1);
        ASSERT_FALSE(Errors.empty());
        EXPECT_EQ(Errors[0], "Project start frame must not exceed end frame");
        EXPECT_EQ(Time->GetStartFrame(), 0);
        EXPECT_EQ(edit->text(), "0");
    }
    Errors.clear();
}

// Undo and redo of a key bring the keys back and forth and leave the project time as
// the user set it after keying.
TEST_F(TimelineTest, UndoAndRedoOfAKeyLeaveTheProjectTime)
{
    const uint32_t id = Cube->GetId();
    Key(Qt::Key_F2);
    Key(Qt::Key_X);
    QTest::keyClicks(View(), QStringLiteral("1"));
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);
    ASSERT_NE(Form->Document().GetAnimation().FindClipByNode(id), nullptr);

    Type("EndEdit", "150");
    Type("FpsEdit", "24");
    QTest::mouseClick(Control<QCheckBox>("LoopProjectCheck"), Qt::LeftButton);
    Type("FrameEdit", "120");
    const auto expectUserTime = [&] {
        EXPECT_EQ(Time->GetEndFrame(), 150);
        EXPECT_EQ(Time->GetFPS(), 24.0f);
        EXPECT_TRUE(Time->GetLoopTimeline());
        EXPECT_EQ(Time->GetCurrentFrame(), 120);
        EXPECT_EQ(Control("EndEdit")->text(), "150");
        EXPECT_EQ(Control("FpsEdit")->text(), "24");
        EXPECT_TRUE(Control<QCheckBox>("LoopProjectCheck")->isChecked());
        EXPECT_EQ(Control("FrameEdit")->text(), "120");
    };
    expectUserTime();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Document().GetAnimation().FindClipByNode(id), nullptr);
    expectUserTime();
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(Form->Document().GetAnimation().FindClipByNode(id), nullptr);
    expectUserTime();
}

// Key and Space key only at the frame shown. Outside the selected object's clip nothing
// is keyed and the status bar says so; no key made there lands on another frame, and the
// touched value stays, to be keyed where the clip holds the frame.
TEST_F(TimelineTest, KeysAreSetOnlyAtTheFrameShownWithinTheClip)
{
    const uint32_t id = Cube->GetId();
    const TPropertyPath x = MakeNodePropertyPath(id, kNodePropertyPositionX);
    const auto keys = [&] {
        std::vector<std::pair<int32_t, float>> shown;
        const TAnimationClip* clip = Form->Document().GetAnimation().FindClipByNode(id);
        const TAnimationTrack* track = clip ? clip->Tracks.FindByTarget(x) : nullptr;
        for (int i = 0; track && i < track->KeyCount(); ++i)
            shown.emplace_back(clip->StartFrame + track->GetKey(i).Frame,
                               track->GetKey(i).Value.Float);
        return shown;
    };
    const auto setX = [&](const char* Value) {
        Type("PosXEdit", QString::fromLatin1(Value));
        QTest::mouseClick(Control<QPushButton>("ApplyButton"), Qt::LeftButton);
    };
    const auto status = [&] {
        return Form->StatusPanels()->PanelText(TStatusBar::spMode).toStdString();
    };

    Type("FrameEdit", "20");
    setX("2");
    Press("TimelineKey");
    Type("ClipStartEdit", "30");
    const std::vector<std::pair<int32_t, float>> keyed = {{30, 0.0f}, {50, 2.0f}};
    ASSERT_EQ(keys(), keyed);
    ASSERT_EQ(Control("ClipLengthEdit")->text(), "101");

    struct TWay {
        const char* Name;
        std::function<void()> Key;
    };
    const TWay ways[] = {
        {"Key", [&] { Press("TimelineKey"); }},
        {"Space",
         [&] {
             Form->GLView()->setFocus();
             Key(Qt::Key_Space);
         }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.Name);
        Type("EndEdit", "150");
        for (const char* frame : {"10", "140"}) {
            Type("FrameEdit", QString::fromLatin1(frame));
            setX("5");
            way.Key();
            EXPECT_EQ(status(), std::string("Frame ") + frame + " is outside the clip of " +
                                    Cube->Name + " (30 to 130): nothing keyed.");
            EXPECT_EQ(keys(), keyed);
            EXPECT_EQ(Touched(), "Touched: 1");
            EXPECT_EQ(Cube->GetPosition().X, 5.0f);
            EXPECT_FALSE(Time->Playing);
            EXPECT_EQ(Form->Document().GetHistory().NextUndo()->GetDescription(),
                      "Change animation clip range");
        }
    }
    // At the clip's last frame the key is made there; the key at its first stays.
    Type("FrameEdit", "130");
    setX("9");
    Key(Qt::Key_Space);
    EXPECT_EQ(keys(),
              (std::vector<std::pair<int32_t, float>>{{30, 0.0f}, {50, 2.0f}, {130, 9.0f}}));
    EXPECT_EQ(Touched(), "Touched: 0");
    EXPECT_TRUE(Errors.empty());
}
