# vnx_embed_resources(NAME OUT_VAR): the resources of build NAME compiled into
# a C++ source that defines RegisterOwnResources(instance); OUT_VAR receives
# the source's path.
#
# A build's resources are every file under resources/common/ and then every
# file under resources/NAME/ (subfolders allowed). The one override: a file of
# resources/NAME/ replaces the common file of the same relative name, whole
# (configuring says so). Within what remains, an id defined twice is an error
# that fails the build and names both places: the resource compiler vnxrc
# (platform/rc/) checks the files, resolves the dialogs' frames and named
# control ids (from the headers of VNX_RESOURCE_ID_HEADERS), and writes the
# source.
set(VNX_RESOURCE_ID_HEADERS ${CMAKE_SOURCE_DIR}/resources/frame_ids.h)

function(vnx_embed_resources NAME OUT_VAR)
  set(root ${CMAKE_SOURCE_DIR}/resources)
  file(GLOB_RECURSE common_files CONFIGURE_DEPENDS RELATIVE ${root}/common ${root}/common/*)
  file(GLOB_RECURSE own_files CONFIGURE_DEPENDS RELATIVE ${root}/${NAME} ${root}/${NAME}/*)
  list(SORT common_files)
  list(SORT own_files)
  set(manifest "")
  set(inputs "")
  foreach(rel IN LISTS common_files)
    if(rel IN_LIST own_files)
      message(STATUS "Resources of ${NAME}: ${NAME}/${rel} replaces common/${rel}")
    else()
      string(APPEND manifest "${rel}\n${root}/common/${rel}\n")
      list(APPEND inputs ${root}/common/${rel})
    endif()
  endforeach()
  foreach(rel IN LISTS own_files)
    string(APPEND manifest "${rel}\n${root}/${NAME}/${rel}\n")
    list(APPEND inputs ${root}/${NAME}/${rel})
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated)
  file(WRITE ${dir}/resources_${NAME}.manifest.new "${manifest}")
  # Copied only when it changed, so an unchanged list rebuilds nothing.
  configure_file(${dir}/resources_${NAME}.manifest.new ${dir}/resources_${NAME}.manifest COPYONLY)
  set(ids "")
  foreach(header IN LISTS VNX_RESOURCE_ID_HEADERS)
    list(APPEND ids --ids ${header})
  endforeach()
  set(out ${dir}/resources_${NAME}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND vnxrc ${ids} --manifest ${dir}/resources_${NAME}.manifest --out ${out}
    DEPENDS vnxrc ${inputs} ${dir}/resources_${NAME}.manifest ${VNX_RESOURCE_ID_HEADERS}
    COMMENT "Compiling the resources of ${NAME}"
    VERBATIM)
  set(${OUT_VAR} ${out} PARENT_SCOPE)
endfunction()
