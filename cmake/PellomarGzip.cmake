# SPDX-License-Identifier: GPL-3.0-or-later
# pellomar_gzip(<target> <source> <output>): <output>, compressed from
# <source> as Debian installs manual pages and changelogs (best compression,
# no name or time stamp, so that the package is the same on every build),
# made by <target> in every build.
function(pellomar_gzip target source output)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
