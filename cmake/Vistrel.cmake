# Build rules shared by every module.
include(GoogleTest)

set(VISTREL_SANITIZE "" CACHE STRING "Sanitizers for the native build (address;undefined or thread)")

# Precompiled headers for the Windows code (see vistrel_precompiled_headers below).
set(VISTREL_PCH ${VISTREL_WIN32} CACHE BOOL "Precompiled headers for the Windows code")
if(VISTREL_PCH)
  # ccache takes a file built with a precompiled header only with these sloppinesses;
  # without them it compiles every such file again. The header is made by the same build
  # just before its users, hence the mtime and ctime ones. Set for the compiles, whatever
  # launched CMake.
  foreach(lang C CXX)
    set(first "")
    if(CMAKE_${lang}_COMPILER_LAUNCHER)
      list(GET CMAKE_${lang}_COMPILER_LAUNCHER 0 first)
    endif()
    if(first MATCHES "(^|/)ccache$")
      set(sloppiness "$ENV{CCACHE_SLOPPINESS}")
      list(APPEND sloppiness pch_defines time_macros include_file_mtime include_file_ctime)
      list(JOIN sloppiness "," sloppiness)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${sloppiness}
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# __FILE__ (in the tests' assertion messages) names files from the source tree's root, so that
# the compiler cache serves a second clone's test code as it serves the rest.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=>")

# Every target's files are compiled in batches (a unity build): most of a file's compile
# time goes to the headers it shares with its neighbours (windows.h, the MFC layer, the
# standard library), parsed once a batch instead of once a file. 1 compiles file by file,
# for the quickest rebuild of one edited file.
set(VISTREL_UNITY_BATCH 8 CACHE STRING "Source files of a target compiled together in one batch (1: none)")
if(VISTREL_UNITY_BATCH GREATER 1)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VISTREL_UNITY_BATCH})
endif()

# vistrel_compile_alone(FILE ...)
#   Files (of the current folder's targets) compiled on their own, outside the batches:
#   their file-local names clash with a neighbour's. A batch that fails with "redefinition
#   of '{anonymous}::...'" names the file to list here, or to give its own names.
function(vistrel_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

if(VISTREL_WIN32)
  # Dependencies built by scripts/build-deps, per architecture.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VISTREL_ARCH x86_64)
  else()
    set(VISTREL_ARCH i686)
  endif()
  set(VISTREL_CACHE "$ENV{VISTREL_CACHE}")
  if(NOT VISTREL_CACHE)
    set(VISTREL_CACHE /var/cache/vistrel-deps)
  endif()
  if(NOT EXISTS ${VISTREL_CACHE}/${VISTREL_ARCH}/deps.cmake)
    message(FATAL_ERROR "Windows dependencies for ${VISTREL_ARCH} missing: run scripts/setup")
  endif()
  include(${VISTREL_CACHE}/${VISTREL_ARCH}/deps.cmake)
  add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-unknown-pragmas)
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(VISTREL_ARCH STREQUAL i686)
    # 64 decoders with their picture pools do not fit in 2 GB: programs may use the whole
    # 32-bit address space (on 64-bit Windows and under Wine).
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--large-address-aware")
  endif()
  # Programs and DLLs side by side, as they ship.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  file(GLOB _ffdlls ${VISTREL_DEPS_FFMPEG}/bin/*.dll)
  file(COPY ${_ffdlls} DESTINATION ${CMAKE_BINARY_DIR}/bin)

  find_package(GTest REQUIRED CONFIG PATHS ${VISTREL_DEPS_GTEST} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

  # Tests run through Wine, in a prefix private to this build folder, where this
  # machine can run programs of this architecture.
  set(VISTREL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
  set(VISTREL_KEEPER ${CMAKE_BINARY_DIR}/bin/vistrel_keeper.exe)
  # auto: registered where this machine runs the architecture's programs. off and on
  # configure the other path as a machine of the other kind takes it (off: built, not
  # registered; on: registered, for a configure only), so that scripts/test checks both.
  set(VISTREL_REGISTER_TESTS auto CACHE STRING "Register the Windows tests: auto, on or off")
  set_property(CACHE VISTREL_REGISTER_TESTS PROPERTY STRINGS auto on off)
  if(VISTREL_REGISTER_TESTS STREQUAL "on" AND NOT VISTREL_WINE_LOADER)
    if(VISTREL_ARCH STREQUAL i686)
      set(VISTREL_WINE_LOADER /usr/lib/wine/wine)
    else()
      set(VISTREL_WINE_LOADER /usr/lib/wine/wine64)
    endif()
  endif()
  if(VISTREL_WINE_LOADER AND NOT VISTREL_REGISTER_TESTS STREQUAL "off")
    set(VISTREL_RUN_TESTS ON)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VISTREL_WINE_RUN})
    # GUI programs need a desktop to themselves (focus, cursor and screen pixels): each takes
    # one of several independent Wine desktops (own prefix and X server), which CTest hands
    # out as "desktops" resources; wine-run picks the one named in the test's environment.
    set(VISTREL_WINE_DESKTOPS "" CACHE STRING "Wine desktops for GUI tests (empty: from the cores, 2 to 4)")
    set(desktops ${VISTREL_WINE_DESKTOPS})
    if(NOT desktops)
      # nproc counts the cores this process may use (taskset), CMake's query every core.
      execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0 OR NOT cores MATCHES "^[0-9]+$")
        cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
      endif()
      math(EXPR desktops "${cores} / 2")
      if(desktops LESS 2)
        set(desktops 2)
      elseif(desktops GREATER 4)
        set(desktops 4)
      endif()
    endif()
    # Desktop 0, the session every other Windows test shares, is not among them.
    set(ids "")
    foreach(i RANGE 1 ${desktops})
      list(APPEND ids "{\"id\": \"${i}\", \"slots\": 1}")
    endforeach()
    list(JOIN ids ", " ids)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-desktops.json
        CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktops\": [${ids}]}]}\n")
    set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/wine-desktops.json)
  else()
    set(VISTREL_RUN_TESTS OFF)
    message(STATUS "${VISTREL_ARCH} Windows programs do not run here: tests are built, not registered")
  endif()

  # sqlcipher (static, libtomcrypt backend)
  add_library(vistrel_sqlcipher INTERFACE)
  target_include_directories(vistrel_sqlcipher INTERFACE ${VISTREL_DEPS_SQLCIPHER}/include)
  target_compile_definitions(vistrel_sqlcipher INTERFACE SQLITE_HAS_CODEC)
  target_link_libraries(vistrel_sqlcipher INTERFACE
      ${VISTREL_DEPS_SQLCIPHER}/lib/libsqlcipher.a ${VISTREL_DEPS_SQLCIPHER}/lib/libtomcrypt.a)
  # libtomcrypt (built with SQLCipher): hashes and key derivation.
  add_library(vistrel_tomcrypt INTERFACE)
  target_include_directories(vistrel_tomcrypt INTERFACE ${VISTREL_DEPS_SQLCIPHER}/include)
  target_link_libraries(vistrel_tomcrypt INTERFACE ${VISTREL_DEPS_SQLCIPHER}/lib/libtomcrypt.a)
else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(VISTREL_SANITIZE)
    string(REPLACE ";" "," _san "${VISTREL_SANITIZE}")
    add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${_san})
  endif()
  # LLVM's linker where it is installed: the sanitizer builds' test programs link in a
  # quarter of the time the default linker takes.
  find_program(VISTREL_LLD ld.lld)
  if(VISTREL_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-fuse-ld=lld)
  endif()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  find_package(PkgConfig)
  add_library(vistrel_sqlcipher INTERFACE)
  target_compile_definitions(vistrel_sqlcipher INTERFACE SQLITE_HAS_CODEC)
  target_include_directories(vistrel_sqlcipher INTERFACE /usr/include/sqlcipher)
  target_link_libraries(vistrel_sqlcipher INTERFACE sqlcipher)
  add_library(vistrel_tomcrypt INTERFACE)
  target_link_libraries(vistrel_tomcrypt INTERFACE tomcrypt)
endif()

# nlohmann-json (header-only, Debian's package). The Windows build sees only
# that header: a build-time folder holding a link to it, not all of /usr/include.
set(_json_inc ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${_json_inc})
if(NOT EXISTS ${_json_inc}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${_json_inc}/nlohmann SYMBOLIC)
endif()
add_library(vistrel_json INTERFACE)
target_include_directories(vistrel_json SYSTEM INTERFACE ${_json_inc})

set(VISTREL_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unity batch (1: none)")

# vistrel_test_code(TARGET)
#   Test code for Windows is compiled with -O1: most of a test file's compile time goes to
#   optimising gtest's expansions, which tests do not need. What ships keeps the build
#   type's flags (the presets' RelWithDebInfo: -O2 with line tables, -g1, enough for stacks).
#   Its files are compiled in batches of VISTREL_TEST_UNITY_BATCH, each batch one compile
#   (a unity build): every test file parses the same large headers (gtest, windows.h, the
#   MFC layer, JSON), which took most of its compile time. 1 compiles file by file.
function(vistrel_test_code target)
  if(VISTREL_WIN32 AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(VISTREL_TEST_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VISTREL_TEST_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes each included test file for a header and warns of its fixtures in an
      # anonymous namespace; every file is included once, in one batch.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The longest CTest entries with the seconds each took on two busy cores (CTest's cost data
# of a whole scripts/test run). CTest starts the costliest first, and a COST given here
# stands over what CTest measured. A fresh machine has no measurements: without these it
# starts the entries in the order they were added, the Windows programs last, and one of
# them ends the run alone while the other core idles. Names as CTest lists them.
set(VISTREL_TEST_COSTS
    e2e_roads_tests 118  client_setup_languages_tests 180  zrremote_tests 104  e2e_tests 90
    e2e_local_roads_tests 85  e2e_alarm_roads_tests 85  e2e_channel_roads_tests 100  client_setup_new_tests 77
    orxconfig_tests 75  client_playback_tests 72  client_frame_tests 66  client_emap_tests 50  sorvik_play_dll_tests 36
    client_local_playback_tests 35  orxconfig_languages_tests 34  client_dialogs_tests 33
    zrremote_languages_tests 31  client_wall_tools_tests 31  dremlib_live_tests 28
    client_setup_classic_tests 28  client_device_tree_tests 24  client_live_wall_tests 23
    sorvik_sound_dll_tests 21  sorvik_stream_dll_tests 19  client_ptz_panels_tests 19
    client_preview_page_tests 19  client_localsetup_tests 18
    OracleSignals.EveryModeAndModeChangesByteForByte 39  PsFile.WriteFailureSweepKeepsWhatWasStored 34
    OracleDtx.EncoderStreamsWithDtxHigherModes 25  OracleDtx.EncoderStreamsWithDtxLowerModes 23
    OracleDtx.EncoderFrameTypesAndSidFrames 21  OracleRandom.FoundCasesByteForByte 18
    OracleEncoder.StreamsWithTheModeChangingEachFrame 18
    amrnb_decode_fuzz_smoke 30  ps_file_fuzz_smoke 27  dremsim_control_fuzz_smoke 18)

# Gives a test of this folder its cost from VISTREL_TEST_COSTS, when listed there.
function(_vistrel_test_cost test)
  list(FIND VISTREL_TEST_COSTS ${test} i)
  if(i GREATER -1)
    math(EXPR i "${i} + 1")
    list(GET VISTREL_TEST_COSTS ${i} cost)
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
endfunction()

# The whole-program budget of a Windows test program's watchdog (VISTREL_TEST_PROGRAM_BUDGET,
# common/testing/watchdog.cpp): the test's TIMEOUT less a margin for Wine's start and the printing
# of the stacks (each took about 10 s on an idle machine), so that a hang late in the program is
# reported before CTest ends it without a word. Read once the folder is done, after the folder's
# own set_tests_properties.
function(_vistrel_test_budget test)
  get_test_property(${test} TIMEOUT timeout)
  if(NOT timeout MATCHES "^[0-9]+$")
    return()
  endif()
  # A tenth, at least 45 s and at most 90, and never more than a quarter.
  math(EXPR margin "${timeout} / 10")
  if(margin LESS 45)
    set(margin 45)
  endif()
  if(margin GREATER 90)
    set(margin 90)
  endif()
  math(EXPR quarter "${timeout} / 4")
  if(margin GREATER quarter)
    set(margin ${quarter})
  endif()
  math(EXPR budget "${timeout} - ${margin}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "VISTREL_TEST_PROGRAM_BUDGET=set:${budget}")
endfunction()

function(_vistrel_test_budget_later test)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vistrel_test_budget [[${test}]])")
endfunction()

# The tests a GoogleTest program reports exist only once CTest has run its discovery: the
# listed ones of them get their cost from a file CTest reads after the folder's discoveries.
function(_vistrel_discovered_costs)
  set(lines "")
  list(LENGTH VISTREL_TEST_COSTS n)
  if(n LESS 2)
    return()
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    list(GET VISTREL_TEST_COSTS ${i} test)
    if(test MATCHES "\\.")
      math(EXPR j "${i} + 1")
      list(GET VISTREL_TEST_COSTS ${j} cost)
      string(APPEND lines "set_tests_properties([=[${test}]=] PROPERTIES COST ${cost})\n")
    endif()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/vistrel_test_costs.cmake)
  file(CONFIGURE OUTPUT ${file} CONTENT "# Generated: costs of listed tests (absent ones are passed over).\n${lines}")
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(REMOVE_ITEM includes ${file})
  list(APPEND includes ${file})
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
endfunction()

# vistrel_test(NAME SOURCES ... LIBS ... [THREADS] [GUI] [QDSYSIM] [SOUND] [LABELS ...])
#   A GoogleTest executable, each of its tests a CTest entry natively; under Wine the
#   whole executable is one entry (ARCH/NAME), as Wine's process start outweighs most
#   tests. THREADS: also run under ThreadSanitizer (label "threads"). GUI: needs a Wine
#   desktop to itself (win32 only; label "gui"): one entry (NAME) that takes one of the
#   Wine desktops (focus, cursor and screen pixels).
#   THREADS and GUI programs have a watchdog: a test still running after 20 s (60 s for
#   a whole GUI program, whose tests build many windows and run on slow machines too; or
#   VISTREL_TEST_WATCHDOG seconds; times VISTREL_TEST_TIME_SCALE) fails the program with
#   the stacks of its threads. Under Wine a program with a TIMEOUT also has a whole-program
#   budget a little shorter than it (VISTREL_TEST_PROGRAM_BUDGET), so that a late test's hang is
#   reported before CTest ends the program.
#   QDSYSIM: needs the device simulator of the run (tools/qdsysim; its
#   client/qdsysim_control.h finds it).
#   SOUND: plays through Wine's sound device (win32 only; label "sound"): one CTest entry,
#   what it plays lands in sound/NAME.raw (VISTREL_SOUND_FILE), one program at a time.
# vistrel_test_exit_guard(): the object library every Windows test program links: a failed run
# ends with 1 right after its summary, a crash after a passed run fails it (see the source).
function(vistrel_test_exit_guard)
  if(NOT TARGET vistrel_test_exit_guard)
    add_library(vistrel_test_exit_guard OBJECT ${CMAKE_SOURCE_DIR}/common/testing/exit_guard.cpp)
    target_link_libraries(vistrel_test_exit_guard PUBLIC GTest::gtest)
  endif()
endfunction()

# Wine's report of an exception nothing handled: a crash the exit guard did not end (one before
# it was set up, say) fails the program whatever its exit code, which Wine may leave 0.
set(VISTREL_WINE_CRASH_REGEX "wine: Unhandled ")

function(vistrel_test name)
  cmake_parse_arguments(T "THREADS;GUI;QDSYSIM;SOUND" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_SOUND AND NOT VISTREL_WIN32)
    return()
  endif()
  if(VISTREL_SANITIZE STREQUAL "thread" AND NOT T_THREADS)
    return()
  endif()
  if((T_THREADS OR T_GUI OR T_SOUND) AND NOT TARGET vistrel_test_watchdog)
    # A test that hangs fails its program with its threads' stacks (see the source).
    add_library(vistrel_test_watchdog OBJECT ${CMAKE_SOURCE_DIR}/common/testing/watchdog.cpp)
    target_link_libraries(vistrel_test_watchdog PUBLIC GTest::gtest)
    target_include_directories(vistrel_test_watchdog PRIVATE ${CMAKE_SOURCE_DIR}/common/testing ${CMAKE_SOURCE_DIR}/common/include)
    if(VISTREL_WIN32)
      target_link_libraries(vistrel_test_watchdog PUBLIC dbghelp)
    else()
      target_link_libraries(vistrel_test_watchdog PUBLIC Threads::Threads)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VISTREL_TEST_PROGRAMS ${name})
  if(VISTREL_WIN32)
    add_dependencies(${name} vistrel_keeper)  # wine-run starts the session with it
  endif()
  vistrel_test_code(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_THREADS OR T_GUI OR T_SOUND)
    target_link_libraries(${name} PRIVATE vistrel_test_watchdog)  # tests that can deadlock
  endif()
  if(VISTREL_WIN32)
    vistrel_test_exit_guard()
    target_link_libraries(${name} PRIVATE vistrel_test_exit_guard)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/common/testing)
  if(NOT VISTREL_WIN32)
    target_link_libraries(${name} PRIVATE Threads::Threads)
  endif()
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
  endif()
  if(T_GUI AND VISTREL_WIN32)
    list(APPEND labels gui)
  endif()
  set(props "")
  if(labels)
    string(REPLACE ";" "\\;" escaped "${labels}")
    list(APPEND props LABELS "${escaped}")
  endif()
  if(T_QDSYSIM AND NOT VISTREL_WIN32)
    # On Windows the simulator comes with the Wine session fixture.
    list(APPEND props FIXTURES_REQUIRED ${QDSYSIM_FIXTURE})
  endif()
  if(VISTREL_WIN32)
    list(APPEND props FIXTURES_REQUIRED wine_session)
    if(T_GUI)
      list(APPEND props RESOURCE_GROUPS desktops:1)
    endif()
  endif()
  if(VISTREL_WIN32 AND NOT VISTREL_RUN_TESTS)
    return()
  endif()
  if(VISTREL_WIN32)
    set(wd ${CMAKE_BINARY_DIR}/bin)
  else()
    set(wd ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(T_SOUND)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sound)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${wd})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session RESOURCE_LOCK wine_sound
        ENVIRONMENT "VISTREL_SOUND_FILE=${CMAKE_BINARY_DIR}/sound/${name}.raw"
        FAIL_REGULAR_EXPRESSION "${VISTREL_WINE_CRASH_REGEX}")
    set_property(TEST ${name} PROPERTY LABELS sound)
    _vistrel_test_cost(${name})
    _vistrel_test_budget_later(${name})
    return()
  endif()
  if(VISTREL_WIN32 AND T_GUI)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${wd})
    # A whole GUI program takes minutes on a busy 2-core machine; the watchdog ends a hung test.
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session RESOURCE_GROUPS desktops:1
        ENVIRONMENT VISTREL_TEST_WATCHDOG_DEFAULT=60 TIMEOUT 900 FAIL_REGULAR_EXPRESSION "${VISTREL_WINE_CRASH_REGEX}")
    set_property(TEST ${name} PROPERTY LABELS ${labels})
    _vistrel_test_cost(${name})
    _vistrel_test_budget_later(${name})
    return()
  endif()
  if(VISTREL_WIN32 AND NOT T_GUI)
    # Under Wine starting a process costs more than most tests: the program runs whole.
    add_test(NAME ${VISTREL_ARCH}/${name} COMMAND ${name} WORKING_DIRECTORY ${wd})
    set_tests_properties(${VISTREL_ARCH}/${name} PROPERTIES FIXTURES_REQUIRED wine_session
        FAIL_REGULAR_EXPRESSION "${VISTREL_WINE_CRASH_REGEX}")
    if(labels)
      set_property(TEST ${VISTREL_ARCH}/${name} PROPERTY LABELS ${labels})
    endif()
    _vistrel_test_cost(${VISTREL_ARCH}/${name})
    _vistrel_test_budget_later(${VISTREL_ARCH}/${name})
    return()
  endif()
  # scripts/test runs every suite in one CTest run, where a property set on a test name
  # reaches every test of that name: a prefix keeps each suite's names its own.
  if(VISTREL_WIN32)
    set(prefix "${VISTREL_ARCH}/")
  elseif(VISTREL_SANITIZE STREQUAL "thread")
    set(prefix "tsan/")
  elseif(NOT VISTREL_SANITIZE)
    set(prefix "release/")
  else()
    set(prefix "")
  endif()
  gtest_discover_tests(${name}
      TEST_PREFIX "${prefix}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${wd}
      PROPERTIES ${props})
  _vistrel_discovered_costs()
endfunction()

# Gives the fuzzed libraries coverage for libFuzzer: every static or object library of
# this project that the targets link, directly or through others.
function(_vistrel_fuzz_instrument)
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    get_target_property(done ${lib} VISTREL_FUZZ_INSTRUMENTED)
    if(imported OR done OR NOT type MATCHES "STATIC_LIBRARY|OBJECT_LIBRARY")
      continue()
    endif()
    set_property(TARGET ${lib} PROPERTY VISTREL_FUZZ_INSTRUMENTED ON)
    set_property(TARGET ${lib} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      _vistrel_fuzz_instrument(${deps})
    endif()
  endforeach()
endfunction()

# vistrel_fuzz(NAME SOURCES ... LIBS ...)
#   A libFuzzer target (native build with clang and AddressSanitizer). Its corpus folder
#   <module>/tests/fuzz/NAME holds seeds and every input that once crashed it, and
#   <module>/tests/fuzz/NAME.dict, when present, the tokens of its input language.
#   The libraries it calls are built with coverage so that libFuzzer sees inside them.
#   CTest replays the corpus and fuzzes briefly (label "fuzz"); scripts/fuzz runs it longer
#   and merges what it found back into the corpus.
function(vistrel_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(VISTREL_WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT "address" IN_LIST VISTREL_SANITIZE)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  _vistrel_fuzz_instrument(${F_LIBS})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${name})
  file(MAKE_DIRECTORY ${corpus})
  # Replays the kept inputs, then fuzzes for a few seconds into a scratch folder.
  add_test(NAME ${name}_smoke
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
              ${CMAKE_SOURCE_DIR}/scripts/fuzz-smoke $<TARGET_FILE:${name}> ${corpus} 2)
  set_tests_properties(${name}_smoke PROPERTIES LABELS fuzz)
  _vistrel_test_cost(${name}_smoke)
  set_property(GLOBAL APPEND PROPERTY VISTREL_FUZZ_TARGETS ${name})
endfunction()

# Precompiled headers (Windows builds). Most of a Windows file's compile time went to
# parsing the same headers: windows.h and its neighbours through the MFC layer, and gtest
# in test code. Each kind of target reuses one precompiled set, made once per build by a
# target of its own:
#   vistrel_pch_mfc        afxwin.h, the MFC layer whole (windows.h, commctrl.h, shlobj.h ...):
#                          what links vistrel_mfc
#   vistrel_pch_mfc_tests  the same with gtest and gmock: what links both
# Test code without the layer gains too little from gtest's set alone (about 5 %) and
# compiles without one.
# A set is in every file of its targets, so a file that forgets one of its headers still
# compiles here. The MFC layer's header check (vistrel_mfc_header_check) and the portable
# libraries compile without a set; the native builds use none. VISTREL_PCH=OFF (set at the
# top) compiles every file from its own includes.

# Whether TARGET links LIB, directly or through the libraries it links.
function(_vistrel_links target lib out)
  get_property(known GLOBAL PROPERTY _VISTREL_LINKS_${target}_${lib} SET)
  if(known)
    get_property(r GLOBAL PROPERTY _VISTREL_LINKS_${target}_${lib})
    set(${out} ${r} PARENT_SCOPE)
    return()
  endif()
  set(r OFF)
  set_property(GLOBAL PROPERTY _VISTREL_LINKS_${target}_${lib} OFF)  # a cycle ends here
  if(target STREQUAL lib)
    set(r ON)
  elseif(TARGET ${target})
    get_target_property(type ${target} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(d ${target} LINK_LIBRARIES)
      if(d)
        list(APPEND deps ${d})
      endif()
    endif()
    get_target_property(d ${target} INTERFACE_LINK_LIBRARIES)
    if(d)
      list(APPEND deps ${d})
    endif()
    foreach(dep ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep MATCHES "^::@" OR NOT TARGET ${dep})
        continue()
      endif()
      _vistrel_links(${dep} ${lib} sub)
      if(sub)
        set(r ON)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY _VISTREL_LINKS_${target}_${lib} ${r})
  set(${out} ${r} PARENT_SCOPE)
endfunction()

function(_vistrel_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vistrel_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once, after every target is defined.
function(vistrel_precompiled_headers)
  if(NOT VISTREL_PCH OR NOT VISTREL_WIN32)
    return()
  endif()
  _vistrel_targets_in(${CMAKE_SOURCE_DIR} targets)
  set(mfc_headers <afxwin.h>)
  set(test_headers <gtest/gtest.h> <gmock/gmock.h>)
  set(src ${CMAKE_BINARY_DIR}/generated/vistrel_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Made by the build: the precompiled headers' own file.\n")
  foreach(kind mfc mfc_tests)
    add_library(vistrel_pch_${kind} OBJECT ${src})
    # The MFC layer's include folder and options, without a link to it: it uses the set too.
    target_include_directories(vistrel_pch_${kind} PRIVATE $<TARGET_PROPERTY:vistrel_mfc,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(vistrel_pch_${kind} PRIVATE $<TARGET_PROPERTY:vistrel_mfc,INTERFACE_COMPILE_OPTIONS>)
  endforeach()
  target_link_libraries(vistrel_pch_mfc_tests PRIVATE GTest::gtest GTest::gmock)
  vistrel_test_code(vistrel_pch_mfc_tests)
  target_precompile_headers(vistrel_pch_mfc PRIVATE ${mfc_headers})
  target_precompile_headers(vistrel_pch_mfc_tests PRIVATE ${mfc_headers} ${test_headers})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(off ${t} DISABLE_PRECOMPILE_HEADERS)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR off
        OR t MATCHES "^vistrel_pch_")
      continue()
    endif()
    _vistrel_links(${t} vistrel_mfc mfc)
    _vistrel_links(${t} GTest::gtest gtest)
    if(NOT mfc)
      continue()
    elseif(gtest)
      set(kind mfc_tests)
    else()
      set(kind mfc)
    endif()
    target_precompile_headers(${t} REUSE_FROM vistrel_pch_${kind})
  endforeach()
endfunction()
