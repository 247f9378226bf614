#pragma once

// A self-signed certificate for 127.0.0.1 (its own CA) and its key, as PEM
// files in a test's folder, for the servers and clients of tests on TLS.

#include <string>

#include "tests/support/tempdir.h"

namespace seal::test {

struct Certificate {
    std::string certFile;
    std::string keyFile;
};

Certificate MakeSelfSignedCertificate(const TempDir& dir);

}  // namespace seal::test
