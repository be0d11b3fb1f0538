/* Shared between the module calls of the host layer: the Linux file of a module handle and the
 * OS/2 name of a Linux path. */
#ifndef DOS_MODULES_H
#define DOS_MODULES_H

#include "os2module.h"

#include <string>

namespace host {

/* The Linux file of a loaded module (not the program's); false for an unknown handle. */
bool ModuleLinuxPath(HMODULE hmod, std::string &linuxPath);
/* The OS/2 name of a Linux path: the drive whose directory holds it, then backslashes. */
bool OS2NameOfLinuxPath(const std::string &linuxPath, std::string &name);

} // namespace host

#endif /* DOS_MODULES_H */
