# Writes the packaged systemd units at install time, so ExecStart names the program
# where this installation puts it (the prefix is known only then: cpack, --prefix).
#   brontide_write_units(<packaging folder> <unit folder> <program path>)
# The unit folder is where the units will be used; they are written under $DESTDIR.
function(brontide_write_units packaging unit_dir program)
  file(READ "${packaging}/brontide.service" service)
  file(READ "${packaging}/brontide-confinement.conf" confinement)
  file(READ "${packaging}/brontide.socket" socket)
  string(REPLACE "@BRONTIDE_EXEC@" "${program}" service "${service}")
  # The database and the rest come from /etc/brontide/brontide.conf.
  string(REPLACE "@BRONTIDE_ARGUMENTS@" "" service "${service}")
  string(REPLACE "@BRONTIDE_CONFINEMENT@\n" "${confinement}" service "${service}")
  # The port the server has always used; systemd binds it, so the service itself
  # needs no privilege to listen below 1024.
  string(REPLACE "@BRONTIDE_LISTEN@" "211" socket "${socket}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${unit_dir}")
  foreach(unit service socket)
    set(path "${unit_dir}/brontide.${unit}")
    message(STATUS "Installing: $ENV{DESTDIR}${path}")
    file(WRITE "$ENV{DESTDIR}${path}" "${${unit}}")
    # The manifest names installed files without DESTDIR, like install() itself.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
