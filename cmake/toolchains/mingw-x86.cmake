# Cross build for 32-bit Windows with Debian's MinGW-w64 (scripts/windows.sh).
# The DLLs are checked here but not run: this machine runs no 32-bit code.
set(SEAL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
