# The toolkit's own message bundle (every toolkit/resources/*.xml) is compiled into wt_core as
# Wt::detail::toolkitBundleFiles(). The command is spelled out here rather than through
# wt_embed so that the list of several files reaches embed.cmake intact (VERBATIM quoting).
file(GLOB WT_CORE_BUNDLE_FILES CONFIGURE_DEPENDS ${WT_RESOURCES_DIR}/*.xml)
set(WT_CORE_BUNDLE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/toolkitBundleFiles.cpp)
add_custom_command(
  OUTPUT ${WT_CORE_BUNDLE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUT=${WT_CORE_BUNDLE_SOURCE} -DSYMBOL=toolkitBundleFiles
          "-DFILES=${WT_CORE_BUNDLE_FILES}" -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${WT_CORE_BUNDLE_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the toolkit's message bundle"
  VERBATIM)
target_sources(wt_core PRIVATE ${WT_CORE_BUNDLE_SOURCE})
