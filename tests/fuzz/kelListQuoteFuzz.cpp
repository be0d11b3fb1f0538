/* Fuzz target of the list syntax: any byte strings quoted and merged into a list split back
 * into the same strings, and any text that splits does so again after merging. */
#include "kelInt.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string Merge(const Strings &elements) {
    std::vector<const char *> argv;
    for (const auto &e : elements) {
        argv.push_back(e.c_str());
    }
    char *merged = Kel_Merge((int)argv.size(), argv.data());
    std::string result = merged;
    Kel_Free(merged);
    return result;
}

bool Split(const std::string &list, Strings *out) {
    int argc;
    char **argv;
    if (Kel_SplitList(nullptr, list.c_str(), &argc, &argv) != KEL_OK) {
        return false;
    }
    out->assign(argv, argv + argc);
    Kel_Free((char *)argv);
    return true;
}

void Check(bool ok) {
    if (!ok) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    /* The elements are the input's pieces between NUL bytes. */
    Strings elements(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            elements.emplace_back();
        } else {
            elements.back().push_back((char)data[i]);
        }
    }
    Strings back;
    Check(Split(Merge(elements), &back));
    Check(back == elements);

    /* Each element quoted on its own reads back as one element. */
    for (const auto &e : elements) {
        int flags;
        std::string buf((size_t)Kel_ScanElement(e.c_str(), &flags) + 1, '\0');
        int n = Kel_ConvertElement(e.c_str(), &buf[0], flags);
        Check(Split(buf.substr(0, (size_t)n), &back) && back.size() == 1 && back[0] == e);
    }

    /* The first piece read as list text: if it splits, its elements survive a round trip. */
    if (Split(elements[0], &back)) {
        Strings again;
        Check(Split(Merge(back), &again));
        Check(again == back);
    }
    return 0;
}
