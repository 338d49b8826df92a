# The parameter mapping file's reader (auwrapper/ParameterMapping.cpp).
# Input: one byte, the plug-in's parameter count / 8 (so that the 1024 limit
# can be reached), then the file. Every line is also read by the C library
# with the same scanf pattern: both must read the same fields. What is
# accepted must hold to the file's rules, and its records are made and
# released (leaks count).
set(MAPPING_FUZZ_SOURCE ${CMAKE_CURRENT_LIST_DIR}/mapping/MappingFuzz.cpp)
# The reader and the value layer it makes records with; the rest of the
# wrapper needs libraries this build has not.
if(NOT TARGET PkgConfig::PLIST)
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
endif()
set(MAPPING_SOURCES ${WRAPPER_SOURCES})
list(FILTER MAPPING_SOURCES INCLUDE REGEX "/(auwrapper/(ParameterMapping|TandemFiles)|cf/[A-Za-z]+)\\.cpp$")
add_executable(MappingFuzz ${MAPPING_FUZZ_SOURCE} ${MAPPING_SOURCES})
target_link_libraries(MappingFuzz PRIVATE PkgConfig::PLIST ${CMAKE_DL_LIBS})
target_include_directories(MappingFuzz PRIVATE ${VOLANTOR_ROOT})
target_compile_options(MappingFuzz PRIVATE ${SANITIZERS} -fno-omit-frame-pointer)
target_link_options(MappingFuzz PRIVATE ${SANITIZERS})

# Our plug-in's own generated file, for a seed: the generator on the
# instrumented plug-in.
add_executable(MappingSeeds
  ${VOLANTOR_ROOT}/tools/paramgen/main.cpp
  ${VOLANTOR_ROOT}/tools/paramgen/MappingFile.cpp
  ${VOLANTOR_ROOT}/tools/paramgen/Volantor2Mapping.cpp
  ${VOLANTOR_ROOT}/tools/paramgen/GenericMapping.cpp)
target_link_options(MappingSeeds PRIVATE -fsanitize=address,undefined)
target_link_libraries(MappingSeeds PRIVATE FuzzPlugin ${CMAKE_DL_LIBS})
