# Copies a browser library file from its Debian package, dropping the "sourceMappingURL" comment
# of scripts and style sheets: the map files are not served, and a browser's developer tools would
# ask for them in vain.
get_filename_component(extension ${SOURCE} LAST_EXT)
if(extension STREQUAL ".js" OR extension STREQUAL ".css")
  file(READ ${SOURCE} text)
  string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*# sourceMappingURL=[^*]*\\*/" "" text "${text}")
  file(WRITE ${TARGET} "${text}")
else()
  get_filename_component(folder ${TARGET} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE} ${TARGET})
endif()
