// The autosave slots of one folder: numbered names, a lock per running editor that its
// end lets go, the files left without a holder, and the node count read from a file.
#include "document/uAutosaveSlot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AutosaveSlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = fs::temp_directory_path() /
                 ("quill_slots_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Dir() const { return Folder.string(); }
    void Write(const std::string& Name, const std::string& Text,
               fs::file_time_type::duration Age = {})
    {
        std::ofstream(Folder / Name) << Text;
        fs::last_write_time(Folder / Name, fs::file_time_type::clock::now() - Age);
    }
    std::vector<std::string> Visible() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder))
            if (e.path().filename().string()[0] != '.')
                names.push_back(e.path().filename().string());
        return names;
    }
    fs::path Folder;
};

}  // namespace

TEST_F(AutosaveSlotTest, NamesAndNumbersGoBothWays)
{
    const struct {
        const char* Name;
        int32_t Number;
    } cases[] = {
        {"Quillstone.autosave.qstn", 1},       {"Quillstone.autosave.2.qstn", 2},
        {"Quillstone.autosave.17.qstn", 17},   {"Quillstone.autosave.1.qstn", 0},
        {"Quillstone.autosave.02.qstn", 0},    {"Quillstone.autosave.x.qstn", 0},
        {"Quillstone.autosave.2.qstn.tmp", 0}, {"y.qstn", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AutosaveSlotNumber(c.Name), c.Number);
        if (c.Number > 0)
            EXPECT_EQ(AutosaveSlotFileName(c.Number), c.Name);
    }
}

// Three holders in one process take 1, 2, 3; a slot let go is the next one's; a file
// left in a free slot is skipped and listed as left, newest first.
TEST_F(AutosaveSlotTest, EachHolderHasASlotOfItsOwnAndLeftFilesAreNeverTaken)
{
    TAutosaveSlot a = HoldFreeAutosaveSlot(Dir());
    TAutosaveSlot b = HoldFreeAutosaveSlot(Dir());
    ASSERT_TRUE(a.Held() && b.Held());
    EXPECT_EQ(a.Number(), 1);
    EXPECT_EQ(b.Number(), 2);
    EXPECT_EQ(fs::path(a.Path()).filename(), "Quillstone.autosave.qstn");
    TAutosaveSlot again;
    EXPECT_FALSE(again.TryHold(Dir(), 1)) << "held by another";
    EXPECT_FALSE(again.Held());

    // Both write; a's editor ends without retiring its file (as a crash would).
    Write("Quillstone.autosave.qstn", "NODES 3\n", std::chrono::seconds(60));
    Write("Quillstone.autosave.2.qstn", "NODES 1\n");
    a.Release();
    EXPECT_TRUE(fs::exists(Folder / "Quillstone.autosave.qstn"));
    std::vector<TLeftAutosave> left = LeftAutosaves(Dir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Number, 1);

    TAutosaveSlot c = HoldFreeAutosaveSlot(Dir());
    EXPECT_EQ(c.Number(), 3) << "slot 1 keeps the crashed editor's work";
    b.Release();
    left = LeftAutosaves(Dir());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Number, 2) << "newest first";
    EXPECT_EQ(left[1].Number, 1);
    EXPECT_EQ(SceneFileNodeCount(left[0].Path), 1);
    EXPECT_EQ(SceneFileNodeCount(left[1].Path), 3);

    // Retired: the file goes, the hold stays; let go: the lock file goes too.
    ASSERT_TRUE(c.TryHold(Dir(), 2));
    c.RemoveFile();
    EXPECT_FALSE(fs::exists(Folder / "Quillstone.autosave.2.qstn"));
    c.Release();
    EXPECT_EQ(Visible(), std::vector<std::string>{"Quillstone.autosave.qstn"});
    EXPECT_FALSE(fs::exists(Folder / ".Quillstone.autosave.2.qstn.lock"));
}

// The lock is the process's: a child that holds slot 1 and is killed lets it go.
TEST_F(AutosaveSlotTest, AKilledHolderLetsItsSlotGo)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TAutosaveSlot held;
        const char ok = held.TryHold(Dir(), 1) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    TAutosaveSlot mine;
    EXPECT_FALSE(mine.TryHold(Dir(), 1));
    EXPECT_EQ(HoldFreeAutosaveSlot(Dir()).Number(), 2);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(mine.TryHold(Dir(), 1));
}

TEST_F(AutosaveSlotTest, NodeCountIsReadFromTheNodesLine)
{
    const struct {
        const char* Text;
        int32_t Count;
    } cases[] = {
        {"#Quillstone\r\nVERSION 8\r\nNODES 12\r\nNODE\r\n", 12},
        {"#Quillstone\nNODES 0\n", 0},
        {"#Quillstone\nVERSION 8\n", -1},
        {"NODES x\n", -1},
    };
    for (const auto& c : cases) {
        Write("s.qstn", c.Text);
        EXPECT_EQ(SceneFileNodeCount((Folder / "s.qstn").string()), c.Count) << c.Text;
    }
    EXPECT_EQ(SceneFileNodeCount((Folder / "none.qstn").string()), -1);
}
