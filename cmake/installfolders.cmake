# Run as the install begins. Writes the record the uninstall target goes
# by, in the build folder: its first line says whether this install is the
# package's (cpack installs into a folder of its own under
# _CPack_Packages); the next two the DESTDIR as given and as an absolute
# path, since a relative one means the folder the install ran in; then
# each folder the install is about to make, so that the uninstall removes
# those and no folder that was there before. Folders an earlier install
# into the same place made and that are still there stay in the record.
# In: folders, the install's destinations; record, where the record goes.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/lines.cmake")
set(given "$ENV{DESTDIR}")
set(root "")
if(NOT given STREQUAL "")
  get_filename_component(root "${given}" ABSOLUTE)
endif()
set(kind install)
if(given MATCHES "/_CPack_Packages/")
  set(kind package)
endif()
set(text "${kind}\n${given}\n${root}\n")
if(EXISTS "${record}")
  readlines("${record}" earlier)
  if(earlier_count GREATER 3 AND earlier_2 STREQUAL root)
    math(EXPR last "${earlier_count} - 1")
    foreach(i RANGE 3 ${last})
      if(IS_DIRECTORY "${root}${earlier_${i}}")
        string(APPEND text "${earlier_${i}}\n")
      endif()
    endforeach()
  endif()
endif()
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(destination IN LISTS folders)
  set(folder "${destination}")
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${prefix}/${destination}")
  endif()
  # The folder and each one above it that is not there yet.
  while(NOT IS_DIRECTORY "${root}${folder}")
    string(APPEND text "${folder}\n")
    get_filename_component(above "${folder}" DIRECTORY)
    if(above STREQUAL folder)
      break()
    endif()
    set(folder "${above}")
  endwhile()
endforeach()
file(WRITE "${record}" "${text}")
