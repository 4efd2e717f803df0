# Each library sees only the folders it links. A library's include folder in the build tree holds
# links to its own folder's headers under the folder's path (include/puffkin_gameplay/gameplay/*.h),
# so `#include "gameplay/Puffkin.h"` reads the same everywhere but is found only by targets that
# link puffkin_gameplay. Sub-folders are libraries of their own (platform/sdl), so only the folder's
# own headers are linked. cmake/CheckLayers.cmake checks the include lines against the layer table.
#
# PUFFKIN_REPO_DIR is the repository root: the desktop project's source folder, or the folder above
# web/ in the browser build.
function(puffkin_expose_headers target)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH folder ${PUFFKIN_REPO_DIR} ${source})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made afresh on every configure, so a removed or renamed header does not linger.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${source}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
