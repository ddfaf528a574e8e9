# The 3D chart renderer and the map loader are compiled into the chart library and sent to the
# browser with the first chart or map of a page.
wt_embed(wt_chart chartRendererFiles ${WT_JS_DIR}/chart3d.js)
wt_embed(wt_chart mapLoaderFiles ${CMAKE_CURRENT_SOURCE_DIR}/src/chart/WGoogleMap.js)
