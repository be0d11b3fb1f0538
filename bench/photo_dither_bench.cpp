/* Dithering a 1000 x 1000 photo to the 8-bit palette screen (the 7/7/4 default palette),
 * beside Pillow's Floyd-Steinberg quantisation of the same picture to the same 196 colours
 * (bench/photo_dither_peer.py; target: at most 2 times). Run from a Release tree. */
#include "qoBenchSetup.h"
#include "qoImgPhoto.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times Qo_DitherPhoto on a generated picture, then has a Python script process the same pixels
// and colours for comparison. The order in main matters: the screen settings go into the
// environment before start-up, the photo gets its pixels, and a window then takes an image
// instance, which supplies the palette to dither to. The peer receives its input through two
// temporary files and answers with one number on its standard output. Without a usable answer only
// the toolkit's own time is reported.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const int kSize = 1000;

/* A picture with smooth ramps in every channel and fine detail, the same on every run. */
std::vector<unsigned char> Picture() {
    std::vector<unsigned char> rgb((size_t)kSize * kSize * 3);
    unsigned seed = 12345;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            // The unsigned arithmetic wraps by definition, so the fixed seed gives the same
            // sequence everywhere. Five of its bits become noise from -16 to 15.
            seed = seed * 1103515245u + 12345u;
            int noise = (int)((seed >> 16) & 31) - 16;
            unsigned char *p = &rgb[((size_t)y * kSize + x) * 3];
            int r = x * 255 / (kSize - 1) + noise;
            int g = y * 255 / (kSize - 1) - noise;
            // A diagonal ramp plus 60 on alternate 25-pixel squares, wrapped at 256: x = 999, y =
            // 960 gives 250 + 60 = 310, stored as 54. The wrap keeps blue in range, while red and
            // green need clamping because of the noise.
            int b = ((x + y) * 255 / (2 * kSize - 2) + ((x / 25 + y / 25) % 2) * 60) % 256;
            p[0] = (unsigned char)std::min(255, std::max(0, r));
            p[1] = (unsigned char)std::min(255, std::max(0, g));
            p[2] = (unsigned char)b;
        }
    }
    return rgb;
}

/* The 8-bit values of the 7/7/4 levels, as the palette holds them. */
int Level(int i, int levels) { return (int)(((long)i * 65535 / (levels - 1)) >> 8); }

}  // namespace

int main(int argc, char **argv) {
    setenv("OS2PM_CAPS", "pal8", 1);
    setenv("OS2PM_HEADLESS", "1", 1);
    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    int runs = argc > 1 ? atoi(argv[1]) : 7;
    std::vector<unsigned char> rgb = Picture();
    if (Kel_Eval(interp, "image create photo bench") != KEL_OK) {
        fprintf(stderr, "%s\n", Kel_GetStringResult(interp));
        return 1;
    }
    Qo_PhotoHandle handle = Qo_FindPhoto(interp, "bench");
    // Describes rgb without padding: rows 3000 bytes apart, 3 bytes per pixel, with red, green and
    // blue at offsets 0, 1 and 2.
    Qo_PhotoImageBlock block = {rgb.data(), kSize, kSize, kSize * 3, 3, {0, 1, 2, 0}};
    Qo_PhotoPutBlock(handle, &block, 0, 0, kSize, kSize);
    Qo_Window win = Qo_CreateWindowFromPath(interp, Qo_MainWindow(interp), ".w", NULL);
    Qo_ResizeWindow(win, 200, 200);
    Qo_MakeWindowExist(win);
    // Using the image in a window is what creates the instance checked below. The change callback
    // is empty because nothing here redraws.
    Qo_Image image = Qo_GetImage(interp, win, "bench", [](ClientData, int, int, int, int, int,
                                                          int) {}, NULL);
    // The public handle is viewed as the internal structure to reach the instance and its palette
    // name.
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    if (image == NULL || masterPtr->instancePtr == NULL) {
        fprintf(stderr, "no instance\n");
        return 1;
    }
    printf("palette %s\n", masterPtr->instancePtr->palette);

    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        double start = Seconds();
        Qo_DitherPhoto(handle, 0, 0, kSize, kSize);
        times.push_back(Seconds() - start);
    }
    std::sort(times.begin(), times.end());
    // With the default 7 runs this is index 3, the fourth smallest time.
    double ours = times[times.size() / 2];
    printf("dither %dx%d to 7/7/4: %.1f ms (median of %d)\n", kSize, kSize, ours * 1000, runs);

    /* The same picture and palette for the peer. */
    char dir[] = "/tmp/qoditherXXXXXX";
    if (mkdtemp(dir) == NULL) {
        return 1;
    }
    std::string ppm = std::string(dir) + "/picture.ppm";
    std::string pal = std::string(dir) + "/palette.txt";
    FILE *f = fopen(ppm.c_str(), "wb");
    // A binary PPM header, followed directly by the raw RGB bytes, which is why the file is opened
    // in binary mode.
    fprintf(f, "P6\n%d %d\n255\n", kSize, kSize);
    fwrite(rgb.data(), 1, rgb.size(), f);
    fclose(f);
    f = fopen(pal.c_str(), "w");
    // Writes 7 * 7 * 4 = 196 colours, one per line. Level(3, 7) is 3 * 65535 / 6 = 32767, shifted
    // down to 127.
    for (int r = 0; r < 7; r++) {
        for (int g = 0; g < 7; g++) {
            for (int b = 0; b < 4; b++) {
                fprintf(f, "%d %d %d\n", Level(r, 7), Level(g, 7), Level(b, 4));
            }
        }
    }
    fclose(f);
    std::string peer = std::string(BENCH_SOURCE_DIR) + "/photo_dither_peer.py";
    /* The system's python3, where Debian's python3-pil is installed. */
    const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string command = std::string(python) + " '" + peer + "' '" + ppm + "' '" + pal + "' " +
                          std::to_string(runs);
    FILE *p = popen(command.c_str(), "r");
    // Stays negative when the peer cannot be started or prints no number.
    double theirs = -1;
    if (p != NULL) {
        if (fscanf(p, "%lf", &theirs) != 1) {
            theirs = -1;
        }
        pclose(p);
    }
    // pclose has waited for the peer to end, so its input files are no longer needed.
    unlink(ppm.c_str());
    unlink(pal.c_str());
    rmdir(dir);
    if (theirs <= 0) {
        printf("Pillow: unavailable (python3-pil)\n");
    } else {
        printf("Pillow quantize, Floyd-Steinberg, same palette: %.1f ms\n", theirs);
        // The peer reports milliseconds, so the toolkit's seconds are scaled before dividing.
        printf("ratio ours / Pillow: %.2f (target <= 2)\n", ours * 1000 / theirs);
    }
    Qo_FreeImage(image);
    return 0;
}
