# The Windows build takes these from tools/build-deps.sh, the native build from Debian.

find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(tl-expected REQUIRED)
find_package(GTest CONFIG REQUIRED)

# Libraries without a usable CMake package become third_party::NAME.
foreach(name zip z infback9 bz2 lzma zstd brotlidec pugixml)
  if(NOT WIN32 AND name MATCHES "brotlidec|pugixml")
    continue()
  endif()
  find_library(${name}_LIBRARY ${name} HINTS ${VELKA_DEPS}/native/lib REQUIRED)
  add_library(third_party::${name} UNKNOWN IMPORTED)
  set_target_properties(third_party::${name} PROPERTIES IMPORTED_LOCATION ${${name}_LIBRARY})
endforeach()
target_link_libraries(third_party::zip INTERFACE third_party::z third_party::bz2)

if(WIN32)
  include_directories(SYSTEM ${VELKA_DEPS}/include)
  target_compile_definitions(third_party::zip INTERFACE ZIP_STATIC)
  target_compile_definitions(third_party::lzma INTERFACE LZMA_API_STATIC)
else()
  target_include_directories(third_party::infback9 SYSTEM INTERFACE ${VELKA_DEPS}/native/include)
endif()
