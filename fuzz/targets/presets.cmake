# The wrapper's preset readers, against a stub plug-in with programs, names
# and chunks of its own (a module loaded once at start-up, never per input):
#   FxpFxbFuzz: VSTPlugIn's FXP/FXB reader. Byte 0 sets the stub up: bit 0
#     program chunks, bits 1-3 its parameter count, bits 4-6 its program
#     count, bit 7 refusing chunks; the rest is the data. Refused data must
#     be refused alike by checkFXPOrFXB and loadFXPOrFXB and change nothing;
#     accepted data must load; what the plug-in then writes must read back
#     to the same state.
#   PresetDictionaryFuzz: a component around the stub (the fuzzer is its
#     bundle's executable). Byte 0 picks: 0 the ClassInfo value as property
#     list bytes, 1 the FXP/FXB bytes inside a good preset dictionary (byte
#     1 its program number), 2 the factory preset list and one preset file
#     it may name (split at the first zero byte), read by a new component.
#     A refused dictionary must leave the plug-in as it was; the factory list
#     must hold {n, name} entries that select or are refused cleanly.
# With PRESETS_FUZZ_SEEDS=DIR in the environment each writes its seeds to
# DIR and exits.
set(PRESETS_FUZZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/presets-fuzz)
set(PRESETS_FUZZ_SOURCES ${CMAKE_CURRENT_LIST_DIR}/presets)

if(NOT TARGET PkgConfig::PLIST)
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
endif()
if(NOT TARGET PkgConfig::X11)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()

# The stub: instrumented, resolved against the fuzzer's sanitizer runtime.
add_library(PresetsStub MODULE ${PRESETS_FUZZ_SOURCES}/PresetsStub.cpp)
target_include_directories(PresetsStub PRIVATE ${VOLANTOR_ROOT} ${PRESETS_FUZZ_SOURCES})
target_compile_options(PresetsStub PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set_target_properties(PresetsStub PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PRESETS_FUZZ_DIR})

set(FXPFXB_SOURCES ${WRAPPER_SOURCES})
list(FILTER FXPFXB_SOURCES INCLUDE REGEX "/(auwrapper/VSTPlugIn(Presets)?|cf/[A-Za-z]+)\\.cpp$")
add_executable(FxpFxbFuzz ${PRESETS_FUZZ_SOURCES}/FxpFxbFuzz.cpp ${FXPFXB_SOURCES})

# Its own bundle's executable: the component finds the bundle three levels up.
add_executable(PresetDictionaryFuzz ${PRESETS_FUZZ_SOURCES}/PresetDictionaryFuzz.cpp ${WRAPPER_SOURCES})
set_target_properties(PresetDictionaryFuzz PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/PresetDictionaryFuzz.component/Contents/x86_64-linux)
target_link_libraries(PresetDictionaryFuzz PRIVATE PkgConfig::X11)

foreach(fuzzer FxpFxbFuzz PresetDictionaryFuzz)
  target_include_directories(${fuzzer} PRIVATE ${VOLANTOR_ROOT} ${PRESETS_FUZZ_SOURCES})
  target_compile_definitions(${fuzzer} PRIVATE PRESETS_STUB_MODULE="$<TARGET_FILE:PresetsStub>"
    PRESETS_FUZZ_DIR="${PRESETS_FUZZ_DIR}")
  target_compile_options(${fuzzer} PRIVATE ${SANITIZERS} -fno-omit-frame-pointer)
  target_link_options(${fuzzer} PRIVATE ${SANITIZERS})
  target_link_libraries(${fuzzer} PRIVATE PkgConfig::PLIST ${CMAKE_DL_LIBS})
  add_dependencies(${fuzzer} PresetsStub)
endforeach()
