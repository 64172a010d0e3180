/*
 * Stores RGBA images as one row-major pixel vector, pixel (x, y) at x + y * width, and links them
 * to the image codecs. Both constructors and SetSize pass the dimensions through CheckSize before
 * touching the vector, so a refused size throws and leaves the image as it was. The pixel
 * accessors throw on any coordinate outside the image. Saving and loading wrap the codec calls so
 * that failures come back as false or null plus a message, not as an exception.
 */
#include "image/uTextureRipperImage.h"

#include "image/uImageCodecs.h"

#include <filesystem>
#include <new>
#include <system_error>

TRgbaImage::TRgbaImage(std::int32_t Width, std::int32_t Height)
{
    SetSize(Width, Height);
}

TRgbaImage::TRgbaImage(std::int32_t Width, std::int32_t Height, TUninitialized)
{
    CheckSize(Width, Height);
    FPixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
    FWidth = Width;
    FHeight = Height;
}

void TRgbaImage::CheckSize(std::int32_t Width, std::int32_t Height) const
{
    if (Width < 0 || Height < 0)
        throw EArgumentOutOfRangeException("Image dimensions cannot be negative.");
    // The product is taken in 64 bits because two valid int32 sides can overflow 32 bits: 65536 *
    // 65536 is 2^32.
    if (static_cast<std::int64_t>(Width) * static_cast<std::int64_t>(Height) > MaxPixelCount)
        throw EOutOfMemory("Image dimensions are too large.");
}

void TRgbaImage::SetSize(std::int32_t Width, std::int32_t Height)
{
    CheckSize(Width, Height);
    // The vector keeps its existing elements in order and zero-fills only the added ones; old
    // pixels are not moved to new row positions.
    FPixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0);
    FWidth = Width;
    FHeight = Height;
}

TRgbaPixel TRgbaImage::GetPixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight)
        throw EArgumentOutOfRangeException("Image pixel coordinate is out of range.");
    // Indexing in size_t keeps y * FWidth from overflowing int32 on large images.
    return FPixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * FWidth];
}

void TRgbaImage::SetPixel(std::int32_t x, std::int32_t y, TRgbaPixel Pixel)
{
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight)
        throw EArgumentOutOfRangeException("Image pixel coordinate is out of range.");
    FPixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * FWidth] = Pixel;
}

std::unique_ptr<TRgbaImage> TRgbaImage::Clone() const
{
    return std::make_unique<TRgbaImage>(*this);
}

// 8-bit channels widen exactly to 16 bits (c * 257) and back (>> 8), so an 8-bit file
// holds the same values.
bool TRgbaImage::SaveToPngFile(const TRgbaImage* Image, const std::string& FileName,
                               std::string& Message)
{
    Message.clear();
    if (!Image) {
        Message = "There is no output image to save.";
        return false;
    }
    // Exceptions thrown while writing become the message, so callers only see the false result.
    try {
        return WritePngFile(*Image, FileName, Message);
    } catch (const std::exception& e) {
        Message = e.what();
    }
    return false;
}

bool TRgbaImage::SaveToBmpFile(const TRgbaImage* Image, const std::string& FileName,
                               std::string& Message)
{
    Message.clear();
    if (!Image) {
        Message = "There is no output image to save.";
        return false;
    }
    try {
        return WriteBmpFile(*Image, FileName, Message);
    } catch (const std::exception& e) {
        Message = e.what();
    }
    return false;
}

bool IsSupportedImageFile(const std::string& FileName)
{
    return ImageFileKindFromName(FileName) != TImageFileKind::Unknown;
}

std::unique_ptr<TRgbaImage> LoadRgbaImageFromFile(const std::string& FileName, std::string& Message)
{
    Message.clear();
    std::error_code ec;
    // The error_code overload makes a filesystem failure read as a missing file instead of
    // throwing.
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) {
        Message = "The image file does not exist.";
        return nullptr;
    }
    const TImageFileKind kind = ImageFileKindFromName(FileName);
    if (kind == TImageFileKind::Unknown) {
        Message = "The selected file is not a supported PNG, JPEG, or BMP image.";
        return nullptr;
    }
    try {
        // The TooLarge message below is built from the same default limits, so the numbers it
        // reports match the check that refused the image.
        TImageDecodeResult r = DecodeImageFile(FileName, kind, TImageSizeLimits{});
        switch (r.Status) {
        case TImageDecodeStatus::Ok:
            // An Ok status with no image falls through to the generic message at the end.
            if (r.Image)
                return std::move(r.Image);
            break;
        case TImageDecodeStatus::DecodeFailed:
            Message = "The image could not be decoded: " + r.Message;
            break;
        case TImageDecodeStatus::NoPixels:
            Message = "The image has no usable pixels.";
            break;
        case TImageDecodeStatus::TooLarge:
            Message = ImageTooLargeMessage(r.Width, r.Height, TImageSizeLimits{});
            break;
        case TImageDecodeStatus::OutOfMemory:
            Message = "Not enough memory is available for the image.";
            break;
        }
    } catch (const std::bad_alloc&) {
        Message = "Not enough memory is available for the image.";
    } catch (const std::exception& e) {
        Message = "The image could not be decoded: " + std::string(e.what());
    }
    // Only reached with an empty message on an Ok status without an image.
    if (Message.empty())
        Message = "The image could not be loaded.";
    return nullptr;
}
