// Round trips of every mapped character of every shipped encoding file: each code to UTF-8
// and back, all codes as one text, and the text of each character set of the escape encodings.
#include "encodingTestSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace {

/* One mapped code of a table file: its external bytes and its character. */
struct Code {
    std::string bytes;
    int ch;
};

/* What a table file maps, read independently of the loader. */
struct Table {
    char type = 0;
    int symbol = 0;
    std::vector<Code> codes;       /* in file order: pages as written, low byte ascending */
    std::set<int> leadBytes;       /* bytes that start a two-byte code */
};

std::string EncodingDir() { return SourceLibraryDir() + "/encoding"; }

std::vector<std::string> ShippedNames() {
    std::vector<std::string> names;
    if (DIR *d = opendir(EncodingDir().c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".enc") == 0) {
                names.push_back(name.substr(0, name.size() - 4));
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/* The lines of a file after its comment lines; the first is the type line. */
std::vector<std::string> FileLines(const std::string &name) {
    std::ifstream in(EncodingDir() + "/" + name + ".enc");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (lines.empty() && !line.empty() && line[0] == '#') {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

Table ReadTable(const std::string &name) {
    std::vector<std::string> lines = FileLines(name);
    Table table;
    if (lines.size() < 2) {
        return table;
    }
    table.type = lines[0][0];
    unsigned fallback = 0;
    int pageCount = 0;
    std::istringstream header(lines[1]);
    header >> std::hex >> fallback >> std::dec >> table.symbol >> pageCount;
    std::map<int, std::vector<int>> pages;
    std::vector<int> order;
    for (int p = 0; p < pageCount; p++) {
        size_t at = 2 + (size_t)p * 17;
        if (at + 16 >= lines.size()) {
            break;
        }
        int page = (int)strtol(lines[at].c_str(), nullptr, 16);
        std::vector<int> &chars = pages[page];
        for (int row = 0; row < 16; row++) {
            const std::string &text = lines[at + 1 + row];
            for (int i = 0; i < 16; i++) {
                chars.push_back((int)strtol(text.substr((size_t)i * 4, 4).c_str(), nullptr, 16));
            }
        }
        order.push_back(page);
    }
    for (const auto &entry : pages) {
        if (table.type == 'D') {
            break;
        }
        if (entry.first != 0) {
            table.leadBytes.insert(entry.first);
        }
    }
    for (int page : order) {
        const std::vector<int> &chars = pages[page];
        for (int low = 0; low < 256; low++) {
            int ch = chars[(size_t)low];
            if (ch == 0 && (page != 0 || low != 0)) {
                continue;
            }
            Code code;
            if (table.type == 'D' || page != 0) {
                code.bytes += (char)page;
            }
            code.bytes += (char)low;
            code.ch = ch;
            table.codes.push_back(code);
        }
    }
    return table;
}

std::string Utf(int ch) {
    char buffer[KEL_UTF_MAX + 1];
    int length = Kel_UniCharToUtf(ch, buffer);
    return std::string(buffer, (size_t)length);
}

/* Holds a reference to an encoding for the length of a test. */
class Held {
  public:
    explicit Held(const std::string &name) : encoding_(Kel_GetEncoding(nullptr, name.c_str())) {}
    ~Held() {
        if (encoding_ != nullptr) {
            Kel_FreeEncoding(encoding_);
        }
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    Kel_Encoding get() const { return encoding_; }

  private:
    Kel_Encoding encoding_;
};

class RoundTrip : public EncodingTest, public ::testing::WithParamInterface<std::string> {};

/* Every code of a table encoding converts to its character; the character converts back to
 * the code when it is the character's only code, and to the last of its codes in file order
 * otherwise (the loader's rule for many-to-one mappings). Skipped: single-byte entries of a
 * byte that also leads two-byte codes, which no input can reach, and in multi-byte files the
 * byte 0x5C when its own character is not U+005C (U+005C is sent to 0x5C). */
void CheckTable(const std::string &name) {
    Table table = ReadTable(name);
    ASSERT_TRUE(table.type == 'S' || table.type == 'D' || table.type == 'M') << name;
    ASSERT_FALSE(table.codes.empty()) << name;
    ASSERT_EQ(table.symbol, 0) << name << ": symbol files have other rules";
    Held encoding(name);
    ASSERT_NE(encoding.get(), nullptr) << name;

    std::map<int, std::string> lastCode;
    std::map<int, int> codesOf;
    std::vector<const Code *> reachable;
    for (const Code &code : table.codes) {
        if (code.bytes.size() == 1 && table.leadBytes.count((unsigned char)code.bytes[0]) != 0) {
            continue;
        }
        reachable.push_back(&code);
        lastCode[code.ch] = code.bytes;
        codesOf[code.ch]++;
    }
    std::string allBytes, allText;
    int failures = 0;
    for (const Code *code : reachable) {
        std::string text = Utf(code->ch);
        std::string back = ToUtf(encoding.get(), code->bytes);
        if (back != text && failures++ < 10) {
            ADD_FAILURE() << name << ": code " << ::testing::PrintToString(code->bytes)
                          << " gives " << ::testing::PrintToString(back) << ", not U+"
                          << std::hex << code->ch;
        }
        bool backslashRule = table.type == 'M' && code->ch == 0x5C;
        if (backslashRule) {
            continue;
        }
        std::string external = ToExternal(encoding.get(), text);
        if (external != lastCode[code->ch] && failures++ < 10) {
            ADD_FAILURE() << name << ": U+" << std::hex << code->ch << " gives "
                          << ::testing::PrintToString(external) << ", not "
                          << ::testing::PrintToString(lastCode[code->ch]);
        }
        if (codesOf[code->ch] == 1) {
            allBytes += code->bytes;
            allText += text;
        }
    }
    EXPECT_EQ(failures, 0) << name;
    EXPECT_GE(reachable.size(), table.type == 'S' ? 100u : 5000u) << name;
    /* All one-to-one codes as one text, so that codes meet the ends of the buffers. */
    EXPECT_TRUE(ToUtf(encoding.get(), allBytes) == allText) << name << ": whole text to UTF-8";
    EXPECT_TRUE(ToExternal(encoding.get(), allText) == allBytes) << name << ": whole text back";
}

/* The characters of a table encoding that a text of its character set can hold: the
 * one-to-one codes, without NUL and without codes whose first byte starts an escape. */
std::vector<int> CharacterSet(const std::string &tableName, const std::set<int> &escapeBytes) {
    Table table = ReadTable(tableName);
    std::map<int, int> codesOf;
    for (const Code &code : table.codes) {
        codesOf[code.ch]++;
    }
    std::vector<int> chars;
    for (const Code &code : table.codes) {
        if (code.ch == 0 || codesOf[code.ch] != 1 ||
            escapeBytes.count((unsigned char)code.bytes[0]) != 0 ||
            (code.bytes.size() == 1 && table.leadBytes.count((unsigned char)code.bytes[0]))) {
            continue;
        }
        chars.push_back(code.ch);
    }
    return chars;
}

/* An escape encoding converts the text of each of its character sets to its external form
 * and back unchanged, and the text of all of them mixed line by line. */
void CheckEscape(const std::string &name, const std::vector<std::string> &lines) {
    std::vector<std::string> tables;
    std::set<int> escapeBytes;
    for (size_t i = 1; i < lines.size(); i++) {
        std::istringstream words(lines[i]);
        std::string key, sequence;
        words >> key >> sequence;
        if (key.empty() || key == "name") {
            continue;
        }
        if (sequence.compare(0, 4, "\\x1b") == 0) {
            escapeBytes.insert(0x1B);
        } else if (sequence.compare(0, 2, "\\x") == 0) {
            escapeBytes.insert((int)strtol(sequence.substr(2, 2).c_str(), nullptr, 16));
        }
        if (key != "init" && key != "final" &&
            std::find(tables.begin(), tables.end(), key) == tables.end()) {
            tables.push_back(key);
        }
    }
    ASSERT_FALSE(tables.empty()) << name;
    Held encoding(name);
    ASSERT_NE(encoding.get(), nullptr) << name;
    std::string mixed;
    for (const std::string &table : tables) {
        std::vector<int> chars = CharacterSet(table, escapeBytes);
        ASSERT_GT(chars.size(), 60u) << name << " / " << table;
        std::string text;
        for (int ch : chars) {
            text += Utf(ch);
        }
        std::string external = ToExternal(encoding.get(), text);
        EXPECT_TRUE(ToUtf(encoding.get(), external) == text) << name << " / " << table;
        for (size_t i = 0; i < 100; i++) {
            mixed += Utf(chars[i * 7 % chars.size()]);
        }
        mixed += "\n";
    }
    EXPECT_TRUE(ToUtf(encoding.get(), ToExternal(encoding.get(), mixed)) == mixed) << name;
}

TEST_P(RoundTrip, EveryMappedCharacter) {
    const std::string &name = GetParam();
    std::vector<std::string> lines = FileLines(name);
    ASSERT_FALSE(lines.empty()) << name;
    if (lines[0][0] == 'E') {
        CheckEscape(name, lines);
    } else {
        CheckTable(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, RoundTrip, ::testing::ValuesIn(ShippedNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string id;
                             for (char c : info.param) {
                                 id += isalnum((unsigned char)c) ? c : '_';
                             }
                             return id;
                         });

TEST(RoundTripFiles, AllSixtyEightAreShipped) { EXPECT_EQ(ShippedNames().size(), 68u); }

}  // namespace
