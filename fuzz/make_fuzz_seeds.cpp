// Writes small valid images into <dir>/png, <dir>/jpeg and <dir>/bmp to seed the
// decoder fuzzers: several sizes, with and without alpha, for BMP every form the reader
// takes (palettes, bit fields, run lengths, larger headers, top-down rows), and for JPEG
// Exif blocks of every orientation in both byte orders and damaged ones.
#include "image/uImageCodecs.h"
#include "tests/image/bmp_forms.h"
#include "tests/image/exif_blocks.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {
// Each channel comes from the coordinates modulo 256: pixel (2,1) is red 80, green 70, blue 75,
// and alpha 210 with alpha or 255 without.
TRgbaImage Pattern(int w, int h, bool alpha)
{
    TRgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y,
                           MakeRgbaPixel(x * 40 % 256, y * 70 % 256, (x + y) * 25 % 256,
                                         alpha ? (x * 90 + 30) % 256 : 255));
    return image;
}

// Encodes to memory through jpeg_mem_dest and drops alpha; a grey image takes only the green
// channel. With the standard error manager, a libjpeg error ends the process instead of returning.
std::vector<unsigned char> EncodeJpeg(const TRgbaImage& image, bool grey)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width());
    cinfo.image_height = static_cast<JDIMENSION>(image.Height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 80; TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Sized for three components per pixel; a grey image uses only its first Width bytes.
    std::vector<unsigned char> row(static_cast<size_t>(image.Width()) * 3);
    // jpeg_write_scanlines advances next_scanline, so each pass writes exactly one row.
    while (cinfo.next_scanline < cinfo.image_height) {
        const TRgbaPixel* src = image.Row(static_cast<int32_t>(cinfo.next_scanline));
        for (int x = 0; x < image.Width(); ++x) {
            if (grey) {
                row[x] = PixelGreen(src[x]);
            } else {
                row[x * 3] = PixelRed(src[x]);
                row[x * 3 + 1] = PixelGreen(src[x]);
                row[x * 3 + 2] = PixelBlue(src[x]);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest leaves the output buffer to the caller, so it is copied out and then freed.
    std::vector<unsigned char> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

bool WriteFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

bool WriteJpeg(const TRgbaImage& image, const fs::path& path, bool grey)
{
    return WriteFile(path, EncodeJpeg(image, grey));
}
}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage; 1 means a seed could not be written.
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <dir>\n";
        return 2;
    }
    const fs::path dir = argv[1];
    for (const char* kind : {"png", "jpeg", "bmp"})
        fs::create_directories(dir / kind);
    // Each size index n gives n.png, n.bmp, n.jpg and a grey ng.jpg; size 1 gives 1.png, 1.bmp,
    // 1.jpg and 1g.jpg.
    const struct {
        int w, h;
        bool alpha;
    } sizes[] = {{1, 1, false}, {3, 2, true}, {8, 5, false}, {16, 16, true}};
    int n = 0;
    for (const auto& s : sizes) {
        const TRgbaImage image = Pattern(s.w, s.h, s.alpha);
        std::string message;
        const std::string stem = std::to_string(n++);
        // The || chain stops at the first failed write and exits with 1.
        if (!WritePngFile(image, (dir / "png" / (stem + ".png")).string(), message) ||
            !WriteBmpFile(image, (dir / "bmp" / (stem + ".bmp")).string(), message) ||
            !WriteJpeg(image, dir / "jpeg" / (stem + ".jpg"), false) ||
            !WriteJpeg(image, dir / "jpeg" / (stem + "g.jpg"), true)) {
            std::cerr << "cannot write seeds: " << message << "\n";
            return 1;
        }
    }
    // Photographs with the orientation a camera records, and with damaged records.
    const std::vector<unsigned char> photo = EncodeJpeg(Pattern(8, 5, false), false);
    bool written = true;
    // Odd orientations use little-endian and even ones big-endian, so exif3.jpg is little-endian
    // and exif4.jpg big-endian.
    for (int orientation = 1; orientation <= 8; ++orientation)
        written = written &&
                  WriteFile(dir / "jpeg" / ("exif" + std::to_string(orientation) + ".jpg"),
                            ExifBlocks::WithApp1(
                                photo, ExifBlocks::ExifBlock({.Orientation = orientation,
                                                              .BigEndian = orientation % 2 == 0})));
    int damaged = 0;
    // Named exifbad0, exifbad1 and on, in the order DamagedExifBlocks returns them.
    for (const ExifBlocks::TDamaged& d : ExifBlocks::DamagedExifBlocks())
        written =
            written && WriteFile(dir / "jpeg" / ("exifbad" + std::to_string(damaged++) + ".jpg"),
                                 ExifBlocks::WithApp1(photo, d.Data));
    if (!written) {
        std::cerr << "cannot write the Exif seeds\n";
        return 1;
    }
    int form = 0;
    // These forms are written byte for byte as given, as form0.bmp and on, and a failure names the
    // form.
    for (const BmpForms::TBmpForm& f : BmpForms::Forms()) {
        std::ofstream out(dir / "bmp" / ("form" + std::to_string(form++) + ".bmp"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.Bytes.data()),
                  static_cast<std::streamsize>(f.Bytes.size()));
        if (!out) {
            std::cerr << "cannot write seed " << f.Name << "\n";
            return 1;
        }
    }
    return 0;
}
