# The intro for the browser: preludix.html, preludix.js and preludix.wasm in build/web, built with
# emscripten's em++ from the intro's own sources (the browser's presenter in place of SDL's).
# ZANIBUS_WEB: AUTO builds it where em++ is found, ON requires it, OFF leaves it out.
set(ZANIBUS_WEB AUTO CACHE STRING "Build the intro for the browser (AUTO, ON, OFF)")
if(ZANIBUS_SANITIZE OR ZANIBUS_FUZZ OR ZANIBUS_WEB STREQUAL "OFF")
  return()
endif()
find_program(EMXX em++)
if(NOT EMXX)
  if(ZANIBUS_WEB STREQUAL "ON")
    message(FATAL_ERROR "em++ not found: tools/install-deps.sh --web installs emscripten")
  endif()
  message(STATUS "em++ not found: the intro for the browser is left out (tools/install-deps.sh --web)")
  return()
endif()

set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
# The intro's own sources as the native build takes them, but for the window's files (SDL, Xlib,
# libpng) and the system's services the browser lacks (the standard streams' signal handling, the
# child process, the timer slack), with the browser's files in their place.
get_target_property(WEB_SOURCES intro_core SOURCES)
list(FILTER WEB_SOURCES EXCLUDE REGEX
  "/intro/gfx/(window_image|screen_png)\\.cpp$")
list(FILTER WEB_SOURCES EXCLUDE REGEX "/intro/gfx/sdl/")
list(FILTER WEB_SOURCES EXCLUDE REGEX
  "/intro/os/(shared_image|standard_streams|child_question|x_display_watch|timer_slack)\\.cpp$")
file(GLOB WEB_OWN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/intro/web/*.cpp ${CMAKE_SOURCE_DIR}/intro/gfx/*_web.cpp
  ${CMAKE_SOURCE_DIR}/intro/os/*_web.cpp)
list(APPEND WEB_SOURCES ${WEB_OWN_SOURCES})
file(GLOB_RECURSE WEB_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/intro/*.hpp ${CMAKE_SOURCE_DIR}/platform/*.hpp)
# Debian's emscripten finds its JavaScript modules (acorn) through NODE_PATH.
add_custom_command(OUTPUT ${WEB_DIR}/preludix.js ${WEB_DIR}/preludix.wasm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_DIR}
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
    ${EMXX} -std=c++20 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR}
    ${WEB_SOURCES}
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString -sENVIRONMENT=web
    -o ${WEB_DIR}/preludix.js
  DEPENDS ${WEB_SOURCES} ${WEB_HEADERS}
  COMMENT "Building the intro for the browser"
  VERBATIM)
add_custom_command(OUTPUT ${WEB_DIR}/preludix.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/intro/web/preludix.html ${WEB_DIR}/preludix.html
  DEPENDS ${CMAKE_SOURCE_DIR}/intro/web/preludix.html
  VERBATIM)
add_custom_target(web ALL DEPENDS ${WEB_DIR}/preludix.js ${WEB_DIR}/preludix.wasm ${WEB_DIR}/preludix.html)
install(FILES ${WEB_DIR}/preludix.html ${WEB_DIR}/preludix.js ${WEB_DIR}/preludix.wasm
  DESTINATION ${CMAKE_INSTALL_DATADIR}/preludix/web)

# The page in headless Chromium against the native intro's pictures (tests/web/page_test.py).
if(ZANIBUS_TESTS)
  add_executable(web_native_frames ${CMAKE_SOURCE_DIR}/tests/web/native_frames.cpp)
  target_link_libraries(web_native_frames PRIVATE intro_core)
  add_test(NAME web_page
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/web/page_test.py
      --web ${WEB_DIR} --native-frames $<TARGET_FILE:web_native_frames> --preludix $<TARGET_FILE:preludix>)
  # 77: no browser on this machine; the test says so and is skipped.
  set_tests_properties(web_page PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
