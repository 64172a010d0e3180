#pragma once
// What opening one file may build and spend on evaluating its objects' modifier stacks.
// Each object's steps are held to the editor's own limits, the final meshes of the whole
// scene together to a room in memory, and all the stacks' work to one bound counted by a
// work meter. Stacks stopped by the room or the work are held unevaluated (their objects
// show their base meshes) and named in a note for the user, with what stopped them.
#include <cstdint>
#include <string>
#include <vector>

class TProjectTime;
class TScene;

struct TEvaluationBudget {
    // What the evaluated meshes of the whole scene may hold together.
    int64_t MaxVertices = 4000000;
    int64_t MaxFaces = 4000000;
    // The work of all stacks together, in work units (TWorkMeter): at most about six
    // seconds of kernel work on one core.
    int64_t MaxWork = 3000000000;
};

// A stack held on opening: its object's name and why, in a phrase such as
// "its modifier "Slice" needs room for ...".
struct THeldStack {
    std::string Name;
    std::string Reason;
};

// Evaluates every object's stack, children before parents (a composite's input is its
// descendants' output). Each step is held to the editor's own limits; each final mesh to
// the room the objects evaluated before it left (counted from the meshes they really
// built); all of them run on one work meter of Budget.MaxWork. A stack stopped by the
// room or the meter is held, named after the step that outgrew the room or spent the
// work, and so is a composite owner above a held stack; a stack that fails by the
// editor's own limits or any other way fails as it would in the editor. With a Time, the
// stacks are evaluated for its current frame, as the first drawing would, so that
// drawing keeps these meshes. Returns the held stacks in the order they were held;
// WorkUsed, when given, receives the units the meter was charged.
std::vector<THeldStack> EvaluateWithinBudget(TScene& Scene, const TEvaluationBudget& Budget,
                                             const TProjectTime* Time = nullptr,
                                             int64_t* WorkUsed = nullptr);

// The note shown after opening a file with held stacks; empty for none.
std::string HeldStacksNote(const std::vector<THeldStack>& Held);
