/* The GIF decoding benchmark: `image create photo -file` of a picture of about 4000 x 3000
 * pixels and 256 colours beside giflib's DGifSlurp and Pillow on the same file (target: at
 * most 2 times the faster peer). Plain timing, median of the runs; run from a Release tree. */
#include "qoBenchSetup.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/* The toolkit's decode: the file's format found, the photo sized and the frame stored. */
double OurDecode(Kel_Interp *interp, const std::string &path, int runs) {
    std::string create = "image create photo bench -file " + path;
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        double start = Seconds();
        if (Kel_Eval(interp, create.c_str()) != KEL_OK) {
            fprintf(stderr, "%s: %s\n", create.c_str(), Kel_GetStringResult(interp));
            exit(1);
        }
        times.push_back(Seconds() - start);
        Kel_Eval(interp, "image delete bench");
    }
    return Median(times);
}

/* giflib: the whole file into memory, frames decoded to colour indexes. */
double GiflibDecode(const std::string &path, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        double start = Seconds();
        int error = 0;
        GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
        if (gif == NULL || DGifSlurp(gif) != GIF_OK) {
            fprintf(stderr, "giflib could not read %s\n", path.c_str());
            exit(1);
        }
        DGifCloseFile(gif, &error);
        times.push_back(Seconds() - start);
    }
    return Median(times);
}

/* Pillow, timed inside its own process (start-up left out): decoded to RGB, as a photo
 * stores it; a negative time when Pillow is not there. */
double PillowDecode(const std::string &path, int runs) {
    std::string cmd = "/usr/bin/python3 -c 'import sys, time\nfrom PIL import Image\nts = []\n"
                      "for i in range(" + std::to_string(runs) + "):\n"
                      "    t = time.perf_counter(); Image.open(sys.argv[1]).convert(\"RGB\")\n"
                      "    ts.append(time.perf_counter() - t)\n"
                      "print(sorted(ts)[len(ts) // 2])' " + path + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    double t = -1;
    if (p != NULL) {
        if (fscanf(p, "%lf", &t) != 1) {
            t = -1;
        }
        pclose(p);
    }
    return t;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 5;
    std::string path;
    std::string made;
    if (argc > 1) {
        path = argv[1];
    } else {
        char tmpl[] = "/tmp/imagebenchXXXXXX";
        if (mkdtemp(tmpl) == NULL) {
            return 1;
        }
        made = tmpl;
        path = made + "/large.gif";
        std::string gen = std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                          "/tests/fixtures/images/gen_fixtures.py --bench-gif " + path;
        printf("making %s with the fixture generator\n", path.c_str());
        if (system(gen.c_str()) != 0) {
            fprintf(stderr, "the generator failed (it needs python3-pil)\n");
            return 1;
        }
    }
    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    Kel_Eval(interp, ("image create photo probe -file " + path).c_str());
    std::string size = Kel_GetStringResult(interp);
    Kel_Eval(interp, "list [image width probe] [image height probe]");
    printf("GIF decode of %s (%s pixels), median of %d runs:\n", path.c_str(),
           Kel_GetStringResult(interp), runs);
    Kel_Eval(interp, "image delete probe");

    double ours = OurDecode(interp, path, runs);
    double giflib = GiflibDecode(path, runs);
    double pillow = PillowDecode(path, runs);
    printf("  image create photo -file   %8.1f ms\n", ours * 1e3);
    printf("  giflib DGifSlurp (indexes) %8.1f ms   ratio %.2f\n", giflib * 1e3, ours / giflib);
    if (pillow > 0) {
        printf("  Pillow open + RGB          %8.1f ms   ratio %.2f\n", pillow * 1e3,
               ours / pillow);
    }
    double best = pillow > 0 && pillow < giflib ? pillow : giflib;
    printf("  target: at most 2 x the faster peer: %s\n", ours <= 2 * best ? "met" : "MISSED");
    if (!made.empty()) {
        unlink(path.c_str());
        rmdir(made.c_str());
    }
    return ours <= 2 * best ? 0 : 2;
}
