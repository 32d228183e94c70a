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

# The help texts are made the same way from their readable UTF-8 sources in
# install/help/: each gives AJUDA/<topic>.HLP (the text viewer's records)
# and AJUDA/<topic>.HTM (the page for the HTML help) of the demo installation.
# The Catalan sources stand in install/help/ itself; those of the other
# languages in install/help/SPA/, GLG/ and OCI/, which give AJUDA/SPA/ and
# so on (a topic missing there is shown in Catalan).
set(HELP_OUTPUTS)
foreach(language "" SPA GLG OCI)
  if(language STREQUAL "")
    set(folder "")
  else()
    set(folder "/${language}")
  endif()
  file(GLOB HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/help${folder}/*.txt)
  foreach(src ${HELP_SOURCES})
    get_filename_component(topic ${src} NAME_WE)
    set(out ${CMAKE_CURRENT_SOURCE_DIR}/demo/AJUDA${folder})
    add_custom_command(OUTPUT ${out}/${topic}.HLP ${out}/${topic}.HTM
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND mkhelp ${src} ${out}/${topic}.HLP ${out}/${topic}.HTM
      DEPENDS mkhelp ${src}
      COMMENT "Help ${language} ${topic}.HLP and ${topic}.HTM")
    list(APPEND HELP_OUTPUTS ${out}/${topic}.HLP ${out}/${topic}.HTM)
  endforeach()
endforeach()
add_custom_target(help_files ALL DEPENDS ${HELP_OUTPUTS})
