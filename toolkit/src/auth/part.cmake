# The authentication part needs the core and the server's configuration directly (the
# widget parts it also depends on may not exist yet), OpenSSL for hashes, random numbers and
# the TLS of its OAuth client, and libxcrypt (linked by the part's DEPENDS) for bcrypt.
foreach(dep wt_core wt_http)
  if(TARGET ${dep})
    target_link_libraries(wt_auth PUBLIC ${dep})
  endif()
endforeach()
target_link_libraries(wt_auth PUBLIC OpenSSL::SSL OpenSSL::Crypto Boost::json)
