// Work survives a crash, and only a crash leaves work behind. Editors run as processes of
// their own from a copy of the program in a private folder, each holding an autosave file
// of its own there while it runs; some are killed (kill -9), others quit; each start
// offers what a killed editor left, and nothing another editor still holds.
#include "document/uAutosaveSlot.h"
#include "document/uProjectDocument.h"
#include "editor/uEditorStart.h"
#include "editor/uFrameLoop.h"
#include "editor/uMainForm.h"
#include "editor_process.h"
#include "gl_test_support.h"
#include "menu_test_support.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Cube 1,Torus 3" -> "Cube,Torus": the kinds of the objects, in order.
std::string Kinds(const std::string& Names)
{
    std::string kinds, name;
    const auto flush = [&] {
        const size_t blank = name.rfind(' ');
        kinds += (kinds.empty() ? "" : ",") + name.substr(0, blank);
        name.clear();
    };
    for (char c : Names) {
        if (c == ',')
            flush();
        else
            name += c;
    }
    if (!name.empty())
        flush();
    return kinds;
}

// The autosave files of the folder (hidden lock files aside), by name.
QStringList AutosaveFiles(const QString& Folder)
{
    return QDir(Folder).entryList({QStringLiteral("Quillstone.autosave*.qstn")}, QDir::Files,
                                  QDir::Name);
}

std::string StartQuestion(const QString& File, int Objects)
{
    const QString when =
        QFileInfo(File).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return "Autosave|An autosaved scene from " + when.toStdString() + " was found (" +
           std::to_string(Objects) + " objects). Open it?";
}

struct TAsked {
    std::string Kind, Caption, Text;
};

class AutosaveRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorBoxHandler([this](QWidget*, const std::string& m) { Errors.push_back(m); });
        AppFont = QApplication::font();
    }
    void TearDown() override
    {
        Form.reset();
        QApplication::setFont(AppFont);
        SetErrorBoxHandler(nullptr);
        EXPECT_TRUE(Errors.empty()) << Errors.front();
    }
    QString Autosave(int Number = 1) const
    {
        return Program.FilePath(QString::fromStdString(AutosaveSlotFileName(Number)));
    }

    // An editor started in this process over the program folder, as the program starts;
    // its dialogs answer from the script. Returns once the start-up question had its chance.
    void StartHere(bool AnswerYes)
    {
        TMainFormOptions o;
        o.Clock = [this] { return Now; };
        o.ProgramFolder = Program.Path().toStdString();
        Form = OpenEditorWindow(o);
        ASSERT_NE(Form, nullptr);
        Form->FrameTimer()->stop();
        TEditorDialogs& d = Form->Dialogs();
        const auto record = [this](const char* Kind) {
            return [this, Kind](QWidget*, const std::string& c, const std::string& t) {
                Asked.push_back({Kind, c, t});
            };
        };
        d.AskYesNo = [this, AnswerYes](QWidget*, const std::string& c, const std::string& t) {
            Asked.push_back({"ask", c, t});
            return AnswerYes;
        };
        d.AskSaveChanges = [this](QWidget*, const std::string& c, const std::string& t) {
            Asked.push_back({"asksave", c, t});
            return TSaveChangesAnswer::Cancel;
        };
        d.SaveFileName = [this](QWidget*, const std::string& c, const std::string& t) {
            Asked.push_back({"save", c, t});
            return std::string();  // cancelled
        };
        d.ShowError = record("error");
        d.Inform = record("inform");
        d.Warn = record("warn");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QTest::qWait(50);
        PinLoadedLibraries();
    }
    void RunFrameLoop(uint64_t Ms)
    {
        for (uint64_t t = 0; t < Ms; t += 250) {
            Now += 250;
            Form->FrameLoop()->FrameTimerTick();
        }
    }
    size_t CountOf(const char* Kind) const
    {
        size_t n = 0;
        for (const TAsked& a : Asked)
            n += a.Kind == Kind;
        return n;
    }
    QAction* MenuAction(const QString& Text) const
    {
        for (QAction* a : Form->findChildren<QAction*>())
            if (PlainCaption(a) == Text)
                return a;
        ADD_FAILURE() << "no item " << Text.toStdString();
        return nullptr;
    }
    std::vector<std::string> ObjectKinds() const
    {
        std::vector<std::string> kinds;
        for (TSceneNode* n : Form->Scene().GetNodes())
            if (auto* o = dynamic_cast<TSceneObject*>(n))
                kinds.push_back(PrimitiveTypeName(o->PrimType));
        return kinds;
    }

    TProgramFolder Program;
    QFont AppFont;
    uint64_t Now = 100000;
    std::vector<std::string> Errors;
    std::vector<TAsked> Asked;
    std::unique_ptr<TMainForm> Form;
};

}  // namespace

// A killed editor's autosave, as it was, cut short, declined or opened: each start asks
// once; only the start that opens it writes over it, the others autosave beside it.
TEST_F(AutosaveRecoveryTest, AnAutosaveLeftByACrashIsOfferedAndWrittenOverOnlyWhenOpened)
{
    const struct {
        const char* Name;
        bool Damaged;  // the file was cut short
        bool Yes;
    } cases[] = {
        {"declined", false, false},
        {"opened", false, true},
        {"damaged", true, true},
    };
    // The crashed session: its untouched start wrote nothing; its sphere was written.
    QByteArray crashed;
    {
        TEditorProcess first(Program, false);
        first.Run("tick 40000");
        EXPECT_TRUE(AutosaveFiles(Program.Path()).isEmpty());
        first.Run("create Sphere");
        first.Run("tick 31000");
        crashed = ReadAll(Autosave());
        first.Kill();
        EXPECT_TRUE(first.Questions().empty());
    }
    ASSERT_FALSE(crashed.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each start finds the folder as the crash left it (the file cut short for one).
        QByteArray left = crashed;
        if (c.Damaged)
            left.truncate(crashed.size() / 2);
        for (const QString& f : AutosaveFiles(Program.Path()))
            QFile::remove(Program.FilePath(f));
        {
            QFile f(Autosave());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(left), left.size());
        }
        const QString when =
            QFileInfo(Autosave()).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        Asked.clear();
        StartHere(c.Yes);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(CountOf("ask"), 1u);
        EXPECT_EQ(Asked[0].Caption, "Autosave");
        EXPECT_EQ(Asked[0].Text, "An autosaved scene from " + when.toStdString() +
                                     " was found (2 objects). Open it?");
        const bool opened = c.Yes && !c.Damaged;
        if (c.Damaged) {
            ASSERT_EQ(CountOf("error"), 1u);
            EXPECT_EQ(Asked[1].Caption, "Open Error");
            EXPECT_EQ(Asked[1].Text.rfind("Error loading: ", 0), 0u) << Asked[1].Text;
        }
        // Opened: the crashed session's work, unsaved and without a name; otherwise the
        // start-up cube, unchanged.
        const std::vector<std::string> kinds =
            opened ? std::vector<std::string>{"Cube", "Sphere"} : std::vector<std::string>{"Cube"};
        EXPECT_EQ(ObjectKinds(), kinds);
        EXPECT_EQ(Form->Document().IsModified(), opened);
        EXPECT_EQ(Form->ProjectFileName(), "");
        EXPECT_EQ(Form->AutosaveFile(), Autosave(opened ? 1 : 2).toStdString());

        // A minute of the frame loop leaves the file as the crash left it.
        RunFrameLoop(61000);
        EXPECT_TRUE(ReadAll(Autosave()) == left) << "the autosave was written over";
        QApplication::processEvents();
        EXPECT_EQ(CountOf("ask"), 1u) << "asked once";

        if (opened) {
            // Quit asks about the work; Save asks for a name (cancelled here).
            MenuAction(QStringLiteral("Quit"))->trigger();
            EXPECT_EQ(CountOf("asksave"), 1u);
            EXPECT_TRUE(Form->isVisible());
            MenuAction(QStringLiteral("Save"))->trigger();
            EXPECT_EQ(CountOf("save"), 1u);
            EXPECT_TRUE(Form->Document().IsModified());
            EXPECT_TRUE(ReadAll(Autosave()) == left) << "the autosave was written over";
        }

        // The user's own edit goes into this editor's file: the opened one, or one beside
        // the file left, which stays for a later start.
        MenuAction(QStringLiteral("Cone"))->trigger();
        RunFrameLoop(31000);
        EXPECT_NE(ReadAll(QString::fromStdString(Form->AutosaveFile())).indexOf("Cone"), -1);
        EXPECT_EQ(ReadAll(Autosave()) == left, !opened);
        Form->Document().MarkSaved();  // lets the window close without a question
        Form.reset();
    }
}

// Two editors from one program: the second neither offers nor writes the first one's
// autosave while the first runs; the first, killed, is offered alone to the next start,
// which opens it; killed too, both left files are offered newest first, one question each.
TEST_F(AutosaveRecoveryTest, EachRunningEditorHoldsAnAutosaveOfItsOwn)
{
    TEditorProcess first(Program, false);
    first.Run("create Torus");
    first.Run("create Torus");
    first.Run("tick 250");
    const QByteArray tori = ReadAll(Autosave());
    ASSERT_FALSE(tori.isEmpty());
    EXPECT_EQ(first.State("autosave"), Autosave().toStdString());

    TEditorProcess second(Program, false);
    EXPECT_TRUE(second.Questions().empty()) << second.Questions().front();
    second.Run("create Cone");
    second.Run("tick 250");
    EXPECT_EQ(second.State("autosave"), Autosave(2).toStdString());
    EXPECT_TRUE(ReadAll(Autosave()) == tori) << "the first editor's autosave was written over";
    EXPECT_NE(ReadAll(Autosave(2)).indexOf("Cone"), -1);

    first.Kill();
    const std::string offered = StartQuestion(Autosave(), 3);
    TEditorProcess third(Program, true);
    EXPECT_EQ(third.Questions(), std::vector<std::string>{offered});
    EXPECT_EQ(Kinds(third.State("objects")), "Cube,Torus,Torus");
    EXPECT_EQ(third.State("autosave"), Autosave().toStdString());
    third.Run("create Sphere");
    third.Run("tick 250");

    second.Kill();
    third.Kill();
    const std::vector<std::string> left = {StartQuestion(Autosave(), 4),
                                           StartQuestion(Autosave(2), 2)};
    TEditorProcess fourth(Program, false);
    EXPECT_EQ(fourth.Questions(), left);
    EXPECT_EQ(Kinds(fourth.State("objects")), "Cube");
    fourth.Run("create Plane");
    fourth.Run("tick 250");
    EXPECT_EQ(fourth.State("autosave"), Autosave(3).toStdString());
    fourth.Quit("discard");
    EXPECT_EQ(AutosaveFiles(Program.Path()),
              QStringList({QStringLiteral("Quillstone.autosave.2.qstn"),
                           QStringLiteral("Quillstone.autosave.qstn")}));
}

// Saved work, a quit after Save or Discard, and work dropped by File > New leave no
// autosave: the next start asks nothing and shows the start-up scene.
TEST_F(AutosaveRecoveryTest, SavedOrQuitWorkLeavesNoAutosaveToOffer)
{
    const struct {
        const char* Name;
        const char* End;  // "kill" right after the save, or the quit's answer
        bool Save;
    } cases[] = {
        {"saved, then killed", "kill", true},
        {"saved, then quit", "save", true},
        {"quit, saved from the question", "save", false},
        {"quit, discarded", "discard", false},
        {"dropped by File > New, then killed", "new", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            const bool dropped = std::string(c.End) == "new";
            TEditorProcess editor(Program, dropped);  // Yes to "Clear the scene?"
            editor.Run("create Sphere");
            editor.Run("tick 250");
            ASSERT_TRUE(QFileInfo::exists(Autosave()));
            editor.Run("rename Earth");
            const QString file = Program.FilePath(QStringLiteral("y%1.qstn").arg(++n));
            if (c.Save) {
                editor.Run("saveas " + file.toStdString());
                EXPECT_NE(ReadAll(file).indexOf("Earth"), -1);
                EXPECT_TRUE(AutosaveFiles(Program.Path()).isEmpty()) << "retired by the save";
            } else {
                editor.Run("name " + file.toStdString());  // the name Quit's Save takes
                editor.Run("create Cone");
                editor.Run("tick 250");
                ASSERT_TRUE(QFileInfo::exists(Autosave()));
            }
            if (dropped) {
                editor.Run("create New");
                const std::vector<std::string> asked = editor.Questions();
                ASSERT_FALSE(asked.empty());
                EXPECT_EQ(asked.back(), "New|Clear the scene?");
                editor.Kill();
            } else if (std::string(c.End) == "kill") {
                editor.Kill();
            } else {
                editor.Quit(c.End);
            }
        }
        EXPECT_TRUE(AutosaveFiles(Program.Path()).isEmpty());
        TEditorProcess next(Program, true);
        EXPECT_TRUE(next.Questions().empty()) << next.Questions().front();
        EXPECT_EQ(Kinds(next.State("objects")), "Cube");
        next.Kill();
        for (const QString& f : AutosaveFiles(Program.Path()))
            QFile::remove(Program.FilePath(f));
    }
}

// No autosave is written while a move runs, a button is held in a view or on the floor
// plan canvas, or a terrain stroke runs: it waits for the end and writes the state in
// effect then. A move typed,
// autosaved while running, cancelled, then a crash: the object comes back where it was.
TEST_F(AutosaveRecoveryTest, AnEditUnderWayIsNotAutosavedUntilItEnds)
{
    const struct {
        const char* Name;
        std::vector<const char*> Begin;
        const char* End;
        const char* Kinds;  // what the recovered scene holds
    } cases[] = {
        {"typed move", {"key F2", "key Y", "key 4"}, "key Esc", "Cube,Sphere,Cone"},
        {"button held in a view", {"press"}, "release", "Cube,Sphere,Cone"},
        {"button held on the floor-plan canvas",
         {"create Floor Plan Builder...", "press-on TPlanCanvas"},
         "release",
         "Cube,Sphere,Cone"},
        {"terrain stroke",
         {"create Terrain", "press-on TTerrainPreview"},
         "release",
         "Cube,Sphere,Cone,Terrain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TEditorProcess editor(Program, false);
            editor.Run("create Sphere");
            editor.Run("tick 250");
            const QByteArray before = ReadAll(Autosave());
            ASSERT_FALSE(before.isEmpty());
            EXPECT_EQ(editor.State("y"), "0.500000");
            editor.Run("create Cone");  // selected, at Y 0.5
            for (const char* step : c.Begin)
                editor.Run(step);
            editor.Run("tick 31000");
            editor.Run("tick 31000");
            EXPECT_TRUE(ReadAll(Autosave()) == before) << "written while the edit ran";
            editor.Run(c.End);
            editor.Run("tick 250");
            EXPECT_NE(ReadAll(Autosave()).indexOf("NAME Cone"), -1) << "written once it ended";
            editor.Kill();
        }
        TEditorProcess next(Program, true);
        EXPECT_EQ(next.Questions().size(), 1u);
        EXPECT_EQ(Kinds(next.State("objects")), c.Kinds);
        next.Kill();
        TProjectDocument doc;
        doc.LoadFromFile(Autosave().toStdString());
        int cones = 0;
        for (TSceneNode* n : doc.GetScene().GetNodes())
            if (n->Name.rfind("Cone", 0) == 0) {
                ++cones;
                EXPECT_FLOAT_EQ(n->GetPosition().Y, 0.5f) << "a cancelled move came back";
            }
        EXPECT_EQ(cones, 1);
        for (const QString& f : AutosaveFiles(Program.Path()))
            QFile::remove(Program.FilePath(f));
    }
}
