/* Helpers of the command fuzz targets: an input cut into words at NUL bytes, words turned
 * into values, and the check that leaves out inputs asking for huge sizes. */
#ifndef KEL_FUZZ_WORDS_H
#define KEL_FUZZ_WORDS_H

#include "kelInt.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kel_fuzz {

/* The pieces of the input between NUL bytes. */
inline std::vector<std::string> SplitWords(const uint8_t *data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    return words;
}

/* True when a word holds a run of seven or more digits: such counts and precisions only
 * ask for memory in the millions of bytes, which says nothing about the parsing. */
inline bool AsksForHugeSize(const std::vector<std::string> &words) {
    for (const std::string &word : words) {
        int run = 0;
        for (char c : word) {
            run = (c >= '0' && c <= '9') ? run + 1 : 0;
            if (run >= 7) {
                return true;
            }
        }
    }
    return false;
}

/* Values of the words, each holding one reference, released by the destructor. */
class Objv {
  public:
    void Add(const std::string &word) {
        Kel_Obj *objPtr = Kel_NewStringObj(word.data(), static_cast<int>(word.size()));
        Kel_IncrRefCount(objPtr);
        objs_.push_back(objPtr);
    }
    void AddBytes(const std::string &bytes) {
        Kel_Obj *objPtr = Kel_NewByteArrayObj(reinterpret_cast<const unsigned char *>(bytes.data()),
                                              static_cast<int>(bytes.size()));
        Kel_IncrRefCount(objPtr);
        objs_.push_back(objPtr);
    }
    ~Objv() {
        for (Kel_Obj *objPtr : objs_) {
            Kel_DecrRefCount(objPtr);
        }
    }
    int Count() const { return static_cast<int>(objs_.size()); }
    Kel_Obj *const *Words() const { return objs_.data(); }

  private:
    std::vector<Kel_Obj *> objs_;
};

/* One interpreter for all runs of a target. */
inline Kel_Interp *Interp() {
    static Kel_Interp *interp = Kel_CreateInterp();
    return interp;
}

} // namespace kel_fuzz

#endif /* KEL_FUZZ_WORDS_H */
