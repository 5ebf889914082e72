# quillon_sources(VAR DIR): the .cpp files of one folder, picked up as files are added.
function(quillon_sources var dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${found} PARENT_SCOPE)
endfunction()
