# Run at install time (cmake --install, CPack): makes the installed program's encoder link,
# <velmora_link_dir>/client.exe -> <velmora_encoder>, velmora_link_dir being relative to the install
# prefix unless absolute. Within one top-level folder (/usr/lib/velmora/... to /usr/bin/ffmpeg) the
# link is relative, as Debian's policy asks, so that a system tree seen from elsewhere (a chroot, an
# image) leads to its own ffmpeg; across top-level folders (an installation under /opt or a home
# folder) it is absolute.
if(IS_ABSOLUTE "${velmora_link_dir}")
    set(dir "${velmora_link_dir}")
else()
    set(dir "${CMAKE_INSTALL_PREFIX}/${velmora_link_dir}")
endif()
string(REGEX MATCH "^/[^/]*" link_top "${dir}")
string(REGEX MATCH "^/[^/]*" encoder_top "${velmora_encoder}")
if(link_top STREQUAL encoder_top)
    file(RELATIVE_PATH target "${dir}" "${velmora_encoder}")
else()
    set(target "${velmora_encoder}")
endif()

set(link "$ENV{DESTDIR}${dir}/client.exe")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${dir}")
file(REMOVE "${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
