# The browser runtime is compiled into the binary and served from memory.
wt_embed(wt_app runtimeFiles ${WT_JS_DIR}/runtime.js)
