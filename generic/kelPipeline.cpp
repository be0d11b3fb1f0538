/* Command pipelines: the words with their redirections, the pipes and files between the
 * stages, one child per stage, and the "pipe" channel over a pipeline's ends. */
#include "kelInt.h"

#include <cstring>

namespace {

/* What to do with a redirection file when the pipeline is built. */
enum Disposal { kKeep = 0, kClose = 1, kRelease = 2 };

/* A redirection end: the file and what becomes of it. */
struct Redirect {
    // A null file with kKeep means the end is still open to choice: the second pass then picks a
    // literal, a pipe, a temporary file or a standard channel for it.
    KelFile file = nullptr;
    // Tells who owns the handle. When error output shares the output file, one of the two ends
    // carries kClose or kRelease and the other kKeep, so the handle is disposed of once.
    Disposal disposal = kKeep;

    // Gives the handle up as its disposal says: kClose closes the file, kRelease frees just the
    // handle made for a channel and leaves the channel open, kKeep touches nothing. Both fields
    // are reset, so a second Drop does nothing.
    void Drop() {
        if (disposal == kClose) {
            KelpCloseFile(file);
        } else if (disposal == kRelease) {
            Kel_Free(reinterpret_cast<char *>(file));
        }
        file = nullptr;
        disposal = kKeep;
    }
};

/* Opens the target of a redirection: "@" and a channel name when atOK, else a file name;
 * the target is the rest of the word or, when that is empty, the next word. NULL with a
 * message in the interpreter. */
KelFile FileForRedirect(Kel_Interp *interp, const char *spec, bool atOK, const char *arg,
                        const char *nextArg, int flags, int *skipPtr, Disposal *disposalPtr) {
    *skipPtr = 1;
    // After ">>" the callers pass atOK as false, so ">>@x" names a file "@x" rather than a
    // channel.
    bool channel = atOK && *spec == '@';
    if (channel) {
        spec++;
    }
    // Decides how many words the caller must take out: ">out" gives the name "out" and leaves the
    // skip at 1, while ">" followed by "out" takes the next word and sets it to 2. For "@" alone
    // the next word is the channel name.
    if (*spec == '\0') {
        if (nextArg == nullptr) {
            Kel_AppendResult(interp, "can't specify \"", arg, "\" as last word in command",
                             (char *)NULL);
            return nullptr;
        }
        spec = nextArg;
        *skipPtr = 2;
    }
    bool writing = (flags & KEL_O_WRONLY) != 0;
    if (channel) {
        Kel_Channel chan = Kel_GetChannel(interp, spec, nullptr);
        if (chan == nullptr) {
            return nullptr;
        }
        // The handle is asked for in the direction of the redirection, so a channel opened just
        // for reading gives NULL after ">@" and ends in the message below.
        KelFile file = KelpMakeFile(chan, writing ? KEL_WRITABLE : KEL_READABLE);
        if (file == nullptr) {
            Kel_AppendResult(interp, "channel \"", Kel_GetChannelName(chan), "\" wasn't opened for ",
                             writing ? "writing" : "reading", (char *)NULL);
            return nullptr;
        }
        *disposalPtr = kRelease;
        // Output still buffered in the channel goes out first; the child writes to the handle
        // directly, and its output would otherwise land ahead of text written earlier.
        if (writing) {
            Kel_Flush(chan);
        }
        return file;
    }
    Kel_DString nameString;
    const char *name = Kel_TranslateFileName(interp, spec, &nameString);
    if (name == nullptr) {
        return nullptr;
    }
    KelFile file = KelpOpenFile(name, flags);
    Kel_DStringFree(&nameString);
    if (file == nullptr) {
        // The message quotes spec, the name as the user wrote it, because the buffer behind the
        // translated name has just been freed.
        Kel_AppendResult(interp, "couldn't ", writing ? "write" : "read", " file \"", spec,
                         "\": ", Kel_PosixError(interp), (char *)NULL);
        return nullptr;
    }
    *disposalPtr = kClose;
    return file;
}

/* A standard channel's handle for a direction, released (not closed) when done. */
void UseStdChannel(Redirect &end, int type, int direction) {
    // With no such channel, or none usable in this direction, the end stays null with kKeep, and
    // the null handle is passed on to the child's creation.
    Kel_Channel chan = Kel_GetStdChannel(type);
    if (chan != nullptr) {
        end.file = KelpMakeFile(chan, direction);
        if (end.file != nullptr) {
            end.disposal = kRelease;
        }
    }
}

// Accepts exactly "|" and "|&"; a longer word such as "|x" is an ordinary argument here. The flag
// is written on a match only, so the caller has to initialise it.
bool IsBar(const char *word, bool *joinErrorPtr) {
    if (word[0] != '|') {
        return false;
    }
    if (word[1] == '\0') {
        *joinErrorPtr = false;
        return true;
    }
    if (word[1] == '&' && word[2] == '\0') {
        *joinErrorPtr = true;
        return true;
    }
    return false;
}

// Takes a null pointer for an end the caller did not ask for and a null handle for one never
// opened. Clearing the handle lets the same variable be passed again without a double close.
void CloseIfSet(KelFile *filePtr) {
    if (filePtr != nullptr && *filePtr != nullptr) {
        KelpCloseFile(*filePtr);
        *filePtr = nullptr;
    }
}

// Shared by the first pass, which sees misplaced bars, and the second, which finds stages left
// empty.
const char kIllegalBar[] = "illegal use of | or |& in command";

} // namespace

// Works in two passes over argv. The first takes the redirections out of the array, which changes
// the caller's array; the second starts a child for the words between bars and links neighbours
// with pipes. Returns the number of children, with their ids in an array the caller must free with
// Kel_Free, or -1 with a message in the interpreter. A requested pipe end stays null when that end
// was redirected.
int KelCreatePipeline(Kel_Interp *interp, int argc, char **argv, Kel_Pid **pidArrayPtr,
                      KelFile *inPipePtr, KelFile *outPipePtr, KelFile *errFilePtr) {
    if (inPipePtr != nullptr) {
        *inPipePtr = nullptr;
    }
    if (outPipePtr != nullptr) {
        *outPipePtr = nullptr;
    }
    if (errFilePtr != nullptr) {
        *errFilePtr = nullptr;
    }
    Redirect input;
    Redirect output;
    Redirect error;
    const char *inputLiteral = nullptr;
    Kel_Pid *pidPtr = nullptr;
    int numPids = 0;
    KelFile pipeIn = nullptr;
    KelFile curInFile = nullptr;
    KelFile curOutFile = nullptr;

    /* First pass: count the commands and take out the redirections. */
    int cmdCount = 1;
    // Starting at -1 makes a bar in word 0 look like one that directly follows another, so a
    // single test refuses both.
    int lastBar = -1;
    for (int i = 0; i < argc; i++) {
        char *p = argv[i];
        const char *nextArg = i + 1 < argc ? argv[i + 1] : nullptr;
        int skip = 0;
        if (*p == '|') {
            p++;
            if (*p == '&') {
                p++;
            }
            // For "a | | b" the second bar is at 2, which is lastBar + 1, and is refused; a bar as
            // the last word is refused too. Words such as "|x" pass.
            if (*p == '\0' && (i == lastBar + 1 || i == argc - 1)) {
                Kel_SetResult(interp, const_cast<char *>(kIllegalBar), KEL_STATIC);
                goto error;
            }
            lastBar = i;
            // Counts each word starting with "|", including ones IsBar later rejects, so the count
            // may be too high but not too low for the array of process ids.
            cmdCount++;
            continue;
        }
        if (*p == '<') {
            p++;
            // A later input redirection replaces an earlier one, whose file is given up here. It
            // also leaves the file null, which is what makes the second pass look at a "<<"
            // literal.
            input.Drop();
            if (*p == '<') {
                inputLiteral = p + 1;
                skip = 1;
                if (*inputLiteral == '\0') {
                    if (nextArg == nullptr) {
                        Kel_AppendResult(interp, "can't specify \"", argv[i],
                                         "\" as last word in command", (char *)NULL);
                        goto error;
                    }
                    inputLiteral = nextArg;
                    skip = 2;
                }
            } else {
                // Forgets an earlier "<<" text, since the file named now takes its place.
                inputLiteral = nullptr;
                input.file = FileForRedirect(interp, p, true, argv[i], nextArg, KEL_REDIRECT_READ,
                                             &skip, &input.disposal);
                if (input.file == nullptr) {
                    goto error;
                }
            }
        } else if (*p == '>') {
            p++;
            bool atOK = true;
            int flags = KEL_REDIRECT_WRITE;
            if (*p == '>') {
                p++;
                atOK = false;
                flags = KEL_REDIRECT_APPEND;
            }
            bool errorToOutput = false;
            if (*p == '&') {
                p++;
                errorToOutput = true;
                // An error file opened by "2>" is closed before ">&" replaces it.
                if (error.disposal == kClose) {
                    error.Drop();
                }
            }
            /* When the error output shares the old output file, its duty passes there. */
            if (output.disposal != kKeep && error.file == output.file) {
                // With ">& a > b" both ends first share a, owned by output. At "> b" the ownership
                // moves to error, so a stays open for the error output and is closed at cleanup,
                // while output is free to take b.
                error.disposal = output.disposal;
                output.file = nullptr;
                output.disposal = kKeep;
            } else {
                output.Drop();
            }
            output.file = FileForRedirect(interp, p, atOK, argv[i], nextArg, flags, &skip,
                                          &output.disposal);
            if (output.file == nullptr) {
                goto error;
            }
            if (errorToOutput) {
                if (error.disposal == kRelease) {
                    error.Drop();
                }
                // Output remains the owner of the shared handle; kKeep stops error.Drop from
                // disposing of it a second time.
                error.file = output.file;
                error.disposal = kKeep;
            }
        } else if (p[0] == '2' && p[1] == '>') {
            // Only "@" is special after "2>", so the rest of "2>&1" is handled as a file name,
            // "&1".
            p += 2;
            bool atOK = true;
            int flags = KEL_REDIRECT_WRITE;
            if (*p == '>') {
                p++;
                atOK = false;
                flags = KEL_REDIRECT_APPEND;
            }
            error.Drop();
            error.file = FileForRedirect(interp, p, atOK, argv[i], nextArg, flags, &skip,
                                         &error.disposal);
            if (error.file == nullptr) {
                goto error;
            }
        } else {
            continue;
        }
        // Closes the gap left by the redirection. From "cat < in | wc", i is 1 and skip is 2: the
        // bar moves to index 1, "wc" to 2, and argc drops from 5 to 3. Stepping i back makes the
        // loop examine the word that moved into this place.
        for (int j = i + skip; j < argc; j++) {
            argv[j - skip] = argv[j];
        }
        argc -= skip;
        i--;
    }

    /* Second pass: the ends that were not redirected, then one child per stage. */
    if (input.file == nullptr) {
        // The literal is handed over through a temporary file, which the first child reads as its
        // input. It takes precedence over a pipe requested by the caller.
        if (inputLiteral != nullptr) {
            input.file = KelpCreateTempFile(inputLiteral);
            if (input.file == nullptr) {
                Kel_AppendResult(interp, "couldn't create input file for command: ",
                                 Kel_PosixError(interp), (char *)NULL);
                goto error;
            }
            input.disposal = kClose;
        } else if (inPipePtr != nullptr) {
            // The child gets the first end, for reading, and the caller the second, for writing.
            // The output pipe below swaps the two arguments because the data flows the other way.
            if (!KelpCreatePipe(&input.file, inPipePtr)) {
                Kel_AppendResult(interp, "couldn't create input pipe for command: ",
                                 Kel_PosixError(interp), (char *)NULL);
                goto error;
            }
            input.disposal = kClose;
        } else {
            UseStdChannel(input, KEL_STDIN, KEL_READABLE);
        }
    }
    if (output.file == nullptr) {
        if (outPipePtr != nullptr) {
            if (!KelpCreatePipe(outPipePtr, &output.file)) {
                Kel_AppendResult(interp, "couldn't create output pipe for command: ",
                                 Kel_PosixError(interp), (char *)NULL);
                goto error;
            }
            output.disposal = kClose;
        } else {
            UseStdChannel(output, KEL_STDOUT, KEL_WRITABLE);
        }
    }
    if (error.file == nullptr) {
        if (errFilePtr != nullptr) {
            *errFilePtr = KelpCreateTempFile(nullptr);
            if (*errFilePtr == nullptr) {
                Kel_AppendResult(interp, "couldn't create error file for command: ",
                                 Kel_PosixError(interp), (char *)NULL);
                goto error;
            }
            // The disposal stays kKeep because the caller owns this file and reads the error text
            // from it later; cleanup must not close it.
            error.file = *errFilePtr;
        } else {
            UseStdChannel(error, KEL_STDERR, KEL_WRITABLE);
        }
    }

    Kel_ReapDetachedProcs();
    pidPtr = reinterpret_cast<Kel_Pid *>(Kel_Alloc(static_cast<unsigned>(cmdCount * sizeof(Kel_Pid))));
    curInFile = input.file;
    // Runs up to and including argc so that an empty last stage is noticed: "a | > f" passes the
    // first pass but shrinks to "a |", and the round with i equal to argc finds no words.
    for (int i = 0, lastArg; i <= argc; i = lastArg + 1) {
        bool joinThisError = false;
        for (lastArg = i; lastArg < argc; lastArg++) {
            if (IsBar(argv[lastArg], &joinThisError)) {
                break;
            }
        }
        if (lastArg == i) {
            /* A stage left without words once its redirections were taken out. */
            Kel_SetResult(interp, const_cast<char *>(kIllegalBar), KEL_STATIC);
            goto error;
        }
        if (lastArg < argc) {
            // The bar's slot becomes the null that ends this stage's word list.
            argv[lastArg] = nullptr;
            if (!KelpCreatePipe(&pipeIn, &curOutFile)) {
                Kel_AppendResult(interp, "couldn't create pipe: ", Kel_PosixError(interp),
                                 (char *)NULL);
                goto error;
            }
        } else {
            curOutFile = output.file;
        }
        // "|&" sends this stage's error output into the same pipe as its output, overriding a "2>"
        // file for this stage. The last stage has no bar after it and uses the common error file.
        KelFile curErrFile = joinThisError ? curOutFile : error.file;

        Kel_DString execBuffer;
        char *execName = Kel_TranslateFileName(interp, argv[i], &execBuffer);
        if (execName == nullptr) {
            goto error;
        }
        char *word = argv[i];
        // The translated program name stands in argv just for the call. The original word goes
        // back before the buffer is freed, so argv keeps no pointer into it.
        argv[i] = execName;
        Kel_Pid pid;
        int code = KelpCreateProcess(interp, lastArg - i, argv + i, curInFile, curOutFile,
                                     curErrFile, &pid);
        argv[i] = word;
        Kel_DStringFree(&execBuffer);
        if (code != KEL_OK) {
            goto error;
        }
        // Counted only after a successful start, so the error path detaches exactly the children
        // that exist.
        pidPtr[numPids++] = pid;

        // The parent closes its copies of the inner pipe ends once the child has them; a write end
        // left open here would keep the next stage from seeing end of file. The outer ends belong
        // to input and output and wait for cleanup.
        if (curInFile != nullptr && curInFile != input.file) {
            KelpCloseFile(curInFile);
        }
        curInFile = pipeIn;
        pipeIn = nullptr;
        if (curOutFile != nullptr && curOutFile != output.file) {
            KelpCloseFile(curOutFile);
        }
        curOutFile = nullptr;
        if (lastArg == argc) {
            break;
        }
    }
    *pidArrayPtr = pidPtr;
    goto cleanup;

error:
    // Holds a read end only when a stage failed between creating its pipe and passing the end on
    // to the next stage.
    CloseIfSet(&pipeIn);
    if (curOutFile != nullptr && curOutFile != output.file) {
        KelpCloseFile(curOutFile);
    }
    if (curInFile != nullptr && curInFile != input.file) {
        KelpCloseFile(curInFile);
    }
    if (error.file != nullptr && errFilePtr != nullptr && error.file == *errFilePtr) {
        error.file = nullptr;
    }
    CloseIfSet(inPipePtr);
    CloseIfSet(outPipePtr);
    CloseIfSet(errFilePtr);
    if (pidPtr != nullptr) {
        // Stages already started are not stopped or waited for here; they are handed over as
        // detached processes.
        Kel_DetachPids(numPids, pidPtr);
        Kel_Free(reinterpret_cast<char *>(pidPtr));
    }
    numPids = -1;

cleanup:
    // Success comes through here too: the children have their ends by now, and the parent must
    // drop its own so that a reader of the output pipe can see end of file. The ends returned to
    // the caller are separate handles and stay open.
    input.Drop();
    output.Drop();
    error.Drop();
    return numPids;
}

// The KEL_STDIN, KEL_STDOUT and KEL_STDERR flags choose which ends are kept for the channel.
// Failure returns null with a message, and no handle or process id array is left with the caller.
Kel_Channel Kel_OpenCommandChannel(Kel_Interp *interp, int argc, char **argv, int flags) {
    KelFile inPipe = nullptr;
    KelFile outPipe = nullptr;
    KelFile errFile = nullptr;
    Kel_Pid *pidPtr = nullptr;
    int numPids = KelCreatePipeline(interp, argc, argv, &pidPtr,
                                    (flags & KEL_STDIN) ? &inPipe : nullptr,
                                    (flags & KEL_STDOUT) ? &outPipe : nullptr,
                                    (flags & KEL_STDERR) ? &errFile : nullptr);
    if (numPids >= 0) {
        // A null end here means that the command redirected it itself. Without KEL_ENFORCE_MODE
        // this is accepted and the channel is built with that end missing.
        if ((flags & KEL_ENFORCE_MODE) && (flags & KEL_STDOUT) && outPipe == nullptr) {
            Kel_AppendResult(interp, "can't read output from command:",
                             " standard output was redirected", (char *)NULL);
        } else if ((flags & KEL_ENFORCE_MODE) && (flags & KEL_STDIN) && inPipe == nullptr) {
            Kel_AppendResult(interp, "can't write input to command:",
                             " standard input was redirected", (char *)NULL);
        } else {
            // Seen from the channel the roles turn round: the command's output is what it reads
            // and the command's input what it writes. On success the handles and the id array are
            // left to the channel, so nothing is freed here.
            Kel_Channel channel = KelpCreateCommandChannel(outPipe, inPipe, errFile, numPids, pidPtr);
            if (channel != nullptr) {
                return channel;
            }
            Kel_AppendResult(interp, "pipe for command could not be created", (char *)NULL);
        }
        // The children are already running when one of the three checks fails, so they are
        // detached before their id array is freed.
        Kel_DetachPids(numPids, pidPtr);
        Kel_Free(reinterpret_cast<char *>(pidPtr));
    }
    // After a failed KelCreatePipeline these are already null and the calls do nothing.
    CloseIfSet(&inPipe);
    CloseIfSet(&outPipe);
    CloseIfSet(&errFile);
    return nullptr;
}
