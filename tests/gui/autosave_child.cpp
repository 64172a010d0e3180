// A session that ends in a crash: the editor starts as the program does, over the folder
// given, runs its frame loop for a while untouched, then a sphere is created and the
// process waits, still running, once the autosave holds it, for its kill. What it sees
// goes to standard output, a line at a time: "question" for any question box, "idle
// without autosave" or "idle with autosave" after the untouched second, "autosaved".
#include "editor/uEditorStart.h"
#include "editor/uFrameLoop.h"
#include "editor/uMainForm.h"
#include "menu_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void Say(const char* Line)
{
    std::printf("%s\n", Line);
    std::fflush(stdout);
}

QAction* FindAction(QWidget* Window, const QString& Text)
{
    for (QAction* a : Window->findChildren<QAction*>())
        if (PlainCaption(a) == Text)
            return a;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    PrepareEditorApplication();
    QApplication app(argc, argv);
    TMainFormOptions options;
    options.ProgramFolder = argv[1];
    // Wall-clock milliseconds: well past the first 30 s, so the first change is written at
    // the next tick.
    options.Clock = [] { return uint64_t(QDateTime::currentMSecsSinceEpoch()); };
    std::unique_ptr<TMainForm> form = OpenEditorWindow(options);
    if (!form)
        return 1;
    form->Dialogs().AskYesNo = [](QWidget*, const std::string&, const std::string&) {
        Say("question");
        return false;
    };
    const QString autosave = QDir(QString::fromLocal8Bit(argv[1])).filePath(AutosaveFileName);
    QAction* sphere = FindAction(form.get(), QStringLiteral("Sphere"));
    if (!sphere)
        return 3;
    QTimer::singleShot(1000, [&] {
        Say(QFileInfo::exists(autosave) ? "idle with autosave" : "idle without autosave");
        sphere->trigger();
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, [poll, autosave] {
            if (!QFileInfo::exists(autosave))
                return;
            poll->stop();
            Say("autosaved");
        });
        poll->start(20);
    });
    return app.exec();
}
