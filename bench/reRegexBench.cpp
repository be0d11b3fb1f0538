/* Benchmarks of the regular-expression engine: compiling, finding matches in many lines and
 * extracting sub-matches, with and without back-references and the small DFA cache. */
#include "reEngine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

typedef std::u16string UStr;

// Widens each byte to one 16-bit unit without decoding, so the input has to be ASCII.
UStr Wide(const std::string &s) { return UStr(s.begin(), s.end()); }

const int ARE = REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES;

/* Log-like lines, one in seven with a date, a host name and a number to find. */
std::vector<UStr> Lines(int count) {
    std::vector<UStr> lines;
    for (int i = 0; i < count; i++) {
        std::string line = "line " + std::to_string(i) + ": the quick brown fox jumps over";
        if (i % 7 == 0) {
            line += " at 2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) +
                    " from host" + std::to_string(i % 13) + ".example.org port " +
                    std::to_string(1000 + i);
        } else {
            line += " the lazy dog, " + std::to_string(i * 37 % 1000) + " times";
        }
        lines.push_back(Wide(line));
    }
    return lines;
}

// Ties an expression to a scope. Do not copy it: each copy's destructor would free the same
// expression.
struct Compiled {
    ReRegex re;
    explicit Compiled(const char *pattern, int flags = ARE) {
        UStr p = Wide(pattern);
        if (KelReComp(&re, (const Kel_UniChar *)p.data(), p.size(), flags) != REG_OKAY) {
            re.magic = 0;
        }
    }
    ~Compiled() { KelReFree(&re); }
};

// Compiles and builds the lines before the timed loop, so only the searches are measured.
void MatchLines(benchmark::State &state, const char *pattern, size_t ranges, int eflags) {
    Compiled c(pattern);
    std::vector<UStr> lines = Lines(1000);
    std::vector<ReMatch> m(c.re.subexprCount + 1);
    // Entry 0 is the whole match and each group adds one, so a request for more ranges than the
    // pattern has is cut to the size of m.
    size_t wanted = ranges < m.size() ? ranges : m.size();
    long found = 0;
    for (auto _ : state) {
        for (const UStr &line : lines) {
            if (KelReExec(&c.re, (const Kel_UniChar *)line.data(), line.size(), nullptr, wanted,
                          m.data(), eflags) == REG_OKAY) {
                found++;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * (long)lines.size());
}

const char *const datePattern = "(\\d{4})-(\\d\\d)-(\\d\\d) from (\\w+)\\.([a-z.]+) port (\\d+)";

// With no ranges the engine only has to say whether a line matches.
void BM_FindDate(benchmark::State &state) { MatchLines(state, datePattern, 0, 0); }
void BM_WholeMatchDate(benchmark::State &state) { MatchLines(state, datePattern, 1, 0); }
void BM_SubmatchesDate(benchmark::State &state) { MatchLines(state, datePattern, 7, 0); }
void BM_SubmatchesDateSmallCache(benchmark::State &state) {
    MatchLines(state, datePattern, 7, REG_SMALL_CACHE);
}
void BM_LiteralWord(benchmark::State &state) { MatchLines(state, "lazy dog", 1, 0); }
void BM_Alternation(benchmark::State &state) {
    MatchLines(state, "(fox|dog|cat|bird) (jumps|times|sleeps)", 3, 0);
}
// Has its own loop because MatchLines compiles with the default flags, without REG_NOCASE.
void BM_NoCaseWords(benchmark::State &state) {
    Compiled c("\\m(QUICK|LAZY)\\M", ARE | REG_NOCASE);
    std::vector<UStr> lines = Lines(1000);
    ReMatch m[2];
    for (auto _ : state) {
        for (const UStr &line : lines) {
            KelReExec(&c.re, (const Kel_UniChar *)line.data(), line.size(), nullptr, 2, m, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * (long)lines.size());
}
void BM_BackReference(benchmark::State &state) { MatchLines(state, "(\\w)\\1", 2, 0); }
void BM_Lookahead(benchmark::State &state) { MatchLines(state, "\\w+(?= times)", 1, 0); }

// Freeing is inside the loop, so its cost counts as part of each compile.
void BM_Compile(benchmark::State &state) {
    UStr p = Wide(datePattern);
    for (auto _ : state) {
        ReRegex re;
        KelReComp(&re, (const Kel_UniChar *)p.data(), p.size(), ARE);
        KelReFree(&re);
    }
}

void BM_LongText(benchmark::State &state) {
    // Without a newline flag, $ holds only at the end of the whole text. That text ends with a
    // line that has no port, followed by a newline, so the candidates on earlier lines all fail
    // and the search goes through everything.
    Compiled c("host(\\d+)\\.example\\.org port (1[0-9]{3})$");
    UStr text;
    for (const UStr &line : Lines(2000)) {
        text += line;
        text += u'\n';
    }
    ReMatch m[3];
    for (auto _ : state) {
        KelReExec(&c.re, (const Kel_UniChar *)text.data(), text.size(), nullptr, 3, m, 0);
    }
    // Times 2 because each UTF-16 unit is two bytes.
    state.SetBytesProcessed(state.iterations() * (long)text.size() * 2);
}

} // namespace

BENCHMARK(BM_FindDate);
BENCHMARK(BM_WholeMatchDate);
BENCHMARK(BM_SubmatchesDate);
BENCHMARK(BM_SubmatchesDateSmallCache);
BENCHMARK(BM_LiteralWord);
BENCHMARK(BM_Alternation);
BENCHMARK(BM_NoCaseWords);
BENCHMARK(BM_BackReference);
BENCHMARK(BM_Lookahead);
BENCHMARK(BM_Compile);
BENCHMARK(BM_LongText);
