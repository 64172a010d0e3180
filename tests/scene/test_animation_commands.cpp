/*
 * Tests three animation editor commands: keying the properties a user touched, changing a node's
 * clip range, and changing its playback mode. Each runs through a command history against a scene
 * of two groups, A and B. The fixture wires a command target to the scene and the animation
 * document, with a revision counter bumped on each MarkChanged, and Touch mimics a user edit by
 * recording the old value before setting the new one. The tests check that bad arguments are
 * refused with exact messages and that execute, undo and redo each change the clips and the
 * revision count together. They also check that a failed run leaves no partial edit behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/uCommandHistory.h"
#include "scene/uAnimationCommands.h"
#include "scene/uScene.h"

namespace {

// A scene, its animation and recorder, and a revision counter standing in for the
// project document.
class AnimationCommandsFixture : public ::testing::Test {
protected:
    // Commands are built from Target, so it must point at the animation and scene before any test
    // makes one. MarkChanged counts marks, so a test can assert one mark for each execute, undo
    // and redo.
    void SetUp() override
    {
        Target.Animation = &Animation;
        Target.Scene = &Scene;
        Target.MarkChanged = [this] { ++Revision; };
        A = Scene.CreateGroup("A", nullptr, 0);
        B = Scene.CreateGroup("B", nullptr, 1);
    }

    // An edit by the user: the recorder keeps the value before the first touch.
    void Touch(TSceneNode* Node, int32_t Property, float Value)
    {
        TPropertyValue old;
        Node->GetPropertyValue(Property, old);
        Recorder.RecordTouch(MakeNodePropertyPath(Node->GetId(), Property), old);
        // Reading the old value before this set matters: recording after it would capture the new
        // value, and the command would then see no change to key.
        Node->SetPropertyValue(Property, MakeFloatPropertyValue(Value), 0);
    }

    // Returns null both when the node has no clip and when its clip has no track for the property,
    // so one ASSERT_NE covers both.
    const TAnimationTrack* Track(const TSceneNode* Node, int32_t Property) const
    {
        const TAnimationClip* clip = Animation.FindClipByNode(Node->GetId());
        return clip != nullptr
                   ? clip->Tracks.FindByTarget(MakeNodePropertyPath(Node->GetId(), Property))
                   : nullptr;
    }

    // Passes only on an EArgumentError with exactly this message. A call that returns adds a
    // failure, and any other exception type escapes and fails the test.
    template <typename F>
    void ExpectArgumentError(F&& Call, const std::string& Message)
    {
        try {
            Call();
            ADD_FAILURE() << "no error, expected: " << Message;
        } catch (const EArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), Message);
        }
    }

    TScene Scene;
    TAnimationDocument Animation;
    TAnimationRecorder Recorder;
    TAnimationCommandTarget Target;
    TCommandHistory History{1000};
    int Revision = 0;
    TSceneGroup* A = nullptr;
    TSceneGroup* B = nullptr;
};

}  // namespace

TEST_F(AnimationCommandsFixture, ConstructionRefusesBadArguments)
{
    // A default target has neither document nor scene, and one missing only its scene gets the
    // same message.
    const TAnimationCommandTarget none;
    TAnimationCommandTarget noScene = Target;
    noScene.Scene = nullptr;
    Touch(A, kNodePropertyPositionX, 2);
    TAnimationRecorder empty;
    // The recorded old value 0 is what the test expects B's X still to be, so the touch is present
    // but nothing changed.
    TAnimationRecorder unchanged;
    unchanged.RecordTouch(MakeNodePropertyPath(B->GetId(), kNodePropertyPositionX),
                          MakeFloatPropertyValue(0));

    struct TCase {
        std::function<void()> Make;
        const char* Message;
    };
    const TCase cases[] = {
        {[&] { TInsertOrUpdateTouchedKeysCommand(none, 0, &Recorder); },
         "Animation command requires a document"},
        {[&] { TInsertOrUpdateTouchedKeysCommand(noScene, 0, &Recorder); },
         "Animation command requires a document"},
        {[&] { TInsertOrUpdateTouchedKeysCommand(Target, 0, nullptr); },
         "No touched properties to key"},
        {[&] { TInsertOrUpdateTouchedKeysCommand(Target, 0, &empty); },
         "No touched properties to key"},
        {[&] { TInsertOrUpdateTouchedKeysCommand(Target, 0, &unchanged); },
         "No touched properties changed"},
        {[&] { TChangeClipRangeCommand(none, 1, 0, 10); },
         "Clip range command requires a document"},
        {[&] { TChangeClipRangeCommand(Target, 0, 0, 10); },
         "Clip range command requires a node id"},
        {[&] { TChangeClipRangeCommand(Target, 1, 0, 0); },
         "Animation clip length must be positive"},
        {[&] { TChangeClipPlaybackModeCommand(none, 1, cpmLoop); },
         "Clip playback command requires a document"},
        {[&] { TChangeClipPlaybackModeCommand(Target, 0, cpmLoop); },
         "Clip playback command requires a node id"},
    };
    // Every command here validates in its constructor, so each case builds a temporary that must
    // throw.
    for (const TCase& c : cases)
        ExpectArgumentError(c.Make, c.Message);
    // Touching A earlier changed the node, but since no command ran, no clip exists and nothing
    // was marked.
    EXPECT_EQ(Animation.ClipCount(), 0);
    EXPECT_EQ(Revision, 0);
}

TEST_F(AnimationCommandsFixture, KeyingATouchedPropertyAndUndoRedo)
{
    A->SetPosition({1, 0, 0});
    Animation.ProjectTime.SetCurrentFrame(30);
    Touch(A, kNodePropertyPositionX, 4);
    History.Execute(std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, 30, &Recorder));
    EXPECT_EQ(Revision, 1);

    const TAnimationClip* clip = Animation.FindClipByNode(A->GetId());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->StartFrame, 0);
    // A clip made by keying takes the project range's span, end minus start plus one. The same
    // rule gives a range of 10 to 60 a clip of length 51 in a later test.
    EXPECT_EQ(clip->GetLength(), 101);
    const TAnimationTrack* track = Track(A, kNodePropertyPositionX);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->KeyCount(), 2);
    // Frame 0 holds A's value from before the touch (1), and frame 30 holds the touched value (4).
    EXPECT_EQ(track->GetKey(0).Frame, 0);
    EXPECT_EQ(track->GetKey(0).Value.Float, 1.0f);
    EXPECT_EQ(track->GetKey(0).Interpolation, 1);
    EXPECT_EQ(track->GetKey(1).Frame, 30);
    EXPECT_EQ(track->GetKey(1).Value.Float, 4.0f);
    EXPECT_EQ(track->GetKey(1).Interpolation, 1);

    // The command created the clip, so undo removes the whole clip, not just the keys.
    History.Undo();
    EXPECT_EQ(Animation.ClipCount(), 0);
    EXPECT_EQ(Revision, 2);

    History.Redo();
    EXPECT_EQ(Revision, 3);
    track = Track(A, kNodePropertyPositionX);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->KeyCount(), 2);
    EXPECT_EQ(track->GetKey(1).Value.Float, 4.0f);
    EXPECT_EQ(Animation.ClipCount(), 1);
}

// A key is made only at the frame asked for: where a touched node's clip does not hold
// it, the command is refused with a message for the user, and no key of any node moves.
TEST_F(AnimationCommandsFixture, KeyingAFrameOutsideAClipIsRefused)
{
    Animation.ProjectTime.SetRange(0, 200);  // A, without a clip, can be keyed at each frame
    // Start 30 and length 101 cover frames 30 through 130 (30 + 101 - 1), the span the error
    // message quotes.
    TAnimationClip* clip = Animation.AddClip(B->GetId(), 30, 101);
    // Keys are stored relative to the clip start, so absolute frame 30 becomes key frame 0 in the
    // expected list.
    Animation.SetKey(MakeNodePropertyPath(B->GetId(), kNodePropertyPositionX), 30,
                     MakeFloatPropertyValue(0), MakeFloatPropertyValue(0), 1);
    const auto bKeys = [&] {
        std::vector<std::pair<int32_t, float>> keys;
        const TAnimationTrack* track = Track(B, kNodePropertyPositionX);
        for (int i = 0; track && i < track->KeyCount(); ++i)
            keys.emplace_back(track->GetKey(i).Frame, track->GetKey(i).Value.Float);
        return keys;
    };
    const std::vector<std::pair<int32_t, float>> before = {{0, 0.0f}};
    ASSERT_EQ(bKeys(), before);

    struct TCase {
        int32_t Frame;
        TClipPlaybackMode Mode;
    };
    // Frames 10 and 29 fall before the clip and 131 and 140 after it. Frame 140 under loop
    // playback is refused too, so looping does not widen the range that can be keyed.
    for (const TCase c : {TCase{10, cpmOnce}, TCase{29, cpmOnce}, TCase{131, cpmOnce},
                          TCase{140, cpmOnce}, TCase{140, cpmLoop}}) {
        SCOPED_TRACE(c.Frame);
        clip->PlaybackMode = c.Mode;
        // Each round resets the recorder and both positions so A and B are both touched again. A
        // has no clip and could be keyed alone, yet nothing of A is keyed.
        Recorder.Clear();
        A->SetPosition({0, 0, 0});
        B->SetPosition({0, 0, 0});
        Touch(A, kNodePropertyPositionY, 1);
        Touch(B, kNodePropertyPositionX, 5);
        try {
            TInsertOrUpdateTouchedKeysCommand command(Target, c.Frame, &Recorder);
            ADD_FAILURE() << "keyed outside the clip";
        } catch (const EKeyOutsideClip& e) {
            EXPECT_EQ(std::string(e.what()), "Frame " + std::to_string(c.Frame) +
                                                 " is outside the clip of B (30 to 130): "
                                                 "nothing keyed.");
        }
        EXPECT_EQ(bKeys(), before);
        EXPECT_EQ(Animation.FindClipByNode(A->GetId()), nullptr);
        // The constructor throws before the history sees the command, so nothing is marked.
        EXPECT_EQ(Revision, 0);
    }

    // The clip's first and last frames take keys of their own.
    for (const int32_t frame : {30, 130}) {
        Recorder.Clear();
        // The value equals the frame, which tells the two keys apart. Frame 30 overwrites the
        // existing key at relative frame 0, changing its value from 0 to 30.
        Touch(B, kNodePropertyPositionX, float(frame));
        History.Execute(
            std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, frame, &Recorder));
    }
    // Absolute frames 30 and 130 are stored as 0 and 100 relative to the clip start of 30.
    EXPECT_EQ(bKeys(), (std::vector<std::pair<int32_t, float>>{{0, 30.0f}, {100, 130.0f}}));
}

TEST_F(AnimationCommandsFixture, TouchedNodesDeletedSinceAreLeftOut)
{
    Touch(A, kNodePropertyPositionY, 2);
    Touch(B, kNodePropertyPositionY, 3);
    Scene.DeleteNode(B);
    auto command = std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, 10, &Recorder);
    // B was deleted after its touch, so only A's key is gathered.
    ASSERT_EQ(command->GetKeys().size(), 1u);
    EXPECT_EQ(command->GetKeys()[0].Path.NodeId, A->GetId());
    History.Execute(std::move(command));
    EXPECT_NE(Track(A, kNodePropertyPositionY), nullptr);
    EXPECT_EQ(Animation.ClipCount(), 1);

    // When every touched node is gone there is nothing to key.
    Scene.DeleteNode(A);
    // The recorder still holds entries, so the message is about no change rather than nothing to
    // key.
    ExpectArgumentError([&] { TInsertOrUpdateTouchedKeysCommand(Target, 10, &Recorder); },
                        "No touched properties changed");
}

TEST_F(AnimationCommandsFixture, AFailedFirstRunLeavesNoPartialEdit)
{
    // B's clip holds a track of the wrong kind for position X (as a hand-edited file can):
    // keying A succeeds first, then keying B fails.
    TAnimationClip* clipB = Animation.AddClip(B->GetId(), 0, 50);
    const TPropertyPath pathB = MakeNodePropertyPath(B->GetId(), kNodePropertyPositionX);
    // A boolean track on B's position X cannot take the float key that touching B asks for.
    clipB->Tracks.Add(
        std::make_unique<TAnimationTrack>(pathB, pvkBoolean, MakeBooleanPropertyValue(false)));
    Touch(A, kNodePropertyPositionX, 2);
    Touch(B, kNodePropertyPositionX, 5);

    // An unrelated command before it stays undoable and redoable.
    History.Execute(std::make_unique<TChangeClipPlaybackModeCommand>(Target, B->GetId(), cpmLoop));
    const int revision = Revision;
    // The error from keying B surfaces through History.Execute after A has already been keyed in
    // the same run.
    ExpectArgumentError(
        [&] {
            History.Execute(
                std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, 20, &Recorder));
        },
        "Animation key value kind does not match track kind");
    // The clip made for A during the failed run is removed, and B's clip keeps only its boolean
    // track.
    EXPECT_EQ(Animation.FindClipByNode(A->GetId()), nullptr);
    EXPECT_EQ(Animation.ClipCount(), 1);
    EXPECT_EQ(Animation.FindClipByNode(B->GetId())->Tracks.Count(), 1);
    EXPECT_EQ(Revision, revision);
    // The failed command is not recorded, so the one undoable entry is the earlier playback
    // command, and undoing it restores cpmOnce.
    EXPECT_EQ(History.UndoCount(), 1u);
    History.Undo();
    EXPECT_EQ(Animation.FindClipByNode(B->GetId())->PlaybackMode, cpmOnce);
}

TEST_F(AnimationCommandsFixture, RangeCommandMakesAClipWhenNeededAndUndoRemovesIt)
{
    Animation.ProjectTime.SetRange(10, 60);
    // A has no clip, so the command creates one from the start and length given rather than from
    // the project range.
    History.Execute(std::make_unique<TChangeClipRangeCommand>(Target, A->GetId(), 25, 8));
    const TAnimationClip* clip = Animation.FindClipByNode(A->GetId());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->StartFrame, 25);
    EXPECT_EQ(clip->GetLength(), 8);
    History.Undo();
    EXPECT_EQ(Animation.FindClipByNode(A->GetId()), nullptr);
    History.Redo();
    ASSERT_NE(Animation.FindClipByNode(A->GetId()), nullptr);
    EXPECT_EQ(Animation.FindClipByNode(A->GetId())->GetLength(), 8);

    // On a clip with keys only the range changes.
    Touch(B, kNodePropertyScaleZ, 3);
    History.Execute(std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, 40, &Recorder));
    // B's clip, made by keying at frame 40 under the range 10 to 60, starts at 10 with length 51,
    // which undo restores at the end.
    History.Execute(std::make_unique<TChangeClipRangeCommand>(Target, B->GetId(), -5, 200));
    const TAnimationClip* clipB = Animation.FindClipByNode(B->GetId());
    EXPECT_EQ(clipB->StartFrame, -5);
    EXPECT_EQ(clipB->GetLength(), 200);
    ASSERT_NE(Track(B, kNodePropertyScaleZ), nullptr);
    // The range change leaves the two keys made by keying in place.
    EXPECT_EQ(Track(B, kNodePropertyScaleZ)->KeyCount(), 2);
    History.Undo();
    EXPECT_EQ(Animation.FindClipByNode(B->GetId())->StartFrame, 10);
    EXPECT_EQ(Animation.FindClipByNode(B->GetId())->GetLength(), 51);
}

TEST_F(AnimationCommandsFixture, RangeCommandOverTheWidestProjectRange)
{
    // Over this range, end minus start plus one is 2^32, past any int32, while the command asks
    // for an explicit length of 12.
    Animation.ProjectTime.SetRange(std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max());
    History.Execute(std::make_unique<TChangeClipRangeCommand>(Target, A->GetId(), 0, 12));
    ASSERT_NE(Animation.FindClipByNode(A->GetId()), nullptr);
    EXPECT_EQ(Animation.FindClipByNode(A->GetId())->GetLength(), 12);
}

TEST_F(AnimationCommandsFixture, PlaybackCommandChangesOnlyTheMode)
{
    // The clip is added directly rather than through the history, so the revision counts only
    // execute, undo and redo: 3.
    Animation.AddClip(A->GetId(), 5, 20);
    History.Execute(std::make_unique<TChangeClipPlaybackModeCommand>(Target, A->GetId(), cpmLoop));
    const TAnimationClip* clip = Animation.FindClipByNode(A->GetId());
    EXPECT_EQ(clip->PlaybackMode, cpmLoop);
    EXPECT_EQ(clip->StartFrame, 5);
    EXPECT_EQ(clip->GetLength(), 20);
    History.Undo();
    EXPECT_EQ(Animation.FindClipByNode(A->GetId())->PlaybackMode, cpmOnce);
    History.Redo();
    EXPECT_EQ(Animation.FindClipByNode(A->GetId())->PlaybackMode, cpmLoop);
    EXPECT_EQ(Revision, 3);
}

// The project time is the user's: what they set after a command (range, rate, loop,
// frame, playback) stays through its undo and redo, for every command.
TEST_F(AnimationCommandsFixture, UndoAndRedoLeaveTheProjectTimeAsItIs)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TEditorCommand>()> Make;
    };
    const TCase cases[] = {
        {"key",
         [&] {
             Touch(A, kNodePropertyPositionX, 4);
             return std::make_unique<TInsertOrUpdateTouchedKeysCommand>(Target, 0, &Recorder);
         }},
        {"range",
         [&] { return std::make_unique<TChangeClipRangeCommand>(Target, A->GetId(), 3, 9); }},
        {"playback",
         [&] {
             return std::make_unique<TChangeClipPlaybackModeCommand>(Target, A->GetId(), cpmLoop);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from no clips, no touches and no history, so undo must return to zero
        // clips.
        Animation.Clear();
        Recorder.Clear();
        History.Clear();
        A->SetPosition({0, 0, 0});
        History.Execute(c.Make());
        // A snapshot taken right after execute, against which the redone clip is compared field by
        // field.
        const std::unique_ptr<TAnimationDocument> after = Animation.Clone();
        TProjectTime& time = Animation.ProjectTime;
        // The user's time settings are changed after the command ran, so undo and redo must not
        // restore the values from when it ran.
        time.SetRange(0, 150);
        time.SetFPS(24);
        time.SetLoop(true);
        time.SetCurrentFrame(70);
        time.Playing = true;
        const auto expectUserTime = [&] {
            EXPECT_EQ(time.GetStartFrame(), 0);
            EXPECT_EQ(time.GetEndFrame(), 150);
            EXPECT_EQ(time.GetFPS(), 24.0f);
            EXPECT_TRUE(time.GetLoopTimeline());
            EXPECT_EQ(time.GetCurrentFrame(), 70);
            EXPECT_TRUE(time.Playing);
        };
        History.Undo();
        EXPECT_EQ(Animation.ClipCount(), 0);
        expectUserTime();
        History.Redo();
        ASSERT_EQ(Animation.ClipCount(), 1);
        const TAnimationClip* clip = Animation.FindClipByNode(A->GetId());
        const TAnimationClip* expected = after->FindClipByNode(A->GetId());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->StartFrame, expected->StartFrame);
        EXPECT_EQ(clip->GetLength(), expected->GetLength());
        EXPECT_EQ(clip->PlaybackMode, expected->PlaybackMode);
        EXPECT_EQ(clip->Tracks.Count(), expected->Tracks.Count());
        expectUserTime();
    }
}
