# Cross-compiling the Windows programs with Debian's mingw-w64, in its
# POSIX-threads flavour (GoogleTest wants std::mutex). 64-bit unless
# SYSOPKIT_MINGW_PROCESSOR says i686 (cmake/mingw-w64-i686.cmake).
if(NOT SYSOPKIT_MINGW_PROCESSOR)
  set(SYSOPKIT_MINGW_PROCESSOR x86_64)
endif()
set(triple ${SYSOPKIT_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SYSOPKIT_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXECUTABLE_SUFFIX .exe)
