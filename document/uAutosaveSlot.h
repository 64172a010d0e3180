#pragma once
// One autosave file per running editor. Editors started from the same program share its
// folder: the first writes "Quillstone.autosave.qstn", the others "Quillstone.autosave.2.qstn"
// and on. An editor holds its file by an exclusive lock on a hidden lock file beside it,
// which the system lets go when the process ends, however it ends; a file left with no
// holder is the unsaved work of an editor that crashed.
#include <cstdint>
#include <string>
#include <vector>

// "Quillstone.autosave.qstn" for 1, "Quillstone.autosave.<Number>.qstn" above.
std::string AutosaveSlotFileName(int32_t Number);
// The slot number of an autosave file name, or 0 when the name is none.
int32_t AutosaveSlotNumber(const std::string& FileName);

class TAutosaveSlot {
public:
    TAutosaveSlot() = default;
    ~TAutosaveSlot();
    TAutosaveSlot(TAutosaveSlot&& Other) noexcept;
    TAutosaveSlot& operator=(TAutosaveSlot&& Other) noexcept;
    TAutosaveSlot(const TAutosaveSlot&) = delete;
    TAutosaveSlot& operator=(const TAutosaveSlot&) = delete;

    // Holds slot Number of Folder, letting go of any slot held before; false (holding
    // nothing) when another editor holds it or the lock cannot be made.
    bool TryHold(const std::string& Folder, int32_t Number);
    // Lets the lock go; the autosave file stays.
    void Release();
    // The autosave file is retired: this editor's work is safe elsewhere.
    void RemoveFile() const;

    bool Held() const { return LockHandle >= 0; }
    int32_t Number() const { return SlotNumber; }
    // The autosave file's path; empty while nothing is held.
    const std::string& Path() const { return FilePath; }

private:
    int LockHandle = -1;
    int32_t SlotNumber = 0;
    std::string FilePath, LockPath;
};

// The lowest slot of Folder that no editor holds and that keeps no file left behind,
// held on return (nothing held when the folder takes no lock).
TAutosaveSlot HoldFreeAutosaveSlot(const std::string& Folder);

struct TLeftAutosave {
    std::string Path;
    int32_t Number = 0;
};
// The autosave files of Folder that no running editor holds, newest first.
std::vector<TLeftAutosave> LeftAutosaves(const std::string& Folder);

// How many nodes besides the root a scene file holds, read from its node count line
// without loading it; -1 when the file has none.
int32_t SceneFileNodeCount(const std::string& FileName);
