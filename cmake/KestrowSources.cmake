# Each folder's sources are picked up by glob so that a new file needs no list edit.
function(kestrow_glob_sources out_var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h")
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()
