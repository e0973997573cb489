# Part of `cmake --install` (and so of cpack): writes the menu entry with the full path of the
# program installed beside it, so that the menu starts it even where the install's bin folder is
# not on PATH (~/.local/bin after `--prefix ~/.local`). The prefix is known only now: --prefix
# comes when installing, and the package installs into /usr. DESTDIR moves the entry, not the path
# written in it.
#
# Set before this runs: corvantis_entry_template (the entry with @corvantis_exec@ for Exec's
# value), corvantis_entry_made (where the filled-in entry is written before it is installed), and
# corvantis_bindir and corvantis_datadir (GNUInstallDirs' folders, relative to the prefix or
# absolute).

foreach(kind bindir datadir)
  if(IS_ABSOLUTE "${corvantis_${kind}}")
    set(full_${kind} "${corvantis_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${corvantis_${kind}}")
  endif()
endforeach()

# Exec's value as desktop environments read it: an argument that holds a reserved character is
# quoted, with ", `, $ and \ escaped inside the quotes; a literal % is doubled; then the whole
# value, being a string, has its \, tab, newline and carriage return escaped once more.
set(corvantis_exec "${full_bindir}/corvantis")
if(corvantis_exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" corvantis_exec "${corvantis_exec}")
  set(corvantis_exec "\"${corvantis_exec}\"")
endif()
string(REPLACE "%" "%%" corvantis_exec "${corvantis_exec}")
string(REPLACE "\\" "\\\\" corvantis_exec "${corvantis_exec}")
string(REPLACE "\t" "\\t" corvantis_exec "${corvantis_exec}")
string(REPLACE "\n" "\\n" corvantis_exec "${corvantis_exec}")
string(REPLACE "\r" "\\r" corvantis_exec "${corvantis_exec}")

configure_file("${corvantis_entry_template}" "${corvantis_entry_made}" @ONLY)
file(INSTALL "${corvantis_entry_made}" DESTINATION "${full_datadir}/applications")
