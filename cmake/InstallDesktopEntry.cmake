# Runs at install time (install(CODE) includes it): writes the menu entry with
# the installed program's absolute path in Exec and TryExec, under the prefix
# given to `cmake --install --prefix`, so the menu starts it whether or not its
# folder is on the login PATH yet. file(INSTALL) adds DESTDIR.
# In: KESTROW_DESKTOP_TEMPLATE (NAME.desktop.in), KESTROW_DESKTOP_STAGE (a folder
#     in the build), KESTROW_PROGRAM_NAME, KESTROW_INSTALL_BINDIR, KESTROW_INSTALL_DATADIR.

function(kestrow_install_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

kestrow_install_path("${KESTROW_INSTALL_BINDIR}" bindir)
kestrow_install_path("${KESTROW_INSTALL_DATADIR}" datadir)
set(program "${bindir}/${KESTROW_PROGRAM_NAME}")

# Exec is a command line: a path with a space or a reserved character is
# quoted, and inside the quotes ", `, $ and \ take a backslash; a % doubles.
# Both keys are then string values, where a backslash doubles.
set(KESTROW_EXEC "${program}")
string(FIND "${program}" "\\" backslash)
if(program MATCHES "[] \t\n\"'><~|&;$*?#()`[]" OR NOT backslash EQUAL -1)
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" KESTROW_EXEC "${program}")
  set(KESTROW_EXEC "\"${KESTROW_EXEC}\"")
endif()
string(REPLACE "%" "%%" KESTROW_EXEC "${KESTROW_EXEC}")
string(REPLACE "\\" "\\\\" KESTROW_EXEC "${KESTROW_EXEC}")
string(REPLACE "\\" "\\\\" KESTROW_TRY_EXEC "${program}")

get_filename_component(entry "${KESTROW_DESKTOP_TEMPLATE}" NAME_WLE)
configure_file("${KESTROW_DESKTOP_TEMPLATE}" "${KESTROW_DESKTOP_STAGE}/${entry}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${KESTROW_DESKTOP_STAGE}/${entry}")
