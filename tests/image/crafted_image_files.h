#pragma once
// Writers of crafted image files for the tests and benchmarks that bound the work of
// decoding them.
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Appends V as four big-endian bytes, as PNG stores its numbers.
inline void PutBE32(std::vector<uint8_t>& Out, uint32_t V)
{
    for (int s = 24; s >= 0; s -= 8)
        Out.push_back(static_cast<uint8_t>(V >> s));
}

// Appends a PNG chunk: length, type, data and the CRC of type and data.
inline void PutPngChunk(std::vector<uint8_t>& Out, const char* Type,
                        const std::vector<uint8_t>& Data)
{
    PutBE32(Out, static_cast<uint32_t>(Data.size()));
    std::vector<uint8_t> body(Type, Type + 4);
    body.insert(body.end(), Data.begin(), Data.end());
    Out.insert(Out.end(), body.begin(), body.end());
    PutBE32(Out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Writes a PNG chunk to a stream, its data read from where it lies.
inline void WritePngChunk(std::ofstream& Out, const char* Type, const uint8_t* Data, size_t Size)
{
    std::vector<uint8_t> head;
    PutBE32(head, static_cast<uint32_t>(Size));
    head.insert(head.end(), Type, Type + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (Size > 0)
        crc = crc32(crc, Data, static_cast<uInt>(Size));
    std::vector<uint8_t> tail;
    PutBE32(tail, static_cast<uint32_t>(crc));
    Out.write(reinterpret_cast<const char*>(head.data()), 8);
    Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    Out.write(reinterpret_cast<const char*>(tail.data()), 4);
}

// An 8-bit RGBA PNG whose image data is Inflated bytes of zeros, deflated and streamed
// to the file: exactly the image's rows when Inflated is 0, else as much as asked (a
// small file that inflates to gigabytes).
inline void WriteZeroPng(const std::string& Path, uint32_t Width, uint32_t Height,
                         uint64_t Inflated = 0)
{
    std::ofstream out(Path, std::ios::binary);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.write(reinterpret_cast<const char*>(signature), 8);
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, Width);
    PutBE32(ihdr, Height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    WritePngChunk(out, "IHDR", ihdr.data(), ihdr.size());
    const uint64_t total = Inflated > 0 ? Inflated : uint64_t{Height} * (1 + uint64_t{Width} * 4);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uint8_t> zeros(1 << 22, 0), buffer(1 << 20);
    for (uint64_t done = 0; done < total;) {
        const uint64_t n = std::min<uint64_t>(zeros.size(), total - done);
        done += n;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        const int flush = done == total ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            if (buffer.size() > z.avail_out)
                WritePngChunk(out, "IDAT", buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    WritePngChunk(out, "IEND", nullptr, 0);
}

// An 8-bit RGBA Adam7-interlaced PNG whose image data holds only the first Passes of the
// seven passes (0: none), every pixel grey: a complete compressed stream that ends there,
// then IEND, as a cut or damaged file can be. With Passes 7 the image is whole.
inline std::vector<uint8_t> InterlacedPngOfPasses(uint32_t Width, uint32_t Height, int Passes)
{
    static const uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<uint8_t> raw;
    for (int p = 0; p < Passes && p < 7; ++p) {
        const auto [x0, y0, dx, dy] = kAdam7[p];
        const uint32_t cols = Width > x0 ? (Width - x0 + dx - 1) / dx : 0;
        const uint32_t rows = Height > y0 ? (Height - y0 + dy - 1) / dy : 0;
        if (cols == 0)
            continue;
        for (uint32_t r = 0; r < rows; ++r) {
            raw.push_back(0);  // no filter
            raw.insert(raw.end(), size_t{cols} * 4, 0x80);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, Width);
    PutBE32(ihdr, Height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1});
    PutPngChunk(out, "IHDR", ihdr);
    PutPngChunk(out, "IDAT", packed);
    PutPngChunk(out, "IEND", {});
    return out;
}

// A grey progressive JPEG with many scans: the DC scan, then spectral bands of one AC
// coefficient at a time, then refinements of them (at most 127 scans).
inline bool WriteProgressiveJpeg(const std::string& Path, int Width, int Height, int Scans)
{
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < Scans; ++k)
        script.push_back({1, {0}, k, k, 0, 1});
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < Scans; ++k)
        script.push_back({1, {0}, k, k, 1, 0});
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(Width);
    c.image_height = static_cast<JDIMENSION>(Height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(Width));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < Width; ++x)
            row[static_cast<size_t>(x)] = static_cast<uint8_t>((x * 7 + c.next_scanline * 3) & 255);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// Honest PNGs that hold many chunks, as encoders and tools write them: the 8-bit RGBA
// image of Width x Height pixels whose bytes come from a fixed noise, deflated at
// level 1, then cut into image data chunks of IdatBytes (0: one chunk), with TextChunks
// tEXt chunks before the data and, for an animation of Frames frames, an acTL and a
// fcTL + fdAT pair for every frame after the first (the default image is frame 0; the
// others change one pixel).
struct TManyChunkPng {
    uint32_t Width = 16, Height = 16;
    size_t IdatBytes = 0;
    int TextChunks = 0;
    int Frames = 1;
};

// The noise as rows of the image, without the filter bytes: R, G, B, A of each pixel.
inline std::vector<uint8_t> ManyChunkPngPixels(uint32_t Width, uint32_t Height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(Width) * Height * 4);
    uint32_t noise = 12345;
    for (uint8_t& p : pixels) {
        noise = noise * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(noise >> 24);
    }
    return pixels;
}

inline std::vector<uint8_t> MakeManyChunkPng(const TManyChunkPng& P)
{
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, P.Width);
    PutBE32(ihdr, P.Height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutPngChunk(out, "IHDR", ihdr);
    const std::vector<uint8_t> pixels = ManyChunkPngPixels(P.Width, P.Height);
    std::vector<uint8_t> raw;
    const size_t stride = static_cast<size_t>(P.Width) * 4;
    for (uint32_t y = 0; y < P.Height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    packed.resize(packedSize);
    uint32_t sequence = 0;
    const auto frameControl = [&](uint32_t Width, uint32_t Height) {
        std::vector<uint8_t> fctl;
        PutBE32(fctl, sequence++);
        PutBE32(fctl, Width);
        PutBE32(fctl, Height);
        PutBE32(fctl, 0);
        PutBE32(fctl, 0);
        fctl.insert(fctl.end(), {0, 1, 0, 24, 0, 0});  // 1/24 s, no disposal, source
        PutPngChunk(out, "fcTL", fctl);
    };
    if (P.Frames > 1) {
        std::vector<uint8_t> actl;
        PutBE32(actl, static_cast<uint32_t>(P.Frames));
        PutBE32(actl, 0);  // loop for ever
        PutPngChunk(out, "acTL", actl);
        frameControl(P.Width, P.Height);
    }
    for (int i = 0; i < P.TextChunks; ++i) {
        const std::string text = "Comment" + std::string(1, '\0') + "note " + std::to_string(i);
        PutPngChunk(out, "tEXt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    const size_t piece = P.IdatBytes > 0 ? P.IdatBytes : packed.size();
    for (size_t at = 0; at < packed.size(); at += piece)
        PutPngChunk(out, "IDAT",
                    std::vector<uint8_t>(packed.begin() + static_cast<std::ptrdiff_t>(at),
                                         packed.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              packed.size(), at + piece))));
    // Later frames change one pixel at the top left.
    const uint8_t onePixel[] = {0, 255, 0, 0, 255};
    uLongf frameSize = compressBound(sizeof onePixel);
    std::vector<uint8_t> frame(frameSize);
    compress2(frame.data(), &frameSize, onePixel, sizeof onePixel, 1);
    frame.resize(frameSize);
    for (int f = 1; f < P.Frames; ++f) {
        frameControl(1, 1);
        std::vector<uint8_t> fdat;
        PutBE32(fdat, sequence++);
        fdat.insert(fdat.end(), frame.begin(), frame.end());
        PutPngChunk(out, "fdAT", fdat);
    }
    PutPngChunk(out, "IEND", {});
    return out;
}
