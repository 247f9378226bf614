#pragma once

// Qt's warnings, recorded instead of printed, for the tests that must see none.

#include <QStringList>

namespace seal::test {

void RecordQtWarnings();
QStringList QtWarnings();
void ForgetQtWarnings();

}  // namespace seal::test
