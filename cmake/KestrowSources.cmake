# Each folder's sources are picked up by glob so that a new file needs no list edit.
function(kestrow_glob_sources out_var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h")
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Qt's and the standard library's headers dominate every translation unit's compile
# time; each target precompiles the common ones once.
function(kestrow_precompile_headers target)
  target_precompile_headers(${target} PRIVATE
    <QByteArray> <QString> <QStringList> <QObject> <QVariant> <QJsonObject> <QJsonArray>
    <QJsonDocument> <QJsonValue> <QLoggingCategory> <QThread> <QTimer>
    <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <memory> <mutex>
    <optional> <string> <utility> <variant> <vector>)
endfunction()

# Tests and benchmarks only drive the library. In the sanitizer tree they compile at -O0,
# which halves their compile time and keeps every check; the library keeps -O1.
function(kestrow_driver_code_options target)
  if(KESTROW_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# AUTOMOC hands moc the compiler's include directories as well; every target with
# AUTOMOC runs it through a wrapper that leaves them out (the code moc writes is
# the same, in a fraction of the time).
function(kestrow_moc_without_compiler_headers)
  get_target_property(moc Qt6::moc LOCATION)
  if(NOT moc)
    return()
  endif()
  set(dropped "")
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(APPEND dropped "-I${dir}")
  endforeach()
  if(NOT dropped)
    return()
  endif()
  string(REPLACE ";" "|" KESTROW_MOC_DROPPED_INCLUDES "${dropped}")
  set(KESTROW_MOC ${moc})
  set(wrapper ${CMAKE_BINARY_DIR}/moc-without-compiler-headers.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-without-compiler-headers.sh.in ${wrapper}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()
