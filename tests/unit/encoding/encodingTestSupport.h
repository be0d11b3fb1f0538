/* Helpers of the encoding tests: the source tree's encoding files on the library path,
 * temporary library directories with encoding files written by the test, and conversions. */
#ifndef ENCODING_TEST_SUPPORT_H
#define ENCODING_TEST_SUPPORT_H

#include "kelInt.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

/* The "library" directory of the source tree, found from this file's own path. */
inline std::string SourceLibraryDir() {
    std::string path = __FILE__;
    for (int i = 0; i < 4; i++) {
        path = path.substr(0, path.rfind('/'));
    }
    return path + "/library";
}

/* Makes the calling thread's library path the given directories. */
inline void SetLibraryPath(const std::vector<std::string> &dirs) {
    Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
    for (const std::string &dir : dirs) {
        Kel_ListObjAppendElement(nullptr, listPtr, Kel_NewStringObj(dir.data(), (int)dir.size()));
    }
    KelSetLibraryPath(listPtr);
}

/* A library directory with an "encoding" subdirectory, removed with everything in it. */
class TempLibrary {
  public:
    TempLibrary() {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                              "/kelenc.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            dir_ = buffer.data();
            mkdir((dir_ + "/encoding").c_str(), 0700);
        }
    }
    ~TempLibrary() {
        std::string encodingDir = dir_ + "/encoding";
        if (DIR *d = opendir(encodingDir.c_str())) {
            while (struct dirent *e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") {
                    unlink((encodingDir + "/" + name).c_str());
                }
            }
            closedir(d);
        }
        rmdir(encodingDir.c_str());
        rmdir(dir_.c_str());
    }
    TempLibrary(const TempLibrary &) = delete;
    TempLibrary &operator=(const TempLibrary &) = delete;

    const std::string &dir() const { return dir_; }

    void Write(const std::string &name, const std::string &text) const {
        std::string path = dir_ + "/encoding/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

  private:
    std::string dir_;
};

/* The text of a table file: type line, header and one block per page, from code -> char. */
inline std::string TableFile(char type, const std::string &header,
                             const std::map<int, int> &codes, const char *lineEnd = "\n") {
    std::map<int, std::vector<int>> pages;
    pages[0].assign(256, 0);
    for (const auto &entry : codes) {
        std::vector<int> &page = pages[entry.first >> 8];
        page.resize(256, 0);
        page[entry.first & 0xFF] = entry.second;
    }
    std::string text = "# test table\n";
    text += type;
    text += lineEnd;
    text += header + lineEnd;
    char buffer[8];
    for (const auto &page : pages) {
        snprintf(buffer, sizeof(buffer), "%02X", page.first);
        text += buffer;
        text += lineEnd;
        for (int row = 0; row < 16; row++) {
            for (int i = 0; i < 16; i++) {
                snprintf(buffer, sizeof(buffer), "%04X", page.second[row * 16 + i]);
                text += buffer;
            }
            text += lineEnd;
        }
    }
    return text;
}

/* Whole-text conversions through the dynamic-string calls. */
inline std::string ToExternal(Kel_Encoding encoding, const std::string &utf) {
    Kel_DString ds;
    Kel_UtfToExternalDString(encoding, utf.data(), (int)utf.size(), &ds);
    std::string result(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return result;
}

inline std::string ToUtf(Kel_Encoding encoding, const std::string &external) {
    Kel_DString ds;
    Kel_ExternalToUtfDString(encoding, external.data(), (int)external.size(), &ds);
    std::string result(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return result;
}

/* Starts the subsystems and puts the source tree's library first on the path. */
class EncodingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KelInitSubsystems();
        SetLibraryPath({SourceLibraryDir()});
    }
};

#endif /* ENCODING_TEST_SUPPORT_H */
