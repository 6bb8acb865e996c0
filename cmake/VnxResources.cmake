# vnx_embed_resources(NAME OUT_VAR): every file under resources/common/ and
# resources/<NAME>/ (subfolders allowed; a file of <NAME>/ replaces the file
# of the same relative name in common/) compiled into a C++ source that
# defines RegisterOwnResources(instance). OUT_VAR receives the source's path.
function(vnx_embed_resources NAME OUT_VAR)
  set(root ${CMAKE_SOURCE_DIR}/resources)
  file(GLOB_RECURSE common_files CONFIGURE_DEPENDS RELATIVE ${root}/common ${root}/common/*)
  file(GLOB_RECURSE own_files CONFIGURE_DEPENDS RELATIVE ${root}/${NAME} ${root}/${NAME}/*)
  list(SORT common_files)
  list(SORT own_files)
  set(manifest "")
  set(inputs "")
  foreach(rel IN LISTS common_files)
    if(NOT rel IN_LIST own_files)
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
  set(out ${dir}/resources_${NAME}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${dir}/resources_${NAME}.manifest -DOUT=${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${inputs} ${dir}/resources_${NAME}.manifest ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding the resources of ${NAME}"
    VERBATIM)
  set(${OUT_VAR} ${out} PARENT_SCOPE)
endfunction()
