/*
 * Keeps a registry of texture files, each entry holding a texture object made through a
 * TTextureGpu and reached by index (its id is index plus one). Interactive imports go through
 * LoadTexture, which checks the path, decodes within size limits and uploads. Only the caller
 * appends or replaces the entry. Scene loading goes through ImportForLoad, which shares repeated
 * files, charges a per-load budget and leaves placeholders for failures. LoadBudgetNote then
 * reports what went wrong. Entries sharing one texture object are counted in SharedNames so that
 * Release deletes the object only for its last holder. Clear empties everything and resets the
 * load bookkeeping.
 */
#include "scene/uTextures.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <system_error>

#include "base/uErrors.h"
#include "image/uImageCodecs.h"

// Null until something installs one; a registry built while it is null keeps a null Gpu and
// refuses every upload.
TTextureGpu* DefaultTextureGpu = nullptr;
TTextureManager* CurrentTextureManager = nullptr;

namespace {
constexpr const char* kFileMissing = "Texture file does not exist.";
constexpr const char* kNotDecoded = "The texture image could not be decoded.";
constexpr const char* kNoTextureObject = "OpenGL did not create a texture object.";
constexpr const char* kNotImported = "The texture could not be imported.";

constexpr const char* kNotATextureKind = "Only PNG, JPEG and BMP files can be textures.";

// TRgbaPixel keeps red in the low byte; uploads read the pixels as bytes R, G, B, A.
static_assert(std::endian::native == std::endian::little);

// Why a decode gave no image, in words for the user.
std::string DecodeFailureReason(const TImageDecodeResult& Decoded, const TImageSizeLimits& Limits)
{
    switch (Decoded.Status) {
    case TImageDecodeStatus::NoPixels:
        return "The image has no pixels.";
    case TImageDecodeStatus::TooLarge:
        return ImageTooLargeMessage(Decoded.Width, Decoded.Height, Limits);
    case TImageDecodeStatus::OutOfMemory:
        return "Not enough memory is available for the image.";
    // Any other failure shows the decoder's own message, or the general one when it gives none.
    default:
        return Decoded.Message.empty() ? std::string(kNotDecoded) : Decoded.Message;
    }
}
}  // namespace

std::string ExpandTexturePath(const std::string& FileName)
{
    std::string path = FileName;
    // Backslashes become slashes first. If absolute() fails, the relative path is only normalised,
    // e.g. "a/../b.png" becomes "b.png".
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        full = path;
    return full.lexically_normal().string();
}

std::string TexturePathProblem(const std::string& Path)
{
    // No CR or LF means the path can be stored, and the empty result says so.
    if (Path.find_first_of("\r\n") == std::string::npos)
        return {};
    std::string shown;
    // Breaks are spelled out so the message stays on one line, e.g. "a\nb.png" is shown as
    // "a<LF>b.png".
    for (const char c : Path)
        shown += c == '\r' ? "<CR>" : c == '\n' ? "<LF>" : std::string(1, c);
    return "Cannot import \"" + shown +
           "\": a texture's path is kept on one line of the scene file, so it cannot hold a "
           "line break.";
}

namespace {
// SizeRefused tells a refusal by the size limits, whose reason is the whole story.
std::unique_ptr<TRgbaImage> DecodeTexturePixels(const std::string& FileName, int32_t& Width,
                                                int32_t& Height, std::string& why,
                                                bool& SizeRefused)
{
    // Outputs are reset first, so every early return leaves size 0, no reason and SizeRefused
    // false.
    Width = 0;
    Height = 0;
    why.clear();
    SizeRefused = false;
    const TImageFileKind kind = ImageFileKindFromName(FileName);
    if (kind == TImageFileKind::Unknown) {
        why = kNotATextureKind;
        return nullptr;
    }
    // The limits of the texture ripper's photographs, so that both say the same of an
    // image too large to open.
    TImageSizeLimits limits;
    limits.MaxBytes = kMaxTextureBytes;
    TImageDecodeResult decoded = DecodeImageFile(FileName, kind, limits);
    // An Ok status without an image is treated as a failure too.
    if (decoded.Status != TImageDecodeStatus::Ok || decoded.Image == nullptr) {
        why = DecodeFailureReason(decoded, limits);
        // Only TooLarge counts as a size refusal, whose reason callers show as the whole message.
        SizeRefused = decoded.Status == TImageDecodeStatus::TooLarge;
        return nullptr;
    }
    Width = decoded.Image->Width();
    Height = decoded.Image->Height();
    return std::move(decoded.Image);
}
}  // namespace

std::unique_ptr<TRgbaImage> LoadImageRGBA(const std::string& FileName, int32_t& Width,
                                          int32_t& Height, std::string* Reason)
{
    std::string reason;
    bool sizeRefused = false;
    // Without Reason, the local string takes the decoder's words; sizeRefused is not passed on.
    return DecodeTexturePixels(FileName, Width, Height, Reason ? *Reason : reason, sizeRefused);
}

TTextureManager::TTextureManager(TTextureGpu* Gpu) : Gpu(Gpu) {}

TTextureManager::~TTextureManager()
{
    Clear();
}

const TTextureRec& TTextureManager::GetTexture(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException("List index out of bounds (" + std::to_string(Index) +
                                           ")");
    return *Items[Index];
}

bool TTextureManager::LoadTexture(const std::string& FileName, std::unique_ptr<TTextureRec>& Rec,
                                  std::string& Message, std::string* Reason)
{
    // Outputs are cleared first, so every failure leaves Rec null.
    Message.clear();
    Rec.reset();
    if (Reason)
        Reason->clear();
    std::error_code ec;
    const std::string full = ExpandTexturePath(FileName);
    // An empty name, a missing file or a folder all get the missing-file message; passing ec keeps
    // is_regular_file from throwing.
    if (FileName.empty() || !std::filesystem::is_regular_file(full, ec)) {
        Message = kFileMissing;
        return false;
    }
    // The check runs on the expanded path, since that is what Path stores.
    Message = TexturePathProblem(full);
    if (!Message.empty())
        return false;
    auto rec = std::make_unique<TTextureRec>();
    rec->Name = std::filesystem::path(full).filename().string();
    rec->Path = full;

    int32_t width = 0, height = 0;
    std::string reason;
    bool sizeRefused = false;
    std::unique_ptr<TRgbaImage> pixels =
        DecodeTexturePixels(full, width, height, reason, sizeRefused);
    // A size refusal makes the decoder's reason the Message. Any other failure gets the general
    // Message and puts the decoder's words in Reason.
    if (pixels == nullptr || width <= 0 || height <= 0) {
        // An image past the size limits decoded as far as its header; the limit it broke
        // is the message.
        Message = sizeRefused ? reason : kNotDecoded;
        if (Reason && !sizeRefused)
            *Reason = reason;
        return false;
    }
    if (Gpu == nullptr) {
        Message = kNoTextureObject;
        return false;
    }
    // Reading the pixels as bytes R, G, B, A rests on the little-endian static_assert above.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels->Pixels().data());
    rec->GLName = Gpu->CreateTexture(bytes, width, height, Message);
    // Name 0 is failure; rec is dropped and the backend's message, if any, is kept.
    if (rec->GLName == 0) {
        if (Message.empty())
            Message = kNotImported;
        return false;
    }
    rec->Width = width;
    rec->Height = height;
    // Rec is set only here, on success; the registry itself is untouched.
    Rec = std::move(rec);
    return true;
}

int32_t TTextureManager::ImportFile(const std::string& FileName)
{
    std::string message;
    return ImportFile(FileName, message);
}

int32_t TTextureManager::ImportFile(const std::string& FileName, std::string& Message)
{
    std::unique_ptr<TTextureRec> rec;
    std::string reason;
    if (!LoadTexture(FileName, rec, Message, &reason)) {
        // For example, "The texture image could not be decoded." followed by a space and the
        // decoder's reason.
        if (!reason.empty())
            Message += " " + reason;
        return -1;
    }
    Items.push_back(std::move(rec));
    return Count() - 1;
}

int32_t TTextureManager::ImportForLoad(const std::string& FileName, const std::string& Shown)
{
    const std::string full = ExpandTexturePath(FileName);
    std::error_code ec;
    // One file under several names (a relative and an absolute path, a link) is still
    // one file.
    std::string identity = std::filesystem::canonical(full, ec).string();
    if (ec)
        identity = full;
    if (auto it = LoadImported.find(identity); it != LoadImported.end()) {
        // The copy shares the first entry's texture object; SharedNames counts this extra holder,
        // so releasing one entry leaves the object alive. A placeholder copy has name 0 and is not
        // counted.
        auto rec = std::make_unique<TTextureRec>(*Items[static_cast<size_t>(it->second)]);
        rec->Path = full;
        rec->Name = std::filesystem::path(full).filename().string();
        if (rec->GLName != 0)
            ++SharedNames[rec->GLName];
        Items.push_back(std::move(rec));
        return Count() - 1;
    }
    // The identity is recorded before decoding, so a file that fails is not tried again. Count()
    // is the index the entry added below takes, since every path from here appends exactly one
    // entry.
    LoadImported.emplace(identity, Count());

    std::string shown = Shown.empty() ? FileName : Shown;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    const TImageFileKind kind = ImageFileKindFromName(full);
    // A missing file or a missing backend becomes a silent placeholder; NoteMissingForLoad records
    // missing files.
    if (!std::filesystem::is_regular_file(full, ec) || Gpu == nullptr)
        return AddPlaceholder(full);
    if (kind == TImageFileKind::Unknown) {
        LoadUndecoded.push_back(shown + ": " + kNotATextureKind);
        return AddPlaceholder(full);
    }
    // Saturating subtraction: an overspent budget leaves 0 rather than wrapping around.
    const auto left = [](uint64_t Max, uint64_t Spent) { return Max > Spent ? Max - Spent : 0; };
    TImageSizeLimits limits;
    // The side limit is lifted here; only the byte and budget limits bound the image.
    limits.MaxSide = INT32_MAX;
    const uint64_t pixelsLeft = left(LoadBudget.MaxPixels, LoadPixels);
    // For example, with MaxPixels 268435456 and 200000000 already spent, 68435456 pixels remain,
    // which is 273741824 bytes. That is above kMaxTextureBytes, so 268435456 applies.
    limits.MaxBytes = std::min<uint64_t>(kMaxTextureBytes, pixelsLeft * 4);
    limits.MaxInflatedBytes = left(LoadBudget.MaxInflatedBytes, LoadInflated);
    limits.MaxScanPixels = left(LoadBudget.MaxScanPixels, LoadScanPixels);
    TImageDecodeResult decoded = DecodeImageFile(full, kind, limits);
    // What the decode really did, also when it failed part-way; a refusal did nothing.
    LoadInflated += decoded.InflatedBytes;
    LoadScanPixels += decoded.ScanPixels;
    LoadPixels += decoded.DecodedPixels;
    // TooLarge means over budget only when the budget, not the per-image cap, set MaxBytes. With
    // the whole budget left, MaxBytes is 268435456 and a too-large image is an ordinary decode
    // failure.
    const bool overBudget = decoded.OverBudget || (decoded.Status == TImageDecodeStatus::TooLarge &&
                                                   limits.MaxBytes < kMaxTextureBytes);
    if (decoded.Status != TImageDecodeStatus::Ok || !decoded.Image) {
        // Budget skips are listed by file name alone; other failures by the shown path with their
        // reason.
        if (overBudget)
            LoadSkipped.push_back(std::filesystem::path(full).filename().string());
        else
            LoadUndecoded.push_back(shown + ": " + DecodeFailureReason(decoded, limits));
        return AddPlaceholder(full);
    }
    const int32_t width = decoded.Image->Width(), height = decoded.Image->Height();
    std::string message;
    const auto* bytes = reinterpret_cast<const uint8_t*>(decoded.Image->Pixels().data());
    const uint32_t name = Gpu->CreateTexture(bytes, width, height, message);
    // The pixel memory is freed right after the upload.
    decoded.Image.reset();
    // A failed upload becomes a placeholder without a note; its message is dropped.
    if (name == 0)
        return AddPlaceholder(full);
    auto rec = std::make_unique<TTextureRec>();
    rec->Name = std::filesystem::path(full).filename().string();
    rec->Path = full;
    rec->GLName = name;
    rec->Width = width;
    rec->Height = height;
    Items.push_back(std::move(rec));
    return Count() - 1;
}

void TTextureManager::NoteMissingForLoad(const std::string& Shown)
{
    std::string path = Shown;
    std::replace(path.begin(), path.end(), '\\', '/');
    LoadMissing.push_back(std::move(path));
}

namespace {
// The first names of a list, each cut to a readable length, and how many more there are.
std::string ListedNames(const std::vector<std::string>& Names)
{
    constexpr size_t kListed = 10;
    std::string list;
    for (size_t i = 0; i < Names.size() && i < kListed; ++i)
        list += (i == 0 ? "" : ", ") + Names[i].substr(0, 80);
    if (Names.size() > kListed)
        list += " and " + std::to_string(Names.size() - kListed) + " more";
    return list;
}
}  // namespace

std::string TTextureManager::LoadBudgetNote() const
{
    std::string note;
    if (!LoadMissing.empty())
        note = "Texture files not found: " + ListedNames(LoadMissing) +
               ". Their textures keep their places and paths, so saving keeps them; faces "
               "that use them show no texture until the files are back and Refresh is pressed in "
               "the Textures window.";
    if (!LoadUndecoded.empty()) {
        // Each entry ends with its reason's full stop, so they stand as sentences.
        constexpr size_t kListed = 10;
        std::string list;
        for (size_t i = 0; i < LoadUndecoded.size() && i < kListed; ++i)
            list += (i == 0 ? "" : " ") + LoadUndecoded[i].substr(0, 200);
        if (LoadUndecoded.size() > kListed)
            list += " And " + std::to_string(LoadUndecoded.size() - kListed) + " more.";
        note += (note.empty() ? "" : "\n\n") + std::string("Texture files not decoded: ") + list +
                " Their textures keep their places and paths, so saving keeps them; faces "
                "that use them show no texture until the files can be read and Refresh is pressed "
                "in the Textures window.";
    }
    if (LoadSkipped.empty())
        return note;
    if (!note.empty())
        note += "\n\n";
    return note +
           "Some textures were not loaded: together the scene's textures would take more "
           "than " +
           std::to_string(LoadBudget.MaxPixels * 4 / 1048576) +
           " MB of pixels or too long to decode. They keep their places and paths: " +
           ListedNames(LoadSkipped) + ".";
}

void TTextureManager::Release(uint32_t GLName)
{
    // Name 0 is no texture, and without a backend there is nothing to delete.
    if (GLName == 0 || Gpu == nullptr)
        return;
    // A name held by three entries has count 2. Two releases take it to 0 and erase it, so the
    // third release deletes the object.
    if (auto it = SharedNames.find(GLName); it != SharedNames.end()) {
        if (--it->second == 0)
            SharedNames.erase(it);
        return;
    }
    Gpu->DeleteTexture(GLName);
}

int32_t TTextureManager::AddPlaceholder(const std::string& Path)
{
    auto rec = std::make_unique<TTextureRec>();
    // Expanded again, so placeholders keep the same path form as loaded entries.
    rec->Path = ExpandTexturePath(Path);
    rec->Name = std::filesystem::path(rec->Path).filename().string();
    Items.push_back(std::move(rec));
    return Count() - 1;
}

int32_t TTextureManager::ReloadUnread()
{
    int32_t loaded = 0;
    for (std::unique_ptr<TTextureRec>& item : Items) {
        // Only placeholders are retried; the entry is filled in place, so its index, Name and Path
        // stay.
        if (item->GLName != 0)
            continue;
        std::unique_ptr<TTextureRec> rec;
        std::string message;
        // A file still unreadable stays a placeholder, and its message is dropped.
        if (!LoadTexture(item->Path, rec, message))
            continue;
        // The entry takes over rec's texture object, and rec is then freed without releasing it.
        item->GLName = rec->GLName;
        item->Width = rec->Width;
        item->Height = rec->Height;
        ++loaded;
    }
    return loaded;
}

void TTextureManager::ImportOrReplace(const std::string& FileName, TTextureImportResult& Result)
{
    Result = TTextureImportResult{};
    // The index is found before loading; if loading fails, Result keeps Success false and the
    // message, and the registry is unchanged.
    int32_t index = IndexOfPath(FileName);
    std::unique_ptr<TTextureRec> rec;
    if (!LoadTexture(FileName, rec, Result.Message))
        return;
    if (index < 0) {
        Items.push_back(std::move(rec));
        index = Count() - 1;
    } else {
        // The new entry takes the slot before the old texture object is released, so the id keeps
        // naming a texture throughout.
        std::unique_ptr<TTextureRec> old = std::move(Items[index]);
        Items[index] = std::move(rec);
        Release(old->GLName);
        Result.Replaced = true;
    }
    Result.Index = index;
    Result.TextureId = index + 1;
    Result.Success = true;
}

std::string TextureIdProblem(const TTextureManager& Textures, int32_t Id)
{
    // With Count 3, ids 0 to 3 pass, while 4 and -1 get the message.
    if (Id >= 0 && Id <= Textures.Count())
        return std::string();
    return "No texture has the id " + std::to_string(Id) + ".";
}

int32_t TTextureManager::IndexOfName(const std::string& Name) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (Items[i]->Name == Name)
            return i;
    return -1;
}

int32_t TTextureManager::IndexOfPath(const std::string& Path) const
{
    if (Path.empty())
        return -1;
    // Both sides are expanded, so relative and absolute spellings of one file match; links are not
    // resolved here.
    const std::string wanted = ExpandTexturePath(Path);
    for (int32_t i = 0; i < Count(); ++i)
        if (ExpandTexturePath(Items[i]->Path) == wanted)
            return i;
    return -1;
}

void TTextureManager::Delete(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    Release(Items[Index]->GLName);
    Items.erase(Items.begin() + Index);
    // LoadImported maps identities to indices, which the erase has shifted.
    LoadImported.clear();  // indices have moved
}

void TTextureManager::Clear()
{
    // Entries go from the end, so every Delete finds its index still valid.
    for (int32_t i = Count() - 1; i >= 0; --i)
        Delete(i);
    // A new load starts with the whole budget.
    LoadPixels = 0;
    LoadInflated = 0;
    LoadScanPixels = 0;
    // With LoadImported emptied, a later load decodes its files again.
    LoadImported.clear();
    LoadSkipped.clear();
    LoadMissing.clear();
    LoadUndecoded.clear();
}

void TTextureManager::SwapContents(TTextureManager* Other)
{
    if (Other == nullptr || Other == this)
        return;
    // Only entries, shared counts and backend move; the budget and load notes stay with each
    // registry.
    Items.swap(Other->Items);
    SharedNames.swap(Other->SharedNames);
    std::swap(Gpu, Other->Gpu);  // entries stay with the backend that made them
}

void TTextureManager::Bind(int32_t Index)
{
    if (Gpu == nullptr)
        return;
    // An index out of range or a placeholder binds 0, which disables texturing.
    if (Index >= 0 && Index < Count() && Items[Index]->GLName != 0)
        Gpu->BindTexture(Items[Index]->GLName);
    else
        Gpu->BindTexture(0);
}

void TTextureManager::Unbind()
{
    if (Gpu != nullptr)
        Gpu->BindTexture(0);
}
