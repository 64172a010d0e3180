/*
 * Sets up a shown main window for GUI tests, with every file, question and message dialog replaced
 * by a lambda that logs the call to Calls and answers from a queue the test fills. Error boxes are
 * collected in Errors instead, and TearDown fails the test if any appeared. SetUp must run before
 * any helper: it gives the form a clock that reads Now and a temporary program folder, stops its
 * frame timer, and shows it. The menu helpers find items by their shown caption, and OpenedWindow
 * compares the top-level windows before and after an action to find the one it opened.
 */
#pragma once
// A shown main window whose dialogs answer from a script, and the menu actions a user
// would click.
#include "editor/modes/uModelingMode.h"
#include "editor/modes/uObjectTransformMode.h"
#include "editor/uInstallSubsystems.h"
#include "editor/uMainForm.h"
#include "editor/uSceneTreePanel.h"
#include "editor/uTimelinePanel.h"
#include "editor/uViewportInput.h"
#include "gl_test_support.h"
#include "menu_test_support.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The top-level window that Open shows, once it is exposed; nullptr when none appears.
inline QWidget* OpenedWindow(const std::function<void()>& Open)
{
    // Windows already visible, the main form among them, are recorded here so they are never taken
    // for the opened one.
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    Open();
    // Lets the show events that Open queued take effect before the second scan. If several windows
    // appeared, the first in topLevelWidgets order is returned.
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w)) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            return w;
        }
    return nullptr;
}

// The menu items that open the tool windows (creating a terrain opens its editor).
struct TToolWindowMenuItem {
    const char* Menu;
    const char* Item;
};
// Each entry is reached through Click, so Item must equal the caption with access keys stripped,
// "..." included.
inline constexpr TToolWindowMenuItem kToolWindowMenuItems[] = {
    {"View", "Cinematic Window..."}, {"View", "Environment..."},
    {"View", "Camera..."},           {"View", "Textures..."},
    {"Tools", "Texture Ripper..."},  {"Tools", "Floor Plan Builder..."},
    {"Create", "Terrain"},
};

// What a dialog was asked, in order.
struct TDialogCall {
    std::string Kind;  // "open", "save", "ask", "inform", "error", "warn"
    std::string Caption;
    std::string Text;
};

class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        // Errors are recorded rather than shown, so a test never blocks on an error box. TearDown
        // checks the list.
        SetErrorBoxHandler([this](QWidget*, const std::string& m) { Errors.push_back(m); });
        TMainFormOptions o;
        // The form reads time only through this clock, so a test moves time on by changing Now.
        o.Clock = [this] { return Now; };
        o.ProgramFolder = Folder.path().toStdString();
        Form = std::make_unique<TMainForm>(o);
        InstallSubsystemWindows(*Form);
        Form->FrameTimer()->stop();
        TEditorDialogs& d = Form->Dialogs();
        d.OpenFileName = [this](QWidget*, const std::string& filter, const std::string& caption) {
            // Caption is logged in Caption and the filter in Text. An empty queue returns "",
            // which the field comment below treats as cancelled.
            Calls.push_back({"open", caption, filter});
            return Next(FileAnswers);
        };
        d.SaveFileName = [this](QWidget*, const std::string& filter, const std::string& ext) {
            // For a save, the extension is logged in the Caption slot.
            Calls.push_back({"save", ext, filter});
            return Next(FileAnswers);
        };
        d.AskYesNo = [this](QWidget*, const std::string& caption, const std::string& text) {
            Calls.push_back({"ask", caption, text});
            // An unscripted question is answered No.
            if (YesNoAnswers.empty())
                return false;
            const bool yes = YesNoAnswers.front();
            YesNoAnswers.pop_front();
            return yes;
        };
        d.AskSaveChanges = [this](QWidget*, const std::string& caption, const std::string& text) {
            Calls.push_back({"asksave", caption, text});
            // Unscripted, the work is dropped as the window closes (tests that close it).
            if (SaveAnswers.empty())
                return TSaveChangesAnswer::Discard;
            const TSaveChangesAnswer a = SaveAnswers.front();
            SaveAnswers.pop_front();
            return a;
        };
        d.Inform = [this](QWidget*, const std::string& caption, const std::string& text) {
            Calls.push_back({"inform", caption, text});
        };
        d.ShowError = [this](QWidget*, const std::string& caption, const std::string& text) {
            Calls.push_back({"error", caption, text});
        };
        d.Warn = [this](QWidget*, const std::string& caption, const std::string& text) {
            Calls.push_back({"warn", caption, text});
        };
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Makes the GL view render once after the window is exposed.
        Form->GLView()->grabFramebuffer();
        PinLoadedLibraries();
    }
    void TearDown() override
    {
        // The form is destroyed while the handler is still set, so errors raised as it closes
        // still reach Errors.
        Form.reset();
        SetErrorBoxHandler(nullptr);
        // gtest evaluates the streamed message only on failure, so front() is never called on an
        // empty list.
        EXPECT_TRUE(Errors.empty()) << Errors.front();
    }

    // The item of a menu of the menu bar ("Edit", "Grid Size/0.25" reaches a submenu).
    // "Undo\tCtrl+Z" reaches Edit > Undo whatever command it names.
    QAction* MenuItem(const QString& Menu, const QString& Path) const
    {
        QMenu* menu = TopMenu(Menu);
        if (!menu)
            return nullptr;
        // For example, "Grid Size/0.25" splits into two parts. "Grid Size" must be an item with a
        // submenu, and "0.25" is looked up there and returned.
        const QStringList parts = Path.split('/');
        for (int i = 0; i < parts.size(); ++i) {
            QAction* found = nullptr;
            // The loop does not stop at a match, so when two items match, the later one wins.
            for (QAction* a : menu->actions())
                if (PlainCaption(a) == parts[i] || SameUndoItem(PlainCaption(a), parts[i]))
                    found = a;
            if (!found)
                return nullptr;
            if (i + 1 == parts.size())
                return found;
            menu = found->menu();
            if (!menu)
                return nullptr;
        }
        return nullptr;
    }
    QMenu* TopMenu(const QString& Title) const
    {
        for (QAction* a : Form->menuBar()->actions())
            if (PlainCaption(a) == Title)
                return a->menu();
        return nullptr;
    }
    // Clicks a menu item; fails the test when there is none.
    void Click(const QString& Menu, const QString& Path)
    {
        QAction* a = MenuItem(Menu, Path);
        ASSERT_NE(a, nullptr) << Menu.toStdString() << " > " << Path.toStdString();
        // A disabled item fails the test instead of being triggered.
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
    std::vector<std::string> NodeNames() const
    {
        std::vector<std::string> names;
        // The root is left out, and names follow the scene's node order.
        for (TSceneNode* n : Form->Scene().GetNodes())
            if (n != Form->Scene().GetRoot())
                names.push_back(n->Name);
        return names;
    }
    // The file lies inside the temporary folder, which is removed with the fixture.
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }

    static std::string Next(std::deque<std::string>& Answers)
    {
        if (Answers.empty())
            return std::string();
        std::string a = Answers.front();
        Answers.pop_front();
        return a;
    }

    // The folder is made when the fixture is constructed, and SetUp asserts it exists.
    QTemporaryDir Folder;
    std::vector<std::string> Errors;
    std::vector<TDialogCall> Calls;
    std::deque<std::string> FileAnswers;         // empty string = cancelled
    std::deque<bool> YesNoAnswers;               // none left = No
    std::deque<TSaveChangesAnswer> SaveAnswers;  // none left = Discard
    uint64_t Now = 1000;                         // the frame loop's clock, in ms
    std::unique_ptr<TMainForm> Form;
};
