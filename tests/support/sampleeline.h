#pragma once

// A valid 23-field E line for record-file tests: a sale of 1.00 EUR at VAT
// category A, filed by the given ESD on day zno under the given daily number.

#include <string>

#include "common/erule.h"

namespace seal::test {

inline std::string SampleELine(const std::string& serial, const std::string& zno, const std::string& dailyNo,
                               const std::string& sha1 = "SIG") {
    TeFileRec rec;
    rec.vatRegNoIssuer = "123456789";
    rec.esdNo = serial;
    rec.dailyRegNo = dailyNo;
    rec.zno = zno;
    rec.recordType = "173";
    rec.amtA = "1.00";
    rec.recordGt = "1.00";
    rec.currencyCode = "EUR";
    rec.sha1 = sha1;
    return FullELine(rec);
}

}  // namespace seal::test
