# The Windows program's resources: a version resource from PROJECT_VERSION
# (Windows' "Properties > Details") and the application manifest
# (cmake/netsift.manifest.in: supported Windows versions, long paths, UTF-8
# as the ANSI code page), compiled by the resource compiler (windres with
# MinGW) and linked into netsift.exe. Included by the root CMakeLists.txt
# after the program's target.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

string(REPLACE "." ";" netsift_version_parts "${PROJECT_VERSION}")
list(APPEND netsift_version_parts 0 0 0 0)
list(SUBLIST netsift_version_parts 0 4 netsift_version_parts)
list(JOIN netsift_version_parts "," NETSIFT_VERSION_COMMAS)
list(JOIN netsift_version_parts "." NETSIFT_VERSION_QUAD)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE netsift_licence)
if(NOT netsift_licence MATCHES "(Copyright \\(c\\) [^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\"")
endif()
set(NETSIFT_COPYRIGHT "${CMAKE_MATCH_1}")
set(NETSIFT_VENDOR "the NETSIFT authors")
set(NETSIFT_DESCRIPTION
    "netsift: write mail routes from a FidoNet-technology nodelist")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(NETSIFT_MANIFEST_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
  set(NETSIFT_MANIFEST_ARCHITECTURE arm64)
else()
  set(NETSIFT_MANIFEST_ARCHITECTURE "*")
endif()

set(NETSIFT_MANIFEST ${CMAKE_BINARY_DIR}/netsift.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cmake/netsift.manifest.in
               ${NETSIFT_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/netsift.rc.in
               ${CMAKE_BINARY_DIR}/netsift.rc @ONLY)
target_sources(netsift PRIVATE ${CMAKE_BINARY_DIR}/netsift.rc)
# The resource compiler reads the manifest when it compiles netsift.rc.
set_source_files_properties(${CMAKE_BINARY_DIR}/netsift.rc PROPERTIES
                            OBJECT_DEPENDS ${NETSIFT_MANIFEST})
