/* Test support for file channels: an interpreter with a fresh temporary directory, scripts
 * run in it, and whole-file reads and writes by Linux name. */
#ifndef FILE_CHAN_FIXTURE_H
#define FILE_CHAN_FIXTURE_H

#include <gtest/gtest.h>

#include "kelInt.h"

#include <string>

std::string ReadWhole(const std::string &path);
void WriteWhole(const std::string &path, const std::string &content);

class FileChanTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /* Runs a script; the completion code, the result in result. */
    int Run(const std::string &script);
    std::string Path(const std::string &name) const { return dir + "/" + name; }

    Kel_Interp *interp = nullptr;
    std::string dir;
    std::string result;
};

#endif /* FILE_CHAN_FIXTURE_H */
