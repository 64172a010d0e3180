/*
 * Gives each running editor its own numbered autosave file in a folder, guarded by a hidden lock
 * file held with an exclusive flock for as long as a TAutosaveSlot owns it. HoldFreeAutosaveSlot
 * walks numbers upward for the first lock it can take whose autosave file does not yet exist.
 * LeftAutosaves lists autosave files whose locks nobody holds, newest first, by briefly taking
 * each lock. SceneFileNodeCount reads the node count from a scene file's text.
 */
#include "document/uAutosaveSlot.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kStem = "Quillstone.autosave.";
constexpr const char* kExt = "qstn";
// Far beyond any number of editors one user runs; ends the search in a folder gone wrong.
constexpr int32_t kMaxSlots = 999;

std::string InFolder(const std::string& Folder, const std::string& Name)
{
    return (fs::path(Folder) / Name).string();
}

// The lock file: hidden, so that a listing of the folder shows the autosave files only.
std::string LockFileName(int32_t Number)
{
    return "." + AutosaveSlotFileName(Number) + ".lock";
}

bool Exists(const std::string& Path)
{
    std::error_code ec;
    return fs::exists(Path, ec);
}

}  // namespace

// Every number up to 1 maps to the unnumbered name "Quillstone.autosave.qstn"; 2 gives
// "Quillstone.autosave.2.qstn".
std::string AutosaveSlotFileName(int32_t Number)
{
    if (Number <= 1)
        return std::string(kStem) + kExt;
    return std::string(kStem) + std::to_string(Number) + "." + kExt;
}

// Inverse of AutosaveSlotFileName, with 0 for anything it would not produce. A leading zero
// ("...02.qstn"), a spelled-out 1, an empty number or one above kMaxSlots is rejected, so each
// slot has exactly one accepted name.
int32_t AutosaveSlotNumber(const std::string& FileName)
{
    if (FileName == AutosaveSlotFileName(1))
        return 1;
    const std::string stem = kStem, ext = std::string(".") + kExt;
    if (FileName.size() <= stem.size() + ext.size() ||
        FileName.compare(0, stem.size(), stem) != 0 ||
        FileName.compare(FileName.size() - ext.size(), ext.size(), ext) != 0)
        return 0;
    const char* first = FileName.data() + stem.size();
    const char* last = FileName.data() + FileName.size() - ext.size();
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || n < 2 || n > kMaxSlots || *first == '0')
        return 0;
    return n;
}

TAutosaveSlot::~TAutosaveSlot()
{
    Release();
}

TAutosaveSlot::TAutosaveSlot(TAutosaveSlot&& Other) noexcept
{
    *this = std::move(Other);
}

// Releasing first frees any lock this object already holds. Other is left holding nothing (handle
// -1), so its destructor unlinks nothing.
TAutosaveSlot& TAutosaveSlot::operator=(TAutosaveSlot&& Other) noexcept
{
    if (this != &Other) {
        Release();
        LockHandle = std::exchange(Other.LockHandle, -1);
        SlotNumber = std::exchange(Other.SlotNumber, 0);
        FilePath = std::exchange(Other.FilePath, {});
        LockPath = std::exchange(Other.LockPath, {});
    }
    return *this;
}

bool TAutosaveSlot::TryHold(const std::string& Folder, int32_t Number)
{
    Release();
    const std::string lockPath = InFolder(Folder, LockFileName(Number));
    // A holder letting go removes the lock file while it still holds it: a lock taken on
    // the file it removed is no hold, and the file now at the name is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Close-on-exec: a process the editor starts must not keep the lock after it.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // Non-blocking, so a slot another editor holds fails at once rather than waiting for that
        // editor to exit.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held {
        }, named{};
        // If the name is gone or now points at a different inode, this descriptor locks an
        // unlinked file, and the loop opens the name again.
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            LockHandle = fd;
            SlotNumber = Number;
            FilePath = InFolder(Folder, AutosaveSlotFileName(Number));
            LockPath = lockPath;
            return true;
        }
        ::close(fd);
    }
    return false;
}

// The lock file is unlinked while the lock is still held, which TryHold's inode check relies on.
// The autosave file itself stays in place; RemoveFile deletes it.
void TAutosaveSlot::Release()
{
    if (LockHandle < 0)
        return;
    ::unlink(LockPath.c_str());
    ::close(LockHandle);
    LockHandle = -1;
    SlotNumber = 0;
    FilePath.clear();
    LockPath.clear();
}

void TAutosaveSlot::RemoveFile() const
{
    if (Held())
        ::unlink(FilePath.c_str());
}

// When every number up to kMaxSlots is locked or already has a file, the returned slot holds
// nothing.
TAutosaveSlot HoldFreeAutosaveSlot(const std::string& Folder)
{
    TAutosaveSlot slot;
    for (int32_t n = 1; n <= kMaxSlots; ++n) {
        if (!slot.TryHold(Folder, n))
            continue;
        if (!Exists(slot.Path()))
            return slot;
        slot.Release();  // work a crashed editor left: offered at start, never written over
    }
    return slot;
}

std::vector<TLeftAutosave> LeftAutosaves(const std::string& Folder)
{
    struct TFound {
        TLeftAutosave Left;
        fs::file_time_type Time;
    };
    std::vector<TFound> found;
    std::error_code ec;
    // Any error, including a missing folder, ends the scan early and keeps what was found so far.
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int32_t n = AutosaveSlotNumber(name);
        if (n == 0 || !it->is_regular_file(ec))
            continue;
        TAutosaveSlot probe;
        // The probe releases at the end of each pass, unlinking the lock file it created.
        if (!probe.TryHold(Folder, n))
            continue;  // a running editor's own
        std::error_code timeError;
        // On error last_write_time gives file_time_type::min(), so an unreadable time sorts last.
        const fs::file_time_type time = fs::last_write_time(it->path(), timeError);
        found.push_back({{it->path().string(), n}, time});
    }
    // Newest first; slots written at the same time come in number order, 2 before 3.
    std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.Left.Number < b.Left.Number;
    });
    std::vector<TLeftAutosave> left;
    for (const TFound& f : found)
        left.push_back(f.Left);
    return left;
}

// Uses the first line beginning "NODES ". For example, "NODES 12\r" gives 12. An unreadable file,
// no such line, trailing text or a negative number gives -1.
int32_t SceneFileNodeCount(const std::string& FileName)
{
    std::ifstream in(FileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 6, "NODES ") != 0)
            continue;
        int32_t n = -1;
        const char* first = line.data() + 6;
        const auto [end, ec] = std::from_chars(first, line.data() + line.size(), n);
        return ec == std::errc() && end == line.data() + line.size() && n >= 0 ? n : -1;
    }
    return -1;
}
