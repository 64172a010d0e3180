/*
 * Provides the byte sources (memory and stdio file) that the decoders read from, the file sink the
 * encoders write to, and shared helpers for results and size limits. DecodeImageFile and
 * DecodeImageMemory wrap their input in a source, and DecodeSource picks the decoder by kind. For
 * PNG, the chunks are walked first and the source is then rewound. WriteImageFile opens a sink on
 * a file name or a duplicated descriptor, runs the encoder, and calls Finish. A named file that is
 * not finished successfully is removed. The extension table drives both name-based kind detection
 * and the file-dialog patterns.
 */
#include "image/uImageCodecs.h"

#include "image/uImageCodecsInternal.h"

#include "base/uHugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

namespace ImageCodecDetail {

std::size_t TMemorySource::Read(void* Buffer, std::size_t Count)
{
    // A read near the end returns fewer bytes than asked, and FPos never passes FSize.
    const std::size_t n = std::min(Count, FSize - FPos);
    if (n > 0)
        std::memcpy(Buffer, FData + FPos, n);
    FPos += n;
    return n;
}

bool TMemorySource::Skip(std::uint64_t Count)
{
    // A skip past the end is refused without moving the position.
    if (Count > FSize - FPos)
        return false;
    FPos += static_cast<std::size_t>(Count);
    return true;
}

TFileSource::TFileSource(const std::string& FileName)
{
    FFile = std::fopen(FileName.c_str(), "rb");
    if (!FFile) {
        FOpenError = std::strerror(errno);
        return;
    }
    // The size is measured once by seeking to the end, then the position is moved back to the
    // start. Skip later relies on this size.
    if (fseeko(FFile, 0, SEEK_END) != 0 || ftello(FFile) < 0) {
        FOpenError = std::strerror(errno);
        std::fclose(FFile);
        FFile = nullptr;
        return;
    }
    FSize = static_cast<std::uint64_t>(ftello(FFile));
    fseeko(FFile, 0, SEEK_SET);
}

bool TFileSource::Rewind()
{
    if (!FFile || fseeko(FFile, 0, SEEK_SET) != 0)
        return false;
    // FPos tracks the stdio position so that Skip can seek to an absolute offset.
    FPos = 0;
    return true;
}

TFileSource::~TFileSource()
{
    if (FFile)
        std::fclose(FFile);
}

std::size_t TFileSource::Read(void* Buffer, std::size_t Count)
{
    if (!FFile || Count == 0)
        return 0;
    const std::size_t n = std::fread(Buffer, 1, Count, FFile);
    FPos += n;
    return n;
}

bool TFileSource::Skip(std::uint64_t Count)
{
    // The seek goes to the absolute position FPos + Count, and never past the size measured at
    // open.
    if (!FFile || Count > FSize - std::min(FPos, FSize))
        return false;
    if (fseeko(FFile, static_cast<off_t>(FPos + Count), SEEK_SET) != 0)
        return false;
    FPos += Count;
    return true;
}

TFileSink::TFileSink(const std::string& FileName) : FFileName(FileName)
{
    // The name is kept so that an unfinished or failed file can be removed.
    FFile = std::fopen(FileName.c_str(), "wb");
    if (!FFile)
        FError = "The file could not be created: " + std::string(std::strerror(errno));
}

TFileSink::TFileSink(int Fd)
{
    // The descriptor is duplicated so that fclose closes only the copy and the caller's descriptor
    // stays open. With no file name, this sink never removes anything.
    const int own = ::dup(Fd);
    FFile = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (!FFile) {
        FError = "The file could not be written: " + std::string(std::strerror(errno));
        if (own >= 0)
            ::close(own);
    }
}

TFileSink::~TFileSink()
{
    // A sink destroyed without Finish closes the file and deletes the partly written output.
    if (!FFinished && FFile) {
        std::fclose(FFile);
        if (!FFileName.empty())
            std::remove(FFileName.c_str());
    }
}

void TFileSink::Fail(const char* What)
{
    // Only the first error is kept, as the given text followed by the errno description.
    if (FError.empty())
        FError = std::string(What) + std::strerror(errno);
}

bool TFileSink::Write(const void* Data, std::size_t Count)
{
    // Once an error is recorded, every later write is refused.
    if (!FFile || !FError.empty())
        return false;
    if (Count > 0 && std::fwrite(Data, 1, Count, FFile) != Count) {
        Fail("The file could not be written: ");
        return false;
    }
    return true;
}

bool TFileSink::Flush()
{
    if (!FFile || !FError.empty())
        return false;
    if (std::fflush(FFile) != 0) {
        Fail("The file could not be written: ");
        return false;
    }
    return true;
}

bool TFileSink::Finish()
{
    if (!FFile)
        return false;
    const bool written = FError.empty() && std::fflush(FFile) == 0;
    if (!written)
        Fail("The file could not be written: ");
    // The file is closed even when the flush failed. Setting FFinished stops the destructor from
    // closing it a second time.
    const bool closed = std::fclose(FFile) == 0;
    if (written && !closed)
        Fail("The file could not be written: ");
    FFile = nullptr;
    FFinished = true;
    if (!written || !closed) {
        if (!FFileName.empty())
            std::remove(FFileName.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<TRgbaImage> AllocateDecodedImage(std::int32_t Width, std::int32_t Height,
                                                 TImageDecodeResult& Result)
{
    try {
        // Zeroed after the advice, so that a large image faults in huge pages rather than
        // one small page at a time.
        auto image = std::make_unique<TRgbaImage>(Width, Height, TRgbaImage::TUninitialized{});
        // The image is created with uninitialized pixels, and the memset below clears it; it is
        // skipped when there are no pixels.
        const std::span<TRgbaPixel> pixels = image->Pixels();
        AdviseHugePages(pixels.data(), pixels.size_bytes());
        if (!pixels.empty())
            std::memset(pixels.data(), 0, pixels.size_bytes());
        return image;
    } catch (const std::bad_alloc&) {
    } catch (const EOutOfMemory&) {
    }
    // On failure, Result carries OutOfMemory and the null return tells the caller to hand that
    // result on.
    Result = WithStatus(TImageDecodeStatus::OutOfMemory);
    return nullptr;
}

TImageDecodeResult Failed(std::string Message)
{
    TImageDecodeResult r;
    r.Status = TImageDecodeStatus::DecodeFailed;
    r.Message = std::move(Message);
    return r;
}

TImageDecodeResult WithStatus(TImageDecodeStatus Status)
{
    TImageDecodeResult r;
    r.Status = Status;
    return r;
}

TImageDecodeResult SizeRefused(TImageDecodeStatus Status, std::int64_t Width, std::int64_t Height)
{
    TImageDecodeResult r = WithStatus(Status);
    // Only TooLarge carries the sizes, which ImageTooLargeMessage later reports.
    if (Status == TImageDecodeStatus::TooLarge) {
        r.Width = Width;
        r.Height = Height;
    }
    return r;
}

bool ImageIsOpaque(const TRgbaImage& Image)
{
    // An image with no pixels counts as opaque, because all_of is true on an empty range.
    return std::all_of(Image.Pixels().begin(), Image.Pixels().end(),
                       [](TRgbaPixel p) { return PixelAlpha(p) == 0xFF; });
}

}  // namespace ImageCodecDetail

using namespace ImageCodecDetail;

namespace {
struct TImageExtension {
    const char* Extension;  // lower case
    TImageFileKind Kind;
};
constexpr TImageExtension kImageExtensions[] = {
    {".png", TImageFileKind::Png},
    {".jpg", TImageFileKind::Jpeg},
    {".jpeg", TImageFileKind::Jpeg},
    {".bmp", TImageFileKind::Bmp},
};
}  // namespace

TImageFileKind ImageFileKindFromName(const std::string& FileName)
{
    const std::size_t slash = FileName.find_last_of('/');
    const std::size_t dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a directory name. For example, "dir.v2/photo" gives
    // Unknown, while "Photo.JPG" gives Jpeg once lowered.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TImageFileKind::Unknown;
    std::string ext = FileName.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const TImageExtension& e : kImageExtensions)
        if (ext == e.Extension)
            return e.Kind;
    return TImageFileKind::Unknown;
}

std::string ImageFilePatterns()
{
    std::string patterns;
    // Letters become case-insensitive bracket classes. For example, ".png" becomes
    // "*.[pP][nN][gG]", and the patterns are joined with ';'.
    for (const TImageExtension& e : kImageExtensions) {
        if (!patterns.empty())
            patterns += ';';
        patterns += '*';
        for (const char* c = e.Extension; *c; ++c) {
            if (*c >= 'a' && *c <= 'z')
                patterns += std::string("[") + *c + static_cast<char>(*c - 'a' + 'A') + "]";
            else
                patterns += *c;
        }
    }
    return patterns;
}

TImageDecodeStatus CheckImageSize(std::int64_t Width, std::int64_t Height,
                                  const TImageSizeLimits& Limits)
{
    // The checks run in order: no pixels first, then the side limit, then the byte and pixel-count
    // limits.
    if (Width < 1 || Height < 1)
        return TImageDecodeStatus::NoPixels;
    if (Width > Limits.MaxSide || Height > Limits.MaxSide)
        return TImageDecodeStatus::TooLarge;
    // Both sides are below 2^31 here, so the product fits in 64 bits.
    const auto bytes = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * 4u;
    if (bytes > Limits.MaxBytes ||
        static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) >
            static_cast<std::uint64_t>(TRgbaImage::MaxPixelCount))
        return TImageDecodeStatus::TooLarge;
    return TImageDecodeStatus::Ok;
}

std::string WithImageExtension(const std::string& FileName, TImageFileKind Kind)
{
    const std::size_t slash = FileName.find_last_of('/');
    const std::string last = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (last.empty() || (dot != std::string::npos && dot > 0))
        return FileName;
    switch (Kind) {
    case TImageFileKind::Png:
        return FileName + ".png";
    case TImageFileKind::Jpeg:
        return FileName + ".jpg";
    case TImageFileKind::Bmp:
        return FileName + ".bmp";
    case TImageFileKind::Unknown:
        break;
    }
    return FileName;
}

std::string ImageTooLargeMessage(std::int64_t Width, std::int64_t Height,
                                 const TImageSizeLimits& Limits)
{
    const std::string size =
        "The image is " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
    // The message names the first limit exceeded, checked in the same order as CheckImageSize.
    if (Width > Limits.MaxSide || Height > Limits.MaxSide)
        return size + "; at most " + std::to_string(Limits.MaxSide) +
               " pixels a side can be opened.";
    const auto w = static_cast<std::uint64_t>(std::max<std::int64_t>(Width, 0));
    const auto h = static_cast<std::uint64_t>(std::max<std::int64_t>(Height, 0));
    if (w * h > static_cast<std::uint64_t>(TRgbaImage::MaxPixelCount))
        return size + "; at most " + std::to_string(TRgbaImage::MaxPixelCount) +
               " pixels can be opened.";
    // In MB of 2^20 bytes, rounded up to hundredths so that a size just past the limit
    // does not read as the limit itself.
    const auto megabytes = [](std::uint64_t Bytes) {
        constexpr std::uint64_t kMB = 1048576;
        if (Bytes % kMB == 0)
            return std::to_string(Bytes / kMB);
        // For example, 1101005 bytes gives 110100500 / 1048576, which is just over 105 hundredths,
        // so it rounds up to 106 and reads "1.06". The "0" pad keeps a single-digit cents value as
        // two digits.
        const std::uint64_t hundredths = (Bytes * 100 + kMB - 1) / kMB;
        const std::string cents = std::to_string(hundredths % 100);
        return std::to_string(hundredths / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
    };
    return size + ", " + megabytes(w * h * 4) + " MB decoded; at most " +
           megabytes(Limits.MaxBytes) + " MB of decoded pixels can be opened.";
}

namespace ImageCodecDetail {

TImageDecodeResult DecodeSource(TByteSource& Source, TImageFileKind Kind,
                                const TImageSizeLimits& Limits)
{
    if (Kind == TImageFileKind::Png) {
        // Walking the chunks consumes the source, so it must be rewound before DecodePng reads
        // from the start.
        const TPngChunkWalk walk = WalkPngChunks(Source, Limits);
        if (walk == TPngChunkWalk::RunsPastEnd)
            return Failed("The PNG file is truncated.");
        if (!Source.Rewind())
            return Failed("The file could not be read again.");
    }
    switch (Kind) {
    case TImageFileKind::Png:
        return DecodePng(Source, Limits);
    case TImageFileKind::Jpeg:
        return DecodeJpeg(Source, Limits);
    case TImageFileKind::Bmp: {
        TImageDecodeResult result = DecodeBmp(Source, Limits);
        // DecodedPixels is filled here only for BMP results.
        if (result.Image)
            result.DecodedPixels = static_cast<std::uint64_t>(result.Image->Width()) *
                                   static_cast<std::uint64_t>(result.Image->Height());
        return result;
    }
    case TImageFileKind::Unknown:
        break;
    }
    return Failed("The image format is not supported.");
}

}  // namespace ImageCodecDetail

TImageDecodeResult DecodeImageFile(const std::string& FileName, TImageFileKind Kind,
                                   const TImageSizeLimits& Limits)
{
    TFileSource source(FileName);
    if (!source.IsOpen())
        return Failed("The file could not be opened: " + source.OpenError());
    return DecodeSource(source, Kind, Limits);
}

TImageDecodeResult DecodeImageMemory(const void* Data, std::size_t Size, TImageFileKind Kind,
                                     const TImageSizeLimits& Limits)
{
    TMemorySource source(Data, Size);
    return DecodeSource(source, Kind, Limits);
}

// The template is instantiated once with a file name and once with a descriptor, and Target
// selects the matching TFileSink constructor. An encoder's own message takes precedence; otherwise
// the sink's recorded error is reported.
template <typename TTarget>
static bool WriteImageFile(const TRgbaImage& Image, const TTarget& Target, std::string& Message,
                           bool (*Encode)(const TRgbaImage&, TFileSink&, std::string&))
{
    Message.clear();
    if (Image.IsEmpty()) {
        Message = "The image has no pixels to save.";
        return false;
    }
    TFileSink sink(Target);
    if (!sink.IsOpen()) {
        Message = sink.Error();
        return false;
    }
    if (!Encode(Image, sink, Message)) {
        if (Message.empty())
            Message = sink.Error();
        return false;
    }
    // Finish flushes and closes the file. Until it succeeds, the sink's destructor would delete a
    // named file.
    if (!sink.Finish()) {
        Message = sink.Error();
        return false;
    }
    return true;
}

bool WritePngFile(const TRgbaImage& Image, const std::string& FileName, std::string& Message)
{
    return WriteImageFile(Image, FileName, Message, EncodePng);
}

bool WriteBmpFile(const TRgbaImage& Image, const std::string& FileName, std::string& Message)
{
    return WriteImageFile(Image, FileName, Message, EncodeBmp);
}

bool WritePngToDescriptor(const TRgbaImage& Image, int Fd, std::string& Message)
{
    return WriteImageFile(Image, Fd, Message, EncodePng);
}

bool WriteBmpToDescriptor(const TRgbaImage& Image, int Fd, std::string& Message)
{
    return WriteImageFile(Image, Fd, Message, EncodeBmp);
}
