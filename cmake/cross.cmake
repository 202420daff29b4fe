# A toolchain file for building for another processor with Debian's cross
# compilers, against a sysroot that tools/sysroot made:
#
#   cmake -S . -B BUILD -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake \
#         -DJVHTML_CROSS_TRIPLE=aarch64-linux-gnu -DJVHTML_CROSS_SYSROOT=DIR \
#         -DTCL_CONFIG=DIR/usr/lib/aarch64-linux-gnu/tcl8.6/tclConfig.sh
#
# (tools/sysroot prints these arguments). The C library and the C++ runtime
# are the cross compiler's own (/usr/TRIPLE); Tcl and zlib are the
# sysroot's. Tests run through DIR/run, which runs the program under
# qemu-user (or, for i386, through its ld.so).
set(JVHTML_CROSS_TRIPLE "" CACHE STRING "the cross compiler's triple, e.g. aarch64-linux-gnu")
set(JVHTML_CROSS_SYSROOT "" CACHE PATH "the sysroot that tools/sysroot made")
set(JVHTML_CROSS_ARCH "" CACHE STRING "the Debian architecture, e.g. arm64 (labels the tests arch-ARCH)")
if(NOT JVHTML_CROSS_TRIPLE OR NOT EXISTS "${JVHTML_CROSS_SYSROOT}/run")
  message(FATAL_ERROR
          "cross.cmake needs -DJVHTML_CROSS_TRIPLE=TRIPLE and -DJVHTML_CROSS_SYSROOT=DIR, as tools/sysroot prints them")
endif()
# The compiler checks build projects of their own, which read this file
# again: they see the same two settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES JVHTML_CROSS_TRIPLE JVHTML_CROSS_SYSROOT
                                                 JVHTML_CROSS_ARCH)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${JVHTML_CROSS_TRIPLE}")
if(NOT JVHTML_CROSS_ARCH)
  set(JVHTML_CROSS_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CMAKE_C_COMPILER ${JVHTML_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${JVHTML_CROSS_TRIPLE}-g++)
find_program(cross_gcc ${JVHTML_CROSS_TRIPLE}-gcc)
if(NOT cross_gcc)
  message(FATAL_ERROR "${JVHTML_CROSS_TRIPLE}-gcc not found: install g++-${JVHTML_CROSS_TRIPLE}")
endif()
# The sysroot's folders are named by Debian's multiarch name, which is not
# always the triple (i386-linux-gnu for i686-linux-gnu).
execute_process(COMMAND ${cross_gcc} -print-multiarch OUTPUT_VARIABLE cross_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(cross_libraries ${JVHTML_CROSS_SYSROOT}/usr/lib/${cross_multiarch}
                    ${JVHTML_CROSS_SYSROOT}/lib/${cross_multiarch})
# The sysroot's libraries need each other (Tcl needs zlib) where nothing
# names their folder.
foreach(dir IN LISTS cross_libraries)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${dir} -Wl,-rpath-link,${dir}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -L${dir} -Wl,-rpath-link,${dir}")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -L${dir} -Wl,-rpath-link,${dir}")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${JVHTML_CROSS_TRIPLE} ${JVHTML_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${JVHTML_CROSS_SYSROOT}/run)
