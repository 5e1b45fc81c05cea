# cmake -DROOT=SOURCE_DIR -DFOLDERS="a;b" -DSTAMP=FILE -P check_includes.cmake
# Fails on any #include whose path holds a ".." segment: such a path reaches
# a header past the include directories, and with it a layer the folder
# does not link. Touches STAMP when every file passes.
set(sources)
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
set(climbing)
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\.[/\">]")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(STRIP "${line}" line)
    list(APPEND climbing "  ${name}: ${line}")
  endforeach()
endforeach()
if(climbing)
  list(JOIN climbing "\n" climbing)
  message(FATAL_ERROR "includes that climb out of their folder with '..' (name the header by its folder, and link that folder's library):\n${climbing}")
endif()
file(TOUCH ${STAMP})
