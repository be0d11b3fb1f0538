// The GIF and PPM photo formats: the fixtures of tests/fixtures/images read from files, raw
// bytes and base64 text against their expected pixels, hostile and truncated data, region
// reads, writing checked by Pillow and netpbm, two threads decoding at once, and a short pass
// of the formats' fuzz harness.
#include "qoFixture.h"

#include "../../fuzz/qoImgFuzz.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string fixtureDir = std::string(KEL_SOURCE_LIBRARY) + "/../tests/fixtures/images/";

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Base64(const std::string &bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) {
            v |= (unsigned char)bytes[i + 1] << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= (unsigned char)bytes[i + 2];
        }
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if (out.size() % 61 == 60) {
            out += '\n';
        }
    }
    return out;
}

/* Pixels as the fixtures' text has them: width, height and rrggbbaa words. */
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
};

Pixels ParsePixels(const std::string &text) {
    Pixels p;
    std::istringstream in(text);
    in >> p.width >> p.height;
    std::string word;
    while (in >> word) {
        p.rgba.push_back((uint32_t)std::stoul(word, nullptr, 16));
    }
    return p;
}

Pixels PhotoPixels(Qo_PhotoHandle photo) {
    Pixels p;
    Qo_PhotoImageBlock block;
    Qo_PhotoGetImage(photo, &block);
    p.width = block.width;
    p.height = block.height;
    for (int y = 0; y < block.height; y++) {
        for (int x = 0; x < block.width; x++) {
            const unsigned char *q = block.pixelPtr + y * block.pitch + x * block.pixelSize;
            p.rgba.push_back((uint32_t)q[block.offset[0]] << 24 |
                             (uint32_t)q[block.offset[1]] << 16 |
                             (uint32_t)q[block.offset[2]] << 8 | q[block.offset[3]]);
        }
    }
    return p;
}

/* Empty when the photo holds the expected pixels: the same colour where they are opaque,
 * alpha 0 where they are transparent; else where it differs first. */
std::string Compare(const Pixels &expected, const Pixels &got) {
    if (expected.width != got.width || expected.height != got.height ||
        got.rgba.size() != expected.rgba.size()) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (size_t i = 0; i < expected.rgba.size(); i++) {
        uint32_t e = expected.rgba[i], g = got.rgba[i];
        if ((e & 0xff) == 0 ? (g & 0xff) != 0 : e != g) {
            char buf[96];
            snprintf(buf, sizeof(buf), "pixel %d,%d is %08x, expected %08x",
                     (int)(i % (size_t)got.width), (int)(i / (size_t)got.width), g, e);
            return buf;
        }
    }
    return "";
}

/* A python3 that has Pillow: the system's, before one of a version manager. */
std::string PillowPython() {
    for (const char *candidate : {"/usr/bin/python3", "python3"}) {
        std::string cmd = std::string(candidate) + " -c 'import PIL' 2>/dev/null";
        if (system(cmd.c_str()) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string RunCommand(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == NULL) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

/* The pixels of an image file as Pillow decodes them, in the fixtures' text form
 * (transparent pixels 00000000). */
std::string PillowPixels(const std::string &path) {
    std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
        "w, h = im.size\npx = list(im.getdata())\nprint(w, h)\n"
        "for y in range(h):\n"
        "    print(' '.join('00000000' if p[3] == 0 else '%02x%02x%02x%02x' % p\n"
        "                   for p in px[y * w:(y + 1) * w]))\n";
    std::string scriptFile = qo_img_fuzz::ScratchFile("pixels.py");
    WriteFile(scriptFile, script);
    return RunCommand(PillowPython() + " " + scriptFile + " " + path + " 2>&1");
}

class ImgFormatTest : public QoTest {
  protected:
    void SetUp() override {
        Kel_ResetResult(interp());
        char tmpl[] = "/tmp/qoimgfmtXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        Eval("foreach i [image names] {image delete $i}");
        RunCommand("rm -rf '" + dir + "'");
    }
    /* A new photo named p read from a script fragment, e.g. "-file x.gif". */
    std::string Create(const std::string &options) {
        Eval("catch {image delete p}");
        return Eval(("image create photo p " + options).c_str());
    }
    /* Empty when the script runs without an error, else its message. */
    std::string Fails(const std::string &script) {
        std::string r = Eval(script.c_str());
        return r.compare(0, 7, "error: ") == 0 ? r : "";
    }
    Pixels Photo(const char *name = "p") { return PhotoPixels(Qo_FindPhoto(interp(), name)); }
    void SetBytes(const char *var, const std::string &bytes) {
        Kel_SetVar2Ex(interp(), var, NULL,
                      Kel_NewByteArrayObj((const unsigned char *)bytes.data(), (int)bytes.size()),
                      KEL_GLOBAL_ONLY);
    }
    std::string dir;
};

struct FixtureCase {
    const char *file;
    const char *format;
    const char *expected;
};

const FixtureCase gifCases[] = {
    {"pillow87a.gif", "gif", "pillow87a.txt"},
    {"pillow89a.gif", "gif", "pillow89a.txt"},
    {"pillow256.gif", "gif", "pillow256.txt"},
    {"interlace10.gif", "gif", "interlace10.txt"},
    {"transparent.gif", "gif", "transparent.txt"},
    {"truncated.gif", "gif", "truncated.txt"},
    {"frames.gif", "gif", "frames-0.txt"},
    {"frames.gif", "gif -index 0", "frames-0.txt"},
    {"frames.gif", "gif -index 1", "frames-1.txt"},
    {"frames.gif", "GIF89 -index 2", "frames-2.txt"},
};

TEST_F(ImgFormatTest, GifFixturesReadFromFilesRawBytesAndBase64) {
    for (const FixtureCase &c : gifCases) {
        Pixels expected = ParsePixels(ReadFile(fixtureDir + c.expected));
        std::string path = fixtureDir + c.file;
        std::string format = std::string(" -format {") + c.format + "}";
        ASSERT_EQ("p", Create("-file " + path + format)) << c.file;
        EXPECT_EQ("", Compare(expected, Photo())) << c.file << " " << c.format;

        SetBytes("raw", ReadFile(path));
        ASSERT_EQ("p", Create("-data $raw" + format)) << c.file;
        EXPECT_EQ("", Compare(expected, Photo())) << c.file << " raw " << c.format;

        Kel_SetVar(interp(), "text", Base64(ReadFile(path)).c_str(), KEL_GLOBAL_ONLY);
        ASSERT_EQ("p", Create("-data $text" + format)) << c.file;
        EXPECT_EQ("", Compare(expected, Photo())) << c.file << " base64 " << c.format;
    }
    // The transparent pixels are outside the valid region: alpha 0 in the photo; the 10-row
    // interlaced frame has its rows in order.
    ASSERT_EQ("p", Create("-file " + fixtureDir + "transparent.gif"));
    EXPECT_EQ(0u, Photo().rgba[5 * 1 + 3] & 0xff);
    ASSERT_EQ("p", Create("-file " + fixtureDir + "interlace10.gif"));
    EXPECT_EQ("25 230 77", Eval("p get 0 1"));
    EXPECT_EQ("225 30 181", Eval("p get 2 9"));
}

TEST_F(ImgFormatTest, GifPutAndReadTakeARegion) {
    // put of a GIF string: the picture at -to.
    ASSERT_EQ("p", Create(""));
    SetBytes("raw", ReadFile(fixtureDir + "pillow87a.gif"));
    ASSERT_EQ("", Fails("p put $raw -to 2 1"));
    EXPECT_EQ("9 6", Eval("image width p; list [image width p] [image height p]"));
    Pixels file = ParsePixels(ReadFile(fixtureDir + "pillow87a.txt"));
    Pixels got = Photo();
    EXPECT_EQ(file.rgba[0], got.rgba[1 * 9 + 2]);
    EXPECT_EQ(file.rgba[4 * 7 + 6], got.rgba[5 * 9 + 8]);

    // read -from x1 y1 x2 y2 of the frame at (1, 1) of a 4 x 3 screen, from (1, 0): the rows
    // above the frame are left out, and the frame's pixels land one row down.
    ASSERT_EQ("p", Create(""));
    ASSERT_EQ("", Fails("p read " + fixtureDir + "frames.gif -format {gif -index 2} -from 1 0 3 3"));
    got = Photo();
    ASSERT_EQ(2, got.width);
    ASSERT_EQ(3, got.height);
    EXPECT_EQ(0u, got.rgba[0] & 0xff);
    EXPECT_EQ(0x010203ffu, got.rgba[2]);
    EXPECT_EQ(0x040506ffu, got.rgba[3]);
}

TEST_F(ImgFormatTest, GifHeaderOnlyStoresNothing) {
    ASSERT_EQ("p", Create("-file " + fixtureDir + "header_only.gif"));
    Pixels got = Photo();
    EXPECT_EQ(5, got.width);
    EXPECT_EQ(4, got.height);
    for (uint32_t px : got.rgba) {
        EXPECT_EQ(0u, px & 0xff);
    }
    // Cut after the signature and size: still a picture of that size with nothing in it.
    SetBytes("raw", ReadFile(fixtureDir + "header_only.gif").substr(0, 10));
    ASSERT_EQ("p", Create("-data $raw"));
    EXPECT_EQ("5 4", Eval("list [image width p] [image height p]"));
}

/* GIF bytes: a signature, a screen of w x h with a 2-entry global table, then rest. */
std::string Gif(int w, int h, const std::string &rest, const char *sig = "GIF89a") {
    std::string s = sig;
    s += (char)(w & 0xff);
    s += (char)(w >> 8);
    s += (char)(h & 0xff);
    s += (char)(h >> 8);
    s += std::string("\x80\0\0", 3);
    s += std::string("\xff\0\0\0\0\xff", 6);
    return s + rest;
}

/* An image descriptor of w x h at (0, 0) with the packed byte, then rest. */
std::string Frame(int w, int h, const std::string &rest, int packed = 0) {
    std::string s = ",";
    s += std::string("\0\0\0\0", 4);
    s += (char)(w & 0xff);
    s += (char)(w >> 8);
    s += (char)(h & 0xff);
    s += (char)(h >> 8);
    s += (char)packed;
    return s + rest;
}

TEST_F(ImgFormatTest, GifErrorsOfHostileData) {
    // 2 x 1 pixels of index 1 then 0: min code size 2, clear, 1, 0, end.
    const std::string data = std::string("\x02\x02\x0c\x0a\x00", 5);
    struct {
        std::string bytes;
        const char *format;
        const char *error;
    } cases[] = {
        {Gif(0, 4, ""), "gif", "GIF image file \"inline data\" has dimension(s) <= 0"},
        {Gif(3, 0, ""), "gif", "GIF image file \"inline data\" has dimension(s) <= 0"},
        {Gif(2, 1, "").substr(0, 16), "gif", "error reading color map"},
        {Gif(2, 1, ";"), "gif", "no image data for this index"},
        {Gif(2, 1, Frame(2, 1, data) + ";"), "gif -index 1", "no image data for this index"},
        {Gif(2, 1, "!"), "gif", "error reading extension function code in GIF image"},
        {Gif(2, 1, "!\xf9\x04\x01\0"), "gif", "error reading extension in GIF image"},
        {Gif(2, 1, "!\xfe\x05" "ab"), "gif", "error reading extension in GIF image"},
        {Gif(2, 1, Frame(2, 1, "").substr(0, 6)), "gif",
         "couldn't read left/top/width/height in GIF image"},
        {Gif(2, 1, Frame(2, 1, "", 0x81) + "\x01\x02"), "gif", "error reading color map"},
        {Gif(2, 1, Frame(2, 1, std::string("\x0c\x02\xff\xff\0", 5))), "gif",
         "error reading GIF image: minimum code size above 11"},
        {Gif(2, 1, Frame(2, 1, data)), "gif -index", "no value given for \"-index\" option"},
        {Gif(2, 1, Frame(2, 1, data)), "gif -frame 1", "bad option name \"-frame\": must be -index"},
        {Gif(2, 1, Frame(2, 1, data)), "gif -index x", "expected integer but got \"x\""},
    };
    for (auto &c : cases) {
        SetBytes("raw", c.bytes);
        EXPECT_EQ(std::string("error: ") + c.error,
                  Create(std::string("-data $raw -format {") + c.format + "}"))
            << c.format;
    }
    // A frame that reads: the pixels after a clean decode.
    SetBytes("raw", Gif(2, 1, Frame(2, 1, data) + ";"));
    ASSERT_EQ("p", Create("-data $raw"));
    EXPECT_EQ("0 0 255", Eval("p get 0 0"));
    EXPECT_EQ("255 0 0", Eval("p get 1 0"));
    // The minimum code size read fails at the end of the data: the reader's own message.
    SetBytes("raw", Gif(2, 1, Frame(2, 1, "")));
    std::string error = Create("-data $raw");
    EXPECT_EQ(0u, error.find("error: error reading GIF image: ")) << error;
}

TEST_F(ImgFormatTest, GifTruncatedAnywhereKeepsWhatWasDecoded) {
    // Every prefix of a fixture reads or fails with a message; the pixels the data did not
    // reach are black (no transparency known) or transparent, never left over memory.
    // Before each, a picture of the same size in one colour is decoded, so that its freed
    // buffer, if reused, would show through where nothing was decoded.
    std::string bytes = ReadFile(fixtureDir + "pillow256.gif");
    Pixels full = ParsePixels(ReadFile(fixtureDir + "pillow256.txt"));
    std::string poison = dir + "/poison.gif";
    ASSERT_EQ("p", Create("-width 20 -height 17"));
    ASSERT_EQ("", Fails("p put #123456 -to 0 0 20 17; p write " + poison));
    for (size_t n = 10; n < bytes.size(); n += 7) {
        ASSERT_EQ("p", Create("-file " + poison));
        SetBytes("raw", bytes.substr(0, n));
        std::string r = Create("-data $raw");
        if (r != "p") {
            EXPECT_EQ(0u, r.find("error: ")) << n;
            continue;
        }
        Pixels got = Photo();
        ASSERT_EQ(full.rgba.size(), got.rgba.size());
        for (size_t i = 0; i < got.rgba.size(); i++) {
            ASSERT_TRUE(got.rgba[i] == full.rgba[i] || got.rgba[i] == 0x000000ffu ||
                        (got.rgba[i] & 0xff) == 0)
                << n << " " << i;
        }
    }
}

TEST_F(ImgFormatTest, GifSizesUpTo65535AndTheLimit) {
    // 40000 x 1 (beyond a signed 16-bit size): clear, then runs of index 1 via the writer.
    ASSERT_EQ("p", Create("-width 40000 -height 1"));
    ASSERT_EQ("", Eval("p put #0000ff -to 0 0 40000 1"));
    std::string path = dir + "/wide.gif";
    ASSERT_EQ("", Eval(("p write " + path + " -format gif").c_str()));
    ASSERT_EQ("p", Create("-file " + path));
    EXPECT_EQ("40000 1", Eval("list [image width p] [image height p]"));
    EXPECT_EQ("0 0 255", Eval("p get 39999 0"));

    // Wider than a GIF can say: refused after the signature.
    ASSERT_EQ("p", Create("-width 65536 -height 1"));
    ASSERT_EQ("", Fails("p put #0000ff -to 0 0 65536 1"));
    EXPECT_EQ("error: image too large for GIF format", Fails("p write " + path + " -format gif"));

    // A 65535 x 65535 screen is more than a photo may hold.
    SetBytes("raw", Gif(65535, 65535, Frame(65535, 65535, std::string("\x02\x01\x04\x00", 4))));
    EXPECT_EQ("error: image of 65535 x 65535 pixels is too large", Create("-data $raw"));
    ASSERT_EQ("p", Create(""));
    EXPECT_EQ("error: image of 65535 x 65535 pixels is too large", Eval("p put $raw"));
}

const FixtureCase ppmCases[] = {
    {"grey15.pgm", "", "grey15.txt"},
    {"comment.ppm", "", "comment.txt"},
    {"comments.ppm", " -format ppm", "comments.txt"},
};

TEST_F(ImgFormatTest, PpmFixtures) {
    for (const FixtureCase &c : ppmCases) {
        ASSERT_EQ("p", Create("-file " + fixtureDir + c.file + c.format)) << c.file;
        EXPECT_EQ("", Compare(ParsePixels(ReadFile(fixtureDir + c.expected)), Photo()))
            << c.file;
    }
    // Maximum 15: 15 is 255 and 7 is 119.
    ASSERT_EQ("p", Create("-file " + fixtureDir + "grey15.pgm"));
    EXPECT_EQ("255 255 255", Eval("p get 3 3"));
    EXPECT_EQ("119 119 119", Eval("p get 3 1"));

    // The file ends in its second strip: the first stays, then the message.
    ASSERT_EQ("p", Create(""));
    std::string shortFile = fixtureDir + "short.ppm";
    EXPECT_EQ("error: error reading PPM image file \"" + shortFile + "\": not enough data",
              Eval(("p read " + shortFile).c_str()));
    EXPECT_EQ("", Compare(ParsePixels(ReadFile(fixtureDir + "short.txt")), Photo()));

    // read -from 1 1: the first row is sought over and each row starts one pixel in.
    ASSERT_EQ("p", Create(""));
    ASSERT_EQ("", Fails("p read " + fixtureDir + "comments.ppm -from 1 1"));
    Pixels all = ParsePixels(ReadFile(fixtureDir + "comments.txt"));
    Pixels got = Photo();
    ASSERT_EQ(4, got.width);
    ASSERT_EQ(3, got.height);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(all.rgba[(y + 1) * 5 + x + 1], got.rgba[y * 4 + x]) << x << "," << y;
        }
    }
}

TEST_F(ImgFormatTest, PpmHeadersAndSamples) {
    struct {
        std::string bytes;
        std::string result; /* "" for a picture, else the error ({} stands for the file) */
        const char *pixel;  /* p get 1 0 */
    } cases[] = {
        {std::string("P6\n2 1\n255\n") + std::string("\1\2\3\4\5\6", 6), "", "4 5 6"},
        {std::string("P6\t2\r1 255 ") + std::string("\1\2\3\4\5\6", 6), "", "4 5 6"},
        {std::string("P6 2 1 255\n\n") + std::string("\1\2\3\4\5\6", 6), "", "3 4 5"},
        {"P5 2 1 7\n\x07\x09", "", "255 255 255"},
        {std::string("P5 2 1 1\n\x00\x01", 11), "", "255 255 255"},
        {"P6 0 1 255\n", "PPM image file \"{}\" has dimension(s) <= 0", ""},
        {"P6 2 -1 255\n", "PPM image file \"{}\" has dimension(s) <= 0", ""},
        {"P6 2 1 0\n", "PPM image file \"{}\" has bad maximum intensity value 0", ""},
        {"P6 2 1 256\n", "PPM image file \"{}\" has bad maximum intensity value 256", ""},
        {"P6 99999999999 1 255\n", "couldn't recognize data in image file \"{}\"", ""},
        {"P6 2 1 2147483648\n", "couldn't recognize data in image file \"{}\"", ""},
        {"P6 2x 1 255\n", "couldn't recognize data in image file \"{}\"", ""},
        {"P3 2 1 255\n", "couldn't recognize data in image file \"{}\"", ""},
        {"P6 2 1", "couldn't recognize data in image file \"{}\"", ""},
        {"P6 2 # 1 255", "couldn't recognize data in image file \"{}\"", ""},
        {"P6 40000 40000 255\n", "image of 40000 x 40000 pixels is too large", ""},
        {"P6 2 1 255\n\1\2\3", "error reading PPM image file \"{}\": not enough data", ""},
    };
    for (auto &c : cases) {
        std::string path = dir + "/case.ppm";
        WriteFile(path, c.bytes);
        std::string r = Create("-file " + path);
        std::string expected = c.result;
        size_t at = expected.find("{}");
        if (at != std::string::npos) {
            expected.replace(at, 2, path);
        }
        if (expected.empty()) {
            ASSERT_EQ("p", r) << c.bytes;
            EXPECT_EQ(c.pixel, Eval("p get 1 0")) << c.bytes;
        } else {
            EXPECT_EQ("error: " + expected, r) << c.bytes;
        }
    }
}

TEST_F(ImgFormatTest, GifWritingDecodedByPillowAndNetpbm) {
    ASSERT_NE("", PillowPython());
    // 256 opaque colours: GIF87a, every pixel as written.
    ASSERT_EQ("p", Create(""));
    ASSERT_EQ("", Eval("for {set y 0} {$y < 16} {incr y} {set row {}\n"
                       "for {set x 0} {$x < 16} {incr x} {lappend row [format #%02x%02x%02x "
                       "[expr {$x * 16 + $y}] [expr {255 - $x}] [expr {$y * 7}]]}\n"
                       "p put [list $row] -to 0 $y}"));
    std::string path = dir + "/opaque.gif";
    ASSERT_EQ("", Eval(("p write " + path + " -format gif").c_str()));
    EXPECT_EQ("GIF87a", ReadFile(path).substr(0, 6));
    Pixels written = Photo();
    EXPECT_EQ("", Compare(written, ParsePixels(PillowPixels(path))));
    std::string pnm = RunCommand("giftopnm " + path + " 2>/dev/null | pnmnoraw 2>/dev/null | head -2");
    EXPECT_EQ("P3\n16 16\n", pnm);

    // 255 colours and transparent pixels: GIF89a whose transparent pixels Pillow sees as such.
    ASSERT_EQ("", Eval("p blank"));
    ASSERT_EQ("", Eval("for {set i 0} {$i < 255} {incr i} {"
                       "p put [format #%02x%02x00 $i [expr {$i / 2}]] -to [expr {$i % 20}] "
                       "[expr {$i / 20 * 2}]}"));
    path = dir + "/alpha.gif";
    ASSERT_EQ("", Eval(("p write " + path + " -format gif").c_str()));
    EXPECT_EQ("GIF89a", ReadFile(path).substr(0, 6));
    written = Photo();
    EXPECT_EQ("", Compare(written, ParsePixels(PillowPixels(path))));
    // ... and it reads back the same through our own reader.
    ASSERT_EQ("q", Eval(("image create photo q -file " + path).c_str()));
    EXPECT_EQ("", Compare(written, Photo("q")));

    // One more colour is too many with transparency; the file holds only the signature.
    ASSERT_EQ("", Eval("p put #abcdef -to 19 25"));
    path = dir + "/toomany.gif";
    EXPECT_EQ("error: too many colors", Eval(("p write " + path + " -format gif").c_str()));
    EXPECT_EQ("GIF89a", ReadFile(path));

    // One colour: n = 2, a 4-entry table (entries 1 to 3 white), minimum code size 2.
    ASSERT_EQ("p", Create(""));
    ASSERT_EQ("", Eval("p put #123456 -to 0 0 5 3"));
    path = dir + "/one.gif";
    ASSERT_EQ("", Eval(("p write " + path + " -format gif").c_str()));
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(std::string("GIF87a\x05\0\x03\0\x91\0\0", 13), bytes.substr(0, 13));
    EXPECT_EQ(std::string("\x12\x34\x56\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12),
              bytes.substr(13, 12));
    EXPECT_EQ(std::string(",\0\0\0\0\x05\0\x03\0\0\x02", 11), bytes.substr(25, 11));
    EXPECT_EQ("", Compare(Photo(), ParsePixels(PillowPixels(path))));
}

TEST_F(ImgFormatTest, GifWritingLongRunsAndManyColours) {
    // Pictures that take each path of the run coder: long runs of few colours, flat areas
    // and noise at every table size; Pillow must decode each as written.
    ASSERT_NE("", PillowPython());
    const char *scripts[] = {
        "p put #102030 -to 0 0 700 500",
        "for {set y 0} {$y < 60} {incr y} {for {set x 0} {$x < 90} {incr x 9} {"
        "p put [format #%02x0000 [expr {($x / 9 + $y / 5) % 5 * 40}]] -to $x $y [expr {$x + 9 "
        "+ $y % 7}] [expr {$y + 1}]}}",
        "expr {srand(7)}; for {set y 0} {$y < 40} {incr y} {set row {}\n"
        "for {set x 0} {$x < 64} {incr x} {lappend row [format #%02x%02x%02x "
        "[expr {int(rand() * 8) * 30}] [expr {int(rand() * 4) * 80}] [expr {int(rand() * 8)}]]}\n"
        "p put [list $row] -to 0 $y}",
        "for {set i 0} {$i < 3} {incr i} {p put [format #0000%02x [expr {$i * 100}]] "
        "-to [expr {$i * 1000}] 0 [expr {$i * 1000 + 1000}] 30}",
    };
    int n = 0;
    for (const char *script : scripts) {
        ASSERT_EQ("p", Create(""));
        ASSERT_EQ("", Eval(script)) << script;
        std::string path = dir + "/runs" + std::to_string(n++) + ".gif";
        ASSERT_EQ("", Eval(("p write " + path).c_str())) << script;
        EXPECT_EQ("", Compare(Photo(), ParsePixels(PillowPixels(path)))) << script;
        ASSERT_EQ("q", Eval(("image create photo q -file " + path).c_str()));
        EXPECT_EQ("", Compare(Photo(), Photo("q"))) << script;
    }
}

TEST_F(ImgFormatTest, PpmWritingDecodedByPillowAndNetpbm) {
    ASSERT_NE("", PillowPython());
    // A GIF with transparent pixels read at (2, 1): the PPM holds the stored colour of every
    // pixel, transparent ones included, and black where nothing was ever written.
    ASSERT_EQ("p", Create(""));
    ASSERT_EQ("", Fails("p read " + fixtureDir + "transparent.gif -to 2 1"));
    std::string path = dir + "/out.ppm";
    ASSERT_EQ("", Fails("p write " + path + " -format ppm"));
    EXPECT_EQ("P6\n7 4\n255\n", ReadFile(path).substr(0, 11));
    Pixels stored = Photo();
    Pixels pillow = ParsePixels(PillowPixels(path));
    ASSERT_EQ(7, pillow.width);
    ASSERT_EQ(4, pillow.height);
    int transparent = 0;
    for (size_t i = 0; i < stored.rgba.size(); i++) {
        EXPECT_EQ(stored.rgba[i] >> 8, pillow.rgba[i] >> 8) << i;
        transparent += (stored.rgba[i] & 0xff) == 0;
    }
    EXPECT_GT(transparent, 7 + 2);
    EXPECT_EQ(0x000000ffu, pillow.rgba[0]);
    EXPECT_EQ("P3\n7 4\n255\n", RunCommand("pnmnoraw " + path + " 2>/dev/null | head -3"));

    // A photo read from a P6 file writes the same bytes after the header.
    ASSERT_EQ("p", Create("-file " + fixtureDir + "comment.ppm"));
    ASSERT_EQ("", Fails("p write " + path + " -format PPM"));
    std::string original = ReadFile(fixtureDir + "comment.ppm");
    EXPECT_EQ(original.substr(original.size() - 12), ReadFile(path).substr(11));
    // A directory cannot be written.
    std::string error = Fails("p write " + dir + " -format ppm");
    EXPECT_EQ(0u, error.find("error: couldn't open \"" + dir + "\"")) << error;
}

TEST_F(ImgFormatTest, TwoThreadsDecodeGifsAtOnce) {
    // Each thread runs a toolkit of its own and decodes the two interlaced fixtures over and
    // over; every decode must give the fixture's pixels.
    const char *files[2] = {"pillow256", "interlace10"};
    bool ok[2] = {false, false};
    std::string why[2];
    auto work = [&](int k) {
        Kel_Interp *interp = Kel_CreateInterp();
        if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK) {
            why[k] = Kel_GetStringResult(interp);
            return;
        }
        Pixels expected = ParsePixels(ReadFile(fixtureDir + files[k] + ".txt"));
        std::string script = "image create photo t -file " + fixtureDir + files[k] + ".gif";
        for (int i = 0; i < 200; i++) {
            if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
                why[k] = Kel_GetStringResult(interp);
                return;
            }
            why[k] = Compare(expected, PhotoPixels(Qo_FindPhoto(interp, "t")));
            if (!why[k].empty()) {
                return;
            }
            Kel_Eval(interp, "image delete t");
        }
        Kel_DeleteInterp(interp);
        ok[k] = true;
    };
    auto thread = [&](int k) {
        work(k);
        Kel_FinalizeThread();
    };
    std::thread a(thread, 0), b(thread, 1);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]) << why[0];
    EXPECT_TRUE(ok[1]) << why[1];
}

/* A few thousand inputs through the fuzz harness: the fixtures, every 5th prefix, and
 * bytes changed at random (the same on every run). */
TEST_F(ImgFormatTest, ShortFuzzPass) {
    const char *gifs[] = {"pillow87a.gif", "pillow89a.gif", "interlace10.gif", "frames.gif",
                          "transparent.gif", "truncated.gif", "header_only.gif"};
    const char *pnms[] = {"grey15.pgm", "comment.ppm", "comments.ppm", "short.ppm"};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto mutate = [&](std::string s) {
        int edits = 1 + (int)(next() % 4);
        for (int e = 0; e < edits && !s.empty(); e++) {
            size_t at = next() % s.size();
            switch (next() % 4) {
            case 0: s[at] = (char)next(); break;
            case 1: s[at] ^= (char)(1 << (next() % 8)); break;
            case 2: s.insert(at, 1, (char)next()); break;
            default: s.erase(at, 1 + next() % 4); break;
            }
        }
        return s;
    };
    auto gif = [](const std::string &prefix, const std::string &s) {
        std::string input = prefix + s;
        return qo_img_fuzz::FuzzGifString((const uint8_t *)input.data(), input.size());
    };
    for (const char *name : gifs) {
        std::string bytes = ReadFile(fixtureDir + name);
        std::string text = Base64(bytes);
        for (int index = 0; index < 3; index++) {
            std::string raw(1, (char)(index << 1)), b64(1, (char)(index << 1 | 1));
            ASSERT_TRUE(gif(raw, bytes)) << name;
            ASSERT_TRUE(gif(b64, text)) << name;
        }
        for (size_t n = 0; n < bytes.size(); n += 5) {
            ASSERT_TRUE(gif(std::string(1, '\0'), bytes.substr(0, n))) << name << " " << n;
        }
        for (int i = 0; i < 150; i++) {
            std::string m = mutate(bytes);
            ASSERT_TRUE(gif(std::string(1, (char)(next() & 6)), m)) << name << " " << i;
            std::string t = mutate(text);
            ASSERT_TRUE(gif(std::string(1, '\1'), t)) << name << " " << i;
        }
    }
    for (const char *name : pnms) {
        std::string bytes = ReadFile(fixtureDir + name);
        for (size_t n = 0; n < bytes.size() && n < 200; n += 3) {
            std::string s = bytes.substr(0, n);
            ASSERT_TRUE(qo_img_fuzz::FuzzPpmChannel((const uint8_t *)s.data(), s.size()))
                << name << " " << n;
        }
        for (int i = 0; i < 150; i++) {
            std::string m = mutate(bytes);
            ASSERT_TRUE(qo_img_fuzz::FuzzPpmChannel((const uint8_t *)m.data(), m.size()))
                << name << " " << i;
        }
    }
}

} // namespace
