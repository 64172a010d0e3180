#pragma once
// The busy cursor over every window of the editor while a long piece of work runs on the
// calling thread; the cursor before it comes back when the guard goes, however it goes,
// or earlier by Release (before a message box the user is to answer).
#include <QApplication>
#include <QCursor>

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
