// Random sequences of starts, edits, autosave ticks, saves, quits and kills of up to three
// editors over one program folder. After every step: each running editor's autosave file
// holds exactly its last autosaved state (never one older than its last save, none after
// a save), and the last autosaved work of every killed editor not yet reopened is in a
// file a start would offer, and nothing else is. One run has the editors in this process
// (the same slot and lock code, many steps); a shorter one runs them as processes.
#include "base/uDocumentIds.h"
#include "document/uAutosaveSlot.h"
#include "document/uProjectDocument.h"
#include "editor/uEditorStart.h"
#include "editor/uMainForm.h"
#include "editor_process.h"
#include "gl_test_support.h"
#include "menu_test_support.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using TLabels = std::set<std::string>;

// The edits' labels ("w1", "w2", ...) among the object names of a scene.
TLabels LabelsOf(const TScene& Scene)
{
    TLabels labels;
    for (TSceneNode* n : Scene.GetNodes())
        if (n->Name.size() > 1 && n->Name[0] == 'w')
            labels.insert(n->Name);
    return labels;
}

// The id counters are the process's: each editor in this process keeps its own, as a
// process of its own would, and has them in force while it acts.
class TIdCountersInForce {
public:
    explicit TIdCountersInForce(TDocumentIdCounters& Own) : Own(Own), Outside(SnapshotDocumentIds())
    {
        RestoreDocumentIds(Own);
    }
    ~TIdCountersInForce()
    {
        Own = SnapshotDocumentIds();
        RestoreDocumentIds(Outside);
    }

private:
    TDocumentIdCounters& Own;
    TDocumentIdCounters Outside;
};

TLabels LabelsInFile(const std::string& File)
{
    TDocumentIdCounters reader;
    TIdCountersInForce ids(reader);
    TProjectDocument doc;
    doc.LoadFromFile(File);
    return LabelsOf(doc.GetScene());
}

class TEditorHandle {
public:
    virtual ~TEditorHandle() = default;
    virtual std::string AutosaveFile() = 0;
    virtual TLabels Labels() = 0;
    // A cube named Label.
    virtual void Edit(const std::string& Label) = 0;
    // The frame loop 31 s later.
    virtual void Tick() = 0;
    virtual void SaveAs(const std::string& File) = 0;
    // File > Quit; the unsaved-work question answered Save (to File) or Discard.
    virtual void Quit(bool Save, const std::string& File) = 0;
    virtual void Kill() = 0;
};

QAction* MenuItem(QWidget* Window, const char* Caption)
{
    for (QAction* a : Window->findChildren<QAction*>())
        if (PlainCaption(a) == QLatin1String(Caption))
            return a;
    ADD_FAILURE() << "no item " << Caption;
    return nullptr;
}

// An editor in this process; killed, it is freed without closing, as a crash leaves it.
class TEditorHere : public TEditorHandle {
public:
    TEditorHere(const std::string& Folder, uint64_t& Now, bool AnswerYes) : Now(Now)
    {
        TIdCountersInForce ids(Ids);
        TMainFormOptions o;
        o.Clock = [&Now] { return Now; };
        o.ProgramFolder = Folder;
        Form = OpenEditorWindow(o);
        EXPECT_NE(Form, nullptr);
        Form->FrameTimer()->stop();
        TEditorDialogs& d = Form->Dialogs();
        d.AskYesNo = [AnswerYes](QWidget*, const std::string&, const std::string&) {
            return AnswerYes;
        };
        d.AskSaveChanges = [this](QWidget*, const std::string&, const std::string&) {
            return Answer;
        };
        d.SaveFileName = [this](QWidget*, const std::string&, const std::string&) { return Name; };
        const auto fail = [](QWidget*, const std::string& c, const std::string& t) {
            ADD_FAILURE() << c << ": " << t;
        };
        d.ShowError = fail;
        d.Inform = fail;
        d.Warn = fail;
        // The start-up question, queued when the window was shown.
        QApplication::processEvents();
    }
    std::string AutosaveFile() override { return Form->AutosaveFile(); }
    TLabels Labels() override { return LabelsOf(Form->Scene()); }
    void Edit(const std::string& Label) override
    {
        TIdCountersInForce ids(Ids);
        MenuItem(Form.get(), "Cube")->trigger();
        Form->Scene().GetSelectedObject()->Name = Label;
        Form->ProjectEdited();
    }
    void Tick() override
    {
        TIdCountersInForce ids(Ids);
        Now += 31000;  // one clock for all: each tick is 31 s past every earlier one
        Form->FrameLoop()->FrameTimerTick();
    }
    void SaveAs(const std::string& File) override
    {
        TIdCountersInForce ids(Ids);
        Name = File;
        MenuItem(Form.get(), "Save As...")->trigger();
    }
    void Quit(bool Save, const std::string& File) override
    {
        TIdCountersInForce ids(Ids);
        Answer = Save ? TSaveChangesAnswer::Save : TSaveChangesAnswer::Discard;
        Name = File;
        MenuItem(Form.get(), "Quit")->trigger();
        EXPECT_FALSE(Form->isVisible());
        Form.reset();
    }
    void Kill() override
    {
        TIdCountersInForce ids(Ids);
        Form.reset();
    }

private:
    TDocumentIdCounters Ids;
    uint64_t& Now;
    std::unique_ptr<TMainForm> Form;
    TSaveChangesAnswer Answer = TSaveChangesAnswer::Cancel;
    std::string Name;
};

class TEditorThere : public TEditorHandle {
public:
    TEditorThere(const TProgramFolder& Folder, bool AnswerYes) : Process(Folder, AnswerYes) {}
    std::string AutosaveFile() override { return Process.State("autosave"); }
    TLabels Labels() override
    {
        TLabels labels;
        const std::string names = Process.State("objects") + ",";
        for (size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos;
             at = comma + 1)
            if (names[at] == 'w')
                labels.insert(names.substr(at, comma - at));
        return labels;
    }
    void Edit(const std::string& Label) override
    {
        Process.Run("create Cube");
        Process.Run("rename " + Label);
    }
    void Tick() override { Process.Run("tick 31000"); }
    void SaveAs(const std::string& File) override { Process.Run("saveas " + File); }
    void Quit(bool Save, const std::string& File) override
    {
        Process.Run("name " + File);
        Process.Quit(Save ? "save" : "discard");
    }
    void Kill() override { Process.Kill(); }

private:
    TEditorProcess Process;
};

struct TEditorModel {
    std::unique_ptr<TEditorHandle> Editor;
    bool Dirty = false;                // work since the start, the open or the last save
    std::optional<TLabels> Autosaved;  // what its autosave file holds; none without one
};

class AutosavePropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorBoxHandler([](QWidget*, const std::string& m) { ADD_FAILURE() << m; });
        AppFont = QApplication::font();
    }
    void TearDown() override
    {
        Editors.clear();
        QApplication::setFont(AppFont);
        SetErrorBoxHandler(nullptr);
    }

    // Steps of a run with the given seed; Start makes an editor answering Yes or No.
    void RunSequence(uint32_t Seed, int Steps,
                     const std::function<std::unique_ptr<TEditorHandle>(bool)>& Start)
    {
        std::mt19937 random(Seed);
        const auto pick = [&](size_t n) { return size_t(random() % n); };
        int labels = 0, saves = 0;
        for (int step = 0; step < Steps && !HasFailure(); ++step) {
            const size_t kind = Editors.empty() ? 0 : pick(10);
            std::string what;
            if (kind < 2 && Editors.size() < 3) {
                const bool yes = pick(2) == 0;
                what = yes ? "start, Yes" : "start, No";
                TEditorModel m;
                m.Editor = Start(yes);
                const TLabels opened = m.Editor->Labels();
                if (!opened.empty()) {
                    // The work of a killed editor, reopened: this editor's now.
                    const auto it = std::find(Orphans.begin(), Orphans.end(), opened);
                    EXPECT_NE(it, Orphans.end()) << "opened work no killed editor left";
                    if (it != Orphans.end())
                        Orphans.erase(it);
                    m.Dirty = true;
                    m.Autosaved = opened;
                } else {
                    EXPECT_FALSE(yes && !Orphans.empty()) << "left work was not offered";
                }
                Editors.push_back(std::move(m));
            } else if (kind < 5) {
                TEditorModel& m = Editors[pick(Editors.size())];
                what = "edit";
                m.Editor->Edit("w" + std::to_string(++labels));
                m.Dirty = true;
            } else if (kind < 7) {
                what = "tick";
                for (TEditorModel& m : Editors) {
                    m.Editor->Tick();
                    if (m.Dirty)
                        m.Autosaved = m.Editor->Labels();
                }
            } else {
                const size_t i = pick(Editors.size());
                TEditorModel& m = Editors[i];
                const std::string file = SaveFolder + "/s" + std::to_string(++saves) + ".qstn";
                if (kind == 7) {
                    what = "save";
                    m.Editor->SaveAs(file);
                    m.Dirty = false;
                    m.Autosaved.reset();
                } else if (kind == 8) {
                    const bool save = pick(2) == 0;
                    what = save ? "quit, Save" : "quit, Discard";
                    m.Editor->Quit(save, file);
                    Editors.erase(Editors.begin() + i);
                } else {
                    what = "kill";
                    if (m.Autosaved)
                        Orphans.push_back(*m.Autosaved);
                    m.Editor->Kill();
                    Editors.erase(Editors.begin() + i);
                }
            }
            SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
            CheckFiles();
        }
    }

    void CheckFiles()
    {
        std::set<std::string> held;
        for (TEditorModel& m : Editors) {
            const std::string file = m.Editor->AutosaveFile();
            ASSERT_FALSE(file.empty());
            EXPECT_TRUE(held.insert(file).second) << "two editors hold " << file;
            ASSERT_EQ(QFileInfo::exists(QString::fromStdString(file)), m.Autosaved.has_value())
                << file;
            if (m.Autosaved)
                EXPECT_EQ(LabelsInFile(file), *m.Autosaved) << file;
        }
        std::vector<TLabels> left;
        for (const TLeftAutosave& f : LeftAutosaves(ProgramFolder)) {
            EXPECT_EQ(held.count(f.Path), 0u) << "offered while held: " << f.Path;
            left.push_back(LabelsInFile(f.Path));
        }
        std::vector<TLabels> orphans = Orphans;
        std::sort(left.begin(), left.end());
        std::sort(orphans.begin(), orphans.end());
        EXPECT_EQ(left, orphans) << "what a start offers is not what killed editors left";
    }

    QFont AppFont;
    std::string ProgramFolder, SaveFolder;
    std::vector<TEditorModel> Editors;
    std::vector<TLabels> Orphans;
};

}  // namespace

TEST_F(AutosavePropertyTest, EditorsInOneProcessNeverLoseOrWriteOverEachOthersWork)
{
    QTemporaryDir program, saves;
    ProgramFolder = program.path().toStdString();
    SaveFolder = saves.path().toStdString();
    uint64_t now = 100000;
    RunSequence(20261212, 200,
                [&](bool Yes) { return std::make_unique<TEditorHere>(ProgramFolder, now, Yes); });
    PinLoadedLibraries();
}

TEST_F(AutosavePropertyTest, EditorProcessesNeverLoseOrWriteOverEachOthersWork)
{
    TProgramFolder program;
    QTemporaryDir saves;
    ProgramFolder = program.Path().toStdString();
    SaveFolder = saves.path().toStdString();
    RunSequence(58, 40, [&](bool Yes) { return std::make_unique<TEditorThere>(program, Yes); });
}
