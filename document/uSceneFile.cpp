/*
 * Writes a scene as one line-based text file: environment, textures, palette, floor plans, the
 * node tree and animation. It refuses any save the reader would not take back. SaveSceneToFile
 * requires an animation document and goes through SaveSceneFileSafely. That function first runs
 * SceneReadBackProblem on the world matrices and names the file would hold, then writes through
 * SaveTextFileSafely with every line passing a TLineLimitSink. WriteSceneLines fixes the section
 * order and keeps the invariant decimal format on for the whole write. Nodes are written parents
 * first by an explicit stack walk, each object with its base mesh and modifier list.
 */
#include "document/uSceneFile.h"

#include "base/uErrors.h"
#include "base/uMesh.h"
#include "base/uNumberText.h"
#include "base/uTextFile.h"
#include "floorplan/uFloorPlanFile.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "scene/uAnimationDocument.h"
#include "scene/uCinematicEnvironment.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "scene/uTextures.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Opening words of every refusal, whether it comes from the check before writing or from the line
// limit while writing.
constexpr const char* kCannotSave = "Cannot save the scene: the file would not open again.";

// The last guard of a save: a line longer than the reader takes fails the write, so the
// temporary file is dropped and the old file stays.
class TLineLimitSink : public TTextLineSink {
public:
    explicit TLineLimitSink(TTextLineSink& Target) : Target(Target) {}
    void WriteLine(std::string_view Line) override
    {
        // Counts every line offered, so the error names the 1-based line that was too long.
        ++Lines;
        // A line of exactly kMaxTextLineBytes still passes; a longer one throws before reaching
        // Target, so none of it is written.
        if (Line.size() > kMaxTextLineBytes)
            throw EGeneralError(std::string(kCannotSave) + "\r\nLine " + std::to_string(Lines) +
                                " would be longer than " + std::to_string(kMaxTextLineBytes) +
                                " characters: \"" + TextExcerpt(Line) + "\".");
        Target.WriteLine(Line);
    }

private:
    TTextLineSink& Target;
    int64_t Lines = 0;
};

std::string Bool(bool b)
{
    return b ? "1" : "0";
}

std::string Triple(const TVec3& v)
{
    return FormatFileReals({v.X, v.Y, v.Z});
}

std::string PaletteNumber(float v)
{
    v = WrittenFloat(v);
    char buf[64];
    // Fixed notation with six decimals, so 0.5 becomes "0.500000"; 64 characters hold any float in
    // this form (at most 39 integer digits, a point, six decimals and a sign).
    auto r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    std::string text(buf, r.ptr);
    // A small negative value rounds to "-0.000000", which reads back as -0 and is then
    // written as "0.000000": the zero is written without its sign at once.
    if (text == "-0.000000")
        text.erase(0, 1);
    return text;
}

// The world matrix each node will have in the file written from the scene: every
// transform value as the writer writes it, under a root as the reader makes it (the root
// is not written). Each matrix is made once, its ancestors' first, without recursion.
class TWrittenWorlds {
public:
    explicit TWrittenWorlds(const TSceneNode& Root)
    {
        TMatrix4 root;
        MatCompose({0, 0, 0}, {0, 0, 0}, {1, 1, 1}, root);
        // Seeding the root ends every upward walk in Of.
        Known.emplace(&Root, root);
    }
    // Node must reach the root through its parents.
    const TMatrix4& Of(const TSceneNode& Node)
    {
        // Chain is a member reused across calls and emptied here.
        Chain.clear();
        const TSceneNode* n = &Node;
        auto known = Known.find(n);
        // Climbs until it reaches a node whose world is already known; Chain then holds the
        // unknown nodes, child first.
        for (; known == Known.end(); known = Known.find(n)) {
            Chain.push_back(n);
            n = n->GetParent();
        }
        // Reverse order computes each parent before its child, and each new entry becomes the
        // known parent of the next. For root, A, B with only the root known, A's world is root
        // times A, then B's is A's world times B.
        for (auto it = Chain.rbegin(); it != Chain.rend(); ++it) {
            const TSceneNode& child = **it;
            // Each component passes through WrittenFloat, so the matrix is that of the values the
            // file will hold, not the in-memory ones.
            const auto written = [](const TVec3& V) {
                return TVec3{WrittenFloat(V.X), WrittenFloat(V.Y), WrittenFloat(V.Z)};
            };
            TMatrix4 local, world;
            MatCompose(written(child.GetPosition()), written(child.GetRotation()),
                       written(child.GetScale()), local);
            MatMultiply(known->second, local, world);
            known = Known.emplace(&child, world).first;
        }
        return known->second;
    }

private:
    std::unordered_map<const TSceneNode*, TMatrix4> Known;
    std::vector<const TSceneNode*> Chain;
};

void WriteEnvironment(const TScene& Scene, TTextLineSink& File)
{
    const TCinematicEnvironment* env = Scene.Environment;
    // A scene without an environment writes only NOENV, and then no camera lines either.
    if (!env) {
        File.WriteLine("NOENV");
        return;
    }
    // Each line's place after ENV tells which setting it holds, so this order is the file format.
    File.WriteLine("ENV");
    File.WriteLine(FormatFileReal(env->FieldOfView));
    File.WriteLine(FormatFileReal(env->Exposure));
    File.WriteLine(Bool(env->VignetteOn));
    File.WriteLine(
        FormatFileReals({env->VignetteStrength, env->VignetteRadius, env->VignetteSoftness}));
    File.WriteLine(Bool(env->AberrationOn));
    File.WriteLine(FormatFileReal(env->AberrationStrength));
    File.WriteLine(Bool(env->FogOn));
    File.WriteLine(FormatFileReal(env->FogDensity));
    File.WriteLine(Bool(env->UseAtmosphericFogColor));
    File.WriteLine(Triple(env->FogColor));
    File.WriteLine(FormatFileReal(env->TimeOfDay));
    File.WriteLine(Bool(env->SkyOn));
    File.WriteLine(Bool(env->SunOn));
    File.WriteLine(Bool(env->MoonOn));
    File.WriteLine(Bool(env->RimLightOn));
    File.WriteLine(FormatFileReals({env->RimPower, env->RimStrength, env->RimLightWrap}));
    File.WriteLine(Bool(env->CelestialTintOn));
    File.WriteLine(FormatFileReal(env->TintStrength));
    File.WriteLine(Bool(env->ContactLightingOn));
    File.WriteLine(FormatFileReals({env->ContactRadius, env->ContactStrength, env->SunShadow}));
    // The last contact line mixes two reals with the integer ray count.
    File.WriteLine(FormatFileReals({env->ColorBleed, env->MinimumShade}) + " " +
                   IntToText(env->ContactRayCount));
    // The camera belongs to the scene, yet it is written only in the ENV branch.
    File.WriteLine(Triple(Scene.CameraPosition));
    File.WriteLine(FormatFileReals({Scene.CameraYaw, Scene.CameraPitch}));
}

void WriteTextures(const std::string& FileName, TTextLineSink& File)
{
    // Textures come from the global CurrentTextureManager, not from the scene.
    const TTextureManager* textures = CurrentTextureManager;
    if (!textures) {
        File.WriteLine("NOTEX");
        return;
    }
    // Saving /p/scene.qstn with texture /p/tex/wood.png writes "tex/wood.png".
    const std::string folder = fs::path(FileName).parent_path().string();
    File.WriteLine("TEX");
    File.WriteLine(IntToText(textures->Count()));
    // Each line puts the texture's index before its path; line breaks in a path become spaces, so
    // each texture takes exactly one line.
    for (int32_t i = 0; i < textures->Count(); ++i)
        File.WriteLine(IntToText(i) + " " +
                       SingleLineText(RelativePathFrom(folder, textures->GetTexture(i).Path)));
}

void WritePalette(const TScene& Scene, TTextLineSink& File)
{
    // The header carries PaletteCount; one line of three six-decimal numbers follows for each
    // entry of Palette.
    File.WriteLine("PALETTE " + IntToText(Scene.PaletteCount));
    for (const TVec3& c : Scene.Palette)
        File.WriteLine(PaletteNumber(c.X) + " " + PaletteNumber(c.Y) + " " + PaletteNumber(c.Z));
}

void AppendInt(std::string& Out, int64_t Value)
{
    // 24 characters hold any int64 in decimal (at most 19 digits and a sign).
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    Out.append(buf, r.ptr);
}

void WriteMesh(TTextLineSink& File, const TMeshData* Mesh)
{
    // A missing or vertex-less mesh is the single line "0", with no face count after it.
    if (!Mesh || Mesh->Vertices.empty()) {
        File.WriteLine("0");
        return;
    }
    std::string line;
    line.reserve(200);
    File.WriteLine(IntToText(static_cast<int64_t>(Mesh->Vertices.size())));
    for (const TMeshVertex& v : Mesh->Vertices) {
        line.clear();
        // Eleven reals per vertex in a fixed order: position, normal, colour, then U and V.
        const float values[11] = {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X,
                                  v.Normal.Y,   v.Normal.Z,   v.Color.X,    v.Color.Y,
                                  v.Color.Z,    v.UV.U,       v.UV.V};
        for (int i = 0; i < 11; ++i) {
            if (i)
                line += ' ';
            AppendFileReal(line, values[i]);
        }
        File.WriteLine(line);
    }
    File.WriteLine(IntToText(static_cast<int64_t>(Mesh->Faces.size())));
    for (const TMeshFace& f : Mesh->Faces) {
        // A face never has more than four corners; a bad count is written as read back.
        const int count = f.Count < 0 ? 0 : (f.Count > 4 ? 4 : f.Count);
        line.clear();
        // Face line layout: count, that many indices, the texture id, then a U V pair per corner;
        // a quad gives 1+4+1+8 = 14 numbers.
        AppendInt(line, count);
        for (int k = 0; k < count; ++k) {
            line += ' ';
            AppendInt(line, f.Indices[k]);
        }
        line += ' ';
        AppendInt(line, f.TexId);
        for (int k = 0; k < count; ++k) {
            line += ' ';
            AppendFileReal(line, f.UVs[k].U);
            line += ' ';
            AppendFileReal(line, f.UVs[k].V);
        }
        File.WriteLine(line);
    }
}
}  // namespace

std::string SingleLineText(const std::string& Text)
{
    // Each CR and each LF becomes one space, so a CRLF pair becomes two spaces and the length is
    // unchanged.
    std::string s = Text;
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string RelativePathFrom(const std::string& BaseFolder, const std::string& Target)
{
    if (Target.empty())
        return Target;
    std::error_code ec;
    // An empty base folder means the current folder.
    const fs::path base =
        fs::absolute(BaseFolder.empty() ? fs::path(".") : fs::path(BaseFolder), ec);
    // Any failure making either path absolute returns Target unchanged.
    if (ec)
        return Target;
    const fs::path target = fs::absolute(Target, ec);
    if (ec)
        return Target;
    // Both paths are normalised so "." and ".." parts do not skew the result; when no relative
    // form exists, lexically_relative gives an empty path.
    fs::path rel = target.lexically_normal().lexically_relative(base.lexically_normal());
    if (rel.empty())
        return Target;
    // Forward slashes on every platform.
    return rel.generic_string();
}

void WriteObjectMeshAndModifiers(TTextLineSink& File, const TSceneObject& Object)
{
    WriteMesh(File, Object.GetBaseMesh());
    const TModifierStack& stack = Object.GetModifiers();
    // An object without modifiers writes no MODS line at all.
    if (stack.Count() < 1)
        return;
    File.WriteLine("MODS " + IntToText(stack.Count()));
    // Reused for each modifier and cleared before SaveParams fills it.
    std::vector<std::string> params;
    for (int32_t i = 0; i < stack.Count(); ++i) {
        const TModifier* m = stack.GetItem(i);
        // Each modifier is framed by BEGINMOD with its type and ENDMOD, holding its id, its
        // enabled flag and the parameter lines SaveParams gives.
        File.WriteLine("BEGINMOD " + m->GetTypeId() + " 1");
        File.WriteLine("ID " + std::to_string(m->GetId()));
        File.WriteLine("ENABLED " + Bool(m->GetEnabled()));
        params.clear();
        m->SaveParams(params);
        for (const std::string& p : params)
            File.WriteLine(SingleLineText(p));
        File.WriteLine("ENDMOD");
    }
}

void WriteSceneNode(TScene& Scene, TTextLineSink& File, const TSceneNode& Node)
{
    const auto* object = dynamic_cast<const TSceneObject*>(&Node);
    const TSceneNode* parent = Node.GetParent();
    File.WriteLine("BEGINNODE");
    File.WriteLine("ID " + std::to_string(Node.GetId()));
    File.WriteLine(object ? "TYPE object" : "TYPE group");
    // A node without a parent writes parent id 0.
    File.WriteLine("PARENT " + std::to_string(parent ? parent->GetId() : 0u));
    File.WriteLine("NAME " + SingleLineText(Node.Name));
    File.WriteLine("POS " + Triple(Node.GetPosition()));
    File.WriteLine("ROT " + Triple(Node.GetRotation()));
    File.WriteLine("SCL " + Triple(Node.GetScale()));
    File.WriteLine("VIS " + Bool(Node.GetVisible()));
    File.WriteLine("LOCK " + Bool(Node.GetLocked()));
    // Only objects carry the primitive, colour, texture, blend, selection, mesh and modifier
    // lines; groups end after LOCK.
    if (object) {
        File.WriteLine("PRIM " + IntToText(static_cast<int32_t>(object->PrimType)));
        File.WriteLine("COLOR " + Triple(object->Color));
        File.WriteLine("TEXID " + IntToText(object->TexId));
        File.WriteLine("BLEND " + IntToText(static_cast<int32_t>(object->Blend)));
        File.WriteLine("SEL " + Bool(object->Selected));
        WriteObjectMeshAndModifiers(File, *object);
    }
    File.WriteLine("ENDNODE");
}

void WriteSceneNodes(TScene& Scene, const TSceneNode& Node, TTextLineSink& File)
{
    // Explicit stack: a deep hierarchy must not exhaust the call stack.
    std::vector<std::pair<const TSceneNode*, int>> stack{{&Node, 0}};
    while (!stack.empty()) {
        // Each entry is a parent and the index of its next child. A child is written before it is
        // pushed, so every node follows its parent, and each sibling follows the whole subtree of
        // the one before it.
        auto& [parent, next] = stack.back();
        if (next >= parent->ChildCount()) {
            stack.pop_back();
            continue;
        }
        // next is advanced through the reference before emplace_back, which may reallocate the
        // vector and leave parent and next dangling.
        const TSceneNode* child = parent->GetChild(next++);
        WriteSceneNode(Scene, File, *child);
        stack.emplace_back(child, 0);
    }
}

void WriteSceneLines(TScene& Scene, const std::string& FileName,
                     const TAnimationDocument* Animation, const TFloorPlanDocument* FloorPlans,
                     TTextLineSink& File)
{
    // Begin and End are paired on both the normal and the thrown path, so a failed write does not
    // leave the invariant decimal setting on.
    BeginInvariantDecimal();
    try {
        File.WriteLine(kSceneFileHeader);
        File.WriteLine("VERSION " + IntToText(kSceneFileVersion));
        WriteEnvironment(Scene, File);
        WriteTextures(FileName, File);
        WritePalette(Scene, File);
        if (FloorPlans)
            WriteFloorPlanSection(*FloorPlans, File);
        File.WriteLine("NODES " + IntToText(Scene.NodeCount()));
        // The root itself is not written; only its children and everything below them are.
        WriteSceneNodes(Scene, *Scene.GetRoot(), File);
        if (Animation)
            WriteAnimationSection(*Animation, File);
    } catch (...) {
        EndInvariantDecimal();
        throw;
    }
    EndInvariantDecimal();
}

void WriteSceneFile(TScene& Scene, const std::string& FileName, const TAnimationDocument* Animation,
                    const TFloorPlanDocument* FloorPlans)
{
    // Writes straight to FileName, without the read-back check or the line limit that
    // SaveSceneFileSafely applies.
    TTextFileWriter file(FileName);
    WriteSceneLines(Scene, FileName, Animation, FloorPlans, file);
    file.Close();
}

std::string SceneReadBackProblem(TScene& Scene, const TFloorPlanDocument* FloorPlans)
{
    // The reader's own check, on the world matrices of what the file will hold.
    std::string messages;
    TWrittenWorlds written(*Scene.GetRoot());
    // The check sees the written-value world matrices instead of the live ones, so a matrix that
    // only goes bad after rounding for the file is caught. Only the first line of its messages is
    // kept, cut to 200 characters.
    if (!Scene.ValidateHierarchy(
            messages, [&](TSceneNode& Node) -> const TMatrix4& { return written.Of(Node); }))
        return TextExcerpt(std::string_view(messages).substr(0, messages.find("\r\n")), 200);
    // A NAME line that is too long would fail in the line sink halfway through the write; checking
    // here refuses first. The root is skipped because it is not written.
    for (const TSceneNode* node : Scene.GetNodes())
        if (node != nullptr && node != Scene.GetRoot() &&
            std::string_view("NAME ").size() + node->Name.size() > kMaxTextLineBytes)
            return "The name of node \"" + TextExcerpt(SingleLineText(node->Name)) +
                   "\" is too long.";
    // Floor plans are checked last, and their answer, empty or not, is the result.
    if (FloorPlans)
        return FloorPlanSectionProblem(*FloorPlans);
    return {};
}

void SaveSceneFileSafely(TScene& Scene, const std::string& FileName,
                         const TAnimationDocument* Animation, const TFloorPlanDocument* FloorPlans)
{
    // Before the old file is touched: what the reader would refuse is not written.
    const std::string problem = SceneReadBackProblem(Scene, FloorPlans);
    if (!problem.empty())
        throw EGeneralError(std::string(kCannotSave) + "\r\n" + problem);
    TSafeSaveMessages messages;
    messages.BackupFailed = "Unable to create scene backup: ";
    messages.ReplaceFailed = "Unable to replace scene file: ";
    // The sink throws on the first overlong line, which ends the write before the old file would
    // be replaced.
    SaveTextFileSafely(FileName, messages, [&](TTextLineSink& File) {
        // Texture paths are written relative to the folder the name is in.
        TLineLimitSink checked(File);
        WriteSceneLines(Scene, FileName, Animation, FloorPlans, checked);
    });
}

void SaveSceneToFile(TScene& Scene, const std::string& FileName,
                     const TAnimationDocument* Animation, const TFloorPlanDocument* FloorPlans)
{
    // Every saved file therefore carries an animation section, while floor plans may still be
    // null.
    if (!Animation)
        throw EGeneralError("Animation document is nil");
    SaveSceneFileSafely(Scene, FileName, Animation, FloorPlans);
}
