# The page: Vite builds web/ into the build directory, then every file is Brotli-compressed into a
# generated C++ source of the asset table that tindrel_core compiles. npm ci is scripts/bootstrap's job.
find_program(TINDREL_NODE node REQUIRED)
set(TINDREL_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(TINDREL_VITE ${TINDREL_WEB_DIR}/node_modules/vite/bin/vite.js)
if(NOT EXISTS ${TINDREL_VITE})
  message(FATAL_ERROR "web/node_modules is missing: run scripts/bootstrap (or: cd web && npm ci --no-audit --no-fund)")
endif()

set(TINDREL_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(TINDREL_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/context/web_assets.cpp)

file(GLOB_RECURSE TINDREL_WEB_INPUTS CONFIGURE_DEPENDS ${TINDREL_WEB_DIR}/src/* ${TINDREL_WEB_DIR}/public/*)
list(FILTER TINDREL_WEB_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")
list(APPEND TINDREL_WEB_INPUTS ${TINDREL_WEB_DIR}/index.html ${TINDREL_WEB_DIR}/package.json
     ${TINDREL_WEB_DIR}/package-lock.json ${TINDREL_WEB_DIR}/vite.config.ts ${TINDREL_WEB_DIR}/engine-targets.ts
     ${TINDREL_WEB_DIR}/tsconfig.json)

# A host tool, so that compression uses the same Brotli library the program decodes with.
add_executable(tindrel_embed_web_assets ${CMAKE_SOURCE_DIR}/tools/embed_web_assets.cpp)
target_link_libraries(tindrel_embed_web_assets PRIVATE PkgConfig::BROTLI)

add_custom_command(
  OUTPUT ${TINDREL_ASSETS_SOURCE}
  COMMAND ${TINDREL_NODE} ${TINDREL_VITE} build --logLevel warn --outDir ${TINDREL_WEB_DIST} --emptyOutDir
  COMMAND tindrel_embed_web_assets ${TINDREL_WEB_DIST} ${TINDREL_ASSETS_SOURCE}
  DEPENDS ${TINDREL_WEB_INPUTS} tindrel_embed_web_assets
  WORKING_DIRECTORY ${TINDREL_WEB_DIR}
  COMMENT "Building the page with Vite and embedding it"
  VERBATIM)
target_sources(tindrel_core PRIVATE ${TINDREL_ASSETS_SOURCE})
