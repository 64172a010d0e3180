/*
 * Evaluates every object's modifier stack while a file opens, under one shared budget, and turns
 * the stacks it had to hold into a note for the user. EvaluateWithinBudget visits the objects
 * children first. Each object gets the vertex and face room that the earlier objects' evaluated
 * meshes left, plus the single work meter all stacks draw from. Any evaluation that reports itself
 * stopped is held with a phrase from StopReasonText. HeldStacksNote then wraps the held list in a
 * message that names at most ten of them.
 */
#include "document/uLoadBudget.h"

#include "base/uMesh.h"
#include "base/uNumberText.h"
#include "base/uWorkMeter.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifiers.h"
#include "scene/uProjectTime.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <utility>

namespace {

// The context the first drawing gives every object at that frame: an evaluation for any
// other context would be thrown away by it.
TModifierEvalContext FrameContext(const TProjectTime& Time, TSceneObject* Owner)
{
    TModifierEvalContext c;
    c.Frame = Time.GetCurrentFrame();
    c.FPS = Time.GetFPS();
    // Time is derived from the frame and the rate, so the context describes exactly the frame the
    // project time stands on.
    c.Time = FrameSeconds(c.Frame, c.FPS);
    c.MaxVertices = kDefaultEvalLimit;
    c.MaxFaces = kDefaultEvalLimit;
    c.Weight = 1.0f;
    c.Owner = Owner;
    return c;
}

// The scene's objects, every one after its descendants.
std::vector<TSceneObject*> ObjectsChildrenFirst(TScene& Scene)
{
    // The post-order walk yields each node after its descendants; nodes that do not cast to
    // TSceneObject are skipped.
    std::vector<TSceneObject*> order;
    for (TSceneNode* node : SubtreePostOrder(Scene.GetRoot()))
        if (auto* object = dynamic_cast<TSceneObject*>(node))
            order.push_back(object);
    return order;
}

std::string Quoted(const std::string& Name)
{
    // At most 80 characters of a name enter a phrase, so a 200-character name shows as its first
    // 80 between quotes.
    return "\"" + Name.substr(0, 80) + "\"";
}

// Why a stack was stopped, as a phrase. SpentBy names the step that spent the work, once
// one has.
std::string StopReasonText(const TBoundedEvaluation& Outcome, const std::string& SpentBy)
{
    switch (Outcome.Reason) {
    case TStopReason::Room:
        return Quoted(Outcome.Step) + " needs room for " + IntToText(Outcome.NeededVertices) +
               " vertices and " + IntToText(Outcome.NeededFaces) + " faces; the scene had " +
               IntToText(Outcome.LeftVertices) + " vertices and " + IntToText(Outcome.LeftFaces) +
               " faces left";
    case TStopReason::Work:
        return Quoted(Outcome.Step) + " used up the work opening may do";
    case TStopReason::WorkSpent:
        // The meter was already empty when this stack began; SpentBy is filled by the first Work
        // stop, and while it is empty the ", by" part is left out.
        return "the work opening may do was used up before it" +
               (SpentBy.empty() ? std::string() : ", by " + SpentBy);
    case TStopReason::HeldBelow:
        return "it works on the meshes below it, and " + Quoted(Outcome.Below) + " is held";
    // None falls through to the generic phrase after the switch.
    case TStopReason::None:
        break;
    }
    return Quoted(Outcome.Step) + " was stopped";
}

}  // namespace

std::vector<THeldStack> EvaluateWithinBudget(TScene& Scene, const TEvaluationBudget& Budget,
                                             const TProjectTime* Time, int64_t* WorkUsed)
{
    std::vector<THeldStack> held;
    TWorkMeter meter(Budget.MaxWork);
    std::string spentBy;  // the step that used up the work, and its object
    // What the objects evaluated so far really built.
    int64_t vertices = 0, faces = 0;
    for (TSceneObject* object : ObjectsChildrenFirst(Scene)) {
        // The room is what the earlier meshes left: with 4,000,000 allowed and 3,500,000 vertices
        // already built, this object may build 500,000. The meter pointer is shared, so all stacks
        // spend one work total.
        const TEvaluationBounds bounds{Budget.MaxVertices - vertices, Budget.MaxFaces - faces,
                                       &meter};
        // With a Time the object is evaluated for the current frame's context; without one, only
        // the bounds apply.
        const TBoundedEvaluation outcome =
            Time ? object->EvaluateInContext(FrameContext(*Time, object), &bounds)
                 : object->EvaluateWithin(bounds);
        if (outcome.Stopped) {
            // Only the first Work stop is remembered, so every later stop's phrase names this step
            // and object as the one that spent the work.
            if (outcome.Reason == TStopReason::Work && spentBy.empty())
                spentBy = Quoted(outcome.Step) + " of " + Quoted(object->Name);
            const std::string reason = StopReasonText(outcome, spentBy);
            // A HeldBelow stop points the user at the held mesh below, which must be refreshed
            // before this object.
            const bool below = outcome.Reason == TStopReason::HeldBelow;
            object->HoldEvaluation(
                "Not evaluated on opening: " + reason + ". Refresh Stack on the Properties page " +
                    (below ? "evaluates " + Quoted(outcome.Below) + ", and then this object."
                           : "evaluates it."),
                below);
            held.push_back({object->Name, reason});
        }
        // Whatever mesh the object has after this step is counted, whether it was held or not, so
        // the room follows what was really built.
        if (object->HasEvaluatedMesh()) {
            const TMeshData* built = object->GetEvaluatedMesh();
            vertices += static_cast<int64_t>(built->Vertices.size());
            faces += static_cast<int64_t>(built->Faces.size());
        }
    }
    // Read once after the loop, so it covers the charges of every stack.
    if (WorkUsed)
        *WorkUsed = meter.Used();
    return held;
}

std::string HeldStacksNote(const std::vector<THeldStack>& Held)
{
    // No held stacks gives an empty note, which callers can treat as nothing to show.
    if (Held.empty())
        return {};
    std::string note = "The modifiers of " + std::to_string(Held.size()) +
                       (Held.size() == 1 ? " object were" : " objects were") +
                       " not applied on opening: they would build more than the scene can "
                       "hold or take too long. They are kept; Refresh Stack on the Properties "
                       "page applies an object's modifiers, as does changing one of them.";
    // With 13 held stacks the note lists ten and ends with "And 3 more."
    constexpr size_t kListed = 10;
    for (size_t i = 0; i < Held.size() && i < kListed; ++i)
        note += "\n" + Held[i].Name.substr(0, 80) + ": " + Held[i].Reason + ".";
    if (Held.size() > kListed)
        note += "\nAnd " + std::to_string(Held.size() - kListed) + " more.";
    return note;
}
