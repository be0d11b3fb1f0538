/* Temporary NUL terminator that the parsers put after a counted text while they scan it, so
 * that the UTF-8, backslash and number decoders stop there. */
#ifndef KEL_PARSE_GUARD_H
#define KEL_PARSE_GUARD_H

/* Puts a NUL at end unless one is there already, and puts the original byte back when the
 * guard goes out of scope. */
class KelParseEndGuard {
public:
    explicit KelParseEndGuard(const char *end) : end_(const_cast<char *>(end)), saved_(*end) {
        if (saved_ != '\0') {
            *end_ = '\0';
        }
    }
    ~KelParseEndGuard() {
        if (saved_ != '\0') {
            *end_ = saved_;
        }
    }
    KelParseEndGuard(const KelParseEndGuard &) = delete;
    KelParseEndGuard &operator=(const KelParseEndGuard &) = delete;

private:
    char *end_;
    char saved_;
};

#endif /* KEL_PARSE_GUARD_H */
