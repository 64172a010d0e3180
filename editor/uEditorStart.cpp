/*
 * Prepares the process for the editor, then builds, fills and shows the main window inside
 * RunGuarded, queueing the autosave offer.
 */
#include "editor/uEditorStart.h"

#include "base/uAllocator.h"
#include "editor/uApplicationFont.h"
#include "editor/uInstallSubsystems.h"
#include "editor/uMainForm.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QTimer>

void PrepareEditorApplication()
{
    ConfigureAllocator();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Set before any view makes its context, so each view takes this format.
    QSurfaceFormat::setDefaultFormat(TGLView::EditorSurfaceFormat());
}

std::unique_ptr<TMainForm> OpenEditorWindow(const TMainFormOptions& Options)
{
    ApplyApplicationFont();
    // Only the guarded lambda assigns this; if the constructor throws, it stays empty.
    std::unique_ptr<TMainForm> form;
    RunGuarded(nullptr, [&] {
        form = std::make_unique<TMainForm>(Options);
        InstallSubsystemWindows(*form);
        form->show();
        // Asked once the window is up; the first event the loop runs.
        TMainForm* shown = form.get();
        // The window is the timer's context object, so the offer is dropped if the window is
        // destroyed before the loop runs it.
        QTimer::singleShot(0, shown,
                           [shown] { RunGuarded(shown, [&] { shown->OfferAutosave(); }); });
    });
    return form;
}
