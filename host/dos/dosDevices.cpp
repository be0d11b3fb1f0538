// The devices behind OS/2 device names: NUL, CON and the COM ports that the setting
// OS2_COMPORTS maps onto Linux ttys, and which open descriptors are those ports.
#include "dosDevices.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Turns an OS/2 device name into a device kind and a Linux path, and recognises and sets up the
// ttys used as COM ports. DeviceForName reduces the name to an upper-case word, which
// DeviceForWord compares with the known devices; COM words get their path from MappedPort.
// IsComPort uses the same mapping in the other direction, from an open descriptor back to a port.
// The setting is read from the environment at each lookup, so nothing is cached here.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

/* The name without a trailing ':', upper-cased. */
std::string DeviceWord(const std::string &name) {
    std::string word = name;
    if (!word.empty() && word.back() == ':') {
        word.pop_back();
    }
    for (char &c : word) {
        c = Upper(c);
    }
    return word;
}

/* The last component of a name as written. */
std::string LastComponent(const char *name) {
    const char *start = name;
    if (name[0] != '\0' && name[1] == ':') {
        start = name + 2;
    }
    for (const char *p = start; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            start = p + 1;
        }
    }
    return start;
}

/* The Linux path that OS2_COMPORTS gives the port ("COM1" to "COM9"), or "". */
std::string MappedPort(const std::string &port) {
    const char *setting = getenv("OS2_COMPORTS");
    if (setting == nullptr) {
        return "";
    }
    std::string entries = setting;
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(';', start);
        if (end == std::string::npos) {
            end = entries.size();
        }
        std::string entry = entries.substr(start, end - start);
        size_t equals = entry.find('=');
        // The port name in an entry may be written in any case and with a colon, so
        // "com1:=/dev/ttyS0" matches "COM1". The first matching entry wins, and blanks are not
        // trimmed.
        if (equals != std::string::npos && DeviceWord(entry.substr(0, equals)) == port) {
            return entry.substr(equals + 1);
        }
        start = end + 1;
    }
    return "";
}

bool IsComWord(const std::string &word) {
    // Expects an upper-cased word. The exact length of 4 rules out "COM10", and the digit test
    // rules out "COM0".
    return word.size() == 4 && word.compare(0, 3, "COM") == 0 && word[3] >= '1' && word[3] <= '9';
}

host::Device DeviceForWord(const std::string &word) {
    host::Device device;
    if (word == "NUL") {
        device.kind = host::DeviceKind::Nul;
        device.linuxPath = "/dev/null";
    } else if (word == "CON") {
        device.kind = host::DeviceKind::Console;
        device.linuxPath = "/dev/tty";
    } else if (IsComWord(word)) {
        device.kind = host::DeviceKind::Com;
        // An unmapped port keeps the kind Com with an empty path, which tells it apart from a name
        // that is no device.
        device.linuxPath = MappedPort(word);
    }
    return device;
}

} // namespace

namespace host {

Device DeviceForName(const char *os2Name) {
    if ((os2Name[0] == '\\' || os2Name[0] == '/') && strncasecmp(os2Name + 1, "DEV", 3) == 0 &&
        (os2Name[4] == '\\' || os2Name[4] == '/')) {
        os2Name += 5;
    }
    Device device = DeviceForWord(DeviceWord(os2Name));
    // A device name also counts at the end of a path: "C:\dir\nul" fails as a whole word, but its
    // last component gives NUL.
    if (device.kind == DeviceKind::None) {
        device = DeviceForWord(DeviceWord(LastComponent(os2Name)));
    }
    return device;
}

bool IsComPort(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    for (char digit = '1'; digit <= '9'; digit++) {
        std::string path = MappedPort(std::string("COM") + digit);
        struct stat portSt;
        // Compares device numbers rather than paths, so a port opened through a symbolic link is
        // still recognised.
        if (!path.empty() && stat(path.c_str(), &portSt) == 0 && S_ISCHR(portSt.st_mode) &&
            portSt.st_rdev == st.st_rdev) {
            return true;
        }
    }
    return false;
}

void MakeRawPort(int fd) {
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        return;
    }
    cfmakeraw(&tio);
    // CLOCAL makes the tty ignore the modem status lines, and CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    // A blocking read waits for at least one byte and has no timeout.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

} // namespace host
