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

if(NIMB_FUZZ)
    set(NIMB_SANITIZE ON)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzing build needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NIMB_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The sanitizer build needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -U_FORTIFY_SOURCE)
    # Qt is built without RTTI data that UBSan's vptr check can see through.
    add_compile_options(-fno-sanitize=vptr,function)
    add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled Qt headers for a target: keeps the two-core builds fast.
function(nimb_precompile_qt target)
    if(NOT NIMB_NO_PCH)
        target_precompile_headers(${target} PRIVATE
            <QtCore/QByteArray> <QtCore/QString> <QtCore/QStringList> <QtCore/QList>
            <QtCore/QHash> <QtCore/QMap> <QtCore/QObject> <QtCore/QDateTime>
            <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
            <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonValue>
            <optional> <functional> <memory> <mutex> <vector>)
    endif()
endfunction()

# A static library of one area (Sources/<Module>/<Area>/): every .cpp of the folder.
# Until the area has sources it is an interface library, so the tree still builds.
function(nimb_add_area name)
    cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${A_LIBS})
        nimb_precompile_qt(${name})
    else()
        # An area whose sources are not written yet.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${A_LIBS})
    endif()
endfunction()

function(nimb_kit_area name)
    nimb_add_area(${name} ${ARGN})
endfunction()
