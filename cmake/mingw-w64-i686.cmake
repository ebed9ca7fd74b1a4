# The 32-bit Windows programs: for a board on 32-bit Windows, where DOS
# programs still run natively and call ours directly.
set(SYSOPKIT_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
