// The asynchronous-communication IOCtls of COM ports over termios: line control, bit rate,
// device control block, queue counts and the comm error word, with what termios cannot hold
// kept per handle.
#include "dosDevices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// What is remembered for one open port. It must stay plain data, because StateOf clears it with
// memset.
struct SerialState {
    DCBINFO dcb;
    BYTE stopBits;          /* 0 one, 1 one and a half, 2 two */
    bool haveLine;          /* line control set: a pseudo-terminal keeps no size or parity */
    LINECONTROL line;
    // Set by Os2TestInjectCommError and cleared when the error word is fetched.
    USHORT pendingErrors;   /* error bits not yet fetched */
    // False until the driver's counters have been read once; before that, counts holds no baseline
    // to compare with.
    bool haveCounts;
    struct serial_icounter_struct counts;
};

std::mutex stateMutex;
// Keyed by descriptor number. The system reuses these numbers, so an entry must be dropped through
// ForgetSerialState when its port closes, or the next port with that number would inherit it.
std::map<int, SerialState> states; /* guarded by stateMutex */

struct RateEntry {
    ULONG32 rate;
    speed_t speed;
};

// Kept in ascending order: the rate query reports the first entry as the minimum and the last as
// the maximum.
const RateEntry rateTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Builds the control block for a port that has not been given one yet. Fields without a termios
// counterpart stay zero.
DCBINFO DcbFromTermios(const struct termios &tio) {
    DCBINFO dcb;
    memset(&dcb, 0, sizeof(dcb));
    // VTIME counts tenths of a second, the control block hundredths less one: a VTIME of 5 becomes
    // 5 * 10 - 1 = 49. Zero means no timer and maps to 0xFFFF, the longest wait.
    dcb.usReadTimeout = tio.c_cc[VTIME] == 0 ? 0xFFFF : (USHORT)(tio.c_cc[VTIME] * 10 - 1);
    dcb.fbCtlHndShake = (tio.c_cflag & CRTSCTS) ? 0x08 : 0;
    dcb.fbFlowReplace = (BYTE)(((tio.c_iflag & IXON) ? 0x01 : 0) | ((tio.c_iflag & IXOFF) ? 0x02 : 0));
    // With both values zero a read returns at once with whatever is there, which is the no-wait
    // mode.
    bool noWait = tio.c_cc[VMIN] == 0 && tio.c_cc[VTIME] == 0;
    dcb.fbTimeout = (BYTE)(MODE_NO_WRITE_TIMEOUT | (noWait ? MODE_NOWAIT_READ_TIMEOUT : MODE_READ_TIMEOUT));
    dcb.bXONChar = tio.c_cc[VSTART];
    dcb.bXOFFChar = tio.c_cc[VSTOP];
    return dcb;
}

/* Changes in the line's error counters since they were last read, as comm error bits. */
USHORT CounterErrors(int fd, SerialState &state) {
    struct serial_icounter_struct counts;
    // Some drivers, pseudo-terminals among them, keep no such counters; the call then fails and no
    // errors are reported.
    if (ioctl(fd, TIOCGICOUNT, &counts) != 0) {
        return 0;
    }
    USHORT bits = 0;
    // The first reading just sets the baseline. Testing for a difference instead of an increase
    // still works when a counter wraps.
    if (state.haveCounts) {
        if (counts.buf_overrun != state.counts.buf_overrun) {
            bits |= CE_RXQOVERRUN;
        }
        if (counts.overrun != state.counts.overrun) {
            bits |= CE_HARDWAREOVERRUN;
        }
        if (counts.parity != state.counts.parity) {
            bits |= CE_PARITYERROR;
        }
        if (counts.frame != state.counts.frame) {
            bits |= CE_FRAMINGERROR;
        }
    }
    state.counts = counts;
    state.haveCounts = true;
    return bits;
}

/* The state of a COM port, made from its termios on first use. Called under stateMutex. */
SerialState &StateOf(int fd, const struct termios &tio) {
    auto found = states.find(fd);
    if (found != states.end()) {
        return found->second;
    }
    // References into a std::map stay valid when other ports are added, so callers may keep this
    // one while they hold the mutex.
    SerialState &state = states[fd];
    memset(&state, 0, sizeof(state));
    state.dcb = DcbFromTermios(tio);
    // One termios bit covers both longer settings, so one and a half cannot be recognized here and
    // is taken as two.
    state.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    // Called for its side effect: it records the current counters, so errors from before the first
    // use are not reported later.
    CounterErrors(fd, state);
    return state;
}

// TCSANOW applies the settings without waiting for queued output. tcsetattr succeeds if any of the
// changes could be made, so NO_ERROR does not prove that the port took them all.
APIRET SetTermios(int fd, const struct termios &tio) {
    return tcsetattr(fd, TCSANOW, &tio) == 0 ? NO_ERROR : host::RcFromIoErrno(errno);
}

// Takes three bytes: data bits, parity and stop bits. The remembered state changes after the port
// has accepted the settings, so a refused call leaves the old line control on record.
APIRET SetLineControl(int fd, struct termios &tio, SerialState &state, const BYTE *params) {
    BYTE dataBits = params[0];
    BYTE parity = params[1];
    BYTE stopBits = params[2];
    if (dataBits < 5 || dataBits > 8 || parity > 4 || stopBits > 2) {
        return ERROR_INVALID_PARAMETER;
    }
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // Old size, parity and stop bits are cleared first, otherwise a change from odd to even parity
    // would leave PARODD set.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= sizes[dataBits - 5];
    // 1 is odd, 2 even, 3 mark and 4 space; 0 leaves parity off. CMSPAR fixes the parity bit: at 1
    // together with PARODD, at 0 without it.
    switch (parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // One and a half and two stop bits set the same flag; just the remembered state tells them
    // apart.
    if (stopBits != 0) {
        tio.c_cflag |= CSTOPB;
    }
    APIRET rc = SetTermios(fd, tio);
    if (rc == NO_ERROR) {
        state.stopBits = stopBits;
        state.haveLine = true;
        state.line.bDataBits = dataBits;
        state.line.bParity = parity;
        state.line.bStopBits = stopBits;
        state.line.fTransBreak = 0;
    }
    return rc;
}

// Settings made through SetLineControl are answered from memory. Until then the termios flags are
// decoded, with the same parity numbers as there.
void GetLineControl(const struct termios &tio, const SerialState &state, LINECONTROL &line) {
    if (state.haveLine) {
        line = state.line;
        return;
    }
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        line.bDataBits = 5;
        break;
    case CS6:
        line.bDataBits = 6;
        break;
    case CS7:
        line.bDataBits = 7;
        break;
    default:
        line.bDataBits = 8;
        break;
    }
    line.bParity = 0;
    if (tio.c_cflag & PARENB) {
        bool odd = (tio.c_cflag & PARODD) != 0;
        if (tio.c_cflag & CMSPAR) {
            line.bParity = odd ? 3 : 4;
        } else {
            line.bParity = odd ? 1 : 2;
        }
    }
    // The flag decides whether there is more than one stop bit, and the remembered value which
    // kind; 2 is the fallback if nothing was remembered.
    line.bStopBits = (tio.c_cflag & CSTOPB) ? (state.stopBits != 0 ? state.stopBits : 2) : 0;
    line.fTransBreak = 0;
}

// The rate must match an entry exactly, as nothing is rounded: 14400 is not in the table and is
// refused. Input and output get the same speed.
APIRET SetBitRate(int fd, struct termios &tio, ULONG32 rate) {
    for (const RateEntry &entry : rateTable) {
        if (entry.rate == rate) {
            cfsetispeed(&tio, entry.speed);
            cfsetospeed(&tio, entry.speed);
            return SetTermios(fd, tio);
        }
    }
    return ERROR_INVALID_PARAMETER;
}

// Reads the output speed, which SetBitRate keeps equal to the input speed. A speed outside the
// table gives 0.
ULONG32 BitRate(const struct termios &tio) {
    speed_t speed = cfgetospeed(&tio);
    for (const RateEntry &entry : rateTable) {
        if (entry.speed == speed) {
            return entry.rate;
        }
    }
    return 0;
}

// Software and hardware flow control, the XON and XOFF characters and the read timeout reach
// termios. The rest of the block is stored and returned by the query but does not affect the port.
APIRET SetControlBlock(int fd, struct termios &tio, SerialState &state, const DCBINFO &dcb) {
    tio.c_iflag &= ~(IXON | IXOFF);
    if (dcb.fbFlowReplace & 0x01) {
        tio.c_iflag |= IXON;
    }
    if (dcb.fbFlowReplace & 0x02) {
        tio.c_iflag |= IXOFF;
    }
    tio.c_cflag &= ~CRTSCTS;
    if (dcb.fbCtlHndShake & 0x08) {
        tio.c_cflag |= CRTSCTS;
    }
    tio.c_cc[VSTART] = dcb.bXONChar;
    tio.c_cc[VSTOP] = dcb.bXOFFChar;
    int readMode = dcb.fbTimeout & MODE_NOWAIT_READ_TIMEOUT;
    // The no-wait value shares its bits with the other read modes, so it has to match whole; a
    // test for non-zero would take them for no-wait too.
    if (readMode == MODE_NOWAIT_READ_TIMEOUT) {
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
    } else if (dcb.usReadTimeout == 0xFFFF) {
        /* Longer than termios can count: wait for the first character. */
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
    } else {
        // The timeout is in hundredths less one and is rounded up to tenths: 49 gives 59 / 10 = 5,
        // and 50 gives 6. Zero still gives 1, so a timed read does not turn into a no-wait read.
        // VTIME is one byte, so values above 2549 are cut to 255, which is 25.5 seconds.
        unsigned tenths = (dcb.usReadTimeout + 1u + 9u) / 10u;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = (cc_t)(tenths > 255 ? 255 : tenths);
    }
    APIRET rc = SetTermios(fd, tio);
    if (rc == NO_ERROR) {
        state.dcb = dcb;
    }
    return rc;
}

APIRET QueueCount(int fd, unsigned long request, PVOID pData) {
    int count = 0;
    if (ioctl(fd, request, &count) != 0) {
        return host::RcFromIoErrno(errno);
    }
    RXQUEUE queue;
    // The field has 16 bits; a larger count is reported as 65535 instead of wrapping to a small
    // one.
    queue.cch = (USHORT)(count > 0xFFFF ? 0xFFFF : count);
    // A fixed queue size is reported; the driver is not asked for it.
    queue.cb = 4096;
    memcpy(pData, &queue, sizeof(queue));
    return NO_ERROR;
}

bool Fits(PVOID area, ULONG size, size_t needed) { return area != nullptr && size >= needed; }

} // namespace

namespace host {

// Erasing a descriptor that has no entry does nothing, so this can be called for descriptors that
// are not ports.
void ForgetSerialState(int fd) {
    std::lock_guard<std::mutex> lock(stateMutex);
    states.erase(fd);
}

} // namespace host

// Validates the handle, reads the current termios, finds the remembered state and runs one
// function on both. The set functions edit the local tio, so a refused request leaves nothing half
// changed in it for later calls.
extern "C" APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams,
                              ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData,
                              ULONG cbDataLenMax, PULONG pcbDataLen) {
    // Values that do not fit an int become -1 and fail the next test, instead of being cut down to
    // some other descriptor.
    int fd = hDevice > 0x7FFFFFFF ? -1 : static_cast<int>(hDevice);
    struct termios tio;
    // Tests for an open descriptor on its own, so a closed handle gives ERROR_INVALID_HANDLE and
    // an open file that is no port gives ERROR_INVALID_CATEGORY.
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (category != IOCTL_ASYNC || tcgetattr(fd, &tio) != 0 || !host::IsComPort(fd)) {
        return ERROR_INVALID_CATEGORY;
    }
    // Held to the end of the call, since state refers into the map and ForgetSerialState could
    // otherwise erase it during use.
    std::lock_guard<std::mutex> lock(stateMutex);
    SerialState &state = StateOf(fd, tio);
    size_t paramUsed = 0;
    size_t dataUsed = 0;
    APIRET rc = NO_ERROR;
    switch (function) {
    case ASYNC_SETLINECTRL:
        paramUsed = 3;
        rc = Fits(pParams, cbParmLenMax, paramUsed)
                 ? SetLineControl(fd, tio, state, static_cast<const BYTE *>(pParams))
                 : ERROR_INVALID_PARAMETER;
        break;
    case ASYNC_EXTSETBAUDRATE: {
        // Five bytes are required, but just the four of the rate are read; the last one has no
        // effect.
        paramUsed = 5;
        if (!Fits(pParams, cbParmLenMax, paramUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        ULONG32 rate;
        // Copied byte by byte because the caller's area need not be aligned for a 32-bit value.
        memcpy(&rate, pParams, sizeof(rate));
        rc = SetBitRate(fd, tio, rate);
        break;
    }
    case ASYNC_SETDCBINFO: {
        paramUsed = sizeof(DCBINFO);
        if (!Fits(pParams, cbParmLenMax, paramUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        DCBINFO dcb;
        memcpy(&dcb, pParams, sizeof(dcb));
        rc = SetControlBlock(fd, tio, state, dcb);
        break;
    }
    case ASYNC_GETLINECTRL: {
        dataUsed = sizeof(LINECONTROL);
        if (!Fits(pData, cbDataLenMax, dataUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        LINECONTROL line;
        GetLineControl(tio, state, line);
        memcpy(pData, &line, sizeof(line));
        break;
    }
    case ASYNC_EXTGETBAUDRATE: {
        dataUsed = sizeof(EXTBAUDRATE);
        if (!Fits(pData, cbDataLenMax, dataUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        EXTBAUDRATE rates;
        memset(&rates, 0, sizeof(rates));
        rates.ulCurrentRate = BitRate(tio);
        rates.ulMinimumRate = rateTable[0].rate;
        rates.ulMaximumRate = rateTable[sizeof(rateTable) / sizeof(rateTable[0]) - 1].rate;
        memcpy(pData, &rates, sizeof(rates));
        break;
    }
    case ASYNC_GETINQUECOUNT:
        dataUsed = sizeof(RXQUEUE);
        rc = Fits(pData, cbDataLenMax, dataUsed) ? QueueCount(fd, FIONREAD, pData)
                                                 : ERROR_INVALID_PARAMETER;
        break;
    case ASYNC_GETOUTQUECOUNT:
        dataUsed = sizeof(RXQUEUE);
        rc = Fits(pData, cbDataLenMax, dataUsed) ? QueueCount(fd, TIOCOUTQ, pData)
                                                 : ERROR_INVALID_PARAMETER;
        break;
    case ASYNC_GETCOMMERROR: {
        dataUsed = sizeof(USHORT);
        // The size is checked before the errors are collected, so a buffer that is too small does
        // not lose them.
        if (!Fits(pData, cbDataLenMax, dataUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        // Reading the counters also moves their baseline, and the pending bits are cleared next,
        // so an error is reported once.
        USHORT errors = static_cast<USHORT>(state.pendingErrors | CounterErrors(fd, state));
        state.pendingErrors = 0;
        memcpy(pData, &errors, sizeof(errors));
        break;
    }
    case ASYNC_GETDCBINFO:
        dataUsed = sizeof(DCBINFO);
        if (!Fits(pData, cbDataLenMax, dataUsed)) {
            rc = ERROR_INVALID_PARAMETER;
            break;
        }
        // Returns the block as last set, including fields that termios cannot hold, or the one
        // StateOf derived on first use.
        memcpy(pData, &state.dcb, sizeof(DCBINFO));
        break;
    default:
        rc = ERROR_BAD_COMMAND;
        break;
    }
    // The lengths are stored on success alone; after an error the caller's values are unchanged. A
    // function that does not use an area reports 0 for it.
    if (rc == NO_ERROR) {
        if (pcbParmLen != nullptr) {
            *pcbParmLen = static_cast<ULONG>(paramUsed);
        }
        if (pcbDataLen != nullptr) {
            *pcbDataLen = static_cast<ULONG>(dataUsed);
        }
    }
    return rc;
}

extern "C" APIRET Os2TestInjectCommError(HFILE hDevice, USHORT errorBits) {
    int fd = hDevice > 0x7FFFFFFF ? -1 : static_cast<int>(hDevice);
    struct termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0 || !host::IsComPort(fd)) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    // The bits are added to those already waiting, and the next ASYNC_GETCOMMERROR returns them
    // together with the driver's own. The port's state is created here if this is its first use.
    StateOf(fd, tio).pendingErrors |= errorBits;
    return NO_ERROR;
}
