/*
 * Tests a path with stat, which follows links, so a dangling link counts as absent.
 */
#include "local_lib/path_check.h"

#include <sys/stat.h>

namespace kemra::local_lib {

bool path_exists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}
