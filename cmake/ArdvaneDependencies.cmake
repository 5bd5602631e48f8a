# Every dependency comes from the distribution; nothing is downloaded at build time.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Qml SerialPort Svg Multimedia X11Extras)
find_package(PkgConfig REQUIRED)
# Key events from the X server get their text from their own modifier state.
pkg_check_modules(XKBCOMMON_X11 REQUIRED IMPORTED_TARGET xkbcommon-x11 xkbcommon)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
# The desktop's Secret Service keeps the key of stored passwords when no master password is set.
# No imported target: its -pthread would reach every file and void the precompiled header.
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
find_package(jsoncpp REQUIRED)
find_package(libssh REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(zstd REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS thread system)
find_package(Threads REQUIRED)

if(ARDVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
endif()
if(ARDVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The Qt set that every library sees, so that one precompiled header serves all.
add_library(ardvane_qt INTERFACE)
target_link_libraries(ardvane_qt INTERFACE Qt5::Core Qt5::Gui Qt5::Widgets Threads::Threads)
