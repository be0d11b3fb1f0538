// Tests of the system encoding: the host's process code page from the locale or the
// OS2_CODEPAGE setting, the code-page names, and the initial system encoding.
#include "encodingTestSupport.h"
#include "kelOS2Int.h"

#include <os2cp.h>

#include <locale.h>

namespace {

/* Sets or clears environment variables for one test and puts them back afterwards. */
class ScopedEnv {
  public:
    // Saves the current state before each change, even when the same name is set repeatedly. A
    // null value removes the variable.
    void Set(const char *name, const char *value) {
        const char *old = getenv(name);
        // The old value is copied before setenv or unsetenv can invalidate the pointer. The braces
        // fill Saved in its member order.
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // Undoing in reverse matters when a name was set twice: with LC_ALL set to X and then Y,
        // the last step back restores what was there before X.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        // Keeps a variable that was set to nothing apart from one that was not set.
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Asks by building a locale object, which leaves the locale of the process alone. Tests use it to
// skip cases the machine has no locale for.
bool LocaleExists(const char *name) {
    locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(loc);
    return true;
}

// Reports a failure with EXPECT_EQ, since ASSERT_EQ cannot be used in a function that returns a
// value. The zeroed array then makes the result 0, which matches no expected page.
ULONG FirstCodePage() {
    ULONG pages[4] = {0, 0, 0, 0};
    ULONG length = 0;
    EXPECT_EQ(DosQueryCp(sizeof(pages), pages, &length), (APIRET)NO_ERROR);
    return pages[0];
}

TEST(HostCodePage, SettingGivesTheListAndATooSmallBufferHoldsWhatFits) {
    ScopedEnv env;
    env.Set("OS2_CODEPAGE", "850, 437");
    ULONG pages[2] = {0, 0};
    ULONG length = 0;
    EXPECT_EQ(DosQueryCp(sizeof(pages), pages, &length), (APIRET)NO_ERROR);
    // The length counts bytes, not entries: two code pages give 2 * sizeof(ULONG).
    EXPECT_EQ(length, 2 * sizeof(ULONG));
    EXPECT_EQ(pages[0], 850u);
    EXPECT_EQ(pages[1], 437u);

    // Clearing both slots keeps the 437 of the first call from hiding a write past the one entry
    // that fits.
    pages[0] = pages[1] = 0;
    EXPECT_EQ(DosQueryCp(sizeof(ULONG), pages, &length), (APIRET)ERROR_CPLIST_TOO_SMALL);
    EXPECT_EQ(length, sizeof(ULONG));
    EXPECT_EQ(pages[0], 850u);
    EXPECT_EQ(pages[1], 0u);
    EXPECT_EQ(DosQueryCp(0, pages, &length), (APIRET)ERROR_CPLIST_TOO_SMALL);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(DosQueryCp(sizeof(pages), nullptr, &length), (APIRET)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryCp(sizeof(pages), pages, nullptr), (APIRET)ERROR_INVALID_PARAMETER);
}

TEST(HostCodePage, TheLocaleCodesetDecidesWithoutASetting) {
    struct Case {
        const char *setting; /* OS2_CODEPAGE, or NULL */
        const char *locale;  /* LC_ALL */
        ULONG codePage;
    };
    const Case cases[] = {
        {nullptr, "C.UTF-8", 1208},
        {nullptr, "C", 1208},           /* plain ASCII: taken as UTF-8 */
        {nullptr, "POSIX", 1208},
        {nullptr, "xx_NOWHERE.FOO", 1208}, /* a locale that does not exist reads as C */
        {nullptr, "xx_NOWHERE.utf8@euro", 1208},
        {"abc", "C.UTF-8", 1208},        /* a broken setting is ignored */
        {"0", "C.UTF-8", 1208},
        {"866", "C.UTF-8", 866},
    };
    // The environment object lives inside the loop, so each case is undone before the next one
    // starts. LC_ALL outranks LC_CTYPE and LANG, so the machine's own values of those do not
    // matter.
    for (const Case &c : cases) {
        ScopedEnv env;
        env.Set("OS2_CODEPAGE", c.setting);
        env.Set("LC_ALL", c.locale);
        EXPECT_EQ(FirstCodePage(), c.codePage) << (c.setting ? c.setting : "-") << " " << c.locale;
    }
    // Without this check a machine that lacks the locale would read it as C and report 1208
    // instead of 819.
    if (LocaleExists("en_US.ISO-8859-1")) {
        ScopedEnv env;
        env.Set("OS2_CODEPAGE", nullptr);
        env.Set("LC_ALL", "en_US.ISO-8859-1");
        EXPECT_EQ(FirstCodePage(), 819u);
        /* LC_ALL first, then LC_CTYPE, then LANG; an empty one counts as unset. */
        env.Set("LC_ALL", "");
        env.Set("LC_CTYPE", "C.UTF-8");
        env.Set("LANG", "en_US.ISO-8859-1");
        // With LC_ALL empty, LC_CTYPE decides and gives 1208. Once that is removed, LANG is next
        // and gives 819.
        EXPECT_EQ(FirstCodePage(), 1208u);
        env.Set("LC_CTYPE", nullptr);
        EXPECT_EQ(FirstCodePage(), 819u);
    }
}

TEST(CodePageNames, NamedAndNumberedCodePages) {
    struct Case {
        unsigned long codePage;
        const char *name;
    };
    // Some numbers map to a name of their own, such as 819 to iso8859-1. The rest become "cp" and
    // the number, as 4711 shows, whether or not such an encoding exists.
    const Case cases[] = {{1208, "utf-8"}, {850, "cp850"},      {437, "cp437"},  {1252, "cp1252"},
                          {819, "iso8859-1"}, {923, "iso8859-15"}, {878, "koi8-r"}, {954, "euc-jp"},
                          {932, "cp932"}, {1383, "euc-cn"},     {4711, "cp4711"}};
    for (const Case &c : cases) {
        char buffer[32];
        KelOS2CodePageEncoding(c.codePage, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.name) << c.codePage;
    }
}

using SystemEncoding = EncodingTest;

TEST_F(SystemEncoding, UnderAUtf8LocaleTextLeavesAsUtf8) {
    std::string before = Kel_GetEncodingName(nullptr);
    ScopedEnv env;
    env.Set("OS2_CODEPAGE", nullptr);
    env.Set("LC_ALL", "C.UTF-8");
    // The environment is read during this call, so the variables must be set before it.
    KelpSetInitialEncodings();
    EXPECT_STREQ(Kel_GetEncodingName(nullptr), "utf-8");
    /* File names, environment strings and console text go out unchanged. */
    std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC";
    // The text mixes one-, two- and three-byte sequences, so equality in both directions shows
    // that no byte is converted.
    EXPECT_EQ(ToExternal(nullptr, text), text);
    EXPECT_EQ(ToUtf(nullptr, text), text);
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
}

TEST_F(SystemEncoding, ACodePageSettingSelectsItsEncodingFile) {
    std::string before = Kel_GetEncodingName(nullptr);
    struct Case {
        const char *setting;
        const char *encoding;
    };
    // The last case runs while iso8859-1 is still selected from the one before, so "identity" also
    // shows that a failed lookup does not keep the previous encoding.
    const Case cases[] = {{"850", "cp850"}, {"1251", "cp1251"}, {"819", "iso8859-1"},
                          {"4711", "identity"} /* no such file: the default */};
    for (const Case &c : cases) {
        ScopedEnv env;
        env.Set("OS2_CODEPAGE", c.setting);
        KelpSetInitialEncodings();
        EXPECT_STREQ(Kel_GetEncodingName(nullptr), c.encoding) << c.setting;
    }
    {
        ScopedEnv env;
        env.Set("OS2_CODEPAGE", "850");
        KelpSetInitialEncodings();
        // The two UTF-8 bytes C3 A9 become the single byte 82, the code of that letter in code
        // page 850.
        EXPECT_EQ(ToExternal(nullptr, "caf\xC3\xA9"), "caf\x82");
    }
    // The system encoding is shared by the whole process, so later tests would otherwise inherit
    // cp850.
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
}

} // namespace
