// Work survives a crash: an editor killed (kill -9) after its changed project was
// autosaved, then the editor started again over the same folder. The start-up scene is
// never written over the autosave; the user is asked once whether to open it, and the
// file stays until new work of the user's is autosaved over it.
#include "document/uProjectDocument.h"
#include "editor/uEditorStart.h"
#include "editor/uFrameLoop.h"
#include "editor/uMainForm.h"
#include "gl_test_support.h"
#include "menu_test_support.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TAsked {
    std::string Kind, Caption, Text;
};

class AutosaveRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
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
    QString Autosave() const { return Folder.filePath(QString::fromLatin1(AutosaveFileName)); }

    // The first editor, in a process of its own: started over the folder, left untouched,
    // given a sphere, and killed once the autosave holds it. What it said, line by line.
    std::vector<std::string> CrashedSession()
    {
        QProcess child;
        child.setProgram(QStringLiteral(QUILL_AUTOSAVE_CHILD));
        child.setArguments({Folder.path()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        EXPECT_TRUE(child.waitForStarted(30000));
        std::vector<std::string> said;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000 && (said.empty() || said.back() != "autosaved")) {
            if (!child.canReadLine() && !child.waitForReadyRead(1000)) {
                if (child.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            while (child.canReadLine())
                said.push_back(child.readLine().trimmed().toStdString());
        }
        child.kill();  // SIGKILL: nothing of the editor's own ending runs
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        return said;
    }

    // The second editor, started as the program starts, over the same folder; its
    // dialogs answer from the script. Returns once the start-up question had its chance.
    void StartAgain(bool AnswerYes)
    {
        TMainFormOptions o;
        o.Clock = [this] { return Now; };
        o.ProgramFolder = Folder.path().toStdString();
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

    QTemporaryDir Folder;
    QFont AppFont;
    uint64_t Now = 100000;
    std::vector<std::string> Errors;
    std::vector<TAsked> Asked;
    std::unique_ptr<TMainForm> Form;
};

}  // namespace

TEST_F(AutosaveRecoveryTest, AnAutosaveLeftByACrashIsOfferedOnceAndKeptUntilNewWorkIsSaved)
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
    const std::vector<std::string> said = CrashedSession();
    EXPECT_EQ(said, (std::vector<std::string>{"idle without autosave", "autosaved"}));
    const QByteArray crashed = ReadAll(Autosave());
    ASSERT_FALSE(crashed.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each start finds the folder as the crash left it (the file cut short for one).
        QByteArray left = crashed;
        if (c.Damaged)
            left.truncate(crashed.size() / 2);
        {
            QFile f(Autosave());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(left), left.size());
        }
        const QString when =
            QFileInfo(Autosave()).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        Asked.clear();
        StartAgain(c.Yes);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(CountOf("ask"), 1u);
        EXPECT_EQ(Asked[0].Caption, "Autosave");
        EXPECT_EQ(Asked[0].Text,
                  "An autosaved scene from " + when.toStdString() + " was found. Open it?");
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

        // The user's own edit is autosaved over it.
        MenuAction(QStringLiteral("Cone"))->trigger();
        RunFrameLoop(31000);
        const QByteArray now = ReadAll(Autosave());
        EXPECT_FALSE(now == left);
        EXPECT_NE(now.indexOf("Cone"), -1);
        Form->Document().MarkSaved();  // lets the window close without a question
        Form.reset();
    }
}
