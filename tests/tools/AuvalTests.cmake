# vlt2-auval on our own bundle and on Debian's VST plug-ins wrapped by the
# wrapper module, each under a private Xvfb (without Xvfb: no view checks).
# The wrapper tests report "skipped" when the plug-in is not installed.
if(TARGET vlt2-auval AND TARGET vlt2-tandem AND TARGET Volantor2 AND TARGET vlt2-paramgen)
  set(VLT2_AUVAL_TOOLS ${CMAKE_SOURCE_DIR}/tools/auval)
  add_test(NAME Auval.Volantor2
    COMMAND bash ${VLT2_AUVAL_TOOLS}/with-xvfb.sh $<TARGET_FILE:vlt2-auval> ${VOLANTOR_BUNDLE})
  set_tests_properties(Auval.Volantor2 PROPERTIES TIMEOUT 900 LABELS auval)

  # name, plug-in, subtype; one manufacturer code for all of them.
  set(VLT2_AUVAL_WRAPPED
    "Amsynth /usr/lib/vst/amsynth_vst.so Amsy"
    "Kars /usr/lib/vst/Kars-vst.so Kars"
    "Nekobi /usr/lib/vst/Nekobi-vst.so Nkbi"
    "ZynAddSubFX /usr/lib/vst/ZynAddSubFX.so ZynS")
  foreach(entry IN LISTS VLT2_AUVAL_WRAPPED)
    separate_arguments(fields UNIX_COMMAND "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 plugin)
    list(GET fields 2 subtype)
    add_test(NAME Auval.${name}
      COMMAND bash ${VLT2_AUVAL_TOOLS}/check-wrapped.sh $<TARGET_FILE:vlt2-auval> $<TARGET_FILE:vlt2-tandem>
              ${plugin} ${CMAKE_CURRENT_BINARY_DIR}/auval-bundles ${name} ${subtype} Wrap $<TARGET_FILE:vlt2-paramgen>)
    set_tests_properties(Auval.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS auval)
  endforeach()
endif()
