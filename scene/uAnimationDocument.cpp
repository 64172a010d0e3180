/*
 * Animation clips stored as owned pointers in Clips, in order of creation, with ClipByNode mapping
 * each node id to its clip; every method that adds or drops clips updates both. Key queries and
 * keying work in project frames and convert to each clip's local frames, with clip-less nodes
 * keyable over the project range. The text section is line based: BEGIN_ANIMATION, a PROJECT line,
 * then CLIP blocks of TRACK blocks of KEY lines, closed by ENDTRACK, ENDCLIP and END_ANIMATION.
 * LoadAnimationSection reads into a staging document and takes its contents only after a full
 * read, so a failed load leaves the document unchanged.
 */
#include "scene/uAnimationDocument.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "base/uErrors.h"
#include "base/uNumberText.h"
#include "base/uTextFile.h"

void TAnimationDocument::Clear()
{
    // Clears the clips and also resets the project time.
    ClearClips();
    ProjectTime.Reset();
}

void TAnimationDocument::ClearClips()
{
    // The map holds raw pointers into Clips, so it is cleared with the vector.
    ClipByNode.clear();
    Clips.clear();
}

TAnimationClip* TAnimationDocument::GetClip(int Index) const
{
    if (Index < 0 || Index >= ClipCount())
        throw EArgumentOutOfRangeException("List index out of bounds (" + std::to_string(Index) +
                                           ")");
    return Clips[static_cast<size_t>(Index)].get();
}

TAnimationClip* TAnimationDocument::FindClipByNode(uint32_t NodeId) const
{
    const auto it = ClipByNode.find(NodeId);
    return it == ClipByNode.end() ? nullptr : it->second;
}

TAnimationClip* TAnimationDocument::AddClip(uint32_t NodeId, int32_t StartFrame, int32_t Length)
{
    // One clip per node: a second AddClip for the same id throws.
    if (FindClipByNode(NodeId) != nullptr)
        throw EArgumentError("Animation clip already exists for node " + std::to_string(NodeId));
    Clips.push_back(std::make_unique<TAnimationClip>(NodeId, StartFrame, Length));
    TAnimationClip* clip = Clips.back().get();
    // The raw pointer stays valid while Clips owns the clip, as the unique_ptr keeps its address
    // when the vector grows.
    ClipByNode[NodeId] = clip;
    return clip;
}

TAnimationClip* TAnimationDocument::GetOrAddClip(uint32_t NodeId, int32_t StartFrame,
                                                 int32_t Length)
{
    // An existing clip wins and StartFrame and Length are ignored; they only shape a new clip.
    if (TAnimationClip* clip = FindClipByNode(NodeId))
        return clip;
    return AddClip(NodeId, StartFrame, Length);
}

void TAnimationDocument::EvaluateNodeClip(uint32_t NodeId, int32_t ProjectFrame,
                                          TAnimationEvaluation* Evaluation) const
{
    // A node without a clip leaves Evaluation untouched.
    if (const TAnimationClip* clip = FindClipByNode(NodeId))
        clip->Evaluate(ProjectFrame, Evaluation);
}

bool TAnimationDocument::DrivesProperty(const TPropertyPath& Path) const
{
    const TAnimationClip* clip = FindClipByNode(Path.NodeId);
    return clip != nullptr && clip->Tracks.FindByTarget(Path) != nullptr;
}

namespace {

// Saturates a 64-bit frame into int32 rather than wrapping it.
int32_t ClampToInt32(int64_t Value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Visits the project frame of every key of the node's clip, in 64 bits.
template <typename Visit>
bool ForEachKeyFrame(const TAnimationClip* Clip, Visit&& visit)
{
    // A null clip visits nothing and returns false.
    if (Clip == nullptr)
        return false;
    for (int t = 0; t < Clip->Tracks.Count(); ++t) {
        const TAnimationTrack* track = Clip->Tracks.GetItem(t);
        for (int k = 0; k < track->KeyCount(); ++k)
            visit(int64_t(Clip->StartFrame) + track->GetKey(k).Frame);
    }
    return true;
}

}  // namespace

// Strictly before Frame: with keys at project frames 10, 20 and 30, Frame 20 gives 10 and Frame 10
// gives nothing. KeyFrame is 0 when nothing is found.
bool TAnimationDocument::FindPrevKeyFrame(uint32_t NodeId, int32_t Frame, int32_t& KeyFrame) const
{
    KeyFrame = 0;
    bool found = false;
    int64_t best = 0;
    ForEachKeyFrame(FindClipByNode(NodeId), [&](int64_t f) {
        if (f < Frame && (!found || f > best)) {
            best = f;
            found = true;
        }
    });
    if (found)
        KeyFrame = ClampToInt32(best);
    return found;
}

// Strictly after Frame: with keys at 10, 20 and 30, Frame 20 gives 30 and Frame 30 gives nothing.
bool TAnimationDocument::FindNextKeyFrame(uint32_t NodeId, int32_t Frame, int32_t& KeyFrame) const
{
    KeyFrame = 0;
    bool found = false;
    int64_t best = 0;
    ForEachKeyFrame(FindClipByNode(NodeId), [&](int64_t f) {
        if (f > Frame && (!found || f < best)) {
            best = f;
            found = true;
        }
    });
    if (found)
        KeyFrame = ClampToInt32(best);
    return found;
}

TFrameSpan TAnimationDocument::KeyableFrames(uint32_t NodeId) const
{
    if (const TAnimationClip* clip = FindClipByNode(NodeId))
        return clip->Frames();
    // The extreme project range holds 2^32 frames; a clip holds at most 2^31 - 1.
    const int64_t start = ProjectTime.GetStartFrame();
    // With start -2147483648 and end 2147483647 the range holds 2^32 frames; the clamp gives
    // 2147483647 frames, so the span ends at start + 2147483646.
    return {start, start + ClampToInt32(ProjectTime.RangeLength()) - 1};
}

void TAnimationDocument::SetKey(const TPropertyPath& Path, int32_t ProjectFrame,
                                const TPropertyValue& Value, const TPropertyValue& RestValue,
                                int32_t Interpolation)
{
    // Every check runs before anything changes, so a refused key leaves the document as it was.
    if (Path.NodeId == 0)
        throw EArgumentError("Animation keys require a scene node id");
    if (Value.Kind != RestValue.Kind)
        throw EArgumentError("Animation key and rest value kinds differ");
    if (!PropertyValueIsFinite(Value))
        throw EArgumentError("Animation key value must be finite");
    if (!PropertyValueIsFinite(RestValue))
        throw EArgumentError("Animation rest value must be finite");
    // A key goes to the frame asked for or nowhere: outside the clip it would land on one
    // of the clip's frames and could replace the key there.
    const TFrameSpan frames = KeyableFrames(Path.NodeId);
    if (!frames.Holds(ProjectFrame))
        throw EArgumentError("Animation key frame lies outside the clip");
    // A new clip gets exactly the span found above, the project start and its length; an existing
    // clip keeps its own.
    TAnimationClip* clip = GetOrAddClip(Path.NodeId, ProjectTime.GetStartFrame(),
                                        static_cast<int32_t>(frames.Last - frames.First + 1));
    // Local frame from the span's start: a clip starting at 30 keyed at project frame 40 gives
    // local 10.
    const int32_t local = static_cast<int32_t>(ProjectFrame - frames.First);
    TAnimationTrack* track = clip->Tracks.FindByTarget(Path);
    if (track == nullptr) {
        auto created = std::make_unique<TAnimationTrack>(Path, Value.Kind, RestValue);
        track = created.get();
        clip->Tracks.Add(std::move(created));
        // A new track keyed past its first frame also gets the rest value at local 0: a first key
        // at local 10 leaves keys at 0 and 10; a first key at local 0 leaves one key.
        if (local > 0)
            track->SetKey(0, RestValue, Interpolation);
    }
    track->SetKey(local, Value, Interpolation);
}

std::unique_ptr<TAnimationDocument> TAnimationDocument::Clone() const
{
    // Assign copies the project time too, with Playing off.
    auto copy = std::make_unique<TAnimationDocument>();
    copy->Assign(this);
    return copy;
}

void TAnimationDocument::TakeFrom(TAnimationDocument& Other)
{
    // Swaps clips and their map, so Other ends up holding this document's old clips; the project
    // time is copied, not swapped.
    if (&Other == this)
        return;
    TakeProjectTime(Other);
    Clips.swap(Other.Clips);
    ClipByNode.swap(Other.ClipByNode);
}

void TAnimationDocument::TakeProjectTime(const TAnimationDocument& Other)
{
    const TProjectTime& time = Other.ProjectTime;
    // Range, frame rate, loop and current frame are copied; Playing is always switched off.
    ProjectTime.SetRange(time.GetStartFrame(), time.GetEndFrame());
    ProjectTime.SetFPS(time.GetFPS());
    ProjectTime.SetLoop(time.GetLoopTimeline());
    ProjectTime.SetCurrentFrame(time.GetCurrentFrame());
    ProjectTime.Playing = false;
}

void TAnimationDocument::Assign(const TAnimationDocument* Other)
{
    // Null or self leaves everything unchanged.
    if (Other == nullptr || Other == this)
        return;
    TakeProjectTime(*Other);
    AssignClips(Other);
}

void TAnimationDocument::AssignClips(const TAnimationDocument* Other)
{
    // The self check matters: ClearClips would otherwise destroy the clips about to be copied.
    if (Other == nullptr || Other == this)
        return;
    ClearClips();
    Clips.reserve(Other->Clips.size());
    for (const auto& clip : Other->Clips) {
        Clips.push_back(clip->Clone());
        // Each copy is indexed under its own node id.
        ClipByNode[Clips.back()->GetNodeId()] = Clips.back().get();
    }
}

// ---------------------------------------------------------------------------------------
// The file section.

namespace {

// Each number is preceded by a space; vectors and colors write three floats, X, Y and Z.
void AppendValue(std::string& Line, const TPropertyValue& Value)
{
    auto addFloat = [&](float f) {
        Line += ' ';
        Line += FloatToText(f);
    };
    switch (Value.Kind) {
    case pvkFloat:
        addFloat(Value.Float);
        break;
    case pvkInteger:
    case pvkEnum:
        Line += ' ';
        Line += std::to_string(Value.Int);
        break;
    case pvkBoolean:
        Line += Value.Bool ? " 1" : " 0";
        break;
    case pvkVector:
    case pvkColor:
        addFloat(Value.Vector.X);
        addFloat(Value.Vector.Y);
        addFloat(Value.Vector.Z);
        break;
    }
}

}  // namespace

void WriteAnimationSection(const TAnimationDocument& Document, TTextLineSink& File)
{
    // Held for the whole write; LoadAnimationSection holds the same scope while reading.
    TInvariantDecimalScope invariant;
    const TProjectTime& time = Document.ProjectTime;
    File.WriteLine("BEGIN_ANIMATION");
    // PROJECT start end current fps loop; the reader also takes the line without the loop flag and
    // then keeps the loop setting it had.
    File.WriteLine("PROJECT " + std::to_string(time.GetStartFrame()) + ' ' +
                   std::to_string(time.GetEndFrame()) + ' ' +
                   std::to_string(time.GetCurrentFrame()) + ' ' + FloatToText(time.GetFPS()) +
                   (time.GetLoopTimeline() ? " 1" : " 0"));
    for (int c = 0; c < Document.ClipCount(); ++c) {
        const TAnimationClip* clip = Document.GetClip(c);
        // CLIP node-id start length mode; tracks and their keys follow until ENDCLIP.
        File.WriteLine("CLIP " + std::to_string(clip->GetNodeId()) + ' ' +
                       std::to_string(clip->StartFrame) + ' ' + std::to_string(clip->GetLength()) +
                       ' ' + std::to_string(static_cast<int32_t>(clip->PlaybackMode)));
        for (int t = 0; t < clip->Tracks.Count(); ++t) {
            const TAnimationTrack* track = clip->Tracks.GetItem(t);
            const TPropertyPath& path = track->GetTarget();
            // PropertyId is signed: written as it is read back.
            std::string line = "TRACK " + std::to_string(path.ComponentKind) + ' ' +
                               std::to_string(path.ComponentId) + ' ' +
                               std::to_string(path.PropertyId) + ' ' +
                               std::to_string(static_cast<int32_t>(track->GetValueKind()));
            AppendValue(line, track->GetRestValue());
            File.WriteLine(line);
            for (int k = 0; k < track->KeyCount(); ++k) {
                const TAnimationKey& key = track->GetKey(k);
                // Every non-zero mode evaluates as linear; the file admits only 0 and 1.
                line = "KEY " + std::to_string(key.Frame) + (key.Interpolation != 0 ? " 1" : " 0");
                AppendValue(line, key.Value);
                File.WriteLine(line);
            }
            File.WriteLine("ENDTRACK");
        }
        File.WriteLine("ENDCLIP");
    }
    File.WriteLine("END_ANIMATION");
}

namespace {

using TTokens = std::vector<std::string_view>;

[[noreturn]] void Fail(const std::string& Message)
{
    // Every parse failure is an EConvertError.
    throw EConvertError(Message);
}

int32_t IntToken(const TTokens& Tokens, size_t Index)
{
    if (Index >= Tokens.size())
        Fail("Missing integer in animation data");
    int32_t value;
    if (!TryTextToInt(Tokens[Index], value))
        Fail("Invalid integer in animation data: " + TextExcerpt(Tokens[Index]));
    return value;
}

// Ids are unsigned 32-bit: a node id above 2^31 must read back.
uint32_t UnsignedToken(const TTokens& Tokens, size_t Index)
{
    if (Index >= Tokens.size())
        Fail("Missing integer in animation data");
    uint32_t value;
    if (!TryTextToUInt32(Tokens[Index], value))
        Fail("Invalid integer in animation data: " + TextExcerpt(Tokens[Index]));
    return value;
}

float FloatToken(const TTokens& Tokens, size_t Index)
{
    if (Index >= Tokens.size())
        Fail("Missing float in animation data");
    float value;
    if (!TryTextToFloat(Tokens[Index], value))  // refuses "nan", "inf" and overflow
        Fail("Invalid float in animation data: " + TextExcerpt(Tokens[Index]));
    return value;
}

// Indexed by value kind; ReadTrack checks the kind's range before it is used here.
const char* const kValueKindNames[6] = {"float", "integer", "boolean", "vector", "color", "enum"};

TPropertyValue ReadValue(const TTokens& Tokens, size_t First, TPropertyValueKind Kind)
{
    const bool triple = Kind == pvkVector || Kind == pvkColor;
    // The count must be exact, so trailing tokens are refused too: a vector starting at token 3
    // needs exactly 6 tokens.
    if (Tokens.size() != First + (triple ? 3 : 1))
        Fail(std::string("Invalid ") + kValueKindNames[Kind] + " property value");
    switch (Kind) {
    case pvkFloat:
        return MakeFloatPropertyValue(FloatToken(Tokens, First));
    case pvkInteger:
        return MakeIntegerPropertyValue(IntToken(Tokens, First));
    case pvkBoolean:
        return MakeBooleanPropertyValue(IntToken(Tokens, First) != 0);
    case pvkEnum:
        return MakeEnumPropertyValue(IntToken(Tokens, First));
    case pvkVector:
    case pvkColor: {
        const TVec3 v{FloatToken(Tokens, First), FloatToken(Tokens, First + 1),
                      FloatToken(Tokens, First + 2)};
        return Kind == pvkVector ? MakeVectorPropertyValue(v) : MakeColorPropertyValue(v);
    }
    }
    // Reached only for a kind none of the cases handles.
    Fail("Invalid animation value kind");
}

// Reads the next line, trimmed, and its tokens. False at the end of the input.
bool NextLine(TTextLineSource& File, std::string& Line, std::string_view& Trimmed, TTokens& Tokens)
{
    if (!File.ReadLine(Line))
        return false;
    Trimmed = TrimBlanks(Line);
    // Into the same list every line: a section of many lines allocates nothing per line.
    Tokens.clear();
    size_t i = 0;
    while (i < Trimmed.size()) {
        // Every byte up to 32 (space, tab and control characters) separates tokens.
        while (i < Trimmed.size() && static_cast<unsigned char>(Trimmed[i]) <= 32)
            ++i;
        const size_t start = i;
        while (i < Trimmed.size() && static_cast<unsigned char>(Trimmed[i]) > 32)
            ++i;
        if (i > start)
            Tokens.push_back(Trimmed.substr(start, i - start));
    }
    return true;
}

void RequireLine(TTextLineSource& File, std::string& Line, std::string_view& Trimmed,
                 TTokens& Tokens)
{
    if (!NextLine(File, Line, Trimmed, Tokens))
        Fail("Animation section is missing END_ANIMATION");
}

void ReadProjectTime(TProjectTime& Time, const TTokens& Tokens)
{
    // Five tokens leave the loop setting as it was; six also set it.
    if ((Tokens.size() != 5 && Tokens.size() != 6) || Tokens[0] != "PROJECT")
        Fail("Malformed animation project time");
    const int32_t start = IntToken(Tokens, 1);
    const int32_t end = IntToken(Tokens, 2);
    // Range is set before the current frame.
    Time.SetRange(start, end);
    Time.SetCurrentFrame(IntToken(Tokens, 3));
    Time.SetFPS(FloatToken(Tokens, 4));
    if (Tokens.size() == 6)
        Time.SetLoop(IntToken(Tokens, 5) != 0);
}

// The tracks of one clip read so far, by property: a file may hold any number of them.
using TTrackTargets = std::set<std::tuple<int32_t, uint32_t, int32_t>>;

void ReadTrack(TAnimationClip& Clip, const TTokens& Header, TTextLineSource& File,
               TTrackTargets& Targets)
{
    // Only a minimum here: ReadValue then needs the exact token count for the rest value.
    if (Header.size() < 5 || Header[0] != "TRACK")
        Fail("Malformed animation track header");
    TPropertyPath path;
    path.NodeId = Clip.GetNodeId();
    path.ComponentKind = IntToken(Header, 1);
    // Component kinds outside 0 to 4 are refused.
    if (path.ComponentKind < 0 || path.ComponentKind > 4)
        Fail("Invalid animation component kind");
    path.ComponentId = UnsignedToken(Header, 2);
    path.PropertyId = IntToken(Header, 3);
    const int32_t kind = IntToken(Header, 4);
    if (kind < pvkFloat || kind > pvkEnum)
        Fail("Invalid animation value kind");
    const auto valueKind = static_cast<TPropertyValueKind>(kind);
    const TPropertyValue rest = ReadValue(Header, 5, valueKind);
    // A second track for one property would hide the first one's keys.
    if (!Targets.emplace(path.ComponentKind, path.ComponentId, path.PropertyId).second)
        Fail("Duplicate animation track for property " + std::to_string(path.PropertyId) +
             " of node " + std::to_string(path.NodeId));
    auto owned = std::make_unique<TAnimationTrack>(path, valueKind, rest);
    TAnimationTrack* track = owned.get();
    Clip.Tracks.Add(std::move(owned));

    // Keys in file order, sorted once at the end: a file's keys may come in any order.
    std::vector<TAnimationKey> keys;
    std::string line;
    std::string_view trimmed;
    TTokens tokens;
    for (;;) {
        // Blank lines are refused inside a track (they fail as a malformed key) though tolerated
        // between tracks and clips.
        RequireLine(File, line, trimmed, tokens);
        if (trimmed == "ENDTRACK") {
            track->SetKeys(std::move(keys));
            return;
        }
        // A CLIP line here means the previous clip lacked ENDCLIP and ENDTRACK.
        if (!tokens.empty() && tokens[0] == "CLIP")
            Fail("Animation clip was not closed");
        if (tokens.size() < 3 || tokens[0] != "KEY")
            Fail("Malformed animation key");
        const int32_t frame = IntToken(tokens, 1);
        const int32_t interpolation = IntToken(tokens, 2);
        // The file admits only 0 and 1, as the writer produces.
        if (interpolation != 0 && interpolation != 1)
            Fail("Invalid animation interpolation mode");
        keys.push_back({frame, ReadValue(tokens, 3, valueKind), interpolation});
    }
}

void ReadClip(TAnimationDocument& Document, const TTokens& Header, TTextLineSource& File)
{
    if (Header.size() != 5 || Header[0] != "CLIP")
        Fail("Malformed animation clip header");
    const uint32_t nodeId = UnsignedToken(Header, 1);
    const int32_t start = IntToken(Header, 2);
    const int32_t length = IntToken(Header, 3);
    // AddClip throws for a second clip of the same node and for a length below 1, before the mode
    // is checked.
    TAnimationClip* clip = Document.AddClip(nodeId, start, length);
    const int32_t mode = IntToken(Header, 4);
    if (mode != cpmOnce && mode != cpmLoop)
        Fail("Invalid animation playback mode");
    clip->PlaybackMode = static_cast<TClipPlaybackMode>(mode);

    // Fresh for each clip, so the same property may have a track in different clips.
    TTrackTargets targets;
    std::string line;
    std::string_view trimmed;
    TTokens tokens;
    for (;;) {
        RequireLine(File, line, trimmed, tokens);
        if (trimmed == "ENDCLIP")
            return;
        if (tokens.empty())
            continue;
        if (tokens[0] == "CLIP")
            Fail("Animation clip was not closed");
        ReadTrack(*clip, tokens, File, targets);
    }
}

}  // namespace

void ReadAnimationSection(TAnimationDocument& Document, TTextLineSource& File)
{
    std::string line;
    std::string_view trimmed;
    TTokens tokens;
    // The first line must be exactly BEGIN_ANIMATION and the next the PROJECT line; no blank line
    // is allowed between them.
    if (!NextLine(File, line, trimmed, tokens) || trimmed != "BEGIN_ANIMATION")
        Fail("Malformed animation section header");
    if (!NextLine(File, line, trimmed, tokens))
        Fail("Animation section has no project time");
    // Reads straight into the given document, so an error leaves it partly filled;
    // LoadAnimationSection reads into a staging document for that reason.
    ReadProjectTime(Document.ProjectTime, tokens);
    for (;;) {
        RequireLine(File, line, trimmed, tokens);
        if (trimmed == "END_ANIMATION")
            return;
        if (tokens.empty())
            continue;
        // Any other non-blank line is taken as a clip header; ReadClip refuses what is not one.
        ReadClip(Document, tokens, File);
    }
}

void LoadAnimationSection(TAnimationDocument& Document, TTextLineSource& File)
{
    TInvariantDecimalScope invariant;
    // The staging document receives the parse; on an exception Document is never touched.
    TAnimationDocument staging;
    ReadAnimationSection(staging, File);
    // After the swap, Document's previous clips sit in staging and are destroyed with it.
    Document.TakeFrom(staging);
}
