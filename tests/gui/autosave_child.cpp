// An editor started as the program starts, driven line by line from standard input, for
// the tests that start several editors over one program folder and kill some of them.
// The autosave folder is the program's own (the tests run a copy of this program in a
// private folder). Every question box is answered from the command line ("yes" or
// "no", default no) and reported as "asked <caption>|<text>". Once the start-up
// questions had their chance the editor says "ready"; each command then ends in "ok":
//   create <item>      a menu item (Create, or a tool window's)    tick <ms>   the frame loop
//   key <key>          a key in the views            press / release  the left button
//   press-on <class>   the left button on the middle of the shown widget of that class
//   rename <name>      the selected object           saveas <file>   File > Save As
//   name <file>        the name a save dialog gives
//   quit save|discard  File > Quit, the question answered so ("closed" when it closed)
//   state              "objects <names>", "y <selected object's Y>", "autosave <file>"
// The frame timer is stopped: the autosave runs on "tick" only, on a clock that ticks
// by the commands.
#include "editor/modes/uObjectTransformMode.h"
#include "editor/uEditorStart.h"
#include "editor/uFrameLoop.h"
#include "editor/uMainForm.h"
#include "menu_test_support.h"
#include "render/uErrorBox.h"
#include "render/uGLDriverPin.h"
#include "render/uGLView.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Say(const std::string& Line)
{
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

QAction* FindAction(QWidget* Window, const QString& Text)
{
    for (QAction* a : Window->findChildren<QAction*>())
        if (PlainCaption(a) == Text)
            return a;
    return nullptr;
}

// A shown widget of the class (a tool window's canvas or preview).
QWidget* Shown(const std::string& Class)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits(Class.c_str()) && w->isVisible())
            return w;
    return nullptr;
}

// Counts how deep event handling is nested: a file opened at start lets other events in
// while it loads.
class TChildApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        ++Depth;
        const bool done = QApplication::notify(Receiver, Event);
        --Depth;
        return done;
    }
    int Depth = 0;
};

struct TChild {
    std::unique_ptr<TMainForm> Form;
    uint64_t Now = 100000;
    bool Yes = false;
    TSaveChangesAnswer QuitAnswer = TSaveChangesAnswer::Cancel;
    std::string SaveName;
    QPointer<QWidget> Pressed;

    void InstallDialogs()
    {
        TEditorDialogs& d = Form->Dialogs();
        d.AskYesNo = [this](QWidget*, const std::string& c, const std::string& t) {
            Say("asked " + c + "|" + t);
            return Yes;
        };
        d.AskSaveChanges = [this](QWidget*, const std::string& c, const std::string& t) {
            Say("asked " + c + "|" + t);
            return QuitAnswer;
        };
        d.SaveFileName = [this](QWidget*, const std::string&, const std::string&) {
            return SaveName;
        };
        const auto report = [](QWidget*, const std::string& c, const std::string& t) {
            Say("asked " + c + "|" + t);
        };
        d.ShowError = report;
        d.Inform = report;
        d.Warn = report;
    }

    // False when the command is unknown or failed.
    bool Run(const std::string& Command, const std::string& Arg)
    {
        QWidget* view = Form->GLView();
        if (Command == "create") {
            QAction* a = FindAction(Form.get(), QString::fromStdString(Arg));
            if (!a)
                return false;
            a->trigger();
        } else if (Command == "tick") {
            Now += std::stoull(Arg);
            Form->FrameLoop()->FrameTimerTick();
        } else if (Command == "key") {
            const QKeySequence k = QKeySequence::fromString(QString::fromStdString(Arg));
            if (k.isEmpty())
                return false;
            QTest::keyClick(view, k[0].key(), k[0].keyboardModifiers());
        } else if (Command == "press") {
            Pressed = view;
            QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
        } else if (Command == "press-on") {
            Pressed = Shown(Arg);
            if (!Pressed)
                return false;
            QTest::mousePress(Pressed, Qt::LeftButton, {}, Pressed->rect().center());
        } else if (Command == "release") {
            if (!Pressed)
                return false;
            QTest::mouseRelease(Pressed, Qt::LeftButton, {},
                                Pressed == view ? QPoint(20, 20) : Pressed->rect().center());
        } else if (Command == "rename") {
            TSceneObject* o = Form->Scene().GetSelectedObject();
            if (!o)
                return false;
            o->Name = Arg;
            Form->ProjectEdited();
        } else if (Command == "name") {
            SaveName = Arg;
        } else if (Command == "saveas") {
            SaveName = Arg;
            FindAction(Form.get(), QStringLiteral("Save As..."))->trigger();
        } else if (Command == "quit") {
            QuitAnswer = Arg == "save" ? TSaveChangesAnswer::Save : TSaveChangesAnswer::Discard;
            FindAction(Form.get(), QStringLiteral("Quit"))->trigger();
            if (!Form->isVisible())
                Say("closed");
        } else if (Command == "state") {
            std::string names;
            for (TSceneNode* n : Form->Scene().GetNodes())
                names += (names.empty() ? "" : ",") + n->Name;
            Say("objects " + names);
            if (TSceneObject* o = Form->Scene().GetSelectedObject())
                Say("y " + std::to_string(o->GetPosition().Y));
            Say("autosave " + Form->AutosaveFile());
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    PrepareEditorApplication();
    TChildApplication app(argc, argv);
    // The default error box too is reported, not shown.
    SetErrorBoxHandler([](QWidget*, const std::string& m) { Say("asked Quillstone|" + m); });
    TChild child;
    child.Yes = argc > 1 && std::string(argv[1]) == "yes";
    TMainFormOptions options;
    options.Clock = [&child] { return child.Now; };
    child.Form = OpenEditorWindow(options);
    if (!child.Form)
        return 1;
    child.Form->FrameTimer()->stop();
    child.InstallDialogs();
    // Once the start-up question, which the window queued first, and what it opened are
    // done.
    std::function<void()> ready = [&] {
        if (app.Depth > 1)
            QTimer::singleShot(10, ready);
        else
            Say("ready");
    };
    QTimer::singleShot(0, ready);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            return;
        }
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
        Say(child.Run(command, arg) ? "ok" : "failed " + line);
    });
    const int result = app.exec();
    KeepGLDriverMappedForLeakCheck();
    child.Form.reset();
    return result;
}
