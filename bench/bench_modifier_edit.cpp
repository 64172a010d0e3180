// A parameter edit in a modifier settings window, from the typed value to the next drawn
// frame: the main window with a 100,000-vertex object under four deformers (twist, taper,
// bend, noise), the bend's window open, a new angle entered in its "Angle:" field, then the
// four views drawn. The floor is the same frame drawn without an edit. The same edit to the
// mesh runs again on an object of nearly a million vertices, under the four deformers alone and
// with a Normal step after them, which builds a new mesh at every edit; "faults" is the pages
// each edit faulted in. Run under an X server: xvfb-run -a build/bench/quill_bench_modifier_edit
#include "base/uMesh.h"
#include "editor/uEditorStart.h"
#include "editor/uInstallSubsystems.h"
#include "editor/uMainForm.h"
#include "editor/uModifierPage.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "render/uGLView.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

namespace {

struct TEditBench {
    std::unique_ptr<TMainForm> Form;
    TSceneObject* Object = nullptr;
    QLineEdit* Angle = nullptr;
    int Step = 0;
    double ColdMs = 0;

    // A sphere of Segments x Rings (400 x 249: about 100,000 vertices), with a Normal step
    // after the deformers when WithNormal.
    TEditBench(int Segments = 400, int Rings = 249, bool WithNormal = false)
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
        const uint32_t bendId = Object->GetModifiers().GetItem(2)->GetId();
        TModifierSettingsForm* window = page->WindowManager().OpenEditor(
            &Form->Scene(), MakeModifierRef(Object->GetId(), bendId));
        Angle = window->findChild<QLineEdit*>(QStringLiteral("AngleDeg"));
        Draw();
        ColdMs = EditAndDraw();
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
// million; 2: the same with a Normal step.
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
                            : std::make_unique<TEditBench>(1250, 790, Case == 2);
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
}
BENCHMARK(BM_MillionVertexEditToMesh)
    ->Arg(1)
    ->Arg(2)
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
    benchmark::Shutdown();
    return 0;
}
