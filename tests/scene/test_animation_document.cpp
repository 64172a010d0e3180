/*
 * Tests the animation section's text form and the document's key editing. Write and Load run
 * WriteAnimationSection and LoadAnimationSection over in-memory line lists, so reader tests
 * compare whole line vectors or the loaded state. The error table starts each case from a document
 * holding a range and one clip, and checks that a failed load leaves both. The later tests drive
 * SetKey, KeyableFrames, the key-frame searches, Assign, Clone and Clear. They read results
 * through clip and track accessors, where key frames count from the clip's start.
 */
#include "scene/uAnimationDocument.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/uErrors.h"
#include "base/uNumberText.h"
#include "base/uTextFile.h"

namespace {

// Collects the writer's output as one string per line, so tests can compare a section by its exact
// text.
std::vector<std::string> Write(const TAnimationDocument& doc)
{
    TStringLineSink sink;
    WriteAnimationSection(doc, sink);
    return sink.Lines;
}

// Takes the lines by value and moves them into the source; on error the document keeps its prior
// state, as the error table checks.
void Load(TAnimationDocument& doc, std::vector<std::string> lines)
{
    TStringLineSource source(std::move(lines));
    LoadAnimationSection(doc, source);
}

// Every value form, as the writer lays it out.
const std::vector<std::string> kFullSection = {
    "BEGIN_ANIMATION",
    "PROJECT 0 100 30 24 1",
    "CLIP 1 0 101 0",
    "TRACK 0 0 2 0 0.5",
    "KEY 0 1 0.5",
    "KEY 30 1 2",
    "ENDTRACK",
    "TRACK 0 0 10 2 1",
    "KEY 0 1 1",
    "KEY 60 1 0",
    "ENDTRACK",
    "ENDCLIP",
    "CLIP 3000000000 10 20 1",
    "TRACK 1 4000000000 -5 3 0 0.5 -1.25",
    "KEY 0 0 0.1000000015 0 0",
    "KEY 19 1 2.5 100000 1E10",
    "ENDTRACK",
    "TRACK 2 1 3 4 0.25 0.5 1",
    "ENDTRACK",
    "TRACK 3 0 4 1 -7",
    "KEY -3 1 12",
    "ENDTRACK",
    "TRACK 4 0 5 5 2",
    "KEY 2 0 3",
    "ENDTRACK",
    "ENDCLIP",
    "END_ANIMATION",
};

}  // namespace

// A new document has range 0 to 100, current frame 0, 30 FPS and no loop, and writes no CLIP
// lines.
TEST(AnimationSection, DefaultDocumentWritesThreeLines)
{
    TAnimationDocument doc;
    const std::vector<std::string> expected = {"BEGIN_ANIMATION", "PROJECT 0 100 0 30 0",
                                               "END_ANIMATION"};
    EXPECT_EQ(Write(doc), expected);
    TAnimationDocument back;
    // The range and clip 9 set here must vanish: loading replaces the whole document, so writing
    // it again gives the same three lines.
    back.ProjectTime.SetRange(5, 6);
    back.AddClip(9, 0, 1);
    Load(back, expected);
    EXPECT_EQ(back.ClipCount(), 0);
    EXPECT_EQ(Write(back), expected);
}

TEST(AnimationSection, RoundTripOfEveryValueForm)
{
    TAnimationDocument doc;
    Load(doc, kFullSection);
    EXPECT_EQ(doc.ProjectTime.GetCurrentFrame(), 30);
    EXPECT_EQ(doc.ProjectTime.GetFPS(), 24.0f);
    EXPECT_TRUE(doc.ProjectTime.GetLoopTimeline());
    ASSERT_EQ(doc.ClipCount(), 2);
    const TAnimationClip* big = doc.FindClipByNode(3000000000u);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->PlaybackMode, cpmLoop);
    const TAnimationTrack* vec = big->Tracks.GetItem(0);
    // The track header gives component kind, component id, property id and value kind in that
    // order, while the node id comes from the enclosing CLIP.
    EXPECT_EQ(vec->GetTarget().ComponentId, 4000000000u);
    EXPECT_EQ(vec->GetTarget().PropertyId, -5);
    EXPECT_EQ(vec->GetTarget().NodeId, 3000000000u);
    EXPECT_EQ(vec->GetKey(1).Value.Vector.Z, 1e10f);
    // Values above 2^31 in the headers and float texts such as 1E10 and 0.1000000015 come back as
    // the same text, so the whole section round-trips line for line.
    EXPECT_EQ(Write(doc), kFullSection);

    // Evaluated values of the loaded animation.
    TAnimationEvaluation e;
    // Clip 1 starts at 0, so frame 15 lies halfway between the float keys 0.5 at 0 and 2 at 30
    // (interpolation 1): 0.5 + 0.5 × 1.5 = 1.25. The boolean track still holds its frame 0 value,
    // true.
    doc.EvaluateNodeClip(1, 15, &e);
    EXPECT_FLOAT_EQ(e.Entries[0].Value.Float, 1.25f);
    EXPECT_TRUE(e.Entries[1].Value.Bool);
    // No Clear between the calls, yet Entries[1] already shows the frame 60 key, whose value is 0.
    doc.EvaluateNodeClip(1, 60, &e);
    EXPECT_FALSE(e.Entries[1].Value.Bool);
    // Cleared so the next clip's entries start at index 0.
    e.Clear();
    // The clip starts at 10 with length 20 and loops, so frame 39 is 29 frames in and maps to clip
    // frame 9, between the keys at 0 and 19. The result equals key 0's value unchanged, and that
    // key has interpolation 0.
    doc.EvaluateNodeClip(3000000000u, 39, &e);
    EXPECT_EQ(e.Entries[0].Value.Vector, (TVec3{0.1f, 0, 0}));
    doc.EvaluateNodeClip(77, 39, &e);  // no clip: nothing added
    // The looping clip's four tracks, including the one without keys, gave one entry each.
    EXPECT_EQ(e.Entries.size(), 4u);
}

TEST(AnimationSection, ReaderTolerancesAndProjectLine)
{
    TAnimationDocument doc;
    // The reader trims spaces around lines, skips blank lines between clips and tracks, and
    // ignores text after END_ANIMATION; the PROJECT line here has only four numbers.
    Load(doc,
         {"  BEGIN_ANIMATION ", "PROJECT 0 10 3 12.5", "", "CLIP 2 0 5 0", "", "TRACK 0 0 1 0 0",
          "KEY 1 1 1", "KEY 1 0 4", "ENDTRACK", "", "TRACK 0 0 2 0 0", "ENDTRACK", "ENDCLIP", "",
          "CLIP 3 0 5 0", "ENDCLIP", "END_ANIMATION", "junk after"});
    // With the loop flag left out, looping stays off.
    EXPECT_FALSE(doc.ProjectTime.GetLoopTimeline());
    EXPECT_EQ(doc.ProjectTime.GetFPS(), 12.5f);
    ASSERT_EQ(doc.ClipCount(), 2);
    const TAnimationTrack* t = doc.GetClip(0)->Tracks.GetItem(0);
    ASSERT_EQ(t->KeyCount(), 1);  // the second key at frame 1 replaced the first
    EXPECT_EQ(t->GetKey(0).Value.Float, 4);
    // The interpolation also comes from the replacing key.
    EXPECT_EQ(t->GetKey(0).Interpolation, 0);
}

TEST(AnimationSection, ReaderErrorsLeaveTheDocumentUnchanged)
{
    using L = std::vector<std::string>;
    // The table shows the layout rules. The header must stand alone, and PROJECT must follow it at
    // once with four or five numbers. Frames are signed 32-bit, while node ids refuse -1 but
    // accept 3000000000. A trailing word turns END_ANIMATION into a bad clip header. A blank line
    // among a track's keys is malformed.
    const std::string head = "BEGIN_ANIMATION";
    // A valid five-number line: range 0 to 100, frame 0, 30 FPS, no loop.
    const std::string proj = "PROJECT 0 100 0 30 0";
    const struct {
        // A track header's fourth number is the value kind, which the messages tie to 0 float, 1
        // integer, 2 boolean, 3 vector, 4 color and 5 enum. Rest and key values must match that
        // kind's count of numbers, three for a vector, since both "1 2" and "1 2 3 4" fail.
        L lines;
        // The exact what() text of the EGeneralError the reader must throw.
        const char* message;
    } cases[] = {
        {{}, "Malformed animation section header"},
        {{"BEGIN_ANIMATION x"}, "Malformed animation section header"},
        {{head}, "Animation section has no project time"},
        {{head, "", proj}, "Malformed animation project time"},
        {{head, "PROJECT 0 100 0 30 0 1"}, "Malformed animation project time"},
        {{head, "PROJECT 0 100 0 30 0 1 2"}, "Malformed animation project time"},
        {{head, "TIME 0 100 0 30 0"}, "Malformed animation project time"},
        {{head, "PROJECT 10 5 0 30 0"}, "Project start frame must not exceed end frame"},
        {{head, "PROJECT 0 5 0 0 0"}, "Project FPS must be greater than zero"},
        {{head, "PROJECT 0 5 0 nan 0"}, "Invalid float in animation data: nan"},
        {{head, "PROJECT 0 5 0 inf 0"}, "Invalid float in animation data: inf"},
        {{head, "PROJECT 0 5 0 1e39 0"}, "Invalid float in animation data: 1e39"},
        {{head, "PROJECT 0 x 0 30 0"}, "Invalid integer in animation data: x"},
        {{head, "PROJECT 0 3000000000 0 30"}, "Invalid integer in animation data: 3000000000"},
        {{head, proj}, "Animation section is missing END_ANIMATION"},
        {{head, proj, "CLIP 1 0 10"}, "Malformed animation clip header"},
        {{head, proj, "END_ANIMATION x"}, "Malformed animation clip header"},
        {{head, proj, "CLIP 1 0 10 2"}, "Invalid animation playback mode"},
        {{head, proj, "CLIP -1 0 10 0"}, "Invalid integer in animation data: -1"},
        {{head, proj, "CLIP 1 0 0 0"}, "Animation clip length must be positive"},
        {{head, proj, "CLIP 1 0 10 0", "ENDCLIP", "CLIP 1 0 10 0"},
         "Animation clip already exists for node 1"},
        {{head, proj, "CLIP 1 0 10 0"}, "Animation section is missing END_ANIMATION"},
        {{head, proj, "CLIP 1 0 10 0", "CLIP 2 0 10 0"}, "Animation clip was not closed"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 0", "ENDTRACK", "CLIP 2 0 10 0"},
         "Animation clip was not closed"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 0", "CLIP 2 0 10 0"},
         "Animation clip was not closed"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1"}, "Malformed animation track header"},
        {{head, proj, "CLIP 1 0 10 0", "KEY 0 0 1 0 0"}, "Malformed animation track header"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 5 0 1 0 0"}, "Invalid animation component kind"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK -1 0 1 0 0"}, "Invalid animation component kind"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 6 0"}, "Invalid animation value kind"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 3 1 2"}, "Invalid vector property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 3 1 2 3 4"}, "Invalid vector property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 4 1 2"}, "Invalid color property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1 2"}, "Invalid float property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 1 1 2"}, "Invalid integer property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 2 1 2"}, "Invalid boolean property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 5 1 2"}, "Invalid enum property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 1 1.5"},
         "Invalid integer in animation data: 1.5"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0"}, "Invalid float property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 1 1", "", "KEY 1 1 2"},
         "Malformed animation key"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 1"},
         "Invalid float property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0"}, "Malformed animation key"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 2 1"},
         "Invalid animation interpolation mode"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 1 1 2"},
         "Invalid float property value"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 1 -nan"},
         "Invalid float in animation data: -nan"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "KEY 0 1 1"},
         "Animation section is missing END_ANIMATION"},
        {{head, proj, "CLIP 1 0 10 0", "TRACK 0 0 1 0 1", "ENDTRACK", "TRACK 0 0 1 0 5"},
         "Duplicate animation track for property 1 of node 1"},
    };
    for (const auto& c : cases) {
        // Range -5 to 5 and clip 42 differ from every input, so any partly applied load would show
        // in the checks after the catch.
        TAnimationDocument doc;
        doc.ProjectTime.SetRange(-5, 5);
        doc.AddClip(42, 0, 3);
        // The count is read before loading and compared after the throw, so each error path must
        // leave it where it found it.
        const int depth = InvariantDecimalDepth();
        try {
            Load(doc, c.lines);
            // Reached only if Load accepted the input.
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const EGeneralError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(InvariantDecimalDepth(), depth) << c.message;
        EXPECT_EQ(doc.ProjectTime.GetStartFrame(), -5) << c.message;
        ASSERT_EQ(doc.ClipCount(), 1) << c.message;
        EXPECT_EQ(doc.GetClip(0)->GetNodeId(), 42u);
    }
}

TEST(AnimationDocument, SetKeyCreatesClipAndRestKey)
{
    TAnimationDocument doc;
    const TPropertyPath x = MakeNodePropertyPath(5, 1), y = MakeNodePropertyPath(5, 2);
    // Node 5 has no clip, so SetKey makes one over the project range 0 to 100 (length 101). It
    // adds a track whose first key, at frame 0, holds the rest value 1, before the key at 30.
    doc.SetKey(x, 30, MakeFloatPropertyValue(7), MakeFloatPropertyValue(1), 1);
    ASSERT_EQ(doc.ClipCount(), 1);
    const TAnimationClip* clip = doc.FindClipByNode(5);
    EXPECT_EQ(clip->StartFrame, 0);
    EXPECT_EQ(clip->GetLength(), 101);
    const TAnimationTrack* tx = clip->Tracks.FindByTarget(x);
    ASSERT_EQ(tx->KeyCount(), 2);
    EXPECT_EQ(tx->GetKey(0).Frame, 0);
    EXPECT_EQ(tx->GetKey(0).Value.Float, 1);
    EXPECT_EQ(tx->GetKey(1).Frame, 30);
    EXPECT_EQ(tx->GetKey(1).Value.Float, 7);

    // A key at frame 0 falls on the rest key's frame, so the new track ends with a single key.
    doc.SetKey(y, 0, MakeFloatPropertyValue(3), MakeFloatPropertyValue(0), 1);
    EXPECT_EQ(clip->Tracks.FindByTarget(y)->KeyCount(), 1);
    // Rekeying frame 30 replaces that key only; the rest value 99 is not applied to the existing
    // track.
    doc.SetKey(x, 30, MakeFloatPropertyValue(8), MakeFloatPropertyValue(99), 0);
    EXPECT_EQ(tx->KeyCount(), 2);
    EXPECT_EQ(tx->GetKey(1).Value.Float, 8);
    EXPECT_EQ(tx->GetKey(0).Value.Float, 1);  // the rest key stays

    // Each refused call must throw EArgumentError with exactly this text.
    auto expectError = [&](const TPropertyPath& p, TPropertyValue v, TPropertyValue rest,
                           const char* m) {
        try {
            doc.SetKey(p, 10, v, rest, 1);
            ADD_FAILURE() << m;
        } catch (const EArgumentError& e) {
            EXPECT_STREQ(e.what(), m);
        }
    };
    expectError(MakeNodePropertyPath(0, 1), MakeFloatPropertyValue(1), MakeFloatPropertyValue(1),
                "Animation keys require a scene node id");
    expectError(x, MakeFloatPropertyValue(1), MakeBooleanPropertyValue(true),
                "Animation key and rest value kinds differ");
    expectError(x, MakeBooleanPropertyValue(true), MakeBooleanPropertyValue(true),
                "Animation key value kind does not match track kind");
    expectError(MakeNodePropertyPath(6, 1),
                MakeFloatPropertyValue(std::numeric_limits<float>::infinity()),
                MakeFloatPropertyValue(0), "Animation key value must be finite");
    // None of the refused calls left a new clip behind, not even the one for node 6.
    EXPECT_EQ(doc.ClipCount(), 1);
}

// The widest range holds more frames than a clip can: a first key makes the longest clip
// from the range's start, and a frame past its end is refused, not keyed at its end.
TEST(AnimationDocument, SetKeyOverTheWidestRange)
{
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    TAnimationDocument doc;
    doc.ProjectTime.SetRange(lo, hi);
    const TPropertyPath x = MakeNodePropertyPath(1, 1);
    EXPECT_EQ(doc.KeyableFrames(1).First, lo);
    // A node without a clip can key from the range start over the longest clip, INT32_MAX frames:
    // lo + hi - 1 = -1 - 1 = -2.
    EXPECT_EQ(doc.KeyableFrames(1).Last, -2);
    EXPECT_THROW(doc.SetKey(x, 0, MakeFloatPropertyValue(1), MakeFloatPropertyValue(0), 1),
                 EArgumentError);
    EXPECT_EQ(doc.ClipCount(), 0);
    doc.SetKey(x, -2, MakeFloatPropertyValue(1), MakeFloatPropertyValue(0), 1);
    const TAnimationClip* clip = doc.GetClip(0);
    EXPECT_EQ(clip->GetLength(), hi);
    // Key frames count from the clip start: -2 - lo = 2147483646 = hi - 1, after the rest key at
    // clip frame 0.
    EXPECT_EQ(clip->Tracks.GetItem(0)->GetKey(1).Frame, hi - 1);
}

// A key goes only to the frame asked for: before the clip's start or after its last frame
// (looping or not) nothing is keyed, and the keys at the clip's ends stay as they were.
TEST(AnimationDocument, SetKeyOutsideTheClipChangesNothing)
{
    TAnimationDocument doc;
    const TPropertyPath x = MakeNodePropertyPath(5, 1);
    // Clip 5 spans frames 30 to 130 (start 30, length 101).
    TAnimationClip* clip = doc.AddClip(5, 30, 101);
    doc.SetKey(x, 30, MakeFloatPropertyValue(0), MakeFloatPropertyValue(0), 1);
    // The first call creates the track with both its rest key and its key on the clip start, so
    // these two calls leave exactly two keys, one at each end of the clip.
    doc.SetKey(x, 130, MakeFloatPropertyValue(9), MakeFloatPropertyValue(0), 1);
    EXPECT_EQ(doc.KeyableFrames(5).First, 30);
    EXPECT_EQ(doc.KeyableFrames(5).Last, 130);
    const TAnimationTrack* track = clip->Tracks.FindByTarget(x);
    for (const TClipPlaybackMode mode : {cpmOnce, cpmLoop})
        for (const int32_t frame : {-1, 10, 29, 131, 140, 1000}) {
            // Loop mode does not widen the keyable frames.
            clip->PlaybackMode = mode;
            EXPECT_THROW(
                doc.SetKey(x, frame, MakeFloatPropertyValue(5), MakeFloatPropertyValue(0), 1),
                EArgumentError)
                << frame;
            ASSERT_EQ(track->KeyCount(), 2);
            EXPECT_EQ(track->GetKey(0).Value.Float, 0.0f);
            EXPECT_EQ(track->GetKey(1).Value.Float, 9.0f);
        }
    // A node without a clip can be keyed over the project range, which its clip spans.
    EXPECT_EQ(doc.KeyableFrames(6).First, 0);
    EXPECT_EQ(doc.KeyableFrames(6).Last, 100);
    EXPECT_THROW(doc.SetKey(MakeNodePropertyPath(6, 1), 101, MakeFloatPropertyValue(5),
                            MakeFloatPropertyValue(0), 1),
                 EArgumentError);
    // The refused key left node 6 without a clip.
    EXPECT_EQ(doc.FindClipByNode(6), nullptr);
}

TEST(AnimationDocument, NeighbouringKeyFrames)
{
    TAnimationDocument doc;
    TAnimationClip* clip = doc.AddClip(3, 100, 50);
    // These tracks are added directly, so they get no rest keys; their frames 0, 10 and 4 count
    // from the clip start 100.
    auto a = std::make_unique<TAnimationTrack>(MakeNodePropertyPath(3, 1), pvkFloat,
                                               MakeFloatPropertyValue(0));
    a->SetKey(0, MakeFloatPropertyValue(0), 1);
    a->SetKey(10, MakeFloatPropertyValue(1), 1);
    clip->Tracks.Add(std::move(a));
    auto b = std::make_unique<TAnimationTrack>(MakeNodePropertyPath(3, 2), pvkFloat,
                                               MakeFloatPropertyValue(0));
    b->SetKey(4, MakeFloatPropertyValue(0), 1);
    clip->Tracks.Add(std::move(b));

    int32_t f = -1;
    // Searches are strict and cover all tracks: the next key after 100 is b's 4 + 100 = 104.
    EXPECT_TRUE(doc.FindNextKeyFrame(3, 100, f));
    EXPECT_EQ(f, 104);
    // The key at 100 itself is not a previous key, and the miss sets f to 0.
    EXPECT_FALSE(doc.FindPrevKeyFrame(3, 100, f));
    EXPECT_EQ(f, 0);
    // From 200, past the clip's end, the latest key 10 + 100 = 110 is found.
    EXPECT_TRUE(doc.FindPrevKeyFrame(3, 200, f));
    EXPECT_EQ(f, 110);
    EXPECT_TRUE(doc.FindNextKeyFrame(3, 104, f));
    EXPECT_EQ(f, 110);
    EXPECT_FALSE(doc.FindNextKeyFrame(3, 110, f));
    EXPECT_FALSE(doc.FindNextKeyFrame(9, 0, f));  // no clip
}

TEST(AnimationDocument, AssignAndCloneShareNothing)
{
    TAnimationDocument source;
    source.ProjectTime.SetRange(10, 20);
    source.ProjectTime.SetFPS(25);
    source.ProjectTime.SetLoop(true);
    source.ProjectTime.SetCurrentFrame(15);
    // With range 10 to 20 the new clip starts at 10, so frame 15 becomes key 1 at clip frame 5,
    // after the rest key.
    source.SetKey(MakeNodePropertyPath(2, 1), 15, MakeFloatPropertyValue(4),
                  MakeFloatPropertyValue(0), 1);

    TAnimationDocument target;
    target.ProjectTime.Playing = true;
    target.AddClip(8, 0, 5);
    // Assign takes the source's project settings and clips and drops the target's clip 8; Playing
    // ends false.
    target.Assign(&source);
    EXPECT_FALSE(target.ProjectTime.Playing);
    EXPECT_EQ(target.ProjectTime.GetCurrentFrame(), 15);
    EXPECT_EQ(target.ProjectTime.GetFPS(), 25);
    EXPECT_TRUE(target.ProjectTime.GetLoopTimeline());
    EXPECT_EQ(target.FindClipByNode(8), nullptr);
    ASSERT_NE(target.FindClipByNode(2), nullptr);
    EXPECT_NE(target.FindClipByNode(2), source.FindClipByNode(2));
    // Editing the copy must not reach the source's key, which stays 4.
    target.SetKey(MakeNodePropertyPath(2, 1), 15, MakeFloatPropertyValue(9),
                  MakeFloatPropertyValue(0), 1);
    EXPECT_EQ(source.GetClip(0)->Tracks.GetItem(0)->GetKey(1).Value.Float, 4);

    auto copy = source.Clone();
    // The clone's written text must match the source's.
    EXPECT_EQ(Write(*copy), Write(source));
    source.Assign(&source);  // self-assignment keeps everything
    EXPECT_EQ(source.ClipCount(), 1);
    source.Assign(nullptr);
    EXPECT_EQ(source.ClipCount(), 1);

    // Clear removes the clips and restores the default end frame 100.
    source.Clear();
    EXPECT_EQ(source.ClipCount(), 0);
    EXPECT_EQ(source.ProjectTime.GetEndFrame(), 100);
    EXPECT_EQ(source.FindClipByNode(2), nullptr);
}
