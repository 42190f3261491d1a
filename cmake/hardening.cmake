# SPDX-License-Identifier: MIT
# Hardening by default: stack protector, FORTIFY in optimised builds, position-independent
# executables, full RELRO and control-flow protection. The flags a packager passes (CFLAGS,
# CXXFLAGS, CPPFLAGS and LDFLAGS, e.g. from dpkg-buildflags) come first and win: a default
# is added only where they say nothing about the same feature.
include(CheckCompilerFlag)
include(CheckPIESupported)

# CMake takes CFLAGS, CXXFLAGS and LDFLAGS from the environment but not CPPFLAGS, where
# dpkg-buildflags puts -D_FORTIFY_SOURCE=2; like the others, it is read at the first configure.
set(ORVESSA_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags for every compile (from CPPFLAGS)")
separate_arguments(packager_cppflags NATIVE_COMMAND "${ORVESSA_CPPFLAGS}")
add_compile_options(${packager_cppflags})

if(CMAKE_CONFIGURATION_TYPES)
  set(configurations ${CMAKE_CONFIGURATION_TYPES})
else()
  set(configurations ${CMAKE_BUILD_TYPE})
endif()

# Adds flag to every compile whose language and configuration the compiler takes it for,
# unless the compile's own flags match `unless`; with OPTIMISED, only where their last -O
# option asks for optimisation.
function(orvessa_default_compile_flag flag unless)
  cmake_parse_arguments(ARG "OPTIMISED" "" "" ${ARGN})
  set(compiles "")
  foreach(language C CXX)
    string(MAKE_C_IDENTIFIER "ORVESSA_${language}_TAKES${flag}" supported)
    check_compiler_flag(${language} ${flag} ${supported})
    foreach(configuration IN LISTS configurations)
      string(TOUPPER "${configuration}" upper)
      set(flags "${CMAKE_${language}_FLAGS} ${CMAKE_${language}_FLAGS_${upper}} ${ORVESSA_CPPFLAGS}")
      string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${flags}")
      list(POP_BACK levels level)
      if(${supported} AND NOT flags MATCHES "${unless}"
         AND (NOT ARG_OPTIMISED OR (level AND NOT level MATCHES "-O0$")))
        list(APPEND compiles "$<AND:$<COMPILE_LANGUAGE:${language}>,$<CONFIG:${configuration}>>")
      endif()
    endforeach()
  endforeach()
  if(compiles)
    list(JOIN compiles "," compiles)
    add_compile_options("$<$<OR:${compiles}>:${flag}>")
  endif()
endfunction()

orvessa_default_compile_flag(-fstack-protector-strong "-f(no-)?stack-protector")
orvessa_default_compile_flag(-fcf-protection "-f(no-)?cf-protection")
# AddressSanitizer and ThreadSanitizer do not check the fortified functions' own variants.
if(NOT ORVESSA_SANITIZE)
  orvessa_default_compile_flag(-D_FORTIFY_SOURCE=2 "_FORTIFY_SOURCE" OPTIMISED)
endif()

# MinGW keeps the checks of both, and the stack protector's guard, in libssp.
if(MINGW)
  link_libraries(ssp)
endif()

# -fPIE for the objects of executables, -pie to link them.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()

# RELRO and binding at load are ELF's; Windows binaries are relocated and bound at load.
set(packager_ldflags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
if(NOT WIN32 AND NOT packager_ldflags MATCHES "relro")
  add_link_options(LINKER:-z,relro)
endif()
if(NOT WIN32 AND NOT packager_ldflags MATCHES "z,?(now|lazy)")
  add_link_options(LINKER:-z,now)
endif()
