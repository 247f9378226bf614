/* Loads each shipped DLL the way a point-of-sale program does, by its file
 * name from the program's own folder, and looks up every documented name of
 * its export list. A name that does not resolve is one a caller's
 * GetProcAddress would miss, whatever the linker's table claims. */

#include <windows.h>

#include <stdio.h>

#include "exporttable.h"

/* The number of names of one library that do not resolve; -1 when the
 * library does not load. */
static int missingNames(const struct ExportedLibrary* library) {
  HMODULE module = LoadLibraryW(library->file);
  if (module == NULL) {
    fprintf(stderr, "%ls: LoadLibraryW failed, error %lu\n", library->file, GetLastError());
    return -1;
  }
  int missing = 0;
  int count = 0;
  for (const char* const* name = library->names; *name != NULL; ++name, ++count) {
    if (GetProcAddress(module, *name) == NULL) {
      fprintf(stderr, "%ls: %s does not resolve, error %lu\n", library->file, *name, GetLastError());
      ++missing;
    }
  }
  printf("%ls: %d of %d names resolve\n", library->file, count - missing, count);
  FreeLibrary(module);
  return missing;
}

int main(void) {
  int failed = 0;
  for (const struct ExportedLibrary* library = kExportedLibraries; library->file != NULL; ++library) {
    if (missingNames(library) != 0) failed = 1;
  }
  return failed;
}
