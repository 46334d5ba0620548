# Compiler and linker flags shared by every target of the project.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(NIMB_CCACHE ccache)
if(NIMB_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${NIMB_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${NIMB_CCACHE}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Every file is built as threaded code (some targets get -pthread from their
# libraries anyway): the shared precompiled headers need one set of macros.
add_compile_options(-pthread)
add_link_options(-pthread)

# lld links the many test executables several times faster than ld.bfd.
option(NIMB_USE_LLD "Link with lld when it is installed" ON)
if(NIMB_USE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld NIMB_HAVE_LLD)
    if(NIMB_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Debug information: "full" (-g, the default) or "lines" (line tables only:
# enough for backtraces and sanitizer reports, and much cheaper to compile and
# link; scripts/test.sh builds this way).
set(NIMB_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE NIMB_DEBUG_INFO PROPERTY STRINGS full lines)
if(NIMB_DEBUG_INFO STREQUAL "lines")
    foreach(lang C CXX)
        foreach(config DEBUG RELWITHDEBINFO)
            string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
        endforeach()
    endforeach()
endif()

# Hardening for the normal build: fortified libc calls, checked standard
# containers, stack protector, position-independent executables, full RELRO.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong -D_GLIBCXX_ASSERTIONS)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
endif()
add_link_options(-Wl,-z,relro,-z,now -Wl,--as-needed)

# The fuzzing build is the sanitizer build plus the harnesses: the libraries
# carry libFuzzer's coverage instrumentation (see nimb_add_area), the harnesses
# link libFuzzer, and the tests, built from the same objects, link only the
# sanitizer runtime, whose empty coverage hooks stand in for libFuzzer's.
if(NIMB_FUZZ)
    set(NIMB_SANITIZE ON)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzing build needs clang (CXX=clang++)")
    endif()
endif()

if(NIMB_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The sanitizer build needs clang (CXX=clang++)")
    endif()
    # -O1 on top of the build type: the sanitizers' advice, and what keeps the
    # sanitized tests and the fuzzers quick.
    add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -U_FORTIFY_SOURCE)
    # Qt is built without RTTI data that UBSan's vptr check can see through.
    add_compile_options(-fno-sanitize=vptr,function)
    add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled headers keep the two-core builds fast. GCC can share one
# precompiled header between targets built with the same flags (REUSE_FROM), so
# every library uses the one of NimbQtPch; clang refuses a precompiled header
# whose targets define other macros, so there each library has its own.
set(NIMB_PCH_QT_HEADERS
    <QtCore/QByteArray> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
    <QtCore/QHash> <QtCore/QMap> <QtCore/QObject> <QtCore/QDateTime>
    <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonValue>
    <optional> <functional> <memory> <mutex> <vector>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT NIMB_NO_PCH)
    set(NIMB_SHARED_PCH ON)
else()
    set(NIMB_SHARED_PCH OFF)
endif()

# Precompiled Qt headers for a library target.
function(nimb_precompile_qt target)
    if(NIMB_NO_PCH)
        return()
    endif()
    if(NIMB_SHARED_PCH)
        if(NOT TARGET NimbQtPch)
            add_library(NimbQtPch STATIC ${PROJECT_SOURCE_DIR}/cmake/NimbQtPch.cpp)
            target_link_libraries(NimbQtPch PRIVATE Qt6::Core)
            target_precompile_headers(NimbQtPch PRIVATE ${NIMB_PCH_QT_HEADERS})
        endif()
        target_precompile_headers(${target} REUSE_FROM NimbQtPch)
    else()
        target_precompile_headers(${target} PRIVATE ${NIMB_PCH_QT_HEADERS})
    endif()
endfunction()

# A static library of one area (Sources/<Module>/<Area>/): every .cpp of the folder
# and of the SUBFOLDERS it names (one per part of the area). Each of those folders
# is on the include path, so a header is included by its name wherever it lives
# in the area. Until the area has sources it is an interface library, so the tree
# still builds.
function(nimb_add_area name)
    cmake_parse_arguments(A "" "" "LIBS;SUBFOLDERS" ${ARGN})
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(sub IN LISTS A_SUBFOLDERS)
        list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
    endforeach()
    set(sources)
    foreach(folder IN LISTS folders)
        file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${folders})
        target_link_libraries(${name} PUBLIC ${A_LIBS})
        nimb_precompile_qt(${name})
        if(NIMB_FUZZ)
            target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    else()
        # An area of headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${folders})
        target_link_libraries(${name} INTERFACE ${A_LIBS})
    endif()
endfunction()

function(nimb_kit_area name)
    nimb_add_area(${name} ${ARGN})
endfunction()
