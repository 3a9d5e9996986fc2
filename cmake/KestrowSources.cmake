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
