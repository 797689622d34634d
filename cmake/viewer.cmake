# The web interface: when Node.js is present, the viewer's pinned packages are installed, Vite
# builds viewer/ into viewer/dist, and the built files are compiled into the program as the
# table of src/surface/serve/assets.hpp. Without Node.js the program keeps the empty table and the
# server answers its fallback page.
find_program(TIRAVELON_NODE node)
find_program(TIRAVELON_NPM npm)
set(TIRAVELON_VIEWER_DIR ${CMAKE_SOURCE_DIR}/viewer)
set(viewer_out ${CMAKE_BINARY_DIR}/viewer)

if(TIRAVELON_NODE AND TIRAVELON_NPM AND EXISTS ${TIRAVELON_VIEWER_DIR}/package-lock.json AND NOT TIRAVELON_FUZZ)
  file(GLOB_RECURSE viewer_sources CONFIGURE_DEPENDS ${TIRAVELON_VIEWER_DIR}/src/*)
  add_custom_command(
    OUTPUT ${viewer_out}/npm.stamp
    COMMAND sh ${TIRAVELON_VIEWER_DIR}/tools/install.sh
    COMMAND ${CMAKE_COMMAND} -E touch ${viewer_out}/npm.stamp
    DEPENDS ${TIRAVELON_VIEWER_DIR}/package.json ${TIRAVELON_VIEWER_DIR}/package-lock.json
    COMMENT "Installing the web interface's packages")
  add_custom_command(
    OUTPUT ${viewer_out}/build.stamp ${viewer_out}/assets.cpp
    COMMAND ${TIRAVELON_NODE} node_modules/vite/bin/vite.js build --logLevel error
    COMMAND ${TIRAVELON_NODE} tools/embed.mjs dist ${viewer_out}/assets.cpp
    COMMAND ${CMAKE_COMMAND} -E touch ${viewer_out}/build.stamp
    DEPENDS ${viewer_out}/npm.stamp ${viewer_sources} ${TIRAVELON_VIEWER_DIR}/index.html
            ${TIRAVELON_VIEWER_DIR}/vite.config.ts ${TIRAVELON_VIEWER_DIR}/tools/embed.mjs
    WORKING_DIRECTORY ${TIRAVELON_VIEWER_DIR}
    COMMENT "Building the web interface")
  add_custom_target(tiravelon_viewer DEPENDS ${viewer_out}/build.stamp ${viewer_out}/assets.cpp)
  add_dependencies(tiravelon_surface tiravelon_viewer)
  # The built table replaces the empty one.
  get_target_property(surface_sources tiravelon_surface SOURCES)
  list(FILTER surface_sources EXCLUDE REGEX "/surface/serve/assets_none\\.cpp$")
  set_property(TARGET tiravelon_surface PROPERTY SOURCES ${surface_sources} ${viewer_out}/assets.cpp)

  if(TIRAVELON_TESTS AND NOT TIRAVELON_FUZZ)
    add_test(NAME viewer.unit
             COMMAND ${TIRAVELON_NODE} node_modules/vitest/vitest.mjs run
             WORKING_DIRECTORY ${TIRAVELON_VIEWER_DIR})
    add_test(NAME viewer.browser
             COMMAND ${TIRAVELON_NODE} e2e/run.mjs --tiravelon $<TARGET_FILE:tiravelon>
                     --artifacts ${viewer_out}/artifacts
             WORKING_DIRECTORY ${TIRAVELON_VIEWER_DIR})
    set_tests_properties(viewer.unit viewer.browser PROPERTIES TIMEOUT 300)
    # The browser test starts servers of its own; it runs alone so that timing stays calm.
    set_tests_properties(viewer.browser PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  endif()
else()
  message(STATUS "tiravelon: the web interface is not embedded (no Node.js, or a fuzz build)")
endif()
