// A parameter edit in a modifier settings window, from the typed value to the next drawn
// frame: the main window with a 100,000-vertex object under four deformers (twist, taper,
// bend, noise), the bend's window open, a new angle entered in its "Angle:" field, then the
// four views drawn. The floor is the same frame drawn without an edit. The same edit to the
// mesh runs again on an object of nearly a million vertices, under the four deformers alone and
// with a Normal step after them, which builds a new mesh at every edit; "faults" is the pages
// each edit faulted in, "steps_ms" the steps from the bend on run alone on the same input and
// "normal_ms" the Normal step alone. The Normal step switched on in its own window is timed
// beside the Normal step's own time.
//
// The heavy stack: a sphere subdivided five times (393,218 vertices), Noise and Array 2D. A
// Noise Strength edit, a toggle of Noise's Enabled box and an Array 2D Offset X edit, each
// timed to the re-evaluated mesh and to the drawn frame, beside the steps from the edited one
// on run alone by the evaluator on the same input (the mesh the steps before built); "ratio"
// is the edit over those steps, "cold" the first edit after the window opened beside the first
// run of the steps on fresh memory. "peak_mb" is the peak resident memory of three edits,
// "full_mb" that of three whole runs of the stack, "kept_mb" the mesh the object keeps.
// Run under an X server: xvfb-run -a build/bench/quill_bench_modifier_edit
#include "base/uMesh.h"
#include "editor/uEditorStart.h"
#include "editor/uInstallSubsystems.h"
#include "editor/uMainForm.h"
#include "editor/uModifierPage.h"
#include "modifiers/uModifierArray2D.h"
#include "modifiers/uModifierModeling.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "render/uGLView.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include "modifiers/uModifierEvaluator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// The steps of Stack from From on (up to To when given), cloned with their settings as
// they are now, run by the evaluator on Input; milliseconds. With Buffers the run reuses
// their memory as the object's runs do; without, it writes fresh memory.
double StepsAloneMs(const TSceneObject& Object, const TMeshData& Input, int From,
                    TModifierEvalBuffers* Buffers, int To = -1,
                    std::unique_ptr<TMeshData>* Output = nullptr)
{
    TModifierStack steps;
    const TModifierStack& stack = Object.GetModifiers();
    for (int i = From; i < (To < 0 ? stack.Count() : To); ++i)
        steps.Add(stack.GetItem(i)->Clone());
    TModifierEvalContext context = Object.GetEvalContext();
    context.ObjectScale = Object.GetScale();
    TModifierEvaluationResult result;
    const auto start = std::chrono::steady_clock::now();
    TModifierEvaluator().Evaluate(&Input, steps, context, result, Buffers);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (Output)
        *Output = std::move(result.Mesh);
    else if (Buffers)
        Buffers->Mesh = std::move(result.Mesh);
    return ms;
}

// Peak resident memory from here on: freed memory goes back first, then the kernel's mark
// is reset.
void ResetPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
double MeshMb(const TMeshData* Mesh)
{
    if (!Mesh)
        return 0;
    return double(Mesh->Vertices.capacity() * sizeof(TMeshVertex) +
                  Mesh->Faces.capacity() * sizeof(TMeshFace) +
                  Mesh->Edges.capacity() * sizeof(TMeshEdge)) /
           (1024.0 * 1024.0);
}

struct TEditBench {
    std::unique_ptr<TMainForm> Form;
    TSceneObject* Object = nullptr;
    QLineEdit* Angle = nullptr;
    QCheckBox* Enabled = nullptr;
    int Step = 0;
    double ColdMs = 0;

    // A sphere of Segments x Rings (400 x 249: about 100,000 vertices), with a Normal step
    // after the deformers when WithNormal; the window open is the bend's (step 2) or the
    // Normal step's (4).
    TEditBench(int Segments = 400, int Rings = 249, bool WithNormal = false, int WindowStep = 2)
    {
        Form = std::make_unique<TMainForm>();
        InstallSubsystemWindows(*Form);
        Form->FrameTimer()->stop();
        Form->show();
        (void)QTest::qWaitForWindowExposed(Form.get());
        Object = Form->Scene().GetSelectedObject();
        auto mesh = std::make_unique<TMeshData>();
        mesh->BuildSphere(Segments, Rings, 0.5f);
        Object->SetBaseMesh(std::move(mesh));
        for (const char* type : {"twist", "taper", "bend", "noise"})
            Object->AddModifier(CreateModifierByTypeId(type));
        if (WithNormal)
            Object->AddModifier(CreateModifierByTypeId("normal"));
        auto* page = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
        page->UpdateModifierList();
        const uint32_t id = Object->GetModifiers().GetItem(WindowStep)->GetId();
        TModifierSettingsForm* window =
            page->WindowManager().OpenEditor(&Form->Scene(), MakeModifierRef(Object->GetId(), id));
        Angle = window->findChild<QLineEdit*>(QStringLiteral("AngleDeg"));
        Enabled = window->findChild<QCheckBox*>(QStringLiteral("Enabled"));
        Draw();
        if (Angle)
            ColdMs = EditAndDraw();
    }
    // Milliseconds from a click on the window's Enabled box to the re-evaluated mesh.
    double ToggleToMesh()
    {
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(Enabled, Qt::LeftButton, {}, QPoint(8, Enabled->height() / 2));
        (void)Object->GetEvaluatedMesh();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
    void Draw() { Form->GLView()->grabFramebuffer(); }
    // Milliseconds from the typed value to the drawn frame (or, without Frame, to the
    // re-evaluated mesh the next frame draws).
    double EditAndDraw(bool Frame = true)
    {
        const auto start = std::chrono::steady_clock::now();
        Angle->setText(QString::number(30 + (++Step % 60)));
        QTest::keyClick(Angle, Qt::Key_Return);
        if (Frame)
            Draw();
        else
            (void)Object->GetEvaluatedMesh();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

// One window at a time: the benchmarks of one case run together, in the order below.
std::unique_ptr<TEditBench> Current;
int CurrentCase = -1;

// Case 0: the 100,000-vertex object; 1: 987,502 vertices, within the object's limit of a
// million; 2: the same with a Normal step; 3: the same with the Normal step's window open.
// Pages the process has faulted in so far: an edit that writes into fresh memory faults
// every page of it in, one that reuses what it had faults none.
double PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

TEditBench& Bench(int Case = 0)
{
    if (Case != CurrentCase) {
        Current.reset();
        Current = Case == 0 ? std::make_unique<TEditBench>()
                            : std::make_unique<TEditBench>(1250, 790, Case >= 2, Case == 3 ? 4 : 2);
        CurrentCase = Case;
    }
    return *Current;
}

void BM_ModifierEditToFrame(benchmark::State& state)
{
    TEditBench& b = Bench();
    for (auto _ : state) {
        const double ms = b.EditAndDraw();
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["cold_ms"] = b.ColdMs;
    state.counters["vertices"] = double(b.Object->GetEvaluatedMesh()->Vertices.size());
}
BENCHMARK(BM_ModifierEditToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The edit without the drawing: the typed value to the re-evaluated mesh.
void BM_ModifierEditToMesh(benchmark::State& state)
{
    TEditBench& b = Bench();
    const double faults = PageFaults();
    for (auto _ : state)
        state.SetIterationTime(b.EditAndDraw(false) / 1000.0);
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ModifierEditToMesh)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same frame drawn with nothing edited.
void BM_FrameWithoutEdit(benchmark::State& state)
{
    TEditBench& b = Bench();
    for (auto _ : state)
        b.Draw();
}
BENCHMARK(BM_FrameWithoutEdit)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The typed value to the re-evaluated mesh on a million vertices: the four deformers
// (argument 1), and the same with a Normal step after them (argument 2).
void BM_MillionVertexEditToMesh(benchmark::State& state)
{
    TEditBench& b = Bench(static_cast<int>(state.range(0)));
    const double faults = PageFaults();
    for (auto _ : state)
        state.SetIterationTime(b.EditAndDraw(false) / 1000.0);
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
    // A stack past the object's limits would time nothing but the failed run.
    if (!b.Object->GetEvaluationMessage().empty())
        state.SkipWithError(b.Object->GetEvaluationMessage().c_str());
    state.counters["cold_ms"] = b.ColdMs;
    state.counters["vertices"] = double(b.Object->GetEvaluatedMesh()->Vertices.size());
    // Beside it, on the same input: the steps from the edited one (the bend) on, and the
    // Normal step by itself; each the second of two runs, as warm as the edits.
    const TMeshData* kept = b.Object->KeptInput();
    if (!kept || b.Object->KeptInputIndex() != 2)
        return;
    TModifierEvalBuffers buffers;
    double steps = 0;
    for (int i = 0; i < 2; ++i)
        steps = StepsAloneMs(*b.Object, *kept, 2, &buffers);
    state.counters["steps_ms"] = steps;
    if (state.range(0) == 2) {
        std::unique_ptr<TMeshData> deformed;
        StepsAloneMs(*b.Object, *kept, 2, nullptr, 4, &deformed);
        TModifierEvalBuffers normalBuffers;
        double normal = 0;
        for (int i = 0; i < 2; ++i)
            normal = StepsAloneMs(*b.Object, *deformed, 4, &normalBuffers);
        state.counters["normal_ms"] = normal;
    }
}
BENCHMARK(BM_MillionVertexEditToMesh)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The Normal step of the 987,502-vertex object switched on in its window, to the mesh,
// beside the Normal step's own time on the same input (the mesh the deformers built). Each
// timed edit is the switch back on after an untimed switch off.
void BM_MillionVertexNormalEditToMesh(benchmark::State& state)
{
    TEditBench& b = Bench(3);
    double edits = 0, own = 0;
    TModifierEvalBuffers buffers;
    for (auto _ : state) {
        state.PauseTiming();
        b.ToggleToMesh();  // off
        state.ResumeTiming();
        const double ms = b.ToggleToMesh();
        state.SetIterationTime(ms / 1000.0);
        edits += ms;
        state.PauseTiming();
        if (const TMeshData* kept = b.Object->KeptInput(); kept && b.Object->KeptInputIndex() == 4)
            own += StepsAloneMs(*b.Object, *kept, 4, &buffers);
        state.ResumeTiming();
    }
    if (!b.Object->GetModifiers().GetItem(4)->GetEnabled() || own <= 0) {
        state.SkipWithError("the Normal step is off or its input was not kept");
        return;
    }
    state.counters["normal_ms"] = own / double(state.iterations());
    state.counters["ratio"] = edits / own;
    state.counters["vertices"] = double(b.Object->GetEvaluatedMesh()->Vertices.size());
}
BENCHMARK(BM_MillionVertexNormalEditToMesh)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The heavy stack: a 24 x 16 sphere subdivided five times, Noise, and Array 2D of 2 x 1
// copies (2 x 2 would pass the object's limit of a million vertices). Edited: the step
// whose window is open, 1 for Noise, 2 for Array 2D.
struct THeavyBench {
    std::unique_ptr<TMainForm> Form;
    TSceneObject* Object = nullptr;
    int Edited = 1;
    QLineEdit* Field = nullptr;
    QCheckBox* Enabled = nullptr;
    int Step = 0;
    TModifierEvalBuffers AloneBuffers;

    explicit THeavyBench(int EditedStep) : Edited(EditedStep)
    {
        Form = std::make_unique<TMainForm>();
        InstallSubsystemWindows(*Form);
        Form->FrameTimer()->stop();
        Form->show();
        (void)QTest::qWaitForWindowExposed(Form.get());
        Object = Form->Scene().GetSelectedObject();
        auto mesh = std::make_unique<TMeshData>();
        mesh->BuildSphere(24, 16, 0.5f);
        Object->SetBaseMesh(std::move(mesh));
        auto subdivide = std::make_unique<TSubdivideModifier>();
        subdivide->SetLevels(5);
        Object->AddModifier(std::move(subdivide));
        Object->AddModifier(CreateModifierByTypeId("noise"));
        auto array = std::make_unique<TArray2DModifier>();
        array->SetCountY(1);
        Object->AddModifier(std::move(array));
        auto* page = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
        page->UpdateModifierList();
        Draw();
        // Two whole runs more: the object holds the meshes it holds between edits.
        for (int i = 0; i < 2; ++i) {
            Object->MarkMeshDirty();
            (void)Object->GetEvaluatedMesh();
        }
        const uint32_t id = Object->GetModifiers().GetItem(Edited)->GetId();
        TModifierSettingsForm* window =
            page->WindowManager().OpenEditor(&Form->Scene(), MakeModifierRef(Object->GetId(), id));
        Field = window->findChild<QLineEdit*>(Edited == 1 ? QStringLiteral("Strength")
                                                          : QStringLiteral("OffsetX"));
        Enabled = window->findChild<QCheckBox*>(QStringLiteral("Enabled"));
        Draw();
    }
    void Draw() { Form->GLView()->grabFramebuffer(); }
    // Kind 0: a Noise Strength typed and entered; 1: Noise's Enabled box clicked; 2: an
    // Array 2D Offset X typed (applied as it is typed).
    void Edit(int Kind)
    {
        ++Step;
        if (Kind == 1) {
            QTest::mouseClick(Enabled, Qt::LeftButton, {}, QPoint(8, Enabled->height() / 2));
            return;
        }
        Field->setFocus();
        Field->selectAll();
        if (Kind == 0) {
            QTest::keyClicks(Field, QString::number(0.05 + 0.01 * (Step % 10)));
            QTest::keyClick(Field, Qt::Key_Return);
        } else {
            QTest::keyClicks(Field, QString::number(1.5 + 0.125 * (Step % 8)));
        }
    }
    double EditMs(int Kind, bool Frame)
    {
        const auto start = std::chrono::steady_clock::now();
        Edit(Kind);
        if (Frame)
            Draw();
        else
            (void)Object->GetEvaluatedMesh();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
    // The steps from the edited one on, alone, on the input the object kept for them.
    double StepsMs(bool Fresh)
    {
        const TMeshData* input = Object->KeptInput();
        if (!input || Object->KeptInputIndex() != Edited)
            return -1;
        if (Fresh)
            return StepsAloneMs(*Object, *input, Edited, nullptr);
        return StepsAloneMs(*Object, *input, Edited, &AloneBuffers);
    }
};

std::unique_ptr<THeavyBench> Heavy;

// One row per edit and ending: argument 0 the kind of edit (THeavyBench::Edit), argument
// 1 whether it is timed to the drawn frame (1) or to the mesh (0).
void BM_HeavyStackEdit(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const bool frame = state.range(1) != 0;
    // Cold: the first edit after the window opened, beside the first run of the steps alone
    // after a window opened the same way; each the least of three windows, as single cold
    // runs vary. Measured once per row.
    Current.reset();
    CurrentCase = -1;
    static std::map<int, std::pair<double, double>> colds;
    if (!frame && !colds.count(kind)) {
        double edit = 1e300, steps = 1e300;
        for (int i = 0; i < 6; ++i) {
            Heavy.reset();
            Heavy = std::make_unique<THeavyBench>(kind == 2 ? 2 : 1);
            if (i % 2 == 0)
                edit = std::min(edit, Heavy->EditMs(kind, false));
            else
                steps = std::min(steps, Heavy->StepsMs(true));
        }
        colds[kind] = {edit, steps};
    }
    Heavy.reset();
    Heavy = std::make_unique<THeavyBench>(kind == 2 ? 2 : 1);
    const double coldEdit = frame ? Heavy->EditMs(kind, true) : colds[kind].first;
    const double coldSteps = frame ? Heavy->StepsMs(true) : colds[kind].second;
    THeavyBench& b = *Heavy;
    double edits = 0, steps = 0;
    for (auto _ : state) {
        const double ms = b.EditMs(kind, frame);
        state.SetIterationTime(ms / 1000.0);
        edits += ms;
        state.PauseTiming();
        steps += b.StepsMs(false);
        state.ResumeTiming();
    }
    if (coldSteps < 0) {
        state.SkipWithError("the object kept no input for the edited step");
        return;
    }
    const double n = double(state.iterations());
    state.counters["steps_ms"] = steps / n;
    state.counters["cold_ms"] = coldEdit;
    state.counters["cold_steps_ms"] = coldSteps;
    // The target is the mesh's: a frame of the four views costs what it costs.
    if (!frame) {
        state.counters["ratio"] = edits / steps;
        state.counters["cold_ratio"] = coldEdit / coldSteps;
    }
    state.counters["vertices"] = double(b.Object->GetEvaluatedMesh()->Vertices.size());
    // The step the last edit's run started from.
    state.counters["start"] = b.Object->LastEvaluationStart();
    if (!frame) {
        // The memory of a few edits alone, beside as many whole runs' and the kept mesh's.
        // The allocator keeps what is freed (base/uAllocator.h), so the mark counts every
        // page a series of runs touched, holes between blocks included: one whole run
        // beside three edits would charge the edits the holes of their second and third
        // runs. Both sides run the same number of times from a trimmed heap.
        constexpr int kRuns = 3;
        b.AloneBuffers = {};
        ResetPeakMemory();
        for (int i = 0; i < kRuns; ++i)
            b.EditMs(kind, false);
        state.counters["peak_mb"] = PeakMemoryMb();
        state.counters["kept_mb"] = MeshMb(b.Object->KeptInput());
        // Whole runs in the same state, with nothing kept: the object neither selected nor
        // with a window open for the time of them.
        const uint32_t id = b.Object->GetModifiers().GetItem(b.Edited)->GetId();
        b.Object->Selected = false;
        b.Object->SettingsWindowChanged(id, false);
        ResetPeakMemory();
        for (int i = 0; i < kRuns; ++i) {
            b.Object->MarkMeshDirty();
            (void)b.Object->GetEvaluatedMesh();
        }
        state.counters["full_mb"] = PeakMemoryMb();
        b.Object->SettingsWindowChanged(id, true);
        b.Object->Selected = true;
    }
}
BENCHMARK(BM_HeavyStackEdit)
    ->ArgNames({"edit", "frame"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    PrepareEditorApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Current.reset();
    Heavy.reset();
    benchmark::Shutdown();
    return 0;
}
