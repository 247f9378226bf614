#pragma once

// Every export of the device library as one call shape, so that the tests of
// hostile input can put the same arguments to all of them: the serial, one
// text for every other string argument, and the output buffer.

#include <cstddef>
#include <functional>
#include <vector>

namespace seal::test {

struct ExportCall {
    const char* name;
    std::function<int(const char* serial, const char* text, char* output)> call;
    std::size_t outputSize;  // documented minimum of the output buffer; 0 when the export writes none
};

// The 47 exports in the order of the header, but SetCommParam last: registering
// changes the registry for good, so an empty or huge serial it registers must
// not be found by the calls before it.
const std::vector<ExportCall>& EveryExport();

}  // namespace seal::test
