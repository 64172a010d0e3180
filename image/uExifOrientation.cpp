/*
 * Finds the orientation value in the data of a JPEG APP1 segment. ReadExifOrientation checks the
 * "Exif\0\0" prefix, reads the TIFF byte-order mark that follows it, checks the magic number 42
 * and takes the offset of the first directory. It then walks that directory's 12-byte entries
 * until it meets the orientation tag. All offsets count from the TIFF header, and every read goes
 * through TTiffBytes, which refuses any read that would pass the block's end.
 */
#include "image/uExifOrientation.h"

#include <cstring>

namespace {

// Reads within the TIFF structure of the block; every offset is checked against its end.
class TTiffBytes {
public:
    TTiffBytes(const std::uint8_t* Data, std::size_t Size, bool BigEndian)
        : Data(Data), Size(Size), BigEndian(BigEndian)
    {
    }
    bool U16(std::size_t At, std::uint16_t& Value) const
    {
        // At is tested on its own first so that Size - At cannot wrap around, and At + 2 is never
        // computed.
        if (At > Size || Size - At < 2)
            return false;
        const std::uint8_t* p = Data + At;
        Value = BigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
        return true;
    }
    bool U32(std::size_t At, std::uint32_t& Value) const
    {
        if (At > Size || Size - At < 4)
            return false;
        const std::uint8_t* p = Data + At;
        Value = BigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                std::uint32_t(p[2]) << 8 | p[3]
                          : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[1]) << 8 | p[0];
        return true;
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    bool BigEndian;
};

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

}  // namespace

int ReadExifOrientation(const std::uint8_t* Data, std::size_t Size)
{
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes past the prefix are the smallest TIFF header, so tiff[0] and tiff[1] are in
    // bounds.
    if (!Data || Size < sizeof kExif + 8 || std::memcmp(Data, kExif, sizeof kExif) != 0)
        return 0;
    const std::uint8_t* tiff = Data + sizeof kExif;
    const std::size_t size = Size - sizeof kExif;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 0;
    const TTiffBytes bytes(tiff, size, bigEndian);
    std::uint16_t magic = 0;
    std::uint32_t ifd = 0;
    // A directory offset below 8 would point into the TIFF header itself.
    if (!bytes.U16(2, magic) || magic != 42 || !bytes.U32(4, ifd) || ifd < 8)
        return 0;
    std::uint16_t count = 0;
    if (!bytes.U16(ifd, count))
        return 0;
    // A count larger than the block holds ends with a return of 0 at the first entry that falls
    // outside it.
    for (std::uint32_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag, type, value count, then the value itself when it
        // takes at most four bytes.
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t values = 0;
        if (!bytes.U16(entry, tag) || !bytes.U16(entry + 2, type) ||
            !bytes.U32(entry + 4, values) || !bytes.U16(entry + 8, value))
            return 0;  // the directory runs past the block
        if (tag != kOrientationTag)
            continue;
        // A SHORT value sits in the first two bytes of the entry's four-byte value field, which is
        // why the value is read from entry + 8. Only the first orientation tag found is used, and
        // it must be a single SHORT from 1 to 8.
        if (type != kTypeShort || values != 1 || value < 1 || value > 8)
            return 0;
        return value;
    }
    return 0;
}
