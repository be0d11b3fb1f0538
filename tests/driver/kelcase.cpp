/* Test driver that runs files of Kel test cases through Kel_EvalEx and compares each case's
 * completion code, result and (when given) errorInfo with the expected ones.
 *
 * Usage: kel_case_runner file.cases ...
 *
 * A case file holds cases one after another; text before the first case is a comment:
 *
 *     === name of the case
 *     script lines
 *     --- code
 *     expected result lines
 *     +++ errorInfo
 *     expected errorInfo lines
 *
 * "=== " starts a case and names it. The script runs up to the line "--- code", where code is
 * ok, error, return, break, continue or a number. The expected result follows, up to the next
 * "=== " line, a "+++ errorInfo" line or the end of the file; the optional errorInfo block
 * runs up to the next case. Lines of a block are joined by newlines, without a newline after
 * the last, and empty lines at the end of a block are dropped. All cases of one file run in
 * order in one interpreter, which has the test commands (test_echo, test_code, ...) of
 * tests/support/kelTestCommands.h and the memory channels (testchan, testxform) of
 * tests/support/kelTestChannel.h besides its own. The runner finds the script library from its
 * own location, as the shells do, so that trusted slave interpreters start with init.kel. The
 * exit status is 0 when every case passed.
 */
#include "kelInt.h"
#include "kelTestChannel.h"
#include "kelTestCommands.h"
#ifdef KELCASE_SETUP_HEADER
/* A runner built for another library starts it in each file's interpreter. */
#include KELCASE_SETUP_HEADER
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string name;
    int line = 0;
    std::string script;
    int code = KEL_OK;
    std::string result;
    bool checkErrorInfo = false;
    std::string errorInfo;
};

bool StartsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string Join(std::vector<std::string> lines)
{
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i > 0) {
            joined += '\n';
        }
        joined += lines[i];
    }
    return joined;
}

const char *codeNames[] = {"ok", "error", "return", "break", "continue"};

bool ParseCode(const std::string &text, int *codePtr)
{
    for (int i = 0; i < 5; i++) {
        if (text == codeNames[i]) {
            *codePtr = i;
            return true;
        }
    }
    char *end;
    long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') {
        return false;
    }
    *codePtr = (int)value;
    return true;
}

std::string CodeName(int code)
{
    return (code >= 0 && code < 5) ? codeNames[code] : std::to_string(code);
}

/* Reads the cases of a file; false (with a message) when the file is malformed. */
bool ReadCases(const char *path, std::vector<Case> *casesPtr)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    enum { PREAMBLE, SCRIPT, RESULT, ERROR_INFO } state = PREAMBLE;
    std::vector<std::string> block;
    std::string line;
    int lineNo = 0;

    auto finishBlock = [&]() {
        Case &c = casesPtr->back();
        if (state == RESULT) {
            c.result = Join(block);
        } else if (state == ERROR_INFO) {
            c.errorInfo = Join(block);
        }
        block.clear();
    };

    while (std::getline(in, line)) {
        lineNo++;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (StartsWith(line, "=== ")) {
            if (state == SCRIPT) {
                std::cerr << path << ":" << lineNo << ": case without a \"--- code\" line\n";
                return false;
            }
            if (state != PREAMBLE) {
                finishBlock();
            }
            Case c;
            c.name = line.substr(4);
            c.line = lineNo;
            casesPtr->push_back(c);
            block.clear();
            state = SCRIPT;
        } else if (state == SCRIPT && StartsWith(line, "--- ")) {
            Case &c = casesPtr->back();
            c.script = Join(block);
            block.clear();
            if (!ParseCode(line.substr(4), &c.code)) {
                std::cerr << path << ":" << lineNo << ": bad completion code \"" << line.substr(4)
                          << "\"\n";
                return false;
            }
            state = RESULT;
        } else if (state == RESULT && line == "+++ errorInfo") {
            finishBlock();
            casesPtr->back().checkErrorInfo = true;
            state = ERROR_INFO;
        } else if (state != PREAMBLE) {
            block.push_back(line);
        }
    }
    if (state == SCRIPT) {
        std::cerr << path << ": last case without a \"--- code\" line\n";
        return false;
    }
    if (state != PREAMBLE) {
        finishBlock();
    }
    return true;
}

/* Makes the script library of the build tree (library/ beside the runner's bin/) the library
 * path, leaving the encodings alone. */
void UseLibraryBeside(const char *argv0)
{
    char *exe = realpath(argv0, nullptr);
    if (exe == nullptr) {
        return;
    }
    std::string dir = exe;
    free(exe);
    for (int up = 0; up < 2; up++) {
        size_t slash = dir.rfind('/');
        dir = (slash == std::string::npos) ? std::string() : dir.substr(0, slash);
    }
    Kel_Obj *libraryDir = Kel_NewStringObj((dir + "/library").c_str(), -1);
    KelSetLibraryPath(Kel_NewListObj(1, &libraryDir));
}

/* Runs the cases of one file in a fresh interpreter; returns the number that failed. */
int RunFile(const char *path, const char *argv0)
{
    std::vector<Case> cases;
    if (!ReadCases(path, &cases)) {
        return 1;
    }
    Kel_Interp *interp = Kel_CreateInterp();
    UseLibraryBeside(argv0);
    kel_test::RegisterCommands(interp);
    kel_test::RegisterChannelCommands(interp);
#ifdef KELCASE_SETUP_HEADER
    if (KelCaseSetup(interp) != KEL_OK) {
        std::cout << path << ": set-up failed: " << Kel_GetStringResult(interp) << "\n";
        return 1;
    }
#endif

    int failed = 0;
    for (const Case &c : cases) {
        int code = Kel_EvalEx(interp, c.script.data(), (int)c.script.size(), 0);
        std::string result = Kel_GetString(Kel_GetObjResult(interp));
        std::string errorInfo;
        if (c.checkErrorInfo) {
            const char *info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
            errorInfo = (info != NULL) ? info : "";
        }
        if (code == c.code && result == c.result &&
            (!c.checkErrorInfo || errorInfo == c.errorInfo)) {
            continue;
        }
        failed++;
        std::cout << path << ":" << c.line << ": case \"" << c.name << "\" failed\n"
                  << "---- script:\n" << c.script << "\n"
                  << "---- expected " << CodeName(c.code) << ":\n" << c.result << "\n"
                  << "---- got " << CodeName(code) << ":\n" << result << "\n";
        if (c.checkErrorInfo) {
            std::cout << "---- expected errorInfo:\n" << c.errorInfo << "\n"
                      << "---- got errorInfo:\n" << errorInfo << "\n";
        }
    }
    Kel_DeleteInterp(interp);
    std::cout << path << ": " << cases.size() - (size_t)failed << " of " << cases.size()
              << " cases passed\n";
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " file.cases ...\n";
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; i++) {
        failed += RunFile(argv[i], argv[0]);
    }
    return failed == 0 ? 0 : 1;
}
