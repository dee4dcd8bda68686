# The Windows cross build (make windows, through scripts/build-windows.sh): Connector/C built
# from Debian's source package, GoogleTest from Debian's sources, everything linked
# statically so that the executables need no DLL beside them.
set(QUENDREL_MARIADB_SOURCE "" CACHE PATH "Connector/C source tree (libmariadb)")
set(QUENDREL_MARIADB_BUILD "" CACHE PATH "Connector/C build tree, with libmariadb/libmariadbclient.a")
set(QUENDREL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")

set(QUENDREL_MARIADB_LIBRARY ${QUENDREL_MARIADB_BUILD}/libmariadb/libmariadbclient.a)
if(NOT EXISTS ${QUENDREL_MARIADB_LIBRARY})
  message(FATAL_ERROR "${QUENDREL_MARIADB_LIBRARY} is missing: build with 'make windows'")
endif()
add_library(quendrel_mariadb STATIC IMPORTED)
set_target_properties(quendrel_mariadb PROPERTIES
  IMPORTED_LOCATION ${QUENDREL_MARIADB_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${QUENDREL_MARIADB_BUILD}/include;${QUENDREL_MARIADB_SOURCE}/include"
  # schannel TLS and the sockets under it
  INTERFACE_LINK_LIBRARIES "ws2_32;secur32;crypt32;shlwapi;bcrypt;advapi32")

add_library(quendrel_system_libraries INTERFACE)
# advapi32: service control manager, event log, security; user32: message box; bcrypt:
# SHA-256.
target_link_libraries(quendrel_system_libraries INTERFACE quendrel_mariadb advapi32 user32 bcrypt)
target_compile_definitions(quendrel_system_libraries INTERFACE
  WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601
  # localtime_r and the other reentrant POSIX calls of mingw-w64's headers
  _POSIX_THREAD_SAFE_FUNCTIONS)
add_link_options(-static)

# The event log's message table (platform/windows/messages.mc): windmc writes the resource
# script and the message numbers' header, windres compiles the script into quendrel.exe.
enable_language(RC)
find_program(QUENDREL_WINDMC x86_64-w64-mingw32-windmc REQUIRED)
set(QUENDREL_MESSAGES_DIR ${CMAKE_BINARY_DIR}/messages)
add_custom_command(
  OUTPUT ${QUENDREL_MESSAGES_DIR}/messages.rc ${QUENDREL_MESSAGES_DIR}/messages.h
         ${QUENDREL_MESSAGES_DIR}/MSG00409.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUENDREL_MESSAGES_DIR}
  COMMAND ${QUENDREL_WINDMC} -h ${QUENDREL_MESSAGES_DIR} -r ${QUENDREL_MESSAGES_DIR}
          ${CMAKE_SOURCE_DIR}/platform/windows/messages.mc
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/windows/messages.mc)
add_library(quendrel_messages OBJECT ${QUENDREL_MESSAGES_DIR}/messages.rc)
target_include_directories(quendrel_messages PRIVATE ${QUENDREL_MESSAGES_DIR})
# What the executable links besides the library: the resource is reached by no symbol, so
# from a static library the linker would leave it out.
set(QUENDREL_EXECUTABLE_RESOURCES $<TARGET_OBJECTS:quendrel_messages>)

if(QUENDREL_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUENDREL_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  # Not our code: its warnings are not ours to fix.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  # The suites that need no POSIX system: text, INI, loop and timer, the db layer and the
  # stages against the throwaway server.
  set(QUENDREL_WINDOWS_TEST_SOURCES)
  foreach(name acentos_test utf8_test convert_test ini_file_test main_loop_test system_log_test db_test
               test_server test_server_test service_fixture scenario clientes_test fotos_test
               parametros_test parcelas_test pedidos_test produtos_test sha256_test status_pedido_test
               taxa_entrega_test host_test system_state_test)
    list(APPEND QUENDREL_WINDOWS_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/${name}.cpp)
  endforeach()
endif()
