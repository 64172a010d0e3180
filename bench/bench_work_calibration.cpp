// What a work unit costs as a file opens: every registered modifier at its defaults and the
// composite gather, each over families of inputs built to stress one kernel or another,
// measured cold (in a fresh child process, as a file opens: its working memory faulted in
// for the first time, through the editor's own allocation path) and warm (the same run
// again in that child, as editing does). The weights hold when every kernel and family stays
// at or below 2 ns a unit on one core: the opening's bound of 3e9 units then costs about
// 6 s at most.
//
// A modifier's step is measured as the difference of two stacks, [xform] and [xform, the
// modifier] (xform at its defaults moves nothing), so that the source's copy is left out:
// "ns_per_unit_cold" is the extra time over the extra units charged. Each stack runs in its
// own child; the least of a few children is kept (noise only adds). Times are the child's
// processor time. Run pinned to one core:
//   taskset -c 3 build-bench/bench/quill_bench --benchmark_filter=WorkCalibration
// A filter such as 'WorkCalibration/vertex_weld/' or '/cloud_in_one_cell' runs a part.
//
// When the weights were last set, one core each, four kernels at a time: every kernel's worst
// family at or below 1.9 ns a unit cold (the mirror of a high-valence fan; subdivide, shell,
// smooth and the deformers 1.3 - 1.7), warm at most 1.9. Single cold runs of a few
// milliseconds (deformers over the small families) jump by a millisecond or two: run such a
// row again before believing a figure past 2.
#include "base/uMesh.h"
#include "base/uWorkMeter.h"
#include "bench/uBenchScenes.h"
#include "bench/uChildRun.h"
#include "modifiers/uModifierArray2D.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifierMeshQuality.h"
#include "modifiers/uModifierModeling.h"
#include "modifiers/uModifierModelingSurface.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Processor time of the whole child, its helper threads and its page faults included: the
// cost on one core, whatever else the machine runs meanwhile.
double ProcessNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

TMeshVertex At(float X, float Y, float Z)
{
    TMeshVertex v{};
    v.Position = {X, Y, Z};
    v.Normal = {0, 0, 1};
    v.Color = {1, 1, 1};
    v.UV = {X, Y};
    return v;
}

// A grid of N x N quads in the XY plane, spacing Step; Keep(i, j) says which quads stay.
TMeshData Grid(int N, float Step, const std::function<bool(int, int)>& Keep)
{
    TMeshData mesh;
    mesh.Vertices.reserve(static_cast<size_t>(N + 1) * (N + 1));
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i)
            mesh.Vertices.push_back(
                At(static_cast<float>(i) * Step, static_cast<float>(j) * Step, 0));
    auto index = [N](int i, int j) { return j * (N + 1) + i; };
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            if (Keep(i, j))
                mesh.AddQuad(index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1));
    return mesh;
}

TMeshData Sphere(int Levels, float Scale)
{
    TMeshData out = SubdividedSphere(Levels);
    for (TMeshVertex& v : out.Vertices)
        v.Position = Vec3Scale(v.Position, Scale);
    return out;
}

// The families of inputs, about 100,000 to 400,000 vertices each.
struct TFamily {
    const char* Name;
    TMeshData (*Make)();
};

const TFamily kFamilies[] = {
    // The scene's sphere subdivided 5 times: the friendly mesh the weights were set on.
    {"sphere", [] { return Sphere(5, 1); }},
    // 100,000 separate triangles inside one weld cell (the default threshold is 0.001).
    {"cloud_in_one_cell",
     [] {
         TMeshData mesh;
         std::mt19937 random(7);
         std::uniform_real_distribution<float> in(0, 0.004f);
         for (int t = 0; t < 100000; ++t) {
             for (int k = 0; k < 3; ++k)
                 mesh.Vertices.push_back(At(in(random), in(random), in(random)));
             mesh.AddTriangle(3 * t, 3 * t + 1, 3 * t + 2);
         }
         return mesh;
     }},
    // 100,000 separate triangles far apart: as many holes of three sides.
    {"disjoint_triangles",
     [] {
         TMeshData mesh;
         for (int t = 0; t < 100000; ++t) {
             const float x = static_cast<float>(t % 400), y = static_cast<float>(t / 400);
             mesh.Vertices.push_back(At(x, y, 0));
             mesh.Vertices.push_back(At(x + 0.5f, y, 0));
             mesh.Vertices.push_back(At(x, y + 0.5f, 0));
             mesh.AddTriangle(3 * t, 3 * t + 1, 3 * t + 2);
         }
         return mesh;
     }},
    // A grid of 400 x 400 quads with one quad in four taken out: 40,000 square holes.
    {"small_holes",
     [] { return Grid(400, 0.01f, [](int i, int j) { return i % 2 == 0 || j % 2 == 0; }); }},
    // A grid of 250 x 250 quads, each face four times, its corners turned.
    {"duplicate_faces",
     [] {
         TMeshData grid = Grid(250, 0.01f, [](int, int) { return true; });
         TMeshData mesh;
         mesh.Vertices = grid.Vertices;
         for (const TMeshFace& f : grid.Faces)
             for (int k = 0; k < 4; ++k)
                 mesh.AddQuad(f.Indices[k], f.Indices[(k + 1) % 4], f.Indices[(k + 2) % 4],
                              f.Indices[(k + 3) % 4]);
         return mesh;
     }},
    // A cone of 200,000 segments: its apex and the base's centre neighbour every rim vertex.
    {"high_valence_fan",
     [] {
         TMeshData mesh;
         mesh.BuildCone(200000);
         return mesh;
     }},
    // One strip of 150,000 quads: one boundary loop of 300,002 vertices.
    {"long_strip",
     [] {
         TMeshData mesh;
         constexpr int kQuads = 150000;
         for (int i = 0; i <= kQuads; ++i) {
             mesh.Vertices.push_back(At(static_cast<float>(i) * 0.01f, 0, 0));
             mesh.Vertices.push_back(At(static_cast<float>(i) * 0.01f, 0.01f, 0));
         }
         for (int i = 0; i < kQuads; ++i)
             mesh.AddQuad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
         return mesh;
     }},
    {"huge_coordinates", [] { return Sphere(5, 1e30f); }},
    {"tiny_coordinates", [] { return Sphere(5, 1e-30f); }},
    // The sphere's topology with every vertex at one point.
    {"equal_coordinates",
     [] {
         TMeshData mesh = Sphere(5, 1);
         for (TMeshVertex& v : mesh.Vertices)
             v.Position = {0.25f, 0.25f, 0.25f};
         return mesh;
     }},
};

const TMeshData& FamilyMesh(size_t Family)
{
    static std::map<size_t, TMeshData> made;
    auto [it, isNew] = made.try_emplace(Family);
    if (isNew) {
        it->second = kFamilies[Family].Make();
        it->second.RebuildEdges();
    }
    return it->second;
}

struct TRun {
    double ColdNs = 0, WarmNs = 0;
    int64_t Units = 0;
    bool Success = false;
};

// Runs Work in a child process: Work's first run is the cold one, the least of its next
// three the warm one.
bool InChild(const std::function<bool(double& Ns, int64_t& Units)>& Work, TRun& Run)
{
    const std::function<void(TRun&)> measure = [&](TRun& run) {
        double ns = 0;
        run.Success = Work(ns, run.Units);
        run.ColdNs = ns;
        run.WarmNs = 1e300;
        for (int k = 0; k < 3; ++k) {
            int64_t units = 0;
            Work(ns, units);
            run.WarmNs = std::min(run.WarmNs, ns);
        }
    };
    return RunInChild(120, measure, Run).Returned;
}

// The least of Repeats children of Work (cold and warm apart; the units are the same).
bool Least(const std::function<bool(double& Ns, int64_t& Units)>& Work, int Repeats, TRun& Best)
{
    Best = {1e300, 1e300, 0, true};
    for (int r = 0; r < Repeats; ++r) {
        TRun run;
        if (!InChild(Work, run))
            return false;
        Best.ColdNs = std::min(Best.ColdNs, run.ColdNs);
        Best.WarmNs = std::min(Best.WarmNs, run.WarmNs);
        Best.Units = run.Units;
        Best.Success = Best.Success && run.Success;
    }
    return true;
}

// One evaluation of a stack of the given types over Source with a meter, the output
// limits out of the way (the kernels are measured, not the room).
bool EvaluateStack(const TMeshData& Source, const std::vector<std::string>& Types, double& Ns,
                   int64_t& Units)
{
    TModifierStack stack;
    for (const std::string& type : Types)
        stack.Add(CreateModifierByTypeId(type));
    TWorkMeter meter;
    TModifierEvalContext context;
    context.MaxVertices = context.MaxFaces = int64_t{1} << 40;
    context.Meter = &meter;
    TModifierEvaluationResult result;
    const double t0 = ProcessNs();
    TModifierEvaluator().Evaluate(&Source, stack, context, result);
    result.Mesh.reset();
    Ns = ProcessNs() - t0;
    Units = meter.Used();
    return result.Success;
}

constexpr int kRepeats = 3;

void Report(benchmark::State& State, double ColdNs, double WarmNs, double Units)
{
    State.counters["units"] = Units;
    State.counters["ms_cold"] = ColdNs / 1e6;
    State.counters["ns_per_unit_cold"] = Units > 0 ? ColdNs / Units : 0;
    State.counters["ns_per_unit_warm"] = Units > 0 ? WarmNs / Units : 0;
}

void BM_WorkCalibration(benchmark::State& State, std::string Type, size_t Family)
{
    const TMeshData& source = FamilyMesh(Family);
    TRun base, step;
    for (auto _ : State) {
        if (!Least([&](double& Ns,
                       int64_t& Units) { return EvaluateStack(source, {"xform"}, Ns, Units); },
                   kRepeats, base) ||
            !Least(
                [&](double& Ns, int64_t& Units) {
                    return EvaluateStack(source, {"xform", Type}, Ns, Units);
                },
                kRepeats, step)) {
            State.SkipWithError("the child process failed");
            return;
        }
    }
    Report(State, std::max(0.0, step.ColdNs - base.ColdNs),
           std::max(0.0, step.WarmNs - base.WarmNs), static_cast<double>(step.Units - base.Units));
    State.counters["in_vertices"] = static_cast<double>(source.Vertices.size());
    State.SetLabel(step.Success ? "" : "failed");
}

// A composite owner gathering its descendants: a chain of Count objects (each below the
// one before) or Count children side by side, each holding Part.
void BM_WorkCalibrationGather(benchmark::State& State, int Count, bool Chain, int Part)
{
    if (ModifierDescriptorCount() == 0)
        RegisterBuiltInModifiers();
    TMeshData part;
    if (Part < 0)
        part.BuildCube();
    else
        part = Sphere(Part, 1);
    part.RebuildEdges();
    TScene scene;
    TSceneObject* owner = AddCompositeOwner(scene, part, Count, Chain);
    TRun run;
    for (auto _ : State) {
        if (!Least(
                [&](double& Ns, int64_t& Units) {
                    TWorkMeter meter;
                    TEvaluationBounds bounds;
                    bounds.Meter = &meter;
                    owner->MarkMeshDirty();
                    const double t0 = ProcessNs();
                    owner->EvaluateWithin(bounds);
                    Ns = ProcessNs() - t0;
                    Units = meter.Used();
                    return owner->HasEvaluatedMesh();
                },
                kRepeats, run)) {
            State.SkipWithError("the child process failed");
            return;
        }
    }
    Report(State, run.ColdNs, run.WarmNs, static_cast<double>(run.Units));
    State.SetLabel(run.Success ? "" : "failed");
}

// Whole stacks repeating a costly step over an input shaped against it: the time of the
// stack (the source's copy included) over its units.
struct TStackCase {
    const char* Name;
    TMeshData (*Source)();
    void (*Fill)(TModifierStack&);
};

TMeshData OneVertex()
{
    TMeshData mesh;
    mesh.Vertices.push_back(At(0, 0, 0));
    return mesh;
}

// Arrays of 500 x 500 copies of one vertex, each welded back to one vertex with a threshold
// of 1: every point of a weld in reach of its neighbours, many to a cell.
void ArrayedAndWelded(TModifierStack& Stack, float Offset)
{
    for (int k = 0; k < 4; ++k) {
        auto array = std::make_unique<TArray2DModifier>();
        array->SetCountX(500);
        array->SetCountY(500);
        array->SetOffsetX(Offset);
        array->SetOffsetY(Offset);
        Stack.Add(std::move(array));
        auto weld = std::make_unique<TVertexWeldModifier>();
        weld->SetThreshold(1);
        Stack.Add(std::move(weld));
    }
}

// 100,000 separate quads: as many holes of four sides, each set up for clipping (capped
// once: the caps' triangles are no copies of the quads).
TMeshData SeparateQuads()
{
    TMeshData mesh;
    for (int q = 0; q < 100000; ++q) {
        const float x = static_cast<float>(q % 400), y = static_cast<float>(q / 400);
        mesh.Vertices.push_back(At(x, y, 0));
        mesh.Vertices.push_back(At(x + 0.5f, y, 0));
        mesh.Vertices.push_back(At(x + 0.5f, y + 0.5f, 0));
        mesh.Vertices.push_back(At(x, y + 0.5f, 0));
        mesh.AddQuad(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3);
    }
    return mesh;
}

void CappedAndOptimized(TModifierStack& Stack)
{
    for (int k = 0; k < 4; ++k) {
        Stack.Add(std::make_unique<TCapHolesModifier>());
        Stack.Add(std::make_unique<TOptimizeModifier>());
    }
}

const TStackCase kStacks[] = {
    {"vertex_arrayed_welded_in_one_cell", OneVertex,
     [](TModifierStack& Stack) { ArrayedAndWelded(Stack, 0.0001f); }},
    {"vertex_arrayed_welded_spaced_1", OneVertex,
     [](TModifierStack& Stack) { ArrayedAndWelded(Stack, 1); }},
    // Each optimize drops the caps as copies of the triangles: the holes come back.
    {"triangles_capped_and_optimized", kFamilies[2].Make, CappedAndOptimized},
    {"quads_capped", SeparateQuads,
     [](TModifierStack& Stack) { Stack.Add(std::make_unique<TCapHolesModifier>()); }},
};

void BM_WorkCalibrationStack(benchmark::State& State, size_t Case)
{
    TMeshData source = kStacks[Case].Source();
    source.RebuildEdges();
    TRun run;
    for (auto _ : State) {
        if (!Least(
                [&](double& Ns, int64_t& Units) {
                    TModifierStack stack;
                    kStacks[Case].Fill(stack);
                    TWorkMeter meter;
                    TModifierEvalContext context;
                    context.Meter = &meter;
                    TModifierEvaluationResult result;
                    const double t0 = ProcessNs();
                    TModifierEvaluator().Evaluate(&source, stack, context, result);
                    result.Mesh.reset();
                    Ns = ProcessNs() - t0;
                    Units = meter.Used();
                    return result.Success;
                },
                kRepeats, run)) {
            State.SkipWithError("the child process failed");
            return;
        }
    }
    Report(State, run.ColdNs, run.WarmNs, static_cast<double>(run.Units));
    State.SetLabel(run.Success ? "" : "failed");
}

// Every registered modifier over every family, named type/family; then the gathers.
const bool kRegistered = [] {
    if (ModifierDescriptorCount() == 0)
        RegisterBuiltInModifiers();
    for (int32_t t = 0; t < ModifierDescriptorCount(); ++t) {
        const std::string type = GetModifierDescriptor(t).TypeId;
        for (size_t f = 0; f < std::size(kFamilies); ++f)
            benchmark::RegisterBenchmark(
                ("BM_WorkCalibration/" + type + "/" + kFamilies[f].Name).c_str(),
                BM_WorkCalibration, type, f)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    const struct {
        const char* Name;
        int Count;
        bool Chain;
        int Part;
    } gathers[] = {
        {"chain_of_2000_cubes", 2000, true, -1},
        {"20000_cubes_side_by_side", 20000, false, -1},
        {"20_spheres_subdivided_3", 20, false, 3},
        {"chain_of_4_spheres_subdivided_4", 4, true, 4},
    };
    for (const auto& g : gathers)
        benchmark::RegisterBenchmark(
            ("BM_WorkCalibration/composite_gather/" + std::string(g.Name)).c_str(),
            BM_WorkCalibrationGather, g.Count, g.Chain, g.Part)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (size_t c = 0; c < std::size(kStacks); ++c)
        benchmark::RegisterBenchmark(
            ("BM_WorkCalibration/stack/" + std::string(kStacks[c].Name)).c_str(),
            BM_WorkCalibrationStack, c)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
