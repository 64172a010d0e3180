// An edit re-runs the stack from the first step it changed, on the mesh the steps before
// built last time. Whatever the user does, the object's mesh is the one a whole run of the
// evaluator gives from the base mesh, and the kept mesh goes when nothing edits the object.
#include "scene/uSceneObject.h"

#include "base/uMesh.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifierParams.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares the elements' bytes, so equality is to the bit; an empty pair skips memcmp, whose
// pointers data() may leave null.
template <class T>
bool SameBytes(const std::vector<T>& A, const std::vector<T>& B)
{
    return A.size() == B.size() &&
           (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof(T)) == 0);
}

// The evaluator's whole run from the base mesh, as the object would start it.
TModifierEvaluationResult WholeRun(TSceneObject& Object)
{
    // The stored context is copied, then the current scale and the owner are filled in, so steps
    // that read the scale see the value the object has now; the run starts from the base mesh and
    // never sees a kept mesh.
    TModifierEvalContext Context = Object.GetEvalContext();
    Context.ObjectScale = Object.GetScale();
    Context.Owner = &Object;
    TModifierEvaluationResult Result;
    TModifierEvaluator().Evaluate(Object.GetBaseMesh(), Object.GetModifiers(), Context, Result);
    return Result;
}

// The object's mesh against a whole run; the failure message when the run fails.
void ExpectSameAsWholeRun(TSceneObject& Object, const std::string& Trace)
{
    // Fetched before the reference run, so the object's pending evaluation happens first and its
    // message is current when read below.
    const TMeshData* mesh = Object.GetEvaluatedMesh();
    const TModifierEvaluationResult whole = WholeRun(Object);
    // On a failed whole run only the message is compared; the object's mesh is not, since a
    // failure leaves its last good mesh in place.
    if (!whole.Success) {
        EXPECT_EQ(Object.GetEvaluationMessage(), whole.Message) << Trace;
        return;
    }
    ASSERT_TRUE(mesh && whole.Mesh) << Trace;
    EXPECT_TRUE(Object.GetEvaluationMessage().empty()) << Trace;
    EXPECT_TRUE(SameBytes(mesh->Vertices, whole.Mesh->Vertices)) << Trace;
    EXPECT_TRUE(SameBytes(mesh->Faces, whole.Mesh->Faces)) << Trace;
    EXPECT_TRUE(SameBytes(mesh->Edges, whole.Mesh->Edges)) << Trace;
}

// Time follows from the frame at 24 frames per second, e.g. frame 12 gives 0.5.
TModifierEvalContext ContextAt(int32_t Frame)
{
    TModifierEvalContext c;
    c.Frame = Frame;
    c.FPS = 24;
    c.Time = Frame / 24.0;
    // Small limits: a stack that multiplies the mesh fails early instead of running long.
    c.MaxVertices = 20000;
    c.MaxFaces = 20000;
    return c;
}

std::unique_ptr<TSceneObject> ObjectOn(std::unique_ptr<TMeshData> Base)
{
    // Selected and given the frame 0 context, so the object starts in the state where it keeps an
    // input mesh.
    auto o = std::make_unique<TSceneObject>();
    o->SetBaseMesh(std::move(Base));
    o->Selected = true;
    o->SetEvaluationContext(ContextAt(0));
    return o;
}

// Which % 4 picks one of four shapes; vertex colours step through 0, 0.5 and 1 in X so
// colour-reading steps see uneven input.
std::unique_ptr<TMeshData> BaseMesh(int Which)
{
    auto m = std::make_unique<TMeshData>();
    switch (Which % 4) {
    case 0:
        m->BuildCube();
        break;
    case 1:
        m->BuildSphere(8, 6, 0.5f);
        break;
    case 2:
        m->BuildPlane(0.5f);
        break;
    default:
        m->BuildTorus(8, 6, 0.35f, 0.15f);
        break;
    }
    for (size_t i = 0; i < m->Vertices.size(); ++i)
        m->Vertices[i].Color = {float(i % 3) / 2, 0.5f, 1};
    return m;
}

// A change of one parameter through the modifier's own setter (table-driven types), or
// through its parameter lines and Changed (the hand-built ones).
void EditOneParameter(TModifier& M, std::mt19937& Random)
{
    // Float edits scale by 0.5 to 1.5 and shift by -0.3 to 0.3, so a value of 0 can still change.
    std::uniform_real_distribution<double> factor(0.5, 1.5), shift(-0.3, 0.3);
    // Table path: a random parameter; integers move by one and stay at or above 0, booleans flip,
    // and a choice takes a random item index, where max(size, 1) avoids a modulo by zero on an
    // empty list.
    if (const TModifierParamTable* table = M.GetParamTable(); table && !table->Params.empty()) {
        const TModifierParam& p = table->Params[Random() % table->Params.size()];
        const double v = p.Get(M);
        switch (p.Kind) {
        case TParamKind::Float:
            p.Set(M, v * factor(Random) + shift(Random));
            break;
        case TParamKind::Integer:
            // At 0 a step of -1 is floored back to 0, so this edit can leave the value as it was.
            p.Set(M, std::max(0.0, v + (Random() % 2 ? 1 : -1)));
            break;
        case TParamKind::Boolean:
            p.Set(M, v != 0 ? 0 : 1);
            break;
        case TParamKind::Choice:
            p.Set(M, double(Random() % std::max<size_t>(p.Items.size(), 1)));
            break;
        }
        return;
    }
    // Hand-built path: save the parameters as lines, change one line, load them back and call
    // Changed.
    std::vector<std::string> lines;
    M.SaveParams(lines);
    // With no lines Changed is still called, so the step counts as edited.
    if (lines.empty()) {
        M.Changed();
        return;
    }
    std::string& line = lines[Random() % lines.size()];
    const size_t eq = line.find('=');
    // key keeps the '='; with no '=' eq is npos, eq + 1 wraps to 0, key is empty and value is the
    // whole line.
    const std::string key = line.substr(0, eq + 1), value = line.substr(eq + 1);
    // A value without '.', 'e' or 'E' is taken as an integer: "3" moves by one, "0.5" or "1e-3" is
    // scaled and shifted.
    const bool whole = value.find_first_of(".eE") == std::string::npos;
    double v = std::atof(value.c_str());
    if (whole)
        v = std::max(0.0, v + (Random() % 2 ? 1 : -1));
    else
        v = v * factor(Random) + shift(Random);
    line = whole ? KeyIntLine(key, static_cast<int64_t>(v)) : KeyFloatLine(key, float(v));
    // LoadParams reads the lines from index 0 with ENDMOD after them.
    lines.push_back("ENDMOD");
    int32_t index = 0;
    M.LoadParams(lines, index);
    M.Changed();
}

class KeptInput : public ::testing::Test {
protected:
    // The registry is cleared and filled with the built-in types before each test, so type indices
    // and ids mean the same set in every test.
    void SetUp() override
    {
        ClearModifierRegistry();
        RegisterBuiltInModifiers();
    }
};

}  // namespace

// Random stacks of every type on several meshes, and a random run of what a user does to
// them: after each step the object's mesh is the whole run's, to the bit.
TEST_F(KeptInput, EveryChangeEndsAsAWholeRunOfTheStack)
{
    // A fixed seed makes every round and action repeat exactly on a rerun.
    std::mt19937 random(20261212);
    const int32_t types = ModifierDescriptorCount();
    int resumed = 0, runs = 0;
    for (int round = 0; round < 24; ++round) {
        auto object = ObjectOn(BaseMesh(round));
        // Two to six random steps per round; BaseMesh(round) cycles through the four shapes.
        const int count = 2 + int(random() % 5);
        for (int i = 0; i < count; ++i)
            object->AddModifier(CreateModifierByIndex(int32_t(random() % types)));
        int32_t frame = 0;
        for (int step = 0; step < 30; ++step) {
            TModifierStack& stack = object->GetModifiers();
            const int n = stack.Count();
            // what picks an action by band: under 40 edit, under 55 toggle, under 65 move, under
            // 72 delete, under 78 add, then frame, scale, base mesh, window, selection; a guard on
            // n that fails falls through, e.g. an empty stack with what 10 adds a step.
            const int what = int(random() % 100);
            std::string did;
            if (n > 0 && what < 40) {
                TModifier& m = *stack.GetItem(int32_t(random() % n));
                did = "edit " + m.GetTypeId();
                EditOneParameter(m, random);
            } else if (n > 0 && what < 55) {
                TModifier& m = *stack.GetItem(int32_t(random() % n));
                did = "toggle " + m.GetTypeId();
                m.SetEnabled(!m.GetEnabled());
            } else if (n > 1 && what < 65) {
                // from and to may be equal.
                const int from = int(random() % n), to = int(random() % n);
                did = "move " + std::to_string(from) + " to " + std::to_string(to);
                object->MoveModifier(from, to);
            } else if (n > 1 && what < 72) {
                TModifier* m = stack.GetItem(int32_t(random() % n));
                did = "delete " + m->GetTypeId();
                object->RemoveModifier(m);
            } else if (what < 78) {
                did = "add";
                object->AddModifier(CreateModifierByIndex(int32_t(random() % types)));
            } else if (what < 88) {
                // The frame always advances by 1 to 5, so each frame action gives a new context.
                frame += 1 + int(random() % 5);
                did = "frame " + std::to_string(frame);
                object->SetEvaluationContext(ContextAt(frame));
            } else if (what < 92) {
                did = "scale";
                object->SetScaleX(object->GetScale().X * (random() % 2 ? 1.5f : 0.75f));
            } else if (what < 95) {
                did = "base mesh";
                object->ApplyColorToVertices({float(random() % 7) / 7, 0.25f, 0.75f});
                object->MarkMeshDirty();
            } else if (n > 0 && what < 98) {
                // Window, evaluation, then PrepareKeptInput, the same order the later tests use.
                const uint32_t id = stack.GetItem(int32_t(random() % n))->GetId();
                did = "window opened";
                object->SettingsWindowChanged(id, true);
                object->GetEvaluatedMesh();
                object->PrepareKeptInput(id);
            } else {
                did = "selection";
                object->Selected = !object->Selected;
                // After a selection toggle a context is set again; the later tests show an
                // unselected object without a window drops its kept mesh at the next context.
                object->SetEvaluationContext(ContextAt(frame));
            }
            // Read before the comparison, which evaluates and clears the flag; only actions that
            // led to a run are counted.
            const bool dirty = object->IsMeshDirty();
            ExpectSameAsWholeRun(*object, "round " + std::to_string(round) + ", step " +
                                              std::to_string(step) + ": " + did);
            if (dirty) {
                ++runs;
                // A start above 0 means the run began past the first step, on a kept mesh.
                resumed += object->LastEvaluationStart() > 0 ? 1 : 0;
            }
            // Stops at the first failing step, so the trace names one action.
            if (HasFailure())
                return;
        }
    }
    // The runs above mostly resumed: the kept meshes were really used.
    EXPECT_GT(resumed * 5, runs) << resumed << " of " << runs;
}

namespace {

// Appends a new step of the type and returns the last item, the one just added.
TModifier& Add(TSceneObject& Object, const char* TypeId)
{
    Object.AddModifier(CreateModifierByTypeId(TypeId));
    return *Object.GetModifiers().GetItem(Object.GetModifiers().Count() - 1);
}

// A stack, the step whose window is open, what the user changes, and the step the next run
// starts from.
struct TResumeCase {
    const char* Name;
    std::vector<const char*> Stack;
    int32_t Window;
    std::function<void(TSceneObject&)> Change;
    // The LastEvaluationStart the change must give.
    int32_t Start;
};

// Seeded from the index, so a given index always gets the same edit.
void EditAt(TSceneObject& Object, int32_t Index)
{
    std::mt19937 random(uint32_t(Index) + 7);
    EditOneParameter(*Object.GetModifiers().GetItem(Index), random);
}

}  // namespace

TEST_F(KeptInput, AChangeReRunsTheStepsFromTheFirstOneItReaches)
{
    const std::vector<const char*> plain = {"subdivide", "noise", "array_2d"};
    // A change at or after the open step resumes at it, since the kept mesh is that step's input;
    // a change to an earlier step, the base mesh, or a context value read before the open step
    // restarts at 0.
    const TResumeCase cases[] = {
        {"the open step edited", plain, 1, [](TSceneObject& o) { EditAt(o, 1); }, 1},
        {"a later step edited", plain, 1, [](TSceneObject& o) { EditAt(o, 2); }, 1},
        {"the open step switched off", plain, 1,
         [](TSceneObject& o) { o.GetModifiers().GetItem(1)->SetEnabled(false); }, 1},
        {"an earlier step edited", plain, 1, [](TSceneObject& o) { EditAt(o, 0); }, 0},
        {"a later step moved up", plain, 1, [](TSceneObject& o) { o.MoveModifier(2, 1); }, 1},
        {"the open step deleted", plain, 1,
         [](TSceneObject& o) { o.RemoveModifier(o.GetModifiers().GetItem(1)); }, 1},
        {"the base mesh changed", plain, 1, [](TSceneObject& o) { o.MarkMeshDirty(); }, 0},
        {"a new frame, time read before",
         {"animated_noise", "subdivide", "noise"},
         2,
         [](TSceneObject& o) { o.SetEvaluationContext(ContextAt(5)); },
         0},
        {"a new frame, time read after",
         {"subdivide", "noise", "animated_noise"},
         1,
         [](TSceneObject& o) { o.SetEvaluationContext(ContextAt(5)); },
         1},
        {"a new scale, read before",
         {"unscale_uvs", "subdivide", "noise"},
         2,
         [](TSceneObject& o) { o.SetScaleY(2); },
         0},
        {"a new scale, read by none",
         {"subdivide", "noise", "unscale_uvs"},
         1,
         [](TSceneObject& o) { o.SetScaleY(2); },
         1},
        {"new limits", plain, 1,
         [](TSceneObject& o) {
             TModifierEvalContext c = ContextAt(0);
             c.MaxVertices = 19000;
             c.Frame = 1;  // a context of the same frame is not taken
             o.SetEvaluationContext(c);
         },
         0},
    };
    for (const TResumeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto object = ObjectOn(BaseMesh(1));
        // Unselected, so only the open window decides which mesh is kept.
        object->Selected = false;
        for (const char* type : c.Stack)
            Add(*object, type);
        // One whole run first, so there are meshes to keep before the window opens.
        object->GetEvaluatedMesh();
        const uint32_t id = object->GetModifiers().GetItem(c.Window)->GetId();
        object->SettingsWindowChanged(id, true);
        object->PrepareKeptInput(id);
        // The kept mesh must be the input of the step whose window is open.
        ASSERT_EQ(object->KeptInputIndex(), c.Window);
        c.Change(*object);
        ExpectSameAsWholeRun(*object, c.Name);
        EXPECT_EQ(object->LastEvaluationStart(), c.Start);
    }
}

TEST_F(KeptInput, OneMeshIsKeptAndItGoesWhenNothingEditsTheObject)
{
    auto object = ObjectOn(BaseMesh(0));
    for (const char* type : {"subdivide", "noise", "twist"})
        Add(*object, type);
    object->GetEvaluatedMesh();
    EXPECT_EQ(object->KeptInputIndex(), 2);  // the step added last

    // Selected: the input of the step last edited, one at a time.
    EditAt(*object, 1);
    object->GetEvaluatedMesh();
    EXPECT_EQ(object->KeptInputIndex(), 1);
    EditAt(*object, 2);
    object->GetEvaluatedMesh();
    EXPECT_EQ(object->KeptInputIndex(), 2);
    // The kept mesh was the input of step 1, which comes before the edited step 2, so the run
    // resumes at 1.
    EXPECT_EQ(object->LastEvaluationStart(), 1);

    // Neither selected nor with a window: it goes at the next frame.
    object->Selected = false;
    // Unselected and with no window, the next context drops the kept mesh; the following edit then
    // runs from step 0.
    object->SetEvaluationContext(ContextAt(0));
    EXPECT_EQ(object->KeptInput(), nullptr);
    EditAt(*object, 2);
    object->GetEvaluatedMesh();
    EXPECT_EQ(object->KeptInput(), nullptr);
    EXPECT_EQ(object->LastEvaluationStart(), 0);

    // A window keeps it while it is open.
    const uint32_t twist = object->GetModifiers().GetItem(2)->GetId();
    object->SettingsWindowChanged(twist, true);
    object->PrepareKeptInput(twist);
    EXPECT_EQ(object->KeptInputIndex(), 2);
    // With the window open a new context keeps it; closing the window drops it at once.
    object->SetEvaluationContext(ContextAt(0));
    EXPECT_EQ(object->KeptInputIndex(), 2);
    object->SettingsWindowChanged(twist, false);
    EXPECT_EQ(object->KeptInput(), nullptr);

    // An evaluation within the room of a file being opened keeps nothing.
    object->Selected = true;
    EditAt(*object, 2);
    object->GetEvaluatedMesh();
    ASSERT_NE(object->KeptInput(), nullptr);
    EditAt(*object, 2);
    // A default TEvaluationBounds is passed; the run keeps nothing yet must still match a whole
    // run.
    object->EvaluateWithin(TEvaluationBounds{});
    EXPECT_EQ(object->KeptInput(), nullptr);
    ExpectSameAsWholeRun(*object, "within bounds");
}
