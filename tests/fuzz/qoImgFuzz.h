/* The photo formats' fuzz harness: GIF bytes or base64 text into the string reader, PPM bytes
 * into the file reader through a memory channel; what reads is written back and must read the
 * same. Inputs that declare more than a small picture are skipped. */
#ifndef QO_IMG_FUZZ_H
#define QO_IMG_FUZZ_H

#include "qoFuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace qo_img_fuzz {

/* Pictures larger than this are skipped: the decoders, not the allocator, are under test. */
const long long maxPixels = 1 << 16;

/* A read-only channel over a byte string, seekable. */
struct MemSource {
    const unsigned char *data;
    size_t length, pos;
};

inline int MemInput(ClientData instanceData, char *buf, int toRead, int *) {
    MemSource *src = static_cast<MemSource *>(instanceData);
    size_t n = src->length - src->pos;
    if ((size_t)toRead < n) {
        n = (size_t)toRead;
    }
    memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return (int)n;
}

inline int MemSeek(ClientData instanceData, long offset, int mode, int *errorCodePtr) {
    MemSource *src = static_cast<MemSource *>(instanceData);
    long base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? (long)src->pos : (long)src->length;
    if (base + offset < 0) {
        *errorCodePtr = EINVAL;
        return -1;
    }
    src->pos = (size_t)(base + offset) > src->length ? src->length : (size_t)(base + offset);
    return (int)(base + offset);
}

inline int MemClose(ClientData, Kel_Interp *) { return 0; }
inline void MemWatch(ClientData, int) {}
inline int MemGetHandle(ClientData, int, ClientData *) { return KEL_ERROR; }

inline Kel_Channel OpenMemChannel(MemSource *src) {
    static Kel_ChannelType type = [] {
        Kel_ChannelType t;
        memset(&t, 0, sizeof(t));
        t.typeName = "imgfuzz";
        t.version = KEL_CHANNEL_VERSION_2;
        t.closeProc = MemClose;
        t.inputProc = MemInput;
        t.seekProc = MemSeek;
        t.watchProc = MemWatch;
        t.getHandleProc = MemGetHandle;
        return t;
    }();
    static int counter = 0;
    std::string name = "imgfuzz" + std::to_string(counter++);
    Kel_Channel chan = Kel_CreateChannel(&type, name.c_str(), src, KEL_READABLE);
    Kel_SetChannelOption(NULL, chan, "-translation", "binary");
    Kel_SetChannelOption(NULL, chan, "-encoding", "binary");
    return chan;
}

/* A file name in a directory of this process, for the write-back round trips. */
inline std::string ScratchFile(const char *name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/qoimgfuzzXXXXXX";
        const char *made = mkdtemp(tmpl);
        return std::string(made != NULL ? made : "/tmp");
    }();
    return dir + "/" + name;
}

/* A fresh empty photo named name. */
inline Qo_PhotoHandle NewPhoto(Kel_Interp *interp, const char *name) {
    std::string script = std::string("image create photo ") + name;
    if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
        abort();
    }
    return Qo_FindPhoto(interp, name);
}

inline void DeletePhoto(Kel_Interp *interp, const char *name) {
    std::string script = std::string("image delete ") + name;
    Kel_Eval(interp, script.c_str());
}

/* The photo's pixels as a block over its own buffer. */
inline Qo_PhotoImageBlock PhotoBlock(Qo_PhotoHandle photo) {
    Qo_PhotoImageBlock block;
    Qo_PhotoGetImage(photo, &block);
    return block;
}

/* The same size, and the same colour where the first is opaque; alpha 0 stays alpha 0 when
 * withAlpha is set. */
inline bool SamePixels(Qo_PhotoHandle a, Qo_PhotoHandle b, bool withAlpha) {
    Qo_PhotoImageBlock ba = PhotoBlock(a), bb = PhotoBlock(b);
    if (ba.width != bb.width || ba.height != bb.height) {
        return false;
    }
    for (int y = 0; y < ba.height; y++) {
        for (int x = 0; x < ba.width; x++) {
            const unsigned char *pa = ba.pixelPtr + y * ba.pitch + x * 4;
            const unsigned char *pb = bb.pixelPtr + y * bb.pitch + x * 4;
            if (withAlpha && (pa[3] == 0) != (pb[3] == 0)) {
                return false;
            }
            if ((!withAlpha || pa[3] != 0) && memcmp(pa, pb, 3) != 0) {
                return false;
            }
        }
    }
    return true;
}

/* Input: a first byte choosing raw bytes (even) or base64 text (odd) and the frame (bits 1-2),
 * then the GIF. Base64 input is the text as given, so that the text decoder is fuzzed too.
 * A picture that reads is written as a GIF and read back: it must come back the same. */
inline bool FuzzGifString(const uint8_t *data, size_t size) {
    if (size < 1) {
        return true;
    }
    Kel_Interp *interp = QoFuzzInterp();
    Kel_Obj *dataObj = Kel_NewByteArrayObj(data + 1, (int)(size - 1));
    Kel_IncrRefCount(dataObj);
    std::string formatText = "gif -index " + std::to_string((data[0] >> 1) & 3);
    Kel_Obj *format = Kel_NewStringObj(formatText.c_str(), -1);
    Kel_IncrRefCount(format);
    bool ok = true;
    int width = 0, height = 0;
    Kel_ResetResult(interp);
    if (qoImgFmtGIF.stringMatchProc(dataObj, format, &width, &height, interp) &&
        (long long)width * height <= maxPixels) {
        Qo_PhotoHandle photo = NewPhoto(interp, "fuzzgif");
        int code = qoImgFmtGIF.stringReadProc(interp, dataObj, format, photo, 0, 0, width,
                                              height, 0, 0);
        Qo_PhotoImageBlock block = PhotoBlock(photo);
        if (code == KEL_OK && block.width > 0 && block.height > 0) {
            std::string path = ScratchFile("back.gif");
            Kel_ResetResult(interp);
            if (qoImgFmtGIF.fileWriteProc(interp, path.c_str(), NULL, &block) == KEL_OK) {
                std::string script = "image create photo fuzzback -file " + path;
                if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
                    ok = false;
                } else {
                    ok = SamePixels(photo, Qo_FindPhoto(interp, "fuzzback"), true);
                    DeletePhoto(interp, "fuzzback");
                }
            } else if (strcmp(Kel_GetStringResult(interp), "too many colors") != 0) {
                ok = false;
            }
        }
        DeletePhoto(interp, "fuzzgif");
    }
    Kel_DecrRefCount(format);
    Kel_DecrRefCount(dataObj);
    return ok;
}

/* Input: a PPM or PGM file, read from a memory channel whole and again from (size % 3,
 * size % 2); what reads is written as P6 and read back with the same colours. */
inline bool FuzzPpmChannel(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    Qo_ImageFileMatchProcOld *match =
        reinterpret_cast<Qo_ImageFileMatchProcOld *>(
            reinterpret_cast<void (*)(void)>(qoImgFmtPPM.fileMatchProc));
    Qo_ImageFileReadProcOld *read = reinterpret_cast<Qo_ImageFileReadProcOld *>(
        reinterpret_cast<void (*)(void)>(qoImgFmtPPM.fileReadProc));
    Qo_ImageFileWriteProcOld *write = reinterpret_cast<Qo_ImageFileWriteProcOld *>(
        reinterpret_cast<void (*)(void)>(qoImgFmtPPM.fileWriteProc));
    MemSource src = {data, size, 0};
    Kel_Channel chan = OpenMemChannel(&src);
    bool ok = true;
    int width = 0, height = 0;
    if (match(chan, "fuzz", "ppm", &width, &height) && width > 0 && height > 0 &&
        (long long)width * height <= maxPixels) {
        Qo_PhotoHandle photo = NewPhoto(interp, "fuzzppm");
        for (int pass = 0; pass < 2; pass++) {
            int srcX = pass == 0 ? 0 : (int)(size % 3), srcY = pass == 0 ? 0 : (int)(size % 2);
            Kel_Seek(chan, 0, SEEK_SET);
            Kel_ResetResult(interp);
            read(interp, chan, "fuzz", "ppm", photo, 0, 0, width - srcX, height - srcY, srcX,
                 srcY);
        }
        Qo_PhotoImageBlock block = PhotoBlock(photo);
        if (block.width > 0 && block.height > 0) {
            std::string path = ScratchFile("back.ppm");
            if (write(interp, path.c_str(), "ppm", &block) != KEL_OK) {
                ok = false;
            } else {
                std::string script = "image create photo fuzzback -file " + path;
                ok = Kel_Eval(interp, script.c_str()) == KEL_OK &&
                     SamePixels(photo, Qo_FindPhoto(interp, "fuzzback"), false);
                DeletePhoto(interp, "fuzzback");
            }
        }
        DeletePhoto(interp, "fuzzppm");
    }
    Kel_Close(NULL, chan);
    return ok;
}

} // namespace qo_img_fuzz

#endif /* QO_IMG_FUZZ_H */
