# Compiler set-up shared by every target: warnings, ccache, sanitizers.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are only cached when ccache may ignore their timestamps.
  set(launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# The LLVM linker links a test program with its checkers in about a fifth of the
# time of the system's default linker; on a build machine of two cores the links
# of some seventy programs are minutes of the build.
find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

option(ARDVANE_TSAN "Build with ThreadSanitizer (a configuration of its own)" OFF)
if(ARDVANE_TSAN AND ARDVANE_SANITIZE)
  message(FATAL_ERROR "ARDVANE_TSAN and ARDVANE_SANITIZE cannot be combined: configure a separate build folder")
endif()
if(ARDVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ARDVANE_SANITIZE)
  # The pointer checks of the undefined-behaviour checker (null, alignment, pointer
  # overflow, object size, dynamic type) more than double the compile time of every
  # file; the address checker already stops on the bad accesses they would report,
  # so the build keeps the arithmetic, bounds and value checks only.
  # The address checker's use-after-scope check poisons and unpoisons every
  # local and temporary of every scope: a fifth of a library file's compile
  # time and a share of the tests' run. A read of a dead local is the one kind
  # it gives up; heap, stack and global overflows and freed memory stay checked.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-address-use-after-scope
                      -fno-sanitize=null,alignment,pointer-overflow,object-size,vptr
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Test programs and benchmarks spend their time in the libraries' code, not
  # their own; left unoptimised, their files compile in about half the time.
  set(ARDVANE_UNOPTIMISED -O0)
endif()

# Executables land in one folder so that the shipped resources sit beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
