#pragma once
// The busy cursor over every window of the editor while a long piece of work runs on the
// calling thread; the cursor before it comes back when the guard goes, however it goes,
// or earlier by Release (before a message box the user is to answer).
#include "modifiers/uModifierEvaluator.h"

#include <QApplication>
#include <QCursor>

#include <chrono>

class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TBusyCursor() { Release(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void Release()
    {
        if (Held)
            QApplication::restoreOverrideCursor();
        Held = false;
    }

private:
    bool Held = true;
};

// The busy cursor of an edit: from Begin (its evaluation starts) to FrameDrawn (the frame
// that shows it is drawn), shown once that has taken kDelay. The interface thread is busy
// all that time, so the clock is read where the work passes: before each step of an
// evaluation and before each view is drawn (Check).
class TEditWait {
public:
    static constexpr std::chrono::milliseconds kDelay{250};

    static TEditWait& Instance();
    // An edit's evaluation starts. A busy cursor already shown stays until a frame is drawn.
    void Begin()
    {
        if (!HookSet) {
            SetEvaluationStepHook([] { Instance().Check(); });
            HookSet = true;
        }
        if (!Shown)
            Start = std::chrono::steady_clock::now();
        Running = true;
    }
    void Check()
    {
        if (Running && !Shown && std::chrono::steady_clock::now() - Start >= kDelay) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            Shown = true;
        }
    }
    // The frame that shows the edit is drawn: the cursor goes.
    void FrameDrawn()
    {
        if (Shown)
            QApplication::restoreOverrideCursor();
        Shown = false;
        Running = false;
    }
    bool IsRunning() const { return Running; }
    bool IsShown() const { return Shown; }

private:
    std::chrono::steady_clock::time_point Start;
    bool Running = false;
    bool Shown = false;
    bool HookSet = false;
};
