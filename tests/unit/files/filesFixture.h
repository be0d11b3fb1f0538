/* Test support for the file system: a temporary tree made before the host reads its drive
 * setting (drive D: maps a directory inside it, M: a directory that does not exist), and a
 * fixture with a fresh work directory on C: and on D: that restores the current directories. */
#ifndef FILES_FIXTURE_H
#define FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <os2fs.h>

#include <string>

/* The Linux directory of the temporary tree and of drive D:. */
const std::string &FilesRoot();
const std::string &DriveDRoot();

/* Writes or reads a whole file by its Linux name. */
void WriteFile(const std::string &linuxPath, const std::string &content);
std::string ReadFile(const std::string &linuxPath);
bool LinuxExists(const std::string &linuxPath);

/* The OS/2 name of a Linux name on drive C:, with backslashes. */
std::string CName(const std::string &linuxPath);

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /* Linux names of the work directories on C: and D:, and their OS/2 names. */
    std::string cDir;
    std::string dDir;
    std::string cName;
    std::string dName;

    std::string C(const std::string &rel) const { return cDir + "/" + rel; }
    std::string D(const std::string &rel) const { return dDir + "/" + rel; }
    std::string CN(const std::string &rel) const { return cName + "\\" + rel; }
    std::string DN(const std::string &rel) const { return dName + "\\" + rel; }
    /* Names as scripts give them: forward slashes, with a drive. */
    std::string KC(const std::string &rel) const { return "C:" + cDir + "/" + rel; }
    std::string KD(const std::string &rel) const { return "D:/" + dName.substr(3) + "/" + rel; }

  private:
    ULONG savedDisk = 0;
    std::string savedDirC;
    std::string savedDirD;
    std::string savedLinuxCwd;
};

#endif /* FILES_FIXTURE_H */
