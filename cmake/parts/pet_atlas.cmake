# The sprite atlas is compiled into tindrel_core as text: a generated source holds the JSON of
# src/window/canonical_pet/canonical_pet_atlas.json in a raw string literal, regenerated whenever the JSON changes.
# Run with -P (INPUT, OUTPUT set), this same file writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" TINDREL_PET_ATLAS_TEXT)
  set(delimiter "tindrel_atlas")
  string(FIND "${TINDREL_PET_ATLAS_TEXT}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
  endif()
  file(WRITE "${OUTPUT}.tmp"
       "// Generated from src/window/canonical_pet/canonical_pet_atlas.json by cmake/parts/pet_atlas.cmake; do not edit.\n"
       "#include <cstddef>\n\n"
       "namespace tindrel::window::canonical_pet::generated {\n"
       "extern char const CANONICAL_PET_ATLAS_JSON[];\n"
       "extern std::size_t const CANONICAL_PET_ATLAS_JSON_SIZE;\n"
       "char const CANONICAL_PET_ATLAS_JSON[] = R\"${delimiter}(${TINDREL_PET_ATLAS_TEXT})${delimiter}\";\n"
       "std::size_t const CANONICAL_PET_ATLAS_JSON_SIZE = sizeof(CANONICAL_PET_ATLAS_JSON) - 1;\n"
       "} // namespace tindrel::window::canonical_pet::generated\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(TINDREL_PET_ATLAS_JSON ${CMAKE_SOURCE_DIR}/src/window/canonical_pet/canonical_pet_atlas.json)
set(TINDREL_PET_ATLAS_SOURCE ${CMAKE_BINARY_DIR}/generated/window/canonical_pet/canonical_pet_atlas_document.cpp)
add_custom_command(
  OUTPUT ${TINDREL_PET_ATLAS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TINDREL_PET_ATLAS_JSON} -DOUTPUT=${TINDREL_PET_ATLAS_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${TINDREL_PET_ATLAS_JSON} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the sprite atlas"
  VERBATIM)
target_sources(tindrel_core PRIVATE ${TINDREL_PET_ATLAS_SOURCE})
# The literal is far longer than the C standard's minimum limit that -Wpedantic warns about.
set_source_files_properties(${TINDREL_PET_ATLAS_SOURCE} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
