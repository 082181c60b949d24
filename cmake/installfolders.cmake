# Run as the install begins: notes in install_folders.txt, in the build
# folder, each folder the install is about to make, so that the uninstall
# target removes those and no folder that was there before. Folders noted
# by an earlier install that are still there stay noted. Like the install's
# own list of files, the note leaves DESTDIR out.
# In: folders, the install's destinations; listfile, where the note goes.
set(noted "")
if(EXISTS "${listfile}")
  file(STRINGS "${listfile}" earlier)
  foreach(folder IN LISTS earlier)
    if(IS_DIRECTORY "$ENV{DESTDIR}${folder}")
      list(APPEND noted "${folder}")
    endif()
  endforeach()
endif()
foreach(destination IN LISTS folders)
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(folder "${destination}")
  # The folder and each one above it that is not there yet.
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    list(APPEND noted "${folder}")
    get_filename_component(above "${folder}" DIRECTORY)
    if(above STREQUAL folder)
      break()
    endif()
    set(folder "${above}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES noted)
list(JOIN noted "\n" text)
file(WRITE "${listfile}" "${text}\n")
