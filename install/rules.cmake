# The demo installation's dictionaries are made from their readable sources
# in install/ddf/ and kept in install/demo/ddf/, so that the installation is
# ready as checked out; a change of a source remakes its dictionary.
file(GLOB DICTIONARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ddf/*.ddf)
set(DICTIONARY_OUTPUTS)
foreach(src ${DICTIONARY_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(out ${CMAKE_CURRENT_SOURCE_DIR}/demo/ddf/${name}.xdf)
  add_custom_command(OUTPUT ${out}
    COMMAND mkdict ${src} ${out}
    DEPENDS mkdict ${src}
    COMMENT "Dictionary ${name}.xdf")
  list(APPEND DICTIONARY_OUTPUTS ${out})
endforeach()
add_custom_target(dictionaries ALL DEPENDS ${DICTIONARY_OUTPUTS})
