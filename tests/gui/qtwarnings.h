#pragma once

// Qt's warnings, recorded (and printed) for the tests that must see none. The
// offscreen platform's notes on what it cannot do are left out.

#include <QStringList>

namespace seal::test {

void RecordQtWarnings();
QStringList QtWarnings();
void ForgetQtWarnings();

}  // namespace seal::test
