# Install rules, the manual page checks and the Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/man/man1/, share/doc/netsift/
#   (cd build && cpack -G DEB)                    # netsift_<version>_<arch>.deb
#
# Included from the root CMakeLists.txt after every target is defined. The
# release is PROJECT_VERSION, set in the root project() line and nowhere
# else: the package version and the manual pages' footers come from it, and
# a test checks that CHANGELOG's latest entry names it.

include(GNUInstallDirs)

set(NETSIFT_DOC_SOURCE ${PROJECT_SOURCE_DIR}/doc)
set(NETSIFT_EXAMPLES_SOURCE ${PROJECT_SOURCE_DIR}/examples)
set(NETSIFT_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${NETSIFT_GENERATED})
find_program(NETSIFT_GZIP gzip)

# --- Documents made from the sources ------------------------------------------

# The manual pages with the release in their .TH line. The checked-in pages
# say @PROJECT_VERSION@ there, so "man -l doc/netsift.1" still reads; only
# that one placeholder is replaced (no other @...@ in a page is touched).
set(NETSIFT_MAN_PAGES netsift.1 netsift-weekly.sh.1)
foreach(page IN LISTS NETSIFT_MAN_PAGES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${NETSIFT_DOC_SOURCE}/${page})
  file(READ ${NETSIFT_DOC_SOURCE}/${page} text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  file(WRITE ${NETSIFT_GENERATED}/${page}.tmp "${text}")
  configure_file(${NETSIFT_GENERATED}/${page}.tmp ${NETSIFT_GENERATED}/${page} COPYONLY)
endforeach()

# The licence as Debian's machine-readable copyright file (DEP-5), made from
# LICENSE: its copyright line gives the Copyright field, the text below that
# line the licence paragraph (each line indented by one blank, an empty line
# written " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/copyright.in)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\"")
endif()
set(NETSIFT_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(NETSIFT_LICENSE_TEXT " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${NETSIFT_GENERATED}/copyright @ONLY)

# Compressed where Debian wants it (the manual pages and the changelog of a
# native package); where gzip is missing the plain files are installed, which
# man and a reader take just as well.
set(NETSIFT_MAN_FILES)
set(NETSIFT_GZ_FILES)
if(NETSIFT_GZIP)
  foreach(file IN LISTS NETSIFT_MAN_PAGES)
    add_custom_command(
      OUTPUT ${NETSIFT_GENERATED}/${file}.gz
      COMMAND ${NETSIFT_GZIP} -9 -n -c ${NETSIFT_GENERATED}/${file} > ${NETSIFT_GENERATED}/${file}.gz
      DEPENDS ${NETSIFT_GENERATED}/${file}
      COMMENT "Compressing ${file}"
      VERBATIM)
    list(APPEND NETSIFT_MAN_FILES ${NETSIFT_GENERATED}/${file}.gz)
  endforeach()
  add_custom_command(
    OUTPUT ${NETSIFT_GENERATED}/changelog.gz
    COMMAND ${NETSIFT_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${NETSIFT_GENERATED}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG
    COMMENT "Compressing the changelog"
    VERBATIM)
  set(NETSIFT_CHANGELOG ${NETSIFT_GENERATED}/changelog.gz)
  add_custom_target(netsift_documents ALL
                    DEPENDS ${NETSIFT_MAN_FILES} ${NETSIFT_CHANGELOG})
else()
  foreach(file IN LISTS NETSIFT_MAN_PAGES)
    list(APPEND NETSIFT_MAN_FILES ${NETSIFT_GENERATED}/${file})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG ${NETSIFT_GENERATED}/changelog COPYONLY)
  set(NETSIFT_CHANGELOG ${NETSIFT_GENERATED}/changelog)
endif()

# --- Install ------------------------------------------------------------------

# The program and the weekly script, which runs it from cron.
install(TARGETS netsift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${NETSIFT_EXAMPLES_SOURCE}/netsift-weekly.sh
        DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${NETSIFT_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# share/doc/netsift: a README that names the installed paths, the licence,
# the changelog, and the example configuration with its nodelist, so that a
# copy of the examples folder runs as it stands.
install(FILES ${NETSIFT_DOC_SOURCE}/README.installed
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
install(FILES ${NETSIFT_GENERATED}/copyright ${NETSIFT_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
          ${NETSIFT_EXAMPLES_SOURCE}/netsift.nsc
          ${NETSIFT_EXAMPLES_SOURCE}/route.cfg.expected
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${NETSIFT_EXAMPLES_SOURCE}/nodelist/NODELIST.045
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/nodelist)

# Lintian's overrides belong to the Debian package only: their component is
# left out of a plain "cmake --install" and put into the package below.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/netsift.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME netsift COMPONENT debian EXCLUDE_FROM_ALL)

# --- Tests of the documentation ----------------------------------------------

if(NETSIFT_TESTS)
  find_program(NETSIFT_GROFF groff)
  if(NETSIFT_GROFF)
    # groff reports problems of a page as warnings on standard error and may
    # still exit with 0, so any output on standard error fails the test.
    # (Quoted below, so that CMake keeps the semicolons.)
    set(NETSIFT_GROFF_CHECK [=[
      warnings=$("$0" -man -ww -z "$1" 2>&1 >/dev/null) || exit 1
      if [ -n "$warnings" ]; then printf '%s\n' "$warnings" >&2; exit 1; fi
    ]=])
    # The pages as installed, with the release in their .TH line.
    add_test(NAME manual_page_renders_without_warnings
             COMMAND sh -c "${NETSIFT_GROFF_CHECK}"
                     ${NETSIFT_GROFF} ${NETSIFT_GENERATED}/netsift.1)
    add_test(NAME weekly_script_manual_page_renders_without_warnings
             COMMAND sh -c "${NETSIFT_GROFF_CHECK}"
                     ${NETSIFT_GROFF} ${NETSIFT_GENERATED}/netsift-weekly.sh.1)

    # Each installed page shows "netsift VERSION" in its footer.
    set(NETSIFT_FOOTER_CHECK [=[
      groff=$1; version=$2; shift 2
      for page; do
        footer=$("$groff" -man -Tutf8 -P-cbou "$page" | grep . | tail -n 1)
        case $footer in
          "netsift $version "*) ;;
          *) printf '%s: footer without "netsift %s": %s
' "$page" "$version" "$footer" >&2
             exit 1 ;;
        esac
      done
    ]=])
    add_test(NAME manual_pages_name_the_release
             COMMAND sh -c "${NETSIFT_FOOTER_CHECK}" footer_check
                     ${NETSIFT_GROFF} ${PROJECT_VERSION}
                     ${NETSIFT_GENERATED}/netsift.1
                     ${NETSIFT_GENERATED}/netsift-weekly.sh.1)

    # The same check on a page with a fault must fail and name the fault, or
    # the check above proves nothing.
    set(NETSIFT_FAULTY_PAGE ${CMAKE_CURRENT_BINARY_DIR}/faulty_page.1)
    file(WRITE ${NETSIFT_FAULTY_PAGE}
         ".TH FAULTY 1\n.SH NAME\nfaulty \\- a page with \\[no-such-glyph]\n")
    set(NETSIFT_GROFF_CHECK_OF_FAULT [=[
      if out=$(sh -c "$2" "$0" "$1" 2>&1); then
        echo "the check passed a page with a fault" >&2; exit 1
      fi
      case $out in *no-such-glyph*) exit 0 ;; esac
      printf 'the check failed without naming the fault: %s\n' "$out" >&2
      exit 1
    ]=])
    add_test(NAME manual_page_check_catches_warnings
             COMMAND sh -c "${NETSIFT_GROFF_CHECK_OF_FAULT}"
                     ${NETSIFT_GROFF} ${NETSIFT_FAULTY_PAGE} "${NETSIFT_GROFF_CHECK}")

    # The page and the README show the usage text, the example's console
    # output and its route file exactly as the program prints them.
    # In a cross build the program runs under the emulator.
    set(netsift_shown "$<TARGET_FILE:netsift>")
    if(NETSIFT_TESTED_BINARY)
      set(netsift_shown ${NETSIFT_TESTED_BINARY})
    endif()
    # The check is a POSIX shell script: a Windows program, whose tests run
    # under the emulator themselves, is compared with the Linux one in CI
    # instead (the same console and route file bytes).
    if(NOT WIN32)
      add_test(NAME docs_show_real_output
               COMMAND sh ${NETSIFT_DOC_SOURCE}/check_docs.sh
                       ${NETSIFT_GROFF} ${netsift_shown} ${PROJECT_SOURCE_DIR})
    endif()
  else()
    message(STATUS "groff not found: the manual page tests are not registered")
  endif()

  # The latest entry of CHANGELOG (Debian's changelog format) is this
  # release, so the package's changelog.gz and its version agree.
  set(NETSIFT_CHANGELOG_CHECK [=[
    first=$(head -n 1 "$1")
    case $first in
      "netsift ($2) "*) exit 0 ;;
    esac
    printf 'CHANGELOG begins with "%s", not with an entry for %s
' "$first" "$2" >&2
    exit 1
  ]=])
  add_test(NAME changelog_names_the_release
           COMMAND sh -c "${NETSIFT_CHANGELOG_CHECK}" changelog_check
                   ${PROJECT_SOURCE_DIR}/CHANGELOG ${PROJECT_VERSION})
endif()

# --- Debian package -------------------------------------------------------------

set(CPACK_PACKAGE_NAME netsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the NETSIFT authors")
set(CPACK_PACKAGE_CONTACT "NETSIFT maintainers <maintainers@netsift.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The synopsis as in the manual page's NAME line; the long description in
# lines of at most 80 columns, which CPack indents by one blank.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "write mail routes from a FidoNet-technology nodelist")
set(CPACK_PACKAGE_DESCRIPTION
    "netsift reads the nodelist of a FidoNet-technology network and the
operator's routing wishes (which zones, regions, host nets and hubs send
their mail through which system) and writes the route file that the mail
processor loads. It runs after every nodelist update, without questions,
and ends with an exit status that a script can act on.
The route file is replaced in one step, so the mail processor never reads
half a file, and a failed run leaves the old one in place. The package also
holds netsift-weekly.sh, which rebuilds the route file from cron and reloads
the mail processor only after a successful run, and an example
configuration with its nodelist.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# One package of every component: the files of the install rules above
# (component "Unspecified") and the lintian overrides.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NETSIFT maintainers <maintainers@netsift.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(NETSIFT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NETSIFT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  if(NOT NETSIFT_STATIC_ZLIB)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", zlib1g")
  endif()
endif()

include(CPack)
