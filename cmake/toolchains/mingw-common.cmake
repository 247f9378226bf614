# What both MinGW-w64 toolchains share; SEAL_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SEAL_MINGW_TRIPLET})

# The -posix thread model: the default -win32 model of GCC 12 has no
# std::thread and no std::mutex.
set(CMAKE_C_COMPILER ${SEAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SEAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SEAL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SEAL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything of the compiler's runtime (libgcc, libstdc++, winpthreads) is
# linked in, so a caller copies our DLLs and nothing else.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
