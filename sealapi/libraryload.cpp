// Part of the shared library only (not of the static copy the white-box tests
// link): a program that loads libsealapi gets the library's own message box
// and question, with windows when a display and the plugin are there.

#include <memory>

#include "sealapi/consolehooks.h"

namespace {

const bool kHooksInstalled = [] {
    seal::SetUiHooks(std::make_shared<seal::ConsoleUiHooks>());
    return true;
}();

}  // namespace
