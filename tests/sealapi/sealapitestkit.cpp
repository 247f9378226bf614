#include "tests/sealapi/sealapitestkit.h"
