# One line per test target: nimb_add_test(tst_name SOURCES a.cpp LIBS NimbKit LABELS kit)
# Every test runs with HOME and XDG folders in a temporary place (see Tests/Support).
# ASAN_EXTRA adds options to the sanitized run of that one test (":name=value").
function(nimb_add_test name)
    cmake_parse_arguments(T "GUI;XVFB" "TIMEOUT;ASAN_EXTRA" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    # No precompiled header here: a test is one or two files, so a header of its
    # own would cost more than it saves (and take tens of MiB of disk per test),
    # and one shared by all tests is refused by the compiler, since every test
    # defines its own QT_TESTCASE_BUILDDIR.
    target_link_libraries(${name} PRIVATE NimbTestSupport Qt6::Test ${T_LIBS})
    if(T_XVFB)
        find_program(NIMB_XVFB_RUN xvfb-run REQUIRED)
        add_test(NAME ${name}
                 COMMAND ${NIMB_XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # The time-out only stops a hung test; sanitized code runs several times slower.
    if(NIMB_SANITIZE)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
    if(T_XVFB)
        set(env "QT_QPA_PLATFORM=xcb" "LIBGL_ALWAYS_SOFTWARE=1" ${T_ENVIRONMENT})
    endif()
    if(NIMB_SANITIZE)
        list(APPEND env
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1${T_ASAN_EXTRA}"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/Support/lsan.supp:print_suppressions=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "${env}")
endfunction()

# A libFuzzer harness over one of our parsers, with its seed corpus folder
# Tests/Fuzz/corpus/<name>. CI replays the corpus and fuzzes briefly.
function(nimb_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY NIMB_FUZZERS ${name})
endfunction()
