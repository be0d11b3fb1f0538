/* Runs the converter's fuzz check without libFuzzer: on each page named on the command line and
 * on many variants of it with troff and interpreter specials put in at seeded random places. */
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void Run(const std::string &page) {
    LLVMFuzzerTestOneInput((const uint8_t *)page.data(), page.size());
}

} // namespace

int main(int argc, char **argv) {
    static const std::string specials[] = {
        "\\", ".", "'", "\"", "(", "f", "-", "e", "&", "{", "}", "[", "]", "$", ";", " ", "\t",
        "\r", "\v", "\f", "\n", std::string(1, '\0'), "\\(", "\\f", "'\\\"", "\n.", "\n'", "#",
    };
    const size_t count = sizeof specials / sizeof specials[0];
    std::mt19937 random(2026);
    for (int i = 1; i < argc; i++) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Run(page);
        for (int variant = 0; variant < 300; variant++) {
            std::string changed = page;
            int edits = 1 + (int)(random() % 6);
            for (int e = 0; e < edits; e++) {
                size_t at = changed.empty() ? 0 : random() % (changed.size() + 1);
                if (random() % 4 == 0 && at < changed.size()) {
                    changed.erase(at, 1);
                } else {
                    changed.insert(at, specials[random() % count]);
                }
            }
            Run(changed);
        }
    }
    return 0;
}
