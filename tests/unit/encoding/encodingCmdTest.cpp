// Tests of the encoding command's procedure: conversions both ways, names, the system
// encoding and the argument errors.
#include "encodingTestSupport.h"
#include "kelTestInterp.h"

namespace {

// Calls the command procedure directly, without evaluating a script, so the first word is the
// command name that the usage messages repeat. The interpreter lives as long as the test, which
// lets a test read the result object itself after Run.
class EncodingCmd : public EncodingTest {
  protected:
    /* Runs the command with the given words; the result text is left in result_. */
    int Run(const std::vector<std::string> &words) {
        std::vector<Kel_Obj *> objv;
        for (const std::string &w : words) {
            Kel_Obj *o = Kel_NewStringObj(w.data(), (int)w.size());
            // Holds the object for the length of the call, whatever references the procedure takes
            // and drops on it.
            Kel_IncrRefCount(o);
            objv.push_back(o);
        }
        // The interpreter is shared by the runs of a test; without this, an earlier result could
        // be taken for the new one.
        Kel_ResetResult(interp_.interp());
        int code = Kel_EncodingObjCmd(nullptr, interp_.interp(), (int)objv.size(), objv.data());
        result_ = interp_.result();
        for (Kel_Obj *o : objv) {
            Kel_DecrRefCount(o);
        }
        return code;
    }
    TestInterp interp_;
    std::string result_;
};

TEST_F(EncodingCmd, ConvertsFromAndToAnEncoding) {
    /* Data given as text: each character below 256 stands for one byte. */
    ASSERT_EQ(Run({"encoding", "convertfrom", "cp850", "caf\xC2\x82"}), KEL_OK);
    // The data holds U+0082, written C2 82, and stands for byte 0x82, which is U+00E9 in cp850.
    EXPECT_EQ(result_, "caf\xC3\xA9");
    ASSERT_EQ(Run({"encoding", "convertto", "cp850", "caf\xC3\xA9"}), KEL_OK);
    int length;
    // The converted data is read as bytes from the object, because in a text 0x82 would be a
    // two-byte character.
    unsigned char *bytes = Kel_GetByteArrayFromObj(Kel_GetObjResult(interp_.interp()), &length);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), (size_t)length), "caf\x82");
    /* Without an encoding the system encoding is used. */
    std::string before = Kel_GetEncodingName(nullptr);
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, "iso8859-1"), KEL_OK);
    ASSERT_EQ(Run({"encoding", "convertfrom", "\xC3\xA9"}), KEL_OK);
    // C3 A9 is the one character U+00E9, so it stands for the single byte 0xE9, which iso8859-1
    // reads as U+00E9 again.
    EXPECT_EQ(result_, "\xC3\xA9");
    // The system encoding outlasts the test's interpreter, so the earlier one is put back.
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
}

TEST_F(EncodingCmd, SystemAndNames) {
    std::string before = Kel_GetEncodingName(nullptr);
    ASSERT_EQ(Run({"encoding", "system", "cp1252"}), KEL_OK);
    // Options may be shortened; "sys" fits no other option.
    ASSERT_EQ(Run({"encoding", "sys"}), KEL_OK);
    EXPECT_EQ(result_, "cp1252");
    EXPECT_EQ(Run({"encoding", "system", "nope"}), KEL_ERROR);
    EXPECT_EQ(result_, "unknown encoding \"nope\"");
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
    ASSERT_EQ(Run({"encoding", "names"}), KEL_OK);
    // The added blanks make the search match a whole name, at either end of the list too.
    EXPECT_NE((" " + result_ + " ").find(" cp850 "), std::string::npos);
}

TEST_F(EncodingCmd, ArgumentErrors) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // The conversions take one or two words after the option, so both none and three give the
    // usage message. With two, the first is looked up as an encoding.
    const Case cases[] = {
        {{"encoding"}, "wrong # args: should be \"encoding option ?arg ...?\""},
        {{"encoding", "convertfrom"}, "wrong # args: should be \"encoding convertfrom ?encoding? data\""},
        {{"encoding", "convertto", "a", "b", "c"}, "wrong # args: should be \"encoding convertto ?encoding? data\""},
        {{"encoding", "names", "x"}, "wrong # args: should be \"encoding names\""},
        {{"encoding", "system", "a", "b"}, "wrong # args: should be \"encoding system ?encoding?\""},
        {{"encoding", "convertfrom", "nope", "x"}, "unknown encoding \"nope\""},
        {{"encoding", "bogus"}, "bad option \"bogus\": must be convertfrom, convertto, names, or system"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Run(c.words), KEL_ERROR) << c.message;
        EXPECT_EQ(result_, c.message);
    }
}

} // namespace
