/* Font benchmark, plain timing: Qo_TextWidth over 1 MB of ASCII text through the cached widths
 * of the base font (target: at least 50 MB/s), beside the same text measured by the presentation
 * space's text boxes in 512-byte pieces. Run from a Release tree. */
#include "qoBenchSetup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int, char **argv) {
    Kel_Interp *interp = QoBenchStart(argv[0]);
    if (interp == NULL) {
        return 1;
    }
    Qo_Font font = Qo_GetFont(interp, Qo_MainWindow(interp), "Helvetica 12");
    if (font == NULL) {
        fprintf(stderr, "no font: %s\n", Kel_GetStringResult(interp));
        return 1;
    }
    const int size = 1 << 20;
    std::string text;
    text.reserve(size);
    const char *words = "The quick brown fox jumps over the lazy dog 0123456789. ";
    while ((int)text.size() < size) {
        text += words;
    }
    text.resize(size);
    const int rounds = 20;
    long long sum = 0;
    double start = Seconds();
    for (int i = 0; i < rounds; i++) {
        sum += Qo_TextWidth(font, text.c_str(), size);
    }
    double cached = (Seconds() - start) / rounds;
    std::string accented = text;
    accented[0] = '\xc3';
    accented[1] = '\xa9';
    start = Seconds();
    sum += Qo_TextWidth(font, accented.c_str(), size);
    double boxes = Seconds() - start;
    printf("Qo_TextWidth over 1 MB of ASCII (mean of %d; width sum %lld)\n", rounds, sum);
    printf("  cached widths %8.2f MB/s (target >= 50)\n", 1.0 / cached);
    printf("  text boxes    %8.2f MB/s (one character beyond ASCII)\n", 1.0 / boxes);
    Qo_FreeFont(font);
    Kel_DeleteInterp(interp);
    return 1.0 / cached >= 50.0 ? 0 : 2;
}
