// A library with a resource table for the pointer tests: two pointer resources (1 and 12289)
// and one picture that does not hold what its first line says (12290).
#include <os2res.h>

namespace {

const char kArrow[] =
    "4 4 0 3\n"
    "X...\n"
    "XX..\n"
    "XoX.\n"
    "XXXX\n";
const char kCross[] =
    "3 3 1 1\n"
    ".^.\n"
    "^^^\n"
    ".^.\n";
const char kBroken[] =
    "5 5 0 0\n"
    "XX\n";

const HOSTRESOURCE kResources[] = {
    {RT_POINTER, 1, sizeof kArrow, kArrow},
    {RT_POINTER, 12289, sizeof kCross, kCross},
    {RT_POINTER, 12290, sizeof kBroken, kBroken},
    {RT_BITMAP, 7, sizeof kCross, kCross},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const HOSTRESOURCETABLE HOST_RESOURCE_TABLE = {
    sizeof kResources / sizeof kResources[0], kResources};
