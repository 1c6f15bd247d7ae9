#include <gtest/gtest.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

TEST(PosixErrors, MapOntoTheFailureNumbersTheyMean) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 53}, {ENOTDIR, 76}, {ENAMETOOLONG, 76}, {ELOOP, 76},       {EMFILE, 67},
        {ENFILE, 67}, {EACCES, 75},  {EPERM, 75},        {EISDIR, 75},      {ETXTBSY, 75},
        {ENOMEM, 7},  {EXDEV, 74},   {EBADF, 51},        {EROFS, 70},       {EIO, 72},
        {ENXIO, 71},  {ENODEV, 71},  {ENOMEDIUM, 71},    {EMEDIUMTYPE, 72}, {ENOSPC, 61},
        {EDQUOT, 61}, {EFBIG, 61},   {EINVAL, 51},       {EAGAIN, 51},      {0, 51},
        {9999, 51},
    };
    for (const auto& [errnoValue, number] : cases) {
        EXPECT_EQ(static_cast<int>(failureNumberFor(faultForErrno(errnoValue))), number)
            << "errno " << errnoValue;
    }
}

}  // namespace
}  // namespace touchlog
