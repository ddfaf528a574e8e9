# Copies the browser-side packages installed by npm into the document root.
set(node_modules ${PROJECT_SOURCE_DIR}/node_modules)
set(docroot ${PROJECT_SOURCE_DIR}/docroot)
set(bootstrap_theme ${docroot}/resources/themes/bootstrap)

set(asset_pairs
  "${node_modules}/jquery/dist/jquery.min.js=${docroot}/jquery/jquery-3.3.1.min.js"
  "${node_modules}/bootstrap/dist/js/bootstrap.min.js=${docroot}/js/bootstrap.min.js"
  "${node_modules}/bootstrap/dist/css/bootstrap-theme.min.css=${bootstrap_theme}/3/bootstrap-theme.min.css")
# The style sheets refer to their fonts as ../fonts/.
foreach(font glyphicons-halflings-regular.eot glyphicons-halflings-regular.svg
             glyphicons-halflings-regular.ttf glyphicons-halflings-regular.woff
             glyphicons-halflings-regular.woff2)
  list(APPEND asset_pairs "${node_modules}/bootstrap/dist/fonts/${font}=${bootstrap_theme}/fonts/${font}")
endforeach()

set(asset_outputs)
foreach(pair IN LISTS asset_pairs)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to}
    DEPENDS ${from}
    COMMENT "Copying ${to}")
  list(APPEND asset_outputs ${to})
endforeach()
# Bootstrap's icon font gets font-display: swap, so that text never waits for it.
set(bootstrap_css ${bootstrap_theme}/3/bootstrap.min.css)
add_custom_command(OUTPUT ${bootstrap_css}
  COMMAND ${CMAKE_COMMAND} -DFROM=${node_modules}/bootstrap/dist/css/bootstrap.min.css
          -DTO=${bootstrap_css} -P ${PROJECT_SOURCE_DIR}/cmake/FontDisplaySwap.cmake
  DEPENDS ${node_modules}/bootstrap/dist/css/bootstrap.min.css ${PROJECT_SOURCE_DIR}/cmake/FontDisplaySwap.cmake
  COMMENT "Copying ${bootstrap_css} with font-display: swap")
list(APPEND asset_outputs ${bootstrap_css})
add_custom_target(browser_assets ALL DEPENDS ${asset_outputs})
