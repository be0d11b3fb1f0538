// The process code pages: taken from the OS2_CODEPAGE setting (numbers separated by commas
// or blanks, the process code page first) or else from the codeset of the Linux locale.
#include "os2cp.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

/* The IBM code page number of each locale codeset, spelled without case, "-" or "_". */
struct CodesetPage {
    const char *codeset;
    ULONG codePage;
};

const CodesetPage codesetPages[] = {
    {"UTF8", 1208},       {"ANSIX3.41968", 1208}, {"ASCII", 1208},     {"USASCII", 1208},
    {"ISO88591", 819},    {"ISO88592", 912},      {"ISO88593", 913},   {"ISO88594", 914},
    {"ISO88595", 915},    {"ISO88596", 1089},     {"ISO88597", 813},   {"ISO88598", 916},
    {"ISO88599", 920},    {"ISO885910", 919},     {"ISO885913", 921},  {"ISO885915", 923},
    {"KOI8R", 878},       {"KOI8U", 1168},        {"CP1250", 1250},    {"CP1251", 1251},
    {"CP1252", 1252},     {"CP1253", 1253},       {"CP1254", 1254},    {"CP1255", 1255},
    {"CP1256", 1256},     {"CP1257", 1257},       {"CP1258", 1258},    {"CP437", 437},
    {"CP850", 850},       {"CP852", 852},         {"CP866", 866},      {"IBM437", 437},
    {"IBM850", 850},      {"IBM852", 852},        {"IBM866", 866},     {"EUCJP", 954},
    {"SHIFTJIS", 932},    {"SJIS", 932},          {"EUCKR", 970},      {"GB2312", 1383},
    {"GBK", 1386},        {"BIG5", 950},          {"CP949", 949},      {"TIS620", 874},
};

/* UTF-8; also the page of a codeset the table does not know: most Linux text today is UTF-8. */
constexpr ULONG kUtf8CodePage = 1208;
constexpr ULONG kFallbackCodePage = kUtf8CodePage;

ULONG CodePageOfCodeset(const char *codeset) {
    std::string key;
    for (const char *p = codeset; *p != '\0'; p++) {
        unsigned char b = static_cast<unsigned char>(*p);
        if (b == '-' || b == '_') {
            continue;
        }
        key += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
    }
    for (const CodesetPage &entry : codesetPages) {
        if (key == entry.codeset) {
            return entry.codePage;
        }
    }
    return kFallbackCodePage;
}

/* The name of the locale that sets the character type, chosen as the C library chooses it. */
const char *CtypeLocaleName() {
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

/* True when the locale's codeset is known from its name alone without loading it: the
 * built-in C locale, or a name that says UTF-8 (a locale of that name has that codeset, and
 * one that cannot be loaded falls back to the C locale, which gives the same code page). */
bool NamedUtf8OrC(const char *name) {
    if (getenv("LOCPATH") != nullptr) {
        return false;
    }
    if (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0) {
        return true;
    }
    const char *dot = strchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    std::string key;
    for (const char *p = dot + 1; *p != '\0' && *p != '@'; p++) {
        if (*p != '-' && *p != '_') {
            key += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
        }
    }
    return key == "UTF8";
}

/* The locale's codeset, read without changing the process locale. */
ULONG LocaleCodePage() {
    if (NamedUtf8OrC(CtypeLocaleName())) {
        return kUtf8CodePage;
    }
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        if (loc == static_cast<locale_t>(0)) {
            return kFallbackCodePage;
        }
    }
    ULONG codePage = CodePageOfCodeset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return codePage;
}

/* The numbers of the setting, or an empty list when it holds anything else. */
std::vector<ULONG> ParseSetting(const char *setting) {
    std::vector<ULONG> pages;
    const char *p = setting;
    for (;;) {
        while (*p == ' ' || *p == ',' || *p == '\t') {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        if (*p < '0' || *p > '9') {
            return {};
        }
        char *end;
        unsigned long value = strtoul(p, &end, 10);
        if (value == 0 || value > 65535) {
            return {};
        }
        pages.push_back(static_cast<ULONG>(value));
        p = end;
    }
    return pages;
}

/* Read at each query, so that a process that changes its settings sees the new answer. */
std::vector<ULONG> CodePages() {
    std::vector<ULONG> pages;
    const char *setting = getenv("OS2_CODEPAGE");
    if (setting != nullptr) {
        pages = ParseSetting(setting);
    }
    if (pages.empty()) {
        pages.push_back(LocaleCodePage());
    }
    return pages;
}

} // namespace

extern "C" {

APIRET DosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP) {
    if (arCP == nullptr || pcCP == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<ULONG> pages = CodePages();
    size_t fit = cb / sizeof(ULONG);
    size_t count = pages.size() < fit ? pages.size() : fit;
    for (size_t i = 0; i < count; i++) {
        arCP[i] = pages[i];
    }
    *pcCP = static_cast<ULONG>(count * sizeof(ULONG));
    return count < pages.size() ? ERROR_CPLIST_TOO_SMALL : NO_ERROR;
}

} // extern "C"
