// File > New, Open, Save and Save As as a user meets them, with the file dialogs and
// message boxes answered from a script: the saved file is read back, a refused file
// leaves the open project as it was, and an opened scene keeps the camera it was saved
// with.
#include "base/uCommandHistory.h"
#include "base/uDocumentIds.h"
#include "document/uProjectDocument.h"
#include "editor/uStatusBar.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "scene/uProjectTime.h"
#include "scene/uSceneObject.h"
#include "tests/document/hostile_scene_files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

namespace {

class FileCommandsTest : public MainFormFixture {
protected:
    // The scene as another document reads it from the file.
    std::vector<std::string> NamesInFile(const QString& File, TVec3* Camera = nullptr)
    {
        TProjectDocument doc;
        doc.LoadFromFile(File.toStdString());
        std::vector<std::string> names;
        for (TSceneNode* n : doc.GetScene().GetNodes())
            if (n != doc.GetScene().GetRoot())
                names.push_back(n->Name);
        if (Camera)
            *Camera = doc.GetScene().CameraPosition;
        return names;
    }
    // Runs the frame loop for Ms milliseconds of its clock, a tick every 250 ms.
    void RunFrameLoop(uint64_t Ms)
    {
        for (uint64_t t = 0; t < Ms; t += 250) {
            Now += 250;
            Form->FrameLoop()->FrameTimerTick();
        }
    }
    QString AutosaveFile() const { return Path("Quillstone.autosave.qstn"); }
    size_t CallsOf(const std::string& Kind) const
    {
        size_t n = 0;
        for (const TDialogCall& c : Calls)
            n += c.Kind == Kind;
        return n;
    }
};

void ExpectVec(const TVec3& a, const TVec3& b)
{
    EXPECT_FLOAT_EQ(a.X, b.X);
    EXPECT_FLOAT_EQ(a.Y, b.Y);
    EXPECT_FLOAT_EQ(a.Z, b.Z);
}

}  // namespace

TEST_F(FileCommandsTest, SaveAsWritesTheSceneAndLaterSavesReuseTheName)
{
    Click("Create", "Sphere");
    const QString file = Path("first.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");

    ASSERT_EQ(CallsOf("save"), 1u);
    EXPECT_EQ(Calls.back().Caption, "qstn");
    EXPECT_EQ(Calls.back().Text, "Quillstone Scene|*.qstn");
    EXPECT_EQ(Form->ProjectFileName(), file.toStdString());
    EXPECT_FALSE(Form->Document().IsModified());
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spSelection), "Saved: first.qstn");
    TVec3 camera{};
    EXPECT_EQ(NamesInFile(file, &camera), NodeNames());
    ExpectVec(camera, Form->Camera().Position);

    // Save on a named project asks for nothing and writes to the same file.
    Click("Create", "Cone");
    EXPECT_TRUE(Form->Document().IsModified());
    Click("File", "Save");
    EXPECT_EQ(CallsOf("save"), 1u);
    EXPECT_FALSE(Form->Document().IsModified());
    EXPECT_EQ(NamesInFile(file), NodeNames());
    EXPECT_EQ(NodeNames().size(), 3u);
}

TEST_F(FileCommandsTest, SaveOfANewProjectAsksOnceAndACancelChangesNothing)
{
    FileAnswers = {""};
    Click("File", "Save");
    EXPECT_EQ(CallsOf("save"), 1u);
    EXPECT_TRUE(Form->ProjectFileName().empty());
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());

    const QString file = Path("named.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save");
    Click("File", "Save");
    EXPECT_EQ(CallsOf("save"), 2u);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(FileCommandsTest, SaveErrorReachesTheErrorBoxAndKeepsTheProjectModified)
{
    Click("Create", "Sphere");
    const std::string file = Path("no such folder/scene.qstn").toStdString();
    FileAnswers = {file};
    Click("File", "Save As...");
    ASSERT_EQ(Errors.size(), 1u);
    Errors.clear();
    EXPECT_TRUE(Form->Document().IsModified());
    EXPECT_EQ(Form->ProjectFileName(), file);
}

TEST_F(FileCommandsTest, NewAsksAndClearsTheProjectOnlyOnYes)
{
    FileAnswers = {Path("before.qstn").toStdString()};
    Click("File", "Save As...");
    Click("Create", "Torus");
    Click("Create", "Group");
    const std::vector<std::string> before = NodeNames();

    YesNoAnswers = {false};
    Click("File", "New");
    ASSERT_EQ(Calls.back().Kind, "ask");
    EXPECT_EQ(Calls.back().Caption, "New");
    EXPECT_EQ(Calls.back().Text, "Clear the scene?");
    EXPECT_EQ(NodeNames(), before);

    Click("View", "Shaded");
    YesNoAnswers = {true};
    Click("File", "New");
    EXPECT_TRUE(NodeNames().empty());
    EXPECT_TRUE(Form->ProjectFileName().empty());
    EXPECT_FALSE(Form->Document().IsModified());
    EXPECT_FALSE(Form->Document().GetHistory().CanUndo());
    EXPECT_EQ(DisplayMode, 0);  // the display mode stays
    EXPECT_EQ(Form->StatusPanels()->PanelText(TStatusBar::spObjects), "Objects: 0");

    // New asks even when nothing changed.
    Click("File", "New");
    EXPECT_EQ(Calls.back().Caption, "New");
}

TEST_F(FileCommandsTest, OpenLoadsTheSceneAndKeepsTheCameraItWasSavedWith)
{
    Click("Create", "Sphere");
    Form->Camera().Position = Vec3(6, 4, -3);
    Form->Camera().Yaw = 130;
    Form->Camera().Pitch = -35;
    const QString file = Path("camera.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    const std::vector<std::string> saved = NodeNames();

    YesNoAnswers = {true};
    Click("File", "New");
    Form->Camera().ResetToDefaults();
    Calls.clear();

    // An empty scene is replaced without a question.
    FileAnswers = {file.toStdString()};
    Click("File", "Open...");
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Kind, "open");
    EXPECT_EQ(Calls[0].Text, "Quillstone Scene|*.qstn|All files|*.*");
    EXPECT_EQ(NodeNames(), saved);
    EXPECT_EQ(Form->ProjectFileName(), file.toStdString());
    EXPECT_FALSE(Form->Document().IsModified());

    // The first object is selected, and the camera stays where the file put it.
    TSceneObject* first = Form->Scene().GetFirstObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Form->Scene().GetSelectedObject(), first);
    ExpectVec(Form->Camera().Position, Vec3(6, 4, -3));
    EXPECT_FLOAT_EQ(Form->Camera().Yaw, 130);
    EXPECT_FLOAT_EQ(Form->Camera().Pitch, -35);
    // Orbiting turns about a point straight ahead, as far away as the object.
    const TVec3 ahead = Vec3Add(Form->Camera().Position, Vec3Scale(Form->Camera().CameraForward(),
                                                                   Form->Camera().OrbitDistance));
    ExpectVec(Form->Camera().OrbitPivot, ahead);
    EXPECT_NEAR(Form->Camera().OrbitDistance,
                Vec3Length(Vec3Sub(first->GetPosition(), Vec3(6, 4, -3))), 1e-4);
}

TEST_F(FileCommandsTest, OpenWithTheCameraAtTheOriginFramesTheFirstObject)
{
    Form->Camera().Position = Vec3(0, 0, 0);
    const QString file = Path("origin.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    Form->Camera().ResetToDefaults();

    YesNoAnswers = {true};
    FileAnswers = {file.toStdString()};
    Click("File", "Open...");
    TSceneObject* first = Form->Scene().GetFirstObject();
    ASSERT_NE(first, nullptr);
    ExpectVec(Form->Camera().OrbitPivot, first->GetPosition());
    EXPECT_GT(Vec3Length(Form->Camera().Position), 1.0f);
}

// New and Open ask only over unsaved changes, as Quit does: at a fresh start, after a
// save and after an open they act at once. The items are chosen with the mouse from the
// menu bar.
TEST_F(FileCommandsTest, NewAndOpenAskOnlyOverUnsavedChanges)
{
    const QString file = Path("kept.qstn");
    const auto choose = [this](const QString& Item) {
        QMenuBar* bar = Form->menuBar();
        QMenu* menu = TopMenu(QStringLiteral("File"));
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* item = MenuItem(QStringLiteral("File"), Item);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_FALSE(menu->isVisible());
    };
    const struct {
        const char* Name;
        const char* Before;  // "edit" a sphere, "save" as the file, or nothing
        const char* Item;
        bool Asks;
    } steps[] = {
        {"fresh start", "", "New", false}, {"just saved", "save", "Open...", false},
        {"just opened", "", "New", false}, {"edited", "edit", "Open...", true},
        {"edited", "", "New", true},       {"saved after the edit", "save", "New", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.Name) + ", " + s.Item);
        if (std::string(s.Before) == "edit")
            Click("Create", "Sphere");
        if (std::string(s.Before) == "save") {
            FileAnswers = {file.toStdString()};
            Click("File", "Save As...");
        }
        const std::vector<std::string> before = NodeNames();
        Calls.clear();
        FileAnswers = {file.toStdString()};
        YesNoAnswers = {false};
        choose(QString::fromLatin1(s.Item));
        ASSERT_FALSE(HasFatalFailure());
        const bool open = std::string(s.Item) == "Open...";
        std::vector<std::string> asked;
        for (const TDialogCall& c : Calls)
            if (c.Kind == "ask")
                asked.push_back(c.Text);
        if (s.Asks) {
            EXPECT_EQ(asked, std::vector<std::string>{
                                 open ? "Load scene? Current unsaved changes will be lost."
                                      : "Clear the scene?"});
            EXPECT_EQ(NodeNames(), before) << "answered No";
        } else {
            EXPECT_TRUE(asked.empty()) << asked.front();
            EXPECT_EQ(NodeNames(), open ? NamesInFile(file) : std::vector<std::string>{});
        }
        EXPECT_EQ(Form->Document().IsModified(), s.Asks);
    }
}

TEST_F(FileCommandsTest, OpenAsksOverAnyNodeAndACancelOrNoChangesNothing)
{
    const QString file = Path("other.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    Click("Create", "Plane");
    const std::vector<std::string> before = NodeNames();
    Calls.clear();

    FileAnswers = {""};
    Click("File", "Open...");
    ASSERT_EQ(Calls.size(), 1u);  // a cancelled dialog asks nothing more

    FileAnswers = {file.toStdString()};
    YesNoAnswers = {false};
    Click("File", "Open...");
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[2].Kind, "ask");
    EXPECT_EQ(Calls[2].Caption, "Open");
    EXPECT_EQ(Calls[2].Text, "Load scene? Current unsaved changes will be lost.");
    EXPECT_EQ(NodeNames(), before);
}

TEST_F(FileCommandsTest, ARefusedFileLeavesTheOpenProjectAsItWas)
{
    const QString good = Path("good.qstn");
    FileAnswers = {good.toStdString()};
    Click("File", "Save As...");
    Click("Create", "Cylinder");
    Click("Create", "Group");
    const std::vector<std::string> before = NodeNames();
    const size_t undoSteps = Form->Document().GetHistory().UndoCount();
    const TVec3 camera = Form->Camera().Position;

    struct TCase {
        const char* Name;
        QByteArray Content;
    };
    const TCase cases[] = {
        {"garbage.qstn", "this is not a scene\n"},
        {"empty.qstn", ""},
        {"newer.qstn", "#Quillstone\nVERSION 99\n"},
    };
    for (const TCase& c : cases) {
        QFile f(Path(c.Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Content);
        f.close();
        Calls.clear();
        FileAnswers = {f.fileName().toStdString()};
        YesNoAnswers = {true};
        Click("File", "Open...");
        ASSERT_FALSE(Calls.empty()) << c.Name;
        EXPECT_EQ(Calls.back().Kind, "error") << c.Name;
        EXPECT_EQ(Calls.back().Caption, "Open Error");
        EXPECT_EQ(Calls.back().Text.rfind("Error loading: ", 0), 0u) << Calls.back().Text;
        EXPECT_GT(Calls.back().Text.size(), std::string("Error loading: ").size());
        EXPECT_EQ(NodeNames(), before) << c.Name;
        EXPECT_EQ(Form->ProjectFileName(), good.toStdString());
        EXPECT_EQ(Form->Document().GetHistory().UndoCount(), undoSteps);
        EXPECT_TRUE(Form->Document().IsModified());
        ExpectVec(Form->Camera().Position, camera);
    }
    // A file that is not there is refused the same way.
    Calls.clear();
    FileAnswers = {Path("missing.qstn").toStdString()};
    YesNoAnswers = {true};
    Click("File", "Open...");
    EXPECT_EQ(Calls.back().Caption, "Open Error");
    EXPECT_EQ(NodeNames(), before);
}

TEST_F(FileCommandsTest, QuitWithUnsavedWorkAsksFirst)
{
    const QString file = Path("work.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    const std::vector<std::string> saved = NamesInFile(file);
    Click("Create", "Sphere");
    ASSERT_TRUE(Form->Document().IsModified());

    // Cancel: the editor stays, with the work.
    SaveAnswers = {TSaveChangesAnswer::Cancel};
    Click("File", "Quit");
    ASSERT_EQ(CallsOf("asksave"), 1u);
    EXPECT_EQ(Calls.back().Caption, "Quit");
    EXPECT_EQ(Calls.back().Text, "The scene has unsaved changes. Save them before quitting?");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->Document().IsModified());

    // The window's close box asks the same; a failed save keeps the editor open.
    QFile::remove(file);
    QDir().mkpath(file);  // a folder where the file was: the save is refused
    SaveAnswers = {TSaveChangesAnswer::Save};
    Form->close();
    EXPECT_EQ(CallsOf("asksave"), 2u);
    ASSERT_EQ(Errors.size(), 1u);
    Errors.clear();
    EXPECT_TRUE(Form->isVisible());
    QDir().rmdir(file);

    // Save: the work is in the file, then the window closes.
    SaveAnswers = {TSaveChangesAnswer::Save};
    Click("File", "Quit");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(NamesInFile(file), NodeNames());
    EXPECT_NE(NamesInFile(file), saved);
}

TEST_F(FileCommandsTest, QuitDiscardsOnlyWhenTold)
{
    // A project never saved: Save asks for a name, and cancelling that keeps the editor.
    Click("Create", "Cube");
    SaveAnswers = {TSaveChangesAnswer::Save};
    FileAnswers = {""};
    Click("File", "Quit");
    EXPECT_EQ(CallsOf("save"), 1u);
    EXPECT_TRUE(Form->isVisible());

    SaveAnswers = {TSaveChangesAnswer::Discard};
    Click("File", "Quit");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());

    // Nothing unsaved: no question.
    Form->show();
    const QString file = Path("clean.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    Click("File", "Quit");
    EXPECT_EQ(CallsOf("asksave"), 2u);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(FileCommandsTest, AFileWhoseStacksPassTheBudgetOpensAndSaysWhatWasLeftOut)
{
    // One sphere smoothed 3000 times over: its stack is held, the rest of the file loads.
    std::string text = "#Quillstone\r\nVERSION 8\r\nNOENV\r\nNOTEX\r\nNODES 1\r\n"
                       "BEGINNODE\r\nID 7\r\nTYPE object\r\nPARENT 0\r\nNAME Ball\r\n"
                       "POS 0 0 0\r\nROT 0 0 0\r\nSCL 1 1 1\r\nVIS 1\r\nLOCK 0\r\nPRIM 1\r\n"
                       "COLOR 1 0 0\r\nTEXID 0\r\nBLEND 0\r\nSEL 0\r\n0\r\nMODS 3001\r\n"
                       "BEGINMOD subdivide 1\r\nID 0\r\nENABLED 1\r\nLevels=4\r\nENDMOD\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "BEGINMOD smooth 1\r\nID 0\r\nENABLED 1\r\nIterations=100\r\nENDMOD\r\n";
    text += "ENDNODE\r\n";
    QFile f(Path("smooth.qstn"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(text));
    f.close();
    Calls.clear();
    FileAnswers = {f.fileName().toStdString()};
    YesNoAnswers = {true};
    // A small work bound: the default one is seconds of smoothing.
    Form->Document().SetEvaluationBudget({4000000, 4000000, 200000000});
    Click("File", "Open...");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Kind, "inform");
    EXPECT_EQ(Calls.back().Caption, "Open");
    EXPECT_NE(Calls.back().Text.find("Ball"), std::string::npos) << Calls.back().Text;
    EXPECT_EQ(Form->ProjectFileName(), f.fileName().toStdString());
    auto* ball = dynamic_cast<TSceneObject*>(Form->Scene().GetFirstObject());
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetModifiers().Count(), 3001);
    EXPECT_TRUE(ball->IsEvaluationHeld());
    EXPECT_EQ(ball->GetEvaluatedMesh(), ball->GetBaseMesh());
    // The note and the Modifiers page of the selected ball say what stopped it and how to
    // evaluate it.
    const std::string reason = "\"Smooth\" used up the work opening may do";
    EXPECT_NE(Calls.back().Text.find("Ball: " + reason + "."), std::string::npos)
        << Calls.back().Text;
    ASSERT_EQ(Form->Scene().GetSelectedObject(), ball);
    auto* message = Form->findChild<QLabel*>(QStringLiteral("ModifierMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(),
              "Not evaluated on opening: " + reason +
                  ". Refresh Stack on the Properties page evaluates it.");
}

TEST_F(FileCommandsTest, AutosaveWritesOnlyAProjectChangedSinceTheLastAutosaveOpenOrSave)
{
    Form->FrameLoop()->Start();
    Click("Create", "Sphere");
    const QString file = Path("work.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");

    // Saved and untouched: a minute of ticks writes no autosave.
    RunFrameLoop(61000);
    EXPECT_FALSE(QFileInfo::exists(AutosaveFile()));

    // An edit is autosaved at the next 30 s check, once.
    Click("Create", "Cone");
    RunFrameLoop(31000);
    ASSERT_TRUE(QFileInfo::exists(AutosaveFile()));
    EXPECT_EQ(NamesInFile(AutosaveFile()), NodeNames());
    EXPECT_TRUE(Form->Document().IsModified());  // an autosave is no save
    ASSERT_TRUE(QFile::remove(AutosaveFile()));
    RunFrameLoop(61000);
    EXPECT_FALSE(QFileInfo::exists(AutosaveFile()));

    // A refresh of the pages is no edit; an edit outside a command (a modifier settings
    // window's) is.
    emit Form->Events().DocumentEdited();
    RunFrameLoop(31000);
    EXPECT_FALSE(QFileInfo::exists(AutosaveFile()));
    Form->ProjectEdited();
    RunFrameLoop(31000);
    ASSERT_TRUE(QFileInfo::exists(AutosaveFile()));
    ASSERT_TRUE(QFile::remove(AutosaveFile()));

    // Saved, then opened: nothing to autosave until the next edit.
    Click("File", "Save");
    RunFrameLoop(61000);
    EXPECT_FALSE(QFileInfo::exists(AutosaveFile()));
    YesNoAnswers = {true};
    FileAnswers = {file.toStdString()};
    Click("File", "Open...");
    ASSERT_EQ(NodeNames().size(), 3u);
    RunFrameLoop(61000);
    EXPECT_FALSE(QFileInfo::exists(AutosaveFile()));
    Click("Create", "Cube");
    RunFrameLoop(31000);
    EXPECT_TRUE(QFileInfo::exists(AutosaveFile()));
}

// A file whose ids reach the top of the range leaves that project unable to make more
// nodes, but File > New and File > Open start afresh: the next project makes its own.
TEST_F(FileCommandsTest, TopOfRangeIdsOfOneFileDoNotOutliveItsProject)
{
    const TDocumentIdCounters ids = SnapshotDocumentIds();
    const std::string top = Path("top.qstn").toStdString();
    HostileFiles::WriteTopIds(top, GetModifierDescriptor(0).TypeId);
    FileAnswers = {top};
    YesNoAnswers = {true};
    Click("File", "Open...");
    ASSERT_NE(Form->Document().GetScene().FindNodeById(4294967294u), nullptr);

    YesNoAnswers = {true};
    Click("File", "New");
    Calls.clear();
    Click("Create", "Cube");
    EXPECT_TRUE(Calls.empty()) << Calls.back().Text;
    ASSERT_EQ(Form->Document().GetScene().NodeCount(), 1);
    EXPECT_EQ(Form->Document().GetScene().GetNodes()[1]->GetId(), 1u);

    // Open of another file after the top-of-range one: new nodes follow its own ids.
    FileAnswers = {top};
    YesNoAnswers = {true};
    Click("File", "Open...");
    const QString small = Path("small.qstn");
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#Quillstone\r\nVERSION 8\r\nNOENV\r\nNOTEX\r\nNODES 1\r\n");
        f.write(HostileFiles::GroupBlock(40, "Forty").c_str());
    }
    FileAnswers = {small.toStdString()};
    YesNoAnswers = {true};
    Click("File", "Open...");
    Calls.clear();
    Click("Create", "Cube");
    EXPECT_TRUE(Calls.empty()) << Calls.back().Text;
    EXPECT_NE(Form->Document().GetScene().FindNodeById(41), nullptr);
    RestoreDocumentIds(ids);
}

namespace {

// The shape of the cursor the application shows over its windows now.
Qt::CursorShape CursorNow()
{
    const QCursor* c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

std::vector<TSceneObject*> SceneObjects(TScene& Scene)
{
    std::vector<TSceneObject*> objects;
    for (TSceneNode* n : Scene.GetNodes())
        if (auto* o = dynamic_cast<TSceneObject*>(n))
            objects.push_back(o);
    return objects;
}

}  // namespace

// The cursor is the busy one from the moment the question is answered until the new
// project is shown, and the arrow for every box around it: the question before, a refused
// file's error and the note after.
TEST_F(FileCommandsTest, TheCursorIsBusyWhileAFileOpensAndTheArrowAfter)
{
    Click("Create", "Sphere");
    const QString file = Path("busy.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    QFile bad(Path("bad.qstn"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a scene\r\n");
    bad.close();

    std::vector<std::pair<std::string, Qt::CursorShape>> seen;
    TEditorDialogs& d = Form->Dialogs();
    const auto ask = d.AskYesNo;
    d.AskYesNo = [&](QWidget* p, const std::string& c, const std::string& t) {
        seen.push_back({"ask", CursorNow()});
        return ask(p, c, t);
    };
    const auto error = d.ShowError;
    d.ShowError = [&](QWidget* p, const std::string& c, const std::string& t) {
        seen.push_back({"error", CursorNow()});
        error(p, c, t);
    };
    QObject::connect(&Form->Events(), &TEditorEvents::DocumentReplaced, Form.get(), [&] {
        seen.push_back({"replaced", CursorNow()});
    });

    // Each Open over unsaved work, so that it asks first.
    Click("Create", "Cone");
    FileAnswers = {file.toStdString()};
    YesNoAnswers = {true};
    Click("File", "Open...");
    EXPECT_EQ(Form->ProjectFileName(), file.toStdString());
    Click("Create", "Cone");
    FileAnswers = {bad.fileName().toStdString()};
    YesNoAnswers = {true};
    Click("File", "Open...");
    const std::vector<std::pair<std::string, Qt::CursorShape>> expected = {
        {"ask", Qt::ArrowCursor},
        {"replaced", Qt::WaitCursor},
        {"ask", Qt::ArrowCursor},
        {"error", Qt::ArrowCursor}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form->ProjectFileName(), file.toStdString());
}

// The toolkit's own "Load scene?" box, answered Yes: by the time the file loads it is off
// the screen, and what it covered is drawn again, not left showing its image.
TEST_F(FileCommandsTest, TheQuestionBoxIsOffTheScreenBeforeTheFileLoads)
{
    Click("Create", "Sphere");
    const QString file = Path("asked.qstn");
    FileAnswers = {file.toStdString()};
    Click("File", "Save As...");
    Click("Create", "Cone");  // unsaved work: Open asks
    Form->Dialogs().AskYesNo = StandardEditorDialogs().AskYesNo;
    const auto screen = [](const QRect& r) {
        return QApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage();
    };
    QRect area;
    QImage shown, during;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !QTest::qWaitForWindowExposed(box))
            return;
        answer.stop();
        QTest::qWait(50);
        area = box->frameGeometry();
        shown = screen(area);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    answer.start(20);
    QObject::connect(&Form->Events(), &TEditorEvents::DocumentReplaced, Form.get(),
                     [&] { during = screen(area); });
    FileAnswers = {file.toStdString()};
    Click("File", "Open...");
    ASSERT_FALSE(shown.isNull());
    ASSERT_FALSE(during.isNull());
    EXPECT_NE(shown, during);
    EXPECT_EQ(Form->ProjectFileName(), file.toStdString());
}

// At any frame rate the file gives, opening evaluates each stack for the time the views
// draw and pick at: the first paint after opening, and a click after it, evaluate nothing
// again.
TEST_F(FileCommandsTest, TheFirstPaintAndAClickAfterOpeningEvaluateNothingAgain)
{
    using namespace HostileFiles;
    Form->SetTool(gmSelect);
    for (const char* fps : {"30", "0.001", "0.0005"}) {
        SCOPED_TRACE(fps);
        const std::string text =
            SceneHead("NOTEX\r\n", 2) +
            ObjectBlock(10, 1, ModifierBlock("subdivide", "Levels=1\r\n"), 1) +
            ObjectBlock(11, 0, ModifierBlock("array_2d", "CountX=2\r\nCountY=2\r\n"), 1, 10) +
            "BEGIN_ANIMATION\r\nPROJECT 0 100 7 " + fps + " 0\r\nEND_ANIMATION\r\n";
        QFile f(Path("rate.qstn"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(text));
        f.close();
        FileAnswers = {f.fileName().toStdString()};
        YesNoAnswers = {true};
        Click("File", "Open...");
        ASSERT_EQ(Form->ProjectFileName(), f.fileName().toStdString());
        const TProjectTime& time = Form->Document().GetProjectTime();
        ASSERT_EQ(time.GetCurrentFrame(), 7);
        const double seconds = FrameSeconds(7, time.GetFPS());
        const std::vector<TSceneObject*> objects = SceneObjects(Form->Scene());
        ASSERT_EQ(objects.size(), 2u);
        std::vector<uint64_t> opened;
        for (TSceneObject* o : objects) {
            ASSERT_TRUE(o->HasEvaluatedMesh()) << o->GetEvaluationMessage();
            EXPECT_EQ(o->GetEvalContext().Time, seconds);
            opened.push_back(o->GetMeshSerial());
        }
        const auto serials = [&] {
            std::vector<uint64_t> now;
            for (TSceneObject* o : objects)
                now.push_back(o->GetMeshSerial());
            return now;
        };
        Form->GLView()->grabFramebuffer();
        EXPECT_EQ(serials(), opened) << "the paint evaluated again";
        // A click on empty space picks nothing there and deselects.
        ASSERT_NE(Form->Scene().GetSelectedObject(), nullptr);
        QTest::mouseClick(Form->GLView(), Qt::LeftButton, {},
                          QPoint(Form->GLView()->width() - 5, 5));
        EXPECT_EQ(Form->Scene().GetSelectedObject(), nullptr);
        EXPECT_EQ(serials(), opened) << "the click evaluated again";
        for (TSceneObject* o : objects)
            EXPECT_EQ(o->GetEvalContext().Time, seconds);
    }
}
