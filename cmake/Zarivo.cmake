# Our own targets build with these warnings; third-party headers come in as system headers.
function(zarivo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt, so that areas plug in without
# touching a shared list. Each sub-folder decides itself whether its targets can be built.
function(zarivo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Precompiled headers. The Qt, QCoro and JSON headers that nearly every file parses are compiled once per kind of
# target and reused: a reuse is valid only between targets of the same code generation (static libraries are
# position-independent code, programs position-independent executables), so each kind has its own. Where a
# target's flags differ after all, the compiler reads the headers as text instead: slower, never wrong.
set(ZARIVO_CLIENT_PCH
  <optional> <vector> <memory> <functional> <algorithm>
  <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QVariantList> <QPointer> <QDateTime> <QHash>
  <QList> <QTimer> <QUrl> <QtQml/qqmlregistration.h> <QQmlEngine> <QQuickItem> <QNetworkReply>
  <qcoro/qcorotask.h> <qcoro/qcoronetworkreply.h> <nlohmann/json.hpp>)
# Not the test library's headers: they read macros that differ from one test folder to the next.
set(ZARIVO_TEST_PCH ${ZARIVO_CLIENT_PCH}
  <QTemporaryDir> <QStandardPaths> <QRegularExpression> <QQuickView> <QGuiApplication>)

# Test programs are compiled with light optimisation: they drive the program's code, which keeps its own, and
# compile in less than half the time.
set(ZARIVO_TEST_OPTIMIZE -O1)

# zarivo_unity(<target>): the target's own C++ files compiled a few at a time in one unit, so that the headers,
# the templates they instantiate and the debug information are made once a batch instead of once a file. Files the
# build generates (moc, QML caches, type registrations) stay apart.
function(zarivo_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 6)
  get_target_property(sources ${target} SOURCES)
  foreach(f IN LISTS sources)
    if(NOT f MATCHES "^${PROJECT_SOURCE_DIR}/src/" OR NOT f MATCHES "\\.cpp$")
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# zarivo_reuse_pch(<target> <pch target>)
function(zarivo_reuse_pch target from)
  if(TARGET ${from})
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# zarivo_test_moc(<target>): a test includes its own moc output, so the file AUTOMOC adds is empty; loading the
# compiled headers for it would cost more than the file itself.
function(zarivo_test_moc target)
  get_target_property(dir ${target} BINARY_DIR)
  set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A QtTest program that links the App library and runs under CTest on the offscreen platform.
# zarivo_add_qt_test(<name> SOURCES a.cpp ... [LIBS extra targets])
function(zarivo_add_qt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE App Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    ZARIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZARIVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zarivo_warnings(${name})
  target_compile_options(${name} PRIVATE ${ZARIVO_TEST_OPTIMIZE})
  zarivo_reuse_pch(${name} zarivo_test_pch)
  zarivo_test_moc(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QML_IMPORT_PATH=${PROJECT_BINARY_DIR}/qml;LC_ALL=C.UTF-8"
    TIMEOUT 300)
  # The real pages and the browser take longest: started first, they do not keep the last test waiting alone.
  if(name MATCHES "_qml$|^tst_shell$|^tst_faults$|_browser$")
    set_tests_properties(${name} PROPERTIES COST 60)
  endif()
endfunction()

# One static QML module from the C++ and QML files of the current folder (and its sub-folders
# for C++), linked whole into App. Feature folders call:
#   zarivo_qml_module(zarivo_kassa URI Zarivo.Kassa [AOT] [DEPENDENCIES ...] [LIBS ...])
# AOT compiles the module's QML functions to C++: only the till's own screen and the kit it draws with, where a
# binding runs on every key and scan. The other pages get byte code, which builds in a fraction of the time.
function(zarivo_qml_module target)
  cmake_parse_arguments(ARG "AOT" "URI" "DEPENDENCIES;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    SOURCES ${sources}
    QML_FILES ${qml}
    DEPENDENCIES Zarivo.Core QtQuick QtQuick.Controls ${ARG_DEPENDENCIES})
  if(NOT ARG_AOT)
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS "--only-bytecode")
  endif()
  set(header_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(f IN LISTS sources)
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND header_dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${target} PRIVATE ${header_dirs})
  target_link_libraries(${target} PUBLIC zarivo_core Qt6::Quick Qt6::QuickControls2 ${ARG_LIBS})
  zarivo_warnings(${target})
  zarivo_reuse_pch(${target} zarivo_client_pch)
  zarivo_unity(${target})
  if(NOT target STREQUAL "zarivo_ui")
    set(ZARIVO_FEATURE_MODULES ${ZARIVO_FEATURE_MODULES} ${target} ${target}plugin CACHE INTERNAL "")
    set(ZARIVO_FEATURE_URIS ${ZARIVO_FEATURE_URIS} ${ARG_URI} CACHE INTERNAL "")
  endif()
endfunction()

# zarivo_needs_server(<test target>): the test starts the reference server, so build it first.
function(zarivo_needs_server target)
  if(TARGET zarivo-server)
    add_dependencies(${target} zarivo-server)
  endif()
endfunction()
