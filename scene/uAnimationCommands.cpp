/*
 * Snapshot-based undo for three animation edits. Each derived constructor checks its arguments and
 * then calls TakeBeforeSnapshot, so a command refused in its constructor never touches the
 * document. The first Execute runs ApplyFirst and records the after snapshot; each later Execute
 * and each Undo only assigns one of the two snapshots back, through AssignClips, which leaves
 * project time alone.
 */
#include "scene/uAnimationCommands.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/uErrors.h"
#include "scene/uScene.h"

namespace {
// Interpolation of every key the timeline sets.
constexpr int32_t kLinear = 1;

// The length of a clip over the whole project range. The widest range holds 2^32 frames,
// more than a clip can.
int32_t ProjectClipLength(const TProjectTime& Time)
{
    return static_cast<int32_t>(
        std::min<int64_t>(Time.RangeLength(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

// --- Snapshot base ---

TAnimationSnapshotCommand::TAnimationSnapshotCommand(const TAnimationCommandTarget& Target,
                                                     const char* MissingDocument)
    : Target(Target)
{
    // The derived command supplies the message so each refusal names its own command.
    if (Target.Animation == nullptr)
        throw EArgumentError(MissingDocument);
}

void TAnimationSnapshotCommand::TakeBeforeSnapshot()
{
    // A deep copy; it must be taken after the checks and before any edit.
    BeforeSnapshot = Target.Animation->Clone();
}

void TAnimationSnapshotCommand::Execute()
{
    TAnimationDocument& animation = *Target.Animation;
    if (Executed) {
        // Redo: the state the first run produced, not a new run of ApplyFirst.
        animation.AssignClips(AfterSnapshot.get());
    } else {
        try {
            ApplyFirst(animation);
        } catch (...) {
            // A half-applied edit would stay in the document with no command to undo it.
            animation.AssignClips(BeforeSnapshot.get());
            throw;
        }
        // Taken only after ApplyFirst succeeds, so a failed first run leaves Executed false.
        AfterSnapshot = animation.Clone();
        Executed = true;
    }
    Changed();
}

void TAnimationSnapshotCommand::Undo()
{
    Target.Animation->AssignClips(BeforeSnapshot.get());
    Changed();
}

void TAnimationSnapshotCommand::Changed()
{
    // MarkChanged may be empty, in which case nothing is notified.
    if (Target.MarkChanged)
        Target.MarkChanged();
}

// --- Keys of the touched properties ---

TInsertOrUpdateTouchedKeysCommand::TInsertOrUpdateTouchedKeysCommand(
    const TAnimationCommandTarget& Target, int32_t Frame, const TAnimationRecorder* Recorder)
    : TAnimationSnapshotCommand(Target, "Animation command requires a document"), Frame(Frame)
{
    // Checked after the base constructor has checked the animation; both refusals share one
    // message.
    if (Target.Scene == nullptr)
        throw EArgumentError("Animation command requires a document");
    if (Recorder == nullptr || Recorder->Count() == 0)
        throw EArgumentError("No touched properties to key");
    TakeBeforeSnapshot();
    const TScene& scene = *Target.Scene;
    for (int i = 0; i < Recorder->Count(); ++i) {
        const TRecordedProperty& item = Recorder->GetItem(i);
        // A touched node that has been deleted since is left out: it can no longer be
        // keyed, and refusing the whole command would block every later key.
        const TSceneNode* node =
            item.Path.ComponentKind == 0 ? scene.FindNodeById(item.Path.NodeId) : nullptr;
        if (node == nullptr || node == scene.GetRoot())
            continue;
        TPropertyValue present;
        node->GetPropertyValue(item.Path.PropertyId, present);
        // Properties back at their recorded value give no key.
        if (PropertyValuesEqual(present, item.Value))
            continue;
        // NewValue is the present value and OldValue the recorded one, which ApplyFirst passes as
        // the rest value.
        Keys.push_back({item.Path, present, item.Value});
    }
    if (Keys.empty())
        throw EArgumentError("No touched properties changed");
    // Runs after all keys are collected, so one node whose clip misses Frame refuses the whole
    // command before anything is applied; the node was found in the loop above.
    for (const TRecordedAnimationKey& key : Keys) {
        const TFrameSpan frames = Target.Animation->KeyableFrames(key.Path.NodeId);
        if (!frames.Holds(Frame))
            throw EKeyOutsideClip("Frame " + std::to_string(Frame) + " is outside the clip of " +
                                  scene.FindNodeById(key.Path.NodeId)->Name + " (" +
                                  std::to_string(frames.First) + " to " +
                                  std::to_string(frames.Last) + "): nothing keyed.");
    }
}

void TInsertOrUpdateTouchedKeysCommand::ApplyFirst(TAnimationDocument& Animation)
{
    for (const TRecordedAnimationKey& key : Keys)
        Animation.SetKey(key.Path, Frame, key.NewValue, key.OldValue, kLinear);
}

// --- Clip range ---

TChangeClipRangeCommand::TChangeClipRangeCommand(const TAnimationCommandTarget& Target,
                                                 uint32_t NodeId, int32_t StartFrame,
                                                 int32_t Length)
    : TAnimationSnapshotCommand(Target, "Clip range command requires a document"), NodeId(NodeId),
      StartFrame(StartFrame), Length(Length)
{
    if (NodeId == 0)
        throw EArgumentError("Clip range command requires a node id");
    if (Length < 1)
        throw EArgumentError("Animation clip length must be positive");
    TakeBeforeSnapshot();
}

void TChangeClipRangeCommand::ApplyFirst(TAnimationDocument& Animation)
{
    const TProjectTime& time = Animation.ProjectTime;
    // An existing clip is kept; a missing one is first made over the project range, then both get
    // the requested start and length.
    TAnimationClip* clip =
        Animation.GetOrAddClip(NodeId, time.GetStartFrame(), ProjectClipLength(time));
    clip->StartFrame = StartFrame;
    // Length was checked in the constructor, so SetLength's own check does not fire here.
    clip->SetLength(Length);
}

// --- Clip playback ---

TChangeClipPlaybackModeCommand::TChangeClipPlaybackModeCommand(
    const TAnimationCommandTarget& Target, uint32_t NodeId, TClipPlaybackMode Mode)
    : TAnimationSnapshotCommand(Target, "Clip playback command requires a document"),
      NodeId(NodeId), Mode(Mode)
{
    if (NodeId == 0)
        throw EArgumentError("Clip playback command requires a node id");
    TakeBeforeSnapshot();
}

void TChangeClipPlaybackModeCommand::ApplyFirst(TAnimationDocument& Animation)
{
    const TProjectTime& time = Animation.ProjectTime;
    TAnimationClip* clip =
        Animation.GetOrAddClip(NodeId, time.GetStartFrame(), ProjectClipLength(time));
    clip->PlaybackMode = Mode;
}
