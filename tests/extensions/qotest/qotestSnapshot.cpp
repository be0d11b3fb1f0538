// The snapshot of one window for qotest: the pels it shows, written as an 8-bit RGB PNG
// (stored deflate blocks, so no compression library is needed).
#include "qotestSnapshot.h"

#include "os2fs.h"
#include "os2gpitest.h"
#include "os2handle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Computes the bitwise CRC-32 that PNG uses, low bit first. The subtraction makes a mask from the
// low bit: 1 gives all ones and applies the polynomial, 0 gives zero and only shifts. The final
// inversion is left to the caller.
uint32_t Crc(const uint8_t *data, size_t n, uint32_t crc = 0xffffffffu) {
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
    }
    return crc;
}

// PNG stores its integers high byte first, so 0x01020304 goes out as 01 02 03 04.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

// The length counts the data alone, while the CRC covers the four type letters as well.
void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    Put32(out, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc(body.data(), body.size()) ^ 0xffffffffu);
}

} // namespace

bool QotestSavePels(HWND hwnd, int width, int height, const char *file) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::vector<ULONG> pels((size_t)width * (size_t)height);
    RECTL rect = {0, 0, width, height};
    // Anything but the full count of pels is a failure, and no file has been touched yet.
    if (HostPmReadPixels(hwnd, &rect, pels.data()) != (LONG)pels.size()) {
        return false;
    }
    /* Rows top first, each behind a filter byte of 0. */
    std::vector<uint8_t> raw;
    // Row 0 of pels is the bottom one, so counting y down puts the top row first.
    for (int y = height - 1; y >= 0; y--) {
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            ULONG v = pels[(size_t)y * (size_t)width + (size_t)x];
            raw.push_back((uint8_t)(v >> 16));
            raw.push_back((uint8_t)(v >> 8));
            raw.push_back((uint8_t)v);
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // This is the Adler-32 checksum of the uncompressed bytes; b must add the a just updated.
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, hence the limit. A 300 by 100 picture has 100 rows of
    // 901 bytes, 90100 in all, so it takes blocks of 65535 and 24565, the second flagged as the
    // last.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n >= raw.size() ? 1 : 0);
        // The length goes low byte first, followed by its complement, unlike the checksum at the
        // end.
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
        if (raw.empty()) {
            break;
        }
    }
    Put32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    Put32(header, (uint32_t)width);
    Put32(header, (uint32_t)height);
    // Eight bits per sample, colour type 2 for RGB, then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    /* The file name is the interpreter's (a drive path): the host's file calls resolve it. */
    HFILE hf;
    ULONG action, written = 0;
    if (DosOpen(file, &hf, &action, 0, FILE_NORMAL,
                OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, NULL) != NO_ERROR) {
        return false;
    }
    // A write can succeed and still be short, so the byte count is compared too.
    bool ok = DosWrite(hf, png.data(), (ULONG)png.size(), &written) == NO_ERROR &&
              written == png.size();
    // The close comes first in the test so that the handle is closed even after a failed write.
    return DosClose(hf) == NO_ERROR && ok;
}
